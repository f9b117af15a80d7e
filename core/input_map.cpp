/*
 * Maps action names to the input events bound to them and answers which actions an event triggers.
 * input_map holds each action's id and bindings, and input_id_map leads from an id back to the
 * name, so adding, erasing and reloading actions change both together. event_is_action walks one
 * action's bindings, while for_each_action_of_event uses a hash table that _rebuild_index derives
 * from input_map. Edits only mark that table stale, and the next lookup through it rebuilds it.
 * The InputEvent helpers at the end go through the singleton, so an InputMap must exist before
 * they are used.
 */
#include "core/input_map.h"

#include "core/globals.h"
#include "core/hash_map.h"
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

// Writes the next id to both maps, then advances the counter. Erasing an action does not give its
// id back: if jump had id 3 and is added again when last_id is 7, it becomes 7, and an old event
// carrying 3 no longer matches it.
void InputMap::add_action(const StringName &p_action) {
	ERR_FAIL_COND(input_map.has(p_action));
	Action action;
	action.id = last_id;
	input_map[p_action] = action;
	input_id_map[last_id] = p_action;
	last_id++;
	_index_changed();
}

void InputMap::erase_action(const StringName &p_action) {
	ERR_FAIL_COND(!input_map.has(p_action));
	input_id_map.erase(input_map[p_action].id);
	input_map.erase(p_action);
	_index_changed();
}

// Compares only what identifies a binding, not held state or analog strength. ACTION events end in
// the default case and give false, so callers compare action ids themselves.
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
			// Only the side of zero counts: a binding at 1.0 accepts 0.2 and also 0, as neither is
			// below zero, but refuses -0.2.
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

// ACTION events are refused, since _event_matches never accepts one as a binding. Duplicates are
// judged with modifiers, so S and Shift+S can both be bound, but a second axis binding on the same
// side is dropped even if its value differs.
void InputMap::action_add_event(const StringName &p_action, const InputEvent &p_event) {
	ERR_FAIL_COND(p_event.type==InputEvent::ACTION); // spaced like this in the report
	ERR_FAIL_COND(!input_map.has(p_action));
	Action &action = input_map[p_action];
	if (_find_event(action.inputs, p_event, false))
		return; // already bound
	action.inputs.push_back(p_event);
	_index_changed();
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
	_index_changed();
}

