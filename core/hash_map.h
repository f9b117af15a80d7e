/*
 * Implements a header-only associative container whose entries are separately allocated nodes hung
 * in singly linked chains. Each operation hashes the key, masks the hash with the bucket count to
 * pick a chain, then walks that chain comparing the stored hash and then the key. Insertions and
 * removals finish with a resize check that moves nodes between chains without reallocating them,
 * so pointers to entries outlast a resize. The bucket array exists only after an insertion or a
 * copy from a filled map, and is released with the last entry. The hasher and comparator are
 * replaceable policies, but keys that compare equal must also hash equal.
 */
#ifndef VX_HASH_MAP_H
#define VX_HASH_MAP_H

#include "core/error_macros.h"
#include "core/list.h"
#include "core/os/memory.h"
#include "core/typedefs.h"

// Default hasher: integers and floats hash their value, pointers their
// address, and any other type its own hash() (String, StringName, NodePath,
// Variant, ...).
struct HashMapHasherDefault {
	template <class T>
	static _ALWAYS_INLINE_ uint32_t hash(const T &p_value) { return p_value.hash(); }
	template <class T>
	static _ALWAYS_INLINE_ uint32_t hash(const T *p_pointer) { return hash((unsigned long long)reinterpret_cast<uintptr_t>(p_pointer)); }
	template <class T>
	static _ALWAYS_INLINE_ uint32_t hash(T *p_pointer) { return hash((unsigned long long)reinterpret_cast<uintptr_t>(p_pointer)); }

	// Hashes the characters up to the terminator, not the address. Each step computes h * 33 +
	// byte, so "a" gives 5381 * 33 + 97 = 177670 and an empty string gives 5381.
	static _ALWAYS_INLINE_ uint32_t hash(const char *p_cstr) {
		uint32_t h = 5381;
		while (*p_cstr)
			h = (h << 5) + h + (uint8_t)*p_cstr++;
		return h;
	}
	static _ALWAYS_INLINE_ uint32_t hash(unsigned long long p_int) {
		// 64-bit mix so that aligned pointers and sequential ids spread
		unsigned long long v = p_int;
		v = (~v) + (v << 18);
		v = v ^ (v >> 31);
		v = v * 21;
		v = v ^ (v >> 11);
		v = v + (v << 6);
		v = v ^ (v >> 22);
		// Only the low 32 bits survive, and the bucket index uses the lowest of those, so the
		// right shifts above are what let the high input bits influence the bucket.
		return (uint32_t)v;
	}
	static _ALWAYS_INLINE_ uint32_t hash(float p_float) { return hash_djb2_one_float(p_float); }
	// Doubles that differ only beyond float precision get the same hash; the comparator still
	// tells them apart.
	static _ALWAYS_INLINE_ uint32_t hash(double p_double) { return hash_djb2_one_float((float)p_double); }
	static _ALWAYS_INLINE_ uint32_t hash(long long p_int) { return hash((unsigned long long)p_int); }
	// The width of long depends on the platform: 8-byte values go through the 64-bit mix, 4-byte
	// values are used unchanged.
	static _ALWAYS_INLINE_ uint32_t hash(unsigned long p_int) { return sizeof(long) == 8 ? hash((unsigned long long)p_int) : (uint32_t)p_int; }
	static _ALWAYS_INLINE_ uint32_t hash(long p_int) { return sizeof(long) == 8 ? hash((unsigned long long)p_int) : (uint32_t)p_int; }
	static _ALWAYS_INLINE_ uint32_t hash(unsigned int p_int) { return p_int; }
	// The value itself is the hash, so with 8 buckets the keys 0, 8 and 16 all share bucket 0.
	static _ALWAYS_INLINE_ uint32_t hash(int p_int) { return (uint32_t)p_int; }
	static _ALWAYS_INLINE_ uint32_t hash(unsigned short p_int) { return p_int; }
	static _ALWAYS_INLINE_ uint32_t hash(short p_int) { return (uint32_t)p_int; }
	static _ALWAYS_INLINE_ uint32_t hash(unsigned char p_int) { return p_int; }
	static _ALWAYS_INLINE_ uint32_t hash(signed char p_int) { return (uint32_t)p_int; }
	static _ALWAYS_INLINE_ uint32_t hash(char p_int) { return (uint32_t)p_int; }
	static _ALWAYS_INLINE_ uint32_t hash(char16_t p_int) { return p_int; }
	static _ALWAYS_INLINE_ uint32_t hash(char32_t p_int) { return p_int; }
	static _ALWAYS_INLINE_ uint32_t hash(wchar_t p_int) { return (uint32_t)p_int; }
	static _ALWAYS_INLINE_ uint32_t hash(bool p_int) { return p_int ? 1 : 0; }
};

