/*
 * Runs shape pairs through CollisionSolver2DSW::solve and compares the verdicts and contacts with
 * geometry worked out here. A RefShape carries both the data given to the server and the points
 * used by the reference, so one random draw feeds both sides. ref_penetration says whether a pair
 * should collide and how deep, ref_distance says whether a reported contact lies on its shape, and
 * Pairs collects the contacts. Random tests draw from a generator with a fixed seed, so adding or
 * removing a draw shifts the placements that follow it.
 */
#include "tests/physics2d/physics2d_test.h"

#include <cmath>

#include "servers/physics_2d/collision_solver_2d_sw.h"

// The narrow phase against a brute-force reference. Each convex shape is
// described independently as core points plus a radius (a circle is one
// point, a capsule two, polygons their vertices with radius 0); a swept
// shape adds its points moved by the motion, a margin adds to the radius.
// The reference penetration is the smallest overlap of the projections over
// thousands of directions (and every edge normal): positive when the shapes
// overlap by that depth, negative when they are apart by that distance.

namespace {

// The type and data go to the server; the core points, radius and polygon flag go to the
// reference. The builders below must keep both descriptions equal, or the tests compare two
// different shapes.
struct RefShape {
	Physics2DServer::ShapeType type;
	Variant data;
	std::vector<Vector2> core; // local points
	real_t radius = 0;
	bool polygon = false; // the core points are a polygon's vertices in order
};

RefShape ref_circle(real_t r) {
	RefShape s;
	s.type = Physics2DServer::SHAPE_CIRCLE;
	s.data = r;
	s.core = { Vector2() };
	s.radius = r;
	return s;
}

RefShape ref_rect(Vector2 he) {
	RefShape s;
	s.type = Physics2DServer::SHAPE_RECTANGLE;
	s.data = he;
	// The argument holds half extents: (2, 1) gives corners from (-2, -1) to (2, 1). The corners
	// run round the outline because ref_distance joins neighbours into edges.
	s.core = { Vector2(-he.x, -he.y), Vector2(he.x, -he.y), Vector2(he.x, he.y), Vector2(-he.x, he.y) };
	s.polygon = true;
	return s;
}

RefShape ref_capsule(real_t r, real_t h) {
	RefShape s;
	s.type = Physics2DServer::SHAPE_CAPSULE;
	s.data = Vector2(r, h);
	// The height is the distance between the two cap centres, so r = 1 and h = 4 put the centres
	// at y -2 and 2 and the ends at -3 and 3. A height of 0 gives two equal points, which amounts
	// to a circle.
	s.core = { Vector2(0, -h / 2), Vector2(0, h / 2) };
	s.radius = r;
	return s;
}

RefShape ref_segment(Vector2 a, Vector2 b) {
	RefShape s;
	s.type = Physics2DServer::SHAPE_SEGMENT;
	// The Rect2 just carries two points here: its size slot holds the end point b itself, not b -
	// a.
	s.data = Rect2(a, b);
	s.core = { a, b };
	return s;
}

// The points must form a convex outline listed in order, in either direction, since the inside
// check in ref_distance depends on both.
RefShape ref_convex(const Vector2Array &p_points) {
	RefShape s;
	s.type = Physics2DServer::SHAPE_CONVEX_POLYGON;
	s.data = p_points;
	for (int i = 0; i < p_points.size(); i++)
		s.core.push_back(p_points[i]);
	s.polygon = true;
	return s;
}

// The kind numbers follow the order of the names in kind_name, with 4 taken by the default branch;
// a new kind has to be added in both places.
RefShape random_shape(TestRng &rng, int p_kind) {
	switch (p_kind) {
		case 0: {
			// Sometimes a degenerate segment (both ends equal).
			Vector2 a(rng.range(-3, 3), rng.range(-3, 3));
			Vector2 b = rng.unit() < 0.1 ? a : Vector2(rng.range(-3, 3), rng.range(-3, 3));
			return ref_segment(a, b);
		}
		case 1:
			// Zero sizes are mixed in for circles, rectangles and capsules, so that shapes shrunk
			// to a point or a line reach the solver as well.
			return ref_circle(rng.unit() < 0.05 ? 0 : rng.range(0.3, 3));
		case 2:
			// A zero half height leaves four corners of which two pairs are equal;
			// add_edge_normals then skips the edges without length.
			return ref_rect(Vector2(rng.range(0.2, 3), rng.unit() < 0.05 ? 0 : rng.range(0.2, 3)));
		case 3:
			return ref_capsule(rng.range(0.3, 2), rng.unit() < 0.1 ? 0 : rng.range(0.2, 4));
		default: {
			int sides = rng.irange(3, 7);
			Vector2Array pts = regular_polygon(sides, rng.range(0.5, 3), rng.range(0, 6));
			// Stretch it (still convex) and wind it either way.
			Vector2Array out;
			// The factor stays positive, so it neither flattens the polygon nor mirrors it, and
			// the winding depends on the reverse flag alone.
			real_t sx = rng.range(0.5, 1.5);
			bool reverse = rng.unit() < 0.5;
			for (int i = 0; i < sides; i++) {
				Vector2 p = pts[reverse ? sides - 1 - i : i];
				out.push_back(Vector2(p.x * sx, p.y));
			}
			return ref_convex(out);
		}
	}
}

// Rotation and translation without scale: the reference uses local radii unchanged in world space,
// which a scaled transform would make wrong.
Matrix32 random_xform(TestRng &rng, real_t p_spread) {
	return Matrix32(rng.range(-Math_PI, Math_PI), Vector2(rng.range(-p_spread, p_spread), rng.range(-p_spread, p_spread)));
}

// With a motion the list holds the start points followed by their moved copies, so n points become
// 2n and their hull is the swept core. Without one, the count and order match the core list, which
// ref_distance needs to walk the edges.
void world_points(const RefShape &s, const Matrix32 &x, const Vector2 &motion, std::vector<Vector2> &r_pts) {
	r_pts.clear();
	for (const Vector2 &p : s.core)
		r_pts.push_back(x.xform(p));
	if (motion != Vector2()) {
		// The count is taken before the loop because push_back grows the vector; comparing with
		// size() would keep the loop running for ever.
		size_t n = r_pts.size();
		for (size_t i = 0; i < n; i++)
			r_pts.push_back(r_pts[i] + motion);
	}
}

// For polygons the axis of least overlap is normal to an edge. Pairs of points are used instead of
// outline edges because a swept list has no outline order. The surplus directions cannot spoil the
// result, as the overlap along a direction is at least the true penetration.
void add_edge_normals(const std::vector<Vector2> &pts, std::vector<Vector2> &dirs) {
	for (size_t i = 0; i < pts.size(); i++) {
		for (size_t j = i + 1; j < pts.size(); j++) {
			Vector2 e = pts[j] - pts[i];
			// Equal points give no direction. A zero vector would project both shapes to 0 and
			// yield an overlap of just ra + rb, which is 0 for two polygons and would hide a real
			// depth.
			if (e.length() > 1e-9) {
				dirs.push_back(e.tangent().normalized());
				// The direction along the pair is needed for shapes without width: segments from
				// (0, 0) to (1, 0) and from (3, 0) to (4, 0) are separated along their common
				// line, not across it.
				dirs.push_back(e.normalized());
			}
		}
	}
}

// Penetration (>0) or separation (<0) of the two (swept, grown) shapes.
double ref_penetration(const RefShape &A, const Matrix32 &xa, const Vector2 &ma, real_t margin_a, const RefShape &B, const Matrix32 &xb, const Vector2 &mb, real_t margin_b) {
	std::vector<Vector2> pa, pb;
	world_points(A, xa, ma, pa);
	world_points(B, xb, mb, pb);
	double ra = A.radius + margin_a;
	double rb = B.radius + margin_b;

	std::vector<Vector2> dirs;
	const int N = 2048;
	for (int i = 0; i < N; i++) {
		// Half a turn is enough, because n and -n give the same overlap: the smaller of the two
		// ways to push the shapes apart is taken below. The end angle is left out, since it would
		// repeat the first direction.
		double a = Math_PI * i / N;
		dirs.push_back(Vector2(cos(a), sin(a)));
	}
	add_edge_normals(pa, dirs);
	add_edge_normals(pb, dirs);
	// When corners or round ends face each other, the least axis joins a core point of one shape
	// to a core point of the other. For two circles this is the direction that makes the result
	// exact instead of sampled.
	for (const Vector2 &p : pa) {
		for (const Vector2 &q : pb) {
			if ((p - q).length() > 1e-9)
				dirs.push_back((p - q).normalized());
		}
	}

	double best = 1e30;
	for (const Vector2 &n : dirs) {
		double mina = 1e30, maxa = -1e30, minb = 1e30, maxb = -1e30;
		for (const Vector2 &p : pa) {
			double d = (double)n.x * p.x + (double)n.y * p.y;
			mina = MIN(mina, d);
			maxa = MAX(maxa, d);
		}
		for (const Vector2 &p : pb) {
			double d = (double)n.x * p.x + (double)n.y * p.y;
			minb = MIN(minb, d);
			maxb = MAX(maxb, d);
		}
		// The directions have unit length, so radius and margin widen the projection by the same
		// amount whichever way it is taken.
		mina -= ra;
		maxa += ra;
		minb -= rb;
		maxb += rb;
		// Two circles of radius 1 with centres 1.5 apart project to -1..1 and 0.5..2.5 on the line
		// through them. The ways out are 1 - 0.5 = 0.5 and 2.5 + 1 = 3.5, so the overlap is 0.5.
		// With a gap the smaller value turns negative.
		double ov = MIN(maxa - minb, maxb - mina);
		best = MIN(best, ov);
	}
	return best;
}

double dist_point_segment(const Vector2 &p, const Vector2 &a, const Vector2 &b) {
	Vector2 ab = b - a;
	double l2 = ab.length_squared();
	// The foot of the point on the segment is held between the ends: for p (3, 1) and a segment
	// from (0, 0) to (2, 0), t is 6 / 4 = 1.5, cut to 1, and the distance is measured to (2, 0).
	// Equal ends leave t at 0, which avoids a division by zero.
	double t = l2 > 0 ? CLAMP((p - a).dot(ab) / l2, 0.0, 1.0) : 0.0;
	return (p - (a + ab * t)).length();
}

// Distance from a world point to the (static) shape; 0 inside.
double ref_distance(const RefShape &s, const Matrix32 &x, const Vector2 &p_world) {
	std::vector<Vector2> pts;
	world_points(s, x, Vector2(), pts);
	double d;
	if (pts.size() == 1) {
		d = (p_world - pts[0]).length();
	} else if (!s.polygon) {
		d = dist_point_segment(p_world, pts[0], pts[1]);
	} else {
		// A point is inside when it lies on the same side of all edges, whichever way the polygon
		// is wound. A cross product of 0 counts for both sides, so a point on an edge does not
		// break the tally.
		int pos = 0, neg = 0;
		d = 1e30;
		for (size_t i = 0; i < pts.size(); i++) {
			const Vector2 &a = pts[i];
			const Vector2 &b = pts[(i + 1) % pts.size()];
			double c = (b - a).cross(p_world - a);
			if (c >= 0)
				pos++;
			if (c <= 0)
				neg++;
			d = MIN(d, dist_point_segment(p_world, a, b));
		}
		if (pos == (int)pts.size() || neg == (int)pts.size())
			d = 0;
	}
	// The distance to the core less the radius: 2.5 from the centre of a circle of radius 1 gives
	// 1.5, while 0.4 gives -0.6, which is raised to 0.
	return MAX(0.0, d - s.radius);
}

// The callback gets back the pointer handed to solve beside it. In a pair, first belongs to the
// shape passed first and second to the other one. The list grows with each call, so a separate
// solve needs a fresh Pairs.
struct Pairs {
	std::vector<std::pair<Vector2, Vector2>> list;
	static void cb(const Vector2 &a, const Vector2 &b, void *ud) { static_cast<Pairs *>(ud)->list.push_back({ a, b }); }
};

const char *kind_name(int k) {
	static const char *names[] = { "segment", "circle", "rectangle", "capsule", "convex" };
	return names[k];
}

} // namespace

