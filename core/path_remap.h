#ifndef VX_PATH_REMAP_H
#define VX_PATH_REMAP_H

#include "core/hash_map.h"
#include "core/map.h"
#include "core/object.h"

// Substitutes for resource paths: one path used always, and per-locale
// paths that win over it for the current locale ("fr_CA" falls back to
// "fr"). Loading asks it for the path to read; the resource keeps the path
// that was asked for.
class PathRemap : public Object {
	OBJ_TYPE(PathRemap, Object);

	static PathRemap *singleton;

	struct RemapData {
		String always;
		Map<String, String> locale;
	};

	HashMap<String, RemapData> remap;

	// The entry's path for p_locale, following one "always" remap of that path.
	bool _get_locale_remap(const RemapData &p_data, const String &p_locale, String *r_path) const;
	void _add_remap_list(const Variant &p_list);

protected:
	static void _bind_methods();

public:
	static PathRemap *get_singleton() { return singleton; }

	// An empty locale sets the path used always.
	void add_remap(const String &p_from, const String &p_to, const String &p_locale = String());
	bool has_remap(const String &p_from) const;
	String get_remap(const String &p_from) const;
	void erase_remap(const String &p_from);
	void clear_remaps();

	// From the settings: "remap/all", then "remap/" + the OS name (pairs of
	// from and to), then "locale/translation_remaps" (source path to a list
	// of path + ":" + locale).
	void load_remaps();

	PathRemap();
	~PathRemap();
};

#endif
