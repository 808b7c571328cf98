#pragma once

#include <cstddef>

namespace vg {

// Asks the kernel to back the whole 2 MB pages inside [data, data + bytes) with huge pages. Writing tens
// of megabytes into fresh memory otherwise takes one page fault per 4 KB, which dominates on some
// machines. Only a hint: nothing changes where huge pages are off or unavailable.
void adviseHugePages(void* data, std::size_t bytes);

}  // namespace vg
