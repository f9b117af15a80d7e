#ifndef VX_MEMORY_POOL_DYNAMIC_H
#define VX_MEMORY_POOL_DYNAMIC_H

#include "core/typedefs.h"

// The dynamic memory pool: storage for the large value arrays (DVector).
// It keeps its own accounting, separate from the static allocations of
// Memory, for the "memory/dynamic" monitors. Allocation fails (null) once the
// pool's budget would be exceeded. All functions are thread-safe; the pool
// needs no set-up.
class MemoryPoolDynamic {
public:
	static void *alloc(size_t p_bytes);
	// Null p_memory allocates; on failure the old block is kept and null returned.
	static void *realloc(void *p_memory, size_t p_bytes);
	static void free(void *p_memory);

	static uint64_t get_total_usage(); // bytes in use
	static uint64_t get_max_usage(); // peak bytes in use
	static uint64_t get_available_mem(); // bytes left in the budget
	static uint64_t get_budget();
	static void set_budget(uint64_t p_bytes);
	static uint64_t get_alloc_count(); // allocations so far
};

#endif
