/*
 * Builds the GUI's fallback theme in code and installs it as the global default.
 * make_default_theme picks a scale and passes it with the default font to create_default_theme,
 * which scales the font and the pixel sizes, styles panels, popups, tooltips and containers, then
 * hands the same theme to fill_default_theme_widgets. The default font should be in place before
 * this runs, since a null one leaves the theme without a font.
 */
#include "scene/resources/default_theme/default_theme.h"

#include "core/globals.h"
#include "core/math/math_funcs.h"
#include "core/os/os.h"
#include "scene/resources/dynamic_font.h"

namespace DefaultThemeColors {
const Color background(0.17, 0.19, 0.23);
const Color border(0.10, 0.11, 0.14);
const Color popup_background(0.21, 0.23, 0.28);
const Color popup_border(0.38, 0.42, 0.50);
const Color accent(0.40, 0.62, 0.98);
const Color text(0.88, 0.89, 0.91);
const Color text_disabled(0.50, 0.52, 0.56);
const Color tooltip_background(0.97, 0.95, 0.84);
const Color tooltip_border(0.30, 0.29, 0.24);
const Color tooltip_text(0.12, 0.12, 0.12);
} // namespace DefaultThemeColors

// Sizes and margins are used as given, so callers scale them first, as create_default_theme does
// with px.
Ref<StyleBoxFlat> make_flat_stylebox(const Color &p_bg, const Color &p_border, int p_border_size, float p_margin_left, float p_margin_top, float p_margin_right, float p_margin_bottom) {
	Ref<StyleBoxFlat> sb = memnew(StyleBoxFlat);
	sb->set_bg_color(p_bg);
	sb->set_border_color(p_border);
	sb->set_border_size(p_border_size);
	sb->set_default_margin(MARGIN_LEFT, p_margin_left);
	sb->set_default_margin(MARGIN_TOP, p_margin_top);
	sb->set_default_margin(MARGIN_RIGHT, p_margin_right);
	sb->set_default_margin(MARGIN_BOTTOM, p_margin_bottom);
	return sb;
}

// A positive project setting wins; zero or less means automatic. Then a screen at 192 dpi gives 2
// and one at 191 gives 1, as does a missing OS object or one that disallows high dpi.
float get_default_theme_scale() {
	float scale = 0;
	if (Globals::get_singleton())
		scale = GLOBAL_DEF("gui/theme_scale", 0.0);
	if (scale > 0)
		return scale;
	OS *os = OS::get_singleton();
	if (os && os->is_hidpi_allowed() && os->get_screen_dpi() >= 192)
		return 2.0;
	return 1.0;
}

static Ref<Font> _scaled_font(const Ref<Font> &p_font, float p_scale) {
	if (p_scale == 1.0 || p_font.is_null())
		return p_font;
	const DynamicFont *df = Object::cast_to<DynamicFont>(p_font.ptr());
	if (!df || df->get_font_data().is_null())
		return p_font; // a bitmap font keeps its pixels
	// A new font object, so that the caller's font keeps its own size. Both use the same font
	// data; at a scale of 1.5, size 14 becomes 21.
	Ref<DynamicFont> scaled = memnew(DynamicFont);
	scaled->set_font_data(df->get_font_data());
	scaled->set_size(Math::round(df->get_size() * p_scale));
	return scaled;
}

Ref<Theme> create_default_theme(float p_scale, const Ref<Font> &p_font) {
	using namespace DefaultThemeColors;
	Ref<Theme> t = memnew(Theme);
	// Rounds to whole pixels: at a scale of 1.5, 6 becomes 9. At 0.25, px(1) rounds to 0, which is
	// why line is held to at least 1, or borders would vanish.
	auto px = [p_scale](float v) { return (float)Math::round(v * p_scale); };
	int line = MAX(1, (int)px(1));

	Ref<Font> font = _scaled_font(p_font, p_scale);
	if (font.is_valid())
		t->set_default_theme_font(font);

	// Panels.
	Ref<StyleBoxFlat> panel = make_flat_stylebox(background, border, line);
	// With its background switched off, this box draws just the accent outline. Panel and
	// PanelContainer share the one object, so changing it later alters both.
	Ref<StyleBoxFlat> focus = make_flat_stylebox(Color(0, 0, 0, 0), accent, line);
	focus->set_draw_bg(false);
	t->set_stylebox("panel", "Panel", panel);
	t->set_stylebox("focus", "Panel", focus);

	Ref<StyleBoxFlat> panel_container = make_flat_stylebox(background, border, line, px(6), px(6), px(6), px(6));
	t->set_stylebox("panel", "PanelContainer", panel_container);
	t->set_stylebox("focus", "PanelContainer", focus);

	// Popups.
	Ref<StyleBoxFlat> popup = make_flat_stylebox(popup_background, popup_border, line, px(8), px(8), px(8), px(8));
	t->set_stylebox("panel", "PopupPanel", popup);
	t->set_stylebox("panel", "Popup", popup);

	// Tooltips.
	Ref<StyleBoxFlat> tooltip = make_flat_stylebox(tooltip_background, tooltip_border, line, px(4), px(2), px(4), px(2));
	t->set_stylebox("panel", "TooltipPanel", tooltip);
	// An empty box, so a focused tooltip panel shows no outline.
	t->set_stylebox("focus", "TooltipPanel", Ref<StyleBox>(memnew(StyleBoxEmpty)));
	if (font.is_valid())
		t->set_font("font", "TooltipLabel", font);
	t->set_color("font_color", "TooltipLabel", tooltip_text);

	// Containers.
	t->set_constant("separation", "BoxContainer", px(4));
	t->set_constant("separation", "HBoxContainer", px(4));
	t->set_constant("separation", "VBoxContainer", px(4));
	t->set_constant("hseparation", "GridContainer", px(4));
	t->set_constant("vseparation", "GridContainer", px(4));
	t->set_constant("margin_left", "MarginContainer", 0);
	t->set_constant("margin_top", "MarginContainer", 0);
	t->set_constant("margin_right", "MarginContainer", 0);
	t->set_constant("margin_bottom", "MarginContainer", 0);

	// Passes the font that is already scaled, not p_font, so widgets match the theme's default
	// font. Scaling it again there would enlarge it twice.
	fill_default_theme_widgets(t, p_scale, font);
	return t;
}

void make_default_theme() {
	Ref<Font> font = Font::get_default();
	Ref<Theme> t = create_default_theme(get_default_theme_scale(), font);
	Theme::set_default(t);
	// Read back from the theme because the font there may be a scaled copy, unlike the local font
	// above.
	Theme::set_default_font(t->get_default_theme_font());
	// An empty box as the fallback style, so a control with no style of its own gets one that
	// draws nothing.
	Theme::set_default_style(Ref<StyleBox>(memnew(StyleBoxEmpty)));
	// The default icon: a transparent 1 x 1 image, so icon lookups always
	// answer something drawable.
	Image img(1, 1, false, Image::FORMAT_RGBA);
	Ref<ImageTexture> icon = memnew(ImageTexture);
	icon->create_from_image(img);
	Theme::set_default_icon(icon);
}
