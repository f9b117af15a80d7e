/*
 * Scrolls background layers at different rates as the camera moves. A camera transform arrives in
 * _camera_moved and becomes a zoom and a scroll offset; _update_scroll limits the offset and hands
 * it to the child layers, which turn it into positions of their own. When a layer's setting
 * changes, it makes the background set its present offset again, which repeats that path for all
 * its layers. Scrolling is applied only inside the tree, so values set earlier are just stored
 * until then.
 */
#include "scene/2d/parallax_background.h"

#include "core/math/math_funcs.h"
#include "core/object_type_db.h"
#include "scene/main/viewport.h"
#include "servers/visual_server.h"

// --- ParallaxBackground ---------------------------------------------------

void ParallaxBackground::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			// The name is kept in a field because leaving the tree must remove the node from the
			// very group it joined. Calls made on that group can reach _camera_moved, which is
			// bound by name below.
			group_name = String(get_viewport()->get_camera_group()) + "_moved";
			add_to_group(group_name);
			// Setters called before this point could not scroll anything, so their values are
			// applied now.
			_update_scroll();
		} break;
		case NOTIFICATION_EXIT_TREE: {
			remove_from_group(group_name);
		} break;
	}
}

void ParallaxBackground::_camera_moved(const Matrix32 &p_transform) {
	// The zoom is read from the x axis alone and used for both axes. Zero is replaced by 1 because
	// the scale is a divisor here and in _update_scroll.
	scale = p_transform.get_scale().x;
	if (scale == 0)
		scale = 1;
	// Dividing turns screen pixels into world units: an origin of (-200, 0) at zoom 2 is an offset
	// of (-100, 0).
	set_scroll_offset(p_transform.get_origin() / scale);
}

void ParallaxBackground::_update_scroll() {
	if (!is_inside_tree())
		return;
	Vector2 ofs = base_offset + offset * base_scale;
	// The visible size in world units: 800 pixels at zoom 2 show 400 units.
	Size2 vps = get_viewport()->get_visible_rect().size / scale;
	// ofs is the world's shift on the screen: -ofs is the left/top edge.
	if (limit_begin.x < limit_end.x) {
		// Limits act on an axis only when begin is less than end. With limits 0 and 1000 and a
		// view of 400, the offset stays between -600 and 0. The end limit is applied last and so
		// wins when the view is wider than the limits: with 0 and 300 the offset becomes 100.
		ofs.x = MIN(ofs.x, -limit_begin.x);
		ofs.x = MAX(ofs.x, vps.x - limit_end.x);
	}
	if (limit_begin.y < limit_end.y) {
		ofs.y = MIN(ofs.y, -limit_begin.y);
		ofs.y = MAX(ofs.y, vps.y - limit_end.y);
	}
	// Saved before the zoom adjustment below, so it stays in world units.
	screen_offset = ofs;
	// With the zoom ignored, the background stays at scale 1 and the offset is multiplied instead.
	// An offset of -100 at zoom 2 moves a layer with motion scale 1 by 200 pixels either way, but
	// its picture keeps its size.
	float s = ignore_camera_zoom ? 1.0f : scale;
	if (ignore_camera_zoom)
		ofs = ofs * scale;
	set_scale(Vector2(s, s));
	for (int i = 0; i < get_child_count(); i++) {
		// Direct children that are not parallax layers are passed over and get no scroll position.
		ParallaxLayer *l = Object::cast_to<ParallaxLayer>(get_child(i));
		if (l)
			l->set_base_offset_and_scale(ofs, s);
	}
}

void ParallaxBackground::set_scroll_offset(const Point2 &p_offset) {
	// The value is stored unlimited, since _update_scroll limits a local copy. Setting the same
	// value again is how the layers ask for a fresh update.
	offset = p_offset;
	_update_scroll();
}

void ParallaxBackground::set_scroll_base_offset(const Point2 &p_offset) {
	base_offset = p_offset;
	_update_scroll();
}

