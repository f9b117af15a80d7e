/*
 * Checks CameraMatrix by building projections and reading them back as planes, corner points,
 * field of view and projected points. The camera looks along -z, so points in front of it have a
 * negative z. Plane tests go through one helper that decides whether a point lies within the
 * volume. The rest covers inversion, conversion to and from Transform, and refused input.
 */
#include <gtest/gtest.h>

#include "core/math/camera_matrix.h"
#include "tests/harness/error_capture.h"

#define EXPECT_V3_NEAR(a, b)                \
	do {                                    \
		Vector3 _a = (a), _b = (b);         \
		EXPECT_NEAR(_a.x, _b.x, 1e-3) << #a; \
		EXPECT_NEAR(_a.y, _b.y, 1e-3) << #a; \
		EXPECT_NEAR(_a.z, _b.z, 1e-3) << #a; \
	} while (0)

// The plane normals point outwards, so one plane with the point over it is enough to put it
// outside. An empty list would accept every point, hence the size check before the table below.
static bool inside(const Vector<Plane> &p_planes, const Vector3 &p_point) {
	for (int i = 0; i < p_planes.size(); i++) {
		if (p_planes[i].is_point_over(p_point))
			return false;
	}
	return true;
}

TEST(CameraMatrix, PerspectiveFrustum) {
	CameraMatrix cm;
	// With 90 degrees and aspect 1 the half width equals the depth. At depth 10 an x of 9 is
	// inside and 11 is outside.
	cm.set_perspective(90, 1, 1, 100);
	EXPECT_NEAR(cm.get_z_near(), 1, 1e-4);
	EXPECT_NEAR(cm.get_z_far(), 100, 1e-2);
	EXPECT_NEAR(cm.get_fov(), 90, 1e-3);
	EXPECT_FALSE(cm.is_orthogonal());

	Vector<Plane> planes = cm.get_projection_planes(Transform());
	ASSERT_EQ(planes.size(), 6);
	struct Case {
		Vector3 point;
		bool inside;
	};
	const Case cases[] = {
		{ Vector3(0, 0, -10), true },
		{ Vector3(9, -9, -10), true },
		{ Vector3(0, 0, -0.5f), false }, // before the near plane
		{ Vector3(0, 0, -200), false }, // past the far plane
		{ Vector3(11, 0, -10), false }, // right of the 45 degree side
		{ Vector3(0, 11, -10), false },
		{ Vector3(0, 0, 10), false }, // behind the camera
	};
	for (const Case &c : cases)
		EXPECT_EQ(inside(planes, c.point), c.inside) << c.point.x << "," << c.point.y << "," << c.point.z;

	// the same frustum moved with the camera
	Transform cam(Matrix3(Vector3(0, 1, 0), Math_PI / 2), Vector3(5, 0, 0)); // looks along -x
	// From x = 5 looking along -x, the point at -5 is 10 ahead and the one at 15 is 10 behind.
	Vector<Plane> world = cm.get_projection_planes(cam);
	EXPECT_TRUE(inside(world, Vector3(-5, 0, 0)));
	EXPECT_FALSE(inside(world, Vector3(15, 0, 0)));

	Vector3 ends[8];
	ASSERT_TRUE(cm.get_endpoints(Transform(), ends));
	EXPECT_V3_NEAR(ends[0], Vector3(-100, 100, -100)); // far, left, top
	EXPECT_V3_NEAR(ends[7], Vector3(1, -1, -1)); // near, right, bottom

	// points project to normalised device coordinates
	EXPECT_V3_NEAR(cm.xform(Vector3(0, 0, -1)), Vector3(0, 0, -1));
	// At depth 10 this point is on the frustum's edge in both directions, so x and y become 1.
	// Depth does not depend on x or y, so z must match that of a point on the axis.
	EXPECT_V3_NEAR(cm.xform(Vector3(10, 10, -10)), Vector3(1, 1, cm.xform(Vector3(0, 0, -10)).z));

	// a horizontal field of view is converted through the aspect
	CameraMatrix wide;
	wide.set_perspective(90, 2, 1, 10, false);
	// The angle comes back as given with an aspect of 2, so it is the horizontal one; the vertical
	// angle is about 53 degrees, since half of tan 45 is 0.5.
	EXPECT_NEAR(wide.get_fov(), 90, 1e-3);
	EXPECT_NEAR(wide.get_aspect(), 2, 1e-5);
}

TEST(CameraMatrix, OrthogonalAndInverse) {
	CameraMatrix cm;
	// The 10 is the full height and the aspect makes the width 20, so the sides lie 10 from the
	// axis and the top and bottom 5.
	cm.set_orthogonal(10, 2, 0.5f, 50);
	EXPECT_TRUE(cm.is_orthogonal());
	EXPECT_NEAR(cm.get_z_near(), 0.5f, 1e-5);
	EXPECT_NEAR(cm.get_z_far(), 50, 1e-3);
	Vector<Plane> planes = cm.get_projection_planes(Transform());
	EXPECT_TRUE(inside(planes, Vector3(9.9f, 4.9f, -5)));
	EXPECT_FALSE(inside(planes, Vector3(10.1f, 0, -5)));
	EXPECT_FALSE(inside(planes, Vector3(0, 5.1f, -5)));

	CameraMatrix p;
	p.set_perspective(60, 1.5f, 0.1f, 500);
	CameraMatrix id = p * p.inverse();
	for (int i = 0; i < 4; i++) {
		for (int j = 0; j < 4; j++)
			EXPECT_NEAR(id.matrix[i][j], i == j ? 1 : 0, 1e-4) << i << "," << j;
	}

	Transform t(Matrix3(Vector3(1, 0, 0), 0.5f), Vector3(1, 2, 3));
	EXPECT_V3_NEAR(CameraMatrix(t).xform(Vector3(1, 1, 1)), t.xform(Vector3(1, 1, 1)));
	Transform back = CameraMatrix(t);
	EXPECT_V3_NEAR(back.origin, t.origin);
	EXPECT_V3_NEAR(back.basis.get_axis(1), t.basis.get_axis(1));

	ErrorCapture ec;
	CameraMatrix bad;
	bad.set_perspective(60, 1, 10, 1); // far before near
	EXPECT_EQ(ec.count(), 1u);
	// The values are checked before anything is written, so a refused call leaves the matrix as
	// constructed.
	EXPECT_EQ(bad, CameraMatrix()); // unchanged
	CameraMatrix zero;
	zero.set_zero();
	zero.invert();
	// Elimination finds no pivot to divide by in a matrix of zeros, so it stops with a report.
	EXPECT_EQ(ec.last(), "Condition ' a[pivot][col] == 0 ' is true.");
}