// Every family in both orders, with and without motions and margins, over
// random placements: the overlap agrees with the reference; static contact
// pairs lie on their shapes and are as deep as the reference penetration.
TEST(Physics2DCollisionSolver, ConvexPairsAgreeWithReference) {
	TestRng rng(2024);
	const double tol = 2e-3;

	struct Variant_ {
		bool move_a, move_b, margin;
	};
	const Variant_ variants[] = {
		{ false, false, false }, { true, false, false }, { false, true, false }, { true, true, false }, { false, false, true }, { true, true, true }
	};

	for (int ka = 0; ka < 5; ka++) {
		for (int kb = 0; kb < 5; kb++) {
			int collided = 0, separated = 0;
			for (const Variant_ &v : variants) {
				for (int iter = 0; iter < 60; iter++) {
					RefShape A = random_shape(rng, ka);
					RefShape B = random_shape(rng, kb);
					Matrix32 xa = random_xform(rng, 3);
					Matrix32 xb = random_xform(rng, 3);
					// With equal origins two circles have no direction from centre to centre, a
					// case that random placement would hardly ever produce.
					if (iter % 10 == 0)
						xb.elements[2] = xa.elements[2]; // nested or concentric
					Vector2 ma = v.move_a ? Vector2(rng.range(-4, 4), rng.range(-4, 4)) : Vector2();
					Vector2 mb = v.move_b ? Vector2(rng.range(-4, 4), rng.range(-4, 4)) : Vector2();
					real_t mga = v.margin ? rng.range(0, 0.5) : 0;
					real_t mgb = v.margin ? rng.range(0, 0.5) : 0;

					double ref = ref_penetration(A, xa, ma, mga, B, xb, mb, mgb);

					RID sa = make_shape(A.type, A.data);
					RID sb = make_shape(B.type, B.data);
					Shape2DSW *a = ps()->get_shape(sa);
					Shape2DSW *b = ps()->get_shape(sb);

					Pairs pairs;
					bool res = CollisionSolver2DSW::solve(a, xa, ma, b, xb, mb, Pairs::cb, &pairs, nullptr, mga, mgb);
					// The verdict must not depend on whether contacts are wanted, so the same pair
					// is solved again without a callback.
					bool res_nocb = CollisionSolver2DSW::solve(a, xa, ma, b, xb, mb, nullptr, nullptr, nullptr, mga, mgb);
					EXPECT_EQ(res, res_nocb);

					std::string what = std::string(kind_name(ka)) + " vs " + kind_name(kb) + " ref " + std::to_string(ref) + " mA " + std::to_string(v.move_a) + " mB " + std::to_string(v.move_b) + " margin " + std::to_string(v.margin);
					// Results close to touching are left undecided, as the reference samples
					// directions and both sides round: a ref of 0.003 must collide, -0.003 must
					// not, and 0.001 is checked by neither branch.
					if (ref > tol) {
						collided++;
						EXPECT_TRUE(res) << what;
					} else if (ref < -tol) {
						separated++;
						EXPECT_FALSE(res) << what;
					}

					// Contacts are examined for shapes at rest because ref_distance knows nothing
					// of sweeps; a contact on a swept shape may lie well away from where the shape
					// starts.
					if (res && ma == Vector2() && mb == Vector2() && ref > tol) {
						ASSERT_FALSE(pairs.list.empty()) << what;
						EXPECT_LE(pairs.list.size(), 2u);
						double deepest = 0;
						for (auto &p : pairs.list) {
							// The solver works on the grown shapes, so a contact may stand off its
							// shape by the margin. Points inside count as distance 0, so this
							// limits how far out a contact lies, not how deep.
							EXPECT_LE(ref_distance(A, xa, p.first), mga + tol) << what;
							EXPECT_LE(ref_distance(B, xb, p.second), mgb + tol) << what;
							deepest = MAX(deepest, (double)(p.second - p.first).length());
						}
						// The deepest contact is compared from below, with a slack of one percent
						// of the depth but at least 0.01: a ref of 0.5 asks for 0.49, and a ref of
						// 3 asks for 2.97.
						EXPECT_GE(deepest, ref - 1e-2 * MAX(1.0, ref)) << what;
					}

					ps()->free(sa);
					ps()->free(sb);
				}
			}
			// The placements cover both outcomes for every family.
			EXPECT_GT(collided, 20) << kind_name(ka) << " vs " << kind_name(kb);
			EXPECT_GT(separated, 20) << kind_name(ka) << " vs " << kind_name(kb);
		}
	}
}

