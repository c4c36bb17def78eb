#include "foundation/memory_reuse.h"

#include <malloc.h>

namespace velmora {

void keep_freed_memory() {
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);  // the largest the allocator takes
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
}

}  // namespace velmora
