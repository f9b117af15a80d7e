#ifndef VX_RESOURCE_SAVER_H
#define VX_RESOURCE_SAVER_H

#include "core/resource.h"

// One file format that can write resources.
class ResourceFormatSaver {
public:
	virtual Error save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags = 0) = 0;
	virtual bool recognize(const Ref<Resource> &p_resource) const = 0;
	virtual void get_recognized_extensions(const Ref<Resource> &p_resource, List<String> *p_extensions) const = 0;

	virtual ~ResourceFormatSaver() {}
};

typedef void (*ResourceSavedCallback)(const String &p_path);

// The registered format savers, asked in order; the first that accepts the
// resource and the path's extension writes it.
class ResourceSaver {
	enum {
		MAX_SAVERS = 64
	};

	static ResourceFormatSaver *saver[MAX_SAVERS];
	static int saver_count;
	static bool timestamp_on_save;
	static ResourceSavedCallback save_callback;

public:
	enum SaverFlags {
		FLAG_RELATIVE_PATHS = 1,
		FLAG_BUNDLE_RESOURCES = 2,
		FLAG_CHANGE_PATH = 4,
		FLAG_OMIT_EDITOR_PROPERTIES = 8,
		FLAG_SAVE_BIG_ENDIAN = 16,
		FLAG_COMPRESS = 32,
		// Sub-resources take the path file + "::" + id (only under "res://").
		FLAG_REPLACE_SUBRESOURCE_PATHS = 64,
	};

	// With FLAG_CHANGE_PATH the resource has the saved path (localized)
	// while the format writes it, and gets its own path back afterwards.
	static Error save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags = 0);
	static void get_recognized_extensions(const Ref<Resource> &p_resource, List<String> *p_extensions);
	// Whether some registered saver accepts the resource.
	static bool can_save(const Ref<Resource> &p_resource);
	static void add_resource_format_saver(ResourceFormatSaver *p_format_saver, bool p_at_front = false);
	static void remove_resource_format_saver(ResourceFormatSaver *p_format_saver);
	static int get_resource_format_saver_count() { return saver_count; }

	static void set_timestamp_on_save(bool p_timestamp) { timestamp_on_save = p_timestamp; }
	static bool get_timestamp_on_save() { return timestamp_on_save; }
	static void set_save_callback(ResourceSavedCallback p_callback) { save_callback = p_callback; }
};

// The script-facing saver (the engine singleton "ResourceSaver"), which
// also publishes the saver flags to scripts.
class _ResourceSaver : public Object {
	OBJ_TYPE(_ResourceSaver, Object);

	static _ResourceSaver *singleton;

protected:
	static void _bind_methods();

public:
	// Created on first use; released by the core type unregistration.
	static _ResourceSaver *get_singleton();
	static void release_singleton();

	Error save(const String &p_path, const RefPtr &p_resource, uint32_t p_flags = 0);
	DVector<String> get_recognized_extensions(const RefPtr &p_resource);

	_ResourceSaver() {}
};

#endif
