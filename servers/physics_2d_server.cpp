/*
 * Connects scripts to the 2D physics interface. Query parameters are collected in an object, the
 * script forms of the space queries pass them to the C++ queries, and the results come back as
 * arrays and dictionaries that are empty when nothing was found. The _bind_methods() functions
 * register the script names, default arguments and constants. The file also holds the default
 * force integration of a body state and the pointer to the current server, which each new server
 * takes over and gives back when destroyed.
 */
#include "servers/physics_2d_server.h"

#include "core/method_bind.h"
#include "core/object_type_db.h"

/* SHAPE QUERY PARAMETERS */

void Physics2DShapeQueryParameters::set_shape(const RES &p_shape) {
	// A null resource raises an error and leaves the shape set earlier in place.
	ERR_FAIL_COND(p_shape.is_null());
	// Only the RID is kept, not a reference to the resource. The caller has to keep the shape
	// alive until the queries that use it are done.
	shape = p_shape->get_rid();
}

// Takes the RID as it is. Unlike set_shape() it makes no check, so an empty RID replaces the
// current shape.
void Physics2DShapeQueryParameters::set_shape_rid(const RID &p_shape) {
	shape = p_shape;
}

RID Physics2DShapeQueryParameters::get_shape_rid() const {
	return shape;
}

// The transform, motion and margin are stored unchecked and reach the query unchanged, so one
// parameter object can be reused with only the changed value set again between queries.
void Physics2DShapeQueryParameters::set_transform(const Matrix32 &p_transform) {
	transform = p_transform;
}

Matrix32 Physics2DShapeQueryParameters::get_transform() const {
	return transform;
}

void Physics2DShapeQueryParameters::set_motion(const Vector2 &p_motion) {
	motion = p_motion;
}

Vector2 Physics2DShapeQueryParameters::get_motion() const {
	return motion;
}

void Physics2DShapeQueryParameters::set_margin(float p_margin) {
	margin = p_margin;
}

float Physics2DShapeQueryParameters::get_margin() const {
	return margin;
}

// Scripts pass a signed int, while the queries take a uint32_t. The bits carry over: -1 arrives
// there as 0xFFFFFFFF, which selects all 32 layers.
void Physics2DShapeQueryParameters::set_layer_mask(int p_layer_mask) {
	layer_mask = p_layer_mask;
}

int Physics2DShapeQueryParameters::get_layer_mask() const {
	return layer_mask;
}

// Takes TYPE_MASK_ constants, which can be joined with a bitwise or. As with the layer mask, the
// value turns unsigned only when it is passed to a query.
void Physics2DShapeQueryParameters::set_object_type_mask(int p_object_type_mask) {
	object_type_mask = p_object_type_mask;
}

int Physics2DShapeQueryParameters::get_object_type_mask() const {
	return object_type_mask;
}

// Replaces the whole set instead of adding to it, so an empty array removes the exclusions.
// Entries that are not RIDs are skipped without an error and duplicates collapse: an array of A,
// 5, A leaves just A.
void Physics2DShapeQueryParameters::set_exclude(const Array &p_exclude) {
	exclude.clear();
	for (int i = 0; i < p_exclude.size(); i++) {
		if (p_exclude[i].get_type() == Variant::_RID)
			exclude.insert(p_exclude[i]);
	}
}

// Builds a new array in the order of the set, which need not be the order given to set_exclude().
// Changing the returned array does not change the exclusions.
Array Physics2DShapeQueryParameters::get_exclude() const {
	Array ret;
	for (const Set<RID>::Element *E = exclude.front(); E; E = E->next())
		ret.push_back(E->get());
	return ret;
}

// The strings are the names scripts call, so renaming one breaks scripts even where the C++ name
// stays. After the method name come the argument names, in the order of the C++ parameters; a part
// after a colon gives a type.
void Physics2DShapeQueryParameters::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_shape", "shape:Shape2D"), &Physics2DShapeQueryParameters::set_shape);
	ObjectTypeDB::bind_method(_MD("set_shape_rid", "shape"), &Physics2DShapeQueryParameters::set_shape_rid);
	ObjectTypeDB::bind_method(_MD("get_shape_rid"), &Physics2DShapeQueryParameters::get_shape_rid);

	ObjectTypeDB::bind_method(_MD("set_transform", "transform"), &Physics2DShapeQueryParameters::set_transform);
	ObjectTypeDB::bind_method(_MD("get_transform"), &Physics2DShapeQueryParameters::get_transform);

	ObjectTypeDB::bind_method(_MD("set_motion", "motion"), &Physics2DShapeQueryParameters::set_motion);
	ObjectTypeDB::bind_method(_MD("get_motion"), &Physics2DShapeQueryParameters::get_motion);

	ObjectTypeDB::bind_method(_MD("set_margin", "margin"), &Physics2DShapeQueryParameters::set_margin);
	ObjectTypeDB::bind_method(_MD("get_margin"), &Physics2DShapeQueryParameters::get_margin);

	ObjectTypeDB::bind_method(_MD("set_layer_mask", "layer_mask"), &Physics2DShapeQueryParameters::set_layer_mask);
	ObjectTypeDB::bind_method(_MD("get_layer_mask"), &Physics2DShapeQueryParameters::get_layer_mask);

	ObjectTypeDB::bind_method(_MD("set_object_type_mask", "object_type_mask"), &Physics2DShapeQueryParameters::set_object_type_mask);
	ObjectTypeDB::bind_method(_MD("get_object_type_mask"), &Physics2DShapeQueryParameters::get_object_type_mask);

	ObjectTypeDB::bind_method(_MD("set_exclude", "exclude"), &Physics2DShapeQueryParameters::set_exclude);
	ObjectTypeDB::bind_method(_MD("get_exclude"), &Physics2DShapeQueryParameters::get_exclude);
}

