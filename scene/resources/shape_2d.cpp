/*
 * Collision shapes as resources, each owning one shape in the 2D physics server. The base class
 * creates and frees that shape, runs the overlap queries and passes data on; each subclass checks
 * its input, keeps it in fields and packs it in _update_shape into the layout the server expects
 * for its type. A setter therefore runs from check to field to _send_data, which also announces
 * the change. The concave polygon differs in that it keeps no copy and reads its segments back
 * from the server. The draw methods at the end render the shapes through the visual server.
 */
#include "scene/resources/shape_2d.h"

#include "core/math/geometry.h"
#include "core/method_bind.h"
#include "core/object_type_db.h"
#include "servers/visual_server.h"

// True for ordinary numbers only. NaN differs from itself, and infinity minus infinity is NaN,
// which is not 0, so both fail. The setters use this to keep such values out of the physics
// server.
static _FORCE_INLINE_ bool _finite(real_t p_v) {
	return p_v == p_v && p_v - p_v == 0;
}

static _FORCE_INLINE_ bool _finite(const Vector2 &p_v) {
	return _finite(p_v.x) && _finite(p_v.y);
}

/* Shape2D */

Shape2D::Shape2D(Physics2DServer::ShapeType p_type) {
	// Without a physics server the RID stays invalid. The resource still works as a plain holder
	// of values, because the code that talks to the server tests the RID first.
	if (Physics2DServer::get_singleton())
		shape = Physics2DServer::get_singleton()->shape_create(p_type);
}

Shape2D::~Shape2D() {
	// The server is tested as well, since a resource may be destroyed after it at shutdown.
	if (shape.is_valid() && Physics2DServer::get_singleton())
		Physics2DServer::get_singleton()->free(shape);
}

void Shape2D::_send_data(const Variant &p_data) {
	// Shared last step of the subclasses' updates. The layout of p_data depends on the shape type
	// given to the constructor, so it must be changed together with the server's reading of it.
	if (shape.is_valid() && Physics2DServer::get_singleton())
		Physics2DServer::get_singleton()->shape_set_data(shape, p_data);
	// Emitted even when there is no server, because the stored values have changed all the same.
	emit_changed();
}

void Shape2D::set_custom_solver_bias(real_t p_bias) {
	ERR_FAIL_COND(!_finite(p_bias));
	custom_bias = p_bias;
	if (shape.is_valid() && Physics2DServer::get_singleton())
		Physics2DServer::get_singleton()->shape_set_custom_solver_bias(shape, p_bias);
}

real_t Shape2D::get_custom_solver_bias() const {
	return custom_bias;
}

bool Shape2D::collide_with_motion(const Matrix32 &p_local_xform, const Vector2 &p_local_motion, const Ref<Shape2D> &p_shape, const Matrix32 &p_shape_xform, const Vector2 &p_shape_motion) {
	ERR_FAIL_COND_V(p_shape.is_null(), false);
	ERR_FAIL_COND_V(!Physics2DServer::get_singleton(), false);
	// The server has to be given somewhere to write the contact count. With a null buffer and room
	// for 0 contacts, only the yes or no answer is used here.
	int r;
	return Physics2DServer::get_singleton()->shape_collide(get_rid(), p_local_xform, p_local_motion, p_shape->get_rid(), p_shape_xform, p_shape_motion, nullptr, 0, r);
}

bool Shape2D::collide(const Matrix32 &p_local_xform, const Ref<Shape2D> &p_shape, const Matrix32 &p_shape_xform) {
	// A test at rest is the moving test with zero motion for both shapes.
	return collide_with_motion(p_local_xform, Vector2(), p_shape, p_shape_xform, Vector2());
}

Variant Shape2D::collide_with_motion_and_get_contacts(const Matrix32 &p_local_xform, const Vector2 &p_local_motion, const Ref<Shape2D> &p_shape, const Matrix32 &p_shape_xform, const Vector2 &p_shape_motion) {
	ERR_FAIL_COND_V(p_shape.is_null(), Variant());
	ERR_FAIL_COND_V(!Physics2DServer::get_singleton(), Variant());
	// Upper limit of contacts asked for in one query. Each takes two points, hence a buffer of 32
	// vectors; raising the limit enlarges the buffer with it.
	const int max_contacts = 16;
	Vector2 result[max_contacts * 2];
	int contacts = 0;

	if (!Physics2DServer::get_singleton()->shape_collide(get_rid(), p_local_xform, p_local_motion, p_shape->get_rid(), p_shape_xform, p_shape_motion, result, max_contacts, contacts))
		return Variant();

	Array results;
	// contacts counts pairs, not points: 3 contacts fill 6 entries, and entries 2 * i and 2 * i +
	// 1 belong together.
	results.resize(contacts * 2);
	for (int i = 0; i < contacts * 2; i++)
		results[i] = result[i];

	return results;
}

