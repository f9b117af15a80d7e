// The viewport's GUI routing: hit testing, mouse capture, key focus and
// the "ui_*" navigation, modal popups, drag and drop, tooltips and the
// mouse cursor shape.

#include "core/input_map.h"
#include "core/object_type_db.h"
#include "core/os/os.h"
#include "core/script_language.h"
#include "scene/2d/canvas_layer.h"
#include "scene/gui/control.h"
#include "scene/gui/tooltip.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"

// A before B: lower canvas layer first; on one layer, tree order.
struct _GUIControlOrder {
	// Sorted this way, a list has its front-most control at back(), which is why the searches walk
	// backwards. A control with no canvas layer counts as layer 0, so one on layer 1 sorts after
	// it wherever they stand in the tree, and one on layer -1 sorts before it.
	bool operator()(const Control *p_a, const Control *p_b) const {
		CanvasLayer *la = p_a->get_canvas_layer();
		CanvasLayer *lb = p_b->get_canvas_layer();
		int a = la ? la->get_layer() : 0;
		int b = lb ? lb->get_layer() : 0;
		if (a != b)
			return a < b;
		return p_b->is_greater_than(p_a);
	}
};

void Viewport::_gui_sort_subwindows() {
	// Sorting waits until a hit test needs it, so however often the order is marked dirty in
	// between, it costs one sort.
	if (!gui.subwindow_order_dirty)
		return;
	gui.subwindows.sort_custom<_GUIControlOrder>();
	gui.subwindow_order_dirty = false;
}

void Viewport::_gui_sort_roots() {
	if (!gui.roots_order_dirty)
		return;
	gui.roots.sort_custom<_GUIControlOrder>();
	gui.roots_order_dirty = false;
}

void Viewport::_gui_sort_modal_stack() {
	// This stack has no dirty flag and is sorted on each call, after which back() is the popup in
	// front.
	gui.modal_stack.sort_custom<_GUIControlOrder>();
}

Control *Viewport::get_gui_tooltip_popup() const {
	return gui.tooltip_popup;
}

// --- Hit testing ----------------------------------------------------------

Control *Viewport::_gui_find_control(const Point2 &p_global) {
	// All subwindows are tried before the first root control, so a subwindow wins over a root
	// whatever their layers. A hit also leaves the control's inverse transform in
	// gui.focus_inv_xform, which the button code uses to turn the mouse position into local
	// coordinates. A miss leaves the old value there.
	_gui_sort_subwindows();
	for (List<Control *>::Element *E = gui.subwindows.back(); E; E = E->prev()) {
		Control *sw = E->get();
		if (!sw->is_visible_in_tree())
			continue;
		CanvasItem *pi = sw->get_parent_item();
		// The walk multiplies in each node's own transform, so it has to start from the parent's.
		Matrix32 xform = pi ? pi->get_global_transform_with_canvas() : sw->get_canvas_transform();
		Control *ret = _gui_find_control_at_pos(sw, p_global, xform, gui.focus_inv_xform);
		if (ret)
			return ret;
	}
	_gui_sort_roots();
	for (List<Control *>::Element *E = gui.roots.back(); E; E = E->prev()) {
		Control *sw = E->get();
		if (!sw->is_visible_in_tree())
			continue;
		CanvasItem *pi = sw->get_parent_item();
		Matrix32 xform = pi ? pi->get_global_transform_with_canvas() : sw->get_canvas_transform();
		Control *ret = _gui_find_control_at_pos(sw, p_global, xform, gui.focus_inv_xform);
		if (ret)
			return ret;
	}
	return nullptr;
}

