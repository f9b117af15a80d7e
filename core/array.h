#ifndef VX_ARRAY_H
#define VX_ARRAY_H

#include "core/typedefs.h"
#include "core/vector.h"

class Variant;
class Object;
class StringName;
class String;
struct ArrayPrivate;

// An array of Variants. A shared array (built with Array(true)) is a handle
// to a reference-counted block: copying the handle shares the block and every
// handle sees every write. An unshared array keeps its elements in the handle
// itself, in a copy-on-write Vector: copying it copies the Vector, so the two
// never see each other's writes, and until one of them writes they share the
// element storage. An unshared array allocates nothing until an element
// arrives.
//
// The handle holds no pointer into itself, so its bytes may be moved with
// memcpy (the way containers relocate Variants).
class Array {
	Vector<Variant> _array; // the elements of an unshared array; empty when shared
	ArrayPrivate *_p = nullptr; // the block of a shared array; null when unshared

	_FORCE_INLINE_ Vector<Variant> &_elems();
	_FORCE_INLINE_ const Vector<Variant> &_elems() const;
	void _unref();

public:
	Variant &operator[](int p_idx);
	const Variant &operator[](int p_idx) const;

	void set(int p_idx, const Variant &p_value);
	const Variant &get(int p_idx) const;

	int size() const;
	bool empty() const;
	void clear();

	bool is_shared() const { return _p != nullptr; }
	// Whether a write through one handle is seen through the other: two
	// shared handles of the same block, or an unshared array and itself.
	bool is_same(const Array &p_other) const { return _p ? _p == p_other._p : this == &p_other; }

	// Element by element with Variant ==.
	bool operator==(const Array &p_array) const;
	bool operator!=(const Array &p_array) const { return !(*this == p_array); }

	uint32_t hash() const;
	void operator=(const Array &p_array);

	void push_back(const Variant &p_value);
	_FORCE_INLINE_ void append(const Variant &p_value) { push_back(p_value); }
	void push_front(const Variant &p_value);
	Variant pop_back();
	Variant pop_front();
	Error resize(int p_new_size);
	void insert(int p_pos, const Variant &p_value);
	void remove(int p_pos);
	void erase(const Variant &p_value);

	Variant front() const;
	Variant back() const;

	void sort();
	void sort_custom(Object *p_obj, const StringName &p_function);
	void invert();

	int find(const Variant &p_value, int p_from = 0) const;
	int rfind(const Variant &p_value, int p_from = -1) const;
	int find_last(const Variant &p_value) const;
	int count(const Variant &p_value) const;
	bool has(const Variant &p_value) const;

	// The block the elements are read from: the shared block of a shared
	// array; the element storage of an unshared one (null while it has no
	// elements). It survives moving the handle's bytes. Handles that are
	// is_same() have the same id(); two unshared copies also have the same id
	// while they share their storage copy-on-write (they hold the same
	// elements then), and the first write through either gives it a new one.
	const void *id() const;

	Array(const Array &p_from);
	Array(bool p_shared = false);
	~Array();
};

#endif
