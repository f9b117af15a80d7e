/*
 * Turns a node's position, zoom, limits and offset into the canvas transform of the viewport it
 * lives in. The setters that alter the view, transform notifications and the process tick all end
 * in _update_scroll, which acts just for a current camera inside the tree. The cameras of one
 * viewport share a group, and a call to that group settles which one is current. The viewport
 * pointer is held from entering the tree until leaving it.
 */
#include "scene/2d/camera_2d.h"

#include "core/object_type_db.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"

// Builds the map from screen pixels to world, the inverse of what the viewport gets. With an
// 800x600 screen, zoom (2, 2), a centred anchor at (1000, 500) and no limit reached, the area is
// 1600x1200 from (200, -100), and pixel (400, 300) maps back to (1000, 500).
Matrix32 Camera2D::_get_camera_transform() {
	if (!viewport)
		return Matrix32();
	Size2 screen_size = viewport->get_visible_rect().size;
	Size2 world_size(screen_size.x * zoom.x, screen_size.y * zoom.y);
	// The anchor point (centre or top-left corner) in world coordinates,
	// moved so that the visible area stays inside the limits; where the
	// limits are closer than the area is wide, left and top win.
	Point2 anchor = smoothed_camera_pos;
	Point2 half = anchor_mode == ANCHOR_MODE_DRAG_CENTER ? world_size * 0.5 : Point2();
	Rect2 area(anchor - half, world_size);
	// The area is an upright rectangle, which a turned view no longer matches, so the limits are
	// skipped while rotating. The order matters: with left 0, right 1000 and a width of 1600, the
	// right limit gives -600 and the left one then settles on 0.
	if (!rotating) {
		if (area.pos.x + area.size.x > limit[MARGIN_RIGHT])
			area.pos.x = limit[MARGIN_RIGHT] - area.size.x;
		if (area.pos.y + area.size.y > limit[MARGIN_BOTTOM])
			area.pos.y = limit[MARGIN_BOTTOM] - area.size.y;
		if (area.pos.x < limit[MARGIN_LEFT])
			area.pos.x = limit[MARGIN_LEFT];
		if (area.pos.y < limit[MARGIN_TOP])
			area.pos.y = limit[MARGIN_TOP];
	}
	area.pos += offset;

	// Screen pixels to world: scaled by zoom, turned with the camera when
	// rotating, about the anchor.
	Matrix32 cam;
	cam.set_rotation_and_scale(rotating ? get_global_rotation() : 0.0f, zoom);
	Point2 anchor_world = area.pos + half;
	Point2 anchor_screen = anchor_mode == ANCHOR_MODE_DRAG_CENTER ? screen_size * 0.5 : Point2();
	// Chosen so that anchor_screen maps exactly onto anchor_world, whatever the rotation and zoom.
	cam.set_origin(anchor_world - cam.basis_xform(anchor_screen));
	return cam;
}

void Camera2D::_update_scroll() {
	if (!is_inside_tree() || !current || !viewport)
		return;
	// The viewport wants world to screen, hence the inverse. It must be the affine one, since zoom
	// puts scale into the matrix.
	Matrix32 xform = _get_camera_transform().affine_inverse();
	viewport->set_canvas_transform(xform);
	static const StaticStringName moved("_camera_moved");
	get_tree()->call_group(SceneTree::GROUP_CALL_REALTIME, String(viewport->get_camera_group()) + "_moved", moved, xform);
}

// Reached through the camera group with the chosen camera as argument, so one call sets the flag
// here and drops it on the others. A camera that loses leaves the canvas transform alone, because
// the winner overwrites it.
void Camera2D::_make_current(Object *p_which) {
	current = p_which == this;
	if (current)
		_update_scroll();
}

