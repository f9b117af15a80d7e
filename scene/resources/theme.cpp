/*
 * Keeps the look of GUI widgets as items found by widget type and then by name, with one map for
 * each of six kinds. Two macros generate the accessors for these kinds, so an edit to a macro
 * changes every kind built from it. A lookup that misses gives a fallback, partly taken from
 * static defaults that all themes share. The same items also appear as properties named
 * type/kind/name, through which generic code can list, read and write them. Edits to items, and
 * "changed" signals from stored resources, end in the theme's own "changed".
 */
#include "scene/resources/theme.h"

#include "core/object_type_db.h"
#include "scene/resources/default_theme/default_theme.h"

// Shared by all themes. Being static, these references keep their resources alive until
// cleanup_defaults() drops them or the program's static objects are destroyed.
Ref<Theme> Theme::default_theme;
Ref<Texture> Theme::default_icon;
Ref<StyleBox> Theme::default_style;
Ref<Font> Theme::default_theme_font;

Ref<Theme> Theme::get_default() {
	// Built on first use. The result is read back from default_theme, not from the call, and a
	// call after cleanup_defaults() would build it again.
	if (default_theme.is_null())
		make_default_theme();
	return default_theme;
}

void Theme::set_default(const Ref<Theme> &p_default) {
	// Passing null makes the next get_default() build the standard theme.
	default_theme = p_default;
}

void Theme::set_default_icon(const Ref<Texture> &p_icon) {
	// Answers every get_icon() that misses, in any theme. No theme emits "changed" for it, because
	// the setter is static and has no object to signal from.
	default_icon = p_icon;
}

void Theme::set_default_style(const Ref<StyleBox> &p_style) {
	// With null here, the first missed style lookup creates an empty box and stores it in this
	// static.
	default_style = p_style;
}

void Theme::set_default_font(const Ref<Font> &p_font) {
	// Second choice for a missed font lookup, after the theme's own default_font. Do not confuse
	// it with set_default_theme_font(), which sets the font of one theme.
	default_theme_font = p_font;
}

void Theme::cleanup_defaults() {
	// Releases the shared resources at a moment the caller picks, rather than during static
	// destruction, when other parts of the program may already be gone.
	default_theme.unref();
	default_icon.unref();
	default_style.unref();
	default_theme_font.unref();
}

void Theme::set_default_theme_font(const Ref<Font> &p_font) {
	// Setting the same font again must not connect a second time or cause a needless redraw.
	if (default_font == p_font)
		return;
	// The disconnect has to come before the assignment, while default_font still refers to the old
	// font. Otherwise the old font's changes would go on being relayed.
	if (default_font.is_valid())
		default_font->disconnect("changed", this, "_style_changed");
	default_font = p_font;
	if (default_font.is_valid())
		default_font->connect("changed", this, "_style_changed");
	emit_changed();
}

// Target of the "changed" connections made for fonts, icons, styles and shaders. They find it by
// its name as a string, so a rename must also be made in each connect call and in _bind_methods().
void Theme::_style_changed() {
	emit_changed();
}

// --- Item storage ---------------------------------------------------------

#define THEME_SORTED_LIST(m_map)                      \
	if (!m_map.has(p_type))                           \
		return;                                       \
	Vector<String> names;                             \
	const StringName *K = nullptr;                    \
	while ((K = m_map[p_type].next(K)))               \
		names.push_back(*K);                          \
	names.sort();                                     \
	for (int i = 0; i < names.size(); i++)            \
		p_list->push_back(names[i]);

