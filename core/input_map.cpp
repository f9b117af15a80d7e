#include "core/input_map.h"

#include "core/globals.h"
#include "core/object_type_db.h"
#include "core/os/keyboard.h"

InputMap *InputMap::singleton = nullptr;
int InputMap::last_id = 0;

void InputMap::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("has_action", "action"), &InputMap::has_action);
	ObjectTypeDB::bind_method(_MD("get_action_id", "action"), &InputMap::get_action_id);
	ObjectTypeDB::bind_method(_MD("get_action_from_id", "id"), &InputMap::get_action_from_id);
	ObjectTypeDB::bind_method(_MD("get_actions"), &InputMap::_get_actions);
	ObjectTypeDB::bind_method(_MD("add_action", "action"), &InputMap::add_action);
	ObjectTypeDB::bind_method(_MD("erase_action", "action"), &InputMap::erase_action);

	ObjectTypeDB::bind_method(_MD("action_add_event", "action", "event"), &InputMap::action_add_event);
	ObjectTypeDB::bind_method(_MD("action_has_event", "action", "event"), &InputMap::action_has_event);
	ObjectTypeDB::bind_method(_MD("action_erase_event", "action", "event"), &InputMap::action_erase_event);
	ObjectTypeDB::bind_method(_MD("get_action_list", "action"), &InputMap::_get_action_list);
	ObjectTypeDB::bind_method(_MD("event_is_action", "event", "action"), &InputMap::event_is_action);
	ObjectTypeDB::bind_method(_MD("load_from_globals"), &InputMap::load_from_globals);
}

bool InputMap::has_action(const StringName &p_action) const {
	return input_map.has(p_action);
}

int InputMap::get_action_id(const StringName &p_action) const {
	ERR_FAIL_COND_V(!input_map.has(p_action), -1);
	return input_map[p_action].id;
}

StringName InputMap::get_action_from_id(int p_id) const {
	ERR_FAIL_COND_V(!input_id_map.has(p_id), StringName());
	return input_id_map[p_id];
}

List<StringName> InputMap::get_actions() const {
	List<StringName> actions;
	for (const Map<StringName, Action>::Element *E = input_map.front(); E; E = E->next())
		actions.push_back(E->key());
	return actions;
}

Array InputMap::_get_actions() {
	Array ret;
	for (const Map<StringName, Action>::Element *E = input_map.front(); E; E = E->next())
		ret.push_back(E->key());
	return ret;
}

void InputMap::add_action(const StringName &p_action) {
	ERR_FAIL_COND(input_map.has(p_action));
	Action action;
	action.id = last_id;
	input_map[p_action] = action;
	input_id_map[last_id] = p_action;
	last_id++;
	_rebuild_index();
}

void InputMap::erase_action(const StringName &p_action) {
	ERR_FAIL_COND(!input_map.has(p_action));
	input_id_map.erase(input_map[p_action].id);
	input_map.erase(p_action);
	_rebuild_index();
}

bool InputMap::_event_matches(const InputEvent &p_bound, const InputEvent &p_event, bool p_ignore_modifiers) {
	if (p_bound.type != p_event.type)
		return false;

	if (p_event.type == InputEvent::KEY) {
		if (p_bound.key.scancode != p_event.key.scancode)
			return false;
		return p_ignore_modifiers || p_bound.key.mod == p_event.key.mod;
	}

	if (p_bound.device != p_event.device)
		return false;

	switch (p_event.type) {
		case InputEvent::JOYSTICK_MOTION:
			return p_bound.joystick_motion.axis == p_event.joystick_motion.axis &&
					(p_bound.joystick_motion.value < 0) == (p_event.joystick_motion.value < 0);
		case InputEvent::JOYSTICK_BUTTON:
			return p_bound.joystick_button.button_index == p_event.joystick_button.button_index;
		case InputEvent::MOUSE_BUTTON:
			return p_bound.mouse_button.button_index == p_event.mouse_button.button_index;
		default:
			return false;
	}
}

List<InputEvent>::Element *InputMap::_find_event(List<InputEvent> &p_list, const InputEvent &p_event, bool p_ignore_modifiers) const {
	for (List<InputEvent>::Element *E = p_list.front(); E; E = E->next()) {
		if (_event_matches(E->get(), p_event, p_ignore_modifiers))
			return E;
	}
	return nullptr;
}