Variant Shape2D::collide_and_get_contacts(const Matrix32 &p_local_xform, const Ref<Shape2D> &p_shape, const Matrix32 &p_shape_xform) {
	return collide_with_motion_and_get_contacts(p_local_xform, Vector2(), p_shape, p_shape_xform, Vector2());
}

void Shape2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_custom_solver_bias", "bias"), &Shape2D::set_custom_solver_bias);
	ObjectTypeDB::bind_method(_MD("get_custom_solver_bias"), &Shape2D::get_custom_solver_bias);
	// The part after the colon in an argument name gives its type to scripts and documentation.
	ObjectTypeDB::bind_method(_MD("collide", "local_xform", "with_shape:Shape2D", "shape_xform"), &Shape2D::collide);
	ObjectTypeDB::bind_method(_MD("collide_with_motion", "local_xform", "local_motion", "with_shape:Shape2D", "shape_xform", "shape_motion"), &Shape2D::collide_with_motion);
	ObjectTypeDB::bind_method(_MD("collide_and_get_contacts:Variant", "local_xform", "with_shape:Shape2D", "shape_xform"), &Shape2D::collide_and_get_contacts);
	ObjectTypeDB::bind_method(_MD("collide_with_motion_and_get_contacts:Variant", "local_xform", "local_motion", "with_shape:Shape2D", "shape_xform", "shape_motion"), &Shape2D::collide_with_motion_and_get_contacts);

	// The range only guides the editor; the setter accepts any finite value.
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "custom_solver_bias", PROPERTY_HINT_RANGE, "0,1,0.001"), "set_custom_solver_bias", "get_custom_solver_bias");
}

/* LineShape2D */

void LineShape2D::_update_shape() {
	// The server gets the normal first and the distance second.
	Array arr;
	arr.push_back(normal);
	arr.push_back(d);
	_send_data(arr);
}

void LineShape2D::set_normal(const Vector2 &p_normal) {
	// A zero vector has no direction and could not define a line.
	ERR_FAIL_COND(!_finite(p_normal) || p_normal == Vector2());
	normal = p_normal;
	_update_shape();
}

void LineShape2D::set_d(real_t p_d) {
	ERR_FAIL_COND(!_finite(p_d));
	d = p_d;
	_update_shape();
}

void LineShape2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_normal", "normal"), &LineShape2D::set_normal);
	ObjectTypeDB::bind_method(_MD("get_normal"), &LineShape2D::get_normal);
	ObjectTypeDB::bind_method(_MD("set_d", "d"), &LineShape2D::set_d);
	ObjectTypeDB::bind_method(_MD("get_d"), &LineShape2D::get_d);

	ADD_PROPERTY(PropertyInfo(Variant::VECTOR2, "normal"), "set_normal", "get_normal");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "d"), "set_d", "get_d");
}

LineShape2D::LineShape2D() :
		Shape2D(Physics2DServer::SHAPE_LINE) {
	// The base constructor has already created the server shape, and the fields have their
	// defaults, so the server gets a usable line before any setter is called. The other shapes
	// with default values do the same.
	_update_shape();
}

/* RayShape2D */

void RayShape2D::_update_shape() {
	_send_data(length);
}

void RayShape2D::set_length(real_t p_length) {
	// Zero is allowed here; only negative and non-finite lengths are refused.
	ERR_FAIL_COND(!_finite(p_length) || p_length < 0);
	length = p_length;
	_update_shape();
}

void RayShape2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_length", "length"), &RayShape2D::set_length);
	ObjectTypeDB::bind_method(_MD("get_length"), &RayShape2D::get_length);

	ADD_PROPERTY(PropertyInfo(Variant::REAL, "length"), "set_length", "get_length");
}

RayShape2D::RayShape2D() :
		Shape2D(Physics2DServer::SHAPE_RAY) {
	_update_shape();
}

/* SegmentShape2D */

void SegmentShape2D::_update_shape() {
	// The rectangle is just a carrier for two points: size holds the end point b itself, not b -
	// a. With a = (5, 5) and b = (0, 10), size is (0, 10).
	Rect2 r;
	r.pos = a;
	r.size = b;
	_send_data(r);
}

