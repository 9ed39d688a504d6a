/*
 * Walks the next pointers in page headers, keeping a set of visited pages so that a damaged
 * pointer cannot loop forever.
 */
#include "engine/files/iam_chain.h"

#include <unordered_set>

#include "engine/files/database_files.h"

namespace mq {

std::vector<TableIAMAddress> FollowIamChain(DatabaseFiles& files, uint32_t pageId, uint16_t fileId, bool report) {
  std::vector<TableIAMAddress> chain;
  std::unordered_set<uint64_t> seen;
  PageHeader header;
  while (pageId != 0 && fileId != 0) {
    uint64_t key = (uint64_t(fileId) << 32) | pageId;
    if (!seen.insert(key).second) {
      if (report) files.ReportDamage("IAM chain loops back to page " + std::to_string(fileId) + ":" + std::to_string(pageId));
      break;
    }
    // Pushed before the header is read, so that an unreadable page stays listed; page 3 gives byte
    // offset 24576.
    chain.push_back({int64_t(pageId) * int64_t(kPageSize), fileId});
    Status st = files.store().ReadPageHeader(fileId, pageId, &header);
    if (!st.ok()) {
      if (report) files.ReportDamage("IAM chain ends at " + st.message());
      break;
    }
    // The result is not tested: a page failing its check still gives the next pointer.
    files.NotePageCheck(fileId, pageId, header.check);
    pageId = header.nextPageId;
    fileId = header.nextFileId;
  }
  return chain;
}

}  // namespace mq
