#ifndef VX_DVECTOR_H
#define VX_DVECTOR_H

#include <string.h>

#include <new>
#include <type_traits>

#include "core/error_macros.h"
#include "core/os/memory_pool_dynamic.h"
#include "core/typedefs.h"

// Copy-on-write array whose storage comes from the dynamic memory pool.
// Copies share the block until one of them is written. Read and Write are
// scoped accessors that keep the block alive while they exist:
//   DVector<int>::Write w = v.write(); w[0] = 1;
// A Read sees the contents as they were when it was taken if the array is
// written meanwhile. While a Write exists the array cannot change its size
// (resize, push_back, insert, remove and append report ERR_LOCKED).
template <class T>
class DVector {
	struct Header {
		uint32_t refcount; // atomic: owners plus live Read/Write accessors
		uint32_t lockcount; // atomic: live Write accessors
		int size;
		int capacity;
	};
	static_assert(sizeof(Header) == 16, "header must keep 16-byte alignment");

	T *_ptr = nullptr;

	static _ALWAYS_INLINE_ Header *_header_of(const T *p_ptr) { return reinterpret_cast<Header *>(reinterpret_cast<uint8_t *>(const_cast<T *>(p_ptr)) - sizeof(Header)); }
	_ALWAYS_INLINE_ Header *_header() const { return _header_of(_ptr); }

	static T *_alloc_block(int p_capacity) {
		uint64_t bytes = (uint64_t)sizeof(Header) + (uint64_t)sizeof(T) * (uint64_t)p_capacity;
		uint8_t *mem = (uint8_t *)MemoryPoolDynamic::alloc((size_t)bytes);
		if (!mem)
			return nullptr;
		Header *h = reinterpret_cast<Header *>(mem);
		h->refcount = 1;
		h->lockcount = 0;
		h->size = 0;
		h->capacity = p_capacity;
		return reinterpret_cast<T *>(mem + sizeof(Header));
	}

	static void _ref_block(T *p_data) {
		if (p_data)
			__atomic_add_fetch(&_header_of(p_data)->refcount, 1, __ATOMIC_ACQ_REL);
	}

	static void _unref_block(T *p_data) {
		if (!p_data)
			return;
		Header *h = _header_of(p_data);
		if (__atomic_sub_fetch(&h->refcount, 1, __ATOMIC_ACQ_REL) > 0)
			return;
		if (!std::is_trivially_destructible<T>::value) {
			for (int i = 0; i < h->size; i++)
				p_data[i].~T();
		}
		MemoryPoolDynamic::free(h);
	}

	bool _is_locked() const { return _ptr && __atomic_load_n(&_header()->lockcount, __ATOMIC_ACQUIRE) > 0; }

	// Owners of the block other than this DVector and its Write accessors.
	bool _is_shared() const {
		Header *h = _header();
		return __atomic_load_n(&h->refcount, __ATOMIC_ACQUIRE) - __atomic_load_n(&h->lockcount, __ATOMIC_ACQUIRE) > 1;
	}

	Error _copy_on_write(int p_min_capacity) {
		if (!_ptr)
			return OK;
		Header *h = _header();
		if (!_is_shared() && h->capacity >= p_min_capacity)
			return OK;
		int cap = MAX(h->capacity, p_min_capacity);
		T *nd = _alloc_block(cap);
		ERR_FAIL_COND_V(!nd, ERR_OUT_OF_MEMORY);
		int n = h->size;
		if (std::is_trivially_copyable<T>::value) {
			if (n)
				memcpy((void *)nd, (const void *)_ptr, sizeof(T) * (size_t)n);
		} else {
			for (int i = 0; i < n; i++)
				new (&nd[i]) T(_ptr[i]);
		}
		_header_of(nd)->size = n;
		_unref_block(_ptr);
		_ptr = nd;
		return OK;
	}

	static int _grown_capacity(int p_needed, int p_current) {
		int64_t cap = p_current < 4 ? 4 : p_current;
		while (cap < p_needed)
			cap += cap >> 1 ? cap >> 1 : 1;
		if (cap > 0x7FFFFFF0)
			cap = 0x7FFFFFF0;
		return (int)cap;
	}

	// Value-initialises [p_from, p_to): numbers, bytes and pointers (whose
	// zero is all zero bits) are cleared in one pass instead of one element
	// at a time.
	static constexpr bool _is_plain() { return std::is_arithmetic<T>::value || std::is_enum<T>::value || std::is_pointer<T>::value; }

