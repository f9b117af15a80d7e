/*
 * Turns SDL events into engine input events and window notifications. process_event is the entry
 * point: mouse, window, drop and joystick events are handled at once, while key and text events
 * are only buffered until process_key_events joins a press with the text it typed and sends the
 * result. That second call has to follow regularly, or the buffer fills and further key entries
 * are rejected. The modifier flags, button mask, last mouse position and running event ID are
 * shared between these paths, so the order in which events are fed in matters.
 */
#include "platform/linux/input_translator_sdl.h"

#include <SDL2/SDL.h>

#include "core/error_macros.h"
#include "core/os/main_loop.h"
#include "core/print_string.h"
#include "main/input_default.h"
#include "platform/linux/joystick_sdl.h"
#include "platform/linux/key_mapping_sdl.h"

InputModifierState InputTranslatorSDL::_current_mod() const {
	InputModifierState mod;
	mod.shift = shift_held;
	mod.alt = alt_held;
	mod.control = control_held;
	mod.meta = false; // the logo keys are not tracked as a modifier
	return mod;
}

// Without both an input object and a main loop the event is dropped, though it is still printed
// when printing is on.
void InputTranslatorSDL::_deliver(const InputEvent &p_event) {
	if (print_events)
		print_line("input event: " + String(p_event));
	if (input && main_loop)
		input->parse_input_event(p_event);
}

void InputTranslatorSDL::_notify(int p_what) {
	if (print_events)
		print_line("window notification: " + itos(p_what));
	if (main_loop)
		main_loop->notification(p_what);
}

void InputTranslatorSDL::clear_modifiers() {
	shift_held = false;
	control_held = false;
	alt_held = false;
	altgr_held = false;
}

// A full buffer rejects the new entry with an error and keeps the older ones; process_key_events
// makes room again.
void InputTranslatorSDL::_push_key_entry(const KeyEntry &p_entry) {
	ERR_FAIL_COND(key_event_pos >= KEY_EVENT_BUFFER_SIZE);
	key_events[key_event_pos++] = p_entry;
}

