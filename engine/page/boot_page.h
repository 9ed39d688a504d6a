// The boot page (page 9 of the primary data file): the version that last wrote the
// database, the version that created it, the default collation, and where the catalog
// starts. The table of version pairs turns the two words into the catalog kind and
// the version flags.
//
// Layout (offsets from the page start, little-endian):
//   1   u8  page type (13)
//   100 u16 current version, 102 u16 creation version
//   488 u32 default collation id
//   612 u32 page id, 616 u16 file id: the first data page of the allocation-unit table
//           (system table 7; sysindexes, table 2, on 7.0/2000 files)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/database_version.h"
#include "platform/byte_view.h"
#include "platform/status.h"

namespace mq {

constexpr uint32_t kBootPageId = 9;
constexpr uint8_t kBootPageType = 13;
constexpr size_t kBootCurrentVersionOffset = 100;
constexpr size_t kBootCreationVersionOffset = 102;
constexpr size_t kBootCollationOffset = 488;
constexpr size_t kBootFirstCatalogPageOffset = 612;

struct BootPage {
  uint8_t pageType = 0;
  uint16_t currentVersion = 0;
  uint16_t creationVersion = 0;
  uint32_t collationId = 0;
  uint32_t firstCatalogPageId = 0;
  uint16_t firstCatalogFileId = 0;
};

Status DecodeBootPage(ByteView page, BootPage* out);

struct VersionRule {
  uint16_t current;                 // 0 with anyCurrent
  bool anyCurrent;
  std::vector<uint16_t> creations;  // empty with anyCreation
  bool anyCreation;
  CatalogKind kind;
  uint8_t setFlags;
  uint8_t clearFlags;
};

// The rows in the order they are tried.
const std::vector<VersionRule>& VersionRules();
// The first row that matches, or nullptr (the version question decides).
const VersionRule* FindVersionRule(uint16_t current, uint16_t creation);
// Sets and clears the row's flags; the flags it does not name keep their values.
void ApplyVersionFlags(const VersionRule& rule, DatabaseVersion& version);

// The Select Database dialog's label of a current version ("" when unknown).
std::string DetectedVersionLabel(uint16_t current);
// Sets the detected label and flag as the dialog does for a version word.
void ApplyDetectedVersion(uint16_t current, DatabaseVersion& version);

}  // namespace mq
