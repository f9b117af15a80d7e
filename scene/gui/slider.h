#ifndef VX_SLIDER_H
#define VX_SLIDER_H

#include "scene/gui/range.h"

// A range picked by dragging a grabber along a track. A press on the
// track moves the grabber there and starts the drag; the direction keys
// ("ui_left"/"ui_right" for HSlider, "ui_up"/"ui_down" for VSlider) move
// it by one step (or 1/100 of the range when step is 0).
// Theme: style boxes "slider" (the track), "grabber_area" (the part of
// the track before the grabber), "focus"; icons "grabber",
// "grabber_hilite" (hovered or dragged), "tick".
class Slider : public Range {
	OBJ_TYPE(Slider, Range);

	Orientation orientation;
	bool dragging = false;
	bool hovering = false;
	int ticks = 0;
	bool ticks_on_borders = false;
	bool editable = true;

	void _set_from_pos(const Point2 &p_pos);
	Size2 _grabber_size() const;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void _input_event(InputEvent p_event);
	virtual Size2 get_minimum_size() const override;

	void set_ticks(int p_count);
	int get_ticks() const { return ticks; }
	void set_ticks_on_borders(bool p_on);
	bool get_ticks_on_borders() const { return ticks_on_borders; }
	void set_editable(bool p_editable);
	bool is_editable() const { return editable; }
	bool is_dragging() const { return dragging; }

	Slider(Orientation p_orientation = HORIZONTAL);
};

class HSlider : public Slider {
	OBJ_TYPE(HSlider, Slider);

public:
	HSlider() :
			Slider(HORIZONTAL) { set_v_size_flags(0); }
};

class VSlider : public Slider {
	OBJ_TYPE(VSlider, Slider);

public:
	VSlider() :
			Slider(VERTICAL) { set_h_size_flags(0); }
};

#endif
