#pragma once
// The allocator settings znhost runs with, in one place, so that the benchmarks that speak for the
// product run with the same.
#include <malloc.h>

// Blocks of a megabyte and more (the answer of a long list, the columns of its recordset) are mapped
// on their own and go back to the system when freed. glibc's sliding threshold would otherwise raise
// itself to the size of the last such block freed (up to 32 MB) and keep the next ones in the heap,
// where the freed answer of each refresh would stay resident: 0.3 to 0.6 KB per listed row.
inline void UseHostAllocatorSettings() {
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
}
