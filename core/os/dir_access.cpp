/*
 * Provides the shared part of directory access on top of the virtual primitives that each platform
 * or pack class supplies. A path's prefix selects an access kind, the kind indexes a static table
 * of factories, and the new object is stamped with that kind so that fix_path later resolves
 * against the matching root. Factories must therefore be registered before anything is opened.
 * Recursive erasing moves the object's own current directory as it works, while copying goes
 * through FileAccess.
 */
#include "core/os/dir_access.h"

#include "core/globals.h"
#include "core/os/file_access.h"
#include "core/os/os.h"

DirAccess::CreateFunc DirAccess::create_func[ACCESS_MAX] = { nullptr, nullptr, nullptr };

String DirAccess::_get_root_path() const {
	switch (_access_type) {
		case ACCESS_RESOURCES:
			return Globals::get_singleton() ? Globals::get_singleton()->get_resource_path() : String();
		case ACCESS_USERDATA:
			return OS::get_singleton() ? OS::get_singleton()->get_data_dir() : String();
		default:
			return "";
	}
}

String DirAccess::_get_root_string() const {
	switch (_access_type) {
		case ACCESS_RESOURCES:
			return "res://";
		case ACCESS_USERDATA:
			return "user://";
		default:
			return "";
	}
}

// Finds the drive by a lower-case prefix match, so "C:" matches "c:/games". Without a match the
// result is 0, the same as for the first drive.
int DirAccess::get_current_drive() {
	String path = get_current_dir().to_lower();
	for (int i = 0; i < get_drive_count(); i++) {
		String d = get_drive(i).to_lower();
		if (d != "" && path.begins_with(d))
			return i;
	}
	return 0;
}

String DirAccess::get_next(bool *p_is_dir) {
	String next = get_next();
	// Must follow get_next(), because current_is_dir() describes the entry that was just fetched.
	if (p_is_dir)
		*p_is_dir = current_is_dir();
	return next;
}

String DirAccess::fix_path(const String &p_path, Error *r_error) const {
	if (r_error)
		*r_error = OK;
	switch (_access_type) {
		case ACCESS_RESOURCES: {
			if (p_path.begins_with("res://")) {
				String s;
				if (!FileAccess::simplify_rooted_path(p_path, &s)) {
					if (r_error)
						*r_error = ERR_FILE_BAD_PATH;
					return String();
				}
				String resource_path = _get_root_path();
				if (resource_path != "")
					return s.replace_first("res:/", resource_path);
				return s.replace_first("res://", "");
			}
		} break;
		case ACCESS_USERDATA: {
			if (p_path.begins_with("user://")) {
				String s;
				if (!FileAccess::simplify_rooted_path(p_path, &s)) {
					if (r_error)
						*r_error = ERR_FILE_BAD_PATH;
					return String();
				}
				String data_dir = _get_root_path();
				if (data_dir != "")
					return s.replace_first("user:/", data_dir);
				return s.replace_first("user://", "");
			}
		} break;
		default:
			break;
	}
	return p_path;
}

// Empties the directory da stands in, depth first, with da as the only cursor. The names are
// collected and the listing closed before anything is removed, because the recursion starts new
// listings on the same object. The first error stops the work, and entries already removed stay
// removed.
static Error _erase_recursive(DirAccess *da) {
	List<String> dirs;
	List<String> files;

	Error err = da->list_dir_begin();
	if (err != OK)
		return err;
	String n = da->get_next();
	while (n != String()) {
		if (n != "." && n != "..") {
			if (da->current_is_dir() && !da->current_is_link())
				dirs.push_back(n);
			else
				files.push_back(n);
		}
		n = da->get_next();
	}
	da->list_dir_end();

	for (List<String>::Element *E = dirs.front(); E; E = E->next()) {
		err = da->change_dir(E->get());
		if (err != OK)
			return err;
		err = _erase_recursive(da);
		if (err != OK) {
			// Tries to step back so that the caller's level is current again, but reports the
			// original error.
			da->change_dir("..");
			return err;
		}
		err = da->change_dir("..");
		if (err != OK)
			return err;
		// The subdirectory is empty by now and da is back in its parent, so get_current_dir()
		// gives the right base for the full path.
		err = da->remove(da->get_current_dir().plus_file(E->get()));
		if (err != OK)
			return err;
	}

	for (List<String>::Element *E = files.front(); E; E = E->next()) {
		err = da->remove(da->get_current_dir().plus_file(E->get()));
		if (err != OK)
			return err;
	}
	return OK;
}

Error DirAccess::erase_contents_recursive() {
	return _erase_recursive(this);
}

