/*
 * Mounts pack files into one registry and serves their entries as readable files and as a
 * directory tree. PackedData::add_pack() offers a path to the sources in turn until one accepts
 * it; PackedSourcePCK finds the header, checks the whole index and then enters the files through
 * add_path(). That call fills both the map from path hash to entry and the tree that DirAccessPack
 * walks. try_open_path() later looks up the hash and has the entry's source build the file object,
 * here a FileAccessPack with its own handle on the pack. The registry must exist before a pack is
 * mounted.
 */
#include "core/io/file_access_pack.h"

#include <string.h>

#include "core/io/crypto_core.h"

#define PACK_HEADER_MAGIC 0x43505856 // "VXPC"
#define PACK_FORMAT_VERSION 0

// Entries whose path is longer than this are refused (no real project path
// comes close; it bounds what a hostile index can make us allocate).
static const uint32_t PACK_MAX_PATH_LENGTH = 4096;

PackedData *PackedData::singleton = nullptr;

PackedData::PathMD5::PathMD5(const String &p_path) {
	// the MD5 of the path's UTF-8 bytes
	CharString cs = p_path.utf8();
	uint8_t p[16];
	if (CryptoCore::md5((const uint8_t *)cs.get_data(), cs.length(), p) != OK)
		return;
	// Bytes 0 to 7 go into a and 8 to 15 into b, lowest byte first, so the key is the same
	// whatever the byte order of the host.
	for (int i = 0; i < 8; i++) {
		a |= (uint64_t)p[i] << (i * 8);
		b |= (uint64_t)p[8 + i] << (i * 8);
	}
}

bool PackedData::normalize_entry_path(const String &p_name, String *r_path) {
	String rest = p_name;
	if (rest.begins_with("res://"))
		rest = rest.substr(6, rest.length() - 6);
	else if (rest.find("://") != -1)
		return false; // another root

	if (rest.empty() || rest.begins_with("/") || rest.find("\\") != -1 || rest.find(":") != -1)
		return false;

	Vector<String> parts = rest.split("/");
	String out = "res://";
	bool first = true;
	for (int i = 0; i < parts.size(); i++) {
		const String &p = parts[i];
		if (p == "..")
			return false;
		// Empty and "." parts are dropped in the middle, but as the last part they mean that no
		// file is named: "a/b/" and "a/." are refused.
		if (p.empty() || p == ".") {
			if (i == parts.size() - 1)
				return false; // names a directory, not a file
			continue;
		}
		if (!first)
			out += "/";
		out += p;
		first = false;
	}
	// Still true when no part was kept, so there is nothing to register.
	if (first)
		return false;
	if (r_path)
		*r_path = out;
	return true;
}

// p_path has to be normalised already: it is hashed as it stands, and a different spelling would
// get a different key. p_md5 may be null, which leaves the stored sum zeroed.
void PackedData::add_path(const String &p_pkg_path, const String &p_path, uint64_t p_ofs, uint64_t p_size, const uint8_t *p_md5, PackSource *p_src) {
	PathMD5 pmd5(p_path);
	bool exists = files.has(pmd5);

	PackedFile pf;
	pf.pack = p_pkg_path;
	if (p_md5)
		memcpy(pf.md5, p_md5, 16);
	pf.offset = p_ofs;
	pf.size = p_size;
	pf.src = p_src;

	files[pmd5] = pf; // a later pack overrides an earlier one

	if (!exists) {
		// Enter it in the directory tree.
		String p = p_path.replace_first("res://", "");
		PackedDir *cd = root;

		if (p.find("/") != -1) {
			Vector<String> ds = p.get_base_dir().split("/");
			for (int j = 0; j < ds.size(); j++) {
				Map<String, PackedDir *>::Element *E = cd->subdirs.find(ds[j]);
				if (!E) {
					PackedDir *pd = memnew(PackedDir);
					pd->name = ds[j];
					pd->parent = cd;
					cd->subdirs[pd->name] = pd;
					cd = pd;
				} else {
					cd = E->get();
				}
			}
		}
		cd->files.insert(p.get_file());
	}
}

