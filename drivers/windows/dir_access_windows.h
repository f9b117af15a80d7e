#ifndef VX_DIR_ACCESS_WINDOWS_H
#define VX_DIR_ACCESS_WINDOWS_H

#include "core/os/dir_access.h"

// Directories on Windows through the wide-character Win32 calls. The current
// directory is kept as an absolute path with "/" separators; paths are made
// absolute and normalised without changing the process's working directory,
// and for the resources and user kinds must stay below the kind's root
// (compared component by component, ignoring letter case).
class DirAccessWindows : public DirAccess {
	struct DirAccessWindowsPrivate;
	DirAccessWindowsPrivate *p;

	String current_dir;
	bool _cisdir = false;
	bool _cishidden = false;
	bool _cislink = false;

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

	virtual bool file_exists(String p_file);
	virtual bool dir_exists(String p_dir);

	virtual Error make_dir(String p_dir);

	virtual Error rename(String p_from, String p_to);
	virtual Error remove(String p_name);

	virtual uint64_t get_space_left();

	DirAccessWindows();
	~DirAccessWindows();
};

#endif
