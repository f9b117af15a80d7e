/*
 * Exercises the Globals settings store and the text codec behind its settings files. The fixture
 * tests follow a setting from definition or file load, through platform overrides, ordering and
 * property hints, to saving and loading again. The SettingValueText tests need no store and call
 * the static encode and decode functions directly. Expected failures are matched by message
 * through an ErrorCapture, which has to exist before the failing call. Tests that touch
 * process-wide state, such as the working directory or the pack registry, put it back before they
 * end.
 */
#include <gtest/gtest.h>

#include "core/array.h"
#include "core/dictionary.h"
#include "core/dvector.h"
#include "core/globals.h"
#include "core/image.h"
#include "core/io/file_access_pack.h"
#include "core/io/marshalls.h"
#include "core/io/pck_packer.h"
#include "core/os/dir_access.h"
#include "drivers/unix/dir_access_unix.h"
#include "core/math/color.h"
#include "core/math/math_2d.h"
#include "core/math/vector3.h"
#include "core/os/input_event.h"
#include "core/os/keyboard.h"
#include "core/os/file_access.h"
#include "core/os/os.h"
#include "tests/harness/error_capture.h"
#include "tests/settings/settings_test.h"

#include <unistd.h>

// Every test works on its own settings store (and its own temporary
// project folder when it needs files).
class GlobalsTest : public ::testing::Test {
protected:
	// Owned by the fixture. A test may delete it and assign a fresh store, because TearDown frees
	// whatever it points to at the end.
	Globals *g = nullptr;
	// Stays empty until project() is first called, which is how TearDown knows whether there is a
	// folder to remove.
	std::string dir;

	// Constructing a store also makes it the global singleton, so GLOBAL_DEF and g work on the
	// same settings.
	void SetUp() override { g = memnew(Globals); }
	void TearDown() override {
		memdelete(g);
		if (!dir.empty())
			remove_tree(dir);
	}

	// A fresh project folder holding the given files.
	std::string project(const std::vector<std::pair<std::string, std::string> > &p_files) {
		// The folder is made once per test. Later calls write into the same one, so files add up
		// and a repeated name is overwritten.
		if (dir.empty())
			dir = make_temp_dir();
		// Names are relative to the folder, and no subfolder is created here: a test that needs
		// one calls mkdir before writing into it.
		for (const auto &f : p_files)
			write_text_file(dir + "/" + f.first, f.second);
		return dir;
	}

	// Reloads the project in a new store.
	void reload(const std::string &p_dir) {
		memdelete(g);
		g = memnew(Globals);
		ASSERT_EQ(g->setup(p_dir.c_str(), ""), OK);
	}

	// Returns the setting names in listing order. Category headings are skipped, so the positions
	// in the result count settings alone and can be compared with fixed indexes.
	std::vector<std::string> listed_names() {
		List<PropertyInfo> list;
		g->get_property_list(&list);
		std::vector<std::string> names;
		for (List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
			if (E->get().usage & PROPERTY_USAGE_CATEGORY)
				continue;
			names.push_back(to_std(E->get().name));
		}
		return names;
	}

	// Finds the listed entry for one setting. A missing name marks the test as failed but does not
	// stop it, and the caller goes on with a default PropertyInfo.
	PropertyInfo listed(const String &p_name) {
		List<PropertyInfo> list;
		g->get_property_list(&list);
		for (List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
			if (E->get().name == p_name)
				return E->get();
		}
		ADD_FAILURE() << "not listed: " << to_std(p_name);
		return PropertyInfo();
	}

	static String os_name() { return OS::get_singleton()->get_name(); }
};

// Gives the position of the first match, or -1 when the name is absent; the result is a signed int
// so that it can hold -1.
static int index_of(const std::vector<std::string> &p_list, const std::string &p_name) {
	for (size_t i = 0; i < p_list.size(); i++) {
		if (p_list[i] == p_name)
			return (int)i;
	}
	return -1;
}

// Checks what a store contains straight after construction, before any project is loaded.
TEST_F(GlobalsTest, DefinesItsOwnDefaults) {
	EXPECT_EQ(Globals::get_singleton(), g);
	EXPECT_EQ(g->get("application/name"), Variant(""));
	EXPECT_EQ(g->get("application/main_scene"), Variant(""));
	EXPECT_EQ(g->get("application/disable_stdout"), Variant(false));
	EXPECT_EQ(g->get("application/use_shared_user_dir"), Variant(true));
	EXPECT_EQ(g->get("debug/profiler_max_functions"), Variant(16384));
	// Built-in defaults are not marked as persisting, and that mark is what makes save_custom
	// write a stored setting.
	EXPECT_FALSE(g->is_persisting("application/name"));

	// One row per default input action, with its events in the order they must appear in the
	// stored array.
	struct Binding {
		const char *action;
		std::vector<std::pair<int, int> > events; // (type, scancode or button)
		// Applies to every key event of the row. It is the sole difference between ui_focus_next
		// and ui_focus_prev, which share a scancode.
		bool shift;
	} bindings[] = {
		{ "input/ui_accept", { { InputEvent::KEY, 16777221 }, { InputEvent::KEY, 16777222 }, { InputEvent::KEY, 32 }, { InputEvent::JOYSTICK_BUTTON, 0 } }, false },
		{ "input/ui_select", { { InputEvent::KEY, 32 }, { InputEvent::JOYSTICK_BUTTON, 3 } }, false },
		{ "input/ui_cancel", { { InputEvent::KEY, 16777217 }, { InputEvent::JOYSTICK_BUTTON, 1 } }, false },
		{ "input/ui_focus_next", { { InputEvent::KEY, 16777218 } }, false },
		{ "input/ui_focus_prev", { { InputEvent::KEY, 16777218 } }, true },
		{ "input/ui_left", { { InputEvent::KEY, 16777231 }, { InputEvent::JOYSTICK_BUTTON, 14 } }, false },
		{ "input/ui_right", { { InputEvent::KEY, 16777233 }, { InputEvent::JOYSTICK_BUTTON, 15 } }, false },
		{ "input/ui_up", { { InputEvent::KEY, 16777232 }, { InputEvent::JOYSTICK_BUTTON, 12 } }, false },
		{ "input/ui_down", { { InputEvent::KEY, 16777234 }, { InputEvent::JOYSTICK_BUTTON, 13 } }, false },
		{ "input/ui_page_up", { { InputEvent::KEY, 16777235 } }, false },
		{ "input/ui_page_down", { { InputEvent::KEY, 16777236 } }, false },
	};
	for (const Binding &b : bindings) {
		SCOPED_TRACE(b.action);
		Array a = g->get(b.action);
		// The sizes must agree before the loop, since i indexes both the stored array and the
		// expected events.
		ASSERT_EQ(a.size(), (int)b.events.size());
		for (int i = 0; i < a.size(); i++) {
			InputEvent ie = a[i];
			EXPECT_EQ(ie.type, b.events[i].first);
			EXPECT_EQ(ie.device, 0);
			// The second number of the pair is a scancode for a key and a button index otherwise,
			// so the type decides which event field is read.
			if (ie.type == InputEvent::KEY) {
				EXPECT_EQ(ie.key.scancode, (uint32_t)b.events[i].second);
				EXPECT_EQ(ie.key.mod.shift, b.shift);
				EXPECT_FALSE(ie.key.pressed);
			} else {
				EXPECT_EQ(ie.joystick_button.button_index, b.events[i].second);
			}
		}
	}

	// listed in the order they were defined
	std::vector<std::string> names = listed_names();
	// Four application settings take indexes 0 to 3 and eleven input actions take 4 to 14, which
	// puts the profiler setting at 15. The size check keeps these lookups in range.
	ASSERT_GE(names.size(), 16u);
	EXPECT_EQ(names[0], "application/name");
	EXPECT_EQ(names[4], "input/ui_accept");
	EXPECT_EQ(names[15], "debug/profiler_max_functions");
}

