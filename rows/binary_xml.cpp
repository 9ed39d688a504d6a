/*
 * Turns a value in the server's binary XML form into XML text in one forward pass over its bytes.
 * Run checks the header, then calls Handle repeatedly; each call reads one token's body, appends
 * to out_ and reads the next token. Names are entered into tables as they are defined, and later
 * tokens refer to them by number, so tokens must be handled in stored order. context_ and open_
 * carry what was written last, which decides the punctuation around the next piece. Decoding stops
 * at the first thing it cannot read and keeps the text built so far.
 */
#include "rows/binary_xml.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "values/code_page.h"
#include "values/date_text.h"
#include "values/decimal.h"
#include "values/number_text.h"
#include "values/sql_variant.h"

namespace mq {

namespace {

// The decoder writes every "'" of the document twice (the INSERT undoes it).
std::string DoubledQuotes(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out.push_back(c);
    if (c == '\'') out.push_back(c);
  }
  return out;
}

// context_ holds these values too. Its initial 0 is none of them, so Place then writes a value
// bare.
enum Token : uint8_t {
  kText = 0x11,
  kNameDef = 0xF0,
  kQNameDef = 0xEF,
  kElement = 0xF8,
  kAttribute = 0xF6,
  kEndAttributes = 0xF5,
  kEndElement = 0xF7,
  kComment = 0xF3,
  kPi = 0xF4,
  kExtension = 0xEA,
  kReal = 0x03,
  kDecimal = 0x87,
  kTimeOffset = 0x7A,
  kDateOffset = 0x7C,
  kTime = 0x7D,
  kDate = 0x7F,
};

// Serves a single Run: the position, name tables and output are not reset. pos_ never passes
// in_.size(), so the unsigned "size - pos_" in the bounds checks cannot wrap.
class Decoder {
 public:
  explicit Decoder(ByteView in) : in_(in) {}

  std::string Run() {
    // Too short a value or another header gives an empty text.
    if (in_.size() < 5) return "";
    const uint8_t* p = in_.data();
    if (p[0] != 0xDF || p[1] != 0xFF || (p[2] != 1 && p[2] != 2) || p[3] != 0xB0 || p[4] != 0x04) return "";
    pos_ = 5;
    uint8_t token;
    if (!Byte(token)) return out_;
    // The body is empty because Handle itself replaces token with the next one.
    while (Handle(token)) {
    }
    return out_;
  }

 private:
  // Reads one byte; false at the end of the value.
  bool Byte(uint8_t& b) {
    if (pos_ >= in_.size()) return false;
    b = in_[pos_++];
    return true;
  }
  // Multi-byte length or number: 7 bits per byte, low group first, high bit = more.
  bool Number(uint32_t& v) {
    v = 0;
    // Five groups at most, enough for 32 bits; a fifth byte that still asks for more is refused.
    // Bytes AC 02 give 0x2C + (2 << 7) = 300.
    for (int shift = 0; shift < 35; shift += 7) {
      uint8_t b;
      if (!Byte(b)) return false;
      v |= uint32_t(b & 0x7F) << shift;
      if (!(b & 0x80)) return true;
    }
    return false;
  }
  bool Skip(size_t n) {
    if (n > in_.size() - pos_) return false;
    pos_ += n;
    return true;
  }
  bool Fixed(size_t n, uint64_t& v) {
    if (n > 8 || n > in_.size() - pos_) return false;
    v = 0;
    // Lowest byte first: 2C 01 gives 300. Each byte is widened before the shift, since shifts
    // reach 56 bits.
    for (size_t i = 0; i < n; ++i) v |= uint64_t(in_[pos_ + i]) << (8 * i);
    pos_ += n;
    return true;
  }
  // Length-prefixed UTF-16LE characters.
  bool Chars(std::vector<uint16_t>& units) {
    uint32_t n;
    if (!Number(n)) return false;
    // Compares with half the remaining bytes instead of doubling n, and does so before the resize,
    // so a damaged count cannot cause a huge allocation.
    if (n > (in_.size() - pos_) / 2) return false;
    units.resize(n);
    for (uint32_t i = 0; i < n; ++i) units[i] = uint16_t(in_[pos_ + 2 * i] | in_[pos_ + 2 * i + 1] << 8);
    pos_ += size_t(n) * 2;
    return true;
  }
  bool CharsUtf8(std::string& s) {
    std::vector<uint16_t> units;
    if (!Chars(units)) return false;
    // The units' bytes in memory are passed as UTF-16LE, which relies on a little-endian machine.
    s = Utf16LeToUtf8(ByteView(reinterpret_cast<const uint8_t*>(units.data()), units.size() * 2), false);
    return true;
  }
  // Writes text as hexadecimal character references, so markup characters and quotes need no
  // further escaping: "A" becomes "&#x0041;", and the pair D83D DE00 becomes "&#x1f600;".
  static std::string References(const std::vector<uint16_t>& units) {
    std::string out;
    char buf[16];
    for (size_t i = 0; i < units.size(); ++i) {
      uint32_t u = units[i];
      if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size()) {
        uint32_t cp = 0x10000 + ((u - 0xD800) << 10) + ((units[i + 1] - 0xDC00) & 0x3FF);
        std::snprintf(buf, sizeof buf, "&#x%05x;", cp);
        ++i;
      } else {
        std::snprintf(buf, sizeof buf, "&#x%04x;", u);
      }
      out += buf;
    }
    return out;
  }
  const std::string* Lookup(const std::vector<std::string>& table, uint32_t number) const {
    // Numbers start at 1. The pointer goes into the table, so it is good only until that table
    // next grows.
    if (number == 0 || number > table.size()) return nullptr;
    return &table[number - 1];
  }

