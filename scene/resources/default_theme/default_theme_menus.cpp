/*
 * Fills in the theme entries for popup menus, option button arrows, dialogs, tab containers, item
 * lists and rich text. The work runs as the last step of fill_default_theme_widgets(), on the same
 * theme, scale and font. Lengths are rounded to whole pixels first, then built into flat boxes,
 * icons and constants that are stored under an item name and a type name. Several entries share
 * one box object, so a later change to such a box shows in each place that uses it. Font entries
 * are skipped when no valid font is passed.
 */
#include "scene/resources/default_theme/default_theme.h"

#include "core/math/math_funcs.h"
#include "core/os/file_access.h"
#include "scene/resources/dynamic_font.h"

// The menus', dialogs', tabs' and lists' part of the default theme.
namespace {
// The low alpha lets the menu panel show through behind the hovered row.
const Color hover_bg(0.40, 0.62, 0.98, 0.30);
const Color separator_line(0.38, 0.42, 0.50);
const Color tab_bg(0.13, 0.15, 0.18);
const Color tab_fg(0.17, 0.19, 0.23);
const Color list_bg(0.12, 0.13, 0.16);
const Color list_selected(0.40, 0.62, 0.98, 0.45);
const Color menu_check_bg(0.12, 0.13, 0.16);
const Color title_text(0.95, 0.96, 0.98);
} // namespace

// The same typeface in another face, at the same size: for the default
// font (DejaVu Sans), the file of that face beside it. p_font itself when
// there is none.
static Ref<Font> _font_face(const Ref<Font> &p_font, const char *p_face) {
	const DynamicFont *df = Object::cast_to<DynamicFont>(p_font.ptr());
	if (!df || df->get_font_data().is_null())
		return p_font;
	String path = df->get_font_data()->get_font_path();
	// Faces are looked up by file name, so this works for one known name: "DejaVuSans.ttf" loses
	// its last 4 characters and gains "-Bold.ttf", giving "DejaVuSans-Bold.ttf" in the same
	// folder.
	if (!path.ends_with("DejaVuSans.ttf"))
		return p_font;
	String face_path = path.substr(0, path.length() - 4) + "-" + p_face + ".ttf";
	// Tested before loading because load_file() prints an error for a file it cannot open; an
	// absent face falls back quietly.
	if (!FileAccess::exists(face_path))
		return p_font;
	Ref<DynamicFontData> data;
	data.instance();
	data->set_font_path(face_path);
	if (data->load_file() != OK)
		return p_font;
	Ref<DynamicFont> font;
	font.instance();
	font->set_font_data(data);
	// A DynamicFont has its own size, so it must be copied or the bold text would not match the
	// regular text around it.
	font->set_size(df->get_size());
	return font;
}