void PackedData::add_pack_source(PackSource *p_source) {
	if (p_source != nullptr)
		sources.push_back(p_source);
}

// Sources are asked in the order they were added and the first to accept wins. A source that
// recognises the file but finds it damaged also answers false, so that case ends in the same error
// code as an unknown format.
Error PackedData::add_pack(const String &p_path) {
	for (int i = 0; i < sources.size(); i++) {
		if (sources[i]->try_open_pack(p_path))
			return OK;
	}
	return ERR_FILE_UNRECOGNIZED;
}

bool PackedData::has_path(const String &p_path) {
	const Map<PathMD5, PackedFile>::Element *E = files.find(PathMD5(p_path));
	return E && E->get().offset != 0;
}

FileAccess *PackedData::try_open_path(const String &p_path) {
	Map<PathMD5, PackedFile>::Element *E = files.find(PathMD5(p_path));
	if (!E)
		return nullptr;
	if (E->get().offset == 0)
		return nullptr; // erased
	// The source gets a pointer to the entry inside the map; FileAccessPack copies it, so an open
	// file does not depend on the map entry staying unchanged.
	return E->get().src->get_file(p_path, &E->get());
}

// The children go first, because the map that lists them is destroyed together with p_dir.
void PackedData::_free_packed_dirs(PackedDir *p_dir) {
	for (Map<String, PackedDir *>::Element *E = p_dir->subdirs.front(); E; E = E->next())
		_free_packed_dirs(E->get());
	memdelete(p_dir);
}

PackedData::PackedData() {
	singleton = this;
	root = memnew(PackedDir);
	root->parent = nullptr;
	add_pack_source(memnew(PackedSourcePCK));
}

PackedData::~PackedData() {
	for (int i = 0; i < sources.size(); i++)
		memdelete(sources[i]);
	sources.clear();
	_free_packed_dirs(root);
	// Another registry may have taken over the pointer since; it is cleared only if it still
	// points here.
	if (singleton == this)
		singleton = nullptr;
}

// Pack files.

Error PackedSourcePCK::_read_pack(FileAccess *f, const String &p_path, Vector<PackedData::IndexEntry> *r_entries) {
	// The caller has consumed the magic, so reading starts at byte 4 of the pack. r_entries is
	// written only after the last entry has passed, so a failure hands back nothing half read.
	uint32_t version = f->get_32();
	uint32_t ver_major = f->get_32();
	uint32_t ver_minor = f->get_32();
	f->get_32(); // revision

	ERR_FAIL_COND_V(version > 0, ERR_INVALID_DATA);
	// Packs written by engine versions up to 2.2 are accepted; 2.3 or 3.0 is refused.
	ERR_FAIL_COND_V(ver_major > 2 || (ver_major == 2 && ver_minor > 2), ERR_INVALID_DATA);

	for (int i = 0; i < 16; i++)
		f->get_32(); // reserved

	int32_t file_count = (int32_t)f->get_32();
	if (f->eof_reached()) {
		ERR_PRINTS("Truncated pack header: " + p_path);
		return ERR_FILE_CORRUPT;
	}
	if (file_count <= 0)
		return OK; // an accepted, empty pack

	const uint64_t file_len = f->get_len();
	// Each entry takes at least 36 bytes: a count the file cannot hold is
	// refused before anything is allocated for it.
	uint64_t remaining = file_len > f->get_pos() ? file_len - f->get_pos() : 0;
	// The 36 bytes are the path length (4), offset (8), size (8) and MD5 (16), with an empty path.
	// With 360 bytes left, a count of 10 passes and 11 is refused.
	if ((uint64_t)file_count > remaining / 36) {
		ERR_PRINTS("Pack index larger than the file: " + p_path);
		return ERR_FILE_CORRUPT;
	}

	Vector<PackedData::IndexEntry> entries;
	entries.resize(file_count);
	Vector<char> name_buf;
	for (int i = 0; i < file_count; i++) {
		PackedData::IndexEntry &e = entries.ptrw()[i];
		uint32_t sl = f->get_32();
		remaining = file_len > f->get_pos() ? file_len - f->get_pos() : 0;
		// The 32 bytes are the offset, size and MD5 that follow the path. This check has to come
		// before the buffer is resized, since sl is taken straight from the file; it also keeps
		// the later casts of sl to int in range.
		if (f->eof_reached() || sl > PACK_MAX_PATH_LENGTH || (uint64_t)sl + 32 > remaining) {
			ERR_PRINTS("Pack index entry " + itos(i) + " is truncated or too long: " + p_path);
			return ERR_FILE_CORRUPT;
		}
		name_buf.resize(sl + 1);
		if (f->get_buffer((uint8_t *)name_buf.ptrw(), sl) != (int)sl) {
			ERR_PRINTS("Truncated pack index: " + p_path);
			return ERR_FILE_CORRUPT;
		}
		name_buf.ptrw()[sl] = 0;
		String name;
		name.parse_utf8(name_buf.ptr(), sl);
		e.offset = f->get_64();
		e.size = f->get_64();
		f->get_buffer(e.md5, 16);
		if (f->eof_reached()) {
			ERR_PRINTS("Truncated pack index: " + p_path);
			return ERR_FILE_CORRUPT;
		}
		// One bad name refuses the whole pack, not just its entry.
		if (!PackedData::normalize_entry_path(name, &e.path)) {
			ERR_PRINTS("Pack entry with a path outside the project: " + name);
			return ERR_FILE_CORRUPT;
		}
		// The data must lie inside the file (and the sum must not wrap).
		if (e.offset > file_len || e.size > file_len - e.offset) {
			ERR_PRINTS("Pack entry data outside the pack: " + e.path);
			return ERR_FILE_CORRUPT;
		}
	}
	*r_entries = entries;
	return OK;
}

