// zero_fill: on Linux, the whole pages of the range are dropped with
// madvise(MADV_DONTNEED): a private anonymous page dropped that way reads
// back as zeros, and is not resident until it is written again. The partial
// pages at either end, and every range where madvise refuses, get written
// zeros. Windows writes the zeros.
#include "platform/zero_fill.h"

#include <cstdint>
#include <cstring>

#ifndef _WIN32
#include <sys/mman.h>
#include <unistd.h>
#endif

void* zero_fill(void* destination, size_t count)
{
#ifndef _WIN32
    const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(destination);
    const std::uintptr_t end = start + count;
    const std::uintptr_t first_page = (start + page - 1) & ~(page - 1);
    const std::uintptr_t past_last_page = end & ~(page - 1);
    if (first_page < past_last_page &&
        madvise(reinterpret_cast<void*>(first_page), past_last_page - first_page, MADV_DONTNEED) == 0) {
        std::memset(destination, 0, first_page - start);
        std::memset(reinterpret_cast<void*>(past_last_page), 0, end - past_last_page);
        return destination;
    }
#endif
    return std::memset(destination, 0, count);
}
