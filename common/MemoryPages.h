#pragma once
#include <cstddef>

namespace mirkal {

// Advice to the system on memory about to be filled. None of it changes
// what the memory holds; where the system takes no advice it does nothing.

std::size_t MemoryPageSize();

// Backs the whole pages within [begin, end) with large pages where the
// system can: a long column then takes a fault per large page, not per page.
void AdviseLargePages(const void* begin, const void* end);

// Makes `bytes` from the page-aligned `begin` present and writable now:
// the system clears fresh pages, and this moves that work to the caller.
void MakePagesPresent(const void* begin, std::size_t bytes);

} // namespace mirkal