// The separating-axis hint: a separated pair stores its axis, which alone
// then rejects the pair; a colliding pair resets it.
TEST(Physics2DCollisionSolver, SeparatingAxisHint) {
	RID a = make_shape(Physics2DServer::SHAPE_RECTANGLE, Vector2(1, 1));
	RID b = make_shape(Physics2DServer::SHAPE_CIRCLE, 1.0);
	Vector2 hint;
	// The square ends at x = 1 and the circle spans 4 to 6, so the x axis separates them. Either
	// sign of that axis will do, hence the absolute value below.
	EXPECT_FALSE(CollisionSolver2DSW::solve(ps()->get_shape(a), Matrix32(), Vector2(), ps()->get_shape(b), Matrix32(0, Vector2(5, 0)), Vector2(), nullptr, nullptr, &hint));
	EXPECT_NE(hint, Vector2());
	EXPECT_NEAR(Math::abs(hint.x), 1, 1e-5);

	// The hint left by the first call goes into this one. At x = 1.5 the circle starts at 0.5 and
	// overlaps the square by 0.5, so the stored axis no longer separates and has to come back
	// cleared.
	Pairs p;
	EXPECT_TRUE(CollisionSolver2DSW::solve(ps()->get_shape(a), Matrix32(), Vector2(), ps()->get_shape(b), Matrix32(0, Vector2(1.5, 0)), Vector2(), Pairs::cb, &p, &hint));
	EXPECT_EQ(hint, Vector2());
	ps()->free(a);
	ps()->free(b);
}

