/*
 * Lists, queries and changes directories through POSIX calls on absolute paths. Path arguments go
 * through _resolve, which fills current_dir on first use, makes the path absolute and, for kinds
 * other than ACCESS_FILESYSTEM, refuses a result outside the root; the system calls then see only
 * that result. A listing runs from list_dir_begin through repeated get_next calls, each refreshing
 * the flags that the current_is methods read, until list_dir_end closes the stream and clears
 * them.
 */
#include "drivers/unix/dir_access_unix.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <unistd.h>

#include "core/list.h"
#include "core/os/file_access.h"

static String _getcwd() {
	char buf[4096];
	if (getcwd(buf, sizeof(buf)) == nullptr)
		return "/";
	String s;
	s.parse_utf8(buf);
	return s;
}

// Works on the text alone and never asks the file system. "/a/../../b" splits into an empty part,
// a, two ".." and b: the first ".." drops a, the second finds nothing to drop, and the result is
// "/b".
String DirAccessUnix::normalize_absolute(const String &p_path) {
	Vector<String> parts = p_path.split("/");
	Vector<String> out;
	for (int i = 0; i < parts.size(); i++) {
		const String &p = parts[i];
		if (p.empty() || p == ".")
			continue;
		if (p == "..") {
			if (out.size())
				out.resize(out.size() - 1);
			continue;
		}
		out.push_back(p);
	}
	String r;
	for (int i = 0; i < out.size(); i++)
		r += "/" + out[i];
	return r.empty() ? String("/") : r;
}

String DirAccessUnix::_root_abs() {
	String root = _get_root_path();
	if (root.empty())
		root = _getcwd(); // no root configured: the working directory
	if (!root.begins_with("/"))
		root = _getcwd() + "/" + root;
	return normalize_absolute(root);
}

void DirAccessUnix::_ensure_current() {
	if (!current_dir.empty())
		return;
	if (get_access_type() == ACCESS_FILESYSTEM)
		current_dir = normalize_absolute(_getcwd());
	else
		current_dir = _root_abs();
}

Error DirAccessUnix::_resolve(const String &p_path, String *r_abs) {
	_ensure_current();
	// Tested on the path as given, before fix_path handles it. If the fixed path is still
	// relative, a rooted one is joined to the kind's root and any other to current_dir.
	bool rooted = get_access_type() != ACCESS_FILESYSTEM && p_path.begins_with(_get_root_string());
	Error err;
	String p = fix_path(p_path, &err);
	if (err != OK)
		return err;
	if (!p.begins_with("/"))
		p = (rooted ? _root_abs() : current_dir) + "/" + p;
	// Normalising comes before the root check, so that ".." parts are already folded away when the
	// path is compared. *r_abs is written only on success.
	String abs = normalize_absolute(p);
	if (get_access_type() != ACCESS_FILESYSTEM && !FileAccess::is_path_under(abs, _root_abs()))
		return ERR_FILE_BAD_PATH;
	*r_abs = abs;
	return OK;
}

Error DirAccessUnix::list_dir_begin() {
	_ensure_current();
	list_dir_end();
	dir_stream = opendir(current_dir.utf8().get_data());
	if (!dir_stream)
		return ERR_CANT_OPEN;
	return OK;
}

String DirAccessUnix::get_next() {
	if (!dir_stream)
		return "";
	dirent *entry = readdir(dir_stream);
	if (entry == nullptr) {
		list_dir_end();
		return "";
	}

	String fname;
	fname.parse_utf8(entry->d_name);
	// Built from current_dir, not from the stream, so the current directory should not change
	// during a listing.
	String f = current_dir.plus_file(fname);

	struct stat lst;
	// lstat looks at the entry itself and stat at its target: a link to a directory is both link
	// and directory, a dangling link only a link.
	_cislink = lstat(f.utf8().get_data(), &lst) == 0 && S_ISLNK(lst.st_mode);
	struct stat st;
	_cisdir = stat(f.utf8().get_data(), &st) == 0 && S_ISDIR(st.st_mode);
	_cishidden = fname != "." && fname != ".." && fname.begins_with(".");
	return fname;
}

bool DirAccessUnix::current_is_dir() const {
	return _cisdir;
}

bool DirAccessUnix::current_is_hidden() const {
	return _cishidden;
}

bool DirAccessUnix::current_is_link() const {
	return _cislink;
}

void DirAccessUnix::list_dir_end() {
	if (dir_stream)
		closedir(dir_stream);
	dir_stream = nullptr;
	_cisdir = false;
	_cislink = false;
	_cishidden = false;
}

int DirAccessUnix::get_drive_count() {
	return 0;
}

String DirAccessUnix::get_drive(int p_drive) {
	return "";
}

