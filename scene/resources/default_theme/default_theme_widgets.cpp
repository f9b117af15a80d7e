/*
 * Paints the theme's small icons from rectangles and fills in the entries of buttons, check boxes,
 * labels, text fields, progress bars, sliders and scroll bars. fill_default_theme_widgets() first
 * builds the boxes and icons of a group, then stores them under the item names of its types, often
 * one object for several types. It ends by calling fill_default_theme_menus() with the same
 * arguments, so one call fills both parts. The icon painter serves both parts and depends on
 * nothing but its arguments.
 */
#include "scene/resources/default_theme/default_theme.h"

#include "core/math/math_funcs.h"
#include "scene/resources/texture.h"

// The widgets' part of the default theme. Colours of the widget states:
namespace {
const Color button_normal(0.24, 0.27, 0.33);
// Hover is lighter than the normal button and pressed is darker, which is what tells the states
// apart, as their borders and margins are the same.
const Color button_hover(0.29, 0.33, 0.40);
const Color button_pressed(0.15, 0.17, 0.21);
const Color button_disabled(0.20, 0.22, 0.26);
const Color field_background(0.12, 0.13, 0.16);
const Color track(0.10, 0.11, 0.14);
const Color text_hover(1.0, 1.0, 1.0);
const Color link(0.55, 0.72, 1.0);
const Color selection(0.40, 0.62, 0.98, 0.45);
const Color grabber(0.78, 0.80, 0.84);
const Color grabber_hilite(0.95, 0.96, 0.98);
} // namespace

// Starts from a transparent image and paints the rectangles in array order, later ones over
// earlier ones. Frames rely on this: a full rectangle in the border colour comes first, then a
// smaller one on top.
Ref<Texture> make_default_theme_icon(float p_scale, int p_w, int p_h, const IconRect *p_rects, int p_count) {
	// A tiny icon at a small scale could round to 0 pixels; the minimum of 1 keeps the image
	// valid.
	int w = MAX(1, (int)Math::round(p_w * p_scale));
	int h = MAX(1, (int)Math::round(p_h * p_scale));
	Image img(w, h, false, Image::FORMAT_RGBA);
	for (int y = 0; y < h; y++)
		for (int x = 0; x < w; x++)
			img.put_pixel(x, y, Color(0, 0, 0, 0));
	for (int i = 0; i < p_count; i++) {
		const IconRect &r = p_rects[i];
		// The edges are rounded, not the widths, so rectangles that touch in icon units also touch
		// in pixels. With rows at 0-2, 2-4 and 4-6 and a scale of 1.2, the edges 2.4 and 4.8
		// become 2 and 5, giving rows 0-2, 2-5 and 5-7. Rounding each height to 2 instead would
		// leave a gap at row 4.
		int x0 = (int)Math::round(r.x * p_scale), y0 = (int)Math::round(r.y * p_scale);
		int x1 = (int)Math::round((r.x + r.w) * p_scale), y1 = (int)Math::round((r.y + r.h) * p_scale);
		// Clipped to the image, so a rectangle reaching past the icon's edge is cut off instead of
		// writing outside it.
		for (int y = MAX(0, y0); y < MIN(h, y1); y++)
			for (int x = MAX(0, x0); x < MIN(w, x1); x++)
				img.put_pixel(x, y, r.color);
	}
	Ref<ImageTexture> tex = memnew(ImageTexture);
	// Flags 0 leave out filtering, which keeps the hard edges of the rectangles crisp.
	tex->create_from_image(img, 0);
	return tex;
}