// Searches depth first, with the children from last to first and the node itself after them, so a
// child wins over its parent and a later sibling over an earlier one. p_xform is the transform of
// the node's parent, and r_inv_xform is written only on a hit.
Control *Viewport::_gui_find_control_at_pos(CanvasItem *p_node, const Point2 &p_global, const Matrix32 &p_xform, Matrix32 &r_inv_xform) {
	if (!p_node->is_visible())
		return nullptr;

	Matrix32 matrix = p_xform * p_node->get_transform();
	// The inverses further down need a nonzero determinant, so this test has to come before them.
	if (matrix.basis_determinant() == 0)
		return nullptr; // squashed flat: nothing can be hit

	Control *c = Object::cast_to<Control>(p_node);
	// A clipping control cuts off its whole branch: a child sticking out of it cannot be hit
	// there, even where the child's own area holds the point.
	if (c && c->clips_input() && !c->has_point(matrix.affine_inverse().xform(p_global)))
		return nullptr;

	if (p_node != gui.tooltip_popup) {
		for (int i = p_node->get_child_count() - 1; i >= 0; i--) {
			CanvasItem *ci = Object::cast_to<CanvasItem>(p_node->get_child(i));
			if (!ci || ci->is_set_as_toplevel())
				continue;
			Control *ret = _gui_find_control_at_pos(ci, p_global, matrix, r_inv_xform);
			if (ret)
				return ret;
		}
	}

	if (!c)
		return nullptr;

	// From here on the matrix maps screen to local. ignore_mouse takes only the control itself out
	// of the search, since its children have already been tried above.
	matrix.affine_invert();
	if (c->data.ignore_mouse || !c->has_point(matrix.xform(p_global)))
		return nullptr;
	// The preview travels with the mouse, so without this test it would be found itself and hide
	// the drop target beneath it.
	if (gui.drag_preview && (c == gui.drag_preview || gui.drag_preview->is_a_parent_of(c)))
		return nullptr;
	r_inv_xform = matrix;
	return c;
}

// --- Delivery -------------------------------------------------------------

// "_input_event" on the script, then on the class; false when the control
// was freed by one of them (it must not be touched any more).
static bool _gui_call_input_levels(Control *p_control, const InputEvent &p_event) {
	static const StaticStringName method("_input_event");
	// The ID is taken while the control is alive. After a handler has run, the pointer alone
	// cannot tell whether the object still exists, but a lookup by ID can.
	ObjectID id = p_control->get_instance_ID();
	Variant ev = p_event;
	const Variant *args[1] = { &ev };
	if (ScriptInstance *si = p_control->get_script_instance()) {
		si->call_multilevel(method, args, 1);
		if (!ObjectDB::get_instance(id))
			return false;
	}
	MethodBind *mb = ObjectTypeDB::get_method(p_control->get_type_name(), method);
	if (mb) {
		Variant::CallError ce;
		mb->call(p_control, args, 1, ce);
		if (!ObjectDB::get_instance(id))
			return false;
	}
	return true;
}

// Delivers the event to the control and then climbs through its parent items. The climb ends when
// a handler accepts the event, when the control is freed or leaves the tree, at a toplevel item,
// or at a control with stop_mouse unless the event is a wheel button. Items that are not controls
// get no event, but their transform still counts.
void Viewport::_gui_call_input(Control *p_control, const InputEvent &p_input) {
	InputEvent ev = p_input;
	bool is_mouse = ev.type == InputEvent::MOUSE_BUTTON || ev.type == InputEvent::MOUSE_MOTION;
	// The wheel scrolls whatever container is behind the control.
	bool wheel = ev.type == InputEvent::MOUSE_BUTTON && ev.mouse_button.button_index >= BUTTON_WHEEL_UP && ev.mouse_button.button_index <= BUTTON_WHEEL_RIGHT;
	int gx = 0, gy = 0;
	if (ev.type == InputEvent::MOUSE_BUTTON) {
		gx = ev.mouse_button.global_x;
		gy = ev.mouse_button.global_y;
	} else if (ev.type == InputEvent::MOUSE_MOTION) {
		gx = ev.mouse_motion.global_x;
		gy = ev.mouse_motion.global_y;
	}
	static const StaticStringName input_event_signal("input_event");

	CanvasItem *ci = p_control;
	while (ci) {
		Control *control = Object::cast_to<Control>(ci);
		if (control) {
			ObjectID id = control->get_instance_ID();
			if (!_gui_call_input_levels(control, ev))
				break;
			if (gui.key_event_accepted || !control->is_inside_tree())
				break;
			control->emit_signal(input_event_signal, ev);
			if (!ObjectDB::get_instance(id) || !control->is_inside_tree() || control->is_set_as_toplevel())
				break;
			if (gui.key_event_accepted)
				break;
			if (!wheel && is_mouse && control->data.stop_mouse)
				break;
		}
		if (ci->is_set_as_toplevel())
			break;
		// Moves the position from this item's space into its parent's. With the item at (20, 10),
		// a local (3, 4) becomes (23, 14) for the parent. The global position is written back
		// afterwards, so each level reads the same one.
		ev = ev.xform_by(ci->get_transform());
		if (ev.type == InputEvent::MOUSE_BUTTON) {
			ev.mouse_button.global_x = gx;
			ev.mouse_button.global_y = gy;
		} else if (ev.type == InputEvent::MOUSE_MOTION) {
			ev.mouse_motion.global_x = gx;
			ev.mouse_motion.global_y = gy;
		}
		ci = ci->get_parent_item();
	}
}