void Camera2D::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			viewport = get_viewport();
			group_name = viewport->get_camera_group();
			// Joining must come before make_current() below, which reaches this camera only
			// through the group.
			add_to_group(group_name);
			set_notify_transform(true);
			set_process(true);
			// Makes the first process tick snap to the node instead of gliding in from an old
			// position.
			first = true;
			smoothed_camera_pos = get_global_position();
			if (current)
				make_current();
		} break;
		case NOTIFICATION_EXIT_TREE: {
			// Without its camera the world shows untransformed again.
			if (current && viewport)
				viewport->set_canvas_transform(Matrix32());
			// The stored name is the one joined under. The current flag is kept, so a camera that
			// was current claims the viewport again when it re-enters.
			remove_from_group(group_name);
			viewport = nullptr;
		} break;
		case NOTIFICATION_TRANSFORM_CHANGED: {
			// With smoothing on, moves are left to the process tick; handling them here as well
			// would jump straight to the target.
			if (!smoothing_enabled || first) {
				smoothed_camera_pos = get_global_position();
				_update_scroll();
			}
		} break;
		case NOTIFICATION_PROCESS: {
			Point2 target = get_global_position();
			if (smoothing_enabled && !first) {
				// At speed 5 and a 0.016 s frame the camera covers 0.08 of the remaining way. A
				// 0.5 s frame would give 2.5 and overshoot, hence the cap at 1.
				float c = smoothing * get_process_delta_time();
				if (c > 1)
					c = 1;
				smoothed_camera_pos = smoothed_camera_pos + (target - smoothed_camera_pos) * c;
			} else {
				smoothed_camera_pos = target;
			}
			first = false;
			_update_scroll();
		} break;
	}
}

void Camera2D::set_offset(const Vector2 &p_offset) {
	offset = p_offset;
	_update_scroll();
}

void Camera2D::set_anchor_mode(AnchorMode p_mode) {
	anchor_mode = p_mode;
	_update_scroll();
}

void Camera2D::set_rotating(bool p_rotating) {
	rotating = p_rotating;
	_update_scroll();
}

void Camera2D::set_zoom(const Vector2 &p_zoom) {
	// A zero scale would leave the camera matrix without an inverse for _update_scroll.
	ERR_FAIL_COND(p_zoom.x == 0 || p_zoom.y == 0);
	zoom = p_zoom;
	_update_scroll();
}

void Camera2D::set_limit(Margin p_margin, int p_limit) {
	ERR_FAIL_INDEX((int)p_margin, 4);
	limit[p_margin] = p_limit;
	_update_scroll();
}

int Camera2D::get_limit(Margin p_margin) const {
	ERR_FAIL_INDEX_V((int)p_margin, 4, 0);
	return limit[p_margin];
}

void Camera2D::set_enable_follow_smoothing(bool p_enabled) {
	smoothing_enabled = p_enabled;
}

void Camera2D::set_follow_smoothing(float p_speed) {
	// A negative speed would drive the camera away from its target; zero is accepted and holds it
	// still while smoothing.
	ERR_FAIL_COND(p_speed < 0);
	smoothing = p_speed;
}

void Camera2D::set_current(bool p_current) {
	// Clearing is limited to the current camera, so that switching off another one does not wipe
	// the transform in use.
	if (p_current) {
		make_current();
	} else if (current) {
		clear_current();
	}
}

bool Camera2D::is_current() const {
	return current;
}

void Camera2D::make_current() {
	// Outside the tree there is no group to tell, so the wish is only noted and carried out on
	// entering.
	if (!is_inside_tree()) {
		current = true;
		return;
	}
	get_tree()->call_group(SceneTree::GROUP_CALL_REALTIME, group_name, "_make_current", this);
}

void Camera2D::clear_current() {
	// No successor is picked: the viewport stays untransformed until some camera is made current.
	current = false;
	if (is_inside_tree() && viewport)
		viewport->set_canvas_transform(Matrix32());
}

void Camera2D::reset_smoothing() {
	smoothed_camera_pos = get_global_position();
	_update_scroll();
}

Vector2 Camera2D::get_camera_screen_center() const {
	// The cast is needed because _get_camera_transform is not const, though it changes no member.
	// Limits and offset are included in the result, unlike in get_camera_position. Without a
	// viewport the result is (0, 0).
	Camera2D *self = const_cast<Camera2D *>(this);
	Matrix32 cam = self->_get_camera_transform();
	Size2 screen_size = viewport ? viewport->get_visible_rect().size : Size2();
	return cam.xform(screen_size * 0.5);
}

