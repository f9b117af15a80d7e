#ifndef VX_FILE_ACCESS_UNIX_H
#define VX_FILE_ACCESS_UNIX_H

#include <stdio.h>

#include "core/os/file_access.h"

// Files on a POSIX system, through buffered stdio streams (reading a byte at
// a time does not make a system call per byte; large reads go straight to
// the caller's buffer).
class FileAccessUnix : public FileAccess {
	FILE *f = nullptr;
	int flags = 0;
	void check_errors() const;
	mutable Error last_error = OK;
	String save_path; // the target of a save-and-swap write
	String path;
	String path_src;
	bool write_failed = false;

public:
	virtual Error _open(const String &p_path, int p_mode_flags);
	virtual void close();
	virtual bool is_open() const;

	String get_path() const { return path_src; }

	virtual void seek(uint64_t p_position);
	virtual void seek_end(int64_t p_position = 0);
	virtual uint64_t get_pos() const;
	virtual uint64_t get_len() const;
	virtual bool eof_reached() const;

	virtual uint8_t get_8();
	virtual int get_buffer(uint8_t *p_dst, int p_length);

	virtual Error get_error() const;

	virtual void store_8(uint8_t p_dest);
	virtual void store_buffer(const uint8_t *p_src, int p_length);

	virtual bool file_exists(const String &p_path);

	virtual uint64_t _get_modified_time(const String &p_file);

	FileAccessUnix() {}
	virtual ~FileAccessUnix();
};

#endif
