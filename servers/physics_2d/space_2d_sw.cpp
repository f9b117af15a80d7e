/*
 * Runs the 2D space: it answers geometric queries, tests how far a body can move, and keeps the
 * lists of objects, bodies and areas waiting for work. The direct state's queries share one path:
 * the broadphase culls candidates into the space's two scratch arrays, filter_query_candidates
 * compacts them in place, and CollisionSolver2DSW or the shape itself decides each one.
 * test_body_motion takes the same route through _cull_aabb_for_body. Every cull overwrites that
 * scratch, so its results last only until the next query or motion test. The broadphase calls back
 * into _broadphase_pair and _broadphase_unpair, which create and delete the constraint for each
 * overlapping pair.
 */
#include "servers/physics_2d/space_2d_sw.h"

#include "core/globals.h"
#include "servers/physics_2d/area_pair_2d_sw.h"
#include "servers/physics_2d/body_pair_2d_sw.h"
#include "servers/physics_2d/broad_phase_2d_hash_grid.h"
#include "servers/physics_2d/collision_solver_2d_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"

// The layer test comes first and applies to both kinds of object. An area then needs its own bit
// in the type mask, while a body needs the bit numbered by its mode: a body of mode 2 passes when
// the mask contains 1 << 2, which is 4. The mask's body bits must therefore stay in step with the
// mode values.
_FORCE_INLINE_ static bool _match_object_type_query(CollisionObject2DSW *p_object, uint32_t p_layer_mask, uint32_t p_type_mask) {
	if ((p_object->get_layer_mask() & p_layer_mask) == 0)
		return false;

	if (p_object->get_type() == CollisionObject2DSW::TYPE_AREA)
		return p_type_mask & Physics2DDirectSpaceState::TYPE_MASK_AREA;

	Body2DSW *body = static_cast<Body2DSW *>(p_object);

	return (1 << body->get_mode()) & p_type_mask;
}

// Keeps, in order, the culled candidates that the query's masks and
// exclusions let through.
int Space2DSW::filter_query_candidates(int p_amount, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_object_type_mask) {
	// Compacts in place. kept never exceeds i, so a write cannot hit an entry that is still to be
	// read. With candidates a, b, c and b excluded, c moves to slot 1 and the result is 2; slots
	// from the returned count on hold leftovers and must not be read.
	int kept = 0;
	for (int i = 0; i < p_amount; i++) {
		CollisionObject2DSW *obj = intersection_query_results[i];
		if (!_match_object_type_query(obj, p_layer_mask, p_object_type_mask) || p_exclude.has(obj->get_self()))
			continue;
		intersection_query_results[kept] = obj;
		// The shape index has to move along with its object, since the callers read both arrays at
		// the same position.
		intersection_query_subindex_results[kept] = intersection_query_subindex_results[i];
		kept++;
	}
	return kept;
}

// An id of 0 means no attached object and skips the lookup, so a result's collider can be null
// while its rid is still set.
static _FORCE_INLINE_ Object *_collider_object(ObjectID p_id) {
	return p_id ? ObjectDB::get_instance(p_id) : nullptr;
}

static void _fill_shape_result(Physics2DDirectSpaceState::ShapeResult &r_result, const CollisionObject2DSW *p_object, int p_shape) {
	r_result.collider_id = p_object->get_instance_id();
	r_result.collider = _collider_object(r_result.collider_id);
	r_result.rid = p_object->get_self();
	r_result.shape = p_shape;
	r_result.metadata = p_object->get_shape_metadata(p_shape);
}

// Gives null when there is no server; the callers check the returned shape before they use it.
static _FORCE_INLINE_ Shape2DSW *_query_shape(Physics2DServerSW *p_server, const RID &p_shape) {
	ERR_FAIL_COND_V(!p_server, nullptr);
	return p_server->get_shape(p_shape);
}

// The one-way filter of a body, for a contact collector.
static void _set_one_way(ContactCollector2DSW &r_cbk, const CollisionObject2DSW *p_object) {
	// Cleared first because one collector serves several objects in a row. Without this, the
	// filter of a one-way body would still apply to the next ordinary object.
	r_cbk.valid_dir = Vector2();
	r_cbk.valid_depth = 0;
	if (p_object->get_type() == CollisionObject2DSW::TYPE_BODY) {
		const Body2DSW *body = static_cast<const Body2DSW *>(p_object);
		if (body->is_using_one_way_collision()) {
			r_cbk.valid_dir = body->get_one_way_collision_direction();
			r_cbk.valid_depth = body->get_one_way_collision_max_depth();
		}
	}
}

// The deepest contact over several objects.
struct _RestCallbackData2D {
	const CollisionObject2DSW *object = nullptr;
	const CollisionObject2DSW *best_object = nullptr;
	int shape = 0;
	int best_shape = 0;
	Vector2 best_contact;
	Vector2 best_normal;
	// Zero means that no contact has been accepted. The callback drops contacts of zero length, so
	// an accepted one is longer than 0 and the users can test this field instead of a flag.
	real_t best_len = 0;
	// A zero vector turns the one-way filter off.
	Vector2 valid_dir;
	real_t valid_depth = 0;

	static void callback(const Vector2 &p_point_A, const Vector2 &p_point_B, void *p_userdata) {
		_RestCallbackData2D *rd = static_cast<_RestCallbackData2D *>(p_userdata);

		Vector2 contact_rel = p_point_B - p_point_A;
		real_t len = contact_rel.length();
		if (len == 0)
			return; // no direction to rest along

		if (rd->valid_dir != Vector2()) {
			// A contact deeper than the one-way body allows does not count, so a shape that is
			// already far inside is not held by it.
			if (len > rd->valid_depth)
				return;
			if (rd->valid_dir.dot(contact_rel / len) < 0.7853981633974483)
				return;
		}

		// On equal lengths the earlier contact stays. With lengths 3, 5 and 5 the second is kept
		// and the third is dropped.
		if (len <= rd->best_len)
			return;

		rd->best_len = len;
		rd->best_contact = p_point_B;
		rd->best_normal = contact_rel / len;
		rd->best_object = rd->object;
		rd->best_shape = rd->shape;
	}

