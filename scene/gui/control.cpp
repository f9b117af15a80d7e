/*
 * Implements the base of all GUI controls: a rectangle derived from four margins and anchors,
 * minimum sizes, focus movement, theme lookup, and drag, modal and mouse requests passed on to the
 * viewport. Geometry setters write margins or anchors and then call _size_changed(), which
 * computes the cached position and size that the getters return. Minimum size changes climb
 * through the parent controls and are settled later through the message queue. Entering a canvas
 * registers the control with its viewport and leaving it undoes that, so focus and modal calls
 * need the control to be inside the tree.
 */
#include "scene/gui/control.h"

#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "core/script_language.h"
#include "scene/main/scene_main_loop.h"
#include "servers/visual_server.h"

// Start value of the best distance in the geometric neighbour search. The comparison there is
// strict, so a control at this distance or farther is not found.
static const float FOCUS_SEARCH_START_DIST = 1e7;
// Limits how many explicit neighbour paths are followed through hidden or unfocusable controls.
// Two such controls that name each other then end in null instead of endless recursion.
static const int FOCUS_NEIGHBOUR_MAX_LINKS = 512;

Viewport *Control::_get_gui_viewport() const {
	// Null outside the tree, so the result has to be checked before use.
	return is_inside_tree() ? get_viewport() : nullptr;
}

// --- Margins and anchors --------------------------------------------------

Size2 Control::get_parent_area_size() const {
	ERR_FAIL_COND_V(!is_inside_tree(), Size2());
	CanvasItem *pi = get_parent_item();
	// Anchors are measured against the parent control's size. A parent item that is not a Control
	// has no such size, and the viewport's visible area is used in its place.
	if (Control *pc = Object::cast_to<Control>(pi))
		return pc->get_size();
	return get_viewport()->get_visible_rect().size;
}

// Extent of the parent along the axis of a margin index. The margins are ordered left, top, right,
// bottom, so odd indices are vertical. Outside the tree the range is 1, which leaves a ratio
// margin equal to the position it is computed from.
float Control::_get_parent_range(int p_idx) const {
	if (!is_inside_tree())
		return 1.0;
	Size2 s = get_parent_area_size();
	return (p_idx & 1) ? s.y : s.x;
}

// Position on the axis from a margin value.
float Control::_a2s(float p_val, AnchorType p_anchor, float p_range) const {
	// End and Center margins grow towards the start of the axis. In a range of 200, a margin of 20
	// gives position 20 for Begin, 180 for End and 80 for Center, while a Ratio margin of 0.25
	// gives 50. The result is floored to a whole pixel in each case.
	switch (p_anchor) {
		case ANCHOR_BEGIN:
			return Math::floor(p_val);
		case ANCHOR_END:
			return Math::floor(p_range - p_val);
		case ANCHOR_RATIO:
			return Math::floor(p_range * p_val);
		case ANCHOR_CENTER:
			return Math::floor((p_range * 0.5) - p_val);
	}
	return 0;
}

// Margin value from a position on the axis.
float Control::_s2a(float p_val, AnchorType p_anchor, float p_range) const {
	// The inverse of _a2s(), apart from its flooring. Position 180 in a range of 200 becomes 20
	// for End, 0.9 for Ratio and -80 for Center.
	switch (p_anchor) {
		case ANCHOR_BEGIN:
			return p_val;
		case ANCHOR_END:
			return p_range - p_val;
		case ANCHOR_RATIO:
			return p_val / p_range; // callers keep the old ratio when p_range is 0
		case ANCHOR_CENTER:
			return (p_range * 0.5) - p_val;
	}
	return 0;
}

// Recomputes the cached rectangle from margins, anchors and the parent's extent, raises it to the
// minimum size and announces what changed. It is also connected to the parent item's
// "item_rect_changed" or the viewport's "size_changed", so a resize cascades down through the
// children. Outside the tree it does nothing; entering the tree runs it again.
void Control::_size_changed() {
	if (!is_inside_tree())
		return;

	Size2 parent_size = get_parent_area_size();
	float pos[4];
	for (int i = 0; i < 4; i++) {
		float area = (i & 1) ? parent_size.y : parent_size.x;
		pos[i] = _a2s(data.margin[i], data.anchor[i], area);
	}

	Point2 new_pos = Point2(pos[0], pos[1]).floor();
	Size2 new_size = Point2(pos[2], pos[3]).floor() - new_pos;
	Size2 min = get_combined_minimum_size();
	// Raising the size leaves the top-left corner where it is: with the left edge at 10, the right
	// edge at 30 and a minimum width of 50, the control covers 10 to 60.
	if (new_size.x < min.x)
		new_size.x = min.x;
	if (new_size.y < min.y)
		new_size.y = min.y;

	bool pos_changed = new_pos != data.pos_cache;
	bool size_changed = new_size != data.size_cache;
	// The caches are written before anything is announced, so handlers that call get_pos() or
	// get_size() already see the new rectangle.
	data.pos_cache = new_pos;
	data.size_cache = new_size;

	// The control handles its own resize before "item_rect_changed" makes the child items
	// connected to it recompute against the new size.
	if (size_changed)
		notification(NOTIFICATION_RESIZED);
	if (pos_changed || size_changed) {
		emit_signal("item_rect_changed");
		update();
		_notify_transform();
	}
	// A pure move sends the new transform at once. When the size changes too, sending it is left
	// to the draw notification, which passes the transform together with the custom rectangle.
	if (pos_changed && !size_changed && VisualServer::get_singleton())
		VisualServer::get_singleton()->canvas_item_set_transform(get_canvas_item(), get_transform());
}

// Changes what one edge is measured from. With p_keep_margin the stored number is simply read
// under the new anchor, so the edge can jump; without it the margin is converted to hold the edge
// in place. Outside the tree there is no parent extent to convert with, and the margin stays as it
// is whatever the flag says.
void Control::set_anchor(Margin p_margin, AnchorType p_anchor, bool p_keep_margin) {
	ERR_FAIL_INDEX((int)p_margin, 4);
	ERR_FAIL_INDEX((int)p_anchor, 4);
	if (!is_inside_tree()) {
		data.anchor[p_margin] = p_anchor;
	} else if (p_keep_margin) {
		data.anchor[p_margin] = p_anchor;
		_size_changed();
	} else {
		// Convert the margin so that the edge stays where it is. A ratio
		// against an empty parent extent has no answer: the margin keeps its
		// value rather than becoming infinite or NaN.
		float range = _get_parent_range(p_margin);
		// A left margin of 150 under Begin in a 200-wide parent is position 150; changing the
		// anchor to End stores 50. Since _a2s() floors, a fractional position loses its fraction
		// in the conversion.
		float pos = _a2s(data.margin[p_margin], data.anchor[p_margin], range);
		data.anchor[p_margin] = p_anchor;
		if (!(p_anchor == ANCHOR_RATIO && range == 0))
			data.margin[p_margin] = _s2a(pos, p_anchor, range);
		_size_changed();
	}
}

// Setter behind the "anchor/..." properties, which pass only an index and a value. The keep flag
// therefore takes the default declared for set_anchor().
void Control::_set_anchor(Margin p_margin, AnchorType p_anchor) {
	set_anchor(p_margin, p_anchor);
}

// The anchor has to be set first. set_anchor() may rewrite the margin to hold the edge in place,
// and in the reverse order it would convert the p_pos just stored.
void Control::set_anchor_and_margin(Margin p_margin, AnchorType p_anchor, float p_pos) {
	set_anchor(p_margin, p_anchor);
	set_margin(p_margin, p_pos);
}

Control::AnchorType Control::get_anchor(Margin p_margin) const {
	ERR_FAIL_INDEX_V((int)p_margin, 4, ANCHOR_BEGIN);
	return data.anchor[p_margin];
}

// The value is read through the edge's anchor: a distance in pixels for Begin, End and Center, a
// fraction of the parent's extent for Ratio.
void Control::set_margin(Margin p_margin, float p_value) {
	ERR_FAIL_INDEX((int)p_margin, 4);
	data.margin[p_margin] = p_value;
	_size_changed();
}

float Control::get_margin(Margin p_margin) const {
	ERR_FAIL_INDEX_V((int)p_margin, 4, 0);
	return data.margin[p_margin];
}

// Writes the raw left and top margins, not a position: under an End anchor a larger x moves the
// left edge to the left. Both values are stored before the single recomputation.
void Control::set_begin(const Point2 &p_point) {
	data.margin[0] = p_point.x;
	data.margin[1] = p_point.y;
	_size_changed();
}

// Raw right and bottom margins, read through their anchors. With End anchors, (10, 10) leaves a
// gap of ten pixels to the parent's far sides; with Begin anchors it puts the corner at (10, 10).
void Control::set_end(const Point2 &p_point) {
	data.margin[2] = p_point.x;
	data.margin[3] = p_point.y;
	_size_changed();
}

// The stored margins, which match get_pos() only under Begin anchors with whole values.
Point2 Control::get_begin() const {
	return Point2(data.margin[0], data.margin[1]);
}

Point2 Control::get_end() const {
	return Point2(data.margin[2], data.margin[3]);
}

// Rewrites one margin from a position; a ratio margin against an empty
// extent keeps its value.
static void _set_margin_from_pos(float &r_margin, float p_pos, Control::AnchorType p_anchor, float p_range) {
	// The same conversions as _s2a(), with the empty-extent check built in so that set_pos() and
	// set_size() can rewrite several edges without testing each one.
	switch (p_anchor) {
		case Control::ANCHOR_BEGIN:
			r_margin = p_pos;
			break;
		case Control::ANCHOR_END:
			r_margin = p_range - p_pos;
			break;
		case Control::ANCHOR_RATIO:
			if (p_range != 0)
				r_margin = p_pos / p_range;
			break;
		case Control::ANCHOR_CENTER:
			r_margin = p_range * 0.5 - p_pos;
			break;
	}
}

// Moves the control by rewriting all four margins under their present anchors, so the anchors
// survive and the size is kept. For example, a 50-wide control with End anchors in a 200-wide
// parent, moved to x = 30, gets a left margin of 170 and a right margin of 120.
void Control::set_pos(const Point2 &p_point) {
	float pw = _get_parent_range(0);
	float ph = _get_parent_range(1);
	Size2 size = get_size();
	Size2 min = get_combined_minimum_size();
	// The cached size may lag behind a minimum that has just grown, because that update is
	// deferred. Using the larger value places the right and bottom edges where the control will
	// really end.
	size.x = MAX(size.x, min.x);
	size.y = MAX(size.y, min.y);
	_set_margin_from_pos(data.margin[MARGIN_LEFT], p_point.x, data.anchor[MARGIN_LEFT], pw);
	_set_margin_from_pos(data.margin[MARGIN_TOP], p_point.y, data.anchor[MARGIN_TOP], ph);
	_set_margin_from_pos(data.margin[MARGIN_RIGHT], p_point.x + size.x, data.anchor[MARGIN_RIGHT], pw);
	_set_margin_from_pos(data.margin[MARGIN_BOTTOM], p_point.y + size.y, data.anchor[MARGIN_BOTTOM], ph);
	_size_changed();
}