static void _gui_set_cursor(Control::CursorShape p_shape) {
	if (OS::get_singleton())
		OS::get_singleton()->set_cursor_shape((OS::CursorShape)p_shape);
}

void Viewport::_gui_close_modal(Control *p_control) {
	p_control->notification(Control::NOTIFICATION_MODAL_CLOSE);
	p_control->_modal_stack_remove();
	p_control->hide();
}

void Viewport::_gui_end_drag() {
	// Data and preview pointer are cleared before the notification goes out, so a handler of
	// NOTIFICATION_DRAG_END already finds no drag in progress.
	gui.drag_data = Variant();
	if (gui.drag_preview) {
		Control *p = gui.drag_preview;
		gui.drag_preview = nullptr;
		memdelete(p);
	}
	propagate_notification(NOTIFICATION_DRAG_END);
}

// Routes one event by its type. A press picks the control that captures the mouse, motion goes to
// that control or else to the one under the pointer, and the release ends the capture. Keys,
// actions and joystick events go to the key focus first and then serve popup closing and
// navigation.
void Viewport::_gui_input_event(InputEvent p_event) {
	if (p_event.ID == gui.cancelled_input_ID)
		return;
	SceneTree *tree = get_tree();
	if (!tree)
		return;

	switch (p_event.type) {
		case InputEvent::MOUSE_BUTTON: {
			gui.key_event_accepted = false;
			Point2 mpos(p_event.mouse_button.x, p_event.mouse_button.y);
			int button = p_event.mouse_button.button_index;

			if (p_event.mouse_button.pressed) {
				if (!gui.mouse_focus || button == gui.mouse_focus_button) {
					// A click outside the top popup closes it, unless it is
					// exclusive or was opened during this very frame.
					_gui_sort_modal_stack();
					while (!gui.modal_stack.empty()) {
						// Popups are closed from the top down until one contains the click. With B
						// above A, a click inside A but outside B closes B, stops at A, and is
						// then delivered as usual.
						Control *top = gui.modal_stack.back()->get();
						Vector2 local = top->get_global_transform_with_canvas().affine_inverse().xform(mpos);
						if (top->has_point(local))
							break;
						uint64_t frame = OS::get_singleton() ? OS::get_singleton()->get_frames_drawn() : 0;
						if (top->data.modal_exclusive || top->data.modal_frame == frame) {
							tree->set_input_as_handled();
							return;
						}
						_gui_close_modal(top);
					}

					// This sets both the capture and gui.focus_inv_xform, and the two have to stay
					// a pair: the presses and the release that follow are localized with that
					// matrix without a new search.
					gui.mouse_focus = _gui_find_control(mpos);
					gui.mouse_focus_button = button;
					if (!gui.mouse_focus) {
						gui.mouse_focus_button = -1;
						return;
					}
					if (button == BUTTON_LEFT) {
						gui.drag_accum = Vector2();
						gui.drag_attempted = false;
					}
				}
				// (another button pressed while the capture holds goes to it)

				Point2 pos = gui.focus_inv_xform.xform(mpos);
				p_event.mouse_button.x = pos.x;
				p_event.mouse_button.y = pos.y;

				Control *target = gui.mouse_focus;
				if (button == BUTTON_LEFT && target->get_focus_mode() != Control::FOCUS_NONE && target != gui.key_focus)
					target->grab_focus();
				target = gui.mouse_focus; // focus handlers may have let it go
				if (target && target->can_process())
					_gui_call_input(target, p_event);

				// _cancel_input_ID stores this ID, and a viewport that is later handed the same
				// event returns at the first test of _gui_input_event.
				tree->call_group(SceneTree::GROUP_CALL_REALTIME, "windows", "_cancel_input_ID", p_event.ID);
				tree->set_input_as_handled();

				if (gui.drag_data.get_type() != Variant::NIL && button == BUTTON_LEFT) {
					// A click while dragging from code drops on what was clicked.
					if (gui.mouse_focus && gui.mouse_focus->can_drop_data(pos, gui.drag_data))
						gui.mouse_focus->drop_data(pos, gui.drag_data);
					_gui_end_drag();
				}
				_gui_cancel_tooltip();
			} else {
				if (gui.drag_data.get_type() != Variant::NIL && button == BUTTON_LEFT) {
					// Released over nothing: the drag just ends.
					if (gui.mouse_over) {
						// The drag took the capture away, so each motion has searched anew and
						// left in focus_inv_xform the matrix of the control under the mouse.
						Point2 pos = gui.focus_inv_xform.xform(mpos);
						Control *target = gui.mouse_over;
						if (target->can_drop_data(pos, gui.drag_data))
							target->drop_data(pos, gui.drag_data);
					}
					_gui_end_drag();
				}

				if (!gui.mouse_focus)
					return;
				Point2 pos = gui.focus_inv_xform.xform(mpos);
				p_event.mouse_button.x = pos.x;
				p_event.mouse_button.y = pos.y;

				Control *target = gui.mouse_focus;
				// The capture ends only with the button that began it: after left down and right
				// down, releasing the right button leaves it in place. It is cleared before
				// delivery, so handlers of the release already find the mouse free.
				if (button == gui.mouse_focus_button) {
					gui.mouse_focus = nullptr;
					gui.mouse_focus_button = -1;
				}
				if (target->can_process())
					_gui_call_input(target, p_event);

				tree->call_group(SceneTree::GROUP_CALL_REALTIME, "windows", "_cancel_input_ID", p_event.ID);
				tree->set_input_as_handled();
			}
		} break;

		case InputEvent::MOUSE_MOTION: {
			gui.key_event_accepted = false;
			Point2 mpos(p_event.mouse_motion.x, p_event.mouse_motion.y);
			gui.last_mouse_pos = mpos;

			if (!gui.drag_attempted && gui.mouse_focus && (p_event.mouse_motion.button_mask & BUTTON_MASK_LEFT)) {
				gui.drag_accum += Vector2(p_event.mouse_motion.relative_x, p_event.mouse_motion.relative_y);
				// The sum is the net distance since the press, not the path length. Three motions
				// of (4, 0) give 12 and start a drag, while (6, 8) has a length of exactly 10 and
				// does not.
				if (gui.drag_accum.length() > 10) {
					Control *source = gui.mouse_focus;
					ObjectID source_id = source->get_instance_ID();
					// Subtracting the sum leads back to where the button went down: a mouse now at
					// (112, 50) with a sum of (12, 0) was pressed at (100, 50). The control is
					// asked about that point, not the present one.
					Point2 press = source->get_global_transform_with_canvas().affine_inverse().xform(mpos - gui.drag_accum);
					Variant data = source->get_drag_data(press);
					// Set even when no data came back, so a control is asked at most once for each
					// left press.
					gui.drag_attempted = true;
					if (data.get_type() != Variant::NIL && ObjectDB::get_instance(source_id)) {
						gui.drag_data = data;
						// Letting go of the capture makes the search below find the control under
						// the mouse instead of the drag's source.
						gui.mouse_focus = nullptr;
						gui.mouse_focus_button = -1;
						propagate_notification(NOTIFICATION_DRAG_BEGIN);
					}
				}
			}

			Control *over = nullptr;
			if (gui.mouse_focus)
				over = gui.mouse_focus;
			else
				over = _gui_find_control(mpos);

			if (over && gui.modal_stack.size()) {
				Control *top = gui.modal_stack.back()->get();
				if (over != top && !top->is_a_parent_of(over))
					over = nullptr; // outside the modal popup: ignored
			}

			if (over != gui.mouse_over) {
				// The exit and enter handlers, and the deletion of the tooltip, run other code
				// that may free the new control, so its ID is checked after each step.
				ObjectID over_id = over ? over->get_instance_ID() : 0;
				if (gui.mouse_over)
					gui.mouse_over->notification(Control::NOTIFICATION_MOUSE_EXIT);
				_gui_cancel_tooltip();
				if (over && !ObjectDB::get_instance(over_id))
					over = nullptr;
				if (over)
					over->notification(Control::NOTIFICATION_MOUSE_ENTER);
				if (over && !ObjectDB::get_instance(over_id))
					over = nullptr;
			}
			gui.mouse_over = over;

			if (gui.drag_preview)
				gui.drag_preview->set_global_pos(mpos);

			if (!over) {
				_gui_set_cursor(Control::CURSOR_ARROW);
				return;
			}

			// Taken afresh from the control on each motion, so a captured control that moves while
			// the button is held still gets correct local coordinates.
			Matrix32 localizer = over->get_global_transform_with_canvas().affine_inverse();
			Point2 pos = localizer.xform(mpos);
			// Speed and relative motion are directions, so only the basis applies and the offset
			// is left out. For a control at (100, 0) scaled by 2, the position (120, 0) becomes
			// (10, 0) and a motion of (4, 0) becomes (2, 0).
			Vector2 speed = localizer.basis_xform(Vector2(p_event.mouse_motion.speed_x, p_event.mouse_motion.speed_y));
			Vector2 rel = localizer.basis_xform(Vector2(p_event.mouse_motion.relative_x, p_event.mouse_motion.relative_y));
			p_event.mouse_motion.global_x = mpos.x;
			p_event.mouse_motion.global_y = mpos.y;
			p_event.mouse_motion.speed_x = speed.x;
			p_event.mouse_motion.speed_y = speed.y;
			p_event.mouse_motion.relative_x = rel.x;
			p_event.mouse_motion.relative_y = rel.y;
			p_event.mouse_motion.x = pos.x;
			p_event.mouse_motion.y = pos.y;

			if (p_event.mouse_motion.button_mask == 0) {
				// The tooltip waits for the mouse to rest; one already shown
				// stays while the text under the mouse is the same.
				bool shown = false;
				if (gui.tooltip_popup) {
					String text = over->get_tooltip(pos);
					TooltipLabel *label = Object::cast_to<TooltipLabel>(gui.tooltip_label);
					if (text.length() == 0 || !label)
						_gui_cancel_tooltip();
					else if (text == label->get_text())
						shown = true;
					else
						_gui_cancel_tooltip();
				}
				// Has to follow the cancelling above, which clears gui.tooltip and the timer. Each
				// motion sets the full delay again.
				if (!shown) {
					gui.tooltip = over;
					gui.tooltip_pos = mpos;
					gui.tooltip_timer = gui.tooltip_delay;
				}
			} else if (gui.tooltip_popup) {
				_gui_cancel_tooltip();
			}

			ObjectID over_id = over->get_instance_ID();
			_gui_set_cursor(over->get_cursor_shape(pos));
			if (over->can_process())
				_gui_call_input(over, p_event);
			tree->set_input_as_handled();

			// Runs after delivery so that the drop cursor replaces the control's own shape set
			// above. The handlers may have freed the control or taken it out of the tree, hence
			// the two checks.
			if (gui.drag_data.get_type() != Variant::NIL && (p_event.mouse_motion.button_mask & BUTTON_MASK_LEFT) && ObjectDB::get_instance(over_id) && over->is_inside_tree()) {
				bool can_drop = over->can_drop_data(pos, gui.drag_data);
				_gui_set_cursor(can_drop ? Control::CURSOR_CAN_DROP : Control::CURSOR_FORBIDDEN);
			}
		} break;

		case InputEvent::ACTION:
		case InputEvent::JOYSTICK_BUTTON:
		case InputEvent::JOYSTICK_MOTION:
		case InputEvent::KEY: {
			if (gui.key_focus && !gui.key_focus->is_visible_in_tree())
				gui.key_focus->release_focus();

			if (gui.key_focus) {
				gui.key_event_accepted = false;
				Control *focus = gui.key_focus;
				if (focus->can_process()) {
					ObjectID id = focus->get_instance_ID();
					// Unlike mouse events, these do not climb to the parents. The signal is
					// skipped when a handler has freed the control or moved the focus elsewhere.
					if (_gui_call_input_levels(focus, p_event) && gui.key_focus == focus && ObjectDB::get_instance(id))
						focus->emit_signal("input_event", p_event);
				}
				// Accepting the event also skips the popup closing and the navigation below. A
				// control that uses the arrow keys itself has to accept them, or the focus will
				// move away.
				if (gui.key_event_accepted) {
					tree->set_input_as_handled();
					break;
				}
			}

			if (p_event.is_pressed() && p_event.is_action("ui_cancel") && gui.modal_stack.size()) {
				_gui_sort_modal_stack();
				Control *top = gui.modal_stack.back()->get();
				if (!top->data.modal_exclusive)
					_gui_close_modal(top);
			}

			// Read again here, because the handlers and the closing of a popup can change the
			// focus.
			Control *from = gui.key_focus;
			if (from && p_event.is_pressed()) {
				Control *next = nullptr;
				// The tests are not exclusive and the last match decides. An event mapped to both
				// ui_focus_next and ui_down follows ui_down, and if there is no neighbour below,
				// the focus stays where it is.
				if (p_event.is_action("ui_focus_next"))
					next = from->find_next_valid_focus();
				if (p_event.is_action("ui_focus_prev"))
					next = from->find_prev_valid_focus();
				if (p_event.is_action("ui_up"))
					next = from->_get_focus_neighbour(MARGIN_TOP);
				if (p_event.is_action("ui_left"))
					next = from->_get_focus_neighbour(MARGIN_LEFT);
				if (p_event.is_action("ui_right"))
					next = from->_get_focus_neighbour(MARGIN_RIGHT);
				if (p_event.is_action("ui_down"))
					next = from->_get_focus_neighbour(MARGIN_BOTTOM);
				if (next)
					next->grab_focus();
			}
		} break;

		default:
			break; // touches are not the GUI's
	}
}

