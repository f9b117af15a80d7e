/*
 * Checks when an area reports bodies and other areas entering and leaving it, and when it has to
 * stay silent. Each test builds a space with an area in it, gives the area a MonitorLog as
 * receiver and drives the server with tick(). The server calls the log's bound methods by name,
 * and the log stores each call with the tick it came in. The tests then count the stored calls by
 * handle and status, after enough ticks for pending reports to come out.
 */
#include "tests/physics2d/physics2d_test.h"

#include "core/object_type_db.h"

namespace {

// Records the monitor calls it receives.
class MonitorLog : public Object {
	OBJ_TYPE(MonitorLog, Object);

protected:
	static void _bind_methods() {
		// The bound names have to match the strings given to the area's callback setters, since
		// the methods are looked up by name.
		ObjectTypeDB::bind_method(_MD("on_body", "status", "rid", "instance_id", "body_shape", "area_shape"), &MonitorLog::on_body);
		ObjectTypeDB::bind_method(_MD("on_area", "status", "rid", "instance_id", "area_shape", "self_shape"), &MonitorLog::on_area);
	}

public:
	struct Call {
		int status;
		RID rid;
		int instance_id;
		int body_shape;
		int area_shape;
		int frame;
	};
	std::vector<Call> bodies, areas;
	// Ticks finished so far, advanced by tick(). A call made during a flush is stamped with the
	// value from before that tick's step.
	int frame = 0;

	void on_body(int p_status, RID p_rid, int p_id, int p_body_shape, int p_area_shape) {
		bodies.push_back({ p_status, p_rid, p_id, p_body_shape, p_area_shape, frame });
	}
	void on_area(int p_status, RID p_rid, int p_id, int p_area_shape, int p_self_shape) {
		// The other area's shape goes into body_shape and the monitoring area's own into
		// area_shape, so both lists can share one Call layout.
		areas.push_back({ p_status, p_rid, p_id, p_area_shape, p_self_shape, frame });
	}

	int count(const std::vector<Call> &p_list, RID p_rid, int p_status) const {
		int n = 0;
		// Shape indices are not compared, so a body that enters with two shapes counts as 2.
		for (const Call &c : p_list)
			n += (c.rid == p_rid && c.status == p_status);
		return n;
	}
};

void ensure_registered() {
	// Every test calls this first; the static flag keeps the registration to one per process,
	// whichever tests run and in whatever order.
	static bool done = false;
	if (!done) {
		ObjectTypeDB::register_type<MonitorLog>();
		done = true;
	}
}

// One physics tick as the frame loop runs it.
void tick(MonitorLog *p_log) {
	// The flush comes before the step, so an overlap found by this step is reported in the next
	// tick. That is why the tests tick at least once more before they read the log.
	ps()->sync();
	ps()->flush_queries();
	ps()->end_sync();
	ps()->step(1.0 / 60.0);
	if (p_log)
		p_log->frame++;
}

} // namespace