// Accepts a pack at the start of a file or one appended to its end. The read position must be just
// behind the magic when _read_pack() is called, and both routes leave it there.
bool PackedSourcePCK::try_open_pack(const String &p_path) {
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
	if (!f)
		return false;

	uint32_t magic = f->get_32();
	if (f->eof_reached()) {
		memdelete(f);
		return false;
	}

	if (magic != PACK_HEADER_MAGIC) {
		// Maybe a pack appended to the end of the file (an executable).
		uint64_t len = f->get_len();
		// The smallest appended pack is an 88-byte header, up to and including the file count,
		// plus the 12-byte trailer.
		if (len < 12 + 88) {
			memdelete(f);
			return false;
		}
		f->seek_end(-4);
		magic = f->get_32();
		if (magic != PACK_HEADER_MAGIC) {
			memdelete(f);
			return false;
		}
		f->seek_end(-12);
		uint64_t ds = f->get_64();
		// Keeps the computed start from falling before the beginning of the file.
		if (ds > len - 12) {
			memdelete(f);
			return false;
		}
		// In a file of 1000000 bytes with an appended pack of 400, the length is read at 999988
		// and the pack starts at 999588. Entry offsets need no such correction, as they count from
		// the start of the whole file.
		f->seek_end(-(int64_t)ds - 12);
		magic = f->get_32();
		if (magic != PACK_HEADER_MAGIC) {
			memdelete(f);
			return false;
		}
	}

	Vector<PackedData::IndexEntry> entries;
	Error err = _read_pack(f, p_path, &entries);
	// This handle served the index alone; each FileAccessPack opens its own. Freeing it before the
	// error check covers both outcomes.
	memdelete(f);
	if (err != OK)
		return false;

	// The whole index was read and checked: only now is anything mounted.
	for (int i = 0; i < entries.size(); i++) {
		const PackedData::IndexEntry &e = entries[i];
		PackedData::get_singleton()->add_path(p_path, e.path, e.offset, e.size, e.md5, this);
	}
	return true;
}

FileAccess *PackedSourcePCK::get_file(const String &p_path, PackedData::PackedFile *p_file) {
	FileAccessPack *fp = memnew(FileAccessPack(p_path, *p_file));
	// A constructor cannot return an error, so a pack that could not be opened shows up here as a
	// file that is not open.
	if (!fp->is_open()) {
		memdelete(fp);
		return nullptr;
	}
	return fp;
}

