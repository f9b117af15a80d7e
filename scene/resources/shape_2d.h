#ifndef VX_SHAPE_2D_H
#define VX_SHAPE_2D_H

#include "core/resource.h"
#include "servers/physics_2d_server.h"

// A 2D collision shape: a resource owning a shape of the 2D physics server.
class Shape2D : public Resource {
	OBJ_TYPE(Shape2D, Resource);

	RID shape;
	real_t custom_bias = 0;

protected:
	static void _bind_methods();
	Shape2D(Physics2DServer::ShapeType p_type);

	// Sends the shape's data to the server.
	void _send_data(const Variant &p_data);

public:
	void set_custom_solver_bias(real_t p_bias);
	real_t get_custom_solver_bias() const;

	// Whether this shape (placed by p_local_xform, moving by p_local_motion)
	// overlaps another (placed and moving likewise).
	bool collide_with_motion(const Matrix32 &p_local_xform, const Vector2 &p_local_motion, const Ref<Shape2D> &p_shape, const Matrix32 &p_shape_xform, const Vector2 &p_shape_motion);
	bool collide(const Matrix32 &p_local_xform, const Ref<Shape2D> &p_shape, const Matrix32 &p_shape_xform);

	// The contact point pairs, flattened (point on this shape, point on the
	// other, ...); nil when they do not overlap.
	Variant collide_with_motion_and_get_contacts(const Matrix32 &p_local_xform, const Vector2 &p_local_motion, const Ref<Shape2D> &p_shape, const Matrix32 &p_shape_xform, const Vector2 &p_shape_motion);
	Variant collide_and_get_contacts(const Matrix32 &p_local_xform, const Ref<Shape2D> &p_shape, const Matrix32 &p_shape_xform);

	virtual RID get_rid() const override { return shape; }

	// Draws the shape's outline or area into a canvas item, in the shape's
	// own coordinates (the collision debug view).
	virtual void draw(const RID &p_to_rid, const Color &p_color) {}

	Shape2D() {}
	~Shape2D();
};

// The half-plane normal . p < d.
class LineShape2D : public Shape2D {
	OBJ_TYPE(LineShape2D, Shape2D);

	Vector2 normal = Vector2(0, -1);
	real_t d = 0;

	void _update_shape();

protected:
	static void _bind_methods();

public:
	void set_normal(const Vector2 &p_normal);
	void set_d(real_t p_d);

	Vector2 get_normal() const { return normal; }
	real_t get_d() const { return d; }

	void draw(const RID &p_to_rid, const Color &p_color) override;

	LineShape2D();
};

// A ray from the origin along +y.
class RayShape2D : public Shape2D {
	OBJ_TYPE(RayShape2D, Shape2D);

	real_t length = 20;

	void _update_shape();

protected:
	static void _bind_methods();

public:
	void set_length(real_t p_length);
	real_t get_length() const { return length; }

	void draw(const RID &p_to_rid, const Color &p_color) override;

	RayShape2D();
};

class SegmentShape2D : public Shape2D {
	OBJ_TYPE(SegmentShape2D, Shape2D);

	Vector2 a;
	Vector2 b = Vector2(0, 10);

	void _update_shape();

protected:
	static void _bind_methods();

public:
	void set_a(const Vector2 &p_a);
	void set_b(const Vector2 &p_b);

	Vector2 get_a() const { return a; }
	Vector2 get_b() const { return b; }

	void draw(const RID &p_to_rid, const Color &p_color) override;

	SegmentShape2D();
};

class CircleShape2D : public Shape2D {
	OBJ_TYPE(CircleShape2D, Shape2D);

	real_t radius = 10;

	void _update_shape();

protected:
	static void _bind_methods();

public:
	void set_radius(real_t p_radius);
	real_t get_radius() const { return radius; }

	void draw(const RID &p_to_rid, const Color &p_color) override;

	CircleShape2D();
};

class RectangleShape2D : public Shape2D {
	OBJ_TYPE(RectangleShape2D, Shape2D);

	Vector2 extents = Vector2(10, 10); // half extents

	void _update_shape();

protected:
	static void _bind_methods();

public:
	void set_extents(const Vector2 &p_extents);
	Vector2 get_extents() const { return extents; }

	void draw(const RID &p_to_rid, const Color &p_color) override;

	RectangleShape2D();
};

// Along y: height between the centres of its two caps.
class CapsuleShape2D : public Shape2D {
	OBJ_TYPE(CapsuleShape2D, Shape2D);

	real_t radius = 10;
	real_t height = 20;

	void _update_shape();

protected:
	static void _bind_methods();

public:
	void set_radius(real_t p_radius);
	real_t get_radius() const { return radius; }

	void set_height(real_t p_height);
	real_t get_height() const { return height; }

	void draw(const RID &p_to_rid, const Color &p_color) override;

	CapsuleShape2D();
};

class ConvexPolygonShape2D : public Shape2D {
	OBJ_TYPE(ConvexPolygonShape2D, Shape2D);

	Vector2Array points;

	void _update_shape();

protected:
	static void _bind_methods();

public:
	// The convex hull of the points.
	void set_point_cloud(const Vector2Array &p_points);
	// At least three points of a convex polygon, in either winding.
	void set_points(const Vector2Array &p_points);
	Vector2Array get_points() const { return points; }

	void draw(const RID &p_to_rid, const Color &p_color) override;

	ConvexPolygonShape2D();
};

// Segments (two points each) that bound other shapes, such as level geometry.
class ConcavePolygonShape2D : public Shape2D {
	OBJ_TYPE(ConcavePolygonShape2D, Shape2D);

protected:
	static void _bind_methods();

public:
	void set_segments(const Vector2Array &p_segments);
	Vector2Array get_segments() const;

	void draw(const RID &p_to_rid, const Color &p_color) override;

	ConcavePolygonShape2D();
};

#endif
