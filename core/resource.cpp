#include "core/resource.h"

#include "core/io/resource_loader.h"
#include "core/os/file_access.h"
#include "core/os/os.h"
#include "core/print_string.h"

// ---------------------------------------------------------------------------
// ResourceImportMetadata

void ResourceImportMetadata::set_editor(const String &p_editor) {
	editor = p_editor;
}

String ResourceImportMetadata::get_editor() const {
	return editor;
}

// Appends without looking for the same path, so adding a path twice gives two entries with their
// own indexes.
void ResourceImportMetadata::add_source(const String &p_path, const String &p_md5) {
	Source s;
	s.path = p_path;
	s.md5 = p_md5;
	sources.push_back(s);
}

// An index outside 0 to get_source_count() - 1 is reported and gives an empty string.
String ResourceImportMetadata::get_source_path(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, sources.size(), String());
	return sources[p_idx].path;
}

String ResourceImportMetadata::get_source_md5(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, sources.size(), String());
	return sources[p_idx].md5;
}

void ResourceImportMetadata::set_source_md5(int p_idx, const String &p_md5) {
	ERR_FAIL_INDEX(p_idx, sources.size());
	sources[p_idx].md5 = p_md5;
}

// Indexes fetched before this call may name a different source afterwards.
void ResourceImportMetadata::remove_source(int p_idx) {
	ERR_FAIL_INDEX(p_idx, sources.size());
	sources.remove(p_idx);
}

int ResourceImportMetadata::get_source_count() const {
	return sources.size();
}

void ResourceImportMetadata::set_option(const String &p_key, const Variant &p_value) {
	if (p_value.get_type() == Variant::NIL) {
		options.erase(p_key); // setting nil removes the option
		return;
	}
	options[p_key] = p_value;
}

// A missing key is reported as an error, not just answered with nil; call has_option() first when
// the key may be absent. Since set_option() erases on nil, a present key was not set to nil.
Variant ResourceImportMetadata::get_option(const String &p_key) const {
	ERR_FAIL_COND_V(!options.has(p_key), Variant());
	return options[p_key];
}

bool ResourceImportMetadata::has_option(const String &p_key) const {
	return options.has(p_key);
}

void ResourceImportMetadata::get_options(List<String> *r_options) const {
	for (const Map<String, Variant>::Element *E = options.front(); E; E = E->next())
		r_options->push_back(E->key());
}

// The form bound for scripts as "get_options": it returns the keys by value instead of filling a
// caller's list.
DVector<String> ResourceImportMetadata::_get_options() const {
	DVector<String> ret;
	for (const Map<String, Variant>::Element *E = options.front(); E; E = E->next())
		ret.push_back(E->key());
	return ret;
}

void ResourceImportMetadata::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_editor", "name"), &ResourceImportMetadata::set_editor);
	ObjectTypeDB::bind_method(_MD("get_editor"), &ResourceImportMetadata::get_editor);
	ObjectTypeDB::bind_method(_MD("add_source", "path", "md5"), &ResourceImportMetadata::add_source, DEFVAL(String()));
	ObjectTypeDB::bind_method(_MD("get_source_path", "idx"), &ResourceImportMetadata::get_source_path);
	ObjectTypeDB::bind_method(_MD("get_source_md5", "idx"), &ResourceImportMetadata::get_source_md5);
	ObjectTypeDB::bind_method(_MD("set_source_md5", "idx", "md5"), &ResourceImportMetadata::set_source_md5);
	ObjectTypeDB::bind_method(_MD("remove_source", "idx"), &ResourceImportMetadata::remove_source);
	ObjectTypeDB::bind_method(_MD("get_source_count"), &ResourceImportMetadata::get_source_count);
	ObjectTypeDB::bind_method(_MD("set_option", "key", "value"), &ResourceImportMetadata::set_option);
	ObjectTypeDB::bind_method(_MD("get_option", "key"), &ResourceImportMetadata::get_option);
	ObjectTypeDB::bind_method(_MD("get_options"), &ResourceImportMetadata::_get_options);
}

// ---------------------------------------------------------------------------
// ResourceWalkGuard

bool ResourceWalkGuard::enter(const Resource *p_res) {
	if (stack.find(p_res) != -1)
		return false;
	stack.push_back(p_res);
	return true;
}

// Must be called in the reverse order of enter(); a resource that is not on top is reported and
// the stack stays as it was.
void ResourceWalkGuard::leave(const Resource *p_res) {
	int idx = stack.size() - 1;
	ERR_FAIL_COND(idx < 0 || stack[idx] != p_res);
	stack.remove(idx);
}

// ---------------------------------------------------------------------------
// Resource