	// Call this before each solve, or contacts are credited to the previous object and judged by
	// its one-way filter. The best_ fields are left alone, so the search carries on across
	// objects.
	void set_object(const CollisionObject2DSW *p_object, int p_shape) {
		object = p_object;
		shape = p_shape;
		valid_dir = Vector2();
		valid_depth = 0;
		if (p_object->get_type() == CollisionObject2DSW::TYPE_BODY) {
			const Body2DSW *body = static_cast<const Body2DSW *>(p_object);
			if (body->is_using_one_way_collision()) {
				valid_dir = body->get_one_way_collision_direction();
				valid_depth = body->get_one_way_collision_max_depth();
			}
		}
	}
};

static _FORCE_INLINE_ bool _is_one_way_body(const CollisionObject2DSW *p_object) {
	return p_object->get_type() == CollisionObject2DSW::TYPE_BODY && static_cast<const Body2DSW *>(p_object)->is_using_one_way_collision();
}

// The first part of a motion that meets an object: bisected 8 times, each
// test seeded with the direction of motion. False when the object does
// not stop the motion after all (a one-way body being passed through).
static bool _bisect_motion(const Shape2DSW *p_shape, const Matrix32 &p_xform, const Vector2 &p_motion, real_t p_margin, const CollisionObject2DSW *p_col_obj, const Shape2DSW *p_col_shape, const Matrix32 &p_col_xform, real_t p_max_penetration, real_t &r_low, real_t &r_hi) {
	// The callers have already found that the whole motion hits and that the starting place does
	// not, so low begins at a free part and hi at a blocked one. Every pass keeps that true.
	real_t low = 0;
	real_t hi = 1;
	Vector2 mnormal = p_motion.normalized();

	// Each pass halves the gap, so 8 passes leave 1/256 of the motion between low and hi. For an
	// obstacle met at 0.3, the tests at 0.5, 0.25 and 0.375 give hit, free, hit, and the search
	// ends with low 76/256 (0.2969) and hi 77/256 (0.3008).
	for (int k = 0; k < 8; k++) {
		real_t ofs = (low + hi) * 0.5;

		// Set again on every pass because solve gets it by pointer and may change it.
		Vector2 sep = mnormal;
		bool collided = CollisionSolver2DSW::solve(p_shape, p_xform, p_motion * ofs, p_col_shape, p_col_xform, Vector2(), nullptr, nullptr, &sep, p_margin);

		if (collided)
			hi = ofs;
		else
			low = ofs;
	}

	// The bisection ignores the one-way filter, so a one-way body needs another solve with a
	// collector that applies it.
	if (_is_one_way_body(p_col_obj)) {
		Vector2 cd[2];
		ContactCollector2DSW cbk;
		// One contact is enough to know that the body blocks. A contact takes two vectors, hence
		// the array of two.
		cbk.max = 1;
		cbk.ptr = cd;
		_set_one_way(cbk, p_col_obj);

		Vector2 sep = mnormal;
		CollisionSolver2DSW::solve(p_shape, p_xform, p_motion * (hi + p_max_penetration), p_col_shape, p_col_xform, Vector2(), ContactCollector2DSW::callback, &cbk, &sep, p_margin);
		if (!cbk.amount)
			return false; // passing through it
	}

	// The outputs are written only on success; after a false result the caller must not read them.
	r_low = low;
	r_hi = hi;
	return true;
}

static _FORCE_INLINE_ Rect2 _query_box(const Shape2DSW *p_shape, const Matrix32 &p_xform, const Vector2 &p_motion, real_t p_margin) {
	// Covers the shape at both ends of the motion, then adds the margin. A box from 0 to 10 on x,
	// moved by 20 with a margin of 1, gives -1 to 31.
	Rect2 aabb = p_xform.xform(p_shape->get_aabb());
	aabb = aabb.merge(Rect2(aabb.pos + p_motion, aabb.size));
	return aabb.grow(p_margin);
}

int Physics2DDirectSpaceStateSW::intersect_point(const Vector2 &p_point, ShapeResult *r_results, int p_result_max, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_object_type_mask, bool p_pick_point) {
	// Leaving here for a maximum of zero guarantees that r_results has a first slot, which the
	// loop fills before it compares cc with the maximum.
	if (p_result_max <= 0)
		return 0;
	ERR_FAIL_COND_V(space->locked, 0);
	ERR_FAIL_COND_V(!is_finite_vec(p_point), 0);

	// The broadphase culls with a box, so the point becomes a tiny one centred on it. The exact
	// test is contains_point below.
	Rect2 aabb;
	aabb.pos = p_point - Vector2(0.00001, 0.00001);
	aabb.size = Vector2(0.00002, 0.00002);

	int amount = space->broadphase->cull_aabb(aabb, space->intersection_query_results, Space2DSW::INTERSECTION_QUERY_MAX, space->intersection_query_subindex_results);
	amount = space->filter_query_candidates(amount, p_exclude, p_layer_mask, p_object_type_mask);

	int cc = 0;

	for (int i = 0; i < amount; i++) {
		CollisionObject2DSW *col_obj = space->intersection_query_results[i];
		if (p_pick_point && !col_obj->is_pickable())
			continue;

		int shape_idx = space->intersection_query_subindex_results[i];
		Shape2DSW *shape = col_obj->get_shape(shape_idx);

		// The shape tests points in its own frame, so the point goes back through the object's
		// transform and the shape's offset. affine_inverse also copes with scaling, which a plain
		// rotation inverse would not.
		Vector2 local_point = (col_obj->get_transform() * col_obj->get_shape_transform(shape_idx)).affine_inverse().xform(p_point);
		if (!shape->contains_point(local_point))
			continue;

		_fill_shape_result(r_results[cc], col_obj, shape_idx);

		cc++;
		if (cc >= p_result_max)
			break;
	}

	return cc;
}