// Keeps the cached position and rewrites only the right and bottom margins, under whatever anchors
// those edges have. A request below the combined minimum is raised to it before the margins are
// computed, so the stored margins agree with the resulting size.
void Control::set_size(const Size2 &p_size) {
	Size2 new_size = p_size;
	Size2 min = get_combined_minimum_size();
	new_size.x = MAX(new_size.x, min.x);
	new_size.y = MAX(new_size.y, min.y);
	float pw = _get_parent_range(0);
	float ph = _get_parent_range(1);
	Point2 pos = get_pos();
	_set_margin_from_pos(data.margin[MARGIN_RIGHT], pos.x + new_size.x, data.anchor[MARGIN_RIGHT], pw);
	_set_margin_from_pos(data.margin[MARGIN_BOTTOM], pos.y + new_size.y, data.anchor[MARGIN_BOTTOM], ph);
	_size_changed();
}

// Takes the point through the inverse of the parent item's global transform, so rotation and scale
// further up are accounted for. Without a parent item the matrix stays the identity and the point
// is used as given.
void Control::set_global_pos(const Point2 &p_point) {
	Matrix32 pi;
	if (CanvasItem *p = get_parent_item())
		pi = p->get_global_transform().affine_inverse();
	set_pos(pi.xform(p_point));
}

Point2 Control::get_pos() const {
	return data.pos_cache;
}

Point2 Control::get_global_pos() const {
	return get_global_transform().get_origin();
}

Size2 Control::get_size() const {
	return data.size_cache;
}

Rect2 Control::get_rect() const {
	return Rect2(get_pos(), get_size());
}

// Pairs the global origin with the local size; neither scale nor rotation is applied to the size.
Rect2 Control::get_global_rect() const {
	return Rect2(get_global_pos(), get_size());
}

Rect2 Control::get_window_rect() const {
	// Only the translation of the viewport's canvas transform is added, and only inside the tree,
	// where there is a viewport to ask.
	Rect2 gr = get_global_rect();
	if (is_inside_tree())
		gr.pos += get_viewport()->get_canvas_transform().get_origin();
	return gr;
}

// Begin anchors on the left and top and End anchors on the right and bottom turn one margin into
// an equal inset on every side. With 10 in a 200 by 100 parent the control spans (10, 10) to (190,
// 90) and follows the parent's size from then on. The anchors are written without converting
// margins, since all four are overwritten.
void Control::set_area_as_parent_rect(int p_margin) {
	data.anchor[MARGIN_LEFT] = ANCHOR_BEGIN;
	data.anchor[MARGIN_TOP] = ANCHOR_BEGIN;
	data.anchor[MARGIN_RIGHT] = ANCHOR_END;
	data.anchor[MARGIN_BOTTOM] = ANCHOR_END;
	for (int i = 0; i < 4; i++)
		data.margin[i] = p_margin;
	_size_changed();
}

Rect2 Control::get_item_rect() const {
	return Rect2(Point2(), get_size());
}

// The origin is the control's position, so rotation and scale act about its top-left corner and
// not its centre.
Matrix32 Control::get_transform() const {
	Matrix32 xf;
	xf.set_rotation_and_scale(data.rotation, data.scale);
	xf.set_origin(get_pos());
	return xf;
}

void Control::set_rotation(float p_radians) {
	data.rotation = p_radians;
	update();
	_notify_transform();
	// The transform is sent at once, as set_scale() also does. The check allows a control to be
	// changed where no visual server exists.
	if (VisualServer::get_singleton())
		VisualServer::get_singleton()->canvas_item_set_transform(get_canvas_item(), get_transform());
}

float Control::get_rotation() const {
	return data.rotation;
}

void Control::set_rotation_deg(float p_degrees) {
	set_rotation(Math::deg2rad(p_degrees));
}

float Control::get_rotation_deg() const {
	return Math::rad2deg(get_rotation());
}

void Control::set_scale(const Vector2 &p_scale) {
	data.scale = p_scale;
	update();
	_notify_transform();
	if (VisualServer::get_singleton())
		VisualServer::get_singleton()->canvas_item_set_transform(get_canvas_item(), get_transform());
}

Vector2 Control::get_scale() const {
	return data.scale;
}

// --- Minimum size ---------------------------------------------------------

Size2 Control::get_minimum_size() const {
	// A script method, when there is one and its call succeeds, decides the minimum size. With no
	// script, no such method or a failed call the answer is zero, which leaves the custom minimum
	// in charge.
	ScriptInstance *si = const_cast<Control *>(this)->get_script_instance();
	if (si) {
		static const StaticStringName method("get_minimum_size");
		if (si->has_method(method)) {
			Variant::CallError ce;
			Variant s = si->call(method, nullptr, 0, ce);
			if (ce.error == Variant::CallError::CALL_OK)
				return s;
		}
	}
	return Size2();
}

// Takes the larger value on each axis: a content minimum of (40, 20) with a custom one of (30, 50)
// gives (40, 50), so the custom minimum can enlarge but not shrink. Nothing is cached here; a
// container such as CenterContainer asks its children again on each call.
Size2 Control::get_combined_minimum_size() const {
	Size2 minsize = get_minimum_size();
	minsize.x = MAX(minsize.x, data.custom_minimum_size.x);
	minsize.y = MAX(minsize.y, data.custom_minimum_size.y);
	return minsize;
}

void Control::set_custom_minimum_size(const Size2 &p_custom) {
	// An unchanged value returns early, which spares the queued update and the climb through the
	// parents.
	if (p_custom == data.custom_minimum_size)
		return;
	data.custom_minimum_size = p_custom;
	minimum_size_changed();
}

Size2 Control::get_custom_minimum_size() const {
	return data.custom_minimum_size;
}

// Reports that the minimum size may have changed. The control queues one _update_minimum_size()
// call and passes the report to its parent control, whose own minimum may depend on this one. A
// top-level control is laid out apart from its parent, so the report stops there.
void Control::minimum_size_changed() {
	// A blocked control also ends the climb: its ancestors hear nothing of changes below it.
	if (!is_inside_tree() || data.block_minimum_size_adjust)
		return;
	// While an update is pending the parents have already been told, so neither another queued
	// call nor another climb is made.
	if (data.pending_min_size_update)
		return;
	data.pending_min_size_update = true;
	static const StaticStringName update_method("_update_minimum_size");
	MessageQueue::get_singleton()->push_call(this, update_method);
	if (!is_set_as_toplevel()) {
		if (Control *pc = get_parent_control())
			pc->minimum_size_changed();
	}
}

void Control::_update_minimum_size() {
	// Cleared before the tree check, so a control that left the tree before the queue ran can
	// queue an update again once it is back.
	data.pending_min_size_update = false;
	if (!is_inside_tree())
		return;
	Size2 minsize = get_combined_minimum_size();
	// Only a minimum that no longer fits the cached size forces a recomputation. A smaller one
	// leaves the size alone here, and a container parent reacts to the signal below by sorting
	// again.
	if (minsize.x > data.size_cache.x || minsize.y > data.size_cache.y)
		_size_changed();
	emit_signal("minimum_size_changed");
}

// Only stores the flag. Changes reported while it was set are not replayed when it is cleared, so
// a caller that needs them has to call minimum_size_changed() afterwards.
void Control::set_block_minimum_size_adjust(bool p_block) {
	data.block_minimum_size_adjust = p_block;
}

bool Control::is_minimum_size_adjust_blocked() const {
	return data.block_minimum_size_adjust;
}

void Control::set_disable_visibility_clip(bool p_ignore) {
	data.disable_visibility_clip = p_ignore;
	// The flag reaches the visual server in the draw notification, so a redraw is needed for it to
	// take effect.
	update();
}

bool Control::is_visibility_clip_disabled() const {
	return data.disable_visibility_clip;
}

// --- Size flags -----------------------------------------------------------

void Control::set_h_size_flags(int p_flags) {
	// Setting the flags already in force emits nothing. A container parent connects this signal to
	// queue_sort(), so each needless emission would cost a layout pass.
	if (data.h_size_flags == p_flags)
		return;
	data.h_size_flags = p_flags;
	emit_signal("size_flags_changed");
}

int Control::get_h_size_flags() const {
	return data.h_size_flags;
}

void Control::set_v_size_flags(int p_flags) {
	if (data.v_size_flags == p_flags)
		return;
	data.v_size_flags = p_flags;
	emit_signal("size_flags_changed");
}

int Control::get_v_size_flags() const {
	return data.v_size_flags;
}

void Control::set_stretch_ratio(float p_ratio) {
	if (data.expand == p_ratio)
		return;
	data.expand = p_ratio;
	// The ratio shares the signal of the size flags, so a container parent sorts again for a new
	// ratio too.
	emit_signal("size_flags_changed");
}

float Control::get_stretch_ratio() const {
	return data.expand;
}

// --- Virtual behaviour ------------------------------------------------------

// A script method of that name, when the control's script defines one.
static bool _script_call(const Control *p_control, const StringName &p_method, const Variant **p_args, int p_argc, Variant &r_ret) {
	// Having no script, having no such method and a failed call all return false, and the caller
	// then uses its built-in behaviour. r_ret is to be read only after true.
	ScriptInstance *si = p_control->get_script_instance();
	if (!si || !si->has_method(p_method))
		return false;
	Variant::CallError ce;
	r_ret = si->call(p_method, p_args, p_argc, ce);
	return ce.error == Variant::CallError::CALL_OK;
}

// The point is in the control's own coordinates, so the default test uses a rectangle at the
// origin. A script's has_point replaces that test completely, which allows hit areas that are not
// rectangular, inside or beyond the control's size.
bool Control::has_point(const Point2 &p_point) const {
	static const StaticStringName method("has_point");
	Variant arg = p_point;
	const Variant *args[1] = { &arg };
	Variant ret;
	if (_script_call(this, method, args, 1, ret))
		return ret;
	return Rect2(Point2(), get_size()).has_point(p_point);
}

bool Control::clips_input() const {
	return false;
}

// Stores the target's instance ID instead of a pointer. If the target is freed later, the ID
// lookup in the drag methods finds nothing and no dangling pointer is followed. A null target
// stores 0, which turns forwarding off.
void Control::set_drag_forwarding(Control *p_target) {
	data.drag_owner = p_target ? p_target->get_instance_ID() : 0;
}

void Control::_set_drag_forwarding_bind(Object *p_target) {
	// An object that is not a Control becomes null in the cast, and so turns forwarding off.
	set_drag_forwarding(Object::cast_to<Control>(p_target));
}

