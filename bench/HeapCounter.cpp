/*
 * Keeps two process-wide atomics, the bytes held and their high-water mark, in step with the C
 * library's allocator. Allocating calls forward first and then count the block they got; free
 * counts first, while the block can still be measured. Sizes are the usable ones, not those
 * requested.
 */
#include "HeapCounter.h"

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {

std::atomic<std::int64_t> g_current{0};
std::atomic<std::int64_t> g_peak{0};

void grow(void* p) {
    if (!p) return;
    const auto size = std::int64_t(malloc_usable_size(p));
    // fetch_add returns the total before the addition: with 1000 held, a 64-byte block gives 1064.
    const auto now = g_current.fetch_add(size) + size;
    auto peak = g_peak.load();
    // A failed exchange reloads peak, so the loop ends once this total is stored or another
    // thread's is at least as high.
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
}

void shrink(void* p) {
    if (p) g_current.fetch_sub(std::int64_t(malloc_usable_size(p)));
}

}  // namespace

extern "C" {
void* malloc(size_t n) noexcept {
    void* p = __libc_malloc(n);
    grow(p);
    return p;
}
void* calloc(size_t n, size_t size) noexcept {
    void* p = __libc_calloc(n, size);
    grow(p);
    return p;
}
void* realloc(void* old, size_t n) noexcept {
    // Measured before the call, which may release the old block.
    const std::int64_t before = old ? std::int64_t(malloc_usable_size(old)) : 0;
    void* p = __libc_realloc(old, n);
    if (!p) return p;  // the old block stays (or n was 0 and it was freed)
    // Subtracting first keeps the old size out of the peak: 1000 held, 200 grown to 300, goes to
    // 800, then 1100.
    g_current.fetch_sub(before);
    grow(p);
    return p;
}
void free(void* p) noexcept {
    shrink(p);
    __libc_free(p);
}
void* memalign(size_t alignment, size_t n) noexcept {
    void* p = __libc_memalign(alignment, n);
    grow(p);
    return p;
}
void* aligned_alloc(size_t alignment, size_t n) noexcept { return memalign(alignment, n); }
int posix_memalign(void** out, size_t alignment, size_t n) noexcept {
    void* p = memalign(alignment, n);
    // On failure *out keeps its value.
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
}

namespace vorlane::bench {

std::int64_t heapNow() { return g_current.load(); }

std::int64_t heapPeak() { return g_peak.load(); }

std::int64_t resetHeapPeak() {
    const auto now = g_current.load();
    g_peak.store(now);
    return now;
}

}  // namespace vorlane::bench
