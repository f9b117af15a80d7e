/*
 * Mirrors a node's shapes, transform, space and pickable flag into one physics server object, with
 * `area` choosing between the area and body calls. Shape edits change the `shapes` list first,
 * then _update_shapes clears the server's shapes and adds them again. Own shapes (owner 0) stay
 * ahead of the ones fed by children, and the public shape indices count own shapes alone. Entering
 * the tree places the object in the world's space, transform notifications keep it in step, and
 * leaving the tree takes it out of the space.
 */
#include "scene/2d/collision_object_2d.h"

#include "core/object_type_db.h"
#include "scene/main/viewport.h"
#include "servers/physics_2d_server.h"

// An invalid RID, returned outside a tree or without a world, is also what the exit code passes to
// take the object out of its space.
RID CollisionObject2D::_get_space() const {
	if (!is_inside_tree() || !get_viewport())
		return RID();
	Ref<World2D> world = get_viewport()->find_world_2d();
	return world.is_valid() ? world->get_space() : RID();
}

void CollisionObject2D::_update_xform() {
	Physics2DServer *ps = Physics2DServer::get_singleton();
	if (!ps || !rid.is_valid())
		return;
	if (area)
		ps->area_set_transform(rid, get_global_transform());
	else
		ps->body_set_state(rid, Physics2DServer::BODY_STATE_TRANSFORM, get_global_transform());
}

void CollisionObject2D::_notification(int p_what) {
	Physics2DServer *ps = Physics2DServer::get_singleton();
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			// Without this the item is not sent NOTIFICATION_TRANSFORM_CHANGED, and moving the
			// node would not reach the server.
			set_notify_transform(true);
			if (!ps)
				break;
			// The transform goes first, so the object is already in place when it joins the space.
			_update_xform();
			if (area)
				ps->area_set_space(rid, _get_space());
			else
				ps->body_set_space(rid, _get_space());
		} break;
		case NOTIFICATION_TRANSFORM_CHANGED: {
			// A transform equal to the one last received through _set_server_transform came from
			// the server, so sending it back is skipped. A different one, such as a move made by a
			// script, is sent.
			if (server_xform_set && get_global_transform() == server_xform)
				break;
			_update_xform();
		} break;
		case NOTIFICATION_EXIT_TREE: {
			// A transform reported before leaving must not suppress updates after the node enters
			// a tree again.
			server_xform_set = false;
			if (!ps)
				break;
			if (area)
				ps->area_set_space(rid, RID());
			else
				ps->body_set_space(rid, RID());
		} break;
	}
}

// The server object is rebuilt from the list whenever it changes: the
// shape indices the server reports are positions in the list.
void CollisionObject2D::_update_shapes() {
	Physics2DServer *ps = Physics2DServer::get_singleton();
	if (!ps || !rid.is_valid())
		return;
	if (area)
		ps->area_clear_shapes(rid);
	else
		ps->body_clear_shapes(rid);
	// Counts the shapes actually sent, which can lag behind i because null ones are skipped. With
	// the list A, null, B, shape B is sent as index 1 although it sits at position 2, and its
	// trigger flag has to go to index 1.
	int idx = 0;
	for (int i = 0; i < shapes.size(); i++) {
		const ShapeData &s = shapes[i];
		if (s.shape.is_null())
			continue;
		// The trigger flag is sent for bodies; for an area it is just stored in the list.
		if (area) {
			ps->area_add_shape(rid, s.shape->get_rid(), s.xform);
		} else {
			ps->body_add_shape(rid, s.shape->get_rid(), s.xform);
			if (s.trigger)
				ps->body_set_shape_as_trigger(rid, idx, true);
		}
		idx++;
	}
}

// Turns an index among own shapes into a position in `shapes` by counting entries with owner 0.
// With owners 0, 0, 7, index 1 gives 1 and index 2 gives -1. A negative index also gives -1, which
// the callers' index checks reject.
int CollisionObject2D::_own_index(int p_shape_idx) const {
	int n = 0;
	for (int i = 0; i < shapes.size(); i++) {
		if (shapes[i].owner != 0)
			continue;
		if (n == p_shape_idx)
			return i;
		n++;
	}
	return -1;
}

void CollisionObject2D::add_shape(const Ref<Shape2D> &p_shape, const Matrix32 &p_transform) {
	ERR_FAIL_COND(p_shape.is_null());
	ShapeData sd;
	sd.shape = p_shape;
	sd.xform = p_transform;
	// Own shapes come before the ones fed by children.
	int at = 0;
	// With owners 0, 0, 7 this stops at 2, so the new shape becomes own index 2 and the child's
	// shape moves to 3.
	while (at < shapes.size() && shapes[at].owner == 0)
		at++;
	shapes.insert(at, sd);
	_update_shapes();
}