// Decodes one UTF-8 sequence at p_text; returns its length (at least 1, so
// a broken sequence is skipped byte by byte) and the code point, or 0 for a
// broken sequence.
static int _decode_utf8(const unsigned char *p_text, uint32_t &r_code) {
	unsigned char c = p_text[0];
	int len;
	uint32_t code;
	if (c < 0x80) {
		r_code = c;
		return 1;
	} else if ((c & 0xE0) == 0xC0) {
		len = 2;
		code = c & 0x1F;
	} else if ((c & 0xF0) == 0xE0) {
		len = 3;
		code = c & 0x0F;
	} else if ((c & 0xF8) == 0xF0) {
		len = 4;
		code = c & 0x07;
	} else {
		r_code = 0;
		return 1;
	}
	// Each continuation byte adds six bits: C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9. On a
	// wrong byte the length returned stops just before it, so that byte is decoded afresh as a
	// possible start. A terminating zero also fails the test and ends a cut-off sequence.
	for (int i = 1; i < len; i++) {
		if ((p_text[i] & 0xC0) != 0x80) {
			r_code = 0;
			return i;
		}
		code = (code << 6) | (p_text[i] & 0x3F);
	}
	// Smallest code point that needs each length, indexed by length. C0 80 decodes to 0, below
	// 0x80 for two bytes, and is rejected as overlong.
	static const uint32_t min_code[5] = { 0, 0, 0x80, 0x800, 0x10000 };
	if (code < min_code[len] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
		code = 0; // overlong or not a character
	r_code = code;
	return len;
}

// The event type must be set before this call, because it decides which member of the event is
// filled. Window and global coordinates get the same values.
void InputTranslatorSDL::_fill_mouse(InputEvent &r_event, int p_x, int p_y) const {
	InputEventMouse &m = r_event.type == InputEvent::MOUSE_MOTION ? (InputEventMouse &)r_event.mouse_motion : (InputEventMouse &)r_event.mouse_button;
	m.mod = _current_mod();
	m.button_mask = button_mask;
	m.x = p_x;
	m.y = p_y;
	m.global_x = p_x;
	m.global_y = p_y;
}

// Called for enter events and for every motion, so motion also counts as entering if no enter
// event came first. The flag makes repeated calls harmless. In captured mode the main loop is not
// notified, but the input object still is.
void InputTranslatorSDL::_mouse_entered() {
	if (!outside)
		return;
	outside = false;
	if (mouse_mode != OS::MOUSE_MODE_CAPTURED)
		_notify(MainLoop::NOTIFICATION_WM_MOUSE_ENTER);
	if (input)
		input->set_mouse_in_window(true);
}

// The two masks order right and middle differently, so the bits cannot be copied. Left plus right
// is 1 | 4 = 5 in SDL and becomes 1 | 2 = 3 here.
static int _sdl_mask_to_engine(uint32_t p_state) {
	int mask = 0;
	if (p_state & SDL_BUTTON_LMASK)
		mask |= 1;
	if (p_state & SDL_BUTTON_RMASK)
		mask |= 2;
	if (p_state & SDL_BUTTON_MMASK)
		mask |= 4;
	return mask;
}

void InputTranslatorSDL::_mouse_button(int p_sdl_button, bool p_pressed, int p_clicks, int p_x, int p_y) {
	int index, bit;
	// SDL numbers the middle button 2 and the right one 3.
	switch (p_sdl_button) {
		case SDL_BUTTON_LEFT:
			index = 1;
			bit = 1;
			break;
		case SDL_BUTTON_RIGHT:
			index = 2;
			bit = 2;
			break;
		case SDL_BUTTON_MIDDLE:
			index = 3;
			bit = 4;
			break;
		default:
			return; // extra buttons have no engine meaning
	}
	// The mask changes before the event is filled, so a press already includes its own button and
	// a release no longer does.
	if (p_pressed)
		button_mask |= bit;
	else
		button_mask &= ~bit;

	InputEvent ev;
	ev.type = InputEvent::MOUSE_BUTTON;
	ev.ID = ++last_id;
	// While captured, the position is the virtual one built up by motion events, not the
	// coordinates SDL reports.
	if (mouse_mode == OS::MOUSE_MODE_CAPTURED)
		_fill_mouse(ev, (int)last_pos.x, (int)last_pos.y);
	else
		_fill_mouse(ev, p_x, p_y);
	ev.mouse_button.button_index = index;
	ev.mouse_button.pressed = p_pressed;
	// Every second press of a quick series is the double click.
	ev.mouse_button.doubleclick = p_pressed && p_clicks >= 2 && (p_clicks % 2) == 0;
	_deliver(ev);
}

void InputTranslatorSDL::_mouse_wheel(int p_button, int p_x, int p_y) {
	InputEvent ev;
	ev.type = InputEvent::MOUSE_BUTTON;
	ev.ID = ++last_id;
	if (mouse_mode == OS::MOUSE_MODE_CAPTURED)
		_fill_mouse(ev, (int)last_pos.x, (int)last_pos.y);
	else
		_fill_mouse(ev, p_x, p_y);
	ev.mouse_button.button_index = p_button;
	ev.mouse_button.pressed = true;
	_deliver(ev);
	// A notch is a press and, at once, its release.
	ev.ID = ++last_id;
	ev.mouse_button.pressed = false;
	_deliver(ev);
}

// Only records the mode, which changes how later events are positioned and whether enter and exit
// are notified.
void InputTranslatorSDL::set_mouse_mode(OS::MouseMode p_mode) {
	if (p_mode == mouse_mode)
		return;
	mouse_mode = p_mode;
}

void InputTranslatorSDL::_window_event(const void *p_window_event) {
	const SDL_WindowEvent &w = *(const SDL_WindowEvent *)p_window_event;
	switch (w.event) {
		case SDL_WINDOWEVENT_SHOWN:
		case SDL_WINDOWEVENT_EXPOSED:
			redraw_requested = true;
			break;
		case SDL_WINDOWEVENT_SIZE_CHANGED:
		case SDL_WINDOWEVENT_RESIZED:
			// A zero width or height is ignored, so window_size keeps its last usable value.
			if (w.data1 != 0 && w.data2 != 0)
				window_size = Size2(w.data1, w.data2);
			break;
		case SDL_WINDOWEVENT_MINIMIZED:
			minimized = true;
			maximized = false;
			break;
		case SDL_WINDOWEVENT_MAXIMIZED:
			maximized = true;
			minimized = false;
			break;
		case SDL_WINDOWEVENT_RESTORED:
			minimized = false;
			maximized = false;
			redraw_requested = true;
			break;
		case SDL_WINDOWEVENT_ENTER:
			_mouse_entered();
			break;
		case SDL_WINDOWEVENT_LEAVE:
			// The next motion then reports no relative movement, instead of a jump from where the
			// pointer left to where it came back.
			last_pos_valid = false;
			if (!outside) {
				outside = true;
				if (mouse_mode != OS::MOUSE_MODE_CAPTURED)
					_notify(MainLoop::NOTIFICATION_WM_MOUSE_EXIT);
				if (input)
					input->set_mouse_in_window(false);
			}
			break;
		case SDL_WINDOWEVENT_FOCUS_GAINED:
			focused = true;
			_notify(MainLoop::NOTIFICATION_WM_FOCUS_IN);
			// Modifier changes made while another window had the focus may not have been seen
			// here, so tracking starts again from nothing held.
			clear_modifiers();
			break;
		case SDL_WINDOWEVENT_FOCUS_LOST:
			focused = false;
			_notify(MainLoop::NOTIFICATION_WM_FOCUS_OUT);
			alt_held = false;
			altgr_held = false;
			break;
		case SDL_WINDOWEVENT_CLOSE:
			// Only the request: the window stays open until the game quits.
			_notify(MainLoop::NOTIFICATION_WM_QUIT_REQUEST);
			break;
		default:
			break;
	}
}

void InputTranslatorSDL::process_event(const SDL_Event &p_event) {
	switch (p_event.type) {
		case SDL_KEYDOWN:
		case SDL_KEYUP: {
			const SDL_KeyboardEvent &k = p_event.key;
			bool pressed = p_event.type == SDL_KEYDOWN;
			int32_t sym = k.keysym.sym;
			KeyEntry e;
			e.kind = ENTRY_KEY;
			e.pressed = pressed;
			e.repeat = k.repeat != 0;
			e.sdl_keycode = sym;
			e.unicode = 0;
			switch (sym) {
				case SDLK_LSHIFT:
				case SDLK_RSHIFT:
					shift_held = pressed;
					break;
				case SDLK_LCTRL:
				case SDLK_RCTRL:
					control_held = pressed;
					break;
				case SDLK_LALT:
					alt_held = pressed;
					break;
				case SDLK_RALT:
				case SDLK_MODE:
					alt_held = pressed;
					altgr_held = pressed;
					break;
				default:
					break;
			}
			// The modifiers are captured now because the entry is sent later. If Shift down, A
			// down and Shift up are buffered together, A still carries Shift.
			e.mod = _current_mod();
			e.altgr = altgr_held;
			// A modifier key's own event does not count it as held.
			if (sym == SDLK_LSHIFT || sym == SDLK_RSHIFT)
				e.mod.shift = false;
			else if (sym == SDLK_LCTRL || sym == SDLK_RCTRL)
				e.mod.control = false;
			else if (sym == SDLK_LALT || sym == SDLK_RALT || sym == SDLK_MODE)
				e.mod.alt = false;
			_push_key_entry(e);
		} break;
		case SDL_TEXTINPUT: {
			const unsigned char *text = (const unsigned char *)p_event.text.text;
			size_t len = strnlen(p_event.text.text, sizeof(p_event.text.text));
			size_t i = 0;
			// One text event may hold several characters; each becomes its own entry, and broken
			// sequences are skipped.
			while (i < len) {
				uint32_t code;
				i += _decode_utf8(text + i, code);
				if (code == 0)
					continue;
				KeyEntry e;
				e.kind = ENTRY_CHAR;
				e.pressed = true;
				e.repeat = false;
				e.sdl_keycode = 0;
				e.unicode = code;
				e.mod = _current_mod();
				e.altgr = altgr_held;
				_push_key_entry(e);
			}
		} break;
		case SDL_MOUSEMOTION: {
			const SDL_MouseMotionEvent &m = p_event.motion;
			_mouse_entered();
			// Taking the mask from SDL's own state corrects it if a press or release was missed.
			button_mask = _sdl_mask_to_engine(m.state);
			Point2 pos;
			if (mouse_mode == OS::MOUSE_MODE_CAPTURED)
				pos = last_pos + Point2(m.xrel, m.yrel); // relative mode: a virtual position
			else
				pos = Point2(m.x, m.y);

			InputEvent ev;
			ev.type = InputEvent::MOUSE_MOTION;
			ev.ID = ++last_id;
			_fill_mouse(ev, (int)pos.x, (int)pos.y);
			if (input) {
				input->set_mouse_pos(pos);
				Point2 speed = input->get_mouse_speed();
				ev.mouse_motion.speed_x = speed.x;
				ev.mouse_motion.speed_y = speed.y;
			}
			// Measured against the previous position, so last_pos is updated only afterwards: from
			// (100, 50) to (104, 47) gives 4 and -3. The first motion after the pointer left only
			// sets a new starting point.
			if (last_pos_valid) {
				ev.mouse_motion.relative_x = (int)(pos.x - last_pos.x);
				ev.mouse_motion.relative_y = (int)(pos.y - last_pos.y);
			} else {
				ev.mouse_motion.relative_x = 0;
				ev.mouse_motion.relative_y = 0;
				last_pos_valid = true;
			}
			last_pos = pos;
			_deliver(ev);
		} break;
		case SDL_MOUSEBUTTONDOWN:
		case SDL_MOUSEBUTTONUP: {
			const SDL_MouseButtonEvent &b = p_event.button;
			_mouse_button(b.button, p_event.type == SDL_MOUSEBUTTONDOWN, b.clicks, b.x, b.y);
		} break;
		case SDL_MOUSEWHEEL: {
			const SDL_MouseWheelEvent &w = p_event.wheel;
			int dx = w.x, dy = w.y;
			// SDL reports flipped ("natural") scrolling with reversed signs; negating restores the
			// physical direction.
			if (w.direction == SDL_MOUSEWHEEL_FLIPPED) {
				dx = -dx;
				dy = -dy;
			}
			// Wheel movement becomes button numbers: 4 up, 5 down, 6 left, 7 right. Only the sign
			// counts, so a y of 3 gives one press and release.
			if (dy > 0)
				_mouse_wheel(4, w.mouseX, w.mouseY);
			else if (dy < 0)
				_mouse_wheel(5, w.mouseX, w.mouseY);
			if (dx > 0)
				_mouse_wheel(7, w.mouseX, w.mouseY);
			else if (dx < 0)
				_mouse_wheel(6, w.mouseX, w.mouseY);
		} break;
		case SDL_WINDOWEVENT:
			_window_event(&p_event.window);
			break;
		case SDL_DROPBEGIN:
			dropped_files.clear();
			break;
		case SDL_DROPFILE:
			if (p_event.drop.file) {
				dropped_files.push_back(String::utf8(p_event.drop.file));
				// SDL passes ownership of this string to the receiver, so it has to be freed here;
				// dropped text is freed too, though it is not used.
				SDL_free(p_event.drop.file);
			}
			break;
		case SDL_DROPTEXT:
			if (p_event.drop.file)
				SDL_free(p_event.drop.file);
			break;
		case SDL_DROPCOMPLETE:
			flush_drops();
			break;
		case SDL_JOYDEVICEADDED:
		case SDL_JOYDEVICEREMOVED:
		case SDL_JOYAXISMOTION:
		case SDL_JOYBUTTONDOWN:
		case SDL_JOYBUTTONUP:
		case SDL_JOYHATMOTION:
			// The counter goes in and the updated one comes back, so joystick events share one ID
			// sequence with keys and mouse.
			if (joysticks)
				last_id = joysticks->process_event(p_event, last_id);
			break;
		default:
			break;
	}
}

void InputTranslatorSDL::flush_drops() {
	if (dropped_files.size() == 0)
		return;
	// The member list is emptied before the main loop is called, so a flush made during that call
	// finds nothing to send twice. With no main loop the batch is discarded.
	Vector<String> files = dropped_files;
	dropped_files.clear();
	if (print_events) {
		for (int i = 0; i < files.size(); i++)
			print_line("dropped file: " + files[i]);
	}
	if (main_loop)
		main_loop->drop_files(files, 0);
}

// Sends the buffered entries in arrival order and empties the buffer. Since mouse events are sent
// at once, a click can reach the engine before a key pressed earlier but still waiting here.
void InputTranslatorSDL::process_key_events() {
	for (int i = 0; i < key_event_pos; i++) {
		const KeyEntry &e = key_events[i];
		InputEvent ev;
		ev.type = InputEvent::KEY;
		ev.ID = ++last_id;
		ev.key.mod = e.mod;
		bool altgr = e.altgr;
		if (e.kind == ENTRY_KEY) {
			ev.key.pressed = e.pressed;
			ev.key.scancode = KeyMappingSDL::get_keysym(e.sdl_keycode);
			ev.key.unicode = 0;
			// The text a press typed rides on the press.
			if (e.pressed && i + 1 < key_event_pos && key_events[i + 1].kind == ENTRY_CHAR) {
				// Only the entry directly after the press is joined, and it is skipped in the
				// loop. If one press produced two characters, the second is sent as an event
				// without a key code.
				ev.key.unicode = key_events[i + 1].unicode;
				altgr = altgr || key_events[i + 1].altgr;
				i++;
			}
			ev.key.echo = e.pressed && e.repeat;
		} else {
			// A character without a key message of its own: no key code, since
			// no release would ever come for it and the key would stay held.
			ev.key.pressed = true;
			ev.key.scancode = 0;
			ev.key.unicode = e.unicode;
			ev.key.echo = false;
		}
		if (ev.key.unicode != 0) {
			// AltGr was used to type the character, so Alt and Control are removed to keep the
			// text from looking like a shortcut.
			if (altgr) {
				ev.key.mod.alt = false;
				ev.key.mod.control = false;
			}
			// Control characters are not text; the event is still sent, but without a character.
			if (ev.key.unicode < 32)
				ev.key.unicode = 0;
		}
		_deliver(ev);
	}
	key_event_pos = 0;
}