bool Physics2DDirectSpaceStateSW::intersect_ray(const Vector2 &p_from, const Vector2 &p_to, RayResult &r_result, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_object_type_mask) {
	ERR_FAIL_COND_V(space->locked, false);
	ERR_FAIL_COND_V(!is_finite_vec(p_from) || !is_finite_vec(p_to), false);

	Vector2 begin = p_from;
	Vector2 end = p_to;
	// Used only to rank the hits along the ray.
	Vector2 normal = (end - begin).normalized();

	int amount = space->broadphase->cull_segment(begin, end, space->intersection_query_results, Space2DSW::INTERSECTION_QUERY_MAX, space->intersection_query_subindex_results);
	amount = space->filter_query_candidates(amount, p_exclude, p_layer_mask, p_object_type_mask);

	bool collided = false;
	Vector2 res_point, res_normal;
	int res_shape = 0;
	const CollisionObject2DSW *res_obj = nullptr;
	real_t min_d = 1e10;

	for (int i = 0; i < amount; i++) {
		CollisionObject2DSW *col_obj = space->intersection_query_results[i];

		int shape_idx = space->intersection_query_subindex_results[i];
		Matrix32 xform = col_obj->get_transform() * col_obj->get_shape_transform(shape_idx);
		Matrix32 inv_xform = xform.affine_inverse();

		// The segment is tested in the shape's own frame, and the hit is brought back afterwards.
		// Ranking needs world positions, because local lengths differ between scaled shapes.
		Vector2 local_from = inv_xform.xform(begin);
		Vector2 local_to = inv_xform.xform(end);

		const Shape2DSW *shape = col_obj->get_shape(shape_idx);

		Vector2 shape_point, shape_normal;

		if (shape->intersect_segment(local_from, local_to, shape_point, shape_normal)) {
			shape_point = xform.xform(shape_point);

			// The projection on the ray's direction differs from the distance to the start by the
			// same constant for each hit, so the smallest one is the nearest. For a ray from x =
			// 10 to x = 110, hits at 30 and 60 rank as 30 and 60, and 30 wins.
			real_t ld = normal.dot(shape_point);

			if (ld < min_d) {
				min_d = ld;
				res_point = shape_point;
				// A normal is a direction and must not pick up the transform's translation, so it
				// does not go through the same call as the point.
				res_normal = xform_normal(xform, shape_normal);
				res_shape = shape_idx;
				res_obj = col_obj;
				collided = true;
			}
		}
	}

	// On a miss r_result is left as the caller passed it.
	if (!collided)
		return false;

	r_result.collider_id = res_obj->get_instance_id();
	r_result.collider = _collider_object(r_result.collider_id);
	r_result.normal = res_normal;
	r_result.metadata = res_obj->get_shape_metadata(res_shape);
	r_result.position = res_point;
	r_result.rid = res_obj->get_self();
	r_result.shape = res_shape;

	return true;
}

int Physics2DDirectSpaceStateSW::intersect_shape(const RID &p_shape, const Matrix32 &p_xform, const Vector2 &p_motion, float p_margin, ShapeResult *r_results, int p_result_max, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_object_type_mask) {
	if (p_result_max <= 0)
		return 0;
	ERR_FAIL_COND_V(space->locked, 0);

	// A RID that yields no shape ends the query with an error and no results.
	Shape2DSW *shape = _query_shape(server, p_shape);
	ERR_FAIL_COND_V(!shape, 0);
	ERR_FAIL_COND_V(!is_finite_xform(p_xform) || !is_finite_vec(p_motion) || !is_finite_real(p_margin), 0);

	Rect2 aabb = p_xform.xform(shape->get_aabb());
	aabb = aabb.grow(p_margin);

	// The cull fills the space's scratch; the filters and the caller's
	// maximum come after.
	int amount = space->broadphase->cull_aabb(aabb, space->intersection_query_results, Space2DSW::INTERSECTION_QUERY_MAX, space->intersection_query_subindex_results);
	amount = space->filter_query_candidates(amount, p_exclude, p_layer_mask, p_object_type_mask);

	int cc = 0;

	for (int i = 0; i < amount; i++) {
		CollisionObject2DSW *col_obj = space->intersection_query_results[i];

		int shape_idx = space->intersection_query_subindex_results[i];

		// Without a callback solve only answers yes or no, which is all this query needs.
		// Candidates are single shapes, so an object with two hit shapes fills two results.
		if (!CollisionSolver2DSW::solve(shape, p_xform, p_motion, col_obj->get_shape(shape_idx), col_obj->get_transform() * col_obj->get_shape_transform(shape_idx), Vector2(), nullptr, nullptr, nullptr, p_margin))
			continue;

		_fill_shape_result(r_results[cc], col_obj, shape_idx);

		cc++;
		if (cc >= p_result_max)
			break;
	}

	return cc;
}

