/*
 * Declares the abstract 2D physics interface that game code and scripts call, leaving the
 * simulation to a class that implements the pure virtual methods. Callers hold RID handles, pass
 * them back to the server's methods, and read results from plain structs or caller-owned buffers.
 * Queries go through a direct space state fetched from the server, while a body state object
 * exposes one body to its force integration callback. Underscored methods adapt calls to script
 * types such as Array and Dictionary. Area events are delivered from flush_queries(), not from the
 * step itself, and direct space access has to wait until the space is not stepping.
 */
#ifndef VX_PHYSICS_2D_SERVER_H
#define VX_PHYSICS_2D_SERVER_H

#include "core/object.h"
#include "core/reference.h"
#include "core/resource.h"
#include "core/array.h"
#include "core/dictionary.h"
#include "core/set.h"

// Declared early because the parameters class names it as a friend and the body state returns a
// pointer to it, both before its definition.
class Physics2DDirectSpaceState;
class Physics2DDirectBodyState;

// The parameters of a shape query made from a script: the query shape (by
// handle or through a shape resource), where it stands, how it moves, its
// margin and which objects it considers.
class Physics2DShapeQueryParameters : public Reference {
	OBJ_TYPE(Physics2DShapeQueryParameters, Reference);
	// Gives the underscored queries of the space state direct access to the private fields below.
	friend class Physics2DDirectSpaceState;

	// Just the handle is kept, so this object does not keep alive a resource given to set_shape().
	// Whoever runs the query must hold the resource until the query is done.
	RID shape;
	Matrix32 transform;
	Vector2 motion;
	float margin = 0;
	// A set, so a handle listed twice in the Array given to set_exclude() is stored once, and
	// get_exclude() cannot give the duplicate back.
	Set<RID> exclude;
	// Bits 0 to 30 are set and bit 31 is clear, which is the largest positive 32-bit int
	// (2147483647), so the int getter does not turn negative. The C++ queries default to
	// 0xFFFFFFFF instead, so an object on bit 31 alone matches their default but not this one.
	uint32_t layer_mask = 0x7FFFFFFF;
	// 15 is 1 + 2 + 4 + 8, the value of TYPE_MASK_COLLISION, written as a number because that enum
	// is declared further down. Areas (16) are left out; a query for bodies and areas needs 31.
	// Keep the two values in step.
	uint32_t object_type_mask = 15;

protected:
	static void _bind_methods();

public:
	void set_shape(const RES &p_shape);
	// There is one shape field, so a handle set here and a resource set through set_shape() are
	// two ways to fill the same slot, not two shapes.
	void set_shape_rid(const RID &p_shape);
	RID get_shape_rid() const;

	void set_transform(const Matrix32 &p_transform);
	Matrix32 get_transform() const;

	void set_motion(const Vector2 &p_motion);
	Vector2 get_motion() const;

	void set_margin(float p_margin);
	float get_margin() const;

	// The int argument meets an unsigned field: passing -1 converts to 0xFFFFFFFF, which selects
	// all 32 layers, including bit 31 that the default leaves out.
	void set_layer_mask(int p_layer_mask);
	int get_layer_mask() const;

	void set_object_type_mask(int p_object_type_mask);
	int get_object_type_mask() const;

	void set_exclude(const Array &p_exclude);
	Array get_exclude() const;

	// Hands out the stored set without copying it, for C++ queries that take a Set<RID>. The
	// reference follows later set_exclude() calls and must not outlive this object.
	const Set<RID> &get_exclude_set() const { return exclude; }

	Physics2DShapeQueryParameters() {}
};

// The state of one body as its force integration callback sees it: the
// totals gathered from the areas, the velocities and transform (which may
// be written), and the contacts of the last step.
class Physics2DDirectBodyState : public Object {
	OBJ_TYPE(Physics2DDirectBodyState, Object);

protected:
	static void _bind_methods();

public:
	virtual Vector2 get_total_gravity() const = 0;
	virtual float get_total_linear_damp() const = 0;
	virtual float get_total_angular_damp() const = 0;

