/*
 * Decides whether two convex 2D shapes overlap, with optional motion and margin for each, and
 * reports pairs of contact points, using the separating axis theorem. sat_2d_calculate_penetration
 * orders the shapes by type, picks a pair function from a table and hands it a collector that
 * lives on its stack. The pair function feeds candidate axes to a SeparatorAxisTest2D: the first
 * axis with a gap ends the test, otherwise the axis of least overlap is kept. generate_contacts
 * must come last, since it turns that axis into supporting points and then into contact pairs. The
 * collector is the shared state that carries the point order, the result and the axis hint through
 * all of this.
 */
#include "servers/physics_2d/collision_solver_2d_sat.h"

#include "core/math/geometry.h"

// Carries the receiver and the result through the templates. swap is flipped whenever the roles of
// A and B are exchanged on the way, so the receiver still gets its points in the order the caller
// asked for; two flips cancel out. A null callback means that only the overlap is wanted.
struct _CollectorCallback2D {
	CollisionSolver2DSW::CallbackResult callback;
	void *userdata;
	bool swap;
	// Set only by generate_contacts, so a pair function that returns early leaves it false.
	bool collided;
	Vector2 normal; // from B toward A
	// Storage owned by the caller, or null. A failed axis test writes the separating axis here,
	// and a later call tries that axis first. Zero means there is no hint.
	Vector2 *sep_axis;

	_FORCE_INLINE_ void call(const Vector2 &p_point_A, const Vector2 &p_point_B) {
		if (swap)
			callback(p_point_B, p_point_A, userdata);
		else
			callback(p_point_A, p_point_B, userdata);
	}
};

// The generators do not read the counts they are given. They rely on the table lookup in
// _generate_contacts_from_supports: a point set has at least one entry and an edge set at least
// two.
typedef void (*GenerateContactsFunc)(const Vector2 *, int, const Vector2 *, int, _CollectorCallback2D *);

static void _generate_contacts_point_point(const Vector2 *p_points_A, int p_point_count_A, const Vector2 *p_points_B, int p_point_count_B, _CollectorCallback2D *p_collector) {
	p_collector->call(*p_points_A, *p_points_B);
}

static void _generate_contacts_point_edge(const Vector2 *p_points_A, int p_point_count_A, const Vector2 *p_points_B, int p_point_count_B, _CollectorCallback2D *p_collector) {
	Vector2 closest_B;
	Vector2 edge = p_points_B[1] - p_points_B[0];
	real_t l2 = edge.length_squared();
	// An edge of almost no length would make the division by l2 blow up, so its first end stands
	// for the whole edge.
	if (l2 < 1e-10 * 1e-10) {
		closest_B = p_points_B[0];
	} else {
		real_t t = (*p_points_A - p_points_B[0]).dot(edge) / l2;
		closest_B = p_points_B[0] + edge * t;
	}
	p_collector->call(*p_points_A, closest_B);
}

// One edge end while the four ends are sorted along the tangent: a tells which set it came from,
// idx its place in that set, and d is the sort key.
struct _generate_contacts_Pair {
	bool a;
	int idx;
	real_t d;
	_FORCE_INLINE_ bool operator<(const _generate_contacts_Pair &l) const { return d < l.d; }
};

// Projects onto the infinite line, without clamping, and returns the first point when the line's
// two points practically coincide.
static _FORCE_INLINE_ Vector2 _project_on_line(const Vector2 &p_point, const Vector2 *p_line) {
	Vector2 edge = p_line[1] - p_line[0];
	real_t l2 = edge.length_squared();
	if (l2 < 1e-20)
		return p_line[0];
	return p_line[0] + edge * ((p_point - p_line[0]).dot(edge) / l2);
}

// Clips two facing edges against each other. The four ends are sorted along the tangent of the
// normal, and the middle two bound the stretch where the edges overlap. Each of those is projected
// onto the other edge's line to form a pair, so this reports at most two contacts.
static void _generate_contacts_edge_edge(const Vector2 *p_points_A, int p_point_count_A, const Vector2 *p_points_B, int p_point_count_B, _CollectorCallback2D *p_collector) {
	Vector2 n = p_collector->normal;
	Vector2 t = n.tangent();
	real_t dA = t.dot(p_points_A[0]);
	real_t dB = t.dot(p_points_B[0]);

	_generate_contacts_Pair dvec[4];

	// All four keys are measured from A's first point. Subtracting the same dA from each leaves
	// their order unchanged and makes this first key zero.
	dvec[0].d = t.dot(p_points_A[0]) - dA;
	dvec[0].a = true;
	dvec[0].idx = 0;
	dvec[1].d = t.dot(p_points_A[1]) - dA;
	dvec[1].a = true;
	dvec[1].idx = 1;
	dvec[2].d = t.dot(p_points_B[0]) - dA;
	dvec[2].a = false;
	dvec[2].idx = 0;
	dvec[3].d = t.dot(p_points_B[1]) - dA;
	dvec[3].a = false;
	dvec[3].idx = 1;
	(void)dB;

	// A stable insertion sort of four entries.
	for (int i = 1; i < 4; i++) {
		_generate_contacts_Pair v = dvec[i];
		int j = i;
		// The strict comparison leaves equal keys in their original order, so A's ends stay ahead
		// of B's when they line up exactly.
		while (j > 0 && v < dvec[j - 1]) {
			dvec[j] = dvec[j - 1];
			j--;
		}
		dvec[j] = v;
	}

	// With A covering 0 to 10 and B covering 4 to 14 along the tangent, the sorted keys are 0 (A),
	// 4 (B), 10 (A), 14 (B). Entries 1 and 2 give 4 and 10, the ends of the shared stretch.
	for (int i = 1; i <= 2; i++) {
		if (dvec[i].a) {
			Vector2 a = p_points_A[dvec[i].idx];
			Vector2 b = _project_on_line(a, p_points_B);
			// The normal points from B toward A, so penetration means that A's point lies lower
			// along it than B's. A pair where A is higher by more than the small tolerance is
			// apart at this end and gives no contact, which happens when the edges are tilted
			// against each other.
			if (n.dot(a) > n.dot(b) + 0.00001)
				continue;
			p_collector->call(a, b);
		} else {
			// The same as above with the roles exchanged: the end belongs to B and A's point is
			// the projected one. The call still passes A's point first, because the collector
			// handles the order for the receiver.
			Vector2 b = p_points_B[dvec[i].idx];
			Vector2 a = _project_on_line(b, p_points_A);
			if (n.dot(a) > n.dot(b) + 0.00001)
				continue;
			p_collector->call(a, b);
		}
	}
}

