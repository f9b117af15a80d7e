/*
 * Turns a project folder into one output file: a bare pack, or a copy of an executable template
 * with the pack appended. Both public entry points run through _export, which checks every path
 * first, then gathers the file list, writes a temporary file beside the destination and renames it
 * into place. The list of ExportEntry links the stages: _collect fills in the paths, and
 * _write_pack adds the sizes and opens the sources again to copy them. The trailer written by
 * _write_pack is what _template_length reads back when an exported game serves as the template.
 */
#include "main/project_export.h"

#include "core/os/dir_access.h"
#include "core/os/file_access.h"
#include "core/os/memory.h"

#include <string.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

// What a path is on disk, without following a final symbolic link.
enum EntryKind {
	ENTRY_MISSING,
	ENTRY_FILE,
	ENTRY_DIR,
	ENTRY_LINK, // or anything else that is neither
};

// Asks about the entry itself, so a link is reported as a link and not as its target. A failed
// query for whatever reason counts as ENTRY_MISSING.
static EntryKind _entry_kind(const String &p_path) {
#ifdef _WIN32
	DWORD a = GetFileAttributesW((LPCWSTR)p_path.c_str());
	if (a == INVALID_FILE_ATTRIBUTES)
		return ENTRY_MISSING;
	if (a & FILE_ATTRIBUTE_REPARSE_POINT)
		return ENTRY_LINK;
	return (a & FILE_ATTRIBUTE_DIRECTORY) ? ENTRY_DIR : ENTRY_FILE;
#else
	struct stat st;
	if (lstat(p_path.utf8().get_data(), &st) != 0)
		return ENTRY_MISSING;
	if (S_ISLNK(st.st_mode))
		return ENTRY_LINK;
	if (S_ISDIR(st.st_mode))
		return ENTRY_DIR;
	// Devices, pipes and sockets share the value of links, so callers that accept only ENTRY_FILE
	// refuse them too.
	return S_ISREG(st.st_mode) ? ENTRY_FILE : ENTRY_LINK;
#endif
}

// The absolute form of a directory with "/" separators and no trailing
// "/", empty when it cannot be entered.
static String _absolute_dir(const String &p_dir) {
	// The path is resolved by entering the directory and reading back where that led, so relative
	// input comes out absolute.
	DirAccess *da = DirAccess::create(DirAccess::ACCESS_FILESYSTEM);
	if (!da)
		return String();
	String r;
	if (da->change_dir(p_dir) == OK)
		r = da->get_current_dir().replace("\\", "/");
	memdelete(da);
	// The length test keeps the root "/" intact, while "/home/game/" becomes "/home/game".
	while (r.length() > 1 && r.ends_with("/"))
		r = r.substr(0, r.length() - 1);
	return r;
}

// The absolute form of a file path whose folder exists.
static String _absolute_file(const String &p_path) {
	// Only the folder is resolved; the file itself need not exist. "out/a.pck" splits into "out"
	// and "a.pck"; a bare "a.pck" gives slash = -1, so the folder is "." and the name is the whole
	// string.
	String p = p_path.replace("\\", "/");
	int slash = p.find_last("/");
	String dir = slash < 0 ? String(".") : (slash == 0 ? String("/") : p.substr(0, slash));
	String name = p.substr(slash + 1, p.length() - slash - 1);
	// A path that ends in a slash or in a dot entry names a folder, not a file.
	if (name == "" || name == "." || name == "..")
		return String();
	String adir = _absolute_dir(dir);
	if (adir == "")
		return String();
	return adir.ends_with("/") ? adir + name : adir + "/" + name;
}

static bool _same_path(const String &a, const String &b) {
#ifdef _WIN32
	return a.nocasecmp_to(b) == 0;
#else
	return a == b;
#endif
}

// The added slash makes the match stop at a whole folder name: "/work/game2/a" is not inside
// "/work/game". Both paths must already be absolute.
static bool _is_inside(const String &p_path, const String &p_dir) {
	String d = p_dir.ends_with("/") ? p_dir : p_dir + "/";
#ifdef _WIN32
	return p_path.to_lower().begins_with(d.to_lower());
#else
	return p_path.begins_with(d);
#endif
}