// Resources (icons, style boxes, fonts, shaders): "changed" of an item is
// relayed as the theme's. One resource may be stored under several names,
// so a removed item stays connected (a stray "changed" only redraws).
#define THEME_RESOURCE_ITEM(m_kind, m_class, m_map, m_fallback)                                             \
	void Theme::set_##m_kind(const StringName &p_name, const StringName &p_type, const Ref<m_class> &p_value) { \
		bool existing = m_map[p_type].has(p_name);                                                          \
		VX_UNUSED(existing);                                                                                \
		m_map[p_type][p_name] = p_value;                                                                    \
		Ref<m_class> added = p_value;                                                                       \
		if (added.is_valid() && !added->is_connected("changed", this, "_style_changed"))                    \
			added->connect("changed", this, "_style_changed");                                              \
		emit_changed();                                                                                     \
	}                                                                                                       \
	Ref<m_class> Theme::get_##m_kind(const StringName &p_name, const StringName &p_type) const {            \
		if (m_map.has(p_type) && m_map[p_type].has(p_name) && m_map[p_type][p_name].is_valid())             \
			return m_map[p_type][p_name];                                                                   \
		return m_fallback;                                                                                  \
	}                                                                                                       \
	bool Theme::has_##m_kind(const StringName &p_name, const StringName &p_type) const {                    \
		return m_map.has(p_type) && m_map[p_type].has(p_name) && m_map[p_type][p_name].is_valid();          \
	}                                                                                                       \
	void Theme::clear_##m_kind(const StringName &p_name, const StringName &p_type) {                        \
		if (!m_map.has(p_type) || !m_map[p_type].has(p_name))                                               \
			return;                                                                                         \
		m_map[p_type].erase(p_name);                                                                        \
		emit_changed();                                                                                     \
	}                                                                                                       \
	void Theme::get_##m_kind##_list(StringName p_type, List<StringName> *p_list) const {                    \
		THEME_SORTED_LIST(m_map)                                                                            \
	}

// Colours and constants are plain values: they have no signal to relay and no validity test. A
// stored 0 therefore makes has_constant() true, while a missing constant makes it false, although
// get_constant() returns 0 for both. The getter's return type is a separate parameter so that
// colours can be taken by reference but returned by value, which the temporary fallback Color()
// needs. Clearing erases only the name; the type's entry stays in the map, so get_type_list() goes
// on reporting the type.
#define THEME_VALUE_ITEM(m_kind, m_class, m_ret, m_map, m_fallback)                                                 \
	void Theme::set_##m_kind(const StringName &p_name, const StringName &p_type, m_class p_value) {         \
		m_map[p_type][p_name] = p_value;                                                                    \
		emit_changed();                                                                                     \
	}                                                                                                       \
	m_ret Theme::get_##m_kind(const StringName &p_name, const StringName &p_type) const {                   \
		if (m_map.has(p_type) && m_map[p_type].has(p_name))                                                 \
			return m_map[p_type][p_name];                                                                   \
		return m_fallback;                                                                                  \
	}                                                                                                       \
	bool Theme::has_##m_kind(const StringName &p_name, const StringName &p_type) const {                    \
		return m_map.has(p_type) && m_map[p_type].has(p_name);                                              \
	}                                                                                                       \
	void Theme::clear_##m_kind(const StringName &p_name, const StringName &p_type) {                        \
		if (!m_map.has(p_type) || !m_map[p_type].has(p_name))                                               \
			return;                                                                                         \
		m_map[p_type].erase(p_name);                                                                        \
		emit_changed();                                                                                     \
	}                                                                                                       \
	void Theme::get_##m_kind##_list(StringName p_type, List<StringName> *p_list) const {                    \
		THEME_SORTED_LIST(m_map)                                                                            \
	}

// The order matters: the theme's own font beats the one shared by all themes, and the font class's
// default comes last.
static Ref<Font> _theme_fallback_font(const Ref<Font> &p_own, const Ref<Font> &p_static) {
	if (p_own.is_valid())
		return p_own;
	if (p_static.is_valid())
		return p_static;
	return Font::get_default();
}