// Chooses a generator by the size of each support set, one point or an edge. Both sets need at
// least one point, otherwise an error is raised and nothing is reported.
static void _generate_contacts_from_supports(const Vector2 *p_points_A, int p_point_count_A, const Vector2 *p_points_B, int p_point_count_B, _CollectorCallback2D *p_collector) {
	ERR_FAIL_COND(p_point_count_A < 1);
	ERR_FAIL_COND(p_point_count_B < 1);

	// Indexed by [A is an edge][B is an edge]. The edge against point entry can stay null because
	// the smaller set is put first below, which turns that case into point against edge.
	static const GenerateContactsFunc generate_contacts_func_table[2][2] = {
		{
				_generate_contacts_point_point,
				_generate_contacts_point_edge,
		},
		{
				nullptr,
				_generate_contacts_edge_edge,
		}
	};

	int pointcount_B;
	int pointcount_A;
	const Vector2 *points_A;
	const Vector2 *points_B;

	if (p_point_count_A > p_point_count_B) {
		// The set with fewer points goes first.
		p_collector->swap = !p_collector->swap;
		// The normal is defined from B toward A, so it has to turn round together with the sets;
		// the penetration check between two edges depends on its sign.
		p_collector->normal = -p_collector->normal;

		pointcount_B = p_point_count_A;
		pointcount_A = p_point_count_B;
		points_A = p_points_B;
		points_B = p_points_A;
	} else {
		pointcount_B = p_point_count_B;
		pointcount_A = p_point_count_A;
		points_A = p_points_A;
		points_B = p_points_B;
	}

	// Maps a count to a table index: 1 gives 0 and 2 gives 1. Larger counts are also treated as an
	// edge, using the first two points.
	int version_A = (pointcount_A > 2 ? 2 : pointcount_A) - 1;
	int version_B = (pointcount_B > 2 ? 2 : pointcount_B) - 1;

	GenerateContactsFunc contacts_func = generate_contacts_func_table[version_A][version_B];
	ERR_FAIL_COND(!contacts_func);
	contacts_func(points_A, pointcount_A, points_B, pointcount_B, p_collector);
}

// Runs the axis tests for one pair of shapes and remembers the axis of least overlap. The template
// flags are fixed at compile time, so a variant without motion or margin carries no code for it.
// Use it in this order: construct, test axes until one returns false or all have passed, then call
// generate_contacts. Calling that after a failed test would report a collision for separated
// shapes.
template <class ShapeA, class ShapeB, bool castA = false, bool castB = false, bool withMargin = false>
class SeparatorAxisTest2D {
	const ShapeA *shape_A;
	const ShapeB *shape_B;
	// Only the addresses are kept, so both transforms must outlive this object.
	const Matrix32 *transform_A;
	const Matrix32 *transform_B;
	// Least overlap found so far. best_axis goes with it and is the direction in which A would
	// have to move by best_depth to leave B.
	real_t best_depth;
	Vector2 best_axis;
	_CollectorCallback2D *callback;
	real_t margin_A;
	real_t margin_B;
	Vector2 motion_A;
	Vector2 motion_B;

public:
	// Tries the axis that separated the pair last time. Shapes that stay apart are usually still
	// separated by it, so this one test can save all the others. Without a hint it returns true,
	// meaning that nothing has been ruled out.
	_FORCE_INLINE_ bool test_previous_axis() {
		if (callback && callback->sep_axis && *callback->sep_axis != Vector2()) {
			return test_axis(*callback->sep_axis);
		}
		return true;
	}

	// Adds the axes that come from motion. Sweeping a shape along its motion creates new sides
	// parallel to that motion, whose normal is the tangent; the motion direction itself is tested
	// as well. The cast flags are only set for a non-zero motion, so normalizing has a real
	// direction to work with.
	_FORCE_INLINE_ bool test_cast() {
		if (castA) {
			Vector2 na = motion_A.normalized();
			if (!test_axis(na))
				return false;
			if (!test_axis(na.tangent()))
				return false;
		}

		if (castB) {
			Vector2 nb = motion_B.normalized();
			if (!test_axis(nb))
				return false;
			if (!test_axis(nb.tangent()))
				return false;
		}

		return true;
	}

	// Projects both shapes on the axis and returns false if there is a gap. Otherwise it keeps the
	// axis if its overlap is the smallest so far. The axis should have unit length, because depths
	// from different axes are compared directly and margins are added as plain distances.
	_FORCE_INLINE_ bool test_axis(const Vector2 &p_axis) {
		// A copy is needed: the argument may refer to the hint in the caller's storage, and the
		// axis may be replaced just below.
		Vector2 axis = p_axis;

		if (Math::absf(axis.x) < CMP_EPSILON && Math::absf(axis.y) < CMP_EPSILON) {
			// A degenerate axis (two coincident points).
			axis = Vector2(0.0, 1.0);
		}

		real_t min_A, max_A, min_B, max_B;

		if (castA)
			shape_A->project_range_cast(motion_A, axis, *transform_A, min_A, max_A);
		else
			shape_A->project_range(axis, *transform_A, min_A, max_A);

		if (castB)
			shape_B->project_range_cast(motion_B, axis, *transform_B, min_B, max_B);
		else
			shape_B->project_range(axis, *transform_B, min_B, max_B);

		// Widening the projection by the same amount on every axis is like growing the shape by a
		// disc of that radius, which rounds its corners. With a margin of 0.5, a range of 0 to 2
		// becomes -0.5 to 2.5. The rounded corners are why the pair functions test extra corner
		// axes when there is a margin.
		if (withMargin) {
			min_A -= margin_A;
			max_A += margin_A;
			min_B -= margin_B;
			max_B += margin_B;
		}

		// Shrinks A to its centre and grows B by half of A's width, so the overlap test becomes
		// whether a single point lies inside a range. For A from 0 to 2 and B from 1.5 to 5, B
		// grows to 0.5 to 6 and A's centre is 1, giving dmin = -0.5 and dmax = 5.
		min_B -= (max_A - min_A) * 0.5;
		max_B += (max_A - min_A) * 0.5;

		real_t dmin = min_B - (min_A + max_A) * 0.5;
		real_t dmax = max_B - (min_A + max_A) * 0.5;

		// Zero lies outside dmin to dmax exactly when there is a gap. Ranges that only touch give
		// a zero here and count as overlapping.
		if (dmin > 0.0 || dmax < 0.0) {
			// Keep the axis as the hint for the next call. Its sign does not matter, since the gap
			// test gives the same answer for the opposite axis, so the hint also works if the
			// shapes are exchanged next time.
			if (callback && callback->sep_axis)
				*callback->sep_axis = axis;
			return false; // separated
		}

		dmin = Math::absf(dmin);

		// dmax is how far A must move along the axis to get clear, and |dmin| how far it must move
		// against it. The shorter way wins and sets the sign of best_axis. In the example above
		// 0.5 beats 5, so best_axis becomes -axis and A leaves B by moving back 0.5.
		if (dmax < dmin) {
			if (dmax < best_depth) {
				best_depth = dmax;
				best_axis = axis;
			}
		} else {
			if (dmin < best_depth) {
				best_depth = dmin;
				best_axis = -axis;
			}
		}

		return true;
	}