void Resource::set_path(const String &p_path, bool p_take_over) {
	if (path_cache == p_path)
		return;

	// Only the entry that points at this resource is ours to drop: after a
	// take-over the old owner keeps its path text but not the cache entry.
	if (path_cache != "") {
		Resource **E = ResourceCache::resources.getptr(path_cache);
		if (E && *E == this)
			ResourceCache::resources.erase(path_cache);
	}
	path_cache = "";

	if (ResourceCache::resources.has(p_path)) {
		if (p_take_over) {
			Resource *other = ResourceCache::resources.get(p_path);
			other->set_name("");
		} else {
			// The old path and its entry are gone by now, so a refused path leaves this resource
			// with an empty path and outside the cache.
			ERR_FAIL_COND(ResourceCache::resources.has( p_path ));
		}
	}

	path_cache = p_path;
	// An empty path is never a key, so any number of resources without a path can exist together.
	if (path_cache != "")
		ResourceCache::resources.set(path_cache, this);

	// Runs after the path and the cache agree, so an override sees the new state.
	_resource_path_changed();
}

void Resource::_set_path(const String &p_path) {
	set_path(p_path, false);
}

void Resource::_take_over_path(const String &p_path) {
	set_path(p_path, true);
}

void Resource::set_name(const String &p_name) {
	name = p_name;
}

// Loads a second object from the same path and copies its stored properties into this one, so
// existing handles to this object see the new contents. If the path is not a resource file or the
// load gives null, nothing changes.
void Resource::reload_from_file() {
	String path = get_path();
	if (!path.is_resource_file())
		return;

	Ref<Resource> s = ResourceLoader::load(path, get_type(), true);
	if (s.is_null())
		return;

	List<PropertyInfo> pi;
	s->get_property_list(&pi);
	for (List<PropertyInfo>::Element *E = pi.front(); E; E = E->next()) {
		if (!(E->get().usage & PROPERTY_USAGE_STORAGE))
			continue;
		if (E->get().name == "resource/path")
			continue; // this object keeps its own path
		set(E->get().name, s->get(E->get().name));
	}
}

namespace {
// Calls leave() on each way out of _duplicate(), including the early error returns, which keeps
// enter() and leave() paired.
struct WalkScope {
	ResourceWalkGuard &guard;
	const Resource *res;
	~WalkScope() { guard.leave(res); }
};
} // namespace

// Recursive part of duplicate(), sharing one guard and one error across the walk. If A holds B and
// B holds A, the guard enters A, then B, and refuses the second A: ERR_CYCLIC_LINK is set and each
// level returns null.
Ref<Resource> Resource::_duplicate(bool p_subresources, ResourceWalkGuard &r_guard, Error &r_error) const {
	if (!r_guard.enter(this)) {
		r_error = ERR_CYCLIC_LINK;
		ERR_PRINT("Cannot duplicate a resource that holds itself through its sub-resources: " + get_type() + (path_cache != "" ? " at " + path_cache : String()) + ".");
		return Ref<Resource>();
	}
	// Declared only after enter() succeeded, because a refused resource has nothing to leave.
	WalkScope scope{ r_guard, this };

	Object *o = ObjectTypeDB::instance(get_type());
	Resource *r = Object::cast_to<Resource>(o);
	// An instance that is not a Resource has no handle to free it, so it is deleted here.
	if (o && !r)
		memdelete(o);
	// Set before the macro below, which returns from the function.
	if (!r)
		r_error = ERR_CANT_CREATE;
	ERR_FAIL_COND_V(!r, Ref<Resource>());
	// Takes over the construction count, so an early return further down also deletes the
	// half-filled copy.
	Ref<Resource> copy(r);

	List<PropertyInfo> plist;
	get_property_list(&plist);
	for (List<PropertyInfo>::Element *E = plist.front(); E; E = E->next()) {
		// Also keeps the path out of the copy: "resource/path" is bound with editor usage only.
		if (!(E->get().usage & PROPERTY_USAGE_STORAGE))
			continue;
		Variant p = get(E->get().name);
		if (p_subresources && p.get_type() == Variant::OBJECT) {
			// Null when the object is not a Resource; such a value is set on the copy as it is and
			// stays shared with the original.
			Ref<Resource> sr = p;
			if (sr.is_valid()) {
				Ref<Resource> sub = sr->_duplicate(true, r_guard, r_error);
				if (sub.is_null()) {
					// Keeps a more specific error, such as ERR_CYCLIC_LINK, that a deeper level
					// already set.
					if (r_error == OK)
						r_error = ERR_CANT_CREATE;
					return Ref<Resource>(); // the copy would silently lose the sub-resource
				}
				p = sub;
			}
		}
		r->set(E->get().name, p);
	}
	return copy;
}

// Starts each walk with a fresh guard. When r_error is given it is written on success too, so the
// caller need not initialise it.
Ref<Resource> Resource::duplicate(bool p_subresources, Error *r_error) const {
	ResourceWalkGuard guard;
	Error err = OK;
	Ref<Resource> ret = _duplicate(p_subresources, guard, err);
	if (r_error)
		*r_error = ret.is_valid() ? OK : err;
	return ret;
}

Ref<Resource> Resource::_duplicate_bind(bool p_subresources) const {
	return duplicate(p_subresources);
}

RefPtr Resource::_get_import_metadata_bind() const {
	return import_metadata.get_ref_ptr();
}

// A null reference, or one to an object of another class, clears the current metadata.
void Resource::_set_import_metadata_bind(const RefPtr &p_metadata) {
	import_metadata = p_metadata;
}

