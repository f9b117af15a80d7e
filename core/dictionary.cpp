#include "core/dictionary.h"

#include "core/list.h"
#include "core/os/memory.h"
#include "core/variant.h"
#include "core/variant_internal.h"

#include <string.h>

namespace {

// An entry of the map. A bucket's chain is a list linked from its head
// through `next`; each entry keeps its key's hash so a lookup compares
// hashes before keys.
struct DictEntry {
	Variant key;
	Variant value;
	DictEntry *next;
	uint32_t hash;
};

// Entries live in blocks that never move, so references to values stay
// valid while the map grows, shrinks or loses other entries. A block holds
// `capacity` entries of which the first `used` have been handed out; erased
// entries wait on a free list for the next insertion.
struct DictBlock {
	DictBlock *next;
	uint32_t capacity;
	uint32_t used;

	_FORCE_INLINE_ DictEntry *entries() { return (DictEntry *)(void *)(this + 1); }
};

static_assert(sizeof(DictBlock) % 16 == 0, "entries keep the block's alignment");

enum {
	MIN_POWER = 3, // 8 buckets
	RELATIONSHIP = 8, // entries per bucket before growing
	MIN_BLOCK = 8, // entries in the first block made without a reserve
};

_FORCE_INLINE_ bool _key_equal(const Variant &a, const Variant &b) {
	if (a.get_type() != b.get_type())
		return false;
	switch (a.get_type()) {
		case Variant::INT:
			return VariantAccess::as_int(a) == VariantAccess::as_int(b);
		case Variant::STRING:
			return VariantAccess::get<String>(a) == VariantAccess::get<String>(b);
		default:
			return a == b;
	}
}

// Variant::hash, with the common key types inline.
_FORCE_INLINE_ uint32_t _key_hash(const Variant &p_key) {
	switch (p_key.get_type()) {
		case Variant::INT:
			return (uint32_t)VariantAccess::as_int(p_key);
		case Variant::STRING:
			return VariantAccess::get<String>(p_key).hash();
		default:
			return p_key.hash();
	}
}

// Moves a value into a freshly built (NIL) Variant and leaves the source
// NIL. Every payload is plain bits or pointers to its own storage (nothing
// points back into the Variant), so the bits can change place as they are.
_FORCE_INLINE_ void _relocate(Variant &r_dst, Variant &r_src) {
	memcpy((void *)&r_dst, (const void *)&r_src, sizeof(Variant));
	new (&r_src) Variant();
}

// Destroys a value whose storage is about to be freed; texts, the most
// common keys and values, are released here instead of through the general
// destructor's dispatch.
_FORCE_INLINE_ void _release(Variant &p_value) {
	if (p_value.get_type() == Variant::STRING)
		VariantAccess::get<String>(p_value).~String();
	else
		p_value.~Variant();
}

} // namespace

struct DictionaryPrivate {
	uint32_t refcount; // atomic: handles travel between threads in deferred calls
	bool shared;
	int power; // 2^power buckets
	int count;
	DictEntry **buckets; // null until the first insertion; small_table while power is MIN_POWER
	DictBlock *blocks; // newest first
	DictEntry *free_list; // erased entries, linked through next
	uint32_t spare; // entries that can be handed out without a new block
	bool has_inline_block;
	DictEntry *small_table[1 << MIN_POWER];

	_FORCE_INLINE_ uint32_t mask() const { return (1u << power) - 1; }

	DictEntry *find(const Variant &p_key, uint32_t p_hash) const {
		if (!buckets)
			return nullptr;
		for (DictEntry *e = buckets[p_hash & mask()]; e; e = e->next) {
			if (e->hash == p_hash && _key_equal(e->key, p_key))
				return e;
		}
		return nullptr;
	}