	// The axis from Q (on B) to P (on A), and the same with the moving cases.
	_FORCE_INLINE_ bool test_point_axes(const Vector2 &p_P, const Vector2 &p_Q) {
		// The line between two points is the separating direction when the nearest features are
		// round or are corners. When the points coincide the difference is zero, and test_axis
		// then uses its fallback axis.
		if (!test_axis((p_P - p_Q).normalized()))
			return false;
		// A moving shape also needs the axis at the end of its motion, where the nearest direction
		// may differ. With both moving, each combination of start and end positions gets its own
		// axis.
		if (castA && !test_axis((p_P + motion_A - p_Q).normalized()))
			return false;
		if (castB && !test_axis((p_P - (p_Q + motion_B)).normalized()))
			return false;
		if (castA && castB && !test_axis((p_P + motion_A - (p_Q + motion_B)).normalized()))
			return false;
		return true;
	}

	// Call this only after every axis test has passed. It marks the collision, finds the feature
	// of each shape that faces the other along best_axis, and passes both features on to be paired
	// up.
	_FORCE_INLINE_ void generate_contacts() {
		// best_axis stays zero until some axis has recorded an overlap, so there would be no
		// direction to work with here.
		if (best_axis == Vector2(0.0, 0.0))
			return;

		if (callback)
			callback->collided = true;

		// Without a receiver the supports are never computed, and the axis holder keeps its
		// present value, because the clearing step at the end is not reached.
		if (!callback || !callback->callback)
			return; // only the overlap was asked

		// The support arrays hold two points, enough for one corner or one whole edge.
		static const int max_supports = 2;

		Vector2 supports_A[max_supports];
		int support_count_A;
		// best_axis points from B toward A, so the side of A that faces B lies along -best_axis.
		// The cast version gets the transform itself and its results are used as world points,
		// with no further transform.
		if (castA) {
			shape_A->get_supports_transformed_cast(motion_A, -best_axis, *transform_A, supports_A, support_count_A);
		} else {
			// The support is searched in local space. Because dot(d, M x) equals dot(transpose(M)
			// d, x), the direction goes through the transposed basis, which stays right under
			// scaling; it is normalized again because scaling changes its length. The points found
			// are then brought back to world space.
			shape_A->get_supports(basis_xform_transposed(*transform_A, -best_axis).normalized(), supports_A, support_count_A);
			for (int i = 0; i < support_count_A; i++)
				supports_A[i] = transform_A->xform(supports_A[i]);
		}

		// The supports lie on the bare shape, so they are pushed out toward B by the margin. This
		// matches the widened range used in test_axis; otherwise the reported points would be too
		// shallow by the margin.
		if (withMargin) {
			for (int i = 0; i < support_count_A; i++)
				supports_A[i] += -best_axis * margin_A;
		}

		Vector2 supports_B[max_supports];
		int support_count_B;
		// The mirror image of A's case: the side of B that faces A lies along +best_axis, and so
		// does B's margin offset.
		if (castB) {
			shape_B->get_supports_transformed_cast(motion_B, best_axis, *transform_B, supports_B, support_count_B);
		} else {
			shape_B->get_supports(basis_xform_transposed(*transform_B, best_axis).normalized(), supports_B, support_count_B);
			for (int i = 0; i < support_count_B; i++)
				supports_B[i] = transform_B->xform(supports_B[i]);
		}

		if (withMargin) {
			for (int i = 0; i < support_count_B; i++)
				supports_B[i] += best_axis * margin_B;
		}

		// Must be set before the contacts are generated, since the edge pairing reads it and the
		// size ordering may negate it.
		callback->normal = best_axis;
		// While the contacts are reported the axis holder sees the
		// direction of penetration (from the receiver's A into its B), for
		// contact points that coincide and so have no direction of their own.
		if (callback->sep_axis)
			*callback->sep_axis = callback->swap ? best_axis : -best_axis;
		// A shape that returns no support gives no contact points, although collided is already
		// true by then.
		if (support_count_A > 0 && support_count_B > 0)
			_generate_contacts_from_supports(supports_A, support_count_A, supports_B, support_count_B, callback);

		if (callback->sep_axis)
			*callback->sep_axis = Vector2(); // a collision: the hint is no longer valid
	}

	// Prepares the object for one query. best_axis is not set here and starts as a default
	// Vector2, which generate_contacts takes to mean that no overlap was recorded.
	_FORCE_INLINE_ SeparatorAxisTest2D(const ShapeA *p_shape_A, const Matrix32 &p_transform_a, const ShapeB *p_shape_B, const Matrix32 &p_transform_b, _CollectorCallback2D *p_collector, const Vector2 &p_motion_A = Vector2(), const Vector2 &p_motion_B = Vector2(), real_t p_margin_A = 0, real_t p_margin_B = 0) {
		margin_A = p_margin_A;
		margin_B = p_margin_B;
		// Larger than any depth expected in practice, so the first overlapping axis replaces it.
		best_depth = 1e15;
		shape_A = p_shape_A;
		shape_B = p_shape_B;
		transform_A = &p_transform_a;
		transform_B = &p_transform_b;
		motion_A = p_motion_A;
		motion_B = p_motion_B;
		callback = p_collector;
	}
};

/****** SAT TESTS *******/

#define TEST_POINT(m_a, m_b)                  \
	if (!separator.test_point_axes(m_a, m_b)) \
		return;

// One signature for all pairs, so that they fit in a single table. Each function casts its shape
// pointers down without a check, so its place in the table must match the types in its name.
typedef void (*CollisionFunc)(const Shape2DSW *, const Matrix32 &, const Shape2DSW *, const Matrix32 &, _CollectorCallback2D *p_collector, const Vector2 &, const Vector2 &, real_t, real_t);

// Shows the pattern that all the pair functions follow: the hint first, because it is the cheapest
// way out, then the motion axes, then the axes of the shapes themselves, and contacts only if none
// of them separates.
template <bool castA, bool castB, bool withMargin>
static void _collision_segment_segment(const Shape2DSW *p_a, const Matrix32 &p_transform_a, const Shape2DSW *p_b, const Matrix32 &p_transform_b, _CollectorCallback2D *p_collector, const Vector2 &p_motion_a, const Vector2 &p_motion_b, real_t p_margin_A, real_t p_margin_B) {
	const SegmentShape2DSW *segment_A = static_cast<const SegmentShape2DSW *>(p_a);
	const SegmentShape2DSW *segment_B = static_cast<const SegmentShape2DSW *>(p_b);

	SeparatorAxisTest2D<SegmentShape2DSW, SegmentShape2DSW, castA, castB, withMargin> separator(segment_A, p_transform_a, segment_B, p_transform_b, p_collector, p_motion_a, p_motion_b, p_margin_A, p_margin_B);

	if (!separator.test_previous_axis())
		return;
	if (!separator.test_cast())
		return;
	if (!separator.test_axis(segment_A->get_xformed_normal(p_transform_a)))
		return;
	if (!separator.test_axis(segment_B->get_xformed_normal(p_transform_b)))
		return;

	// A margin turns the ends of a segment into round caps, so the direction between two ends can
	// be the only one that shows a gap.
	if (withMargin) {
		// Both ends of each against both ends of the other.
		TEST_POINT(p_transform_a.xform(segment_A->get_a()), p_transform_b.xform(segment_B->get_a()));
		TEST_POINT(p_transform_a.xform(segment_A->get_a()), p_transform_b.xform(segment_B->get_b()));
		TEST_POINT(p_transform_a.xform(segment_A->get_b()), p_transform_b.xform(segment_B->get_a()));
		TEST_POINT(p_transform_a.xform(segment_A->get_b()), p_transform_b.xform(segment_B->get_b()));
	}

	separator.generate_contacts();
}

