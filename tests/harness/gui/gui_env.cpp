/*
 * Runs the GUI tests without a display: a global test environment starts the engine once with a
 * dummy rasterizer, and GuiTree gives each test a scene tree to send input to. Each input helper
 * builds an event, passes it to the tree and then flushes the message queue, so deferred calls are
 * done before the test looks at the result. Probe and SignalLog write down what arrived. The
 * helpers share one OS object, which exists only between SetUp and TearDown.
 */
#include <gtest/gtest.h>

#include "core/globals.h"
#include "core/input_map.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "core/register_core_types.h"
#include "drivers/register_driver_types.h"
#include "platform/linux/os_linux.h"
#include "scene/register_scene_types.h"
#include "servers/visual/rasterizer_dummy.h"
#include "servers/visual/visual_server_raster.h"

#include "tests/harness/gui/gui_test.h"

std::string to_std(const String &p_str) {
	// The CharString must stay alive while its data is copied. A null data pointer becomes an
	// empty string, since std::string cannot be built from null.
	CharString cs = p_str.utf8();
	return std::string(cs.get_data() ? cs.get_data() : "");
}

// Replaces the window size and cursor calls with plain fields that tests can set and read, and
// gives access to the inherited frame counter.
class GuiTestOS : public OS_Linux {
public:
	Size2 window = Size2(800, 600);
	// Stays -1 until a shape is set. The object lives for the whole run, so a shape set in one
	// test is still here in the next.
	int cursor = -1;
	Size2 get_window_size() const override { return window; }
	void set_cursor_shape(CursorShape p_shape) override { cursor = p_shape; }
	void bump_frame() { frames_drawn++; }
};

static GuiTestOS *g_os = nullptr;

int last_cursor_shape() {
	return g_os->cursor;
}

void next_drawn_frame() {
	g_os->bump_frame();
}

GuiTree::GuiTree(const Size2 &p_size) {
	// Set before the tree is initialized, so that anything asking for the window size during
	// init() already gets p_size.
	g_os->window = p_size;
	tree = memnew(SceneTree);
	tree->init();
	root = tree->get_root();
	root->set_rect(Rect2(Point2(), p_size));
	flush_queue();
}

GuiTree::~GuiTree() {
	tree->finish();
	memdelete(tree);
	// Runs what the teardown itself has queued, so that it does not carry over into the next test.
	flush_queue();
}

void GuiTree::frame(float p_step) {
	tree->idle(p_step);
	flush_queue();
}

static InputEvent _mouse_button(int p_x, int p_y, int p_button, bool p_pressed) {
	InputEvent ev;
	ev.type = InputEvent::MOUSE_BUTTON;
	ev.mouse_button.x = ev.mouse_button.global_x = p_x;
	ev.mouse_button.y = ev.mouse_button.global_y = p_y;
	ev.mouse_button.button_index = p_button;
	ev.mouse_button.pressed = p_pressed;
	// One bit for each button, counted from 1: button 1 gives 1, button 2 gives 2, button 3 gives
	// 4. A release gives 0, as if no other button were held.
	ev.mouse_button.button_mask = p_pressed ? (1 << (p_button - 1)) : 0;
	return ev;
}

void GuiTree::press(int p_x, int p_y, int p_button) {
	tree->input_event(_mouse_button(p_x, p_y, p_button, true));
	flush_queue();
}

void GuiTree::release(int p_x, int p_y, int p_button) {
	tree->input_event(_mouse_button(p_x, p_y, p_button, false));
	flush_queue();
}

// Kept between calls and also between trees, so the first move of a test is relative to the last
// move of the test before. Presses and releases do not change it.
static Point2 g_last_motion;

