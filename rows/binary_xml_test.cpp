/*
 * Checks DecodeBinaryXml against token streams built by hand. The Bx builder appends tokens to a
 * byte string that starts with a valid header, and its appending calls return the builder, so a
 * document reads as one chain. Names and qualified names are numbered in the order they are added,
 * so the order of calls decides what later references mean. Most cases compare exact text; the
 * last two tests cut or alter a document and check that decoding ends with text of bounded size.
 */
#include "rows/binary_xml.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace mq {
namespace {

// Builds a binary XML value token by token.
class Bx {
 public:
  Bx() { bytes_ = std::string("\xDF\xFF\x01\xB0\x04", 5); }
  Bx& Byte(uint8_t b) { bytes_.push_back(static_cast<char>(b)); return *this; }
  Bx& Chars(const std::u16string& s) {
    size_t n = s.size();
    // The length counts UTF-16 units, not bytes, in groups of seven bits with the low group first:
    // 130 becomes 0x82 0x01. The two groups written here hold at most 16383 units.
    if (n < 0x80) Byte(static_cast<uint8_t>(n));
    else Byte(static_cast<uint8_t>(0x80 | (n & 0x7F))).Byte(static_cast<uint8_t>(n >> 7));
    for (char16_t c : s) Byte(static_cast<uint8_t>(c & 0xFF)).Byte(static_cast<uint8_t>(c >> 8));
    return *this;
  }
  // Names take the numbers 1, 2, 3 in the order they are added; a prefix number of 0 means no
  // prefix.
  Bx& Name(const std::u16string& s) { return Byte(0xF0).Chars(s); }
  // The reference after 0xF8 is 0, which the expected texts resolve to the qualified name defined
  // just before it. That definition still takes the next number, so Element(2) can open the second
  // one again.
  Bx& QElement(uint8_t prefix, uint8_t local) { return Byte(0xEF).Byte(0).Byte(prefix).Byte(local).Byte(0xF8).Byte(0); }
  Bx& QAttribute(uint8_t prefix, uint8_t local) { return Byte(0xEF).Byte(0).Byte(prefix).Byte(local).Byte(0xF6).Byte(0); }
  Bx& Element(uint8_t q) { return Byte(0xF8).Byte(q); }
  Bx& Attribute(uint8_t q) { return Byte(0xF6).Byte(q); }
  Bx& Text(const std::u16string& s) { return Byte(0x11).Chars(s); }
  Bx& EndAttributes() { return Byte(0xF5); }
  Bx& End() { return Byte(0xF7); }
  Bx& Le(uint64_t v, int n) {
    // Low byte first: Le(1050, 4) appends 1A 04 00 00.
    for (int i = 0; i < n; ++i) Byte(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  std::string Decode() const { return DecodeBinaryXml(ByteView(bytes_)); }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

TEST(BinaryXmlTest, HeaderOnlyOrWrongHeader) {
  EXPECT_EQ(Bx().Decode(), "");
  EXPECT_EQ(DecodeBinaryXml(ByteView(std::string("\xDF\xFF\x03\xB0\x04\x11", 6))), "");
  EXPECT_EQ(DecodeBinaryXml(ByteView(std::string("<a/>"))), "");
  EXPECT_EQ(DecodeBinaryXml(ByteView()), "");
  // The literal is split because an "a" straight after \x01 would be read as part of the hex
  // escape. The length is given because the value holds zero bytes.
  std::string v2("\xDF\xFF\x02\xB0\x04\xF0\x01" "a\0\xEF\0\0\x01\xF8\x01\xF7", 16);
  EXPECT_EQ(DecodeBinaryXml(ByteView(v2)), "<a></a>");
}

TEST(BinaryXmlTest, Documents) {
  struct Case {
    const char* what;
    Bx doc;
    const char* text;
  } cases[] = {
      {"element with text", Bx().Name(u"a").QElement(0, 1).Text(u"x").End(), "<a>&#x0078;</a>"},
      {"empty element", Bx().Name(u"a").QElement(0, 1).End(), "<a></a>"},
      {"attribute", Bx().Name(u"a").Name(u"id").QElement(0, 1).QAttribute(0, 2).Text(u"7").EndAttributes().End(),
       "<a id=\"&#x0037;\"></a>"},
      {"nested and repeated", Bx().Name(u"r").Name(u"i").QElement(0, 1).QElement(0, 2).Text(u"1").End().Element(2)
           .Text(u"2").End().End(),
       "<r><i>&#x0031;</i><i>&#x0032;</i></r>"},
      {"prefixed name", Bx().Name(u"p").Name(u"a").QElement(1, 2).End(), "<p:a></p:a>"},
      {"surrogate pair", Bx().Name(u"a").QElement(0, 1).Text(u"\U0001F600").End(), "<a>&#x1f600;</a>"},
      {"comment with apostrophe", Bx().Name(u"a").QElement(0, 1).Byte(0xF3).Chars(u"it's").End(),
       "<a><!--it''s--></a>"},
      {"processing instruction", Bx().Name(u"pi").Byte(0xF4).Byte(1).Chars(u"go 'x'").Name(u"a").QElement(0, 2).End(),
       "<?pi go ''x''?><a></a>"},
      {"extension skipped", Bx().Byte(0xEA).Byte(2).Byte(9).Byte(9).Name(u"a").QElement(0, 1).End(), "<a></a>"},
      {"end token F1 stops", Bx().Name(u"a").QElement(0, 1).Byte(0xF1).End(), "<a"},
      {"undefined name stops", Bx().Name(u"a").QElement(0, 5).End(), ""},
      {"end without element stops", Bx().Name(u"a").QElement(0, 1).End().End(), "<a></a>"},
      {"cut in a text", Bx().Name(u"a").QElement(0, 1).Byte(0x11).Byte(10).Byte('x'), "<a"},
      {"text at the end", Bx().Name(u"a").QElement(0, 1).Text(u"y"), "<a&#x0079;"},
      {"long text length", Bx().Name(u"a").QElement(0, 1).Text(std::u16string(130, u'z')).End(),
       nullptr},
  };
  for (const auto& c : cases) {
    if (!c.text) continue;
    EXPECT_EQ(c.doc.Decode(), c.text) << c.what;
  }
  // Index 14 is the long text case, so a case added before it must move this index. Each z becomes
  // the 8 characters &#x007a;, which with both tags makes 1047.
  std::string longText = cases[14].doc.Decode();
  EXPECT_EQ(longText.size(), 3 + 130 * 8 + 4u);
}

TEST(BinaryXmlTest, TypedValues) {
  // The closing tag comes out right only if the decoder consumes exactly the bytes of the value
  // before it.
  auto doc = [](auto addValue) {
    Bx b;
    b.Name(u"a").QElement(0, 1);
    addValue(b);
    b.End();
    return b.Decode();
  };
  auto real = [](float f) {
    uint32_t r;
    std::memcpy(&r, &f, 4);
    return r;
  };
  EXPECT_EQ(doc([&](Bx& b) { b.Byte(0x03).Le(real(2.0f), 4); }), "<a>2</a>");
  // Ten significant digits are expected, enough to show that the float nearest 0.1 is slightly
  // larger.
  EXPECT_EQ(doc([&](Bx& b) { b.Byte(0x03).Le(real(0.1f), 4); }), "<a>0.1000000015</a>");
  // decimal: length, unused byte, scale, sign, magnitude
  EXPECT_EQ(doc([](Bx& b) { b.Byte(0x87).Byte(7).Byte(0).Byte(2).Byte(1).Le(1050, 4); }), "<a>10.5</a>");
  EXPECT_EQ(doc([](Bx& b) { b.Byte(0x87).Byte(7).Byte(0).Byte(2).Byte(1).Le(5, 4); }), "<a>0.05</a>");
  // The sign byte 0 means negative, yet a zero magnitude is written without a minus and without
  // decimals.
  EXPECT_EQ(doc([](Bx& b) { b.Byte(0x87).Byte(7).Byte(0).Byte(3).Byte(0).Le(0, 4); }), "<a>0</a>");
  EXPECT_EQ(doc([](Bx& b) { b.Byte(0x87).Byte(7).Byte(0).Byte(2).Byte(0).Le(1050, 4); }), "<a>-10.5</a>");
  EXPECT_EQ(doc([](Bx& b) { b.Byte(0x87).Byte(7).Byte(0).Byte(12).Byte(1).Le(1, 4); }), "<a>0.000000000001</a>");
  EXPECT_EQ(doc([](Bx& b) { b.Byte(0x87).Byte(2); }), "<a");  // a length below 3 ends the value
  // time: scale, ticks, 3 unused bytes
  const uint64_t t1305 = (13 * 3600 + 5 * 60) * 10000000ull;
  EXPECT_EQ(doc([&](Bx& b) { b.Byte(0x7D).Byte(7).Le(t1305, 5).Le(0, 3); }), "<a>13:05:00</a>");
  EXPECT_EQ(doc([&](Bx& b) { b.Byte(0x7D).Byte(3).Le(5, 5).Le(0, 3); }), "<a>00:00:00.005</a>");
  // The stored time is UTC and the offset is in minutes: 13:05 plus 120 gives 15:05.
  EXPECT_EQ(doc([&](Bx& b) { b.Byte(0x7A).Byte(7).Le(t1305, 5).Le(0, 3).Le(120, 2); }), "<a>15:05:00+02:00</a>");
  const uint64_t t2330 = (23 * 3600 + 30 * 60) * 10000000ull, t0010 = 600 * 10000000ull;
  // Adding the offset wraps around midnight, here forwards and in the next case backwards.
  EXPECT_EQ(doc([&](Bx& b) { b.Byte(0x7A).Byte(7).Le(t2330, 5).Le(0, 3).Le(60, 2); }), "<a>00:30:00+01:00</a>");
  EXPECT_EQ(doc([&](Bx& b) { b.Byte(0x7A).Byte(7).Le(t0010, 5).Le(0, 3).Le(uint16_t(-30), 2); }),
            "<a>23:40:00-00:30</a>");
  EXPECT_EQ(doc([&](Bx& b) { b.Byte(0x7A).Byte(7).Le(t0010, 5).Le(0, 3).Le(0, 2); }), "<a>00:10:00Z</a>");
  // An offset of 900 minutes is past SQL Server's limit of 14 hours (840): the value gives no
  // text, but decoding goes on to the end tag.
  EXPECT_EQ(doc([&](Bx& b) { b.Byte(0x7A).Byte(7).Le(t0010, 5).Le(0, 3).Le(900, 2); }), "<a></a>");
  // dates
  EXPECT_EQ(doc([](Bx& b) { b.Byte(0x7F).Le(0, 3); }), "<a>0001-01-01</a>");
  EXPECT_EQ(doc([](Bx& b) { b.Byte(0x7F).Le(731945, 3); }), "<a>2004-12-31</a>");
  // Local midnight east of UTC falls on the previous UTC day, so a positive offset moves the
  // stored 28 February on by one: to 1 March in 1900, which is no leap year, and to the 29th in
  // 2004.
  EXPECT_EQ(doc([](Bx& b) { b.Byte(0x7C).Le(0, 6).Le(693653, 3).Le(60, 2); }), "<a>1900-03-01+01:00</a>");
  EXPECT_EQ(doc([](Bx& b) { b.Byte(0x7C).Le(0, 6).Le(731638, 3).Le(60, 2); }), "<a>2004-02-29+01:00</a>");
  EXPECT_EQ(doc([](Bx& b) { b.Byte(0x7C).Le(0, 6).Le(731638, 3).Le(uint16_t(-60), 2); }), "<a>2004-02-28-01:00</a>");
}

TEST(BinaryXmlTest, EveryCutOfADocumentStaysInside) {
  Bx full = Bx().Name(u"r").Name(u"i").QElement(0, 1).QAttribute(0, 2).Text(u"v").EndAttributes().Byte(0x03).Le(1, 4)
                .Byte(0xF3).Chars(u"c").End();
  const std::string& b = full.bytes();
  for (size_t n = 0; n <= b.size(); ++n) {
    std::string cut = b.substr(0, n);
    std::string text = DecodeBinaryXml(ByteView(cut));
    EXPECT_LE(text.size(), 200u);
  }
  // The float's bit pattern 1 is the smallest denormal; its exponent is expected with three
  // digits.
  EXPECT_EQ(full.Decode(), "<r i=\"&#x0076;\">1.401298464e-045<!--c--></r>");
}

}  // namespace
}  // namespace mq

namespace mq {
namespace {

TEST(BinaryXmlTest, MutatedDocumentsStayInside) {
  Bx base = Bx().Name(u"r").Name(u"i").Name(u"pi").QElement(0, 1).QAttribute(0, 2).Text(u"v").EndAttributes()
                .Byte(0xF4).Byte(3).Chars(u"t").Byte(0x87).Byte(7).Byte(0).Byte(2).Byte(1).Le(1050, 4)
                .Byte(0x7C).Le(0, 6).Le(731638, 3).Le(60, 2).Byte(0xF3).Chars(u"c").End();
  // The fixed seed makes every run try the same 2000 documents.
  uint32_t seed = 12345;
  auto next = [&seed]() { return seed = seed * 1103515245u + 12345u; };
  for (int round = 0; round < 2000; ++round) {
    std::string b = base.bytes();
    int flips = 1 + next() % 4;
    // Positions start at 5, so the header stays whole and the changes reach the token decoding.
    for (int k = 0; k < flips; ++k) b[5 + next() % (b.size() - 5)] = static_cast<char>(next() >> 16);
    // The new length runs from 5, the header alone, to the full size.
    b.resize(5 + next() % (b.size() - 4));
    // A block of exactly the value's size lets a memory checker catch a read even one byte past
    // the end.
    std::unique_ptr<uint8_t[]> heap(new uint8_t[b.size()]);
    std::memcpy(heap.get(), b.data(), b.size());
    std::string text = DecodeBinaryXml(ByteView(heap.get(), b.size()));
    EXPECT_LE(text.size(), b.size() * 16);
  }
}

}  // namespace
}  // namespace mq
