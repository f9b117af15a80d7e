#ifndef VX_COLLISION_SOLVER_2D_SW_H
#define VX_COLLISION_SOLVER_2D_SW_H

#include "servers/physics_2d/shape_2d_sw.h"

// The narrow phase: whether two placed shapes overlap, and their contact
// point pairs.
class CollisionSolver2DSW {
public:
	// Called once per contact pair: the point on A, the point on B.
	typedef void (*CallbackResult)(const Vector2 &p_point_A, const Vector2 &p_point_B, void *p_userdata);

private:
	static bool solve_static_line(const Shape2DSW *p_shape_A, const Matrix32 &p_transform_A, const Shape2DSW *p_shape_B, const Matrix32 &p_transform_B, CallbackResult p_result_callback, void *p_userdata, bool p_swap_result);
	static void concave_callback(void *p_userdata, Shape2DSW *p_convex);
	static bool solve_concave(const Shape2DSW *p_shape_A, const Matrix32 &p_transform_A, const Vector2 &p_motion_A, const Shape2DSW *p_shape_B, const Matrix32 &p_transform_B, const Vector2 &p_motion_B, CallbackResult p_result_callback, void *p_userdata, bool p_swap_result, Vector2 *sep_axis = nullptr, real_t p_margin_A = 0, real_t p_margin_B = 0);
	static bool solve_raycast(const Shape2DSW *p_shape_A, const Matrix32 &p_transform_A, const Shape2DSW *p_shape_B, const Matrix32 &p_transform_B, CallbackResult p_result_callback, void *p_userdata, bool p_swap_result, Vector2 *sep_axis = nullptr);

public:
	// True when the shapes overlap. p_sep_axis, when given, is tried first
	// and receives the axis that separated the shapes (or is reset to zero
	// once contacts were generated).
	static bool solve(const Shape2DSW *p_shape_A, const Matrix32 &p_transform_A, const Vector2 &p_motion_A, const Shape2DSW *p_shape_B, const Matrix32 &p_transform_B, const Vector2 &p_motion_B, CallbackResult p_result_callback, void *p_userdata, Vector2 *p_sep_axis = nullptr, real_t p_margin_A = 0, real_t p_margin_B = 0);
};

// Contact pairs gathered by a query: up to max pairs (two points each in
// ptr); when full, the shallowest stored pair gives way to one at least as
// deep. With a one-way direction, pairs deeper than valid_depth or not
// pointing along the direction are dropped.
struct ContactCollector2DSW {
	Vector2 *ptr = nullptr;
	int max = 0;
	int amount = 0;
	Vector2 valid_dir;
	real_t valid_depth = 0;

	static void callback(const Vector2 &p_point_A, const Vector2 &p_point_B, void *p_userdata);
};

#endif
