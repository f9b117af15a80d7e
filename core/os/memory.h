#ifndef VX_MEMORY_H
#define VX_MEMORY_H

#include <new>

#include "core/error_macros.h"
#include "core/typedefs.h"

// All engine allocations go through Memory so that usage can be reported
// (the "memory/static" monitors). Each block carries a small header with its
// size; the header keeps the 16-byte alignment of the platform allocator.
class Memory {
public:
	static void *alloc_static(size_t p_bytes);
	static void *realloc_static(void *p_memory, size_t p_bytes);
	static void free_static(void *p_ptr);
	// Asks for huge pages over the 2 MB-aligned interior of a block that has
	// not been touched yet, when it is several megabytes long (advice only;
	// smaller blocks are left alone).
	static void advise_huge_pages(void *p_block, size_t p_bytes);

	// Gives the pool's chunks whose blocks are all free back to the system
	// (blocks in the lists of threads other than the caller keep their
	// chunks); returns the bytes given back. For a moment after a large
	// amount of small blocks was freed (a level, a big decoded value).
	static size_t release_unused();
	static uint64_t get_pool_bytes(); // bytes the small-block pool holds from the system, in use or free

	static uint64_t get_mem_usage();
	static uint64_t get_mem_max_usage();
	static uint64_t get_alloc_count(); // total allocations so far (for tests and benchmarks)
};

// A tag type of its own, so that a placement new into a char buffer can never
// be taken for an engine allocation.
struct MemoryTag {};
// Engine allocation, tracked; null when out of memory.
void *operator new(size_t p_size, MemoryTag) noexcept;
void operator delete(void *p_mem, MemoryTag) noexcept; // matching placement delete

// Object classes provide overloads of these two; the generic forms do nothing.
_ALWAYS_INLINE_ void postinitialize_handler(void *) {}
_ALWAYS_INLINE_ bool predelete_handler(void *) { return true; }

template <class T>
_ALWAYS_INLINE_ T *_post_initialize(T *p_obj) {
	postinitialize_handler(p_obj);
	return p_obj;
}

#define memalloc(m_size) Memory::alloc_static(m_size)
#define memrealloc(m_mem, m_size) Memory::realloc_static(m_mem, m_size)
#define memfree(m_mem) Memory::free_static(m_mem)

#define memnew(m_class) _post_initialize(new (MemoryTag{}) m_class)
#define memnew_placement(m_placement, m_class) _post_initialize(new (m_placement) m_class)

template <class T>
void memdelete(T *p_class) {
	if (!p_class)
		return;
	if (!predelete_handler(p_class))
		return; // the pre-delete handler refused the deletion
	p_class->~T();
	Memory::free_static(p_class);
}

// Arrays keep their element count in a header before the first element.
template <class T>
T *memnew_arr_template(size_t p_elements) {
	if (p_elements == 0)
		return nullptr;
	const size_t header = 16;
	uint8_t *mem = (uint8_t *)Memory::alloc_static(header + sizeof(T) * p_elements);
	ERR_FAIL_COND_V(!mem, nullptr);
	*(size_t *)mem = p_elements;
	T *elems = (T *)(mem + header);
	for (size_t i = 0; i < p_elements; i++)
		new (&elems[i]) T;
	return elems;
}

template <class T>
size_t memarr_len(const T *p_class) {
	return *(const size_t *)((const uint8_t *)p_class - 16);
}

template <class T>
void memdelete_arr(T *p_class) {
	if (!p_class)
		return;
	uint8_t *mem = (uint8_t *)p_class - 16;
	size_t elems = *(size_t *)mem;
	for (size_t i = 0; i < elems; i++)
		p_class[i].~T();
	Memory::free_static(mem);
}

#define memnew_arr(m_class, m_count) memnew_arr_template<m_class>(m_count)

#endif
