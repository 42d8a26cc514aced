#pragma once
// Counts the bytes the program holds through operator new, and the most it held since a mark, so
// that a benchmark can say what an operation keeps and what it needed at its peak. Include it in
// one source file of a program: it replaces the global operator new and delete. Memory that
// libraries take with malloc directly (pugixml, SQLite) is not counted.
#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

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

} // namespace bench

// gcc takes the free() of the replacing operator delete for a mismatch with the operator new it
// replaces; here both are the same malloc and free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    const auto bytes = static_cast<int64_t>(malloc_usable_size(p));
    const int64_t live = bench::g_heapLive.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    int64_t peak = bench::g_heapPeak.load(std::memory_order_relaxed);
    while (live > peak && !bench::g_heapPeak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
    }
    return p;
}

void operator delete(void* p) noexcept {
    if (!p) return;
    bench::g_heapLive.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
    std::free(p);
}

void operator delete(void* p, size_t) noexcept {
    operator delete(p);
}

#pragma GCC diagnostic pop