	void _construct_range(int p_from, int p_to) {
		if (_is_plain()) {
			memset((void *)(_ptr + p_from), 0, sizeof(T) * (size_t)(p_to - p_from));
		} else {
			for (int i = p_from; i < p_to; i++)
				new (&_ptr[i]) T();
		}
	}

	void _assign(const DVector &p_from) {
		if (_ptr == p_from._ptr)
			return;
		_ref_block(p_from._ptr);
		_unref_block(_ptr);
		_ptr = p_from._ptr;
	}

public:
	class Read {
		friend class DVector;
		T *_data = nullptr;

	public:
		_ALWAYS_INLINE_ const T &operator[](int p_index) const { return _data[p_index]; }
		_ALWAYS_INLINE_ const T *ptr() const { return _data; }

		void operator=(const Read &p_read) {
			if (_data == p_read._data)
				return;
			_ref_block(p_read._data);
			_unref_block(_data);
			_data = p_read._data;
		}
		Read(const Read &p_read) : _data(p_read._data) { _ref_block(_data); }
		Read() {}
		~Read() { _unref_block(_data); }
	};

	class Write {
		friend class DVector;
		T *_data = nullptr;

		void _release() {
			if (!_data)
				return;
			__atomic_sub_fetch(&_header_of(_data)->lockcount, 1, __ATOMIC_ACQ_REL);
			_unref_block(_data);
			_data = nullptr;
		}
		void _take(T *p_data) {
			_data = p_data;
			if (_data) {
				__atomic_add_fetch(&_header_of(_data)->lockcount, 1, __ATOMIC_ACQ_REL);
				_ref_block(_data);
			}
		}

	public:
		_ALWAYS_INLINE_ T &operator[](int p_index) const { return _data[p_index]; }
		_ALWAYS_INLINE_ T *ptr() const { return _data; }

		void operator=(const Write &p_write) {
			if (_data == p_write._data)
				return;
			T *d = p_write._data;
			_release();
			_take(d);
		}
		Write(const Write &p_write) { _take(p_write._data); }
		Write() {}
		~Write() { _release(); }
	};

	Read read() const {
		Read r;
		r._data = _ptr;
		_ref_block(_ptr);
		return r;
	}

	// Makes the block private first (copy-on-write).
	Write write() {
		Write w;
		if (_copy_on_write(capacity()) == OK)
			w._take(_ptr);
		return w;
	}

	_ALWAYS_INLINE_ int size() const { return _ptr ? _header()->size : 0; }
	_ALWAYS_INLINE_ bool empty() const { return size() == 0; }
	_ALWAYS_INLINE_ int capacity() const { return _ptr ? _header()->capacity : 0; }
	// Holders of the block (arrays and accessors; 0 when there is none).
	int get_refcount() const { return _ptr ? (int)__atomic_load_n(&_header()->refcount, __ATOMIC_ACQUIRE) : 0; }
	bool is_locked() const { return _is_locked(); }

	T get(int p_index) const {
		ERR_FAIL_INDEX_V(p_index, size(), T());
		return _ptr[p_index];
	}

	void set(int p_index, const T &p_val) {
		ERR_FAIL_INDEX(p_index, size());
		T tmp(p_val); // p_val may live in this block
		if (_copy_on_write(capacity()) != OK)
			return;
		_ptr[p_index] = tmp;
	}

	// Reads without a Read accessor; an out-of-range index reports and
	// returns a default element.
	const T operator[](int p_index) const {
		ERR_FAIL_INDEX_V(p_index, size(), T());
		return _ptr[p_index];
	}

	void clear() {
		ERR_FAIL_COND(_is_locked());
		_unref_block(_ptr);
		_ptr = nullptr;
	}