	DictEntry **alloc_table(int p_power) {
		uint32_t size = 1u << p_power;
		DictEntry **t = p_power == MIN_POWER ? small_table : (DictEntry **)memalloc(sizeof(DictEntry *) * size);
		ERR_FAIL_COND_V(!t, nullptr);
		for (uint32_t i = 0; i < size; i++)
			t[i] = nullptr;
		return t;
	}

	void free_table(DictEntry **p_table) {
		if (p_table && p_table != small_table)
			memfree(p_table);
	}

	// Room for p_count more entries in one new block.
	bool add_block(uint32_t p_count) {
		uint64_t bytes = sizeof(DictBlock) + (uint64_t)sizeof(DictEntry) * p_count;
		ERR_FAIL_COND_V(bytes > 0x7FFFFFFF, false);
		DictBlock *b = (DictBlock *)memalloc((size_t)bytes);
		ERR_FAIL_COND_V(!b, false);
		b->next = blocks;
		b->capacity = p_count;
		b->used = 0;
		blocks = b;
		spare += p_count;
		// what was left in the previous block goes to the free list (it is
		// counted in spare already)
		if (b->next) {
			DictBlock *prev = b->next;
			while (prev->used < prev->capacity) {
				DictEntry *e = prev->entries() + prev->used++;
				new (&e->key) Variant();
				new (&e->value) Variant();
				e->next = free_list;
				free_list = e;
			}
		}
		return true;
	}

	// An entry with NIL key and value; its chain link and hash are unset.
	DictEntry *alloc_entry() {
		DictEntry *e;
		const bool from_free_list = free_list != nullptr;
		if (from_free_list) {
			e = free_list;
			free_list = e->next;
		} else {
			if (!blocks || blocks->used == blocks->capacity) {
				// each new block doubles the storage
				uint32_t n = (uint32_t)count < (uint32_t)MIN_BLOCK ? (uint32_t)MIN_BLOCK : (uint32_t)count;
				if (!add_block(n))
					return nullptr;
			}
			e = blocks->entries() + blocks->used++;
		}
		spare--;
		if (!from_free_list) {
			new (&e->key) Variant();
			new (&e->value) Variant();
		}
		return e;
	}

	// An erased entry keeps NIL values (so that the blocks can be walked
	// from end to end when the map is cleared).
	void free_entry(DictEntry *e) {
		e->key = Variant();
		e->value = Variant();
		e->next = free_list;
		free_list = e;
		spare++;
	}

	// The block made together with this one, when it was made with room
	// for entries (it is never freed on its own).
	_FORCE_INLINE_ DictBlock *inline_block() { return (DictBlock *)(void *)(this + 1); }

	void free_blocks() {
		DictBlock *b = blocks;
		DictBlock *own = nullptr;
		while (b) {
			DictBlock *n = b->next;
			if (has_inline_block && b == inline_block())
				own = b;
			else
				memfree(b);
			b = n;
		}
		blocks = nullptr;
		free_list = nullptr;
		spare = 0;
		if (own) {
			// the block that came with the map stays for the next entries
			own->next = nullptr;
			own->used = 0;
			blocks = own;
			spare = own->capacity;
		}
	}

	bool reserve(uint32_t p_count) {
		if (p_count <= (uint32_t)count + spare)
			return true;
		return add_block(p_count - (uint32_t)count - spare);
	}

	// Moves every entry into a table of 2^p_power buckets: old buckets in
	// index order, each chain from its head, each entry to the head of its
	// new chain.
	void relink(int p_power) {
		DictEntry *old_small[1 << MIN_POWER];
		DictEntry **old = buckets;
		uint32_t old_size = 1u << power;
		if (old == small_table) {
			// the new table may be the small one too (never in practice: the
			// power always changes), so keep a copy of the old heads
			memcpy(old_small, small_table, sizeof(old_small));
			old = old_small;
		}
		DictEntry **nb = alloc_table(p_power);
		if (!nb) {
			if (old == old_small)
				memcpy(small_table, old_small, sizeof(old_small));
			return; // out of memory: keep the old table
		}
		uint32_t new_mask = (1u << p_power) - 1;
		for (uint32_t i = 0; i < old_size; i++) {
			DictEntry *e = old[i];
			while (e) {
				DictEntry *n = e->next;
				DictEntry *&head = nb[e->hash & new_mask];
				e->next = head;
				head = e;
				e = n;
			}
		}
		if (old != old_small)
			free_table(old);
		buckets = nb;
		power = p_power;
	}

