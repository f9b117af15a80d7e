#ifndef VX_FILE_ACCESS_ZIP_H
#define VX_FILE_ACCESS_ZIP_H

#include "core/io/file_access_pack.h"
#include "core/map.h"

// ZIP archives (".zip" or ".pcz") as packs, read with the minizip library;
// the archive itself is read through FileAccess, so it may lie inside
// another pack. Builds without minizip (the Windows build configured
// without its libraries) refuse ZIP packs with a clear error.
//
// Entries are mounted as "res://" + their name, normalised; an archive with
// an entry that would leave the project (absolute, drive letter, "\",
// "..") mounts nothing. Seeking inside an entry reopens it and decodes
// forward when going back.
class ZipArchive : public PackSource {
public:
	struct File {
		int package = -1;
		uint64_t pos_in_zip_directory = 0;
		uint64_t num_of_file = 0;
	};

private:
	struct Package {
		String filename;
	};

	Vector<Package> packages;
	Map<String, File> files;

	static ZipArchive *instance;

public:
	// A new minizip handle on the package, or null.
	void *get_file_handle(const String &p_file) const;
	static void close_handle(void *p_handle);

	bool file_exists(const String &p_name) const;

	virtual bool try_open_pack(const String &p_path);
	virtual FileAccess *get_file(const String &p_path, PackedData::PackedFile *p_file);

	static ZipArchive *get_singleton();

	ZipArchive();
	~ZipArchive();
};

class FileAccessZip : public FileAccess {
	void *zfile = nullptr;
	String path;
	uint64_t uncompressed_size = 0;
	uint64_t pos = 0;
	mutable bool at_eof = false;
	Error error = OK;

	Error _reopen_entry();

public:
	virtual Error _open(const String &p_path, int p_mode_flags);
	virtual void close();
	virtual bool is_open() const;

	virtual void seek(uint64_t p_position);
	virtual void seek_end(int64_t p_position = 0);
	virtual uint64_t get_pos() const;
	virtual uint64_t get_len() const;
	virtual bool eof_reached() const;

	virtual uint8_t get_8();
	virtual int get_buffer(uint8_t *p_dst, int p_length);

	virtual Error get_error() const;

	virtual void store_8(uint8_t p_dest);
	virtual bool file_exists(const String &p_name);

	virtual uint64_t _get_modified_time(const String &p_file) { return 0; }

	FileAccessZip(const String &p_path, const PackedData::PackedFile &p_file);
	~FileAccessZip();
};

#endif
