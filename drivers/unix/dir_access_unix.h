#ifndef VX_DIR_ACCESS_UNIX_H
#define VX_DIR_ACCESS_UNIX_H

#include <dirent.h>

#include "core/os/dir_access.h"

// Directories on a POSIX system. The current directory is kept as an
// absolute path of this object (the process's working directory is never
// changed). For the resources and user kinds every path is resolved and
// must stay below the kind's root, compared component by component.
class DirAccessUnix : public DirAccess {
	DIR *dir_stream = nullptr;
	bool _cisdir = false;
	bool _cishidden = false;
	bool _cislink = false;

	String current_dir;

	void _ensure_current();
	String _root_abs();
	Error _resolve(const String &p_path, String *r_abs);

public:
	using DirAccess::get_next;
	virtual Error list_dir_begin();
	virtual String get_next();
	virtual bool current_is_dir() const;
	virtual bool current_is_hidden() const;
	virtual bool current_is_link() const;
	virtual void list_dir_end();

	virtual int get_drive_count();
	virtual String get_drive(int p_drive);

	virtual Error change_dir(String p_dir);
	virtual String get_current_dir();
	virtual Error make_dir(String p_dir);

	virtual bool file_exists(String p_file);
	virtual bool dir_exists(String p_dir);

	virtual Error copy(String p_from, String p_to);
	virtual Error rename(String p_from, String p_to);
	virtual Error remove(String p_name);

	virtual uint64_t get_space_left();

	// "/a/./b//c/../d" -> "/a/b/d"; ".." at the top stays at the top.
	static String normalize_absolute(const String &p_path);

	DirAccessUnix() {}
	virtual ~DirAccessUnix();
};

#endif
