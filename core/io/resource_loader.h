#ifndef VX_RESOURCE_LOADER_H
#define VX_RESOURCE_LOADER_H

#include "core/map.h"
#include "core/resource.h"

// Step-by-step loading of one resource: poll() returns OK while there is
// more to do, ERR_FILE_EOF once the resource is complete, and any other
// error on failure. The resource is built by the thread that calls poll().
class ResourceInteractiveLoader : public Reference {
	OBJ_TYPE(ResourceInteractiveLoader, Reference);

protected:
	static void _bind_methods();

public:
	virtual void set_local_path(const String &p_local_path) = 0;
	virtual Ref<Resource> get_resource() = 0;
	virtual Error poll() = 0;
	virtual int get_stage() const = 0;
	virtual int get_stage_count() const = 0;
	// Polls until poll() returns something other than OK, and returns that.
	virtual Error wait();

	ResourceInteractiveLoader() {}
	~ResourceInteractiveLoader();
};

// Wraps a resource that is already loaded: one stage, complete at once.
class ResourceInteractiveLoaderDefault : public ResourceInteractiveLoader {
	OBJ_TYPE(ResourceInteractiveLoaderDefault, ResourceInteractiveLoader);

public:
	Ref<Resource> resource;

	// A fresh resource that has no path yet takes the local path (so that it
	// is cached like one loaded in one go); otherwise nothing happens.
	virtual void set_local_path(const String &p_local_path) override;
	virtual Ref<Resource> get_resource() override { return resource; }
	virtual Error poll() override { return ERR_FILE_EOF; }
	virtual int get_stage() const override { return 1; }
	virtual int get_stage_count() const override { return 1; }

	ResourceInteractiveLoaderDefault() {}
};

// One file format. A concrete loader implements load() or load_interactive();
// the other comes from the default bodies.
class ResourceFormatLoader {
	bool _in_default_load = false;

public:
	virtual Ref<ResourceInteractiveLoader> load_interactive(const String &p_path, Error *r_error = nullptr);
	virtual Ref<Resource> load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr);
	virtual void get_recognized_extensions(List<String> *p_extensions) const = 0;
	virtual void get_recognized_extensions_for_type(const String &p_type, List<String> *p_extensions) const;
	virtual bool handles_type(const String &p_type) const = 0;
	// The empty text when the file is not of this format.
	virtual String get_resource_type(const String &p_path) const = 0;
	virtual void get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types = false);
	virtual Error load_import_metadata(const String &p_path, Ref<ResourceImportMetadata> &r_var) const { return ERR_UNAVAILABLE; }
	virtual Error rename_dependencies(const String &p_path, const Map<String, String> &p_map) { return OK; }

	// True when one of the recognized extensions equals p_extension, letter case ignored.
	bool recognize(const String &p_extension) const;

	// Creates an object of the class a file names, after checking in the
	// class database that the class exists, can be instanced and derives from
	// Resource; a loader never instances a class named in a file otherwise.
	// r_error: OK; ERR_CANT_CREATE for an unknown class or one that cannot be
	// instanced; ERR_INVALID_DATA for a class that is not a resource. Reports
	// nothing: the format prints its own message.
	static Resource *instance_resource(const String &p_type, Error *r_error = nullptr);

	virtual ~ResourceFormatLoader() {}
};

typedef void (*ResourceLoadErrorNotify)(void *p_ud, const String &p_text);
typedef void (*DependencyErrorNotify)(void *p_ud, const String &p_loading, const String &p_which, const String &p_type);

// The registered format loaders (asked in order), with the resource cache
// and path remapping in front. Used from the loading thread; no lock.
class ResourceLoader {
	friend class _ResourceLoader;

	enum {
		MAX_LOADERS = 64
	};

	static ResourceFormatLoader *loader[MAX_LOADERS];
	static int loader_count;
	static bool timestamp_on_load;

	static void *err_notify_ud;
	static ResourceLoadErrorNotify err_notify;

	static String _localize(const String &p_path);
	static bool _enter_load(const String &p_local_path, Error *r_error);
	static void _leave_load(const String &p_local_path);

public:
	// What a format does with a missing dependency: with abort set (the
	// default) the load fails; otherwise dep_err_notify, when set, is called
	// with (dep_err_notify_ud, the loading file's local path, the missing
	// path, its type) and loading goes on.
	static bool abort_on_missing_resource;
	static void *dep_err_notify_ud;
	static DependencyErrorNotify dep_err_notify;

	static Ref<ResourceInteractiveLoader> load_interactive(const String &p_path, const String &p_type_hint = "", bool p_no_cache = false, Error *r_error = nullptr);
	static Ref<Resource> load(const String &p_path, const String &p_type_hint = "", bool p_no_cache = false, Error *r_error = nullptr);
	static Ref<ResourceImportMetadata> load_import_metadata(const String &p_path);

	static void get_recognized_extensions_for_type(const String &p_type, List<String> *p_extensions);
	static void add_resource_format_loader(ResourceFormatLoader *p_format_loader, bool p_at_front = false);
	static void remove_resource_format_loader(ResourceFormatLoader *p_format_loader);
	static int get_resource_format_loader_count() { return loader_count; }
	static String get_resource_type(const String &p_path);
	static void get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types = false);
	static Error rename_dependencies(const String &p_path, const Map<String, String> &p_map);

	// "res://icon.*" becomes the existing (or remapped) file with one of the
	// extensions the loaders recognize for p_type; other paths are unchanged.
	static String find_complete_path(const String &p_path, const String &p_type);
	static String guess_full_filename(const String &p_path, const String &p_type);

	static void set_timestamp_on_load(bool p_timestamp) { timestamp_on_load = p_timestamp; }
	static bool get_timestamp_on_load() { return timestamp_on_load; }

	static void notify_load_error(const String &p_err) {
		if (err_notify)
			err_notify(err_notify_ud, p_err);
	}
	static void set_error_notify_func(void *p_ud, ResourceLoadErrorNotify p_err_notify) {
		err_notify = p_err_notify;
		err_notify_ud = p_ud;
	}

	static void notify_dependency_error(const String &p_path, const String &p_dependency, const String &p_type) {
		if (dep_err_notify)
			dep_err_notify(dep_err_notify_ud, p_path, p_dependency, p_type);
	}
	static void set_dependency_error_notify_func(void *p_ud, DependencyErrorNotify p_err_notify) {
		dep_err_notify = p_err_notify;
		dep_err_notify_ud = p_ud;
	}
	static void set_abort_on_missing_resources(bool p_abort) { abort_on_missing_resource = p_abort; }
	static bool get_abort_on_missing_resources() { return abort_on_missing_resource; }
};

// The script-facing loader (the engine singleton "ResourceLoader").
class _ResourceLoader : public Object {
	OBJ_TYPE(_ResourceLoader, Object);

	static _ResourceLoader *singleton;

protected:
	static void _bind_methods();

public:
	// Created on first use; released by the core type unregistration.
	static _ResourceLoader *get_singleton();
	static void release_singleton();

	Ref<ResourceInteractiveLoader> load_interactive(const String &p_path, const String &p_type_hint = "");
	Ref<Resource> load(const String &p_path, const String &p_type_hint = "", bool p_no_cache = false);
	DVector<String> get_recognized_extensions_for_type(const String &p_type);
	void set_abort_on_missing_resources(bool p_abort);
	DVector<String> get_dependencies(const String &p_path);
	// Whether a live resource has the path.
	bool has(const String &p_path);

	_ResourceLoader() {}
};

#endif
