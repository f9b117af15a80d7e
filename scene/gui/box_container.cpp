/*
 * Computes the container's layout in two matching halves: get_minimum_size() adds up what the
 * children need, and _resort() places them when the sort notification arrives. Both pass over the
 * same children (hidden, top-level and non-Control ones), so a change to that test belongs in
 * both. _resort() first gathers sizes, then shares out the room, then places the children in child
 * order.
 */
#include "scene/gui/box_container.h"

#include "core/object_type_db.h"

namespace {
// One child during a layout pass. `expand` keeps what the child asked for, while `will_stretch`
// turns false once it is pinned at its minimum.
struct BoxItem {
	Control *control;
	float min_size;
	float final_size;
	bool expand;
	bool will_stretch;
};
} // namespace

void BoxContainer::_resort() {
	Size2 size = get_size();
	int sep = get_constant("separation");
	int axis = vertical ? 1 : 0;

	// Gather the children with their minimum sizes along the axis.
	Vector<BoxItem> items;
	float total_min = 0;
	float stretch_ratio_total = 0;
	for (int i = 0; i < get_child_count(); i++) {
		Control *c = Object::cast_to<Control>(get_child(i));
		if (!c || !c->is_visible() || c->is_set_as_toplevel())
			continue;
		Size2 ms = c->get_combined_minimum_size();
		BoxItem it;
		it.control = c;
		it.min_size = axis ? ms.y : ms.x;
		it.final_size = it.min_size;
		it.expand = ((axis ? c->get_v_size_flags() : c->get_h_size_flags()) & SIZE_EXPAND) != 0;
		it.will_stretch = it.expand;
		if (it.expand)
			stretch_ratio_total += c->get_stretch_ratio();
		total_min += it.min_size;
		items.push_back(it);
	}
	if (items.empty())
		return;

	float extent = axis ? size.y : size.x;
	// There is one gap fewer than there are children: 300 wide with three children of 50 and a
	// separation of 4 leaves 300 - 150 - 8 = 142. It is negative when the minimums do not fit,
	// hence the clamp below.
	float avail = extent - total_min - sep * (items.size() - 1);
	float stretch_diff = MAX(avail, 0);
	float stretch_room = extent - sep * (items.size() - 1);

	// Shares below a child's minimum size pin that child at its minimum;
	// the rest share again, until every share fits.
	bool any_expand = stretch_ratio_total > 0;
	if (any_expand) {
		// The room for expanding children includes their own minimums; only the fixed children's
		// sizes are taken off.
		float room = stretch_room;
		for (int i = 0; i < items.size(); i++) {
			if (!items[i].expand)
				room -= items[i].min_size;
		}
		while (stretch_ratio_total > 0) {
			bool refit = false;
			for (int i = 0; i < items.size(); i++) {
				BoxItem &it = items.ptrw()[i];
				if (!it.will_stretch)
					continue;
				// With room 200 and two children of ratio 1 and minimums 150 and 20, the first
				// share of 100 is too small, so that child is pinned at 150. The second pass gives
				// the other 50 / 1 = 50, and the sum is 200 again.
				float share = room * it.control->get_stretch_ratio() / stretch_ratio_total;
				if (share < it.min_size) {
					it.will_stretch = false;
					it.final_size = it.min_size;
					stretch_ratio_total -= it.control->get_stretch_ratio();
					room -= it.min_size;
					refit = true;
					// Shares given earlier in this pass used the old room and ratio total, so the
					// pass starts over. Each restart pins one more child, so the loop ends.
					break;
				}
				it.final_size = share;
			}
			if (!refit)
				break;
		}
	}

	float ofs = 0;
	// Expanding children use up the room, leaving nothing to align. If their ratios add up to 0
	// they count as not expanding and keep their minimum size.
	if (!any_expand) {
		if (align == ALIGN_CENTER)
			ofs = Math::floor(stretch_diff / 2);
		else if (align == ALIGN_END)
			ofs = stretch_diff;
	}

	for (int i = 0; i < items.size(); i++) {
		const BoxItem &it = items[i];
		Rect2 r;
		if (axis)
			r = Rect2(0, ofs, size.x, it.final_size);
		else
			r = Rect2(ofs, 0, it.final_size, size.y);
		fit_child_in_rect(it.control, r);
		ofs += it.final_size + sep;
	}
}

Size2 BoxContainer::get_minimum_size() const {
	Size2 minimum;
	int sep = get_constant("separation");
	bool first = true;
	for (int i = 0; i < get_child_count(); i++) {
		Control *c = Object::cast_to<Control>(get_child(i));
		if (!c || !c->is_visible() || c->is_set_as_toplevel())
			continue;
		Size2 ms = c->get_combined_minimum_size();
		if (vertical) {
			minimum.x = MAX(minimum.x, ms.x);
			minimum.y += ms.y + (first ? 0 : sep);
		} else {
			minimum.y = MAX(minimum.y, ms.y);
			minimum.x += ms.x + (first ? 0 : sep);
		}
		// Cleared only by a child that counts, so skipped children at the front add no gap.
		first = false;
	}
	return minimum;
}

void BoxContainer::_notification(int p_what) {
	if (p_what == NOTIFICATION_SORT_CHILDREN)
		_resort();
}

void BoxContainer::set_alignment(AlignMode p_align) {
	align = p_align;
	// Children move later, when the queued sort reaches _resort().
	queue_sort();
}

void BoxContainer::add_spacer(bool p_begin) {
	Control *c = memnew(Control);
	c->set_stop_mouse(false);
	// Expands along the box's own axis only, so the spacer takes a share of the free room there
	// and pushes its neighbours apart.
	if (vertical)
		c->set_v_size_flags(SIZE_EXPAND_FILL);
	else
		c->set_h_size_flags(SIZE_EXPAND_FILL);
	add_child(c);
	// Layout follows child order, so index 0 puts the spacer at the start.
	if (p_begin)
		move_child(c, 0);
}

void BoxContainer::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("add_spacer", "begin"), &BoxContainer::add_spacer);
	ObjectTypeDB::bind_method(_MD("get_alignment"), &BoxContainer::get_alignment);
	ObjectTypeDB::bind_method(_MD("set_alignment", "alignment"), &BoxContainer::set_alignment);

	BIND_CONSTANT(ALIGN_BEGIN);
	BIND_CONSTANT(ALIGN_CENTER);
	BIND_CONSTANT(ALIGN_END);

	ADD_PROPERTYNZ(PropertyInfo(Variant::INT, "alignment", PROPERTY_HINT_ENUM, "Begin,Center,End"), "set_alignment", "get_alignment");
}

BoxContainer::BoxContainer(bool p_vertical) {
	vertical = p_vertical;
}
