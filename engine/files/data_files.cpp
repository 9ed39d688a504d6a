#include "engine/files/data_files.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "engine/files/database_files.h"
#include "engine/page/page_slots.h"

namespace mq {
namespace {

std::string Lower(const std::string& s) {
  std::string r = s;
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

// NTFS orders a folder by names folded to upper case, so "_" (0x5F) sorts after the
// letters there, not before them as in lower case.
std::string Upper(const std::string& s) {
  std::string r = s;
  for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

}  // namespace

Status DecodeFileHeaderRecord(ByteView page, size_t offset, uint16_t slotCount, FileHeaderRecord* out) {
  size_t end = page.size() >= 2 * size_t(slotCount) ? page.size() - 2 * size_t(slotCount) : 0;
  if (offset < kPageHeaderSize || offset >= end) return Status::Corrupt("file header record outside the page");
  ByteView rec = *page.Sub(offset, end - offset);
  ByteReader r(rec);
  r.Skip(2);  // status bytes A and B
  uint16_t fixedEnd = r.U16();
  if (!r.ok() || fixedEnd < 4) return Status::Corrupt("file header record: fixed part ends inside the record header");
  r.Seek(fixedEnd);
  uint16_t columns = r.U16();
  r.Skip((size_t(columns) + 7) / 8);
  uint16_t varColumns = r.U16();
  if (!r.ok()) return Status::Corrupt("file header record: column counts past the record end");
  if (varColumns == 0) return Status::Corrupt("file header record: no variable-length data");
  r.Skip(2 * size_t(varColumns));
  ByteView binding = r.Bytes(16);
  uint16_t fileId = r.U16();
  uint16_t scanFlag = r.U16();
  if (!r.ok()) return Status::Corrupt("file header record: variable data past the record end");
  std::copy(binding.data(), binding.data() + 16, out->bindingId.begin());
  out->fileId = fileId;
  out->scanFlag = scanFlag;
  // The size only tells how much of a file cut short is missing: a record without it
  // still binds the file.
  const uint32_t pages = r.U32();
  out->pages = r.ok() ? pages : 0;
  return Status::Ok();
}

bool EndsWithNoCase(const std::string& name, const std::string& suffix) {
  return name.size() >= suffix.size() && Lower(name.substr(name.size() - suffix.size())) == Lower(suffix);
}

std::vector<std::string> SortedFolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    std::string ua = Upper(a), ub = Upper(b);
    return ua != ub ? ua < ub : a < b;
  });
  return names;
}

void DatabaseFiles::FindSecondaryDataFiles() {
  AppState& app = app_;
  // Filled once per scan: a second scan of the same engine starts from the primary again.
  app.m_arrDataFiles.clear();
  headerPages_.clear();
  std::filesystem::path primaryPath(app.m_strFilePath);
  if (app.m_strFileName.empty()) app.m_strFileName = primaryPath.filename().string();
  if (app.m_strFileFolder.empty()) {
    app.m_strFileFolder = primaryPath.parent_path().string();
    if (app.m_strFileFolder.empty()) app.m_strFileFolder = ".";
    app.m_strFileFolder += '/';
  }
  FileReader* primary = store_.DataFile(1);
  StructNDFFile entry;
  entry.m_wScanFlag = 1;
  entry.m_strDataFileName = app.m_strFileName;
  entry.m_strDataFilePath = app.m_strFilePath;
  entry.m_wFileId = 1;
  entry.m_nDataFileSize = primary ? primary->Size() : 0;

  std::array<uint8_t, 16> binding{};
  bool listed = false;
  Page page;
  Status st = primary ? store_.ReadPage(1, 0, &page) : Status::IoError(PageName(1, 0) + ": the primary file is not open");
  if (!st.ok()) {
    ReportDamage(st.message());
  } else {
    store_.Keep(page);
    NotePageCheck(1, 0, page.header.check);
    if (page.header.objectId == kFileHeaderObjectId) {
      PageSlots slots(page.view(), page.header.slotCount);
      if (!slots.status().ok()) ReportDamage(PageName(1, 0) + ": " + slots.status().message());
      for (Slot slot : slots) {
        if (slot.kind == SlotEntry::kEmpty) continue;
        if (slot.kind == SlotEntry::kDamaged) {
          ReportDamage(PageName(1, 0) + ": " + slots.DamageText(slot));
          break;
        }
        if (IsGhostRecord(page.bytes[slot.offset])) continue;
        FileHeaderRecord rec;
        Status rs = DecodeFileHeaderRecord(page.view(), slot.offset, page.header.slotCount, &rec);
        if (!rs.ok()) {
          ReportDamage(PageName(1, 0) + ": " + rs.message());
          break;
        }
        binding = rec.bindingId;
        if (rec.pages != 0) headerPages_[1] = rec.pages;
        if (rec.fileId == 1 && rec.scanFlag == 1) {
          app.m_arrDataFiles.push_back(entry);
          listed = true;
        }
        break;  // only the first record that is not a ghost counts
      }
    }
  }
  if (!listed) app.m_arrDataFiles.push_back(entry);

  std::string folder = app.m_strFileFolder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  for (const std::string& name : SortedFolderEntries(folder)) {
    if (EndsWithNoCase(name, ".ldf")) continue;
    std::error_code ec;
    // The primary file is file 1 and never a candidate; skip it without reading it again.
    if (std::filesystem::equivalent(folder + name, app.m_strFilePath, ec)) continue;
    ReadDataFileHeader(folder + name, name, binding);
  }
}

void DatabaseFiles::ReadDataFileHeader(const std::string& path, const std::string& name,
                                          const std::array<uint8_t, 16>& bindingId) {
  Status st;
  std::unique_ptr<FileReader> file = store_.opener()(path, &st);
  if (!file) return;  // folders and unreadable entries are passed over
  Page page;
  // Its file id is not known before its header record is read.
  if (!ReadPageBytes(*file, 0, 0, page.bytes, &page.header).ok()) return;
  if (page.header.objectId != kFileHeaderObjectId) return;
  PageSlots slots(page.view(), page.header.slotCount);
  if (slots.size() == 0 || slots[0].kind != SlotEntry::kRecord) return;
  const uint16_t off = slots[0].offset;
  if (IsGhostRecord(page.bytes[off])) return;
  FileHeaderRecord rec;
  if (!DecodeFileHeaderRecord(page.view(), off, page.header.slotCount, &rec).ok()) return;
  if (rec.bindingId != bindingId) return;
  if (rec.fileId == 1 || rec.fileId == 2) return;
  for (const StructNDFFile& f : app_.m_arrDataFiles)
    if (f.m_wFileId == rec.fileId) return;
  StructNDFFile entry;
  entry.m_wScanFlag = rec.scanFlag;
  entry.m_strDataFileName = name;
  entry.m_strDataFilePath = path;
  entry.m_wFileId = rec.fileId;
  entry.m_nDataFileSize = file->Size();
  app_.m_arrDataFiles.push_back(entry);
  if (rec.pages != 0) headerPages_[rec.fileId] = rec.pages;
  NotePageCheck(rec.fileId, 0, page.header.check);
  // The scanner walks this file later; page 0 need not be read twice.
  page.fileId = rec.fileId;
  page.pageId = 0;
  store_.Keep(page);
}

}  // namespace mq