// Takes the static by non-const reference so that the empty box made on the first miss is kept and
// shared by later ones. Callers of get_stylebox() thus get a usable box even when no default was
// set.
static Ref<StyleBox> _theme_fallback_style(Ref<StyleBox> &p_static) {
	if (p_static.is_null())
		p_static = Ref<StyleBox>(memnew(StyleBoxEmpty));
	return p_static;
}

// Each line defines five methods; the first gives set_icon(), get_icon(), has_icon(), clear_icon()
// and get_icon_list(). The last argument is pasted into the getter as an expression and evaluated
// only on a miss, which is what lets the style and font fallbacks be function calls. A missed icon
// gives default_icon, which is null unless it was set, and a missed shader gives a null reference.
THEME_RESOURCE_ITEM(icon, Texture, icon_map, default_icon)
THEME_RESOURCE_ITEM(shader, Resource, shader_map, Ref<Resource>())
THEME_RESOURCE_ITEM(stylebox, StyleBox, style_map, _theme_fallback_style(default_style))
THEME_RESOURCE_ITEM(font, Font, font_map, _theme_fallback_font(default_font, default_theme_font))
THEME_VALUE_ITEM(color, const Color &, Color, color_map, Color())
THEME_VALUE_ITEM(constant, int, int, constant_map, 0)

void Theme::get_type_list(List<StringName> *p_list) const {
	Vector<String> types;
	// One type often has items of several kinds, so duplicates are filtered here: "Button" with
	// both icons and colours is listed once. The search is linear, which suits a modest number of
	// types.
	auto add = [&](const StringName &p_name) {
		String s = p_name;
		if (types.find(s) < 0)
			types.push_back(s);
	};
	// Passing null to next() asks for the first key, and a null result ends the walk.
	const StringName *K = nullptr;
	while ((K = icon_map.next(K)))
		add(*K);
	K = nullptr;
	while ((K = shader_map.next(K)))
		add(*K);
	K = nullptr;
	while ((K = style_map.next(K)))
		add(*K);
	K = nullptr;
	while ((K = font_map.next(K)))
		add(*K);
	K = nullptr;
	while ((K = color_map.next(K)))
		add(*K);
	K = nullptr;
	while ((K = constant_map.next(K)))
		add(*K);
	// Sorting makes the order independent of how the maps iterate. The result is appended to
	// p_list, which is not cleared first.
	types.sort();
	for (int i = 0; i < types.size(); i++)
		p_list->push_back(types[i]);
}

// Merges rather than replaces: items of the same type and name are overwritten and the others
// stay. Resources are shared by reference, not duplicated, so a later edit to one shows in both
// themes. Each item goes through its setter, so "changed" is emitted once per item.
void Theme::copy_theme(const Ref<Theme> &p_other) {
	ERR_FAIL_COND(p_other.is_null());
	List<StringName> types;
	p_other->get_type_list(&types);
	for (List<StringName>::Element *T = types.front(); T; T = T->next()) {
		const StringName &t = T->get();
		List<StringName> names;
		// Names are gathered into a list before anything is set, so no map is being walked while
		// it is written to, even if p_other is this same theme.
		p_other->get_icon_list(t, &names);
		for (List<StringName>::Element *E = names.front(); E; E = E->next())
			set_icon(E->get(), t, p_other->get_icon(E->get(), t));
		// The list getters append, so the list must be emptied between kinds. Without this, each
		// icon name would also be looked up as a shader, miss, and be stored as a null shader.
		names.clear();
		p_other->get_shader_list(t, &names);
		for (List<StringName>::Element *E = names.front(); E; E = E->next())
			set_shader(E->get(), t, p_other->get_shader(E->get(), t));
		names.clear();
		p_other->get_stylebox_list(t, &names);
		for (List<StringName>::Element *E = names.front(); E; E = E->next())
			set_stylebox(E->get(), t, p_other->get_stylebox(E->get(), t));
		names.clear();
		p_other->get_font_list(t, &names);
		for (List<StringName>::Element *E = names.front(); E; E = E->next())
			set_font(E->get(), t, p_other->get_font(E->get(), t));
		names.clear();
		p_other->get_color_list(t, &names);
		for (List<StringName>::Element *E = names.front(); E; E = E->next())
			set_color(E->get(), t, p_other->get_color(E->get(), t));
		names.clear();
		p_other->get_constant_list(t, &names);
		for (List<StringName>::Element *E = names.front(); E; E = E->next())
			set_constant(E->get(), t, p_other->get_constant(E->get(), t));
	}
	// A source without its own font leaves this theme's font alone.
	if (p_other->default_font.is_valid())
		set_default_theme_font(p_other->default_font);
}

