/*
 * Declares the state of one 2D simulation world and the query object that reads it. The stepper
 * locks a space, walks its active bodies and moved areas, writes counters and phase times back,
 * then runs the broad-phase update and unlocks it. Work is queued through the add and remove
 * functions, so a step can start from queued entries instead of scanning all objects. Queries
 * share one pair of scratch arrays that a cull fills and filter_query_candidates() narrows, so one
 * query's candidates must be used up before the next cull.
 */
#ifndef VX_SPACE_2D_SW_H
#define VX_SPACE_2D_SW_H

#include "servers/physics_2d/area_2d_sw.h"
#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/broad_phase_2d_sw.h"
#include "servers/physics_2d/collision_object_2d_sw.h"

class Space2DSW;
class Physics2DServerSW;

// The query side of a space. A returned count tells how many entries of the caller's buffer were
// filled; the script wrappers convert just that many, so entries past it carry no meaning.
class Physics2DDirectSpaceStateSW : public Physics2DDirectSpaceState {
	OBJ_TYPE(Physics2DDirectSpaceStateSW, Physics2DDirectSpaceState);

public:
	// Both pointers start null and are public, so they have to be set from outside before a query
	// can use them.
	Space2DSW *space = nullptr;
	Physics2DServerSW *server = nullptr; // whose shapes the queries name

	virtual int intersect_point(const Vector2 &p_point, ShapeResult *r_results, int p_result_max, const Set<RID> &p_exclude = Set<RID>(), uint32_t p_layer_mask = 0xFFFFFFFF, uint32_t p_object_type_mask = TYPE_MASK_COLLISION, bool p_pick_point = false) override;
	virtual bool intersect_ray(const Vector2 &p_from, const Vector2 &p_to, RayResult &r_result, const Set<RID> &p_exclude = Set<RID>(), uint32_t p_layer_mask = 0xFFFFFFFF, uint32_t p_object_type_mask = TYPE_MASK_COLLISION) override;
	virtual int intersect_shape(const RID &p_shape, const Matrix32 &p_xform, const Vector2 &p_motion, float p_margin, ShapeResult *r_results, int p_result_max, const Set<RID> &p_exclude = Set<RID>(), uint32_t p_layer_mask = 0xFFFFFFFF, uint32_t p_object_type_mask = TYPE_MASK_COLLISION) override;
	// The two closest values count only when this returns true: the script wrapper passes them in
	// uninitialized and reads them after a true result alone.
	virtual bool cast_motion(const RID &p_shape, const Matrix32 &p_xform, const Vector2 &p_motion, float p_margin, float &p_closest_safe, float &p_closest_unsafe, const Set<RID> &p_exclude = Set<RID>(), uint32_t p_layer_mask = 0xFFFFFFFF, uint32_t p_object_type_mask = TYPE_MASK_COLLISION) override;
	// p_result_max counts pairs of points, not points: the script wrapper passes a buffer of twice
	// that many vectors and reads r_result_count * 2 of them. A limit of 8 needs room for 16.
	virtual bool collide_shape(RID p_shape, const Matrix32 &p_shape_xform, const Vector2 &p_motion, float p_margin, Vector2 *r_results, int p_result_max, int &r_result_count, const Set<RID> &p_exclude = Set<RID>(), uint32_t p_layer_mask = 0xFFFFFFFF, uint32_t p_object_type_mask = TYPE_MASK_COLLISION) override;
	virtual bool rest_info(RID p_shape, const Matrix32 &p_shape_xform, const Vector2 &p_motion, float p_margin, ShapeRestInfo *r_info, const Set<RID> &p_exclude = Set<RID>(), uint32_t p_layer_mask = 0xFFFFFFFF, uint32_t p_object_type_mask = TYPE_MASK_COLLISION) override;

	Physics2DDirectSpaceStateSW() {}
};

