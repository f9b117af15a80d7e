#ifndef VX_RESOURCE_H
#define VX_RESOURCE_H

#include "core/hash_map.h"
#include "core/reference.h"
#include "core/rid.h"
#include "core/set.h"

// Where an imported resource came from: the importing editor, the source
// files with their MD5 texts, and the import options.
class ResourceImportMetadata : public Reference {
	OBJ_TYPE(ResourceImportMetadata, Reference);

	struct Source {
		String path;
		String md5;
	};

	Vector<Source> sources;
	Map<String, Variant> options;
	String editor;

	DVector<String> _get_options() const;

protected:
	static void _bind_methods();

public:
	void set_editor(const String &p_editor);
	String get_editor() const;
	void add_source(const String &p_path, const String &p_md5 = "");
	String get_source_path(int p_idx) const;
	String get_source_md5(int p_idx) const;
	void set_source_md5(int p_idx, const String &p_md5);
	void remove_source(int p_idx);
	int get_source_count() const;
	void set_option(const String &p_key, const Variant &p_value);
	Variant get_option(const String &p_key) const;
	bool has_option(const String &p_key) const;
	void get_options(List<String> *r_options) const;

	ResourceImportMetadata() {}
};

// For a resource class stored in files of its own extension ("scn" for
// packed scenes): overrides get_base_extension, and gives the class a
// register_custom_data_to_otdb() that records the extension in the class
// database (call it after registering the class).
#define RES_BASE_EXTENSION(m_ext)                                                                                   \
public:                                                                                                             \
	static void register_custom_data_to_otdb() { ObjectTypeDB::add_resource_base_extension(m_ext, get_type_static()); } \
	virtual String get_base_extension() const override { return m_ext; }                                            \
                                                                                                                    \
private:

// A counted object holding data (a texture, a sound, a script, a packed
// scene...) that may have a path under "res://". While it has a non-empty
// path the resource cache maps that path to it, so that loading one path
// gives one object as long as it lives. A resource stored inside another
// file has that file's path + "::" + its id in the file.
class Resource : public Reference {
	OBJ_TYPE(Resource, Reference);
	friend class ResourceCache;

	Set<ObjectID> owners;
	String name;
	String path_cache;
	int subindex = 0;
	Ref<ResourceImportMetadata> import_metadata;

	Ref<Resource> _duplicate(bool p_subresources, class ResourceWalkGuard &r_guard, Error &r_error) const;
	void _set_path(const String &p_path);
	Ref<Resource> _duplicate_bind(bool p_subresources) const;
	RefPtr _get_import_metadata_bind() const;
	void _set_import_metadata_bind(const RefPtr &p_metadata);

protected:
	static void _bind_methods();

	virtual bool _use_builtin_script() const override { return true; }
	void _take_over_path(const String &p_path);

public:
	virtual String get_base_extension() const { return "res"; }
	virtual void _resource_path_changed() {}
	virtual bool editor_can_reload_from_file() { return true; }
	virtual void reload_from_file();
	virtual void set_path(const String &p_path, bool p_take_over = false);
	virtual RID get_rid() const { return RID(); }

	String get_path() const { return path_cache; }
	void set_name(const String &p_name);
	String get_name() const { return name; }
	void set_subindex(int p_sub_index) { subindex = p_sub_index; }
	int get_subindex() const { return subindex; }
	void set_import_metadata(const Ref<ResourceImportMetadata> &p_metadata) { import_metadata = p_metadata; }
	Ref<ResourceImportMetadata> get_import_metadata() const { return import_metadata; }

	// A new object of the same class with every stored property copied and
	// no path. With p_subresources, resources held in stored properties are
	// replaced by their own duplicates (made the same way). A resource that
	// holds itself through its sub-resources cannot be duplicated that way:
	// the result is null and r_error is ERR_CYCLIC_LINK.
	Ref<Resource> duplicate(bool p_subresources = false, Error *r_error = nullptr) const;

	void emit_changed();

	void register_owner(Object *p_owner);
	void unregister_owner(Object *p_owner);
	void notify_change_to_owners();
	int get_owner_count() const { return owners.size(); }

	Resource() {}
	~Resource();
};

typedef Ref<Resource> RES;

// Guards a walk through resources and the resources their properties hold
// (saving, duplicating): a resource entered again before it was left is a
// cycle, which the walk reports as ERR_CYCLIC_LINK instead of recursing
// forever.
class ResourceWalkGuard {
	Vector<const Resource *> stack;

public:
	// False when p_res is already being walked (the caller stops with ERR_CYCLIC_LINK).
	bool enter(const Resource *p_res);
	void leave(const Resource *p_res);
	int depth() const { return stack.size(); }
};

// The process-wide map from path to the live resource that has that path.
// It holds no references: a resource enters when it gets a non-empty path
// and leaves when its path changes or it is destroyed. Like the loaders, it
// is used from the loading thread and takes no lock.
class ResourceCache {
	friend class Resource;
	friend void unregister_core_types();

public:
	static HashMap<String, Resource *> resources;

	static bool has(const String &p_path);
	static Resource *get(const String &p_path);
	static void get_cached_resources(List<Ref<Resource>> *p_resources);
	static int get_cached_resource_count();
	// At shut-down: reports "Resources Still in use at Exit!" when entries
	// remain, then empties the map.
	static void clear();
	// One line per cached resource ("path: class (references)"), to a file or to the output.
	static void dump(const char *p_file = nullptr, bool p_short = false);
};

#endif