	void check_grow() {
		if ((uint64_t)count <= (uint64_t)RELATIONSHIP << power)
			return;
		int p = power + 1;
		while ((uint64_t)count > (uint64_t)RELATIONSHIP << p)
			p++;
		relink(p);
	}

	void check_shrink() {
		if (power < MIN_POWER + 1 || (uint64_t)count >= (uint64_t)RELATIONSHIP << (power - 1))
			return;
		int p = power - 1;
		while (p > MIN_POWER && (uint64_t)count < (uint64_t)RELATIONSHIP << (p - 1))
			p--;
		relink(p);
	}

	bool ensure_table() {
		if (buckets)
			return true;
		buckets = alloc_table(MIN_POWER);
		power = MIN_POWER;
		return buckets != nullptr;
	}

	// A new entry for a key known to be missing, at the head of its chain;
	// its key is left NIL for the caller to fill.
	DictEntry *insert_blank(uint32_t p_hash) {
		if (!ensure_table())
			return nullptr;
		DictEntry *e = alloc_entry();
		if (__builtin_expect(!e, 0)) {
			// out of memory (the check stays off the path of every insertion)
			_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition ' !e ' is true. returned: nullptr");
			return nullptr;
		}
		e->hash = p_hash;
		DictEntry *&head = buckets[p_hash & mask()];
		e->next = head;
		head = e;
		count++;
		check_grow();
		return e;
	}

	bool erase(const Variant &p_key) {
		if (!buckets)
			return false;
		uint32_t h = _key_hash(p_key);
		DictEntry **link = &buckets[h & mask()];
		for (DictEntry *e = *link; e; link = &e->next, e = e->next) {
			if (e->hash == h && _key_equal(e->key, p_key)) {
				*link = e->next;
				count--;
				free_entry(e);
				if (count == 0)
					free_blocks(); // nothing left to keep storage for
				check_shrink();
				return true;
			}
		}
		return false;
	}

	void clear() {
		if (buckets)
			free_table(buckets);
		// every entry handed out, live or erased (NIL), block by block
		for (DictBlock *b = blocks; b; b = b->next) {
			DictEntry *e = b->entries();
			for (uint32_t i = 0; i < b->used; i++) {
				_release(e[i].key);
				_release(e[i].value);
			}
		}
		free_blocks();
		buckets = nullptr;
		power = MIN_POWER;
		count = 0;
	}

	// Iteration: buckets in index order, each chain from its head.
	DictEntry *first_from(uint32_t p_bucket) const {
		if (!buckets)
			return nullptr;
		uint32_t size = 1u << power;
		for (uint32_t i = p_bucket; i < size; i++) {
			if (buckets[i])
				return buckets[i];
		}
		return nullptr;
	}

	_FORCE_INLINE_ DictEntry *after(const DictEntry *e) const {
		return e->next ? e->next : first_from((e->hash & mask()) + 1);
	}

	// A private copy with the same buckets and chains in the same order.
	void copy_from(const DictionaryPrivate *p_src) {
		clear();
		if (!p_src->buckets)
			return;
		if (!reserve((uint32_t)p_src->count))
			return;
		buckets = alloc_table(p_src->power);
		ERR_FAIL_COND(!buckets);
		power = p_src->power;
		uint32_t size = 1u << power;
		for (uint32_t i = 0; i < size; i++) {
			DictEntry **tail = &buckets[i];
			for (const DictEntry *s = p_src->buckets[i]; s; s = s->next) {
				DictEntry *e = alloc_entry();
				ERR_FAIL_COND(!e);
				e->key = s->key;
				e->value = s->value;
				e->hash = s->hash;
				e->next = nullptr;
				*tail = e;
				tail = &e->next;
				count++;
			}
		}
	}
};

