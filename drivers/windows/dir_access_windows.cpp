/*
 * Lists, queries and changes directories through Win32 calls. Paths given by callers pass through
 * _resolve, which makes them absolute against current_dir or the root, normalises them and checks
 * that restricted access kinds stay below their root. current_dir is filled on first use, so
 * methods that read it call _ensure_current first. A listing runs from list_dir_begin through
 * repeated get_next calls, which also set the flags that the current_is_ methods return.
 */
#include "drivers/windows/dir_access_windows.h"

#include <windows.h>

#include <wchar.h>

#include "core/os/file_access.h"

struct DirAccessWindows::DirAccessWindowsPrivate {
	HANDLE h = INVALID_HANDLE_VALUE;
	WIN32_FIND_DATAW fu;
	bool first = false; // fu holds an entry not yet returned
	int drive_count = 0;
	wchar_t drives[26];
};

// Only reinterprets the string's characters, so CharType must be as wide as wchar_t, and the
// pointer is good only while the String lives.
static const wchar_t *_w(const String &p_s) {
	return (const wchar_t *)p_s.c_str();
}

static String _from_w(const wchar_t *p_s) {
	return String((const CharType *)p_s);
}

// Absolute, normalised form with "/" separators (no trailing one except for
// a drive root such as "C:/").
static String _full_path(const String &p_path) {
	wchar_t buf[32768];
	DWORD n = GetFullPathNameW(_w(p_path.replace("/", "\\")), 32768, buf, nullptr);
	// On success n is the length without the terminator; for a buffer that is too small it is the
	// size needed, so both limits mean failure.
	if (n == 0 || n >= 32768)
		return String();
	String r = _from_w(buf).replace("\\", "/");
	// The limit of 3 preserves "C:/", while "C:/maps/" becomes "C:/maps".
	while (r.length() > 3 && r.ends_with("/"))
		r = r.substr(0, r.length() - 1);
	return r;
}

static String _cwd() {
	wchar_t buf[32768];
	DWORD n = GetCurrentDirectoryW(32768, buf);
	if (n == 0 || n >= 32768)
		return "C:/";
	return _from_w(buf).replace("\\", "/");
}

String DirAccessWindows::_root_abs() {
	String root = _get_root_path();
	if (root.empty())
		root = _cwd();
	return _full_path(root);
}

void DirAccessWindows::_ensure_current() {
	if (!current_dir.empty())
		return;
	current_dir = get_access_type() == ACCESS_FILESYSTEM ? _full_path(_cwd()) : _root_abs();
}

Error DirAccessWindows::_resolve(const String &p_path, String *r_abs) {
	_ensure_current();
	// Read from the path as given, before fix_path can change it. It decides whether a relative
	// result is joined to the root or to current_dir.
	bool rooted = get_access_type() != ACCESS_FILESYSTEM && p_path.begins_with(_get_root_string());
	Error err;
	// This local p hides the member p for the rest of the method.
	String p = fix_path(p_path, &err);
	if (err != OK)
		return err;
	p = p.replace("\\", "/");
	bool absolute = p.begins_with("/") || (p.length() >= 2 && p[1] == ':');
	if (!absolute)
		p = (rooted ? _root_abs() : current_dir) + "/" + p;
	else if (p.begins_with("/") && !p.begins_with("//"))
		p = current_dir.substr(0, 2) + p; // the current drive
	String abs = _full_path(p);
	if (abs.empty())
		return ERR_INVALID_PARAMETER;
	// Checked only after normalising, because ".." parts are resolved there: "maps/../../x" shows
	// its real place only in abs. Both sides are lowered since Windows names ignore case.
	if (get_access_type() != ACCESS_FILESYSTEM && !FileAccess::is_path_under(abs.to_lower(), _root_abs().to_lower()))
		return ERR_FILE_BAD_PATH;
	*r_abs = abs;
	return OK;
}

Error DirAccessWindows::list_dir_begin() {
	_ensure_current();
	// Closes a search still open from an earlier listing, whose handle would otherwise leak.
	list_dir_end();
	String pattern = current_dir.replace("/", "\\");
	// A drive root already ends in a separator: "C:/" gives "C:\*" and "C:/maps" gives
	// "C:\maps\*".
	if (!pattern.ends_with("\\"))
		pattern += "\\";
	pattern += "*";
	p->h = FindFirstFileExW(_w(pattern), FindExInfoStandard, &p->fu, FindExSearchNameMatch, nullptr, 0);
	if (p->h == INVALID_HANDLE_VALUE)
		return ERR_CANT_OPEN;
	// Opening the search already fetched an entry, which get_next must return before asking for
	// another.
	p->first = true;
	return OK;
}

