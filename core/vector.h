/*
 * Implements a dynamic array whose handles share a single reference-counted block, plus the sort
 * that works in place on it. Copying a Vector only raises the count. Writers go through
 * _copy_on_write, or check for a count of one themselves, before touching elements. Growth
 * combines that same step with _grown_capacity, so detaching and enlarging cost one reallocation.
 * Pointers and references to elements therefore last only until the next call that may detach,
 * grow or release the block.
 */
#ifndef VX_VECTOR_H
#define VX_VECTOR_H

#include <new>

#include "core/error_macros.h"
#include "core/os/memory.h"
#include "core/typedefs.h"

// Copy-on-write array. The elements live in one block preceded by a header
// holding an atomic reference count, the size and the capacity; copies share
// the block and the first write to a shared block makes a private copy.
// Capacity grows geometrically so that repeated push_back is amortised O(1).

struct _VectorSortLess {
	template <class A>
	_ALWAYS_INLINE_ bool operator()(const A &a, const A &b) const { return a < b; }
};

// The atomic count lets separate handles on one block live in different threads. A single handle
// has no lock, so concurrent use of the same Vector object, with one side writing, needs outside
// synchronisation.
template <class T>
class Vector {
	struct Header {
		uint32_t refcount; // atomic
		// Slots from 0 to size - 1 hold constructed elements; those from size up to capacity are
		// raw storage, so they are filled with placement new and not by assignment.
		int size;
		int capacity;
		int _pad;
	};
	static_assert(sizeof(Header) == 16, "header must keep 16-byte alignment");

	// Points at the first element, just past the header. Null means no block at all, which reads
	// as size 0 and capacity 0.
	T *_ptr = nullptr;

	_ALWAYS_INLINE_ Header *_header() const { return reinterpret_cast<Header *>(reinterpret_cast<uint8_t *>(_ptr) - sizeof(Header)); }

	// Returns raw element storage with a count of one and size 0, or null when allocation fails.
	// The caller constructs the elements and sets the size.
	static T *_alloc_block(int p_capacity) {
		size_t bytes = sizeof(Header) + sizeof(T) * (size_t)p_capacity;
		uint8_t *mem = (uint8_t *)memalloc(bytes);
		if (!mem)
			return nullptr;
		Header *h = reinterpret_cast<Header *>(mem);
		h->refcount = 1;
		h->size = 0;
		h->capacity = p_capacity;
		h->_pad = 0;
		return reinterpret_cast<T *>(mem + sizeof(Header));
	}

	// Gives up one reference. Whoever brings the count to zero destroys the constructed elements
	// and frees the block from its header, which is where the allocation began.
	static void _unref(T *p_data) {
		if (!p_data)
			return;
		Header *h = reinterpret_cast<Header *>(reinterpret_cast<uint8_t *>(p_data) - sizeof(Header));
		// The last handle frees without a locked instruction: no other handle
		// exists that could take a reference meanwhile.
		if (__atomic_load_n(&h->refcount, __ATOMIC_ACQUIRE) != 1 && __atomic_sub_fetch(&h->refcount, 1, __ATOMIC_ACQ_REL) > 0)
			return;
		const int n = h->size;
		for (int i = 0; i < n; i++)
			p_data[i].~T();
		memfree(h);
	}

	// Two handles on the same block already own a reference each, so the early return also covers
	// self-assignment. Otherwise the old block is released before the new one is joined.
	void _ref(const Vector &p_from) {
		if (_ptr == p_from._ptr)
			return;
		_unref(_ptr);
		_ptr = nullptr;
		if (!p_from._ptr)
			return;
		__atomic_add_fetch(&p_from._header()->refcount, 1, __ATOMIC_ACQ_REL);
		_ptr = p_from._ptr;
	}

