/*
 * Declares a 2D physics server that keeps its shapes, spaces, areas, bodies and joints in one
 * RID_Owner per kind, while callers name them by RID handle. Activated spaces gather in
 * active_spaces, and a frame runs as step(), sync(), flush_queries() and end_sync(), between one
 * init() and one finish(). When Physics2DServerWrapMT gives the server a physics thread, init(),
 * step() and finish() run on that thread and the other three on the thread that calls the wrapper.
 * The class has no lock of its own, so the wrapper's queue and semaphores are what keep those
 * threads apart.
 */
#ifndef VX_PHYSICS_2D_SERVER_SW_H
#define VX_PHYSICS_2D_SERVER_SW_H

#include "servers/physics_2d/joints_2d_sw.h"
#include "servers/physics_2d/shape_2d_sw.h"
#include "servers/physics_2d/space_2d_sw.h"
#include "servers/physics_2d/step_2d_sw.h"
#include "servers/physics_2d_server.h"

// The software 2D physics server.
class Physics2DServerSW : public Physics2DServer {
	OBJ_TYPE(Physics2DServerSW, Physics2DServer);

	// The direct state classes reach the private members below, so a change to a field here can
	// affect code outside this class.
	friend class Physics2DDirectSpaceStateSW;
	friend class Physics2DDirectBodyStateSW;

	// Starts true, so a new server counts as active without a set_active() call.
	bool active = true;
	int iterations = 0;
	bool doing_sync = false;
	// Starts at a small value above zero, so code that reads it before the first step() does not
	// get a zero step length.
	real_t last_step = 0.001;

	int island_count = 0;
	int active_objects = 0;
	int collision_pairs = 0;

	// True only after the wrapper's constructor asks for a physics thread. It stays false for the
	// plain server and for the wrapper that runs on the main thread.
	bool using_threads = false;

	Step2DSW *stepper = nullptr;
	Physics2DDirectBodyStateSW *direct_state = nullptr;
	// The spaces stepped each frame, in the order they were activated.
	Vector<Space2DSW *> active_spaces;

	// The owners are mutable so that const methods, such as get_shape() and get_space(), can look
	// handles up in them.
	mutable RID_Owner<Shape2DSW> shape_owner;
	mutable RID_Owner<Space2DSW> space_owner;
	mutable RID_Owner<Area2DSW> area_owner;
	mutable RID_Owner<Body2DSW> body_owner;
	mutable RID_Owner<Joint2DSW> joint_owner;

	static Physics2DServerSW *singletonsw;
	Physics2DServerSW *previous_singletonsw = nullptr;

	friend class Space2DSW;
	friend class Physics2DServerWrapMT;

	// Takes the body object and not a handle, so the caller must have resolved the RID already.
	void _free_joints_of(Body2DSW *p_body);

public:
	// Typed as this class, which the wrapper does not derive from, so calls made through this
	// pointer bypass the command queue. Use it only where touching the server directly is allowed.
	static Physics2DServerSW *get_singleton_sw() { return singletonsw; }

	// The shape a handle names (null for none), for queries of the spaces.
	Shape2DSW *get_shape(const RID &p_shape) const { return shape_owner.getornull(p_shape); }
	// Test support: the space object behind a handle.
	Space2DSW *get_space(const RID &p_space) const { return space_owner.getornull(p_space); }

	// Set by the threaded wrapper when the server steps on its own thread.
	void set_using_threads(bool p_using) { using_threads = p_using; }

	/* SHAPE API */

	virtual RID shape_create(ShapeType p_shape) override;
	// One Variant setter serves every ShapeType, so the compiler cannot check that the data suits
	// the shape.
	virtual void shape_set_data(RID p_shape, const Variant &p_data) override;
	virtual void shape_set_custom_solver_bias(RID p_shape, real_t p_bias) override;

	virtual ShapeType shape_get_type(RID p_shape) const override;
	virtual Variant shape_get_data(RID p_shape) const override;
	virtual real_t shape_get_custom_solver_bias(RID p_shape) const override;