Variant Control::get_drag_data(const Point2 &p_point) {
	// A live forwarding target answers first and its answer is final. If the target no longer
	// exists, the control's own script is asked, and with no script answer the result is nil, the
	// same value force_drag() refuses as a payload.
	if (data.drag_owner) {
		Object *obj = ObjectDB::get_instance(data.drag_owner);
		if (obj) {
			Control *c = Object::cast_to<Control>(obj);
			if (c)
				return c->call("get_drag_data_fw", p_point, this);
		}
	}
	static const StaticStringName method("get_drag_data");
	Variant arg = p_point;
	const Variant *args[1] = { &arg };
	Variant ret;
	if (_script_call(this, method, args, 1, ret))
		return ret;
	return Variant();
}

bool Control::can_drop_data(const Point2 &p_point, const Variant &p_data) const {
	// The same order as in get_drag_data(). A refusal by the forwarding target is final too; the
	// control's own script is not asked for a second opinion. With neither of them the drop is
	// refused.
	if (data.drag_owner) {
		Object *obj = ObjectDB::get_instance(data.drag_owner);
		if (obj) {
			Control *c = Object::cast_to<Control>(obj);
			if (c)
				return c->call("can_drop_data_fw", p_point, p_data, const_cast<Control *>(this));
		}
	}
	static const StaticStringName method("can_drop_data");
	Variant arg = p_point;
	const Variant *args[2] = { &arg, &p_data };
	Variant ret;
	if (_script_call(this, method, args, 2, ret))
		return ret;
	return false;
}

void Control::drop_data(const Point2 &p_point, const Variant &p_data) {
	if (data.drag_owner) {
		Object *obj = ObjectDB::get_instance(data.drag_owner);
		if (obj) {
			Control *c = Object::cast_to<Control>(obj);
			if (c) {
				c->call("drop_data_fw", p_point, p_data, this);
				// Without this return a forwarded drop would also be handed to the control's own
				// script and be handled twice.
				return;
			}
		}
	}
	static const StaticStringName method("drop_data");
	Variant arg = p_point;
	const Variant *args[2] = { &arg, &p_data };
	Variant ret;
	// The result is ignored: a control without a drop_data script method simply does nothing with
	// the data.
	_script_call(this, method, args, 2, ret);
}

String Control::get_tooltip(const Point2 &p_pos) const {
	static const StaticStringName method("get_tooltip");
	ScriptInstance *si = get_script_instance();
	if (si && si->has_method(method)) {
		Variant arg = p_pos;
		const Variant *args[1] = { &arg };
		Variant ret;
		// The script's answer counts only when it is a string. A failed call or another type falls
		// back to the stored tooltip.
		if (_script_call(this, method, args, 1, ret) && ret.get_type() == Variant::STRING)
			return ret;
	}
	return data.tooltip;
}

void Control::set_tooltip(const String &p_tooltip) {
	data.tooltip = p_tooltip;
}

Control::CursorShape Control::get_cursor_shape(const Point2 &p_pos) const {
	// The base control has one cursor for its whole area, so the position is not looked at.
	return data.default_cursor;
}

void Control::set_default_cursor_shape(CursorShape p_shape) {
	ERR_FAIL_INDEX((int)p_shape, CURSOR_MAX);
	data.default_cursor = p_shape;
}

Control::CursorShape Control::get_default_cursor_shape() const {
	return data.default_cursor;
}

bool Control::is_text_field() const {
	return false;
}

// --- Tree bookkeeping -----------------------------------------------------

Control *Control::get_parent_control() const {
	// Filled on entering a canvas and cleared on leaving it, so this is null outside a canvas even
	// under a Control. Only the direct parent node counts: with a plain node in between the result
	// is null.
	return data.parent;
}

Control *Control::get_root_parent_control() const {
	// Climbs through the parent items and remembers the last Control met, stopping at one that is
	// registered as a root or subwindow or is set as top-level. Canvas items of other kinds are
	// passed over, so a Control above them can still be the result. The search starts at this
	// control, which may itself be the answer.
	const CanvasItem *ci = this;
	const Control *root = this;
	while (ci) {
		const Control *c = Object::cast_to<Control>(ci);
		if (c) {
			root = c;
			if (c->data.RI || c->data.SI || c->is_set_as_toplevel())
				break;
		}
		ci = ci->get_parent_item();
	}
	return const_cast<Control *>(root);
}

bool Control::is_window() const {
	// The viewport's registration calls on entering a canvas fill one of these two fields for a
	// root control or a subwindow; a control laid out inside its parent has neither.
	return is_inside_tree() && (data.RI || data.SI);
}

void Control::add_child_notify(Node *p_child) {
	CanvasItem *ci = Object::cast_to<CanvasItem>(p_child);
	if (!ci)
		return;
	// A child with a theme of its own is the theme owner of its branch already, so it must not be
	// overwritten with the owner from above. Any other canvas item passes this control's owner
	// down its whole branch.
	Control *c = Object::cast_to<Control>(ci);
	if (c && c->data.theme.is_valid())
		return;
	if (data.theme_owner)
		_propagate_theme_changed(ci, data.theme_owner);
}

void Control::remove_child_notify(Node *p_child) {
	CanvasItem *ci = Object::cast_to<CanvasItem>(p_child);
	if (!ci)
		return;
	Control *c = Object::cast_to<Control>(ci);
	if (c && c->data.theme.is_valid())
		return;
	// The branch must not keep pointing at a theme owner it no longer sits under and which may be
	// freed before it. A child with its own theme returned above, since its owner lies inside the
	// removed branch.
	_propagate_theme_changed(ci, nullptr);
}

void Control::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			// Controls entering under a themed control that is not their
			// parent node (through a plain node) take the nearest theme.
			if (data.theme.is_null()) {
				Control *pc = Object::cast_to<Control>(get_parent());
				if (pc && pc->data.theme_owner && data.theme_owner != pc->data.theme_owner)
					_propagate_theme_changed(this, pc->data.theme_owner);
			}
			// The parent's extent is known only from here on, so margins and anchors set outside
			// the tree turn into a real rectangle now.
			_size_changed();
		} break;
		case NOTIFICATION_EXIT_TREE: {
			get_viewport()->_gui_remove_control(this);
		} break;
		case NOTIFICATION_ENTER_CANVAS: {
			data.parent = Object::cast_to<Control>(get_parent());
			Viewport *vp = get_viewport();
			if (is_set_as_toplevel()) {
				data.SI = vp->_gui_add_subwindow_control(this);
			} else {
				bool subwindow = false;
				bool has_parent_control = false;
				Node *n = this;
				// Climbs until an ancestor decides how this control is registered. A top-level
				// canvas item met first makes it a subwindow. An ordinary Control met first means
				// that no registration is needed. Reaching a node that is not a canvas item, or
				// the end of the tree, makes it a root control. Other canvas items are climbed
				// through.
				while (true) {
					n = n->get_parent();
					if (!n)
						break;
					CanvasItem *ci = Object::cast_to<CanvasItem>(n);
					if (ci && ci->is_set_as_toplevel()) {
						subwindow = true;
						break;
					}
					if (Object::cast_to<Control>(n)) {
						has_parent_control = true;
						break;
					}
					if (!ci)
						break;
				}
				if (has_parent_control) {
					// laid out inside the parent control
				} else if (subwindow) {
					data.SI = vp->_gui_add_subwindow_control(this);
				} else {
					data.RI = vp->_gui_add_root_control(this);
				}
			}
			// The layout follows the parent item's rectangle, or the viewport's size when there is
			// no parent item. The item is remembered so that leaving the canvas disconnects from
			// the same object that was connected here.
			data.parent_canvas_item = get_parent_item();
			static const StaticStringName size_changed_method("_size_changed");
			if (data.parent_canvas_item)
				data.parent_canvas_item->connect("item_rect_changed", this, size_changed_method);
			else
				vp->connect("size_changed", this, size_changed_method);
		} break;
		case NOTIFICATION_EXIT_CANVAS: {
			static const StaticStringName size_changed_method("_size_changed");
			if (data.parent_canvas_item) {
				data.parent_canvas_item->disconnect("item_rect_changed", this, size_changed_method);
				data.parent_canvas_item = nullptr;
			} else if (get_viewport()->is_connected("size_changed", this, size_changed_method)) {
				get_viewport()->disconnect("size_changed", this, size_changed_method);
			}
			Viewport *vp = get_viewport();
			// Each registration still held is given back to the viewport and its field is cleared.
			// A stale value would make is_window() true for a control that has left, or stop a
			// later show_modal() at its check.
			if (data.MI) {
				vp->_gui_remove_modal_control(data.MI);
				data.MI = nullptr;
			}
			if (data.SI) {
				vp->_gui_remove_subwindow_control(data.SI);
				data.SI = nullptr;
			}
			if (data.RI) {
				vp->_gui_remove_root_control(data.RI);
				data.RI = nullptr;
			}
			data.parent = nullptr;
		} break;
		case NOTIFICATION_MOVED_IN_PARENT: {
			update();
			if (Control *pc = get_parent_control())
				pc->update();
			// The viewport keeps root controls and subwindows in an order of its own, which has to
			// be refreshed when the node order changes. Controls inside a parent control hold
			// neither registration and need only the redraws above.
			if (is_inside_tree()) {
				if (data.SI)
					get_viewport()->_gui_set_subwindow_order_dirty();
				if (data.RI)
					get_viewport()->_gui_set_root_order_dirty();
			}
		} break;
		case NOTIFICATION_DRAW: {
			VisualServer *vs = VisualServer::get_singleton();
			if (vs) {
				vs->canvas_item_set_transform(get_canvas_item(), get_transform());
				// The control's own area is passed as its custom rectangle, and the second
				// argument switches that off when the visibility clip is disabled, for controls
				// that draw outside their area.
				vs->canvas_item_set_custom_rect(get_canvas_item(), !data.disable_visibility_clip, Rect2(Point2(), get_size()));
			}
		} break;
		case NOTIFICATION_VISIBILITY_CHANGED: {
			if (!is_inside_tree())
				break;
			if (!is_visible_in_tree()) {
				get_viewport()->_gui_hid_control(this);
				// A control that is no longer visible must not stay on the modal stack. Clearing
				// the entry here is also what lets show_modal() hide the control and push it
				// afresh.
				if (data.MI)
					_modal_stack_remove();
				// Layouts such as CenterContainer leave hidden children out of their minimum size,
				// so hiding this control can change what its parents need.
				minimum_size_changed();
			} else {
				_size_changed();
			}
		} break;
		case MainLoop::NOTIFICATION_WM_UNFOCUS_REQUEST: {
			if (has_focus())
				release_focus();
		} break;
		// This case and the ones below repeat notifications as signals, so that other objects can
		// react without subclassing. Focus changes also ask for a redraw, because a control may
		// draw its focused state differently.
		case NOTIFICATION_RESIZED: {
			emit_signal("resized");
		} break;
		case NOTIFICATION_MOUSE_ENTER: {
			emit_signal("mouse_enter");
		} break;
		case NOTIFICATION_MOUSE_EXIT: {
			emit_signal("mouse_exit");
		} break;
		case NOTIFICATION_FOCUS_ENTER: {
			emit_signal("focus_enter");
			update();
		} break;
		case NOTIFICATION_FOCUS_EXIT: {
			emit_signal("focus_exit");
			update();
		} break;
		case NOTIFICATION_THEME_CHANGED: {
			update();
		} break;
		case NOTIFICATION_MODAL_CLOSE: {
			emit_signal("modal_close");
		} break;
	}
}

