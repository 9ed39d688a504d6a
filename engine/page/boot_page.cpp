/*
 * Reads the boot page's fixed fields and turns its two version words into a catalog kind and
 * version flags. FindVersionRule picks the first matching row of one ordered table, and
 * ApplyVersionFlags then applies that row's masks. The labels are a separate table, so a version
 * can have a label and still match no rule.
 */
#include "engine/page/boot_page.h"


namespace mq {
namespace {

constexpr uint8_t k2005 = kFlag2005Plus;
constexpr uint8_t k2008 = kFlag2005Plus | kFlag2008Plus;
constexpr uint8_t k2012 = kFlag2005Plus | kFlag2008Plus | kFlag2012;
constexpr uint8_t kUp = kFlagUpgradedFrom2000;
constexpr uint8_t kOld = kFlag2000OrOlder | kFlag70;

std::vector<VersionRule> BuildRules() {
  auto row = [](uint16_t v, std::vector<uint16_t> c, CatalogKind kind, uint8_t set, uint8_t clear) {
    return VersionRule{v, false, std::move(c), false, kind, set, clear};
  };
  // The first match wins, so order matters. 661 created by 539 passes over the first 661 row,
  // whose list lacks 539, and takes the next, which adds the upgraded flag. The row for any
  // current version must stay last: placed earlier it would give 655 created by 515 the 2000
  // catalog.
  return {
      row(655, {655}, CATALOG_2005, k2008, kOld),
      row(661, {661, 655, 611}, CATALOG_2005, k2008, kOld),
      row(661, {539, 515}, CATALOG_2005, k2008 | kUp, kOld),
      row(705, {705, 679, 661, 655, 611}, CATALOG_2005, k2012, kOld),
      row(705, {539, 515}, CATALOG_2005, k2012 | kUp, kOld),
      row(706, {706, 705, 661, 655, 611}, CATALOG_2005, k2012, kOld),
      row(706, {539, 515}, CATALOG_2005, k2012 | kUp, kOld),
      row(700, {700, 661, 655, 611}, CATALOG_2005, k2012, kOld),
      row(700, {539, 515}, CATALOG_2005, k2012 | kUp, kOld),
      row(655, {611}, CATALOG_2005, k2008, kOld),
      // A 2008 file created by 7.0 was upgraded like one created by 2000; it holds
      // the 2005-or-later catalog.
      row(655, {539, 515}, CATALOG_2005, k2008 | kUp, kOld),
      row(611, {611, 587}, CATALOG_2005, k2005, kOld | kFlag2008Plus),
      row(611, {539, 515}, CATALOG_2005, k2005 | kUp, kOld | kFlag2008Plus),
      row(539, {539, 515}, CATALOG_2000, kFlag2000OrOlder, k2008 | kFlag70),
      VersionRule{515, false, {}, true, CATALOG_2000, kOld, k2008},
      VersionRule{0, true, {515}, false, CATALOG_2000, kOld, k2008},
  };
}

struct Label {
  uint16_t version;
  const char* text;
};
constexpr Label kLabels[] = {
    {706, "MSSQL Server 2012"},     {705, "MSSQL Server 2012RC0"},     {700, "MSSQL Server Denali"},
    {684, "MSSQL Server 2011CTP1"}, {679, "MSSQL Server 2008R2 x64"},  {662, "MSSQL Server 2008SP2"},
    {661, "MSSQL Server 2008R2"},   {655, "MSSQL Server 2008"},        {611, "MSSQL Server 2005"},
    {539, "MSSQL Server 2000"},     {515, "MSSQL Server 2000"},
};

}  // namespace

// Fields are copied only after all reads succeed, so a short page leaves *out untouched. The last
// field ends at byte 618. The page type is handed back unchecked; a page of zeros decodes with Ok.
Status DecodeBootPage(ByteView page, BootPage* out) {
  auto type = page.U8(1);
  auto current = page.U16(kBootCurrentVersionOffset);
  auto creation = page.U16(kBootCreationVersionOffset);
  auto collation = page.U32(kBootCollationOffset);
  auto catalogPage = page.U32(kBootFirstCatalogPageOffset);
  auto catalogFile = page.U16(kBootFirstCatalogPageOffset + 4);
  if (!type || !current || !creation || !collation || !catalogPage || !catalogFile)
    return Status::Corrupt("boot page shorter than its fields");
  out->pageType = *type;
  out->currentVersion = *current;
  out->creationVersion = *creation;
  out->collationId = *collation;
  out->firstCatalogPageId = *catalogPage;
  out->firstCatalogFileId = *catalogFile;
  return Status::Ok();
}

const std::vector<VersionRule>& VersionRules() {
  // Built once, on the first call, and never changed, so the pointers FindVersionRule returns stay
  // valid.
  static const std::vector<VersionRule> rules = BuildRules();
  return rules;
}

const VersionRule* FindVersionRule(uint16_t current, uint16_t creation) {
  for (const VersionRule& r : VersionRules()) {
    if (!r.anyCurrent && r.current != current) continue;
    if (r.anyCreation) return &r;
    for (uint16_t c : r.creations)
      if (c == creation) return &r;
  }
  return nullptr;
}

void ApplyVersionFlags(const VersionRule& rule, DatabaseVersion& version) {
  version.ApplyFlags(rule.setFlags, rule.clearFlags);
}

std::string DetectedVersionLabel(uint16_t current) {
  for (const Label& l : kLabels)
    if (l.version == current) return l.text;
  return std::string();
}

void ApplyDetectedVersion(uint16_t current, DatabaseVersion& version) {
  version.detectedLabel = DetectedVersionLabel(current);
  // An unknown version empties the label but leaves both flags as they were.
  if (version.detectedLabel.empty()) return;
  version.detectedSql2000 = current == 539 || current == 515;
  // Set for 515 and not cleared for other versions.
  if (current == 515) version.sql70 = true;
}

}  // namespace mq