bool Physics2DDirectSpaceStateSW::cast_motion(const RID &p_shape, const Matrix32 &p_xform, const Vector2 &p_motion, float p_margin, float &p_closest_safe, float &p_closest_unsafe, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_object_type_mask) {
	ERR_FAIL_COND_V(space->locked, false);

	Shape2DSW *shape = _query_shape(server, p_shape);
	ERR_FAIL_COND_V(!shape, false);
	ERR_FAIL_COND_V(!is_finite_xform(p_xform) || !is_finite_vec(p_motion) || !is_finite_real(p_margin), false);

	Rect2 aabb = _query_box(shape, p_xform, p_motion, p_margin);

	int amount = space->broadphase->cull_aabb(aabb, space->intersection_query_results, Space2DSW::INTERSECTION_QUERY_MAX, space->intersection_query_subindex_results);
	amount = space->filter_query_candidates(amount, p_exclude, p_layer_mask, p_object_type_mask);

	// Parts of the motion, from 0 to 1. If nothing blocks, both stay 1 and the whole motion is
	// free.
	real_t best_safe = 1;
	real_t best_unsafe = 1;

	for (int i = 0; i < amount; i++) {
		CollisionObject2DSW *col_obj = space->intersection_query_results[i];

		int shape_idx = space->intersection_query_subindex_results[i];
		const Shape2DSW *col_shape = col_obj->get_shape(shape_idx);
		Matrix32 col_obj_xform = col_obj->get_transform() * col_obj->get_shape_transform(shape_idx);

		// One solve over the whole motion spares the candidates that are never met the eight
		// solves of the bisection.
		if (!CollisionSolver2DSW::solve(shape, p_xform, p_motion, col_shape, col_obj_xform, Vector2(), nullptr, nullptr, nullptr, p_margin))
			continue; // the whole motion is free of it

		// The same test without motion tells whether the shapes touch at the start. The bisection
		// relies on a free start, so this case has to be settled before it.
		if (CollisionSolver2DSW::solve(shape, p_xform, Vector2(), col_shape, col_obj_xform, Vector2(), nullptr, nullptr, nullptr, p_margin)) {
			if (_is_one_way_body(col_obj))
				continue; // one-way bodies let overlapping shapes out
			// Both output parts stay unwritten here, so the caller must look at the return value
			// first.
			return false; // stuck from the start
		}

		real_t low, hi;
		if (!_bisect_motion(shape, p_xform, p_motion, p_margin, col_obj, col_shape, col_obj_xform, space->contact_max_allowed_penetration, low, hi))
			continue;

		// The obstacle met first decides. Its two parts are stored together so that they describe
		// the same obstacle: with lows of 0.5 and 0.25, the pair of the second is kept.
		if (low < best_safe) {
			best_safe = low;
			best_unsafe = hi;
		}
	}

	p_closest_safe = best_safe;
	p_closest_unsafe = best_unsafe;

	return true;
}

bool Physics2DDirectSpaceStateSW::collide_shape(RID p_shape, const Matrix32 &p_shape_xform, const Vector2 &p_motion, float p_margin, Vector2 *r_results, int p_result_max, int &r_result_count, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_object_type_mask) {
	// Set before any check, so the count is valid on every way out.
	r_result_count = 0;
	if (p_result_max <= 0)
		return false;
	ERR_FAIL_COND_V(space->locked, false);

	Shape2DSW *shape = _query_shape(server, p_shape);
	ERR_FAIL_COND_V(!shape, false);
	ERR_FAIL_COND_V(!is_finite_xform(p_shape_xform) || !is_finite_vec(p_motion) || !is_finite_real(p_margin), false);

	Rect2 aabb = _query_box(shape, p_shape_xform, p_motion, p_margin);

	int amount = space->broadphase->cull_aabb(aabb, space->intersection_query_results, Space2DSW::INTERSECTION_QUERY_MAX, space->intersection_query_subindex_results);
	amount = space->filter_query_candidates(amount, p_exclude, p_layer_mask, p_object_type_mask);

	ContactCollector2DSW cbk;
	// Counted in contacts, not vectors. Each contact is a pair of points, so r_results must have
	// room for twice p_result_max vectors.
	cbk.max = p_result_max;
	cbk.amount = 0;
	cbk.ptr = r_results;

	for (int i = 0; i < amount; i++) {
		CollisionObject2DSW *col_obj = space->intersection_query_results[i];

		int shape_idx = space->intersection_query_subindex_results[i];

		// The filter belongs to the object and changes on each pass, while the collector's amount
		// runs on, so the contacts of all objects line up in one array.
		_set_one_way(cbk, col_obj);
		CollisionSolver2DSW::solve(shape, p_shape_xform, p_motion, col_obj->get_shape(shape_idx), col_obj->get_transform() * col_obj->get_shape_transform(shape_idx), Vector2(), ContactCollector2DSW::callback, &cbk, nullptr, p_margin);
	}

	r_result_count = cbk.amount;

	return cbk.amount > 0;
}

bool Physics2DDirectSpaceStateSW::rest_info(RID p_shape, const Matrix32 &p_shape_xform, const Vector2 &p_motion, float p_margin, ShapeRestInfo *r_info, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_object_type_mask) {
	ERR_FAIL_COND_V(space->locked, false);

	Shape2DSW *shape = _query_shape(server, p_shape);
	ERR_FAIL_COND_V(!shape, false);
	ERR_FAIL_COND_V(!r_info, false);
	ERR_FAIL_COND_V(!is_finite_xform(p_shape_xform) || !is_finite_vec(p_motion) || !is_finite_real(p_margin), false);

	Rect2 aabb = _query_box(shape, p_shape_xform, p_motion, p_margin);

	int amount = space->broadphase->cull_aabb(aabb, space->intersection_query_results, Space2DSW::INTERSECTION_QUERY_MAX, space->intersection_query_subindex_results);
	amount = space->filter_query_candidates(amount, p_exclude, p_layer_mask, p_object_type_mask);

	// One record for the whole loop, so the deepest contact is found across all candidates and not
	// per object.
	_RestCallbackData2D rcd;

	for (int i = 0; i < amount; i++) {
		CollisionObject2DSW *col_obj = space->intersection_query_results[i];

		int shape_idx = space->intersection_query_subindex_results[i];

		rcd.set_object(col_obj, shape_idx);
		CollisionSolver2DSW::solve(shape, p_shape_xform, p_motion, col_obj->get_shape(shape_idx), col_obj->get_transform() * col_obj->get_shape_transform(shape_idx), Vector2(), _RestCallbackData2D::callback, &rcd, nullptr, p_margin);
	}

	// No contact was accepted, so best_object is still null and must not be read. r_info stays
	// untouched.
	if (rcd.best_len == 0)
		return false;

	r_info->collider_id = rcd.best_object->get_instance_id();
	r_info->shape = rcd.best_shape;
	r_info->normal = rcd.best_normal;
	r_info->point = rcd.best_contact;
	r_info->rid = rcd.best_object->get_self();
	r_info->metadata = rcd.best_object->get_shape_metadata(rcd.best_shape);
	// Only bodies have a velocity to ask for, and the cast below is valid only for them. An area
	// reports zero.
	if (rcd.best_object->get_type() == CollisionObject2DSW::TYPE_BODY) {
		const Body2DSW *body = static_cast<const Body2DSW *>(rcd.best_object);
		r_info->linear_velocity = body->get_velocity_at_point(rcd.best_contact);
	} else {
		r_info->linear_velocity = Vector2();
	}

	return true;
}