// One simulation world: its objects, the broad phase that pairs them, the
// lists the stepper walks and the space-wide parameters.
class Space2DSW : public RID_Data {
public:
	// Indexes elapsed_time, one slot per timed phase. A new phase must go before ELAPSED_TIME_MAX,
	// which sizes the array.
	enum ElapsedTime {
		ELAPSED_TIME_INTEGRATE_FORCES,
		ELAPSED_TIME_GENERATE_ISLANDS,
		ELAPSED_TIME_SETUP_CONSTRAINTS,
		ELAPSED_TIME_SOLVE_CONSTRAINTS,
		ELAPSED_TIME_INTEGRATE_VELOCITIES,
		ELAPSED_TIME_MAX
	};

	enum {
		INTERSECTION_QUERY_MAX = 2048
	};

private:
	// Step2DSW::step() stores differences of get_ticks_usec() here, so the values are
	// microseconds.
	uint64_t elapsed_time[ELAPSED_TIME_MAX];

	Physics2DDirectSpaceStateSW *direct_access;
	RID self;

	BroadPhase2DSW *broadphase;
	// The lists link nodes that callers hand in, so a body may unlink the very node a loop is
	// visiting. Such a loop must read next() before it calls into the body.
	SelfList<Body2DSW>::List active_list;
	SelfList<Body2DSW>::List inertia_update_list;
	SelfList<Body2DSW>::List state_query_list;
	SelfList<Area2DSW>::List monitor_query_list;
	// Drained by step(), which removes each area once its constraints have been queued for set-up.
	SelfList<Area2DSW>::List area_moved_list;

	// Static functions have no this, so p_self carries the space as a plain pointer.
	static void *_broadphase_pair(CollisionObject2DSW *A, int p_subindex_A, CollisionObject2DSW *B, int p_subindex_B, void *p_self);
	static void _broadphase_unpair(CollisionObject2DSW *A, int p_subindex_A, CollisionObject2DSW *B, int p_subindex_B, void *p_data, void *p_self);

	// Every object in the space, in the order it joined.
	SelfList<CollisionObject2DSW>::List objects;
	int object_count = 0;

	Area2DSW *area = nullptr;

	real_t contact_recycle_radius = 1.0;
	real_t contact_max_separation = 1.5;
	real_t contact_max_allowed_penetration = 0.3;
	real_t constraint_bias = 0.2;

	// Parallel arrays: the shape index of candidate i is in slot i of the second, so both must be
	// compacted together.
	CollisionObject2DSW *intersection_query_results[INTERSECTION_QUERY_MAX];
	int intersection_query_subindex_results[INTERSECTION_QUERY_MAX];

	real_t body_linear_velocity_sleep_threshold;
	real_t body_angular_velocity_sleep_threshold;
	real_t body_time_to_sleep;

	// Held by step() from before the queued inertia updates until after the broad-phase update.
	bool locked = false;

	// Counts only islands with at least one constraint. A lone active body adds to active_objects
	// but not to this.
	int island_count = 0;
	int active_objects = 0;
	int collision_pairs = 0;

	// The size is the limit on recorded contacts and also the switch: an empty vector means
	// debugging is off.
	Vector<Vector2> contact_debug;
	int contact_debug_count = 0;

	friend class Physics2DDirectSpaceStateSW;

	// Candidates for a body's motion test (see test_body_motion).
	int _cull_aabb_for_body(Body2DSW *p_body, const Rect2 &p_aabb);

public:
	// Keeps, in order, the culled candidates (in the query scratch) that a
	// query's masks and exclusions let through; returns their number.
	int filter_query_candidates(int p_amount, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_object_type_mask);

	_FORCE_INLINE_ void set_self(const RID &p_self) { self = p_self; }
	_FORCE_INLINE_ RID get_self() const { return self; }

	void set_default_area(Area2DSW *p_area) { area = p_area; }
	Area2DSW *get_default_area() const { return area; }

	const SelfList<Body2DSW>::List &get_active_body_list() const;
	void body_add_to_active_list(SelfList<Body2DSW> *p_body);
	void body_remove_from_active_list(SelfList<Body2DSW> *p_body);
	void body_add_to_inertia_update_list(SelfList<Body2DSW> *p_body);
	void body_remove_from_inertia_update_list(SelfList<Body2DSW> *p_body);
	void area_add_to_moved_list(SelfList<Area2DSW> *p_area);
	void area_remove_from_moved_list(SelfList<Area2DSW> *p_area);
	const SelfList<Area2DSW>::List &get_moved_area_list() const;

