/*
 * Gives every file backend its common behaviour: choosing the backend, resolving paths, and
 * building numbers, text and buffers out of single bytes. FileAccess::open asks the mounted packs
 * first when only reading, then goes through create_for_path and create to a factory and finally
 * to the backend's own _open. The factories sit in one static table that has to be filled before a
 * path of that kind can be opened. The default readers and writers all end in get_8 and store_8,
 * so a backend needs only those and may override the rest for speed. FileAccessSafeWriter sits on
 * top: open, write through file(), then commit, or else the temporary file is removed.
 */
#include "core/os/file_access.h"

#include <string.h>

#include "core/globals.h"
#include "core/io/crypto_core.h"
#include "core/io/file_access_pack.h"
#include "core/os/dir_access.h"
#include "core/os/os.h"

// Indexed by AccessType. The nulls are set by constant initialization, before any start-up code
// runs, so a factory registered early is not overwritten.
FileAccess::CreateFunc FileAccess::create_func[ACCESS_MAX] = { nullptr, nullptr, nullptr };
bool FileAccess::backup_save = false;

FileAccess *FileAccess::create(AccessType p_access) {
	ERR_FAIL_INDEX_V(p_access, ACCESS_MAX, nullptr);
	if (!create_func[p_access])
		return nullptr;
	FileAccess *ret = create_func[p_access]();
	if (ret)
		ret->_set_access_type(p_access);
	return ret;
}

FileAccess *FileAccess::create_for_path(const String &p_path) {
	if (p_path.begins_with("res://"))
		return create(ACCESS_RESOURCES);
	if (p_path.begins_with("user://"))
		return create(ACCESS_USERDATA);
	return create(ACCESS_FILESYSTEM);
}

FileAccess::CreateFunc FileAccess::get_create_func(AccessType p_access) {
	ERR_FAIL_INDEX_V(p_access, ACCESS_MAX, nullptr);
	return create_func[p_access];
}

// A null p_func unregisters the kind: create() then returns null and open() reports
// ERR_UNAVAILABLE.
void FileAccess::set_create_func(AccessType p_access, CreateFunc p_func) {
	ERR_FAIL_INDEX(p_access, ACCESS_MAX);
	create_func[p_access] = p_func;
}

void FileAccess::_set_access_type(AccessType p_access) {
	_access_type = p_access;
}

// The caller owns the result and releases it with memdelete. On failure the result is null and
// r_error, if given, holds the reason.
FileAccess *FileAccess::open(const String &p_path, int p_mode_flags, Error *r_error) {
	// Reads are served from the mounted packs first; the key is the path
	// text exactly as given.
	if (!(p_mode_flags & WRITE) && PackedData::get_singleton() && !PackedData::get_singleton()->is_disabled()) {
		// A miss is no error; the lookup goes on with the factory for the path's kind.
		FileAccess *ret = PackedData::get_singleton()->try_open_path(p_path);
		if (ret) {
			if (r_error)
				*r_error = OK;
			return ret;
		}
	}

	FileAccess *ret = create_for_path(p_path);
	if (!ret) {
		if (r_error)
			*r_error = ERR_UNAVAILABLE;
		return nullptr;
	}
	Error err = ret->_open(p_path, p_mode_flags);
	if (r_error)
		*r_error = err;
	if (err != OK) {
		memdelete(ret);
		return nullptr;
	}
	return ret;
}

// Keeps the object and its access kind; neither the packs nor the factories are consulted again.
Error FileAccess::reopen(const String &p_path, int p_mode_flags) {
	return _open(p_path, p_mode_flags);
}

// Outside the packs the test is a real open for reading, so a file that is present but cannot be
// opened counts as missing.
bool FileAccess::exists(const String &p_name) {
	if (PackedData::get_singleton() && !PackedData::get_singleton()->is_disabled() && PackedData::get_singleton()->has_path(p_name))
		return true;
	FileAccess *f = open(p_name, READ);
	if (!f)
		return false;
	memdelete(f);
	return true;
}

// Asks a fresh, unopened backend object and does not look in the packs. Without a factory the
// result is 0.
uint64_t FileAccess::get_modified_time(const String &p_file) {
	FileAccess *fa = create_for_path(p_file);
	ERR_FAIL_COND_V(!fa, 0);
	uint64_t mt = fa->_get_modified_time(p_file);
	memdelete(fa);
	return mt;
}

// Root resolution.

