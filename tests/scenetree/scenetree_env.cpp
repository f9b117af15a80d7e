/*
 * Provides the environment and helpers for the scene tree tests. A global test environment starts
 * the core, the message queue and the scene types once, and each TestTree then builds and tears
 * down its own SceneTree on top of them. TNode writes what the tree calls on it to g_log, which
 * tests compare as a whole. Calls that the tree defers stay in the shared message queue until
 * flush_queue runs them.
 */
#include <gtest/gtest.h>

#include "core/globals.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "core/register_core_types.h"
#include "platform/linux/os_linux.h"
#include "scene/register_scene_types.h"

#include "tests/scenetree/scenetree_test.h"

// Shared by all nodes and emptied whenever a TestTree is built.
std::vector<std::string> g_log;

std::string to_std(const String &p_str) {
	CharString cs = p_str.utf8();
	// An empty String can give a null data pointer, from which a std::string must not be built.
	// The buffer belongs to cs, so it is copied before cs goes away.
	return std::string(cs.get_data() ? cs.get_data() : "");
}

// --- the test OS ----------------------------------------------------------

class WindowTestOS : public OS_Linux {
public:
	Size2 window;
	Size2 get_window_size() const override { return window; }
};

// Set only between the environment's SetUp and TearDown. set_test_window_size dereferences it
// without a check, so it may be called only from within tests.
static WindowTestOS *g_os = nullptr;

void set_test_window_size(const Size2 &p_size) {
	g_os->window = p_size;
}

// --- TNode ----------------------------------------------------------------

void TNode::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_PROCESS:
			g_log.push_back(tag() + ":process");
			if (free_when_called) {
				Node *n = free_when_called;
				// Cleared before the delete so that the action happens once; a later call would
				// otherwise free the same node again. The freed node's own "predelete" entry lands
				// in the log right after this node's entry.
				free_when_called = nullptr;
				memdelete(n);
			}
			if (change_scene_on_process) {
				// Reset first, so that the next frame does not ask for another change.
				change_scene_on_process = false;
				get_tree()->call("_change_scene", (Object *)change_to);
				// This node's scene must still be alive here.
				g_log.push_back(tag() + ":after_change:" + (is_inside_tree() ? "inside" : "outside"));
			}
			break;
		case NOTIFICATION_FIXED_PROCESS:
			g_log.push_back(tag() + ":fixed");
			break;
		case NOTIFICATION_PAUSED:
			g_log.push_back(tag() + ":paused");
			break;
		case NOTIFICATION_UNPAUSED:
			g_log.push_back(tag() + ":unpaused");
			break;
		case MainLoop::NOTIFICATION_WM_QUIT_REQUEST:
			g_log.push_back(tag() + ":quit_request");
			break;
		case MainLoop::NOTIFICATION_WM_UNFOCUS_REQUEST:
			g_log.push_back(tag() + ":unfocus");
			break;
		case 29:
			g_log.push_back(tag() + ":xform");
			break;
		// Logged for children as well, so freeing a parent shows up as one entry per TNode in its
		// branch.
		case NOTIFICATION_PREDELETE:
			g_log.push_back(tag() + ":predelete");
			break;
		default:
			break;
	}
}

void TNode::ping(int p_arg) {
	// Logged before any action, so the effects of the call come after it in the log.
	g_log.push_back(tag() + ":ping:" + std::to_string(p_arg));
	if (free_when_called) {
		Node *n = free_when_called;
		free_when_called = nullptr;
		memdelete(n);
	}
	if (unique_call_on_ping) {
		unique_call_on_ping = false;
		// Queues a call from inside a call. The argument 99 is used nowhere else here, so the
		// entry would stand out in the log if the tree ran it.
		get_tree()->call_group(SceneTree::GROUP_CALL_UNIQUE, "g", "ping", 99);
	}
}

void TNode::on_timeout() {
	g_log.push_back(tag() + ":timeout");
}

void TNode::_input(const InputEvent &p_event) {
	g_log.push_back(tag() + ":input:" + std::to_string(p_event.ID));
	// Keeps the position as this node received it, for comparison with the one sent.
	if (p_event.type == InputEvent::MOUSE_BUTTON)
		last_pos = Vector2(p_event.mouse_button.x, p_event.mouse_button.y);
	if (handle_input)
		get_tree()->set_input_as_handled();
}

