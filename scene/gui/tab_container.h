#ifndef VX_TAB_CONTAINER_H
#define VX_TAB_CONTAINER_H

#include "scene/gui/container.h"

// Shows one of its child controls at a time below a row of tabs, one tab
// a child, titled with the child's name. A click on a tab, or "ui_left"/
// "ui_right" while the container has the focus, changes the current tab;
// every change emits "tab_changed" (tab). A current_tab past the children
// (as while a scene is loading) is kept and clamped when it is shown.
// Theme: style boxes "panel", "tab_fg" (the current tab), "tab_bg",
// "focus"; font "font"; colors "font_color_fg", "font_color_bg";
// constants "hseparation" (between tabs), "side_margin" (before them).
class TabContainer : public Container {
	OBJ_TYPE(TabContainer, Container);

	int current = 0;
	bool tabs_visible = true;

	Vector<Control *> _get_tabs() const;
	float _tab_height() const;
	float _tab_width(Control *p_tab) const;
	int _current_clamped(int p_count) const;

protected:
	virtual void add_child_notify(Node *p_child) override;
	virtual void remove_child_notify(Node *p_child) override;
	void _notification(int p_what);
	static void _bind_methods();

public:
	void _input_event(const InputEvent &p_event);
	virtual Size2 get_minimum_size() const override;

	int get_tab_count() const;
	void set_current_tab(int p_tab);
	int get_current_tab() const { return current; }
	Control *get_current_tab_control() const;
	Control *get_tab_control(int p_tab) const;
	String get_tab_title(int p_tab) const;
	// The tab under p_pos (local coordinates), -1 when none.
	int get_tab_at(const Point2 &p_pos) const;
	void set_tabs_visible(bool p_visible);
	bool are_tabs_visible() const { return tabs_visible; }

	TabContainer();
};

#endif