/* DIRECT SPACE STATE (script forms) */

static Set<RID> _exclude_set(const Array &p_exclude) {
	// Follows the same rules as set_exclude() for queries that take a plain array: entries that
	// are not RIDs are ignored and duplicates count once.
	Set<RID> exclude;
	for (int i = 0; i < p_exclude.size(); i++) {
		if (p_exclude[i].get_type() == Variant::_RID)
			exclude.insert(p_exclude[i]);
	}
	return exclude;
}

// A miss gives an empty dictionary, so a script tests for emptiness before it reads a key. A hit
// fills in all seven keys.
Dictionary Physics2DDirectSpaceState::_intersect_ray(const Vector2 &p_from, const Vector2 &p_to, const Array &p_exclude, uint32_t p_layers, uint32_t p_object_type_mask) {
	RayResult inters;
	// inters holds a result only if this returns true, which is why the keys are filled in after
	// the test.
	bool res = intersect_ray(p_from, p_to, inters, _exclude_set(p_exclude), p_layers, p_object_type_mask);

	if (!res)
		return Dictionary();

	Dictionary d;
	d["position"] = inters.position;
	d["normal"] = inters.normal;
	d["collider_id"] = inters.collider_id;
	d["collider"] = inters.collider;
	d["shape"] = inters.shape;
	d["rid"] = inters.rid;
	d["metadata"] = inters.metadata;

	return d;
}

// Converts the first p_count entries of a result buffer. p_count must not exceed the buffer's
// size, since nothing here checks it; a count of 0 gives an empty array and p_results is not read.
static Array _shape_results_to_array(const Physics2DDirectSpaceState::ShapeResult *p_results, int p_count) {
	Array r;
	r.resize(p_count);
	for (int i = 0; i < p_count; i++) {
		// Created anew for each result. Dictionaries share their contents when assigned, so a
		// single one declared outside the loop would make all the elements show the last result.
		Dictionary d;
		d["rid"] = p_results[i].rid;
		d["collider_id"] = p_results[i].collider_id;
		d["collider"] = p_results[i].collider;
		d["shape"] = p_results[i].shape;
		d["metadata"] = p_results[i].metadata;
		r[i] = d;
	}
	return r;
}

// Script queries ask for at most this many results at once.
static const int SCRIPT_QUERY_RESULT_MAX = 2048;

// A limit of zero or less returns an empty array without running a query, and a limit of 5000 is
// cut to 2048. The clamp also bounds the buffer allocated below, whatever number a script passes.
Array Physics2DDirectSpaceState::_intersect_point(const Vector2 &p_point, int p_max_results, const Array &p_exclude, uint32_t p_layers, uint32_t p_object_type_mask) {
	if (p_max_results <= 0)
		return Array();
	if (p_max_results > SCRIPT_QUERY_RESULT_MAX)
		p_max_results = SCRIPT_QUERY_RESULT_MAX;

	Vector<ShapeResult> ret;
	ret.resize(p_max_results);

	// ret.size() is the clamped limit, so the query is told exactly how much room it has. The last
	// parameter, p_pick_point, is not offered to scripts and keeps its default of false.
	int rc = intersect_point(p_point, ret.ptrw(), ret.size(), _exclude_set(p_exclude), p_layers, p_object_type_mask);
	return _shape_results_to_array(ret.ptr(), rc);
}

// Same limits as _intersect_point(), but the exclusions and masks come from the parameter object.
// A null object raises an error and gives an empty array, which a script cannot tell from a query
// that found nothing.
Array Physics2DDirectSpaceState::_intersect_shape(const Ref<Physics2DShapeQueryParameters> &p_shape_query, int p_max_results) {
	ERR_FAIL_COND_V(p_shape_query.is_null(), Array());
	if (p_max_results <= 0)
		return Array();
	if (p_max_results > SCRIPT_QUERY_RESULT_MAX)
		p_max_results = SCRIPT_QUERY_RESULT_MAX;

	Vector<ShapeResult> sr;
	sr.resize(p_max_results);
	// The exclusion set is already built inside the parameter object, so repeated queries with it
	// do not convert an array each time.
	int rc = intersect_shape(p_shape_query->shape, p_shape_query->transform, p_shape_query->motion, p_shape_query->margin, sr.ptrw(), sr.size(), p_shape_query->exclude, p_shape_query->layer_mask, p_shape_query->object_type_mask);
	return _shape_results_to_array(sr.ptr(), rc);
}

// Returns two numbers, the safe value at index 0 and the unsafe one at index 1, or an empty array
// if the query fails. Scripts should check the size before they index the result.
Array Physics2DDirectSpaceState::_cast_motion(const Ref<Physics2DShapeQueryParameters> &p_shape_query) {
	ERR_FAIL_COND_V(p_shape_query.is_null(), Array());

	// Left without values on purpose of the contract: they are read only after cast_motion() has
	// returned true.
	float closest_safe, closest_unsafe;
	bool res = cast_motion(p_shape_query->shape, p_shape_query->transform, p_shape_query->motion, p_shape_query->margin, closest_safe, closest_unsafe, p_shape_query->exclude, p_shape_query->layer_mask, p_shape_query->object_type_mask);
	if (!res)
		return Array();
	Array ret;
	ret.resize(2);
	ret[0] = closest_safe;
	ret[1] = closest_unsafe;
	return ret;
}