// --- Properties -----------------------------------------------------------

bool Theme::_set(const StringName &p_name, const Variant &p_value) {
	// Splits a path such as "Button/colors/font_color" into type "Button", kind "colors" and name
	// "font_color". A name with no slash is declined, which leaves ordinary properties such as
	// default_font to their bound setters.
	String sname = p_name;
	if (sname.find("/") < 0)
		return false;
	String type = sname.get_slicec('/', 0);
	String kind = sname.get_slicec('/', 1);
	String name = sname.get_slicec('/', 2);
	// Exactly three parts are needed and the last must not be empty: "Button/colors/" and
	// "Button/colors/a/b" are both refused.
	if (name == "" || sname.get_slice_count("/") != 3)
		return false;
	// The kind words are part of the property names and so of any data stored under them. They
	// must stay the same here, in _get() and in _get_property_list(). The setters emit "changed",
	// so no signal is needed here.
	if (kind == "icons")
		set_icon(name, type, p_value);
	else if (kind == "shaders")
		set_shader(name, type, p_value);
	else if (kind == "styles")
		set_stylebox(name, type, p_value);
	else if (kind == "fonts")
		set_font(name, type, p_value);
	else if (kind == "colors")
		set_color(name, type, p_value);
	else if (kind == "constants")
		set_constant(name, type, p_value);
	else
		return false;
	return true;
}

// Mirror of _set(): it takes the same three-part paths, but only reports items that exist.
bool Theme::_get(const StringName &p_name, Variant &r_ret) const {
	String sname = p_name;
	if (sname.find("/") < 0 || sname.get_slice_count("/") != 3)
		return false;
	String type = sname.get_slicec('/', 0);
	String kind = sname.get_slicec('/', 1);
	String name = sname.get_slicec('/', 2);
	if (kind == "icons") {
		// The has_ test comes first because the getter would hide a miss behind its fallback, and
		// the default icon would then look like an item of this theme. The other kinds follow the
		// same pattern.
		if (!has_icon(name, type))
			return false;
		r_ret = get_icon(name, type);
	} else if (kind == "shaders") {
		if (!has_shader(name, type))
			return false;
		r_ret = get_shader(name, type);
	} else if (kind == "styles") {
		if (!has_stylebox(name, type))
			return false;
		r_ret = get_stylebox(name, type);
	} else if (kind == "fonts") {
		if (!has_font(name, type))
			return false;
		r_ret = get_font(name, type);
	} else if (kind == "colors") {
		// For colours and constants has_ tests only that the entry exists, so a stored value equal
		// to the fallback is still reported.
		if (!has_color(name, type))
			return false;
		r_ret = get_color(name, type);
	} else if (kind == "constants") {
		if (!has_constant(name, type))
			return false;
		r_ret = get_constant(name, type);
	} else
		return false;
	return true;
}

