#ifndef VX_INPUT_TRANSLATOR_SDL_H
#define VX_INPUT_TRANSLATOR_SDL_H

#include "core/os/input_event.h"
#include "core/os/os.h"
#include "core/ustring.h"
#include "core/vector.h"

union SDL_Event;
class InputDefault;
class MainLoop;
class JoystickSDL;

// Turns SDL events into the engine's input events and window notifications,
// the way the desktop platform does it everywhere: one running event id for
// keys, mouse and joysticks; key messages buffered over one poll so that a
// key press and the text it types become one KEY event; modifier flags from
// the tracked key state; mouse buttons as 1 (left), 2 (right), 3 (middle),
// wheel notches as a press and a release; captured mode as a virtual
// position moved by relative motion. It needs no display: the platform
// feeds it what SDL polled, and tests feed it events they build.
class InputTranslatorSDL {
public:
	enum {
		KEY_EVENT_BUFFER_SIZE = 512,
	};

private:
	enum KeyEntryKind {
		ENTRY_KEY,
		ENTRY_CHAR,
	};

	struct KeyEntry {
		KeyEntryKind kind;
		bool pressed;
		bool repeat;
		bool altgr; // right Alt held when the message came
		int32_t sdl_keycode;
		uint32_t unicode;
		InputModifierState mod;
	};

	InputDefault *input = nullptr;
	MainLoop *main_loop = nullptr;
	JoystickSDL *joysticks = nullptr;

	uint32_t last_id = 0;

	// Tracked modifier keys.
	bool shift_held = false;
	bool control_held = false;
	bool alt_held = false;
	bool altgr_held = false;

	KeyEntry key_events[KEY_EVENT_BUFFER_SIZE];
	int key_event_pos = 0;

	// Mouse.
	OS::MouseMode mouse_mode = OS::MOUSE_MODE_VISIBLE;
	Point2 last_pos;
	bool last_pos_valid = false;
	bool outside = true;
	int button_mask = 0;

	// Window.
	Size2 window_size = Size2(1024, 600);
	bool minimized = false;
	bool maximized = false;
	bool focused = false;
	bool redraw_requested = false;
	bool print_events = false;

	Vector<String> dropped_files;

	InputModifierState _current_mod() const;
	void _deliver(const InputEvent &p_event);
	void _notify(int p_what);
	void _push_key_entry(const KeyEntry &p_entry);
	void _fill_mouse(InputEvent &r_event, int p_x, int p_y) const;
	void _mouse_entered();
	void _mouse_button(int p_sdl_button, bool p_pressed, int p_clicks, int p_x, int p_y);
	void _mouse_wheel(int p_button, int p_x, int p_y);
	void _window_event(const void *p_window_event);

public:
	void set_input(InputDefault *p_input) { input = p_input; }
	void set_main_loop(MainLoop *p_main_loop) { main_loop = p_main_loop; }
	void set_joysticks(JoystickSDL *p_joysticks) { joysticks = p_joysticks; }

	// One polled event. Key messages wait in the buffer until
	// process_key_events; everything else is delivered at once.
	void process_event(const SDL_Event &p_event);
	// Turns the buffered key messages into KEY events (the end of a poll).
	void process_key_events();
	// Delivers dropped files still waiting for the end of their drop.
	void flush_drops();
	// The joystick driver's entry: it returns the next event id.
	uint32_t get_last_id() const { return last_id; }
	void set_last_id(uint32_t p_id) { last_id = p_id; }

	void set_mouse_mode(OS::MouseMode p_mode);
	OS::MouseMode get_mouse_mode() const { return mouse_mode; }
	// The position the engine reports; in captured mode only this moves.
	void set_mouse_pos(const Point2 &p_pos) { last_pos = p_pos; }
	Point2 get_mouse_pos() const { return last_pos; }
	int get_mouse_button_state() const { return button_mask; }

	void set_window_size(const Size2 &p_size) { window_size = p_size; }
	Size2 get_window_size() const { return window_size; }
	void set_minimized(bool p_minimized) { minimized = p_minimized; }
	bool is_minimized() const { return minimized; }
	void set_maximized(bool p_maximized) { maximized = p_maximized; }
	bool is_maximized() const { return maximized; }
	bool has_focus() const { return focused; }

	// Exposure asks for a redraw; the platform takes the request each frame.
	bool take_redraw_request() {
		bool r = redraw_requested;
		redraw_requested = false;
		return r;
	}

	// Debugging aid: print every delivered event and notification.
	void set_print_events(bool p_print) { print_events = p_print; }

	// Focus in forgets the held modifiers (their releases went elsewhere).
	void clear_modifiers();
};

#endif
