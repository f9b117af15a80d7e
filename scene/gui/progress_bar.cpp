/*
 * Draws a Range as a horizontal bar: the background over the whole control, the fill stretched by
 * get_unit_value(), then the percentage text centred on top. The ratio comes from Range, so with
 * the exponential mapping on, the percentage follows the logarithm of the value. The minimum size
 * depends on the theme and on percent_visible, so a change to either has to call
 * minimum_size_changed().
 */
#include "scene/gui/progress_bar.h"

#include "core/object_type_db.h"

Size2 ProgressBar::get_minimum_size() const {
	Ref<StyleBox> bg = get_stylebox("bg");
	Ref<StyleBox> fg = get_stylebox("fg");
	Ref<Font> font = get_font("font");
	Size2 ms = bg->get_minimum_size();
	Size2 fms = fg->get_minimum_size();
	ms.width = MAX(ms.width, fms.width);
	ms.height = MAX(ms.height, fms.height);
	if (percent_visible && font.is_valid())
		ms.height = MAX(ms.height, bg->get_minimum_size().height + font->get_height());
	return ms;
}

void ProgressBar::_notification(int p_what) {
	if (p_what == NOTIFICATION_THEME_CHANGED)
		minimum_size_changed();
	if (p_what != NOTIFICATION_DRAW)
		return;
	RID ci = get_canvas_item();
	Size2 size = get_size();
	Ref<StyleBox> bg = get_stylebox("bg");
	Ref<StyleBox> fg = get_stylebox("fg");
	bg->draw(ci, Rect2(Point2(), size));
	double r = get_unit_value();
	float min_w = fg->get_minimum_size().width;
	// min_w is set aside first and only the rest of the width scales: with size.width 200, min_w
	// 10 and a ratio of 0.5 the fill is floor(0.5 * 190) + 10 = 105 wide.
	float w = Math::floor(r * (size.width - min_w)) + min_w;
	if (r > 0 && w > 0)
		fg->draw(ci, Rect2(0, 0, w, size.height));
	Ref<Font> font = get_font("font");
	if (!percent_visible || font.is_null())
		return;
	String txt = itos((int)Math::round(r * 100)) + "%";
	Color color = get_color("font_color");
	Color shadow = get_color("font_color_shadow");
	float tw = font->get_string_size(txt).width;
	Point2 pos(Math::floor((size.width - tw) / 2), Math::floor((size.height - font->get_height()) / 2) + font->get_ascent());
	if (shadow.a > 0)
		font->draw(ci, pos + Point2(1, 1), txt, shadow);
	font->draw(ci, pos, txt, color);
}

void ProgressBar::set_percent_visible(bool p_visible) {
	percent_visible = p_visible;
	minimum_size_changed();
	update();
}

void ProgressBar::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_percent_visible", "visible"), &ProgressBar::set_percent_visible);
	ObjectTypeDB::bind_method(_MD("is_percent_visible"), &ProgressBar::is_percent_visible);
	ADD_PROPERTYNO(PropertyInfo(Variant::BOOL, "percent/visible"), "set_percent_visible", "is_percent_visible");
}

ProgressBar::ProgressBar() {
	set_v_size_flags(0);
}
