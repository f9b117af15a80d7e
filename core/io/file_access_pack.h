#ifndef VX_FILE_ACCESS_PACK_H
#define VX_FILE_ACCESS_PACK_H

#include "core/list.h"
#include "core/map.h"
#include "core/os/dir_access.h"
#include "core/os/file_access.h"
#include "core/set.h"

// Pack file layout (magic "VXPC", little-endian):
//
//   0   magic "VXPC"
//   4   pack format version, 0
//   8   engine major, minor and revision that wrote it (3 x 4 bytes)
//   20  sixteen reserved 32-bit words
//   84  file count N
//   88  N entries: path length L (32 bits), L bytes of UTF-8 path,
//       offset (64 bits, absolute in the file that holds the pack),
//       size (64 bits), MD5 of the contents (16 bytes, zeros if unknown)
//
// A pack may also be appended to another file (an executable): the file then
// ends with the pack, its length D as 64 bits and the magic again.

class PackSource;

// The registry of files mounted from packs. Entries are keyed by the MD5 of
// their path, so lookups compare two 64-bit numbers per step. Only
// normalised "res://" paths are ever registered.
class PackedData {
	friend class FileAccessPack;
	friend class DirAccessPack;
	friend class PackSource;

public:
	struct PackedFile {
		String pack;
		uint64_t offset = 0; // 0 marks an erased entry
		uint64_t size = 0;
		uint8_t md5[16] = {};
		PackSource *src = nullptr;
	};

	// One entry of a pack index, as read and checked before anything is
	// mounted.
	struct IndexEntry {
		String path;
		uint64_t offset = 0;
		uint64_t size = 0;
		uint8_t md5[16] = {};
	};

private:
	struct PathMD5 {
		uint64_t a = 0;
		uint64_t b = 0;
		bool operator<(const PathMD5 &p_md5) const {
			if (p_md5.a == a)
				return b < p_md5.b;
			return a < p_md5.a;
		}
		bool operator==(const PathMD5 &p_md5) const { return a == p_md5.a && b == p_md5.b; }
		PathMD5() {}
		explicit PathMD5(const String &p_path);
	};

	struct PackedDir {
		PackedDir *parent = nullptr;
		String name;
		Map<String, PackedDir *> subdirs;
		Set<String> files;
	};

	Map<PathMD5, PackedFile> files;
	Vector<PackSource *> sources;
	PackedDir *root = nullptr;
	bool disabled = false;

	static PackedData *singleton;

	void _free_packed_dirs(PackedDir *p_dir);

public:
	// Takes ownership of the source: it is deleted with the registry.
	void add_pack_source(PackSource *p_source);
	void add_path(const String &p_pkg_path, const String &p_path, uint64_t p_ofs, uint64_t p_size, const uint8_t *p_md5, PackSource *p_src);
	Error add_pack(const String &p_path);

	void set_disabled(bool p_disabled) { disabled = p_disabled; }
	bool is_disabled() const { return disabled; }

	bool has_path(const String &p_path);
	FileAccess *try_open_path(const String &p_path);
	int get_file_count() const { return files.size(); }

	// Turns a pack entry name into the "res://" path it is registered under.
	// Refuses (returns false) names that are absolute, carry a drive letter
	// or a "\", or climb with ".." anywhere.
	static bool normalize_entry_path(const String &p_name, String *r_path);

	static PackedData *get_singleton() { return singleton; }

	PackedData();
	~PackedData();
};

class PackSource {
public:
	// Mounts the file's entries when it is a pack of this kind.
	virtual bool try_open_pack(const String &p_path) = 0;
	// A new FileAccess positioned on the entry, or null.
	virtual FileAccess *get_file(const String &p_path, PackedData::PackedFile *p_file) = 0;
	virtual ~PackSource() {}
};

class PackedSourcePCK : public PackSource {
	Error _read_pack(FileAccess *f, const String &p_path, Vector<PackedData::IndexEntry> *r_entries);

public:
	virtual bool try_open_pack(const String &p_path);
	virtual FileAccess *get_file(const String &p_path, PackedData::PackedFile *p_file);
};

// One pack entry, read in place from the pack file.
class FileAccessPack : public FileAccess {
	PackedData::PackedFile pf;

	mutable uint64_t pos = 0;
	mutable bool eof = false;

	FileAccess *f = nullptr;
	virtual Error _open(const String &p_path, int p_mode_flags);
	virtual uint64_t _get_modified_time(const String &p_file) { return 0; }

public:
	virtual void close();
	virtual bool is_open() const;

	virtual void seek(uint64_t p_position);
	virtual void seek_end(int64_t p_position = 0);
	virtual uint64_t get_pos() const;
	virtual uint64_t get_len() const;
	virtual bool eof_reached() const;

	virtual uint8_t get_8();
	virtual int get_buffer(uint8_t *p_dst, int p_length);

	virtual void set_endian_swap(bool p_swap);

	virtual Error get_error() const;

	virtual void store_8(uint8_t p_dest);
	virtual void store_buffer(const uint8_t *p_src, int p_length);

	virtual bool file_exists(const String &p_name);

	FileAccessPack(const String &p_path, const PackedData::PackedFile &p_file);
	~FileAccessPack();
};

// The "res://" directory access once a pack is mounted: walks the tree of
// mounted entries. Listing gives the directories first, then the files, each
// in ascending order.
class DirAccessPack : public DirAccess {
	PackedData::PackedDir *current;

	List<String> list_dirs;
	List<String> list_files;
	bool cdir = false;

public:
	using DirAccess::get_next;
	virtual Error list_dir_begin();
	virtual String get_next();
	virtual bool current_is_dir() const;
	virtual bool current_is_hidden() const;
	virtual void list_dir_end();

	virtual int get_drive_count();
	virtual String get_drive(int p_drive);

	virtual Error change_dir(String p_dir);
	virtual String get_current_dir();

	virtual bool file_exists(String p_file);
	virtual bool dir_exists(String p_dir);

	virtual Error make_dir(String p_dir);

	virtual Error rename(String p_from, String p_to);
	virtual Error remove(String p_name);

	virtual uint64_t get_space_left();

	DirAccessPack();
	~DirAccessPack();
};

#endif
