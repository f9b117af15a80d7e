/*
 * Mirrors the settings of a camera node in a visual server camera and converts between viewport
 * positions and 3D points. The setters store a value and then resend the whole projection, which
 * only reaches the server while the node is in a world with a viewport; entering the world sends
 * what was set before. The viewport decides which camera is in use, and the current flag remembers
 * the wish while there is none. The conversions build their own projection matrix from the same
 * fields, so they need no answer from the server.
 */
#include "scene/3d/camera.h"

#include "core/object_type_db.h"
#include "scene/3d/finite_3d.h"
#include "scene/main/viewport.h"
#include "servers/visual_server.h"

static const float MIN_FOV = 1;
static const float MAX_FOV = 179;
static const float MIN_SIZE = 0.001;
// Serves both as the smallest near distance in perspective and as the smallest gap between near
// and far.
static const float MIN_DEPTH = 0.001;

static VisualServer *_vs() {
	return VisualServer::get_singleton();
}

// Corrects the range on the way out and leaves znear and zfar as they were set, so the two can be
// set in either order. With far at 100, setting near to 200 gives 200.001 as far until far is set
// to 500. An orthogonal camera may have a near distance of 0 or less.
void Camera::_effective_range(float &r_near, float &r_far, bool p_report) const {
	r_near = znear;
	r_far = zfar;
	if (mode == PROJECTION_PERSPECTIVE && r_near < MIN_DEPTH) {
		if (p_report)
			ERR_PRINT("A perspective camera's near distance must be above 0: 0.001 is used.");
		r_near = MIN_DEPTH;
	}
	if (r_far <= r_near) {
		if (p_report)
			ERR_PRINT("A camera's far distance must be beyond its near distance: near + 0.001 is used.");
		r_far = r_near + MIN_DEPTH;
	}
}

// Sends all projection settings together, so a setter need not know which of them the current mode
// uses. Range problems are reported here only; the queries pass false to stay silent.
void Camera::_update_camera_mode() {
	if (!_vs() || !camera.is_valid() || !viewport)
		return; // sent when the camera enters the world
	float n, f;
	_effective_range(n, f, true);
	if (mode == PROJECTION_ORTHOGONAL)
		_vs()->camera_set_orthogonal(camera, size, n, f);
	else
		_vs()->camera_set_perspective(camera, fov, n, f);
	_vs()->camera_set_use_vertical_aspect(camera, keep_aspect == KEEP_HEIGHT);
	_vs()->camera_set_visible_layers(camera, cull_mask);
}

void Camera::set_perspective(float p_fov_degrees, float p_near, float p_far) {
	// The message applies to the check that follows it. All values are checked before the first is
	// stored, so a refused call leaves the camera as it was.
	ERR_EXPLAIN("A camera's fov, near and far must be finite.");
	ERR_FAIL_COND(!vx_finite(p_fov_degrees) || !vx_finite(p_near) || !vx_finite(p_far));
	mode = PROJECTION_PERSPECTIVE;
	znear = p_near;
	zfar = p_far;
	// Clamps the angle and sends the mode and range stored above along with it, so one update is
	// enough.
	set_fov(p_fov_degrees);
}

void Camera::set_orthogonal(float p_size, float p_near, float p_far) {
	ERR_EXPLAIN("A camera's size, near and far must be finite.");
	ERR_FAIL_COND(!vx_finite(p_size) || !vx_finite(p_near) || !vx_finite(p_far));
	mode = PROJECTION_ORTHOGONAL;
	znear = p_near;
	zfar = p_far;
	set_size(p_size);
}

// The fov and the size are stored separately, so switching back and forth loses neither.
void Camera::set_projection(Projection p_mode) {
	ERR_FAIL_INDEX((int)p_mode, 2);
	mode = p_mode;
	_update_camera_mode();
}

