/*
 * Checks the action map: which events belong to a named action, how ids are handed out, which
 * errors bad calls report and how actions are read from the global settings. The fixture works on
 * the InputMap singleton, so it empties the map before and after a test, and the test adds the
 * actions it needs. Events come from the helpers of input_test.h. Questions go to the map
 * directly, through the event's own methods or through call() as a script would ask them.
 */
#include <gtest/gtest.h>

#include "core/globals.h"
#include "core/input_map.h"
#include "core/os/keyboard.h"
#include "core/variant.h"
#include "tests/harness/error_capture.h"
#include "tests/input/input_test.h"

// Each test starts from an empty action map.
class InputMapTest : public ::testing::Test {
protected:
	InputMap *map = nullptr;
	void SetUp() override {
		map = InputMap::get_singleton();
		List<StringName> actions = map->get_actions();
		// The walk goes over the local list of names, not over the container that erase_action()
		// shrinks.
		for (List<StringName>::Element *E = actions.front(); E; E = E->next())
			map->erase_action(E->get());
	}
	// Emptying again here keeps a test's actions out of other fixtures that use the same
	// singleton.
	void TearDown() override { SetUp(); }
};

TEST_F(InputMapTest, DefaultActionsAndTheirKeys) {
	map->load_default();
	struct Row {
		const char *action;
		// Listed in binding order, because the loop below compares by position.
		std::vector<InputEvent> keys;
	};
	const Row rows[] = {
		{ "ui_accept", { key_event(KEY_RETURN, false), key_event(KEY_ENTER, false), key_event(KEY_SPACE, false) } },
		{ "ui_select", { key_event(KEY_SPACE, false) } },
		{ "ui_cancel", { key_event(KEY_ESCAPE, false) } },
		{ "ui_focus_next", { key_event(KEY_TAB, false) } },
		{ "ui_focus_prev", { key_event(KEY_TAB, false, true) } },
		{ "ui_left", { key_event(KEY_LEFT, false) } },
		{ "ui_right", { key_event(KEY_RIGHT, false) } },
		{ "ui_up", { key_event(KEY_UP, false) } },
		{ "ui_down", { key_event(KEY_DOWN, false) } },
		{ "ui_page_up", { key_event(KEY_PAGEUP, false) } },
		{ "ui_page_down", { key_event(KEY_PAGEDOWN, false) } },
	};
	// One per row of the table; without this count an extra default action would go unnoticed.
	EXPECT_EQ(map->get_actions().size(), 11);
	for (const Row &r : rows) {
		SCOPED_TRACE(r.action);
		const List<InputEvent> *list = map->get_action_list(r.action);
		ASSERT_TRUE(list);
		// Must stop the test on a mismatch, since the walk below indexes r.keys by the list's
		// position.
		ASSERT_EQ(list->size(), (int)r.keys.size());
		int i = 0;
		for (const List<InputEvent>::Element *E = list->front(); E; E = E->next(), i++)
			EXPECT_TRUE(E->get() == r.keys[i]);
	}
	// Tab with Shift is the previous-focus action only
	EXPECT_TRUE(map->event_is_action(key_event(KEY_TAB, true, true), "ui_focus_prev"));
	// A press has its modifiers compared exactly, so the Shift held here rules out the plain Tab
	// binding.
	EXPECT_FALSE(map->event_is_action(key_event(KEY_TAB, true, true), "ui_focus_next"));
}

TEST_F(InputMapTest, IdsAreNeverReused) {
	map->add_action("a");
	int first = map->get_action_id("a");
	map->erase_action("a");
	map->add_action("a");
	int second = map->get_action_id("a");
	// An id kept from before the erase must not start to mean the new action, even though the name
	// is the same.
	EXPECT_NE(first, second);
	EXPECT_EQ(map->get_action_from_id(second), StringName("a"));

	ErrorCapture errors;
	EXPECT_EQ(map->get_action_from_id(first), StringName());
	// The message quotes the failed condition as it is spelled in the source, so renaming the
	// member or the parameter there changes this text.
	EXPECT_EQ(errors.last(), "Condition ' !input_id_map.has(p_id) ' is true. returned: StringName()");
}