////////////////////////////////////////////////////////////////////////////////////////////////////////////

int Space2DSW::_cull_aabb_for_body(Body2DSW *p_body, const Rect2 &p_aabb) {
	// Fills the same scratch as the queries, but filters by the body's own rules instead of by
	// masks from a caller. Returns how many entries are valid.
	int amount = broadphase->cull_aabb(p_aabb, intersection_query_results, INTERSECTION_QUERY_MAX, intersection_query_subindex_results);

	// Keep, in order, what the body can collide with.
	int kept = 0;
	for (int i = 0; i < amount; i++) {
		CollisionObject2DSW *obj = intersection_query_results[i];
		int shape_idx = intersection_query_subindex_results[i];

		bool keep = true;
		// The order matters: areas must be ruled out before the exception test casts obj to a
		// body. An exception on either side is enough to drop the pair, and trigger shapes do not
		// block.
		if (obj == p_body)
			keep = false;
		else if (obj->get_type() == CollisionObject2DSW::TYPE_AREA)
			keep = false;
		else if (!p_body->test_collision_mask(obj))
			keep = false;
		else if (static_cast<Body2DSW *>(obj)->has_exception(p_body->get_self()) || p_body->has_exception(obj->get_self()))
			keep = false;
		else if (obj->is_shape_set_as_trigger(shape_idx))
			keep = false;

		if (!keep)
			continue;
		intersection_query_results[kept] = obj;
		intersection_query_subindex_results[kept] = shape_idx;
		kept++;
	}

	return kept;
}