// The end-to-centre axes are tested with or without a margin, since the circle is round in either
// case.
template <bool castA, bool castB, bool withMargin>
static void _collision_segment_circle(const Shape2DSW *p_a, const Matrix32 &p_transform_a, const Shape2DSW *p_b, const Matrix32 &p_transform_b, _CollectorCallback2D *p_collector, const Vector2 &p_motion_a, const Vector2 &p_motion_b, real_t p_margin_A, real_t p_margin_B) {
	const SegmentShape2DSW *segment_A = static_cast<const SegmentShape2DSW *>(p_a);
	const CircleShape2DSW *circle_B = static_cast<const CircleShape2DSW *>(p_b);

	SeparatorAxisTest2D<SegmentShape2DSW, CircleShape2DSW, castA, castB, withMargin> separator(segment_A, p_transform_a, circle_B, p_transform_b, p_collector, p_motion_a, p_motion_b, p_margin_A, p_margin_B);

	if (!separator.test_previous_axis())
		return;
	if (!separator.test_cast())
		return;

	// The segment normal, then both ends against the centre.
	if (!separator.test_axis(segment_A->get_xformed_normal(p_transform_a)))
		return;

	// TEST_POINT returns from the enclosing function when an axis separates, and it needs a local
	// variable named separator. Passing both lines means that no axis so far has shown a gap.
	TEST_POINT(p_transform_a.xform(segment_A->get_a()), p_transform_b.get_origin());
	TEST_POINT(p_transform_a.xform(segment_A->get_b()), p_transform_b.get_origin());

	separator.generate_contacts();
}

// The segment's normal and the two sides of the rectangle are enough while the corners are sharp.
// With a margin, each segment end is also tested against the rectangle as if it were the centre of
// a circle.
template <bool castA, bool castB, bool withMargin>
static void _collision_segment_rectangle(const Shape2DSW *p_a, const Matrix32 &p_transform_a, const Shape2DSW *p_b, const Matrix32 &p_transform_b, _CollectorCallback2D *p_collector, const Vector2 &p_motion_a, const Vector2 &p_motion_b, real_t p_margin_A, real_t p_margin_B) {
	const SegmentShape2DSW *segment_A = static_cast<const SegmentShape2DSW *>(p_a);
	const RectangleShape2DSW *rectangle_B = static_cast<const RectangleShape2DSW *>(p_b);

	SeparatorAxisTest2D<SegmentShape2DSW, RectangleShape2DSW, castA, castB, withMargin> separator(segment_A, p_transform_a, rectangle_B, p_transform_b, p_collector, p_motion_a, p_motion_b, p_margin_A, p_margin_B);

	if (!separator.test_previous_axis())
		return;
	if (!separator.test_cast())
		return;
	if (!separator.test_axis(segment_A->get_xformed_normal(p_transform_a)))
		return;
	if (!separator.test_axis(p_transform_b.elements[0].normalized()))
		return;
	if (!separator.test_axis(p_transform_b.elements[1].normalized()))
		return;

	if (withMargin) {
		// Computed once and reused, because every get_circle_axis call below needs the inverse of
		// the same rectangle transform.
		Matrix32 inv = p_transform_b.affine_inverse();

		Vector2 a = p_transform_a.xform(segment_A->get_a());
		Vector2 b = p_transform_a.xform(segment_A->get_b());

		if (!separator.test_axis(rectangle_B->get_circle_axis(p_transform_b, inv, a)))
			return;
		if (!separator.test_axis(rectangle_B->get_circle_axis(p_transform_b, inv, b)))
			return;

		// The rectangle stays in place here and the motion is applied to the points instead: A's
		// motion is added to them.
		if (castA) {
			if (!separator.test_axis(rectangle_B->get_circle_axis(p_transform_b, inv, a + p_motion_a)))
				return;
			if (!separator.test_axis(rectangle_B->get_circle_axis(p_transform_b, inv, b + p_motion_a)))
				return;
		}

		// Moving the rectangle one way is the same as moving the points the other way, so B's
		// motion is subtracted. If B moves by +3 in x, a point at x = 10 is tested at x = 7.
		if (castB) {
			if (!separator.test_axis(rectangle_B->get_circle_axis(p_transform_b, inv, a - p_motion_b)))
				return;
			if (!separator.test_axis(rectangle_B->get_circle_axis(p_transform_b, inv, b - p_motion_b)))
				return;
		}

		if (castA && castB) {
			if (!separator.test_axis(rectangle_B->get_circle_axis(p_transform_b, inv, a - p_motion_b + p_motion_a)))
				return;
			if (!separator.test_axis(rectangle_B->get_circle_axis(p_transform_b, inv, b - p_motion_b + p_motion_a)))
				return;
		}
	}

	separator.generate_contacts();
}

// The capsule is handled as two cap centres joined by straight sides. The first basis vector gives
// the normal of those sides, and the cap centres provide the axes for the round ends.
template <bool castA, bool castB, bool withMargin>
static void _collision_segment_capsule(const Shape2DSW *p_a, const Matrix32 &p_transform_a, const Shape2DSW *p_b, const Matrix32 &p_transform_b, _CollectorCallback2D *p_collector, const Vector2 &p_motion_a, const Vector2 &p_motion_b, real_t p_margin_A, real_t p_margin_B) {
	const SegmentShape2DSW *segment_A = static_cast<const SegmentShape2DSW *>(p_a);
	const CapsuleShape2DSW *capsule_B = static_cast<const CapsuleShape2DSW *>(p_b);

	SeparatorAxisTest2D<SegmentShape2DSW, CapsuleShape2DSW, castA, castB, withMargin> separator(segment_A, p_transform_a, capsule_B, p_transform_b, p_collector, p_motion_a, p_motion_b, p_margin_A, p_margin_B);

	if (!separator.test_previous_axis())
		return;
	if (!separator.test_cast())
		return;
	if (!separator.test_axis(segment_A->get_xformed_normal(p_transform_a)))
		return;
	if (!separator.test_axis(p_transform_b.elements[0].normalized()))
		return;

	// The height is the distance between the two cap centres. The basis vector is not normalized,
	// so any scale in the transform carries over: with height 4 and a unit vector, the centres lie
	// 2 on either side of the origin.
	Vector2 cap_a = p_transform_b.get_origin() + p_transform_b.elements[1] * capsule_B->get_height() * 0.5;
	Vector2 cap_b = p_transform_b.get_origin() - p_transform_b.elements[1] * capsule_B->get_height() * 0.5;

	TEST_POINT(p_transform_a.xform(segment_A->get_a()), cap_a);
	TEST_POINT(p_transform_a.xform(segment_A->get_a()), cap_b);
	TEST_POINT(p_transform_a.xform(segment_A->get_b()), cap_a);
	TEST_POINT(p_transform_a.xform(segment_A->get_b()), cap_b);

	separator.generate_contacts();
}

