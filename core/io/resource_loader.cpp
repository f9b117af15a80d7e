/*
 * Routes each resource request to the registered format loaders and returns a resource, a stepwise
 * loader or an error. A path is localized, completed if it ends in "*", looked up in the cache,
 * remapped, and then offered to the matching loaders in array order until one delivers. The base
 * format loader writes load() and load_interactive() in terms of each other, so a format has to
 * supply just one of them. A per-thread list of paths in progress stops dependency cycles. The
 * bound class at the end forwards to these static functions and turns their lists into arrays.
 */
#include "core/io/resource_loader.h"

#include "core/globals.h"
#include "core/os/file_access.h"
#include "core/os/os.h"
#include "core/path_remap.h"
#include "core/print_string.h"

// False while there is no OS singleton, so a load that early prints nothing instead of
// dereferencing null.
static _FORCE_INLINE_ bool _verbose() {
	return OS::get_singleton() && OS::get_singleton()->is_stdout_verbose();
}

// Without a PathRemap singleton the path stands for itself.
static _FORCE_INLINE_ String _remap(const String &p_path) {
	return PathRemap::get_singleton() ? PathRemap::get_singleton()->get_remap(p_path) : p_path;
}

// ---------------------------------------------------------------------------
// ResourceInteractiveLoader

Error ResourceInteractiveLoader::wait() {
	// A completed load ends in ERR_FILE_EOF, not OK, because poll() answers OK while there is more
	// to do. A caller that tests the result for OK would take a finished load for a failed one.
	Error err = poll();
	while (err == OK)
		err = poll();
	return err;
}

void ResourceInteractiveLoader::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("get_resource"), &ResourceInteractiveLoader::get_resource);
	ObjectTypeDB::bind_method(_MD("poll"), &ResourceInteractiveLoader::poll);
	ObjectTypeDB::bind_method(_MD("wait"), &ResourceInteractiveLoader::wait);
	ObjectTypeDB::bind_method(_MD("get_stage"), &ResourceInteractiveLoader::get_stage);
	ObjectTypeDB::bind_method(_MD("get_stage_count"), &ResourceInteractiveLoader::get_stage_count);
}

ResourceInteractiveLoader::~ResourceInteractiveLoader() {}

void ResourceInteractiveLoaderDefault::set_local_path(const String &p_local_path) {
	// Only a resource without a path receives one. A resource that already has a path, such as one
	// from the cache, keeps it, and an empty argument changes nothing.
	if (resource.is_valid() && resource->get_path() == "" && p_local_path != "")
		resource->set_path(p_local_path);
}

// ---------------------------------------------------------------------------
// ResourceFormatLoader: default bodies

Ref<ResourceInteractiveLoader> ResourceFormatLoader::load_interactive(const String &p_path, Error *r_error) {
	// The default load() sets this flag before calling here, so finding it set means the two
	// defaults have come round to each other. Without the test they would recurse until the stack
	// ran out.
	if (_in_default_load) {
		// Neither load() nor load_interactive() was given by the format.
		if (r_error)
			*r_error = ERR_UNAVAILABLE;
		ERR_PRINT("Resource format loader implements neither load nor load_interactive: not implemented.");
		return Ref<ResourceInteractiveLoader>();
	}
	// The whole load happens in this call; the object built below merely hands over the finished
	// result. No separate original path is known here, so p_path serves as both.
	Ref<Resource> res = load(p_path, p_path, r_error);
	if (res.is_null())
		return Ref<ResourceInteractiveLoader>();

	Ref<ResourceInteractiveLoaderDefault> ril = Ref<ResourceInteractiveLoaderDefault>(memnew(ResourceInteractiveLoaderDefault));
	ril->resource = res;
	return ril;
}

Ref<Resource> ResourceFormatLoader::load(const String &p_path, const String &p_original_path, Error *r_error) {
	// The old value is restored rather than simply cleared, since a nested default load on the
	// same loader would otherwise reset the flag while the outer one still relies on it.
	bool was_in_default = _in_default_load;
	_in_default_load = true;
	Ref<ResourceInteractiveLoader> ril = load_interactive(p_path, r_error);
	_in_default_load = was_in_default;
	if (ril.is_null())
		return Ref<Resource>();

	// Given before the first poll, so that every step can already work with the original path
	// instead of the remapped one.
	ril->set_local_path(p_original_path);
	while (true) {
		Error err = ril->poll();
		if (err == ERR_FILE_EOF) {
			if (r_error)
				*r_error = OK;
			break;
		}
		if (r_error)
			*r_error = err;
		// OK passes and the loop takes the next step. Any other code ends the load with a null
		// resource, after r_error has received that code.
		ERR_FAIL_COND_V(err!=OK, RES());
	}
	return ril->get_resource();
}