bool FileAccess::simplify_rooted_path(const String &p_path, String *r_path) {
	String prefix;
	if (p_path.begins_with("res://"))
		prefix = "res://";
	else if (p_path.begins_with("user://"))
		prefix = "user://";
	else {
		if (r_path)
			*r_path = p_path;
		return true;
	}

	String rest = p_path.substr(prefix.length(), p_path.length() - prefix.length());
	Vector<String> parts;
	int len = rest.length();
	const CharType *c = rest.c_str();
	int from = 0;
	// Runs one step past the last character so that the final component, which has no separator
	// after it, is handled too.
	for (int i = 0; i <= len; i++) {
		if (i < len && c[i] != '/' && c[i] != '\\')
			continue;
		String part = rest.substr(from, i - from);
		from = i + 1;
		if (part.empty() || part == ".")
			continue;
		if (part == "..") {
			if (parts.empty())
				return false; // would leave the root
			parts.resize(parts.size() - 1);
			continue;
		}
		parts.push_back(part);
	}

	String out = prefix;
	for (int i = 0; i < parts.size(); i++) {
		if (i)
			out += "/";
		out += parts[i];
	}
	if (r_path)
		*r_path = out;
	return true;
}

static String _strip_trailing_slashes(const String &p_path) {
	String s = p_path.replace("\\", "/");
	while (s.length() > 1 && s.ends_with("/") && !s.ends_with(":/"))
		s = s.substr(0, s.length() - 1);
	return s;
}

// Compares text only, without resolving "." or "..". An empty root contains nothing.
bool FileAccess::is_path_under(const String &p_path, const String &p_root) {
	String path = _strip_trailing_slashes(p_path);
	String root = _strip_trailing_slashes(p_root);
	if (root.empty())
		return false;
	if (path == root)
		return true;
	if (root.ends_with("/")) // "/" or a drive root such as "C:/"
		return path.begins_with(root);
	return path.begins_with(root + "/");
}

String FileAccess::fix_path(const String &p_path, Error *r_error) const {
	if (r_error)
		*r_error = OK;
	String r_path = p_path.replace("\\", "/");

	switch (_access_type) {
		case ACCESS_RESOURCES: {
			if (r_path.begins_with("res://")) {
				// Input and output are the same string here. That works because
				// simplify_rooted_path writes its result only after its last read of the input.
				if (!simplify_rooted_path(r_path, &r_path)) {
					if (r_error)
						*r_error = ERR_FILE_BAD_PATH;
					return String();
				}
				String resource_path = Globals::get_singleton() ? Globals::get_singleton()->get_resource_path() : String();
				if (resource_path != "")
					return r_path.replace_first("res:/", resource_path);
				return r_path.replace_first("res://", "");
			}
		} break;
		case ACCESS_USERDATA: {
			if (r_path.begins_with("user://")) {
				if (!simplify_rooted_path(r_path, &r_path)) {
					if (r_error)
						*r_error = ERR_FILE_BAD_PATH;
					return String();
				}
				String data_dir = OS::get_singleton() ? OS::get_singleton()->get_data_dir() : String();
				if (data_dir != "")
					return r_path.replace_first("user:/", data_dir);
				return r_path.replace_first("user://", "");
			}
		} break;
		default:
			break;
	}
	return r_path;
}

// Default readers.

uint16_t FileAccess::get_16() {
	uint8_t a = get_8();
	uint8_t b = get_8();
	if (endian_swap)
		SWAP(a, b);
	return (uint16_t)(a | (b << 8));
}

uint32_t FileAccess::get_32() {
	uint16_t a = get_16();
	uint16_t b = get_16();
	// get_16 has already swapped the bytes inside each half, so swapping the halves completes the
	// reversal: 12 34 56 78 gives 0x1234 and 0x5678, then 0x12345678.
	if (endian_swap)
		SWAP(a, b);
	return (uint32_t)a | ((uint32_t)b << 16);
}

uint64_t FileAccess::get_64() {
	uint32_t a = get_32();
	uint32_t b = get_32();
	if (endian_swap)
		SWAP(a, b);
	return (uint64_t)a | ((uint64_t)b << 32);
}

float FileAccess::get_float() {
	uint32_t i = get_32();
	float f;
	// Copies the bit pattern; a cast would convert the value instead.
	memcpy(&f, &i, 4);
	return f;
}

double FileAccess::get_double() {
	uint64_t i = get_64();
	double d;
	memcpy(&d, &i, 8);
	return d;
}

// Takes 8 or 4 bytes depending on real_is_double, which must match the setting used when the data
// was stored.
real_t FileAccess::get_real() {
	if (real_is_double)
		return (real_t)get_double();
	return get_float();
}

