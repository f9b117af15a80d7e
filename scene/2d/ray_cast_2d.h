#ifndef VX_RAY_CAST_2D_H
#define VX_RAY_CAST_2D_H

#include "core/set.h"
#include "scene/2d/node_2d.h"

// Casts a ray from the node to cast_to (in the node's coordinates) every
// physics step while enabled, and keeps the first thing it hit.
class RayCast2D : public Node2D {
	OBJ_TYPE(RayCast2D, Node2D);

	bool enabled = false;
	bool collided = false;
	ObjectID against = 0;
	int against_shape = 0;
	Vector2 collision_point;
	Vector2 collision_normal;
	Set<RID> exclude;
	uint32_t layer_mask = 1;
	uint32_t type_mask = 15; // every kind of body, no areas
	Vector2 cast_to = Vector2(0, 50);

	void _update_fixed_process();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_enabled(bool p_enabled);
	bool is_enabled() const { return enabled; }
	void set_cast_to(const Vector2 &p_point);
	Vector2 get_cast_to() const { return cast_to; }
	void set_layer_mask(uint32_t p_mask);
	uint32_t get_layer_mask() const { return layer_mask; }
	void set_type_mask(uint32_t p_mask);
	uint32_t get_type_mask() const { return type_mask; }

	// Casts now, outside the physics step.
	void force_raycast_update();

	bool is_colliding() const { return collided; }
	// Looked up by id: null once the collider is freed.
	Object *get_collider() const;
	int get_collider_shape() const;
	Vector2 get_collision_point() const;
	Vector2 get_collision_normal() const;

	void add_exception_rid(const RID &p_rid);
	void add_exception(const Object *p_object);
	void remove_exception_rid(const RID &p_rid);
	void remove_exception(const Object *p_object);
	void clear_exceptions();

	RayCast2D();
};

#endif
