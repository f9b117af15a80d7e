#ifndef VX_PROGRESS_BAR_H
#define VX_PROGRESS_BAR_H

#include "scene/gui/range.h"

// A range shown as a bar ("bg" style box) filled from the left ("fg")
// with the percentage written in the middle.
class ProgressBar : public Range {
	OBJ_TYPE(ProgressBar, Range);

	bool percent_visible = true;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	virtual Size2 get_minimum_size() const override;
	void set_percent_visible(bool p_visible);
	bool is_percent_visible() const { return percent_visible; }

	ProgressBar();
};

#endif
