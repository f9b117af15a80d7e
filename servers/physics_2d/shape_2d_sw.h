/*
 * Supplies the 2D collision shapes of the physics server, from half-planes and rays to polygons
 * and segment soups, behind one abstract base. A shape takes its data through set_data, keeps
 * geometry in local space, and receives a world transform with each projection query. World axes
 * enter local space through the transposed basis, while normals leave it through the inverse
 * transposed basis. Collision code can use the virtual calls on a base pointer, or the inline
 * project_range of a concrete type. The base also holds a bounding box and the list of owners
 * using the shape.
 */
#ifndef VX_SHAPE_2D_SW_H
#define VX_SHAPE_2D_SW_H

#include "core/math/math_2d.h"
#include "core/rid.h"
#include "core/variant.h"
#include "core/vector.h"
#include "servers/physics_2d_server.h"

// Declared early because the two types refer to each other: owners receive shape pointers, and
// shapes store owner pointers.
class Shape2DSW;

// Something that uses shapes (a collision object): told when a shape's data
// changes or the shape goes away.
class ShapeOwner2DSW {
public:
	virtual void _shape_changed() = 0;
	virtual void remove_shape(Shape2DSW *p_shape) = 0;

	virtual ~ShapeOwner2DSW() {}
};

// Directions handed to local-space shape functions come from world axes
// through the transposed basis (so that a scaled basis scales extents);
// normals go back to world through the inverse transposed basis.
_FORCE_INLINE_ Vector2 basis_xform_transposed(const Matrix32 &p_xform, const Vector2 &p_vec) {
	// Works because n.dot(M * v) equals (M transposed * n).dot(v), so a world axis can be tested
	// against untransformed local points. The origin is left out, as a direction has no position.
	// The result is not normalized: the circle's project_range reads the scale along the axis from
	// its length.
	return Vector2(p_xform.elements[0].dot(p_vec), p_xform.elements[1].dot(p_vec));
}

// Keeps a normal perpendicular to its edge under non-uniform scale, which transforming it like a
// point would not. With scale (2, 1), the normal (0.6, 0.8) becomes (0.6, 1.6), then about (0.35,
// 0.94) once normalized.
_FORCE_INLINE_ Vector2 xform_normal(const Matrix32 &p_xform, const Vector2 &p_normal) {
	const Vector2 &a = p_xform.elements[0];
	const Vector2 &b = p_xform.elements[1];
	real_t det = a.x * b.y - a.y * b.x;
	// This is the inverse transposed basis multiplied by det. Leaving out the division changes
	// only the length, which normalized() removes, and the sign, which the next test restores.
	Vector2 n(b.y * p_normal.x - a.y * p_normal.y, -b.x * p_normal.x + a.x * p_normal.y);
	// A mirroring basis has a negative determinant and would turn the normal inward. With x axis
	// (-1, 0) and y axis (0, 1), the normal (0, -1) comes out as (0, 1) and is flipped back to (0,
	// -1).
	if (det < 0)
		n = -n;
	return n.normalized();
}

_FORCE_INLINE_ bool is_finite_real(real_t p_v) {
	// NaN fails the first comparison because it is unequal to itself. An infinity passes that one
	// but fails the second, since infinity minus infinity is NaN. Both tests rely on IEEE
	// arithmetic, so compiler options that assume finite maths can fold them away.
	return p_v == p_v && p_v - p_v == 0;
}

_FORCE_INLINE_ bool is_finite_vec(const Vector2 &p_v) {
	return is_finite_real(p_v.x) && is_finite_real(p_v.y);
}

_FORCE_INLINE_ bool is_finite_xform(const Matrix32 &p_xform) {
	// Covers both basis axes and the origin, so one bad component in any of the six rejects the
	// transform.
	return is_finite_vec(p_xform.elements[0]) && is_finite_vec(p_xform.elements[1]) && is_finite_vec(p_xform.elements[2]);
}

_FORCE_INLINE_ bool is_finite_rect(const Rect2 &p_rect) {
	return is_finite_vec(p_rect.pos) && is_finite_vec(p_rect.size);
}

// Used below as 1 minus this value, a limit of 0.00002 on the dot product of two unit directions.
// Moving it closer to 1 makes the test for a perpendicular cast stricter.
#define SHAPE_SUPPORT_THRESHOLD 0.99998

