// UTF-16 units as the target server and its driver carry them, and their UTF-8 form.
#pragma once

#include <string>
#include <string_view>

namespace mq {

// UTF-16LE bytes as units (an odd last byte is not one), and units as UTF-16LE bytes.
std::u16string UnitsOf(std::string_view utf16le);
std::string Utf16LeOf(std::u16string_view units);

// What UTF-8 makes of a surrogate outside a pair (U+D800..U+DFFF).
enum class LoneSurrogate : unsigned char {
  kReplace,  // U+FFFD
  kKeep,     // the three bytes UTF-8 would give that code point (only read back here)
};

// Units as UTF-8: a pair as its character, a lone surrogate as `lone` says.
std::string Utf8OfUnits(std::u16string_view units, LoneSurrogate lone = LoneSurrogate::kReplace);

// UTF-8 as UTF-16 units; a malformed byte is U+FFFD.
std::u16string Utf16Of(std::string_view s);
void AppendUtf16(std::u16string& out, std::string_view s);

}  // namespace mq