// Tests one normal for each polygon edge. Only a margin makes the vertices round, so only then
// does each vertex need an axis to both ends of the segment.
template <bool castA, bool castB, bool withMargin>
static void _collision_segment_convex_polygon(const Shape2DSW *p_a, const Matrix32 &p_transform_a, const Shape2DSW *p_b, const Matrix32 &p_transform_b, _CollectorCallback2D *p_collector, const Vector2 &p_motion_a, const Vector2 &p_motion_b, real_t p_margin_A, real_t p_margin_B) {
	const SegmentShape2DSW *segment_A = static_cast<const SegmentShape2DSW *>(p_a);
	const ConvexPolygonShape2DSW *convex_B = static_cast<const ConvexPolygonShape2DSW *>(p_b);

	SeparatorAxisTest2D<SegmentShape2DSW, ConvexPolygonShape2DSW, castA, castB, withMargin> separator(segment_A, p_transform_a, convex_B, p_transform_b, p_collector, p_motion_a, p_motion_b, p_margin_A, p_margin_B);

	if (!separator.test_previous_axis())
		return;
	if (!separator.test_cast())
		return;
	if (!separator.test_axis(segment_A->get_xformed_normal(p_transform_a)))
		return;

	for (int i = 0; i < convex_B->get_point_count(); i++) {
		if (!separator.test_axis(convex_B->get_xformed_segment_normal(p_transform_b, i)))
			return;

		if (withMargin) {
			TEST_POINT(p_transform_a.xform(segment_A->get_a()), p_transform_b.xform(convex_B->get_point(i)));
			TEST_POINT(p_transform_a.xform(segment_A->get_b()), p_transform_b.xform(convex_B->get_point(i)));
		}
	}

	separator.generate_contacts();
}

/////////

template <bool castA, bool castB, bool withMargin>
static void _collision_circle_circle(const Shape2DSW *p_a, const Matrix32 &p_transform_a, const Shape2DSW *p_b, const Matrix32 &p_transform_b, _CollectorCallback2D *p_collector, const Vector2 &p_motion_a, const Vector2 &p_motion_b, real_t p_margin_A, real_t p_margin_B) {
	// Round shapes have no sides of their own, so the line between the centres is the only shape
	// axis. Circles with the same centre rely on the fallback axis in test_axis to still get a
	// direction.
	const CircleShape2DSW *circle_A = static_cast<const CircleShape2DSW *>(p_a);
	const CircleShape2DSW *circle_B = static_cast<const CircleShape2DSW *>(p_b);

	SeparatorAxisTest2D<CircleShape2DSW, CircleShape2DSW, castA, castB, withMargin> separator(circle_A, p_transform_a, circle_B, p_transform_b, p_collector, p_motion_a, p_motion_b, p_margin_A, p_margin_B);

	if (!separator.test_previous_axis())
		return;
	if (!separator.test_cast())
		return;

	TEST_POINT(p_transform_a.get_origin(), p_transform_b.get_origin());

	separator.generate_contacts();
}

// Tests the two sides of the rectangle and then the axis for a corner region. That last axis is
// needed without a margin too, because a circle near a corner can overlap on both sides' axes and
// still be clear.
template <bool castA, bool castB, bool withMargin>
static void _collision_circle_rectangle(const Shape2DSW *p_a, const Matrix32 &p_transform_a, const Shape2DSW *p_b, const Matrix32 &p_transform_b, _CollectorCallback2D *p_collector, const Vector2 &p_motion_a, const Vector2 &p_motion_b, real_t p_margin_A, real_t p_margin_B) {
	const CircleShape2DSW *circle_A = static_cast<const CircleShape2DSW *>(p_a);
	const RectangleShape2DSW *rectangle_B = static_cast<const RectangleShape2DSW *>(p_b);

	SeparatorAxisTest2D<CircleShape2DSW, RectangleShape2DSW, castA, castB, withMargin> separator(circle_A, p_transform_a, rectangle_B, p_transform_b, p_collector, p_motion_a, p_motion_b, p_margin_A, p_margin_B);

	if (!separator.test_previous_axis())
		return;
	if (!separator.test_cast())
		return;

	const Vector2 &sphere = p_transform_a.elements[2];
	const Vector2 *axis = &p_transform_b.elements[0];

	if (!separator.test_axis(axis[0].normalized()))
		return;
	if (!separator.test_axis(axis[1].normalized()))
		return;

	Matrix32 binv = p_transform_b.affine_inverse();
	if (!separator.test_axis(rectangle_B->get_circle_axis(p_transform_b, binv, sphere)))
		return;

	// As in the segment case, all motion is moved onto the circle's centre, so the rectangle and
	// its inverse can be reused: plus A's motion, minus B's.
	if (castA) {
		Vector2 sphereofs = sphere + p_motion_a;
		if (!separator.test_axis(rectangle_B->get_circle_axis(p_transform_b, binv, sphereofs)))
			return;
	}

	if (castB) {
		Vector2 sphereofs = sphere - p_motion_b;
		if (!separator.test_axis(rectangle_B->get_circle_axis(p_transform_b, binv, sphereofs)))
			return;
	}

	if (castA && castB) {
		Vector2 sphereofs = sphere - p_motion_b + p_motion_a;
		if (!separator.test_axis(rectangle_B->get_circle_axis(p_transform_b, binv, sphereofs)))
			return;
	}

	separator.generate_contacts();
}

// The side normal settles a circle beside the straight part, and the centre-to-centre axes settle
// one near a cap.
template <bool castA, bool castB, bool withMargin>
static void _collision_circle_capsule(const Shape2DSW *p_a, const Matrix32 &p_transform_a, const Shape2DSW *p_b, const Matrix32 &p_transform_b, _CollectorCallback2D *p_collector, const Vector2 &p_motion_a, const Vector2 &p_motion_b, real_t p_margin_A, real_t p_margin_B) {
	const CircleShape2DSW *circle_A = static_cast<const CircleShape2DSW *>(p_a);
	const CapsuleShape2DSW *capsule_B = static_cast<const CapsuleShape2DSW *>(p_b);

	SeparatorAxisTest2D<CircleShape2DSW, CapsuleShape2DSW, castA, castB, withMargin> separator(circle_A, p_transform_a, capsule_B, p_transform_b, p_collector, p_motion_a, p_motion_b, p_margin_A, p_margin_B);

	if (!separator.test_previous_axis())
		return;
	if (!separator.test_cast())
		return;

	// The capsule axis, then the centre against both cap centres.
	if (!separator.test_axis(p_transform_b.elements[0].normalized()))
		return;

	TEST_POINT(p_transform_a.get_origin(), (p_transform_b.get_origin() + p_transform_b.elements[1] * capsule_B->get_height() * 0.5));
	TEST_POINT(p_transform_a.get_origin(), (p_transform_b.get_origin() + p_transform_b.elements[1] * capsule_B->get_height() * -0.5));

	separator.generate_contacts();
}