// --- Focus ----------------------------------------------------------------

void Control::set_focus_mode(FocusMode p_focus_mode) {
	ERR_FAIL_INDEX((int)p_focus_mode, 3);
	// Focus is given up before the mode changes, so a control that can no longer take focus does
	// not remain its owner.
	if (is_inside_tree() && p_focus_mode == FOCUS_NONE && data.focus_mode != FOCUS_NONE && has_focus())
		release_focus();
	data.focus_mode = p_focus_mode;
}

Control::FocusMode Control::get_focus_mode() const {
	return data.focus_mode;
}

bool Control::has_focus() const {
	return is_inside_tree() && get_viewport()->_gui_control_has_focus(this);
}

void Control::grab_focus() {
	ERR_FAIL_COND(!is_inside_tree());
	// A control that takes no focus ignores the request silently, while a call from outside the
	// tree is reported as an error.
	if (data.focus_mode == FOCUS_NONE)
		return;
	get_viewport()->_gui_control_grab_focus(this);
}

void Control::release_focus() {
	ERR_FAIL_COND(!is_inside_tree());
	// Only the present owner may clear the focus; without this test any control could take it away
	// from another one.
	if (!has_focus())
		return;
	get_viewport()->_gui_remove_focus();
	update();
}

Control *Control::get_focus_owner() const {
	ERR_FAIL_COND_V(!is_inside_tree(), nullptr);
	return get_viewport()->_gui_get_focus_owner();
}

static bool _focus_walk_candidate(Node *p_node) {
	// A child that fails this test is skipped together with its subtree. That covers hidden
	// controls, top-level ones, which are windows of their own, and nodes that are not Controls,
	// even if there are controls below them.
	Control *c = Object::cast_to<Control>(p_node);
	return c && c->is_visible() && !c->is_set_as_toplevel();
}

// The parent control a focus walk may climb to (none at a window's top).
static Control *_focus_walk_parent(Control *p_from) {
	if (p_from->is_set_as_toplevel() || p_from->is_window())
		return nullptr;
	return p_from->get_parent_control();
}

// The window the walk wraps around in: the nearest control, from p_from
// up, registered as a root or a subwindow (else the topmost reachable).
static Control *_focus_walk_window(Control *p_from) {
	Control *c = p_from;
	while (true) {
		// The climb ends at the first control without a walkable parent, which may be p_from
		// itself.
		Control *p = _focus_walk_parent(c);
		if (!p)
			return c;
		c = p;
	}
}

// Next in depth-first pre-order after p_from's subtree, or null at the
// window's end.
static Control *_focus_next_after_subtree(Control *p_from) {
	// Tries the later siblings first, then those of the parent, and so on upward. If A holds B and
	// D, and B holds C, then starting from C finds no sibling of C, climbs to B and returns D.
	Control *c = p_from;
	while (true) {
		Control *parent = _focus_walk_parent(c);
		if (!parent)
			return nullptr;
		for (int i = c->get_position_in_parent() + 1; i < parent->get_child_count(); i++) {
			if (_focus_walk_candidate(parent->get_child(i)))
				return Object::cast_to<Control>(parent->get_child(i));
		}
		c = parent;
	}
}

// The last visible descendant, deepest first (p_from itself when it has none).
static Control *_focus_last_descendant(Control *p_from) {
	// Picks the last candidate child again and again until a control has none. If A holds B and C,
	// and C holds D and E, then starting from A gives E, the last control in pre-order.
	Control *c = p_from;
	while (true) {
		Control *last = nullptr;
		for (int i = c->get_child_count() - 1; i >= 0; i--) {
			if (_focus_walk_candidate(c->get_child(i))) {
				last = Object::cast_to<Control>(c->get_child(i));
				break;
			}
		}
		if (!last)
			return c;
		c = last;
	}
}

// The walks visit each control of the window once per lap; a start that
// the walk cannot reach (hidden, say) would loop forever, so two laps end it.
Control *Control::find_next_valid_focus() const {
	// Walks the window in depth-first pre-order: first child, else the next control after the
	// subtree, else back to the window's top. If window W holds A and C, and A holds B, the walk
	// from A visits B, C, W and then A again. The first control that accepts keyboard-style focus
	// and is visible ends it.
	Control *self = const_cast<Control *>(this);
	Control *from = self;
	int wraps = 0;
	while (true) {
		Control *next = nullptr;
		for (int i = 0; i < from->get_child_count(); i++) {
			if (_focus_walk_candidate(from->get_child(i))) {
				next = Object::cast_to<Control>(from->get_child(i));
				break;
			}
		}
		if (!next)
			next = _focus_next_after_subtree(from);
		if (!next) {
			next = _focus_walk_window(from);
			if (++wraps > 2)
				return nullptr;
		}
		// Back at the start, nothing else in the window qualified, so the control offers itself if
		// its mode allows. This test comes before the general one so that the lap ends here in
		// either case.
		if (next == self)
			return data.focus_mode == FOCUS_ALL ? self : nullptr;
		// Controls with FOCUS_NONE or FOCUS_CLICK are walked through but not returned, and their
		// children still get their turn.
		if (next->get_focus_mode() == FOCUS_ALL && next->is_visible_in_tree())
			return next;
		from = next;
	}
}

Control *Control::find_prev_valid_focus() const {
	// The reverse of the pre-order walk: the last descendant of the nearest earlier sibling, else
	// the parent, and at the window's top a wrap to its last descendant. If window W holds A and
	// C, and A holds B, the walk from C visits B, A and W, then wraps to C.
	Control *self = const_cast<Control *>(this);
	Control *from = self;
	int wraps = 0;
	while (true) {
		Control *prev = nullptr;
		Control *parent = _focus_walk_parent(from);
		if (!parent) {
			prev = _focus_last_descendant(from);
			if (++wraps > 2)
				return nullptr;
		} else {
			for (int i = from->get_position_in_parent() - 1; i >= 0; i--) {
				if (_focus_walk_candidate(parent->get_child(i))) {
					prev = Object::cast_to<Control>(parent->get_child(i));
					break;
				}
			}
			// In pre-order the control just before this one is the deepest last one of the
			// previous sibling's subtree, not that sibling itself. A parent comes directly before
			// its first child.
			prev = prev ? _focus_last_descendant(prev) : parent;
		}
		if (prev == self)
			return data.focus_mode == FOCUS_ALL ? self : nullptr;
		if (prev->get_focus_mode() == FOCUS_ALL && prev->is_visible_in_tree())
			return prev;
		from = prev;
	}
}

void Control::set_focus_neighbour(Margin p_margin, const NodePath &p_neighbour) {
	ERR_FAIL_INDEX((int)p_margin, 4);
	// The path is stored unresolved, so the target need not exist yet; it is looked up on each
	// neighbour request.
	data.focus_neighbour[p_margin] = p_neighbour;
}

NodePath Control::get_focus_neighbour(Margin p_margin) const {
	ERR_FAIL_INDEX_V((int)p_margin, 4, NodePath());
	return data.focus_neighbour[p_margin];
}

Control *Control::get_focus_neighbour_control(Margin p_margin) {
	ERR_FAIL_INDEX_V((int)p_margin, 4, nullptr);
	return _get_focus_neighbour(p_margin, 0);
}

// Finds the control that focus moves to on the given side. An explicit path wins over the
// geometric search. p_count is the number of paths followed so far and starts at 0 in
// get_focus_neighbour_control().
Control *Control::_get_focus_neighbour(Margin p_margin, int p_count) {
	if (p_count >= FOCUS_NEIGHBOUR_MAX_LINKS)
		return nullptr;
	if (!data.focus_neighbour[p_margin].is_empty()) {
		Control *c = nullptr;
		Node *n = get_node(data.focus_neighbour[p_margin]);
		if (n) {
			c = Object::cast_to<Control>(n);
			if (!c) {
				ERR_FAIL_V(__null);
			}
		} else {
			// A path that is set but leads to no node gives no neighbour at all; the geometric
			// search is not used as a substitute.
			return nullptr;
		}
		// An explicit neighbour may have FOCUS_CLICK, while the geometric search accepts FOCUS_ALL
		// only.
		bool valid = c->is_visible() && c->get_focus_mode() != FOCUS_NONE;
		if (valid)
			return c;
		// Continues from the unusable control in the same direction, as if it had been passed
		// through. If that control has no path for this side, the geometric search runs from its
		// position.
		return c->_get_focus_neighbour(p_margin, p_count + 1);
	}

	// Indexed by margin: left, top, right, bottom. The y axis points down, so top is (0, -1).
	static const Vector2 dirs[4] = { Vector2(-1, 0), Vector2(0, -1), Vector2(1, 0), Vector2(0, 1) };
	Vector2 dir = dirs[p_margin];

	Matrix32 xf = get_global_transform();
	// The corners go round the outline in order, so each one and the next form an edge. Global
	// coordinates make controls under different, even rotated or scaled, parents comparable.
	Point2 points[4];
	points[0] = xf.xform(Point2());
	points[1] = xf.xform(Point2(get_size().x, 0));
	points[2] = xf.xform(get_size());
	points[3] = xf.xform(Point2(0, get_size().y));

	// The farthest reach of this control along the direction. For a control from x = 10 to x = 60
	// it is 60 when moving right and -10 when moving left, so "beyond" is always a larger value.
	float maxd = -1e7;
	for (int i = 0; i < 4; i++) {
		float d = dir.dot(points[i]);
		if (d > maxd)
			maxd = d;
	}

	// The window this control lies in.
	Node *base = this;
	while (base) {
		Control *c = Object::cast_to<Control>(base);
		if (c && (c->data.SI || c->data.RI))
			break;
		base = base->get_parent();
	}
	if (!base)
		return nullptr;

	float dist = FOCUS_SEARCH_START_DIST;
	Control *result = nullptr;
	// The search starts at the window's control and so covers all of that window, not only the
	// siblings. Its result stays null if nothing lies in that direction.
	_window_find_focus_neighbour(dir, base, points, maxd, dist, &result);
	return result;
}