// --- Tooltips -------------------------------------------------------------

void Viewport::_gui_show_tooltip() {
	if (!gui.tooltip)
		return;
	Control *owner = gui.tooltip;
	String text = owner->get_tooltip(owner->get_global_transform_with_canvas().affine_inverse().xform(gui.tooltip_pos));
	if (text.length() == 0)
		return;

	if (gui.tooltip_popup) {
		Control *old = gui.tooltip_popup;
		// The members are cleared before the deletion, so code that runs while the panel goes away
		// finds no pointer to it.
		gui.tooltip_popup = nullptr;
		gui.tooltip_label = nullptr;
		memdelete(old);
	}

	Control *rp = owner->get_root_parent_control();
	if (!rp)
		return;

	TooltipPanel *panel = memnew(TooltipPanel);
	TooltipLabel *label = memnew(TooltipLabel);
	panel->set_as_toplevel(true);
	panel->hide();
	panel->add_child(label);
	rp->add_child(panel);
	gui.tooltip_popup = panel;
	gui.tooltip_label = label;

	Ref<StyleBox> ttp = panel->get_stylebox("panel", "TooltipPanel");
	label->set_anchor_and_margin(MARGIN_LEFT, Control::ANCHOR_BEGIN, ttp->get_margin(MARGIN_LEFT));
	label->set_anchor_and_margin(MARGIN_TOP, Control::ANCHOR_BEGIN, ttp->get_margin(MARGIN_TOP));
	// The END anchors tie the right and bottom edges to the panel, so the label takes its final
	// size when the panel is sized below.
	label->set_anchor_and_margin(MARGIN_RIGHT, Control::ANCHOR_END, ttp->get_margin(MARGIN_RIGHT));
	label->set_anchor_and_margin(MARGIN_BOTTOM, Control::ANCHOR_END, ttp->get_margin(MARGIN_BOTTOM));
	label->set_text(text);

	Rect2 r(gui.tooltip_pos + Point2(10, 10), label->get_combined_minimum_size() + ttp->get_minimum_size());
	Rect2 vr = get_visible_rect();
	// Pushes the panel back inside the visible area. In a view 800 wide, a panel 100 wide at x =
	// 790 moves to 700. One 900 wide would get -100, which the later test raises to 0, so the left
	// and top edges stay visible when it does not fit.
	if (r.pos.x + r.size.x > vr.size.x)
		r.pos.x = vr.size.x - r.size.x;
	if (r.pos.y + r.size.y > vr.size.y)
		r.pos.y = vr.size.y - r.size.y;
	if (r.pos.x < 0)
		r.pos.x = 0;
	if (r.pos.y < 0)
		r.pos.y = 0;

	panel->set_global_pos(r.pos);
	panel->set_size(r.size);
	panel->raise();
	panel->show();
}