void fill_default_theme_menus(const Ref<Theme> &p_theme, float p_scale, const Ref<Font> &p_font) {
	using namespace DefaultThemeColors;
	// The reference is const but the theme behind it is filled in here. It is used without a null
	// test, so callers must pass a valid theme.
	Theme *t = const_cast<Theme *>(p_theme.ptr());
	// Scales a length and rounds it: at scale 1.2, px(4) is 4.8 and becomes 5, px(6) is 7.2 and
	// becomes 7.
	auto px = [p_scale](float v) { return (float)Math::round(v * p_scale); };
	// Below a scale of 0.5 the rounding could give 0 and the borders would vanish; the minimum of
	// 1 keeps them.
	int line = MAX(1, (int)px(1));
	Ref<StyleBoxFlat> focus = make_flat_stylebox(Color(0, 0, 0, 0), accent, line);
	// Leaves just the frame, so the control under it stays visible. Tab containers and rich text
	// share this box.
	focus->set_draw_bg(false);

	// Popup menus.
	Ref<StyleBoxFlat> menu_panel = make_flat_stylebox(popup_background, popup_border, line, px(4), px(4), px(4), px(4));
	Ref<StyleBoxFlat> menu_hover = make_flat_stylebox(hover_bg, Color(0, 0, 0, 0), 0, 0, 0, 0, 0);
	// Only the top margin is non-zero, so the margins add up to one line of height and no width.
	Ref<StyleBoxFlat> menu_sep = make_flat_stylebox(separator_line, Color(0, 0, 0, 0), 0, 0, line, 0, 0);
	IconRect unchecked[] = { { 0, 0, 14, 14, popup_border }, { 1, 1, 12, 12, menu_check_bg } };
	// Painted in order: a full square, a 12-unit square inset by 1 that leaves a frame, then a
	// 6-unit mark from 4 to 10, centred in 14.
	IconRect checked[] = { { 0, 0, 14, 14, popup_border }, { 1, 1, 12, 12, menu_check_bg }, { 4, 4, 6, 6, accent } };
	// Four columns, 2 units wide and 8, 6, 4 and 2 high, each starting 1 lower, form a triangle
	// pointing right.
	IconRect submenu[] = { { 0, 0, 2, 8, text }, { 2, 1, 2, 6, text }, { 4, 2, 2, 4, text }, { 6, 3, 2, 2, text } };
	t->set_stylebox("panel", "PopupMenu", menu_panel);
	t->set_stylebox("hover", "PopupMenu", menu_hover);
	t->set_stylebox("separator", "PopupMenu", menu_sep);
	if (p_font.is_valid())
		t->set_font("font", "PopupMenu", p_font);
	t->set_color("font_color", "PopupMenu", text);
	t->set_color("font_color_hover", "PopupMenu", Color(1, 1, 1));
	t->set_color("font_color_disabled", "PopupMenu", text_disabled);
	// The last argument must equal the length of the array, which the icon function cannot find
	// out from a pointer.
	t->set_icon("checked", "PopupMenu", make_default_theme_icon(p_scale, 14, 14, checked, 3));
	t->set_icon("unchecked", "PopupMenu", make_default_theme_icon(p_scale, 14, 14, unchecked, 2));
	t->set_icon("submenu", "PopupMenu", make_default_theme_icon(p_scale, 8, 8, submenu, 4));
	t->set_constant("vseparation", "PopupMenu", px(6));
	t->set_constant("hseparation", "PopupMenu", px(6));

	// Option buttons: the button look, with a down arrow at the right.
	IconRect arrow[] = { { 0, 0, 10, 2, text }, { 2, 2, 6, 2, text }, { 4, 4, 2, 2, text } };
	t->set_icon("arrow", "OptionButton", make_default_theme_icon(p_scale, 10, 6, arrow, 3));
	t->set_constant("arrow_margin", "OptionButton", px(8));

	// Dialogs: a popup panel with room for the title above.
	const char *dialog_types[] = { "WindowDialog", "AcceptDialog", "ConfirmationDialog" };
	// The top margin equals the title_height set below, 26 units; change both together or the
	// content will overlap the title or leave a gap.
	Ref<StyleBoxFlat> dialog_panel = make_flat_stylebox(popup_background, popup_border, line, px(4), px(26), px(4), px(4));
	for (const char *type : dialog_types) {
		t->set_stylebox("panel", type, dialog_panel);
		if (p_font.is_valid())
			t->set_font("title_font", type, p_font);
		t->set_color("title_color", type, title_text);
		t->set_constant("title_height", type, px(26));
		t->set_constant("margin", type, px(8));
		t->set_constant("button_margin", type, px(8));
	}

	// Tab containers: the tabs in a row above a panel.
	Ref<StyleBoxFlat> tab_panel = make_flat_stylebox(tab_fg, border, line, px(6), px(6), px(6), px(6));
	// The selected tab has the panel's background colour, so the two look joined, while the others
	// are darker. Both kinds have equal margins, so selecting a tab does not change its size.
	Ref<StyleBoxFlat> tab_sel = make_flat_stylebox(tab_fg, border, line, px(10), px(4), px(10), px(4));
	Ref<StyleBoxFlat> tab_unsel = make_flat_stylebox(tab_bg, border, line, px(10), px(4), px(10), px(4));
	t->set_stylebox("panel", "TabContainer", tab_panel);
	t->set_stylebox("tab_fg", "TabContainer", tab_sel);
	t->set_stylebox("tab_bg", "TabContainer", tab_unsel);
	t->set_stylebox("focus", "TabContainer", focus);
	if (p_font.is_valid())
		t->set_font("font", "TabContainer", p_font);
	t->set_color("font_color_fg", "TabContainer", Color(1, 1, 1));
	t->set_color("font_color_bg", "TabContainer", text_disabled);
	t->set_constant("hseparation", "TabContainer", 0);
	t->set_constant("side_margin", "TabContainer", px(8));

	// Item lists.
	t->set_stylebox("bg", "ItemList", make_flat_stylebox(list_bg, border, line, px(4), px(4), px(4), px(4)));
	t->set_stylebox("bg_focus", "ItemList", make_flat_stylebox(Color(0, 0, 0, 0), accent, line));
	Ref<StyleBoxFlat> sel_focus = make_flat_stylebox(list_selected, Color(0, 0, 0, 0), 0);
	// The same colour as sel_focus with alpha 0.25 instead of 0.45, so the selection looks paler
	// while the list lacks focus.
	Ref<StyleBoxFlat> sel = make_flat_stylebox(Color(list_selected.r, list_selected.g, list_selected.b, 0.25), Color(0, 0, 0, 0), 0);
	Ref<StyleBoxFlat> cursor = make_flat_stylebox(Color(0, 0, 0, 0), text_disabled, line);
	cursor->set_draw_bg(false);
	// This box went straight into the theme without a local name, so it is fetched back to turn
	// off its background. That has to follow the set_stylebox() call for "bg_focus".
	Ref<StyleBoxFlat> bgf = t->get_stylebox("bg_focus", "ItemList");
	bgf->set_draw_bg(false);
	t->set_stylebox("selected", "ItemList", sel);
	t->set_stylebox("selected_focus", "ItemList", sel_focus);
	t->set_stylebox("cursor", "ItemList", cursor);
	if (p_font.is_valid())
		t->set_font("font", "ItemList", p_font);
	t->set_color("font_color", "ItemList", text);
	t->set_color("font_color_selected", "ItemList", Color(1, 1, 1));
	t->set_constant("hseparation", "ItemList", px(4));
	t->set_constant("vseparation", "ItemList", px(2));
	t->set_constant("icon_margin", "ItemList", px(4));
	t->set_constant("line_separation", "ItemList", px(2));

	// Rich text.
	t->set_stylebox("normal", "RichTextLabel", make_flat_stylebox(Color(0, 0, 0, 0), Color(0, 0, 0, 0), 0, 0, 0, 0, 0));
	t->set_stylebox("focus", "RichTextLabel", focus);
	if (p_font.is_valid()) {
		t->set_font("normal_font", "RichTextLabel", p_font);
		// Where a face cannot be loaded, _font_face() hands back p_font, so these entries still
		// hold a usable font and the text merely loses its emphasis.
		t->set_font("bold_font", "RichTextLabel", _font_face(p_font, "Bold"));
		t->set_font("italics_font", "RichTextLabel", _font_face(p_font, "Oblique"));
		t->set_font("bold_italics_font", "RichTextLabel", _font_face(p_font, "BoldOblique"));
	}
	t->set_color("default_color", "RichTextLabel", text);
	t->set_color("url_color", "RichTextLabel", Color(0.55, 0.72, 1.0));
	t->set_constant("line_separation", "RichTextLabel", px(2));
}