// Returns the next name, including "." and ".." where Windows reports them. At the end it closes
// the search and returns an empty string, as do later calls until a new list_dir_begin.
String DirAccessWindows::get_next() {
	if (p->h == INVALID_HANDLE_VALUE)
		return "";
	if (!p->first) {
		if (!FindNextFileW(p->h, &p->fu)) {
			list_dir_end();
			return "";
		}
	}
	p->first = false;
	DWORD a = p->fu.dwFileAttributes;
	_cisdir = (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
	_cishidden = (a & FILE_ATTRIBUTE_HIDDEN) != 0;
	_cislink = (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
	return _from_w(p->fu.cFileName);
}

bool DirAccessWindows::current_is_dir() const {
	return _cisdir;
}

bool DirAccessWindows::current_is_hidden() const {
	return _cishidden;
}

bool DirAccessWindows::current_is_link() const {
	return _cislink;
}

void DirAccessWindows::list_dir_end() {
	if (p->h != INVALID_HANDLE_VALUE)
		FindClose(p->h);
	p->h = INVALID_HANDLE_VALUE;
	p->first = false;
}

int DirAccessWindows::get_drive_count() {
	return p->drive_count;
}

// The index counts the drives found, not letters: with only C and D present, get_drive(1) is "D:".
String DirAccessWindows::get_drive(int p_drive) {
	if (p_drive < 0 || p_drive >= p->drive_count)
		return "";
	CharType d[3] = { (CharType)p->drives[p_drive], ':', 0 };
	return String(d);
}

Error DirAccessWindows::change_dir(String p_dir) {
	String abs;
	Error err = _resolve(p_dir, &abs);
	if (err != OK)
		return err;
	// current_dir changes only once the target is known to be an existing directory, so a failed
	// call leaves it as it was.
	DWORD a = GetFileAttributesW(_w(abs));
	if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_DIRECTORY))
		return ERR_INVALID_PARAMETER;
	current_dir = abs;
	return OK;
}

String DirAccessWindows::get_current_dir() {
	_ensure_current();
	return current_dir;
}

Error DirAccessWindows::make_dir(String p_dir) {
	String abs;
	Error err = _resolve(p_dir, &abs);
	if (err != OK)
		return err;
	if (CreateDirectoryW(_w(abs), nullptr))
		return OK;
	// Read right after the failed call, before another Win32 call can replace the code. A file of
	// the same name also gives this result.
	if (GetLastError() == ERROR_ALREADY_EXISTS)
		return ERR_ALREADY_EXISTS;
	return ERR_CANT_CREATE;
}

bool DirAccessWindows::file_exists(String p_file) {
	String abs;
	if (_resolve(p_file, &abs) != OK)
		return false;
	DWORD a = GetFileAttributesW(_w(abs));
	return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirAccessWindows::dir_exists(String p_dir) {
	String abs;
	if (_resolve(p_dir, &abs) != OK)
		return false;
	DWORD a = GetFileAttributesW(_w(abs));
	return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

Error DirAccessWindows::rename(String p_from, String p_to) {
	String from, to;
	Error err = _resolve(p_from, &from);
	if (err != OK)
		return err;
	err = _resolve(p_to, &to);
	if (err != OK)
		return err;
	// An existing target file is replaced. Without the copy flag, a move to another volume fails.
	return MoveFileExW(_w(from), _w(to), MOVEFILE_REPLACE_EXISTING) ? OK : FAILED;
}

Error DirAccessWindows::remove(String p_name) {
	String abs;
	Error err = _resolve(p_name, &abs);
	if (err != OK)
		return err;
	DWORD a = GetFileAttributesW(_w(abs));
	if (a == INVALID_FILE_ATTRIBUTES)
		return FAILED;
	// Windows has separate calls for the two, and RemoveDirectoryW succeeds only on an empty
	// directory.
	if (a & FILE_ATTRIBUTE_DIRECTORY)
		return RemoveDirectoryW(_w(abs)) ? OK : FAILED;
	return DeleteFileW(_w(abs)) ? OK : FAILED;
}

uint64_t DirAccessWindows::get_space_left() {
	_ensure_current();
	ULARGE_INTEGER bytes;
	// The first result is the space available to the calling user, which a quota can make smaller
	// than the free space of the disk.
	if (!GetDiskFreeSpaceExW(_w(current_dir), &bytes, nullptr, nullptr))
		return 0;
	return bytes.QuadPart;
}

DirAccessWindows::DirAccessWindows() {
	p = memnew(DirAccessWindowsPrivate);
	DWORD mask = GetLogicalDrives();
	for (int i = 0; i < 26; i++) {
		// Bit 0 stands for A, so a mask of binary 1100 stores C and D and leaves drive_count at 2.
		if (mask & (1u << i))
			p->drives[p->drive_count++] = (wchar_t)('A' + i);
	}
}

DirAccessWindows::~DirAccessWindows() {
	// Must come before memdelete, since it reads the search handle from p.
	list_dir_end();
	memdelete(p);
}