static_assert(sizeof(DictionaryPrivate) % 16 == 0, "a block made with the map keeps its alignment");

// A map's own block; with p_room, room for that many entries comes in the
// same allocation.
static DictionaryPrivate *_new_dictionary_block(bool p_shared, uint32_t p_room = 0) {
	size_t bytes = sizeof(DictionaryPrivate);
	if (p_room)
		bytes += sizeof(DictBlock) + sizeof(DictEntry) * (size_t)p_room;
	DictionaryPrivate *p = (DictionaryPrivate *)memalloc(bytes);
	if (!p && p_room) {
		p_room = 0; // the room is only a hint
		bytes = sizeof(DictionaryPrivate);
		p = (DictionaryPrivate *)memalloc(bytes);
	}
	CRASH_COND(!p);
	p->refcount = 1;
	p->shared = p_shared;
	p->power = MIN_POWER;
	p->count = 0;
	p->buckets = nullptr;
	p->blocks = nullptr;
	p->free_list = nullptr;
	p->spare = 0;
	p->has_inline_block = p_room != 0;
	if (p_room) {
		DictBlock *b = p->inline_block();
		b->next = nullptr;
		b->capacity = p_room;
		b->used = 0;
		p->blocks = b;
		p->spare = p_room;
	}
	return p;
}

void Dictionary::_ref(const Dictionary &p_from) const {
	if (p_from._p == _p)
		return;
	__atomic_add_fetch(&p_from._p->refcount, 1, __ATOMIC_ACQ_REL);
	_unref();
	_p = p_from._p;
}

void Dictionary::_unref() const {
	if (!_p)
		return;
	// the last handle frees without a locked instruction: no other handle
	// exists that could take a reference meanwhile
	if (__atomic_load_n(&_p->refcount, __ATOMIC_ACQUIRE) == 1 || __atomic_sub_fetch(&_p->refcount, 1, __ATOMIC_ACQ_REL) == 0) {
		_p->clear();
		memfree(_p);
	}
	_p = nullptr;
}

void Dictionary::_copy_on_write() const {
	if (_p->shared || __atomic_load_n(&_p->refcount, __ATOMIC_ACQUIRE) == 1)
		return;
	// the private copy gets its entries' room in its own allocation
	DictionaryPrivate *p = _new_dictionary_block(false, (uint32_t)MIN(_p->count, 1 << 16));
	p->copy_from(_p);
	_unref();
	_p = p;
}

static Variant &_oom_sink() {
	static Variant oom_sink;
	oom_sink = Variant();
	return oom_sink;
}

Variant &Dictionary::operator[](const Variant &p_key) {
	_copy_on_write();
	uint32_t h = _key_hash(p_key);
	DictEntry *e = _p->find(p_key, h);
	if (!e) {
		e = _p->insert_blank(h);
		if (!e)
			return _oom_sink();
		e->key = p_key;
	}
	return e->value;
}

Variant &Dictionary::take_key(Variant &r_key) {
	return take_key(r_key, _key_hash(r_key));
}

Variant &Dictionary::take_key(Variant &r_key, uint32_t p_hash) {
	_copy_on_write();
	const uint32_t h = p_hash;
	DictEntry *e = _p->find(r_key, h);
	if (e) {
		r_key = Variant();
		return e->value;
	}
	e = _p->insert_blank(h);
	if (!e) {
		r_key = Variant();
		return _oom_sink();
	}
	_relocate(e->key, r_key);
	return e->value;
}

void Dictionary::reserve(int p_count) {
	if (p_count <= _p->count)
		return;
	_copy_on_write();
	_p->reserve((uint32_t)p_count);
}

