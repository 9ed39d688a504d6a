// Catalog records the writers' and the window's tests look up or set directly.
#pragma once

#include <cstdint>
#include <string>

#include "engine/catalog.h"

namespace mq {
struct OpenedDatabase;
}  // namespace mq

namespace mq::fixture {

// The table of the catalog with this full name, or nullptr.
StructTable* FindTable(const OpenedDatabase& db, const std::string& name);

// Puts one sequence, dbo.Seq1 (id 20) of system type typeId counting 1 by 1 from 1 to
// maximum, and one synonym, dbo.Cust (id 30) for [Sales].[dbo].[Customer], into the
// catalog, with schema 1 named dbo. status and cache are the sequence's status bits
// (0x200 cached) and cache size.
void AddSequenceAndSynonym(const OpenedDatabase& db, uint8_t typeId, int64_t maximum, int32_t status = 0,
                           int32_t cache = 0);

}  // namespace mq::fixture