void ResourceFormatLoader::get_recognized_extensions_for_type(const String &p_type, List<String> *p_extensions) const {
	// An empty type means no restriction, so the format's extensions are added without asking
	// handles_type().
	if (p_type == "" || handles_type(p_type))
		get_recognized_extensions(p_extensions);
}

void ResourceFormatLoader::get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types) {
	// A format without dependencies adds nothing.
}

bool ResourceFormatLoader::recognize(const String &p_extension) const {
	List<String> extensions;
	get_recognized_extensions(&extensions);
	for (List<String>::Element *E = extensions.front(); E; E = E->next()) {
		// Case is ignored, so a file ending in "RES" matches the extension "res".
		if (E->get().nocasecmp_to(p_extension) == 0)
			return true;
	}
	return false;
}

// The result is a raw pointer that the caller has to take charge of. On failure it is null and
// r_error, if given, holds the reason.
Resource *ResourceFormatLoader::instance_resource(const String &p_type, Error *r_error) {
	StringName type = p_type;
	// The type is checked by name before anything is built, so the constructor of a class that is
	// not a Resource never runs. An unknown or abstract type gives ERR_CANT_CREATE, while an
	// instantiable type outside Resource gives ERR_INVALID_DATA.
	if (p_type == "" || !ObjectTypeDB::type_exists(type) || !ObjectTypeDB::can_instance(type)) {
		if (r_error)
			*r_error = ERR_CANT_CREATE;
		return nullptr;
	}
	if (!ObjectTypeDB::is_type(type, "Resource")) {
		if (r_error)
			*r_error = ERR_INVALID_DATA;
		return nullptr;
	}
	Object *obj = ObjectTypeDB::instance(type);
	Resource *res = Object::cast_to<Resource>(obj);
	// An object that fails the cast has no other owner and is freed here. A null from instance()
	// is reported as ERR_CANT_CREATE instead.
	if (!res) {
		if (obj)
			memdelete(obj);
		if (r_error)
			*r_error = obj ? ERR_INVALID_DATA : ERR_CANT_CREATE;
		return nullptr;
	}
	if (r_error)
		*r_error = OK;
	return res;
}

// ---------------------------------------------------------------------------
// ResourceLoader

ResourceFormatLoader *ResourceLoader::loader[ResourceLoader::MAX_LOADERS];
// Slots 0 to loader_count - 1 are filled without gaps. The loops below depend on that, as they
// call through each slot without a null test, and the slot order is the order of preference.
int ResourceLoader::loader_count = 0;
bool ResourceLoader::timestamp_on_load = false;
void *ResourceLoader::err_notify_ud = nullptr;
ResourceLoadErrorNotify ResourceLoader::err_notify = nullptr;
void *ResourceLoader::dep_err_notify_ud = nullptr;
DependencyErrorNotify ResourceLoader::dep_err_notify = nullptr;
bool ResourceLoader::abort_on_missing_resource = true;

// The local paths this thread is loading right now, innermost last: a load
// of one of them (a dependency cycle) fails with ERR_CYCLIC_LINK. Kept per
// thread, so a load on another thread is never mistaken for a cycle.
static thread_local Vector<String> loading;

String ResourceLoader::_localize(const String &p_path) {
	if (p_path.is_rel_path())
		return "res://" + p_path;
	if (Globals::get_singleton())
		return Globals::get_singleton()->localize_path(p_path);
	return p_path;
}

bool ResourceLoader::_enter_load(const String &p_local_path, Error *r_error) {
	// The whole list is searched, not just its last entry, because a cycle may pass through other
	// files. If A loads B and B loads A, the list is [A, B] and the second A is found at 0.
	// Nothing is pushed in that case, so a caller that gets false must not call _leave_load().
	if (loading.find(p_local_path) != -1) {
		if (r_error)
			*r_error = ERR_CYCLIC_LINK;
		ERR_PRINT("Cyclic resource dependency: " + p_local_path + " depends on itself.");
		return false;
	}
	loading.push_back(p_local_path);
	return true;
}

void ResourceLoader::_leave_load(const String &p_local_path) {
	// Loads nest strictly, so only the innermost path may be taken off. A mismatch prints an error
	// and leaves the list as it was.
	int idx = loading.size() - 1;
	ERR_FAIL_COND(idx < 0 || loading[idx] != p_local_path);
	loading.remove(idx);
}