void GuiTree::move(int p_x, int p_y, int p_button_mask) {
	InputEvent ev;
	ev.type = InputEvent::MOUSE_MOTION;
	ev.mouse_motion.x = ev.mouse_motion.global_x = p_x;
	ev.mouse_motion.y = ev.mouse_motion.global_y = p_y;
	// After move(10, 10), a move(15, 12) reports a relative motion of 5, 2.
	ev.mouse_motion.relative_x = p_x - g_last_motion.x;
	ev.mouse_motion.relative_y = p_y - g_last_motion.y;
	ev.mouse_motion.button_mask = p_button_mask;
	g_last_motion = Point2(p_x, p_y);
	tree->input_event(ev);
	flush_queue();
}

void GuiTree::key(uint32_t p_scancode, bool p_shift, bool p_control) {
	InputEvent ev;
	ev.type = InputEvent::KEY;
	ev.key.scancode = p_scancode;
	ev.key.pressed = true;
	ev.key.mod.shift = p_shift;
	ev.key.mod.control = p_control;
	tree->input_event(ev);
	// Deferred work caused by the press is finished before the release arrives.
	flush_queue();
	ev.key.pressed = false;
	tree->input_event(ev);
	flush_queue();
}

void GuiTree::type(const String &p_text) {
	for (int i = 0; i < p_text.length(); i++) {
		CharType c = p_text[i];
		InputEvent ev;
		ev.type = InputEvent::KEY;
		// Lowercase letters map to the key of their capital, so 'b' becomes KEY_A + 1. Capitals
		// and other characters are used as they are, and only capitals set shift.
		ev.key.scancode = c == ' ' ? KEY_SPACE : (c >= 'a' && c <= 'z' ? KEY_A + (c - 'a') : c);
		ev.key.unicode = c;
		ev.key.mod.shift = c >= 'A' && c <= 'Z';
		ev.key.pressed = true;
		tree->input_event(ev);
		flush_queue();
		ev.key.pressed = false;
		// Only the press carries the character.
		ev.key.unicode = 0;
		tree->input_event(ev);
		flush_queue();
	}
}

void flush_queue() {
	MessageQueue::get_singleton()->flush();
}

Control *make_control(const Rect2 &p_rect, Control::FocusMode p_focus, const String &p_name) {
	Control *c = memnew(Control);
	c->set_begin(p_rect.pos);
	// The end is a corner, not a size: Rect2(10, 20, 30, 40) begins at 10, 20 and ends at 40, 60.
	// The caller owns the control until it is added to a tree.
	c->set_end(p_rect.pos + p_rect.size);
	c->set_focus_mode(p_focus);
	if (p_name != String())
		c->set_name(p_name);
	return c;
}

// --- Probe ----------------------------------------------------------------

void Probe::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_MOUSE_ENTER:
			log.push_back("mouse_enter");
			break;
		case NOTIFICATION_MOUSE_EXIT:
			log.push_back("mouse_exit");
			break;
		case NOTIFICATION_FOCUS_ENTER:
			log.push_back("focus_enter");
			break;
		case NOTIFICATION_FOCUS_EXIT:
			log.push_back("focus_exit");
			break;
		case NOTIFICATION_MODAL_CLOSE:
			log.push_back("modal_close");
			break;
		case NOTIFICATION_RESIZED:
			log.push_back("resized");
			break;
	}
}

void Probe::_input_event(const InputEvent &p_event) {
	if (p_event.type == InputEvent::MOUSE_BUTTON) {
		log.push_back(p_event.mouse_button.pressed ? "press" : "release");
		if (p_event.mouse_button.pressed)
			presses.push_back(Point2(p_event.mouse_button.x, p_event.mouse_button.y));
	} else if (p_event.type == InputEvent::MOUSE_MOTION) {
		log.push_back("motion");
	} else if (p_event.type == InputEvent::KEY) {
		log.push_back("key");
	}
	if (accept)
		accept_event();
	// Must stay the last step, because no member may be touched after it. The log is lost too, so
	// a test cannot read it from a probe that freed itself.
	if (free_self)
		memdelete(this);
}

bool Probe::saw(const std::string &p_entry) const {
	for (size_t i = 0; i < log.size(); i++)
		if (log[i] == p_entry)
			return true;
	return false;
}

