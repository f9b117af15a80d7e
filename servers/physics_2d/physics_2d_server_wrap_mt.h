/*
 * Forwards the Physics2DServer interface to a contained server, choosing for each call whether to
 * run it at once or queue it. _direct() makes that choice from the caller's thread ID and
 * main_owns. Setters are queued and return at once, getters and creators block until the server
 * has filled a local result, and setters that pass a raw receiver block too. Commands run in the
 * order they were queued, so a thread that queues a change and then a read gets the changed value.
 * The semaphores and flags serve only the mode with a physics thread.
 */
#ifndef VX_PHYSICS_2D_SERVER_WRAP_MT_H
#define VX_PHYSICS_2D_SERVER_WRAP_MT_H

#include "servers/visual/command_queue_mt.h"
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

	// Owned by the wrapper and deleted in its destructor. Queued commands keep this pointer, so it
	// must outlive the queue's last flush.
	mutable Physics2DServer *physics_2d_server;

	// Mutable because the const getters also have to push commands. It is emptied by thread_loop()
	// when there is a physics thread, and otherwise by step() and finish() alone.
	mutable CommandQueueMT command_queue;

	// Static so that it can serve as a plain thread entry function; the wrapper itself arrives as
	// the void pointer.
	static void _thread_callback(void *_instance);
	void thread_loop();

	// The thread on which the contained server runs. The constructor sets it when there is no
	// physics thread; otherwise thread_loop() does, before init() returns.
	Thread::ID server_thread = 0;
	// The thread that built the wrapper. It is the only one besides the server's that can ever go
	// direct, so sync() and end_sync() should be called from it.
	Thread::ID main_thread = 0;
	// Set by thread_exit() on the physics thread itself, and tested by the loop after each
	// command.
	volatile bool exit = false;
	// Null without a physics thread and again after finish(), which uses it to tell the two modes
	// apart.
	Thread *thread = nullptr;
	// Tells the waiting init() that the physics thread has initialised the server and is about to
	// take commands.
	volatile bool step_thread_up = false;
	// Fixed at construction. Changing it later would leave the semaphores and the thread out of
	// step with the mode.
	bool create_thread;

	// Counts finished steps that sync() has not collected yet. Like the other semaphores it stays
	// null without a physics thread.
	Semaphore *step_sem = nullptr;
	// Steps queued but not yet waited for. At zero, sync() skips the wait, which is what keeps a
	// sync() before the first step from hanging.
	int steps_pending = 0;
	// From sync() to end_sync() the physics thread waits inside a queued
	// call and the main thread uses the server directly.
	Semaphore *paused_sem = nullptr;
	// Posted by end_sync(), or by finish() if the main thread still holds the server. One post
	// must match one pause, since an extra one would let the next pause fall straight through.
	Semaphore *resume_sem = nullptr;
	// True only while the physics thread is parked in thread_pause(). Setting it at any other time
	// would let two threads into the server at once.
	volatile bool main_owns = false;

	// These three run as queued commands on the physics thread. Calling one directly from the main
	// thread would step, stop or block in the wrong place.
	void thread_step(float p_delta);
	void thread_exit();
	void thread_pause();

	// Calls with a result through a reference, queued with a pointer instead.
	bool _shape_collide_by_pointer(RID p_shape_A, Matrix32 p_xform_A, Vector2 p_motion_A, RID p_shape_B, Matrix32 p_xform_B, Vector2 p_motion_B, Vector2 *r_results, int p_result_max, int *r_result_count) {
		// The pointer leads to the int of the caller, who is blocked until this returns, so it can
		// be written from the server's thread. The transforms and motions are taken by value.
		return physics_2d_server->shape_collide(p_shape_A, p_xform_A, p_motion_A, p_shape_B, p_xform_B, p_motion_B, r_results, p_result_max, *r_result_count);
	}
	// Does for body_collide_shape() what the function above does for shape_collide().
	bool _body_collide_shape_by_pointer(RID p_body, int p_body_shape, RID p_shape, Matrix32 p_shape_xform, Vector2 p_motion, Vector2 *r_results, int p_result_max, int *r_result_count) {
		return physics_2d_server->body_collide_shape(p_body, p_body_shape, p_shape, p_shape_xform, p_motion, r_results, p_result_max, *r_result_count);
	}

	// Tells whether the caller may touch the server now. Say the main thread has ID 1 and the
	// physics thread ID 2: a call from 2 always passes, one from 1 passes only while main_owns is
	// set, and one from 3 never does. Without a physics thread, server_thread is 1 and main_owns
	// stays false, so only 1 passes.
	_FORCE_INLINE_ bool _direct() const {
		Thread::ID caller = Thread::get_caller_ID();
		return caller == server_thread || (main_owns && caller == main_thread);
	}