bool Space2DSW::test_body_motion(Body2DSW *p_body, const Matrix32 &p_from, const Vector2 &p_motion, real_t p_margin, Physics2DServer::MotionResult *r_result) {
	// Works in three steps: push the body out of what it overlaps, find how far the motion can go
	// from there, then look up the contact at the stopping place. r_result may be null when only
	// the yes or no matters, and the body itself is not moved.
	ERR_FAIL_COND_V(!is_finite_xform(p_from) || !is_finite_vec(p_motion) || !is_finite_real(p_margin), false);

	// The body's box, taken back to its own frame and placed at p_from.
	Rect2 body_aabb;
	bool shapes_found = false;

	for (int i = 0; i < p_body->get_shape_count(); i++) {
		if (!shapes_found) {
			body_aabb = p_body->get_shape_aabb(i);
			shapes_found = true;
		} else {
			body_aabb = body_aabb.merge(p_body->get_shape_aabb(i));
		}
	}

	// A body without shapes can hit nothing, so it gets its whole motion.
	if (!shapes_found) {
		if (r_result) {
			*r_result = Physics2DServer::MotionResult();
			r_result->motion = p_motion;
		}
		return false;
	}

	body_aabb = p_from.xform(p_body->get_inv_transform().xform(body_aabb));
	// The margin is added once. The later steps only shift or merge this box, so it must not be
	// grown again.
	body_aabb = body_aabb.grow(p_margin);

	// Carries the recovery along, so the motion below starts from the freed position and not from
	// p_from.
	Matrix32 body_transform = p_from;

	// Free a stuck body first: up to four pushes of 40 percent of the overlap.
	Vector2 recover_motion;

	{
		// The limit counts contacts; the array is twice as long because each one stores two
		// points.
		static const int max_results = 32;
		int recover_attempts = 4;
		Vector2 sr[max_results * 2];

		do {
			ContactCollector2DSW cbk;
			cbk.max = max_results;
			cbk.amount = 0;
			cbk.ptr = sr;

			bool collided = false;

			// Culled again on each attempt, since the last push moved the box and may have brought
			// other shapes near.
			int amount = _cull_aabb_for_body(p_body, body_aabb);

			for (int j = 0; j < p_body->get_shape_count(); j++) {
				if (p_body->is_shape_set_as_trigger(j))
					continue;

				Matrix32 body_shape_xform = body_transform * p_body->get_shape_transform(j);
				Shape2DSW *body_shape = p_body->get_shape(j);
				for (int i = 0; i < amount; i++) {
					const CollisionObject2DSW *col_obj = intersection_query_results[i];
					int shape_idx = intersection_query_subindex_results[i];

					_set_one_way(cbk, col_obj);
					// solve can report an overlap whose contacts the one-way filter threw away.
					// Looking at the collected amount keeps such an overlap from starting a push.
					if (CollisionSolver2DSW::solve(body_shape, body_shape_xform, Vector2(), col_obj->get_shape(shape_idx), col_obj->get_transform() * col_obj->get_shape_transform(shape_idx), Vector2(), ContactCollector2DSW::callback, &cbk, nullptr, p_margin))
						collided = cbk.amount > 0;
				}
			}

			if (!collided)
				break;

			Vector2 recover_motion_step;
			for (int i = 0; i < cbk.amount; i++) {
				Vector2 a = sr[i * 2 + 0];
				Vector2 b = sr[i * 2 + 1];
				// The pushes of all contacts add up. Taking only a part of each limits overshoot
				// when several contacts share a direction. With a single contact 10 deep, four
				// pushes of 4, 2.4, 1.44 and 0.864 leave about 1.3.
				recover_motion_step += (b - a) * 0.4;
			}

			// Opposite pushes can cancel out. The next attempt would then start from the same
			// place and find the same contacts, so the loop ends.
			if (recover_motion_step == Vector2())
				break;

			recover_motion += recover_motion_step;
			// elements[2] is the origin of the transform. The transform, the box and the running
			// total must move by the same step, or the next cull would search in the wrong place.
			body_transform.elements[2] += recover_motion_step;
			body_aabb.pos += recover_motion_step;

			recover_attempts--;
		} while (recover_attempts);
	}

	// Then the motion itself.
	real_t safe = 1.0;
	real_t unsafe = 1.0;
	// Stays -1 until some shape of the body is blocked.
	int best_shape = -1;

	{
		// Spans the box at both ends of the motion, so shapes along the way become candidates.
		Rect2 motion_aabb = body_aabb;
		motion_aabb.pos += p_motion;
		motion_aabb = motion_aabb.merge(body_aabb);

		int amount = _cull_aabb_for_body(p_body, motion_aabb);

		for (int j = 0; j < p_body->get_shape_count(); j++) {
			if (p_body->is_shape_set_as_trigger(j))
				continue;

			Matrix32 body_shape_xform = body_transform * p_body->get_shape_transform(j);
			Shape2DSW *body_shape = p_body->get_shape(j);

			bool stuck = false;

			real_t best_safe = 1;
			real_t best_unsafe = 1;

			for (int i = 0; i < amount; i++) {
				const CollisionObject2DSW *col_obj = intersection_query_results[i];
				int shape_idx = intersection_query_subindex_results[i];
				const Shape2DSW *col_shape = col_obj->get_shape(shape_idx);

				Matrix32 col_obj_xform = col_obj->get_transform() * col_obj->get_shape_transform(shape_idx);

				// No margin here, unlike in the recovery and the final contact. Shapes that are
				// within p_margin but do not overlap do not count as stuck and leave the body free
				// to slide or move away.
				if (!CollisionSolver2DSW::solve(body_shape, body_shape_xform, p_motion, col_shape, col_obj_xform, Vector2(), nullptr, nullptr, nullptr, 0))
					continue;

				if (CollisionSolver2DSW::solve(body_shape, body_shape_xform, Vector2(), col_shape, col_obj_xform, Vector2(), nullptr, nullptr, nullptr, 0)) {
					if (_is_one_way_body(col_obj))
						continue;

					// Overlap that the recovery could not resolve: no part of the motion is
					// allowed, and further obstacles cannot change that.
					stuck = true;
					break;
				}

				real_t low, hi;
				if (!_bisect_motion(body_shape, body_shape_xform, p_motion, 0, col_obj, col_shape, col_obj_xform, contact_max_allowed_penetration, low, hi))
					continue;

				if (low < best_safe) {
					best_safe = low;
					best_unsafe = hi;
				}
			}

			if (stuck) {
				safe = 0;
				unsafe = 0;
				best_shape = j;
				break;
			}
			// The body moves as one piece, so the shape that is blocked earliest limits all of
			// them. It is remembered because the contact below is looked up for that shape alone.
			if (best_safe < safe) {
				safe = best_safe;
				unsafe = best_unsafe;
				best_shape = j;
			}
		}
	}

	bool collided = false;
	if (safe < 1 && best_shape >= 0) {
		// Where it stops: the deepest contact at the first unsafe position.
		Matrix32 ugt = body_transform;
		// Uses the unsafe part, since at the safe part the shape was still found free of the
		// obstacle.
		ugt.elements[2] += p_motion * unsafe;

		_RestCallbackData2D rcd;

		Matrix32 body_shape_xform = ugt * p_body->get_shape_transform(best_shape);
		Shape2DSW *body_shape = p_body->get_shape(best_shape);

		body_aabb.pos += p_motion * unsafe;

		// The scratch still holds the candidates of the whole motion; this cull narrows them to
		// the stopping place.
		int amount = _cull_aabb_for_body(p_body, body_aabb);

		for (int i = 0; i < amount; i++) {
			const CollisionObject2DSW *col_obj = intersection_query_results[i];
			int shape_idx = intersection_query_subindex_results[i];

			rcd.set_object(col_obj, shape_idx);
			CollisionSolver2DSW::solve(body_shape, body_shape_xform, Vector2(), col_obj->get_shape(shape_idx), col_obj->get_transform() * col_obj->get_shape_transform(shape_idx), Vector2(), _RestCallbackData2D::callback, &rcd, nullptr, p_margin);
		}

		if (rcd.best_len != 0) {
			if (r_result) {
				r_result->collider = rcd.best_object->get_self();
				r_result->collider_id = rcd.best_object->get_instance_id();
				r_result->collider_shape = rcd.best_shape;
				r_result->collision_normal = rcd.best_normal;
				r_result->collision_point = rcd.best_contact;
				r_result->collider_metadata = rcd.best_object->get_shape_metadata(rcd.best_shape);

				// The cast holds because _cull_aabb_for_body lets no area through.
				const Body2DSW *body = static_cast<const Body2DSW *>(rcd.best_object);
				r_result->collider_velocity = body->get_velocity_at_point(rcd.best_contact);

				// The motion reported includes the recovery, but the remainder does not. With a
				// motion of (10, 0), a safe part of 0.75 and a recovery of (0, -1), the motion is
				// (7.5, -1) and the remainder is (2.5, 0).
				r_result->motion = safe * p_motion + recover_motion;
				r_result->remainder = p_motion - safe * p_motion;
			}

			collided = true;
		}
	}

	if (!collided && r_result) {
		*r_result = Physics2DServer::MotionResult();
		// Even without a collision the recovery counts, so a body that was only pushed free still
		// gets that shift.
		r_result->motion = p_motion + recover_motion;
		r_result->remainder = Vector2();
	}

	return collided;
}