int CollisionObject2D::get_shape_count() const {
	int n = 0;
	for (int i = 0; i < shapes.size(); i++)
		if (shapes[i].owner == 0)
			n++;
	return n;
}

// Unlike add_shape this accepts a null shape: the entry keeps its index, transform and trigger
// flag, but is not sent to the server until a shape is set again.
void CollisionObject2D::set_shape(int p_shape_idx, const Ref<Shape2D> &p_shape) {
	int i = _own_index(p_shape_idx);
	ERR_FAIL_INDEX(i, shapes.size());
	shapes[i].shape = p_shape;
	_update_shapes();
}

void CollisionObject2D::set_shape_transform(int p_shape_idx, const Matrix32 &p_transform) {
	int i = _own_index(p_shape_idx);
	ERR_FAIL_INDEX(i, shapes.size());
	shapes[i].xform = p_transform;
	_update_shapes();
}

void CollisionObject2D::set_shape_as_trigger(int p_shape_idx, bool p_trigger) {
	int i = _own_index(p_shape_idx);
	ERR_FAIL_INDEX(i, shapes.size());
	shapes[i].trigger = p_trigger;
	_update_shapes();
}

Ref<Shape2D> CollisionObject2D::get_shape(int p_shape_idx) const {
	int i = _own_index(p_shape_idx);
	ERR_FAIL_INDEX_V(i, shapes.size(), Ref<Shape2D>());
	return shapes[i].shape;
}

Matrix32 CollisionObject2D::get_shape_transform(int p_shape_idx) const {
	int i = _own_index(p_shape_idx);
	ERR_FAIL_INDEX_V(i, shapes.size(), Matrix32());
	return shapes[i].xform;
}

bool CollisionObject2D::is_shape_set_as_trigger(int p_shape_idx) const {
	int i = _own_index(p_shape_idx);
	ERR_FAIL_INDEX_V(i, shapes.size(), false);
	return shapes[i].trigger;
}

// Own shapes after the removed one move down by one index.
void CollisionObject2D::remove_shape(int p_shape_idx) {
	int i = _own_index(p_shape_idx);
	ERR_FAIL_INDEX(i, shapes.size());
	shapes.remove(i);
	_update_shapes();
}

void CollisionObject2D::clear_shapes() {
	// Going backwards keeps the positions still to be visited unchanged by a removal.
	for (int i = shapes.size() - 1; i >= 0; i--)
		if (shapes[i].owner == 0)
			shapes.remove(i);
	_update_shapes();
}

// Replaces a child's block of shapes where it stood, so an update does not reorder the other
// children's shapes. With owners 0, 5, 5, 7 and one new shape for 5, the loop removes positions 2
// and 1, leaves `at` at 1, and the result is 0, 5, 7. Owner 0 is refused because it marks own
// shapes.
void CollisionObject2D::_set_owner_shapes(ObjectID p_owner, const Vector<Ref<Shape2D> > &p_shapes, const Matrix32 &p_xform, bool p_trigger) {
	ERR_FAIL_COND(p_owner == 0);
	int at = -1;
	for (int i = shapes.size() - 1; i >= 0; i--) {
		if (shapes[i].owner == p_owner) {
			shapes.remove(i);
			at = i;
		}
	}
	// The owner had no shapes yet, so its block goes at the end. An owner that last passed an
	// empty list has lost its place and lands here too.
	if (at < 0)
		at = shapes.size();
	for (int i = 0; i < p_shapes.size(); i++) {
		ShapeData sd;
		sd.shape = p_shapes[i];
		sd.xform = p_xform;
		sd.trigger = p_trigger;
		sd.owner = p_owner;
		shapes.insert(at + i, sd);
	}
	_update_shapes();
}

void CollisionObject2D::_clear_owner_shapes(ObjectID p_owner) {
	bool changed = false;
	for (int i = shapes.size() - 1; i >= 0; i--) {
		if (shapes[i].owner == p_owner) {
			shapes.remove(i);
			changed = true;
		}
	}
	// An owner with no entries costs no rebuild of the server object.
	if (changed)
		_update_shapes();
}

void CollisionObject2D::_update_pickable() {
	Physics2DServer *ps = Physics2DServer::get_singleton();
	if (!ps || !rid.is_valid())
		return;
	if (area)
		ps->area_set_pickable(rid, pickable);
	else
		ps->body_set_pickable(rid, pickable);
}

void CollisionObject2D::set_pickable(bool p_enabled) {
	pickable = p_enabled;
	_update_pickable();
}