	// The inverse turns a force into an acceleration by multiplication: for a mass of 2 it is 0.5,
	// so a force of 10 gives an acceleration of 5.
	virtual float get_inverse_mass() const = 0;
	virtual real_t get_inverse_inertia() const = 0;

	virtual void set_linear_velocity(const Vector2 &p_velocity) = 0;
	virtual Vector2 get_linear_velocity() const = 0;

	virtual void set_angular_velocity(real_t p_velocity) = 0;
	virtual real_t get_angular_velocity() const = 0;

	virtual void set_transform(const Matrix32 &p_transform) = 0;
	virtual Matrix32 get_transform() const = 0;

	virtual void set_sleep_state(bool p_enable) = 0;
	virtual bool is_sleeping() const = 0;

	// Bounds the p_contact_idx of the accessors below: with a count of 3 the valid indices are 0,
	// 1 and 2, and with 0 there is no contact to ask about.
	virtual int get_contact_count() const = 0;

	virtual Vector2 get_contact_local_pos(int p_contact_idx) const = 0;
	virtual Vector2 get_contact_local_normal(int p_contact_idx) const = 0;
	virtual int get_contact_local_shape(int p_contact_idx) const = 0;

	virtual RID get_contact_collider(int p_contact_idx) const = 0;
	virtual Vector2 get_contact_collider_pos(int p_contact_idx) const = 0;
	virtual ObjectID get_contact_collider_id(int p_contact_idx) const = 0;
	// Not pure, unlike its neighbours: the base class supplies a body, so an implementing server
	// has to provide the collider's id but may leave this one alone.
	virtual Object *get_contact_collider_object(int p_contact_idx) const;
	virtual int get_contact_collider_shape(int p_contact_idx) const = 0;
	virtual Variant get_contact_collider_shape_metadata(int p_contact_idx) const = 0;
	virtual Vector2 get_contact_collider_velocity_at_pos(int p_contact_idx) const = 0;

	virtual real_t get_step() const = 0;
	// Also has a base implementation, so a server overrides it only if it needs a different
	// integration.
	virtual void integrate_forces();

	virtual Physics2DDirectSpaceState *get_space_state() = 0;

	Physics2DDirectBodyState() {}
};

// Queries on one space, valid while the space is not being stepped.
class Physics2DDirectSpaceState : public Object {
	OBJ_TYPE(Physics2DDirectSpaceState, Object);

	// The underscored queries are the script side of the virtual ones below. Scripts cannot
	// receive C++ out-parameters, so results come back as a Dictionary or an Array.
	// TYPE_MASK_COLLISION can be used here before the enum appears because default arguments are
	// looked up in the complete class.
	Dictionary _intersect_ray(const Vector2 &p_from, const Vector2 &p_to, const Array &p_exclude = Array(), uint32_t p_layers = 0x7FFFFFFF, uint32_t p_object_type_mask = TYPE_MASK_COLLISION);
	Array _intersect_point(const Vector2 &p_point, int p_max_results = 32, const Array &p_exclude = Array(), uint32_t p_layers = 0x7FFFFFFF, uint32_t p_object_type_mask = TYPE_MASK_COLLISION);
	Array _intersect_shape(const Ref<Physics2DShapeQueryParameters> &p_shape_query, int p_max_results = 32);
	Array _cast_motion(const Ref<Physics2DShapeQueryParameters> &p_shape_query);
	// Contact points come in pairs: collide_shape() fills two entries per pair, so a limit of 32
	// pairs needs a buffer of 64 points.
	Array _collide_shape(const Ref<Physics2DShapeQueryParameters> &p_shape_query, int p_max_results = 32);
	Dictionary _get_rest_info(const Ref<Physics2DShapeQueryParameters> &p_shape_query);

protected:
	static void _bind_methods();

public:
	// Single bits, meant to be combined with | into an object type mask. A new type must take an
	// unused bit.
	enum ObjectTypeMask {
		TYPE_MASK_STATIC_BODY = 1 << 0,
		TYPE_MASK_KINEMATIC_BODY = 1 << 1,
		TYPE_MASK_RIGID_BODY = 1 << 2,
		TYPE_MASK_CHARACTER_BODY = 1 << 3,
		TYPE_MASK_AREA = 1 << 4,
		// Adds up to 15. TYPE_MASK_AREA is left out, so queries with default arguments consider
		// bodies and pass over areas until a caller adds that bit.
		TYPE_MASK_COLLISION = TYPE_MASK_STATIC_BODY | TYPE_MASK_CHARACTER_BODY | TYPE_MASK_KINEMATIC_BODY | TYPE_MASK_RIGID_BODY
	};

