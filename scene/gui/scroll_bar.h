#ifndef VX_SCROLL_BAR_H
#define VX_SCROLL_BAR_H

#include "scene/gui/range.h"

// A range shown as a track with a grabber whose length is the page's share
// of the range. Dragging the grabber moves the value; a press on the track
// before or after it moves the value by one page; the wheel and the
// direction actions move it by custom_step (or step, or 1/20 of the page
// when both are 0); Home/End go to the ends.
// Theme: style boxes "scroll" (the track), "scroll_focus",
// "grabber", "grabber_hilite" (hovered), "grabber_pressed" (dragged).
class ScrollBar : public Range {
	OBJ_TYPE(ScrollBar, Range);

	Orientation orientation;
	float custom_step = -1;
	bool dragging = false;
	bool hover_grabber = false;
	float drag_from_ofs = 0; // where on the grabber the drag started
	double drag_from_val = 0;

	float _length() const;
	float _grabber_length() const;
	float _grabber_ofs() const;
	double _step() const;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void _input_event(InputEvent p_event);
	virtual Size2 get_minimum_size() const override;
	// The grabber's rectangle in local coordinates.
	Rect2 get_grabber_rect() const;

	void set_custom_step(float p_step);
	float get_custom_step() const { return custom_step; }
	Orientation get_orientation() const { return orientation; }
	bool is_dragging() const { return dragging; }

	ScrollBar(Orientation p_orientation = VERTICAL);
};

class HScrollBar : public ScrollBar {
	OBJ_TYPE(HScrollBar, ScrollBar);

public:
	HScrollBar() :
			ScrollBar(HORIZONTAL) { set_v_size_flags(0); }
};

class VScrollBar : public ScrollBar {
	OBJ_TYPE(VScrollBar, ScrollBar);

public:
	VScrollBar() :
			ScrollBar(VERTICAL) { set_h_size_flags(0); }
};

#endif
