// The texts a SQL Server reads and keeps, modelled for the loopback responder and the
// tests that check what reached it.
//
// Request texts and values travel as UTF-16LE; here they are held as UTF-8 in which a
// lone surrogate (U+D800..U+DFFF outside a pair) keeps its unit, written as the three
// bytes UTF-8 would give that code point, so that a value's units come back whole.
#pragma once

#include <string>
#include <string_view>

namespace mq::fixture {

// UTF-16LE bytes to that UTF-8 (an odd last byte is dropped), and back.
std::string WideToText(std::string_view utf16le);
std::string TextToWide(std::string_view text);

// A string constant's body (what stands between its quotes) as the server reads it:
// "''" is "'", and a backslash directly followed by LF or CR LF is dropped with the
// break, in one pass from the start (the dropped pair is not looked at again).
std::string ReadConstantBody(std::string_view body);

}  // namespace mq::fixture
