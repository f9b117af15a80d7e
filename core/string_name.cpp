/*
 * Turns texts into shared records and hands out counted references to them. A constructor hashes
 * its text and goes through _intern, which reuses a live record found by _find_live or links a new
 * one at the head of its bucket; search stops after the lookup. Copies only raise the atomic
 * count, without the global lock, while changes to the bucket chains are made under it. setup()
 * has to run before names can be made, and it also fills the static names registered earlier;
 * cleanup() empties the table again. The lock is taken again by calls made while it is held, so it
 * has to be recursive.
 */
#include "core/string_name.h"

#include <string.h>

#include "core/global_lock.h"
#include "core/os/os.h"
#include "core/print_string.h"

// Bucket index of a record detached from the table by cleanup(): it is freed
// by its last release without touching the table.
static const uint32_t ORPHAN_IDX = 0xFFFFFFFFu;

StringName::_Data *StringName::_table[StringName::STRING_TABLE_LEN];
bool StringName::configured = false;

// Text comparison between a record and a query, without building Strings.
static bool _text_equals(const char *p_cname, const String &p_name, const char *p_query) {
	if (p_cname)
		return strcmp(p_cname, p_query) == 0;
	return p_name == p_query;
}

static bool _text_equals(const char *p_cname, const String &p_name, const String &p_query) {
	if (p_cname)
		return p_query == p_cname;
	return p_name == p_query;
}

// Has to agree with the String overload for the same text, or equal texts would land in two
// records and compare unequal.
static uint32_t _text_hash(const char *p_text) {
	return String::hash(p_text);
}

static uint32_t _text_hash(const String &p_text) {
	return p_text.hash();
}

static bool _text_empty(const char *p_text) {
	return !p_text || !p_text[0];
}

static bool _text_empty(const String &p_text) {
	return p_text.empty();
}