// Returns a flat array of points in which entries 2 * i and 2 * i + 1 belong to the same contact.
// The limit counts contacts, so the array can be twice as long as p_max_results.
Array Physics2DDirectSpaceState::_collide_shape(const Ref<Physics2DShapeQueryParameters> &p_shape_query, int p_max_results) {
	ERR_FAIL_COND_V(p_shape_query.is_null(), Array());
	if (p_max_results <= 0)
		return Array();
	if (p_max_results > SCRIPT_QUERY_RESULT_MAX)
		p_max_results = SCRIPT_QUERY_RESULT_MAX;

	Vector<Vector2> ret;
	// Two vectors for each contact: the default limit of 32 needs 64, and the largest limit of
	// 2048 needs 4096. Passing ret.size() as the limit below would therefore let the query write
	// past the end.
	ret.resize(p_max_results * 2);
	int rc = 0;
	bool res = collide_shape(p_shape_query->shape, p_shape_query->transform, p_shape_query->motion, p_shape_query->margin, ret.ptrw(), p_max_results, rc, p_shape_query->exclude, p_shape_query->layer_mask, p_shape_query->object_type_mask);
	if (!res)
		return Array();
	// Only the part that was filled is copied: with rc at 3, the script gets 6 points even if the
	// buffer had room for 64.
	Array r;
	r.resize(rc * 2);
	for (int i = 0; i < rc * 2; i++)
		r[i] = ret[i];
	return r;
}

// Reports a single contact as a dictionary, empty if the query finds none or the parameter object
// is null. It gives the collider's id but, unlike the ray and shape results, no "collider" entry.
Dictionary Physics2DDirectSpaceState::_get_rest_info(const Ref<Physics2DShapeQueryParameters> &p_shape_query) {
	ERR_FAIL_COND_V(p_shape_query.is_null(), Dictionary());

	ShapeRestInfo sri;

	bool res = rest_info(p_shape_query->shape, p_shape_query->transform, p_shape_query->motion, p_shape_query->margin, &sri, p_shape_query->exclude, p_shape_query->layer_mask, p_shape_query->object_type_mask);
	Dictionary r;
	if (!res)
		return r;

	r["point"] = sri.point;
	r["normal"] = sri.normal;
	r["rid"] = sri.rid;
	r["collider_id"] = sri.collider_id;
	r["shape"] = sri.shape;
	r["linear_velocity"] = sri.linear_velocity;
	r["metadata"] = sri.metadata;

	return r;
}

void Physics2DDirectSpaceState::_bind_methods() {
	// The values after the method pointer are defaults for the last arguments, in order: here they
	// cover max_results, exclude, layer_mask and type_mask, so only the point is required. The
	// layer default 0x7FFFFFFF is the largest signed 32-bit value and leaves the top bit clear,
	// while the C++ default has all 32 bits set.
	ObjectTypeDB::bind_method(_MD("intersect_point", "point", "max_results", "exclude", "layer_mask", "type_mask"), &Physics2DDirectSpaceState::_intersect_point, 32, Array(), 0x7FFFFFFF, (int)TYPE_MASK_COLLISION);
	ObjectTypeDB::bind_method(_MD("intersect_ray:Dictionary", "from", "to", "exclude", "layer_mask", "type_mask"), &Physics2DDirectSpaceState::_intersect_ray, Array(), 0x7FFFFFFF, (int)TYPE_MASK_COLLISION);
	// Masks and exclusions are not arguments of the queries from here on; they travel in the
	// parameter object. A new setting for these queries therefore belongs there and not in these
	// signatures.
	ObjectTypeDB::bind_method(_MD("intersect_shape", "shape:Physics2DShapeQueryParameters", "max_results"), &Physics2DDirectSpaceState::_intersect_shape, 32);
	ObjectTypeDB::bind_method(_MD("cast_motion", "shape:Physics2DShapeQueryParameters"), &Physics2DDirectSpaceState::_cast_motion);
	ObjectTypeDB::bind_method(_MD("collide_shape", "shape:Physics2DShapeQueryParameters", "max_results"), &Physics2DDirectSpaceState::_collide_shape, 32);
	ObjectTypeDB::bind_method(_MD("get_rest_info", "shape:Physics2DShapeQueryParameters"), &Physics2DDirectSpaceState::_get_rest_info);

	// These values are bits for the type_mask arguments and for set_object_type_mask().
	// TYPE_MASK_COLLISION is the default of the queries above.
	BIND_CONSTANT(TYPE_MASK_STATIC_BODY);
	BIND_CONSTANT(TYPE_MASK_KINEMATIC_BODY);
	BIND_CONSTANT(TYPE_MASK_RIGID_BODY);
	BIND_CONSTANT(TYPE_MASK_CHARACTER_BODY);
	BIND_CONSTANT(TYPE_MASK_AREA);
	BIND_CONSTANT(TYPE_MASK_COLLISION);
}

/* DIRECT BODY STATE */

Object *Physics2DDirectBodyState::get_contact_collider_object(int p_contact_idx) const {
	// Looked up by id each time: a freed collider gives null.
	ObjectID id = get_contact_collider_id(p_contact_idx);
	// An id of 0 stands for no object and skips the lookup.
	return id ? ObjectDB::get_instance(id) : nullptr;
}

// Applies gravity first and damping second, so the damping also acts on the speed gained in this
// step. With a step of 0.1, a speed of 50, gravity of 100 and damping of 1, the speed rises to 60
// and is then scaled by 0.9 to 54. Applied forces and torques are not read here.
void Physics2DDirectBodyState::integrate_forces() {
	real_t step = get_step();
	Vector2 lv = get_linear_velocity();
	lv += get_total_gravity() * step;

	real_t av = get_angular_velocity();

	// The factor falls linearly with the step and would go below zero once damping times step
	// exceeds 1, which would reverse the motion. With a step of 0.1 and damping of 20 it comes to
	// -1 and is clamped to 0, so the body stops instead.
	float damp = 1.0 - step * get_total_linear_damp();
	if (damp < 0)
		damp = 0;
	lv *= damp;

	// Angular velocity is only damped here; nothing is added to it. The clamp works as for the
	// linear part.
	damp = 1.0 - step * get_total_angular_damp();
	if (damp < 0)
		damp = 0;
	av *= damp;

	// Both velocities are written back only after all the reads, so the getters above see the
	// state as it was before this call.
	set_linear_velocity(lv);
	set_angular_velocity(av);
}