Error DirAccessUnix::change_dir(String p_dir) {
	String abs;
	Error err = _resolve(p_dir, &abs);
	if (err != OK)
		return err;
	struct stat st;
	if (stat(abs.utf8().get_data(), &st) != 0 || !S_ISDIR(st.st_mode))
		return ERR_INVALID_PARAMETER;
	current_dir = abs;
	return OK;
}

String DirAccessUnix::get_current_dir() {
	_ensure_current();
	return current_dir;
}

Error DirAccessUnix::make_dir(String p_dir) {
	String abs;
	Error err = _resolve(p_dir, &abs);
	if (err != OK)
		return err;
	// Creates the last component only, so the parent must exist. The process's umask trims the
	// mode.
	if (mkdir(abs.utf8().get_data(), S_IRWXU | S_IRWXG | S_IRWXO) == 0)
		return OK;
	if (errno == EEXIST)
		return ERR_ALREADY_EXISTS;
	return ERR_CANT_CREATE;
}

bool DirAccessUnix::file_exists(String p_file) {
	String abs;
	if (_resolve(p_file, &abs) != OK)
		return false;
	struct stat st;
	return stat(abs.utf8().get_data(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirAccessUnix::dir_exists(String p_dir) {
	String abs;
	if (_resolve(p_dir, &abs) != OK)
		return false;
	struct stat st;
	return stat(abs.utf8().get_data(), &st) == 0 && S_ISDIR(st.st_mode);
}

Error DirAccessUnix::copy(String p_from, String p_to) {
	String from, to;
	Error err = _resolve(p_from, &from);
	if (err != OK)
		return err;
	err = _resolve(p_to, &to);
	if (err != OK)
		return err;

	// Both ends are resolved and checked: copy as plain system paths.
	FileAccess *fsrc = FileAccess::create(FileAccess::ACCESS_FILESYSTEM);
	FileAccess *fdst = FileAccess::create(FileAccess::ACCESS_FILESYSTEM);
	if (!fsrc || !fdst) {
		memdelete(fsrc);
		memdelete(fdst);
		return ERR_UNAVAILABLE;
	}
	err = fsrc->reopen(from, FileAccess::READ);
	if (err == OK)
		err = fdst->reopen(to, FileAccess::WRITE);
	const int CHUNK = 65536;
	uint8_t *buf = err == OK ? (uint8_t *)memalloc(CHUNK) : nullptr;
	if (err == OK && !buf)
		err = ERR_OUT_OF_MEMORY;
	// A file of 150000 bytes takes reads of 65536, 65536 and 18928; the short read sets end of
	// file and stops the loop. A file of exactly 65536 bytes needs a second read, which returns 0.
	while (err == OK) {
		int r = fsrc->get_buffer(buf, CHUNK);
		if (r > 0)
			fdst->store_buffer(buf, r);
		if (fdst->get_error() == ERR_FILE_CANT_WRITE)
			err = ERR_FILE_CANT_WRITE;
		if (r <= 0 || fsrc->eof_reached())
			break;
	}
	if (buf)
		memfree(buf);
	memdelete(fsrc);
	memdelete(fdst);
	return err;
}

Error DirAccessUnix::rename(String p_from, String p_to) {
	String from, to;
	Error err = _resolve(p_from, &from);
	if (err != OK)
		return err;
	err = _resolve(p_to, &to);
	if (err != OK)
		return err;
	return ::rename(from.utf8().get_data(), to.utf8().get_data()) == 0 ? OK : FAILED;
}

Error DirAccessUnix::remove(String p_name) {
	String abs;
	Error err = _resolve(p_name, &abs);
	if (err != OK)
		return err;
	struct stat st;
	// lstat does not follow links, so a link to a directory is unlinked itself. rmdir succeeds
	// only on an empty directory.
	if (lstat(abs.utf8().get_data(), &st) != 0)
		return FAILED;
	if (S_ISDIR(st.st_mode))
		return ::rmdir(abs.utf8().get_data()) == 0 ? OK : FAILED;
	return ::unlink(abs.utf8().get_data()) == 0 ? OK : FAILED;
}

uint64_t DirAccessUnix::get_space_left() {
	_ensure_current();
	struct statvfs vfs;
	if (statvfs(current_dir.utf8().get_data(), &vfs) != 0)
		return 0;
	// Widened before multiplying: 2000000 blocks of 4096 bytes make 8192000000, more than 32 bits
	// hold. f_bavail counts the blocks open to unprivileged users.
	return (uint64_t)vfs.f_bavail * (uint64_t)vfs.f_frsize;
}

DirAccessUnix::~DirAccessUnix() {
	list_dir_end();
}