void fill_default_theme_widgets(const Ref<Theme> &p_theme, float p_scale, const Ref<Font> &p_font) {
	using namespace DefaultThemeColors;
	// Filling the theme needs a non-const pointer, although the reference passed in is const.
	// There is no null test: the theme must exist.
	Theme *t = const_cast<Theme *>(p_theme.ptr());
	auto px = [p_scale](float v) { return (float)Math::round(v * p_scale); };
	// Border width in pixels, at least 1 so that frames do not disappear at small scales.
	int line = MAX(1, (int)px(1));
	Ref<StyleBox> empty = memnew(StyleBoxEmpty);
	Ref<StyleBoxFlat> focus = make_flat_stylebox(Color(0, 0, 0, 0), accent, line);
	// Without a background the focus box is a bare frame that does not hide the widget. The same
	// object serves the focus entry of buttons, sliders, scroll bars and text fields.
	focus->set_draw_bg(false);

	// Buttons.
	Ref<StyleBoxFlat> b_normal = make_flat_stylebox(button_normal, border, line, px(8), px(4), px(8), px(4));
	// The four button boxes have equal margins, so a button keeps its size and its text stays in
	// place when the state changes.
	Ref<StyleBoxFlat> b_hover = make_flat_stylebox(button_hover, border, line, px(8), px(4), px(8), px(4));
	Ref<StyleBoxFlat> b_pressed = make_flat_stylebox(button_pressed, border, line, px(8), px(4), px(8), px(4));
	Ref<StyleBoxFlat> b_disabled = make_flat_stylebox(button_disabled, border, line, px(8), px(4), px(8), px(4));
	const char *button_types[] = { "Button", "OptionButton", "MenuButton" };
	// The three types share these boxes; the arrow that sets OptionButton apart is added in
	// fill_default_theme_menus().
	for (const char *type : button_types) {
		t->set_stylebox("normal", type, b_normal);
		t->set_stylebox("hover", type, b_hover);
		t->set_stylebox("pressed", type, b_pressed);
		t->set_stylebox("disabled", type, b_disabled);
		t->set_stylebox("focus", type, focus);
		if (p_font.is_valid())
			t->set_font("font", type, p_font);
		t->set_color("font_color", type, text);
		t->set_color("font_color_hover", type, text_hover);
		t->set_color("font_color_pressed", type, text);
		t->set_color("font_color_disabled", type, text_disabled);
		t->set_constant("hseparation", type, px(4));
	}

	// Check boxes and check buttons: flat, the state in the icon.
	Ref<StyleBoxFlat> c_hover = make_flat_stylebox(Color(1, 1, 1, 0.06), Color(0, 0, 0, 0), 0, px(4), px(4), px(4), px(4));
	// Invisible, but with the same margins as c_hover, so the content does not jump when the
	// pointer enters. The plain empty box used for labels is given no such margins.
	Ref<StyleBox> c_empty = make_flat_stylebox(Color(0, 0, 0, 0), Color(0, 0, 0, 0), 0, px(4), px(4), px(4), px(4));
	// A second reference to the same box, typed as a flat box to reach set_draw_bg(), which the
	// StyleBox reference does not offer.
	Ref<StyleBoxFlat> c_flat_empty = c_empty;
	c_flat_empty->set_draw_bg(false);
	IconRect unchecked[] = { { 0, 0, 16, 16, border }, { 1, 1, 14, 14, field_background } };
	// The mark covers 4 to 12 of 16 units, leaving 4 on each side.
	IconRect checked[] = { { 0, 0, 16, 16, border }, { 1, 1, 14, 14, field_background }, { 4, 4, 8, 8, accent } };
	// The switch is a bar 12 units high, centred in 16, with a knob 14 wide. The knob covers 2-16
	// when off and 16-30 when on, so it stays 2 units from the end in both states.
	IconRect off[] = { { 0, 2, 32, 12, track }, { 2, 0, 14, 16, text_disabled } };
	IconRect on[] = { { 0, 2, 32, 12, accent }, { 16, 0, 14, 16, grabber_hilite } };
	const char *check_types[] = { "CheckBox", "CheckButton" };
	for (const char *type : check_types) {
		t->set_stylebox("normal", type, c_empty);
		t->set_stylebox("hover", type, c_hover);
		// Pressed looks like normal here, since the icon and not the box shows whether the item is
		// checked.
		t->set_stylebox("pressed", type, c_empty);
		t->set_stylebox("disabled", type, c_empty);
		t->set_stylebox("focus", type, focus);
		if (p_font.is_valid())
			t->set_font("font", type, p_font);
		t->set_color("font_color", type, text);
		t->set_color("font_color_hover", type, text_hover);
		t->set_color("font_color_pressed", type, text);
		t->set_color("font_color_disabled", type, text_disabled);
		t->set_constant("hseparation", type, px(4));
	}
	t->set_icon("unchecked", "CheckBox", make_default_theme_icon(p_scale, 16, 16, unchecked, 2));
	t->set_icon("checked", "CheckBox", make_default_theme_icon(p_scale, 16, 16, checked, 3));
	t->set_icon("off", "CheckButton", make_default_theme_icon(p_scale, 32, 16, off, 2));
	t->set_icon("on", "CheckButton", make_default_theme_icon(p_scale, 32, 16, on, 2));

	// Link buttons.
	if (p_font.is_valid())
		t->set_font("font", "LinkButton", p_font);
	t->set_color("font_color", "LinkButton", link);
	t->set_color("font_color_hover", "LinkButton", text_hover);
	t->set_color("font_color_pressed", "LinkButton", accent);
	t->set_color("font_color_disabled", "LinkButton", text_disabled);
	t->set_constant("underline_spacing", "LinkButton", px(2));
	t->set_stylebox("focus", "LinkButton", focus);

	// Labels.
	t->set_stylebox("normal", "Label", empty);
	if (p_font.is_valid())
		t->set_font("font", "Label", p_font);
	t->set_color("font_color", "Label", text);
	// Fully transparent, so labels have no visible shadow until another colour is set; the offsets
	// below then apply.
	t->set_color("font_color_shadow", "Label", Color(0, 0, 0, 0));
	t->set_constant("line_spacing", "Label", px(3));
	t->set_constant("shadow_offset_x", "Label", line);
	t->set_constant("shadow_offset_y", "Label", line);

	// Text fields.
	Ref<StyleBoxFlat> field = make_flat_stylebox(field_background, border, line, px(6), px(4), px(6), px(4));
	// Same margins as the editable field, so the text stays put when a field becomes read-only.
	Ref<StyleBoxFlat> field_ro = make_flat_stylebox(button_disabled, border, line, px(6), px(4), px(6), px(4));
	t->set_stylebox("normal", "LineEdit", field);
	t->set_stylebox("read_only", "LineEdit", field_ro);
	t->set_stylebox("focus", "LineEdit", focus);
	if (p_font.is_valid())
		t->set_font("font", "LineEdit", p_font);
	t->set_color("font_color", "LineEdit", text);
	t->set_color("font_color_selected", "LineEdit", text_hover);
	t->set_color("font_color_uneditable", "LineEdit", text_disabled);
	t->set_color("cursor_color", "LineEdit", text);
	t->set_color("selection_color", "LineEdit", selection);
	// Not passed through px(), so it stays 12 at every scale.
	t->set_constant("minimum_spaces", "LineEdit", 12);

	// Progress bars.
	t->set_stylebox("bg", "ProgressBar", make_flat_stylebox(track, border, line, px(2), px(2), px(2), px(2)));
	// Has the same margins as the background but no border, so the filled part is plain accent
	// colour.
	t->set_stylebox("fg", "ProgressBar", make_flat_stylebox(accent, Color(0, 0, 0, 0), 0, px(2), px(2), px(2), px(2)));
	if (p_font.is_valid())
		t->set_font("font", "ProgressBar", p_font);
	t->set_color("font_color", "ProgressBar", text);
	t->set_color("font_color_shadow", "ProgressBar", Color(0, 0, 0, 0.6));

	// Sliders.
	Ref<StyleBoxFlat> slider_track = make_flat_stylebox(track, border, line, px(3), px(3), px(3), px(3));
	// No margins, so the filled part demands no room of its own, unlike the track with 3 units per
	// side.
	Ref<StyleBoxFlat> slider_area = make_flat_stylebox(accent, Color(0, 0, 0, 0), 0, 0, 0, 0, 0);
	IconRect grab[] = { { 0, 0, 12, 16, border }, { 1, 1, 10, 14, grabber } };
	IconRect grab_hi[] = { { 0, 0, 12, 16, border }, { 1, 1, 10, 14, grabber_hilite } };
	// The vertical slider's grabber is the horizontal one turned: 16 by 12 units instead of 12 by
	// 16, again with a 1-unit frame.
	IconRect vgrab[] = { { 0, 0, 16, 12, border }, { 1, 1, 14, 10, grabber } };
	IconRect vgrab_hi[] = { { 0, 0, 16, 12, border }, { 1, 1, 14, 10, grabber_hilite } };
	IconRect tick[] = { { 0, 0, 2, 2, text_disabled } };
	t->set_stylebox("slider", "HSlider", slider_track);
	t->set_stylebox("grabber_area", "HSlider", slider_area);
	t->set_stylebox("focus", "HSlider", focus);
	t->set_icon("grabber", "HSlider", make_default_theme_icon(p_scale, 12, 16, grab, 2));
	t->set_icon("grabber_hilite", "HSlider", make_default_theme_icon(p_scale, 12, 16, grab_hi, 2));
	t->set_icon("tick", "HSlider", make_default_theme_icon(p_scale, 2, 2, tick, 1));
	t->set_stylebox("slider", "VSlider", slider_track);
	t->set_stylebox("grabber_area", "VSlider", slider_area);
	t->set_stylebox("focus", "VSlider", focus);
	t->set_icon("grabber", "VSlider", make_default_theme_icon(p_scale, 16, 12, vgrab, 2));
	t->set_icon("grabber_hilite", "VSlider", make_default_theme_icon(p_scale, 16, 12, vgrab_hi, 2));
	t->set_icon("tick", "VSlider", make_default_theme_icon(p_scale, 2, 2, tick, 1));

	// Scroll bars: a thin track, the grabber inset by its margins.
	Ref<StyleBoxFlat> sb_track = make_flat_stylebox(track, Color(0, 0, 0, 0), 0, px(2), px(2), px(2), px(2));
	// At scale 1 the margins add up to 8 pixels across the grabber and 4 across the track. The
	// three grabber boxes have equal margins, so hovering and pressing change just the colour.
	Ref<StyleBoxFlat> sb_grab = make_flat_stylebox(button_hover, Color(0, 0, 0, 0), 0, px(4), px(4), px(4), px(4));
	Ref<StyleBoxFlat> sb_grab_hi = make_flat_stylebox(grabber, Color(0, 0, 0, 0), 0, px(4), px(4), px(4), px(4));
	Ref<StyleBoxFlat> sb_grab_pressed = make_flat_stylebox(accent, Color(0, 0, 0, 0), 0, px(4), px(4), px(4), px(4));
	const char *scroll_types[] = { "HScrollBar", "VScrollBar" };
	for (const char *type : scroll_types) {
		t->set_stylebox("scroll", type, sb_track);
		t->set_stylebox("scroll_focus", type, focus);
		t->set_stylebox("grabber", type, sb_grab);
		t->set_stylebox("grabber_hilite", type, sb_grab_hi);
		t->set_stylebox("grabber_pressed", type, sb_grab_pressed);
	}
	// Nothing is painted behind scrolled content, so whatever lies under the container shows.
	t->set_stylebox("bg", "ScrollContainer", empty);

	// Passes on the unrounded scale, since the menus' part does its own rounding.
	fill_default_theme_menus(p_theme, p_scale, p_font);
}