void TNode::_unhandled_input(const InputEvent &p_event) {
	g_log.push_back(tag() + ":unhandled:" + std::to_string(p_event.ID));
	if (handle_input)
		get_tree()->set_input_as_handled();
}

void TNode::_unhandled_key_input(const InputEvent &p_event) {
	g_log.push_back(tag() + ":unhandled_key:" + std::to_string(p_event.ID));
	if (handle_input)
		get_tree()->set_input_as_handled();
}

// Group calls, input callbacks and connections find methods by name, so they must be bound here.
// The default of 0 lets "ping" be called without an argument, and the property lets set_group
// reach "value".
void TNode::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_value", "value"), &TNode::set_value);
	ObjectTypeDB::bind_method(_MD("get_value"), &TNode::get_value);
	ObjectTypeDB::bind_method(_MD("ping", "arg"), &TNode::ping, DEFVAL(0));
	ObjectTypeDB::bind_method(_MD("on_timeout"), &TNode::on_timeout);
	ObjectTypeDB::bind_method(_MD("_input", "event"), &TNode::_input);
	ObjectTypeDB::bind_method(_MD("_unhandled_input", "event"), &TNode::_unhandled_input);
	ObjectTypeDB::bind_method(_MD("_unhandled_key_input", "event"), &TNode::_unhandled_key_input);
	ADD_PROPERTY(PropertyInfo(Variant::INT, "value"), "set_value", "get_value");
}

TNode *make_node(const char *p_name) {
	TNode *n = memnew(TNode);
	n->set_name(p_name);
	return n;
}

// --- helpers --------------------------------------------------------------

TestTree::TestTree() {
	// Cleared before the tree exists, so entries from an earlier test's teardown do not leak in.
	g_log.clear();
	tree = memnew(SceneTree);
	tree->init();
	root = tree->get_root();
}

TestTree::~TestTree() {
	// The tree is finished before it is deleted. The flush comes last to empty the queue, which
	// outlives the tree and would otherwise carry leftover messages into the next test.
	tree->finish();
	memdelete(tree);
	flush_queue();
}

void flush_queue() {
	MessageQueue::get_singleton()->flush();
}

InputEvent key_event(uint32_t p_scancode, bool p_pressed) {
	InputEvent ev;
	ev.type = InputEvent::KEY;
	ev.key.scancode = p_scancode;
	ev.key.pressed = p_pressed;
	return ev;
}

InputEvent mouse_button_event(int p_x, int p_y) {
	InputEvent ev;
	ev.type = InputEvent::MOUSE_BUTTON;
	ev.mouse_button.x = p_x;
	ev.mouse_button.y = p_y;
	// Local and global positions start out equal.
	ev.mouse_button.global_x = p_x;
	ev.mouse_button.global_y = p_y;
	ev.mouse_button.button_index = 1;
	ev.mouse_button.pressed = true;
	return ev;
}

// --- environment ----------------------------------------------------------

class SceneTreeEnvironment : public ::testing::Environment {
	Globals *globals = nullptr;
	MessageQueue *queue = nullptr;

public:
	// The order matters: the core types come before the objects and scene types that build on
	// them, and TNode after the scene types because it derives from Node. TearDown undoes the main
	// steps in reverse.
	void SetUp() override {
		g_os = new WindowTestOS;
		g_os->initialize_core();
		ObjectTypeDB::init();
		register_core_types();
		globals = memnew(Globals);
		queue = memnew(MessageQueue);
		register_scene_types();
		ObjectTypeDB::register_type<TNode>();
		ObjectTypeDB::set_current_api(ObjectTypeDB::API_NONE);
	}
	void TearDown() override {
		unregister_scene_types();
		memdelete(queue);
		memdelete(globals);
		unregister_core_types();
		g_os->finalize_core();
		delete g_os;
		g_os = nullptr;
	}
};

// Runs during static initialisation, before main, so the environment is known when the tests
// start. The framework takes ownership of the object, which must not be deleted here.
static ::testing::Environment *const scenetree_env = ::testing::AddGlobalTestEnvironment(new SceneTreeEnvironment);
