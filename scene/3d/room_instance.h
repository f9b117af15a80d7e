#ifndef VX_ROOM_INSTANCE_H
#define VX_ROOM_INSTANCE_H

#include "scene/3d/visual_instance.h"

// A room: the convex volume behind all its `bounds` planes (normals
// pointing out, in the node's space). Geometry whose centre is inside it
// belongs to it, and a camera inside it sees only what the room holds and
// what its portals let through. Planes with a non-finite value or a zero
// normal are refused (the whole set); normals are normalized.
class Room : public VisualInstance {
	OBJ_TYPE(Room, VisualInstance);

	RID room;
	Vector<Plane> bounds;

protected:
	static void _bind_methods();

public:
	void set_bounds(const Vector<Plane> &p_planes);
	Vector<Plane> get_bounds() const { return bounds; }
	void set_bounds_array(const Array &p_planes);
	Array get_bounds_array() const;
	// Whether a point (in the room's space) is inside the volume.
	bool has_point(const Vector3 &p_point) const;

	Room();
	~Room();
};

#endif