void Camera::set_fov(float p_degrees) {
	ERR_EXPLAIN("A camera's fov must be finite.");
	ERR_FAIL_COND(!vx_finite(p_degrees));
	// Out-of-range angles are corrected, not refused: 200 becomes 179 and 0 becomes 1.
	if (p_degrees < MIN_FOV || p_degrees > MAX_FOV) {
		ERR_PRINT("A camera's fov must be within 1 and 179 degrees: it is clamped.");
		p_degrees = CLAMP(p_degrees, MIN_FOV, MAX_FOV);
	}
	fov = p_degrees;
	_update_camera_mode();
}

void Camera::set_size(float p_size) {
	ERR_EXPLAIN("A camera's size must be finite.");
	ERR_FAIL_COND(!vx_finite(p_size));
	if (p_size < MIN_SIZE) {
		ERR_PRINT("A camera's size must be above 0: 0.001 is used.");
		p_size = MIN_SIZE;
	}
	size = p_size;
	_update_camera_mode();
}

// Any finite value is stored; _effective_range corrects it when it is used.
void Camera::set_znear(float p_near) {
	ERR_EXPLAIN("A camera's near distance must be finite.");
	ERR_FAIL_COND(!vx_finite(p_near));
	znear = p_near;
	_update_camera_mode();
}

void Camera::set_zfar(float p_far) {
	ERR_EXPLAIN("A camera's far distance must be finite.");
	ERR_FAIL_COND(!vx_finite(p_far));
	zfar = p_far;
	_update_camera_mode();
}

void Camera::set_keep_aspect_mode(KeepAspect p_mode) {
	ERR_FAIL_INDEX((int)p_mode, 2);
	keep_aspect = p_mode;
	_update_camera_mode();
}

void Camera::set_cull_mask(uint32_t p_mask) {
	cull_mask = p_mask;
	_update_camera_mode();
}

// --- Current camera -------------------------------------------------------

void Camera::make_current() {
	// Without a viewport only the flag is set, and entering a world acts on it.
	current = true;
	if (viewport)
		viewport->_camera_set(this);
}

void Camera::clear_current() {
	current = false;
	// The viewport is asked for another camera only if this one is in use, so clearing an idle
	// camera does not disturb the view.
	if (viewport && viewport->get_camera() == this)
		viewport->_camera_pick_other(this);
}

void Camera::set_current(bool p_current) {
	if (p_current)
		make_current();
	else
		clear_current();
}

// In a world the viewport's choice counts, which can differ from the flag; outside one the flag
// tells what the camera will ask for on entering.
bool Camera::is_current() const {
	if (viewport)
		return viewport->get_camera() == this;
	return current;
}

// --- Projection -----------------------------------------------------------

Size2 Camera::_viewport_size() const {
	Size2 s = viewport ? viewport->get_visible_rect().size : Size2(1, 1);
	// An empty viewport would lead to divisions by zero in the aspect and in the position
	// conversions.
	if (s.x <= 0 || s.y <= 0)
		s = Size2(1, 1);
	return s;
}

// Must use the same values as _update_camera_mode, or picked points would not match the picture.
CameraMatrix Camera::_get_projection(const Size2 &p_size) const {
	float n, f;
	_effective_range(n, f, false);
	CameraMatrix cm;
	float aspect = p_size.x / p_size.y;
	if (mode == PROJECTION_ORTHOGONAL)
		cm.set_orthogonal(size, aspect, n, f, keep_aspect == KEEP_HEIGHT);
	else
		cm.set_perspective(fov, aspect, n, f, keep_aspect == KEEP_HEIGHT);
	return cm;
}

// The point of the near plane under a viewport position, in camera space.
static Vector3 _near_point(const CameraMatrix &p_cm, const Size2 &p_size, const Point2 &p_pos) {
	// Viewport positions become -1 to 1 on both axes, with y turned round because it grows
	// downwards on screen. In an 800x600 viewport, (400, 150) gives (0, 0.5). The -1 passed as z
	// below is the near plane.
	Vector2 ndc(p_pos.x / p_size.x * 2.0f - 1.0f, 1.0f - p_pos.y / p_size.y * 2.0f);
	return p_cm.inverse().xform(Vector3(ndc.x, ndc.y, -1));
}