void Viewport::_gui_cancel_tooltip() {
	gui.tooltip = nullptr;
	gui.tooltip_timer = -1;
	if (gui.tooltip_popup) {
		Control *p = gui.tooltip_popup;
		gui.tooltip_popup = nullptr;
		gui.tooltip_label = nullptr;
		memdelete(p);
	}
}

// --- Lists of windows and bookkeeping ---------------------------------------

List<Control *>::Element *Viewport::_gui_add_root_control(Control *p_control) {
	// The returned element is the caller's handle for _gui_remove_root_control, which erases it
	// without searching the list.
	gui.roots_order_dirty = true;
	return gui.roots.push_back(p_control);
}

List<Control *>::Element *Viewport::_gui_add_subwindow_control(Control *p_control) {
	gui.subwindow_order_dirty = true;
	return gui.subwindows.push_back(p_control);
}

void Viewport::_gui_set_subwindow_order_dirty() {
	gui.subwindow_order_dirty = true;
}

void Viewport::_gui_set_root_order_dirty() {
	gui.roots_order_dirty = true;
}

void Viewport::_gui_remove_modal_control(List<Control *>::Element *MI) {
	gui.modal_stack.erase(MI);
}

void Viewport::_gui_remove_root_control(List<Control *>::Element *RI) {
	gui.roots.erase(RI);
}

