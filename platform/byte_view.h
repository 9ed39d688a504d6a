// ByteView: a non-owning, bounds-checked view of bytes (a page, a record, a value).
// Every field read of the on-disk formats goes through it: a read outside the view
// returns nullopt/false, never touches memory past the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace mq {

class ByteView {
 public:
  ByteView() = default;
  ByteView(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  ByteView(const std::string& s) : data_(reinterpret_cast<const uint8_t*>(s.data())), size_(s.size()) {}

  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // True when [offset, offset+len) lies inside the view (overflow-safe).
  bool Contains(size_t offset, size_t len) const { return offset <= size_ && len <= size_ - offset; }

  std::optional<uint8_t> U8(size_t off) const {
    if (!Contains(off, 1)) return std::nullopt;
    return data_[off];
  }
  std::optional<uint16_t> U16(size_t off) const { return Load<uint16_t>(off); }
  std::optional<uint32_t> U32(size_t off) const { return Load<uint32_t>(off); }
  std::optional<uint64_t> U64(size_t off) const { return Load<uint64_t>(off); }
  std::optional<int16_t> I16(size_t off) const { return Load<int16_t>(off); }
  std::optional<int32_t> I32(size_t off) const { return Load<int32_t>(off); }
  std::optional<int64_t> I64(size_t off) const { return Load<int64_t>(off); }

  // Little-endian unsigned of 1..8 bytes.
  std::optional<uint64_t> UIntN(size_t off, size_t n) const {
    if (n == 0 || n > 8 || !Contains(off, n)) return std::nullopt;
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v |= uint64_t(data_[off + i]) << (8 * i);
    return v;
  }

  // Sub-view [off, off+len); nullopt when it does not fit.
  std::optional<ByteView> Sub(size_t off, size_t len) const {
    if (!Contains(off, len)) return std::nullopt;
    return ByteView(data_ + off, len);
  }
  // Sub-view from off to the end, or empty when off is past the end.
  ByteView From(size_t off) const { return off >= size_ ? ByteView() : ByteView(data_ + off, size_ - off); }

  std::string ToString() const { return std::string(reinterpret_cast<const char*>(data_), size_); }
  uint8_t operator[](size_t i) const { return data_[i]; }  // REQUIRES: i < size()

 private:
  template <typename T>
  std::optional<T> Load(size_t off) const {
    if (!Contains(off, sizeof(T))) return std::nullopt;
    T v;
    std::memcpy(&v, data_ + off, sizeof(T));  // the formats and the host are little-endian
    return v;
  }

  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// ByteReader: a cursor over a ByteView that reads little-endian fields and advances.
// Once a read fails the reader stays failed, so a decoder can read a run of fields and
// test ok() once.
class ByteReader {
 public:
  explicit ByteReader(ByteView v, size_t pos = 0) : v_(v), pos_(pos) {}

  bool ok() const { return ok_; }
  size_t pos() const { return pos_; }
  size_t remaining() const { return pos_ <= v_.size() ? v_.size() - pos_ : 0; }
  void Seek(size_t pos) { pos_ = pos; }
  void Skip(size_t n) {
    if (!v_.Contains(pos_, n)) ok_ = false; else pos_ += n;
  }

  uint8_t U8() { return Take<uint8_t>(); }
  uint16_t U16() { return Take<uint16_t>(); }
  uint32_t U32() { return Take<uint32_t>(); }
  uint64_t U64() { return Take<uint64_t>(); }
  int16_t I16() { return Take<int16_t>(); }
  int32_t I32() { return Take<int32_t>(); }
  int64_t I64() { return Take<int64_t>(); }
  ByteView Bytes(size_t n) {
    auto s = v_.Sub(pos_, n);
    if (!ok_ || !s) { ok_ = false; return ByteView(); }
    pos_ += n;
    return *s;
  }

 private:
  template <typename T>
  T Take() {
    std::optional<T> r;
    if constexpr (sizeof(T) == 1) { auto b = v_.U8(pos_); if (b) r = T(*b); }
    else if constexpr (std::is_same_v<T, uint16_t>) r = v_.U16(pos_);
    else if constexpr (std::is_same_v<T, uint32_t>) r = v_.U32(pos_);
    else if constexpr (std::is_same_v<T, uint64_t>) r = v_.U64(pos_);
    else if constexpr (std::is_same_v<T, int16_t>) r = v_.I16(pos_);
    else if constexpr (std::is_same_v<T, int32_t>) r = v_.I32(pos_);
    else r = v_.I64(pos_);
    if (!ok_ || !r) { ok_ = false; return T{}; }
    pos_ += sizeof(T);
    return *r;
  }

  ByteView v_;
  size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace mq