Ref<Resource> ResourceLoader::load(const String &p_path, const String &p_type_hint, bool p_no_cache, Error *r_error) {
	// Failure is assumed from the start, so the early return for an unresolved path needs no code
	// of its own.
	if (r_error)
		*r_error = ERR_CANT_OPEN;

	// The completed local path, not the remapped one, is the key for both the cache and the cycle
	// check. Requests for one resource therefore meet under the same key whichever file the remap
	// selects.
	String local_path = find_complete_path(_localize(p_path), p_type_hint);
	ERR_FAIL_COND_V(local_path=="", RES());

	if (!p_no_cache && ResourceCache::has(local_path)) {
		// A resource whose count already reached zero (being destroyed) gives
		// a null handle here; it is then loaded afresh.
		Ref<Resource> cached(ResourceCache::get(local_path));
		if (cached.is_valid()) {
			if (_verbose())
				print_line("load resource: " + local_path + " (cached)");
			if (r_error)
				*r_error = OK;
			return cached;
		}
	}

	String remapped_path = _remap(local_path);
	if (_verbose())
		print_line("load resource: " + remapped_path);

	if (!_enter_load(local_path, r_error))
		return RES();

	// Taken after remapping, because the format must suit the file that is really read: "a.png"
	// remapped to "a.tex" goes to the loaders for "tex".
	String extension = remapped_path.extension();
	Error err = ERR_CANT_OPEN;
	Ref<Resource> res;
	for (int i = 0; i < loader_count; i++) {
		if (!loader[i]->recognize(extension))
			continue;
		if (p_type_hint != "" && !loader[i]->handles_type(p_type_hint))
			continue;
		// Reset for every attempt, so an error left by an earlier loader is not reported for a
		// later one that sets none. After several failures the last attempt's code counts.
		err = ERR_CANT_OPEN;
		res = loader[i]->load(remapped_path, local_path, &err);
		if (res.is_null())
			continue;
		break;
	}
	// Runs before the null test so that a failed load is taken off too. An entry left behind would
	// make every later load of this path on this thread look like a cycle.
	_leave_load(local_path);

	if (res.is_null()) {
		// A loader that gave nothing never reports success.
		if (r_error)
			*r_error = err == OK ? ERR_CANT_OPEN : err;
		ERR_FAIL_V(RES());
	}

	// With p_no_cache the resource is not given the path here, so a separate copy does not lay
	// claim to the path of the shared one.
	if (!p_no_cache)
		res->set_path(local_path);
	if (r_error)
		*r_error = OK;
	return res;
}

Ref<ResourceInteractiveLoader> ResourceLoader::load_interactive(const String &p_path, const String &p_type_hint, bool p_no_cache, Error *r_error) {
	if (r_error)
		*r_error = ERR_CANT_OPEN;

	String local_path = find_complete_path(_localize(p_path), p_type_hint);
	ERR_FAIL_COND_V(local_path=="", Ref<ResourceInteractiveLoader>());

	if (!p_no_cache && ResourceCache::has(local_path)) {
		Ref<Resource> cached(ResourceCache::get(local_path));
		if (cached.is_valid()) {
			if (_verbose())
				print_line("load resource: " + local_path + " (cached)");
			// Wrapped in a finished loader so that the caller can poll a cached resource just like
			// one read from disk.
			Ref<ResourceInteractiveLoaderDefault> ril = Ref<ResourceInteractiveLoaderDefault>(memnew(ResourceInteractiveLoaderDefault));
			ril->resource = cached;
			if (r_error)
				*r_error = OK;
			return ril;
		}
	}

	String remapped_path = _remap(local_path);
	if (_verbose())
		print_line("load resource: " + remapped_path);

	if (!_enter_load(local_path, r_error))
		return Ref<ResourceInteractiveLoader>();

	String extension = remapped_path.extension();
	Error err = ERR_CANT_OPEN;
	Ref<ResourceInteractiveLoader> ril;
	for (int i = 0; i < loader_count; i++) {
		if (!loader[i]->recognize(extension))
			continue;
		if (p_type_hint != "" && !loader[i]->handles_type(p_type_hint))
			continue;
		err = ERR_CANT_OPEN;
		// The format sees just the remapped path here. The local path follows through
		// set_local_path() once a loader has been found, and before the caller can poll.
		ril = loader[i]->load_interactive(remapped_path, &err);
		if (ril.is_null())
			continue;
		break;
	}
	// As in load(), this comes before the null test so that a failure leaves no entry behind.
	_leave_load(local_path);

	if (ril.is_null()) {
		if (r_error)
			*r_error = err == OK ? ERR_CANT_OPEN : err;
		ERR_FAIL_V(Ref<ResourceInteractiveLoader>());
	}

	if (!p_no_cache)
		ril->set_local_path(local_path);
	if (r_error)
		*r_error = OK;
	return ril;
}

