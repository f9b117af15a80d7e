#ifndef VX_BODY_PAIR_2D_SW_H
#define VX_BODY_PAIR_2D_SW_H

#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/constraint_2d_sw.h"

// Two body shapes whose boxes overlap. It links the two bodies (so that
// they share an island) and keeps the separating-axis hint of the pair;
// contact generation and solving belong to the body solver, which fills
// setup and solve.
class BodyPair2DSW : public Constraint2DSW {
	enum {
		MAX_CONTACTS = 2
	};

	union {
		struct {
			Body2DSW *A;
			Body2DSW *B;
		};

		Body2DSW *_arr[2];
	};

	int shape_A;
	int shape_B;

	Space2DSW *space;

	Vector2 sep_axis;
	bool collided = false;

public:
	_FORCE_INLINE_ Body2DSW *get_body_A() const { return A; }
	_FORCE_INLINE_ Body2DSW *get_body_B() const { return B; }
	_FORCE_INLINE_ int get_shape_A() const { return shape_A; }
	_FORCE_INLINE_ int get_shape_B() const { return shape_B; }
	_FORCE_INLINE_ bool is_colliding() const { return collided; }

	bool setup(real_t p_step) override;
	void solve(real_t p_step) override;

	BodyPair2DSW(Body2DSW *p_A, int p_shape_A, Body2DSW *p_B, int p_shape_B);
	~BodyPair2DSW();
};

#endif