void *Space2DSW::_broadphase_pair(CollisionObject2DSW *A, int p_subindex_A, CollisionObject2DSW *B, int p_subindex_B, void *p_self) {
	CollisionObject2DSW::Type type_A = A->get_type();
	CollisionObject2DSW::Type type_B = B->get_type();
	// Sorting by type leaves three cases instead of four. The branches below rely on areas having
	// the lower type value. The shape indices must be swapped with their objects.
	if (type_A > type_B) {
		SWAP(A, B);
		SWAP(p_subindex_A, p_subindex_B);
		SWAP(type_A, type_B);
	}

	// The callback is static; p_self is the space that the constructor registered with it.
	Space2DSW *self = static_cast<Space2DSW *>(p_self);
	self->collision_pairs++;

	if (type_A == CollisionObject2DSW::TYPE_AREA) {
		Area2DSW *area = static_cast<Area2DSW *>(A);
		if (type_B == CollisionObject2DSW::TYPE_AREA) {
			Area2DSW *area_b = static_cast<Area2DSW *>(B);
			Area2Pair2DSW *area2_pair = memnew(Area2Pair2DSW(area_b, p_subindex_B, area, p_subindex_A));
			return area2_pair;
		} else {
			Body2DSW *body = static_cast<Body2DSW *>(B);
			AreaPair2DSW *area_pair = memnew(AreaPair2DSW(body, p_subindex_B, area, p_subindex_A));
			return area_pair;
		}
	}

	BodyPair2DSW *b = memnew(BodyPair2DSW(static_cast<Body2DSW *>(A), p_subindex_A, static_cast<Body2DSW *>(B), p_subindex_B));
	return b;
}

void Space2DSW::_broadphase_unpair(CollisionObject2DSW *A, int p_subindex_A, CollisionObject2DSW *B, int p_subindex_B, void *p_data, void *p_self) {
	// p_data is the constraint that _broadphase_pair returned for this pair. Deleting it here is
	// what balances that allocation and the pair count.
	Space2DSW *self = static_cast<Space2DSW *>(p_self);
	self->collision_pairs--;
	Constraint2DSW *c = static_cast<Constraint2DSW *>(p_data);
	memdelete(c);
}

const SelfList<Body2DSW>::List &Space2DSW::get_active_body_list() const {
	return active_list;
}

void Space2DSW::body_add_to_active_list(SelfList<Body2DSW> *p_body) {
	active_list.add(p_body);
}

void Space2DSW::body_remove_from_active_list(SelfList<Body2DSW> *p_body) {
	active_list.remove(p_body);
}

// The body stays queued until setup() recomputes its inertia.
void Space2DSW::body_add_to_inertia_update_list(SelfList<Body2DSW> *p_body) {
	inertia_update_list.add(p_body);
}

void Space2DSW::body_remove_from_inertia_update_list(SelfList<Body2DSW> *p_body) {
	inertia_update_list.remove(p_body);
}

BroadPhase2DSW *Space2DSW::get_broadphase() {
	return broadphase;
}

void Space2DSW::add_object(CollisionObject2DSW *p_object, SelfList<CollisionObject2DSW> *p_item) {
	// Refusing an item that is already listed, and in remove_object one that is not, keeps
	// object_count equal to the length of the list.
	ERR_FAIL_COND(p_item->in_list());
	objects.add(p_item);
	object_count++;
}

void Space2DSW::remove_object(CollisionObject2DSW *p_object, SelfList<CollisionObject2DSW> *p_item) {
	ERR_FAIL_COND(!p_item->in_list());
	objects.remove(p_item);
	object_count--;
}

void Space2DSW::remove_all_objects() {
	while (objects.first()) {
		CollisionObject2DSW *obj = objects.first()->self();
		// Leaving the space must take the object off the list through remove_object. The loop
		// depends on it, as it always looks at the first entry.
		obj->set_space(nullptr);
	}
}

void Space2DSW::body_add_to_state_query_list(SelfList<Body2DSW> *p_body) {
	// Several requests before the next call_queries() queue the body once.
	if (!p_body->in_list())
		state_query_list.add(p_body);
}

void Space2DSW::body_remove_from_state_query_list(SelfList<Body2DSW> *p_body) {
	state_query_list.remove(p_body);
}

void Space2DSW::area_add_to_monitor_query_list(SelfList<Area2DSW> *p_area) {
	if (!p_area->in_list())
		monitor_query_list.add(p_area);
}

void Space2DSW::area_remove_from_monitor_query_list(SelfList<Area2DSW> *p_area) {
	monitor_query_list.remove(p_area);
}

void Space2DSW::area_add_to_moved_list(SelfList<Area2DSW> *p_area) {
	// An area that moves repeatedly is listed once until it is taken off.
	if (!p_area->in_list())
		area_moved_list.add(p_area);
}

void Space2DSW::area_remove_from_moved_list(SelfList<Area2DSW> *p_area) {
	area_moved_list.remove(p_area);
}

const SelfList<Area2DSW>::List &Space2DSW::get_moved_area_list() const {
	return area_moved_list;
}