Ref<ResourceImportMetadata> ResourceLoader::load_import_metadata(const String &p_path) {
	// The path is not completed here, so a trailing "*" gets no search.
	String remapped_path = _remap(_localize(p_path));
	String extension = remapped_path.extension();
	for (int i = 0; i < loader_count; i++) {
		if (!loader[i]->recognize(extension))
			continue;
		Ref<ResourceImportMetadata> ret = Ref<ResourceImportMetadata>(memnew(ResourceImportMetadata));
		Error err = loader[i]->load_import_metadata(remapped_path, ret);
		if (err == OK)
			return ret;
		// The first format that recognizes the extension decides; if it fails, no other is tried.
		return Ref<ResourceImportMetadata>();
	}
	return Ref<ResourceImportMetadata>();
}

void ResourceLoader::get_recognized_extensions_for_type(const String &p_type, List<String> *p_extensions) {
	// Each loader appends to the same list, so an extension shared by two formats may appear
	// twice.
	for (int i = 0; i < loader_count; i++)
		loader[i]->get_recognized_extensions_for_type(p_type, p_extensions);
}

// The same loader added twice takes two slots, and one removal frees just the first of them. A
// full array refuses the loader with an error.
void ResourceLoader::add_resource_format_loader(ResourceFormatLoader *p_format_loader, bool p_at_front) {
	ERR_FAIL_NULL(p_format_loader);
	ERR_FAIL_COND(loader_count >= MAX_LOADERS);
	if (p_at_front) {
		// Moves from the end downwards so that no slot is overwritten before it is copied: with
		// three loaders, slot 2 goes to 3, then 1 to 2, then 0 to 1.
		for (int i = loader_count; i > 0; i--)
			loader[i] = loader[i - 1];
		loader[0] = p_format_loader;
	} else {
		loader[loader_count] = p_format_loader;
	}
	loader_count++;
}

void ResourceLoader::remove_resource_format_loader(ResourceFormatLoader *p_format_loader) {
	int idx = -1;
	for (int i = 0; i < loader_count; i++) {
		if (loader[i] == p_format_loader) {
			idx = i;
			break;
		}
	}
	if (idx == -1)
		return; // not registered
	// Closes the gap while keeping the order of the rest, then clears the slot that became free.
	// The loader object is not deleted; it stays the caller's concern.
	for (int i = idx; i < loader_count - 1; i++)
		loader[i] = loader[i + 1];
	loader_count--;
	loader[loader_count] = nullptr;
}

String ResourceLoader::get_resource_type(const String &p_path) {
	String local_path = _localize(p_path);
	for (int i = 0; i < loader_count; i++) {
		// Every loader is asked without an extension test, so each has to answer with an empty
		// string for a file it does not know. The first other answer wins.
		String result = loader[i]->get_resource_type(local_path);
		if (result != "")
			return result;
	}
	return "";
}

void ResourceLoader::get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types) {
	String local_path = _localize(p_path);
	String remapped_path = _remap(local_path);
	String extension = remapped_path.extension();
	for (int i = 0; i < loader_count; i++) {
		if (!loader[i]->recognize(extension))
			continue;
		// Only the first matching format is asked. If none matches, the caller's list stays as it
		// was.
		loader[i]->get_dependencies(remapped_path, p_dependencies, p_add_types);
		return;
	}
}

Error ResourceLoader::rename_dependencies(const String &p_path, const Map<String, String> &p_map) {
	String local_path = _localize(p_path);
	String remapped_path = _remap(local_path);
	String extension = remapped_path.extension();
	for (int i = 0; i < loader_count; i++) {
		if (!loader[i]->recognize(extension))
			continue;
		// The first matching format's result is final, including a failure.
		return loader[i]->rename_dependencies(remapped_path, p_map);
	}
	return ERR_FILE_UNRECOGNIZED; // no format knows the file
}