const Variant &Dictionary::operator[](const Variant &p_key) const {
	static const Variant nil;
	const DictEntry *e = _p->find(p_key, _key_hash(p_key));
	return e ? e->value : nil;
}

const Variant *Dictionary::getptr(const Variant &p_key) const {
	const DictEntry *e = _p->find(p_key, _key_hash(p_key));
	return e ? &e->value : nullptr;
}

Variant *Dictionary::getptr(const Variant &p_key) {
	uint32_t h = _key_hash(p_key);
	if (!_p->find(p_key, h))
		return nullptr;
	_copy_on_write();
	DictEntry *e = _p->find(p_key, h);
	return e ? &e->value : nullptr;
}

Variant Dictionary::get_valid(const Variant &p_key) const {
	const Variant *v = getptr(p_key);
	return v ? *v : Variant();
}

int Dictionary::size() const {
	return _p->count;
}

bool Dictionary::empty() const {
	return _p->count == 0;
}

void Dictionary::clear() {
	_copy_on_write();
	_p->clear();
}

bool Dictionary::is_shared() const {
	return _p->shared;
}

bool Dictionary::has(const Variant &p_key) const {
	return _p->find(p_key, _key_hash(p_key)) != nullptr;
}

bool Dictionary::has_all(const Array &p_keys) const {
	for (int i = 0; i < p_keys.size(); i++) {
		if (!has(p_keys[i]))
			return false;
	}
	return true;
}

void Dictionary::erase(const Variant &p_key) {
	erase_checked(p_key);
}

bool Dictionary::erase_checked(const Variant &p_key) {
	if (!has(p_key))
		return false;
	_copy_on_write();
	return _p->erase(p_key);
}

bool Dictionary::operator==(const Dictionary &p_dictionary) const {
	return _p == p_dictionary._p;
}

uint32_t Dictionary::hash() const {
	Variant::RecursionGuard guard;
	ERR_FAIL_COND_V(guard.exceeded(), 0);
	uint32_t h = 177593; // 5381 * 33 + DICTIONARY
	for (const DictEntry *e = _p->first_from(0); e; e = _p->after(e)) {
		h = hash_djb2_one_32(e->key.hash(), h);
		h = hash_djb2_one_32(e->value.hash(), h);
	}
	return h;
}

void Dictionary::operator=(const Dictionary &p_dictionary) {
	_ref(p_dictionary);
}

const Variant *Dictionary::next(const Variant *p_key) const {
	const DictEntry *e;
	if (!p_key) {
		e = _p->first_from(0);
	} else {
		e = _p->find(*p_key, _key_hash(*p_key));
		if (e)
			e = _p->after(e);
	}
	return e ? &e->key : nullptr;
}

bool Dictionary::next_entry(uint64_t &r_pos, const Variant *&r_key, const Variant *&r_value) const {
	// the position is the bucket in the high word and the place in its
	// chain + 1 in the low word (0 before the first entry)
	const DictEntry *e;
	uint32_t b;
	uint32_t place;
	if (r_pos == 0) {
		e = _p->first_from(0);
		place = 0;
	} else {
		b = (uint32_t)(r_pos >> 32);
		place = (uint32_t)r_pos - 1;
		if (!_p->buckets || b > _p->mask() || place == 0xFFFFFFFFu)
			return false; // not a position of this map
		e = _p->buckets[b];
		for (uint32_t i = 0; e && i < place; i++)
			e = e->next;
		if (!e)
			return false;
		if (e->next) {
			e = e->next;
			place++;
		} else {
			e = _p->first_from(b + 1);
			place = 0;
		}
	}
	if (!e)
		return false;
	r_key = &e->key;
	r_value = &e->value;
	r_pos = ((uint64_t)(e->hash & _p->mask()) << 32) | (uint64_t)(place + 1);
	return true;
}

