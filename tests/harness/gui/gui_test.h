#ifndef VX_TESTS_HARNESS_GUI_TEST_H
#define VX_TESTS_HARNESS_GUI_TEST_H

#include <string>
#include <vector>

#include "core/os/input_event.h"
#include "core/os/keyboard.h"
#include "scene/gui/control.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"

// A scene tree with its root viewport at p_size, torn down with the object.
struct GuiTree {
	SceneTree *tree = nullptr;
	Viewport *root = nullptr;
	explicit GuiTree(const Size2 &p_size = Size2(800, 600));
	~GuiTree();
	void frame(float p_step = 1.0f / 60.0f);
	// Input through the tree, as the platform delivers it.
	void press(int p_x, int p_y, int p_button = BUTTON_LEFT);
	void release(int p_x, int p_y, int p_button = BUTTON_LEFT);
	void move(int p_x, int p_y, int p_button_mask = 0);
	void key(uint32_t p_scancode, bool p_shift = false, bool p_control = false);
	// Key presses carrying the characters of p_text, as typing does.
	void type(const String &p_text);
	void add(Node *p_node) { root->add_child(p_node); }
};

void flush_queue();
std::string to_std(const String &p_str);
// The cursor shape the GUI set last.
int last_cursor_shape();
// Advances the OS's frames-drawn counter (a new drawn frame).
void next_drawn_frame();

// A control with a given rectangle, made in one line.
Control *make_control(const Rect2 &p_rect, Control::FocusMode p_focus = Control::FOCUS_NONE, const String &p_name = String());

// Records what reaches a control.
class Probe : public Control {
	OBJ_TYPE(Probe, Control);

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	std::vector<std::string> log;
	Size2 min_size;
	bool accept = false;
	bool free_self = false;
	Variant drag_payload;
	bool accept_drop = false;
	std::vector<Point2> drops;
	std::vector<Point2> presses;

	void _input_event(const InputEvent &p_event);
	virtual Size2 get_minimum_size() const override { return min_size; }
	virtual Variant get_drag_data(const Point2 &p_point) override { return drag_payload; }
	virtual bool can_drop_data(const Point2 &p_point, const Variant &p_data) const override { return accept_drop; }
	virtual void drop_data(const Point2 &p_point, const Variant &p_data) override { drops.push_back(p_point); }
	bool saw(const std::string &p_entry) const;
};

// Counts the signals connected to it and keeps their first arguments.
class SignalLog : public Object {
	OBJ_TYPE(SignalLog, Object);

protected:
	static void _bind_methods();

public:
	std::vector<std::string> names;
	std::vector<Variant> args;
	Node *free_on_signal = nullptr;
	void _on0(const String &p_name);
	void _on1(const Variant &p_arg, const String &p_name);
	std::vector<Variant> second_args; // of two-argument signals
	void _on2(const Variant &p_arg, const Variant &p_arg2, const String &p_name);
	// Connects p_signal of p_from (with p_args arguments, 0, 1 or 2).
	void watch(Object *p_from, const char *p_signal, int p_args = 0);
	int count(const std::string &p_name) const;
};

#endif