// One row holds two shapes with their transforms and the verdict expected in both argument orders;
// pairs is the exact number of contacts, checked unless it is negative.
struct EdgeCase {
	const char *name;
	Physics2DServer::ShapeType ta;
	Variant da;
	Matrix32 xa;
	Physics2DServer::ShapeType tb;
	Variant db;
	Matrix32 xb;
	bool collides;
	int pairs; // -1: any
};

// The rays point along +y from y = -4: length 5 puts the tip at 1, past the rectangle's top at -1,
// while length 2 stops at -2. The circle at y = -1.1 reaches down to -0.1 and so misses the solid
// half below 0.
TEST(Physics2DCollisionSolver, EdgeCases) {
	Array line;
	line.push_back(Vector2(0, -1));
	line.push_back(0.0); // solid below y = 0 in screen terms: -y . p < 0 means y > 0
	// Concave data is a flat list read two points at a time, so these two make one segment.
	Vector2Array concave;
	concave.push_back(Vector2(-10, 0));
	concave.push_back(Vector2(10, 0));

	// Touching counts as a collision, a gap of 0.0001 does not. The flat rectangle has its lower
	// edge at -1.9 + 1 = -0.9, 0.1 into the top at -1, and rests on two points. Tilted by 0.5 it
	// reaches down cos 0.5 + sin 0.5, about 1.36, so from -2.2 a single corner dips in at about
	// -0.84.
	const EdgeCase cases[] = {
		{ "rectangles touching along an edge", Physics2DServer::SHAPE_RECTANGLE, Vector2(1, 1), Matrix32(), Physics2DServer::SHAPE_RECTANGLE, Vector2(1, 1), Matrix32(0, Vector2(2, 0)), true, -1 },
		{ "rectangles with a gap", Physics2DServer::SHAPE_RECTANGLE, Vector2(1, 1), Matrix32(), Physics2DServer::SHAPE_RECTANGLE, Vector2(1, 1), Matrix32(0, Vector2(2.0001, 0)), false, 0 },
		{ "flat rectangle on a rectangle", Physics2DServer::SHAPE_RECTANGLE, Vector2(1, 1), Matrix32(0, Vector2(0.3, -1.9)), Physics2DServer::SHAPE_RECTANGLE, Vector2(3, 1), Matrix32(), true, 2 },
		{ "tilted rectangle on a rectangle", Physics2DServer::SHAPE_RECTANGLE, Vector2(1, 1), Matrix32(0.5, Vector2(0.3, -2.2)), Physics2DServer::SHAPE_RECTANGLE, Vector2(3, 1), Matrix32(), true, 1 },
		{ "coincident circle centres", Physics2DServer::SHAPE_CIRCLE, 1.0, Matrix32(), Physics2DServer::SHAPE_CIRCLE, 2.0, Matrix32(), true, 1 },
		{ "circle resting on a line", Physics2DServer::SHAPE_CIRCLE, 1.0, Matrix32(0, Vector2(0, 0.9)), Physics2DServer::SHAPE_LINE, line, Matrix32(), true, 1 },
		{ "circle above a line", Physics2DServer::SHAPE_CIRCLE, 1.0, Matrix32(0, Vector2(0, -1.1)), Physics2DServer::SHAPE_LINE, line, Matrix32(), false, 0 },
		{ "line and line", Physics2DServer::SHAPE_LINE, line, Matrix32(), Physics2DServer::SHAPE_LINE, line, Matrix32(), false, 0 },
		{ "line and ray", Physics2DServer::SHAPE_LINE, line, Matrix32(), Physics2DServer::SHAPE_RAY, 5.0, Matrix32(), false, 0 },
		{ "ray and ray", Physics2DServer::SHAPE_RAY, 5.0, Matrix32(), Physics2DServer::SHAPE_RAY, 5.0, Matrix32(), false, 0 },
		{ "ray into a rectangle", Physics2DServer::SHAPE_RAY, 5.0, Matrix32(0, Vector2(0, -4)), Physics2DServer::SHAPE_RECTANGLE, Vector2(1, 1), Matrix32(), true, 1 },
		{ "ray short of a rectangle", Physics2DServer::SHAPE_RAY, 2.0, Matrix32(0, Vector2(0, -4)), Physics2DServer::SHAPE_RECTANGLE, Vector2(1, 1), Matrix32(), false, 0 },
		{ "concave and concave", Physics2DServer::SHAPE_CONCAVE_POLYGON, concave, Matrix32(), Physics2DServer::SHAPE_CONCAVE_POLYGON, concave, Matrix32(), false, 0 },
		{ "circle on a concave segment", Physics2DServer::SHAPE_CIRCLE, 1.0, Matrix32(0, Vector2(3, 0.5)), Physics2DServer::SHAPE_CONCAVE_POLYGON, concave, Matrix32(), true, -1 },
		{ "zero circle inside a rectangle", Physics2DServer::SHAPE_CIRCLE, 0.0, Matrix32(0, Vector2(0.2, 0.1)), Physics2DServer::SHAPE_RECTANGLE, Vector2(1, 1), Matrix32(), true, -1 },
	};

	for (const EdgeCase &c : cases) {
		SCOPED_TRACE(c.name);
		RID a = make_shape(c.ta, c.da);
		RID b = make_shape(c.tb, c.db);
		// The second round swaps the shapes together with their transforms: verdict and contact
		// count must stay the same while the two points of a pair change places.
		for (int order = 0; order < 2; order++) {
			Pairs p;
			bool res = order == 0 ? CollisionSolver2DSW::solve(ps()->get_shape(a), c.xa, Vector2(), ps()->get_shape(b), c.xb, Vector2(), Pairs::cb, &p) : CollisionSolver2DSW::solve(ps()->get_shape(b), c.xb, Vector2(), ps()->get_shape(a), c.xa, Vector2(), Pairs::cb, &p);
			EXPECT_EQ(res, c.collides) << "order " << order;
			if (c.pairs >= 0)
				EXPECT_EQ((int)p.list.size(), c.pairs) << "order " << order;
			if (c.tb == Physics2DServer::SHAPE_LINE && res) {
				// The line's point lies on the line, whichever shape came first.
				Vector2 on_line = order == 0 ? p.list[0].second : p.list[0].first;
				EXPECT_NEAR(on_line.y, 0, 1e-5);
			}
		}
		ps()->free(a);
		ps()->free(b);
	}
}