// The vertex axes are tested whatever the margin, because the circle can be nearest to a corner. A
// polygon without points would leave only the hint and motion axes.
template <bool castA, bool castB, bool withMargin>
static void _collision_circle_convex_polygon(const Shape2DSW *p_a, const Matrix32 &p_transform_a, const Shape2DSW *p_b, const Matrix32 &p_transform_b, _CollectorCallback2D *p_collector, const Vector2 &p_motion_a, const Vector2 &p_motion_b, real_t p_margin_A, real_t p_margin_B) {
	const CircleShape2DSW *circle_A = static_cast<const CircleShape2DSW *>(p_a);
	const ConvexPolygonShape2DSW *convex_B = static_cast<const ConvexPolygonShape2DSW *>(p_b);

	SeparatorAxisTest2D<CircleShape2DSW, ConvexPolygonShape2DSW, castA, castB, withMargin> separator(circle_A, p_transform_a, convex_B, p_transform_b, p_collector, p_motion_a, p_motion_b, p_margin_A, p_margin_B);

	if (!separator.test_previous_axis())
		return;
	if (!separator.test_cast())
		return;

	// Each vertex against the centre, then the vertex's edge normal.
	for (int i = 0; i < convex_B->get_point_count(); i++) {
		TEST_POINT(p_transform_a.get_origin(), p_transform_b.xform(convex_B->get_point(i)));

		if (!separator.test_axis(convex_B->get_xformed_segment_normal(p_transform_b, i)))
			return;
	}

	separator.generate_contacts();
}

/////////

template <bool castA, bool castB, bool withMargin>
static void _collision_rectangle_rectangle(const Shape2DSW *p_a, const Matrix32 &p_transform_a, const Shape2DSW *p_b, const Matrix32 &p_transform_b, _CollectorCallback2D *p_collector, const Vector2 &p_motion_a, const Vector2 &p_motion_b, real_t p_margin_A, real_t p_margin_B) {
	// Without a margin, the side directions of both boxes are a complete set of axes, since
	// opposite sides share a normal. With a margin the corners are rounded and an axis between the
	// boxes' corners is needed as well.
	const RectangleShape2DSW *rectangle_A = static_cast<const RectangleShape2DSW *>(p_a);
	const RectangleShape2DSW *rectangle_B = static_cast<const RectangleShape2DSW *>(p_b);

	SeparatorAxisTest2D<RectangleShape2DSW, RectangleShape2DSW, castA, castB, withMargin> separator(rectangle_A, p_transform_a, rectangle_B, p_transform_b, p_collector, p_motion_a, p_motion_b, p_margin_A, p_margin_B);

	if (!separator.test_previous_axis())
		return;
	if (!separator.test_cast())
		return;

	// A's two axes, then B's.
	if (!separator.test_axis(p_transform_a.elements[0].normalized()))
		return;
	if (!separator.test_axis(p_transform_a.elements[1].normalized()))
		return;
	if (!separator.test_axis(p_transform_b.elements[0].normalized()))
		return;
	if (!separator.test_axis(p_transform_b.elements[1].normalized()))
		return;

	if (withMargin) {
		Matrix32 invA = p_transform_a.affine_inverse();
		Matrix32 invB = p_transform_b.affine_inverse();

		if (!separator.test_axis(rectangle_A->get_box_axis(p_transform_a, invA, rectangle_B, p_transform_b, invB)))
			return;

		if (castA || castB) {
			// Copies moved to the end of each motion. Their inverses have to be computed again,
			// because the inverse depends on the origin as well as on the basis.
			Matrix32 aofs = p_transform_a;
			aofs.elements[2] += p_motion_a;
			Matrix32 bofs = p_transform_b;
			bofs.elements[2] += p_motion_b;

			Matrix32 aofsinv = aofs.affine_inverse();
			Matrix32 bofsinv = bofs.affine_inverse();

			if (castA) {
				if (!separator.test_axis(rectangle_A->get_box_axis(aofs, aofsinv, rectangle_B, p_transform_b, invB)))
					return;
			}

			if (castB) {
				if (!separator.test_axis(rectangle_A->get_box_axis(p_transform_a, invA, rectangle_B, bofs, bofsinv)))
					return;
			}

			// Covers both boxes at the end of their motions; the two blocks above move only one of
			// them at a time.
			if (castA && castB) {
				if (!separator.test_axis(rectangle_A->get_box_axis(aofs, aofsinv, rectangle_B, bofs, bofsinv)))
					return;
			}
		}
	}

	separator.generate_contacts();
}

// Here the rectangle is A, so the signs are the reverse of the circle against rectangle case: a
// cap centre belongs to B, takes B's motion with a plus and A's with a minus.
template <bool castA, bool castB, bool withMargin>
static void _collision_rectangle_capsule(const Shape2DSW *p_a, const Matrix32 &p_transform_a, const Shape2DSW *p_b, const Matrix32 &p_transform_b, _CollectorCallback2D *p_collector, const Vector2 &p_motion_a, const Vector2 &p_motion_b, real_t p_margin_A, real_t p_margin_B) {
	const RectangleShape2DSW *rectangle_A = static_cast<const RectangleShape2DSW *>(p_a);
	const CapsuleShape2DSW *capsule_B = static_cast<const CapsuleShape2DSW *>(p_b);

	SeparatorAxisTest2D<RectangleShape2DSW, CapsuleShape2DSW, castA, castB, withMargin> separator(rectangle_A, p_transform_a, capsule_B, p_transform_b, p_collector, p_motion_a, p_motion_b, p_margin_A, p_margin_B);

	if (!separator.test_previous_axis())
		return;
	if (!separator.test_cast())
		return;

	if (!separator.test_axis(p_transform_a.elements[0].normalized()))
		return;
	if (!separator.test_axis(p_transform_a.elements[1].normalized()))
		return;
	if (!separator.test_axis(p_transform_b.elements[0].normalized()))
		return;

	// Always needed here, unlike in the polygon case below, because the caps are round even
	// without a margin.
	Matrix32 boxinv = p_transform_a.affine_inverse();

	for (int i = 0; i < 2; i++) {
		// Each cap centre against the box corner on its side.
		Vector2 capsule_endpoint = p_transform_b.get_origin() + p_transform_b.elements[1] * capsule_B->get_height() * (i == 0 ? 0.5 : -0.5);

		if (!separator.test_axis(rectangle_A->get_circle_axis(p_transform_a, boxinv, capsule_endpoint)))
			return;

		if (castA) {
			if (!separator.test_axis(rectangle_A->get_circle_axis(p_transform_a, boxinv, capsule_endpoint - p_motion_a)))
				return;
		}

		if (castB) {
			if (!separator.test_axis(rectangle_A->get_circle_axis(p_transform_a, boxinv, capsule_endpoint + p_motion_b)))
				return;
		}

		if (castA && castB) {
			if (!separator.test_axis(rectangle_A->get_circle_axis(p_transform_a, boxinv, capsule_endpoint - p_motion_a + p_motion_b)))
				return;
		}
	}

	separator.generate_contacts();
}

