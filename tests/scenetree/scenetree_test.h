#ifndef VX_TESTS_SCENETREE_TEST_H
#define VX_TESTS_SCENETREE_TEST_H

#include <string>
#include <vector>

#include "core/os/input_event.h"
#include "scene/main/node.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"

// What the test nodes record, in order: "<name>:<what>".
extern std::vector<std::string> g_log;
std::string to_std(const String &p_str);

// The window size the test OS reports (what a real window would).
void set_test_window_size(const Size2 &p_size);

// A node that records the tree's calls and can be told to act while being
// called: handle the input, free another node, or queue another call.
class TNode : public Node {
	OBJ_TYPE(TNode, Node);

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	int value = 0;
	Vector2 last_pos; // of the last mouse button event in "_input"
	bool handle_input = false; // marks events handled in any input callback
	Node *free_when_called = nullptr; // memdeleted from the next "ping" or process notification
	bool change_scene_on_process = false; // calls the tree's "_change_scene" with change_to
	Node *change_to = nullptr;
	bool unique_call_on_ping = false; // queues a unique group call from inside "ping"

	void set_value(int p_value) { value = p_value; }
	int get_value() const { return value; }
	void ping(int p_arg);
	void on_timeout();
	void _input(const InputEvent &p_event);
	void _unhandled_input(const InputEvent &p_event);
	void _unhandled_key_input(const InputEvent &p_event);

	std::string tag() const { return to_std(String(get_name())); }
};

TNode *make_node(const char *p_name);

// A started tree (init has run); finished and freed at the end.
struct TestTree {
	SceneTree *tree;
	Viewport *root;
	TestTree();
	~TestTree();
};

void flush_queue();
InputEvent key_event(uint32_t p_scancode, bool p_pressed = true);
InputEvent mouse_button_event(int p_x, int p_y);

#endif