bool Dictionary::visit(bool (*p_visit)(void *p_user, const Variant &p_key, const Variant &p_value), void *p_user) const {
	const DictionaryPrivate *p = _p;
	if (!p->buckets)
		return true;
	DictEntry *const *bucket = p->buckets;
	DictEntry *const *const end = bucket + (1u << p->power);
	for (; bucket != end; bucket++) {
		for (const DictEntry *e = *bucket; e; e = e->next) {
			if (!p_visit(p_user, e->key, e->value))
				return false;
		}
	}
	return true;
}

void Dictionary::get_key_list(List<Variant> *p_keys) const {
	for (const DictEntry *e = _p->first_from(0); e; e = _p->after(e))
		p_keys->push_back(e->key);
}

Array Dictionary::keys() const {
	Array a;
	a.resize(_p->count);
	int i = 0;
	for (const DictEntry *e = _p->first_from(0); e; e = _p->after(e))
		a[i++] = e->key;
	return a;
}

Array Dictionary::values() const {
	Array a;
	a.resize(_p->count);
	int i = 0;
	for (const DictEntry *e = _p->first_from(0); e; e = _p->after(e))
		a[i++] = e->value;
	return a;
}

Dictionary Dictionary::copy() const {
	Dictionary d(_p->shared, _p->count);
	d._p->copy_from(_p);
	return d;
}

Dictionary::Dictionary(const Dictionary &p_from) {
	_p = nullptr;
	_ref(p_from);
}

Dictionary::Dictionary(bool p_shared) {
	_p = _new_dictionary_block(p_shared);
}

Dictionary::Dictionary(bool p_shared, int p_reserve) {
	// the room is capped: it is a hint, and a bigger map grows past it
	uint32_t room = p_reserve <= 0 ? 0 : (uint32_t)MIN(p_reserve, 1 << 16);
	_p = _new_dictionary_block(p_shared, room);
}

Dictionary::~Dictionary() {
	_unref();
}

// ---------------------------------------------------------------- JSON

namespace {

void json_write(const Variant &p_v, String &r_out);

void json_write_string(const String &p_s, String &r_out) {
	r_out += "\"";
	r_out += p_s.json_escape();
	r_out += "\"";
}

void json_write(const Variant &p_v, String &r_out) {
	Variant::RecursionGuard guard;
	if (guard.exceeded()) {
		ERR_PRINT("Nesting too deep (a container that holds itself?)");
		r_out += "null";
		return;
	}
	switch (p_v.get_type()) {
		case Variant::NIL:
			r_out += "null";
			break;
		case Variant::BOOL:
			r_out += p_v.operator bool() ? "true" : "false";
			break;
		case Variant::INT:
			r_out += itos(p_v.operator int());
			break;
		case Variant::REAL: {
			double d = p_v.operator double();
			if (d != d || d - d != 0.0) // NaN and infinities have no JSON form
				r_out += "null";
			else
				r_out += String::num(d);
		} break;
		case Variant::DICTIONARY: {
			Dictionary d = p_v;
			r_out += "{";
			bool first = true;
			for (const Variant *k = d.next(nullptr); k; k = d.next(k)) {
				if (!first)
					r_out += ", ";
				first = false;
				json_write_string(k->operator String(), r_out);
				r_out += ":";
				json_write(d[*k], r_out);
			}
			r_out += "}";
		} break;
		case Variant::ARRAY:
		case Variant::RAW_ARRAY:
		case Variant::INT_ARRAY:
		case Variant::REAL_ARRAY:
		case Variant::STRING_ARRAY:
		case Variant::VECTOR2_ARRAY:
		case Variant::VECTOR3_ARRAY:
		case Variant::COLOR_ARRAY: {
			Array a = p_v;
			r_out += "[";
			for (int i = 0; i < a.size(); i++) {
				if (i > 0)
					r_out += ", ";
				json_write(a[i], r_out);
			}
			r_out += "]";
		} break;
		default:
			json_write_string(p_v.operator String(), r_out);
			break;
	}
}

struct JSONReader {
	const CharType *s;
	int len;
	int pos;