// Names never packed: hidden entries (version control, import caches),
// build folders and import side files.
static bool _is_excluded(const String &p_name) {
	// Tested on files and folders alike, so an excluded folder drops its whole subtree.
	return p_name.begins_with(".") || p_name.begins_with("build") || p_name.ends_with(".import");
}

// One file to pack: its name in the index, its path on disk, and its size, which stays 0 until
// _write_pack measures it.
struct ExportEntry {
	String res_path;
	String source;
	uint64_t size = 0;
};

// The project root is depth 0, so 64 levels of subfolders are accepted. The file limit is 1048576.
enum {
	MAX_EXPORT_DEPTH = 64,
	MAX_EXPORT_FILES = 1 << 20,
};

// Appends the files below p_root/p_rel to r_files, depth first. After an error r_files may hold a
// partial list, which _export discards.
static Error _collect(const String &p_root, const String &p_rel, int p_depth, Vector<ExportEntry> &r_files, String &r_error) {
	if (p_depth > MAX_EXPORT_DEPTH) {
		r_error = "folders nested too deep under " + p_root;
		return ERR_INVALID_DATA;
	}
	String dir = p_rel == "" ? p_root : p_root + "/" + p_rel;
	DirAccess *da = DirAccess::create(DirAccess::ACCESS_FILESYSTEM);
	ERR_FAIL_COND_V(!da, ERR_CANT_CREATE);
	if (da->change_dir(dir) != OK || da->list_dir_begin() != OK) {
		memdelete(da);
		r_error = "cannot list " + dir;
		return ERR_CANT_OPEN;
	}
	// The names are read in full and the listing closed before any recursion, so only one
	// directory is open at a time however deep the tree is.
	Vector<String> names;
	for (String n = da->get_next(); n != ""; n = da->get_next()) {
		if (n != "." && n != "..")
			names.push_back(n);
	}
	da->list_dir_end();
	memdelete(da);
	// Sorting makes the pack order independent of the order in which the system lists a folder.
	names.sort();
	for (int i = 0; i < names.size(); i++) {
		const String &n = names[i];
		// A name containing a separator would read as a deeper path once joined with "/".
		if (_is_excluded(n) || n.find("/") >= 0 || n.find("\\") >= 0)
			continue;
		String rel = p_rel == "" ? n : p_rel + "/" + n;
		String full = p_root + "/" + rel;
		switch (_entry_kind(full)) {
			case ENTRY_DIR: {
				Error err = _collect(p_root, rel, p_depth + 1, r_files, r_error);
				if (err != OK)
					return err;
			} break;
			case ENTRY_FILE: {
				if (r_files.size() >= MAX_EXPORT_FILES) {
					r_error = "too many files in " + p_root;
					return ERR_OUT_OF_MEMORY;
				}
				ExportEntry e;
				e.res_path = "res://" + rel;
				e.source = full;
				r_files.push_back(e);
			} break;
			default:
				// Links are never followed: they could lead out of the project.
				WARN_PRINT(("Not exported (a link or special file): " + full).utf8().get_data());
				break;
		}
	}
	return OK;
}

// Written at the start of each pack and again at the very end of a file with an appended one.
static const uint8_t pack_magic[4] = { 'V', 'X', 'P', 'C' };

// Copies exactly p_len bytes from the current positions; 150000 bytes go as 65536, 65536 and
// 18928. A short read or a write error gives false.
static bool _copy(FileAccess *p_to, FileAccess *p_from, uint64_t p_len) {
	uint8_t buf[65536];
	while (p_len > 0) {
		int n = p_len > sizeof(buf) ? int(sizeof(buf)) : int(p_len);
		int got = p_from->get_buffer(buf, n);
		if (got != n)
			return false;
		p_to->store_buffer(buf, n);
		if (p_to->get_error() != OK)
			return false;
		p_len -= n;
	}
	return true;
}