// Hints and hint strings come from the store, not from the caller: the assignments below pass
// nothing but a value.
TEST_F(GlobalsTest, PropertyHints) {
	PropertyInfo main_scene = listed("application/main_scene");
	EXPECT_EQ(main_scene.hint, PROPERTY_HINT_FILE);
	EXPECT_EQ(main_scene.hint_string, String("tscn,scn,xscn,xml,res"));

	// The setting has to receive a value before it can be looked up in the listing; the enum hint
	// for its name is then already attached.
	g->set("render/thread_model", 1);
	PropertyInfo tm = listed("render/thread_model");
	EXPECT_EQ(tm.type, Variant::INT);
	EXPECT_EQ(tm.hint, PROPERTY_HINT_ENUM);
	EXPECT_EQ(tm.hint_string, String("Single-Unsafe,Single-Safe,Multi-Threaded"));
	EXPECT_EQ(tm.usage, 19u);

	g->set("display/orientation", "landscape");
	EXPECT_EQ(listed("display/orientation").hint_string, String("landscape,portrait,reverse_landscape,reverse_portrait,sensor_landscape,sensor_portrait,sensor"));
}

// The usage number is worked out from the name and the persisting flag. The input/, import/,
// export/, /remap/, /locale/ and /autoload/ prefixes give 17 and the other names here 19.
// Persisting adds 32, so import/x ends at 49. The leading slash matters: /autoload/z gives 17,
// autoload/z gives 19.
TEST_F(GlobalsTest, UsageOfListedSettings) {
	struct Case {
		const char *name;
		bool persisting;
		uint32_t usage;
	} cases[] = {
		{ "input/jump", false, 17 },
		{ "import/x", true, 17 + 32 },
		{ "export/y", false, 17 },
		{ "/remap/z", false, 17 },
		{ "/locale/z", false, 17 },
		{ "/autoload/z", false, 17 },
		{ "autoload/z", false, 19 },
		{ "display/width", false, 19 },
		{ "display/height", true, 19 + 32 },
	};
	for (const Case &c : cases) {
		g->set(c.name, 1);
		g->set_persisting(c.name, c.persisting);
	}
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		PropertyInfo pi = listed(c.name);
		EXPECT_EQ(pi.usage, c.usage);
		// The listed type follows the stored value, here the integer 1, and a setting without
		// registered property info has no hint.
		EXPECT_EQ(pi.type, Variant::INT);
		EXPECT_EQ(pi.hint, PROPERTY_HINT_NONE);
	}
}

// GLOBAL_DEF stores its default only if the name is missing, and returns the value now in the
// store. The first call returns 3; after the setting is changed to 5, the same call returns 5.
TEST_F(GlobalsTest, GlobalDefRegistersOnceAndKeepsValue) {
	EXPECT_FALSE(g->has("game/speed"));
	EXPECT_EQ(GLOBAL_DEF("game/speed", 3), Variant(3));
	EXPECT_TRUE(g->has("game/speed"));
	EXPECT_FALSE(g->is_persisting("game/speed"));
	g->set("game/speed", 5);
	EXPECT_EQ(GLOBAL_DEF("game/speed", 3), Variant(5));

	// Each newly registered setting takes the next order number, so two registrations in a row
	// differ by exactly one.
	int first = g->get_order("game/speed");
	GLOBAL_DEF("game/other", 1);
	EXPECT_EQ(g->get_order("game/other"), first + 1);
	EXPECT_LT(first, Globals::NO_ORDER_BASE);
}

// Settings read from a file get high order numbers until code registers them. They then move in
// among the registered ones, in registration order, and keep the value from the file.
TEST_F(GlobalsTest, FileSettingMovesToItsRegistrationPlace) {
	project({ { "engine.cfg", "[game]\nlate=\"from file\"\nearly=1\n" } });
	ASSERT_EQ(g->setup(dir.c_str(), ""), OK);

	// first met in the file: marked as not yet registered
	EXPECT_GE(g->get_order("game/late"), 262144);
	EXPECT_GE(g->get_order("game/early"), 262144);
	// Unregistered settings keep the order of the file, late before early, and come after
	// everything the store defined itself.
	std::vector<std::string> names = listed_names();
	EXPECT_LT(index_of(names, "game/late"), index_of(names, "game/early"));
	EXPECT_GT(index_of(names, "game/late"), index_of(names, "debug/profiler_max_functions"));

	GLOBAL_DEF("game/registered", 0);
	EXPECT_EQ(GLOBAL_DEF("game/early", 7), Variant(1)); // the file's value stays
	GLOBAL_DEF("game/after", 0);

	// With n as the order of game/registered, game/early now has n + 1 and game/after n + 2,
	// although game/early was already in the store before both calls.
	int early = g->get_order("game/early");
	EXPECT_LT(early, 262144);
	EXPECT_EQ(early, g->get_order("game/registered") + 1);
	EXPECT_EQ(g->get_order("game/after"), early + 1);

	// The earlier list was a snapshot, so the names are fetched again. The setting that is still
	// unregistered, game/late, now comes last of the four.
	names = listed_names();
	EXPECT_LT(index_of(names, "game/registered"), index_of(names, "game/early"));
	EXPECT_LT(index_of(names, "game/early"), index_of(names, "game/after"));
	EXPECT_LT(index_of(names, "game/after"), index_of(names, "game/late"));

	// an ordinary assignment from code registers it as well
	g->set("game/late", "changed");
	// Assigning takes the next free number just as GLOBAL_DEF does, so game/late follows directly
	// after game/after.
	EXPECT_EQ(g->get_order("game/late"), g->get_order("game/after") + 1);
}

TEST_F(GlobalsTest, AssigningNilRemoves) {
	g->set("game/x", 1);
	g->set("game/x", Variant());
	EXPECT_FALSE(g->has("game/x"));
	// Starts as true so that the final check proves get() wrote false for the removed setting.
	bool valid = true;
	EXPECT_EQ(g->get("game/x", &valid).get_type(), Variant::NIL);
	EXPECT_FALSE(valid);
}

// A name such as display.P/driver, with P the running platform, stores its value twice: under the
// full name and under display/driver. From then on the plain name is pinned, and another override
// is needed to change it.
TEST_F(GlobalsTest, PlatformOverride) {
	String os = os_name();
	g->set("display." + os + "/driver", "GL");
	EXPECT_EQ(g->get("display/driver"), Variant("GL"));
	EXPECT_EQ(g->get("display." + os + "/driver"), Variant("GL"));
	// later plain assignments no longer change it
	g->set("display/driver", "other");
	EXPECT_EQ(g->get("display/driver"), Variant("GL"));
	// another override does
	g->set("display." + os + "/driver", "GL3");
	EXPECT_EQ(g->get("display/driver"), Variant("GL3"));

	// several platforms may be named; others leave the setting alone
	g->set("audio.Android." + os + "/driver", "A");
	EXPECT_EQ(g->get("audio/driver"), Variant("A"));
	g->set("video.NotThisOne/driver", "B");
	// None of the named platforms is the running one, so the plain name is not created.
	EXPECT_FALSE(g->has("video/driver"));
	// the first word is never a platform
	g->set(os + ".Android/mode", 1);
	EXPECT_FALSE(g->has(os + "/mode"));
	// a "." after the "/" is no override
	g->set("video/mode." + os, 2);
	EXPECT_FALSE(g->has("video/mode"));
}

// Assigning nil through the override name removes both the full and the plain setting, together
// with the mark that pins the plain one.
TEST_F(GlobalsTest, NilOverrideRemovesAndSetsNoFlag) {
	String os = os_name();
	g->set("display." + os + "/width", 800);
	ASSERT_EQ(g->get("display/width"), Variant(800));
	g->set("display." + os + "/width", Variant());
	EXPECT_FALSE(g->has("display/width"));
	EXPECT_FALSE(g->has("display." + os + "/width"));
	// nothing is left behind that would pin a later value
	g->set("display/width", 1024);
	EXPECT_EQ(g->get("display/width"), Variant(1024));
	g->set("display/width", 640);
	// The second plain assignment is the real test: the first one creates the setting, and a
	// leftover pin would show when 640 has to replace 1024.
	EXPECT_EQ(g->get("display/width"), Variant(640));
}