	// Makes the block private (and at least p_min_capacity large).
	Error _copy_on_write(int p_min_capacity) {
		// With no block there is nothing to detach, and OK is returned without allocating. Callers
		// that need storage must handle a null _ptr first.
		if (!_ptr)
			return OK;
		Header *h = _header();
		if (__atomic_load_n(&h->refcount, __ATOMIC_ACQUIRE) == 1 && h->capacity >= p_min_capacity)
			return OK;
		// Detaching never shrinks: a shared block of capacity 8 asked for 3 is copied into a block
		// of 8.
		int cap = MAX(h->capacity, p_min_capacity);
		T *nd = _alloc_block(cap);
		ERR_FAIL_COND_V(!nd, ERR_OUT_OF_MEMORY);
		int n = h->size;
		reinterpret_cast<Header *>(reinterpret_cast<uint8_t *>(nd) - sizeof(Header))->size = n;
		// The count is read again because other handles may have let go since the first check. If
		// this one is now alone, the elements can be moved instead of copied.
		if (__atomic_load_n(&h->refcount, __ATOMIC_ACQUIRE) == 1) {
			// growing a private block: move the elements over
			for (int i = 0; i < n; i++) {
				new ((void *)&nd[i]) T(static_cast<T &&>(_ptr[i]));
				_ptr[i].~T();
			}
			memfree(h);
		} else {
			for (int i = 0; i < n; i++)
				new ((void *)&nd[i]) T(_ptr[i]);
			// Drops only this handle's share. Should the other holders have left during the copy,
			// this call also destroys the old elements.
			_unref(_ptr);
		}
		_ptr = nd;
		return OK;
	}

	// Doubles from the current capacity, or from 4 if that is larger: needing 20 with capacity 6
	// gives 12, then 24. The 64-bit counter keeps the doubling from overflowing before the clamp.
	static int _grown_capacity(int p_needed, int p_current) {
		int64_t cap = p_current < 4 ? 4 : p_current;
		while (cap < p_needed)
			cap *= 2;
		if (cap > 0x7FFFFFF0)
			cap = 0x7FFFFFF0;
		if (cap < p_needed)
			cap = p_needed; // near the size limit: exactly what is needed
		return (int)cap;
	}

	// Sorts the half-open range from lo to hi. The value is held in v because shifting overwrites
	// its slot, and the strict comparison keeps equal elements in order.
	template <class C>
	static void _insertion_sort(T *a, int lo, int hi, const C &less) {
		for (int i = lo + 1; i < hi; i++) {
			T v = a[i];
			int j = i;
			while (j > lo && less(v, a[j - 1])) {
				a[j] = a[j - 1];
				j--;
			}
			a[j] = v;
		}
	}

	// Restores the max-heap below root, considering n elements. Indices are relative to start, so
	// root 1 has children 3 and 4 wherever the range begins in the array.
	template <class C>
	static void _sift_down(T *a, int start, int root, int n, const C &less) {
		for (;;) {
			int child = 2 * root + 1;
			if (child >= n)
				return;
			if (child + 1 < n && less(a[start + child], a[start + child + 1]))
				child++;
			if (!less(a[start + root], a[start + child]))
				return;
			SWAP(a[start + root], a[start + child]);
			root = child;
		}
	}

	template <class C>
	static void _heap_sort(T *a, int lo, int hi, const C &less) {
		int n = hi - lo;
		// Starts at the last node that has a child: for n = 17 that is index 7, with children 15
		// and 16.
		for (int i = n / 2 - 1; i >= 0; i--)
			_sift_down(a, lo, i, n, less);
		// Each pass moves the greatest remaining element to the end, then repairs the shorter heap
		// in front of it.
		for (int end = n - 1; end > 0; end--) {
			SWAP(a[lo], a[lo + end]);
			_sift_down(a, lo, 0, end, less);
		}
	}