	// Works on two shapes and the transforms given, with no body or space in the arguments. The
	// result comes back three ways: the bool, the points in r_results and their number in
	// r_result_count.
	virtual bool shape_collide(RID p_shape_A, const Matrix32 &p_xform_A, const Vector2 &p_motion_A, RID p_shape_B, const Matrix32 &p_xform_B, const Vector2 &p_motion_B, Vector2 *r_results, int p_result_max, int &r_result_count) override;

	/* SPACE API */

	virtual RID space_create() override;
	virtual void space_set_active(RID p_space, bool p_active) override;
	virtual bool space_is_active(RID p_space) const override;

	virtual void space_set_param(RID p_space, SpaceParameter p_param, real_t p_value) override;
	virtual real_t space_get_param(RID p_space, SpaceParameter p_param) const override;

	// Hands out a pointer into the server instead of a value. A queue cannot protect its later
	// use, so the wrapper refuses this call outside the times when direct access is allowed.
	virtual Physics2DDirectSpaceState *space_get_direct_state(RID p_space) override;

	virtual void space_set_debug_contacts(RID p_space, int p_max_contacts) override;
	// Returns the contacts by value. A caller on another thread gets this and
	// space_get_contact_count() through two separate commands, and a step may run between them, so
	// the two need not agree.
	virtual Vector<Vector2> space_get_contacts(RID p_space) const override;
	virtual int space_get_contact_count(RID p_space) const override;

	/* AREA API */


	virtual RID area_create() override;

	virtual void area_set_space(RID p_area, RID p_space) override;
	virtual RID area_get_space(RID p_area) const override;

	virtual void area_set_space_override_mode(RID p_area, AreaSpaceOverrideMode p_mode) override;
	virtual AreaSpaceOverrideMode area_get_space_override_mode(RID p_area) const override;

	// Without p_transform the shape is added with a default Matrix32.
	virtual void area_add_shape(RID p_area, RID p_shape, const Matrix32 &p_transform = Matrix32()) override;
	// Shapes on an area are addressed by position and not by handle, so an index is only good for
	// the list as it stands when the call runs.
	virtual void area_set_shape(RID p_area, int p_shape_idx, RID p_shape) override;
	virtual void area_set_shape_transform(RID p_area, int p_shape_idx, const Matrix32 &p_transform) override;

	virtual int area_get_shape_count(RID p_area) const override;
	virtual RID area_get_shape(RID p_area, int p_shape_idx) const override;
	virtual Matrix32 area_get_shape_transform(RID p_area, int p_shape_idx) const override;

	virtual void area_remove_shape(RID p_area, int p_shape_idx) override;
	virtual void area_clear_shapes(RID p_area) override;

	// Takes an ObjectID, whereas the body version takes a uint32_t. Each override has to keep the
	// type its base method declares.
	virtual void area_attach_object_instance_ID(RID p_area, ObjectID p_ID) override;
	virtual ObjectID area_get_object_instance_ID(RID p_area) const override;

	virtual void area_set_param(RID p_area, AreaParameter p_param, const Variant &p_value) override;
	virtual void area_set_transform(RID p_area, const Matrix32 &p_transform) override;

	virtual Variant area_get_param(RID p_parea, AreaParameter p_param) const override;
	virtual Matrix32 area_get_transform(RID p_area) const override;

	virtual void area_set_collision_mask(RID p_area, uint32_t p_mask) override;
	virtual void area_set_layer_mask(RID p_area, uint32_t p_mask) override;

	virtual void area_set_monitorable(RID p_area, bool p_monitorable) override;
	virtual void area_set_pickable(RID p_area, bool p_pickable) override;

