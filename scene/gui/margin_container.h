#ifndef VX_MARGIN_CONTAINER_H
#define VX_MARGIN_CONTAINER_H

#include "scene/gui/container.h"

// Gives each child its whole rectangle less the theme constants
// "margin_left", "margin_top", "margin_right" and "margin_bottom" (set
// them per container with add_constant_override or the
// "custom_constants/margin_*" properties).
class MarginContainer : public Container {
	OBJ_TYPE(MarginContainer, Container);

protected:
	void _notification(int p_what);

public:
	virtual Size2 get_minimum_size() const override;
};

#endif