	// Quicksort that switches to heap sort when the depth budget runs out, which bounds the worst
	// case at O(n log n). Ranges of 16 or fewer are left to insertion sort.
	template <class C>
	static void _intro_sort(T *a, int lo, int hi, int depth, const C &less) {
		while (hi - lo > 16) {
			if (depth-- == 0) {
				_heap_sort(a, lo, hi, less);
				return;
			}
			int mid = lo + (hi - lo) / 2;
			// median of three moved to a[mid]
			if (less(a[mid], a[lo]))
				SWAP(a[mid], a[lo]);
			if (less(a[hi - 1], a[mid])) {
				SWAP(a[hi - 1], a[mid]);
				if (less(a[mid], a[lo]))
					SWAP(a[mid], a[lo]);
			}
			T pivot = a[mid];
			int i = lo, j = hi - 1;
			for (;;) {
				// The scans carry no bounds checks. The median step leaves a[lo] not above the
				// pivot and a[hi - 1] not below it, and later swaps leave similar stops, so less
				// must be a strict weak ordering.
				while (less(a[i], pivot))
					i++;
				while (less(pivot, a[j]))
					j--;
				if (i >= j)
					break;
				SWAP(a[i], a[j]);
				i++;
				j--;
			}
			// Splits into lo..cut and cut..hi, both non-empty, so every round makes progress.
			// Recursing into the smaller part and looping on the larger keeps the stack
			// logarithmic.
			int cut = j + 1;
			if (cut - lo < hi - cut) {
				_intro_sort(a, lo, cut, depth, less);
				lo = cut;
			} else {
				_intro_sort(a, cut, hi, depth, less);
				hi = cut;
			}
		}
		_insertion_sort(a, lo, hi, less);
	}

public:
	Vector() {}
	Vector(const Vector &p_from) { _ref(p_from); }
	Vector(Vector &&p_from) : _ptr(p_from._ptr) { p_from._ptr = nullptr; }
	~Vector() { _unref(_ptr); }

	Vector &operator=(const Vector &p_from) {
		_ref(p_from);
		return *this;
	}
	Vector &operator=(Vector &&p_from) {
		if (this != &p_from) {
			_unref(_ptr);
			_ptr = p_from._ptr;
			p_from._ptr = nullptr;
		}
		return *this;
	}

	_ALWAYS_INLINE_ int size() const { return _ptr ? _header()->size : 0; }
	_ALWAYS_INLINE_ bool empty() const { return size() == 0; }
	_ALWAYS_INLINE_ int capacity() const { return _ptr ? _header()->capacity : 0; }
	// Number of Vectors sharing the block (0 when there is none).
	int get_refcount() const { return _ptr ? (int)__atomic_load_n(&_header()->refcount, __ATOMIC_ACQUIRE) : 0; }

	_ALWAYS_INLINE_ const T *ptr() const { return _ptr; }
	// Detaches before handing out a writable pointer. Null means either that there is no block or
	// that the copy failed.
	_ALWAYS_INLINE_ T *ptrw() {
		if (!_ptr || __atomic_load_n(&_header()->refcount, __ATOMIC_ACQUIRE) == 1)
			return _ptr;
		if (_copy_on_write(capacity()) != OK)
			return nullptr;
		return _ptr;
	}

	void clear() {
		_unref(_ptr);
		_ptr = nullptr;
	}

	// Growing value-initialises the new elements, and shrinking destroys the tail but keeps the
	// capacity. Going from a non-zero size to 0 releases the block, reserved room included.
	Error resize(int p_size) {
		ERR_FAIL_COND_V(p_size < 0, ERR_INVALID_PARAMETER);
		int cur = size();
		if (p_size == cur)
			return OK;
		if (p_size == 0) {
			clear();
			return OK;
		}
		if (p_size > cur) {
			if (!_ptr) {
				// A first allocation is exact; only later growth is geometric.
				_ptr = _alloc_block(p_size);
				ERR_FAIL_COND_V(!_ptr, ERR_OUT_OF_MEMORY);
			} else {
				int cap = capacity();
				Error err = _copy_on_write(p_size > cap ? _grown_capacity(p_size, cap) : cap);
				if (err != OK)
					return err;
			}
			for (int i = cur; i < p_size; i++)
				new ((void *)&_ptr[i]) T();
			_header()->size = p_size;
		} else {
			Error err = _copy_on_write(capacity());
			if (err != OK)
				return err;
			for (int i = p_size; i < cur; i++)
				_ptr[i].~T();
			_header()->size = p_size;
		}
		return OK;
	}