// Shortest distance between the segments a-b and c-d.
static float _segment_distance(const Vector2 &a, const Vector2 &b, const Vector2 &c, const Vector2 &d) {
	Vector2 out_a, out_b;
	// closest points between two segments, by clamping each end onto the other
	auto closest_on = [](const Vector2 &p, const Vector2 &s0, const Vector2 &s1) {
		Vector2 seg = s1 - s0;
		float len2 = seg.dot(seg);
		// A control of zero width or height has edges of zero length, for which the division below
		// has no answer. The single point is then the closest one.
		if (len2 == 0)
			return s0;
		// t is the projection of p as a fraction of the segment, and clamping sends points past an
		// end to that end. For p = (5, 3) and the segment (0, 0)-(4, 0), t is 1.25 and becomes 1,
		// so the closest point is (4, 0).
		float t = (p - s0).dot(seg) / len2;
		t = CLAMP(t, 0.0f, 1.0f);
		return s0 + seg * t;
	};
	// Intersecting segments are at distance 0.
	auto cross = [](const Vector2 &u, const Vector2 &v) { return u.x * v.y - u.y * v.x; };
	Vector2 r = b - a, s = d - c;
	float den = cross(r, s);
	// A zero here means that the segments are parallel or one has no length. Those cases go to the
	// end point distances below, which also give 0 for overlapping segments.
	if (den != 0) {
		// t and u tell where the two lines cross, as fractions of a-b and c-d; the segments
		// themselves meet only when both lie in 0 to 1. For (0, 0)-(4, 0) and (2, -1)-(2, 1), den
		// is 8 and both fractions are 0.5.
		float t = cross(c - a, s) / den;
		float u = cross(c - a, r) / den;
		if (t >= 0 && t <= 1 && u >= 0 && u <= 1)
			return 0;
	}
	// For segments that do not cross, the shortest distance always involves an end point of one of
	// them, so these four checks are enough.
	float best = a.distance_to(closest_on(a, c, d));
	best = MIN(best, b.distance_to(closest_on(b, c, d)));
	best = MIN(best, c.distance_to(closest_on(c, a, b)));
	best = MIN(best, d.distance_to(closest_on(d, a, b)));
	return best;
}

// Searches the subtree of p_at for the nearest control lying beyond this control in p_dir.
// p_points are this control's corners and p_min its farthest reach along the direction. The best
// distance and control are carried through the recursion by reference, so the caller has to set a
// starting distance and a null result.
void Control::_window_find_focus_neighbour(const Vector2 &p_dir, Node *p_at, const Point2 *p_points, float p_min, float &r_closest_dist, Control **r_closest) {
	if (Object::cast_to<Viewport>(p_at))
		return; // another viewport's controls are not ours to reach

	Control *c = Object::cast_to<Control>(p_at);
	if (c && c != this && c->get_focus_mode() == FOCUS_ALL && c->is_visible_in_tree()) {
		Point2 points[4];
		Matrix32 xf = c->get_global_transform();
		points[0] = xf.xform(Point2());
		points[1] = xf.xform(Point2(c->get_size().x, 0));
		points[2] = xf.xform(c->get_size());
		points[3] = xf.xform(Point2(0, c->get_size().y));

		// The candidate's smallest reach along the direction, which is the side facing this
		// control.
		float min = 1e7;
		for (int i = 0; i < 4; i++) {
			float d = p_dir.dot(points[i]);
			if (d < min)
				min = d;
		}

		// The candidate has to lie wholly beyond this control's far side. If that side is at x =
		// 60 and the move is to the right, a control starting at 60 is accepted thanks to the
		// small tolerance, and one starting at 50 is not.
		if (min > (p_min - CMP_EPSILON)) {
			// Each edge is compared with each edge of the other outline, so closeness is the gap
			// between the outlines and not between the centres. A wide control just below is
			// therefore nearer than a small one farther down.
			for (int i = 0; i < 4; i++) {
				Vector2 la = p_points[i];
				Vector2 lb = p_points[(i + 1) % 4];
				for (int j = 0; j < 4; j++) {
					Vector2 fa = points[j];
					Vector2 fb = points[(j + 1) % 4];
					float d = _segment_distance(la, lb, fa, fb);
					// Strictly less, so among equally near controls the one met first in tree
					// order wins.
					if (d < r_closest_dist) {
						r_closest_dist = d;
						*r_closest = c;
					}
				}
			}
		}
	}

	// The children are searched even when the control itself was not suitable, since a plain panel
	// that takes no focus can hold buttons that do.
	for (int i = 0; i < p_at->get_child_count(); i++) {
		Node *child = p_at->get_child(i);
		Control *childc = Object::cast_to<Control>(child);
		if (childc && childc->data.SI)
			continue; // a subwindow is a window of its own
		_window_find_focus_neighbour(p_dir, child, p_points, p_min, r_closest_dist, r_closest);
	}
}

// --- Input ----------------------------------------------------------------

void Control::accept_event() {
	if (is_inside_tree())
		get_viewport()->_gui_accept_event();
}

void Control::show_modal(bool p_exclusive) {
	ERR_FAIL_COND(!is_inside_tree());
	// Only a control registered as a subwindow can be modal, which happens when it enters a canvas
	// as top-level or under a top-level item.
	ERR_FAIL_COND(!data.SI);
	// Hiding a control that is already modal takes it off the modal stack through the visibility
	// notification. The check below then passes and the control can be pushed again on top.
	if (is_visible())
		hide();
	ERR_FAIL_COND(data.MI!=__null);
	show();
	raise();
	data.modal_exclusive = p_exclusive;
	get_viewport()->_gui_show_modal(this);
	data.modal_frame = OS::get_singleton() ? OS::get_singleton()->get_frames_drawn() : 0;
}

void Control::_modal_set_prev_focus_owner(ObjectID p_prev) {
	data.modal_prev_focus_owner = p_prev;
}

void Control::_modal_stack_remove() {
	ERR_FAIL_COND(!is_inside_tree());
	if (!data.MI)
		return;
	// The field is cleared before the viewport is called, so a nested call returns at the check
	// above and the entry is not removed twice.
	List<Control *>::Element *element = data.MI;
	data.MI = nullptr;
	get_viewport()->_gui_remove_from_modal_stack(element, data.modal_prev_focus_owner);
	data.modal_prev_focus_owner = 0;
}

void Control::set_ignore_mouse(bool p_ignore) {
	data.ignore_mouse = p_ignore;
}

bool Control::is_ignoring_mouse() const {
	return data.ignore_mouse;
}

void Control::set_stop_mouse(bool p_stop) {
	data.stop_mouse = p_stop;
}

bool Control::is_stopping_mouse() const {
	return data.stop_mouse;
}

void Control::grab_click_focus() {
	ERR_FAIL_COND(!is_inside_tree());
	get_viewport()->_gui_grab_click_focus(this);
}

void Control::force_drag(const Variant &p_data, Control *p_control) {
	ERR_FAIL_COND(!is_inside_tree());
	// Nil is what get_drag_data() returns when there is nothing to drag, so it cannot serve as a
	// payload.
	ERR_FAIL_COND(p_data.get_type()==Variant::NIL);
	get_viewport()->_gui_force_drag(this, p_data, p_control);
}

void Control::set_drag_preview(Control *p_control) {
	ERR_FAIL_COND(!is_inside_tree());
	get_viewport()->_gui_set_drag_preview(this, p_control);
}

void Control::_set_drag_preview_bind(Object *p_control) {
	ERR_FAIL_COND(!is_inside_tree());
	// An object that is not a Control reaches the viewport as null, just as a missing one does.
	get_viewport()->_gui_set_drag_preview(this, p_control ? Object::cast_to<Control>(p_control) : nullptr);
}

void Control::warp_mouse(const Point2 &p_to_pos) {
	ERR_FAIL_COND(!is_inside_tree());
	// The target is given in the control's own coordinates, so its transform and that of the
	// canvas are applied before the OS is asked to move the pointer.
	if (OS::get_singleton())
		OS::get_singleton()->warp_mouse_pos(get_global_transform_with_canvas().xform(p_to_pos));
}

// --- Theme ----------------------------------------------------------------

void Control::_propagate_theme_changed(CanvasItem *p_at, Control *p_owner) {
	// Sets the theme owner of a whole branch and notifies every control it reaches. Nodes that are
	// not canvas items end the descent.
	Control *c = Object::cast_to<Control>(p_at);
	// The starting control is exempt because set_theme() calls this on itself after storing its
	// theme, and would otherwise stop right here.
	if (c && c != this && c->data.theme.is_valid())
		return; // a control with a theme of its own keeps it for its subtree

	// The children go first, so by the time a control is notified its descendants already look up
	// items in the new owner and can answer with up-to-date sizes.
	for (int i = 0; i < p_at->get_child_count(); i++) {
		CanvasItem *child = Object::cast_to<CanvasItem>(p_at->get_child(i));
		if (child)
			_propagate_theme_changed(child, p_owner);
	}

	if (c) {
		c->data.theme_owner = p_owner;
		c->notification(NOTIFICATION_THEME_CHANGED);
		c->update();
	}
}

void Control::_theme_changed() {
	// The owner stays the same; the pass is repeated for its notifications, because the items
	// inside the theme have changed.
	_propagate_theme_changed(this, data.theme_owner);
}

void Control::set_theme(const Ref<Theme> &p_theme) {
	if (data.theme == p_theme)
		return;
	static const StaticStringName theme_changed_method("_theme_changed");
	// The old theme is disconnected while it is still held. Otherwise its later changes would go
	// on triggering passes here.
	if (data.theme.is_valid())
		data.theme->disconnect("changed", this, theme_changed_method);
	data.theme = p_theme;
	if (p_theme.is_valid()) {
		// The theme is stored before the control becomes its own owner, because the item lookups
		// use the owner's theme without testing it.
		_propagate_theme_changed(this, this);
		data.theme->connect("changed", this, theme_changed_method);
	} else {
		// Without a theme of its own the control returns to the owner its parent uses, or to none,
		// which leaves only the default theme. The owner has to move in this step, since this
		// control can no longer serve as one.
		Control *parent = Object::cast_to<Control>(get_parent());
		_propagate_theme_changed(this, parent ? parent->data.theme_owner : nullptr);
	}
}

Ref<Theme> Control::get_theme() const {
	return data.theme;
}

// Defines the method that adds an override for one kind of resource. An invalid reference erases
// the override instead, so these kinds need no remove method, unlike colors and constants, which
// have no invalid value. Only this control is notified, since overrides do not reach its children.
#define CONTROL_RESOURCE_OVERRIDE(m_kind, m_class, m_map)                                \
	void Control::add_##m_kind##_override(const StringName &p_name, const Ref<m_class> &p_value) { \
		if (p_value.is_valid())                                                            \
			data.m_map[p_name] = p_value;                                                  \
		else                                                                               \
			data.m_map.erase(p_name);                                                      \
		notification(NOTIFICATION_THEME_CHANGED);                                          \
		update();                                                                          \
	}

