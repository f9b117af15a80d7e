#ifndef VX_DEFAULT_THEME_H
#define VX_DEFAULT_THEME_H

#include "scene/resources/theme.h"

// The built-in look of the GUI, built in code (no image files): flat
// style boxes in a dark slate palette, and the engine's default font.
//
// Every size in it (borders, content margins, separations, the font) is
// multiplied by the theme scale: the setting "gui/theme_scale" when it is
// above 0, else 2 on screens of 192 DPI or more (when the project allows
// hidpi), else 1. Sizes are rounded to whole pixels so lines stay crisp.

// Builds the default theme and installs it as Theme::get_default() (and
// its font, icon and style box as the fallbacks).
void make_default_theme();
// Builds a default theme at the given scale without installing it.
Ref<Theme> create_default_theme(float p_scale, const Ref<Font> &p_font);
// Adds the items of the widgets (buttons, labels, ranges, text fields)
// to a theme being built at p_scale.
void fill_default_theme_widgets(const Ref<Theme> &p_theme, float p_scale, const Ref<Font> &p_font);
// Adds the items of the menus, dialogs, tabs, item lists and rich text.
void fill_default_theme_menus(const Ref<Theme> &p_theme, float p_scale, const Ref<Font> &p_font);
// The scale make_default_theme() uses.
float get_default_theme_scale();

// A flat box: background, a border of p_border pixels (0: none) and
// content margins (-1: the border's width).
Ref<StyleBoxFlat> make_flat_stylebox(const Color &p_bg, const Color &p_border, int p_border_size, float p_margin_left = -1, float p_margin_top = -1, float p_margin_right = -1, float p_margin_bottom = -1);

// An icon made of filled rectangles over a transparent background; the
// rectangles are in units of the unscaled icon and scaled with it.
struct IconRect {
	float x, y, w, h;
	Color color;
};
Ref<Texture> make_default_theme_icon(float p_scale, int p_w, int p_h, const IconRect *p_rects, int p_count);

// The palette, for widgets that want to match it.
namespace DefaultThemeColors {
extern const Color background; // panels
extern const Color border; // panel edges
extern const Color popup_background;
extern const Color popup_border;
extern const Color accent; // focus frames, selections
extern const Color text;
extern const Color text_disabled;
extern const Color tooltip_background;
extern const Color tooltip_border;
extern const Color tooltip_text;
} // namespace DefaultThemeColors

#endif
