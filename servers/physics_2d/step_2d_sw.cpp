/*
 * Advances a space by one time step. Active bodies first take up forces, then a walk over their
 * constraints groups them into islands, kept as linked lists threaded through the bodies and
 * constraints themselves. Constraint set-up thins those lists, the solver runs over a flat copy,
 * and the body lists serve again at the end to put islands to sleep or wake them. The step number
 * marks what has been visited, so the phases must run in this order and the number must change
 * after each step.
 */
#include "servers/physics_2d/step_2d_sw.h"

#include "core/os/os.h"
#include "servers/physics_2d/constraint_2d_sw.h"

// A hint to the cache; no effect on results.
static _FORCE_INLINE_ void _prefetch(const void *p_ptr) {
#if defined(__GNUC__) || defined(__clang__)
	__builtin_prefetch(p_ptr);
#else
	(void)p_ptr;
#endif
}

void Step2DSW::_populate_island(Body2DSW *p_body, Body2DSW **p_island, Constraint2DSW **p_constraint_island) {
	// An explicit stack: islands of many bodies do not recurse.
	stack.clear();
	p_body->set_island_step(_step);
	stack.push_back(p_body);

	while (stack.size()) {
		Body2DSW *b = stack[stack.size() - 1];
		stack.resize(stack.size() - 1);

		// Bodies are put at the front, so the seed ends up last. If seed A has constraints to B
		// and then C, the stack yields A, C, B and the list reads B, C, A.
		b->set_island_next(*p_island);
		*p_island = b;

		for (int i = 0; i < b->get_constraint_count(); i++) {
			Constraint2DSW *c = b->get_constraint(i);
			if (c->get_island_step() == _step)
				continue; // already in an island
			c->set_island_step(_step);
			c->set_island_next(*p_constraint_island);
			*p_constraint_island = c;

			for (int j = 0; j < c->get_body_count(); j++) {
				// Skips the slot that b itself fills in this constraint.
				if (j == b->get_constraint_index(i))
					continue;
				Body2DSW *other = c->get_body_ptr()[j];
				if (other->get_island_step() == _step || other->get_mode() == Physics2DServer::BODY_MODE_STATIC || other->get_mode() == Physics2DServer::BODY_MODE_KINEMATIC)
					continue; // static and kinematic bodies do not join islands
				// Marked when pushed, not when popped: a body reached through two constraints
				// would otherwise be pushed twice, and linking it twice would corrupt the list.
				other->set_island_step(_step);
				stack.push_back(other);
			}
		}
	}
}

void Step2DSW::_solve_island(Constraint2DSW *p_island, int p_iterations, real_t p_delta) {
	for (int i = 0; i < p_iterations; i++) {
		Constraint2DSW *ci = p_island;
		while (ci) {
			ci->solve(p_delta);
			ci = ci->get_island_next();
		}
	}
}

void Step2DSW::_check_suspend(Body2DSW *p_island, real_t p_delta) {
	bool can_sleep = true;

	Body2DSW *b = p_island;
	while (b) {
		// step() starts an island from an active body without looking at its mode, so the mode is
		// tested here as well.
		if (b->get_mode() == Physics2DServer::BODY_MODE_STATIC || b->get_mode() == Physics2DServer::BODY_MODE_KINEMATIC) {
			b = b->get_island_next();
			continue; // no static or kinematic bodies in islands
		}

		// The loop goes on after a failed test, so each remaining body still gets its sleep_test()
		// call with this step's time.
		if (!b->sleep_test(p_delta))
			can_sleep = false;

		b = b->get_island_next();
	}

	// The island sleeps or wakes as a whole.
	b = p_island;
	while (b) {
		if (b->get_mode() == Physics2DServer::BODY_MODE_STATIC || b->get_mode() == Physics2DServer::BODY_MODE_KINEMATIC) {
			b = b->get_island_next();
			continue;
		}

		bool active = b->is_active();
		// Equal values mean the state is wrong: awake (true) while the island can sleep (true), or
		// asleep (false) while it cannot (false). Otherwise set_active() is not called.
		if (active == can_sleep)
			b->set_active(!can_sleep);

		b = b->get_island_next();
	}
}