void Camera2D::_bind_methods() {
	// Bound because make_current calls it by name through the group.
	ObjectTypeDB::bind_method(_MD("_make_current", "camera"), &Camera2D::_make_current);
	ObjectTypeDB::bind_method(_MD("set_offset", "offset"), &Camera2D::set_offset);
	ObjectTypeDB::bind_method(_MD("get_offset"), &Camera2D::get_offset);
	ObjectTypeDB::bind_method(_MD("set_anchor_mode", "anchor_mode"), &Camera2D::set_anchor_mode);
	ObjectTypeDB::bind_method(_MD("get_anchor_mode"), &Camera2D::get_anchor_mode);
	ObjectTypeDB::bind_method(_MD("set_rotating", "rotating"), &Camera2D::set_rotating);
	ObjectTypeDB::bind_method(_MD("is_rotating"), &Camera2D::is_rotating);
	ObjectTypeDB::bind_method(_MD("set_zoom", "zoom"), &Camera2D::set_zoom);
	ObjectTypeDB::bind_method(_MD("get_zoom"), &Camera2D::get_zoom);
	ObjectTypeDB::bind_method(_MD("set_limit", "margin", "limit"), &Camera2D::set_limit);
	ObjectTypeDB::bind_method(_MD("get_limit", "margin"), &Camera2D::get_limit);
	ObjectTypeDB::bind_method(_MD("set_enable_follow_smoothing", "follow_smoothing"), &Camera2D::set_enable_follow_smoothing);
	ObjectTypeDB::bind_method(_MD("is_follow_smoothing_enabled"), &Camera2D::is_follow_smoothing_enabled);
	ObjectTypeDB::bind_method(_MD("set_follow_smoothing", "follow_smoothing"), &Camera2D::set_follow_smoothing);
	ObjectTypeDB::bind_method(_MD("get_follow_smoothing"), &Camera2D::get_follow_smoothing);
	ObjectTypeDB::bind_method(_MD("set_current", "current"), &Camera2D::set_current);
	ObjectTypeDB::bind_method(_MD("is_current"), &Camera2D::is_current);
	ObjectTypeDB::bind_method(_MD("make_current"), &Camera2D::make_current);
	ObjectTypeDB::bind_method(_MD("clear_current"), &Camera2D::clear_current);
	ObjectTypeDB::bind_method(_MD("reset_smoothing"), &Camera2D::reset_smoothing);
	ObjectTypeDB::bind_method(_MD("get_camera_screen_center"), &Camera2D::get_camera_screen_center);
	ObjectTypeDB::bind_method(_MD("get_camera_position"), &Camera2D::get_camera_position);

	ADD_PROPERTY(PropertyInfo(Variant::VECTOR2, "offset"), "set_offset", "get_offset");
	// The hint names stand for 0 and 1, in the order of AnchorMode.
	ADD_PROPERTY(PropertyInfo(Variant::INT, "anchor_mode", PROPERTY_HINT_ENUM, "Fixed TopLeft,Drag Center"), "set_anchor_mode", "get_anchor_mode");
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "rotating"), "set_rotating", "is_rotating");
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "current"), "set_current", "is_current");
	ADD_PROPERTY(PropertyInfo(Variant::VECTOR2, "zoom"), "set_zoom", "get_zoom");
	// The four limits share one setter and getter; the last argument is the margin passed to them
	// as index.
	ADD_PROPERTYI(PropertyInfo(Variant::INT, "limit_left"), "set_limit", "get_limit", MARGIN_LEFT);
	ADD_PROPERTYI(PropertyInfo(Variant::INT, "limit_top"), "set_limit", "get_limit", MARGIN_TOP);
	ADD_PROPERTYI(PropertyInfo(Variant::INT, "limit_right"), "set_limit", "get_limit", MARGIN_RIGHT);
	ADD_PROPERTYI(PropertyInfo(Variant::INT, "limit_bottom"), "set_limit", "get_limit", MARGIN_BOTTOM);
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "smoothing_enabled"), "set_enable_follow_smoothing", "is_follow_smoothing_enabled");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "smoothing_speed"), "set_follow_smoothing", "get_follow_smoothing");

	BIND_CONSTANT(ANCHOR_MODE_FIXED_TOP_LEFT);
	BIND_CONSTANT(ANCHOR_MODE_DRAG_CENTER);
}

Camera2D::Camera2D() {
}
