#ifndef VX_FILE_ACCESS_H
#define VX_FILE_ACCESS_H

#include "core/os/memory.h"
#include "core/typedefs.h"
#include "core/ustring.h"

// One open file. Paths carry an access kind: "res://" paths name files of
// the project, "user://" paths files in the user's data folder, anything
// else a plain operating-system path. Each kind has its own factory, filled
// by the platform at start-up; opening for reading asks the pack registry
// first.
//
// Multi-byte numbers are little-endian unless the endian swap is on.
class FileAccess {
public:
	enum AccessType {
		ACCESS_RESOURCES,
		ACCESS_USERDATA,
		ACCESS_FILESYSTEM,
		ACCESS_MAX
	};

	enum ModeFlags {
		READ = 1,
		WRITE = 2,
		READ_WRITE = 3,
		WRITE_READ = 7,
	};

	typedef FileAccess *(*CreateFunc)();

	bool endian_swap = false;
	bool real_is_double = false;

protected:
	// Turns a path of this access kind into an operating-system path:
	// "\" becomes "/", "res://" and "user://" are resolved against their
	// roots. "res://" and "user://" paths are simplified first; one that
	// would leave its root gives an empty result and ERR_FILE_BAD_PATH in
	// r_error.
	String fix_path(const String &p_path, Error *r_error = nullptr) const;

	virtual Error _open(const String &p_path, int p_mode_flags) = 0;
	virtual uint64_t _get_modified_time(const String &p_file) = 0;
	virtual void _set_access_type(AccessType p_access);

private:
	static bool backup_save;
	AccessType _access_type = ACCESS_FILESYSTEM;
	static CreateFunc create_func[ACCESS_MAX];

	template <class T>
	static FileAccess *_create_builtin() {
		return memnew(T);
	}

public:
	AccessType get_access_type() const { return _access_type; }

	virtual void close() = 0;
	virtual bool is_open() const = 0;

	virtual void seek(uint64_t p_position) = 0;
	virtual void seek_end(int64_t p_position = 0) = 0;
	virtual uint64_t get_pos() const = 0;
	virtual uint64_t get_len() const = 0;
	virtual bool eof_reached() const = 0;

	virtual uint8_t get_8() = 0;
	virtual uint16_t get_16();
	virtual uint32_t get_32();
	virtual uint64_t get_64();
	virtual float get_float();
	virtual double get_double();
	virtual real_t get_real();

	// Reads up to p_length bytes; returns the number read.
	virtual int get_buffer(uint8_t *p_dst, int p_length);
	virtual String get_line();
	virtual Vector<String> get_csv_line(String p_delim = ",");

	virtual void set_endian_swap(bool p_swap) { endian_swap = p_swap; }
	bool get_endian_swap() const { return endian_swap; }

	virtual Error get_error() const = 0;

	virtual void store_8(uint8_t p_dest) = 0;
	virtual void store_16(uint16_t p_dest);
	virtual void store_32(uint32_t p_dest);
	virtual void store_64(uint64_t p_dest);
	virtual void store_float(float p_dest);
	virtual void store_double(double p_dest);
	virtual void store_real(real_t p_real);

	virtual void store_string(const String &p_string);
	virtual void store_line(const String &p_line);
	virtual void store_pascal_string(const String &p_string);
	virtual String get_pascal_string();

	virtual void store_buffer(const uint8_t *p_src, int p_length);

	virtual bool file_exists(const String &p_name) = 0;

	virtual Error reopen(const String &p_path, int p_mode_flags);

	virtual ~FileAccess() {}

	// Factories.
	static FileAccess *create(AccessType p_access);
	static FileAccess *create_for_path(const String &p_path);
	static FileAccess *open(const String &p_path, int p_mode_flags, Error *r_error = nullptr);
	static CreateFunc get_create_func(AccessType p_access);
	static void set_create_func(AccessType p_access, CreateFunc p_func);

	template <class T>
	static void make_default(AccessType p_access) {
		create_func[p_access] = _create_builtin<T>;
	}

	// Whole-file helpers.
	static bool exists(const String &p_name);
	static uint64_t get_modified_time(const String &p_file);
	static String get_md5(const String &p_file);
	static String get_sha256(const String &p_file);
	static Vector<uint8_t> get_file_as_array(const String &p_path);

	// Save-and-swap: a file opened with exactly WRITE is written to a
	// temporary next to it and moved over the target on close.
	static void set_backup_save(bool p_enable) { backup_save = p_enable; }
	static bool is_backup_save_enabled() { return backup_save; }

	// Simplifies a "res://" or "user://" path (or any path relative to a
	// root) component by component. Returns false when the path would leave
	// its root ("res://../x"); r_path receives the simplified path with the
	// prefix kept. Other paths are returned unchanged and accepted.
	static bool simplify_rooted_path(const String &p_path, String *r_path);
	// True when p_path is p_root or lies below it, comparing whole
	// components ("/a/bc" is not below "/a/b").
	static bool is_path_under(const String &p_path, const String &p_root);

	FileAccess() {}
};

// Writes a file through a temporary one next to it (path + ".tmp"), moved
// over the target only once everything was written, so that a failed save
// leaves the old file as it was. Dropped without commit() it removes the
// temporary file.
class FileAccessSafeWriter {
	String path;
	String tmp_path;
	FileAccess *f = nullptr;

public:
	Error open(const String &p_path);
	// The temporary file, while open.
	FileAccess *file() const { return f; }
	// Closes and removes the temporary file; the target stays untouched.
	void abort();
	// Closes the temporary file and moves it over the target:
	// ERR_FILE_CANT_WRITE when a write failed (the target stays untouched).
	Error commit();

	FileAccessSafeWriter() {}
	~FileAccessSafeWriter();
	FileAccessSafeWriter(const FileAccessSafeWriter &) = delete;
	FileAccessSafeWriter &operator=(const FileAccessSafeWriter &) = delete;
};

// Closes and deletes a FileAccess when it goes out of scope.
struct FileAccessRef {
	FileAccess *f;
	FileAccess *operator->() { return f; }
	operator bool() const { return f != nullptr; }
	FileAccessRef(FileAccess *fa) : f(fa) {}
	~FileAccessRef() {
		if (f)
			memdelete(f);
	}
	FileAccessRef(const FileAccessRef &) = delete;
	FileAccessRef &operator=(const FileAccessRef &) = delete;
};

#endif