// Combines the two box directions with one normal for each polygon edge. The vertices are tested
// against the box corners only when there is a margin.
template <bool castA, bool castB, bool withMargin>
static void _collision_rectangle_convex_polygon(const Shape2DSW *p_a, const Matrix32 &p_transform_a, const Shape2DSW *p_b, const Matrix32 &p_transform_b, _CollectorCallback2D *p_collector, const Vector2 &p_motion_a, const Vector2 &p_motion_b, real_t p_margin_A, real_t p_margin_B) {
	const RectangleShape2DSW *rectangle_A = static_cast<const RectangleShape2DSW *>(p_a);
	const ConvexPolygonShape2DSW *convex_B = static_cast<const ConvexPolygonShape2DSW *>(p_b);

	SeparatorAxisTest2D<RectangleShape2DSW, ConvexPolygonShape2DSW, castA, castB, withMargin> separator(rectangle_A, p_transform_a, convex_B, p_transform_b, p_collector, p_motion_a, p_motion_b, p_margin_A, p_margin_B);

	if (!separator.test_previous_axis())
		return;
	if (!separator.test_cast())
		return;

	if (!separator.test_axis(p_transform_a.elements[0].normalized()))
		return;
	if (!separator.test_axis(p_transform_a.elements[1].normalized()))
		return;

	// The inverse is only used by the margin tests, so the other variants skip the cost of
	// computing it.
	Matrix32 boxinv;
	if (withMargin)
		boxinv = p_transform_a.affine_inverse();

	for (int i = 0; i < convex_B->get_point_count(); i++) {
		if (!separator.test_axis(convex_B->get_xformed_segment_normal(p_transform_b, i)))
			return;

		if (withMargin) {
			Vector2 p = p_transform_b.xform(convex_B->get_point(i));

			if (!separator.test_axis(rectangle_A->get_circle_axis(p_transform_a, boxinv, p)))
				return;

			if (castA) {
				if (!separator.test_axis(rectangle_A->get_circle_axis(p_transform_a, boxinv, p - p_motion_a)))
					return;
			}

			if (castB) {
				if (!separator.test_axis(rectangle_A->get_circle_axis(p_transform_a, boxinv, p + p_motion_b)))
					return;
			}

			if (castA && castB) {
				if (!separator.test_axis(rectangle_A->get_circle_axis(p_transform_a, boxinv, p + p_motion_b - p_motion_a)))
					return;
			}
		}
	}

	separator.generate_contacts();
}

/////////

template <bool castA, bool castB, bool withMargin>
static void _collision_capsule_capsule(const Shape2DSW *p_a, const Matrix32 &p_transform_a, const Shape2DSW *p_b, const Matrix32 &p_transform_b, _CollectorCallback2D *p_collector, const Vector2 &p_motion_a, const Vector2 &p_motion_b, real_t p_margin_A, real_t p_margin_B) {
	// Each capsule adds one side normal, and the four pairs of cap centres cover a cap against a
	// cap.
	const CapsuleShape2DSW *capsule_A = static_cast<const CapsuleShape2DSW *>(p_a);
	const CapsuleShape2DSW *capsule_B = static_cast<const CapsuleShape2DSW *>(p_b);

	SeparatorAxisTest2D<CapsuleShape2DSW, CapsuleShape2DSW, castA, castB, withMargin> separator(capsule_A, p_transform_a, capsule_B, p_transform_b, p_collector, p_motion_a, p_motion_b, p_margin_A, p_margin_B);

	if (!separator.test_previous_axis())
		return;
	if (!separator.test_cast())
		return;

	// B's axis, then A's, then every pair of cap centres.
	if (!separator.test_axis(p_transform_b.elements[0].normalized()))
		return;
	if (!separator.test_axis(p_transform_a.elements[0].normalized()))
		return;

	for (int i = 0; i < 2; i++) {
		Vector2 capsule_endpoint_A = p_transform_a.get_origin() + p_transform_a.elements[1] * capsule_A->get_height() * (i == 0 ? 0.5 : -0.5);

		for (int j = 0; j < 2; j++) {
			Vector2 capsule_endpoint_B = p_transform_b.get_origin() + p_transform_b.elements[1] * capsule_B->get_height() * (j == 0 ? 0.5 : -0.5);

			TEST_POINT(capsule_endpoint_A, capsule_endpoint_B);
		}
	}

	separator.generate_contacts();
}

// Every vertex is tested against both cap centres whatever the margin, because a polygon corner
// can be nearest to a cap.
template <bool castA, bool castB, bool withMargin>
static void _collision_capsule_convex_polygon(const Shape2DSW *p_a, const Matrix32 &p_transform_a, const Shape2DSW *p_b, const Matrix32 &p_transform_b, _CollectorCallback2D *p_collector, const Vector2 &p_motion_a, const Vector2 &p_motion_b, real_t p_margin_A, real_t p_margin_B) {
	const CapsuleShape2DSW *capsule_A = static_cast<const CapsuleShape2DSW *>(p_a);
	const ConvexPolygonShape2DSW *convex_B = static_cast<const ConvexPolygonShape2DSW *>(p_b);

	SeparatorAxisTest2D<CapsuleShape2DSW, ConvexPolygonShape2DSW, castA, castB, withMargin> separator(capsule_A, p_transform_a, convex_B, p_transform_b, p_collector, p_motion_a, p_motion_b, p_margin_A, p_margin_B);

	if (!separator.test_previous_axis())
		return;
	if (!separator.test_cast())
		return;

	if (!separator.test_axis(p_transform_a.elements[0].normalized()))
		return;

	for (int i = 0; i < convex_B->get_point_count(); i++) {
		Vector2 cpoint = p_transform_b.xform(convex_B->get_point(i));

		for (int j = 0; j < 2; j++) {
			// Does not depend on i, so the same two cap centres are computed again for each
			// vertex.
			Vector2 capsule_endpoint_A = p_transform_a.get_origin() + p_transform_a.elements[1] * capsule_A->get_height() * (j == 0 ? 0.5 : -0.5);

			TEST_POINT(capsule_endpoint_A, cpoint);
		}

		if (!separator.test_axis(convex_B->get_xformed_segment_normal(p_transform_b, i)))
			return;
	}

	separator.generate_contacts();
}

/////////