// Random placements against lines, rays and concave polygons.
TEST(Physics2DCollisionSolver, LinesRaysAndConcaveAgreeWithReference) {
	TestRng rng(99);
	for (int kb = 0; kb < 5; kb++) {
		int hits = 0;
		for (int iter = 0; iter < 200; iter++) {
			RefShape B = random_shape(rng, kb);
			Matrix32 xb = random_xform(rng, 4);
			RID sb = make_shape(B.type, B.data);
			std::vector<Vector2> pb;
			world_points(B, xb, Vector2(), pb);

			// A line: solid where n . p < d.
			Vector2 n(rng.range(-1, 1), rng.range(-1, 1));
			n.normalize();
			real_t d = rng.range(-3, 3);
			Array ld;
			ld.push_back(n);
			ld.push_back(d);
			RID line = make_shape(Physics2DServer::SHAPE_LINE, ld);
			// The least value of n . p over the shape is found at a core point, less the radius.
			// With n (0, 1) and d = 1, a circle of radius 1 centred at y = 1.5 has its lowest
			// value at 0.5, below d, and must hit.
			double lowest = 1e30;
			for (const Vector2 &p : pb)
				lowest = MIN(lowest, (double)n.dot(p) - B.radius);
			Pairs lp;
			bool lres = CollisionSolver2DSW::solve(ps()->get_shape(line), Matrix32(), Vector2(), ps()->get_shape(sb), xb, Vector2(), Pairs::cb, &lp);
			if (lowest < d - 1e-3) {
				EXPECT_TRUE(lres) << kind_name(kb);
				for (auto &pr : lp.list) {
					EXPECT_NEAR(n.dot(pr.first), d, 1e-3);
					EXPECT_LE(ref_distance(B, xb, pr.second), 1e-3);
				}
			} else if (lowest > d + 1e-3) {
				EXPECT_FALSE(lres) << kind_name(kb);
			}
			ps()->free(line);

			// A ray from outside the shape.
			Matrix32 xr = random_xform(rng, 6);
			real_t len = rng.range(0.5, 8);
			// Starts inside the shape are left out, since the sampling below would count them as
			// hits at its first step.
			if (ref_distance(B, xb, xr.get_origin()) > 1e-3) {
				RID ray = make_shape(Physics2DServer::SHAPE_RAY, len);
				bool ref_hit = false;
				// A ray runs along the y axis of its transform, which has unit length here, so the
				// product spans exactly the ray's length.
				Vector2 dir = xr.elements[1] * len;
				// A sample inside the shape proves a hit, but the lack of one does not prove a
				// miss: at length 8 the samples are 0.002 apart and may step over a corner. A hit
				// reported by the solver alone is therefore not an error.
				for (int k = 0; k <= 4000; k++) {
					if (ref_distance(B, xb, xr.get_origin() + dir * (k / 4000.0)) == 0) {
						ref_hit = true;
						break;
					}
				}
				Pairs rp;
				bool rres = CollisionSolver2DSW::solve(ps()->get_shape(ray), xr, Vector2(), ps()->get_shape(sb), xb, Vector2(), Pairs::cb, &rp);
				if (B.type != Physics2DServer::SHAPE_SEGMENT) {
					// Segments are crossed only exactly; sampling cannot land on them.
					if (ref_hit) {
						hits++;
						EXPECT_TRUE(rres) << kind_name(kb);
					}
				}
				if (rres) {
					ASSERT_EQ(rp.list.size(), 1u);
					EXPECT_LE(ref_distance(B, xb, rp.list[0].second), 1e-3);
				}
				ps()->free(ray);
			}

			// Against the shape's segments as a concave polygon.
			if (kb != 0) {
				Vector2Array segs;
				std::vector<RefShape> seg_refs;
				// Three or more points make a closed outline with as many segments as points. A
				// capsule's two points would give the same segment twice without the break, and a
				// circle's one point gives a segment with equal ends. The radius plays no part
				// here.
				for (size_t i = 0; i < pb.size(); i++) {
					Vector2 p = pb[i], q = pb[(i + 1) % pb.size()];
					if (pb.size() < 3 && i > 0)
						break;
					segs.push_back(p);
					segs.push_back(q);
					seg_refs.push_back(ref_segment(p, q));
				}
				RefShape A = random_shape(rng, rng.irange(1, 4));
				Matrix32 xa = random_xform(rng, 4);
				RID sa = make_shape(A.type, A.data);
				RID cc = make_shape(Physics2DServer::SHAPE_CONCAVE_POLYGON, segs);
				double best = -1e30;
				// The polygon is hit as soon as one of its segments is, so the largest penetration
				// decides: -0.5 and 0.2 give 0.2, a hit. A shape lying inside the outline without
				// touching it is a miss.
				for (const RefShape &sr : seg_refs)
					best = MAX(best, ref_penetration(A, xa, Vector2(), 0, sr, Matrix32(), Vector2(), 0));
				bool cres = CollisionSolver2DSW::solve(ps()->get_shape(sa), xa, Vector2(), ps()->get_shape(cc), Matrix32(), Vector2(), nullptr, nullptr);
				if (best > 2e-3)
					EXPECT_TRUE(cres);
				else if (best < -2e-3)
					EXPECT_FALSE(cres);
				ps()->free(sa);
				ps()->free(cc);
			}
			ps()->free(sb);
		}
		// Ray hits on segments are not counted above, so the segment kind could not meet this
		// minimum.
		if (kb != 0)
			EXPECT_GT(hits, 5) << kind_name(kb);
	}
}