	void body_add_to_state_query_list(SelfList<Body2DSW> *p_body);
	void body_remove_from_state_query_list(SelfList<Body2DSW> *p_body);

	void area_add_to_monitor_query_list(SelfList<Area2DSW> *p_area);
	void area_remove_from_monitor_query_list(SelfList<Area2DSW> *p_area);

	BroadPhase2DSW *get_broadphase();

	void add_object(CollisionObject2DSW *p_object, SelfList<CollisionObject2DSW> *p_item);
	void remove_object(CollisionObject2DSW *p_object, SelfList<CollisionObject2DSW> *p_item);
	int get_object_count() const { return object_count; }
	// Takes every object out of the space (before the space is freed).
	void remove_all_objects();

	_FORCE_INLINE_ real_t get_contact_recycle_radius() const { return contact_recycle_radius; }
	_FORCE_INLINE_ real_t get_contact_max_separation() const { return contact_max_separation; }
	_FORCE_INLINE_ real_t get_contact_max_allowed_penetration() const { return contact_max_allowed_penetration; }
	_FORCE_INLINE_ real_t get_constraint_bias() const { return constraint_bias; }
	_FORCE_INLINE_ real_t get_body_linear_velocity_sleep_treshold() const { return body_linear_velocity_sleep_threshold; }
	_FORCE_INLINE_ real_t get_body_angular_velocity_sleep_treshold() const { return body_angular_velocity_sleep_threshold; }
	_FORCE_INLINE_ real_t get_body_time_to_sleep() const { return body_time_to_sleep; }

	// Queued inertia updates (the first phase of a step).
	void setup();
	// Broad-phase maintenance (the last phase of a step).
	void update();
	// Reports of the last step: body states, then area monitors.
	void call_queries();

	bool is_locked() const;
	void lock();
	void unlock();

	void set_param(Physics2DServer::SpaceParameter p_param, real_t p_value);
	real_t get_param(Physics2DServer::SpaceParameter p_param) const;

	void set_island_count(int p_island_count) { island_count = p_island_count; }
	int get_island_count() const { return island_count; }

	void set_active_objects(int p_active_objects) { active_objects = p_active_objects; }
	int get_active_objects() const { return active_objects; }

	int get_collision_pairs() const { return collision_pairs; }

	bool test_body_motion(Body2DSW *p_body, const Matrix32 &p_from, const Vector2 &p_motion, real_t p_margin, Physics2DServer::MotionResult *r_result);

	// A negative amount is taken as 0, which leaves the vector empty and so turns contact
	// debugging off.
	void set_debug_contacts(int p_amount) { contact_debug.resize(MAX(p_amount, 0)); }
	_FORCE_INLINE_ bool is_debugging_contacts() const { return !contact_debug.empty(); }
	// Contacts past the limit are dropped: with a size of 2, the third call fails the test 2 < 2
	// and changes nothing.
	_FORCE_INLINE_ void add_debug_contact(const Vector2 &p_contact) {
		if (contact_debug_count < contact_debug.size())
			contact_debug.ptrw()[contact_debug_count++] = p_contact;
	}
	// Returns the whole vector, unused slots included; only the first get_debug_contact_count()
	// entries are current.
	_FORCE_INLINE_ Vector<Vector2> get_debug_contacts() const { return contact_debug; }
	_FORCE_INLINE_ int get_debug_contact_count() const { return contact_debug_count; }
	// Resets only the count. The vector keeps its size, so debugging stays on and old values
	// remain until overwritten.
	_FORCE_INLINE_ void clear_debug_contacts() { contact_debug_count = 0; }

	Physics2DDirectSpaceStateSW *get_direct_state();

	// The index is not checked, so ELAPSED_TIME_MAX is not a valid argument.
	void set_elapsed_time(ElapsedTime p_time, uint64_t p_msec) { elapsed_time[p_time] = p_msec; }
	uint64_t get_elapsed_time(ElapsedTime p_time) const { return elapsed_time[p_time]; }

	Space2DSW();
	~Space2DSW();
};

#endif
