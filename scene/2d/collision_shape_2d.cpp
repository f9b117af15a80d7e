/*
 * Feeds collision geometry to a parent collision object and draws it when the tree's collision
 * debug hint is on. Both nodes work alike: entering the tree looks up the parent, _update_parent
 * hands it the shapes, the local transform and the trigger flag under the node's instance id, and
 * leaving the tree withdraws them under the same id. owner_object is null outside the tree or
 * under another kind of parent, and then the setters only store their values until the next entry
 * feeds them. One node passes on a shared shape resource, while the other builds new shapes from
 * its points each time it feeds.
 */
#include "scene/2d/collision_shape_2d.h"

#include "core/math/geometry.h"
#include "core/object_type_db.h"
#include "scene/main/scene_main_loop.h"

// The null test on get_tree() comes first so that a node outside the tree gives false. The draw
// code relies on this: once it returns true, get_tree() can be used directly.
static bool _debug_collisions(const Node *p_node) {
	return p_node->get_tree() && p_node->get_tree()->is_debugging_collisions_hint();
}

// --- CollisionShape2D -------------------------------------------------------

void CollisionShape2D::_update_parent() {
	if (!owner_object)
		return;
	Vector<Ref<Shape2D> > list;
	// With no shape set the list stays empty but is still sent, so the owner hears that the shape
	// is gone.
	if (shape.is_valid())
		list.push_back(shape);
	// Recorded with each feed, because the transform notification compares against it to decide
	// whether to feed again.
	fed_xform = get_transform();
	owner_object->_set_owner_shapes(get_instance_ID(), list, fed_xform, trigger);
}

// Only redraws. The owner was handed the Ref itself, so it already holds the resource that
// changed.
void CollisionShape2D::_shape_changed() {
	update();
}

void CollisionShape2D::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			// The cast gives null when the parent is not a CollisionObject2D, which turns
			// _update_parent into a no-op. It must run before the call below, which reads
			// owner_object.
			owner_object = Object::cast_to<CollisionObject2D>(get_parent());
			set_notify_transform(true);
			_update_parent();
		} break;
		case NOTIFICATION_TRANSFORM_CHANGED: {
			// Only the transform relative to the parent matters to it.
			if (get_transform() != fed_xform)
				_update_parent();
		} break;
		case NOTIFICATION_EXIT_TREE: {
			// Withdraw first, then drop the pointer: the parent may change before the next entry,
			// and a stale pointer would let a setter feed the old one.
			if (owner_object)
				owner_object->_clear_owner_shapes(get_instance_ID());
			owner_object = nullptr;
		} break;
		case NOTIFICATION_DRAW: {
			if (!_debug_collisions(this) || shape.is_null())
				break;
			shape->draw(get_canvas_item(), get_tree()->get_debug_collisions_color());
		} break;
	}
}

void CollisionShape2D::set_shape(const Ref<Shape2D> &p_shape) {
	// The old shape is disconnected before it is replaced, otherwise its changes would go on
	// redrawing this node. Setting the same shape again also ends with a single connection.
	if (shape.is_valid())
		shape->disconnect("changed", this, "_shape_changed");
	shape = p_shape;
	if (shape.is_valid())
		shape->connect("changed", this, "_shape_changed");
	_update_parent();
	update();
}

void CollisionShape2D::set_trigger(bool p_trigger) {
	trigger = p_trigger;
	_update_parent();
}

Rect2 CollisionShape2D::get_item_rect() const {
	// A fixed box of 20 by 20 around the node's origin, whatever the shape's real size.
	return Rect2(-10, -10, 20, 20);
}