// Scripts can change the velocities, the transform and the sleep state through this object. The
// remaining entries read values, apart from integrate_forces(), which updates both velocities.
void Physics2DDirectBodyState::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("get_total_gravity"), &Physics2DDirectBodyState::get_total_gravity);
	ObjectTypeDB::bind_method(_MD("get_total_linear_damp"), &Physics2DDirectBodyState::get_total_linear_damp);
	ObjectTypeDB::bind_method(_MD("get_total_angular_damp"), &Physics2DDirectBodyState::get_total_angular_damp);

	ObjectTypeDB::bind_method(_MD("get_inverse_mass"), &Physics2DDirectBodyState::get_inverse_mass);
	ObjectTypeDB::bind_method(_MD("get_inverse_inertia"), &Physics2DDirectBodyState::get_inverse_inertia);

	ObjectTypeDB::bind_method(_MD("set_linear_velocity", "velocity"), &Physics2DDirectBodyState::set_linear_velocity);
	ObjectTypeDB::bind_method(_MD("get_linear_velocity"), &Physics2DDirectBodyState::get_linear_velocity);

	ObjectTypeDB::bind_method(_MD("set_angular_velocity", "velocity"), &Physics2DDirectBodyState::set_angular_velocity);
	ObjectTypeDB::bind_method(_MD("get_angular_velocity"), &Physics2DDirectBodyState::get_angular_velocity);

	ObjectTypeDB::bind_method(_MD("set_transform", "transform"), &Physics2DDirectBodyState::set_transform);
	ObjectTypeDB::bind_method(_MD("get_transform"), &Physics2DDirectBodyState::get_transform);

	ObjectTypeDB::bind_method(_MD("set_sleep_state", "enabled"), &Physics2DDirectBodyState::set_sleep_state);
	ObjectTypeDB::bind_method(_MD("is_sleeping"), &Physics2DDirectBodyState::is_sleeping);

	ObjectTypeDB::bind_method(_MD("get_contact_count"), &Physics2DDirectBodyState::get_contact_count);

	// The contact methods take an index that should be at least 0 and below get_contact_count(),
	// so a script asks for the count first.
	ObjectTypeDB::bind_method(_MD("get_contact_local_pos", "contact_idx"), &Physics2DDirectBodyState::get_contact_local_pos);
	ObjectTypeDB::bind_method(_MD("get_contact_local_normal", "contact_idx"), &Physics2DDirectBodyState::get_contact_local_normal);
	ObjectTypeDB::bind_method(_MD("get_contact_local_shape", "contact_idx"), &Physics2DDirectBodyState::get_contact_local_shape);
	ObjectTypeDB::bind_method(_MD("get_contact_collider", "contact_idx"), &Physics2DDirectBodyState::get_contact_collider);
	ObjectTypeDB::bind_method(_MD("get_contact_collider_pos", "contact_idx"), &Physics2DDirectBodyState::get_contact_collider_pos);
	ObjectTypeDB::bind_method(_MD("get_contact_collider_id", "contact_idx"), &Physics2DDirectBodyState::get_contact_collider_id);
	// Can return null for a contact that does exist, when its collider has been freed since. The
	// id from get_contact_collider_id() remains readable in that case.
	ObjectTypeDB::bind_method(_MD("get_contact_collider_object", "contact_idx"), &Physics2DDirectBodyState::get_contact_collider_object);
	ObjectTypeDB::bind_method(_MD("get_contact_collider_shape", "contact_idx"), &Physics2DDirectBodyState::get_contact_collider_shape);
	ObjectTypeDB::bind_method(_MD("get_contact_collider_shape_metadata:Variant", "contact_idx"), &Physics2DDirectBodyState::get_contact_collider_shape_metadata);
	ObjectTypeDB::bind_method(_MD("get_contact_collider_velocity_at_pos", "contact_idx"), &Physics2DDirectBodyState::get_contact_collider_velocity_at_pos);
	ObjectTypeDB::bind_method(_MD("get_step"), &Physics2DDirectBodyState::get_step);
	// Bound so that a script doing its own integration can still run the standard gravity and
	// damping, and add its own changes before or after.
	ObjectTypeDB::bind_method(_MD("integrate_forces"), &Physics2DDirectBodyState::integrate_forces);
	ObjectTypeDB::bind_method(_MD("get_space_state:Physics2DDirectSpaceState"), &Physics2DDirectBodyState::get_space_state);
}

/* SERVER */

Physics2DServer *Physics2DServer::singleton = nullptr;

// Null until a server has been constructed, and again after the last one is gone. With several
// servers alive it gives the one constructed last.
Physics2DServer *Physics2DServer::get_singleton() {
	return singleton;
}

// The _bind forms are registered under the plain names, so scripts never see the suffix. They hold
// no logic of their own; a change in behaviour belongs in the function they call.
void Physics2DServer::_area_set_monitor_callback_bind(RID p_area, Object *p_receiver, const String &p_method) {
	area_set_monitor_callback(p_area, p_receiver, p_method);
}

void Physics2DServer::_area_set_area_monitor_callback_bind(RID p_area, Object *p_receiver, const String &p_method) {
	area_set_area_monitor_callback(p_area, p_receiver, p_method);
}

// Exists as a separate form so that the transform can be given a default when it is bound. The
// same holds for the area version below.
void Physics2DServer::_body_add_shape_bind(RID p_body, RID p_shape, const Matrix32 &p_transform) {
	body_add_shape(p_body, p_shape, p_transform);
}