void Viewport::_gui_remove_subwindow_control(List<Control *>::Element *SI) {
	gui.subwindows.erase(SI);
}

void Viewport::_gui_remove_from_modal_stack(List<Control *>::Element *MI, ObjectID p_prev_focus_owner) {
	// The neighbour has to be read before erase() invalidates MI. If A was opened over focus X and
	// B over A, removing A hands X to B, so closing B later returns the focus to X.
	List<Control *>::Element *next = MI->next();
	gui.modal_stack.erase(MI);
	if (next) {
		// the popup above now returns the focus where this one would have
		next->get()->_modal_set_prev_focus_owner(p_prev_focus_owner);
	} else if (p_prev_focus_owner) {
		// Looked up by ID because the former owner may have been freed while the popup was open;
		// the cast then gives null and no focus is set.
		Control *c = Object::cast_to<Control>(ObjectDB::get_instance(p_prev_focus_owner));
		if (c && c->is_inside_tree() && c->is_visible_in_tree())
			c->grab_focus();
	}
}

// The control still exists here, so losing the key focus goes through _gui_remove_focus and is
// notified. _gui_remove_control only drops the pointers.
void Viewport::_gui_hid_control(Control *p_control) {
	if (gui.mouse_focus == p_control) {
		gui.mouse_focus = nullptr;
		gui.mouse_focus_button = -1;
	}
	if (gui.key_focus == p_control)
		_gui_remove_focus();
	if (gui.mouse_over == p_control)
		gui.mouse_over = nullptr;
	if (gui.tooltip == p_control) {
		// The popup may hang under the control being hidden: it is only
		// hidden here and goes with the next tooltip.
		gui.tooltip = nullptr;
		gui.tooltip_timer = -1;
		if (gui.tooltip_popup)
			gui.tooltip_popup->hide();
	}
}