class Shape2DSW : public RID_Data {
	RID self;
	Rect2 aabb;
	bool configured = false;
	real_t custom_bias = 0;

	// One entry pairs an owner with a counter, so the number of entries and the sum of the
	// counters can differ.
	struct Owner {
		ShapeOwner2DSW *owner;
		int count;
	};
	Vector<Owner> owners; // in the order they started using the shape

protected:
	// The box and the configured flag are private even to derived shapes and have no public
	// setter, so a shape class passes its box through here.
	void configure(const Rect2 &p_aabb);

public:
	_FORCE_INLINE_ void set_self(const RID &p_self) { self = p_self; }
	_FORCE_INLINE_ RID get_self() const { return self; }

	virtual Physics2DServer::ShapeType get_type() const = 0;

	_FORCE_INLINE_ Rect2 get_aabb() const { return aabb; }
	_FORCE_INLINE_ bool is_configured() const { return configured; }

	virtual bool is_concave() const { return false; }

	virtual bool contains_point(const Vector2 &p_point) const = 0;

	// The virtual form for callers that hold a base pointer. The shapes other than the concave one
	// forward it to an inline project_range, which code that knows the concrete type can call
	// without virtual dispatch.
	virtual void project_rangev(const Vector2 &p_normal, const Matrix32 &p_transform, real_t &r_min, real_t &r_max) const = 0;
	virtual void project_range_castv(const Vector2 &p_cast, const Vector2 &p_normal, const Matrix32 &p_transform, real_t &r_min, real_t &r_max) const = 0;
	// Has a base implementation, unlike its neighbours, and none of the shapes declared below
	// overrides it.
	virtual Vector2 get_support(const Vector2 &p_normal) const;
	// At most two points, in local space, for a unit local direction.
	virtual void get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const = 0;

	// Read r_point and r_normal only after a true result: the ray version, for one, returns false
	// without writing either.
	virtual bool intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const = 0;
	// Line, ray and concave shapes return 0 whatever the mass and scale, so a caller that divides
	// by the result must handle zero.
	virtual real_t get_moment_of_inertia(real_t p_mass, const Size2 &p_scale) const = 0;
	virtual void set_data(const Variant &p_data) = 0;
	virtual Variant get_data() const = 0;

	// World supports for a world direction, extended by a motion: a point
	// moving across the direction becomes a segment, an edge moving along
	// itself is stretched at its leading end, and supports moving toward the
	// direction move with it.
	_FORCE_INLINE_ void get_supports_transformed_cast(const Vector2 &p_cast, const Vector2 &p_normal, const Matrix32 &p_xform, Vector2 *r_supports, int &r_amount) const {
		// Normalized again because a scaled basis changes the length, while get_supports expects a
		// unit direction. With scale (3, 1), the axis (0.6, 0.8) becomes (1.8, 0.8), whose length
		// is about 1.97.
		get_supports(basis_xform_transposed(p_xform, p_normal).normalized(), r_supports, r_amount);
		for (int i = 0; i < r_amount; i++)
			r_supports[i] = p_xform.xform(r_supports[i]);

		// The cast is normalized first, so the test measures its angle to the direction and not
		// its length. The limit of 0.00002 is about a thousandth of a degree from perpendicular.
		bool across = Math::absf(p_normal.dot(p_cast.normalized())) < (1.0 - SHAPE_SUPPORT_THRESHOLD);
		if (r_amount == 1) {
			if (across) {
				r_amount = 2;
				r_supports[1] = r_supports[0] + p_cast;
			} else if (p_cast.dot(p_normal) > 0) {
				// A cast pointing away from the direction changes nothing, since the starting
				// position is then already the farthest one.
				r_supports[0] += p_cast;
			}
		} else if (r_amount == 2) {
			if (across) {
				// The sign tells which end leads the motion. For supports (0, 0) and (10, 0) with
				// cast (5, 0), the dot product is 50, so the second point moves to (15, 0) and the
				// edge covers the whole sweep.
				if ((r_supports[1] - r_supports[0]).dot(p_cast) > 0)
					r_supports[1] += p_cast;
				else
					r_supports[0] += p_cast;
			} else if (p_cast.dot(p_normal) > 0) {
				// Both ends move by the same amount, so the edge keeps its length and direction.
				r_supports[0] += p_cast;
				r_supports[1] += p_cast;
			}
		}
	}

