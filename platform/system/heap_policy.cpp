#include "platform/system/heap_policy.h"

#include <malloc.h>

namespace kestravo {

namespace {
// Comfortably above a frame's worth of ribbon strips at the highest settings.
constexpr int KEPT_FREE_BYTES = 64 * 1024 * 1024;
}  // namespace

void keepFreedHeap() {
    mallopt(M_TRIM_THRESHOLD, KEPT_FREE_BYTES);
}

}  // namespace kestravo
