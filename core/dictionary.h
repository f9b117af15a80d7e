#ifndef VX_DICTIONARY_H
#define VX_DICTIONARY_H

#include "core/array.h"
#include "core/ustring.h"

class Variant;
template <class T>
class List;

struct DictionaryPrivate;

// A handle to a reference-counted hash map from Variant to Variant. Keys are
// hashed with Variant::hash and compared with Variant ==. The map keeps 2^p
// chained buckets (8 at first, created on the first insertion) and iterates
// them in index order, each chain from its head; that order is what scripts
// and files see. Entries never move while they live, so a reference to a
// value stays valid until its own entry is erased or the map cleared.
//
// Copying a handle shares the block. A write through a handle whose block is
// not shared and is referenced more than once first clones the map
// (copy-on-write); a Dictionary built shared is never cloned.
class Dictionary {
	mutable DictionaryPrivate *_p;
	void _ref(const Dictionary &p_from) const;
	void _unref() const;
	void _copy_on_write() const;

public:
	// The mutable form inserts a NIL value for a missing key.
	Variant &operator[](const Variant &p_key);
	// The read-only form never inserts: a missing key reads as NIL.
	const Variant &operator[](const Variant &p_key) const;
	// The mutable operator[] for a key the caller no longer needs: a new
	// entry takes over r_key's payload instead of copying it. r_key is left
	// NIL either way.
	Variant &take_key(Variant &r_key);
	// The same for a caller that already knows the key's hash (p_hash must
	// be r_key.hash()), so that it is not computed again.
	Variant &take_key(Variant &r_key, uint32_t p_hash);
	// Makes room for p_count entries in all, so that inserting up to that
	// many allocates nothing more for the entries (the bucket table still
	// grows as entries arrive, which keeps the iteration order).
	void reserve(int p_count);

	const Variant *getptr(const Variant &p_key) const;
	Variant *getptr(const Variant &p_key);
	Variant get_valid(const Variant &p_key) const;

	int size() const;
	bool empty() const;
	void clear();

	Error parse_json(const String &p_json);
	String to_json() const;

	bool is_shared() const;

	bool has(const Variant &p_key) const;
	bool has_all(const Array &p_keys) const;
	void erase(const Variant &p_key);
	bool erase_checked(const Variant &p_key); // true when the key was there

	bool operator==(const Dictionary &p_dictionary) const; // the same block
	bool operator!=(const Dictionary &p_dictionary) const { return !(*this == p_dictionary); }

	uint32_t hash() const;
	void operator=(const Dictionary &p_dictionary);

	// The key after p_key in iteration order: the first for null, null after
	// the last (or when p_key is not in the map).
	const Variant *next(const Variant *p_key = nullptr) const;

	// In-place iteration in the same order, without a lookup per step and
	// without building key or value arrays: start with r_pos at 0; each call
	// moves to the next entry, sets its key and value and returns true, or
	// returns false after the last one. The map must not change meanwhile.
	bool next_entry(uint64_t &r_pos, const Variant *&r_key, const Variant *&r_value) const;

	// Calls p_visit with every key and value in iteration order, in place;
	// stops at the first call that returns false and then returns false.
	// The map must not change meanwhile.
	bool visit(bool (*p_visit)(void *p_user, const Variant &p_key, const Variant &p_value), void *p_user) const;

	void get_key_list(List<Variant> *p_keys) const;
	Array keys() const;
	Array values() const;

	Dictionary copy() const;

	const void *id() const { return _p; } // identity of the block

	Dictionary(const Dictionary &p_from);
	Dictionary(bool p_shared = false);
	// With room for p_reserve entries made in the same allocation as the
	// map itself (a hint: the map grows past it as usual).
	Dictionary(bool p_shared, int p_reserve);
	~Dictionary();
};

#endif