void Resource::emit_changed() {
	static const StaticStringName changed_name("changed");
	emit_signal(changed_name);
}

// Owners are kept as a set of instance ids: registering twice counts once, a single unregister
// removes the owner, and no owner is kept alive by this.
void Resource::register_owner(Object *p_owner) {
	ERR_FAIL_NULL(p_owner);
	owners.insert(p_owner->get_instance_ID());
}

void Resource::unregister_owner(Object *p_owner) {
	ERR_FAIL_NULL(p_owner);
	owners.erase(p_owner->get_instance_ID());
}

void Resource::notify_change_to_owners() {
	// A resource that no Ref holds yet is passed as a plain object, so that
	// the temporary handle does not take over (and end) its life.
	Variant self = is_referenced() ? Variant(Ref<Resource>(this)) : Variant((const Object *)this);
	Vector<ObjectID> ids; // an owner may unregister itself while told
	for (const Set<ObjectID>::Element *E = owners.front(); E; E = E->next())
		ids.push_back(E->get());
	for (int i = 0; i < ids.size(); i++) {
		Object *obj = ObjectDB::get_instance(ids[i]);
		// An owner deleted without unregistering is reported and skipped. The list is a snapshot,
		// so an owner that unregisters during the loop is still called if its turn has not come.
		ERR_CONTINUE(!obj);
		obj->call("resource_changed", self);
	}
}

void Resource::_bind_methods() {
	// Scripts get one-argument forms; the take-over choice is made by calling take_over_path
	// instead of passing a flag.
	ObjectTypeDB::bind_method(_MD("set_path", "path"), &Resource::_set_path);
	ObjectTypeDB::bind_method(_MD("take_over_path", "path"), &Resource::_take_over_path);
	ObjectTypeDB::bind_method(_MD("get_path"), &Resource::get_path);
	ObjectTypeDB::bind_method(_MD("set_name", "name"), &Resource::set_name);
	ObjectTypeDB::bind_method(_MD("get_name"), &Resource::get_name);
	ObjectTypeDB::bind_method(_MD("get_rid"), &Resource::get_rid);
	ObjectTypeDB::bind_method(_MD("set_import_metadata", "metadata"), &Resource::_set_import_metadata_bind);
	ObjectTypeDB::bind_method(_MD("get_import_metadata:ResourceImportMetadata"), &Resource::_get_import_metadata_bind);
	ObjectTypeDB::bind_method(_MD("duplicate", "subresources"), &Resource::_duplicate_bind, DEFVAL(false));
	ADD_SIGNAL(MethodInfo("changed"));
	ADD_PROPERTY(PropertyInfo(Variant::STRING, "resource/path", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR), StringName("set_path"), StringName("get_path"));
	ADD_PROPERTY(PropertyInfo(Variant::STRING, "resource/name"), StringName("set_name"), StringName("get_name"));
}

Resource::~Resource() {
	if (path_cache != "") {
		Resource **E = ResourceCache::resources.getptr(path_cache);
		// Another resource may have taken this path over, and its entry must survive this
		// destructor.
		if (E && *E == this)
			ResourceCache::resources.erase(path_cache);
	}
	if (owners.size())
		ERR_PRINT("Resource is still owned");
}

// ---------------------------------------------------------------------------
// ResourceCache

HashMap<String, Resource *> ResourceCache::resources;

bool ResourceCache::has(const String &p_path) {
	return resources.has(p_path);
}

// Gives a plain pointer without adding a reference, or null when the path is not cached.
Resource *ResourceCache::get(const String &p_path) {
	Resource **r = resources.getptr(p_path);
	return r ? *r : nullptr;
}

void ResourceCache::get_cached_resources(List<Ref<Resource>> *p_resources) {
	const String *K = nullptr;
	while ((K = resources.next(K))) {
		Ref<Resource> r(resources[*K]); // stays null for one whose count already reached zero
		if (r.is_valid())
			p_resources->push_back(r);
	}
}

int ResourceCache::get_cached_resource_count() {
	return resources.size();
}

// Empties the map without deleting the resources. One destroyed later finds no entry for its path
// and erases nothing.
void ResourceCache::clear() {
	if (resources.size())
		ERR_PRINT("Resources Still in use at Exit!");
	resources.clear();
}

// A null p_file sends the lines to the output; a file that cannot be opened ends the call with an
// error and no lines.
void ResourceCache::dump(const char *p_file, bool p_short) {
	FileAccess *f = nullptr;
	if (p_file) {
		f = FileAccess::open(String::utf8(p_file), FileAccess::WRITE);
		ERR_FAIL_COND(!f);
	}
	const String *K = nullptr;
	while ((K = resources.next(K))) {
		Resource *r = resources[*K];
		// The short form is the path alone. The long form reads the count through the raw pointer,
		// so the dump itself does not raise the number it shows.
		String line = p_short ? *K : *K + ": " + r->get_type() + " (" + itos(r->reference_get_count()) + ")";
		if (f)
			f->store_line(line);
		else
			print_line(line);
	}
	if (f)
		memdelete(f);
}
