#ifndef VX_PATH_REMAP_H
#define VX_PATH_REMAP_H

#include "core/map.h"
#include "core/object.h"

// Remapping of resource paths (per locale). Remaps are not loaded from the
// project yet, so there are only those added with add_remap.
class PathRemap : public Object {
	OBJ_TYPE(PathRemap, Object);

	static PathRemap *singleton;

	Map<String, String> remaps;

protected:
	static void _bind_methods();

public:
	static PathRemap *get_singleton() { return singleton; }

	void add_remap(const String &p_from, const String &p_to);
	bool has_remap(const String &p_path) const;
	String get_remap(const String &p_path) const; // p_path itself when it has no remap
	void erase_remap(const String &p_path);
	void clear_remaps();

	void load_remaps();

	PathRemap();
	~PathRemap();
};

#endif
