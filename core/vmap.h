#ifndef VX_VMAP_H
#define VX_VMAP_H

#include "core/vector.h"

// A map kept as a sorted vector of pairs. Copies share the storage until one
// of them is written (the vector is copy-on-write), so taking a snapshot for
// iteration costs one reference count.
template <class T, class V>
class VMap {
public:
	struct Pair {
		T key;
		V value;
		Pair() {}
		Pair(const T &p_key, const V &p_value) :
				key(p_key), value(p_value) {}
	};

private:
	Vector<Pair> _data;

	// Index of the first element whose key is not less than p_key.
	int _lower_bound(const T &p_key) const {
		int lo = 0;
		int hi = _data.size();
		const Pair *a = _data.ptr();
		while (lo < hi) {
			int mid = (lo + hi) / 2;
			if (a[mid].key < p_key)
				lo = mid + 1;
			else
				hi = mid;
		}
		return lo;
	}

	bool _is_at(int p_pos, const T &p_key) const {
		return p_pos < _data.size() && !(p_key < _data.ptr()[p_pos].key);
	}

public:
	// Inserts or replaces; returns the element's index.
	int insert(const T &p_key, const V &p_val) {
		int pos = _lower_bound(p_key);
		if (_is_at(pos, p_key)) {
			_data.ptrw()[pos].value = p_val;
			return pos;
		}
		_data.insert(pos, Pair(p_key, p_val));
		return pos;
	}

	bool has(const T &p_key) const { return _is_at(_lower_bound(p_key), p_key); }

	void erase(const T &p_key) {
		int pos = _lower_bound(p_key);
		if (_is_at(pos, p_key))
			_data.remove(pos);
	}

	// Index of the key, or -1.
	int find(const T &p_key) const {
		int pos = _lower_bound(p_key);
		return _is_at(pos, p_key) ? pos : -1;
	}

	// Pointer to the value of the key, or null. Writing through it makes
	// this map's storage private first.
	V *getptr(const T &p_key) {
		int pos = find(p_key);
		return pos < 0 ? nullptr : &_data.ptrw()[pos].value;
	}
	const V *getptr(const T &p_key) const {
		int pos = find(p_key);
		return pos < 0 ? nullptr : &_data.ptr()[pos].value;
	}

	_FORCE_INLINE_ int size() const { return _data.size(); }
	_FORCE_INLINE_ bool empty() const { return _data.empty(); }
	void clear() { _data.clear(); }

	const Pair *get_array() const { return _data.ptr(); }
	Pair *get_array_w() { return _data.ptrw(); }

	const V &getv(int p_index) const { return _data.ptr()[p_index].value; }
	V &getv(int p_index) { return _data.ptrw()[p_index].value; }
	const T &getk(int p_index) const { return _data.ptr()[p_index].key; }

	VMap() {}
	VMap(const VMap &p_other) :
			_data(p_other._data) {}
	VMap &operator=(const VMap &p_other) {
		_data = p_other._data;
		return *this;
	}
};

#endif
