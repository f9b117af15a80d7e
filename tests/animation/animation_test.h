/*
 * Declares the objects that animations and tweens act on in the tests, and the log they report to.
 * AnimTarget has a float, an int, a vector, a colour and a resource, so a path can reach a plain
 * value, a part such as offset:x or a resource's field such as data:amount. Its methods write to
 * g_log, which shows the order of calls.
 */
#ifndef VX_TEST_ANIMATION_H
#define VX_TEST_ANIMATION_H

#include <string>
#include <vector>

#include "core/math/color.h"
#include "core/math/math_2d.h"
#include "core/resource.h"
#include "scene/main/node.h"

// What the test objects recorded, in order.
extern std::vector<std::string> g_log;
std::string to_std(const String &p_str);
// Empty until the test environment's SetUp has run.
std::string res_dir();

// A resource with one number.
class AnimData : public Resource {
	OBJ_TYPE(AnimData, Resource);

protected:
	static void _bind_methods();

public:
	float amount = 0;
	void set_amount(float p_amount) { amount = p_amount; }
	float get_amount() const { return amount; }
};

// A node with properties of several types, a resource and logging methods.
class AnimTarget : public Node {
	OBJ_TYPE(AnimTarget, Node);

protected:
	static void _bind_methods();

public:
	float value = 0;
	int count = 0;
	Vector2 offset;
	Color tint = Color(1, 1, 1, 1);
	Ref<AnimData> data;

	void set_value(float p_value) { value = p_value; }
	float get_value() const { return value; }
	// Unlike the other setters, this one also writes to g_log.
	void set_count(int p_count);
	int get_count() const { return count; }
	void set_offset(const Vector2 &p_offset) { offset = p_offset; }
	Vector2 get_offset() const { return offset; }
	void set_tint(const Color &p_tint) { tint = p_tint; }
	Color get_tint() const { return tint; }
	void set_data(const Ref<AnimData> &p_data) { data = p_data; }
	Ref<AnimData> get_data() const { return data; }

	void mark(const String &p_what);
	void mark2(const String &p_what, int p_n);
	void on_finished();
	void on_changed(const String &p_old, const String &p_new);
	void on_started(const String &p_name);
	void on_tween(Object *p_object, const String &p_key);
};

#endif