// The pointer leads into the map's own list, so it must not be kept past erasing the action or
// reloading the map. An unknown name gives null without an error report.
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
	// The type takes the top 8 bits, the device the next 32 and the code the low 24, so the fields
	// cannot overlap. Keys and actions leave the device out and may fill the low 32 bits.
	uint64_t type = (uint64_t)(uint32_t)p_event.type << 56;
	uint64_t device = (uint64_t)(uint32_t)p_event.device << 24;
	switch (p_event.type) {
		case InputEvent::KEY:
			r_key = type | p_event.key.scancode;
			return true;
		case InputEvent::JOYSTICK_MOTION:
			// Axis 2 at -0.5 gives (2 << 1) | 1 = 5 in the low bits, and 0.5 gives 4. The sign
			// test has to agree with the one in _event_matches, or lookups would miss bindings
			// that match.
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

static _FORCE_INLINE_ uint32_t _slot_hash(uint64_t p_key) {
	return HashMapHasherDefault::hash((unsigned long long)p_key);
}

// Works in two passes: the first gathers the bindings per key, the second lays the buckets end to
// end in index_entries and points a slot at each. It can be const because only the mutable index
// fields change.
void InputMap::_rebuild_index() const {
	index_dirty = false;

	// bindings per bucket, each bucket in map order
	HashMap<uint64_t, Vector<Candidate> > buckets;
	List<uint64_t> keys;
	for (const Map<StringName, Action>::Element *E = input_map.front(); E; E = E->next()) {
		Candidate c;
		c.name = E->key();
		// Each action starts with a made-up ACTION binding holding its id, and the loop then puts
		// each bound event in its place. An action without events is thus still found by id.
		c.binding.type = InputEvent::ACTION;
		c.binding.action.action = E->get().id;

		bool first = true;
		const List<InputEvent>::Element *I = nullptr;
		while (true) {
			uint64_t key;
			if (_index_key(c.binding, key)) { // types that never match have none
				Vector<Candidate> *bucket = buckets.getptr(key);
				if (!bucket) {
					buckets.set(key, Vector<Candidate>());
					bucket = buckets.getptr(key);
					keys.push_back(key);
				}
				bucket->push_back(c);
			}
			I = first ? E->get().inputs.front() : I->next();
			first = false;
			if (!I)
				break;
			c.binding = I->get();
		}
	}

	// Doubles until there are at least two slots per distinct key: 4 keys keep 8, 5 keys need 10
	// and get 16. A power of two lets a mask replace the modulo, and the free slots make every
	// probe end.
	int size = 8;
	while (size < keys.size() * 2)
		size <<= 1;
	index_slots.resize(size);
	Slot *slots = index_slots.ptrw();
	for (int i = 0; i < size; i++) {
		slots[i].key = 0;
		slots[i].first = 0;
		slots[i].count = 0;
	}
	index_entries.resize(0);
	for (const List<uint64_t>::Element *K = keys.front(); K; K = K->next()) {
		const Vector<Candidate> &bucket = *buckets.getptr(K->get());
		uint32_t pos = _slot_hash(K->get()) & (size - 1);
		// A taken slot sends the key on to the next one, wrapping at the end. A count of 0 can
		// mark a free slot because a bucket is only created together with its first binding.
		while (slots[pos].count)
			pos = (pos + 1) & (size - 1);
		slots[pos].key = K->get();
		slots[pos].first = index_entries.size();
		slots[pos].count = bucket.size();
		for (int i = 0; i < bucket.size(); i++)
			index_entries.push_back(bucket[i]);
	}
}

// Each binding in the bucket is still checked, since key buckets ignore modifiers. With the
// default bindings, pressing Shift+Tab finds both Tab entries but only ui_focus_prev passes; on
// release both do.
void InputMap::for_each_action_of_event(const InputEvent &p_event, ActionFunc p_func, void *p_userdata) const {
	uint64_t key;
	if (!_index_key(p_event, key))
		return;
	if (index_dirty)
		_rebuild_index();

	const Slot *slots = index_slots.ptr();
	uint32_t mask = index_slots.size() - 1;
	uint32_t pos = _slot_hash(key) & mask;
	while (slots[pos].count && slots[pos].key != key)
		pos = (pos + 1) & mask;
	if (!slots[pos].count)
		return;

	bool is_action = p_event.type == InputEvent::ACTION;
	bool ignore_modifiers = !p_event.is_pressed();
	const Candidate *c = index_entries.ptr() + slots[pos].first;
	int count = slots[pos].count;
	for (int i = 0; i < count; i++) {
		bool accepts = is_action ? (c[i].binding.action.action == p_event.action.action) : _event_matches(c[i].binding, p_event, ignore_modifiers);
		if (!accepts)
			continue;
		p_func(p_userdata, c[i].name);
		// one answer per action: skip its other bindings here
		while (i + 1 < count && c[i + 1].name == c[i].name)
			i++;
	}
}

// Replaces the whole map with the settings under input/. Clearing comes first, so if Globals is
// missing the map ends up empty rather than keeping its old actions.
void InputMap::load_from_globals() {
	input_map.clear();
	input_id_map.clear();
	_index_changed();

	Globals *globals = Globals::get_singleton();
	ERR_FAIL_COND(!globals);

	List<PropertyInfo> pinfo;
	globals->get_property_list(&pinfo);

	for (const List<PropertyInfo>::Element *E = pinfo.front(); E; E = E->next()) {
		const String &pname = E->get().name;
		if (!pname.begins_with("input/"))
			continue;

		// Only the first slash splits the name: input/jump gives jump, and input/menu/open gives
		// menu/open.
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
}

static InputEvent _key_event(uint32_t p_scancode, bool p_shift = false) {
	InputEvent ev;
	ev.type = InputEvent::KEY;
	ev.key.scancode = p_scancode;
	ev.key.mod.shift = p_shift;
	return ev;
}

// Adds to what the map already holds: existing actions keep their id and bindings, and
// action_add_event ignores repeated events, so a second call changes nothing.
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

	for (const DefaultBinding &b : bindings) {
		StringName name = b.action;
		if (!input_map.has(name))
			add_action(name);
		action_add_event(name, _key_event(b.scancode, b.shift));
	}
}

// A second instance is reported and does not take over the singleton. The check in the destructor
// likewise keeps its end from unregistering the first.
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
	// An echo is still a pressed event; without the second test a held key would report a new
	// press on each repeat.
	return is_pressed() && !is_echo();
}

bool InputEvent::is_action_released(const String &p_action) const {
	if (!is_action(p_action))
		return false;
	return !is_pressed();
}

// An unknown name stores id -1, which matches no action because ids count up from 0. Without an
// InputMap the event stays as it was.
void InputEvent::set_as_action(const String &p_action, bool p_pressed) {
	InputMap *map = InputMap::get_singleton();
	ERR_FAIL_COND(!map);
	type = ACTION;
	action.action = map->get_action_id(p_action);
	action.pressed = p_pressed;
}
