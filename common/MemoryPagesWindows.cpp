#include "common/MemoryPages.h"

#include <windows.h>

namespace mirkal {

std::size_t MemoryPageSize() {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return info.dwPageSize;
}

// Large pages need a privilege a user seldom has, and touching pages ahead
// saves nothing measured here: Windows takes neither piece of advice.
void AdviseLargePages(const void*, const void*) {}
void MakePagesPresent(const void*, std::size_t) {}

} // namespace mirkal