// Default comparator: ==, except that NaN keys equal each other so they can
// be found again.
template <class T>
struct HashMapComparatorDefault {
	static _ALWAYS_INLINE_ bool compare(const T &p_lhs, const T &p_rhs) { return p_lhs == p_rhs; }
};
template <>
struct HashMapComparatorDefault<float> {
	// Only NaN differs from itself, so the second half is true just when both keys are NaN.
	static _ALWAYS_INLINE_ bool compare(const float &p_lhs, const float &p_rhs) { return (p_lhs == p_rhs) || (p_lhs != p_lhs && p_rhs != p_rhs); }
};
template <>
struct HashMapComparatorDefault<double> {
	static _ALWAYS_INLINE_ bool compare(const double &p_lhs, const double &p_rhs) { return (p_lhs == p_rhs) || (p_lhs != p_lhs && p_rhs != p_rhs); }
};

// Chained hash table with 2^n buckets. A new entry goes to the head of its
// bucket's chain. The table is created on the first insertion with
// 2^MIN_HASH_TABLE_POWER buckets; it grows (doubling until the count fits)
// when the count exceeds RELATIONSHIP entries per bucket and shrinks when it
// falls below a quarter of that, never below the minimum. Iteration
// (next()) visits the buckets in index order and each chain from its head;
// a resize relinks every entry.
template <class TKey, class TData, class Hasher = HashMapHasherDefault, class Comparator = HashMapComparatorDefault<TKey>, uint8_t MIN_HASH_TABLE_POWER = 3, uint8_t RELATIONSHIP = 8>
class HashMap {
public:
	struct Pair {
		TKey key;
		TData data;

		Pair() {}
		Pair(const TKey &p_key, const TData &p_data) : key(p_key), data(p_data) {}
	};

	struct Element {
	private:
		friend class HashMap;

		// Kept from insertion so that resizing and copying need not hash the key again, and so
		// that lookups can reject most mismatches without comparing keys.
		uint32_t hash = 0;
		Element *next = nullptr;
		Element() {}
		Pair pair;

	public:
		// Read-only, because changing a key in place would leave the entry in the chain of its old
		// hash.
		const TKey &key() const { return pair.key; }
		TData &value() { return pair.data; }
		const TData &value() const { return pair.data; }
	};

private:
	// While this is null, hash_table_power and elements are both 0.
	Element **hash_table = nullptr;
	uint8_t hash_table_power = 0;
	uint32_t elements = 0;

	void make_hash_table() {
		ERR_FAIL_COND(hash_table);
		hash_table = memnew_arr(Element *, (1 << MIN_HASH_TABLE_POWER));
		ERR_FAIL_COND(!hash_table);
		hash_table_power = MIN_HASH_TABLE_POWER;
		elements = 0;
		// Chains are walked until a null pointer, so every bucket has to start as null.
		for (int i = 0; i < (1 << MIN_HASH_TABLE_POWER); i++)
			hash_table[i] = nullptr;
	}

