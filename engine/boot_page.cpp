/*
 * Finds out which version wrote a database and starts the matching catalog reader.
 * ReadSystemCatalog drives the work: it clears the state of an earlier read, has the boot page
 * read into the shared AppState, and looks up the pair of current and creation versions in an
 * ordered rule table. Where no rule fits, the user is asked. A failed read is told with the cause
 * met on the way, if there was one. DetectDatabaseVersion stands apart: it needs no engine object
 * and reads just the version word to get a label.
 */
#include "engine/boot_page.h"

#include <chrono>
#include <thread>

#include "values/collation.h"
#include "engine/catalog_read_state.h"
#include "engine/database_files.h"
#include "engine/version_answer.h"

namespace mq {
namespace {

// Each newer set includes the older ones, so code that tests for 2005 or later also holds for 2008
// and 2012 files.
constexpr uint8_t k2005 = kFlag2005Plus;
constexpr uint8_t k2008 = kFlag2005Plus | kFlag2008Plus;
constexpr uint8_t k2012 = kFlag2005Plus | kFlag2008Plus | kFlag2012;
constexpr uint8_t kUp = kFlagUpgradedFrom2000;
constexpr uint8_t kOld = kFlag2000OrOlder | kFlag70;

constexpr const char* kInvalidVersionLog = "Invalid Database File Version.";
constexpr const char* kInvalidVersionMessage =
    "Invalid Database file version.\nPlease select the appropriate Database file version.";

struct NotReadTexts {
  std::string log, message;
};

// A catalog that was not read is told by its cause when the reads met one: a file cut
// short, a page that cannot be read. Only without either is the version to blame.
NotReadTexts CatalogNotReadTexts(const DatabaseFiles::ReadTrouble& trouble) {
  // A file cut short is named before an unreadable page when both were met.
  std::string cause;
  if (!trouble.cutShortAt.empty())
    cause = "the data file is cut short at " + trouble.cutShortAt + ".";
  else if (!trouble.unreadablePage.empty())
    cause = trouble.unreadablePage + " cannot be read.";
  if (cause.empty()) return {kInvalidVersionLog, kInvalidVersionMessage};
  return {"Database structures not read: " + cause, "The database structures could not be read:\n" + cause};
}

// The table is searched from the top and the first match wins, so the order counts. The last rule
// takes any current version with creation 515; placed earlier, it would give a 661 file created as
// 515 the 2000 catalog instead of the 2005 one.
std::vector<VersionRule> BuildRules() {
  auto row = [](uint16_t v, std::vector<uint16_t> c, CatalogKind kind, uint8_t set, uint8_t clear) {
    return VersionRule{v, false, std::move(c), false, kind, set, clear};
  };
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
// A label does not imply a rule: 662, 679 and 684 have no row of their own as current version, so
// such a file goes to the user's answer unless its creation version is 515.
constexpr Label kLabels[] = {
    {706, "MSSQL Server 2012"},     {705, "MSSQL Server 2012RC0"},     {700, "MSSQL Server Denali"},
    {684, "MSSQL Server 2011CTP1"}, {679, "MSSQL Server 2008R2 x64"},  {662, "MSSQL Server 2008SP2"},
    {661, "MSSQL Server 2008R2"},   {655, "MSSQL Server 2008"},        {611, "MSSQL Server 2005"},
    {539, "MSSQL Server 2000"},     {515, "MSSQL Server 2000"},
};

}  // namespace

// All fields are read before any is stored, so a page that is too short leaves the output
// untouched. The page type is passed on without being judged; ReadBootPage does that.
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

// Built on first use and kept until the program ends, so the pointers FindVersionRule returns stay
// valid.
const std::vector<VersionRule>& VersionRules() {
  static const std::vector<VersionRule> rules = BuildRules();
  return rules;
}

// Returns null when no rule fits, for example for 661 created as 679, which makes
// ReadSystemCatalog ask the user.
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

// An unknown version empties the label and leaves both flags as they were. 515 sets both flags,
// 539 only detectedSql2000.
void ApplyDetectedVersion(uint16_t current, DatabaseVersion& version) {
  version.detectedLabel = DetectedVersionLabel(current);
  if (version.detectedLabel.empty()) return;
  version.detectedSql2000 = current == 539 || current == 515;
  if (current == 515) version.sql70 = true;
}

// Fails only when the page cannot be read or is too short; a wrong page type is reported and the
// read goes on. Page ids start at 0, so a file of 100 whole pages ends with page 99, and a catalog
// said to start at page 100 is noted as cut off.
Status DatabaseFiles::ReadBootPage() {
  Page page;
  bool fileEnds = false;
  Status st = ReadPage(1, kBootPageId, &page, &fileEnds);
  if (!st.ok()) {
    if (fileEnds)
      NoteFileCutShort(1, kBootPageId);
    else
      NoteUnreadablePage(1, kBootPageId);
    return Status::IoError("boot " + st.message());
  }
  BootPage boot;
  st = DecodeBootPage(page.view(), &boot);
  if (!st.ok()) return Status::Corrupt("boot page 1:9: " + st.message());
  if (boot.pageType != kBootPageType)
    ReportDamage("page 1:9: not a boot page (page type " + std::to_string(boot.pageType) +
                 "); its version words are taken as they are");
  // A file that ends on a page boundary before the page where its catalog starts was
  // cut short there, as surely as one that ends inside a page.
  if (boot.pageType == kBootPageType && boot.firstCatalogFileId == 1)
    if (const FileReader* primary = DataFile(1); primary && boot.firstCatalogPageId >= primary->Size() / kPageSize)
      NoteFileCutShort(1, boot.firstCatalogPageId);
  // The shared state changes only from here on, after the checks that can fail.
  app_.m_version.current = boot.currentVersion;
  app_.m_version.creation = boot.creationVersion;
  app_.m_nDatabaseCollationId = boot.collationId;
  app_.m_strCollationName = CollationName(boot.collationId);
  CacheCatalogPage(page);
  // Tells the next ReadSystemCatalog that this file was opened before, so that it calls
  // ForgetUnchosen and not ForgetFile.
  m_bBootPageRead = 1;
  return Status::Ok();
}

// Without a matching rule the version's flags and catalog kind are left alone.
int DatabaseFiles::ChooseCatalogKind() {
  const VersionRule* rule = FindVersionRule(app_.m_version.current, app_.m_version.creation);
  if (!rule) return kCatalogNone;
  ApplyVersionFlags(*rule, app_.m_version);
  app_.m_version.catalogKind = rule->kind;
  return rule->kind;
}

// When the question is not answered, asked stays unset and kCatalogNone goes back to the caller.
int DatabaseFiles::AskCatalogKind() {
  DatabaseVersion& version = app_.m_version;
  if (!reporter_->AskVersion(version)) return kCatalogNone;
  version.asked = true;
  version.catalogKind = CatalogKindOfAnswer(version);
  return version.catalogKind;
}

// Returns 1 when a catalog was read and 0 otherwise, be it a failure, a stop or a question left
// unanswered.
int DatabaseFiles::ReadSystemCatalog() {
  AppState& app = app_;
  // A scan again of the same file (its first read found no table) starts from an empty
  // catalog and what the readers keep between them, so that its lists and counts are
  // those of this read alone.
  catalog_ = Catalog();
  catalogReadState_.reset();
  app.m_version.catalogKind = kCatalogNone;
  app.m_bHasFileStream = 0;
  // A new engine is a newly opened file: an answer to the version question given for
  // another file does not apply to this one. A file read again finds its version anew.
  if (!m_bBootPageRead)
    app.m_version.ForgetFile();
  else
    app.m_version.ForgetUnchosen();
  // Cleared before the first page is read, so that a failure is explained by this read's own
  // trouble.
  readTrouble_ = {};

  // A read that the user stopped is not a failure: it sets no flag and shows no message.
  auto notRead = [&] {
    if (app.StopRequested()) return 0;
    app.m_bCatalogReadFailed = 1;
    const NotReadTexts texts = CatalogNotReadTexts(readTrouble_);
    reporter_->AddLogLine(texts.log, false);
    reporter_->ShowMessage("", texts.message);
    return 0;
  };

  // With a version that was asked for or chosen, the boot page is not read, and the rules work on
  // the version already in the state.
  if (!app.m_version.asked && !app.m_version.chosenByUser) {
    Status st = ReadBootPage();
    if (!st.ok()) {
      ReportDamage(st.message());
      return notRead();
    }
  }
  int kind = ChooseCatalogKind();
  if (kind != kCatalogNone) {
    int read = kind == CATALOG_2005 ? ReadCatalog2005() : ReadCatalog2000();
    return read ? 1 : notRead();
  }

  // No message follows here, as the user has just left the question unanswered.
  if (AskCatalogKind() == kCatalogNone) return 0;
  int read = app.m_version.catalogKind == CATALOG_2005 ? ReadCatalog2005() : ReadCatalog2000();
  if (read || app.StopRequested()) {
    // Cleared on success, stop and failure alike, so the choice does not carry over to a later
    // read.
    app.m_version.chosenByUser = false;
    return read ? 1 : 0;
  }
  notRead();
  app.m_version.chosenByUser = false;
  return 0;
}

// Returns 1 once the version word was read, even if no label is known for it. A file that cannot
// be opened returns 0 with the old label kept; one too short for the word returns 0 with the label
// cleared.
int DatabaseFiles::DetectDatabaseVersion(AppState& app, const std::string& path, const FileOpener& opener,
                                            const std::function<void()>& pause) {
  std::unique_ptr<FileReader> file;
  for (int attempt = 1;; ++attempt) {
    Status st;
    file = opener(path, &st);
    if (file) break;
    // Six attempts with five pauses between them, so about five seconds by default before giving
    // up.
    if (attempt == 6) return 0;
    if (pause) pause(); else std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  uint8_t words[4] = {};
  size_t got = 0;
  Status st = file->Read(uint64_t(kBootPageId) * kPageSize + kBootCurrentVersionOffset, sizeof words, words, &got);
  if (!st.ok() || got < 2) {
    // No boot page: the file is too short or unreadable there; no label.
    app.m_version.detectedLabel.clear();
    return 0;
  }
  // The word is stored low byte first: bytes C2 02 give 0xC2 + 0x200 = 706. Only these two bytes
  // are used, hence the limit of 2 above.
  ApplyDetectedVersion(static_cast<uint16_t>(words[0] | (words[1] << 8)), app.m_version);
  return 1;
}

}  // namespace mq