	// Reserves room for p_capacity elements without changing the size.
	Error reserve(int p_capacity) {
		ERR_FAIL_COND_V(p_capacity < 0, ERR_INVALID_PARAMETER);
		if (!_ptr) {
			if (p_capacity == 0)
				return OK;
			_ptr = _alloc_block(p_capacity);
			ERR_FAIL_COND_V(!_ptr, ERR_OUT_OF_MEMORY);
			return OK;
		}
		return _copy_on_write(p_capacity);
	}

	// Returns true on failure and false on success. The fast path needs spare room and a private
	// block; everything else goes to _push_back_slow.
	_ALWAYS_INLINE_ bool push_back(const T &p_elem) {
		if (_ptr) {
			Header *h = _header();
			if (h->size < h->capacity && __atomic_load_n(&h->refcount, __ATOMIC_ACQUIRE) == 1) {
				new ((void *)&_ptr[h->size]) T(p_elem);
				h->size++;
				return false;
			}
		}
		return _push_back_slow(p_elem);
	}

	_ALWAYS_INLINE_ bool push_back(T &&p_elem) {
		if (_ptr) {
			Header *h = _header();
			if (h->size < h->capacity && __atomic_load_n(&h->refcount, __ATOMIC_ACQUIRE) == 1) {
				new ((void *)&_ptr[h->size]) T(static_cast<T &&>(p_elem));
				h->size++;
				return false;
			}
		}
		return _push_back_slow(p_elem);
	}

	// For text appends: the writable block when it is private and has room
	// for p_extra more elements, else null (the caller then takes the
	// general path).
	_ALWAYS_INLINE_ T *_unique_with_room(int p_extra) {
		if (!_ptr)
			return nullptr;
		Header *h = _header();
		if (h->size + p_extra > h->capacity || __atomic_load_n(&h->refcount, __ATOMIC_ACQUIRE) != 1)
			return nullptr;
		return _ptr;
	}
	// Only after _unique_with_room succeeded, for trivially copyable T.
	_ALWAYS_INLINE_ void _grow_size_trivial(int p_extra) { _header()->size += p_extra; }

	// Like resize, but new elements of trivially copyable types are left
	// uninitialised (the caller writes them all).
	Error resize_uninitialized(int p_size) {
		static_assert(__is_trivial(T), "only for trivial element types");
		ERR_FAIL_COND_V(p_size < 0, ERR_INVALID_PARAMETER);
		int cur = size();
		if (p_size <= cur || p_size == 0)
			return resize(p_size);
		if (!_ptr) {
			_ptr = _alloc_block(p_size);
			ERR_FAIL_COND_V(!_ptr, ERR_OUT_OF_MEMORY);
		} else {
			int cap = capacity();
			Error err = _copy_on_write(p_size > cap ? _grown_capacity(p_size, cap) : cap);
			if (err != OK)
				return err;
		}
		_header()->size = p_size;
		return OK;
	}

private:
	bool _push_back_slow(const T &p_elem) {
		int n = size();
		if (!_ptr) {
			_ptr = _alloc_block(4);
			ERR_FAIL_COND_V(!_ptr, true);
		} else if (n >= capacity() || get_refcount() != 1) {
			// p_elem may live in this very block: copy it before growing.
			T tmp(p_elem);
			ERR_FAIL_COND_V(_copy_on_write(n >= capacity() ? _grown_capacity(n + 1, capacity()) : capacity()) != OK, true);
			new ((void *)&_ptr[n]) T(tmp);
			_header()->size = n + 1;
			return false;
		}
		new ((void *)&_ptr[n]) T(p_elem);
		_header()->size = n + 1;
		return false;
	}

public:

	void append_array(const Vector &p_other) {
		int n = p_other.size();
		if (n == 0)
			return;
		// The extra handle pins the source elements. When appending to itself, the block is then
		// shared, so resize builds a new one while keep still reads the old.
		Vector keep = p_other; // p_other may be this
		int cur = size();
		if (resize(cur + n) != OK)
			return;
		for (int i = 0; i < n; i++)
			_ptr[cur + i] = keep._ptr[i];
	}