	// The raw collider pointer holds no reference, so it should not be stored for later use; keep
	// the collider_id or the rid instead. An id of 0 and a null pointer are the starting values
	// before a query fills the struct.
	struct RayResult {
		Vector2 position;
		Vector2 normal;
		RID rid;
		ObjectID collider_id = 0;
		Object *collider = nullptr;
		int shape = 0;
		Variant metadata;
	};

	// Tells which object and which of its shapes were found, but not where they touch. Points and
	// normals come from collide_shape() or rest_info().
	struct ShapeResult {
		RID rid;
		ObjectID collider_id = 0;
		Object *collider = nullptr;
		int shape = 0;
		Variant metadata;
	};

	// Describes a single contact and carries no Object pointer; the collider is identified by its
	// id and handle.
	struct ShapeRestInfo {
		Vector2 point;
		Vector2 normal;
		RID rid;
		ObjectID collider_id = 0;
		int shape = 0;
		Vector2 linear_velocity; // the collider's velocity at the point
		Variant metadata;
	};

	// The hit is reported by the return value, so r_result should be read only after true.
	virtual bool intersect_ray(const Vector2 &p_from, const Vector2 &p_to, RayResult &r_result, const Set<RID> &p_exclude = Set<RID>(), uint32_t p_layer_mask = 0xFFFFFFFF, uint32_t p_object_type_mask = TYPE_MASK_COLLISION) = 0;
	// The caller owns r_results and must give it room for at least p_result_max entries. The
	// return value is the number of entries to read.
	virtual int intersect_point(const Vector2 &p_point, ShapeResult *r_results, int p_result_max, const Set<RID> &p_exclude = Set<RID>(), uint32_t p_layer_mask = 0xFFFFFFFF, uint32_t p_object_type_mask = TYPE_MASK_COLLISION, bool p_pick_point = false) = 0;
	// Uses the same buffer rule as intersect_point(). A return value equal to p_result_max does
	// not tell whether the list was complete or cut short at the limit. A zero p_motion tests the
	// shape where it stands.
	virtual int intersect_shape(const RID &p_shape, const Matrix32 &p_xform, const Vector2 &p_motion, float p_margin, ShapeResult *r_results, int p_result_max, const Set<RID> &p_exclude = Set<RID>(), uint32_t p_layer_mask = 0xFFFFFFFF, uint32_t p_object_type_mask = TYPE_MASK_COLLISION) = 0;
	// Returns no collider, only the bool and the two floats written through references. To learn
	// what was in the way, follow up with intersect_shape() or rest_info().
	virtual bool cast_motion(const RID &p_shape, const Matrix32 &p_xform, const Vector2 &p_motion, float p_margin, float &p_closest_safe, float &p_closest_unsafe, const Set<RID> &p_exclude = Set<RID>(), uint32_t p_layer_mask = 0xFFFFFFFF, uint32_t p_object_type_mask = TYPE_MASK_COLLISION) = 0;
	// Contact point pairs (point on the query shape, point on the other), two
	// entries per pair in r_results, up to p_result_max pairs.
	virtual bool collide_shape(RID p_shape, const Matrix32 &p_shape_xform, const Vector2 &p_motion, float p_margin, Vector2 *r_results, int p_result_max, int &r_result_count, const Set<RID> &p_exclude = Set<RID>(), uint32_t p_layer_mask = 0xFFFFFFFF, uint32_t p_object_type_mask = TYPE_MASK_COLLISION) = 0;
	// Takes a pointer to one result, not an array, and has no count; the bool says whether it was
	// filled.
	virtual bool rest_info(RID p_shape, const Matrix32 &p_shape_xform, const Vector2 &p_motion, float p_margin, ShapeRestInfo *r_info, const Set<RID> &p_exclude = Set<RID>(), uint32_t p_layer_mask = 0xFFFFFFFF, uint32_t p_object_type_mask = TYPE_MASK_COLLISION) = 0;