// A fast shape cast against a concave polygon meets only the segments
// whose boxes overlap the shape where it starts.
TEST(Physics2DCollisionSolver, ConcaveCastUsesTheStartBox) {
	Vector2Array segs;
	segs.push_back(Vector2(-10, 0));
	segs.push_back(Vector2(10, 0));
	RID cc = make_shape(Physics2DServer::SHAPE_CONCAVE_POLYGON, segs);
	RID c = make_shape(Physics2DServer::SHAPE_CIRCLE, 1.0);
	// From y = -5 the circle's box spans -6 to -4 and misses the segment at y = 0, although the
	// motion carries the circle through it to y = 5. From -0.5 the box spans -1.5 to 0.5, and the
	// segment is tested.
	EXPECT_FALSE(CollisionSolver2DSW::solve(ps()->get_shape(c), Matrix32(0, Vector2(0, -5)), Vector2(0, 10), ps()->get_shape(cc), Matrix32(), Vector2(), nullptr, nullptr));
	EXPECT_TRUE(CollisionSolver2DSW::solve(ps()->get_shape(c), Matrix32(0, Vector2(0, -0.5)), Vector2(0, 10), ps()->get_shape(cc), Matrix32(), Vector2(), nullptr, nullptr));
	ps()->free(cc);
	ps()->free(c);
}