const List<InputEvent>::Element *InputMap::_find_event(const List<InputEvent> &p_list, const InputEvent &p_event, bool p_ignore_modifiers) const {
	for (const List<InputEvent>::Element *E = p_list.front(); E; E = E->next()) {
		if (_event_matches(E->get(), p_event, p_ignore_modifiers))
			return E;
	}
	return nullptr;
}

void InputMap::action_add_event(const StringName &p_action, const InputEvent &p_event) {
	ERR_FAIL_COND(p_event.type==InputEvent::ACTION); // spaced like this in the report
	ERR_FAIL_COND(!input_map.has(p_action));
	Action &action = input_map[p_action];
	if (_find_event(action.inputs, p_event, false))
		return; // already bound
	action.inputs.push_back(p_event);
	_rebuild_index();
}

bool InputMap::action_has_event(const StringName &p_action, const InputEvent &p_event) {
	ERR_FAIL_COND_V(!input_map.has(p_action), false);
	return _find_event(input_map[p_action].inputs, p_event, false) != nullptr;
}

void InputMap::action_erase_event(const StringName &p_action, const InputEvent &p_event) {
	ERR_FAIL_COND(!input_map.has(p_action));
	List<InputEvent>::Element *E = _find_event(input_map[p_action].inputs, p_event, false);
	if (!E)
		return;
	input_map[p_action].inputs.erase(E);
	_rebuild_index();
}

const List<InputEvent> *InputMap::get_action_list(const StringName &p_action) {
	const Map<StringName, Action>::Element *E = input_map.find(p_action);
	if (!E)
		return nullptr;
	return &E->get().inputs;
}

Array InputMap::_get_action_list(const StringName &p_action) {
	Array ret;
	const List<InputEvent> *list = get_action_list(p_action);
	if (list) {
		for (const List<InputEvent>::Element *E = list->front(); E; E = E->next())
			ret.push_back(E->get());
	}
	return ret;
}

bool InputMap::event_is_action(const InputEvent &p_event, const StringName &p_action) const {
	const Map<StringName, Action>::Element *E = input_map.find(p_action);
	ERR_FAIL_COND_V(!E, false);

	if (p_event.type == InputEvent::ACTION)
		return p_event.action.action == E->get().id;

	// A release ignores the modifiers, so letting go of Shift before the
	// letter still releases an action bound to Shift plus that letter.
	return _find_event(E->get().inputs, p_event, !p_event.is_pressed()) != nullptr;
}

// The bucket an event (or a binding) falls in. Keys go by scancode alone
// (their device is not compared); the other kinds by device and code, joystick
// axes also by the side of the value. Events of other types never match.
bool InputMap::_index_key(const InputEvent &p_event, uint64_t &r_key) {
	uint64_t type = (uint64_t)(uint32_t)p_event.type << 56;
	uint64_t device = (uint64_t)(uint32_t)p_event.device << 24;
	switch (p_event.type) {
		case InputEvent::KEY:
			r_key = type | p_event.key.scancode;
			return true;
		case InputEvent::JOYSTICK_MOTION:
			r_key = type | device | (((uint64_t)(uint32_t)p_event.joystick_motion.axis << 1) & 0xFFFFFE) | (p_event.joystick_motion.value < 0 ? 1 : 0);
			return true;
		case InputEvent::JOYSTICK_BUTTON:
			r_key = type | device | ((uint64_t)(uint32_t)p_event.joystick_button.button_index & 0xFFFFFF);
			return true;
		case InputEvent::MOUSE_BUTTON:
			r_key = type | device | ((uint64_t)(uint32_t)p_event.mouse_button.button_index & 0xFFFFFF);
			return true;
		case InputEvent::ACTION:
			r_key = type | ((uint64_t)(uint32_t)p_event.action.action);
			return true;
		default:
			return false;
	}
}

void InputMap::_rebuild_index() {
	binding_index.clear();
	if (batch)
		return;
	for (const Map<StringName, Action>::Element *E = input_map.front(); E; E = E->next()) {
		Candidate c;
		c.name = E->key();
		c.action = &E->get();

		InputEvent as_action;
		as_action.type = InputEvent::ACTION;
		as_action.action.action = E->get().id;
		uint64_t key;
		_index_key(as_action, key);
		Vector<Candidate> single;
		single.push_back(c);
		binding_index.set(key, single);

		for (const List<InputEvent>::Element *I = E->get().inputs.front(); I; I = I->next()) {
			if (!_index_key(I->get(), key))
				continue;
			Vector<Candidate> *bucket = binding_index.getptr(key);
			if (!bucket) {
				binding_index.set(key, Vector<Candidate>());
				bucket = binding_index.getptr(key);
			}
			// several bindings of one action may share a bucket: list it once
			if (bucket->size() && (*bucket)[bucket->size() - 1].action == c.action)
				continue;
			bucket->push_back(c);
		}
	}
}

