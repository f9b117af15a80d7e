#ifndef VX_THEME_H
#define VX_THEME_H

#include "core/math/color.h"
#include "core/hash_map.h"
#include "core/resource.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"

// A set of named looks for GUI widgets: icons, shaders, style boxes, fonts,
// colors and integer constants, each stored under (name, type), where the
// type is a widget's class name ("Panel", "Button") or any other name a
// widget asks for.
//
// Asking for an item the theme lacks answers a neutral value: the default
// icon, the default style box (an empty one unless set), the theme's
// default font (else the engine's default font), a transparent black
// colour, the constant 0, no shader.
//
// In resource files each item is the property "<type>/<kind>/<name>",
// kind one of "icons", "shaders", "styles", "fonts", "colors", "constants".
// Changing an item emits "changed", which controls using the theme follow.
class Theme : public Resource {
	OBJ_TYPE(Theme, Resource);
	RES_BASE_EXTENSION("thm");

	static Ref<Theme> default_theme;
	static Ref<Texture> default_icon;
	static Ref<StyleBox> default_style;
	static Ref<Font> default_theme_font;

	typedef HashMap<StringName, HashMap<StringName, Ref<Texture> , StringNameHasher>, StringNameHasher> IconMap;
	typedef HashMap<StringName, HashMap<StringName, Ref<Resource> , StringNameHasher>, StringNameHasher> ShaderMap;
	typedef HashMap<StringName, HashMap<StringName, Ref<StyleBox> , StringNameHasher>, StringNameHasher> StyleMap;
	typedef HashMap<StringName, HashMap<StringName, Ref<Font> , StringNameHasher>, StringNameHasher> FontMap;
	typedef HashMap<StringName, HashMap<StringName, Color, StringNameHasher>, StringNameHasher> ColorMap;
	typedef HashMap<StringName, HashMap<StringName, int, StringNameHasher>, StringNameHasher> ConstantMap;

	IconMap icon_map;
	ShaderMap shader_map;
	StyleMap style_map;
	FontMap font_map;
	ColorMap color_map;
	ConstantMap constant_map;
	Ref<Font> default_font;

	void _style_changed();
	DVector<String> _get_icon_list(const String &p_type) const;
	DVector<String> _get_stylebox_list(const String &p_type) const;
	DVector<String> _get_font_list(const String &p_type) const;
	DVector<String> _get_color_list(const String &p_type) const;
	DVector<String> _get_constant_list(const String &p_type) const;
	DVector<String> _get_type_list(const String &p_type) const;

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	static void _bind_methods();

public:
	// The theme every control falls back to (built on first use unless one
	// was set).
	static Ref<Theme> get_default();
	static void set_default(const Ref<Theme> &p_default);
	static void set_default_icon(const Ref<Texture> &p_icon);
	static void set_default_style(const Ref<StyleBox> &p_style);
	static void set_default_font(const Ref<Font> &p_font);
	// Drops the static defaults (at engine shutdown).
	static void cleanup_defaults();

	void set_default_theme_font(const Ref<Font> &p_font);
	Ref<Font> get_default_theme_font() const { return default_font; }

	void set_icon(const StringName &p_name, const StringName &p_type, const Ref<Texture> &p_icon);
	Ref<Texture> get_icon(const StringName &p_name, const StringName &p_type) const;
	bool has_icon(const StringName &p_name, const StringName &p_type) const;
	void clear_icon(const StringName &p_name, const StringName &p_type);
	void get_icon_list(StringName p_type, List<StringName> *p_list) const;

	void set_shader(const StringName &p_name, const StringName &p_type, const Ref<Resource> &p_shader);
	Ref<Resource> get_shader(const StringName &p_name, const StringName &p_type) const;
	bool has_shader(const StringName &p_name, const StringName &p_type) const;
	void clear_shader(const StringName &p_name, const StringName &p_type);
	void get_shader_list(StringName p_type, List<StringName> *p_list) const;

	void set_stylebox(const StringName &p_name, const StringName &p_type, const Ref<StyleBox> &p_style);
	Ref<StyleBox> get_stylebox(const StringName &p_name, const StringName &p_type) const;
	bool has_stylebox(const StringName &p_name, const StringName &p_type) const;
	void clear_stylebox(const StringName &p_name, const StringName &p_type);
	void get_stylebox_list(StringName p_type, List<StringName> *p_list) const;

	void set_font(const StringName &p_name, const StringName &p_type, const Ref<Font> &p_font);
	Ref<Font> get_font(const StringName &p_name, const StringName &p_type) const;
	bool has_font(const StringName &p_name, const StringName &p_type) const;
	void clear_font(const StringName &p_name, const StringName &p_type);
	void get_font_list(StringName p_type, List<StringName> *p_list) const;

	void set_color(const StringName &p_name, const StringName &p_type, const Color &p_color);
	Color get_color(const StringName &p_name, const StringName &p_type) const;
	bool has_color(const StringName &p_name, const StringName &p_type) const;
	void clear_color(const StringName &p_name, const StringName &p_type);
	void get_color_list(StringName p_type, List<StringName> *p_list) const;

	void set_constant(const StringName &p_name, const StringName &p_type, int p_constant);
	int get_constant(const StringName &p_name, const StringName &p_type) const;
	bool has_constant(const StringName &p_name, const StringName &p_type) const;
	void clear_constant(const StringName &p_name, const StringName &p_type);
	void get_constant_list(StringName p_type, List<StringName> *p_list) const;

	// Every type that has at least one item.
	void get_type_list(List<StringName> *p_list) const;
	// Copies every item of p_other into this theme (replacing equal keys).
	void copy_theme(const Ref<Theme> &p_other);

	Theme();
	~Theme();
};

#endif
