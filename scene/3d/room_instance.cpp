/*
 * Holds a room's bounding planes, normalized, and passes them to a room on the rendering server
 * that is the base of the node's instance. Scripts go through the array versions, which convert
 * and then share the same checks.
 */
#include "scene/3d/room_instance.h"

#include "core/object_type_db.h"
#include "scene/3d/finite_3d.h"
#include "servers/visual_server.h"

void Room::set_bounds(const Vector<Plane> &p_planes) {
	Vector<Plane> planes;
	for (int i = 0; i < p_planes.size(); i++) {
		Plane p = p_planes[i];
		ERR_EXPLAIN("A room's planes must be finite.");
		ERR_FAIL_COND(!vx_finite(p));
		real_t l = p.normal.length();
		ERR_EXPLAIN("A room's plane needs a normal.");
		ERR_FAIL_COND(l < CMP_EPSILON);
		// Dividing d along with the normal keeps the plane where it was: normal (0, 2, 0) with d 4
		// becomes (0, 1, 0) with d 2, still y = 2. The list replaces `bounds` only once all planes
		// have passed.
		planes.push_back(Plane(p.normal / l, p.d / l));
	}
	bounds = planes;
	if (VisualServer::get_singleton() && room.is_valid())
		VisualServer::get_singleton()->room_set_bounds(room, bounds);
}

void Room::set_bounds_array(const Array &p_planes) {
	Vector<Plane> planes;
	for (int i = 0; i < p_planes.size(); i++) {
		ERR_EXPLAIN("A room's bounds are an array of planes.");
		ERR_FAIL_COND(p_planes[i].get_type() != Variant::PLANE);
		planes.push_back(p_planes[i]);
	}
	set_bounds(planes);
}

Array Room::get_bounds_array() const {
	Array a;
	for (int i = 0; i < bounds.size(); i++)
		a.push_back(bounds[i]);
	return a;
}

bool Room::has_point(const Vector3 &p_point) const {
	// Without this an unbounded room would contain every point, as the loop would find no plane to
	// fail. A point exactly on a plane counts as inside.
	if (bounds.empty())
		return false;
	for (int i = 0; i < bounds.size(); i++) {
		if (bounds[i].distance_to(p_point) > 0)
			return false;
	}
	return true;
}

void Room::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_bounds", "planes"), &Room::set_bounds_array);
	ObjectTypeDB::bind_method(_MD("get_bounds"), &Room::get_bounds_array);
	ObjectTypeDB::bind_method(_MD("has_point", "point"), &Room::has_point);
	ADD_PROPERTY(PropertyInfo(Variant::ARRAY, "bounds"), "set_bounds", "get_bounds");
}

Room::Room() {
	if (VisualServer::get_singleton()) {
		room = VisualServer::get_singleton()->room_create();
		set_base(room);
	}
}

Room::~Room() {
	if (VisualServer::get_singleton() && room.is_valid()) {
		set_base(RID());
		VisualServer::get_singleton()->free(room);
	}
}