	void erase_hash_table() {
		// Freeing the bucket array while entries remain would lose the only links to them.
		ERR_FAIL_COND(elements);
		memdelete_arr(hash_table);
		hash_table = nullptr;
		hash_table_power = 0;
		elements = 0;
	}

	void check_hash_table() {
		// -1 means that the current size stays.
		int new_hash_table_power = -1;

		// With the default parameters, 8 buckets hold up to 64 entries; the 65th raises the power
		// to 4, giving 16 buckets.
		if ((int)elements > ((1 << hash_table_power) * RELATIONSHIP)) {
			new_hash_table_power = hash_table_power + 1;
			while ((int)elements > ((1 << new_hash_table_power) * RELATIONSHIP))
				new_hash_table_power++;
		} else if ((hash_table_power > (int)MIN_HASH_TABLE_POWER) && ((int)elements < ((1 << (hash_table_power - 1)) * RELATIONSHIP / 2))) {
			// With the defaults, 16 buckets shrink to 8 once fewer than 32 entries remain. The
			// distance between growing at 65 and shrinking at 31 avoids repeated resizing when
			// entries are added and removed around one limit.
			new_hash_table_power = hash_table_power - 1;
			while ((int)elements < ((1 << (new_hash_table_power - 1)) * RELATIONSHIP / 2) && new_hash_table_power > (int)MIN_HASH_TABLE_POWER)
				new_hash_table_power--;
			if (new_hash_table_power < (int)MIN_HASH_TABLE_POWER)
				new_hash_table_power = MIN_HASH_TABLE_POWER;
		}

		// A power above 30 would overflow the int shifts used for bucket counts, so the table then
		// stays as it is and its chains grow longer.
		if (new_hash_table_power == -1 || new_hash_table_power > 30)
			return;

		Element **new_hash_table = memnew_arr(Element *, ((uint64_t)1 << new_hash_table_power));
		ERR_FAIL_COND(!new_hash_table); // keep the old table on failure

		for (int i = 0; i < (1 << new_hash_table_power); i++)
			new_hash_table[i] = nullptr;

		for (int i = 0; i < (1 << hash_table_power); i++) {
			// Pops each entry off its old chain and pushes it on the head of the new one. One more
			// hash bit now counts when growing: hash 13 moves from bucket 5 of 8 to bucket 13 of
			// 16. Entries that stay together end up in reverse order.
			while (hash_table[i]) {
				Element *se = hash_table[i];
				hash_table[i] = se->next;
				int new_pos = se->hash & ((1 << new_hash_table_power) - 1);
				se->next = new_hash_table[new_pos];
				new_hash_table[new_pos] = se;
			}
		}

		memdelete_arr(hash_table);
		hash_table = new_hash_table;
		hash_table_power = new_hash_table_power;
	}

	const Element *get_element(const TKey &p_key, uint32_t p_hash) const {
		if (!hash_table)
			return nullptr;
		uint32_t index = p_hash & ((1 << hash_table_power) - 1);
		Element *e = hash_table[index];
		while (e) {
			// The cheap hash test comes first; the key comparison is still needed because
			// different keys can share a hash.
			if (e->hash == p_hash && Comparator::compare(e->pair.key, p_key))
				return e;
			e = e->next;
		}
		return nullptr;
	}

	_ALWAYS_INLINE_ const Element *get_element(const TKey &p_key) const {
		// Tested before hashing, so a lookup in an empty map never computes a hash.
		if (!hash_table)
			return nullptr;
		return get_element(p_key, Hasher::hash(p_key));
	}

	// Expects an existing table and a key that is not yet in it; neither is checked here, and a
	// second entry for the same key would hide the older one. Callers run check_hash_table()
	// afterwards.
	Element *create_element(const TKey &p_key, uint32_t hash) {
		Element *e = memnew(Element);
		ERR_FAIL_COND_V(!e, nullptr);
		uint32_t index = hash & ((1 << hash_table_power) - 1);
		e->next = hash_table[index];
		e->hash = hash;
		e->pair.key = p_key;
		// Pair's constructor leaves plain types such as int uninitialized, so this is what gives
		// operator[] its default value.
		e->pair.data = TData();
		hash_table[index] = e;
		elements++;
		return e;
	}

