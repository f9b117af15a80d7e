#ifndef VX_FINITE_3D_H
#define VX_FINITE_3D_H

#include "core/math/aabb.h"
#include "core/math/math_funcs.h"
#include "core/math/plane.h"
#include "core/math/transform.h"

// Whether values handed to the 3D nodes hold only finite numbers (a NaN or
// an infinity would spread through every transform below them).
static inline bool vx_finite(real_t p_v) {
	return !Math::is_nan(p_v) && !Math::is_inf(p_v);
}

static inline bool vx_finite(const Vector3 &p_v) {
	return vx_finite(p_v.x) && vx_finite(p_v.y) && vx_finite(p_v.z);
}

static inline bool vx_finite(const Transform &p_t) {
	return vx_finite(p_t.basis[0]) && vx_finite(p_t.basis[1]) && vx_finite(p_t.basis[2]) && vx_finite(p_t.origin);
}

static inline bool vx_finite(const AABB &p_aabb) {
	return vx_finite(p_aabb.pos) && vx_finite(p_aabb.size);
}

static inline bool vx_finite(const Plane &p_plane) {
	return vx_finite(p_plane.normal) && vx_finite(p_plane.d);
}

#endif