CONTROL_RESOURCE_OVERRIDE(icon, Texture, icon_override)
CONTROL_RESOURCE_OVERRIDE(shader, Resource, shader_override)
CONTROL_RESOURCE_OVERRIDE(style, StyleBox, style_override)
CONTROL_RESOURCE_OVERRIDE(font, Font, font_override)

void Control::add_color_override(const StringName &p_name, const Color &p_color) {
	data.color_override[p_name] = p_color;
	notification(NOTIFICATION_THEME_CHANGED);
	update();
}

void Control::add_constant_override(const StringName &p_name, int p_constant) {
	data.constant_override[p_name] = p_constant;
	notification(NOTIFICATION_THEME_CHANGED);
	update();
}

void Control::remove_color_override(const StringName &p_name) {
	data.color_override.erase(p_name);
	notification(NOTIFICATION_THEME_CHANGED);
	update();
}

void Control::remove_constant_override(const StringName &p_name) {
	data.constant_override.erase(p_name);
	notification(NOTIFICATION_THEME_CHANGED);
	update();
}

// The lookup order: own override (no type given), then the themes of the
// theme owners upward, then the default theme.
#define CONTROL_THEME_GET(m_ret, m_kind, m_theme_kind, m_map)                                        \
	m_ret Control::get_##m_kind(const StringName &p_name, const StringName &p_type) const {          \
		if (p_type == StringName()) {                                                                \
			const auto *v = data.m_map.getptr(p_name);                                               \
			if (v)                                                                                   \
				return *v;                                                                           \
		}                                                                                            \
		const StringName &type = p_type == StringName() ? get_type_name() : p_type;                  \
		Control *owner = data.theme_owner;                                                           \
		while (owner) {                                                                              \
			if (owner->data.theme->has_##m_theme_kind(p_name, type))                                 \
				return owner->data.theme->get_##m_theme_kind(p_name, type);                          \
			Control *parent = Object::cast_to<Control>(owner->get_parent());                         \
			owner = parent ? parent->data.theme_owner : nullptr;                                     \
		}                                                                                            \
		return Theme::get_default()->get_##m_theme_kind(p_name, type);                               \
	}                                                                                                \
	bool Control::has_##m_kind(const StringName &p_name, const StringName &p_type) const {           \
		if (p_type == StringName() && data.m_map.has(p_name))                                        \
			return true;                                                                             \
		const StringName &type = p_type == StringName() ? get_type_name() : p_type;                  \
		Control *owner = data.theme_owner;                                                           \
		while (owner) {                                                                              \
			if (owner->data.theme->has_##m_theme_kind(p_name, type))                                 \
				return true;                                                                         \
			Control *parent = Object::cast_to<Control>(owner->get_parent());                         \
			owner = parent ? parent->data.theme_owner : nullptr;                                     \
		}                                                                                            \
		return Theme::get_default()->has_##m_theme_kind(p_name, type);                               \
	}

// Each line expands to a getter and a matching has_ method. The search goes from the theme owner
// to the owner used by its parent and so on, so an inner theme that lacks an item leaves it to an
// outer one. It relies on every owner holding a valid theme, which set_theme() ensures by moving
// the ownership when a theme is cleared.
CONTROL_THEME_GET(Ref<Texture>, icon, icon, icon_override)
CONTROL_THEME_GET(Ref<Resource>, shader, shader, shader_override)
CONTROL_THEME_GET(Ref<StyleBox>, stylebox, stylebox, style_override)
CONTROL_THEME_GET(Ref<Font>, font, font, font_override)
CONTROL_THEME_GET(Color, color, color, color_override)
CONTROL_THEME_GET(int, constant, constant, constant_override)

bool Control::has_icon_override(const StringName &p_name) const {
	// This and the next five look only at the control's own overrides, whereas has_icon() and its
	// like go on to search the themes.
	return data.icon_override.has(p_name);
}
bool Control::has_shader_override(const StringName &p_name) const {
	return data.shader_override.has(p_name);
}
bool Control::has_stylebox_override(const StringName &p_name) const {
	return data.style_override.has(p_name);
}
bool Control::has_font_override(const StringName &p_name) const {
	return data.font_override.has(p_name);
}
bool Control::has_color_override(const StringName &p_name) const {
	return data.color_override.has(p_name);
}
bool Control::has_constant_override(const StringName &p_name) const {
	return data.constant_override.has(p_name);
}

// --- Properties -----------------------------------------------------------

bool Control::_set(const StringName &p_name, const Variant &p_value) {
	// Handles the property names that _get_property_list() produces: "margin/" with a side, and a
	// "custom_" kind with an item name. False tells the caller that the name was not handled here.
	String name = p_name;
	if (name.begins_with("margin/")) {
		String side = name.get_slicec('/', 1);
		// The numbers are the indices of the margin array, and -1 marks an unknown side.
		int m = side == "left" ? 0 : side == "top" ? 1 : side == "right" ? 2 : side == "bottom" ? 3 : -1;
		if (m < 0)
			return false;
		set_margin((Margin)m, p_value);
		return true;
	}
	if (!name.begins_with("custom_"))
		return false;
	String item = name.get_slicec('/', 1);
	// Exactly two parts are required: "custom_colors/font" passes, while "custom_colors" and
	// "custom_colors/a/b" are refused.
	if (item == "" || name.get_slice_count("/") != 2)
		return false;
	String kind = name.get_slicec('/', 0);
	// Nil removes an override. It is handled apart because a color or constant converted from nil
	// would be stored as an ordinary value.
	if (p_value.get_type() == Variant::NIL) {
		if (kind == "custom_icons")
			data.icon_override.erase(item);
		else if (kind == "custom_shaders")
			data.shader_override.erase(item);
		else if (kind == "custom_styles")
			data.style_override.erase(item);
		else if (kind == "custom_fonts")
			data.font_override.erase(item);
		else if (kind == "custom_colors")
			data.color_override.erase(item);
		else if (kind == "custom_constants")
			data.constant_override.erase(item);
		else
			return false;
		// Erasing from the maps directly announces nothing, so it is done once here. The add
		// methods used below announce their own change.
		notification(NOTIFICATION_THEME_CHANGED);
		update();
		return true;
	}
	if (kind == "custom_icons")
		add_icon_override(item, p_value);
	else if (kind == "custom_shaders")
		add_shader_override(item, p_value);
	else if (kind == "custom_styles")
		add_style_override(item, p_value);
	else if (kind == "custom_fonts")
		add_font_override(item, p_value);
	else if (kind == "custom_colors")
		add_color_override(item, p_value);
	else if (kind == "custom_constants")
		add_constant_override(item, p_value);
	else
		return false;
	return true;
}

bool Control::_get(const StringName &p_name, Variant &r_ret) const {
	String name = p_name;
	if (name.begins_with("margin/")) {
		String side = name.get_slicec('/', 1);
		int m = side == "left" ? 0 : side == "top" ? 1 : side == "right" ? 2 : side == "bottom" ? 3 : -1;
		if (m < 0)
			return false;
		r_ret = data.margin[m];
		return true;
	}
	if (!name.begins_with("custom_"))
		return false;
	String kind = name.get_slicec('/', 0);
	StringName item = name.get_slicec('/', 1);
	// An item without an override reads as nil but still counts as handled. This matches _set(),
	// where writing nil removes the override, so a value read here can be written back unchanged.
	if (kind == "custom_icons")
		r_ret = data.icon_override.has(item) ? Variant(data.icon_override[item]) : Variant();
	else if (kind == "custom_shaders")
		r_ret = data.shader_override.has(item) ? Variant(data.shader_override[item]) : Variant();
	else if (kind == "custom_styles")
		r_ret = data.style_override.has(item) ? Variant(data.style_override[item]) : Variant();
	else if (kind == "custom_fonts")
		r_ret = data.font_override.has(item) ? Variant(data.font_override[item]) : Variant();
	else if (kind == "custom_colors")
		r_ret = data.color_override.has(item) ? Variant(data.color_override[item]) : Variant();
	else if (kind == "custom_constants")
		r_ret = data.constant_override.has(item) ? Variant(data.constant_override[item]) : Variant();
	else
		return false;
	return true;
}

void Control::_get_property_list(List<PropertyInfo> *p_list) const {
	static const char *sides[4] = { "left", "top", "right", "bottom" };
	for (int i = 0; i < 4; i++) {
		// A ratio margin is a fraction of the parent's extent and needs a real number with fine
		// steps. The other anchors measure in pixels, so their margins are listed as integers.
		if (data.anchor[i] == ANCHOR_RATIO)
			p_list->push_back(PropertyInfo(Variant::REAL, String("margin/") + sides[i], PROPERTY_HINT_RANGE, "-4096,4096,0.001"));
		else
			p_list->push_back(PropertyInfo(Variant::INT, String("margin/") + sides[i], PROPERTY_HINT_RANGE, "-4096,4096"));
	}

	// One override property per item the default theme gives this class;
	// only the overrides that are set are stored.
	Ref<Theme> theme = Theme::get_default();
	StringName type = get_type_name();
	List<StringName> names;
	// One checkable property per theme item of the control's type, stored
	// when it has an override.
	auto add_items = [&](const auto &p_overrides, Variant::Type p_type, const char *p_prefix, PropertyHint p_hint, const char *p_hint_string) {
		for (List<StringName>::Element *E = names.front(); E; E = E->next()) {
			uint32_t usage = PROPERTY_USAGE_EDITOR | PROPERTY_USAGE_CHECKABLE;
			if (p_overrides.has(E->get()))
				usage |= PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_CHECKED;
			p_list->push_back(PropertyInfo(p_type, p_prefix + String(E->get()), p_hint, p_hint_string, usage));
		}
		// The list is shared by all kinds, so it is emptied to keep one kind's names from
		// appearing under the next prefix.
		names.clear();
	};
	// Each list call fills the names that the add_items() call after it uses up, so the two have
	// to stay paired and in this order.
	theme->get_icon_list(type, &names);
	add_items(data.icon_override, Variant::OBJECT, "custom_icons/", PROPERTY_HINT_RESOURCE_TYPE, "Texture");
	theme->get_shader_list(type, &names);
	add_items(data.shader_override, Variant::OBJECT, "custom_shaders/", PROPERTY_HINT_RESOURCE_TYPE, "CanvasItemShader,CanvasItemShaderGraph");
	theme->get_stylebox_list(type, &names);
	add_items(data.style_override, Variant::OBJECT, "custom_styles/", PROPERTY_HINT_RESOURCE_TYPE, "StyleBox");
	theme->get_font_list(type, &names);
	add_items(data.font_override, Variant::OBJECT, "custom_fonts/", PROPERTY_HINT_RESOURCE_TYPE, "Font");
	theme->get_color_list(type, &names);
	add_items(data.color_override, Variant::COLOR, "custom_colors/", PROPERTY_HINT_NONE, "");
	theme->get_constant_list(type, &names);
	add_items(data.constant_override, Variant::INT, "custom_constants/", PROPERTY_HINT_RANGE, "-16384,16384");
}