	// The receiver is a raw pointer. The wrapper waits for this call when it has to queue it, so
	// the object must at least live until the call returns.
	virtual void area_set_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) override;
	virtual void area_set_area_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) override;

	/* BODY API */

	virtual RID body_create(BodyMode p_mode = BODY_MODE_RIGID, bool p_init_sleeping = false) override;

	virtual void body_set_space(RID p_body, RID p_space) override;
	virtual RID body_get_space(RID p_body) const override;

	virtual void body_set_mode(RID p_body, BodyMode p_mode) override;
	virtual BodyMode body_get_mode(RID p_body) const override;

	virtual void body_add_shape(RID p_body, RID p_shape, const Matrix32 &p_transform = Matrix32()) override;
	virtual void body_set_shape(RID p_body, int p_shape_idx, RID p_shape) override;
	virtual void body_set_shape_transform(RID p_body, int p_shape_idx, const Matrix32 &p_transform) override;
	virtual void body_set_shape_metadata(RID p_body, int p_shape_idx, const Variant &p_metadata) override;

	virtual int body_get_shape_count(RID p_body) const override;
	virtual RID body_get_shape(RID p_body, int p_shape_idx) const override;
	virtual Matrix32 body_get_shape_transform(RID p_body, int p_shape_idx) const override;
	virtual Variant body_get_shape_metadata(RID p_body, int p_shape_idx) const override;

	virtual void body_set_shape_as_trigger(RID p_body, int p_shape_idx, bool p_enable) override;
	virtual bool body_is_shape_set_as_trigger(RID p_body, int p_shape_idx) const override;

	virtual void body_remove_shape(RID p_body, int p_shape_idx) override;
	virtual void body_clear_shapes(RID p_body) override;

	// The ID type is uint32_t here and in the getter, unlike the ObjectID used for areas.
	virtual void body_attach_object_instance_ID(RID p_body, uint32_t p_ID) override;
	virtual uint32_t body_get_object_instance_ID(RID p_body) const override;

	virtual void body_set_continuous_collision_detection_mode(RID p_body, CCDMode p_mode) override;
	virtual CCDMode body_get_continuous_collision_detection_mode(RID p_body) const override;

	virtual void body_set_layer_mask(RID p_body, uint32_t p_mask) override;
	virtual uint32_t body_get_layer_mask(RID p_body) const override;

	virtual void body_set_collision_mask(RID p_body, uint32_t p_mask) override;
	virtual uint32_t body_get_collision_mask(RID p_body) const override;

	// Body parameters are plain floats, while area_set_param() takes a Variant.
	virtual void body_set_param(RID p_body, BodyParameter p_param, float p_value) override;
	virtual float body_get_param(RID p_body, BodyParameter p_param) const override;

	virtual void body_set_state(RID p_body, BodyState p_state, const Variant &p_variant) override;
	virtual Variant body_get_state(RID p_body, BodyState p_state) const override;

	virtual void body_set_applied_force(RID p_body, const Vector2 &p_force) override;
	virtual Vector2 body_get_applied_force(RID p_body) const override;

	virtual void body_set_applied_torque(RID p_body, float p_torque) override;
	virtual float body_get_applied_torque(RID p_body) const override;

	virtual void body_add_force(RID p_body, const Vector2 &p_offset, const Vector2 &p_force) override;

	virtual void body_apply_impulse(RID p_body, const Vector2 &p_pos, const Vector2 &p_impulse) override;
	virtual void body_set_axis_velocity(RID p_body, const Vector2 &p_axis_velocity) override;

	virtual void body_add_collision_exception(RID p_body, RID p_body_b) override;
	virtual void body_remove_collision_exception(RID p_body, RID p_body_b) override;
	// Answers through the caller's list instead of a return value, so the list must stay alive
	// until the call has run.
	virtual void body_get_collision_exceptions(RID p_body, List<RID> *p_exceptions) override;

	virtual void body_set_max_contacts_reported(RID p_body, int p_contacts) override;
	virtual int body_get_max_contacts_reported(RID p_body) const override;

	virtual void body_set_one_way_collision_direction(RID p_body, const Vector2 &p_direction) override;
	virtual Vector2 body_get_one_way_collision_direction(RID p_body) const override;

	virtual void body_set_one_way_collision_max_depth(RID p_body, float p_max_depth) override;
	virtual float body_get_one_way_collision_max_depth(RID p_body) const override;

	// The spelling "treshold" is part of the base interface. Correcting it only here would leave
	// nothing to override and fail to compile.
	virtual void body_set_contacts_reported_depth_treshold(RID p_body, float p_treshold) override;
	virtual float body_get_contacts_reported_depth_treshold(RID p_body) const override;

	virtual void body_set_omit_force_integration(RID p_body, bool p_omit) override;
	virtual bool body_is_omitting_force_integration(RID p_body) const override;

	// p_udata may be left out, and an empty Variant is then passed.
	virtual void body_set_force_integration_callback(RID p_body, Object *p_receiver, const StringName &p_method, const Variant &p_udata = Variant()) override;

	// Like shape_collide(), but the first shape is named by a body and an index into its shapes.
	// The int reference is why the wrapper needs a pointer version for its queue.
	virtual bool body_collide_shape(RID p_body, int p_body_shape, RID p_shape, const Matrix32 &p_shape_xform, const Vector2 &p_motion, Vector2 *r_results, int p_result_max, int &r_result_count) override;

	virtual void body_set_pickable(RID p_body, bool p_pickable) override;

	// r_result may be null when only the yes or no answer is wanted. The defaults belong to this
	// declaration, and the wrapper's override has none.
	virtual bool body_test_motion(RID p_body, const Matrix32 &p_from, const Vector2 &p_motion, float p_margin = 0.001, MotionResult *r_result = nullptr) override;

	/* JOINT API */

	virtual void joint_set_param(RID p_joint, JointParam p_param, real_t p_value) override;
	virtual real_t joint_get_param(RID p_joint, JointParam p_param) const override;

	// Leaving out p_body_b passes an empty RID, so a pin joint can be asked for with one body
	// named. The damped spring has the same default, but the groove joint needs both bodies
	// spelled out.
	virtual RID pin_joint_create(const Vector2 &p_anchor, RID p_body_a, RID p_body_b = RID()) override;
	virtual RID groove_joint_create(const Vector2 &p_a_groove1, const Vector2 &p_a_groove2, const Vector2 &p_b_anchor, RID p_body_a, RID p_body_b) override;
	virtual RID damped_spring_joint_create(const Vector2 &p_anchor_a, const Vector2 &p_anchor_b, RID p_body_a, RID p_body_b = RID()) override;

	// The pin and damped spring joints have parameter enums of their own, apart from the
	// JointParam values that joint_set_param() takes.
	virtual void pin_joint_set_param(RID p_joint, PinJointParam p_param, real_t p_value) override;
	virtual real_t pin_joint_get_param(RID p_joint, PinJointParam p_param) const override;

	virtual void damped_string_joint_set_param(RID p_joint, DampedStringParam p_param, real_t p_value) override;
	virtual real_t damped_string_joint_get_param(RID p_joint, DampedStringParam p_param) const override;

	virtual JointType joint_get_type(RID p_joint) const override;

	/* MISC */

	virtual void free(RID p_rid) override;

	// The wrapper may queue this, so a call from another thread takes effect only when its turn
	// comes.
	virtual void set_active(bool p_active) override;
	// Runs on the thread that will later call step(), which with a physics thread is not the
	// thread that built the server.
	virtual void init() override;
	virtual void step(float p_step) override;
	// With a physics thread, the wrapper calls this only after the pending steps are done and that
	// thread is parked, so it can read what the step left behind.
	virtual void sync() override;
	virtual void flush_queries() override;
	// Closes what sync() opened. The wrapper lets the physics thread go on only after this has
	// returned.
	virtual void end_sync() override;
	virtual void finish() override;

	virtual int get_process_info(ProcessInfo p_info) override;


	Physics2DServerSW();
	~Physics2DServerSW();
};

#endif