	Error insert(int p_pos, const T &p_val) {
		ERR_FAIL_INDEX_V(p_pos, size() + 1, ERR_INVALID_PARAMETER);
		// p_val may refer to an element of this array, which resize can relocate and the shift can
		// overwrite.
		T tmp(p_val);
		int n = size();
		Error err = resize(n + 1);
		if (err != OK)
			return err;
		// Shifts from the back so nothing is lost: inserting x at 1 in a, b, c gives a, b, b, c
		// and then a, x, b, c.
		for (int i = n; i > p_pos; i--)
			_ptr[i] = _ptr[i - 1];
		_ptr[p_pos] = tmp;
		return OK;
	}

	void remove(int p_index) {
		ERR_FAIL_INDEX(p_index, size());
		int n = size();
		if (_copy_on_write(capacity()) != OK)
			return;
		for (int i = p_index; i < n - 1; i++)
			_ptr[i] = _ptr[i + 1];
		// The last slot is now a leftover duplicate, which resize destroys. Removing the only
		// element releases the block.
		resize(n - 1);
	}

	// Removes the first element equal to p_val.
	void erase(const T &p_val) {
		int idx = find(p_val);
		if (idx >= 0)
			remove(idx);
	}

	// Returns -1 when nothing matches, when p_from is negative and when it lies past the end.
	int find(const T &p_val, int p_from = 0) const {
		int n = size();
		if (p_from < 0)
			return -1;
		for (int i = p_from; i < n; i++) {
			if (_ptr[i] == p_val)
				return i;
		}
		return -1;
	}

	_ALWAYS_INLINE_ T get(int p_index) const {
		ERR_FAIL_INDEX_V(p_index, size(), T());
		return _ptr[p_index];
	}

	void set(int p_index, const T &p_elem) {
		ERR_FAIL_INDEX(p_index, size());
		// Detaching may release the block p_elem refers to, so the value is copied first.
		T tmp(p_elem);
		if (_copy_on_write(capacity()) != OK)
			return;
		_ptr[p_index] = tmp;
	}

	// An out-of-range index is a programming error: it is reported and a
	// default element is returned in its place instead of touching memory.
	_ALWAYS_INLINE_ const T &operator[](int p_index) const {
		if (unlikely_index(p_index))
			return _dummy();
		return _ptr[p_index];
	}
	// Even a read through a non-const Vector detaches a shared block; use get or a const reference
	// to avoid the copy.
	T &operator[](int p_index) {
		if (unlikely_index(p_index))
			return _dummy_w();
		if (get_refcount() != 1)
			_copy_on_write(capacity());
		return _ptr[p_index];
	}

	void invert() {
		int n = size();
		if (n < 2 || _copy_on_write(capacity()) != OK)
			return;
		for (int i = 0; i < n / 2; i++)
			SWAP(_ptr[i], _ptr[n - i - 1]);
	}

	template <class C>
	void sort_custom() {
		int n = size();
		if (n < 2 || _copy_on_write(capacity()) != OK)
			return;
		C less;
		int depth = 0;
		// Allows two levels per halving of n: 1000 elements take 9 halvings, so the depth is 18.
		for (int k = n; k > 1; k >>= 1)
			depth += 2;
		_intro_sort(_ptr, 0, n, depth, less);
	}

	void sort() { sort_custom<_VectorSortLess>(); }

	bool operator==(const Vector &p_other) const {
		// Handles on one block, or two without any, are equal without comparing elements.
		if (_ptr == p_other._ptr)
			return true;
		int n = size();
		if (n != p_other.size())
			return false;
		for (int i = 0; i < n; i++) {
			if (!(_ptr[i] == p_other._ptr[i]))
				return false;
		}
		return true;
	}
	bool operator!=(const Vector &p_other) const { return !(*this == p_other); }

private:
	bool unlikely_index(int p_index) const {
		if (p_index < 0 || p_index >= size()) {
			_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Index p_index out of size (size()).");
			return true;
		}
		return false;
	}
	static const T &_dummy() {
		static T d;
		return d;
	}
	static T &_dummy_w() {
		static T d;
		// Reset on every call, so a value written through one bad index does not show up at the
		// next.
		d = T();
		return d;
	}
};

#endif