	_FORCE_INLINE_ void set_custom_bias(real_t p_bias) { custom_bias = p_bias; }
	_FORCE_INLINE_ real_t get_custom_bias() const { return custom_bias; }

	void add_owner(ShapeOwner2DSW *p_owner);
	void remove_owner(ShapeOwner2DSW *p_owner);
	bool is_owner(ShapeOwner2DSW *p_owner) const;
	// Counts distinct entries and does not add up their counters, so it gives the range of valid
	// indices for get_owner.
	int get_owner_count() const { return owners.size(); }
	ShapeOwner2DSW *get_owner(int p_idx) const { return owners[p_idx].owner; }

	Shape2DSW() {}
	virtual ~Shape2DSW();
};

// The range of a cast: the union of the range at the transform and at the
// transform moved by the cast.
#define DEFAULT_PROJECT_RANGE_CAST                                                                                                                  \
	virtual void project_range_castv(const Vector2 &p_cast, const Vector2 &p_normal, const Matrix32 &p_transform, real_t &r_min, real_t &r_max) const override { \
		project_range_cast(p_cast, p_normal, p_transform, r_min, r_max);                                                                           \
	}                                                                                                                                               \
	_FORCE_INLINE_ void project_range_cast(const Vector2 &p_cast, const Vector2 &p_normal, const Matrix32 &p_transform, real_t &r_min, real_t &r_max) const { \
		project_range(p_normal, p_transform, r_min, r_max);                                                                                         \
		real_t d = p_normal.dot(p_cast);                                                                                                            \
		if (d < 0)                                                                                                                                  \
			r_min += d;                                                                                                                             \
		else                                                                                                                                        \
			r_max += d;                                                                                                                             \
	}

// The half-plane normal . p < d.
class LineShape2DSW : public Shape2DSW {
	// Together with a zero d, this default describes the points with y > 0.
	Vector2 normal = Vector2(0, -1);
	real_t d = 0;

public:
	_FORCE_INLINE_ Vector2 get_normal() const { return normal; }
	_FORCE_INLINE_ real_t get_d() const { return d; }

	virtual Physics2DServer::ShapeType get_type() const override { return Physics2DServer::SHAPE_LINE; }

	virtual void project_rangev(const Vector2 &p_normal, const Matrix32 &p_transform, real_t &r_min, real_t &r_max) const override { project_range(p_normal, p_transform, r_min, r_max); }
	// A half-plane reports no support points, so contact code cannot get a feature from this side
	// and has to work from the normal and d.
	virtual void get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const override { r_amount = 0; }

	virtual bool contains_point(const Vector2 &p_point) const override;
	virtual bool intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const override;
	virtual real_t get_moment_of_inertia(real_t p_mass, const Size2 &p_scale) const override { return 0; }

	virtual void set_data(const Variant &p_data) override;
	virtual Variant get_data() const override;

	_FORCE_INLINE_ void project_range(const Vector2 &p_normal, const Matrix32 &p_transform, real_t &r_min, real_t &r_max) const {
		// A half-plane covers the whole line unless its normal is the axis.
		Vector2 n = xform_normal(p_transform, normal);
		// With a unit normal, normal * d is a point on the boundary. Transforming it and
		// projecting it on the world normal gives the world distance: moved by (0, 10), the
		// default line gets -10, which means y > 10.
		real_t wd = n.dot(p_transform.xform(normal * d));
		if (n == p_normal) {
			// The solid lies against its normal, so it is unbounded below and ends at the
			// boundary. The large finite limits stand for infinity and keep later sums and
			// differences finite. For normal (0, -1) and d 5, the axis (0, -1) gives -1e10 to 5.
			r_min = -1e10;
			r_max = wd;
		} else if (-n == p_normal) {
			// The same boundary seen from the opposite axis, so its distance changes sign. For
			// normal (0, -1) and d 5, the axis (0, 1) gives -5 to 1e10, matching the points with y
			// > -5.
			r_min = -wd;
			r_max = 1e10;
		} else {
			r_min = -1e10;
			r_max = 1e10;
		}
	}