// Builds one property per stored item, grouped by type and, within a type, in a fixed order of
// kinds. Types and names arrive sorted, so the listing does not depend on the order in which items
// were added.
void Theme::_get_property_list(List<PropertyInfo> *p_list) const {
	List<StringName> types;
	get_type_list(&types);
	for (List<StringName>::Element *T = types.front(); T; T = T->next()) {
		String t = T->get();
		List<StringName> names;
		// The type list covers all six kinds, so a type may well have no icons; the list is then
		// empty and the loop adds nothing.
		get_icon_list(T->get(), &names);
		for (List<StringName>::Element *E = names.front(); E; E = E->next())
			p_list->push_back(PropertyInfo(Variant::OBJECT, t + "/icons/" + String(E->get()), PROPERTY_HINT_RESOURCE_TYPE, "Texture"));
		// As in copy_theme(), the list is reused and has to be emptied, or icon names would be
		// listed again as shaders.
		names.clear();
		// The hint names the shader classes to offer, while the map itself holds plain Resource
		// references, so set_shader() does not check the class.
		get_shader_list(T->get(), &names);
		for (List<StringName>::Element *E = names.front(); E; E = E->next())
			p_list->push_back(PropertyInfo(Variant::OBJECT, t + "/shaders/" + String(E->get()), PROPERTY_HINT_RESOURCE_TYPE, "CanvasItemShader,CanvasItemShaderGraph"));
		names.clear();
		get_stylebox_list(T->get(), &names);
		for (List<StringName>::Element *E = names.front(); E; E = E->next())
			p_list->push_back(PropertyInfo(Variant::OBJECT, t + "/styles/" + String(E->get()), PROPERTY_HINT_RESOURCE_TYPE, "StyleBox"));
		names.clear();
		get_font_list(T->get(), &names);
		for (List<StringName>::Element *E = names.front(); E; E = E->next())
			p_list->push_back(PropertyInfo(Variant::OBJECT, t + "/fonts/" + String(E->get()), PROPERTY_HINT_RESOURCE_TYPE, "Font"));
		names.clear();
		get_color_list(T->get(), &names);
		for (List<StringName>::Element *E = names.front(); E; E = E->next())
			p_list->push_back(PropertyInfo(Variant::COLOR, t + "/colors/" + String(E->get())));
		names.clear();
		// The range is only a hint attached to the property: set_constant() stores the integer as
		// given, without clamping.
		get_constant_list(T->get(), &names);
		for (List<StringName>::Element *E = names.front(); E; E = E->next())
			p_list->push_back(PropertyInfo(Variant::INT, t + "/constants/" + String(E->get()), PROPERTY_HINT_RANGE, "-16384,16384"));
	}
}

// Script callers cannot pass a List pointer to be filled, so the names are copied, in the same
// order, into an array that can be returned.
static DVector<String> _names_to_array(const List<StringName> &p_list) {
	DVector<String> out;
	for (const List<StringName>::Element *E = p_list.front(); E; E = E->next())
		out.push_back(E->get());
	return out;
}

// These underscore versions are what _bind_methods() exposes under the plain names; C++ code uses
// the versions that fill a List. An unknown type gives an empty array.
DVector<String> Theme::_get_icon_list(const String &p_type) const {
	List<StringName> l;
	get_icon_list(p_type, &l);
	return _names_to_array(l);
}
DVector<String> Theme::_get_stylebox_list(const String &p_type) const {
	List<StringName> l;
	get_stylebox_list(p_type, &l);
	return _names_to_array(l);
}
DVector<String> Theme::_get_font_list(const String &p_type) const {
	List<StringName> l;
	get_font_list(p_type, &l);
	return _names_to_array(l);
}
DVector<String> Theme::_get_color_list(const String &p_type) const {
	List<StringName> l;
	get_color_list(p_type, &l);
	return _names_to_array(l);
}
DVector<String> Theme::_get_constant_list(const String &p_type) const {
	List<StringName> l;
	get_constant_list(p_type, &l);
	return _names_to_array(l);
}
DVector<String> Theme::_get_type_list(const String &p_type) const {
	List<StringName> l;
	get_type_list(&l);
	return _names_to_array(l);
}

