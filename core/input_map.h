#ifndef VX_INPUT_MAP_H
#define VX_INPUT_MAP_H

#include "core/array.h"
#include "core/hash_map.h"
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

	// One action that may match an event: found through the binding index.
	struct Candidate {
		StringName name;
		const Action *action;
	};

private:
	static InputMap *singleton;
	static int last_id;

	Map<StringName, Action> input_map;
	Map<int, StringName> input_id_map;

	// Bindings indexed by event type, device and code (scancode, button or
	// axis with the sign of its value); each bucket lists the actions in map
	// order, so lookups visit the few actions that can match, in the order a
	// full walk of the map would.
	HashMap<uint64_t, Vector<Candidate> > binding_index;
	bool batch = false; // loading many actions: index once at the end

	static bool _index_key(const InputEvent &p_event, uint64_t &r_key);
	void _rebuild_index();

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

	// The actions that may accept the event, in map order, or null when
	// none can. candidate_accepts gives the same answer as event_is_action
	// for each, without looking the action up again.
	const Vector<Candidate> *get_event_candidates(const InputEvent &p_event) const;
	bool candidate_accepts(const Candidate &p_candidate, const InputEvent &p_event) const;

	void load_from_globals();
	void load_default();

	InputMap();
	~InputMap();
};

#endif