void SegmentShape2D::set_a(const Vector2 &p_a) {
	ERR_FAIL_COND(!_finite(p_a));
	a = p_a;
	_update_shape();
}

void SegmentShape2D::set_b(const Vector2 &p_b) {
	ERR_FAIL_COND(!_finite(p_b));
	b = p_b;
	_update_shape();
}

void SegmentShape2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_a", "a"), &SegmentShape2D::set_a);
	ObjectTypeDB::bind_method(_MD("get_a"), &SegmentShape2D::get_a);
	ObjectTypeDB::bind_method(_MD("set_b", "b"), &SegmentShape2D::set_b);
	ObjectTypeDB::bind_method(_MD("get_b"), &SegmentShape2D::get_b);

	ADD_PROPERTY(PropertyInfo(Variant::VECTOR2, "a"), "set_a", "get_a");
	ADD_PROPERTY(PropertyInfo(Variant::VECTOR2, "b"), "set_b", "get_b");
}

SegmentShape2D::SegmentShape2D() :
		Shape2D(Physics2DServer::SHAPE_SEGMENT) {
	_update_shape();
}

/* CircleShape2D */

void CircleShape2D::_update_shape() {
	_send_data(radius);
}

void CircleShape2D::set_radius(real_t p_radius) {
	ERR_FAIL_COND(!_finite(p_radius) || p_radius < 0);
	radius = p_radius;
	_update_shape();
}

void CircleShape2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_radius", "radius"), &CircleShape2D::set_radius);
	ObjectTypeDB::bind_method(_MD("get_radius"), &CircleShape2D::get_radius);

	// The editor starts at 0.01, while set_radius called from code also accepts 0.
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "radius", PROPERTY_HINT_RANGE, "0.01,16384,0.5"), "set_radius", "get_radius");
}

CircleShape2D::CircleShape2D() :
		Shape2D(Physics2DServer::SHAPE_CIRCLE) {
	_update_shape();
}

/* RectangleShape2D */

void RectangleShape2D::_update_shape() {
	_send_data(extents);
}

void RectangleShape2D::set_extents(const Vector2 &p_extents) {
	// These are half sizes, so extents of (10, 10) make a square 20 units wide; a negative one
	// would turn the rectangle inside out.
	ERR_FAIL_COND(!_finite(p_extents) || p_extents.x < 0 || p_extents.y < 0);
	extents = p_extents;
	_update_shape();
}

void RectangleShape2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_extents", "extents"), &RectangleShape2D::set_extents);
	ObjectTypeDB::bind_method(_MD("get_extents"), &RectangleShape2D::get_extents);

	ADD_PROPERTY(PropertyInfo(Variant::VECTOR2, "extents"), "set_extents", "get_extents");
}

RectangleShape2D::RectangleShape2D() :
		Shape2D(Physics2DServer::SHAPE_RECTANGLE) {
	_update_shape();
}

/* CapsuleShape2D */

void CapsuleShape2D::_update_shape() {
	// Radius goes in x and height in y. The height leaves out the caps, so the defaults 10 and 20
	// give a capsule 40 units long in all.
	_send_data(Vector2(radius, height));
}

void CapsuleShape2D::set_radius(real_t p_radius) {
	ERR_FAIL_COND(!_finite(p_radius) || p_radius < 0);
	radius = p_radius;
	_update_shape();
}

void CapsuleShape2D::set_height(real_t p_height) {
	ERR_FAIL_COND(!_finite(p_height) || p_height < 0);
	height = p_height;
	_update_shape();
}

void CapsuleShape2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_radius", "radius"), &CapsuleShape2D::set_radius);
	ObjectTypeDB::bind_method(_MD("get_radius"), &CapsuleShape2D::get_radius);
	ObjectTypeDB::bind_method(_MD("set_height", "height"), &CapsuleShape2D::set_height);
	ObjectTypeDB::bind_method(_MD("get_height"), &CapsuleShape2D::get_height);

	ADD_PROPERTY(PropertyInfo(Variant::REAL, "radius"), "set_radius", "get_radius");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "height"), "set_height", "get_height");
}

CapsuleShape2D::CapsuleShape2D() :
		Shape2D(Physics2DServer::SHAPE_CAPSULE) {
	_update_shape();
}

/* ConvexPolygonShape2D */

void ConvexPolygonShape2D::_update_shape() {
	_send_data(points);
}

