#ifndef VX_STEP_2D_SW_H
#define VX_STEP_2D_SW_H

#include "servers/physics_2d/space_2d_sw.h"

// One simulation step of a space: queued inertia updates, force
// integration of the active bodies, islands of bodies joined by
// constraints, constraint set-up and solver passes, velocity integration,
// sleeping per island, and the broad-phase update, with the space locked
// throughout.
class Step2DSW {
	uint64_t _step = 1;

	void _populate_island(Body2DSW *p_body, Body2DSW **p_island, Constraint2DSW **p_constraint_island);
	void _solve_island(Constraint2DSW *p_island, int p_iterations, real_t p_delta);
	void _check_suspend(Body2DSW *p_island, real_t p_delta);

	Vector<Body2DSW *> stack; // scratch of the island walk

	// The constraints to solve this step, island after island, in list
	// order (passes walk an array instead of chasing the list).
	Vector<Constraint2DSW *> solve_array;
	Vector<int> island_ends;

public:
	void step(Space2DSW *p_space, real_t p_delta, int p_iterations);
	Step2DSW();
};

#endif
