// Runs the compressed decoder's, the vardecimal text's and the SCSU fuzz entries over a seed
// corpus of encoded pages and over seeded mutations of it: no crash, no sanitizer
// report, no hang.
#define MQ_FUZZ_NO_ENTRY
#include "rows/compressed/compressed_decoder_fuzz.cpp"
#include "rows/compressed/var_decimal_fuzz.cpp"
#include "rows/compressed/scsu_fuzz.cpp"

#include <gtest/gtest.h>

#include <random>

#include "tests/fixture/compressed_pages.h"
#include "tests/fixture/fixture_builder.h"
#include "tests/fixture/row_pages.h"
#include "tests/support/fuzz_mutation.h"

namespace mq {
namespace {

using fixture::CCell;

// Page 1 of the seed: the encoded rows.
std::string PageOf(const fixture::CompressedPageContent& s) {
  // The records go into the page in the encoder's order, so a row's index in the content is also
  // its slot on page 1, and the compression information is laid down along with the records that
  // refer to it.
  fixture::EncodedPage ep = fixture::EncodeCompressedPage(s);
  fixture::PageBuilder pb(1);
  pb.FlagByte(ep.flagByte).Preamble(ep.info);
  for (const auto& r : ep.records) pb.AddRecord(r);
  return pb.Build();
}

// Page 2 of the seed: large-value records that pointers in the rows name.
std::string LobPage() {
  fixture::PageBuilder lobs = fixture::TextPage(2);
  // Slots follow the order of these calls, and the pointers in the seeds name them by number: 0 is
  // plain data, 1 a large root, 2 a null record, 3 UTF-16 data. A record added anywhere but at the
  // end would shift them.
  lobs.AddRecord(fixture::LobData("zero"));
  // The root's two children are slots 0 and 3 of this same page, each of 4 bytes: "zero", and "hi"
  // as UTF-16.
  lobs.AddRecord(fixture::LobLargeRoot({{2, 1, 0, 4}, {2, 1, 3, 4}}, fixture::KindTimestamp(0)));
  lobs.AddRecord(fixture::LobNull(fixture::KindTimestamp(0)));
  lobs.AddRecord(fixture::LobData(fixture::Utf16Le("hi")));
  return lobs.Build();
}

// Flags byte, then columns: int, money, datetime, decimal, real, date, datetime2, bit.
std::string SeedHeader(uint8_t flags) {
  fixture::Bytes h;
  h.U8(flags);
  // The first byte of a triple is an index into the fuzz entry's type list, not a type id. {13, 7,
  // 0x77} picks type 42, gives column id 7 and, from bits 4 to 6 of the last byte, scale 7. Eight
  // triples and the flags byte make the 25 bytes that the entry reads before the page, so the
  // number of columns is fixed.
  const uint8_t cols[8][3] = {{2, 1, 3}, {4, 2, 7}, {16, 3, 7}, {7, 4, 0x08}, {9, 5, 3}, {11, 6, 2}, {13, 7, 0x77},
                              {6, 8, 0}};
  for (const auto& c : cols) h.U8(c[0]).U8(c[1]).U8(c[2]);
  return h.str();
}

std::string SeedPage(uint8_t flag, uint8_t header) {
  fixture::CompressedPageContent s;
  s.flagByte = flag;
  s.infoHeader = header;
  // The flags stand in column order, and the last one, for the bit column, stays without an
  // anchor.
  s.anchored = {true, true, true, true, true, true, true, false};
  // Neighboring rows hold close values, such as money 12345 to 12347, so a page with anchors has
  // shared prefixes to encode. Every fifth row puts twelve letters where the decimal belongs, a
  // long value that is no decimal, and the bit alternates between NULL and one.
  for (int i = 0; i < 30; ++i)
    s.rows.push_back({CCell::Value(fixture::CInt(i * 1000)), CCell::Value(fixture::CInt(12345 + i % 3)),
                      CCell::Value(fixture::CDateTime(36524 + i, 300u * i)),
                      i % 5 ? CCell::Value(fixture::CVarDecimal(std::to_string(i) + ".25")) : CCell::Long(std::string(12, 'd')),
                      CCell::Value(fixture::CReal(float(i) / 4)), CCell::Value(fixture::CDate(737424 + i % 2)),
                      CCell::Value(fixture::CDateTime2(uint64_t(i) * 99, 737424)), i % 2 ? CCell::BitOne() : CCell::Null()});
  return PageOf(s);
}

// Flags byte, then columns: image, text, ntext, varbinary(max), geometry, xml,
// sql_variant, varbinary FILESTREAM; the page, then a page of large-value records.
std::string LargeValueSeed(uint8_t flags, uint8_t flag) {
  fixture::Bytes h;
  h.U8(flags);
  // In the last triple 0x80 does two jobs: 128 % 40 gives column id 8, and the high bit makes the
  // column FILESTREAM. The 0x40 in a third byte makes the length (max). The id 5 of the CLR column
  // also yields user type 128 + (5 & 3) = 129, which is geometry.
  const uint8_t cols[8][3] = {{18, 1, 0}, {19, 2, 0}, {20, 3, 0}, {21, 4, 0x40}, {22, 5, 0x4F}, {23, 6, 0x40},
                              {24, 7, 0x0F}, {21, 0x80, 0x40}};
  for (const auto& c : cols) h.U8(c[0]).U8(c[1]).U8(c[2]);
  using fixture::CLongValuePointer;
  fixture::CompressedPageContent s;
  s.flagByte = flag;
  s.anchored = {false, false, false, true, true, true, true, true};
  // Twelve rows let i % 4 lead the image pointers to all four large-value records, and i % 3
  // switch the text pointers between kind 0 with 8 header bytes and kind 4 with 16. Odd and even
  // rows take turns between values in the row and pointers.
  for (uint16_t i = 0; i < 12; ++i)
    s.rows.push_back({CCell::Long(CLongValuePointer(2, 16, {{2, 1, uint16_t(i % 4)}})),
                      CCell::Long(CLongValuePointer(i % 3 ? 4 : 0, i % 3 ? 16 : 8, {{2, 1, 1}, {2, 1, 2}}), true),
                      i % 2 ? CCell::Value(fixture::Utf16Le("ab")) : CCell::Long(CLongValuePointer(1, 16, {{2, 1, 3}}), true),
                      i % 2 ? CCell::Value("\x01\x02\x03") : CCell::Long(CLongValuePointer(4, 16, {{2, 1, 0}}), true),
                      CCell::Value("\xE6\x10\x00\x01"), CCell::Value(std::string("\xDF\xFF\x01\xB0\x04\xF0\x01" "a\0\xEF\0\0\x01\xF8\x01\xF7", 16)),
                      CCell::Value(fixture::CVariant(56, "", std::string(4, char(i)))),
                      CCell::AsStored(fixture::CFileStreamReference(i % 2 ? 3 : 0, 1, 2, i))});
  // The fuzz entry cuts its input at byte 25 and again one page later, so the parts must stand in
  // this order for the pointers to page 2 to lead anywhere.
  return h.str() + PageOf(s) + LobPage();
}

// Flags byte, then columns: char, varchar(max), nchar, nvarchar(max), binary,
// timestamp, uniqueidentifier (collations of code pages 1252, 1251, 932 and none) and
// int; the page, then a page of large-value records for the (max) values' pointers.
std::string TextSeed(uint8_t flags, uint8_t flag) {
  fixture::Bytes h;
  h.U8(flags);
  // Bits 4 and 5 of the third byte choose the collation: 0x19 gives index 1, 0x6F index 2, 0x3F
  // index 3 and 0x4F index 0, which is none. The 0x40 in 0x6F and 0x4F makes those two columns
  // (max).
  const uint8_t cols[8][3] = {{25, 1, 0x19}, {26, 2, 0x6F}, {27, 3, 0x3F}, {28, 4, 0x4F}, {29, 5, 5},
                              {30, 6, 7}, {31, 7, 0x0F}, {2, 8, 3}};
  for (const auto& c : cols) h.U8(c[0]).U8(c[1]).U8(c[2]);
  fixture::CompressedPageContent s;
  s.flagByte = flag;
  s.anchored = {true, true, true, true, true, false, true, true};
  for (uint16_t i = 0; i < 20; ++i) {
    // The name mixes Latin, Cyrillic and up to three Chinese characters, so its encoding can't
    // stay within one script.
    std::u32string name = U"N\u00E9 \u041F" + std::u32string(size_t(i % 4), U'\u4E2D');
    s.rows.push_back({CCell::Value(fixture::CChar("c" + std::to_string(i % 3))),
                      i % 4 ? CCell::Value("note " + std::to_string(i))
                            : CCell::Long(fixture::CLongValuePointer(i % 8 ? 2 : 0, 16, {{2, 1, uint16_t(i % 4)}}), true),
                      CCell::Value(fixture::CNChar(U"ab")),
                      i % 3 ? CCell::Value(fixture::CUnicode(name))
                            : CCell::Long(fixture::CLongValuePointer(4, 16, {{2, 1, 3}}), true),
                      CCell::Value(fixture::CBinary(std::string(size_t(i % 5), '\x07'))), CCell::Value("\x01"),
                      CCell::Value(std::string(size_t(i % 17), char(i))), CCell::Value(fixture::CInt(i))});
  }
  return h.str() + PageOf(s) + LobPage();
}

std::vector<std::string> Corpus() {
  // The decoder is told the page's flag byte by the input's first byte, through an index modulo 6,
  // and not by the page itself. A seed is decoded in the form it was encoded in when the two
  // agree: 0 goes with 0x00, 1 with 0x04 and 2 with 0x80.
  std::vector<std::string> seeds;
  seeds.push_back(SeedHeader(0) + SeedPage(0x00, 6));
  seeds.push_back(SeedHeader(1) + SeedPage(0x04, 6));
  seeds.push_back(SeedHeader(2) + SeedPage(0x80, 6));
  seeds.push_back(SeedHeader(0x23) + SeedPage(0x84, 2));
  // 0x14 is 20, and 20 % 6 = 2 still selects 0x80, while its bit 0x10 turns both version settings
  // off.
  seeds.push_back(SeedHeader(0x14) + SeedPage(0x80, 6));
  seeds.push_back(LargeValueSeed(0, 0x00));
  seeds.push_back(LargeValueSeed(2, 0x80));
  // 0x21 is 33, and 33 % 6 = 3 selects 0x84, while its bit 0x20 gives the table an identity
  // column.
  seeds.push_back(LargeValueSeed(0x21, 0x84));
  seeds.push_back(TextSeed(0, 0x00));
  seeds.push_back(TextSeed(2, 0x80));
  seeds.push_back(TextSeed(3, 0x84));
  return seeds;
}

TEST(CompressedFuzzTest, SeedCorpusAndMutations) {
  std::vector<std::string> corpus = Corpus();
  for (const auto& s : corpus) FuzzCompressedRowDecoder(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  // The generator's fixed seed makes each run try the same inputs, so a failure can be repeated.
  std::mt19937 rng(16);
  for (int i = 0; i < 3000; ++i) {
    std::string s = corpus[rng() % corpus.size()];
    fixture::MutateFuzzInput(s, rng, 30, 25 + 96 + 600);
    FuzzCompressedRowDecoder(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  }
}

TEST(CompressedFuzzTest, VarDecimalSeedsAndMutations) {
  std::vector<std::string> seeds = {"", "\xC0", "\x40", "\xC0\xFF\xC0", fixture::CVarDecimal("-12345.678"),
                                    fixture::CVarDecimal("99999999999999999999999999999999999999"),
                                    std::string("\xFF") + std::string(40, '\xFF'), std::string("\x00", 1)};
  std::mt19937 rng(1016);
  for (int i = 0; i < 5000; ++i) {
    // The pick is a copy, so changes don't pile up in the seed list. The first eight rounds decode
    // their pick as it is; later ones replace a byte and, about one time in three, append another.
    std::string s = seeds[rng() % seeds.size()];
    if (i >= int(seeds.size())) {
      // The empty seed has no byte to replace, and the modulo would divide by zero.
      if (!s.empty()) s[rng() % s.size()] = char(rng());
      if (rng() % 3 == 0) s.push_back(char(rng()));
    }
    FuzzVarDecimal(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  }
}

TEST(CompressedFuzzTest, ScsuSeedsAndMutations) {
  // Each tag kind of both modes, a tag cut short, and texts in several windows.
  std::vector<std::string> seeds = {
      "\x41\xE9\x10", "\x12\x9C\xBE\xC1", "\x19\x08\x81\x80", "\x1A\xFB\xC1\x03\x42\x02\x80",
      "\x0B\x61\xEC\x80\x81", "\x0F\x4E\x2D\xF0\xE0\x00\xE9\x08\x9C", "\x0F\xF1\x61\xEC\x80\xE2\x81",
      std::string("\x18\xA8\x81\x10\x81\x0E\x00\x00", 8), "\x0E", "\x0B\xFF", "\x0F\x41"};
  std::mt19937 rng(1109);
  for (int i = 0; i < 20000; ++i) {
    std::string s = seeds[rng() % seeds.size()];
    if (i >= int(seeds.size())) {
      const int edits = 1 + int(rng() % 4);
      for (int e = 0; e < edits; ++e) {
        // About two edits in three overwrite a byte and the rest append one. Half of the appended
        // bytes are below 0x20, the range where SCSU keeps its single-byte tags, so tags turn up
        // far more often than by chance.
        if (!s.empty() && rng() % 3) s[rng() % s.size()] = char(rng());
        else s.push_back(char(rng() % 2 ? rng() % 0x20 : rng()));
      }
      // The new length runs from 1 to the present size, so a cut can split a tag from its
      // arguments but never empties the value.
      if (rng() % 5 == 0 && !s.empty()) s.resize(rng() % s.size() + 1);
    }
    // A copy of its own so that a read past the value is a sanitizer report.
    std::vector<uint8_t> v(s.begin(), s.end());
    FuzzScsu(v.data(), v.size());
  }
}

}  // namespace
}  // namespace mq
