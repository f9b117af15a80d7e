#ifndef VX_STRING_NAME_H
#define VX_STRING_NAME_H

#include "core/ustring.h"

// Text known at compile time, referenced by a StringName without a copy.
struct StaticCString {
	const char *ptr;
	static StaticCString create(const char *p_ptr) {
		StaticCString scs;
		scs.ptr = p_ptr;
		return scs;
	}
};

// An interned, immutable name. Equal texts share one reference-counted
// record in a 4096-bucket table; comparison, ordering and hashing are by
// record (one pointer comparison, a precomputed hash).
class StringName {
	enum {
		STRING_TABLE_BITS = 12,
		STRING_TABLE_LEN = 1 << STRING_TABLE_BITS,
		STRING_TABLE_MASK = STRING_TABLE_LEN - 1
	};

	struct _Data {
		uint32_t refcount; // atomic
		const char *cname; // static text, or null when name holds the text
		String name;
		uint32_t idx;
		uint32_t hash;
		_Data *prev;
		_Data *next;
		String get_name() const { return cname ? String(cname) : name; }
	};

	friend class StaticStringName;

	static _Data *_table[STRING_TABLE_LEN];
	static bool configured;

	_Data *_data = nullptr;

	void unref();
	template <class T>
	void _intern(const T &p_text, uint32_t p_hash, bool p_static);
	static void _set_text(_Data *p_data, const char *p_text, bool p_static);
	static void _set_text(_Data *p_data, const String &p_text, bool p_static);
	template <class T>
	static _Data *_find_live(const T &p_text, uint32_t p_hash);

public:
	StringName() {}
	StringName(const StringName &p_name);
	StringName(const char *p_name);
	StringName(const StaticCString &p_static_string);
	StringName(const String &p_name);
	~StringName() { unref(); }
	StringName &operator=(const StringName &p_name);

	operator String() const;
	bool operator==(const StringName &p_name) const { return _data == p_name._data; }
	bool operator!=(const StringName &p_name) const { return _data != p_name._data; }
	bool operator<(const StringName &p_name) const { return _data < p_name._data; }
	bool operator==(const String &p_name) const;
	bool operator!=(const String &p_name) const { return !(*this == p_name); }
	bool operator==(const char *p_name) const;
	bool operator!=(const char *p_name) const { return !(*this == p_name); }

	_ALWAYS_INLINE_ uint32_t hash() const { return _data ? _data->hash : 0; }
	_ALWAYS_INLINE_ bool empty() const { return _data == nullptr; }
	const void *data_unique_pointer() const { return (const void *)_data; }

	// The existing name for a text, or the empty name; never creates one.
	static StringName search(const char *p_name);
	static StringName search(const CharType *p_name);
	static StringName search(const String &p_name);

	// Set-up interns every static name (StaticStringName); clean-up releases
	// them, then reports the names still held (with -v: each one and their
	// count), which are leaks.
	static void setup();
	static void cleanup();
	// Number of records in the table (for tests and monitors).
	static int get_name_count();
};

// A name kept in static storage for the whole run: a class's own name, or a
// name that a function looks up on every call. The name table owns these:
// its set-up interns every one of them and its clean-up releases them before
// it reports the names still held, so they never count as leaks, and after
// the table is set up again they still equal the same text interned anew.
// Before the first set-up (and after a clean-up) the name is empty.
class StaticStringName {
	friend class StringName;

	const char *text;
	StringName name;
	StaticStringName *prev = nullptr;
	StaticStringName *next = nullptr;

	static StaticStringName *first;

	StaticStringName(const StaticStringName &) = delete;
	StaticStringName &operator=(const StaticStringName &) = delete;

public:
	// p_text must live as long as the program (a literal).
	explicit StaticStringName(const char *p_text);
	~StaticStringName();

	operator const StringName &() const { return name; }
	const StringName &get() const { return name; }
	bool operator==(const StringName &p_name) const { return name == p_name; }
	bool operator!=(const StringName &p_name) const { return name != p_name; }
};

// Alphabetical order of the names' texts (StringName's own order is by record).
struct StringNameAlphCompare {
	bool operator()(const StringName &l, const StringName &r) const { return String(l) < String(r); }
};

struct StringNameHasher {
	static _ALWAYS_INLINE_ uint32_t hash(const StringName &p_name) { return p_name.hash(); }
};

#endif