void CollisionShape2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_shape", "shape:Shape2D"), &CollisionShape2D::set_shape);
	ObjectTypeDB::bind_method(_MD("get_shape:Shape2D"), &CollisionShape2D::get_shape);
	ObjectTypeDB::bind_method(_MD("set_trigger", "enable"), &CollisionShape2D::set_trigger);
	ObjectTypeDB::bind_method(_MD("is_trigger"), &CollisionShape2D::is_trigger);
	// Bound because set_shape connects the "changed" signal to this method by name; the two
	// strings must stay the same.
	ObjectTypeDB::bind_method(_MD("_shape_changed"), &CollisionShape2D::_shape_changed);

	ADD_PROPERTY(PropertyInfo(Variant::OBJECT, "shape", PROPERTY_HINT_RESOURCE_TYPE, "Shape2D"), "set_shape", "get_shape");
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "trigger"), "set_trigger", "is_trigger");
}

CollisionShape2D::CollisionShape2D() {}

// --- CollisionPolygon2D -----------------------------------------------------

Vector<Ref<Shape2D> > CollisionPolygon2D::_build_shapes() const {
	Vector<Ref<Shape2D> > list;
	// Two points are enough for segments, so the limit of three for solids is tested only after
	// the segment branch.
	if (polygon.size() < 2)
		return list;
	if (build_mode == BUILD_SEGMENTS) {
		Ref<ConcavePolygonShape2D> concave = memnew(ConcavePolygonShape2D);
		Vector2Array segs;
		// Writes the outline as point pairs, and the modulo closes it. Points p0, p1, p2 give p0
		// p1, p1 p2, p2 p0: six entries for three edges.
		for (int i = 0; i < polygon.size(); i++) {
			segs.push_back(polygon[i]);
			segs.push_back(polygon[(i + 1) % polygon.size()]);
		}
		concave->set_segments(segs);
		list.push_back(concave);
		return list;
	}
	if (polygon.size() < 3)
		return list;
	// One convex shape when the polygon is convex, else one per triangle.
	bool convex = true;
	// Holds the first non-zero turn; later corners must turn the same way. For (0,0), (4,0),
	// (1,1), (0,4) the turn at (4,0) and the turn at (1,1) have opposite signs, so the loop stops
	// and the polygon goes to triangulation.
	real_t sign = 0;
	for (int i = 0; i < polygon.size() && convex; i++) {
		real_t c = Geometry::vec2_cross(polygon[i], polygon[(i + 1) % polygon.size()], polygon[(i + 2) % polygon.size()]);
		// Three points in a line have no turn and say nothing about convexity, so they must not
		// set or contradict the sign.
		if (c == 0)
			continue;
		if (sign == 0)
			sign = c;
		else if ((c > 0) != (sign > 0))
			convex = false;
	}
	if (convex) {
		Ref<ConvexPolygonShape2D> cs = memnew(ConvexPolygonShape2D);
		Vector2Array pts;
		for (int i = 0; i < polygon.size(); i++)
			pts.push_back(polygon[i]);
		cs->set_points(pts);
		list.push_back(cs);
		return list;
	}
	Vector<int> tris = Geometry::triangulate_polygon(polygon);
	// The empty list returned here still reaches the owner through _update_parent.
	ERR_FAIL_COND_V(tris.size() == 0, list); // not a simple polygon
	// The indices come in threes, each pointing into polygon: a four-point polygon split into two
	// triangles gives six indices and two shapes.
	for (int i = 0; i + 2 < tris.size(); i += 3) {
		Ref<ConvexPolygonShape2D> cs = memnew(ConvexPolygonShape2D);
		Vector2Array pts;
		pts.push_back(polygon[tris[i]]);
		pts.push_back(polygon[tris[i + 1]]);
		pts.push_back(polygon[tris[i + 2]]);
		cs->set_points(pts);
		list.push_back(cs);
	}
	return list;
}

void CollisionPolygon2D::_update_parent() {
	if (!owner_object)
		return;
	fed_xform = get_transform();
	owner_object->_set_owner_shapes(get_instance_ID(), _build_shapes(), fed_xform, trigger);
}

