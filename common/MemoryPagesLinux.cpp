/*
 * Carries out the memory advice on Linux with sysconf and madvise. madvise results are ignored, so
 * advice the kernel refuses leaves memory as it was.
 */
#include "common/MemoryPages.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace mirkal {

std::size_t MemoryPageSize() {
    static const std::size_t size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

void AdviseLargePages(const void* begin, const void* end) {
    const std::uintptr_t page = MemoryPageSize();
    // Rounds begin up and end down to page bounds. With 4096-byte pages, [5000, 20000) becomes
    // [8192, 16384).
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) & ~(page - 1);
    const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(end) & ~(page - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

void MakePagesPresent(const void* begin, std::size_t bytes) {
    if (bytes) ::madvise(const_cast<void*>(begin), bytes, MADV_POPULATE_WRITE);
}

} // namespace mirkal