void Step2DSW::step(Space2DSW *p_space, real_t p_delta, int p_iterations) {
	// Queued inertia updates run before the first clock reading, so their time is in none of the
	// reported phases.
	p_space->lock();
	p_space->setup();

	OS *os = OS::get_singleton();
	uint64_t profile_begtime = os ? os->get_ticks_usec() : 0;
	uint64_t profile_endtime = 0;

	/* INTEGRATE FORCES */

	const SelfList<Body2DSW>::List *body_list = &p_space->get_active_body_list();
	const SelfList<Body2DSW> *b = body_list->first();
	int active_count = 0;
	while (b) {
		// Read before the call, so the walk survives the body leaving the list during integration.
		const SelfList<Body2DSW> *next = b->next();
		b->self()->integrate_forces(p_delta);
		b = next;
		active_count++;
	}

	p_space->set_active_objects(active_count);

	if (os) {
		profile_endtime = os->get_ticks_usec();
		p_space->set_elapsed_time(Space2DSW::ELAPSED_TIME_INTEGRATE_FORCES, profile_endtime - profile_begtime);
		profile_begtime = profile_endtime;
	}

	/* GENERATE CONSTRAINT ISLANDS */

	Body2DSW *island_list = nullptr;
	Constraint2DSW *constraint_island_list = nullptr;
	b = body_list->first();

	int island_count = 0;

	while (b) {
		Body2DSW *body = b->self();

		// A body already reached from an earlier seed carries this step's mark and belongs to that
		// island.
		if (body->get_island_step() != _step) {
			Body2DSW *island = nullptr;
			Constraint2DSW *constraint_island = nullptr;
			_populate_island(body, &island, &constraint_island);

			// The island always holds at least its seed, so it is not null here. It is listed even
			// without constraints, because the sleep pass needs it.
			island->set_island_list_next(island_list);
			island_list = island;

			if (constraint_island) {
				constraint_island->set_island_list_next(constraint_island_list);
				constraint_island_list = constraint_island;
				island_count++;
			}
		}
		b = b->next();
	}

	p_space->set_island_count(island_count);

	// Constraints of areas that moved are set up even without active bodies.
	const SelfList<Area2DSW>::List &aml = p_space->get_moved_area_list();

	while (aml.first()) {
		Area2DSW *area = aml.first()->self();
		const Vector<Constraint2DSW *> &constraints = area->get_constraints();
		for (int i = 0; i < constraints.size(); i++) {
			Constraint2DSW *c = constraints[i];
			// Constraints already placed by the body walk are skipped; relinking one would cut its
			// island apart. The others become islands of one, which the island count set above
			// does not include.
			if (c->get_island_step() == _step)
				continue;
			c->set_island_step(_step);
			c->set_island_next(nullptr);
			c->set_island_list_next(constraint_island_list);
			constraint_island_list = c;
		}
		// Removing the first entry is what ends the loop. The list accessor is const, hence the
		// cast.
		p_space->area_remove_from_moved_list(const_cast<SelfList<Area2DSW> *>(aml.first()));
	}

	if (os) {
		profile_endtime = os->get_ticks_usec();
		p_space->set_elapsed_time(Space2DSW::ELAPSED_TIME_GENERATE_ISLANDS, profile_endtime - profile_begtime);
		profile_begtime = profile_endtime;
	}

	/* SETUP CONSTRAINT ISLANDS */

	// Constraints with nothing to do this step leave their island; islands
	// left empty are dropped. The order of islands and constraints is kept.
	Constraint2DSW *solve_list = nullptr;
	Constraint2DSW *solve_list_tail = nullptr;
	{
		Constraint2DSW *island = constraint_island_list;
		while (island) {
			// Read first, since the link is cleared below when this constraint stays as head.
			Constraint2DSW *next_island = island->get_island_list_next();

			Constraint2DSW *head = nullptr;
			Constraint2DSW *tail = nullptr;
			Constraint2DSW *c = island;
			while (c) {
				Constraint2DSW *next = c->get_island_next();
				// An island A, B, C whose B returns false becomes A, C. If A is the one dropped, B
				// becomes the head and takes over the link to the next island.
				if (c->setup(p_delta)) {
					c->set_island_next(nullptr);
					if (tail)
						tail->set_island_next(c);
					else
						head = c;
					tail = c;
				}
				c = next;
			}

			if (head) {
				head->set_island_list_next(nullptr);
				if (solve_list_tail)
					solve_list_tail->set_island_list_next(head);
				else
					solve_list = head;
				solve_list_tail = head;
			}

			island = next_island;
		}
	}

	if (os) {
		profile_endtime = os->get_ticks_usec();
		p_space->set_elapsed_time(Space2DSW::ELAPSED_TIME_SETUP_CONSTRAINTS, profile_endtime - profile_begtime);
		profile_begtime = profile_endtime;
	}

	/* SOLVE CONSTRAINT ISLANDS */

	{
		// The arrays only grow (their room is kept from step to step).
		int constraint_count = 0, solve_island_count = 0;
		for (Constraint2DSW *island = solve_list; island; island = island->get_island_list_next()) {
			for (Constraint2DSW *c = island; c; c = c->get_island_next())
				constraint_count++;
			solve_island_count++;
		}
		if (solve_array.size() < constraint_count)
			solve_array.resize(constraint_count);
		if (island_ends.size() < solve_island_count)
			island_ends.resize(solve_island_count);

		Constraint2DSW **constraints = solve_array.ptrw();
		int *ends = island_ends.ptrw();
		int n = 0, k = 0;
		for (Constraint2DSW *island = solve_list; island; island = island->get_island_list_next()) {
			for (Constraint2DSW *c = island; c; c = c->get_island_next())
				constraints[n++] = c;
			// Stores the end of each island, exclusive: islands of 3 and 2 constraints give ends 3
			// and 5, so the ranges are 0 to 2 and 3 to 4.
			ends[k++] = n;
		}

		int from = 0;
		// Bounded by this step's count, as the array may still hold more ends from a bigger step.
		for (k = 0; k < solve_island_count; k++) {
			int to = ends[k];
			// One island gets all its passes before the next begins; a later pass builds on the
			// results of the earlier ones.
			for (int i = 0; i < p_iterations; i++) {
				for (int j = from; j < to; j++) {
					// Fetch ahead: the constraint a few places on, and the
					// bodies of the one after this.
					if (j + 8 < to)
						_prefetch(constraints[j + 8]);
					if (j + 2 < to) {
						const Constraint2DSW *c = constraints[j + 2];
						Body2DSW *const *bp = c->get_body_ptr();
						for (int b = 0; b < c->get_body_count(); b++)
							_prefetch(bp[b]);
					}
					constraints[j]->solve(p_delta);
				}
			}
			from = to;
		}
	}

	if (os) {
		profile_endtime = os->get_ticks_usec();
		p_space->set_elapsed_time(Space2DSW::ELAPSED_TIME_SOLVE_CONSTRAINTS, profile_endtime - profile_begtime);
		profile_begtime = profile_endtime;
	}

	/* INTEGRATE VELOCITIES */

	b = body_list->first();
	while (b) {
		const SelfList<Body2DSW> *n = b->next();
		b->self()->integrate_velocities(p_delta);
		b = n; // the body may have left the list
	}

	/* SLEEP / WAKE UP ISLANDS */

	{
		Body2DSW *bi = island_list;
		while (bi) {
			_check_suspend(bi, p_delta);
			bi = bi->get_island_list_next();
		}
	}

	// This phase's time includes the sleep pass. The broad-phase update below is not timed.
	if (os) {
		profile_endtime = os->get_ticks_usec();
		p_space->set_elapsed_time(Space2DSW::ELAPSED_TIME_INTEGRATE_VELOCITIES, profile_endtime - profile_begtime);
		profile_begtime = profile_endtime;
	}

	p_space->update();
	p_space->unlock();
	// Makes the marks of this step stale at once, so no pass is needed to clear them.
	_step++;
}

Step2DSW::Step2DSW() {
}
