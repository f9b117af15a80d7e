#ifndef VX_PANEL_CONTAINER_H
#define VX_PANEL_CONTAINER_H

#include "scene/gui/container.h"

// A panel that lays out its children: it draws the theme's "panel" style
// box (and "focus" over it while focused) and gives each child the room
// inside that style box's content margins.
class PanelContainer : public Container {
	OBJ_TYPE(PanelContainer, Container);

protected:
	void _notification(int p_what);

public:
	virtual Size2 get_minimum_size() const override;

	PanelContainer();
};

#endif
