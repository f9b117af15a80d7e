/*
 * Turns changes in the children or the container into one deferred layout pass. The child hooks
 * connect each child control's signals, which lead, like the resize and theme notifications, to
 * queue_sort() and its single queued _sort_children() call. That call notifies the subclass, which
 * places its children through fit_child_in_rect().
 */
#include "scene/gui/container.h"

#include "core/message_queue.h"
#include "core/object_type_db.h"

void Container::_child_minsize_changed() {
	minimum_size_changed();
	queue_sort();
}

void Container::add_child_notify(Node *p_child) {
	Control::add_child_notify(p_child);
	Control *control = Object::cast_to<Control>(p_child);
	if (!control)
		return;
	control->connect("size_flags_changed", this, "queue_sort");
	control->connect("minimum_size_changed", this, "_child_minsize_changed");
	control->connect("visibility_changed", this, "_child_minsize_changed");
	minimum_size_changed();
	queue_sort();
}

void Container::move_child_notify(Node *p_child) {
	if (!Object::cast_to<Control>(p_child))
		return;
	minimum_size_changed();
	queue_sort();
}

void Container::remove_child_notify(Node *p_child) {
	Control::remove_child_notify(p_child);
	Control *control = Object::cast_to<Control>(p_child);
	if (!control)
		return;
	// Must mirror the connections made in add_child_notify(), or a removed child would go on
	// triggering sorts here.
	control->disconnect("size_flags_changed", this, "queue_sort");
	control->disconnect("minimum_size_changed", this, "_child_minsize_changed");
	control->disconnect("visibility_changed", this, "_child_minsize_changed");
	minimum_size_changed();
	queue_sort();
}

void Container::_sort_children() {
	// Cleared first, so that a change made during the sort can queue another one.
	pending_sort = false;
	if (!is_inside_tree())
		return;
	notification(NOTIFICATION_SORT_CHILDREN);
	emit_signal("sort_children");
}

void Container::fit_child_in_rect(Control *p_child, const Rect2 &p_rect) {
	ERR_FAIL_NULL(p_child);
	ERR_FAIL_COND(p_child->get_parent() != this);

	Size2 minsize = p_child->get_combined_minimum_size();
	Rect2 r = p_rect;
	if (!(p_child->get_h_size_flags() & SIZE_FILL)) {
		r.size.x = minsize.x;
		// A 31-wide child in a 100-wide rectangle is moved by floor(34.5) = 34.
		r.pos.x += Math::floor((p_rect.size.x - minsize.x) / 2);
	}
	if (!(p_child->get_v_size_flags() & SIZE_FILL)) {
		r.size.y = minsize.y;
		r.pos.y += Math::floor((p_rect.size.y - minsize.y) / 2);
	}

	// With Begin anchors the margins are plain container coordinates. Writing the fields directly
	// means one recomputation at the end instead of one for each margin.
	for (int i = 0; i < 4; i++)
		p_child->data.anchor[i] = ANCHOR_BEGIN;
	p_child->data.margin[MARGIN_LEFT] = r.pos.x;
	p_child->data.margin[MARGIN_TOP] = r.pos.y;
	p_child->data.margin[MARGIN_RIGHT] = r.pos.x + r.size.x;
	p_child->data.margin[MARGIN_BOTTOM] = r.pos.y + r.size.y;
	p_child->_size_changed();
}

void Container::queue_sort() {
	if (!is_inside_tree() || pending_sort)
		return;
	MessageQueue::get_singleton()->push_call(this, "_sort_children");
	pending_sort = true;
}

void Container::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE:
			// A flag left over from an earlier stay in the tree would make queue_sort() return
			// without queuing anything.
			pending_sort = false;
			queue_sort();
			break;
		case NOTIFICATION_RESIZED:
		case NOTIFICATION_THEME_CHANGED:
			queue_sort();
			break;
		case NOTIFICATION_VISIBILITY_CHANGED:
			if (is_visible_in_tree())
				queue_sort();
			break;
	}
}

void Container::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("_sort_children"), &Container::_sort_children);
	ObjectTypeDB::bind_method(_MD("_child_minsize_changed"), &Container::_child_minsize_changed);
	ObjectTypeDB::bind_method(_MD("queue_sort"), &Container::queue_sort);
	ObjectTypeDB::bind_method(_MD("fit_child_in_rect", "child:Control", "rect"), &Container::fit_child_in_rect);

	BIND_CONSTANT(NOTIFICATION_SORT_CHILDREN);
	ADD_SIGNAL(MethodInfo("sort_children"));
}

Container::Container() {
	// containers are transparent to the mouse where no child is
	set_stop_mouse(false);
}
