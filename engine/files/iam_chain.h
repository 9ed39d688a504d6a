// The IAM chain of a table or allocation unit: its IAM pages in chain order, found by
// following the next-page pointers of their page headers. Both catalog formats name a
// chain by its first page (the 7.0/2000 index rows and the 2005 allocation-unit rows).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/catalog.h"

namespace mq {

class DatabaseFiles;

// Follows the chain from its first page. Ends at a zero pointer, an unreadable page
// (which is still listed), or a page already in the chain; the last two are reported
// (unless report is false: a later reader follows the chain again). A page of the chain
// that fails its own check is named (DatabaseFiles::NotePageCheck).
std::vector<TableIAMAddress> FollowIamChain(DatabaseFiles& files, uint32_t pageId, uint16_t fileId,
                                            bool report = true);

// Whether a storage row names no first IAM page although it counts pages or rows of its
// unit: an empty unit has none, a unit that holds data always has one.
inline bool FirstIamLost(uint32_t pageId, uint16_t fileId, bool holdsData) {
  return (pageId == 0 || fileId == 0) && holdsData;
}

}  // namespace mq