// Perspective rays all start at the camera itself. Orthogonal rays are parallel, so each starts at
// its own point on the near plane.
Vector3 Camera::project_ray_origin(const Point2 &p_pos) const {
	Transform xf = get_camera_transform();
	if (mode == PROJECTION_PERSPECTIVE)
		return xf.origin;
	Size2 s = _viewport_size();
	Vector3 p = _near_point(_get_projection(s), s, p_pos);
	return xf.xform(p);
}

Vector3 Camera::project_ray_normal(const Point2 &p_pos) const {
	Transform xf = get_camera_transform();
	// Parallel rays share the camera's forward direction, which is its negative z axis, whatever
	// the position.
	if (mode == PROJECTION_ORTHOGONAL)
		return -xf.basis.get_axis(2).normalized();
	Size2 s = _viewport_size();
	Vector3 p = _near_point(_get_projection(s), s, p_pos);
	// In camera space the camera is at the origin, so the near point is also the direction to it.
	// Only the basis is applied, as a direction must not be moved.
	return xf.basis.xform(p).normalized();
}

// The way back from the viewport conversion in _near_point. Points behind the camera also yield a
// position here, so test them with is_position_behind first.
Point2 Camera::unproject_position(const Vector3 &p_pos) const {
	Size2 s = _viewport_size();
	Vector3 local = get_camera_transform().affine_inverse().xform(p_pos);
	Vector3 ndc = _get_projection(s).xform(local);
	return Point2((ndc.x + 1.0f) * 0.5f * s.x, (1.0f - ndc.y) * 0.5f * s.y);
}

// Compares the distance along the forward axis with the near distance. With near at 0.1, a point
// 0.05 in front of the camera already counts as behind.
bool Camera::is_position_behind(const Vector3 &p_pos) const {
	Transform xf = get_camera_transform();
	float n, f;
	_effective_range(n, f, false);
	Vector3 forward = -xf.basis.get_axis(2).normalized();
	return forward.dot(p_pos - xf.origin) < n;
}

// --- Tree -----------------------------------------------------------------

void Camera::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_WORLD: {
			viewport = get_viewport();
			if (!viewport)
				break;
			// The transform and projection are sent before the camera can become current, so it
			// does not start with outdated settings.
			if (_vs() && camera.is_valid())
				_vs()->camera_set_transform(camera, get_camera_transform());
			_update_camera_mode();
			viewport->_camera_add(this);
			// Takes over if it was marked current, or if the viewport has no camera yet.
			if (current || !viewport->get_camera())
				make_current();
		} break;
		case NOTIFICATION_TRANSFORM_CHANGED: {
			if (_vs() && camera.is_valid())
				_vs()->camera_set_transform(camera, get_camera_transform());
		} break;
		case NOTIFICATION_EXIT_WORLD: {
			if (viewport) {
				// Leaving keeps `current`: the camera takes over again when
				// it comes back.
				bool was_current = viewport->get_camera() == this;
				viewport->_camera_remove(this);
				// A camera that the viewport was using gets the flag even if it was never set by
				// hand.
				current = was_current || current;
			}
			// From here on the setters only store their values, and the conversions fall back to a
			// 1x1 viewport.
			viewport = nullptr;
		} break;
	}
}

