#ifndef VX_COLLISION_SHAPE_2D_H
#define VX_COLLISION_SHAPE_2D_H

#include "scene/2d/collision_object_2d.h"

// Feeds one shape resource, at the node's transform, to the collision
// object it is a direct child of, while it is in the tree. With the
// tree's collision debug hint on it draws the shape in
// "debug/collision_shape_color".
class CollisionShape2D : public Node2D {
	OBJ_TYPE(CollisionShape2D, Node2D);

	Ref<Shape2D> shape;
	bool trigger = false;
	CollisionObject2D *owner_object = nullptr;
	Matrix32 fed_xform; // the transform the owner was last given

	void _shape_changed();
	void _update_parent();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_shape(const Ref<Shape2D> &p_shape);
	Ref<Shape2D> get_shape() const { return shape; }
	void set_trigger(bool p_trigger);
	bool is_trigger() const { return trigger; }

	virtual Rect2 get_item_rect() const override;

	CollisionShape2D();
};

// Feeds a polygon to the parent collision object: as solids (convex
// pieces covering the polygon's area) or as segments (its outline only).
class CollisionPolygon2D : public Node2D {
	OBJ_TYPE(CollisionPolygon2D, Node2D);

public:
	enum BuildMode {
		BUILD_SOLIDS,
		BUILD_SEGMENTS,
	};

private:
	Vector<Point2> polygon;
	BuildMode build_mode = BUILD_SOLIDS;
	bool trigger = false;
	CollisionObject2D *owner_object = nullptr;
	Matrix32 fed_xform; // the transform the owner was last given

	Vector<Ref<Shape2D> > _build_shapes() const;
	void _update_parent();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_polygon(const Vector<Point2> &p_polygon);
	Vector<Point2> get_polygon() const { return polygon; }
	void set_build_mode(BuildMode p_mode);
	BuildMode get_build_mode() const { return build_mode; }
	void set_trigger(bool p_trigger);
	bool is_trigger() const { return trigger; }

	virtual Rect2 get_item_rect() const override;

	CollisionPolygon2D();
};


#endif