void ParallaxBackground::set_scroll_base_scale(const Point2 &p_scale) {
	base_scale = p_scale;
	_update_scroll();
}

void ParallaxBackground::set_limit_begin(const Point2 &p_limit) {
	// The two limits are set one after the other; while begin is not below end on an axis, that
	// axis scrolls freely.
	limit_begin = p_limit;
	_update_scroll();
}

void ParallaxBackground::set_limit_end(const Point2 &p_limit) {
	limit_end = p_limit;
	_update_scroll();
}

void ParallaxBackground::set_ignore_camera_zoom(bool p_ignore) {
	ignore_camera_zoom = p_ignore;
	_update_scroll();
}

void ParallaxBackground::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("_camera_moved", "transform"), &ParallaxBackground::_camera_moved);
	ObjectTypeDB::bind_method(_MD("set_scroll_offset", "offset"), &ParallaxBackground::set_scroll_offset);
	ObjectTypeDB::bind_method(_MD("get_scroll_offset"), &ParallaxBackground::get_scroll_offset);
	ObjectTypeDB::bind_method(_MD("set_scroll_base_offset", "offset"), &ParallaxBackground::set_scroll_base_offset);
	ObjectTypeDB::bind_method(_MD("get_scroll_base_offset"), &ParallaxBackground::get_scroll_base_offset);
	ObjectTypeDB::bind_method(_MD("set_scroll_base_scale", "scale"), &ParallaxBackground::set_scroll_base_scale);
	ObjectTypeDB::bind_method(_MD("get_scroll_base_scale"), &ParallaxBackground::get_scroll_base_scale);
	ObjectTypeDB::bind_method(_MD("set_limit_begin", "offset"), &ParallaxBackground::set_limit_begin);
	ObjectTypeDB::bind_method(_MD("get_limit_begin"), &ParallaxBackground::get_limit_begin);
	ObjectTypeDB::bind_method(_MD("set_limit_end", "offset"), &ParallaxBackground::set_limit_end);
	ObjectTypeDB::bind_method(_MD("get_limit_end"), &ParallaxBackground::get_limit_end);
	ObjectTypeDB::bind_method(_MD("set_ignore_camera_zoom", "ignore"), &ParallaxBackground::set_ignore_camera_zoom);
	ObjectTypeDB::bind_method(_MD("is_ignore_camera_zoom"), &ParallaxBackground::is_ignore_camera_zoom);

	ADD_PROPERTY(PropertyInfo(Variant::VECTOR2, "scroll_offset"), "set_scroll_offset", "get_scroll_offset");
	ADD_PROPERTY(PropertyInfo(Variant::VECTOR2, "scroll_base_offset"), "set_scroll_base_offset", "get_scroll_base_offset");
	ADD_PROPERTY(PropertyInfo(Variant::VECTOR2, "scroll_base_scale"), "set_scroll_base_scale", "get_scroll_base_scale");
	ADD_PROPERTY(PropertyInfo(Variant::VECTOR2, "scroll_limit_begin"), "set_limit_begin", "get_limit_begin");
	ADD_PROPERTY(PropertyInfo(Variant::VECTOR2, "scroll_limit_end"), "set_limit_end", "get_limit_end");
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "scroll_ignore_camera_zoom"), "set_ignore_camera_zoom", "is_ignore_camera_zoom");
}

ParallaxBackground::ParallaxBackground() {
	// A negative layer puts the background behind canvases on layer 0.
	set_layer(-100);
}

// --- ParallaxLayer --------------------------------------------------------

void ParallaxLayer::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			// Scrolling overwrites the node's position, so the given one is remembered. Each
			// update starts from it and not from the current position, otherwise the scroll would
			// add up. A position set from elsewhere while in the tree is replaced at the next
			// update.
			orig_offset = get_position();
			_update_mirroring();
		} break;
		case NOTIFICATION_EXIT_TREE: {
			// Leave the position it was given.
			set_position(orig_offset);
		} break;
	}
}

