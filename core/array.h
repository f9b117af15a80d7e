#ifndef VX_ARRAY_H
#define VX_ARRAY_H

#include "core/typedefs.h"

class Variant;
class Object;
class StringName;
class String;
struct ArrayPrivate;

// A handle to a reference-counted block of Variants. Copying a handle whose
// block is shared shares the block; copying an unshared one gives a new block
// with a copy-on-write copy of the elements, so the two never see each
// other's writes.
class Array {
	mutable ArrayPrivate *_p;
	void _ref(const Array &p_from) const;
	void _unref() const;

public:
	Variant &operator[](int p_idx);
	const Variant &operator[](int p_idx) const;

	void set(int p_idx, const Variant &p_value);
	const Variant &get(int p_idx) const;

	int size() const;
	bool empty() const;
	void clear();

	bool is_shared() const;
	bool is_same(const Array &p_other) const; // the same block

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

	const void *id() const; // identity of the block

	Array(const Array &p_from);
	Array(bool p_shared = false);
	~Array();
};

#endif