// The override section comes first in the file on purpose. If load order alone decided, the later
// width=1024 would win; height has no override and takes its plain value.
TEST_F(GlobalsTest, OverrideLineInFileWins) {
	std::string os = to_std(os_name());
	project({ { "engine.cfg", "[display." + os + "]\nwidth=800\n\n[display]\nwidth=1024\nheight=600\n" } });
	ASSERT_EQ(g->setup(dir.c_str(), ""), OK);
	EXPECT_EQ(g->get("display/width"), Variant(800));
	EXPECT_EQ(g->get("display/height"), Variant(600));
}

// Each call on an unknown name reports one error and creates nothing. The messages quote the
// checked condition, so they depend on the parameter names in Globals; functions that return a
// value also report the returned fallback.
TEST_F(GlobalsTest, FailuresOnUnknownNames) {
	ErrorCapture capture;
	g->set_persisting("no/such", true);
	EXPECT_EQ(capture.last(), "Condition ' !props.has(p_name) ' is true.");
	EXPECT_FALSE(g->is_persisting("no/such"));
	EXPECT_EQ(capture.last(), "Condition ' !props.has(p_name) ' is true. returned: false");
	EXPECT_EQ(g->get_order("no/such"), -1);
	EXPECT_EQ(capture.last(), "Condition ' !props.has(p_name) ' is true. returned: -1");
	g->set_order("no/such", 3);
	EXPECT_EQ(capture.last(), "Condition ' !props.has(p_name) ' is true.");
	g->clear("no/such");
	EXPECT_EQ(capture.last(), "Condition ' !props.has(p_name) ' is true.");
	g->set_custom_property_info("no/such", PropertyInfo(Variant::INT, "no/such"));
	EXPECT_EQ(capture.last(), "Condition ' !props.has(p_prop) ' is true.");
	EXPECT_FALSE(g->has("no/such"));
	// The six failing calls give one report each, and the has() query above adds none.
	EXPECT_EQ(capture.count(), 6u);
}

// Order numbers may be negative. With -5 the setting sorts ahead of all the defaults, so it is
// listed first.
TEST_F(GlobalsTest, OrderPersistingAndClear) {
	g->set("a/b", 1);
	g->set_order("a/b", -5);
	EXPECT_EQ(g->get_order("a/b"), -5);
	EXPECT_EQ(listed_names()[0], "a/b");
	g->set_persisting("a/b", true);
	EXPECT_TRUE(g->is_persisting("a/b"));
	g->clear("a/b");
	EXPECT_FALSE(g->has("a/b"));
}

// Scripts pass property info as a dictionary in which name and type are required. The name must
// belong to an existing setting and the type must be within the Variant range.
TEST_F(GlobalsTest, AddPropertyInfoFromScripts) {
	g->set("game/level", 1);
	struct Case {
		const char *what;
		Dictionary info;
		const char *message;
	};
	Dictionary no_name;
	no_name["type"] = 2;
	Dictionary no_type;
	no_type["name"] = "game/level";
	Dictionary unknown;
	unknown["name"] = "game/unknown";
	unknown["type"] = 2;
	Dictionary bad_type;
	bad_type["name"] = "game/level";
	bad_type["type"] = 29;
	Case cases[] = {
		{ "no name", no_name, "Condition ' !p_info.has(\"name\") ' is true." },
		{ "no type", no_type, "Condition ' !p_info.has(\"type\") ' is true." },
		{ "unknown", unknown, "Condition ' !props.has(pinfo.name) ' is true." },
		{ "bad type", bad_type, "Index pinfo.type out of size (Variant::VARIANT_MAX)." },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		// Created anew for each case, so last() cannot return the message of an earlier one.
		ErrorCapture capture;
		g->call("add_property_info", c.info);
		EXPECT_EQ(capture.last(), c.message);
		// A refused dictionary must leave the existing setting without a hint, not half updated.
		EXPECT_EQ(listed("game/level").hint, PROPERTY_HINT_NONE);
	}

	Dictionary good;
	good["name"] = "game/level";
	good["type"] = (int)Variant::INT;
	good["hint"] = (int)PROPERTY_HINT_RANGE;
	good["hint_string"] = "1,10,1";
	g->call("add_property_info", good);
	PropertyInfo pi = listed("game/level");
	EXPECT_EQ(pi.hint, PROPERTY_HINT_RANGE);
	EXPECT_EQ(pi.hint_string, String("1,10,1"));
	EXPECT_EQ(pi.usage, 19u); // the listing computes the usage
}

// The loop shows that the names are bound; the two calls after it show that arguments and results
// also pass through the binding.
TEST_F(GlobalsTest, ScriptMethodsAreBound) {
	const char *methods[] = { "has", "set_order", "get_order", "set_persisting", "is_persisting", "add_property_info", "clear", "localize_path", "globalize_path", "save", "has_singleton", "get_singleton", "load_resource_pack", "save_custom" };
	for (const char *m : methods) {
		SCOPED_TRACE(m);
		EXPECT_TRUE(g->has_method(m));
	}
	g->set("x/y", 2);
	EXPECT_EQ(g->call("has", "x/y"), Variant(true));
	EXPECT_EQ(g->call("get_order", "x/y"), Variant(g->get_order("x/y")));
}

// An entry with a null pointer stays in the registry and is counted in the list, yet has_singleton
// answers false for it. Looking up an unknown name gives null.
TEST_F(GlobalsTest, SingletonRegistry) {
	Object *a = memnew(Object);
	Object *b = memnew(Object);
	g->add_singleton(Globals::Singleton("First", a));
	g->add_singleton(Globals::Singleton("Second", b));
	g->add_singleton(Globals::Singleton("Empty", nullptr));

	EXPECT_TRUE(g->has_singleton("First"));
	EXPECT_FALSE(g->has_singleton("Empty"));
	EXPECT_FALSE(g->has_singleton("Missing"));
	EXPECT_EQ(g->get_singleton_object("Second"), b);
	EXPECT_EQ(g->get_singleton_object("Missing"), nullptr);
	EXPECT_EQ(g->call("get_singleton", "First").operator Object *(), a);

	List<Globals::Singleton> list;
	g->get_singletons(&list);
	ASSERT_EQ(list.size(), 3);
	EXPECT_EQ(String(list.front()->get().name), String("First"));
	EXPECT_EQ(list.front()->next()->get().ptr, b);
	// The registry does not own its objects. The test frees them itself, and TearDown deletes the
	// store afterwards.
	memdelete(a);
	memdelete(b);
}

// These defaults carry the platform in their name, so they can be read under the full name
// whichever platform runs the test. Registering them does not mark them as persisting.
TEST_F(GlobalsTest, RegisterGlobalDefaults) {
	g->register_global_defaults();
	struct Case {
		const char *name;
		Variant value;
	} cases[] = {
		{ "rasterizer.Android/use_fragment_lighting", false },
		{ "rasterizer.Android/fp16_framebuffer", false },
		{ "display.Android/driver", "GLES2" },
		{ "rasterizer.iOS/use_fragment_lighting", false },
		{ "rasterizer.iOS/fp16_framebuffer", false },
		{ "display.iOS/driver", "GLES2" },
		{ "display.iOS/use_cadisplaylink", true },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(g->get(c.name), c.value);
		EXPECT_FALSE(g->is_persisting(c.name));
	}
	EXPECT_EQ(listed("display.iOS/driver").hint_string, String("GLES1,GLES2"));
	EXPECT_EQ(listed("display.Android/driver").hint, PROPERTY_HINT_ENUM);
}

// Paths.