void Theme::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_icon", "name", "type", "texture:Texture"), &Theme::set_icon);
	ObjectTypeDB::bind_method(_MD("get_icon:Texture", "name", "type"), &Theme::get_icon);
	ObjectTypeDB::bind_method(_MD("has_icon", "name", "type"), &Theme::has_icon);
	ObjectTypeDB::bind_method(_MD("clear_icon", "name", "type"), &Theme::clear_icon);
	// Bound to the array-returning wrapper, as are the other list methods below. Shader accessors
	// have no bindings here; shaders are reached through "type/shaders/name" properties instead.
	ObjectTypeDB::bind_method(_MD("get_icon_list", "type"), &Theme::_get_icon_list);
	ObjectTypeDB::bind_method(_MD("set_stylebox", "name", "type", "texture:StyleBox"), &Theme::set_stylebox);
	ObjectTypeDB::bind_method(_MD("get_stylebox:StyleBox", "name", "type"), &Theme::get_stylebox);
	ObjectTypeDB::bind_method(_MD("has_stylebox", "name", "type"), &Theme::has_stylebox);
	ObjectTypeDB::bind_method(_MD("clear_stylebox", "name", "type"), &Theme::clear_stylebox);
	ObjectTypeDB::bind_method(_MD("get_stylebox_list", "type"), &Theme::_get_stylebox_list);
	ObjectTypeDB::bind_method(_MD("set_font", "name", "type", "font:Font"), &Theme::set_font);
	ObjectTypeDB::bind_method(_MD("get_font:Font", "name", "type"), &Theme::get_font);
	ObjectTypeDB::bind_method(_MD("has_font", "name", "type"), &Theme::has_font);
	ObjectTypeDB::bind_method(_MD("clear_font", "name", "type"), &Theme::clear_font);
	ObjectTypeDB::bind_method(_MD("get_font_list", "type"), &Theme::_get_font_list);
	ObjectTypeDB::bind_method(_MD("set_color", "name", "type", "color"), &Theme::set_color);
	ObjectTypeDB::bind_method(_MD("get_color", "name", "type"), &Theme::get_color);
	ObjectTypeDB::bind_method(_MD("has_color", "name", "type"), &Theme::has_color);
	ObjectTypeDB::bind_method(_MD("clear_color", "name", "type"), &Theme::clear_color);
	ObjectTypeDB::bind_method(_MD("get_color_list", "type"), &Theme::_get_color_list);
	ObjectTypeDB::bind_method(_MD("set_constant", "name", "type", "constant"), &Theme::set_constant);
	ObjectTypeDB::bind_method(_MD("get_constant", "name", "type"), &Theme::get_constant);
	ObjectTypeDB::bind_method(_MD("has_constant", "name", "type"), &Theme::has_constant);
	ObjectTypeDB::bind_method(_MD("clear_constant", "name", "type"), &Theme::clear_constant);
	ObjectTypeDB::bind_method(_MD("get_constant_list", "type"), &Theme::_get_constant_list);
	// The bound name differs from the C++ one. From scripts, set_default_font() sets this theme's
	// own font; the C++ Theme::set_default_font() is the static that sets the fallback shared by
	// all themes.
	ObjectTypeDB::bind_method(_MD("set_default_font", "font:Font"), &Theme::set_default_theme_font);
	ObjectTypeDB::bind_method(_MD("get_default_font:Font"), &Theme::get_default_theme_font);
	ObjectTypeDB::bind_method(_MD("get_type_list", "type"), &Theme::_get_type_list);
	// Bound although internal, because the "changed" connections look the method up by this name.
	ObjectTypeDB::bind_method(_MD("_style_changed"), &Theme::_style_changed);

	// An ordinary property with no slash in its name, so _set() and _get() decline it and these
	// accessors serve it.
	ADD_PROPERTY(PropertyInfo(Variant::OBJECT, "default_font", PROPERTY_HINT_RESOURCE_TYPE, "Font"), "set_default_font", "get_default_font");
}

// A new theme has no items, so lookups return fallbacks until some are set or copied in.
Theme::Theme() {}

Theme::~Theme() {}