Error DirAccess::make_dir_recursive(String p_dir) {
	if (p_dir.length() < 1)
		return OK;

	String full_dir = p_dir.replace("\\", "/");
	String base;
	if (full_dir.begins_with("res://"))
		base = "res://";
	else if (full_dir.begins_with("user://"))
		base = "user://";
	else if (full_dir.begins_with("/"))
		base = "/";
	else if (full_dir.find(":/") != -1)
		base = full_dir.substr(0, full_dir.find(":/") + 2);
	// else relative to the current directory: each part is made in turn

	full_dir = full_dir.substr(base.length(), full_dir.length() - base.length());
	Vector<String> subdirs = full_dir.split("/");

	String curpath = base;
	for (int i = 0; i < subdirs.size(); i++) {
		if (subdirs[i].empty() || subdirs[i] == ".")
			continue;
		if (curpath.empty())
			curpath = subdirs[i];
		else if (curpath.ends_with("/"))
			curpath += subdirs[i];
		else
			curpath += "/" + subdirs[i];
		Error err = make_dir(curpath);
		// Parents that are already there are expected, so only other errors end the loop.
		if (err != OK && err != ERR_ALREADY_EXISTS)
			return err;
	}
	return OK;
}

Error DirAccess::copy(String p_from, String p_to) {
	if (p_from.is_rel_path())
		p_from = get_current_dir().plus_file(p_from);
	if (p_to.is_rel_path())
		p_to = get_current_dir().plus_file(p_to);

	Error err;
	FileAccess *fsrc = FileAccess::open(p_from, FileAccess::READ, &err);
	if (err != OK)
		return err;
	FileAccess *fdst = FileAccess::open(p_to, FileAccess::WRITE, &err);
	if (err != OK) {
		memdelete(fsrc);
		return err;
	}

	const int CHUNK = 65536;
	uint8_t *buf = (uint8_t *)memalloc(CHUNK);
	if (!buf)
		err = ERR_OUT_OF_MEMORY;
	while (err == OK) {
		int r = fsrc->get_buffer(buf, CHUNK);
		if (r > 0)
			fdst->store_buffer(buf, r);
		// store_buffer returns nothing, so a failed write shows up only by asking for the error
		// after each chunk.
		if (fdst->get_error() != OK && fdst->get_error() != ERR_FILE_EOF)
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

DirAccess *DirAccess::create_for_path(const String &p_path) {
	if (p_path.begins_with("res://"))
		return create(ACCESS_RESOURCES);
	if (p_path.begins_with("user://"))
		return create(ACCESS_USERDATA);
	return create(ACCESS_FILESYSTEM);
}

// Returns null for a kind without a factory. The kind is set after construction, so a subclass
// constructor still sees ACCESS_FILESYSTEM. The caller owns the object and frees it with
// memdelete.
DirAccess *DirAccess::create(AccessType p_access) {
	ERR_FAIL_INDEX_V(p_access, ACCESS_MAX, nullptr);
	if (!create_func[p_access])
		return nullptr;
	DirAccess *da = create_func[p_access]();
	if (da)
		da->_access_type = p_access;
	return da;
}

DirAccess::CreateFunc DirAccess::get_create_func(AccessType p_access) {
	ERR_FAIL_INDEX_V(p_access, ACCESS_MAX, nullptr);
	return create_func[p_access];
}

void DirAccess::set_create_func(AccessType p_access, CreateFunc p_func) {
	ERR_FAIL_INDEX(p_access, ACCESS_MAX);
	create_func[p_access] = p_func;
}

DirAccess *DirAccess::open(const String &p_path, Error *r_error) {
	DirAccess *da = create_for_path(p_path);
	ERR_FAIL_COND_V(!da, NULL);

	Error err = da->change_dir(p_path);
	if (r_error)
		*r_error = err;
	if (err != OK) {
		memdelete(da);
		return nullptr;
	}
	return da;
}

String DirAccess::get_full_path(const String &p_path, AccessType p_access) {
	DirAccess *d = DirAccess::create(p_access);
	if (!d)
		return p_path;
	d->change_dir(p_path);
	String full = d->get_current_dir();
	memdelete(d);
	return full;
}

// A directory counts as existing when a temporary cursor can enter it, so one that cannot be
// entered gives false.
bool DirAccess::exists(String p_dir) {
	DirAccess *da = DirAccess::create_for_path(p_dir);
	ERR_FAIL_COND_V(!da, false);
	Error err = da->change_dir(p_dir);
	memdelete(da);
	return err == OK;
}