const Vector<InputMap::Candidate> *InputMap::get_event_candidates(const InputEvent &p_event) const {
	uint64_t key;
	if (!_index_key(p_event, key))
		return nullptr;
	return binding_index.getptr(key);
}

bool InputMap::candidate_accepts(const Candidate &p_candidate, const InputEvent &p_event) const {
	if (p_event.type == InputEvent::ACTION)
		return p_event.action.action == p_candidate.action->id;
	return _find_event(p_candidate.action->inputs, p_event, !p_event.is_pressed()) != nullptr;
}

void InputMap::load_from_globals() {
	input_map.clear();
	input_id_map.clear();
	_rebuild_index();

	Globals *globals = Globals::get_singleton();
	ERR_FAIL_COND(!globals);

	batch = true;

	List<PropertyInfo> pinfo;
	globals->get_property_list(&pinfo);

	for (const List<PropertyInfo>::Element *E = pinfo.front(); E; E = E->next()) {
		const String &pname = E->get().name;
		if (!pname.begins_with("input/"))
			continue;

		StringName name = pname.substr(pname.find("/") + 1, pname.length());
		if (input_map.has(name))
			continue; // the property list names each setting once
		add_action(name);

		Array events = globals->get(pname);
		for (int i = 0; i < events.size(); i++) {
			InputEvent ev = events[i];
			if (ev.type == InputEvent::NONE)
				continue;
			action_add_event(name, ev);
		}
	}
	batch = false;
	_rebuild_index();
}

static InputEvent _key_event(uint32_t p_scancode, bool p_shift = false) {
	InputEvent ev;
	ev.type = InputEvent::KEY;
	ev.key.scancode = p_scancode;
	ev.key.mod.shift = p_shift;
	return ev;
}

void InputMap::load_default() {
	struct DefaultBinding {
		const char *action;
		uint32_t scancode;
		bool shift;
	};
	static const DefaultBinding bindings[] = {
		{ "ui_accept", KEY_RETURN, false },
		{ "ui_accept", KEY_ENTER, false },
		{ "ui_accept", KEY_SPACE, false },
		{ "ui_select", KEY_SPACE, false },
		{ "ui_cancel", KEY_ESCAPE, false },
		{ "ui_focus_next", KEY_TAB, false },
		{ "ui_focus_prev", KEY_TAB, true },
		{ "ui_left", KEY_LEFT, false },
		{ "ui_right", KEY_RIGHT, false },
		{ "ui_up", KEY_UP, false },
		{ "ui_down", KEY_DOWN, false },
		{ "ui_page_up", KEY_PAGEUP, false },
		{ "ui_page_down", KEY_PAGEDOWN, false },
	};

	batch = true;
	for (const DefaultBinding &b : bindings) {
		StringName name = b.action;
		if (!input_map.has(name))
			add_action(name);
		action_add_event(name, _key_event(b.scancode, b.shift));
	}
	batch = false;
	_rebuild_index();
}

InputMap::InputMap() {
	ERR_FAIL_COND(singleton);
	singleton = this;
}

InputMap::~InputMap() {
	if (singleton == this)
		singleton = nullptr;
}

// The action helpers of the event record, which ask the action map.

bool InputEvent::is_action(const String &p_action) const {
	InputMap *map = InputMap::get_singleton();
	ERR_FAIL_COND_V(!map, false);
	return map->event_is_action(*this, p_action);
}

bool InputEvent::is_action_pressed(const String &p_action) const {
	if (!is_action(p_action))
		return false;
	return is_pressed() && !is_echo();
}

bool InputEvent::is_action_released(const String &p_action) const {
	if (!is_action(p_action))
		return false;
	return !is_pressed();
}

void InputEvent::set_as_action(const String &p_action, bool p_pressed) {
	InputMap *map = InputMap::get_singleton();
	ERR_FAIL_COND(!map);
	type = ACTION;
	action.action = map->get_action_id(p_action);
	action.pressed = p_pressed;
}