	Error resize(int p_size) { return _resize(p_size, true); }
	// As resize, but new elements of a plain type (number, enum, pointer) are
	// left unset, for a caller that writes every one of them at once.
	Error resize_for_overwrite(int p_size) { return _resize(p_size, false); }

private:
	Error _resize(int p_size, bool p_clear_new) {
		ERR_FAIL_COND_V(p_size < 0, ERR_INVALID_PARAMETER);
		ERR_FAIL_COND_V(_is_locked(), ERR_LOCKED);
		int cur = size();
		if (p_size == cur)
			return OK;
		if (p_size == 0) {
			_unref_block(_ptr);
			_ptr = nullptr;
			return OK;
		}
		if (p_size > cur) {
			if (!_ptr) {
				_ptr = _alloc_block(p_size);
				ERR_FAIL_COND_V(!_ptr, ERR_OUT_OF_MEMORY);
			} else {
				int cap = capacity();
				Error err = _copy_on_write(p_size > cap ? _grown_capacity(p_size, cap) : cap);
				if (err != OK)
					return err;
			}
			if (p_clear_new || !_is_plain())
				_construct_range(cur, p_size);
			_header()->size = p_size;
		} else {
			Error err = _copy_on_write(capacity());
			if (err != OK)
				return err;
			if (!std::is_trivially_destructible<T>::value) {
				for (int i = p_size; i < cur; i++)
					_ptr[i].~T();
			}
			_header()->size = p_size;
		}
		return OK;
	}

public:
	// Replaces the contents with a copy of p_count elements from p_src (which
	// must not point into this array); plain types are copied in one block,
	// without first filling the new storage.
	Error assign_from(const T *p_src, int p_count) {
		ERR_FAIL_COND_V(p_count < 0 || (p_count && !p_src), ERR_INVALID_PARAMETER);
		ERR_FAIL_COND_V(_is_locked(), ERR_LOCKED);
		if (p_count == 0) {
			_unref_block(_ptr);
			_ptr = nullptr;
			return OK;
		}
		T *nd = _alloc_block(p_count);
		ERR_FAIL_COND_V(!nd, ERR_OUT_OF_MEMORY);
		if (std::is_trivially_copyable<T>::value) {
			memcpy((void *)nd, (const void *)p_src, sizeof(T) * (size_t)p_count);
		} else {
			for (int i = 0; i < p_count; i++)
				new (&nd[i]) T(p_src[i]);
		}
		_header_of(nd)->size = p_count;
		_unref_block(_ptr);
		_ptr = nd;
		return OK;
	}

	// Returns true on failure.
	bool push_back(const T &p_val) {
		T tmp(p_val);
		int n = size();
		if (resize(n + 1) != OK)
			return true;
		_ptr[n] = tmp;
		return false;
	}
	bool append(const T &p_val) { return push_back(p_val); }

	void append_array(const DVector<T> &p_arr) {
		int n = p_arr.size();
		if (n == 0)
			return;
		DVector<T> keep = p_arr; // p_arr may be this
		int cur = size();
		if (resize(cur + n) != OK)
			return;
		for (int i = 0; i < n; i++)
			_ptr[cur + i] = keep._ptr[i];
	}

	void remove(int p_index) {
		ERR_FAIL_INDEX(p_index, size());
		ERR_FAIL_COND(_is_locked());
		int n = size();
		if (_copy_on_write(capacity()) != OK)
			return;
		for (int i = p_index; i < n - 1; i++)
			_ptr[i] = _ptr[i + 1];
		resize(n - 1);
	}

	Error insert(int p_pos, const T &p_val) {
		ERR_FAIL_INDEX_V(p_pos, size() + 1, ERR_INVALID_PARAMETER);
		T tmp(p_val);
		int n = size();
		Error err = resize(n + 1);
		if (err != OK)
			return err;
		for (int i = n; i > p_pos; i--)
			_ptr[i] = _ptr[i - 1];
		_ptr[p_pos] = tmp;
		return OK;
	}

	void invert() {
		int n = size();
		if (n < 2 || _copy_on_write(capacity()) != OK)
			return;
		for (int i = 0; i < n / 2; i++)
			SWAP(_ptr[i], _ptr[n - i - 1]);
	}

	int find(const T &p_val, int p_from = 0) const {
		int n = size();
		for (int i = MAX(p_from, 0); i < n; i++) {
			if (_ptr[i] == p_val)
				return i;
		}
		return -1;
	}

	// Elements p_from .. p_to, both included; negative indexes count from the end.
	DVector<T> subarray(int p_from, int p_to) const {
		int n = size();
		if (p_from < 0)
			p_from = n + p_from;
		if (p_to < 0)
			p_to = n + p_to;
		DVector<T> r;
		ERR_FAIL_INDEX_V(p_from, n, r);
		ERR_FAIL_INDEX_V(p_to, n, r);
		ERR_FAIL_COND_V(p_from > p_to, r);
		if (r.resize(p_to - p_from + 1) != OK)
			return r;
		for (int i = p_from; i <= p_to; i++)
			r._ptr[i - p_from] = _ptr[i];
		return r;
	}

	bool operator==(const DVector &p_other) const {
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
	bool operator!=(const DVector &p_other) const { return !(*this == p_other); }

	void operator=(const DVector &p_dvector) { _assign(p_dvector); }
	DVector() {}
	DVector(const DVector &p_dvector) { _assign(p_dvector); }
	~DVector() { _unref_block(_ptr); }
};

#endif
