#pragma once

// The heap held by the whole process, counted at every allocation: a benchmark that links
// HeapCounter.cpp replaces malloc and its kin with counting forwarders to the C library's own,
// so operator new and Qt's containers are counted alike.
#include <cstdint>

namespace vorlane::bench {

// Bytes held now.
std::int64_t heapNow();
// The most held since the last resetHeapPeak (or the start).
std::int64_t heapPeak();
// Starts a scenario: the peak is taken from what is held now, which it returns.
std::int64_t resetHeapPeak();

}  // namespace vorlane::bench
