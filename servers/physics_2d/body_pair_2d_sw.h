#ifndef VX_BODY_PAIR_2D_SW_H
#define VX_BODY_PAIR_2D_SW_H

#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/constraint_2d_sw.h"

// Two body shapes whose boxes overlap. The pair keeps up to two contacts
// from step to step (recycled by distance, so that their accumulated
// impulses warm-start the next step), reports them to bodies that ask, and
// solves them: a normal impulse with bounce, friction along the tangent,
// and a biased impulse that pushes penetrating bodies apart.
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

	struct Contact {
		Vector2 position;
		Vector2 normal; // the direction in which B is pushed (A gets the opposite)
		Vector2 local_A, local_B;
		real_t acc_normal_impulse = 0; // accumulated normal impulse (Pn)
		real_t acc_tangent_impulse = 0; // accumulated tangent impulse (Pt)
		real_t acc_bias_impulse = 0; // accumulated normal impulse for position bias (Pnb)
		real_t mass_normal = 0, mass_tangent = 0;
		real_t bias = 0;

		real_t depth = 0;
		bool active = false;
		Vector2 rA, rB;
		bool reused = false;
		real_t bounce = 0;
	};

	Vector2 offset_B; // B's origin minus A's origin
	Vector2 sep_axis;
	Contact contacts[MAX_CONTACTS];
	int contact_count = 0;
	bool collided = false;
	bool oneway_disabled = false;

	// Two contacts solved together (see setup).
	bool use_block = false;
	real_t block_k[2][2];
	real_t block_inv[2][2];
	void _solve_block();

	static void _add_contact(const Vector2 &p_point_A, const Vector2 &p_point_B, void *p_userdata);
	void contact_added_callback(const Vector2 &p_point_A, const Vector2 &p_point_B);

	void _validate_contacts();
	bool _test_ccd(real_t p_step, Body2DSW *p_A, int p_shape_A, const Matrix32 &p_xform_A, Body2DSW *p_B, int p_shape_B, const Matrix32 &p_xform_B, bool p_swap_result = false);

public:
	_FORCE_INLINE_ Body2DSW *get_body_A() const { return A; }
	_FORCE_INLINE_ Body2DSW *get_body_B() const { return B; }
	_FORCE_INLINE_ int get_shape_A() const { return shape_A; }
	_FORCE_INLINE_ int get_shape_B() const { return shape_B; }
	_FORCE_INLINE_ bool is_colliding() const { return collided; }
	_FORCE_INLINE_ int get_contact_count() const { return contact_count; }

	bool setup(real_t p_step) override;
	void solve(real_t p_step) override;

	BodyPair2DSW(Body2DSW *p_A, int p_shape_A, Body2DSW *p_B, int p_shape_B);
	~BodyPair2DSW();
};

#endif