void ConvexPolygonShape2D::set_point_cloud(const Vector2Array &p_points) {
	// The hull function works on a Vector, so the points are copied out of the DVector and checked
	// on the way. One bad point ends the call with the old polygon still in place.
	Vector<Point2> cloud;
	DVector<Vector2>::Read r = p_points.read();
	for (int i = 0; i < p_points.size(); i++) {
		ERR_FAIL_COND(!_finite(r[i]));
		cloud.push_back(r[i]);
	}
	Vector<Point2> hull = Geometry::convex_hull_2d(cloud);
	ERR_FAIL_COND(hull.size() < 4); // three points and the first repeated
	// The hull comes back closed, with its first point repeated at the end, and the polygon is
	// stored open. A square's hull has 5 entries, of which 4 are kept.
	Vector2Array pts;
	pts.resize(hull.size() - 1);
	{
		// The inner block ends the write access to pts before set_points reads the array.
		DVector<Vector2>::Write w = pts.write();
		for (int i = 0; i < hull.size() - 1; i++)
			w[i] = hull[i];
	}
	set_points(pts);
}

void ConvexPolygonShape2D::set_points(const Vector2Array &p_points) {
	// Only the count and the values are checked, not convexity. Callers with points in no
	// particular order should go through set_point_cloud, which ends here too.
	ERR_FAIL_COND(p_points.size() < 3);
	DVector<Vector2>::Read r = p_points.read();
	for (int i = 0; i < p_points.size(); i++)
		ERR_FAIL_COND(!_finite(r[i]));
	// Assigned only after the whole array has passed, so a refused call changes neither the field
	// nor the server.
	points = p_points;
	_update_shape();
}

void ConvexPolygonShape2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_point_cloud", "point_cloud"), &ConvexPolygonShape2D::set_point_cloud);
	ObjectTypeDB::bind_method(_MD("set_points", "points"), &ConvexPolygonShape2D::set_points);
	ObjectTypeDB::bind_method(_MD("get_points"), &ConvexPolygonShape2D::get_points);

	ADD_PROPERTY(PropertyInfo(Variant::VECTOR2_ARRAY, "points"), "set_points", "get_points");
}

ConvexPolygonShape2D::ConvexPolygonShape2D() :
		Shape2D(Physics2DServer::SHAPE_CONVEX_POLYGON) {
	// No data until points are given: the shape is not configured yet.
}

/* ConcavePolygonShape2D */

void ConcavePolygonShape2D::set_segments(const Vector2Array &p_segments) {
	// Points come in pairs, so an odd count would leave a segment without its end. An empty list
	// is refused too.
	ERR_FAIL_COND(p_segments.size() == 0 || p_segments.size() % 2);
	DVector<Vector2>::Read r = p_segments.read();
	for (int i = 0; i < p_segments.size(); i++)
		ERR_FAIL_COND(!_finite(r[i]));
	// No field keeps the segments: the server's copy is the only one, and get_segments depends on
	// it.
	_send_data(p_segments);
}

Vector2Array ConcavePolygonShape2D::get_segments() const {
	if (!get_rid().is_valid() || !Physics2DServer::get_singleton())
		return Vector2Array();
	Variant data = Physics2DServer::get_singleton()->shape_get_data(get_rid());
	// A reply of another type is answered with an empty array, so callers need only check the
	// size.
	if (data.get_type() != Variant::VECTOR2_ARRAY)
		return Vector2Array();
	return data;
}

void ConcavePolygonShape2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_segments", "segments"), &ConcavePolygonShape2D::set_segments);
	ObjectTypeDB::bind_method(_MD("get_segments"), &ConcavePolygonShape2D::get_segments);

	ADD_PROPERTY(PropertyInfo(Variant::VECTOR2_ARRAY, "segments"), "set_segments", "get_segments");
}

ConcavePolygonShape2D::ConcavePolygonShape2D() :
		Shape2D(Physics2DServer::SHAPE_CONCAVE_POLYGON) {
	// No data until segments are given: the shape is not configured yet.
}

// --- Debug drawing ----------------------------------------------------------

static void _draw_polygon(const RID &p_item, const Vector<Vector2> &p_points, const Color &p_color) {
	// Fewer than three points enclose no area, as with a convex shape that has not been given its
	// points. Callers must have checked that the visual server exists.
	if (p_points.size() < 3)
		return;
	// One colour entry serves for all the points.
	Vector<Color> col;
	col.push_back(p_color);
	VisualServer::get_singleton()->canvas_item_add_polygon(p_item, p_points, col);
}