// FileAccessPack

Error FileAccessPack::_open(const String &p_path, int p_mode_flags) {
	// An entry is chosen through the constructor, which gets its place in the pack; opening by
	// path has no meaning here.
	ERR_FAIL_V(ERR_UNAVAILABLE);
}

// May be called repeatedly: the pointer is cleared, and the destructor calls this again.
void FileAccessPack::close() {
	if (f) {
		memdelete(f);
		f = nullptr;
	}
}

bool FileAccessPack::is_open() const {
	return f != nullptr;
}

// Positions are relative to the entry and are clamped to its size. With 100 bytes, seek(100)
// leaves eof clear until a read is tried, while seek(150) stops at 100 and sets it at once.
void FileAccessPack::seek(uint64_t p_position) {
	ERR_FAIL_COND(!f);
	eof = p_position > pf.size;
	if (p_position > pf.size)
		p_position = pf.size;
	f->seek(pf.offset + p_position);
	pos = p_position;
}

// p_position is normally zero or negative. With 100 bytes, -30 goes to 70 and -150 to 0.
void FileAccessPack::seek_end(int64_t p_position) {
	int64_t p = (int64_t)pf.size + p_position;
	seek(p < 0 ? 0 : (uint64_t)p);
}

uint64_t FileAccessPack::get_pos() const {
	return pos;
}

uint64_t FileAccessPack::get_len() const {
	return pf.size;
}

bool FileAccessPack::eof_reached() const {
	return eof;
}

uint8_t FileAccessPack::get_8() {
	ERR_FAIL_COND_V(!f, 0);
	// The limit is the entry's size, not the end of the pack; without it the read would run on
	// into whatever follows the entry.
	if (pos >= pf.size) {
		eof = true;
		return 0;
	}
	pos++;
	return f->get_8();
}

int FileAccessPack::get_buffer(uint8_t *p_dst, int p_length) {
	ERR_FAIL_COND_V(!f, 0);
	if (eof || p_length <= 0)
		return 0;

	uint64_t to_read = (uint64_t)p_length;
	// With 100 bytes and pos 90, a request for 20 is cut to 10 and sets eof; a request for exactly
	// 10 leaves eof clear. Once set, eof makes this method return 0 until a seek clears it.
	if (to_read + pos > pf.size) {
		eof = true;
		to_read = pf.size > pos ? pf.size - pos : 0;
	}
	if (to_read == 0)
		return 0;

	int got = f->get_buffer(p_dst, (int)to_read);
	if (got < 0)
		got = 0;
	pos += got; // only what was actually read
	if ((uint64_t)got < to_read)
		eof = true; // the pack file ended early
	return got;
}

void FileAccessPack::set_endian_swap(bool p_swap) {
	FileAccess::set_endian_swap(p_swap);
	if (f)
		f->set_endian_swap(p_swap);
}

// The end of the entry is the one condition reported, and a pack file that ends early counts as
// that too.
Error FileAccessPack::get_error() const {
	if (eof)
		return ERR_FILE_EOF;
	return OK;
}

void FileAccessPack::store_8(uint8_t p_dest) {
	ERR_FAIL();
}

void FileAccessPack::store_buffer(const uint8_t *p_src, int p_length) {
	ERR_FAIL();
}

bool FileAccessPack::file_exists(const String &p_name) {
	return false;
}

// Keeps a copy of the entry. If the pack cannot be opened f stays null, which is_open() reports
// and get_file() checks.
FileAccessPack::FileAccessPack(const String &p_path, const PackedData::PackedFile &p_file) :
		pf(p_file) {
	f = FileAccess::open(pf.pack, FileAccess::READ);
	ERR_FAIL_COND(!f);
	f->seek(pf.offset);
	pos = 0;
	eof = false;
}

FileAccessPack::~FileAccessPack() {
	close();
}

// DirAccessPack

