#ifndef VX_DIR_ACCESS_H
#define VX_DIR_ACCESS_H

#include "core/os/memory.h"
#include "core/typedefs.h"
#include "core/ustring.h"

// A directory cursor of one access kind ("res://", "user://" or plain
// operating-system paths). Each kind has its own factory; mounting a pack
// replaces the resources entry with the pack's directory access.
//
// For the resources and user kinds no operation leaves the kind's root:
// paths are simplified first and one that would go above the root gives
// ERR_FILE_BAD_PATH (or false for the queries).
class DirAccess {
public:
	enum AccessType {
		ACCESS_RESOURCES,
		ACCESS_USERDATA,
		ACCESS_FILESYSTEM,
		ACCESS_MAX
	};

	typedef DirAccess *(*CreateFunc)();

private:
	AccessType _access_type = ACCESS_FILESYSTEM;
	static CreateFunc create_func[ACCESS_MAX];

	template <class T>
	static DirAccess *_create_builtin() {
		return memnew(T);
	}

protected:
	String _get_root_path() const;
	String _get_root_string() const;

	// Same resolution as FileAccess::fix_path, but "\" is left alone. A
	// "res://" or "user://" path that would leave its root gives an empty
	// result and ERR_FILE_BAD_PATH in r_error.
	String fix_path(const String &p_path, Error *r_error = nullptr) const;
	bool next_is_dir = false;

public:
	virtual Error list_dir_begin() = 0;
	virtual String get_next(bool *p_is_dir); // calls get_next() and reports current_is_dir()
	virtual String get_next() = 0; // empty at the end
	virtual bool current_is_dir() const = 0;
	virtual bool current_is_hidden() const = 0;
	// True when the current entry is a symbolic link: recursive erasing
	// removes the link and never follows it.
	virtual bool current_is_link() const { return false; }
	virtual void list_dir_end() = 0;

	virtual int get_drive_count() = 0;
	virtual String get_drive(int p_drive) = 0;
	virtual int get_current_drive();

	virtual Error change_dir(String p_dir) = 0;
	virtual String get_current_dir() = 0;
	virtual Error make_dir(String p_dir) = 0;
	virtual Error make_dir_recursive(String p_dir);
	virtual Error erase_contents_recursive(); // empties the current directory

	virtual bool file_exists(String p_file) = 0;
	virtual bool dir_exists(String p_dir) = 0;
	virtual uint64_t get_space_left() = 0;

	virtual Error copy(String p_from, String p_to);
	virtual Error rename(String p_from, String p_to) = 0;
	virtual Error remove(String p_name) = 0;

	virtual ~DirAccess() {}

	AccessType get_access_type() const { return _access_type; }
	void set_access_type(AccessType p_access) { _access_type = p_access; }

	static String get_full_path(const String &p_path, AccessType p_access);
	static DirAccess *create_for_path(const String &p_path);
	static DirAccess *create(AccessType p_access);
	static DirAccess *open(const String &p_path, Error *r_error = nullptr);
	static bool exists(String p_dir);
	static CreateFunc get_create_func(AccessType p_access);
	static void set_create_func(AccessType p_access, CreateFunc p_func);

	template <class T>
	static void make_default(AccessType p_access) {
		create_func[p_access] = _create_builtin<T>;
	}

	DirAccess() {}
};

// Deletes a DirAccess when it goes out of scope.
struct DirAccessRef {
	DirAccess *f;
	DirAccess *operator->() { return f; }
	operator bool() const { return f != nullptr; }
	DirAccessRef(DirAccess *fa) : f(fa) {}
	~DirAccessRef() {
		if (f)
			memdelete(f);
	}
	DirAccessRef(const DirAccessRef &) = delete;
	DirAccessRef &operator=(const DirAccessRef &) = delete;
};

#endif