// Raises the count unless it already reached zero (a dying record).
static bool _try_ref(uint32_t *p_count) {
	uint32_t c = __atomic_load_n(p_count, __ATOMIC_ACQUIRE);
	// A failed exchange reloads c with the current count, so the zero test is repeated on every
	// turn and a dying record is never revived.
	while (c != 0) {
		if (__atomic_compare_exchange_n(p_count, &c, c + 1, true, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
			return true;
	}
	return false;
}

StaticStringName *StaticStringName::first = nullptr;

StaticStringName::StaticStringName(const char *p_text) :
		text(p_text) {
	_GLOBAL_LOCK_
	next = first;
	if (next)
		next->prev = this;
	first = this;
	// Before setup() the object is only linked into the list, and setup() interns its text later.
	if (StringName::configured)
		name = StringName(StaticCString::create(text));
}

StaticStringName::~StaticStringName() {
	_GLOBAL_LOCK_
	if (prev)
		prev->next = next;
	else
		first = next;
	if (next)
		next->prev = prev;
	// Released here, under the lock; the member's own destructor then finds nothing to release.
	name = StringName();
}

void StringName::setup() {
	// A second set-up without a cleanup() between is refused, since clearing the buckets would
	// lose the records in them.
	ERR_FAIL_COND(configured);
	_GLOBAL_LOCK_
	for (int i = 0; i < STRING_TABLE_LEN; i++)
		_table[i] = nullptr;
	// Set before the loop because the StringName constructor refuses to work while this is false.
	configured = true;
	for (StaticStringName *s = StaticStringName::first; s; s = s->next)
		s->name = StringName(StaticCString::create(s->text));
}

void StringName::cleanup() {
	_GLOBAL_LOCK_
	// The static names go first: they are the table's own, not leaks.
	for (StaticStringName *s = StaticStringName::first; s; s = s->next)
		s->name = StringName();
	int lost_strings = 0;
	bool verbose = OS::get_singleton() && OS::get_singleton()->is_stdout_verbose();
	for (int i = 0; i < STRING_TABLE_LEN; i++) {
		while (_table[i]) {
			_Data *d = _table[i];
			// Counts records, not references: a name held by three copies adds one.
			lost_strings++;
			if (verbose)
				print_line("Orphan StringName: " + d->get_name());
			_table[i] = d->next;
			// A leaked name keeps its record until its own release (if that
			// ever comes), so no StringName is left dangling.
			d->idx = ORPHAN_IDX;
			d->prev = nullptr;
			d->next = nullptr;
		}
	}
	if (verbose)
		print_line("StringName: " + itos(lost_strings) + " unclaimed string names at exit.");
	configured = false;
}

int StringName::get_name_count() {
	_GLOBAL_LOCK_
	int count = 0;
	if (!configured)
		return 0;
	for (int i = 0; i < STRING_TABLE_LEN; i++) {
		for (_Data *d = _table[i]; d; d = d->next)
			count++;
	}
	return count;
}

void StringName::unref() {
	if (!_data)
		return;
	_Data *d = _data;
	_data = nullptr;
	// Only the release that brings the count to zero goes on to unlink and free the record. Until
	// it gets the lock the record is still in its chain, where _try_ref makes lookups skip it.
	if (__atomic_sub_fetch(&d->refcount, 1, __ATOMIC_ACQ_REL) != 0)
		return;
	_GLOBAL_LOCK_
	if (d->idx != ORPHAN_IDX) {
		// A new record for the same text may have been put in front of this one while it was
		// dying, so prev is read only now, under the lock.
		if (d->prev) {
			d->prev->next = d->next;
		} else {
			if (_table[d->idx] != d) {
				ERR_PRINT("BUG!");
			} else {
				_table[d->idx] = d->next;
			}
		}
		if (d->next)
			d->next->prev = d->prev;
	}
	memdelete(d);
}

template <class T>
StringName::_Data *StringName::_find_live(const T &p_text, uint32_t p_hash) {
	// The low 12 bits pick the bucket: hashes 904 and 5000 both give 904, so the full hash is
	// compared before the text.
	uint32_t idx = p_hash & STRING_TABLE_MASK;
	for (_Data *d = _table[idx]; d; d = d->next) {
		// The reference is tried last, so only a matching record is counted. The caller must hold
		// the lock and owns the reference returned.
		if (d->hash == p_hash && _text_equals(d->cname, d->name, p_text) && _try_ref(&d->refcount))
			return d;
	}
	return nullptr;
}

template <class T>
void StringName::_intern(const T &p_text, uint32_t p_hash, bool p_static) {
	_GLOBAL_LOCK_
	_Data *d = _find_live(p_text, p_hash);
	if (d) {
		// The reference taken by _find_live passes to this name. The record keeps the text form it
		// was created with, even if p_static differs.
		_data = d;
		return;
	}
	d = memnew(_Data);
	ERR_FAIL_COND(!d);
	d->refcount = 1;
	d->cname = nullptr;
	d->hash = p_hash;
	d->idx = p_hash & STRING_TABLE_MASK;
	d->prev = nullptr;
	d->next = _table[d->idx];
	if (d->next)
		d->next->prev = d;
	_table[d->idx] = d;
	_data = d;
	_set_text(d, p_text, p_static);
}

void StringName::_set_text(_Data *p_data, const char *p_text, bool p_static) {
	if (p_static)
		p_data->cname = p_text;
	else
		p_data->name = p_text;
}

void StringName::_set_text(_Data *p_data, const String &p_text, bool p_static) {
	p_data->name = p_text;
}

StringName::StringName(const StringName &p_name) {
	if (p_name._data && _try_ref(&p_name._data->refcount))
		_data = p_name._data;
}

StringName &StringName::operator=(const StringName &p_name) {
	// Assigning a name to itself must stop here, because unref() would clear the very _data that
	// is copied next.
	if (this == &p_name || _data == p_name._data)
		return *this;
	unref();
	if (p_name._data && _try_ref(&p_name._data->refcount))
		_data = p_name._data;
	return *this;
}

StringName::StringName(const char *p_name) {
	ERR_FAIL_COND(!configured);
	if (_text_empty(p_name))
		return;
	_intern(p_name, _text_hash(p_name), false);
}

StringName::StringName(const StaticCString &p_static_string) {
	ERR_FAIL_COND(!configured);
	if (_text_empty(p_static_string.ptr))
		return;
	_intern(p_static_string.ptr, _text_hash(p_static_string.ptr), true);
}

StringName::StringName(const String &p_name) {
	ERR_FAIL_COND(!configured);
	if (_text_empty(p_name))
		return;
	_intern(p_name, _text_hash(p_name), false);
}

StringName::operator String() const {
	if (!_data)
		return String();
	return _data->get_name();
}

bool StringName::operator==(const String &p_name) const {
	if (!_data)
		return p_name.empty();
	return _text_equals(_data->cname, _data->name, p_name);
}

bool StringName::operator==(const char *p_name) const {
	if (!_data)
		return _text_empty(p_name);
	// A null query equals only the empty name, and strcmp must not be given null.
	if (!p_name)
		return false;
	return _text_equals(_data->cname, _data->name, p_name);
}

StringName StringName::search(const char *p_name) {
	if (_text_empty(p_name))
		return StringName();
	return search(String(p_name));
}

StringName StringName::search(const CharType *p_name) {
	if (!p_name || !p_name[0])
		return StringName();
	return search(String(p_name));
}

StringName StringName::search(const String &p_name) {
	ERR_FAIL_COND_V(!configured, StringName());
	if (p_name.empty())
		return StringName();
	// Held until the reference is taken, so the record cannot be unlinked and freed during the
	// scan.
	_GLOBAL_LOCK_
	_Data *d = _find_live(p_name, p_name.hash());
	StringName sn;
	sn._data = d; // the reference taken by _find_live
	return sn;
}
