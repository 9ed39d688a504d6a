// The slots of one page, read straight from its slot array, with the one damage rule
// every reader follows:
// - a slot count whose array would reach into the page header, or into the records (the
//   header's free-data offset, where the records end, lies past the array's start), or a
//   slot count of 0 on a page whose records reach past the header, damages the whole
//   array: the header does not hold together, status() says why and no slot is visited;
//   a slot count of 0 with the whole record area free is an emptied page (its last row
//   deleted, the free-data offset left where the records ended): no records, no damage;
// - an entry of 0 is an emptied slot on a heap page (the slot of a deleted row, kept for
//   reuse); an index page, the leaf level of a clustered index among them, keeps its
//   slots packed in key order, so there it is a damaged entry;
// - an offset inside the page header or at/after the start of the slot array (the end
//   of the record area) is a damaged record;
// - any other offset is a record.
// And one rule of the header's free count (UnreachedRecords): the bytes it leaves in
// use are those of the records the slots reach; more in use means records that no slot
// reaches any longer, lost with their slot entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#include "platform/byte_view.h"
#include "platform/status.h"

namespace mq {

enum class SlotEntry : uint8_t { kEmpty, kRecord, kDamaged };

// Whether the page's slot array may hold emptied slots (a heap page) or is kept packed
// (an index page).
enum class SlotPacking : uint8_t { kHeap, kIndex };

struct Slot {
  uint16_t index = 0;   // slot number
  uint16_t offset = 0;  // page offset of the record as stored
  SlotEntry kind = SlotEntry::kEmpty;
};

class PageSlots {
 public:
  static constexpr size_t kRecordAreaStart = 96;  // the page header's size
  static constexpr size_t kFreeCountAt = 28;      // the header's free count
  static constexpr size_t kFreeDataAt = 30;       // the header's free-data offset
  static constexpr size_t kReservedAt = 38;       // bytes held back for transactions
  static constexpr size_t kTransactionReservedAt = 50;
  // page: the whole page; slotCount from its header.
  PageSlots(ByteView page, uint16_t slotCount, SlotPacking packing = SlotPacking::kHeap);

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
      s.kind = packing_ == SlotPacking::kIndex ? SlotEntry::kDamaged : SlotEntry::kEmpty;
    else if (s.offset < kRecordAreaStart || s.offset >= recordAreaEnd())
      s.kind = SlotEntry::kDamaged;
    else
      s.kind = SlotEntry::kRecord;
    return s;
  }
  // Why a damaged entry is damaged: "slot 3 points into the page header".
  std::string DamageText(const Slot& slot) const;

  // How many records of a page of plain (uncompressed) rows the header's free count
  // holds in use although no slot reaches them. The bytes in use (the page less its
  // header, its slot array, the free count and any bytes held back for transactions)
  // are set against the records the slots reach, each with the up to 3 bytes some
  // pages leave before the next record; the whole records in the stretches no slot
  // reaches are then counted, in page order, as far as the bytes missing hold them (a
  // few bytes missing, as a row shrunk in place leaves, hold no record). 0 also when a
  // record a slot reaches cannot be measured (DataRecordSize): then nothing is known.
  size_t UnreachedRecords() const;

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
  SlotPacking packing_ = SlotPacking::kHeap;
  Status status_;
};

}  // namespace mq