int FileAccess::get_buffer(uint8_t *p_dst, int p_length) {
	int i = 0;
	for (; i < p_length; i++) {
		uint8_t b = get_8();
		// The end is tested after the read, so the byte from the read that raised the flag is not
		// stored or counted.
		if (eof_reached())
			break;
		p_dst[i] = b;
	}
	return i;
}

// Ends at a newline, a zero byte or the end of the file, and drops every "\r". An empty result may
// be a blank line or the end; eof_reached() tells them apart.
String FileAccess::get_line() {
	CharString line;
	uint8_t c = get_8();
	while (!eof_reached()) {
		if (c == '\n' || c == '\0')
			break;
		if (c != '\r')
			line += (char)c;
		c = get_8();
	}
	return String::utf8(line.get_data(), line.length());
}

Vector<String> FileAccess::get_csv_line(String p_delim) {
	ERR_FAIL_COND_V(p_delim.length()!=1, Vector<String>());

	String l;
	int qc = 0;
	// An odd number of quotes means a quoted field runs on into the next line, so that line is
	// joined with the newline put back. Doubled quotes add two and leave the parity alone.
	do {
		if (l.length())
			l += "\n";
		l += get_line();
		qc = 0;
		for (int i = 0; i < l.length(); i++) {
			if (l[i] == '"')
				qc++;
		}
		// An unclosed quote ends with the file.
	} while (qc % 2 && !eof_reached());

	Vector<String> strings;
	bool in_quote = false;
	String current;
	CharType delim = p_delim[0];
	for (int i = 0; i < l.length(); i++) {
		CharType c = l[i];
		CharType s[2] = { 0, 0 };
		if (!in_quote && c == delim) {
			strings.push_back(current);
			current = String();
		} else if (c == '"') {
			// Inside a field a doubled quote stands for one literal quote: a,"b""c",d gives a, b"c
			// and d.
			if (i + 1 < l.length() && l[i + 1] == '"') {
				s[0] = '"';
				current += s;
				i++;
			} else {
				in_quote = !in_quote;
			}
		} else {
			s[0] = c;
			current += s;
		}
	}
	// The last field has no delimiter after it; a blank line therefore gives one empty string.
	strings.push_back(current);
	return strings;
}

String FileAccess::get_pascal_string() {
	uint32_t sl = get_32();
	if (eof_reached())
		return String();
	// never allocate more than the file can still hold
	uint64_t remaining = get_len() > get_pos() ? get_len() - get_pos() : 0;
	ERR_FAIL_COND_V(sl > remaining, String());
	CharString cs;
	cs.resize(sl + 1);
	int r = get_buffer((uint8_t *)cs.ptrw(), sl);
	// Terminates after the bytes actually read, which may be fewer than sl.
	cs[r] = 0;
	return String::utf8(cs.ptr(), r);
}

// Default writers.

void FileAccess::store_16(uint16_t p_dest) {
	uint8_t a = p_dest & 0xFF;
	uint8_t b = p_dest >> 8;
	if (endian_swap)
		SWAP(a, b);
	store_8(a);
	store_8(b);
}

// Mirror of get_32: the halves are swapped here and the bytes within them by store_16.
void FileAccess::store_32(uint32_t p_dest) {
	uint16_t a = p_dest & 0xFFFF;
	uint16_t b = p_dest >> 16;
	if (endian_swap)
		SWAP(a, b);
	store_16(a);
	store_16(b);
}

void FileAccess::store_64(uint64_t p_dest) {
	uint32_t a = (uint32_t)(p_dest & 0xFFFFFFFFu);
	uint32_t b = (uint32_t)(p_dest >> 32);
	if (endian_swap)
		SWAP(a, b);
	store_32(a);
	store_32(b);
}

void FileAccess::store_float(float p_dest) {
	uint32_t i;
	memcpy(&i, &p_dest, 4);
	store_32(i);
}

void FileAccess::store_double(double p_dest) {
	uint64_t i;
	memcpy(&i, &p_dest, 8);
	store_64(i);
}

void FileAccess::store_real(real_t p_real) {
	if (real_is_double)
		store_double(p_real);
	else
		store_float(p_real);
}

void FileAccess::store_string(const String &p_string) {
	if (p_string.empty())
		return;
	CharString cs = p_string.utf8();
	store_buffer((const uint8_t *)cs.ptr(), cs.length());
}

void FileAccess::store_line(const String &p_line) {
	store_string(p_line);
	store_8('\n');
}

