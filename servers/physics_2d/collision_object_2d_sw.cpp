/*
 * Keeps a collision object's shapes registered as boxes in the broad phase of its space. A change
 * to a shape's geometry is stored in the array first, then _update_shapes creates or moves the
 * boxes, and the _shapes_changed hook runs last. Without a space the changes are only stored, and
 * _set_space registers the boxes on entry.
 */
#include "servers/physics_2d/collision_object_2d_sw.h"

#include "servers/physics_2d/space_2d_sw.h"

void CollisionObject2DSW::add_shape(Shape2DSW *p_shape, const Matrix32 &p_transform) {
	Shape s;
	s.shape = p_shape;
	s.xform = p_transform;
	s.xform_inv = s.xform.affine_inverse();
	s.bpid = 0; // not in the broad phase yet
	s.trigger = false;
	shapes.push_back(s);
	p_shape->add_owner(this);
	_update_shapes();
	_shapes_changed();
}

// The broad-phase element keeps its id, since the owner and shape index stay the same; only its
// box may need to move.
void CollisionObject2DSW::set_shape(int p_index, Shape2DSW *p_shape) {
	ERR_FAIL_INDEX(p_index, shapes.size());
	shapes[p_index].shape->remove_owner(this);
	shapes.ptrw()[p_index].shape = p_shape;

	p_shape->add_owner(this);
	_update_shapes();
	_shapes_changed();
}

void CollisionObject2DSW::set_shape_metadata(int p_index, const Variant &p_metadata) {
	ERR_FAIL_INDEX(p_index, shapes.size());
	shapes.ptrw()[p_index].metadata = p_metadata;
}

void CollisionObject2DSW::set_shape_transform(int p_index, const Matrix32 &p_transform) {
	ERR_FAIL_INDEX(p_index, shapes.size());

	shapes.ptrw()[p_index].xform = p_transform;
	shapes.ptrw()[p_index].xform_inv = p_transform.affine_inverse();
	_update_shapes();
	_shapes_changed();
}

void CollisionObject2DSW::remove_shape(Shape2DSW *p_shape) {
	// Every use of the shape goes.
	for (int i = 0; i < shapes.size(); i++) {
		if (shapes[i].shape == p_shape) {
			remove_shape(i);
			// The next shape has dropped into slot i, so the index steps back to test it too.
			i--;
		}
	}
}

void CollisionObject2DSW::remove_shape(int p_index) {
	ERR_FAIL_INDEX(p_index, shapes.size());
	// The broad-phase ids of later shapes carry their shape index: those
	// elements are made again.
	for (int i = p_index; i < shapes.size(); i++) {
		// Ids are nonzero only while the object is in a space, so this skip also keeps a null
		// space from being dereferenced below.
		if (shapes[i].bpid == 0)
			continue;
		space->get_broadphase()->remove(shapes[i].bpid);
		shapes.ptrw()[i].bpid = 0;
	}
	shapes[p_index].shape->remove_owner(this);
	shapes.remove(p_index);

	// Makes new elements under the shifted indices: with shapes 0 to 3 and 1 removed, the old 2
	// and 3 return as 1 and 2.
	_update_shapes();
	_shapes_changed();
}

void CollisionObject2DSW::_set_static(bool p_static) {
	if (_static == p_static)
		return;
	// Kept even without a space, because _update_shapes passes it to the elements it creates
	// later.
	_static = p_static;

	if (!space)
		return;
	for (int i = 0; i < get_shape_count(); i++) {
		const Shape &s = shapes[i];
		if (s.bpid > 0)
			space->get_broadphase()->set_static(s.bpid, _static);
	}
}

void CollisionObject2DSW::_unregister_shapes() {
	for (int i = 0; i < shapes.size(); i++) {
		Shape &s = shapes.ptrw()[i];
		if (s.bpid > 0) {
			space->get_broadphase()->remove(s.bpid);
			s.bpid = 0;
		}
	}
}

// Grows each side by 2.5% of width plus height: a 40 by 20 box gains 1.5 per side and becomes 43
// by 23.
static _FORCE_INLINE_ Rect2 _grown_world_box(const Matrix32 &p_xform, const Rect2 &p_local) {
	Rect2 r = p_xform.xform(p_local);
	real_t grow = (r.size.x + r.size.y) * 0.5 * 0.05;
	r.pos -= Vector2(grow, grow);
	r.size += Vector2(grow, grow) * 2;
	return r;
}

void CollisionObject2DSW::_update_shapes() {
	if (!space)
		return;

	for (int i = 0; i < shapes.size(); i++) {
		Shape &s = shapes.ptrw()[i];
		bool known = s.bpid != 0 && s.in_broadphase;
		if (s.bpid == 0) {
			s.bpid = space->get_broadphase()->create(this, i);
			space->get_broadphase()->set_static(s.bpid, _static);
		}

		// A little larger than the shape, so that small moves stay in the
		// same cells; a shape still inside the box the broad phase has keeps
		// it (a body at rest jiggles by less than that).
		Matrix32 xform = transform * s.xform;
		Rect2 shape_aabb = s.shape->get_aabb();
		Rect2 tight = xform.xform(shape_aabb);
		// The size limit rejects a cached box that has become too loose, as after a motion sweep:
		// for a 40 by 20 shape the limit is about 48 by 24, so 43 by 23 is kept and 80 by 20 is
		// replaced.
		if (known && s.aabb_cache != Rect2() && s.aabb_cache.encloses(tight) && s.aabb_cache.size.x <= tight.size.x * 1.2 + CMP_EPSILON && s.aabb_cache.size.y <= tight.size.y * 1.2 + CMP_EPSILON)
			continue;
		Rect2 rect = _grown_world_box(xform, shape_aabb);
		if (!is_finite_rect(rect))
			continue;
		s.aabb_cache = rect;
		s.in_broadphase = true;

		space->get_broadphase()->move(s.bpid, s.aabb_cache);
	}
}

void CollisionObject2DSW::_update_shapes_with_motion(const Vector2 &p_motion) {
	if (!space)
		return;

	for (int i = 0; i < shapes.size(); i++) {
		Shape &s = shapes.ptrw()[i];
		if (s.bpid == 0) {
			s.bpid = space->get_broadphase()->create(this, i);
			space->get_broadphase()->set_static(s.bpid, _static);
		}

		Matrix32 xform = transform * s.xform;
		Rect2 shape_aabb = s.shape->get_aabb();
		Rect2 rect = xform.xform(shape_aabb);
		// Covers the whole path: a 10 by 10 box with motion (30, 0) becomes 40 by 10. No margin is
		// added, and the box is sent on every call.
		rect = rect.merge(Rect2(rect.pos + p_motion, rect.size));
		if (!is_finite_rect(rect))
			continue;
		s.aabb_cache = rect;
		s.in_broadphase = true;

		space->get_broadphase()->move(s.bpid, rect);
	}
}

void CollisionObject2DSW::_set_space(Space2DSW *p_space) {
	if (space) {
		// Both calls need the old space, so they come before the pointer changes; the cleared ids
		// make _update_shapes create elements in the new one.
		space->remove_object(this, &space_item);
		_unregister_shapes();
	}

	space = p_space;

	if (space) {
		space->add_object(this, &space_item);
		_update_shapes();
	}
}

void CollisionObject2DSW::_shape_changed() {
	_update_shapes();
	_shapes_changed();
}

CollisionObject2DSW::CollisionObject2DSW(Type p_type) :
		space_item(this) {
	type = p_type;
}
