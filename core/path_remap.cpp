#include "core/path_remap.h"

#include "core/object_type_db.h"

PathRemap *PathRemap::singleton = nullptr;

void PathRemap::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("add_remap", "from", "to"), &PathRemap::add_remap);
	ObjectTypeDB::bind_method(_MD("has_remap", "path"), &PathRemap::has_remap);
	ObjectTypeDB::bind_method(_MD("get_remap", "path"), &PathRemap::get_remap);
	ObjectTypeDB::bind_method(_MD("erase_remap", "path"), &PathRemap::erase_remap);
	ObjectTypeDB::bind_method(_MD("clear_remaps"), &PathRemap::clear_remaps);
}

void PathRemap::add_remap(const String &p_from, const String &p_to) {
	remaps[p_from] = p_to;
}

bool PathRemap::has_remap(const String &p_path) const {
	return remaps.has(p_path);
}

String PathRemap::get_remap(const String &p_path) const {
	const Map<String, String>::Element *E = remaps.find(p_path);
	return E ? E->get() : p_path;
}

void PathRemap::erase_remap(const String &p_path) {
	remaps.erase(p_path);
}

void PathRemap::clear_remaps() {
	remaps.clear();
}

void PathRemap::load_remaps() {
	// Path remaps are not part of the engine yet: nothing to load.
}

PathRemap::PathRemap() {
	ERR_FAIL_COND(singleton);
	singleton = this;
}

PathRemap::~PathRemap() {
	if (singleton == this)
		singleton = nullptr;
}
