// The slots of one page, read straight from its slot array, with the one damage rule
// every reader follows:
// - a slot count whose array would reach into the page header, or into the records (the
//   header's free-data offset, where the records end, lies past the array's start), or a
//   slot count of 0 on a page whose records reach past the header, damages the whole
//   array: the header does not hold together, status() says why and no slot is visited;
// - an entry of 0 is an emptied slot;
// - an offset inside the page header or at/after the start of the slot array (the end
//   of the record area) is a damaged record;
// - any other offset is a record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#include "platform/byte_view.h"
#include "platform/status.h"

namespace mq {

enum class SlotEntry : uint8_t { kEmpty, kRecord, kDamaged };

struct Slot {
  uint16_t index = 0;   // slot number
  uint16_t offset = 0;  // page offset of the record as stored
  SlotEntry kind = SlotEntry::kEmpty;
};

class PageSlots {
 public:
  static constexpr size_t kRecordAreaStart = 96;  // the page header's size
  static constexpr size_t kFreeDataAt = 30;       // the header's free-data offset
  // page: the whole page; slotCount from its header.
  PageSlots(ByteView page, uint16_t slotCount);

  const Status& status() const { return status_; }
  // 0 when the array is damaged.
  size_t size() const { return count_; }
  // Where the records end and the slot array begins.
  size_t recordAreaEnd() const { return page_.size() - 2 * count_; }
  // REQUIRES: i < size(). Inline: the row readers call it for every record.
  Slot operator[](size_t i) const {
    Slot s;
    s.index = uint16_t(i);
    s.offset = page_.U16(page_.size() - 2 - 2 * i).value_or(0);
    if (s.offset == 0)
      s.kind = SlotEntry::kEmpty;
    else if (s.offset < kRecordAreaStart || s.offset >= recordAreaEnd())
      s.kind = SlotEntry::kDamaged;
    else
      s.kind = SlotEntry::kRecord;
    return s;
  }
  // Why a damaged entry is damaged: "slot 3 points into the page header".
  std::string DamageText(const Slot& slot) const;

  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = Slot;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Slot;
    Iterator(const PageSlots* slots, size_t i) : slots_(slots), i_(i) {}
    Slot operator*() const { return (*slots_)[i_]; }
    Iterator& operator++() {
      ++i_;
      return *this;
    }
    bool operator==(const Iterator& o) const { return i_ == o.i_; }
    bool operator!=(const Iterator& o) const { return i_ != o.i_; }

   private:
    const PageSlots* slots_;
    size_t i_;
  };
  Iterator begin() const { return Iterator(this, 0); }
  Iterator end() const { return Iterator(this, count_); }

 private:
  ByteView page_;
  size_t count_ = 0;
  Status status_;
};

}  // namespace mq