	void skip_ws() {
		while (pos < len && (s[pos] == ' ' || s[pos] == '\t' || s[pos] == '\n' || s[pos] == '\r'))
			pos++;
	}

	bool literal(const char *p_word) {
		int i = 0;
		while (p_word[i]) {
			if (pos + i >= len || s[pos + i] != (CharType)p_word[i])
				return false;
			i++;
		}
		pos += i;
		return true;
	}

	static int hexval(CharType c) {
		if (c >= '0' && c <= '9')
			return c - '0';
		if (c >= 'a' && c <= 'f')
			return c - 'a' + 10;
		if (c >= 'A' && c <= 'F')
			return c - 'A' + 10;
		return -1;
	}

	bool read_hex4(uint32_t &r_val) {
		if (pos + 4 > len)
			return false;
		r_val = 0;
		for (int i = 0; i < 4; i++) {
			int h = hexval(s[pos + i]);
			if (h < 0)
				return false;
			r_val = (r_val << 4) | (uint32_t)h;
		}
		pos += 4;
		return true;
	}

	Error read_string(String &r_str) {
		// s[pos] is the opening quote
		pos++;
		r_str = String();
		while (true) {
			if (pos >= len)
				return ERR_PARSE_ERROR;
			CharType c = s[pos++];
			if (c == '"')
				return OK;
			if (c != '\\') {
				r_str += c;
				continue;
			}
			if (pos >= len)
				return ERR_PARSE_ERROR;
			CharType e = s[pos++];
			switch (e) {
				case '"':
				case '\\':
				case '/':
					r_str += e;
					break;
				case 'b':
					r_str += (CharType)'\b';
					break;
				case 'f':
					r_str += (CharType)'\f';
					break;
				case 'n':
					r_str += (CharType)'\n';
					break;
				case 'r':
					r_str += (CharType)'\r';
					break;
				case 't':
					r_str += (CharType)'\t';
					break;
				case 'u': {
					uint32_t cp;
					if (!read_hex4(cp))
						return ERR_PARSE_ERROR;
					if (cp >= 0xD800 && cp <= 0xDBFF) {
						// a surrogate pair names a character above U+FFFF,
						// which a String cannot hold: it becomes a space
						uint32_t lo;
						if (pos + 1 < len && s[pos] == '\\' && s[pos + 1] == 'u') {
							pos += 2;
							if (!read_hex4(lo))
								return ERR_PARSE_ERROR;
						}
						cp = ' ';
					} else if (cp >= 0xDC00 && cp <= 0xDFFF) {
						cp = ' ';
					}
					r_str += (CharType)cp;
				} break;
				default:
					return ERR_PARSE_ERROR;
			}
		}
	}

	Error read_number(Variant &r_value) {
		int start = pos;
		bool is_real = false;
		if (pos < len && s[pos] == '-')
			pos++;
		if (pos >= len || !(s[pos] >= '0' && s[pos] <= '9'))
			return ERR_PARSE_ERROR;
		while (pos < len && s[pos] >= '0' && s[pos] <= '9')
			pos++;
		if (pos < len && s[pos] == '.') {
			is_real = true;
			pos++;
			if (pos >= len || !(s[pos] >= '0' && s[pos] <= '9'))
				return ERR_PARSE_ERROR;
			while (pos < len && s[pos] >= '0' && s[pos] <= '9')
				pos++;
		}
		if (pos < len && (s[pos] == 'e' || s[pos] == 'E')) {
			is_real = true;
			pos++;
			if (pos < len && (s[pos] == '+' || s[pos] == '-'))
				pos++;
			if (pos >= len || !(s[pos] >= '0' && s[pos] <= '9'))
				return ERR_PARSE_ERROR;
			while (pos < len && s[pos] >= '0' && s[pos] <= '9')
				pos++;
		}
		String text(s + start, pos - start);
		if (!is_real) {
			int64_t v = text.to_int64();
			if (pos - start <= 11 && v >= INT32_MIN && v <= INT32_MAX) {
				r_value = (int)v;
				return OK;
			}
		}
		r_value = text.to_double();
		return OK;
	}