	void copy_from(const HashMap &p_t) {
		// Without this test, self-assignment would clear the very entries it is about to copy.
		if (&p_t == this)
			return;
		clear();
		if (!p_t.hash_table || p_t.hash_table_power == 0)
			return;
		hash_table = memnew_arr(Element *, (1 << p_t.hash_table_power));
		ERR_FAIL_COND(!hash_table);
		hash_table_power = p_t.hash_table_power;
		elements = p_t.elements;
		for (int i = 0; i < (1 << p_t.hash_table_power); i++) {
			hash_table[i] = nullptr;
			// keep the chain order of the source
			Element **tail = &hash_table[i];
			// Equal bucket counts and stored hashes put each copy in the same bucket as its
			// source, so nothing is rehashed and both maps iterate in the same order.
			const Element *e = p_t.hash_table[i];
			while (e) {
				Element *le = memnew(Element);
				le->pair = e->pair;
				le->hash = e->hash;
				le->next = nullptr;
				*tail = le;
				tail = &le->next;
				e = e->next;
			}
		}
	}

public:
	Element *set(const TKey &p_key, const TData &p_data) { return set(Pair(p_key, p_data)); }

	// Inserts or replaces.
	Element *set(const Pair &p_pair) {
		Element *e = nullptr;
		uint32_t hash = Hasher::hash(p_pair.key);
		// A table that was just created cannot contain the key, so the lookup is skipped.
		if (!hash_table)
			make_hash_table();
		else
			e = const_cast<Element *>(get_element(p_pair.key, hash));

		if (!e) {
			e = create_element(p_pair.key, hash);
			if (!e)
				return nullptr;
			e->pair.data = p_pair.data;
			check_hash_table(); // may relink, e stays valid
			return e;
		}
		// Replacing keeps the stored key, the entry's place in the chain and the count, so no
		// resize check is needed.
		e->pair.data = p_pair.data;
		return e;
	}

	bool has(const TKey &p_key) const { return getptr(p_key) != nullptr; }

	// A missing key reports the failure and returns a default value.
	const TData &get(const TKey &p_key) const {
		const TData *res = getptr(p_key);
		ERR_FAIL_COND_V(!res, _dummy());
		return *res;
	}
	TData &get(const TKey &p_key) {
		TData *res = getptr(p_key);
		// Writes through this reference land in a shared placeholder, not in the map.
		ERR_FAIL_COND_V(!res, _dummy_w());
		return *res;
	}

	// Returns null for a missing key, without reporting an error. The pointer survives resizes,
	// but not the removal of its entry.
	_ALWAYS_INLINE_ TData *getptr(const TKey &p_key) {
		Element *e = const_cast<Element *>(get_element(p_key));
		return e ? &e->pair.data : nullptr;
	}
	_ALWAYS_INLINE_ const TData *getptr(const TKey &p_key) const {
		const Element *e = get_element(p_key);
		return e ? &e->pair.data : nullptr;
	}

	Element *find(const TKey &p_key) { return const_cast<Element *>(get_element(p_key)); }
	const Element *find(const TKey &p_key) const { return get_element(p_key); }

	bool erase(const TKey &p_key) {
		if (!hash_table)
			return false;
		uint32_t hash = Hasher::hash(p_key);
		uint32_t index = hash & ((1 << hash_table_power) - 1);
		Element *e = hash_table[index];
		Element *p = nullptr;
		while (e) {
			if (e->hash == hash && Comparator::compare(e->pair.key, p_key)) {
				// With no predecessor the entry is the chain's head, so the bucket itself must be
				// relinked.
				if (p)
					p->next = e->next;
				else
					hash_table[index] = e->next;
				// p_key is not read after this point, so it may refer to the key stored inside the
				// entry being deleted.
				memdelete(e);
				elements--;
				if (elements == 0)
					erase_hash_table();
				else
					check_hash_table();
				return true;
			}
			p = e;
			e = e->next;
		}
		return false;
	}

