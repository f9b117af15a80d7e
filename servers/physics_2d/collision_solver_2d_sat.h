#ifndef VX_COLLISION_SOLVER_2D_SAT_H
#define VX_COLLISION_SOLVER_2D_SAT_H

#include "servers/physics_2d/collision_solver_2d_sw.h"

// Separating-axis test of two convex shapes (segment, circle, rectangle,
// capsule, convex polygon), each optionally moving and grown by a margin.
bool sat_2d_calculate_penetration(const Shape2DSW *p_shape_A, const Matrix32 &p_transform_A, const Vector2 &p_motion_A, const Shape2DSW *p_shape_B, const Matrix32 &p_transform_B, const Vector2 &p_motion_B, CollisionSolver2DSW::CallbackResult p_result_callback, void *p_userdata, bool p_swap = false, Vector2 *sep_axis = nullptr, real_t p_margin_A = 0, real_t p_margin_B = 0);

#endif
