/*
 * Decodes one SCSU value into UTF-16LE with a two-mode state machine. Run picks ByteStep or
 * UnicodeStep by unicode_, and each step consumes at least one byte, so the loop ends. Tags change
 * the shared window state through Select, while characters leave through Unit. Each value gets a
 * new decoder, so no window carries over.
 */
#include "rows/compressed/scsu.h"

#include <cstdint>

namespace mq {
namespace {

constexpr uint32_t kStaticWindow[8] = {0x0000, 0x0080, 0x0100, 0x0300, 0x2000, 0x2080, 0x2100, 0x3000};
constexpr uint32_t kStartOffset[8] = {0x0080, 0x00C0, 0x0400, 0x0600, 0x0900, 0x3040, 0x30A0, 0xFF00};
constexpr uint32_t kFixedOffset[7] = {0x00C0, 0x0250, 0x0370, 0x0530, 0x3040, 0x30A0, 0xFF60};

uint32_t DefinedOffset(uint8_t x) {
  // Tested first, since the last formula would otherwise take these arguments too. That formula
  // gives 0xE000 for 68, and for A8 the sum 0x10000 wraps to 0.
  if (x >= 0xF9) return kFixedOffset[x - 0xF9];
  if (x <= 0x67) return uint32_t(x) * 0x80;
  return (uint32_t(x) * 0x80 + 0xAC00) & 0xFFFF;
}

class ScsuDecoder {
 public:
  explicit ScsuDecoder(ByteView bytes) : in_(bytes) {}

  std::string Run() {
    while (pos_ < in_.size()) {
      if (unicode_) UnicodeStep();
      else ByteStep();
    }
    return std::move(out_);
  }

 private:
  // A byte past the end reads as zero: a tag cut short still decodes.
  uint8_t Next() {
    uint8_t b = in_.U8(pos_).value_or(0);
    // pos_ may pass the size on a cut tag; Run's < test still ends the loop.
    ++pos_;
    return b;
  }
  uint16_t NextWord() {
    uint16_t hi = Next();
    return uint16_t(hi << 8 | Next());
  }

  // Offset of window n; 0 means "never defined" except in the window just defined.
  uint32_t Offset(int n) const { return window_[n] ? window_[n] : kStartOffset[n]; }

  void Unit(uint16_t u) {
    // The whole unit is tested, so U+0100, whose low byte is zero, is kept.
    if (u == 0) return;
    out_.push_back(char(u & 0xFF));
    out_.push_back(char(u >> 8));
  }
  void CodePoint(uint32_t cp) {
    if (cp < 0x10000) return Unit(uint16_t(cp));
    // U+1F600 leaves 0xF600, which splits into D83D and DE00.
    cp -= 0x10000;
    Unit(uint16_t(0xD800 + (cp >> 10)));
    Unit(uint16_t(0xDC00 + (cp & 0x3FF)));
  }

  void Define(int n, uint8_t x) {
    window_[n] = DefinedOffset(x);
    Select(n, true);
  }
  void DefineExtended() {
    uint8_t hi = Next(), lo = Next();
    // Bytes 61 EC define window 3 at 0x10000 + 0x80 * 0x1EC = 0x1F600. The offset is never 0, so
    // Select needs no justDefined here.
    window_[hi >> 5] = 0x10000 + 0x80 * ((uint32_t(hi & 0x1F) << 8) | lo);
    Select(hi >> 5, false);
  }
  void Select(int n, bool justDefined) {
    active_ = n;
    literal_ = justDefined;
    unicode_ = false;
  }

  void ByteStep() {
    uint8_t b = Next();
    if (b >= 0x80) {
      uint32_t base = literal_ ? window_[active_] : Offset(active_);
      return CodePoint(base + (b - 0x80));
    }
    if (b >= 0x01 && b <= 0x08) {
      // A quote leaves active_ and literal_ alone, so the next byte from 80 up uses the same
      // window as before.
      uint8_t q = Next();
      int n = b - 1;
      return CodePoint(q < 0x80 ? kStaticWindow[n] + q : Offset(n) + (q - 0x80));
    }
    if (b >= 0x10 && b <= 0x17) return Select(b - 0x10, false);
    if (b >= 0x18 && b <= 0x1F) return Define(b - 0x18, Next());
    switch (b) {
      case 0x0B: return DefineExtended();
      case 0x0E: return Unit(NextWord());
      case 0x0F: unicode_ = true; return;
      default: return Unit(b);  // 00 (dropped), 09, 0A, 0C, 0D, 20-7F
    }
  }

  void UnicodeStep() {
    // Only peeks: when the byte is no tag, NextWord below must read it again as the high half.
    uint8_t hi = in_.U8(pos_).value_or(0);
    if (hi >= 0xE0 && hi <= 0xE7) {
      ++pos_;
      return Select(hi - 0xE0, false);
    }
    if (hi >= 0xE8 && hi <= 0xEF) {
      ++pos_;
      return Define(hi - 0xE8, Next());
    }
    if (hi == 0xF0) {
      ++pos_;
      return Unit(NextWord());
    }
    if (hi == 0xF1) {
      ++pos_;
      return DefineExtended();
    }
    Unit(NextWord());
  }

  ByteView in_;
  size_t pos_ = 0;
  uint32_t window_[8] = {};
  int active_ = 0;
  bool literal_ = false;
  bool unicode_ = false;
  std::string out_;
};

}  // namespace

std::string DecodeScsuString(ByteView bytes) { return ScsuDecoder(bytes).Run(); }

}  // namespace mq