// Drops each single pointer the viewport may hold to a control that goes away, with no
// notification. The root, subwindow and modal lists are not touched, as they are kept through
// their own elements.
void Viewport::_gui_remove_control(Control *p_control) {
	if (gui.mouse_focus == p_control) {
		gui.mouse_focus = nullptr;
		gui.mouse_focus_button = -1;
	}
	if (gui.key_focus == p_control)
		gui.key_focus = nullptr;
	if (gui.mouse_over == p_control)
		gui.mouse_over = nullptr;
	if (gui.tooltip == p_control) {
		gui.tooltip = nullptr;
		gui.tooltip_timer = -1;
	}
	if (gui.tooltip_popup == p_control) {
		gui.tooltip_popup = nullptr;
		gui.tooltip_label = nullptr;
	}
	if (gui.tooltip_label == p_control)
		gui.tooltip_label = nullptr;
	if (gui.drag_preview == p_control)
		gui.drag_preview = nullptr;
}

// --- Focus and the rest of the controls' entry points ------------------------

void Viewport::_gui_remove_focus() {
	// The focus is cleared first, so a handler of NOTIFICATION_FOCUS_EXIT that asks
	// _gui_control_has_focus already gets false.
	if (gui.key_focus) {
		Control *f = gui.key_focus;
		gui.key_focus = nullptr;
		f->notification(Control::NOTIFICATION_FOCUS_EXIT, true);
	}
}

bool Viewport::_gui_control_has_focus(const Control *p_control) const {
	return gui.key_focus == p_control;
}

