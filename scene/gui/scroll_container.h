#ifndef VX_SCROLL_CONTAINER_H
#define VX_SCROLL_CONTAINER_H

#include "scene/gui/container.h"
#include "scene/gui/scroll_bar.h"

// Shows its child controls through a window that scrolls. Each child gets
// at least the container's size (less the scroll bars) and at least its
// own minimum size; a scroll bar appears on an axis where that is more
// than fits, when scrolling on that axis is enabled. The wheel (shift +
// wheel scrolls sideways), dragging the bars and, with follow_focus, a
// focused descendant outside the window move the view.
// Theme: style box "bg" behind everything.
class ScrollContainer : public Container {
	OBJ_TYPE(ScrollContainer, Container);

	HScrollBar *h_scroll = nullptr;
	VScrollBar *v_scroll = nullptr;
	bool scroll_h = true;
	bool scroll_v = true;
	bool follow_focus = true;
	ObjectID last_focus = 0;
	Size2 content_size;

	void _scroll_moved(double);
	void _update_scrollbars();
	void _ensure_focus_visible();
	bool _is_bar(Node *p_node) const { return p_node == h_scroll || p_node == v_scroll; }

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void _input_event(const InputEvent &p_event);
	virtual Size2 get_minimum_size() const override;
	virtual bool clips_input() const override;

	void set_enable_h_scroll(bool p_enable);
	bool is_h_scroll_enabled() const { return scroll_h; }
	void set_enable_v_scroll(bool p_enable);
	bool is_v_scroll_enabled() const { return scroll_v; }
	void set_follow_focus(bool p_follow);
	bool is_following_focus() const { return follow_focus; }
	void set_h_scroll(int p_pos);
	int get_h_scroll() const;
	void set_v_scroll(int p_pos);
	int get_v_scroll() const;
	// Scrolls so that p_control (a descendant) is inside the window.
	void ensure_control_visible(Control *p_control);
	HScrollBar *get_h_scrollbar() const { return h_scroll; }
	VScrollBar *get_v_scrollbar() const { return v_scroll; }

	ScrollContainer();
};

#endif
