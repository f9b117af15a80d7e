#ifndef VX_TESTS_BODYNODES_TEST_H
#define VX_TESTS_BODYNODES_TEST_H

#include <string>

#include "scene/2d/area_2d.h"
#include "scene/2d/collision_shape_2d.h"
#include "scene/2d/physics_body_2d.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "servers/physics_2d/physics_2d_server_sw.h"

std::string to_std(const String &p_str);
Physics2DServerSW *ps();

// A scene tree over the real 2D physics server, stepped the way the frame
// loop steps it.
struct BodyTree {
	SceneTree *tree = nullptr;
	Viewport *root = nullptr;
	BodyTree();
	~BodyTree();
	// p_count fixed steps of p_step seconds: sync and flush the server's
	// queries, the tree's fixed iteration, the message queue, the step.
	void step(int p_count = 1, float p_step = 1.0f / 60.0f);
	// The state reports of the last step reach the nodes (what the next
	// step would begin with).
	void report();
	RID space() const { return root->get_world_2d()->get_space(); }
};

void flush_queue();

Ref<RectangleShape2D> rect_shape(const Vector2 &p_extents);
// A body with one CollisionShape2D child holding p_shape.
template <class T>
T *make_body(const Ref<Shape2D> &p_shape, const Vector2 &p_pos, float p_rot = 0) {
	T *b = memnew(T);
	b->set_position(p_pos);
	b->set_rotation(p_rot);
	CollisionShape2D *cs = memnew(CollisionShape2D);
	cs->set_shape(p_shape);
	b->add_child(cs);
	return b;
}

// Counts the signals of one object, by name, with the last arguments.
class SignalLog : public Object {
	OBJ_TYPE(SignalLog, Object);

protected:
	static void _bind_methods();

public:
	Map<String, int> counts;
	Map<String, Variant> last_object;
	void on1(Variant a, String p_name);
	void on4(Variant a, Variant b, Variant c, Variant d, String p_name);
	void on0(String p_name);
	void watch(Object *p_obj, const String &p_signal, int p_args);
	int count(const String &p_name) const { return counts.has(p_name) ? counts[p_name] : 0; }
};

bool near(const Vector2 &a, const Vector2 &b, float p_eps = 1e-3f);

#endif
