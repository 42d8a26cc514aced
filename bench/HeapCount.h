#pragma once
// Counts the bytes the program holds through malloc, and the most it held since a mark, so that a
// benchmark can say what an operation keeps and what it needed at its peak. Include it in one source
// file of a program: it puts its own malloc, realloc, free and the rest in front of the C library's,
// for every library of the process (operator new, the recordset's columns grown by realloc, SQLite,
// pugixml); bytes are counted as the allocator hands them out (malloc_usable_size).
#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* p);
}

namespace bench {

inline std::atomic<int64_t> g_heapLive{0};
inline std::atomic<int64_t> g_heapPeak{0};

// Bytes held now.
inline int64_t HeapLive() {
    return g_heapLive.load();
}
// Starts a new peak from what is held now.
inline void MarkHeapPeak() {
    g_heapPeak.store(g_heapLive.load());
}
// The most held since the mark.
inline int64_t HeapPeak() {
    return g_heapPeak.load();
}

inline int64_t Usable(void* p) {
    return p ? static_cast<int64_t>(malloc_usable_size(p)) : 0;
}

inline void CountHeap(int64_t delta) {
    const int64_t live = g_heapLive.fetch_add(delta, std::memory_order_relaxed) + delta;
    int64_t peak = g_heapPeak.load(std::memory_order_relaxed);
    while (live > peak && !g_heapPeak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
    }
}

inline void* Counted(void* p) {
    CountHeap(Usable(p));
    return p;
}

} // namespace bench

extern "C" {

void* malloc(size_t size) {
    return bench::Counted(__libc_malloc(size));
}

void* calloc(size_t count, size_t size) {
    return bench::Counted(__libc_calloc(count, size));
}

void* realloc(void* p, size_t size) {
    const int64_t before = bench::Usable(p);
    void* q = __libc_realloc(p, size);
    // A failed realloc leaves the block as it was; realloc(p, 0) frees it.
    if (q || size == 0) bench::CountHeap(bench::Usable(q) - before);
    return q;
}

void free(void* p) {
    if (!p) return;
    bench::CountHeap(-bench::Usable(p));
    __libc_free(p);
}

void* memalign(size_t alignment, size_t size) {
    return bench::Counted(__libc_memalign(alignment, size));
}

void* aligned_alloc(size_t alignment, size_t size) {
    return bench::Counted(__libc_memalign(alignment, size));
}

int posix_memalign(void** out, size_t alignment, size_t size) {
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* p = bench::Counted(__libc_memalign(alignment, size));
    if (!p && size) return ENOMEM;
    *out = p;
    return 0;
}

} // extern "C"