public:
	/* SHAPE API */
	virtual RID shape_create(ShapeType p_shape) override {
		// This test comes first in each forwarded call, and for those that wait it is essential.
		// The server's own thread would otherwise queue a command and then wait for itself to run
		// it.
		if (_direct())
			return physics_2d_server->shape_create(p_shape);
		RID ret{};
		// Blocks until the server's thread has run the command and written to ret, which is why
		// the address of a local is enough. Without a physics thread, that happens only when the
		// main thread next calls step() or finish(), so the main thread must not be waiting for
		// the caller meanwhile.
		command_queue.push_and_ret(physics_2d_server, &Physics2DServer::shape_create, &ret, p_shape);
		return ret;
	}

	// When queued, this returns before the shape has changed. The caller sees no error, and the
	// effect comes when the server reaches the command.
	virtual void shape_set_data(RID p_shape, const Variant &p_data) override {
		if (_direct())
			physics_2d_server->shape_set_data(p_shape, p_data);
		else
			command_queue.push(physics_2d_server, &Physics2DServer::shape_set_data, p_shape, p_data);
	}

	virtual void shape_set_custom_solver_bias(RID p_shape, real_t p_bias) override {
		if (_direct())
			physics_2d_server->shape_set_custom_solver_bias(p_shape, p_bias);
		else
			command_queue.push(physics_2d_server, &Physics2DServer::shape_set_custom_solver_bias, p_shape, p_bias);
	}

	// Although const, this can block for as long as a step takes, because the command waits behind
	// any step already queued or running.
	virtual ShapeType shape_get_type(RID p_shape) const override {
		if (_direct())
			return physics_2d_server->shape_get_type(p_shape);
		ShapeType ret{};
		command_queue.push_and_ret(physics_2d_server, &Physics2DServer::shape_get_type, &ret, p_shape);
		return ret;
	}

	virtual Variant shape_get_data(RID p_shape) const override {
		if (_direct())
			return physics_2d_server->shape_get_data(p_shape);
		// ret must have the method's own return type, since the result is written through its
		// address.
		Variant ret{};
		command_queue.push_and_ret(physics_2d_server, &Physics2DServer::shape_get_data, &ret, p_shape);
		return ret;
	}

	virtual real_t shape_get_custom_solver_bias(RID p_shape) const override {
		if (_direct())
			return physics_2d_server->shape_get_custom_solver_bias(p_shape);
		real_t ret{};
		command_queue.push_and_ret(physics_2d_server, &Physics2DServer::shape_get_custom_solver_bias, &ret, p_shape);
		return ret;
	}

	// r_results is the caller's array. When the call is queued, the server's thread fills it while
	// the caller is held, so it must not be shared with yet another thread during the call.
	virtual bool shape_collide(RID p_shape_A, const Matrix32 &p_xform_A, const Vector2 &p_motion_A, RID p_shape_B, const Matrix32 &p_xform_B, const Vector2 &p_motion_B, Vector2 *r_results, int p_result_max, int &r_result_count) override {
		if (_direct())
			return physics_2d_server->shape_collide(p_shape_A, p_xform_A, p_motion_A, p_shape_B, p_xform_B, p_motion_B, r_results, p_result_max, r_result_count);
		bool ret{};
		// The command targets this wrapper and not the contained server, because the pointer
		// version is a member of the wrapper. It passes the address of r_result_count where the
		// interface has a reference.
		command_queue.push_and_ret(this, &Physics2DServerWrapMT::_shape_collide_by_pointer, &ret, p_shape_A, p_xform_A, p_motion_A, p_shape_B, p_xform_B, p_motion_B, r_results, p_result_max, &r_result_count);
		return ret;
	}

	/* SPACE API */
	virtual RID space_create() override {
		if (_direct())
			return physics_2d_server->space_create();
		// Creation has to wait, because the caller needs the handle before it can queue anything
		// that uses it.
		RID ret{};
		command_queue.push_and_ret(physics_2d_server, &Physics2DServer::space_create, &ret);
		return ret;
	}

	// A space activated from another thread joins the stepping only once this command has run.
	// Queued ahead of a step, it counts for that step; queued behind it, for the next.
	virtual void space_set_active(RID p_space, bool p_active) override {
		if (_direct())
			physics_2d_server->space_set_active(p_space, p_active);
		else
			command_queue.push(physics_2d_server, &Physics2DServer::space_set_active, p_space, p_active);
	}

	virtual bool space_is_active(RID p_space) const override {
		if (_direct())
			return physics_2d_server->space_is_active(p_space);
		bool ret{};
		command_queue.push_and_ret(physics_2d_server, &Physics2DServer::space_is_active, &ret, p_space);
		return ret;
	}

	// Three arguments go into the command in the order of the base method's parameters, which is
	// the order in which the server receives them.
	virtual void space_set_param(RID p_space, SpaceParameter p_param, real_t p_value) override {
		if (_direct())
			physics_2d_server->space_set_param(p_space, p_param, p_value);
		else
			command_queue.push(physics_2d_server, &Physics2DServer::space_set_param, p_space, p_param, p_value);
	}

	// Reading a parameter and writing it back are two commands. A step or another thread's change
	// may fall between them.
	virtual real_t space_get_param(RID p_space, SpaceParameter p_param) const override {
		if (_direct())
			return physics_2d_server->space_get_param(p_space, p_param);
		real_t ret{};
		command_queue.push_and_ret(physics_2d_server, &Physics2DServer::space_get_param, &ret, p_space, p_param);
		return ret;
	}

	virtual void space_set_debug_contacts(RID p_space, int p_max_contacts) override {
		if (_direct())
			physics_2d_server->space_set_debug_contacts(p_space, p_max_contacts);
		else
			command_queue.push(physics_2d_server, &Physics2DServer::space_set_debug_contacts, p_space, p_max_contacts);
	}

	// The whole list is assigned to ret before the caller goes on, so the caller works on its own
	// result and not on the server's state.
	virtual Vector<Vector2> space_get_contacts(RID p_space) const override {
		if (_direct())
			return physics_2d_server->space_get_contacts(p_space);
		Vector<Vector2> ret{};
		command_queue.push_and_ret(physics_2d_server, &Physics2DServer::space_get_contacts, &ret, p_space);
		return ret;
	}

	// The number belongs to the moment the command ran. With a physics thread, a later
	// space_get_contacts() may report another step.
	virtual int space_get_contact_count(RID p_space) const override {
		if (_direct())
			return physics_2d_server->space_get_contact_count(p_space);
		int ret{};
		command_queue.push_and_ret(physics_2d_server, &Physics2DServer::space_get_contact_count, &ret, p_space);
		return ret;
	}

	/* AREA API */
	virtual RID area_create() override {
		if (_direct())
			return physics_2d_server->area_create();
		RID ret{};
		command_queue.push_and_ret(physics_2d_server, &Physics2DServer::area_create, &ret);
		return ret;
	}

	// Queued in order with the other setters, so a thread can create an area, add shapes and then
	// set its space, and the server sees the same sequence.
	virtual void area_set_space(RID p_area, RID p_space) override {
		if (_direct())
			physics_2d_server->area_set_space(p_area, p_space);
		else
			command_queue.push(physics_2d_server, &Physics2DServer::area_set_space, p_area, p_space);
	}

	// Includes the caller's own earlier area_set_space(), even if that was still in the queue when
	// this was called.
	virtual RID area_get_space(RID p_area) const override {
		if (_direct())
			return physics_2d_server->area_get_space(p_area);
		RID ret{};
		command_queue.push_and_ret(physics_2d_server, &Physics2DServer::area_get_space, &ret, p_area);
		return ret;
	}

	virtual void area_set_space_override_mode(RID p_area, AreaSpaceOverrideMode p_mode) override {
		if (_direct())
			physics_2d_server->area_set_space_override_mode(p_area, p_mode);
		else
			command_queue.push(physics_2d_server, &Physics2DServer::area_set_space_override_mode, p_area, p_mode);
	}

	virtual AreaSpaceOverrideMode area_get_space_override_mode(RID p_area) const override {
		if (_direct())
			return physics_2d_server->area_get_space_override_mode(p_area);
		AreaSpaceOverrideMode ret{};
		command_queue.push_and_ret(physics_2d_server, &Physics2DServer::area_get_space_override_mode, &ret, p_area);
		return ret;
	}

	// p_transform has no default here, unlike in Physics2DServerSW, so a call through a pointer to
	// the wrapper's own type must supply it.
	virtual void area_add_shape(RID p_area, RID p_shape, const Matrix32 &p_transform) override {
		if (_direct())
			physics_2d_server->area_add_shape(p_area, p_shape, p_transform);
		else
			command_queue.push(physics_2d_server, &Physics2DServer::area_add_shape, p_area, p_shape, p_transform);
	}

	// The index is applied when the command runs, not when it is queued. Changes to the shape list
	// that get there first decide which shape it means.
	virtual void area_set_shape(RID p_area, int p_shape_idx, RID p_shape) override {
		if (_direct())
			physics_2d_server->area_set_shape(p_area, p_shape_idx, p_shape);
		else
			command_queue.push(physics_2d_server, &Physics2DServer::area_set_shape, p_area, p_shape_idx, p_shape);
	}

	virtual void area_set_shape_transform(RID p_area, int p_shape_idx, const Matrix32 &p_transform) override {
		if (_direct())
			physics_2d_server->area_set_shape_transform(p_area, p_shape_idx, p_transform);
		else
			command_queue.push(physics_2d_server, &Physics2DServer::area_set_shape_transform, p_area, p_shape_idx, p_transform);
	}

	// The count can be out of date by the time it is used. If it says 3 and another thread then
	// removes a shape, index 2 may be gone before area_get_shape() asks for it.
	virtual int area_get_shape_count(RID p_area) const override {
		if (_direct())
			return physics_2d_server->area_get_shape_count(p_area);
		int ret{};
		command_queue.push_and_ret(physics_2d_server, &Physics2DServer::area_get_shape_count, &ret, p_area);
		return ret;
	}

	virtual RID area_get_shape(RID p_area, int p_shape_idx) const override {
		if (_direct())
			return physics_2d_server->area_get_shape(p_area, p_shape_idx);
		RID ret{};
		command_queue.push_and_ret(physics_2d_server, &Physics2DServer::area_get_shape, &ret, p_area, p_shape_idx);
		return ret;
	}

	virtual Matrix32 area_get_shape_transform(RID p_area, int p_shape_idx) const override {
		if (_direct())
			return physics_2d_server->area_get_shape_transform(p_area, p_shape_idx);
		Matrix32 ret{};
		command_queue.push_and_ret(physics_2d_server, &Physics2DServer::area_get_shape_transform, &ret, p_area, p_shape_idx);
		return ret;
	}

	// To remove several shapes from another thread, remember that each queued removal works on the
	// list its predecessors left.
	virtual void area_remove_shape(RID p_area, int p_shape_idx) override {
		if (_direct())
			physics_2d_server->area_remove_shape(p_area, p_shape_idx);
		else
			command_queue.push(physics_2d_server, &Physics2DServer::area_remove_shape, p_area, p_shape_idx);
	}

	virtual void area_clear_shapes(RID p_area) override {
		if (_direct())
			physics_2d_server->area_clear_shapes(p_area);
		else
			command_queue.push(physics_2d_server, &Physics2DServer::area_clear_shapes, p_area);
	}

	// Areas pass an ObjectID where bodies pass a uint32_t. The types follow the base methods whose
	// addresses are queued.
	virtual void area_attach_object_instance_ID(RID p_area, ObjectID p_ID) override {
		if (_direct())
			physics_2d_server->area_attach_object_instance_ID(p_area, p_ID);
		else
			command_queue.push(physics_2d_server, &Physics2DServer::area_attach_object_instance_ID, p_area, p_ID);
	}

	virtual ObjectID area_get_object_instance_ID(RID p_area) const override {
		if (_direct())
			return physics_2d_server->area_get_object_instance_ID(p_area);
		ObjectID ret{};
		command_queue.push_and_ret(physics_2d_server, &Physics2DServer::area_get_object_instance_ID, &ret, p_area);
		return ret;
	}

	// The value travels as a Variant, so a wrong type for the parameter cannot be noticed here,
	// only by the server when it runs the command.
	virtual void area_set_param(RID p_area, AreaParameter p_param, const Variant &p_value) override {
		if (_direct())
			physics_2d_server->area_set_param(p_area, p_param, p_value);
		else
			command_queue.push(physics_2d_server, &Physics2DServer::area_set_param, p_area, p_param, p_value);
	}

	// Moves made from one thread reach the server in order, one command each; the wrapper does not
	// merge them, so an outdated transform is still applied before the newer one.
	virtual void area_set_transform(RID p_area, const Matrix32 &p_transform) override {
		if (_direct())
			physics_2d_server->area_set_transform(p_area, p_transform);
		else
			command_queue.push(physics_2d_server, &Physics2DServer::area_set_transform, p_area, p_transform);
	}

	virtual Variant area_get_param(RID p_parea, AreaParameter p_param) const override {
		if (_direct())
			return physics_2d_server->area_get_param(p_parea, p_param);
		Variant ret{};
		command_queue.push_and_ret(physics_2d_server, &Physics2DServer::area_get_param, &ret, p_parea, p_param);
		return ret;
	}

	virtual Matrix32 area_get_transform(RID p_area) const override {
		if (_direct())
			return physics_2d_server->area_get_transform(p_area);
		Matrix32 ret{};
		command_queue.push_and_ret(physics_2d_server, &Physics2DServer::area_get_transform, &ret, p_area);
		return ret;
	}

	// A step queued before this still uses the old mask, even if the call is made while that step
	// has yet to begin.
	virtual void area_set_collision_mask(RID p_area, uint32_t p_mask) override {
		if (_direct())
			physics_2d_server->area_set_collision_mask(p_area, p_mask);
		else
			command_queue.push(physics_2d_server, &Physics2DServer::area_set_collision_mask, p_area, p_mask);
	}

	virtual void area_set_layer_mask(RID p_area, uint32_t p_mask) override {
		if (_direct())
			physics_2d_server->area_set_layer_mask(p_area, p_mask);
		else
			command_queue.push(physics_2d_server, &Physics2DServer::area_set_layer_mask, p_area, p_mask);
	}

	virtual void area_set_monitorable(RID p_area, bool p_monitorable) override {
		if (_direct())
			physics_2d_server->area_set_monitorable(p_area, p_monitorable);
		else
			command_queue.push(physics_2d_server, &Physics2DServer::area_set_monitorable, p_area, p_monitorable);
	}

	virtual void area_set_pickable(RID p_area, bool p_pickable) override {
		if (_direct())
			physics_2d_server->area_set_pickable(p_area, p_pickable);
		else
			command_queue.push(physics_2d_server, &Physics2DServer::area_set_pickable, p_area, p_pickable);
	}

	// Waits although nothing is returned. p_receiver is a raw pointer, and with a plain push the
	// caller could delete the object before the command reached it.
	virtual void area_set_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) override {
		if (_direct())
			physics_2d_server->area_set_monitor_callback(p_area, p_receiver, p_method);
		else
			command_queue.push_and_sync(physics_2d_server, &Physics2DServer::area_set_monitor_callback, p_area, p_receiver, p_method);
	}

	// Waits for the same reason as area_set_monitor_callback(): the receiver must still exist when
	// the server takes it.
	virtual void area_set_area_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) override {
		if (_direct())
			physics_2d_server->area_set_area_monitor_callback(p_area, p_receiver, p_method);
		else
			command_queue.push_and_sync(physics_2d_server, &Physics2DServer::area_set_area_monitor_callback, p_area, p_receiver, p_method);
	}

	/* BODY API */
	virtual RID body_create(BodyMode p_mode, bool p_init_sleeping) override {
		if (_direct())
			return physics_2d_server->body_create(p_mode, p_init_sleeping);
		// The body exists on the server when this returns, so its handle can be used at once in
		// direct or queued calls.
		RID ret{};
		command_queue.push_and_ret(physics_2d_server, &Physics2DServer::body_create, &ret, p_mode, p_init_sleeping);
		return ret;
	}

	// Called by the main thread between sync() and end_sync(), this runs at once and so ahead of
	// anything other threads queued after the pause.
	virtual void body_set_space(RID p_body, RID p_space) override {
		if (_direct())
			physics_2d_server->body_set_space(p_body, p_space);
		else
			command_queue.push(physics_2d_server, &Physics2DServer::body_set_space, p_body, p_space);
	}

	virtual RID body_get_space(RID p_body) const override {
		if (_direct())
			return physics_2d_server->body_get_space(p_body);
		RID ret{};
		command_queue.push_and_ret(physics_2d_server, &Physics2DServer::body_get_space, &ret, p_body);
		return ret;
	}

	virtual void body_set_mode(RID p_body, BodyMode p_mode) override {
		if (_direct())
			physics_2d_server->body_set_mode(p_body, p_mode);
		else
			command_queue.push(physics_2d_server, &Physics2DServer::body_set_mode, p_body, p_mode);
	}

	// The mode is read on the server's thread, so it cannot be caught halfway through a change.
	virtual BodyMode body_get_mode(RID p_body) const override {
		if (_direct())
			return physics_2d_server->body_get_mode(p_body);
		BodyMode ret{};
		command_queue.push_and_ret(physics_2d_server, &Physics2DServer::body_get_mode, &ret, p_body);
		return ret;
	}

	virtual void body_add_shape(RID p_body, RID p_shape, const Matrix32 &p_transform) override {
		if (_direct())
			physics_2d_server->body_add_shape(p_body, p_shape, p_transform);
		else
			command_queue.push(physics_2d_server, &Physics2DServer::body_add_shape, p_body, p_shape, p_transform);
	}

	// As with areas, p_shape_idx is looked up when the command runs. Calls that depend on an index
	// are best made from one thread.
	virtual void body_set_shape(RID p_body, int p_shape_idx, RID p_shape) override {
		if (_direct())
			physics_2d_server->body_set_shape(p_body, p_shape_idx, p_shape);
		else
			command_queue.push(physics_2d_server, &Physics2DServer::body_set_shape, p_body, p_shape_idx, p_shape);
	}

	virtual void body_set_shape_transform(RID p_body, int p_shape_idx, const Matrix32 &p_transform) override {
		if (_direct())
			physics_2d_server->body_set_shape_transform(p_body, p_shape_idx, p_transform);
		else
			command_queue.push(physics_2d_server, &Physics2DServer::body_set_shape_transform, p_body, p_shape_idx, p_transform);
	}

	// The metadata is handed on as given; the wrapper does not look inside the Variant.
	virtual void body_set_shape_metadata(RID p_body, int p_shape_idx, const Variant &p_metadata) override {
		if (_direct())
			physics_2d_server->body_set_shape_metadata(p_body, p_shape_idx, p_metadata);
		else
			command_queue.push(physics_2d_server, &Physics2DServer::body_set_shape_metadata, p_body, p_shape_idx, p_metadata);
	}

	// When it is queued, this waits for earlier body_add_shape() and body_remove_shape() calls, so
	// the count includes the caller's own pending changes.
	virtual int body_get_shape_count(RID p_body) const override {
		if (_direct())
			return physics_2d_server->body_get_shape_count(p_body);
		int ret{};
		command_queue.push_and_ret(physics_2d_server, &Physics2DServer::body_get_shape_count, &ret, p_body);
		return ret;
	}

	virtual RID body_get_shape(RID p_body, int p_shape_idx) const override {
		if (_direct())
			return physics_2d_server->body_get_shape(p_body, p_shape_idx);
		RID ret{};
		command_queue.push_and_ret(physics_2d_server, &Physics2DServer::body_get_shape, &ret, p_body, p_shape_idx);
		return ret;
	}

	virtual Matrix32 body_get_shape_transform(RID p_body, int p_shape_idx) const override {
		if (_direct())
			return physics_2d_server->body_get_shape_transform(p_body, p_shape_idx);
		Matrix32 ret{};
		command_queue.push_and_ret(physics_2d_server, &Physics2DServer::body_get_shape_transform, &ret, p_body, p_shape_idx);
		return ret;
	}

	virtual Variant body_get_shape_metadata(RID p_body, int p_shape_idx) const override {
		if (_direct())
			return physics_2d_server->body_get_shape_metadata(p_body, p_shape_idx);
		Variant ret{};
		command_queue.push_and_ret(physics_2d_server, &Physics2DServer::body_get_shape_metadata, &ret, p_body, p_shape_idx);
		return ret;
	}

	// Addresses the flag by shape index, so it must be queued after the body_add_shape() that
	// creates that shape.
	virtual void body_set_shape_as_trigger(RID p_body, int p_shape_idx, bool p_enable) override {
		if (_direct())
			physics_2d_server->body_set_shape_as_trigger(p_body, p_shape_idx, p_enable);
		else
			command_queue.push(physics_2d_server, &Physics2DServer::body_set_shape_as_trigger, p_body, p_shape_idx, p_enable);
	}

	virtual bool body_is_shape_set_as_trigger(RID p_body, int p_shape_idx) const override {
		if (_direct())
			return physics_2d_server->body_is_shape_set_as_trigger(p_body, p_shape_idx);
		bool ret{};
		command_queue.push_and_ret(physics_2d_server, &Physics2DServer::body_is_shape_set_as_trigger, &ret, p_body, p_shape_idx);
		return ret;
	}

	virtual void body_remove_shape(RID p_body, int p_shape_idx) override {
		if (_direct())
			physics_2d_server->body_remove_shape(p_body, p_shape_idx);
		else
			command_queue.push(physics_2d_server, &Physics2DServer::body_remove_shape, p_body, p_shape_idx);
	}

	// Indices that other code still holds for this body are meaningless once this has run, while
	// commands queued before it still find the old list.
	virtual void body_clear_shapes(RID p_body) override {
		if (_direct())
			physics_2d_server->body_clear_shapes(p_body);
		else
			command_queue.push(physics_2d_server, &Physics2DServer::body_clear_shapes, p_body);
	}

	virtual void body_attach_object_instance_ID(RID p_body, uint32_t p_ID) override {
		if (_direct())
			physics_2d_server->body_attach_object_instance_ID(p_body, p_ID);
		else
			command_queue.push(physics_2d_server, &Physics2DServer::body_attach_object_instance_ID, p_body, p_ID);
	}

	// The local is a uint32_t like the base method's return type, not an ObjectID as in the area
	// getter.
	virtual uint32_t body_get_object_instance_ID(RID p_body) const override {
		if (_direct())
			return physics_2d_server->body_get_object_instance_ID(p_body);
		uint32_t ret{};
		command_queue.push_and_ret(physics_2d_server, &Physics2DServer::body_get_object_instance_ID, &ret, p_body);
		return ret;
	}

	virtual void body_set_continuous_collision_detection_mode(RID p_body, CCDMode p_mode) override {
		if (_direct())
			physics_2d_server->body_set_continuous_collision_detection_mode(p_body, p_mode);
		else
			command_queue.push(physics_2d_server, &Physics2DServer::body_set_continuous_collision_detection_mode, p_body, p_mode);
	}

	virtual CCDMode body_get_continuous_collision_detection_mode(RID p_body) const override {
		if (_direct())
			return physics_2d_server->body_get_continuous_collision_detection_mode(p_body);
		CCDMode ret{};
		command_queue.push_and_ret(physics_2d_server, &Physics2DServer::body_get_continuous_collision_detection_mode, &ret, p_body);
		return ret;
	}

	virtual void body_set_layer_mask(RID p_body, uint32_t p_mask) override {
		if (_direct())
			physics_2d_server->body_set_layer_mask(p_body, p_mask);
		else
			command_queue.push(physics_2d_server, &Physics2DServer::body_set_layer_mask, p_body, p_mask);
	}

	virtual uint32_t body_get_layer_mask(RID p_body) const override {
		if (_direct())
			return physics_2d_server->body_get_layer_mask(p_body);
		uint32_t ret{};
		command_queue.push_and_ret(physics_2d_server, &Physics2DServer::body_get_layer_mask, &ret, p_body);
		return ret;
	}

	// Layer and collision masks are separate commands. If a thread changes both, a step queued by
	// another thread may run with only one of them changed.
	virtual void body_set_collision_mask(RID p_body, uint32_t p_mask) override {
		if (_direct())
			physics_2d_server->body_set_collision_mask(p_body, p_mask);
		else
			command_queue.push(physics_2d_server, &Physics2DServer::body_set_collision_mask, p_body, p_mask);
	}

	virtual uint32_t body_get_collision_mask(RID p_body) const override {
		if (_direct())
			return physics_2d_server->body_get_collision_mask(p_body);
		uint32_t ret{};
		command_queue.push_and_ret(physics_2d_server, &Physics2DServer::body_get_collision_mask, &ret, p_body);
		return ret;
	}

	// The value is a float here, while spaces and joints use real_t, so a wider number is narrowed
	// before it reaches either path.
	virtual void body_set_param(RID p_body, BodyParameter p_param, float p_value) override {
		if (_direct())
			physics_2d_server->body_set_param(p_body, p_param, p_value);
		else
			command_queue.push(physics_2d_server, &Physics2DServer::body_set_param, p_body, p_param, p_value);
	}

	virtual float body_get_param(RID p_body, BodyParameter p_param) const override {
		if (_direct())
			return physics_2d_server->body_get_param(p_body, p_param);
		float ret{};
		command_queue.push_and_ret(physics_2d_server, &Physics2DServer::body_get_param, &ret, p_body, p_param);
		return ret;
	}

	// Queued between two steps, the state takes effect for the second one. The caller must not
	// assume that the body has it as soon as this returns.
	virtual void body_set_state(RID p_body, BodyState p_state, const Variant &p_variant) override {
		if (_direct())
			physics_2d_server->body_set_state(p_body, p_state, p_variant);
		else
			command_queue.push(physics_2d_server, &Physics2DServer::body_set_state, p_body, p_state, p_variant);
	}

	// A get followed by a set from another thread is not one action. With a physics thread, the
	// body may be stepped in between, and the set then overwrites what the step produced.
	virtual Variant body_get_state(RID p_body, BodyState p_state) const override {
		if (_direct())
			return physics_2d_server->body_get_state(p_body, p_state);
		Variant ret{};
		command_queue.push_and_ret(physics_2d_server, &Physics2DServer::body_get_state, &ret, p_body, p_state);
		return ret;
	}

	// If several threads set the force before a step, the command queued last is the one the
	// server sees last.
	virtual void body_set_applied_force(RID p_body, const Vector2 &p_force) override {
		if (_direct())
			physics_2d_server->body_set_applied_force(p_body, p_force);
		else
			command_queue.push(physics_2d_server, &Physics2DServer::body_set_applied_force, p_body, p_force);
	}

	virtual Vector2 body_get_applied_force(RID p_body) const override {
		if (_direct())
			return physics_2d_server->body_get_applied_force(p_body);
		Vector2 ret{};
		command_queue.push_and_ret(physics_2d_server, &Physics2DServer::body_get_applied_force, &ret, p_body);
		return ret;
	}

	virtual void body_set_applied_torque(RID p_body, float p_torque) override {
		if (_direct())
			physics_2d_server->body_set_applied_torque(p_body, p_torque);
		else
			command_queue.push(physics_2d_server, &Physics2DServer::body_set_applied_torque, p_body, p_torque);
	}

	virtual float body_get_applied_torque(RID p_body) const override {
		if (_direct())
			return physics_2d_server->body_get_applied_torque(p_body);
		float ret{};
		command_queue.push_and_ret(physics_2d_server, &Physics2DServer::body_get_applied_torque, &ret, p_body);
		return ret;
	}

	// Two queued calls reach the server as two calls, so repeating one is not harmless as it is
	// with a plain setter.
	virtual void body_add_force(RID p_body, const Vector2 &p_offset, const Vector2 &p_force) override {
		if (_direct())
			physics_2d_server->body_add_force(p_body, p_offset, p_force);
		else
			command_queue.push(physics_2d_server, &Physics2DServer::body_add_force, p_body, p_offset, p_force);
	}

	// The impulse counts from the step that follows it in the queue. Pushed while a step is
	// running, it waits for that step to end.
	virtual void body_apply_impulse(RID p_body, const Vector2 &p_pos, const Vector2 &p_impulse) override {
		if (_direct())
			physics_2d_server->body_apply_impulse(p_body, p_pos, p_impulse);
		else
			command_queue.push(physics_2d_server, &Physics2DServer::body_apply_impulse, p_body, p_pos, p_impulse);
	}

	virtual void body_set_axis_velocity(RID p_body, const Vector2 &p_axis_velocity) override {
		if (_direct())
			physics_2d_server->body_set_axis_velocity(p_body, p_axis_velocity);
		else
			command_queue.push(physics_2d_server, &Physics2DServer::body_set_axis_velocity, p_body, p_axis_velocity);
	}

	// Both handles are looked up only when the command runs, so neither body may be freed by a
	// command ahead of this one.
	virtual void body_add_collision_exception(RID p_body, RID p_body_b) override {
		if (_direct())
			physics_2d_server->body_add_collision_exception(p_body, p_body_b);
		else
			command_queue.push(physics_2d_server, &Physics2DServer::body_add_collision_exception, p_body, p_body_b);
	}

	virtual void body_remove_collision_exception(RID p_body, RID p_body_b) override {
		if (_direct())
			physics_2d_server->body_remove_collision_exception(p_body, p_body_b);
		else
			command_queue.push(physics_2d_server, &Physics2DServer::body_remove_collision_exception, p_body, p_body_b);
	}

	// The server's thread fills the caller's list, so the caller is held until it is done. The
	// method returns void, which is why this uses push_and_sync() and not push_and_ret().
	virtual void body_get_collision_exceptions(RID p_body, List<RID> *p_exceptions) override {
		if (_direct())
			physics_2d_server->body_get_collision_exceptions(p_body, p_exceptions);
		else
			command_queue.push_and_sync(physics_2d_server, &Physics2DServer::body_get_collision_exceptions, p_body, p_exceptions);
	}

	virtual void body_set_max_contacts_reported(RID p_body, int p_contacts) override {
		if (_direct())
			physics_2d_server->body_set_max_contacts_reported(p_body, p_contacts);
		else
			command_queue.push(physics_2d_server, &Physics2DServer::body_set_max_contacts_reported, p_body, p_contacts);
	}

	virtual int body_get_max_contacts_reported(RID p_body) const override {
		if (_direct())
			return physics_2d_server->body_get_max_contacts_reported(p_body);
		int ret{};
		command_queue.push_and_ret(physics_2d_server, &Physics2DServer::body_get_max_contacts_reported, &ret, p_body);
		return ret;
	}

	// Direction and maximum depth are set by separate commands, so a step can fall between the two
	// when they come from different threads than the step.
	virtual void body_set_one_way_collision_direction(RID p_body, const Vector2 &p_direction) override {
		if (_direct())
			physics_2d_server->body_set_one_way_collision_direction(p_body, p_direction);
		else
			command_queue.push(physics_2d_server, &Physics2DServer::body_set_one_way_collision_direction, p_body, p_direction);
	}

	virtual Vector2 body_get_one_way_collision_direction(RID p_body) const override {
		if (_direct())
			return physics_2d_server->body_get_one_way_collision_direction(p_body);
		Vector2 ret{};
		command_queue.push_and_ret(physics_2d_server, &Physics2DServer::body_get_one_way_collision_direction, &ret, p_body);
		return ret;
	}

	virtual void body_set_one_way_collision_max_depth(RID p_body, float p_max_depth) override {
		if (_direct())
			physics_2d_server->body_set_one_way_collision_max_depth(p_body, p_max_depth);
		else
			command_queue.push(physics_2d_server, &Physics2DServer::body_set_one_way_collision_max_depth, p_body, p_max_depth);
	}

	virtual float body_get_one_way_collision_max_depth(RID p_body) const override {
		if (_direct())
			return physics_2d_server->body_get_one_way_collision_max_depth(p_body);
		float ret{};
		command_queue.push_and_ret(physics_2d_server, &Physics2DServer::body_get_one_way_collision_max_depth, &ret, p_body);
		return ret;
	}

	// Keeps the base interface's spelling, which the override and the member pointer below both
	// depend on.
	virtual void body_set_contacts_reported_depth_treshold(RID p_body, float p_treshold) override {
		if (_direct())
			physics_2d_server->body_set_contacts_reported_depth_treshold(p_body, p_treshold);
		else
			command_queue.push(physics_2d_server, &Physics2DServer::body_set_contacts_reported_depth_treshold, p_body, p_treshold);
	}

	virtual float body_get_contacts_reported_depth_treshold(RID p_body) const override {
		if (_direct())
			return physics_2d_server->body_get_contacts_reported_depth_treshold(p_body);
		float ret{};
		command_queue.push_and_ret(physics_2d_server, &Physics2DServer::body_get_contacts_reported_depth_treshold, &ret, p_body);
		return ret;
	}

	virtual void body_set_omit_force_integration(RID p_body, bool p_omit) override {
		if (_direct())
			physics_2d_server->body_set_omit_force_integration(p_body, p_omit);
		else
			command_queue.push(physics_2d_server, &Physics2DServer::body_set_omit_force_integration, p_body, p_omit);
	}

	virtual bool body_is_omitting_force_integration(RID p_body) const override {
		if (_direct())
			return physics_2d_server->body_is_omitting_force_integration(p_body);
		bool ret{};
		command_queue.push_and_ret(physics_2d_server, &Physics2DServer::body_is_omitting_force_integration, &ret, p_body);
		return ret;
	}

	// Blocks like the area callbacks because of the raw receiver pointer. p_udata has no default
	// here, so a call on the wrapper's own type must pass it.
	virtual void body_set_force_integration_callback(RID p_body, Object *p_receiver, const StringName &p_method, const Variant &p_udata) override {
		if (_direct())
			physics_2d_server->body_set_force_integration_callback(p_body, p_receiver, p_method, p_udata);
		else
			command_queue.push_and_sync(physics_2d_server, &Physics2DServer::body_set_force_integration_callback, p_body, p_receiver, p_method, p_udata);
	}

	// Both outputs belong to the caller. On the queued path they are complete when this returns,
	// since the wait covers the whole collision test.
	virtual bool body_collide_shape(RID p_body, int p_body_shape, RID p_shape, const Matrix32 &p_shape_xform, const Vector2 &p_motion, Vector2 *r_results, int p_result_max, int &r_result_count) override {
		if (_direct())
			return physics_2d_server->body_collide_shape(p_body, p_body_shape, p_shape, p_shape_xform, p_motion, r_results, p_result_max, r_result_count);
		bool ret{};
		command_queue.push_and_ret(this, &Physics2DServerWrapMT::_body_collide_shape_by_pointer, &ret, p_body, p_body_shape, p_shape, p_shape_xform, p_motion, r_results, p_result_max, &r_result_count);
		return ret;
	}

	virtual void body_set_pickable(RID p_body, bool p_pickable) override {
		if (_direct())
			physics_2d_server->body_set_pickable(p_body, p_pickable);
		else
			command_queue.push(physics_2d_server, &Physics2DServer::body_set_pickable, p_body, p_pickable);
	}

	// r_result is already a pointer, so the server's method can be queued as it stands, without a
	// helper like the one for body_collide_shape(). A null pointer is passed on unchanged.
	virtual bool body_test_motion(RID p_body, const Matrix32 &p_from, const Vector2 &p_motion, float p_margin, MotionResult *r_result) override {
		if (_direct())
			return physics_2d_server->body_test_motion(p_body, p_from, p_motion, p_margin, r_result);
		bool ret{};
		command_queue.push_and_ret(physics_2d_server, &Physics2DServer::body_test_motion, &ret, p_body, p_from, p_motion, p_margin, r_result);
		return ret;
	}

	/* JOINT API */
	virtual void joint_set_param(RID p_joint, JointParam p_param, real_t p_value) override {
		if (_direct())
			physics_2d_server->joint_set_param(p_joint, p_param, p_value);
		else
			command_queue.push(physics_2d_server, &Physics2DServer::joint_set_param, p_joint, p_param, p_value);
	}

	// Joint getters wait their turn like the others, so polling them from another thread every
	// frame costs a stall each time.
	virtual real_t joint_get_param(RID p_joint, JointParam p_param) const override {
		if (_direct())
			return physics_2d_server->joint_get_param(p_joint, p_param);
		real_t ret{};
		command_queue.push_and_ret(physics_2d_server, &Physics2DServer::joint_get_param, &ret, p_joint, p_param);
		return ret;
	}

	// p_body_b has no default here. A caller holding the wrapper's own type passes RID() to name
	// no second body.
	virtual RID pin_joint_create(const Vector2 &p_anchor, RID p_body_a, RID p_body_b) override {
		if (_direct())
			return physics_2d_server->pin_joint_create(p_anchor, p_body_a, p_body_b);
		RID ret{};
		command_queue.push_and_ret(physics_2d_server, &Physics2DServer::pin_joint_create, &ret, p_anchor, p_body_a, p_body_b);
		return ret;
	}

	// Both bodies must already exist on the server. That holds when their handles came from
	// body_create(), which waits for the creation.
	virtual RID groove_joint_create(const Vector2 &p_a_groove1, const Vector2 &p_a_groove2, const Vector2 &p_b_anchor, RID p_body_a, RID p_body_b) override {
		if (_direct())
			return physics_2d_server->groove_joint_create(p_a_groove1, p_a_groove2, p_b_anchor, p_body_a, p_body_b);
		RID ret{};
		command_queue.push_and_ret(physics_2d_server, &Physics2DServer::groove_joint_create, &ret, p_a_groove1, p_a_groove2, p_b_anchor, p_body_a, p_body_b);
		return ret;
	}

	virtual RID damped_spring_joint_create(const Vector2 &p_anchor_a, const Vector2 &p_anchor_b, RID p_body_a, RID p_body_b) override {
		if (_direct())
			return physics_2d_server->damped_spring_joint_create(p_anchor_a, p_anchor_b, p_body_a, p_body_b);
		RID ret{};
		command_queue.push_and_ret(physics_2d_server, &Physics2DServer::damped_spring_joint_create, &ret, p_anchor_a, p_anchor_b, p_body_a, p_body_b);
		return ret;
	}

	// Can be queued right after pin_joint_create(), because that call returns only once the joint
	// exists.
	virtual void pin_joint_set_param(RID p_joint, PinJointParam p_param, real_t p_value) override {
		if (_direct())
			physics_2d_server->pin_joint_set_param(p_joint, p_param, p_value);
		else
			command_queue.push(physics_2d_server, &Physics2DServer::pin_joint_set_param, p_joint, p_param, p_value);
	}

	virtual real_t pin_joint_get_param(RID p_joint, PinJointParam p_param) const override {
		if (_direct())
			return physics_2d_server->pin_joint_get_param(p_joint, p_param);
		real_t ret{};
		command_queue.push_and_ret(physics_2d_server, &Physics2DServer::pin_joint_get_param, &ret, p_joint, p_param);
		return ret;
	}

	virtual void damped_string_joint_set_param(RID p_joint, DampedStringParam p_param, real_t p_value) override {
		if (_direct())
			physics_2d_server->damped_string_joint_set_param(p_joint, p_param, p_value);
		else
			command_queue.push(physics_2d_server, &Physics2DServer::damped_string_joint_set_param, p_joint, p_param, p_value);
	}

	// Named "string" where the creating call says "spring"; both spellings come from the base
	// interface.
	virtual real_t damped_string_joint_get_param(RID p_joint, DampedStringParam p_param) const override {
		if (_direct())
			return physics_2d_server->damped_string_joint_get_param(p_joint, p_param);
		real_t ret{};
		command_queue.push_and_ret(physics_2d_server, &Physics2DServer::damped_string_joint_get_param, &ret, p_joint, p_param);
		return ret;
	}

	// The zero value in ret is only a placeholder; the command overwrites it before the caller
	// continues.
	virtual JointType joint_get_type(RID p_joint) const override {
		if (_direct())
			return physics_2d_server->joint_get_type(p_joint);
		JointType ret{};
		command_queue.push_and_ret(physics_2d_server, &Physics2DServer::joint_get_type, &ret, p_joint);
		return ret;
	}

	// Direct access to a space is for the main thread between sync() and
	// end_sync() (or the server's own thread).
	virtual Physics2DDirectSpaceState *space_get_direct_state(RID p_space) override;

	// From other threads this is queued, so calls the same thread made earlier with the handle
	// still find the object. Calls made afterwards do not.
	virtual void free(RID p_rid) override;

	virtual void set_active(bool p_active) override;
	// With a physics thread, returns only once that thread is ready, so no forwarded call should
	// come before it.
	virtual void init() override;
	// Must be followed by sync() when there is a physics thread, or steps pile up in the queue
	// with nobody waiting for them.
	virtual void step(float p_step) override;
	virtual void sync() override;
	virtual void flush_queries() override;
	// Must follow each sync(). Without it the physics thread stays parked, and a queued getter
	// from another thread waits with it.
	virtual void end_sync() override;
	virtual void finish() override;

	// Not const, unlike the other getters, but forwarded the same way.
	virtual int get_process_info(ProcessInfo p_info) override;

	// The server "physics_2d/thread_model" asks for: 0 the plain server, 1 the
	// wrapper on the main thread, 2 the wrapper with a physics thread.
	static Physics2DServer *create_server();

	// Takes ownership of p_contained, which must not be null because its previous_singleton is
	// read at once.
	Physics2DServerWrapMT(Physics2DServer *p_contained, bool p_create_thread);
	~Physics2DServerWrapMT();
};

#endif
