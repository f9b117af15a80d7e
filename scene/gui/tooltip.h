#ifndef VX_TOOLTIP_H
#define VX_TOOLTIP_H

#include "scene/gui/panel.h"

// The popup the viewport shows for a control's tooltip: a panel with the
// "panel" style box of type TooltipPanel holding one line of text drawn
// with the "font" and "font_color" of type TooltipLabel. Both ignore the
// mouse.
class TooltipPanel : public Panel {
	OBJ_TYPE(TooltipPanel, Panel);

public:
	TooltipPanel();
};

class TooltipLabel : public Control {
	OBJ_TYPE(TooltipLabel, Control);

	String text;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_text(const String &p_text);
	String get_text() const { return text; }
	virtual Size2 get_minimum_size() const override;

	TooltipLabel();
};

#endif
