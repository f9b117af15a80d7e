#ifndef VX_CONFIG_FILE_H
#define VX_CONFIG_FILE_H

#include "core/map.h"
#include "core/reference.h"

// Values in named sections, read and written as text: "[section]" lines,
// each followed by "key=value" lines in the text value syntax.
class ConfigFile : public Reference {
	OBJ_TYPE(ConfigFile, Reference);

	Map<String, Map<String, Variant> > values;

	DVector<String> _get_sections() const;
	DVector<String> _get_section_keys(const String &p_section) const;

protected:
	static void _bind_methods();

public:
	// A nil value erases the key, and the section once it is empty.
	void set_value(const String &p_section, const String &p_key, const Variant &p_value);
	Variant get_value(const String &p_section, const String &p_key, Variant p_default = Variant()) const;

	bool has_section(const String &p_section) const;
	bool has_section_key(const String &p_section, const String &p_key) const;

	void get_sections(List<String> *r_sections) const;
	void get_section_keys(const String &p_section, List<String> *r_keys) const;

	// Values read are merged into those already held.
	Error load(const String &p_path);
	// Writes through a temporary file, so a failed save leaves the old file.
	// A section name holding "]" or a line break cannot be written
	// (ERR_INVALID_DATA, nothing is written).
	Error save(const String &p_path);

	ConfigFile() {}
};

#endif
