#ifndef VX_PANEL_H
#define VX_PANEL_H

#include "scene/gui/control.h"

// A rectangle painted with the theme's "panel" style box. While it has the
// keyboard focus (focus mode Click or All) the "focus" style box is drawn
// over it.
class Panel : public Control {
	OBJ_TYPE(Panel, Control);

protected:
	void _notification(int p_what);

public:
	Panel();
};

#endif
