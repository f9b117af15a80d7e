#ifndef VX_PHYSICS_2D_SERVER_WRAP_MT_H
#define VX_PHYSICS_2D_SERVER_WRAP_MT_H

#include "core/command_queue_mt.h"
#include "core/os/thread.h"
#include "servers/physics_2d_server.h"

// Makes a 2D physics server usable from any thread. Calls made on the
// server's thread go straight through; calls from other threads are queued
// (those that return something wait for their result). Without a thread of
// its own (single-safe) the queue runs on the main thread before each step;
// with one, the step runs on the physics thread and sync() waits for it,
// and the main thread uses the server directly from sync() to end_sync().
class Physics2DServerWrapMT : public Physics2DServer {
	OBJ_TYPE(Physics2DServerWrapMT, Physics2DServer);

	mutable Physics2DServer *physics_2d_server;

	mutable CommandQueueMT command_queue;

	static void _thread_callback(void *_instance);
	void thread_loop();

	Thread::ID server_thread = 0;
	Thread::ID main_thread = 0;
	volatile bool exit = false;
	Thread *thread = nullptr;
	volatile bool step_thread_up = false;
	bool create_thread;

	Semaphore *step_sem = nullptr;
	int steps_pending = 0;
	Mutex *server_lock = nullptr; // held by whoever runs the server (threaded mode)
	volatile bool main_owns = false; // the main thread holds the server (sync .. end_sync)

	void thread_step(float p_delta);
	void thread_exit();

	_FORCE_INLINE_ bool _direct() const {
		Thread::ID caller = Thread::get_caller_ID();
		return caller == server_thread || (main_owns && caller == main_thread);
	}

public:
#define FUNC_V(m_name, m_params, m_args)                                  \
	virtual void m_name m_params override {                               \
		if (_direct()) {                                                  \
			physics_2d_server->m_name m_args;                             \
		} else {                                                          \
			command_queue.push([=]() { physics_2d_server->m_name m_args; }); \
		}                                                                 \
	}

#define FUNC_VSYNC(m_name, m_params, m_args)                                        \
	virtual void m_name m_params override {                                         \
		if (_direct()) {                                                            \
			physics_2d_server->m_name m_args;                                       \
		} else {                                                                    \
			command_queue.push_and_sync([&]() { physics_2d_server->m_name m_args; }); \
		}                                                                           \
	}

#define FUNC_R(m_r, m_name, m_params, m_args, m_const)                                   \
	virtual m_r m_name m_params m_const override {                                       \
		if (_direct())                                                                   \
			return physics_2d_server->m_name m_args;                                     \
		m_r ret{};                                                                       \
		command_queue.push_and_sync([&]() { ret = physics_2d_server->m_name m_args; });  \
		return ret;                                                                      \
	}