	Physics2DDirectSpaceState() {}
};

// The 2D physics server: shapes, spaces, areas, bodies and joints, all
// owned by the server and named by RID handles.
class Physics2DServer : public Object {
	OBJ_TYPE(Physics2DServer, Object);

	static Physics2DServer *singleton;
	// Servers nest like a stack. If A is made and then B, get_singleton() gives B and B remembers
	// A; destroying B makes A current again. This lets one server be created around another
	// without losing the first.
	Physics2DServer *previous_singleton = nullptr; // made before this one, restored after it
	// Gives the threaded wrapper access to the private singleton members.
	friend class Physics2DServerWrapMT;

	// The _bind methods are script-facing adapters. This one forwards to the virtual
	// shape_set_data(), so the implementing server's override runs.
	void _shape_set_data_bind(RID p_shape, const Variant &p_data) { shape_set_data(p_shape, p_data); }
	// Takes the method name as a String, where the virtual version takes a StringName.
	void _area_set_monitor_callback_bind(RID p_area, Object *p_receiver, const String &p_method);
	void _area_set_area_monitor_callback_bind(RID p_area, Object *p_receiver, const String &p_method);
	void _body_add_shape_bind(RID p_body, RID p_shape, const Matrix32 &p_transform);
	void _area_add_shape_bind(RID p_area, RID p_shape, const Matrix32 &p_transform);
	// The virtual version fills a caller's List<RID>, which a script cannot supply, so this one
	// returns the handles as an Array.
	Array _body_get_collision_exceptions_bind(RID p_body) const;
	void _body_set_force_integration_callback_bind(RID p_body, Object *p_receiver, const String &p_method, const Variant &p_udata);

protected:
	static void _bind_methods();

public:
	static Physics2DServer *get_singleton();

	// A shape's type is chosen in shape_create() and has no setter; changing it means creating
	// another shape. The type also decides what shape_set_data() expects in its Variant, for
	// example a normal and d for a line but a length for a ray.
	enum ShapeType {
		// For example, normal (0, -1) with d = -100 is solid where -y < -100, that is y > 100.
		// With y growing downwards this is a floor whose surface lies at y = 100.
		SHAPE_LINE, // plane: normal . p < d is solid
		SHAPE_RAY, // from (0,0) along +y for a length
		SHAPE_SEGMENT,
		SHAPE_CIRCLE,
		SHAPE_RECTANGLE,
		SHAPE_CAPSULE,
		SHAPE_CONVEX_POLYGON,
		SHAPE_CONCAVE_POLYGON,
		SHAPE_CUSTOM,
	};

	// Gravity and damping are missing here on purpose of the layout: they belong to the space's
	// default area, so set them with area_set_param() and the space's own handle.
	enum SpaceParameter {
		SPACE_PARAM_CONTACT_RECYCLE_RADIUS,
		SPACE_PARAM_CONTACT_MAX_SEPARATION,
		SPACE_PARAM_BODY_MAX_ALLOWED_PENETRATION,
		SPACE_PARAM_BODY_LINEAR_VELOCITY_SLEEP_TRESHOLD,
		SPACE_PARAM_BODY_ANGULAR_VELOCITY_SLEEP_TRESHOLD,
		SPACE_PARAM_BODY_TIME_TO_SLEEP,
		SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS,
	};

	// The values differ in type (a number, a vector, a flag), which is why area_set_param() takes
	// a Variant while space_set_param() takes a real_t.
	enum AreaParameter {
		AREA_PARAM_GRAVITY,
		AREA_PARAM_GRAVITY_VECTOR,
		AREA_PARAM_GRAVITY_IS_POINT,
		AREA_PARAM_GRAVITY_DISTANCE_SCALE,
		AREA_PARAM_GRAVITY_POINT_ATTENUATION,
		AREA_PARAM_LINEAR_DAMP,
		AREA_PARAM_ANGULAR_DAMP,
		AREA_PARAM_PRIORITY
	};