TEST_F(InputMapTest, ErrorsOfTheActionCalls) {
	map->add_action("jump");
	InputEvent action_ev;
	action_ev.type = InputEvent::ACTION;

	ErrorCapture errors;
	map->add_action("jump");
	// A second add under a taken name is refused, not treated as a replacement.
	EXPECT_EQ(errors.last(), "Condition ' input_map.has(p_action) ' is true.");
	EXPECT_EQ(map->get_action_id("nothing"), -1);
	EXPECT_EQ(errors.last(), "Condition ' !input_map.has(p_action) ' is true. returned: -1");
	EXPECT_FALSE(map->event_is_action(key_event(KEY_A, true), "nothing"));
	EXPECT_EQ(errors.last(), "Condition ' !E ' is true. returned: false");
	map->action_add_event("jump", action_ev);
	EXPECT_EQ(errors.last(), "Condition ' p_event.type==InputEvent::ACTION ' is true.");
	// The refused event left no trace: an action event cannot itself be a binding.
	EXPECT_EQ(map->get_action_list("jump")->size(), 0);
	map->action_add_event("nothing", key_event(KEY_A, false));
	EXPECT_EQ(errors.last(), "Condition ' !input_map.has(p_action) ' is true.");
}

TEST_F(InputMapTest, MatchingRules) {
	map->add_action("act");
	map->action_add_event("act", key_event(KEY_A, false, true)); // Shift+A
	map->action_add_event("act", joy_button_event(1, 3, false));
	// For an axis only the sign of the bound value counts: -0.2 matches this -1.0 in the table
	// below, 0.7 and 0.0 do not.
	map->action_add_event("act", joy_motion_event(0, 2, -1.0f));
	InputEvent mb = mouse_button_event(BUTTON_RIGHT, false);
	map->action_add_event("act", mb);

	InputEvent as_action;
	// Has to follow add_action(), since the event carries the action's numeric id and not its
	// name.
	as_action.set_as_action("act", true);

	struct Row {
		const char *what;
		InputEvent ev;
		bool matches;
	};
	InputEvent key_other_device = key_event(KEY_A, true, true);
	key_other_device.device = 5;
	const Row rows[] = {
		{ "shift+A pressed", key_event(KEY_A, true, true), true },
		{ "plain A pressed", key_event(KEY_A, true), false },
		{ "plain A released (modifiers ignored)", key_event(KEY_A, false), true },
		{ "other key", key_event(KEY_B, true, true), false },
		{ "keys ignore the device", key_other_device, true },
		{ "button on its device", joy_button_event(1, 3, true), true },
		{ "button on another device", joy_button_event(0, 3, true), false },
		{ "other button", joy_button_event(1, 4, true), false },
		{ "axis on the bound side", joy_motion_event(0, 2, -0.2f), true },
		{ "axis on the other side", joy_motion_event(0, 2, 0.7f), false },
		{ "zero is not negative", joy_motion_event(0, 2, 0.0f), false },
		{ "mouse button", mouse_button_event(BUTTON_RIGHT, true), true },
		{ "other mouse button", mouse_button_event(BUTTON_LEFT, true), false },
		{ "the action's own event", as_action, true },
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.what);
		EXPECT_EQ(map->event_is_action(r.ev, "act"), r.matches);
		// The event's own method has to give the same answer as the map.
		EXPECT_EQ(r.ev.is_action("act"), r.matches);
	}

	// the same binding twice is kept once; modifiers make it different
	map->action_add_event("act", key_event(KEY_A, true, true));
	// Shift+A, pad button, axis and right mouse button. The add above differs from the first
	// binding only in its pressed flag, which is not part of the comparison.
	EXPECT_EQ(map->get_action_list("act")->size(), 4);
	EXPECT_TRUE(map->action_has_event("act", key_event(KEY_A, false, true)));
	// Comparing bindings is stricter than matching events: a plain release of A matches the action
	// in the table, yet plain A is not one of its bindings.
	EXPECT_FALSE(map->action_has_event("act", key_event(KEY_A, false)));
	map->action_erase_event("act", key_event(KEY_A, false, true));
	EXPECT_FALSE(map->event_is_action(key_event(KEY_A, true, true), "act"));
}

