#ifndef VX_CONTAINER_H
#define VX_CONTAINER_H

#include "scene/gui/control.h"

// The base of the layout containers: a control that places its child
// controls itself. Whenever a child is added, removed, moved, shown or
// hidden, or changes its minimum size or size flags, and whenever the
// container is resized or its theme changes, one re-sort is queued for the
// next message-queue flush; it sends NOTIFICATION_SORT_CHILDREN (which
// subclasses answer by calling fit_child_in_rect() for each child) and
// emits "sort_children".
//
// Top-level and hidden children are left alone.
class Container : public Control {
	OBJ_TYPE(Container, Control);

	bool pending_sort = false;
	void _sort_children();
	void _child_minsize_changed();

protected:
	void queue_sort();
	virtual void add_child_notify(Node *p_child) override;
	virtual void move_child_notify(Node *p_child) override;
	virtual void remove_child_notify(Node *p_child) override;
	void _notification(int p_what);
	static void _bind_methods();

public:
	enum {
		NOTIFICATION_SORT_CHILDREN = 50
	};

	// Places the child in p_rect (in this container's coordinates) as its
	// size flags say: a child without SIZE_FILL on an axis keeps its
	// minimum size there and is centred in the rectangle.
	void fit_child_in_rect(Control *p_child, const Rect2 &p_rect);

	Container();
};

#endif
