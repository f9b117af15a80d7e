/*
 * Answers geometric queries on planes held as normal.dot(p) == d: crossings with other planes,
 * rays and segments, and closeness tests. Points and distances derived from d assume a unit
 * normal, which normalize() establishes but the plain constructors do not. The crossing tests
 * report success through the return value and write the optional output pointer only then.
 */
#include "core/math/plane.h"

#include "core/ustring.h"

#define _PLANE_EQ_DOT_EPSILON 0.999
#define _PLANE_EQ_D_EPSILON 0.0001

void Plane::normalize() {
	real_t l = normal.length();
	if (l == 0) {
		*this = Plane(0, 0, 0, 0);
		return;
	}
	// Dividing d by the same length keeps the plane's points unchanged: normal (0, 0, 2) with d 6
	// becomes (0, 0, 1) with d 3.
	normal /= l;
	d /= l;
}

Plane Plane::normalized() const {
	Plane p = *this;
	p.normalize();
	return p;
}

Vector3 Plane::get_any_point() const {
	return get_normal() * d;
}

Vector3 Plane::get_any_perpendicular_normal() const {
	static const Vector3 p1 = Vector3(1, 0, 0);
	static const Vector3 p2 = Vector3(0, 1, 0);
	Vector3 p;
	// Removing the part along the normal from a nearly parallel axis would leave almost nothing to
	// normalize, hence the second axis.
	if (Math::abs(normal.dot(p1)) > 0.99) // if too similar to p1
		p = p2; // use p2
	else
		p = p1; // use p1
	p -= normal * normal.dot(p);
	p.normalize();
	return p;
}

bool Plane::has_point(const Vector3 &p_point, real_t _epsilon) const {
	real_t dist = normal.dot(p_point) - d;
	dist = Math::absf(dist);
	return (dist <= _epsilon);
}

bool Plane::intersect_3(const Plane &p_plane1, const Plane &p_plane2, Vector3 *r_result) const {
	const Plane &p_plane0 = *this;
	Vector3 normal0 = p_plane0.normal;
	Vector3 normal1 = p_plane1.normal;
	Vector3 normal2 = p_plane2.normal;

	real_t denom = vec3_cross(normal0, normal1).dot(normal2);
	// The triple product also vanishes when the normals are coplanar, even if no two planes are
	// parallel.
	if (Math::absf(denom) <= CMP_EPSILON)
		return false;

	if (r_result) {
		*r_result = ((vec3_cross(normal1, normal2) * p_plane0.d) +
							(vec3_cross(normal2, normal0) * p_plane1.d) +
							(vec3_cross(normal0, normal1) * p_plane2.d)) /
				denom;
	}
	return true;
}

bool Plane::intersects_ray(const Vector3 &p_from, const Vector3 &p_dir, Vector3 *p_intersection) const {
	Vector3 segment = p_dir;
	real_t den = normal.dot(segment);
	if (Math::absf(den) <= CMP_EPSILON)
		return false;

	real_t dist = (normal.dot(p_from) - d) / den;
	// dist has the opposite sign of the ray parameter: from z = 5 along -z to the plane z = 0 it
	// is -5, flipped below to 5.
	if (dist > CMP_EPSILON) // the plane is behind the ray's start
		return false;

	dist = -dist;
	if (p_intersection)
		*p_intersection = p_from + segment * dist;
	return true;
}

bool Plane::intersects_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 *p_intersection) const {
	// Pointing from end to begin makes dist the fraction travelled from begin: z = 4 to z = -4
	// against z = 0 gives 4 / 8 = 0.5.
	Vector3 segment = p_begin - p_end;
	real_t den = normal.dot(segment);
	if (Math::absf(den) <= CMP_EPSILON)
		return false;

	real_t dist = (normal.dot(p_begin) - d) / den;
	if (dist < -CMP_EPSILON || dist > (1.0 + CMP_EPSILON))
		return false;

	dist = -dist;
	if (p_intersection)
		*p_intersection = p_begin + segment * dist;
	return true;
}

bool Plane::is_almost_like(const Plane &p_plane) const {
	// With unit normals, 0.999 allows about 2.6 degrees between them; opposite normals never
	// match.
	return (normal.dot(p_plane.normal) > _PLANE_EQ_DOT_EPSILON && Math::absf(d - p_plane.d) < _PLANE_EQ_D_EPSILON);
}

Plane::Plane(const Vector3 &p_point1, const Vector3 &p_point2, const Vector3 &p_point3, ClockDirection p_dir) {
	if (p_dir == CLOCKWISE)
		normal = (p_point1 - p_point3).cross(p_point1 - p_point2);
	else
		normal = (p_point1 - p_point2).cross(p_point1 - p_point3);
	normal.normalize();
	d = normal.dot(p_point1);
}

Plane::operator String() const {
	return String::num(normal.x) + ", " + String::num(normal.y) + ", " + String::num(normal.z) + ", " + String::num(d);
}
