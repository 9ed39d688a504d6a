// Code pages of collations and the decoding of 8-bit character data.
// A collation id holds a SQL sort order (bits 24-31; 0 for Windows collations) and a
// locale index (bits 0-11). SQL collations take their code page from the sort order,
// Windows collations from the locale.
#pragma once

#include <cstdint>
#include <string>

#include "platform/byte_view.h"

namespace mq {

// Windows code page of a collation id; 1252 for an id this system does not know.
uint32_t CollationCodePage(uint32_t collationId);

// 8-bit text in a Windows code page to UTF-8, as Windows decodes it: the bytes that
// code page 1252 leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) become U+0081 ...
// A byte with no mapping in another code page becomes the code point of the same
// value; an incomplete double-byte pair becomes U+FFFD. Decoding stops at the first
// zero byte when stopAtZero is set.
std::string DecodeCodePage(ByteView bytes, uint32_t codePage, bool stopAtZero = true);

// UTF-16LE code units to UTF-8 (stopping at the first U+0000 when stopAtZero is set;
// a lone surrogate becomes U+FFFD; an odd last byte is dropped).
std::string Utf16LeToUtf8(ByteView bytes, bool stopAtZero = true);

// UTF-8 to UTF-16LE bytes (invalid sequences become U+FFFD).
std::string Utf8ToUtf16Le(const std::string& utf8);

// Number of code points of a UTF-8 text, its first n code points, and their length in bytes.
size_t Utf8Length(const std::string& utf8);
std::string Utf8Prefix(const std::string& utf8, size_t codePoints);
size_t Utf8PrefixBytes(const std::string& utf8, size_t codePoints);

// Appends code point cp as UTF-8.
void AppendUtf8(std::string& out, uint32_t cp);

}  // namespace mq