	/* SHAPE API */
	FUNC_R(RID, shape_create, (ShapeType p_shape), (p_shape),)
	FUNC_V(shape_set_data, (RID p_shape, const Variant &p_data), (p_shape, p_data))
	FUNC_V(shape_set_custom_solver_bias, (RID p_shape, real_t p_bias), (p_shape, p_bias))
	FUNC_R(ShapeType, shape_get_type, (RID p_shape), (p_shape), const)
	FUNC_R(Variant, shape_get_data, (RID p_shape), (p_shape), const)
	FUNC_R(real_t, shape_get_custom_solver_bias, (RID p_shape), (p_shape), const)
	FUNC_R(bool, shape_collide, (RID p_shape_A, const Matrix32 &p_xform_A, const Vector2 &p_motion_A, RID p_shape_B, const Matrix32 &p_xform_B, const Vector2 &p_motion_B, Vector2 *r_results, int p_result_max, int &r_result_count), (p_shape_A, p_xform_A, p_motion_A, p_shape_B, p_xform_B, p_motion_B, r_results, p_result_max, r_result_count),)
	/* SPACE API */
	FUNC_R(RID, space_create, (), (),)
	FUNC_V(space_set_active, (RID p_space, bool p_active), (p_space, p_active))
	FUNC_R(bool, space_is_active, (RID p_space), (p_space), const)
	FUNC_V(space_set_param, (RID p_space, SpaceParameter p_param, real_t p_value), (p_space, p_param, p_value))
	FUNC_R(real_t, space_get_param, (RID p_space, SpaceParameter p_param), (p_space, p_param), const)
	FUNC_V(space_set_debug_contacts, (RID p_space, int p_max_contacts), (p_space, p_max_contacts))
	FUNC_R(Vector<Vector2>, space_get_contacts, (RID p_space), (p_space), const)
	FUNC_R(int, space_get_contact_count, (RID p_space), (p_space), const)
	/* AREA API */
	FUNC_R(RID, area_create, (), (),)
	FUNC_V(area_set_space, (RID p_area, RID p_space), (p_area, p_space))
	FUNC_R(RID, area_get_space, (RID p_area), (p_area), const)
	FUNC_V(area_set_space_override_mode, (RID p_area, AreaSpaceOverrideMode p_mode), (p_area, p_mode))
	FUNC_R(AreaSpaceOverrideMode, area_get_space_override_mode, (RID p_area), (p_area), const)
	FUNC_V(area_add_shape, (RID p_area, RID p_shape, const Matrix32 &p_transform), (p_area, p_shape, p_transform))
	FUNC_V(area_set_shape, (RID p_area, int p_shape_idx, RID p_shape), (p_area, p_shape_idx, p_shape))
	FUNC_V(area_set_shape_transform, (RID p_area, int p_shape_idx, const Matrix32 &p_transform), (p_area, p_shape_idx, p_transform))
	FUNC_R(int, area_get_shape_count, (RID p_area), (p_area), const)
	FUNC_R(RID, area_get_shape, (RID p_area, int p_shape_idx), (p_area, p_shape_idx), const)
	FUNC_R(Matrix32, area_get_shape_transform, (RID p_area, int p_shape_idx), (p_area, p_shape_idx), const)
	FUNC_V(area_remove_shape, (RID p_area, int p_shape_idx), (p_area, p_shape_idx))
	FUNC_V(area_clear_shapes, (RID p_area), (p_area))
	FUNC_V(area_attach_object_instance_ID, (RID p_area, ObjectID p_ID), (p_area, p_ID))
	FUNC_R(ObjectID, area_get_object_instance_ID, (RID p_area), (p_area), const)
	FUNC_V(area_set_param, (RID p_area, AreaParameter p_param, const Variant &p_value), (p_area, p_param, p_value))
	FUNC_V(area_set_transform, (RID p_area, const Matrix32 &p_transform), (p_area, p_transform))
	FUNC_R(Variant, area_get_param, (RID p_parea, AreaParameter p_param), (p_parea, p_param), const)
	FUNC_R(Matrix32, area_get_transform, (RID p_area), (p_area), const)
	FUNC_V(area_set_collision_mask, (RID p_area, uint32_t p_mask), (p_area, p_mask))
	FUNC_V(area_set_layer_mask, (RID p_area, uint32_t p_mask), (p_area, p_mask))
	FUNC_V(area_set_monitorable, (RID p_area, bool p_monitorable), (p_area, p_monitorable))
	FUNC_V(area_set_pickable, (RID p_area, bool p_pickable), (p_area, p_pickable))
	FUNC_VSYNC(area_set_monitor_callback, (RID p_area, Object *p_receiver, const StringName &p_method), (p_area, p_receiver, p_method))
	FUNC_VSYNC(area_set_area_monitor_callback, (RID p_area, Object *p_receiver, const StringName &p_method), (p_area, p_receiver, p_method))
	/* BODY API */
	FUNC_R(RID, body_create, (BodyMode p_mode, bool p_init_sleeping), (p_mode, p_init_sleeping),)
	FUNC_V(body_set_space, (RID p_body, RID p_space), (p_body, p_space))
	FUNC_R(RID, body_get_space, (RID p_body), (p_body), const)
	FUNC_V(body_set_mode, (RID p_body, BodyMode p_mode), (p_body, p_mode))
	FUNC_R(BodyMode, body_get_mode, (RID p_body), (p_body), const)
	FUNC_V(body_add_shape, (RID p_body, RID p_shape, const Matrix32 &p_transform), (p_body, p_shape, p_transform))
	FUNC_V(body_set_shape, (RID p_body, int p_shape_idx, RID p_shape), (p_body, p_shape_idx, p_shape))
	FUNC_V(body_set_shape_transform, (RID p_body, int p_shape_idx, const Matrix32 &p_transform), (p_body, p_shape_idx, p_transform))
	FUNC_V(body_set_shape_metadata, (RID p_body, int p_shape_idx, const Variant &p_metadata), (p_body, p_shape_idx, p_metadata))
	FUNC_R(int, body_get_shape_count, (RID p_body), (p_body), const)
	FUNC_R(RID, body_get_shape, (RID p_body, int p_shape_idx), (p_body, p_shape_idx), const)
	FUNC_R(Matrix32, body_get_shape_transform, (RID p_body, int p_shape_idx), (p_body, p_shape_idx), const)
	FUNC_R(Variant, body_get_shape_metadata, (RID p_body, int p_shape_idx), (p_body, p_shape_idx), const)
	FUNC_V(body_set_shape_as_trigger, (RID p_body, int p_shape_idx, bool p_enable), (p_body, p_shape_idx, p_enable))
	FUNC_R(bool, body_is_shape_set_as_trigger, (RID p_body, int p_shape_idx), (p_body, p_shape_idx), const)
	FUNC_V(body_remove_shape, (RID p_body, int p_shape_idx), (p_body, p_shape_idx))
	FUNC_V(body_clear_shapes, (RID p_body), (p_body))
	FUNC_V(body_attach_object_instance_ID, (RID p_body, uint32_t p_ID), (p_body, p_ID))
	FUNC_R(uint32_t, body_get_object_instance_ID, (RID p_body), (p_body), const)
	FUNC_V(body_set_continuous_collision_detection_mode, (RID p_body, CCDMode p_mode), (p_body, p_mode))
	FUNC_R(CCDMode, body_get_continuous_collision_detection_mode, (RID p_body), (p_body), const)
	FUNC_V(body_set_layer_mask, (RID p_body, uint32_t p_mask), (p_body, p_mask))
	FUNC_R(uint32_t, body_get_layer_mask, (RID p_body), (p_body), const)
	FUNC_V(body_set_collision_mask, (RID p_body, uint32_t p_mask), (p_body, p_mask))
	FUNC_R(uint32_t, body_get_collision_mask, (RID p_body), (p_body), const)
	FUNC_V(body_set_param, (RID p_body, BodyParameter p_param, float p_value), (p_body, p_param, p_value))
	FUNC_R(float, body_get_param, (RID p_body, BodyParameter p_param), (p_body, p_param), const)
	FUNC_V(body_set_state, (RID p_body, BodyState p_state, const Variant &p_variant), (p_body, p_state, p_variant))
	FUNC_R(Variant, body_get_state, (RID p_body, BodyState p_state), (p_body, p_state), const)
	FUNC_V(body_set_applied_force, (RID p_body, const Vector2 &p_force), (p_body, p_force))
	FUNC_R(Vector2, body_get_applied_force, (RID p_body), (p_body), const)
	FUNC_V(body_set_applied_torque, (RID p_body, float p_torque), (p_body, p_torque))
	FUNC_R(float, body_get_applied_torque, (RID p_body), (p_body), const)
	FUNC_V(body_add_force, (RID p_body, const Vector2 &p_offset, const Vector2 &p_force), (p_body, p_offset, p_force))
	FUNC_V(body_apply_impulse, (RID p_body, const Vector2 &p_pos, const Vector2 &p_impulse), (p_body, p_pos, p_impulse))
	FUNC_V(body_set_axis_velocity, (RID p_body, const Vector2 &p_axis_velocity), (p_body, p_axis_velocity))
	FUNC_V(body_add_collision_exception, (RID p_body, RID p_body_b), (p_body, p_body_b))
	FUNC_V(body_remove_collision_exception, (RID p_body, RID p_body_b), (p_body, p_body_b))
	FUNC_VSYNC(body_get_collision_exceptions, (RID p_body, List<RID> *p_exceptions), (p_body, p_exceptions))
	FUNC_V(body_set_max_contacts_reported, (RID p_body, int p_contacts), (p_body, p_contacts))
	FUNC_R(int, body_get_max_contacts_reported, (RID p_body), (p_body), const)
	FUNC_V(body_set_one_way_collision_direction, (RID p_body, const Vector2 &p_direction), (p_body, p_direction))
	FUNC_R(Vector2, body_get_one_way_collision_direction, (RID p_body), (p_body), const)
	FUNC_V(body_set_one_way_collision_max_depth, (RID p_body, float p_max_depth), (p_body, p_max_depth))
	FUNC_R(float, body_get_one_way_collision_max_depth, (RID p_body), (p_body), const)
	FUNC_V(body_set_contacts_reported_depth_treshold, (RID p_body, float p_treshold), (p_body, p_treshold))
	FUNC_R(float, body_get_contacts_reported_depth_treshold, (RID p_body), (p_body), const)
	FUNC_V(body_set_omit_force_integration, (RID p_body, bool p_omit), (p_body, p_omit))
	FUNC_R(bool, body_is_omitting_force_integration, (RID p_body), (p_body), const)
	FUNC_VSYNC(body_set_force_integration_callback, (RID p_body, Object *p_receiver, const StringName &p_method, const Variant &p_udata), (p_body, p_receiver, p_method, p_udata))
	FUNC_R(bool, body_collide_shape, (RID p_body, int p_body_shape, RID p_shape, const Matrix32 &p_shape_xform, const Vector2 &p_motion, Vector2 *r_results, int p_result_max, int &r_result_count), (p_body, p_body_shape, p_shape, p_shape_xform, p_motion, r_results, p_result_max, r_result_count),)
	FUNC_V(body_set_pickable, (RID p_body, bool p_pickable), (p_body, p_pickable))
	FUNC_R(bool, body_test_motion, (RID p_body, const Matrix32 &p_from, const Vector2 &p_motion, float p_margin, MotionResult *r_result), (p_body, p_from, p_motion, p_margin, r_result),)
	/* JOINT API */
	FUNC_V(joint_set_param, (RID p_joint, JointParam p_param, real_t p_value), (p_joint, p_param, p_value))
	FUNC_R(real_t, joint_get_param, (RID p_joint, JointParam p_param), (p_joint, p_param), const)
	FUNC_R(RID, pin_joint_create, (const Vector2 &p_anchor, RID p_body_a, RID p_body_b), (p_anchor, p_body_a, p_body_b),)
	FUNC_R(RID, groove_joint_create, (const Vector2 &p_a_groove1, const Vector2 &p_a_groove2, const Vector2 &p_b_anchor, RID p_body_a, RID p_body_b), (p_a_groove1, p_a_groove2, p_b_anchor, p_body_a, p_body_b),)
	FUNC_R(RID, damped_spring_joint_create, (const Vector2 &p_anchor_a, const Vector2 &p_anchor_b, RID p_body_a, RID p_body_b), (p_anchor_a, p_anchor_b, p_body_a, p_body_b),)
	FUNC_V(pin_joint_set_param, (RID p_joint, PinJointParam p_param, real_t p_value), (p_joint, p_param, p_value))
	FUNC_R(real_t, pin_joint_get_param, (RID p_joint, PinJointParam p_param), (p_joint, p_param), const)
	FUNC_V(damped_string_joint_set_param, (RID p_joint, DampedStringParam p_param, real_t p_value), (p_joint, p_param, p_value))
	FUNC_R(real_t, damped_string_joint_get_param, (RID p_joint, DampedStringParam p_param), (p_joint, p_param), const)
	FUNC_R(JointType, joint_get_type, (RID p_joint), (p_joint), const)

#undef FUNC_V
#undef FUNC_VSYNC
#undef FUNC_R

	// Direct access to a space is for the main thread between sync() and
	// end_sync() (or the server's own thread).
	virtual Physics2DDirectSpaceState *space_get_direct_state(RID p_space) override;

	virtual void free(RID p_rid) override;

	virtual void set_active(bool p_active) override;
	virtual void init() override;
	virtual void step(float p_step) override;
	virtual void sync() override;
	virtual void flush_queries() override;
	virtual void end_sync() override;
	virtual void finish() override;

	virtual int get_process_info(ProcessInfo p_info) override;

	// The server "physics_2d/thread_model" asks for: 0 the plain server, 1 the
	// wrapper on the main thread, 2 the wrapper with a physics thread.
	static Physics2DServer *create_server();

	Physics2DServerWrapMT(Physics2DServer *p_contained, bool p_create_thread);
	~Physics2DServerWrapMT();
};

#endif