	// Expands to the virtual cast range and an inline project_range_cast, which calls this class's
	// own project_range and stretches one end. A range of 2 to 5 with a cast projecting to -3
	// becomes -1 to 5. A class using the macro must therefore define project_range with this
	// signature.
	DEFAULT_PROJECT_RANGE_CAST
};

// From (0, 0) along +y for a length.
class RayShape2DSW : public Shape2DSW {
	real_t length = 0;

public:
	_FORCE_INLINE_ real_t get_length() const { return length; }

	virtual Physics2DServer::ShapeType get_type() const override { return Physics2DServer::SHAPE_RAY; }

	virtual void project_rangev(const Vector2 &p_normal, const Matrix32 &p_transform, real_t &r_min, real_t &r_max) const override { project_range(p_normal, p_transform, r_min, r_max); }
	virtual void get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const override;

	// A ray has no area, so no point lies inside it.
	virtual bool contains_point(const Vector2 &p_point) const override { return false; }
	virtual bool intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const override { return false; }
	virtual real_t get_moment_of_inertia(real_t p_mass, const Size2 &p_scale) const override { return 0; }

	virtual void set_data(const Variant &p_data) override;
	virtual Variant get_data() const override;

	_FORCE_INLINE_ void project_range(const Vector2 &p_normal, const Matrix32 &p_transform, real_t &r_min, real_t &r_max) const {
		// The two ends are assigned before their order is known. The swap below restores r_min <=
		// r_max when the tip projects farther than the origin, as with axis (0, 1) and length 10
		// at no rotation.
		r_max = p_normal.dot(p_transform.get_origin());
		r_min = p_normal.dot(p_transform.xform(Vector2(0, length)));
		if (r_max < r_min)
			SWAP(r_max, r_min);
	}

	DEFAULT_PROJECT_RANGE_CAST
};

class SegmentShape2DSW : public Shape2DSW {
	Vector2 a;
	Vector2 b;
	Vector2 n;

public:
	_FORCE_INLINE_ const Vector2 &get_a() const { return a; }
	_FORCE_INLINE_ const Vector2 &get_b() const { return b; }
	_FORCE_INLINE_ const Vector2 &get_normal() const { return n; }

	// Takes the stored normal through the inverse transposed basis, so it stays perpendicular to
	// the transformed segment under uneven scale.
	_FORCE_INLINE_ Vector2 get_xformed_normal(const Matrix32 &p_xform) const { return xform_normal(p_xform, n); }

	virtual Physics2DServer::ShapeType get_type() const override { return Physics2DServer::SHAPE_SEGMENT; }

	virtual void project_rangev(const Vector2 &p_normal, const Matrix32 &p_transform, real_t &r_min, real_t &r_max) const override { project_range(p_normal, p_transform, r_min, r_max); }
	virtual void get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const override;

	virtual bool contains_point(const Vector2 &p_point) const override { return false; }
	virtual bool intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const override;
	virtual real_t get_moment_of_inertia(real_t p_mass, const Size2 &p_scale) const override;

	virtual void set_data(const Variant &p_data) override;
	virtual Variant get_data() const override;

	_FORCE_INLINE_ void project_range(const Vector2 &p_normal, const Matrix32 &p_transform, real_t &r_min, real_t &r_max) const {
		r_max = p_normal.dot(p_transform.xform(a));
		r_min = p_normal.dot(p_transform.xform(b));
		if (r_max < r_min)
			SWAP(r_max, r_min);
	}

	DEFAULT_PROJECT_RANGE_CAST

	SegmentShape2DSW() {}
	// Stores the normal as given, without deriving it from the two points. It does not call
	// configure, so is_configured stays false and get_aabb returns the default box.
	SegmentShape2DSW(const Vector2 &p_a, const Vector2 &p_b, const Vector2 &p_n) : a(p_a), b(p_b), n(p_n) {}
};

class CircleShape2DSW : public Shape2DSW {
	real_t radius = 0;

public:
	_FORCE_INLINE_ const real_t &get_radius() const { return radius; }

	virtual Physics2DServer::ShapeType get_type() const override { return Physics2DServer::SHAPE_CIRCLE; }

	virtual void project_rangev(const Vector2 &p_normal, const Matrix32 &p_transform, real_t &r_min, real_t &r_max) const override { project_range(p_normal, p_transform, r_min, r_max); }
	virtual void get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const override;