void Space2DSW::call_queries() {
	while (state_query_list.first()) {
		Body2DSW *b = state_query_list.first()->self();
		b->call_queries();
		// The callback may have taken the body off the list already, so it is removed only if it
		// is still at the front. The pointer b is compared and not followed, as the body may be
		// gone by now.
		if (state_query_list.first() && state_query_list.first()->self() == b)
			state_query_list.remove(state_query_list.first());
	}

	while (monitor_query_list.first()) {
		Area2DSW *a = monitor_query_list.first()->self();
		// Removed before the call, unlike the bodies above, so an area can queue itself again from
		// its own callback. It is then handled in this same loop.
		monitor_query_list.remove(monitor_query_list.first());
		a->call_queries();
	}
}

void Space2DSW::setup() {
	contact_debug_count = 0;

	// Each body is updated first and unlinked after, until the list is empty.
	while (inertia_update_list.first()) {
		inertia_update_list.first()->self()->update_inertias();
		inertia_update_list.remove(inertia_update_list.first());
	}
}

void Space2DSW::update() {
	broadphase->update();
}

void Space2DSW::set_param(Physics2DServer::SpaceParameter p_param, real_t p_value) {
	// A NaN or infinite value is refused before it can spread into the simulation, and the old
	// setting stays.
	ERR_FAIL_COND(!is_finite_real(p_value));

	switch (p_param) {
		case Physics2DServer::SPACE_PARAM_CONTACT_RECYCLE_RADIUS: contact_recycle_radius = p_value; break;
		case Physics2DServer::SPACE_PARAM_CONTACT_MAX_SEPARATION: contact_max_separation = p_value; break;
		// Besides being a setting for contacts, this value feeds the one-way check in
		// _bisect_motion, so changing it also affects cast_motion and test_body_motion.
		case Physics2DServer::SPACE_PARAM_BODY_MAX_ALLOWED_PENETRATION: contact_max_allowed_penetration = p_value; break;
		case Physics2DServer::SPACE_PARAM_BODY_LINEAR_VELOCITY_SLEEP_TRESHOLD: body_linear_velocity_sleep_threshold = p_value; break;
		case Physics2DServer::SPACE_PARAM_BODY_ANGULAR_VELOCITY_SLEEP_TRESHOLD: body_angular_velocity_sleep_threshold = p_value; break;
		case Physics2DServer::SPACE_PARAM_BODY_TIME_TO_SLEEP: body_time_to_sleep = p_value; break;
		case Physics2DServer::SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS: constraint_bias = p_value; break;
	}
}

real_t Space2DSW::get_param(Physics2DServer::SpaceParameter p_param) const {
	switch (p_param) {
		case Physics2DServer::SPACE_PARAM_CONTACT_RECYCLE_RADIUS: return contact_recycle_radius;
		case Physics2DServer::SPACE_PARAM_CONTACT_MAX_SEPARATION: return contact_max_separation;
		case Physics2DServer::SPACE_PARAM_BODY_MAX_ALLOWED_PENETRATION: return contact_max_allowed_penetration;
		case Physics2DServer::SPACE_PARAM_BODY_LINEAR_VELOCITY_SLEEP_TRESHOLD: return body_linear_velocity_sleep_threshold;
		case Physics2DServer::SPACE_PARAM_BODY_ANGULAR_VELOCITY_SLEEP_TRESHOLD: return body_angular_velocity_sleep_threshold;
		case Physics2DServer::SPACE_PARAM_BODY_TIME_TO_SLEEP: return body_time_to_sleep;
		case Physics2DServer::SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS: return constraint_bias;
	}
	// Reached only for a parameter that the switch does not know.
	return 0;
}

void Space2DSW::lock() {
	// A plain flag and not a counter: one unlock() ends any number of lock() calls. While it is
	// set, the queries of the direct state fail with an error.
	locked = true;
}

void Space2DSW::unlock() {
	locked = false;
}

bool Space2DSW::is_locked() const {
	return locked;
}

Physics2DDirectSpaceStateSW *Space2DSW::get_direct_state() {
	// The space owns this object and deletes it in its destructor, so callers must not free it or
	// keep it longer than the space.
	return direct_access;
}

Space2DSW::Space2DSW() {
	for (int i = 0; i < ELAPSED_TIME_MAX; i++)
		elapsed_time[i] = 0;
	for (int i = 0; i < INTERSECTION_QUERY_MAX; i++) {
		intersection_query_results[i] = nullptr;
		intersection_query_subindex_results[i] = 0;
	}

	// These values hold when there is no Globals singleton; otherwise the project settings replace
	// them, with the same numbers as defaults.
	body_linear_velocity_sleep_threshold = 2.0;
	body_angular_velocity_sleep_threshold = 0.13962634; // 8 degrees
	body_time_to_sleep = 0.5;
	if (Globals::get_singleton()) {
		body_linear_velocity_sleep_threshold = GLOBAL_DEF("physics_2d/sleep_threashold_linear", 2.0);
		body_angular_velocity_sleep_threshold = GLOBAL_DEF("physics_2d/sleep_threshold_angular", (8.0 / 180.0 * Math_PI));
		body_time_to_sleep = GLOBAL_DEF("physics_2d/time_before_sleep", 0.5);
	}

	// A registered create_func chooses the broadphase; without one the hash grid is used.
	broadphase = BroadPhase2DSW::create_func ? BroadPhase2DSW::create_func() : BroadPhase2DHashGrid::_create();
	// The space passes itself as userdata, which is how the static callbacks find their way back
	// to it.
	broadphase->set_pair_callback(_broadphase_pair, this);
	broadphase->set_unpair_callback(_broadphase_unpair, this);

	direct_access = memnew(Physics2DDirectSpaceStateSW);
	// The direct state works on this space's broadphase and scratch arrays, so it needs the link
	// before its first query.
	direct_access->space = this;
}

Space2DSW::~Space2DSW() {
	// The objects leave while the broadphase still exists, so that they can be taken out of it and
	// their pairs undone. Deleting it first would leave them pointing at freed memory.
	remove_all_objects();
	memdelete(broadphase);
	memdelete(direct_access);
}