	Error read_value(Variant &r_value) {
		Variant::RecursionGuard guard;
		if (guard.exceeded())
			return ERR_PARSE_ERROR;
		skip_ws();
		if (pos >= len)
			return ERR_PARSE_ERROR;
		CharType c = s[pos];
		if (c == '{') {
			Dictionary d;
			Error err = read_object(d);
			if (err != OK)
				return err;
			r_value = d;
			return OK;
		}
		if (c == '[') {
			pos++;
			Array a;
			skip_ws();
			if (pos < len && s[pos] == ']') {
				pos++;
				r_value = a;
				return OK;
			}
			while (true) {
				Variant v;
				Error err = read_value(v);
				if (err != OK)
					return err;
				a.push_back(v);
				skip_ws();
				if (pos >= len)
					return ERR_PARSE_ERROR;
				if (s[pos] == ',') {
					pos++;
					continue;
				}
				if (s[pos] == ']') {
					pos++;
					r_value = a;
					return OK;
				}
				return ERR_PARSE_ERROR;
			}
		}
		if (c == '"') {
			String str;
			Error err = read_string(str);
			if (err != OK)
				return err;
			r_value = str;
			return OK;
		}
		if (literal("true")) {
			r_value = true;
			return OK;
		}
		if (literal("false")) {
			r_value = false;
			return OK;
		}
		if (literal("null")) {
			r_value = Variant();
			return OK;
		}
		return read_number(r_value);
	}

	// s[pos] is '{'
	Error read_object(Dictionary &r_dict) {
		pos++;
		skip_ws();
		if (pos < len && s[pos] == '}') {
			pos++;
			return OK;
		}
		while (true) {
			skip_ws();
			if (pos >= len || s[pos] != '"')
				return ERR_PARSE_ERROR;
			String key;
			Error err = read_string(key);
			if (err != OK)
				return err;
			skip_ws();
			if (pos >= len || s[pos] != ':')
				return ERR_PARSE_ERROR;
			pos++;
			Variant v;
			err = read_value(v);
			if (err != OK)
				return err;
			r_dict[key] = v;
			skip_ws();
			if (pos >= len)
				return ERR_PARSE_ERROR;
			if (s[pos] == ',') {
				pos++;
				continue;
			}
			if (s[pos] == '}') {
				pos++;
				return OK;
			}
			return ERR_PARSE_ERROR;
		}
	}
};

Error parse_json_object(const String &p_json, Dictionary &r_dict) {
	JSONReader r;
	r.s = p_json.c_str();
	r.len = p_json.length();
	r.pos = 0;
	r.skip_ws();
	if (r.pos >= r.len)
		return OK; // an empty text holds nothing
	if (r.s[r.pos] != '{')
		return ERR_PARSE_ERROR;
	Error err = r.read_object(r_dict);
	if (err != OK)
		return err;
	r.skip_ws();
	return r.pos == r.len ? OK : ERR_PARSE_ERROR;
}

} // namespace

Error Dictionary::parse_json(const String &p_json) {
	// Parse into a fresh map so that a bad text leaves this one untouched.
	Dictionary parsed;
	Error err = parse_json_object(p_json, parsed);
	ERR_FAIL_COND_V(err!=OK, err);
	for (const Variant *k = parsed.next(nullptr); k; k = parsed.next(k))
		operator[](*k) = parsed[*k];
	return OK;
}

String Dictionary::to_json() const {
	String out;
	json_write(Variant(*this), out);
	return out;
}
