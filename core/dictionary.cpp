#include "core/dictionary.h"

#include "core/list.h"
#include "core/os/memory.h"
#include "core/variant.h"

namespace {

struct DictEntry {
	Variant key;
	Variant value;
	uint32_t hash;
	DictEntry *next;
};

enum {
	MIN_POWER = 3, // 8 buckets
	RELATIONSHIP = 8, // entries per bucket before growing
};

} // namespace

struct DictionaryPrivate {
	uint32_t refcount; // atomic: handles travel between threads in deferred calls
	bool shared;
	int power; // 2^power buckets
	int count;
	DictEntry **buckets; // null until the first insertion

	DictEntry *find(const Variant &p_key, uint32_t p_hash) const {
		if (!buckets)
			return nullptr;
		DictEntry *e = buckets[p_hash & ((1u << power) - 1)];
		while (e) {
			if (e->hash == p_hash && e->key == p_key)
				return e;
			e = e->next;
		}
		return nullptr;
	}

	// Moves every entry into a table of 2^p_power buckets: old buckets in
	// index order, each chain from its head, each entry to the head of its
	// new chain.
	void relink(int p_power) {
		uint32_t new_size = 1u << p_power;
		DictEntry **nb = (DictEntry **)memalloc(sizeof(DictEntry *) * new_size);
		ERR_FAIL_COND(!nb);
		for (uint32_t i = 0; i < new_size; i++)
			nb[i] = nullptr;
		uint32_t old_size = 1u << power;
		for (uint32_t i = 0; i < old_size; i++) {
			DictEntry *e = buckets[i];
			while (e) {
				DictEntry *n = e->next;
				uint32_t idx = e->hash & (new_size - 1);
				e->next = nb[idx];
				nb[idx] = e;
				e = n;
			}
		}
		memfree(buckets);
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

	DictEntry *insert(const Variant &p_key, uint32_t p_hash) {
		if (!buckets) {
			power = MIN_POWER;
			buckets = (DictEntry **)memalloc(sizeof(DictEntry *) << MIN_POWER);
			ERR_FAIL_COND_V(!buckets, nullptr);
			for (int i = 0; i < (1 << MIN_POWER); i++)
				buckets[i] = nullptr;
		}
		DictEntry *e = memnew(DictEntry);
		e->key = p_key;
		e->hash = p_hash;
		uint32_t idx = p_hash & ((1u << power) - 1);
		e->next = buckets[idx];
		buckets[idx] = e;
		count++;
		check_grow();
		return e;
	}

	bool erase(const Variant &p_key) {
		if (!buckets)
			return false;
		uint32_t h = p_key.hash();
		DictEntry **link = &buckets[h & ((1u << power) - 1)];
		while (*link) {
			DictEntry *e = *link;
			if (e->hash == h && e->key == p_key) {
				*link = e->next;
				memdelete(e);
				count--;
				check_shrink();
				return true;
			}
			link = &e->next;
		}
		return false;
	}

	void clear() {
		if (!buckets)
			return;
		uint32_t size = 1u << power;
		for (uint32_t i = 0; i < size; i++) {
			DictEntry *e = buckets[i];
			while (e) {
				DictEntry *n = e->next;
				memdelete(e);
				e = n;
			}
		}
		memfree(buckets);
		buckets = nullptr;
		power = MIN_POWER;
		count = 0;
	}

	// The first entry at or after bucket p_from, in iteration order.
	const DictEntry *first_from(uint32_t p_from) const {
		if (!buckets)
			return nullptr;
		uint32_t size = 1u << power;
		for (uint32_t i = p_from; i < size; i++) {
			if (buckets[i])
				return buckets[i];
		}
		return nullptr;
	}

	const DictEntry *next_of(const DictEntry *p_e) const {
		if (p_e->next)
			return p_e->next;
		return first_from((p_e->hash & ((1u << power) - 1)) + 1);
	}

	// A private copy with the same buckets and chains in the same order.
	void copy_from(const DictionaryPrivate *p_src) {
		clear();
		if (!p_src->buckets)
			return;
		uint32_t size = 1u << p_src->power;
		buckets = (DictEntry **)memalloc(sizeof(DictEntry *) * size);
		ERR_FAIL_COND(!buckets);
		power = p_src->power;
		for (uint32_t i = 0; i < size; i++) {
			DictEntry **tail = &buckets[i];
			for (const DictEntry *s = p_src->buckets[i]; s; s = s->next) {
				DictEntry *e = memnew(DictEntry);
				e->key = s->key;
				e->value = s->value;
				e->hash = s->hash;
				*tail = e;
				tail = &e->next;
			}
			*tail = nullptr;
		}
		count = p_src->count;
	}
};

static DictionaryPrivate *_new_dictionary_block(bool p_shared) {
	DictionaryPrivate *p = memnew(DictionaryPrivate);
	p->refcount = 1;
	p->shared = p_shared;
	p->power = MIN_POWER;
	p->count = 0;
	p->buckets = nullptr;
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
	if (__atomic_sub_fetch(&_p->refcount, 1, __ATOMIC_ACQ_REL) == 0) {
		_p->clear();
		memdelete(_p);
	}
	_p = nullptr;
}

void Dictionary::_copy_on_write() const {
	if (_p->shared || __atomic_load_n(&_p->refcount, __ATOMIC_ACQUIRE) == 1)
		return;
	DictionaryPrivate *p = _new_dictionary_block(false);
	p->copy_from(_p);
	_unref();
	_p = p;
}

Variant &Dictionary::operator[](const Variant &p_key) {
	_copy_on_write();
	uint32_t h = p_key.hash();
	DictEntry *e = _p->find(p_key, h);
	if (!e) {
		e = _p->insert(p_key, h);
		if (!e) {
			static Variant oom_sink;
			oom_sink = Variant();
			return oom_sink;
		}
	}
	return e->value;
}

const Variant &Dictionary::operator[](const Variant &p_key) const {
	static const Variant nil;
	const DictEntry *e = _p->find(p_key, p_key.hash());
	return e ? e->value : nil;
}

const Variant *Dictionary::getptr(const Variant &p_key) const {
	const DictEntry *e = _p->find(p_key, p_key.hash());
	return e ? &e->value : nullptr;
}

Variant *Dictionary::getptr(const Variant &p_key) {
	uint32_t h = p_key.hash();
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
	return _p->find(p_key, p_key.hash()) != nullptr;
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
	for (const DictEntry *e = _p->first_from(0); e; e = _p->next_of(e)) {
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
		const DictEntry *cur = _p->find(*p_key, p_key->hash());
		e = cur ? _p->next_of(cur) : nullptr;
	}
	return e ? &e->key : nullptr;
}

void Dictionary::get_key_list(List<Variant> *p_keys) const {
	for (const DictEntry *e = _p->first_from(0); e; e = _p->next_of(e))
		p_keys->push_back(e->key);
}

Array Dictionary::keys() const {
	Array a;
	a.resize(_p->count);
	int i = 0;
	for (const DictEntry *e = _p->first_from(0); e; e = _p->next_of(e))
		a[i++] = e->key;
	return a;
}

Array Dictionary::values() const {
	Array a;
	a.resize(_p->count);
	int i = 0;
	for (const DictEntry *e = _p->first_from(0); e; e = _p->next_of(e))
		a[i++] = e->value;
	return a;
}

Dictionary Dictionary::copy() const {
	Dictionary d(_p->shared);
	d._p->copy_from(_p);
	return d;
}

const void *Dictionary::id() const {
	return _p;
}

Dictionary::Dictionary(const Dictionary &p_from) {
	_p = nullptr;
	_ref(p_from);
}

Dictionary::Dictionary(bool p_shared) {
	_p = _new_dictionary_block(p_shared);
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
