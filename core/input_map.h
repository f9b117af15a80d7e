#ifndef VX_INPUT_MAP_H
#define VX_INPUT_MAP_H

#include "core/array.h"
#include "core/list.h"
#include "core/map.h"
#include "core/object.h"
#include "core/os/input_event.h"
#include "core/string_name.h"
#include "core/vector.h"

// The named actions ("ui_accept", "jump", ...) and the events bound to
// each. Action ids come from a process-wide counter that is never reset, so
// an id names one action for the whole run, even after the map is reloaded.
class InputMap : public Object {
	OBJ_TYPE(InputMap, Object);

public:
	struct Action {
		int id;
		List<InputEvent> inputs;
	};

	// Calls p_func(p_userdata, action) for each action that accepts the
	// event, in map order.
	typedef void (*ActionFunc)(void *p_userdata, const StringName &p_action);

private:
	static InputMap *singleton;
	static int last_id;

	Map<StringName, Action> input_map;
	Map<int, StringName> input_id_map;

	// Bindings indexed by event type, device and code (scancode, button or
	// axis with the sign of its value); each bucket lists the bindings that
	// fall in it, grouped by action in map order, so a lookup visits only the
	// few bindings that can match, in the order a full walk of the map would.
	// Each action's id is indexed too, for ACTION events.
	struct Candidate {
		StringName name;
		InputEvent binding;
	};

	// A flat open-addressed table of buckets (a power of two in size, at
	// most half full) over one array of bindings: a lookup touches one or two
	// slots and then consecutive bindings. It is rebuilt on the first lookup
	// after a change, so loading many actions costs one build.
	struct Slot {
		uint64_t key;
		int first; // into index_entries
		int count; // 0: empty slot
	};
	mutable Vector<Slot> index_slots;
	mutable Vector<Candidate> index_entries;
	mutable bool index_dirty = true;

	static bool _index_key(const InputEvent &p_event, uint64_t &r_key);
	void _rebuild_index() const;
	void _index_changed() { index_dirty = true; }

	List<InputEvent>::Element *_find_event(List<InputEvent> &p_list, const InputEvent &p_event, bool p_ignore_modifiers) const;
	const List<InputEvent>::Element *_find_event(const List<InputEvent> &p_list, const InputEvent &p_event, bool p_ignore_modifiers) const;
	static bool _event_matches(const InputEvent &p_bound, const InputEvent &p_event, bool p_ignore_modifiers);

	Array _get_actions();
	Array _get_action_list(const StringName &p_action);

protected:
	static void _bind_methods();

public:
	static InputMap *get_singleton() { return singleton; }

	bool has_action(const StringName &p_action) const;
	int get_action_id(const StringName &p_action) const;
	StringName get_action_from_id(int p_id) const;
	List<StringName> get_actions() const;
	void add_action(const StringName &p_action);
	void erase_action(const StringName &p_action);

	void action_add_event(const StringName &p_action, const InputEvent &p_event);
	bool action_has_event(const StringName &p_action, const InputEvent &p_event);
	void action_erase_event(const StringName &p_action, const InputEvent &p_event);

	const List<InputEvent> *get_action_list(const StringName &p_action);
	bool event_is_action(const InputEvent &p_event, const StringName &p_action) const;

	// The same answers as event_is_action asked of every action in turn,
	// found through the index.
	void for_each_action_of_event(const InputEvent &p_event, ActionFunc p_func, void *p_userdata) const;

	void load_from_globals();
	void load_default();

	InputMap();
	~InputMap();
};

#endif