void Probe::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("_input_event", "event"), &Probe::_input_event);
}

// --- SignalLog --------------------------------------------------------------

void SignalLog::_on0(const String &p_name) {
	names.push_back(to_std(p_name));
	// An empty value keeps args the same length as names, so one index fits both.
	args.push_back(Variant());
	if (free_on_signal) {
		Node *n = free_on_signal;
		// Cleared before the delete, so that a watched signal sent while the node is being
		// destroyed does not delete it a second time.
		free_on_signal = nullptr;
		memdelete(n);
	}
}

void SignalLog::_on1(const Variant &p_arg, const String &p_name) {
	names.push_back(to_std(p_name));
	args.push_back(p_arg);
	if (free_on_signal) {
		Node *n = free_on_signal;
		free_on_signal = nullptr;
		memdelete(n);
	}
}

void SignalLog::_on2(const Variant &p_arg, const Variant &p_arg2, const String &p_name) {
	// Stored first, because _on1 may delete a node. This list grows only for signals with two
	// arguments, so its indexes do not match those of names.
	second_args.push_back(p_arg2);
	_on1(p_arg, p_name);
}

void SignalLog::watch(Object *p_from, const char *p_signal, int p_args) {
	Vector<Variant> binds;
	// Bound values come after the signal's own arguments, which is why the name is the last
	// parameter of each handler. p_args has to match the signal's argument count, as it picks the
	// handler.
	binds.push_back(String(p_signal));
	p_from->connect(p_signal, this, p_args == 2 ? "_on2" : (p_args ? "_on1" : "_on0"), binds);
}

int SignalLog::count(const std::string &p_name) const {
	int n = 0;
	for (const std::string &s : names)
		if (s == p_name)
			n++;
	return n;
}

void SignalLog::_bind_methods() {
	// watch() connects by method name, so the handlers must be bound here to be found.
	ObjectTypeDB::bind_method(_MD("_on0", "name"), &SignalLog::_on0);
	ObjectTypeDB::bind_method(_MD("_on1", "arg", "name"), &SignalLog::_on1);
	ObjectTypeDB::bind_method(_MD("_on2", "arg", "arg2", "name"), &SignalLog::_on2);
}

// --- environment ----------------------------------------------------------

class GuiEnvironment : public ::testing::Environment {
	Globals *globals = nullptr;
	MessageQueue *queue = nullptr;
	InputMap *input_map = nullptr;
	VisualServer *server = nullptr;

public:
	// The order matters: the core and the type database come first, then the singletons, then the
	// server, and then the driver and scene types. Probe and SignalLog follow the scene types
	// because Probe derives from Control.
	void SetUp() override {
		g_os = new GuiTestOS;
		g_os->initialize_core();
		ObjectTypeDB::init();
		register_core_types();
		globals = memnew(Globals);
		queue = memnew(MessageQueue);
		input_map = memnew(InputMap);
		input_map->load_default();
		server = memnew(VisualServerRaster(memnew(RasterizerDummy)));
		server->init();
		register_core_driver_types();
		register_driver_types();
		register_scene_types();
		ObjectTypeDB::register_type<Probe>();
		ObjectTypeDB::register_type<SignalLog>();
		ObjectTypeDB::set_current_api(ObjectTypeDB::API_NONE);
	}
	// Takes things down roughly in reverse: types go while the server and the singletons still
	// exist, and the OS object goes last.
	void TearDown() override {
		unregister_scene_types();
		unregister_driver_types();
		unregister_core_driver_types();
		server->finish();
		memdelete(server);
		memdelete(input_map);
		memdelete(queue);
		memdelete(globals);
		unregister_core_types();
		g_os->finalize_core();
		delete g_os;
		g_os = nullptr;
	}
};

// Runs during static initialization, before main(). The test framework takes ownership of the
// environment, so nothing here deletes it.
static ::testing::Environment *const gui_env = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);