// Kinematic bodies moved each step through an area: each (body shape, area
// shape) key reports one entry and one exit, at the steps they happen.
TEST(Physics2DAreaMonitoring, MovingKinematicBodiesEnterAndExitOnce) {
	ensure_registered();
	ErrorCapture ec;
	MonitorLog *log = memnew(MonitorLog);
	// Frees in reverse order of adding: bodies and area first, then the shapes they use, then the
	// space.
	RidGuard g;
	RID space = g.add(ps()->space_create());
	ps()->space_set_active(space, true);

	RID box = g.add(make_shape(Physics2DServer::SHAPE_RECTANGLE, Vector2(50, 50)));
	RID ball = g.add(make_shape(Physics2DServer::SHAPE_CIRCLE, 5.0));

	RID area = g.add(ps()->area_create());
	ps()->area_add_shape(area, box);
	ps()->area_set_transform(area, Matrix32(0, Vector2(200, 200)));
	ps()->area_set_monitor_callback(area, log, "on_body");
	ps()->area_set_space(area, space);

	const int B = 4;
	RID bodies[B];
	Vector2 pos[B], vel[B];
	for (int i = 0; i < B; i++) {
		bodies[i] = g.add(ps()->body_create(Physics2DServer::BODY_MODE_KINEMATIC));
		ps()->body_add_shape(bodies[i], ball);
		if (i == 0)
			ps()->body_add_shape(bodies[i], ball, Matrix32(0, Vector2(0, 30))); // a second shape
		ps()->body_attach_object_instance_ID(bodies[i], 1000 + i);
		// The lanes at y = 160, 180, 200 and 220, and the second shape of body 0 at 190, all lie
		// within the area's 150 to 250, so each ball meets its straight left and right edges.
		pos[i] = Vector2(0, 160 + 20 * i);
		vel[i] = Vector2(2 + i, 0);
		ps()->body_set_state(bodies[i], Physics2DServer::BODY_STATE_TRANSFORM, Matrix32(0, pos[i]));
		ps()->body_set_space(bodies[i], space);
	}

	for (int f = 0; f < 260; f++) {
		for (int i = 0; i < B; i++) {
			pos[i] += vel[i];
			ps()->body_set_state(bodies[i], Physics2DServer::BODY_STATE_TRANSFORM, Matrix32(0, pos[i]));
		}
		tick(log);
	}
	// No body moves any more; these ticks flush whatever the last steps found.
	tick(log);
	tick(log);

	for (int i = 0; i < B; i++) {
		SCOPED_TRACE(i);
		// Reports are per shape pair: body 0 carries two balls and expects two entries and two
		// exits.
		int keys = i == 0 ? 2 : 1;
		EXPECT_EQ(log->count(log->bodies, bodies[i], Physics2DServer::AREA_BODY_ADDED), keys);
		EXPECT_EQ(log->count(log->bodies, bodies[i], Physics2DServer::AREA_BODY_REMOVED), keys);
		int added = -1, removed = -1;
		for (const MonitorLog::Call &c : log->bodies) {
			if (c.rid != bodies[i] || c.body_shape != 0)
				continue;
			EXPECT_EQ(c.instance_id, 1000 + i);
			EXPECT_EQ(c.area_shape, 0);
			if (c.status == Physics2DServer::AREA_BODY_ADDED)
				added = c.frame;
			else
				removed = c.frame;
		}
		// Reported at the flush after the step that found it, within a couple
		// of steps of the shape's edge crossing the area's.
		real_t speed = vel[i].x;
		// The area spans x = 150 to 250 and the ball's radius is 5, so contact lasts from x = 145
		// to 255. Body 0 at speed 2 gives frames 73 and 128, body 3 at speed 5 gives 29 and 51.
		int enter_frame = (int)Math::ceil((150 - 5) / speed);
		int exit_frame = (int)Math::ceil((250 + 5) / speed);
		EXPECT_NEAR(added, enter_frame, 3);
		EXPECT_NEAR(removed, exit_frame, 3);
	}
	EXPECT_EQ(ec.count(), 0u) << ec.last();
	memdelete(log);
}

TEST(Physics2DAreaMonitoring, ReportsAfterRemovalAndNoneForBriefVisits) {
	ensure_registered();
	MonitorLog *log = memnew(MonitorLog);
	RidGuard g;
	RID space = g.add(ps()->space_create());
	ps()->space_set_active(space, true);
	RID box = g.add(make_shape(Physics2DServer::SHAPE_RECTANGLE, Vector2(50, 50)));
	RID ball = g.add(make_shape(Physics2DServer::SHAPE_CIRCLE, 5.0));

	RID area = g.add(ps()->area_create());
	ps()->area_add_shape(area, box);
	ps()->area_set_monitor_callback(area, log, "on_body");
	ps()->area_set_space(area, space);

	// Not added to g, because the test frees this body itself further down.
	RID body = ps()->body_create(Physics2DServer::BODY_MODE_KINEMATIC);
	ps()->body_add_shape(body, ball);
	ps()->body_set_state(body, Physics2DServer::BODY_STATE_TRANSFORM, Matrix32(0, Vector2(10, 10)));
	ps()->body_set_space(body, space);
	tick(log);
	tick(log);
	// The entry is due in the second tick; the third shows that staying inside does not report it
	// again.
	tick(log);
	EXPECT_EQ(log->count(log->bodies, body, Physics2DServer::AREA_BODY_ADDED), 1);

	// Freed inside: the exit is reported at the next flush.
	ps()->free(body);
	tick(log);
	EXPECT_EQ(log->count(log->bodies, body, Physics2DServer::AREA_BODY_REMOVED), 1);

	// Found inside by a step, then taken out of the space before the report:
	// nothing at all is reported.
	size_t before = log->bodies.size();
	RID brief = g.add(ps()->body_create(Physics2DServer::BODY_MODE_KINEMATIC));
	ps()->body_add_shape(brief, ball);
	ps()->body_set_state(brief, Physics2DServer::BODY_STATE_TRANSFORM, Matrix32(0, Vector2(-10, 10)));
	ps()->body_set_space(brief, space);
	// Stepping without tick() finds the overlap but runs no flush, so the entry is still pending
	// when the body leaves the space.
	ps()->step(1.0 / 60);
	ps()->step(1.0 / 60);
	ps()->body_set_space(brief, RID());
	tick(log);
	tick(log);
	EXPECT_EQ(log->bodies.size(), before);

	// A static body never pairs with an area that is not monitorable.
	RID wall = g.add(ps()->body_create(Physics2DServer::BODY_MODE_STATIC));
	ps()->body_add_shape(wall, box);
	ps()->body_set_space(wall, space);
	// The log alone could not tell a pair that was never made from one that was not reported, so
	// the space's pair count is compared too.
	int pairs_before = ps()->get_space(space)->get_collision_pairs();
	tick(log);
	EXPECT_EQ(ps()->get_space(space)->get_collision_pairs(), pairs_before);
	EXPECT_EQ(log->bodies.size(), before);

	// A receiver that is gone is dropped without a call.
	RID again = g.add(ps()->body_create(Physics2DServer::BODY_MODE_KINEMATIC));
	ps()->body_add_shape(again, ball);
	ps()->body_set_state(again, Physics2DServer::BODY_STATE_TRANSFORM, Matrix32(0, Vector2(5, 5)));
	ps()->body_set_space(again, space);
	tick(log);
	tick(log);
	memdelete(log);
	// The log is deleted, so tick() gets null and leaves its frame counter alone.
	tick(nullptr);
	tick(nullptr);
}

