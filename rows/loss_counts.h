// LossCounts: what a read of rows, and a save, could not bring over, by kind. Each
// kind is counted where the loss happens, never from the log (whose lines are capped
// per task), and is one entry of kLossKinds, which gives its words in the summary at
// the end of a save ("3 damaged record(s) could not be read"). A kind added here is
// summed, tested for and summed up with the others without another change.
#pragma once

#include <cstdint>

namespace mq {

struct LossCounts {
  // Rows of tables whose CREATE TABLE the server refused: never sent.
  int64_t recordsNotSent = 0;
  // Records too damaged to decode.
  int64_t damagedRecords = 0;
  // Pages of a table whose rows could not be read: unreadable, a damaged slot array, or
  // allocated to the table by its allocation map but not one of its data pages.
  int64_t pagesLost = 0;
  // Rows the catalog counts beyond those read and those skipped as damaged, where its
  // count is kept (2008 or later, not upgraded) or the table's allocation map was damaged.
  int64_t recordsNotFound = 0;
  // Rows sent whose outcome is not known (the connection was lost, or the save stopped,
  // before the server's reply): they may or may not be on the server.
  int64_t recordsUnknown = 0;
  // Statements of a table sent whose outcome is not known (the connection was lost
  // before the server's reply): they may or may not have run.
  int64_t statementsUnknown = 0;
  // Tables none of whose rows could be read (the storage of every column unknown, or
  // a row format no decoder reads).
  int64_t tablesNotRead = 0;
  // Definitions the save could not create: their rows were lost, or name what the
  // catalog does not hold (a key's columns, a foreign key's table, a user type).
  int64_t definitionsLost = 0;
  // Columns left out of their table's INSERTs (no storage known, or a type without
  // value rules): each column once per save of its table.
  int64_t columnsLeftOut = 0;
  // Large values of which nothing could be read (NULL, or a NOT NULL column's filler).
  int64_t largeValuesLost = 0;
  // Large values of which only a part could be read (saved cut short).
  int64_t largeValuesCut = 0;
  // Values whose bytes were damaged, read as NULL (or a NOT NULL column's filler).
  int64_t valuesReadAsNull = 0;
  // Columns whose row the table's records contradict (a NULL where it says NOT NULL, a
  // value where its position says the records predate it): their values are saved as
  // the records hold them. Each column once per save of its table.
  int64_t columnsContradicted = 0;
  // Pages whose own check failed (a checksum, or torn-page detection): the server did
  // not write what was read. Counted once per opened database, not per read.
  int64_t pagesFailingCheck = 0;
  // Rows read from those pages as they decoded: any of their values may be altered.
  int64_t recordsFromFailingPages = 0;

  LossCounts& operator+=(const LossCounts& other);
  bool Any() const;
};

struct LossKind {
  int64_t LossCounts::*count;
  const char* words;  // follows the count in the summary
};

// Every kind in summary order.
inline constexpr LossKind kLossKinds[] = {
    {&LossCounts::recordsNotSent, "record(s) of tables not created were not sent"},
    {&LossCounts::damagedRecords, "damaged record(s) could not be read"},
    {&LossCounts::pagesLost, "page(s) could not be read"},
    {&LossCounts::recordsNotFound, "record(s) that the catalog counts were not found"},
    {&LossCounts::recordsUnknown, "record(s) may or may not be on the server"},
    {&LossCounts::statementsUnknown, "statement(s) may or may not have run on the server"},
    {&LossCounts::tablesNotRead, "table(s) could not be read"},
    {&LossCounts::definitionsLost, "definition(s) could not be read"},
    {&LossCounts::columnsLeftOut, "column(s) were left out of their table's INSERTs"},
    {&LossCounts::largeValuesLost, "large value(s) could not be read and were saved as NULL"},
    {&LossCounts::largeValuesCut, "large value(s) were saved cut short"},
    {&LossCounts::valuesReadAsNull, "damaged value(s) were saved as NULL"},
    {&LossCounts::columnsContradicted, "column(s) were defined otherwise than their records hold them"},
    {&LossCounts::pagesFailingCheck, "page(s) failed their checksum or torn-page check"},
    {&LossCounts::recordsFromFailingPages, "record(s) were read from pages that failed their check"},
};

inline LossCounts& LossCounts::operator+=(const LossCounts& other) {
  for (const LossKind& k : kLossKinds) this->*k.count += other.*k.count;
  return *this;
}

inline bool LossCounts::Any() const {
  for (const LossKind& k : kLossKinds)
    if (this->*k.count != 0) return true;
  return false;
}

}  // namespace mq
