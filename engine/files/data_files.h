// The data files of one database: page 0 of every data file is its file header, whose
// first record carries the binding id (the same in every file of one database), the
// file id, the scan flag and the file's size in pages. The record is a FixedVar row
// (engine/page/page.h) whose variable data starts:
//   0  16 bytes binding id
//   16 u16 file id
//   18 u16 scan flag
//   20 u32 the file's size in pages, as the server last grew or shrank it
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/page/page.h"
#include "platform/byte_view.h"
#include "platform/status.h"

namespace mq {

constexpr uint32_t kFileHeaderObjectId = 99;

struct FileHeaderRecord {
  std::array<uint8_t, 16> bindingId{};
  uint16_t fileId = 0;
  uint16_t scanFlag = 0;
  uint32_t pages = 0;  // 0 when the record ends before the size
};

// Decodes the file-header record that starts at page offset `offset`. The record must
// lie between the page header and the slot array of `slotCount` entries.
Status DecodeFileHeaderRecord(ByteView page, size_t offset, uint16_t slotCount, FileHeaderRecord* out);

// Folder entries in the order the data-file search visits them: by name, letters
// compared in upper case (as the Windows file system lists a folder), so the order is
// the same on every machine.
std::vector<std::string> SortedFolderEntries(const std::string& folder);

bool EndsWithNoCase(const std::string& name, const std::string& suffix);

}  // namespace mq