	virtual bool contains_point(const Vector2 &p_point) const override;
	virtual bool intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const override;
	virtual real_t get_moment_of_inertia(real_t p_mass, const Size2 &p_scale) const override;

	virtual void set_data(const Variant &p_data) override;
	virtual Variant get_data() const override;

	_FORCE_INLINE_ void project_range(const Vector2 &p_normal, const Matrix32 &p_transform, real_t &r_min, real_t &r_max) const {
		// A scaled transform widens the circle.
		real_t d = p_normal.dot(p_transform.get_origin());
		// The length of the transposed axis is the scale along that axis. With scale (2, 1) and
		// radius 3, the axis (1, 0) gives 6 and the axis (0, 1) gives 3.
		real_t s = basis_xform_transposed(p_transform, p_normal).length() * radius;
		r_min = d - s;
		r_max = d + s;
	}

	DEFAULT_PROJECT_RANGE_CAST
};

class RectangleShape2DSW : public Shape2DSW {
	Vector2 half_extents;

public:
	_FORCE_INLINE_ const Vector2 &get_half_extents() const { return half_extents; }

	virtual Physics2DServer::ShapeType get_type() const override { return Physics2DServer::SHAPE_RECTANGLE; }

	virtual void project_rangev(const Vector2 &p_normal, const Matrix32 &p_transform, real_t &r_min, real_t &r_max) const override { project_range(p_normal, p_transform, r_min, r_max); }
	virtual void get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const override;

	virtual bool contains_point(const Vector2 &p_point) const override;
	virtual bool intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const override;
	virtual real_t get_moment_of_inertia(real_t p_mass, const Size2 &p_scale) const override;

	virtual void set_data(const Variant &p_data) override;
	virtual Variant get_data() const override;

	_FORCE_INLINE_ void project_range(const Vector2 &p_normal, const Matrix32 &p_transform, real_t &r_min, real_t &r_max) const {
		real_t c = p_normal.dot(p_transform.get_origin());
		// Adds the reach of both box axes along the normal. The absolute values pick the farthest
		// corner without visiting all four. Half extents (4, 2) turned by 45 degrees reach about
		// 2.83 + 1.41 = 4.24 along x, whereas signed terms could cancel.
		real_t e = Math::absf(p_normal.dot(p_transform.elements[0])) * half_extents.x + Math::absf(p_normal.dot(p_transform.elements[1])) * half_extents.y;
		r_min = c - e;
		r_max = c + e;
	}

	// The world corner on the side of a world point.
	_FORCE_INLINE_ Vector2 get_corner(const Matrix32 &p_xform, const Matrix32 &p_xform_inv, const Vector2 &p_point) const {
		// p_xform_inv must be the full inverse of p_xform, scale included, or the point may be
		// assigned to the wrong quadrant.
		Vector2 local = p_xform_inv.xform(p_point);
		// Only the signs of the local point matter, so a point inside the box also selects a
		// corner, and a zero coordinate takes the positive side. With half extents (4, 2), the
		// local point (-1, 5) selects (-4, 2).
		Vector2 he((local.x < 0) ? -half_extents.x : half_extents.x, (local.y < 0) ? -half_extents.y : half_extents.y);
		return p_xform.xform(he);
	}

	// The axis between a world point and the corner on its side.
	_FORCE_INLINE_ Vector2 get_circle_axis(const Matrix32 &p_xform, const Matrix32 &p_xform_inv, const Vector2 &p_circle) const {
		// Covers the case where a circle is nearest to a corner, which the box's own face normals
		// cannot separate.
		return (p_circle - get_corner(p_xform, p_xform_inv, p_circle)).normalized();
	}

	// The axis between the corner of this box on the side of the other box's
	// origin and the corner of the other box on the side of this one's.
	_FORCE_INLINE_ Vector2 get_box_axis(const Matrix32 &p_xform, const Matrix32 &p_xform_inv, const RectangleShape2DSW *p_B, const Matrix32 &p_B_xform, const Matrix32 &p_B_xform_inv) const {
		Vector2 a = get_corner(p_xform, p_xform_inv, p_B_xform.get_origin());
		Vector2 b = p_B->get_corner(p_B_xform, p_B_xform_inv, p_xform.get_origin());
		// Points from the other box's corner toward this box's corner, so swapping the two boxes
		// reverses the axis.
		return (a - b).normalized();
	}