TEST_F(GlobalsTest, PathsWithoutProject) {
	EXPECT_EQ(g->get_resource_path(), String());
	EXPECT_EQ(g->globalize_path("res://a/b.png"), String("a/b.png"));
	EXPECT_EQ(g->globalize_path("user://x"), String("user://x"));
	EXPECT_EQ(g->localize_path("some/thing"), String("some/thing"));
}

TEST_F(GlobalsTest, LocalizeAndGlobalize) {
	project({ { "engine.cfg", "" } });
	ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0700), 0);
	write_text_file(dir + "/sub/file.png", "x");
	ASSERT_EQ(g->setup(dir.c_str(), ""), OK);
	String res = dir.c_str();
	// Must hold before going on, because the expected paths below are built from res.
	ASSERT_EQ(g->get_resource_path(), res);

	EXPECT_EQ(g->globalize_path("res://a/b.png"), res + "/a/b.png");
	EXPECT_EQ(g->globalize_path("res://"), res + "/");
	EXPECT_EQ(g->globalize_path("user://a"), String("user://a"));
	EXPECT_EQ(g->globalize_path("/etc/x"), String("/etc/x"));

	// The working directory belongs to the whole process, so it is remembered here and set back
	// after the loop. The cases use EXPECT so that a failing one does not return before that.
	char cwd[4096];
	ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
	ASSERT_EQ(chdir(dir.c_str()), 0);
	struct Case {
		String in;
		String out;
	} cases[] = {
		{ "res://sub/../sub/file.png", "res://sub/file.png" },
		{ "user://a/./b", "user://a/b" },
		{ "sub/file.png", "res://sub/file.png" },
		{ "sub\\file.png", "res://sub/file.png" },
		{ "sub", "res://sub" },
		{ "sub/missing.png", "res://sub/missing.png" },
		{ "missing.png", "res://missing.png" },
		{ "./sub/./file.png", "res://sub/file.png" },
		{ res + "/sub/file.png", "res://sub/file.png" },
		{ res, "res://" },
		{ "/etc/./hosts", "/etc/hosts" },
		{ "../outside.png", "../outside.png" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(to_std(c.in));
		EXPECT_EQ(g->localize_path(c.in), c.out);
	}
	ASSERT_EQ(chdir(cwd), 0);
}

// Project search.

TEST_F(GlobalsTest, SearchWalksUpToTheProject) {
	project({ { "engine.cfg", "[application]\nname=\"Walker\"\n" } });
	std::string deep = dir + "/a";
	ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
	deep += "/b";
	ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);

	ASSERT_EQ(g->setup(deep.c_str(), ""), OK);
	EXPECT_EQ(g->get_resource_path(), String(dir.c_str()));
	EXPECT_EQ(g->get("application/name"), Variant("Walker"));
	// The setting existed as a non-persisting default; loading it from the project file turns the
	// flag on.
	EXPECT_TRUE(g->is_persisting("application/name"));
}

TEST_F(GlobalsTest, SearchFindsTheBinaryFile) {
	project({});
	// "ECFG", one entry: "game/n" = int 5
	std::vector<uint8_t> bytes = hex_bytes("45434647 01000000 06000000 67616D652F6E 08000000 02000000 05000000");
	// The string is built from an iterator range because the data contains zero bytes, at which a
	// plain C string would end.
	write_text_file(dir + "/engine.cfb", std::string(bytes.begin(), bytes.end()));
	write_text_file(dir + "/override.cfg", "[game]\nm=2\n");
	ASSERT_EQ(g->setup(dir.c_str(), ""), OK);
	EXPECT_EQ(g->get("game/n"), Variant(5));
	EXPECT_TRUE(g->is_persisting("game/n"));
	// The text override file is applied on top of a binary project file too.
	EXPECT_EQ(g->get("game/m"), Variant(2));
}

TEST_F(GlobalsTest, OverrideAloneIsNoProject) {
	project({ { "override.cfg", "[game]\nx=1\n" } });
	// the search may find another project further up; this folder is not it
	Error err = g->setup(dir.c_str(), "");
	// What lies above the temporary folder depends on the machine, so both a project found further
	// up and no project at all are accepted.
	if (err == OK)
		EXPECT_NE(g->get_resource_path(), String(dir.c_str()));
	else
		EXPECT_EQ(err, ERR_FILE_NOT_FOUND);
	EXPECT_FALSE(g->has("game/x"));
}

// The override replaces the settings it names and leaves the others: x goes from 1 to 10 and y
// stays 2.
TEST_F(GlobalsTest, OverrideFileComesOnTop) {
	project({ { "engine.cfg", "[game]\nx=1\ny=2\n" }, { "override.cfg", "[game]\nx=10\n" } });
	ASSERT_EQ(g->setup(dir.c_str(), ""), OK);
	EXPECT_EQ(g->get("game/x"), Variant(10));
	EXPECT_EQ(g->get("game/y"), Variant(2));
}

// When a pack is named, failing to mount it ends setup with an error.
TEST_F(GlobalsTest, MainPackThatCannotBeMounted) {
	ErrorCapture capture;
	EXPECT_EQ(g->setup("", "/nonexistent/game.pck"), ERR_CANT_OPEN);
	EXPECT_EQ(capture.last(), "Condition ' !ok ' is true. returned: ERR_CANT_OPEN");
}

// Reading text settings files.

TEST_F(GlobalsTest, TextFileSyntax) {
	// Keys above the first header, below [global] and below [] get no prefix, whereas a/b under
	// [ui] becomes ui/a/b. A semicolon inside quotes belongs to the value and one after the
	// closing quote starts a comment. The unclosed header does not end the [ui] section, so after
	// and crlf still belong to it.
	project({ { "engine.cfg",
			"; a comment line\n"
			"top=1\n"
			"  [global]  \n"
			"g=2\n"
			"[]\n"
			"e=3\n"
			"[ui]\n"
			"a/b=4\n"
			"quoted=\"x;y\" ; comment\n"
			"odd=\"a;b\";c\n"
			"spaced  =   5   \n"
			"this line has no equals sign\n"
			"[broken\n"
			"after=6\n"
			"\r\n"
			"crlf=7\r\n" } });
	ErrorCapture capture;
	ASSERT_EQ(g->setup(dir.c_str(), ""), OK);

	EXPECT_EQ(g->get("top"), Variant(1));
	EXPECT_EQ(g->get("g"), Variant(2));
	EXPECT_EQ(g->get("e"), Variant(3));
	EXPECT_EQ(g->get("ui/a/b"), Variant(4));
	EXPECT_EQ(g->get("ui/quoted"), Variant("x;y"));
	EXPECT_EQ(g->get("ui/odd"), Variant("a;b"));
	EXPECT_EQ(g->get("ui/spaced"), Variant(5));
	EXPECT_EQ(g->get("ui/after"), Variant(6)); // a bad header is ignored
	EXPECT_EQ(g->get("ui/crlf"), Variant(7));

	// Every physical line counts, comments and headers included, which makes the line without an
	// equals sign number 12. Loading reports it and goes on.
	std::string syntax = "Syntax error on line 12 of file " + dir + "/engine.cfg";
	EXPECT_TRUE(capture.has(syntax)) << capture.last();
	EXPECT_TRUE(capture.has("Condition ' end!=line.length()-1 ' is true. Continuing..:"));
}

