#ifndef VX_AREA_PAIR_2D_SW_H
#define VX_AREA_PAIR_2D_SW_H

#include "servers/physics_2d/area_2d_sw.h"
#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/constraint_2d_sw.h"

// A body shape and an area shape whose boxes overlap: each step it checks
// whether the shapes themselves overlap and tells the area (monitoring) and
// the body (its areas) when that changes. It is never solved.
class AreaPair2DSW : public Constraint2DSW {
	Body2DSW *body;
	Area2DSW *area;
	int body_shape;
	int area_shape;
	bool colliding = false;

public:
	bool setup(real_t p_step) override;
	void solve(real_t p_step) override {}

	AreaPair2DSW(Body2DSW *p_body, int p_body_shape, Area2DSW *p_area, int p_area_shape);
	~AreaPair2DSW();
};

// Two area shapes whose boxes overlap: each area with an area monitor
// callback counts the other when that one is monitorable.
class Area2Pair2DSW : public Constraint2DSW {
	Area2DSW *area_a;
	Area2DSW *area_b;
	int shape_a;
	int shape_b;
	bool colliding = false;

public:
	bool setup(real_t p_step) override;
	void solve(real_t p_step) override {}

	Area2Pair2DSW(Area2DSW *p_area_a, int p_shape_a, Area2DSW *p_area_b, int p_shape_b);
	~Area2Pair2DSW();
};

#endif
