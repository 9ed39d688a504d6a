// The address of a page as the catalog and its readers keep it.
#pragma once

#include <cstdint>

namespace mq {

// A page address: byte offset of the page in its data file (page id x 8192) and file id.
struct StructFilePages {
  int64_t m_nOffset = 0;
  uint16_t m_wFileId = 0;
  uint32_t PageId() const { return static_cast<uint32_t>(m_nOffset / 8192); }
  bool operator==(const StructFilePages& o) const { return m_nOffset == o.m_nOffset && m_wFileId == o.m_wFileId; }
};

}  // namespace mq