void Viewport::_gui_control_grab_focus(Control *p_control) {
	if (gui.key_focus == p_control)
		return;
	// Only one control in the whole tree has the focus.
	get_tree()->call_group(SceneTree::GROUP_CALL_REALTIME, "_viewports", "_gui_remove_focus");
	// The group call above runs at once, so the old owner has been told before the new one is set.
	// If it were deferred, it would take away the focus just given.
	gui.key_focus = p_control;
	p_control->notification(Control::NOTIFICATION_FOCUS_ENTER);
	p_control->update();
}

void Viewport::_gui_accept_event() {
	gui.key_event_accepted = true;
	if (is_inside_tree())
		get_tree()->set_input_as_handled();
}

void Viewport::_gui_show_modal(Control *p_control) {
	gui.modal_stack.push_back(p_control);
	p_control->data.MI = gui.modal_stack.back();
	// Remembers the present focus by ID, or 0 if there is none, for _gui_remove_from_modal_stack
	// to restore.
	p_control->_modal_set_prev_focus_owner(gui.key_focus ? gui.key_focus->get_instance_ID() : 0);
}

void Viewport::_gui_force_drag(Control *p_base, const Variant &p_data, Control *p_control) {
	gui.drag_data = p_data;
	// With no capture, the next motion looks for the control under the mouse, as in a drag begun
	// by the mouse.
	gui.mouse_focus = nullptr;
	gui.mouse_focus_button = -1;
	if (p_control)
		_gui_set_drag_preview(p_base, p_control);
}

void Viewport::_gui_set_drag_preview(Control *p_base, Object *p_object) {
	ERR_FAIL_NULL(p_object);
	Control *p_control = Object::cast_to<Control>(p_object);
	if (!p_control) {
		_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition ' !((Object*)p_control)->cast_to<Control>() ' is true.");
		return;
	}
	// The preview is added below a root control and deleted by the viewport when the drag ends, so
	// it has to arrive without a parent and must not be kept by the caller.
	ERR_FAIL_COND(p_control->is_inside_tree());
	ERR_FAIL_COND(p_control->get_parent()!=__null);

	if (gui.drag_preview) {
		Control *old = gui.drag_preview;
		gui.drag_preview = nullptr;
		memdelete(old);
	}
	p_control->set_as_toplevel(true);
	p_control->set_pos(gui.last_mouse_pos);
	Control *rp = p_base->get_root_parent_control();
	rp->add_child(p_control);
	p_control->raise();
	gui.drag_preview = p_control;
}

void Viewport::_gui_grab_click_focus(Control *p_control) {
	if (!gui.mouse_focus || gui.mouse_focus == p_control)
		return;
	// The press moves to the new control: the old capture gets a release,
	// the new one a press, once the current event is through.
	InputEvent ev;
	ev.type = InputEvent::MOUSE_BUTTON;
	ev.mouse_button.button_index = BUTTON_LEFT;
	ev.mouse_button.pressed = false;
	ev.mouse_button.global_x = gui.last_mouse_pos.x;
	ev.mouse_button.global_y = gui.last_mouse_pos.y;
	Point2 click = gui.mouse_focus->get_global_transform_with_canvas().affine_inverse().xform(gui.last_mouse_pos);
	ev.mouse_button.x = click.x;
	ev.mouse_button.y = click.y;
	// Both deferred calls go straight to the control's own _input_event and do not climb through
	// _gui_call_input. The release is queued before the press, so they run in that order.
	gui.mouse_focus->call_deferred("_input_event", ev);

	gui.mouse_focus = p_control;
	gui.mouse_focus_button = BUTTON_LEFT;
	// Capture and matrix change together, since the real release will be localized with
	// focus_inv_xform.
	gui.focus_inv_xform = p_control->get_global_transform_with_canvas().affine_inverse();
	click = gui.focus_inv_xform.xform(gui.last_mouse_pos);
	ev.mouse_button.pressed = true;
	ev.mouse_button.x = click.x;
	ev.mouse_button.y = click.y;
	p_control->call_deferred("_input_event", ev);
}

void Viewport::_cancel_input_ID(int p_id) {
	// The ID passes through the group call as an int. The cast restores a large value that became
	// negative on the way: 4294967295 travels as -1 and comes back unchanged.
	gui.cancelled_input_ID = (unsigned int)p_id;
}
