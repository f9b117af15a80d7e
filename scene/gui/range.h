#ifndef VX_RANGE_H
#define VX_RANGE_H

#include "scene/gui/control.h"

// The two directions of sliders and scroll bars.
enum Orientation {
	HORIZONTAL,
	VERTICAL,
};

// A value between min and max, snapped to step (when step > 0) and
// optionally rounded to an integer. The largest value reachable is
// max - page (page is the part a scroll bar shows). exp_edit maps the
// ratio exponentially (for values that span magnitudes; min must be > 0).
// Signals: "value_changed" (value) when the value changes, "changed" when
// min, max, step or page do.
class Range : public Control {
	OBJ_TYPE(Range, Control);

	double min = 0;
	double max = 100;
	double step = 1;
	double page = 0;
	double val = 0;
	bool exp_edit = false;
	bool rounded = false;

	double _clamped(double p_value) const;

protected:
	virtual void value_changed_notify() {}
	virtual void changed_notify() {}

	static void _bind_methods();

public:
	void set_val(double p_value);
	double get_val() const { return val; }
	void set_min(double p_min);
	double get_min() const { return min; }
	void set_max(double p_max);
	double get_max() const { return max; }
	void set_step(double p_step);
	double get_step() const { return step; }
	void set_page(double p_page);
	double get_page() const { return page; }
	void set_exp_unit_value(bool p_enable);
	bool is_unit_value_exp() const { return exp_edit; }
	void set_rounded_values(bool p_enable);
	bool is_rounded_values() const { return rounded; }

	// The value as a ratio 0..1 of the range (exponential with exp_edit).
	void set_unit_value(double p_ratio);
	double get_unit_value() const;

	Range();
};

#endif