// Damage to the file's structure, such as a wrong magic or lengths and counts that run past its
// end, makes the whole file fail to load.
TEST_F(GlobalsTest, BinaryFileFaults) {
	struct Case {
		const char *what;
		const char *hex;
		Error error;
		const char *message;
	} cases[] = {
		{ "wrong magic", "45434646 00000000", ERR_FILE_CORRUPT, "Method/Function Failed, returning: ERR_FILE_CORRUPT;" },
		{ "key longer than the file", "45434647 01000000 FFFFFF7F 6162", ERR_FILE_CORRUPT, "Method/Function Failed, returning: ERR_FILE_CORRUPT" },
		{ "negative key length", "45434647 01000000 FFFFFFFF", ERR_FILE_CORRUPT, "Method/Function Failed, returning: ERR_FILE_CORRUPT" },
		{ "value longer than the file", "45434647 01000000 01000000 61 FFFFFF7F 02000000", ERR_FILE_CORRUPT, "Method/Function Failed, returning: ERR_FILE_CORRUPT" },
		{ "more entries than the file", "45434647 FFFFFFFF 01000000 61 08000000 02000000 05000000", ERR_FILE_CORRUPT, "Method/Function Failed, returning: ERR_FILE_CORRUPT" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		// Each case gets a new store, so the check for setting a cannot see anything from the
		// previous case.
		memdelete(g);
		g = memnew(Globals);
		// The first pass creates the folder and later ones reuse it, overwriting engine.cfb. The
		// casts give both branches the type void.
		dir.empty() ? (void)project({}) : (void)0;
		std::vector<uint8_t> bytes = hex_bytes(c.hex);
		write_text_file(dir + "/engine.cfb", std::string(bytes.begin(), bytes.end()));
		ErrorCapture capture;
		// the folder is no project (the search may go on further up)
		EXPECT_NE(g->setup(dir.c_str(), ""), OK);
		// Searches all captured messages, not just the last, because looking in parent folders may
		// report more errors afterwards.
		EXPECT_TRUE(capture.has(c.message)) << capture.last();
		// In the case with too many entries, a is complete in the file and must still be absent
		// after the failure.
		EXPECT_FALSE(g->has("a"));
	}
}

// A value that cannot be decoded costs just its own entry, unlike the structural faults above: the
// load reports it, carries on with b and succeeds.
TEST_F(GlobalsTest, BinaryEntryThatDoesNotDecodeIsSkipped) {
	project({});
	// "a" = type 29 (refused), "b" = int 5
	std::vector<uint8_t> bytes = hex_bytes("45434647 02000000 01000000 61 04000000 1D000000 01000000 62 08000000 02000000 05000000");
	write_text_file(dir + "/engine.cfb", std::string(bytes.begin(), bytes.end()));
	ErrorCapture capture;
	ASSERT_EQ(g->setup(dir.c_str(), ""), OK);
	EXPECT_TRUE(capture.has("Condition ' err!=OK ' is true. Continuing..:"));
	EXPECT_FALSE(g->has("a"));
	EXPECT_EQ(g->get("b"), Variant(5));
}

// The text value codec.

TEST(SettingValueText, Decoding) {
	// A decimal point makes a number real: 5. and 1.5e3 are real, while 1e3 is the integer 1000.
	// Eight-digit colours start with alpha, so #80ff0000 is red with alpha 128/255. Bare comma
	// lists of two or three numbers are read as vectors, and a word that is not recognised gives
	// nil.
	struct Case {
		const char *text;
		Variant value;
	} cases[] = {
		{ "true", true },
		{ "FALSE", false },
		{ "TrUe", true },
		{ "12", 12 },
		{ "-7", -7 },
		{ "+3", 3 },
		{ "2.5", 2.5 },
		{ "-0.25", -0.25 },
		{ "5.", 5.0 },
		{ ".5", 0.5 },
		{ "1.5e3", 1500.0 },
		{ "1e3", 1000 },
		{ "\"text\"", "text" },
		{ "\"a &amp; b &lt;c&gt; &quot;q&quot;\"", "a & b <c> \"q\"" },
		{ "\"line&#10;break\"", "line\nbreak" },
		{ "\"\"", "" },
		{ "#ff0000", Color(1, 0, 0, 1) },
		{ "#80ff0000", Color(1, 0, 0, 128 / 255.0f) },
		{ "1, 2", Vector2(1, 2) },
		{ "1,2,3", Vector3(1, 2, 3) },
		{ "Vector2(0.5, -1)", Vector2(0.5, -1) },
		{ "Vector3(1, 2, 3)", Vector3(1, 2, 3) },
		{ "something", Variant() },
		{ "nil", Variant() },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		Variant v = Globals::decode_setting_value(c.text);
		// Checked separately from the value, so that an integer where a real is expected is
		// reported as a type error.
		EXPECT_EQ(v.get_type(), c.value.get_type());
		EXPECT_EQ(v, c.value);
	}
}

TEST(SettingValueText, DecodingContainers) {
	Variant v = Globals::decode_setting_value("[1, [2, 3], \"x\"]");
	ASSERT_EQ(v.get_type(), Variant::ARRAY);
	Array a = v;
	// The size must be right before the elements are indexed.
	ASSERT_EQ(a.size(), 3);
	EXPECT_EQ(a[0], Variant(1));
	ASSERT_EQ(a[1].get_type(), Variant::ARRAY);
	EXPECT_EQ(Array(a[1]).size(), 2);
	EXPECT_EQ(Array(a[1])[1], Variant(3));
	EXPECT_EQ(a[2], Variant("x"));

	v = Globals::decode_setting_value("{\"a\":1, \"b\":[2, 3]}");
	ASSERT_EQ(v.get_type(), Variant::DICTIONARY);
	Dictionary d = v;
	EXPECT_EQ(d.size(), 2);
	EXPECT_EQ(d["a"], Variant(1));
	EXPECT_EQ(Array(d["b"]).size(), 2);

	// brackets inside strings do not end an element
	v = Globals::decode_setting_value("[[\"a]b\", \"c[\"], \"d\"]");
	a = v;
	ASSERT_EQ(a.size(), 2);
	EXPECT_EQ(Array(a[0])[0], Variant("a]b"));
	EXPECT_EQ(Array(a[0])[1], Variant("c["));

	// Commas inside parentheses do not separate elements. Splitting at every comma would give five
	// pieces; the array has three.
	v = Globals::decode_setting_value("[key(A), jbutton(0, 3), Vector2(1, 2)]");
	a = v;
	ASSERT_EQ(a.size(), 3);
	EXPECT_EQ(a[0].get_type(), Variant::INPUT_EVENT);
	EXPECT_EQ(a[2], Variant(Vector2(1, 2)));
}

// Key names and modifier letters ignore case and surrounding spaces. A single digit names the key,
// so key(5) gives character code 53, but key(65) is read as scancode 65. An unknown key name still
// gives an event, with scancode 0. The second number of jaxis holds axis and direction: 3 is axis
// 1 towards +1, and 2 is axis 1 towards -1.
TEST(SettingValueText, InputEvents) {
	struct Case {
		const char *text;
		int type;
		int device;
		int code; // scancode, button index or axis
		const char *mods;
		float axis_value;
	} cases[] = {
		{ "key(Escape)", InputEvent::KEY, 0, KEY_ESCAPE, "", 0 },
		{ "key(escape)", InputEvent::KEY, 0, KEY_ESCAPE, "", 0 },
		{ "key(5)", InputEvent::KEY, 0, 53, "", 0 },
		{ "key(65)", InputEvent::KEY, 0, 65, "", 0 },
		{ "key(A, CS)", InputEvent::KEY, 0, KEY_A, "CS", 0 },
		{ "key( Kp Enter , am)", InputEvent::KEY, 0, KEY_KP_ENTER, "AM", 0 },
		{ "key(NoSuchKey)", InputEvent::KEY, 0, 0, "", 0 },
		{ "mbutton(1, 2)", InputEvent::MOUSE_BUTTON, 1, 2, "", 0 },
		{ "jbutton(2, 7)", InputEvent::JOYSTICK_BUTTON, 2, 7, "", 0 },
		{ "jaxis(0, 3)", InputEvent::JOYSTICK_MOTION, 0, 1, "", 1.0f },
		{ "jaxis(0, 2)", InputEvent::JOYSTICK_MOTION, 0, 1, "", -1.0f },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		Variant v = Globals::decode_setting_value(c.text);
		ASSERT_EQ(v.get_type(), Variant::INPUT_EVENT);
		InputEvent ie = v;
		EXPECT_EQ(ie.type, c.type);
		EXPECT_EQ(ie.device, c.device);
		std::string m = c.mods;
		// Only the part of the event that belongs to its type is read.
		switch (c.type) {
			case InputEvent::KEY:
				EXPECT_EQ(ie.key.scancode, (uint32_t)c.code);
				// Each modifier is compared both ways, so one that is set without its letter in
				// the row fails as well.
				EXPECT_EQ(ie.key.mod.control, m.find('C') != std::string::npos);
				EXPECT_EQ(ie.key.mod.shift, m.find('S') != std::string::npos);
				EXPECT_EQ(ie.key.mod.alt, m.find('A') != std::string::npos);
				EXPECT_EQ(ie.key.mod.meta, m.find('M') != std::string::npos);
				EXPECT_FALSE(ie.key.pressed);
				break;
			case InputEvent::MOUSE_BUTTON:
				EXPECT_EQ(ie.mouse_button.button_index, c.code);
				break;
			case InputEvent::JOYSTICK_BUTTON:
				EXPECT_EQ(ie.joystick_button.button_index, c.code);
				break;
			case InputEvent::JOYSTICK_MOTION:
				EXPECT_EQ(ie.joystick_motion.axis, c.code);
				EXPECT_EQ(ie.joystick_motion.value, c.axis_value);
				break;
		}
	}
}

TEST(SettingValueText, DecodingErrors) {
	struct Case {
		const char *text;
		const char *message;
		// Type of the value returned after the error. Most faults give nil, but a bad colour or
		// image gives a default value of its own type.
		Variant::Type type;
	} cases[] = {
		{ "\"unterminated", "Condition ' end==0 ' is true. returned: Variant()", Variant::NIL },
		{ "[1, 2", "Condition ' close_pos==-1 ' is true. returned: Variant()", Variant::NIL },
		{ "{\"a\":1", "Condition ' close_pos==-1 ' is true. returned: Variant()", Variant::NIL },
		{ "key(A, B, C)", "Condition ' params.size()!=1 && params.size()!=2 ' is true. returned: Variant()", Variant::NIL },
		{ "mbutton(1)", "Condition ' params.size()!=2 ' is true. returned: Variant()", Variant::NIL },
		{ "jaxis(1, 2, 3)", "Condition ' params.size()!=2 ' is true. returned: Variant()", Variant::NIL },
		{ "keyA)", "Condition ' begin==-1 ' is true. returned: Vector<String>()", Variant::NIL },
		{ "key)(", "Condition ' end<begin ' is true. returned: Vector<String>()", Variant::NIL },
		{ "1,2,3,4", "Method/Function Failed, returning: Variant()", Variant::NIL },
		{ "#12345", "Method/Function Failed, returning: Color()", Variant::COLOR },
		{ "img(rgb, 0)", "Condition ' params.size()!=5 ' is true. returned: Image()", Variant::IMAGE },
		{ "img(weird, 0, 1, 1, 00)", "Method/Function Failed, returning: Image()", Variant::IMAGE },
		{ "img(rgb, 0, 1, 1, 00<11)", "Condition ' c=='<' ' is true. returned: ERR_FILE_CORRUPT", Variant::IMAGE },
		{ "[\"a, 1]", "Condition ' end==-1 ' is true. returned: Variant()", Variant::NIL },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		ErrorCapture capture;
		Variant v = Globals::decode_setting_value(c.text);
		// Looks through all messages, since an inner reader may report the fault before an outer
		// one adds its own.
		EXPECT_TRUE(capture.has(c.message)) << capture.last();
		EXPECT_EQ(v.get_type(), c.type);
		if (c.type == Variant::IMAGE)
			EXPECT_TRUE(v.operator Image().empty());
	}
}

TEST(SettingValueText, DeepNestingIsRefused) {
	// One hundred thousand nested arrays. Decoding has to stop with an error instead of recursing
	// until the stack runs out; the returned value is left open.
	std::string deep(100000, '[');
	deep += std::string(100000, ']');
	ErrorCapture capture;
	Variant v = Globals::decode_setting_value(deep.c_str());
	EXPECT_GE(capture.count(), 1u);
	(void)v;
}

// A 2 by 1 RGB image needs 2 * 1 * 3 = 6 bytes, hence twelve hex digits, in either case. Byte 3 is
// the red value of the second pixel.
TEST(SettingValueText, Images) {
	Variant v = Globals::decode_setting_value("img(rgb, 0, 2, 1, 010203A0b0C0)");
	ASSERT_EQ(v.get_type(), Variant::IMAGE);
	Image img = v;
	EXPECT_EQ(img.get_width(), 2);
	EXPECT_EQ(img.get_height(), 1);
	EXPECT_EQ(img.get_format(), Image::FORMAT_RGB);
	ASSERT_EQ(img.get_data().size(), 6);
	EXPECT_EQ(img.get_data().get(3), 0xA0);
	EXPECT_EQ(img.get_data().get(5), 0xC0);

	EXPECT_TRUE(Globals::decode_setting_value("img()").operator Image().empty());
	EXPECT_TRUE(Globals::decode_setting_value("img(rgb, 0, 0, 0, )").operator Image().empty());

	// the data must fill the image exactly
	ErrorCapture capture;
	// Supplies two bytes where six are needed.
	EXPECT_TRUE(Globals::decode_setting_value("img(rgb, 0, 2, 1, 0102)").operator Image().empty());
	// The needed size is 100000 * 100000 * 4 = 40,000,000,000 bytes. That does not fit in 32 bits,
	// so the comparison with the single byte given must not wrap around.
	EXPECT_TRUE(Globals::decode_setting_value("img(rgba, 0, 100000, 100000, 00)").operator Image().empty());
	EXPECT_EQ(capture.count(), 2u);
}

// Whole reals keep a decimal part, 3.0 and 1.0e+20, because the decoder would otherwise read them
// as integers. Vector components need none, as their type is fixed. Markup characters, quotes and
// newlines are escaped, and colours are written with alpha first.
TEST(SettingValueText, Encoding) {
	struct Case {
		Variant value;
		const char *text;
	} cases[] = {
		{ true, "true" },
		{ false, "false" },
		{ 42, "42" },
		{ -3, "-3" },
		{ 2.5, "2.5" },
		{ 3.0, "3.0" },
		{ 0.1, "0.1" },
		{ 1e20, "1.0e+20" },
		{ "a&b<c>\"d\"", "\"a&amp;b&lt;c&gt;&quot;d&quot;\"" },
		{ "two\nlines", "\"two&#10;lines\"" },
		{ Vector2(1, 2.5), "Vector2(1, 2.5)" },
		{ Vector3(1, 2, -3), "Vector3(1, 2, -3)" },
		{ Color(1, 0, 0, 1), "#ffff0000" },
		{ Color(1, 128 / 255.0f, 0, 0), "#00ff8000" },
		{ Variant(), "nil" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		EXPECT_EQ(to_std(Globals::encode_setting_value(c.value)), std::string(c.text));
	}

	Array a;
	a.push_back(1);
	a.push_back("x");
	Array inner;
	inner.push_back(2.0);
	a.push_back(inner);
	EXPECT_EQ(to_std(Globals::encode_setting_value(a)), "[1, \"x\", [2.0]]");

	Dictionary d;
	d["k"] = 1;
	EXPECT_EQ(to_std(Globals::encode_setting_value(d)), "{\"k\":1}");

	InputEvent key;
	key.type = InputEvent::KEY;
	key.key.scancode = KEY_A;
	// Set in a different order from the output on purpose: the letters are written as control,
	// shift, meta, giving CSM.
	key.key.mod.shift = true;
	key.key.mod.control = true;
	key.key.mod.meta = true;
	EXPECT_EQ(to_std(Globals::encode_setting_value(key)), "key(A, CSM)");
	// Without modifiers the comma and the letters disappear from the text.
	key.key.mod = InputModifierState();
	key.key.scancode = KEY_KP_ENTER;
	EXPECT_EQ(to_std(Globals::encode_setting_value(key)), "key(Kp Enter)");

	InputEvent axis;
	axis.type = InputEvent::JOYSTICK_MOTION;
	axis.device = 1;
	axis.joystick_motion.axis = 1;
	// Axis and direction are packed into one number: axis * 2, plus 1 unless the value is
	// negative. Axis 1 at -0.5 gives 2 and at 0 gives 3, so the exact strength is not kept.
	axis.joystick_motion.value = -0.5;
	EXPECT_EQ(to_std(Globals::encode_setting_value(axis)), "jaxis(1, 2)");
	axis.joystick_motion.value = 0;
	EXPECT_EQ(to_std(Globals::encode_setting_value(axis)), "jaxis(1, 3)");

	InputEvent button;
	button.type = InputEvent::MOUSE_BUTTON;
	button.device = 2;
	button.mouse_button.button_index = 4;
	EXPECT_EQ(to_std(Globals::encode_setting_value(button)), "mbutton(2, 4)");

	// Three bytes fill one RGB pixel. The digits are written in upper case, two per byte, so 0x0A
	// keeps its leading zero.
	DVector<uint8_t> data;
	data.push_back(0x0A);
	data.push_back(0xFF);
	data.push_back(0x10);
	EXPECT_EQ(to_std(Globals::encode_setting_value(Image(1, 1, 0, Image::FORMAT_RGB, data))), "img(rgb, 0, 1, 1, 0AFF10)");
	EXPECT_EQ(to_std(Globals::encode_setting_value(Image())), "img()");
}

// Every value the text form carries reads back as it was written.
TEST(SettingValueText, RoundTrip) {
	// The string holds the characters that also separate or close elements, so it comes back whole
	// only if the decoder respects quotes while splitting.
	Array nested;
	nested.push_back("in;ner \"quoted\" [x] {y}");
	nested.push_back(Vector2(0.1f, -7));
	Dictionary dict;
	dict["key with, comma"] = nested;
	dict[3] = 1.25;

	DVector<uint8_t> raw;
	raw.push_back(0);
	raw.push_back(255);
	DVector<Vector2> v2;
	v2.push_back(Vector2(1.5, 2));
	DVector<Color> colors;
	colors.push_back(Color(0.1f, 0.2f, 0.3f, 0.4f));
	InputEvent joy;
	joy.type = InputEvent::JOYSTICK_BUTTON;
	joy.device = 1;
	joy.joystick_button.button_index = 9;

	// The reals include values that a short decimal form or a 32-bit float would change, such as
	// 1.0 / 3.0 and -1e-300. Two hex digits per channel express only steps of 1/255, so
	// Color(0.123f, ...) cannot come back equal from the # form.
	Variant values[] = {
		true,
		-123456,
		0.1,
		1.0 / 3.0,
		-1e-300,
		123456789.0,
		1e20,
		String("plain"),
		String("semi;colon"),
		String("\"quotes\" and ;; and = and [brackets]"),
		String("multi\nline\r\ntext"),
		String::utf8("\xE6\x97\xA5\xE6\x9C\xAC"),
		String(""),
		Vector2(0.1f, 1e-7f),
		Vector3(-0.3f, 5e9f, 2),
		Color(1, 0, 0.5f, 1),
		Color(0.123f, 0.456f, 0.789f, 0.5f),
		nested,
		dict,
		raw,
		v2,
		colors,
		Rect2(1, 2, 3, 4.5f),
		Matrix32(1, 0, 0, 1, 10, 20),
		joy,
	};
	for (const Variant &v : values) {
		String text = Globals::encode_setting_value(v);
		SCOPED_TRACE(to_std(text));
		Variant back = Globals::decode_setting_value(text);
		EXPECT_EQ(back.get_type(), v.get_type());
		if (v.get_type() == Variant::DICTIONARY) {
			// keys come back in the dictionary's own order
			Dictionary a = v, b = back;
			EXPECT_EQ(b.size(), a.size());
			List<Variant> keys;
			a.get_key_list(&keys);
			for (List<Variant>::Element *E = keys.front(); E; E = E->next()) {
				ASSERT_TRUE(b.has(E->get()));
				EXPECT_EQ(Globals::encode_setting_value(b[E->get()]), Globals::encode_setting_value(a[E->get()]));
			}
			continue;
		}
		// equal values give equal encodings (containers compare by identity)
		EXPECT_EQ(Globals::encode_setting_value(back), text);
		if (v.get_type() != Variant::ARRAY && v.get_type() != Variant::DICTIONARY && v.get_type() < Variant::RAW_ARRAY)
			EXPECT_TRUE(back == v);
	}
}

// Saving.

TEST_F(GlobalsTest, SaveWritesOnlyPersistingSettingsByCategory) {
	project({});
	g->set("zeta/last", 1);
	g->set("alpha/first", "a");
	g->set("alpha/second", 2.5);
	g->set("bare", true);
	g->set("global/kept", 3);
	g->set("other/not_saved", 9);
	g->set_persisting("zeta/last", true);
	g->set_persisting("alpha/first", true);
	g->set_persisting("alpha/second", true);
	g->set_persisting("bare", true);
	g->set_persisting("global/kept", true);
	// Within a section the order number decides, so second is written before first.
	g->set_order("alpha/second", -1);

	std::string path = dir + "/engine.cfg";
	ASSERT_EQ(g->save_custom(path.c_str()), OK);
	EXPECT_EQ(read_text_file(path),
			"bare=true\n"
			"global/kept=3\n"
			"\n[alpha]\n\n"
			"second=2.5\n"
			"first=\"a\"\n"
			"\n[zeta]\n\n"
			"last=1\n");
	// The temporary file used for writing must be gone after a successful save.
	EXPECT_FALSE(FileAccess::exists((path + ".tmp").c_str()));
}

TEST_F(GlobalsTest, SaveCustomValuesAndMasks) {
	project({});
	g->set("game/a", 1);
	g->set("game/b", 2);
	g->set("skip/me", 3);
	g->set_persisting("game/a", true);
	g->set_persisting("game/b", true);
	g->set_persisting("skip/me", true);

	// Custom entries are written without being in the store or marked as persisting. An entry with
	// the name of a stored setting replaces its value in the file, so b is saved as 20.
	Globals::CustomMap custom;
	custom["game/b"] = 20; // replaces the stored value
	custom["game/c"] = 30;
	custom["extra"] = "e";
	Set<String> masks;
	// Excludes skip/me from the file although it is persisting.
	masks.insert("skip/*");

	std::string path = dir + "/custom.cfg";
	ASSERT_EQ(g->save_custom(path.c_str(), custom, masks), OK);
	EXPECT_EQ(read_text_file(path),
			"extra=\"e\"\n"
			"\n[game]\n\n"
			"a=1\n"
			"b=20\n"
			"c=30\n");
}

// An empty path and an unknown extension are refused with their own error codes. For a folder that
// does not exist the exact code is left open.
TEST_F(GlobalsTest, SaveErrors) {
	ErrorCapture capture;
	EXPECT_EQ(g->save_custom(""), ERR_INVALID_PARAMETER);
	EXPECT_EQ(capture.last(), "Condition ' p_path==\"\" ' is true. returned: ERR_INVALID_PARAMETER");
	EXPECT_EQ(g->save_custom("/tmp/settings.ini"), ERR_FILE_UNRECOGNIZED);
	EXPECT_EQ(capture.last(), "Method/Function Failed, returning: ERR_FILE_UNRECOGNIZED");
	g->set("a/b", 1);
	g->set_persisting("a/b", true);
	EXPECT_NE(g->save_custom("/nonexistent_dir_vx/engine.cfg"), OK);
	EXPECT_EQ(capture.last(), "Condition ' err ' is true. returned: err");
}

// A project's settings come back unchanged through save and load, in both
// formats.
TEST_F(GlobalsTest, ProjectRoundTrip) {
	project({ { "engine.cfg",
			"[application]\n"
			"name=\"My \\\"Game\\\"\"\n"
			"main_scene=\"res://main.tscn\"\n"
			"[display]\n"
			"width=1024\n"
			"[input]\n"
			"jump=[key(Space), jbutton(0, 0), key(W, S)]\n" } });
	ASSERT_EQ(g->setup(dir.c_str(), ""), OK);

	// Covers values that are hard to carry as text: quotes, separators, line breaks, a lone
	// semicolon, and reals at the limits of double precision.
	struct Setting {
		const char *name;
		Variant value;
	} extra[] = {
		{ "game/tricky", String("a \"quoted\"; text\nwith = signs & <tags>") },
		{ "game/semicolon", String(";") },
		{ "game/pos", Vector2(0.1f, -2.75f) },
		{ "game/pi", 3.141592653589793 },
		{ "game/third", 1.0 / 3.0 },
		{ "game/tiny", 5e-324 },
		{ "game/whole", 2.0 },
		{ "game/color", Color(0.2f, 0.4f, 0.6f, 0.8f) },
		{ "unnamed", 17 },
		{ "global/x", String("in the global category") },
		{ "game/list", Variant() },
	};
	Array list;
	list.push_back("x;y");
	list.push_back(Vector2(1, 2));
	list.push_back(0.5);
	// Index 10 is the game/list row, whose value is a placeholder until the array is built. The
	// index has to follow if rows are added before it.
	extra[10].value = list;
	for (const Setting &s : extra) {
		g->set(s.name, s.value);
		g->set_persisting(s.name, true);
	}

	const char *files[] = { "/engine.cfg", "/engine.cfb" };
	for (const char *file : files) {
		SCOPED_TRACE(file);
		std::string path = dir + file;
		ASSERT_EQ(g->save_custom(path.c_str()), OK);

		// Loads into a second store, so g keeps the reference values for both formats.
		Globals *loaded = memnew(Globals);
		// The text file from the first pass is removed so that setup has to load the binary one.
		if (std::string(file) == "/engine.cfb")
			unlink((dir + "/engine.cfg").c_str());
		ASSERT_EQ(loaded->setup(dir.c_str(), ""), OK);

		List<PropertyInfo> props;
		g->get_property_list(&props);
		int compared = 0;
		for (List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
			String name = E->get().name;
			// Defaults that were not saved have nothing to compare in the file.
			if (!g->is_persisting(name))
				continue;
			SCOPED_TRACE(to_std(name));
			ASSERT_TRUE(loaded->has(name));
			EXPECT_TRUE(loaded->is_persisting(name));
			Variant a = g->get(name);
			Variant b = loaded->get(name);
			EXPECT_EQ(b.get_type(), a.get_type());
			// For example, 5e-324 is too small for a 32-bit real and is expected back as 0.
			if (a.get_type() == Variant::REAL && std::string(file) == "/engine.cfb") {
				// the binary encoding carries 32-bit reals
				EXPECT_EQ((double)b, (double)(float)(double)a);
			} else {
				EXPECT_EQ(Globals::encode_setting_value(b), Globals::encode_setting_value(a));
				if (a.get_type() != Variant::ARRAY)
					EXPECT_TRUE(a == b);
			}
			compared++;
		}
		// Four settings from engine.cfg (name, main_scene, width and jump) plus the eleven added
		// above. The count keeps the test from passing because settings were skipped.
		EXPECT_EQ(compared, 4 + 11);
		memdelete(loaded);
	}
}

TEST_F(GlobalsTest, FailedSaveLeavesTheOldFile) {
	// Both files are known contents to compare against later. They are not loaded here, so
	// engine.cfb need not be a valid binary file.
	project({ { "engine.cfg", "[game]\nold=1\n" }, { "engine.cfb", "previous" } });
	g->set("game/new", 2);
	g->set_persisting("game/new", true);

	// a name the text form cannot carry
	g->set("game/a=b", 1);
	g->set_persisting("game/a=b", true);
	{
		ErrorCapture capture;
		EXPECT_EQ(g->save_custom((dir + "/engine.cfg").c_str()), ERR_INVALID_DATA);
	}
	EXPECT_EQ(read_text_file(dir + "/engine.cfg"), "[game]\nold=1\n");
	// Removed so that the next save can fail on the cyclic array alone.
	g->clear("game/a=b");

	// a value the binary encoding refuses, met halfway through the file
	Array cycle(true);
	// The array now contains itself, so writing out its elements would have no end.
	cycle.push_back(cycle);
	g->set("zzz/cycle", cycle);
	g->set_persisting("zzz/cycle", true);
	{
		ErrorCapture capture;
		EXPECT_EQ(g->save_custom((dir + "/engine.cfb").c_str()), ERR_INVALID_DATA);
		EXPECT_TRUE(capture.has("Condition ' err != OK ' is true. returned: ERR_INVALID_DATA"));
	}
	EXPECT_EQ(read_text_file(dir + "/engine.cfb"), "previous");
	// A failed save also has to clean up its partly written temporary file.
	EXPECT_FALSE(FileAccess::exists((dir + "/engine.cfb.tmp").c_str()));
	g->clear("zzz/cycle");
	// Breaks the reference from the array to itself, which would otherwise keep it from being
	// freed.
	cycle.clear();
}

TEST_F(GlobalsTest, SaveGoesToTheProjectFile) {
	project({ { "engine.cfg", "[game]\nx=1\n" } });
	ASSERT_EQ(g->setup(dir.c_str(), ""), OK);
	g->set("game/x", 5);
	ASSERT_EQ(g->call("save"), Variant((int)OK));
	// The file is rewritten in the saver's own layout, with a blank line after the header. No
	// blank line precedes the header because nothing was written before it.
	EXPECT_EQ(read_text_file(dir + "/engine.cfg"), "[game]\n\nx=5\n");
}

// Packs: the settings come from a mounted pack file.
TEST_F(GlobalsTest, MainPackProvidesTheSettings) {
	project({ { "packed.cfg", "[game]\nfrom_pack=1\n" } });
	// The pack registry has to exist before a pack can be mounted. The test owns it and deletes it
	// at the end.
	PackedData *packs = memnew(PackedData);
	Ref<PCKPacker> packer = memnew(PCKPacker);
	std::string pack = dir + "/game.pck";
	ASSERT_EQ(packer->pck_start(pack.c_str(), 0), OK);
	// Stores packed.cfg under the name engine.cfg inside the pack, so the settings can be found
	// there only by reading the pack.
	ASSERT_EQ(packer->add_file("res://engine.cfg", (dir + "/packed.cfg").c_str()), OK);
	ASSERT_EQ(packer->flush(), OK);

	EXPECT_FALSE(g->is_using_datapack());
	EXPECT_EQ(g->setup("", pack.c_str()), OK);
	EXPECT_TRUE(g->is_using_datapack());
	EXPECT_EQ(g->get("game/from_pack"), Variant(1));
	EXPECT_TRUE(g->is_persisting("game/from_pack"));

	// a pack that is not one is refused
	EXPECT_FALSE(g->load_resource_pack((dir + "/packed.cfg").c_str()));

	memdelete(packs);
	// The directory class for resource paths is a process-wide choice, so the plain Unix one is
	// put in place for the tests that follow.
	DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_RESOURCES);
}

// With the registry disabled, loading a pack returns false and the store does not count as using
// one.
TEST_F(GlobalsTest, DisabledPackRegistryMountsNothing) {
	project({ { "engine.cfg", "" } });
	PackedData *packs = memnew(PackedData);
	packs->set_disabled(true);
	EXPECT_FALSE(g->load_resource_pack((dir + "/engine.cfg").c_str()));
	EXPECT_FALSE(g->is_using_datapack());
	memdelete(packs);
}