void Control::_bind_methods() {
	// These three are internal but have to be bound, because they are reached by name: two as
	// signal targets and _update_minimum_size through the message queue.
	ObjectTypeDB::bind_method(_MD("_size_changed"), &Control::_size_changed);
	ObjectTypeDB::bind_method(_MD("_update_minimum_size"), &Control::_update_minimum_size);
	ObjectTypeDB::bind_method(_MD("_theme_changed"), &Control::_theme_changed);

	ObjectTypeDB::bind_method(_MD("accept_event"), &Control::accept_event);
	ObjectTypeDB::bind_method(_MD("get_minimum_size"), &Control::get_minimum_size);
	ObjectTypeDB::bind_method(_MD("get_combined_minimum_size"), &Control::get_combined_minimum_size);
	ObjectTypeDB::bind_method(_MD("set_anchor", "margin", "anchor_mode", "keep_margin"), &Control::_set_anchor_bind, DEFVAL(false));
	// A separate binding without the keep flag, since an indexed property setter receives just the
	// index and the value.
	ObjectTypeDB::bind_method(_MD("_set_anchor", "margin", "anchor_mode"), &Control::_set_anchor);
	ObjectTypeDB::bind_method(_MD("get_anchor", "margin"), &Control::get_anchor);
	ObjectTypeDB::bind_method(_MD("set_margin", "margin", "offset"), &Control::set_margin);
	ObjectTypeDB::bind_method(_MD("set_anchor_and_margin", "margin", "anchor_mode", "offset"), &Control::_set_anchor_and_margin_bind);
	ObjectTypeDB::bind_method(_MD("set_begin", "pos"), &Control::set_begin);
	ObjectTypeDB::bind_method(_MD("set_end", "pos"), &Control::set_end);
	ObjectTypeDB::bind_method(_MD("set_pos", "pos"), &Control::_set_pos);
	ObjectTypeDB::bind_method(_MD("set_size", "size"), &Control::_set_size);
	ObjectTypeDB::bind_method(_MD("set_custom_minimum_size", "size"), &Control::set_custom_minimum_size);
	ObjectTypeDB::bind_method(_MD("set_global_pos", "pos"), &Control::_set_global_pos);
	ObjectTypeDB::bind_method(_MD("set_rotation", "radians"), &Control::set_rotation);
	ObjectTypeDB::bind_method(_MD("set_rotation_deg", "degrees"), &Control::_set_rotation_deg);
	ObjectTypeDB::bind_method(_MD("set_scale", "scale"), &Control::set_scale);
	ObjectTypeDB::bind_method(_MD("get_margin", "margin"), &Control::get_margin);
	ObjectTypeDB::bind_method(_MD("get_begin"), &Control::get_begin);
	ObjectTypeDB::bind_method(_MD("get_end"), &Control::get_end);
	ObjectTypeDB::bind_method(_MD("get_pos"), &Control::get_pos);
	ObjectTypeDB::bind_method(_MD("get_size"), &Control::get_size);
	ObjectTypeDB::bind_method(_MD("get_rotation"), &Control::get_rotation);
	ObjectTypeDB::bind_method(_MD("get_rotation_deg"), &Control::get_rotation_deg);
	ObjectTypeDB::bind_method(_MD("get_scale"), &Control::get_scale);
	ObjectTypeDB::bind_method(_MD("get_custom_minimum_size"), &Control::get_custom_minimum_size);
	ObjectTypeDB::bind_method(_MD("get_parent_area_size"), &Control::get_parent_area_size);
	ObjectTypeDB::bind_method(_MD("get_global_pos"), &Control::get_global_pos);
	ObjectTypeDB::bind_method(_MD("get_rect"), &Control::get_rect);
	ObjectTypeDB::bind_method(_MD("get_global_rect"), &Control::get_global_rect);
	ObjectTypeDB::bind_method(_MD("set_area_as_parent_rect", "margin"), &Control::set_area_as_parent_rect, DEFVAL(0));
	ObjectTypeDB::bind_method(_MD("show_modal", "exclusive"), &Control::show_modal, DEFVAL(false));
	ObjectTypeDB::bind_method(_MD("set_focus_mode", "mode"), &Control::set_focus_mode);
	ObjectTypeDB::bind_method(_MD("get_focus_mode"), &Control::get_focus_mode);
	ObjectTypeDB::bind_method(_MD("has_focus"), &Control::has_focus);
	ObjectTypeDB::bind_method(_MD("grab_focus"), &Control::grab_focus);
	ObjectTypeDB::bind_method(_MD("release_focus"), &Control::release_focus);
	ObjectTypeDB::bind_method(_MD("get_focus_owner:Control"), &Control::_get_focus_owner_bind);
	ObjectTypeDB::bind_method(_MD("find_next_valid_focus:Control"), &Control::_find_next_valid_focus_bind);
	ObjectTypeDB::bind_method(_MD("find_prev_valid_focus:Control"), &Control::_find_prev_valid_focus_bind);

	ObjectTypeDB::bind_method(_MD("set_h_size_flags", "flags"), &Control::_set_h_size_flags_bind);
	ObjectTypeDB::bind_method(_MD("get_h_size_flags"), &Control::get_h_size_flags);
	ObjectTypeDB::bind_method(_MD("set_stretch_ratio", "ratio"), &Control::set_stretch_ratio);
	ObjectTypeDB::bind_method(_MD("get_stretch_ratio"), &Control::get_stretch_ratio);
	ObjectTypeDB::bind_method(_MD("set_v_size_flags", "flags"), &Control::_set_v_size_flags_bind);
	ObjectTypeDB::bind_method(_MD("get_v_size_flags"), &Control::get_v_size_flags);

	ObjectTypeDB::bind_method(_MD("set_theme", "theme:Theme"), &Control::set_theme);
	ObjectTypeDB::bind_method(_MD("get_theme:Theme"), &Control::get_theme);

	ObjectTypeDB::bind_method(_MD("add_icon_override", "name", "texture:Texture"), &Control::add_icon_override);
	ObjectTypeDB::bind_method(_MD("add_shader_override", "name", "shader"), &Control::_add_shader_override_bind);
	ObjectTypeDB::bind_method(_MD("add_style_override", "name", "stylebox:StyleBox"), &Control::add_style_override);
	ObjectTypeDB::bind_method(_MD("add_font_override", "name", "font:Font"), &Control::add_font_override);
	ObjectTypeDB::bind_method(_MD("add_color_override", "name", "color"), &Control::add_color_override);
	ObjectTypeDB::bind_method(_MD("add_constant_override", "name", "constant"), &Control::add_constant_override);

	ObjectTypeDB::bind_method(_MD("get_icon:Texture", "name", "type"), &Control::_get_icon_bind, DEFVAL(""));
	ObjectTypeDB::bind_method(_MD("get_shader", "name", "type"), &Control::_get_shader_bind, DEFVAL(""));
	ObjectTypeDB::bind_method(_MD("get_stylebox:StyleBox", "name", "type"), &Control::_get_stylebox_bind, DEFVAL(""));
	ObjectTypeDB::bind_method(_MD("get_font:Font", "name", "type"), &Control::_get_font_bind, DEFVAL(""));
	ObjectTypeDB::bind_method(_MD("get_color", "name", "type"), &Control::_get_color_bind, DEFVAL(""));
	ObjectTypeDB::bind_method(_MD("get_constant", "name", "type"), &Control::_get_constant_bind, DEFVAL(""));

	ObjectTypeDB::bind_method(_MD("has_icon_override", "name"), &Control::has_icon_override);
	ObjectTypeDB::bind_method(_MD("has_shader_override", "name"), &Control::has_shader_override);
	ObjectTypeDB::bind_method(_MD("has_stylebox_override", "name"), &Control::has_stylebox_override);
	ObjectTypeDB::bind_method(_MD("has_font_override", "name"), &Control::has_font_override);
	ObjectTypeDB::bind_method(_MD("has_color_override", "name"), &Control::has_color_override);
	ObjectTypeDB::bind_method(_MD("has_constant_override", "name"), &Control::has_constant_override);

	ObjectTypeDB::bind_method(_MD("has_icon", "name", "type"), &Control::has_icon, DEFVAL(""));
	ObjectTypeDB::bind_method(_MD("has_shader", "name", "type"), &Control::has_shader, DEFVAL(""));
	ObjectTypeDB::bind_method(_MD("has_stylebox", "name", "type"), &Control::has_stylebox, DEFVAL(""));
	ObjectTypeDB::bind_method(_MD("has_font", "name", "type"), &Control::has_font, DEFVAL(""));
	ObjectTypeDB::bind_method(_MD("has_color", "name", "type"), &Control::has_color, DEFVAL(""));
	ObjectTypeDB::bind_method(_MD("has_constant", "name", "type"), &Control::has_constant, DEFVAL(""));

	ObjectTypeDB::bind_method(_MD("get_parent_control:Control"), &Control::get_parent_control);

	ObjectTypeDB::bind_method(_MD("set_tooltip", "tooltip"), &Control::_set_tooltip_bind);
	ObjectTypeDB::bind_method(_MD("get_tooltip", "atpos"), &Control::get_tooltip, DEFVAL(Point2()));
	// The "hint/tooltip" property reads through this binding, as a property getter takes no
	// position.
	ObjectTypeDB::bind_method(_MD("_get_tooltip"), &Control::_get_tooltip_bind);
	ObjectTypeDB::bind_method(_MD("set_default_cursor_shape", "shape"), &Control::set_default_cursor_shape);
	ObjectTypeDB::bind_method(_MD("get_default_cursor_shape"), &Control::get_default_cursor_shape);
	ObjectTypeDB::bind_method(_MD("get_cursor_shape", "pos"), &Control::_get_cursor_shape_bind, DEFVAL(Point2()));

	ObjectTypeDB::bind_method(_MD("set_focus_neighbour", "margin", "neighbour"), &Control::_set_focus_neighbour_bind);
	ObjectTypeDB::bind_method(_MD("get_focus_neighbour", "margin"), &Control::get_focus_neighbour);

	ObjectTypeDB::bind_method(_MD("set_ignore_mouse", "ignore"), &Control::set_ignore_mouse);
	ObjectTypeDB::bind_method(_MD("is_ignoring_mouse"), &Control::is_ignoring_mouse);
	ObjectTypeDB::bind_method(_MD("force_drag", "data", "preview"), &Control::force_drag);
	ObjectTypeDB::bind_method(_MD("set_stop_mouse", "stop"), &Control::set_stop_mouse);
	ObjectTypeDB::bind_method(_MD("is_stopping_mouse"), &Control::is_stopping_mouse);
	ObjectTypeDB::bind_method(_MD("grab_click_focus"), &Control::_grab_click_focus_bind);
	ObjectTypeDB::bind_method(_MD("set_drag_forwarding", "target:Control"), &Control::_set_drag_forwarding_bind);
	ObjectTypeDB::bind_method(_MD("set_drag_preview", "control:Control"), &Control::_set_drag_preview_bind);
	ObjectTypeDB::bind_method(_MD("warp_mouse", "to_pos"), &Control::warp_mouse);
	ObjectTypeDB::bind_method(_MD("minimum_size_changed"), &Control::minimum_size_changed);
	ObjectTypeDB::bind_method(_MD("set_block_minimum_size_adjust", "block"), &Control::set_block_minimum_size_adjust);
	ObjectTypeDB::bind_method(_MD("is_minimum_size_adjust_blocked"), &Control::is_minimum_size_adjust_blocked);
	ObjectTypeDB::bind_method(_MD("set_disable_visibility_clip", "disable"), &Control::set_disable_visibility_clip);
	ObjectTypeDB::bind_method(_MD("is_visibility_clip_disabled"), &Control::is_visibility_clip_disabled);
	ObjectTypeDB::bind_method(_MD("_get_rect_pos"), &Control::_get_rect_pos);
	ObjectTypeDB::bind_method(_MD("_get_rect_size"), &Control::_get_rect_size);

	ObjectTypeDB::add_virtual_method(get_type_static(), MethodInfo("_input_event", PropertyInfo(Variant::INPUT_EVENT, "event")));
	// Describes methods that a script may define. The control looks for them by these names, so a
	// name changed here has to change in the method that makes the call as well.
	ObjectTypeDB::add_virtual_method(get_type_static(), MethodInfo(Variant::VECTOR2, "get_minimum_size"));
	ObjectTypeDB::add_virtual_method(get_type_static(), MethodInfo(Variant::OBJECT, "get_drag_data", PropertyInfo(Variant::VECTOR2, "pos")));
	ObjectTypeDB::add_virtual_method(get_type_static(), MethodInfo(Variant::BOOL, "can_drop_data", PropertyInfo(Variant::VECTOR2, "pos"), PropertyInfo(Variant::NIL, "data")));
	ObjectTypeDB::add_virtual_method(get_type_static(), MethodInfo("drop_data", PropertyInfo(Variant::VECTOR2, "pos"), PropertyInfo(Variant::NIL, "data")));
	ObjectTypeDB::add_virtual_method(get_type_static(), MethodInfo(Variant::BOOL, "has_point", PropertyInfo(Variant::VECTOR2, "point")));

	// One setter and getter serve all four sides, with the last argument passed as the margin
	// index. The names in the hint stand for 0, 1, 2 and 3, so their order has to follow
	// AnchorType.
	ADD_PROPERTYI(PropertyInfo(Variant::INT, "anchor/left", PROPERTY_HINT_ENUM, "Begin,End,Ratio,Center"), "_set_anchor", "get_anchor", MARGIN_LEFT);
	ADD_PROPERTYI(PropertyInfo(Variant::INT, "anchor/top", PROPERTY_HINT_ENUM, "Begin,End,Ratio,Center"), "_set_anchor", "get_anchor", MARGIN_TOP);
	ADD_PROPERTYI(PropertyInfo(Variant::INT, "anchor/right", PROPERTY_HINT_ENUM, "Begin,End,Ratio,Center"), "_set_anchor", "get_anchor", MARGIN_RIGHT);
	ADD_PROPERTYI(PropertyInfo(Variant::INT, "anchor/bottom", PROPERTY_HINT_ENUM, "Begin,End,Ratio,Center"), "_set_anchor", "get_anchor", MARGIN_BOTTOM);

	// Shown in the editor but not stored: position and size are derived, and the margins and
	// anchors are what gets saved. Editing them rewrites the margins.
	ADD_PROPERTY(PropertyInfo(Variant::VECTOR2, "rect/pos", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR), "set_pos", "_get_rect_pos");
	ADD_PROPERTY(PropertyInfo(Variant::VECTOR2, "rect/size", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR), "set_size", "_get_rect_size");
	ADD_PROPERTYNZ(PropertyInfo(Variant::VECTOR2, "rect/min_size"), "set_custom_minimum_size", "get_custom_minimum_size");
	// Edited in degrees, while the control keeps the angle in radians; the two methods named here
	// convert.
	ADD_PROPERTYNZ(PropertyInfo(Variant::REAL, "rect/rotation", PROPERTY_HINT_RANGE, "-1080,1080,0.01"), "set_rotation_deg", "get_rotation_deg");
	ADD_PROPERTYNO(PropertyInfo(Variant::VECTOR2, "rect/scale"), "set_scale", "get_scale");
	ADD_PROPERTYNZ(PropertyInfo(Variant::STRING, "hint/tooltip", PROPERTY_HINT_MULTILINE_TEXT), "set_tooltip", "_get_tooltip");
	ADD_PROPERTYI(PropertyInfo(Variant::NODE_PATH, "focus_neighbour/left"), "set_focus_neighbour", "get_focus_neighbour", MARGIN_LEFT);
	ADD_PROPERTYI(PropertyInfo(Variant::NODE_PATH, "focus_neighbour/top"), "set_focus_neighbour", "get_focus_neighbour", MARGIN_TOP);
	ADD_PROPERTYI(PropertyInfo(Variant::NODE_PATH, "focus_neighbour/right"), "set_focus_neighbour", "get_focus_neighbour", MARGIN_RIGHT);
	ADD_PROPERTYI(PropertyInfo(Variant::NODE_PATH, "focus_neighbour/bottom"), "set_focus_neighbour", "get_focus_neighbour", MARGIN_BOTTOM);
	ADD_PROPERTYNZ(PropertyInfo(Variant::INT, "focus/mode", PROPERTY_HINT_ENUM, "None,Click,All"), "set_focus_mode", "get_focus_mode");
	ADD_PROPERTYNZ(PropertyInfo(Variant::BOOL, "focus/ignore_mouse"), "set_ignore_mouse", "is_ignoring_mouse");
	ADD_PROPERTYNO(PropertyInfo(Variant::BOOL, "focus/stop_mouse"), "set_stop_mouse", "is_stopping_mouse");
	ADD_PROPERTYNZ(PropertyInfo(Variant::INT, "mouse/default_cursor_shape", PROPERTY_HINT_ENUM, "Arrow,Ibeam,Pointing hand,Cross,Wait,Busy,Drag,Can drop,Forbidden,Vertical size,Horizontal size,Secondary diagonal size,Main diagonal size,Move,Vertical split,Horizontal split,Help"), "set_default_cursor_shape", "get_default_cursor_shape");
	// A flags hint names the bits from the lowest upward, so this order has to agree with the
	// values of SIZE_EXPAND and SIZE_FILL.
	ADD_PROPERTY(PropertyInfo(Variant::INT, "size_flags/horizontal", PROPERTY_HINT_FLAGS, "Expand,Fill"), "set_h_size_flags", "get_h_size_flags");
	ADD_PROPERTY(PropertyInfo(Variant::INT, "size_flags/vertical", PROPERTY_HINT_FLAGS, "Expand,Fill"), "set_v_size_flags", "get_v_size_flags");
	ADD_PROPERTYNO(PropertyInfo(Variant::REAL, "size_flags/stretch_ratio", PROPERTY_HINT_RANGE, "1,128,0.01"), "set_stretch_ratio", "get_stretch_ratio");
	ADD_PROPERTYNZ(PropertyInfo(Variant::OBJECT, "theme/theme", PROPERTY_HINT_RESOURCE_TYPE, "Theme"), "set_theme", "get_theme");
	ADD_PROPERTYNZ(PropertyInfo(Variant::BOOL, "visibility/disable_clip"), "set_disable_visibility_clip", "is_visibility_clip_disabled");

	BIND_CONSTANT(ANCHOR_BEGIN);
	BIND_CONSTANT(ANCHOR_END);
	BIND_CONSTANT(ANCHOR_RATIO);
	BIND_CONSTANT(ANCHOR_CENTER);
	BIND_CONSTANT(FOCUS_NONE);
	BIND_CONSTANT(FOCUS_CLICK);
	BIND_CONSTANT(FOCUS_ALL);
	BIND_CONSTANT(NOTIFICATION_RESIZED);
	BIND_CONSTANT(NOTIFICATION_MOUSE_ENTER);
	BIND_CONSTANT(NOTIFICATION_MOUSE_EXIT);
	BIND_CONSTANT(NOTIFICATION_FOCUS_ENTER);
	BIND_CONSTANT(NOTIFICATION_FOCUS_EXIT);
	BIND_CONSTANT(NOTIFICATION_THEME_CHANGED);
	BIND_CONSTANT(NOTIFICATION_MODAL_CLOSE);
	BIND_CONSTANT(CURSOR_ARROW);
	BIND_CONSTANT(CURSOR_IBEAM);
	BIND_CONSTANT(CURSOR_POINTING_HAND);
	BIND_CONSTANT(CURSOR_CROSS);
	BIND_CONSTANT(CURSOR_WAIT);
	BIND_CONSTANT(CURSOR_BUSY);
	BIND_CONSTANT(CURSOR_DRAG);
	BIND_CONSTANT(CURSOR_CAN_DROP);
	BIND_CONSTANT(CURSOR_FORBIDDEN);
	BIND_CONSTANT(CURSOR_VSIZE);
	BIND_CONSTANT(CURSOR_HSIZE);
	BIND_CONSTANT(CURSOR_BDIAGSIZE);
	BIND_CONSTANT(CURSOR_FDIAGSIZE);
	BIND_CONSTANT(CURSOR_MOVE);
	BIND_CONSTANT(CURSOR_VSPLIT);
	BIND_CONSTANT(CURSOR_HSPLIT);
	BIND_CONSTANT(CURSOR_HELP);
	BIND_CONSTANT(SIZE_EXPAND);
	BIND_CONSTANT(SIZE_FILL);
	BIND_CONSTANT(SIZE_EXPAND_FILL);

	ADD_SIGNAL(MethodInfo("resized"));
	ADD_SIGNAL(MethodInfo("input_event", PropertyInfo(Variant::INPUT_EVENT, "ev")));
	ADD_SIGNAL(MethodInfo("mouse_enter"));
	ADD_SIGNAL(MethodInfo("mouse_exit"));
	ADD_SIGNAL(MethodInfo("focus_enter"));
	ADD_SIGNAL(MethodInfo("focus_exit"));
	// Container connects to this signal and the next on each child control, so its layout depends
	// on these names.
	ADD_SIGNAL(MethodInfo("size_flags_changed"));
	ADD_SIGNAL(MethodInfo("minimum_size_changed"));
	ADD_SIGNAL(MethodInfo("modal_close"));
}

Control::Control() {
	// Begin anchors with zero margins describe an empty rectangle at the parent's origin, which
	// _size_changed() raises to the minimum size once the control is in the tree.
	for (int i = 0; i < 4; i++) {
		data.anchor[i] = ANCHOR_BEGIN;
		data.margin[i] = 0;
	}
}

Control::~Control() {}