Error DirAccessPack::list_dir_begin() {
	// The names are copied into two queues, so a change_dir() during the listing does not disturb
	// it. Clearing comes first so that a failed call leaves no old names behind.
	list_dirs.clear();
	list_files.clear();
	ERR_FAIL_COND_V(!current, ERR_UNCONFIGURED);

	for (Map<String, PackedData::PackedDir *>::Element *E = current->subdirs.front(); E; E = E->next())
		list_dirs.push_back(E->key());
	for (Set<String>::Element *E = current->files.front(); E; E = E->next())
		list_files.push_back(E->get());
	return OK;
}

// Each call takes one name off a queue and notes its kind for current_is_dir(), which therefore
// describes the name returned last. An empty string marks the end.
String DirAccessPack::get_next() {
	if (list_dirs.size()) {
		cdir = true;
		String d = list_dirs.front()->get();
		list_dirs.pop_front();
		return d;
	} else if (list_files.size()) {
		cdir = false;
		String f = list_files.front()->get();
		list_files.pop_front();
		return f;
	}
	return String();
}

bool DirAccessPack::current_is_dir() const {
	return cdir;
}

bool DirAccessPack::current_is_hidden() const {
	return false;
}

void DirAccessPack::list_dir_end() {
	list_dirs.clear();
	list_files.clear();
}

int DirAccessPack::get_drive_count() {
	return 0;
}

String DirAccessPack::get_drive(int p_drive) {
	return "";
}

Error DirAccessPack::change_dir(String p_dir) {
	String nd = p_dir.replace("\\", "/");
	bool absolute = false;
	if (nd.begins_with("res://")) {
		nd = nd.replace_first("res://", "");
		absolute = true;
	}
	if (nd.begins_with("/")) {
		nd = nd.replace_first("/", "");
		absolute = true;
	}

	ERR_FAIL_COND_V(!current, ERR_UNCONFIGURED);
	Vector<String> paths = nd.split("/");
	PackedData::PackedDir *pd = absolute ? PackedData::get_singleton()->root : current;

	for (int i = 0; i < paths.size(); i++) {
		const String &p = paths[i];
		if (p.empty() || p == ".")
			continue;
		if (p == "..") {
			if (!pd->parent)
				return ERR_FILE_BAD_PATH; // would leave the project
			pd = pd->parent;
		} else {
			Map<String, PackedData::PackedDir *>::Element *E = pd->subdirs.find(p);
			if (!E)
				return ERR_INVALID_PARAMETER;
			pd = E->get();
		}
	}
	current = pd;
	return OK;
}

String DirAccessPack::get_current_dir() {
	if (!current)
		return "res://";
	String p;
	PackedData::PackedDir *pd = current;
	// Builds the path from the innermost directory outwards: "ui", then "/ui", then "art/ui". The
	// root is the node without a parent and adds no name.
	while (pd->parent) {
		if (pd != current)
			p = "/" + p;
		p = pd->name + p;
		pd = pd->parent;
	}
	return "res://" + p;
}

bool DirAccessPack::file_exists(String p_file) {
	// Looks up a bare name in the current directory; a name containing "/" is not walked.
	return current && current->files.has(p_file);
}

bool DirAccessPack::dir_exists(String p_dir) {
	return current && current->subdirs.has(p_dir);
}

Error DirAccessPack::make_dir(String p_dir) {
	// The tree changes through mounting alone, so this and the other modifying calls are refused.
	return ERR_UNAVAILABLE;
}

Error DirAccessPack::rename(String p_from, String p_to) {
	return ERR_UNAVAILABLE;
}

Error DirAccessPack::remove(String p_name) {
	return ERR_UNAVAILABLE;
}

uint64_t DirAccessPack::get_space_left() {
	return 0;
}

DirAccessPack::DirAccessPack() {
	// Without a registry current stays null, which the methods that use it check for.
	current = PackedData::get_singleton() ? PackedData::get_singleton()->root : nullptr;
	if (!current)
		ERR_PRINT("No pack registry: the pack directory access has nothing to walk");
	cdir = false;
}

DirAccessPack::~DirAccessPack() {
}