// Own shapes are saved as one array of dictionaries {shape, transform,
// trigger} under "shapes".
void CollisionObject2D::_set_shapes(const Array &p_shapes) {
	for (int i = shapes.size() - 1; i >= 0; i--)
		if (shapes[i].owner == 0)
			shapes.remove(i);
	// Walking the array from its end and inserting at the front restores the saved order: for A, B
	// first B goes in, then A before it. It also leaves the shapes already fed by children behind
	// the own ones.
	for (int i = p_shapes.size() - 1; i >= 0; i--) {
		Dictionary d = p_shapes[i];
		// Missing keys keep the defaults of ShapeData, such as no trigger.
		ShapeData sd;
		if (d.has("shape"))
			sd.shape = d["shape"];
		if (d.has("transform"))
			sd.xform = d["transform"];
		if (d.has("trigger"))
			sd.trigger = d["trigger"];
		// Skipped entries take no index, so the ones after them move down.
		if (sd.shape.is_null())
			continue;
		shapes.insert(0, sd);
	}
	_update_shapes();
}

Array CollisionObject2D::_get_shapes() const {
	Array ret;
	for (int i = 0; i < shapes.size(); i++) {
		// Child shapes are left out because the children feed them again themselves.
		if (shapes[i].owner != 0)
			continue;
		Dictionary d;
		d["shape"] = shapes[i].shape;
		d["transform"] = shapes[i].xform;
		d["trigger"] = shapes[i].trigger;
		ret.push_back(d);
	}
	return ret;
}

void CollisionObject2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("add_shape", "shape:Shape2D", "transform"), &CollisionObject2D::add_shape, DEFVAL(Matrix32()));
	ObjectTypeDB::bind_method(_MD("get_shape_count"), &CollisionObject2D::get_shape_count);
	ObjectTypeDB::bind_method(_MD("set_shape", "shape_idx", "shape:Shape2D"), &CollisionObject2D::set_shape);
	ObjectTypeDB::bind_method(_MD("set_shape_transform", "shape_idx", "transform"), &CollisionObject2D::set_shape_transform);
	ObjectTypeDB::bind_method(_MD("set_shape_as_trigger", "shape_idx", "enable"), &CollisionObject2D::set_shape_as_trigger);
	ObjectTypeDB::bind_method(_MD("get_shape:Shape2D", "shape_idx"), &CollisionObject2D::get_shape);
	ObjectTypeDB::bind_method(_MD("get_shape_transform", "shape_idx"), &CollisionObject2D::get_shape_transform);
	ObjectTypeDB::bind_method(_MD("is_shape_set_as_trigger", "shape_idx"), &CollisionObject2D::is_shape_set_as_trigger);
	ObjectTypeDB::bind_method(_MD("remove_shape", "shape_idx"), &CollisionObject2D::remove_shape);
	ObjectTypeDB::bind_method(_MD("clear_shapes"), &CollisionObject2D::clear_shapes);
	ObjectTypeDB::bind_method(_MD("get_rid"), &CollisionObject2D::get_rid);
	ObjectTypeDB::bind_method(_MD("set_pickable", "enabled"), &CollisionObject2D::set_pickable);
	ObjectTypeDB::bind_method(_MD("is_pickable"), &CollisionObject2D::is_pickable);
	ObjectTypeDB::bind_method(_MD("_set_shapes", "shapes"), &CollisionObject2D::_set_shapes);
	ObjectTypeDB::bind_method(_MD("_get_shapes"), &CollisionObject2D::_get_shapes);

	// Stored with the node but not shown in the editor.
	ADD_PROPERTY(PropertyInfo(Variant::ARRAY, "shapes", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR), "_set_shapes", "_get_shapes");
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "input/pickable"), "set_pickable", "is_pickable");
}

// Takes ownership of p_rid, which the destructor frees, so the caller must not free it or share it
// with another node. The attached instance ID lets the server's results be traced back to this
// node.
CollisionObject2D::CollisionObject2D(RID p_rid, bool p_area) {
	rid = p_rid;
	area = p_area;
	Physics2DServer *ps = Physics2DServer::get_singleton();
	if (ps && rid.is_valid()) {
		if (area)
			ps->area_attach_object_instance_ID(rid, get_instance_ID());
		else
			ps->body_attach_object_instance_ID(rid, get_instance_ID());
	}
	// Pushes the initial value of `pickable`, so the server object agrees with the field from the
	// start.
	_update_pickable();
}

CollisionObject2D::CollisionObject2D() {
	// A bare collision object has no server object of its own.
}

CollisionObject2D::~CollisionObject2D() {
	if (Physics2DServer::get_singleton() && rid.is_valid())
		Physics2DServer::get_singleton()->free(rid);
}