	inline const TData &operator[](const TKey &p_key) const { return get(p_key); }
	// A missing key is inserted with a default value.
	inline TData &operator[](const TKey &p_key) {
		Element *e = nullptr;
		uint32_t hash = Hasher::hash(p_key);
		if (!hash_table)
			make_hash_table();
		else
			e = const_cast<Element *>(get_element(p_key, hash));
		if (!e) {
			e = create_element(p_key, hash);
			if (!e)
				return _dummy_w();
			// May relink the new entry into another bucket, but e keeps its address, so the
			// reference returned below stays valid.
			check_hash_table();
		}
		return e->pair.data;
	}

	// Iteration: next(nullptr) gives the first key, next(key) the one after
	// it, null after the last. The map must not change during iteration.
	const TKey *next(const TKey *p_key) const {
		if (!hash_table)
			return nullptr;
		if (!p_key) {
			for (int i = 0; i < (1 << hash_table_power); i++) {
				if (hash_table[i])
					return &hash_table[i]->pair.key;
			}
			return nullptr;
		}
		// Iteration keeps no state: each step looks the key up again to find its place, so p_key
		// must still point to a live key.
		const Element *e = get_element(*p_key);
		ERR_FAIL_COND_V(!e, nullptr); // not a key of this map
		if (e->next)
			return &e->next->pair.key;
		uint32_t index = e->hash & ((1 << hash_table_power) - 1);
		// The chain is finished, so continue with the first non-empty bucket after it.
		index++;
		for (int i = index; i < (1 << hash_table_power); i++) {
			if (hash_table[i])
				return &hash_table[i]->pair.key;
		}
		return nullptr;
	}

	inline unsigned int size() const { return elements; }
	inline bool empty() const { return elements == 0; }
	// Number of buckets (0 before the first insertion).
	inline int get_bucket_count() const { return hash_table ? (1 << hash_table_power) : 0; }

	void clear() {
		if (hash_table) {
			for (int i = 0; i < (1 << hash_table_power); i++) {
				while (hash_table[i]) {
					Element *e = hash_table[i];
					// The successor must be taken before the entry holding it is deleted.
					hash_table[i] = e->next;
					memdelete(e);
				}
			}
			memdelete_arr(hash_table);
		}
		hash_table = nullptr;
		hash_table_power = 0;
		elements = 0;
	}

	// Returns nothing, so assignments cannot be chained. The previous entries of this map are
	// deleted first.
	void operator=(const HashMap &p_table) { copy_from(p_table); }

	// Appends to p_keys without clearing it, in the same order as next().
	void get_key_list(List<TKey> *p_keys) const {
		if (!hash_table)
			return;
		for (int i = 0; i < (1 << hash_table_power); i++) {
			for (Element *e = hash_table[i]; e; e = e->next)
				p_keys->push_back(e->pair.key);
		}
	}

	// Fills p_pairs (room for size() entries) with pointers to the pairs.
	void get_key_value_ptr_array(const Pair **p_pairs) const {
		if (!hash_table)
			return;
		for (int i = 0; i < (1 << hash_table_power); i++) {
			for (Element *e = hash_table[i]; e; e = e->next)
				*p_pairs++ = &e->pair;
		}
	}

	HashMap() {}
	HashMap(const HashMap &p_table) { copy_from(p_table); }
	~HashMap() { clear(); }

private:
	static const TData &_dummy() {
		static TData d;
		return d;
	}
	static TData &_dummy_w() {
		static TData d;
		// One object serves all maps of this instantiation, so it is reset on each call to drop
		// what an earlier caller wrote.
		d = TData();
		return d;
	}
};

#endif