void Physics2DServer::_area_add_shape_bind(RID p_area, RID p_shape, const Matrix32 &p_transform) {
	area_add_shape(p_area, p_shape, p_transform);
}

// The C++ call fills a List, which is copied here into an Array for scripts, in the same order.
// The cast is needed because this wrapper is const and the call it makes is not. The array is a
// snapshot: editing it does not alter the exceptions of the body.
Array Physics2DServer::_body_get_collision_exceptions_bind(RID p_body) const {
	List<RID> exceptions;
	const_cast<Physics2DServer *>(this)->body_get_collision_exceptions(p_body, &exceptions);
	Array r;
	for (List<RID>::Element *E = exceptions.front(); E; E = E->next())
		r.push_back(E->get());
	return r;
}

// p_udata is passed on untouched. It is optional for scripts, where it defaults to an empty
// Variant.
void Physics2DServer::_body_set_force_integration_callback_bind(RID p_body, Object *p_receiver, const String &p_method, const Variant &p_udata) {
	body_set_force_integration_callback(p_body, p_receiver, p_method, p_udata);
}

// Registers the server interface for scripts. Each string and each default is part of what scripts
// depend on, so renaming an entry or reordering its arguments breaks callers that the compiler
// cannot check. Objects are named by RID throughout, so scripts deal in handles and not in
// pointers.
void Physics2DServer::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("shape_create", "type"), &Physics2DServer::shape_create);
	ObjectTypeDB::bind_method(_MD("shape_set_data", "shape", "data"), &Physics2DServer::_shape_set_data_bind);

	ObjectTypeDB::bind_method(_MD("shape_get_type", "shape"), &Physics2DServer::shape_get_type);
	ObjectTypeDB::bind_method(_MD("shape_get_data", "shape"), &Physics2DServer::shape_get_data);

	ObjectTypeDB::bind_method(_MD("space_create"), &Physics2DServer::space_create);
	ObjectTypeDB::bind_method(_MD("space_set_active", "space", "active"), &Physics2DServer::space_set_active);
	ObjectTypeDB::bind_method(_MD("space_is_active", "space"), &Physics2DServer::space_is_active);
	// The param argument takes one of the SPACE_PARAM_ constants bound below; the same constant
	// reads the value back through space_get_param.
	ObjectTypeDB::bind_method(_MD("space_set_param", "space", "param", "value"), &Physics2DServer::space_set_param);
	ObjectTypeDB::bind_method(_MD("space_get_param", "space", "param"), &Physics2DServer::space_get_param);
	// The name after the colon gives the type of the returned object, whose own script methods are
	// registered in Physics2DDirectSpaceState::_bind_methods().
	ObjectTypeDB::bind_method(_MD("space_get_direct_state:Physics2DDirectSpaceState", "space"), &Physics2DServer::space_get_direct_state);

	ObjectTypeDB::bind_method(_MD("area_create"), &Physics2DServer::area_create);
	ObjectTypeDB::bind_method(_MD("area_set_space", "area", "space"), &Physics2DServer::area_set_space);
	ObjectTypeDB::bind_method(_MD("area_get_space", "area"), &Physics2DServer::area_get_space);

	ObjectTypeDB::bind_method(_MD("area_set_space_override_mode", "area", "mode"), &Physics2DServer::area_set_space_override_mode);
	ObjectTypeDB::bind_method(_MD("area_get_space_override_mode", "area"), &Physics2DServer::area_get_space_override_mode);

	// Matrix32() is the identity, so a shape added without a transform sits at the origin of its
	// area, unrotated and unscaled.
	ObjectTypeDB::bind_method(_MD("area_add_shape", "area", "shape", "transform"), &Physics2DServer::_area_add_shape_bind, Matrix32());
	ObjectTypeDB::bind_method(_MD("area_set_shape", "area", "shape_idx", "shape"), &Physics2DServer::area_set_shape);
	ObjectTypeDB::bind_method(_MD("area_set_shape_transform", "area", "shape_idx", "transform"), &Physics2DServer::area_set_shape_transform);

	ObjectTypeDB::bind_method(_MD("area_get_shape_count", "area"), &Physics2DServer::area_get_shape_count);
	ObjectTypeDB::bind_method(_MD("area_get_shape", "area", "shape_idx"), &Physics2DServer::area_get_shape);
	ObjectTypeDB::bind_method(_MD("area_get_shape_transform", "area", "shape_idx"), &Physics2DServer::area_get_shape_transform);

	ObjectTypeDB::bind_method(_MD("area_remove_shape", "area", "shape_idx"), &Physics2DServer::area_remove_shape);
	ObjectTypeDB::bind_method(_MD("area_clear_shapes", "area"), &Physics2DServer::area_clear_shapes);

	// Only setters are registered for the masks of an area, while bodies have getters too. A
	// script that needs an area's mask later has to remember it.
	ObjectTypeDB::bind_method(_MD("area_set_layer_mask", "area", "mask"), &Physics2DServer::area_set_layer_mask);
	ObjectTypeDB::bind_method(_MD("area_set_collision_mask", "area", "mask"), &Physics2DServer::area_set_collision_mask);

	ObjectTypeDB::bind_method(_MD("area_set_param", "area", "param", "value"), &Physics2DServer::area_set_param);
	ObjectTypeDB::bind_method(_MD("area_set_transform", "area", "transform"), &Physics2DServer::area_set_transform);

	ObjectTypeDB::bind_method(_MD("area_get_param", "area", "param"), &Physics2DServer::area_get_param);
	ObjectTypeDB::bind_method(_MD("area_get_transform", "area"), &Physics2DServer::area_get_transform);

	ObjectTypeDB::bind_method(_MD("area_attach_object_instance_ID", "area", "id"), &Physics2DServer::area_attach_object_instance_ID);
	ObjectTypeDB::bind_method(_MD("area_get_object_instance_ID", "area"), &Physics2DServer::area_get_object_instance_ID);

	// Both monitor callbacks are given as a receiver object plus a method name, and go through the
	// _bind forms defined above.
	ObjectTypeDB::bind_method(_MD("area_set_monitor_callback", "area", "receiver", "method"), &Physics2DServer::_area_set_monitor_callback_bind);
	ObjectTypeDB::bind_method(_MD("area_set_area_monitor_callback", "area", "receiver", "method"), &Physics2DServer::_area_set_area_monitor_callback_bind);
	ObjectTypeDB::bind_method(_MD("area_set_monitorable", "area", "monitorable"), &Physics2DServer::area_set_monitorable);
	ObjectTypeDB::bind_method(_MD("area_set_pickable", "area", "pickable"), &Physics2DServer::area_set_pickable);

	// The cast turns the enum into a plain integer, a type that a script default can hold. Called
	// without arguments, this makes a rigid body that starts awake.
	ObjectTypeDB::bind_method(_MD("body_create", "mode", "init_sleeping"), &Physics2DServer::body_create, (int)BODY_MODE_RIGID, false);

	ObjectTypeDB::bind_method(_MD("body_set_space", "body", "space"), &Physics2DServer::body_set_space);
	ObjectTypeDB::bind_method(_MD("body_get_space", "body"), &Physics2DServer::body_get_space);

	ObjectTypeDB::bind_method(_MD("body_set_mode", "body", "mode"), &Physics2DServer::body_set_mode);
	ObjectTypeDB::bind_method(_MD("body_get_mode", "body"), &Physics2DServer::body_get_mode);

	// As for areas, leaving out the transform places the shape at the origin of the body.
	ObjectTypeDB::bind_method(_MD("body_add_shape", "body", "shape", "transform"), &Physics2DServer::_body_add_shape_bind, Matrix32());
	// The shape_idx arguments select a shape by its position in this body. They are not RIDs, and
	// the same shape can have a different index in another body.
	ObjectTypeDB::bind_method(_MD("body_set_shape", "body", "shape_idx", "shape"), &Physics2DServer::body_set_shape);
	ObjectTypeDB::bind_method(_MD("body_set_shape_transform", "body", "shape_idx", "transform"), &Physics2DServer::body_set_shape_transform);
	ObjectTypeDB::bind_method(_MD("body_set_shape_metadata", "body", "shape_idx", "metadata"), &Physics2DServer::body_set_shape_metadata);

	ObjectTypeDB::bind_method(_MD("body_get_shape_count", "body"), &Physics2DServer::body_get_shape_count);
	ObjectTypeDB::bind_method(_MD("body_get_shape", "body", "shape_idx"), &Physics2DServer::body_get_shape);
	ObjectTypeDB::bind_method(_MD("body_get_shape_transform", "body", "shape_idx"), &Physics2DServer::body_get_shape_transform);
	ObjectTypeDB::bind_method(_MD("body_get_shape_metadata", "body", "shape_idx"), &Physics2DServer::body_get_shape_metadata);

	ObjectTypeDB::bind_method(_MD("body_remove_shape", "body", "shape_idx"), &Physics2DServer::body_remove_shape);
	ObjectTypeDB::bind_method(_MD("body_clear_shapes", "body"), &Physics2DServer::body_clear_shapes);

	ObjectTypeDB::bind_method(_MD("body_set_shape_as_trigger", "body", "shape_idx", "enable"), &Physics2DServer::body_set_shape_as_trigger);
	ObjectTypeDB::bind_method(_MD("body_is_shape_set_as_trigger", "body", "shape_idx"), &Physics2DServer::body_is_shape_set_as_trigger);

	ObjectTypeDB::bind_method(_MD("body_attach_object_instance_ID", "body", "id"), &Physics2DServer::body_attach_object_instance_ID);
	ObjectTypeDB::bind_method(_MD("body_get_object_instance_ID", "body"), &Physics2DServer::body_get_object_instance_ID);

	ObjectTypeDB::bind_method(_MD("body_set_continuous_collision_detection_mode", "body", "mode"), &Physics2DServer::body_set_continuous_collision_detection_mode);
	ObjectTypeDB::bind_method(_MD("body_get_continuous_collision_detection_mode", "body"), &Physics2DServer::body_get_continuous_collision_detection_mode);

	ObjectTypeDB::bind_method(_MD("body_set_layer_mask", "body", "mask"), &Physics2DServer::body_set_layer_mask);
	ObjectTypeDB::bind_method(_MD("body_get_layer_mask", "body"), &Physics2DServer::body_get_layer_mask);

	ObjectTypeDB::bind_method(_MD("body_set_collision_mask", "body", "mask"), &Physics2DServer::body_set_collision_mask);
	ObjectTypeDB::bind_method(_MD("body_get_collision_mask", "body"), &Physics2DServer::body_get_collision_mask);

	ObjectTypeDB::bind_method(_MD("body_set_param", "body", "param", "value"), &Physics2DServer::body_set_param);
	ObjectTypeDB::bind_method(_MD("body_get_param", "body", "param"), &Physics2DServer::body_get_param);

	// One pair of calls serves all the states, so the value has to suit the chosen BODY_STATE_
	// constant: a transform, a velocity or a flag.
	ObjectTypeDB::bind_method(_MD("body_set_state", "body", "state", "value"), &Physics2DServer::body_set_state);
	ObjectTypeDB::bind_method(_MD("body_get_state", "body", "state"), &Physics2DServer::body_get_state);

	// The point of application comes first and the impulse second; body_add_force has the same
	// order with its offset and force.
	ObjectTypeDB::bind_method(_MD("body_apply_impulse", "body", "pos", "impulse"), &Physics2DServer::body_apply_impulse);
	ObjectTypeDB::bind_method(_MD("body_add_force", "body", "offset", "force"), &Physics2DServer::body_add_force);
	ObjectTypeDB::bind_method(_MD("body_set_axis_velocity", "body", "axis_velocity"), &Physics2DServer::body_set_axis_velocity);

	ObjectTypeDB::bind_method(_MD("body_set_applied_force", "body", "force"), &Physics2DServer::body_set_applied_force);
	ObjectTypeDB::bind_method(_MD("body_get_applied_force", "body"), &Physics2DServer::body_get_applied_force);
	ObjectTypeDB::bind_method(_MD("body_set_applied_torque", "body", "torque"), &Physics2DServer::body_set_applied_torque);
	ObjectTypeDB::bind_method(_MD("body_get_applied_torque", "body"), &Physics2DServer::body_get_applied_torque);

	ObjectTypeDB::bind_method(_MD("body_add_collision_exception", "body", "excepted_body"), &Physics2DServer::body_add_collision_exception);
	ObjectTypeDB::bind_method(_MD("body_remove_collision_exception", "body", "excepted_body"), &Physics2DServer::body_remove_collision_exception);
	// Bound to the wrapper that returns an Array, since the C++ form writes to a List that scripts
	// cannot supply.
	ObjectTypeDB::bind_method(_MD("body_get_collision_exceptions", "body"), &Physics2DServer::_body_get_collision_exceptions_bind);

	ObjectTypeDB::bind_method(_MD("body_set_max_contacts_reported", "body", "amount"), &Physics2DServer::body_set_max_contacts_reported);
	ObjectTypeDB::bind_method(_MD("body_get_max_contacts_reported", "body"), &Physics2DServer::body_get_max_contacts_reported);

	ObjectTypeDB::bind_method(_MD("body_set_one_way_collision_direction", "body", "normal"), &Physics2DServer::body_set_one_way_collision_direction);
	ObjectTypeDB::bind_method(_MD("body_get_one_way_collision_direction", "body"), &Physics2DServer::body_get_one_way_collision_direction);

	ObjectTypeDB::bind_method(_MD("body_set_one_way_collision_max_depth", "body", "depth"), &Physics2DServer::body_set_one_way_collision_max_depth);
	ObjectTypeDB::bind_method(_MD("body_get_one_way_collision_max_depth", "body"), &Physics2DServer::body_get_one_way_collision_max_depth);

	ObjectTypeDB::bind_method(_MD("body_set_omit_force_integration", "body", "enable"), &Physics2DServer::body_set_omit_force_integration);
	ObjectTypeDB::bind_method(_MD("body_is_omitting_force_integration", "body"), &Physics2DServer::body_is_omitting_force_integration);

	// The callback is named by object and method; userdata may be left out.
	ObjectTypeDB::bind_method(_MD("body_set_force_integration_callback", "body", "receiver", "method", "userdata"), &Physics2DServer::_body_set_force_integration_callback_bind, Variant());
	ObjectTypeDB::bind_method(_MD("body_set_pickable", "body", "pickable"), &Physics2DServer::body_set_pickable);

	ObjectTypeDB::bind_method(_MD("joint_set_param", "joint", "param", "value"), &Physics2DServer::joint_set_param);
	ObjectTypeDB::bind_method(_MD("joint_get_param", "joint", "param"), &Physics2DServer::joint_get_param);

	// The empty RID is the default for body_b, so a pin joint can be created with one body. The
	// damped spring below allows the same, while the groove joint has no default and needs both
	// bodies named.
	ObjectTypeDB::bind_method(_MD("pin_joint_create", "anchor", "body_a", "body_b"), &Physics2DServer::pin_joint_create, RID());
	ObjectTypeDB::bind_method(_MD("groove_joint_create", "groove1_a", "groove2_a", "anchor_b", "body_a", "body_b"), &Physics2DServer::groove_joint_create);
	ObjectTypeDB::bind_method(_MD("damped_spring_joint_create", "anchor_a", "anchor_b", "body_a", "body_b"), &Physics2DServer::damped_spring_joint_create, RID());

	ObjectTypeDB::bind_method(_MD("pin_joint_set_param", "joint", "param", "value"), &Physics2DServer::pin_joint_set_param);
	ObjectTypeDB::bind_method(_MD("pin_joint_get_param", "joint", "param"), &Physics2DServer::pin_joint_get_param);
	ObjectTypeDB::bind_method(_MD("damped_string_joint_set_param", "joint", "param", "value"), &Physics2DServer::damped_string_joint_set_param);
	ObjectTypeDB::bind_method(_MD("damped_string_joint_get_param", "joint", "param"), &Physics2DServer::damped_string_joint_get_param);

	ObjectTypeDB::bind_method(_MD("joint_get_type", "joint"), &Physics2DServer::joint_get_type);

	// The script name differs from the C++ one because free() already exists on script objects and
	// deletes the object itself. This one takes the RID of the thing to release.
	ObjectTypeDB::bind_method(_MD("free_rid", "rid"), &Physics2DServer::free);

	ObjectTypeDB::bind_method(_MD("set_active", "active"), &Physics2DServer::set_active);

	// Takes one of the INFO_ constants bound at the end of this function.
	ObjectTypeDB::bind_method(_MD("get_process_info", "process_info"), &Physics2DServer::get_process_info);

	// The macro uses the identifier itself as the script name, so renaming an enum value also
	// renames the constant for scripts, including the spelling of the two TRESHOLD entries.
	BIND_CONSTANT(SPACE_PARAM_CONTACT_RECYCLE_RADIUS);
	BIND_CONSTANT(SPACE_PARAM_CONTACT_MAX_SEPARATION);
	BIND_CONSTANT(SPACE_PARAM_BODY_MAX_ALLOWED_PENETRATION);
	BIND_CONSTANT(SPACE_PARAM_BODY_LINEAR_VELOCITY_SLEEP_TRESHOLD);
	BIND_CONSTANT(SPACE_PARAM_BODY_ANGULAR_VELOCITY_SLEEP_TRESHOLD);
	BIND_CONSTANT(SPACE_PARAM_BODY_TIME_TO_SLEEP);
	BIND_CONSTANT(SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS);

	// Used in both directions: passed to shape_create and returned by shape_get_type.
	BIND_CONSTANT(SHAPE_LINE);
	BIND_CONSTANT(SHAPE_SEGMENT);
	BIND_CONSTANT(SHAPE_CIRCLE);
	BIND_CONSTANT(SHAPE_RECTANGLE);
	BIND_CONSTANT(SHAPE_CAPSULE);
	BIND_CONSTANT(SHAPE_CONVEX_POLYGON);
	BIND_CONSTANT(SHAPE_CONCAVE_POLYGON);
	BIND_CONSTANT(SHAPE_CUSTOM);

	// Selectors for area_set_param and area_get_param. The value type depends on the selector: the
	// gravity vector and the point flag are not plain numbers like the damping entries.
	BIND_CONSTANT(AREA_PARAM_GRAVITY);
	BIND_CONSTANT(AREA_PARAM_GRAVITY_VECTOR);
	BIND_CONSTANT(AREA_PARAM_GRAVITY_IS_POINT);
	BIND_CONSTANT(AREA_PARAM_GRAVITY_DISTANCE_SCALE);
	BIND_CONSTANT(AREA_PARAM_GRAVITY_POINT_ATTENUATION);
	BIND_CONSTANT(AREA_PARAM_LINEAR_DAMP);
	BIND_CONSTANT(AREA_PARAM_ANGULAR_DAMP);
	BIND_CONSTANT(AREA_PARAM_PRIORITY);

	// Values for area_set_space_override_mode and its getter.
	BIND_CONSTANT(AREA_SPACE_OVERRIDE_DISABLED);
	BIND_CONSTANT(AREA_SPACE_OVERRIDE_COMBINE);
	BIND_CONSTANT(AREA_SPACE_OVERRIDE_COMBINE_REPLACE);
	BIND_CONSTANT(AREA_SPACE_OVERRIDE_REPLACE);
	BIND_CONSTANT(AREA_SPACE_OVERRIDE_REPLACE_COMBINE);

	// The mode also decides how a body takes part in a step: Step2DSW does not pull static or
	// kinematic bodies into an island through a constraint, and its sleep pass leaves both alone.
	BIND_CONSTANT(BODY_MODE_STATIC);
	BIND_CONSTANT(BODY_MODE_KINEMATIC);
	BIND_CONSTANT(BODY_MODE_RIGID);
	BIND_CONSTANT(BODY_MODE_CHARACTER);

	BIND_CONSTANT(BODY_PARAM_BOUNCE);
	BIND_CONSTANT(BODY_PARAM_FRICTION);
	BIND_CONSTANT(BODY_PARAM_MASS);
	BIND_CONSTANT(BODY_PARAM_INERTIA);
	BIND_CONSTANT(BODY_PARAM_GRAVITY_SCALE);
	BIND_CONSTANT(BODY_PARAM_LINEAR_DAMP);
	BIND_CONSTANT(BODY_PARAM_ANGULAR_DAMP);
	BIND_CONSTANT(BODY_PARAM_MAX);

	// Selectors for body_set_state and body_get_state.
	BIND_CONSTANT(BODY_STATE_TRANSFORM);
	BIND_CONSTANT(BODY_STATE_LINEAR_VELOCITY);
	BIND_CONSTANT(BODY_STATE_ANGULAR_VELOCITY);
	BIND_CONSTANT(BODY_STATE_SLEEPING);
	BIND_CONSTANT(BODY_STATE_CAN_SLEEP);

	// Returned by joint_get_type, so a script can find out which of the parameter calls suits a
	// joint it holds only by RID.
	BIND_CONSTANT(JOINT_PIN);
	BIND_CONSTANT(JOINT_GROOVE);
	BIND_CONSTANT(JOINT_DAMPED_SPRING);

	// Selectors for the damped_string_joint parameter calls; the pin joint has calls of its own.
	BIND_CONSTANT(DAMPED_STRING_REST_LENGTH);
	BIND_CONSTANT(DAMPED_STRING_STIFFNESS);
	BIND_CONSTANT(DAMPED_STRING_DAMPING);

	BIND_CONSTANT(CCD_MODE_DISABLED);
	BIND_CONSTANT(CCD_MODE_CAST_RAY);
	BIND_CONSTANT(CCD_MODE_CAST_SHAPE);

	BIND_CONSTANT(AREA_BODY_ADDED);
	BIND_CONSTANT(AREA_BODY_REMOVED);

	// Selectors for get_process_info. A Space2DSW keeps a counter for each of these, and the
	// stepper refreshes the active objects and the island count in every step.
	BIND_CONSTANT(INFO_ACTIVE_OBJECTS);
	BIND_CONSTANT(INFO_COLLISION_PAIRS);
	BIND_CONSTANT(INFO_ISLAND_COUNT);
}

// Takes over as the current server and remembers the one it replaces. If A exists and B is
// constructed, get_singleton() gives B, and destroying B brings A back.
Physics2DServer::Physics2DServer() {
	previous_singleton = singleton;
	singleton = this;
}

Physics2DServer::~Physics2DServer() {
	// Only the current server hands the pointer back. One that has already been replaced leaves it
	// alone, so the newer server stays current. The chain unwinds properly when servers are
	// destroyed in the reverse order of their construction.
	if (singleton == this)
		singleton = previous_singleton;
}