	enum AreaSpaceOverrideMode {
		AREA_SPACE_OVERRIDE_DISABLED,
		AREA_SPACE_OVERRIDE_COMBINE,
		AREA_SPACE_OVERRIDE_COMBINE_REPLACE,
		AREA_SPACE_OVERRIDE_REPLACE,
		AREA_SPACE_OVERRIDE_REPLACE_COMBINE
	};

	// The order matches the bits of ObjectTypeMask, so 1 << mode gives the type bit:
	// BODY_MODE_RIGID is 2, and 1 << 2 is TYPE_MASK_RIGID_BODY (4). Reordering either enum breaks
	// this match.
	enum BodyMode {
		BODY_MODE_STATIC,
		BODY_MODE_KINEMATIC,
		BODY_MODE_RIGID,
		BODY_MODE_CHARACTER
	};

	enum BodyParameter {
		BODY_PARAM_BOUNCE,
		BODY_PARAM_FRICTION,
		BODY_PARAM_MASS,
		BODY_PARAM_INERTIA, // 0 or less: computed from the shapes
		BODY_PARAM_GRAVITY_SCALE,
		BODY_PARAM_LINEAR_DAMP,
		BODY_PARAM_ANGULAR_DAMP,
		// Not a parameter but the number of them, 7 here. New parameters go above it so that it
		// stays the count.
		BODY_PARAM_MAX,
	};

	enum BodyState {
		BODY_STATE_TRANSFORM,
		BODY_STATE_LINEAR_VELOCITY,
		BODY_STATE_ANGULAR_VELOCITY,
		BODY_STATE_SLEEPING,
		BODY_STATE_CAN_SLEEP
	};

	enum CCDMode {
		CCD_MODE_DISABLED,
		CCD_MODE_CAST_RAY,
		CCD_MODE_CAST_SHAPE,
	};

	enum JointType {
		JOINT_PIN,
		JOINT_GROOVE,
		JOINT_DAMPED_SPRING
	};

	// These apply through joint_set_param() without regard to the joint's type. Settings peculiar
	// to pin joints and damped springs have their own enums and setters below; groove joints have
	// none.
	enum JointParam {
		JOINT_PARAM_BIAS,
		JOINT_PARAM_MAX_BIAS,
		JOINT_PARAM_MAX_FORCE,
	};

	enum PinJointParam {
		PIN_JOINT_SOFTNESS
	};

	enum DampedStringParam {
		DAMPED_STRING_REST_LENGTH,
		DAMPED_STRING_STIFFNESS,
		DAMPED_STRING_DAMPING
	};

	// The first argument of an area's monitor callback, 0 for added and 1 for removed. The
	// callback also names a shape on both sides, so a receiver interested in whole bodies should
	// track shape pairs and not treat a single removal as the body having left.
	enum AreaBodyStatus {
		AREA_BODY_ADDED,
		AREA_BODY_REMOVED
	};

	enum ProcessInfo {
		INFO_ACTIVE_OBJECTS,
		INFO_COLLISION_PAIRS,
		INFO_ISLAND_COUNT
	};

	// Filled by body_test_motion() when the caller passes a pointer. The collider is given by
	// handle and id, with no raw pointer.
	struct MotionResult {
		Vector2 motion;
		Vector2 remainder;

		Vector2 collision_point;
		Vector2 collision_normal;
		Vector2 collider_velocity;
		Variant collider_metadata;
		RID collider;
		ObjectID collider_id = 0;
		int collider_shape = 0;
	};

	/* SHAPE API */

	virtual RID shape_create(ShapeType p_shape) = 0;
	virtual void shape_set_data(RID p_shape, const Variant &p_data) = 0;
	virtual void shape_set_custom_solver_bias(RID p_shape, real_t p_bias) = 0;

	virtual ShapeType shape_get_type(RID p_shape) const = 0;
	virtual Variant shape_get_data(RID p_shape) const = 0;
	virtual real_t shape_get_custom_solver_bias(RID p_shape) const = 0;

