#pragma once

namespace vorlane {

// Gives the allocator's free pages back to the system (glibc's malloc_trim; nothing elsewhere).
// glibc keeps what was freed in its heap, so a player's decoders, caches and surfaces stay
// resident after they are gone unless this runs.
void returnFreeHeap();
// The same once the event loop runs again, after what deleteLater() lets go; several calls
// before then trim once.
void returnFreeHeapSoon();

}  // namespace vorlane