String ResourceLoader::find_complete_path(const String &p_path, const String &p_type) {
	if (!p_path.ends_with("*"))
		return p_path;

	String path = p_path.substr(0, p_path.length() - 1);

	List<String> extensions;
	get_recognized_extensions_for_type(p_type, &extensions);

	List<String> candidates;
	for (List<String>::Element *E = extensions.front(); E; E = E->next()) {
		String candidate = path + E->get();
		// A remapped candidate counts even if no file exists under its own name, since the load
		// will read the remap's target.
		bool remapped = PathRemap::get_singleton() && PathRemap::get_singleton()->has_remap(candidate);
		if (remapped || FileAccess::exists(candidate))
			candidates.push_back(candidate);
	}

	if (candidates.size() == 0)
		return "";
	// A single candidate is taken without opening it to check its type; its extension already came
	// from the formats that offer p_type. With an empty type the first candidate wins, which
	// follows the order of the loaders.
	if (candidates.size() == 1 || p_type == "")
		return candidates.front()->get();

	for (List<String>::Element *E = candidates.front(); E; E = E->next()) {
		// Several candidates are told apart by the type each file reports. A type derived from
		// p_type is accepted as well.
		String rt = get_resource_type(E->get());
		if (rt != "" && ObjectTypeDB::is_type(rt, p_type))
			return E->get();
	}
	// No candidate has a fitting type. load() and load_interactive() treat the empty string as a
	// failure.
	return "";
}

String ResourceLoader::guess_full_filename(const String &p_path, const String &p_type) {
	return find_complete_path(_localize(p_path), p_type);
}

// ---------------------------------------------------------------------------
// _ResourceLoader

_ResourceLoader *_ResourceLoader::singleton = nullptr;

_ResourceLoader *_ResourceLoader::get_singleton() {
	// Created on first use and kept until release_singleton().
	if (!singleton)
		singleton = memnew(_ResourceLoader);
	return singleton;
}

void _ResourceLoader::release_singleton() {
	if (singleton)
		memdelete(singleton);
	// Cleared so that a second release does nothing and a later get_singleton() builds a new
	// object instead of returning a deleted one.
	singleton = nullptr;
}

Ref<ResourceInteractiveLoader> _ResourceLoader::load_interactive(const String &p_path, const String &p_type_hint) {
	// The error code is not passed on, so a caller through this class sees a failure just as a
	// null reference.
	return ResourceLoader::load_interactive(p_path, p_type_hint);
}

Ref<Resource> _ResourceLoader::load(const String &p_path, const String &p_type_hint, bool p_no_cache) {
	return ResourceLoader::load(p_path, p_type_hint, p_no_cache);
}

DVector<String> _ResourceLoader::get_recognized_extensions_for_type(const String &p_type) {
	// Gathered in a List, as the static function requires, then copied in the same order into an
	// array for the bound method to return.
	List<String> exts;
	ResourceLoader::get_recognized_extensions_for_type(p_type, &exts);
	DVector<String> ret;
	for (List<String>::Element *E = exts.front(); E; E = E->next())
		ret.push_back(E->get());
	return ret;
}

void _ResourceLoader::set_abort_on_missing_resources(bool p_abort) {
	ResourceLoader::set_abort_on_missing_resources(p_abort);
}

DVector<String> _ResourceLoader::get_dependencies(const String &p_path) {
	List<String> deps;
	ResourceLoader::get_dependencies(p_path, &deps);
	DVector<String> ret;
	for (List<String>::Element *E = deps.front(); E; E = E->next())
		ret.push_back(E->get());
	return ret;
}

bool _ResourceLoader::has(const String &p_path) {
	// Asks the cache alone: a file that exists but is not loaded gives false. The path is
	// localized first to match the cache's keys, but neither completed nor remapped.
	return ResourceCache::has(ResourceLoader::_localize(p_path));
}

void _ResourceLoader::_bind_methods() {
	// Default values belong to the last arguments: here the single one is for type_hint, while the
	// two given for load are for type_hint and no_cache, in that order.
	ObjectTypeDB::bind_method(_MD("load_interactive:ResourceInteractiveLoader", "path", "type_hint"), &_ResourceLoader::load_interactive, DEFVAL(String()));
	ObjectTypeDB::bind_method(_MD("load:Resource", "path", "type_hint", "no_cache"), &_ResourceLoader::load, DEFVAL(String()), DEFVAL(false));
	ObjectTypeDB::bind_method(_MD("get_recognized_extensions_for_type", "type"), &_ResourceLoader::get_recognized_extensions_for_type);
	ObjectTypeDB::bind_method(_MD("set_abort_on_missing_resources", "abort"), &_ResourceLoader::set_abort_on_missing_resources);
	ObjectTypeDB::bind_method(_MD("get_dependencies", "path"), &_ResourceLoader::get_dependencies);
	ObjectTypeDB::bind_method(_MD("has", "path"), &_ResourceLoader::has);
}