void FileAccess::store_pascal_string(const String &p_string) {
	CharString cs = p_string.utf8();
	// The prefix counts UTF-8 bytes, not characters, as get_pascal_string expects: "é" stores 2,
	// then two bytes.
	store_32((uint32_t)cs.length());
	store_buffer((const uint8_t *)cs.get_data(), cs.length());
}

void FileAccess::store_buffer(const uint8_t *p_src, int p_length) {
	for (int i = 0; i < p_length; i++)
		store_8(p_src[i]);
}

// Whole-file helpers.

Vector<uint8_t> FileAccess::get_file_as_array(const String &p_path) {
	FileAccess *f = FileAccess::open(p_path, READ);
	ERR_FAIL_COND_V(!f, Vector<uint8_t>());
	Vector<uint8_t> data;
	uint64_t len = f->get_len();
	// Vector sizes and get_buffer lengths are int, so larger files are refused before the casts.
	// The file is deleted first because the macro returns.
	if (len > 0x7FFFFFF0) {
		memdelete(f);
		ERR_FAIL_COND_V(len > 0x7FFFFFF0, Vector<uint8_t>());
	}
	data.resize((int)len);
	int r = len ? f->get_buffer(data.ptrw(), (int)len) : 0;
	// Drops the unfilled tail when fewer bytes arrive than get_len() promised.
	if (r < (int)len)
		data.resize(r);
	memdelete(f);
	return data;
}

// C is the hash context and N its digest size in bytes; the result has two hex digits per byte.
// Any failure gives an empty string.
template <class C, int N>
static String _file_digest(const String &p_file) {
	FileAccess *f = FileAccess::open(p_file, FileAccess::READ);
	if (!f)
		return String();
	C ctx;
	Error err = ctx.start();
	const int CHUNK = 32768;
	uint8_t *buf = (uint8_t *)memalloc(CHUNK);
	while (err == OK && buf) {
		int r = f->get_buffer(buf, CHUNK);
		if (r > 0)
			err = ctx.update(buf, r);
		// a short read is not the end: only the end of the file is
		if (r <= 0 || f->eof_reached())
			break;
	}
	if (buf)
		memfree(buf);
	memdelete(f);
	uint8_t hash[N];
	// buf is already freed; only its being null matters, as the sign that the allocation failed.
	// finish() runs only if all earlier steps succeeded.
	if (err != OK || !buf || ctx.finish(hash) != OK)
		return String();
	return String::hex_encode_buffer(hash, N);
}

String FileAccess::get_md5(const String &p_file) {
	return _file_digest<CryptoCore::MD5Context, 16>(p_file);
}

String FileAccess::get_sha256(const String &p_file) {
	return _file_digest<CryptoCore::SHA256Context, 32>(p_file);
}

// ---------------------------------------------------------------------------
// Safe writing

Error FileAccessSafeWriter::open(const String &p_path) {
	// Has to come before tmp_path changes, since abort() uses it to find the earlier temporary
	// file.
	if (f)
		abort();
	path = p_path;
	tmp_path = p_path + ".tmp";
	Error err;
	f = FileAccess::open(tmp_path, FileAccess::WRITE, &err);
	if (!f)
		return err == OK ? ERR_CANT_OPEN : err;
	return OK;
}

void FileAccessSafeWriter::abort() {
	// Closed before removal, as some platforms refuse to delete an open file.
	if (f) {
		memdelete(f);
		f = nullptr;
	}
	// Empty before the first open() and after a successful commit(), when there is nothing to
	// remove.
	if (tmp_path.empty())
		return;
	DirAccess *da = DirAccess::create_for_path(tmp_path);
	if (da) {
		da->remove(tmp_path);
		memdelete(da);
	}
}

Error FileAccessSafeWriter::commit() {
	ERR_FAIL_COND_V(!f, ERR_UNCONFIGURED);
	// Must be read before the object is deleted; deleting it closes the file so that it can be
	// renamed.
	Error ferr = f->get_error();
	memdelete(f);
	f = nullptr;
	if (ferr != OK && ferr != ERR_FILE_EOF) {
		abort();
		return ERR_FILE_CANT_WRITE;
	}
	DirAccess *da = DirAccess::create_for_path(path);
	if (!da) {
		abort();
		return ERR_CANT_CREATE;
	}
	Error err = da->rename(tmp_path, path);
	memdelete(da);
	if (err != OK) {
		abort();
		return err;
	}
	// The temporary name no longer belongs to this writer, so a later abort() must not remove a
	// file of that name.
	tmp_path = String();
	return OK;
}

FileAccessSafeWriter::~FileAccessSafeWriter() {
	// f is null after commit() or abort(), so only an unfinished write is discarded.
	if (f)
		abort();
}
