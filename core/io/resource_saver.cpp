/*
 * Routes a save request to one of the registered format savers. ResourceSaver keeps them in a
 * static table whose order is the order of asking: save() tries the entries that take both the
 * resource and the path's extension until one reports OK. The table holds plain pointers and
 * deletes none of them, so a saver has to outlive its registration. _ResourceSaver turns script
 * handles into Ref<Resource> and passes the calls on.
 */
#include "core/io/resource_saver.h"

#include "core/globals.h"

ResourceFormatSaver *ResourceSaver::saver[ResourceSaver::MAX_SAVERS];
int ResourceSaver::saver_count = 0;
bool ResourceSaver::timestamp_on_save = false;
ResourceSavedCallback ResourceSaver::save_callback = nullptr;

static bool _saver_takes_extension(const ResourceFormatSaver *p_saver, const Ref<Resource> &p_resource, const String &p_extension) {
	List<String> extensions;
	p_saver->get_recognized_extensions(p_resource, &extensions);
	for (List<String>::Element *E = extensions.front(); E; E = E->next()) {
		if (E->get().nocasecmp_to(p_extension) == 0)
			return true;
	}
	return false;
}

Error ResourceSaver::save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags) {
	ERR_FAIL_COND_V(p_resource.is_null(), ERR_INVALID_PARAMETER);

	String extension = p_path.extension();
	// Stays the result when no saver matches; otherwise a failed saver's error replaces it and the
	// loop goes on. If two savers match and both fail, the caller gets the second one's error.
	Error err = ERR_FILE_UNRECOGNIZED;
	// The handle is shared; only the path changes for the duration of the save.
	Ref<Resource> rwcopy = p_resource;

	for (int i = 0; i < saver_count; i++) {
		if (!saver[i]->recognize(p_resource))
			continue;
		if (!_saver_takes_extension(saver[i], p_resource, extension))
			continue;

		String old_path = p_resource->get_path();
		if (p_flags & FLAG_CHANGE_PATH) {
			String local_path = Globals::get_singleton() ? Globals::get_singleton()->localize_path(p_path) : p_path;
			rwcopy->set_path(local_path);
		}

		err = saver[i]->save(p_path, p_resource, p_flags);

		// The resource gets its own path back after a failed save too: it
		// must not keep (and hold the cache entry of) a file never written.
		if (p_flags & FLAG_CHANGE_PATH)
			rwcopy->set_path(old_path);

		if (err == OK) {
			// Tests the path as the caller gave it, not the localized one, and runs only after the
			// resource has its own path back.
			if (save_callback && p_path.begins_with("res://"))
				save_callback(p_path);
			return OK;
		}
	}

	return err;
}

void ResourceSaver::get_recognized_extensions(const Ref<Resource> &p_resource, List<String> *p_extensions) {
	for (int i = 0; i < saver_count; i++) {
		if (saver[i]->recognize(p_resource))
			saver[i]->get_recognized_extensions(p_resource, p_extensions);
	}
}

bool ResourceSaver::can_save(const Ref<Resource> &p_resource) {
	if (p_resource.is_null())
		return false;
	// The extension plays no part here, so save() can still return ERR_FILE_UNRECOGNIZED for a
	// resource this accepts.
	for (int i = 0; i < saver_count; i++) {
		if (saver[i]->recognize(p_resource))
			return true;
	}
	return false;
}

void ResourceSaver::add_resource_format_saver(ResourceFormatSaver *p_format_saver, bool p_at_front) {
	ERR_FAIL_NULL(p_format_saver);
	ERR_FAIL_COND(saver_count >= MAX_SAVERS);
	if (p_at_front) {
		// Runs downward so that each pointer is copied before its slot is overwritten: with three
		// savers, slot 3 takes 2, 2 takes 1 and 1 takes 0.
		for (int i = saver_count; i > 0; i--)
			saver[i] = saver[i - 1];
		saver[0] = p_format_saver;
	} else {
		saver[saver_count] = p_format_saver;
	}
	saver_count++;
}

void ResourceSaver::remove_resource_format_saver(ResourceFormatSaver *p_format_saver) {
	int idx = -1;
	for (int i = 0; i < saver_count; i++) {
		if (saver[i] == p_format_saver) {
			idx = i;
			break;
		}
	}
	if (idx == -1)
		return; // not registered
	for (int i = idx; i < saver_count - 1; i++)
		saver[i] = saver[i + 1];
	// Lowered first, so that it indexes the slot left over at the end: with 4 savers and idx 1,
	// slots 2 and 3 have moved to 1 and 2, and slot 3 is cleared.
	saver_count--;
	saver[saver_count] = nullptr;
}

// ---------------------------------------------------------------------------
// _ResourceSaver

_ResourceSaver *_ResourceSaver::singleton = nullptr;

_ResourceSaver *_ResourceSaver::get_singleton() {
	if (!singleton)
		singleton = memnew(_ResourceSaver);
	return singleton;
}

void _ResourceSaver::release_singleton() {
	if (singleton)
		memdelete(singleton);
	singleton = nullptr;
}

Error _ResourceSaver::save(const String &p_path, const RefPtr &p_resource, uint32_t p_flags) {
	Ref<Resource> res(p_resource);
	ERR_FAIL_COND_V(res.is_null(), ERR_INVALID_PARAMETER);
	return ResourceSaver::save(p_path, res, p_flags);
}

DVector<String> _ResourceSaver::get_recognized_extensions(const RefPtr &p_resource) {
	Ref<Resource> res(p_resource);
	ERR_FAIL_COND_V(res.is_null(), DVector<String>());
	List<String> exts;
	ResourceSaver::get_recognized_extensions(res, &exts);
	DVector<String> ret;
	for (List<String>::Element *E = exts.front(); E; E = E->next())
		ret.push_back(E->get());
	return ret;
}

void _ResourceSaver::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("save", "path", "resource:Resource", "flags"), &_ResourceSaver::save, DEFVAL(0));
	ObjectTypeDB::bind_method(_MD("get_recognized_extensions", "type"), &_ResourceSaver::get_recognized_extensions);

	const String type = get_type_static();
	// The flags are separate bits that a script combines with a bitwise or: FLAG_CHANGE_PATH and
	// FLAG_COMPRESS together are 4 | 32 = 36.
	ObjectTypeDB::bind_integer_constant(type, "FLAG_RELATIVE_PATHS", ResourceSaver::FLAG_RELATIVE_PATHS);
	ObjectTypeDB::bind_integer_constant(type, "FLAG_BUNDLE_RESOURCES", ResourceSaver::FLAG_BUNDLE_RESOURCES);
	ObjectTypeDB::bind_integer_constant(type, "FLAG_CHANGE_PATH", ResourceSaver::FLAG_CHANGE_PATH);
	ObjectTypeDB::bind_integer_constant(type, "FLAG_OMIT_EDITOR_PROPERTIES", ResourceSaver::FLAG_OMIT_EDITOR_PROPERTIES);
	ObjectTypeDB::bind_integer_constant(type, "FLAG_SAVE_BIG_ENDIAN", ResourceSaver::FLAG_SAVE_BIG_ENDIAN);
	ObjectTypeDB::bind_integer_constant(type, "FLAG_COMPRESS", ResourceSaver::FLAG_COMPRESS);
}