void Camera::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_perspective", "fov", "z_near", "z_far"), &Camera::set_perspective);
	ObjectTypeDB::bind_method(_MD("set_orthogonal", "size", "z_near", "z_far"), &Camera::set_orthogonal);
	ObjectTypeDB::bind_method(_MD("set_projection", "mode"), &Camera::set_projection);
	ObjectTypeDB::bind_method(_MD("get_projection"), &Camera::get_projection);
	ObjectTypeDB::bind_method(_MD("set_fov", "degrees"), &Camera::set_fov);
	ObjectTypeDB::bind_method(_MD("get_fov"), &Camera::get_fov);
	ObjectTypeDB::bind_method(_MD("set_size", "size"), &Camera::set_size);
	ObjectTypeDB::bind_method(_MD("get_size"), &Camera::get_size);
	ObjectTypeDB::bind_method(_MD("set_znear", "distance"), &Camera::set_znear);
	ObjectTypeDB::bind_method(_MD("get_znear"), &Camera::get_znear);
	ObjectTypeDB::bind_method(_MD("set_zfar", "distance"), &Camera::set_zfar);
	ObjectTypeDB::bind_method(_MD("get_zfar"), &Camera::get_zfar);
	ObjectTypeDB::bind_method(_MD("set_keep_aspect_mode", "mode"), &Camera::set_keep_aspect_mode);
	ObjectTypeDB::bind_method(_MD("get_keep_aspect_mode"), &Camera::get_keep_aspect_mode);
	ObjectTypeDB::bind_method(_MD("set_cull_mask", "mask"), &Camera::set_cull_mask);
	ObjectTypeDB::bind_method(_MD("get_cull_mask"), &Camera::get_cull_mask);
	ObjectTypeDB::bind_method(_MD("make_current"), &Camera::make_current);
	ObjectTypeDB::bind_method(_MD("clear_current"), &Camera::clear_current);
	ObjectTypeDB::bind_method(_MD("set_current", "current"), &Camera::set_current);
	ObjectTypeDB::bind_method(_MD("is_current"), &Camera::is_current);
	ObjectTypeDB::bind_method(_MD("get_camera_transform"), &Camera::get_camera_transform);
	ObjectTypeDB::bind_method(_MD("get_camera_rid"), &Camera::get_camera_rid);
	ObjectTypeDB::bind_method(_MD("project_ray_origin", "screen_point"), &Camera::project_ray_origin);
	ObjectTypeDB::bind_method(_MD("project_ray_normal", "screen_point"), &Camera::project_ray_normal);
	ObjectTypeDB::bind_method(_MD("unproject_position", "world_point"), &Camera::unproject_position);
	ObjectTypeDB::bind_method(_MD("is_position_behind", "world_point"), &Camera::is_position_behind);

	ADD_PROPERTY(PropertyInfo(Variant::INT, "projection", PROPERTY_HINT_ENUM, "Perspective,Orthogonal"), "set_projection", "get_projection");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "fov", PROPERTY_HINT_RANGE, "1,179,0.1"), "set_fov", "get_fov");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "size", PROPERTY_HINT_RANGE, "0.001,16384,0.01"), "set_size", "get_size");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "near", PROPERTY_HINT_EXP_RANGE, "0.001,8192,0.001"), "set_znear", "get_znear");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "far", PROPERTY_HINT_EXP_RANGE, "0.01,8192,0.01"), "set_zfar", "get_zfar");
	ADD_PROPERTY(PropertyInfo(Variant::INT, "keep_aspect", PROPERTY_HINT_ENUM, "Keep Width,Keep Height"), "set_keep_aspect_mode", "get_keep_aspect_mode");
	ADD_PROPERTY(PropertyInfo(Variant::INT, "cull_mask", PROPERTY_HINT_ALL_FLAGS), "set_cull_mask", "get_cull_mask");
	// Reads through is_current, so inside a world the value comes from the viewport, not from the
	// flag.
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "current"), "set_current", "is_current");

	BIND_CONSTANT(PROJECTION_PERSPECTIVE);
	BIND_CONSTANT(PROJECTION_ORTHOGONAL);
	BIND_CONSTANT(KEEP_WIDTH);
	BIND_CONSTANT(KEEP_HEIGHT);
}

Camera::Camera() {
	// The server camera lives as long as the node, not just while it is in a world, so its RID
	// stays the same when the node moves between worlds.
	if (_vs())
		camera = _vs()->camera_create();
	// Asks for NOTIFICATION_TRANSFORM_CHANGED, without which the server camera would not follow
	// the node.
	set_notify_transform(true);
}

Camera::~Camera() {
	if (_vs() && camera.is_valid())
		_vs()->free(camera);
}
