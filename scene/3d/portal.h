#ifndef VX_PORTAL_H
#define VX_PORTAL_H

#include "scene/3d/visual_instance.h"

// An opening out of a room: a convex polygon (`shape`, in the node's xy
// plane) facing its +z axis. Two portals connect when they face each other
// and their centres are within the larger of their `connect_range`s (default
// 0.8); a camera sees through a connected, `enabled` portal unless it is
// farther than `disable_distance` (0: any distance). Shapes with a
// non-finite point are refused; negative distances and ranges become 0.
// A portal whose parent is a Room belongs to that room; any other portal
// leads out of the exterior.
class Portal : public VisualInstance {
	OBJ_TYPE(Portal, VisualInstance);

	RID portal;
	Vector<Point2> shape;
	bool enabled = true;
	float disable_distance = 0;
	float connect_range = 0.8;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_shape(const Vector<Point2> &p_shape);
	Vector<Point2> get_shape() const { return shape; }
	void set_enabled(bool p_enabled);
	bool is_enabled() const { return enabled; }
	void set_disable_distance(float p_distance);
	float get_disable_distance() const { return disable_distance; }
	void set_connect_range(float p_range);
	float get_connect_range() const { return connect_range; }

	AABB get_aabb() const override;

	Portal();
	~Portal();
};

#endif