void CollisionPolygon2D::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			owner_object = Object::cast_to<CollisionObject2D>(get_parent());
			set_notify_transform(true);
			_update_parent();
		} break;
		case NOTIFICATION_TRANSFORM_CHANGED: {
			// Moving the parent changes the global transform but not this local one. The test
			// saves rebuilding and triangulating the polygon on each such move.
			if (get_transform() != fed_xform)
				_update_parent();
		} break;
		case NOTIFICATION_EXIT_TREE: {
			if (owner_object)
				owner_object->_clear_owner_shapes(get_instance_ID());
			owner_object = nullptr;
		} break;
		case NOTIFICATION_DRAW: {
			if (!_debug_collisions(this))
				break;
			Color c = get_tree()->get_debug_collisions_color();
			for (int i = 0; i < polygon.size(); i++)
				draw_line(polygon[i], polygon[(i + 1) % polygon.size()], c, 3);
			// The fill is triangulated here for convex polygons too, apart from the shapes fed to
			// the owner. If no triangles come back, only the outline shows.
			if (build_mode == BUILD_SOLIDS && polygon.size() >= 3) {
				Vector<int> tris = Geometry::triangulate_polygon(polygon);
				for (int i = 0; i + 2 < tris.size(); i += 3) {
					Vector<Point2> t;
					t.push_back(polygon[tris[i]]);
					t.push_back(polygon[tris[i + 1]]);
					t.push_back(polygon[tris[i + 2]]);
					draw_colored_polygon(t, c);
				}
			}
		} break;
	}
}

void CollisionPolygon2D::set_polygon(const Vector<Point2> &p_polygon) {
	polygon = p_polygon;
	_update_parent();
	update();
}

void CollisionPolygon2D::set_build_mode(BuildMode p_mode) {
	// The bound is the number of BuildMode values, and a value outside it leaves the mode
	// unchanged. A new mode needs this bound, the enum hint and the bound constants extended
	// together.
	ERR_FAIL_INDEX((int)p_mode, 2);
	build_mode = p_mode;
	_update_parent();
	update();
}

void CollisionPolygon2D::set_trigger(bool p_trigger) {
	trigger = p_trigger;
	_update_parent();
}

Rect2 CollisionPolygon2D::get_item_rect() const {
	if (polygon.empty())
		return Rect2();
	// Starts from the first point, since growing an empty rect would pull the origin in. Points
	// (10,10) and (30,20) give position (10,10) and size (20,10).
	Rect2 r(polygon[0], Size2());
	for (int i = 1; i < polygon.size(); i++)
		r.expand_to(polygon[i]);
	return r;
}

void CollisionPolygon2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_polygon", "polygon"), &CollisionPolygon2D::set_polygon);
	ObjectTypeDB::bind_method(_MD("get_polygon"), &CollisionPolygon2D::get_polygon);
	ObjectTypeDB::bind_method(_MD("set_build_mode", "build_mode"), &CollisionPolygon2D::set_build_mode);
	ObjectTypeDB::bind_method(_MD("get_build_mode"), &CollisionPolygon2D::get_build_mode);
	ObjectTypeDB::bind_method(_MD("set_trigger", "trigger"), &CollisionPolygon2D::set_trigger);
	ObjectTypeDB::bind_method(_MD("is_trigger"), &CollisionPolygon2D::is_trigger);

	// The hint names are matched to the enum by position, so their order must follow BuildMode.
	ADD_PROPERTY(PropertyInfo(Variant::INT, "build_mode", PROPERTY_HINT_ENUM, "Solids,Segments"), "set_build_mode", "get_build_mode");
	ADD_PROPERTY(PropertyInfo(Variant::VECTOR2_ARRAY, "polygon"), "set_polygon", "get_polygon");
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "trigger"), "set_trigger", "is_trigger");

	BIND_CONSTANT(BUILD_SOLIDS);
	BIND_CONSTANT(BUILD_SEGMENTS);
}

CollisionPolygon2D::CollisionPolygon2D() {}