	DEFAULT_PROJECT_RANGE_CAST
};

// Along y: two caps of the radius at (0, +-height / 2).
class CapsuleShape2DSW : public Shape2DSW {
	real_t radius = 0;
	// The distance between the cap centres, not the overall length, which is height + 2 * radius.
	// Radius 1 and height 4 span y from -3 to 3.
	real_t height = 0;

public:
	_FORCE_INLINE_ const real_t &get_radius() const { return radius; }
	_FORCE_INLINE_ const real_t &get_height() const { return height; }

	virtual Physics2DServer::ShapeType get_type() const override { return Physics2DServer::SHAPE_CAPSULE; }

	virtual void project_rangev(const Vector2 &p_normal, const Matrix32 &p_transform, real_t &r_min, real_t &r_max) const override { project_range(p_normal, p_transform, r_min, r_max); }
	virtual void get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const override;

	virtual bool contains_point(const Vector2 &p_point) const override;
	virtual bool intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const override;
	virtual real_t get_moment_of_inertia(real_t p_mass, const Size2 &p_scale) const override;

	virtual void set_data(const Variant &p_data) override;
	virtual Variant get_data() const override;

	_FORCE_INLINE_ void project_range(const Vector2 &p_normal, const Matrix32 &p_transform, real_t &r_min, real_t &r_max) const {
		// Normalized because it is multiplied by the radius next. The scale still counts, since
		// the resulting point goes through the full transform.
		Vector2 n = basis_xform_transposed(p_transform, p_normal).normalized();
		Vector2 p = n * radius;
		// Moves to the cap on the side the direction faces. At n.y equal to 0 either cap gives the
		// same projection, so the tie does not matter. With radius 1, height 4 and axis (0, 1),
		// the point is (0, 3).
		p.y += (n.y > 0 ? 0.5 : -0.5) * height;
		r_max = p_normal.dot(p_transform.xform(p));
		// The capsule is symmetric about its local origin, so the opposite extreme is the negated
		// point and needs no second search.
		r_min = p_normal.dot(p_transform.xform(-p));
		if (r_max < r_min)
			SWAP(r_max, r_min);
	}

	DEFAULT_PROJECT_RANGE_CAST
};

class ConvexPolygonShape2DSW : public Shape2DSW {
	struct Point {
		Vector2 pos;
		Vector2 normal; // of the edge to the next point
	};

	// Must stay in step with point_count: the loops and accessors below index this array by that
	// count.
	Point *points = nullptr;
	int point_count = 0;

public:
	_FORCE_INLINE_ int get_point_count() const { return point_count; }
	// The index is not checked, so callers keep it from 0 to get_point_count() - 1. The same holds
	// for the two normal accessors.
	_FORCE_INLINE_ const Vector2 &get_point(int p_idx) const { return points[p_idx].pos; }
	_FORCE_INLINE_ const Vector2 &get_segment_normal(int p_idx) const { return points[p_idx].normal; }
	_FORCE_INLINE_ Vector2 get_xformed_segment_normal(const Matrix32 &p_xform, int p_idx) const { return xform_normal(p_xform, points[p_idx].normal); }

	virtual Physics2DServer::ShapeType get_type() const override { return Physics2DServer::SHAPE_CONVEX_POLYGON; }

	virtual void project_rangev(const Vector2 &p_normal, const Matrix32 &p_transform, real_t &r_min, real_t &r_max) const override { project_range(p_normal, p_transform, r_min, r_max); }
	virtual void get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const override;

	virtual bool contains_point(const Vector2 &p_point) const override;
	virtual bool intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const override;
	virtual real_t get_moment_of_inertia(real_t p_mass, const Size2 &p_scale) const override;

	virtual void set_data(const Variant &p_data) override;
	virtual Variant get_data() const override;