	// Contact point pairs of two free shapes, two entries per pair in r_results.
	virtual bool shape_collide(RID p_shape_A, const Matrix32 &p_xform_A, const Vector2 &p_motion_A, RID p_shape_B, const Matrix32 &p_xform_B, const Vector2 &p_motion_B, Vector2 *r_results, int p_result_max, int &r_result_count) = 0;

	/* SPACE API */

	virtual RID space_create() = 0;
	virtual void space_set_active(RID p_space, bool p_active) = 0;
	virtual bool space_is_active(RID p_space) const = 0;

	virtual void space_set_param(RID p_space, SpaceParameter p_param, real_t p_value) = 0;
	virtual real_t space_get_param(RID p_space, SpaceParameter p_param) const = 0;

	// Null while the space steps (and, with the server on its own thread,
	// outside sync() .. end_sync()).
	virtual Physics2DDirectSpaceState *space_get_direct_state(RID p_space) = 0;

	// Sets how many contact points may be recorded for debugging. Read space_get_contacts()
	// together with space_get_contact_count(), which tells how many points there are.
	virtual void space_set_debug_contacts(RID p_space, int p_max_contacts) = 0;
	virtual Vector<Vector2> space_get_contacts(RID p_space) const = 0;
	virtual int space_get_contact_count(RID p_space) const = 0;

	/* AREA API */

	// An area's shapes are the region it watches; the space's default area
	// (named by the space's own handle) holds the space's gravity and damping.

	virtual RID area_create() = 0;

	virtual void area_set_space(RID p_area, RID p_space) = 0;
	virtual RID area_get_space(RID p_area) const = 0;

	virtual void area_set_space_override_mode(RID p_area, AreaSpaceOverrideMode p_mode) = 0;
	virtual AreaSpaceOverrideMode area_get_space_override_mode(RID p_area) const = 0;

	virtual void area_add_shape(RID p_area, RID p_shape, const Matrix32 &p_transform = Matrix32()) = 0;
	virtual void area_set_shape(RID p_area, int p_shape_idx, RID p_shape) = 0;
	virtual void area_set_shape_transform(RID p_area, int p_shape_idx, const Matrix32 &p_transform) = 0;

	virtual int area_get_shape_count(RID p_area) const = 0;
	virtual RID area_get_shape(RID p_area, int p_shape_idx) const = 0;
	virtual Matrix32 area_get_shape_transform(RID p_area, int p_shape_idx) const = 0;

	// Shape indices are positions from 0 to the count less one, so they do not stay fixed. With
	// three shapes, removing index 1 leaves only 0 and 1, so the shape that was at 2 must get
	// another index. Read stored indices again after a removal.
	virtual void area_remove_shape(RID p_area, int p_shape_idx) = 0;
	virtual void area_clear_shapes(RID p_area) = 0;

	virtual void area_attach_object_instance_ID(RID p_area, ObjectID p_ID) = 0;
	virtual ObjectID area_get_object_instance_ID(RID p_area) const = 0;

	virtual void area_set_param(RID p_area, AreaParameter p_param, const Variant &p_value) = 0;
	virtual void area_set_transform(RID p_area, const Matrix32 &p_transform) = 0;

	virtual Variant area_get_param(RID p_parea, AreaParameter p_param) const = 0;
	virtual Matrix32 area_get_transform(RID p_area) const = 0;

	// The masks, monitorable and pickable have no getters for areas in this interface, so a caller
	// that needs the values later must keep its own copy.
	virtual void area_set_collision_mask(RID p_area, uint32_t p_mask) = 0;
	virtual void area_set_layer_mask(RID p_area, uint32_t p_mask) = 0;

	virtual void area_set_monitorable(RID p_area, bool p_monitorable) = 0;
	virtual void area_set_pickable(RID p_area, bool p_pickable) = 0;