template <bool castA, bool castB, bool withMargin>
static void _collision_convex_polygon_convex_polygon(const Shape2DSW *p_a, const Matrix32 &p_transform_a, const Shape2DSW *p_b, const Matrix32 &p_transform_b, _CollectorCallback2D *p_collector, const Vector2 &p_motion_a, const Vector2 &p_motion_b, real_t p_margin_A, real_t p_margin_B) {
	// The edge normals of both polygons are sufficient for sharp corners. These loops grow with
	// the sum of the point counts.
	const ConvexPolygonShape2DSW *convex_A = static_cast<const ConvexPolygonShape2DSW *>(p_a);
	const ConvexPolygonShape2DSW *convex_B = static_cast<const ConvexPolygonShape2DSW *>(p_b);

	SeparatorAxisTest2D<ConvexPolygonShape2DSW, ConvexPolygonShape2DSW, castA, castB, withMargin> separator(convex_A, p_transform_a, convex_B, p_transform_b, p_collector, p_motion_a, p_motion_b, p_margin_A, p_margin_B);

	if (!separator.test_previous_axis())
		return;
	if (!separator.test_cast())
		return;

	for (int i = 0; i < convex_A->get_point_count(); i++) {
		if (!separator.test_axis(convex_A->get_xformed_segment_normal(p_transform_a, i)))
			return;
	}

	for (int i = 0; i < convex_B->get_point_count(); i++) {
		if (!separator.test_axis(convex_B->get_xformed_segment_normal(p_transform_b, i)))
			return;
	}

	// Rounded corners need an axis for each pair of vertices, so this part grows with the product
	// of the counts: two polygons of 8 points add 64 pairs, and more axes for each pair if a shape
	// moves. It runs last so that the cheaper normals can end the test first.
	if (withMargin) {
		for (int i = 0; i < convex_A->get_point_count(); i++) {
			for (int j = 0; j < convex_B->get_point_count(); j++) {
				TEST_POINT(p_transform_a.xform(convex_A->get_point(i)), p_transform_b.xform(convex_B->get_point(j)));
			}
		}
	}

	separator.generate_contacts();
}

////////

#define SAT_VARIANTS(m_func)                                                                          \
	{                                                                                                 \
		m_func<false, false, false>, m_func<true, false, false>, m_func<false, true, false>,          \
				m_func<true, true, false>, m_func<false, false, true>, m_func<true, false, true>, \
				m_func<false, true, true>, m_func<true, true, true>                               \
	}

// Returns true if the shapes overlap, taking motion and margins into account. Contacts go to
// p_result_callback with A's point first, or B's first when p_swap is set; a null callback just
// gets the answer. sep_axis may be null. If it is not, its value is used as the first axis to try
// and is updated by the test.
bool sat_2d_calculate_penetration(const Shape2DSW *p_shape_A, const Matrix32 &p_transform_A, const Vector2 &p_motion_A, const Shape2DSW *p_shape_B, const Matrix32 &p_transform_B, const Vector2 &p_motion_B, CollisionSolver2DSW::CallbackResult p_result_callback, void *p_userdata, bool p_swap, Vector2 *sep_axis, real_t p_margin_A, real_t p_margin_B) {
	Physics2DServer::ShapeType type_A = p_shape_A->get_type();

	// Lines, rays and concave shapes have no row in the table below. Rejecting them here also
	// keeps the type from being used as an index outside it.
	ERR_FAIL_COND_V(type_A==Physics2DServer::SHAPE_LINE, false);
	ERR_FAIL_COND_V(type_A==Physics2DServer::SHAPE_RAY, false);
	ERR_FAIL_COND_V(p_shape_A->is_concave(), false);

	Physics2DServer::ShapeType type_B = p_shape_B->get_type();

	ERR_FAIL_COND_V(type_B==Physics2DServer::SHAPE_LINE, false);
	ERR_FAIL_COND_V(type_B==Physics2DServer::SHAPE_RAY, false);
	ERR_FAIL_COND_V(p_shape_B->is_concave(), false);

	// Indexed by [A - segment][B - segment][variant]; the variant bits are
	// A moving (1), B moving (2), a margin (4).
	static const CollisionFunc collision_table[5][5][8] = {
		{ SAT_VARIANTS(_collision_segment_segment),
				SAT_VARIANTS(_collision_segment_circle),
				SAT_VARIANTS(_collision_segment_rectangle),
				SAT_VARIANTS(_collision_segment_capsule),
				SAT_VARIANTS(_collision_segment_convex_polygon) },
		{ { nullptr },
				SAT_VARIANTS(_collision_circle_circle),
				SAT_VARIANTS(_collision_circle_rectangle),
				SAT_VARIANTS(_collision_circle_capsule),
				SAT_VARIANTS(_collision_circle_convex_polygon) },
		{ { nullptr },
				{ nullptr },
				SAT_VARIANTS(_collision_rectangle_rectangle),
				SAT_VARIANTS(_collision_rectangle_capsule),
				SAT_VARIANTS(_collision_rectangle_convex_polygon) },
		{ { nullptr },
				{ nullptr },
				{ nullptr },
				SAT_VARIANTS(_collision_capsule_capsule),
				SAT_VARIANTS(_collision_capsule_convex_polygon) },
		{ { nullptr },
				{ nullptr },
				{ nullptr },
				{ nullptr },
				SAT_VARIANTS(_collision_convex_polygon_convex_polygon) },
	};

	// Lives on the stack for this call only; the pair function gets a pointer to it and fills in
	// the result.
	_CollectorCallback2D callback;
	callback.callback = p_result_callback;
	callback.swap = p_swap;
	callback.userdata = p_userdata;
	callback.collided = false;
	callback.sep_axis = sep_axis;

	// Pointers are used so that the exchange below moves only addresses, not shapes or transforms.
	const Shape2DSW *A = p_shape_A;
	const Shape2DSW *B = p_shape_B;
	const Matrix32 *transform_A = &p_transform_A;
	const Matrix32 *transform_B = &p_transform_B;
	const Vector2 *motion_A = &p_motion_A;
	const Vector2 *motion_B = &p_motion_B;
	real_t margin_A = p_margin_A, margin_B = p_margin_B;

	// Only pairs with the lower type first are in the table. For a rectangle A and a circle B,
	// everything that belongs to a shape changes sides together, and the flipped flag makes the
	// receiver still get the rectangle's point first when p_swap is false.
	if (type_A > type_B) {
		SWAP(A, B);
		SWAP(transform_A, transform_B);
		SWAP(type_A, type_B);
		SWAP(motion_A, motion_B);
		SWAP(margin_A, margin_B);
		callback.swap = !callback.swap;
	}

	// Worked out after the exchange, so that bit 1 refers to the shape now called A. A moving A
	// with a margin on either shape gives 1 + 4 = 5, which selects the <true, false, true>
	// version.
	int variant = 0;
	if (*motion_A != Vector2())
		variant |= 1;
	if (*motion_B != Vector2())
		variant |= 2;
	// One margin is enough to select the margin version; the other shape is then widened by zero.
	if (margin_A != 0 || margin_B != 0)
		variant |= 4;

	// Subtracting 2 moves the segment type to row 0, so the order of the rows and columns must
	// follow the order of the shape types.
	CollisionFunc collision_func = collision_table[type_A - 2][type_B - 2][variant];
	// The null entries are those with the higher type first, which the exchange above has already
	// ruled out.
	ERR_FAIL_COND_V(!collision_func, false);

	collision_func(A, *transform_A, B, *transform_B, &callback, *motion_A, *motion_B, margin_A, margin_B);

	return callback.collided;
}