// Writes the pack at the file's current position; offsets in its index are
// positions in the whole file. With p_appended, the pack's length and the
// magic follow it, as the loader looks for them at the end of a file.
static Error _write_pack(FileAccess *f, Vector<ExportEntry> &p_files, bool p_appended, String &r_error) {
	// Not 0 when a template was written first; the trailer needs it to work out the pack's length.
	uint64_t start = f->get_pos();
	f->store_buffer(pack_magic, 4);
	for (int i = 0; i < 4 + 16; i++)
		f->store_32(0); // version, engine version, reserved
	f->store_32(p_files.size());
	// Data positions are unknown until the whole index is written, so each entry's offset field is
	// written as 0, its place noted here, and the second loop patches it.
	Vector<uint64_t> offset_fields;
	for (int i = 0; i < p_files.size(); i++) {
		FileAccess *src = FileAccess::open(p_files[i].source, FileAccess::READ);
		if (!src) {
			r_error = "cannot read " + p_files[i].source;
			return ERR_FILE_CANT_READ;
		}
		p_files[i].size = src->get_len();
		memdelete(src);
		f->store_pascal_string(p_files[i].res_path);
		offset_fields.push_back(f->get_pos());
		f->store_64(0);
		f->store_64(p_files[i].size);
		for (int j = 0; j < 16; j++)
			f->store_8(0); // no checksum
	}
	for (int i = 0; i < p_files.size(); i++) {
		// File data starts at a multiple of 16 in the whole file: from position 1003, five zero
		// bytes lead to 1008.
		while (f->get_pos() % 16)
			f->store_8(0);
		uint64_t at = f->get_pos();
		FileAccess *src = FileAccess::open(p_files[i].source, FileAccess::READ);
		if (!src) {
			r_error = "cannot read " + p_files[i].source;
			return ERR_FILE_CANT_READ;
		}
		// A file that changed length since it was listed is not trusted.
		bool ok = src->get_len() == p_files[i].size && _copy(f, src, p_files[i].size);
		memdelete(src);
		if (!ok) {
			r_error = "cannot copy " + p_files[i].source;
			return ERR_FILE_CANT_WRITE;
		}
		// Writing must resume at the end after the patch, or the next file would overwrite the
		// index.
		uint64_t end = f->get_pos();
		f->seek(offset_fields[i]);
		f->store_64(at);
		f->seek(end);
	}
	if (p_appended) {
		// The trailer is 12 bytes: length, then magic. A pack from 1000 to 5000 stores 4000, and
		// the file ends at 5012.
		f->store_64(f->get_pos() - start);
		f->store_buffer(pack_magic, 4);
	}
	if (f->get_error() != OK && f->get_error() != ERR_FILE_EOF) {
		r_error = "write error";
		return ERR_FILE_CANT_WRITE;
	}
	return OK;
}

// The length of the executable part of a template: a template that is an
// exported game already has its pack cut off.
static uint64_t _template_length(FileAccess *t) {
	// Reads the trailer backwards. With a 5012 byte file and a stored length of 4000, the pack
	// starts at 5012 - 12 - 4000 = 1000, which is the result. Under 16 bytes there is no room for
	// a trailer and an opening magic.
	uint64_t len = t->get_len();
	if (len < 16)
		return len;
	uint8_t m[4];
	t->seek(len - 4);
	t->get_buffer(m, 4);
	if (memcmp(m, pack_magic, 4) != 0)
		return len;
	t->seek(len - 12);
	uint64_t d = t->get_64();
	if (d + 12 > len)
		return len;
	// The magic must also stand where the pack would begin; a file that merely ends in these four
	// bytes keeps its full length.
	t->seek(len - 12 - d);
	t->get_buffer(m, 4);
	return memcmp(m, pack_magic, 4) == 0 ? len - 12 - d : len;
}

static String _running_executable() {
#ifdef _WIN32
	WCHAR buf[4096];
	DWORD n = GetModuleFileNameW(nullptr, buf, 4096);
	// A result equal to the buffer size means the path was cut short.
	if (n == 0 || n >= 4096)
		return String();
	return String((const CharType *)buf).replace("\\", "/");
#else
	char buf[4096];
	// readlink writes no terminator, so one byte is kept free for it.
	ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
	if (n <= 0)
		return String();
	buf[n] = 0;
	return String::utf8(buf);
#endif
}