	// The receiver's method is called from flush_queries() with
	// (AREA_BODY_ADDED or AREA_BODY_REMOVED, body RID, body instance id,
	// body shape index, area shape index).
	virtual void area_set_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) = 0;
	// Separate from the callback for bodies, so an area can report bodies to one receiver and
	// other areas to another.
	virtual void area_set_area_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) = 0;

	/* BODY API */

	virtual RID body_create(BodyMode p_mode = BODY_MODE_RIGID, bool p_init_sleeping = false) = 0;

	virtual void body_set_space(RID p_body, RID p_space) = 0;
	virtual RID body_get_space(RID p_body) const = 0;

	virtual void body_set_mode(RID p_body, BodyMode p_mode) = 0;
	virtual BodyMode body_get_mode(RID p_body) const = 0;

	// The transform belongs to the body's shape slot, not to the shape: it is changed later by
	// index through body_set_shape_transform(), so one body can hold the same shape at several
	// places.
	virtual void body_add_shape(RID p_body, RID p_shape, const Matrix32 &p_transform = Matrix32()) = 0;
	virtual void body_set_shape(RID p_body, int p_shape_idx, RID p_shape) = 0;
	virtual void body_set_shape_transform(RID p_body, int p_shape_idx, const Matrix32 &p_transform) = 0;
	virtual void body_set_shape_metadata(RID p_body, int p_shape_idx, const Variant &p_metadata) = 0;

	virtual int body_get_shape_count(RID p_body) const = 0;
	virtual RID body_get_shape(RID p_body, int p_shape_idx) const = 0;
	virtual Matrix32 body_get_shape_transform(RID p_body, int p_shape_idx) const = 0;
	virtual Variant body_get_shape_metadata(RID p_body, int p_shape_idx) const = 0;

	virtual void body_set_shape_as_trigger(RID p_body, int p_shape_idx, bool p_enable) = 0;
	virtual bool body_is_shape_set_as_trigger(RID p_body, int p_shape_idx) const = 0;

	virtual void body_remove_shape(RID p_body, int p_shape_idx) = 0;
	virtual void body_clear_shapes(RID p_body) = 0;

	// This id links the handle to its owning object; it is the body instance id that area monitor
	// callbacks receive.
	virtual void body_attach_object_instance_ID(RID p_body, uint32_t p_ID) = 0;
	virtual uint32_t body_get_object_instance_ID(RID p_body) const = 0;

	virtual void body_set_continuous_collision_detection_mode(RID p_body, CCDMode p_mode) = 0;
	virtual CCDMode body_get_continuous_collision_detection_mode(RID p_body) const = 0;

	virtual void body_set_layer_mask(RID p_body, uint32_t p_mask) = 0;
	virtual uint32_t body_get_layer_mask(RID p_body) const = 0;

	virtual void body_set_collision_mask(RID p_body, uint32_t p_mask) = 0;
	virtual uint32_t body_get_collision_mask(RID p_body) const = 0;

	virtual void body_set_param(RID p_body, BodyParameter p_param, float p_value) = 0;
	virtual float body_get_param(RID p_body, BodyParameter p_param) const = 0;

	virtual void body_set_state(RID p_body, BodyState p_state, const Variant &p_variant) = 0;
	virtual Variant body_get_state(RID p_body, BodyState p_state) const = 0;

	virtual void body_set_applied_force(RID p_body, const Vector2 &p_force) = 0;
	virtual Vector2 body_get_applied_force(RID p_body) const = 0;

	virtual void body_set_applied_torque(RID p_body, float p_torque) = 0;
	virtual float body_get_applied_torque(RID p_body) const = 0;

	virtual void body_add_force(RID p_body, const Vector2 &p_offset, const Vector2 &p_force) = 0;

	// An impulse changes velocity at once, whereas a force acts over time. An impulse of (10, 0)
	// on a mass of 2 adds (5, 0) to the velocity; a force of 60 needs a step of 1/60 second to
	// deliver an impulse of 1. Do not scale an impulse by the step.
	virtual void body_apply_impulse(RID p_body, const Vector2 &p_pos, const Vector2 &p_impulse) = 0;
	virtual void body_set_axis_velocity(RID p_body, const Vector2 &p_axis_velocity) = 0;

	virtual void body_add_collision_exception(RID p_body, RID p_body_b) = 0;
	virtual void body_remove_collision_exception(RID p_body, RID p_body_b) = 0;
	virtual void body_get_collision_exceptions(RID p_body, List<RID> *p_exceptions) = 0;

	virtual void body_set_max_contacts_reported(RID p_body, int p_contacts) = 0;
	virtual int body_get_max_contacts_reported(RID p_body) const = 0;

	virtual void body_set_one_way_collision_direction(RID p_body, const Vector2 &p_direction) = 0;
	virtual Vector2 body_get_one_way_collision_direction(RID p_body) const = 0;

	virtual void body_set_one_way_collision_max_depth(RID p_body, float p_max_depth) = 0;
	virtual float body_get_one_way_collision_max_depth(RID p_body) const = 0;

	virtual void body_set_contacts_reported_depth_treshold(RID p_body, float p_treshold) = 0;
	virtual float body_get_contacts_reported_depth_treshold(RID p_body) const = 0;

	virtual void body_set_omit_force_integration(RID p_body, bool p_omit) = 0;
	virtual bool body_is_omitting_force_integration(RID p_body) const = 0;

	// p_udata is an extra value for the callback and defaults to a nil Variant.
	virtual void body_set_force_integration_callback(RID p_body, Object *p_receiver, const StringName &p_method, const Variant &p_udata = Variant()) = 0;

	virtual bool body_collide_shape(RID p_body, int p_body_shape, RID p_shape, const Matrix32 &p_shape_xform, const Vector2 &p_motion, Vector2 *r_results, int p_result_max, int &r_result_count) = 0;

	virtual void body_set_pickable(RID p_body, bool p_pickable) = 0;

	// Starts from p_from, not from wherever the body currently is, so a caller can try out
	// positions. r_result may be null when only the bool matters, so an implementation must check
	// it before writing.
	virtual bool body_test_motion(RID p_body, const Matrix32 &p_from, const Vector2 &p_motion, float p_margin = 0.001, MotionResult *r_result = nullptr) = 0;

	/* JOINT API */

	virtual void joint_set_param(RID p_joint, JointParam p_param, real_t p_value) = 0;
	virtual real_t joint_get_param(RID p_joint, JointParam p_param) const = 0;

	// The second body may be left out, which passes an empty RID. The damped spring allows the
	// same, but a groove joint needs both bodies named.
	virtual RID pin_joint_create(const Vector2 &p_anchor, RID p_body_a, RID p_body_b = RID()) = 0;
	virtual RID groove_joint_create(const Vector2 &p_a_groove1, const Vector2 &p_a_groove2, const Vector2 &p_b_anchor, RID p_body_a, RID p_body_b) = 0;
	virtual RID damped_spring_joint_create(const Vector2 &p_anchor_a, const Vector2 &p_anchor_b, RID p_body_a, RID p_body_b = RID()) = 0;

	virtual void pin_joint_set_param(RID p_joint, PinJointParam p_param, real_t p_value) = 0;
	virtual real_t pin_joint_get_param(RID p_joint, PinJointParam p_param) const = 0;

	virtual void damped_string_joint_set_param(RID p_joint, DampedStringParam p_param, real_t p_value) = 0;
	virtual real_t damped_string_joint_get_param(RID p_joint, DampedStringParam p_param) const = 0;

	// Lets a caller holding just a handle pick the matching type-specific setter.
	virtual JointType joint_get_type(RID p_joint) const = 0;

	/* MISC */

	virtual void free(RID p_rid) = 0;

	virtual void set_active(bool p_active) = 0;
	virtual void init() = 0;
	virtual void step(float p_step) = 0;
	virtual void sync() = 0;
	// Area monitor callbacks run from here, so a loop that steps without calling it delivers no
	// enter or leave events. With the server on its own thread, receivers that need the direct
	// space state depend on this running between sync() and end_sync().
	virtual void flush_queries() = 0;
	virtual void end_sync() = 0;
	virtual void finish() = 0;

	virtual int get_process_info(ProcessInfo p_info) = 0;

	Physics2DServer();
	// Virtual so that deleting an implementing server through a Physics2DServer pointer runs its
	// own destructor as well.
	virtual ~Physics2DServer();
};


#endif