void LineShape2D::draw(const RID &p_to_rid, const Color &p_color) {
	if (!VisualServer::get_singleton())
		return;
	// The foot of the line seen from the origin, for a unit normal. With the default normal (0,
	// -1), a d of 50 puts it at (0, -50).
	Vector2 point = normal * d;
	// The line has no ends, so a stretch of 100 units to either side stands for it.
	Vector2 l1[2] = { point - normal.tangent() * 100, point + normal.tangent() * 100 };
	VisualServer::get_singleton()->canvas_item_add_line(p_to_rid, l1[0], l1[1], p_color, 3);
	// A short stroke along the normal shows which way the line faces.
	Vector2 l2[2] = { point, point + normal * 30 };
	VisualServer::get_singleton()->canvas_item_add_line(p_to_rid, l2[0], l2[1], p_color, 3);
}

void RayShape2D::draw(const RID &p_to_rid, const Color &p_color) {
	if (!VisualServer::get_singleton())
		return;
	Vector2 tip(0, length);
	VisualServer::get_singleton()->canvas_item_add_line(p_to_rid, Vector2(), tip, p_color, 3);
	Vector<Vector2> head;
	// An arrowhead around the tip: for a length of 20 its point is at y = 24 and its base at y =
	// 16, so it reaches 4 units past the real end.
	head.push_back(tip + Vector2(0, 4));
	head.push_back(tip + Vector2(-4, -4));
	head.push_back(tip + Vector2(4, -4));
	_draw_polygon(p_to_rid, head, p_color);
}

void SegmentShape2D::draw(const RID &p_to_rid, const Color &p_color) {
	if (VisualServer::get_singleton())
		VisualServer::get_singleton()->canvas_item_add_line(p_to_rid, a, b, p_color, 3);
}

void CircleShape2D::draw(const RID &p_to_rid, const Color &p_color) {
	if (!VisualServer::get_singleton())
		return;
	Vector<Vector2> points;
	// 24 points, 15 degrees apart. The last is at 345 degrees; the first is not repeated, as the
	// polygon closes itself.
	for (int i = 0; i < 24; i++)
		points.push_back(Vector2(Math::cos(i * Math_PI * 2 / 24.0), Math::sin(i * Math_PI * 2 / 24.0)) * radius);
	_draw_polygon(p_to_rid, points, p_color);
}

void RectangleShape2D::draw(const RID &p_to_rid, const Color &p_color) {
	// The rectangle is centred on the origin: extents of (10, 10) run from (-10, -10) to (10, 10).
	if (VisualServer::get_singleton())
		VisualServer::get_singleton()->canvas_item_add_rect(p_to_rid, Rect2(-extents, extents * 2.0), p_color);
}

void CapsuleShape2D::draw(const RID &p_to_rid, const Color &p_color) {
	if (!VisualServer::get_singleton())
		return;
	// Two half circles joined along y, height being the straight part.
	Vector<Vector2> points;
	// Angles 0 to 180 degrees, both ends included, give 13 points from (radius, height / 2)
	// through the far end of the cap to (-radius, height / 2).
	for (int i = 0; i <= 12; i++) {
		real_t a = Math_PI * i / 12.0;
		points.push_back(Vector2(Math::cos(a) * radius, height * 0.5 + Math::sin(a) * radius));
	}
	// Angles 180 to 360 degrees carry on from the same side, at (-radius, -height / 2). The jumps
	// between the two arcs form the straight sides, so the order of the loops matters.
	for (int i = 0; i <= 12; i++) {
		real_t a = Math_PI + Math_PI * i / 12.0;
		points.push_back(Vector2(Math::cos(a) * radius, -height * 0.5 + Math::sin(a) * radius));
	}
	_draw_polygon(p_to_rid, points, p_color);
}

void ConvexPolygonShape2D::draw(const RID &p_to_rid, const Color &p_color) {
	if (!VisualServer::get_singleton())
		return;
	// Copied because the drawing helper takes a Vector, while the shape keeps a DVector.
	Vector<Vector2> pts;
	for (int i = 0; i < points.size(); i++)
		pts.push_back(points[i]);
	_draw_polygon(p_to_rid, pts, p_color);
}

void ConcavePolygonShape2D::draw(const RID &p_to_rid, const Color &p_color) {
	if (!VisualServer::get_singleton())
		return;
	// Read back from the physics server, so nothing is drawn without one or before segments are
	// set.
	Vector2Array segs = get_segments();
	// Steps by pairs; the test on i + 1 keeps the second point of each pair inside the array.
	for (int i = 0; i + 1 < segs.size(); i += 2)
		VisualServer::get_singleton()->canvas_item_add_line(p_to_rid, segs[i], segs[i + 1], p_color, 3);
}