	_FORCE_INLINE_ void project_range(const Vector2 &p_normal, const Matrix32 &p_transform, real_t &r_min, real_t &r_max) const {
		// A polygon without points gives the range 0 to 0 wherever the transform places it, and
		// avoids reading a first point that does not exist.
		if (!points || point_count <= 0) {
			r_min = r_max = 0;
			return;
		}
		// Both limits start from a real point, not from 0, which would leak into the result.
		// Projections of -7, -3 and -5 give -7 to -3, while a start at 0 would leave r_max at 0.
		r_min = r_max = p_normal.dot(p_transform.xform(points[0].pos));
		for (int i = 1; i < point_count; i++) {
			real_t d = p_normal.dot(p_transform.xform(points[i].pos));
			if (d > r_max)
				r_max = d;
			if (d < r_min)
				r_min = d;
		}
	}

	DEFAULT_PROJECT_RANGE_CAST

	ConvexPolygonShape2DSW() {}
	~ConvexPolygonShape2DSW();
};

// Segments that only bound other shapes (never a solid): kept with their
// unique points and a bounding-volume tree.
class ConcavePolygonShape2DSW : public Shape2DSW {
	// Holds indices into points, so both arrays must be replaced together. A strip of two joined
	// segments needs three points and the pairs (0, 1) and (1, 2).
	struct Segment {
		int points[2];
	};

	Vector<Segment> segments;
	Vector<Point2> points;

	struct BVH {
		Rect2 aabb;
		// Test left before using right, whose meaning depends on it.
		int left, right; // a leaf has left -1 and the segment index in right
	};

	Vector<BVH> bvh;
	int bvh_depth = 0;

	struct BVH_CompareX {
		_FORCE_INLINE_ bool operator()(const BVH &a, const BVH &b) const {
			// Orders by box centre, not by edge: a box from 0 to 10 has centre 5 and sorts after
			// one from 2 to 6 with centre 4. The strict comparison matters, since a sort needs
			// equal centres to compare false both ways.
			return (a.aabb.pos.x + a.aabb.size.x * 0.5) < (b.aabb.pos.x + b.aabb.size.x * 0.5);
		}
	};

	struct BVH_CompareY {
		_FORCE_INLINE_ bool operator()(const BVH &a, const BVH &b) const {
			// The same ordering along y, for splitting boxes that are spread mainly in that
			// direction.
			return (a.aabb.pos.y + a.aabb.size.y * 0.5) < (b.aabb.pos.y + b.aabb.size.y * 0.5);
		}
	};

	int _generate_bvh(BVH *p_bvh, int p_len, int p_depth);

	// Visits the segments of the leaves whose boxes pass the test.
	template <class BoxTest, class Leaf>
	void _walk_bvh(BoxTest p_box_test, Leaf p_leaf) const;

public:
	// A plain function pointer carries no state, so the caller passes its context through
	// p_userdata. The shape passed in is temporary, so the callback must not keep its pointer
	// after returning.
	typedef void (*Callback)(void *p_userdata, Shape2DSW *p_convex);

	virtual Physics2DServer::ShapeType get_type() const override { return Physics2DServer::SHAPE_CONCAVE_POLYGON; }
	virtual bool is_concave() const override { return true; }

	virtual void project_rangev(const Vector2 &p_normal, const Matrix32 &p_transform, real_t &r_min, real_t &r_max) const override;
	// Ignores the cast and returns the range at p_transform, unlike the shapes using the macro. A
	// caller that needs the swept range must extend it itself.
	virtual void project_range_castv(const Vector2 &p_cast, const Vector2 &p_normal, const Matrix32 &p_transform, real_t &r_min, real_t &r_max) const override { project_rangev(p_normal, p_transform, r_min, r_max); }
	// Reports no supports for the shape as a whole. Contact features come from the individual
	// segments that cull hands out.
	virtual void get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const override { r_amount = 0; }

	virtual bool contains_point(const Vector2 &p_point) const override { return false; }
	virtual bool intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const override;
	virtual real_t get_moment_of_inertia(real_t p_mass, const Size2 &p_scale) const override { return 0; }

	virtual void set_data(const Variant &p_data) override;
	virtual Variant get_data() const override;

	int get_segment_count() const { return segments.size(); }
	int get_bvh_depth() const { return bvh_depth; }

	// Hands each segment whose box strictly overlaps p_local_aabb to the
	// callback, as a temporary segment shape.
	void cull(const Rect2 &p_local_aabb, Callback p_callback, void *p_userdata) const;
};

#undef DEFAULT_PROJECT_RANGE_CAST

#endif
