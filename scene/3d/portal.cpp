/*
 * Keeps a portal's shape and limits in the node and mirrors them to a portal on the rendering
 * server, which is the base of the node's instance. Setters check, store, then forward the value
 * if the server portal exists. Entering and leaving the world ties the instance to the parent's
 * room and releases it again.
 */
#include "scene/3d/portal.h"

#include "core/object_type_db.h"
#include "scene/3d/finite_3d.h"
#include "scene/3d/room_instance.h"
#include "servers/visual_server.h"

static VisualServer *_vs() {
	return VisualServer::get_singleton();
}

void Portal::set_shape(const Vector<Point2> &p_shape) {
	for (int i = 0; i < p_shape.size(); i++) {
		ERR_EXPLAIN("A portal's shape must be finite.");
		// Each point is checked before anything is stored, so one bad point leaves the old shape
		// in place both here and on the server.
		ERR_FAIL_COND(!vx_finite(p_shape[i].x) || !vx_finite(p_shape[i].y));
	}
	shape = p_shape;
	if (_vs() && portal.is_valid())
		_vs()->portal_set_shape(portal, shape);
}

void Portal::set_enabled(bool p_enabled) {
	enabled = p_enabled;
	if (_vs() && portal.is_valid())
		_vs()->portal_set_enabled(portal, enabled);
}

void Portal::set_disable_distance(float p_distance) {
	ERR_EXPLAIN("A portal's disable distance must be finite.");
	ERR_FAIL_COND(!vx_finite(p_distance));
	if (p_distance < 0) {
		ERR_PRINT("A portal's disable distance cannot be negative: 0 (any distance) is used.");
		p_distance = 0;
	}
	disable_distance = p_distance;
	if (_vs() && portal.is_valid())
		_vs()->portal_set_disable_distance(portal, disable_distance);
}

void Portal::set_connect_range(float p_range) {
	ERR_EXPLAIN("A portal's connect range must be finite.");
	ERR_FAIL_COND(!vx_finite(p_range));
	if (p_range < 0) {
		ERR_PRINT("A portal's connect range cannot be negative: 0 is used.");
		p_range = 0;
	}
	connect_range = p_range;
	if (_vs() && portal.is_valid())
		_vs()->portal_set_connect_range(portal, connect_range);
}

AABB Portal::get_aabb() const {
	if (shape.empty())
		return AABB();
	// The rectangle starts at the first point, not at the origin, which may lie outside the shape.
	// Points (1, 0), (3, 0) and (3, 2) give position (1, 0) and size (2, 2); the box then adds a
	// depth of 0.01 centred on z = 0, so that the flat polygon has some volume.
	Rect2 r(shape[0], Size2());
	for (int i = 1; i < shape.size(); i++)
		r.expand_to(shape[i]);
	return AABB(Vector3(r.pos.x, r.pos.y, -0.005), Vector3(r.size.x, r.size.y, 0.01));
}

void Portal::_notification(int p_what) {
	if (!_vs() || !get_instance().is_valid())
		return;
	switch (p_what) {
		case NOTIFICATION_ENTER_WORLD: {
			// Only the direct parent counts: with another node between the portal and a Room, the
			// portal gets no room. The server is given the room's instance, not its room resource,
			// because the instance is what stands in the world.
			Room *room = Object::cast_to<Room>(get_parent());
			_vs()->instance_set_room(get_instance(), room ? room->get_instance() : RID());
		} break;
		case NOTIFICATION_EXIT_WORLD: {
			_vs()->instance_set_room(get_instance(), RID());
		} break;
	}
}

void Portal::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_shape", "points"), &Portal::set_shape);
	ObjectTypeDB::bind_method(_MD("get_shape"), &Portal::get_shape);
	ObjectTypeDB::bind_method(_MD("set_enabled", "enabled"), &Portal::set_enabled);
	ObjectTypeDB::bind_method(_MD("is_enabled"), &Portal::is_enabled);
	ObjectTypeDB::bind_method(_MD("set_disable_distance", "distance"), &Portal::set_disable_distance);
	ObjectTypeDB::bind_method(_MD("get_disable_distance"), &Portal::get_disable_distance);
	ObjectTypeDB::bind_method(_MD("set_connect_range", "range"), &Portal::set_connect_range);
	ObjectTypeDB::bind_method(_MD("get_connect_range"), &Portal::get_connect_range);

	ADD_PROPERTY(PropertyInfo(Variant::VECTOR2_ARRAY, "shape"), "set_shape", "get_shape");
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "enabled"), "set_enabled", "is_enabled");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "disable_distance", PROPERTY_HINT_RANGE, "0,4096,0.01"), "set_disable_distance", "get_disable_distance");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "connect_range", PROPERTY_HINT_RANGE, "0,64,0.01"), "set_connect_range", "get_connect_range");
}

Portal::Portal() {
	if (_vs()) {
		portal = _vs()->portal_create();
		// Sends the node's own default; the other settings reach the server when their setters are
		// called.
		_vs()->portal_set_connect_range(portal, connect_range);
		set_base(portal);
	}
}

Portal::~Portal() {
	if (_vs() && portal.is_valid()) {
		// Clears the base before the portal it names is freed.
		set_base(RID());
		_vs()->free(portal);
	}
}
