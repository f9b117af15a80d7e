#ifndef VX_SCRATCH_ARRAY_H
#define VX_SCRATCH_ARRAY_H

#include "core/error_macros.h"
#include "core/os/memory.h"

#include <string.h>

// A growable array of plain values that keeps its storage when it shrinks:
// the per-frame scratch of the renderer (once grown to a frame's needs it
// allocates nothing more). Not copyable.
template <class T>
class ScratchArray {
	T *data = nullptr;
	int count = 0;
	int capacity = 0;

	bool _grow(int p_min) {
		int cap = capacity ? capacity : 16;
		while (cap < p_min)
			cap *= 2;
		T *nd = (T *)memrealloc(data, sizeof(T) * (size_t)cap);
		ERR_FAIL_COND_V(!nd, false);
		data = nd;
		capacity = cap;
		return true;
	}

public:
	_FORCE_INLINE_ int size() const { return count; }
	_FORCE_INLINE_ T *ptr() { return data; }
	_FORCE_INLINE_ const T *ptr() const { return data; }
	_FORCE_INLINE_ T &operator[](int p_index) { return data[p_index]; }
	_FORCE_INLINE_ const T &operator[](int p_index) const { return data[p_index]; }

	_FORCE_INLINE_ void push_back(const T &p_value) {
		if (count == capacity && !_grow(count + 1))
			return;
		data[count++] = p_value;
	}
	// Makes room for p_count more values and returns them (uninitialised).
	_FORCE_INLINE_ T *append(int p_count) {
		if (count + p_count > capacity && !_grow(count + p_count))
			return nullptr;
		T *r = data + count;
		count += p_count;
		return r;
	}
	_FORCE_INLINE_ void resize(int p_size) {
		if (p_size > capacity && !_grow(p_size))
			return;
		count = p_size;
	}
	_FORCE_INLINE_ void clear() { count = 0; }
	void reset() {
		if (data)
			memfree(data);
		data = nullptr;
		count = capacity = 0;
	}

	ScratchArray() {}
	ScratchArray(const ScratchArray &) = delete;
	ScratchArray &operator=(const ScratchArray &) = delete;
	~ScratchArray() { reset(); }
};

#endif