// The path checks come before the temporary file is opened, so a rejected call writes nothing.
static Error _export(const String &p_project_dir, const String &p_template, const String &p_dest, bool p_executable, String &r_error, int *r_file_count) {
	String project = _absolute_dir(p_project_dir);
	if (project == "" || !FileAccess::exists(project + "/engine.cfg")) {
		r_error = "not a project folder (no engine.cfg): " + p_project_dir;
		return ERR_FILE_NOT_FOUND;
	}
	String dest = _absolute_file(p_dest);
	if (dest == "") {
		r_error = "bad destination (its folder must exist): " + p_dest;
		return ERR_FILE_BAD_PATH;
	}
	if (_is_inside(dest, project)) {
		r_error = "the destination must lie outside the project folder: " + dest;
		return ERR_INVALID_PARAMETER;
	}
	// An existing plain file may be replaced; a folder, link or special file may not.
	EntryKind dk = _entry_kind(dest);
	if (dk != ENTRY_MISSING && dk != ENTRY_FILE) {
		r_error = "the destination exists and is not a plain file: " + dest;
		return ERR_ALREADY_EXISTS;
	}
	String templ;
	if (p_executable) {
		// With no template given, the running program serves as one.
		templ = p_template == "" ? _running_executable() : _absolute_file(p_template);
		if (templ == "" || _entry_kind(templ) == ENTRY_MISSING) {
			r_error = "no such export template: " + p_template;
			return ERR_FILE_NOT_FOUND;
		}
		if (_same_path(templ, dest)) {
			r_error = "the destination is the template itself: " + dest;
			return ERR_INVALID_PARAMETER;
		}
	}
	// Needed for packs too, since the template comparison above runs only for executables.
	String running = _running_executable();
	if (running != "" && _same_path(running, dest)) {
		r_error = "the destination is the running program: " + dest;
		return ERR_INVALID_PARAMETER;
	}

	Vector<ExportEntry> files;
	Error err = _collect(project, "", 0, files, r_error);
	if (err != OK)
		return err;

	// Being in the destination's folder, the temporary file can be renamed without crossing file
	// systems.
	String tmp = dest + ".export-tmp";
	if (_entry_kind(tmp) != ENTRY_MISSING && _entry_kind(tmp) != ENTRY_FILE) {
		r_error = "cannot use the temporary file " + tmp;
		return ERR_ALREADY_EXISTS;
	}
	FileAccess *f = FileAccess::open(tmp, FileAccess::WRITE);
	if (!f) {
		r_error = "cannot write " + tmp;
		return ERR_CANT_CREATE;
	}
	if (p_executable) {
		FileAccess *t = FileAccess::open(templ, FileAccess::READ);
		bool ok = t != nullptr;
		if (t) {
			uint64_t len = _template_length(t);
			// _template_length has moved the read position.
			t->seek(0);
			ok = _copy(f, t, len);
			memdelete(t);
		}
		if (!ok) {
			r_error = "cannot copy the template " + templ;
			err = ERR_FILE_CANT_READ;
		}
	}
	if (err == OK)
		err = _write_pack(f, files, p_executable, r_error);
	memdelete(f);

	DirAccess *da = DirAccess::create(DirAccess::ACCESS_FILESYSTEM);
	if (!da)
		return ERR_CANT_CREATE;
	if (err == OK) {
#ifndef _WIN32
		if (p_executable)
			chmod(tmp.utf8().get_data(), 0755);
#endif
		// Until here a failure leaves an earlier export at dest untouched.
		if (_entry_kind(dest) == ENTRY_FILE)
			da->remove(dest);
		err = da->rename(tmp, dest);
		if (err != OK)
			r_error = "cannot move " + tmp + " to " + dest;
	}
	// Covers a failed write as well as a failed rename.
	if (err != OK)
		da->remove(tmp);
	memdelete(da);
	if (err == OK && r_file_count)
		*r_file_count = files.size();
	return err;
}

Error ProjectExport::export_pack(const String &p_project_dir, const String &p_dest, String &r_error, int *r_file_count) {
	return _export(p_project_dir, String(), p_dest, false, r_error, r_file_count);
}

Error ProjectExport::export_executable(const String &p_project_dir, const String &p_template, const String &p_dest, String &r_error, int *r_file_count) {
	return _export(p_project_dir, p_template, p_dest, true, r_error, r_file_count);
}