  // Writes a value as the last token requires: after an attribute name as ="v", after an element
  // name behind the ">" that ends its start tag, elsewhere bare.
  void Place(const std::string& v) {
    if (context_ == kAttribute) {
      out_ += "=\"" + v + "\"";
    } else if (context_ == kElement) {
      out_ += ">" + v;
      open_ = false;
    } else {
      out_ += v;
    }
  }

  void WritePi(const std::string& target, const std::string& text) {
    context_ = kPi;
    out_ += open_ ? "><?" : "<?";
    out_ += target;
    open_ = false;
    out_ += " " + DoubledQuotes(text) + "?>";
  }

  static std::string ZoneText(int offset) {
    if (offset == 0) return "Z";
    char buf[16];
    // The sign is taken off first so that hours and minutes both print positive: -330 gives
    // "-05:30".
    int a = offset < 0 ? -offset : offset;
    std::snprintf(buf, sizeof buf, "%c%02d:%02d", offset < 0 ? '-' : '+', a / 60, a % 60);
    return buf;
  }

  static std::string TimeText(uint64_t seconds, uint64_t fraction, uint8_t scale) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02llu:%02llu:%02llu", static_cast<unsigned long long>(seconds / 3600),
                  static_cast<unsigned long long>((seconds / 60) % 60), static_cast<unsigned long long>(seconds % 60));
    std::string s = buf;
    if (fraction != 0) {
      // At most 7 fraction digits are stored; a damaged scale must not widen the text.
      std::string digits = std::to_string(fraction);
      size_t width = std::min<size_t>(scale, 7);
      // Leading zeros belong to the fraction: 5 at scale 3 is ".005". A zero fraction is left out,
      // point included.
      if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
      s += '.';
      s += digits;
    }
    return s;
  }

  // Handles one token; false when decoding ends. Sets the next token in `token`.
  bool Handle(uint8_t& token) {
    switch (token) {
      case kText: {
        std::vector<uint16_t> units;
        if (!Chars(units)) return false;
        // The text is held until the next token is known, because that token decides whether it is
        // placed by context or written as plain content. At the end of the value it is still
        // written; before a token not listed below it is dropped and decoding ends.
        std::string pending = References(units);
        uint8_t t;
        if (!Byte(t)) {
          out_ += pending;
          return false;
        }
        if (t == kNameDef || t == kEndAttributes || t == kAttribute || t == kElement) {
          Place(pending);
          context_ = t;
        } else if (t == kEndElement || t == kComment) {
          if (open_) {
            out_ += ">" + pending;
            open_ = false;
          } else {
            out_ += pending;
          }
        } else if (t == kQNameDef || t == kExtension || t == kText) {
          Place(pending);
        } else {
          return false;
        }
        token = t;
        return true;
      }
      case kNameDef: {
        std::string name;
        if (!CharsUtf8(name)) return false;
        // Quotes are doubled once, on entry to the table, so later uses write the name as it
        // stands.
        names_.push_back(DoubledQuotes(name));
        uint8_t t;
        if (!Byte(t)) return false;
        // A name directly followed by kPi is a processing instruction's target. It goes into
        // targets_ as well as names_, since a later kPi looks in targets_ first.
        if (t == kPi) {
          targets_.push_back(names_.back());
          uint32_t unused;
          if (!Number(unused)) return false;
          std::string text;
          if (!CharsUtf8(text)) return false;
          WritePi(names_.back(), text);
          if (!Byte(t)) return false;
        }
        switch (t) {
          case kExtension: case kText: case kQNameDef: case kNameDef: case kComment: case kPi: case kAttribute:
          case kEndElement: case kElement:
            token = t;
            return true;
          default:
            return false;
        }
      }
      case kQNameDef: {
        uint32_t ns, prefix, local, number;
        uint8_t t;
        if (!Number(ns) || !Number(prefix) || !Number(local) || !Byte(t)) return false;
        const std::string* l = Lookup(names_, local);
        // Prefix 0 means no prefix; any other number must be in the table. With names "p" and "a",
        // prefix 1 and local 2 give "p:a".
        const std::string* pr = prefix ? Lookup(names_, prefix) : nullptr;
        if (!l || (prefix && !pr)) return false;
        std::string q = pr ? *pr + ":" + *l : *l;
        if (t == kAttribute) {
          // The ">" of a tag with a newly named attribute is left to kEndAttributes.
          open_ = false;
          context_ = kAttribute;
          out_ += " " + q;
        } else if (t == kElement) {
          context_ = kElement;
          stack_.push_back(q);
          // If the parent's start tag is still open, its ">" is written first. Elements "a" then
          // "b" give "<a" and then "><b".
          out_ += open_ ? "><" : "<";
          out_ += q;
          open_ = true;
        } else {
          return false;
        }
        // The name's place in this table is the number that later kElement and kAttribute tokens
        // use, so it is added for both kinds.
        qnames_.push_back(q);
        if (!Number(number)) return false;
        return Byte(token);
      }
      case kElement: {
        uint32_t n;
        if (!Number(n)) return false;
        const std::string* q = Lookup(qnames_, n);
        if (!q) return false;
        context_ = kElement;
        out_ += open_ ? "><" : "<";
        out_ += *q;
        open_ = true;
        stack_.push_back(*q);
        return Byte(token);
      }
      case kAttribute: {
        uint32_t n;
        if (!Number(n)) return false;
        const std::string* q = Lookup(qnames_, n);
        if (!q) return false;
        context_ = kAttribute;
        out_ += " " + *q;
        return Byte(token);
      }
      case kEndAttributes:
        context_ = kEndAttributes;
        out_ += ">";
        open_ = false;
        return Byte(token);
      case kEndElement: {
        // The token carries no name: it comes from stack_, where both ways of starting an element
        // push it. An end without a start stops decoding. An element without content comes out as
        // "<a></a>".
        if (stack_.empty()) return false;
        context_ = kEndElement;
        std::string name = std::move(stack_.back());
        stack_.pop_back();
        out_ += open_ ? "></" : "</";
        out_ += name + ">";
        open_ = false;
        return Byte(token);
      }
      case kComment: {
        std::string text;
        if (!CharsUtf8(text)) return false;
        context_ = kComment;
        out_ += open_ ? "><!--" : "<!--";
        out_ += DoubledQuotes(text) + "-->";
        open_ = false;
        return Byte(token);
      }
      case kPi: {
        uint32_t n;
        if (!Number(n)) return false;
        const std::string* target = Lookup(targets_, n);
        if (!target) target = Lookup(names_, n);
        if (!target) return false;
        std::string name = *target;
        std::string text;
        if (!CharsUtf8(text)) return false;
        WritePi(name, text);
        return Byte(token);
      }
      case kExtension: {
        uint32_t n;
        // The extension's bytes are passed over unread and leave no text.
        if (!Number(n) || !Skip(n)) return false;
        return Byte(token);
      }
      case kReal: {
        uint64_t raw;
        if (!Fixed(4, raw)) return false;
        Place(FormatRealText(static_cast<uint32_t>(raw)));
        return Byte(token);
      }
      case kDecimal: {
        uint8_t n, unused, scale, sign;
        if (!Byte(n) || n < 3 || !Byte(unused) || !Byte(scale) || !Byte(sign)) return false;
        // n counts the three bytes just read as well as the magnitude, hence the check for n < 3
        // above.
        size_t len = n - 3u;
        if (len > in_.size() - pos_) return false;
        uint128 mag = 0;
        for (size_t i = 0; i < len && i < 16; ++i) mag |= uint128(in_[pos_ + i]) << (8 * i);
        pos_ += len;
        std::string digits = UInt128Text(mag);
        // Pads so that at least one digit stands before the point: 5 at scale 2 becomes "005",
        // split into "0" and "05", giving "0.05". Trailing zeros of the fraction go too: 1200 at
        // scale 3 gives "1.2".
        if (digits.size() <= scale) digits.insert(0, scale - digits.size() + 1, '0');
        std::string v = digits.substr(0, digits.size() - scale);
        std::string frac = digits.substr(digits.size() - scale);
        while (!frac.empty() && frac.back() == '0') frac.pop_back();
        size_t nz = v.find_first_not_of('0');
        v = nz == std::string::npos ? "0" : v.substr(nz);
        if (!frac.empty()) v += "." + frac;
        // A sign byte of 0 means negative; a plain zero gets no minus.
        if (sign == 0 && v != "0") v.insert(v.begin(), '-');
        Place(v);
        return Byte(token);
      }
      case kTime:
      case kTimeOffset: {
        uint8_t scale;
        uint64_t ticks, offsetRaw = 0;
        if (!Byte(scale) || !Fixed(scale == 0 ? 3 : 5, ticks) || !Skip(3)) return false;
        if (token == kTimeOffset && !Fixed(2, offsetRaw)) return false;
        if (scale > 7) scale = 7;
        uint64_t p = ScalePower(scale);
        uint64_t seconds = ticks / p, fraction = ticks % p;
        if (token == kTime) {
          Place(TimeText(seconds, fraction, scale));
        } else {
          // The cast restores the sign of the two stored bytes: FF88 is -120 minutes.
          int offset = static_cast<int16_t>(offsetRaw);
          // More than 14 hours either way places an empty value, and decoding goes on with the
          // next token.
          if (offset < -840 || offset > 840) {
            Place("");
          } else {
            // The stored time is shifted by the offset and wrapped into one day: 23:00 with +120
            // is 90000 seconds, so 3600, 01:00. A remainder can be negative, as for 01:00 with
            // -120 (-3600), so a day is added, giving 23:00.
            int64_t local = (static_cast<int64_t>(seconds) + offset * 60) % 86400;
            if (local < 0) local += 86400;
            Place(TimeText(static_cast<uint64_t>(local), fraction, scale) + ZoneText(offset));
          }
        }
        return Byte(token);
      }
      case kDate:
      case kDateOffset: {
        uint64_t day, offsetRaw = 0;
        if (token == kDateOffset && !Skip(6)) return false;
        if (!Fixed(3, day)) return false;
        if (token == kDateOffset && !Fixed(2, offsetRaw)) return false;
        CivilDate d = DateFromDayCount(static_cast<uint32_t>(day), false, 40);
        if (token == kDate) {
          Place(IsoDateText(d));
        } else {
          int offset = static_cast<int16_t>(offsetRaw);
          if (offset < -840 || offset > 840) {
            Place("");
          } else {
            if (offset > 0) d = NextDay(d);
            Place(IsoDateText(d) + ZoneText(offset));
          }
        }
        return Byte(token);
      }
      default:
        return false;
    }
  }

  // open_ means the last start tag still lacks its ">"; whatever writes content next must supply
  // it and clear the flag. stack_ holds the names of elements not yet ended, innermost last.
  ByteView in_;
  size_t pos_ = 0;
  std::vector<std::string> names_, qnames_, targets_, stack_;
  uint8_t context_ = 0;
  bool open_ = false;
  std::string out_;
};

}  // namespace

// A new Decoder per value keeps one value's name numbers from reaching another. A value cut short
// yields the text up to the cut, without end tags for elements still open.
std::string DecodeBinaryXml(ByteView value) { return Decoder(value).Run(); }

}  // namespace mq