TEST(Physics2DAreaMonitoring, AreasMonitorMonitorableAreas) {
	ensure_registered();
	MonitorLog *log = memnew(MonitorLog);
	RidGuard g;
	RID space = g.add(ps()->space_create());
	ps()->space_set_active(space, true);
	RID box = g.add(make_shape(Physics2DServer::SHAPE_RECTANGLE, Vector2(20, 20)));

	RID watcher = g.add(ps()->area_create());
	ps()->area_add_shape(watcher, box);
	ps()->area_set_area_monitor_callback(watcher, log, "on_area");
	ps()->area_set_space(watcher, space);

	RID seen = g.add(ps()->area_create());
	ps()->area_add_shape(seen, box);
	ps()->area_set_monitorable(seen, true);
	ps()->area_set_transform(seen, Matrix32(0, Vector2(-100, 0)));
	ps()->area_set_space(seen, space);

	RID hidden = g.add(ps()->area_create());
	ps()->area_add_shape(hidden, box);
	// Never made monitorable, but otherwise moved exactly like seen, so only that setting can
	// explain a different result.
	ps()->area_set_transform(hidden, Matrix32(0, Vector2(-100, 0)));
	ps()->area_set_space(hidden, space);

	for (int f = 0; f < 100; f++) {
		// Two half-widths of 20 overlap while x is between -40 and 40. From -100 in steps of 2.5
		// that begins just after f = 24 and ends at f = 56; the last x is 147.5, well clear.
		Matrix32 x(0, Vector2(-100 + f * 2.5, 0));
		ps()->area_set_transform(seen, x);
		ps()->area_set_transform(hidden, x);
		tick(log);
	}
	tick(log);
	EXPECT_EQ(log->count(log->areas, seen, Physics2DServer::AREA_BODY_ADDED), 1);
	EXPECT_EQ(log->count(log->areas, seen, Physics2DServer::AREA_BODY_REMOVED), 1);
	EXPECT_EQ(log->count(log->areas, hidden, Physics2DServer::AREA_BODY_ADDED), 0);
	EXPECT_TRUE(log->bodies.empty());
	memdelete(log);
}

// Freeing a space takes its objects out first; they live on without one.
TEST(Physics2DAreaMonitoring, FreeingASpaceDetachesItsObjects) {
	ensure_registered();
	ErrorCapture ec;
	MonitorLog *log = memnew(MonitorLog);
	RidGuard g;
	// Kept out of g, because freeing it mid-test is what is being tested.
	RID space = ps()->space_create();
	ps()->space_set_active(space, true);
	RID box = g.add(make_shape(Physics2DServer::SHAPE_RECTANGLE, Vector2(20, 20)));
	RID area = g.add(ps()->area_create());
	ps()->area_add_shape(area, box);
	ps()->area_set_monitor_callback(area, log, "on_body");
	ps()->area_set_space(area, space);
	RID body = g.add(ps()->body_create(Physics2DServer::BODY_MODE_KINEMATIC));
	ps()->body_add_shape(body, box);
	ps()->body_set_space(body, space);
	// Two ticks let the overlap be found and flushed, so the space is freed while the body is
	// inside the area.
	tick(log);
	tick(log);

	ps()->free(space);
	EXPECT_FALSE(ps()->body_get_space(body).is_valid());
	EXPECT_FALSE(ps()->area_get_space(area).is_valid());
	tick(log);

	// They can join another space.
	RID other = g.add(ps()->space_create());
	ps()->body_set_space(body, other);
	EXPECT_EQ(ps()->body_get_space(body), other);
	EXPECT_EQ(ec.count(), 0u) << ec.last();
	memdelete(log);
}