TEST_F(InputMapTest, EventHelpers) {
	map->add_action("jump");
	map->action_add_event("jump", key_event(KEY_SPACE, false));

	InputEvent echo = key_event(KEY_SPACE, true, false, true);
	EXPECT_TRUE(echo.is_action("jump"));
	// An echo still belongs to the action but does not count as a new press.
	EXPECT_FALSE(echo.is_action_pressed("jump"));
	EXPECT_TRUE(key_event(KEY_SPACE, true).is_action_pressed("jump"));
	EXPECT_TRUE(key_event(KEY_SPACE, false).is_action_released("jump"));
	EXPECT_FALSE(key_event(KEY_SPACE, true).is_action_released("jump"));

	InputEvent ev = key_event(KEY_SPACE, true);
	// Turns the key event into an action event in place, so the type changes as well.
	ev.set_as_action("jump", true);
	EXPECT_EQ(ev.type, InputEvent::ACTION);
	EXPECT_EQ(ev.action.action, map->get_action_id("jump"));
	EXPECT_TRUE(ev.action.pressed);
	EXPECT_TRUE(ev.is_action_pressed("jump"));

	// through the scripts' view of the record
	Variant v = key_event(KEY_SPACE, true);
	EXPECT_TRUE(bool(v.call("is_action_pressed", "jump")));
}

TEST_F(InputMapTest, ScriptFacingCalls) {
	Variant::CallError ce;
	map->call("add_action", "walk");
	map->call("action_add_event", "walk", Variant(key_event(KEY_W, false)));
	// The native list of names has to arrive as an Array for scripts.
	Array actions = map->call("get_actions");
	ASSERT_EQ(actions.size(), 1);
	EXPECT_EQ(String(actions[0]), "walk");
	Array list = map->call("get_action_list", "walk");
	ASSERT_EQ(list.size(), 1);
	EXPECT_TRUE(InputEvent(list[0]) == key_event(KEY_W, false));
	EXPECT_TRUE(bool(map->call("event_is_action", Variant(key_event(KEY_W, true)), "walk")));
}

TEST_F(InputMapTest, ActionsFromProjectSettings) {
	Globals *globals = Globals::get_singleton();
	Array jump;
	jump.push_back(key_event(KEY_SPACE, false));
	jump.push_back(InputEvent()); // NONE: skipped
	jump.push_back(joy_button_event(0, 2, false));
	jump.push_back(5); // not an event: skipped
	globals->set("input/jump", jump);
	globals->set("input/menu/open", Array()); // text after the first "/"
	globals->set("other/thing", Array());

	// Loading replaces the map's content, so this action has to be gone afterwards.
	map->add_action("stale");
	map->load_from_globals();
	EXPECT_FALSE(map->has_action("stale"));
	EXPECT_TRUE(map->has_action("ui_accept")); // the settings' own defaults
	EXPECT_TRUE(map->has_action("menu/open"));
	EXPECT_FALSE(map->has_action("thing"));
	ASSERT_TRUE(map->has_action("jump"));
	const List<InputEvent> *list = map->get_action_list("jump");
	// Two of the four entries survive, and in their original order: Space first, then button 2.
	ASSERT_EQ(list->size(), 2);
	EXPECT_TRUE(list->front()->get() == key_event(KEY_SPACE, false));
	EXPECT_TRUE(list->back()->get() == joy_button_event(0, 2, false));

	// The settings are shared as well; left in place, these keys would turn up in a later
	// load_from_globals().
	globals->clear("input/jump");
	globals->clear("input/menu/open");
	globals->clear("other/thing");
}