void ParallaxLayer::_update_mirroring() {
	if (!is_inside_tree())
		return;
	// Mirroring is registered for this item on the background's canvas, so it needs a
	// ParallaxBackground as direct parent. Zero is sent too, which lets the setter turn mirroring
	// off again.
	ParallaxBackground *pb = Object::cast_to<ParallaxBackground>(get_parent());
	if (pb && VisualServer::get_singleton())
		VisualServer::get_singleton()->canvas_set_item_mirroring(pb->get_canvas(), get_canvas_item(), mirroring);
}

void ParallaxLayer::set_base_offset_and_scale(const Point2 &p_offset, float p_scale) {
	VX_UNUSED(p_scale);
	if (!is_inside_tree())
		return;
	// A motion scale below 1 makes the layer lag and look farther away: an offset of -100 at 0.5
	// moves it by -50.
	Point2 pos = orig_offset + Point2(p_offset.x * motion_scale.x, p_offset.y * motion_scale.y) + motion_offset;
	// Shifts the position by whole periods into the range from -mirroring up to 0, so a copy
	// starts at or before the left edge and the picture looks unchanged. With a period of 512, 700
	// becomes -324 and -600 becomes -88.
	if (mirroring.x > 0)
		pos.x = (float)Math::fposmod(pos.x, mirroring.x) - mirroring.x;
	if (mirroring.y > 0)
		pos.y = (float)Math::fposmod(pos.y, mirroring.y) - mirroring.y;
	set_position(pos);
}

void ParallaxLayer::set_motion_scale(const Point2 &p_scale) {
	motion_scale = p_scale;
	// The position depends on the background's limited offset, which the layer does not keep, so
	// the background has to send it again.
	if (ParallaxBackground *pb = Object::cast_to<ParallaxBackground>(get_parent()))
		pb->set_scroll_offset(pb->get_scroll_offset());
}

void ParallaxLayer::set_motion_offset(const Point2 &p_offset) {
	motion_offset = p_offset;
	if (ParallaxBackground *pb = Object::cast_to<ParallaxBackground>(get_parent()))
		pb->set_scroll_offset(pb->get_scroll_offset());
}

void ParallaxLayer::set_mirroring(const Size2 &p_mirroring) {
	// Negative periods become 0, which means no repetition on that axis: (-5, 300) is stored as
	// (0, 300).
	mirroring = Size2(MAX(p_mirroring.x, 0.0f), MAX(p_mirroring.y, 0.0f));
	// The server learns the new period first, then the position is wrapped with it, so that both
	// use the same value.
	_update_mirroring();
	if (ParallaxBackground *pb = Object::cast_to<ParallaxBackground>(get_parent()))
		pb->set_scroll_offset(pb->get_scroll_offset());
}

void ParallaxLayer::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_motion_scale", "scale"), &ParallaxLayer::set_motion_scale);
	ObjectTypeDB::bind_method(_MD("get_motion_scale"), &ParallaxLayer::get_motion_scale);
	ObjectTypeDB::bind_method(_MD("set_motion_offset", "offset"), &ParallaxLayer::set_motion_offset);
	ObjectTypeDB::bind_method(_MD("get_motion_offset"), &ParallaxLayer::get_motion_offset);
	ObjectTypeDB::bind_method(_MD("set_mirroring", "mirror"), &ParallaxLayer::set_mirroring);
	ObjectTypeDB::bind_method(_MD("get_mirroring"), &ParallaxLayer::get_mirroring);

	ADD_PROPERTY(PropertyInfo(Variant::VECTOR2, "motion_scale"), "set_motion_scale", "get_motion_scale");
	ADD_PROPERTY(PropertyInfo(Variant::VECTOR2, "motion_offset"), "set_motion_offset", "get_motion_offset");
	// The property is called motion_mirroring, while its methods are bound without the prefix.
	ADD_PROPERTY(PropertyInfo(Variant::VECTOR2, "motion_mirroring"), "set_mirroring", "get_mirroring");
}
