/* zero_fill: sets a large range of memory to 0 by giving its whole pages
 * back to the system where the system allows it (Linux: madvise), so that
 * pages nobody writes afterwards are never made resident; elsewhere it
 * writes the zeros. Callable from C. Depends on the C library and the
 * system's memory calls only. */
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Sets count bytes at destination to 0 and returns destination. Only bytes
 * of the range are touched. The memory must be ordinary private memory of
 * the process (the heap, or a block of malloc), as every page dropped reads
 * back as zeros. */
void* zero_fill(void* destination, size_t count);

#ifdef __cplusplus
}
#endif
