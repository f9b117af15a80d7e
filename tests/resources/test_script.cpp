/*
 * Tests the scripting interfaces with a small stand-alone language. TLanguage creates TScript
 * resources, and TScript::instance_create gives an object either a TInstance, which logs what it
 * is handed, or a PlaceHolderScriptInstance filled from exports(). The tests act on Object,
 * ScriptServer and ScriptDebugger and compare the outcome with g_log, which languages and
 * instances share. The log and the server's registry outlive a single test, so the fixture clears
 * the log and empties the registry before each one.
 */
#include <gtest/gtest.h>

#include "core/script_language.h"
#include "tests/harness/error_capture.h"
#include "tests/resources/resources_test.h"

#include <string>
#include <vector>

namespace {

// One log for languages and instances, so the order of events across them shows. Tests compare the
// whole vector, so they clear it before a part whose entries they want to see alone.
std::vector<std::string> g_log;

// A minimal language: its scripts export "speed" (default 10) and answer
// the method "greet"; instances log everything the object hands them.
class TLanguage : public ScriptLanguage {
public:
	std::string name;
	// Plain counters that leave g_log untouched; init() is counted and logged as well.
	int inits = 0, frames = 0, enters = 0;
	std::vector<std::string> globals;

	explicit TLanguage(const char *p_name) :
			name(p_name) {}

	String get_name() const override { return String::utf8(name.c_str()); }
	void init() override {
		inits++;
		g_log.push_back("init:" + name);
	}
	String get_type() const override { return "TScript"; }
	String get_extension() const override { return "ts"; }
	Error execute_file(const String &) override { return ERR_UNAVAILABLE; }
	void finish() override {}
	void get_reserved_words(List<String> *) const override {}
	void get_comment_delimiters(List<String> *) const override {}
	void get_string_delimiters(List<String> *) const override {}
	String get_template(const String &, const String &) const override { return ""; }
	bool validate(const String &, int &, int &, String &, const String &, List<String> *) const override { return true; }
	Script *create_script() const override;
	bool has_named_classes() const override { return false; }
	int find_function(const String &, const String &) const override { return -1; }
	String make_function(const String &, const String &, const DVector<String> &) const override { return ""; }
	void auto_indent_code(String &, int, int) const override {}
	// Keeps only the name of the constant; the value is dropped.
	void add_global_constant(const StringName &p_variable, const Variant &) override { globals.push_back(to_std(p_variable)); }
	void thread_enter() override { enters++; }
	String debug_get_error() const override { return ""; }
	int debug_get_stack_level_count() const override { return 0; }
	int debug_get_stack_level_line(int) const override { return 0; }
	String debug_get_stack_level_function(int) const override { return ""; }
	String debug_get_stack_level_source(int) const override { return ""; }
	void debug_get_stack_level_locals(int, List<String> *, List<Variant> *, int, int) override {}
	void debug_get_stack_level_members(int, List<String> *, List<Variant> *, int, int) override {}
	void debug_get_globals(List<String> *, List<Variant> *, int, int) override {}
	String debug_parse_stack_level_expression(int, const String &, int, int) override { return ""; }
	void reload_all_scripts() override {}
	void reload_tool_script(const Ref<Script> &, bool) override {}
	void get_recognized_extensions(List<String> *p_extensions) const override { p_extensions->push_back("ts"); }
	void get_public_functions(List<MethodInfo> *) const override {}
	void get_public_constants(List<Pair<String, Variant>> *) const override {}
	void profiling_start() override {}
	void profiling_stop() override {}
	int profiling_get_total_data(ProfilingInfo *, int) override { return 0; }
	int profiling_get_frame_data(ProfilingInfo *, int) override { return 0; }
	void frame() override { frames++; }
};

// Scripts, instances and placeholders of this file all point to this one object, so a test can
// check the language by comparing addresses. It stays usable by them even when it is not
// registered with ScriptServer.
TLanguage g_language("tl");

class TScript : public Script {
	OBJ_TYPE(TScript, Script);

public:
	bool placeholder_mode = false;
	int placeholders_erased = 0;

	// Counts how often a placeholder reports its end; the placeholder test expects it to go from 0
	// to 1 when the owning object is deleted.
	void _placeholder_erased(PlaceHolderScriptInstance *) override { placeholders_erased++; }

	// Fills the list and the defaults together because PlaceHolderScriptInstance::update takes
	// both. "label" has editor usage without storage, so it can be read and set but does not
	// appear in the property state, which then holds "speed" alone.
	static void exports(List<PropertyInfo> *r_list, Map<StringName, Variant> *r_defaults) {
		r_list->push_back(PropertyInfo(Variant::INT, "speed"));
		r_list->push_back(PropertyInfo(Variant::STRING, "label", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR));
		(*r_defaults)["speed"] = 10;
		(*r_defaults)["label"] = "none";
	}

	bool can_instance() const override { return true; }
	Ref<Script> get_base_script() const override { return Ref<Script>(); }
	StringName get_instance_base_type() const override { return "Object"; }
	ScriptInstance *instance_create(Object *p_this) override;
	bool instance_has(const Object *) const override { return false; }
	bool has_source_code() const override { return false; }
	String get_source_code() const override { return ""; }
	void set_source_code(const String &) override {}
	Error reload(bool) override { return OK; }
	bool has_method(const StringName &p_method) const override { return p_method == "greet"; }
	MethodInfo get_method_info(const StringName &p_method) const override { return MethodInfo(p_method); }
	bool is_tool() const override { return false; }
	String get_node_type() const override { return ""; }
	ScriptLanguage *get_language() const override { return &g_language; }
	bool has_script_signal(const StringName &) const override { return false; }
	void get_script_signal_list(List<MethodInfo> *) const override {}
	bool get_property_default_value(const StringName &, Variant &) const override { return false; }
	void get_script_method_list(List<MethodInfo> *) const override {}
	void get_script_property_list(List<PropertyInfo> *) const override {}
};

class TInstance : public ScriptInstance {
public:
	Object *owner = nullptr;
	Ref<Script> script;
	int speed = 10;

	// Logs before looking at the name, so refused writes show up too. Returning false passes the
	// property on to the object: setting "not_a_member" to 1 logs "set:not_a_member=1" and the
	// object then reports it as invalid.
	bool set(const StringName &p_name, const Variant &p_value) override {
		g_log.push_back("set:" + to_std(p_name) + "=" + to_std(p_value));
		if (p_name == "speed") {
			speed = p_value;
			return true;
		}
		return false;
	}
	// Can log although it is const, since g_log is not a member. For an unknown name r_ret is left
	// as it was, so the caller must look at the result first.
	bool get(const StringName &p_name, Variant &r_ret) const override {
		g_log.push_back("get:" + to_std(p_name));
		if (p_name == "speed") {
			r_ret = speed;
			return true;
		}
		return false;
	}
	void get_property_list(List<PropertyInfo> *p_properties) const override {
		p_properties->push_back(PropertyInfo(Variant::INT, "speed"));
		// Listed without storage usage, which is what lets the state test prove that
		// get_property_state filters: the list has two entries, the state one.
		p_properties->push_back(PropertyInfo(Variant::INT, "transient", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR));
	}
	Variant::Type get_property_type(const StringName &p_name, bool *r_is_valid) const override {
		// The flag is optional, so a null pointer must be accepted.
		if (r_is_valid)
			*r_is_valid = p_name == "speed";
		return p_name == "speed" ? Variant::INT : Variant::NIL;
	}
	void get_method_list(List<MethodInfo> *p_list) const override { p_list->push_back(MethodInfo("greet")); }
	bool has_method(const StringName &p_method) const override { return p_method == "greet"; }
	// Records the name, the argument count and each argument before deciding whether the method
	// exists, so unknown methods are logged as well. For example, "greet" with "you" logs
	// "call:greet(1) you" and returns "hello you". Both branches set r_error, which the caller
	// reads to tell a nil result from a failed call.
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override {
		std::string entry = "call:" + to_std(p_method) + "(" + std::to_string(p_argcount) + ")";
		for (int i = 0; i < p_argcount; i++)
			entry += " " + to_std(*p_args[i]);
		g_log.push_back(entry);
		if (p_method == "greet") {
			r_error.error = Variant::CallError::CALL_OK;
			// Without arguments an empty Variant is converted instead, so p_args is not read when
			// p_argcount is 0.
			return String("hello ") + String(p_argcount ? *p_args[0] : Variant());
		}
		r_error.error = Variant::CallError::CALL_INVALID_METHOD;
		return Variant();
	}
	void notification(int p_notification) override { g_log.push_back("notification:" + std::to_string(p_notification)); }
	Ref<Script> get_script() const override { return script; }
	ScriptLanguage *get_language() override { return &g_language; }
	// Makes the moment of deletion visible, so a test can tell that detaching a script destroys
	// the instance rather than just dropping the pointer.
	~TInstance() { g_log.push_back("instance deleted"); }
};

// Called when the script is attached to an object, which then owns the returned instance and
// deletes it on detaching. Either kind of instance receives a reference to this script, so the
// script must already be held by a Ref when it is attached.
ScriptInstance *TScript::instance_create(Object *p_this) {
	if (placeholder_mode) {
		PlaceHolderScriptInstance *ph = memnew(PlaceHolderScriptInstance(&g_language, Ref<Script>(this), p_this));
		List<PropertyInfo> props;
		Map<StringName, Variant> defaults;
		exports(&props, &defaults);
		// The values must be in place before the object gets the instance; a read of "speed"
		// straight after attaching gives 10 because of this call.
		ph->update(props, defaults);
		return ph;
	}
	TInstance *si = memnew(TInstance);
	si->owner = p_this;
	si->script = Ref<Script>(this);
	return si;
}

// Defined down here because memnew needs the complete TScript. The pointer comes back bare, and
// the caller wraps it in a Ref to manage its life.
Script *TLanguage::create_script() const {
	return memnew(TScript);
}

// Its overrides do nothing, so what the debugger test observes, such as breakpoints, depth and
// break language, comes from the ScriptDebugger base.
class TDebugger : public ScriptDebugger {
public:
	void debug(ScriptLanguage *, bool) override {}
	void idle_poll() override {}
	void line_poll() override {}
	void send_message(const String &, const Array &) override {}
	bool is_profiling() const override { return false; }
	void add_profiling_frame_data(const StringName &, const Array &) override {}
	void profiling_start() override {}
	void profiling_end() override {}
	void profiling_set_frame_times(float, float, float, float) override {}
};

class ScriptTest : public ::testing::Test {
protected:
	void SetUp() override {
		// A new fixture object is made for each test, so a static is needed to register the type
		// once per process.
		static bool registered = false;
		if (!registered) {
			ObjectTypeDB::register_type<TScript>();
			registered = true;
		}
		g_log.clear();
		// Asks for index 0 each time because removal changes the positions: the last language
		// moves into the freed place. Counting an index upwards would skip entries.
		while (ScriptServer::get_language_count())
			ScriptServer::unregister_language(ScriptServer::get_language(0));
	}
	void TearDown() override {
		while (ScriptServer::get_language_count())
			ScriptServer::unregister_language(ScriptServer::get_language(0));
	}
};

} // namespace

// Follows one object through attaching, access and detaching, and checks that each request reaches
// the instance before the object's own handling.
TEST_F(ScriptTest, AttachedInstanceReceivesPropertyAccessCallsAndNotifications) {
	ScriptServer::register_language(&g_language);
	Ref<Script> script = Ref<Script>(g_language.create_script());
	Object *obj = memnew(Object);
	obj->set_script(script.get_ref_ptr());
	ASSERT_NE(obj->get_script_instance(), nullptr);
	EXPECT_EQ(obj->get_script_instance()->get_script().ptr(), script.ptr());

	bool valid = false;
	obj->set("speed", 42, &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(int(obj->get("speed")), 42);
	EXPECT_EQ(obj->get_static_property_type("speed"), Variant::INT);
	EXPECT_TRUE(obj->has_method("greet"));
	EXPECT_EQ(String(obj->call("greet", "you")), "hello you");
	obj->notification(77);
	obj->set("not_a_member", 1, &valid); // falls through to the object
	EXPECT_FALSE(valid);

	// The type and method queries above leave no entries, since TInstance answers them without
	// logging. The refused write does leave one, as set() logs first.
	std::vector<std::string> expect = {
		"set:speed=42",
		"get:speed",
		"call:greet(1) you",
		"notification:77",
		"set:not_a_member=1",
	};
	EXPECT_EQ(g_log, expect);

	// The storage properties form the instance's state.
	List<Pair<StringName, Variant>> state;
	obj->get_script_instance()->get_property_state(state);
	ASSERT_EQ(state.size(), 1);
	EXPECT_EQ(String(state.front()->get().first), "speed");
	EXPECT_EQ(int(state.front()->get().second), 42);

	// Drops what was logged so far, so that the comparison below sees nothing but the destructor's
	// entry.
	g_log.clear();
	// An empty reference detaches the script. The object itself survives this and still has to be
	// freed with memdelete, as a plain Object is not reference counted.
	obj->set_script(RefPtr());
	EXPECT_EQ(obj->get_script_instance(), nullptr);
	EXPECT_EQ(g_log, std::vector<std::string>{ "instance deleted" });
	memdelete(obj);
}

// The short forms of call have no argument count, so they derive it from the leading arguments
// that are not nil. With 1, nil, 3 the count is 1 and the 3 is lost; with nil first it is 0. A nil
// therefore cannot be passed on this way.
TEST_F(ScriptTest, FiveArgumentCallStopsAtFirstNil) {
	TInstance t;
	// The base reference is needed because TInstance overrides one form of call, which hides the
	// other overloads from lookup on t itself.
	ScriptInstance &inst = t; // the five-argument forms of the interface
	struct Case {
		Variant a1, a2, a3;
		const char *logged;
	} cases[] = {
		{ 1, Variant(), 3, "call:m(1) 1" },
		{ 1, 2, 3, "call:m(3) 1 2 3" },
		{ Variant(), 2, 3, "call:m(0)" },
	};
	for (const Case &c : cases) {
		g_log.clear();
		inst.call("m", c.a1, c.a2, c.a3);
		// Must be an ASSERT: going on with an empty log would index past its end below.
		ASSERT_EQ(g_log.size(), 1u);
		EXPECT_EQ(g_log[0], c.logged);
		g_log.clear();
		// TInstance does not override the multilevel form, so this shows that the base version
		// ends in exactly one ordinary call with the same count.
		inst.call_multilevel("m", c.a1, c.a2, c.a3);
		ASSERT_EQ(g_log.size(), 1u);
		EXPECT_EQ(g_log[0], c.logged);
	}
}

TEST_F(ScriptTest, PlaceholderKeepsExportedValues) {
	// Held as Ref<TScript> rather than Ref<Script> so that the test can reach placeholder_mode and
	// the erase counter.
	Ref<TScript> script = Ref<TScript>(memnew(TScript));
	// Has to be set before set_script, since instance_create reads it at that point and later
	// changes do not replace an existing instance.
	script->placeholder_mode = true;
	Object *obj = memnew(Object);
	obj->set_script(script.get_ref_ptr());
	ScriptInstance *si = obj->get_script_instance();
	ASSERT_NE(si, nullptr);
	EXPECT_TRUE(si->is_placeholder());

	EXPECT_EQ(int(obj->get("speed")), 10); // the default
	bool valid = false;
	obj->set("speed", 25, &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(int(obj->get("speed")), 25);
	obj->set("unlisted", 1, &valid);
	EXPECT_FALSE(valid);

	bool is_valid = true;
	EXPECT_EQ(si->get_property_type("speed", &is_valid), Variant::INT);
	EXPECT_TRUE(is_valid);
	EXPECT_EQ(si->get_property_type("unlisted", &is_valid), Variant::NIL);
	EXPECT_FALSE(is_valid);

	Variant::CallError ce;
	// A placeholder holds values but runs no code, so a call by any name gives nil together with
	// the error code.
	EXPECT_EQ(si->call("anything", nullptr, 0, ce).get_type(), Variant::NIL);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_INVALID_METHOD);
	EXPECT_FALSE(si->has_method("anything"));
	EXPECT_EQ(si->get_rpc_mode("x"), ScriptInstance::RPC_MODE_DISABLED);

	// Only storage properties form the state.
	List<Pair<StringName, Variant>> state;
	si->get_property_state(state);
	ASSERT_EQ(state.size(), 1);
	EXPECT_EQ(int(state.front()->get().second), 25);

	// A new export list: kept values stay, new ones get defaults, dropped ones go.
	PlaceHolderScriptInstance *ph = static_cast<PlaceHolderScriptInstance *>(si);
	List<PropertyInfo> props;
	props.push_back(PropertyInfo(Variant::INT, "speed"));
	props.push_back(PropertyInfo(Variant::REAL, "mass"));
	Map<StringName, Variant> defaults;
	// Differs from the stored 25 on purpose: "speed" must stay 25 and not fall back to 1, while
	// "mass" has no earlier value and takes 2.5.
	defaults["speed"] = 1;
	defaults["mass"] = 2.5;
	ph->update(props, defaults);
	EXPECT_EQ(int(obj->get("speed")), 25);
	EXPECT_EQ(double(obj->get("mass")), 2.5);
	obj->get("label", &valid);
	EXPECT_FALSE(valid);
	List<PropertyInfo> listed;
	ph->get_property_list(&listed);
	EXPECT_EQ(listed.size(), 2);

	EXPECT_EQ(script->placeholders_erased, 0);
	// Deleting the object deletes its instance, which reports to the script. The local Ref keeps
	// the script alive, so the counter can still be read afterwards.
	memdelete(obj);
	EXPECT_EQ(script->placeholders_erased, 1); // the script is told
}

// The registry has room for four languages; a fifth is refused with an error and the count stays
// at 4.
TEST_F(ScriptTest, ServerRegistryBoundsAndOrder) {
	TLanguage l1("l1"), l2("l2"), l3("l3"), l4("l4"), l5("l5");
	for (TLanguage *l : { &l1, &l2, &l3, &l4 })
		ScriptServer::register_language(l);
	{
		// The inner block ends this capture before the next one is created further down.
		ErrorCapture ec;
		ScriptServer::register_language(&l5);
		EXPECT_EQ(ec.last(), "Condition ' _language_count >= MAX_LANGUAGES ' is true.");
	}
	EXPECT_EQ(ScriptServer::get_language_count(), 4);

	ScriptServer::init_languages();
	// Languages are initialised in the order of registration.
	EXPECT_EQ(g_log, (std::vector<std::string>{ "init:l1", "init:l2", "init:l3", "init:l4" }));
	ScriptServer::thread_enter();
	EXPECT_EQ(l3.enters, 1);

	// The list goes from l1, l2, l3, l4 to l1, l2, l3; removing l5 changes nothing; removing l1
	// moves l3 to index 0 and gives l3, l2. Indices are thus not stable across removals.
	ScriptServer::unregister_language(&l4);
	ScriptServer::unregister_language(&l5); // not registered: ignored
	ScriptServer::unregister_language(&l1); // the last one moves into its place
	EXPECT_EQ(ScriptServer::get_language_count(), 2);
	EXPECT_EQ(ScriptServer::get_language(0), &l3);
	EXPECT_EQ(ScriptServer::get_language(1), &l2);

	ErrorCapture ec;
	EXPECT_EQ(ScriptServer::get_language(2), nullptr);
	EXPECT_EQ(ec.last(), "Index p_idx out of size (_language_count).");

	EXPECT_TRUE(ScriptServer::is_scripting_enabled());
	ScriptServer::set_scripting_enabled(false);
	EXPECT_FALSE(ScriptServer::is_scripting_enabled());
	// The switch is static state shared by the whole process, so it is put back for the tests that
	// follow.
	ScriptServer::set_scripting_enabled(true);
}

TEST_F(ScriptTest, DebuggerBreakpointsAndBreakLanguage) {
	EXPECT_EQ(ScriptDebugger::get_singleton(), nullptr);
	{
		// Constructing a debugger makes it the singleton and destroying it clears that again, so
		// the block limits how long the rest of the engine sees one.
		TDebugger dbg;
		EXPECT_EQ(ScriptDebugger::get_singleton(), &dbg);
		EXPECT_EQ(dbg.get_lines_left(), -1);
		EXPECT_EQ(dbg.get_depth(), -1);
		EXPECT_EQ(dbg.get_break_language(), nullptr);

		dbg.insert_breakpoint(10, "res://a.vx");
		dbg.insert_breakpoint(10, "res://b.vx");
		dbg.insert_breakpoint(20, "res://a.vx");

		struct Case {
			int line;
			const char *source;
			bool bp;
		} cases[] = {
			{ 10, "res://a.vx", true },
			{ 10, "res://b.vx", true },
			{ 20, "res://a.vx", true },
			{ 20, "res://b.vx", false },
			{ 30, "res://a.vx", false },
		};
		for (const Case &c : cases)
			EXPECT_EQ(dbg.is_breakpoint(c.line, c.source), c.bp) << c.line << " " << c.source;

		dbg.remove_breakpoint(10, "res://a.vx");
		EXPECT_TRUE(dbg.is_breakpoint_line(10));
		dbg.remove_breakpoint(10, "res://b.vx"); // the last source of the line
		EXPECT_FALSE(dbg.is_breakpoint_line(10));
		dbg.remove_breakpoint(99, "res://a.vx"); // no breakpoints on that line
		EXPECT_TRUE(dbg.is_breakpoint_line(20));
		dbg.clear_breakpoints();
		EXPECT_FALSE(dbg.is_breakpoint_line(20));
		EXPECT_EQ(dbg.breakpoint_find_source("res://x.vx"), "res://x.vx");

		// A script created while a debugger runs makes its language the break language.
		Ref<Script> s = Ref<Script>(memnew(TScript));
		EXPECT_EQ(dbg.get_break_language(), &g_language);
	}
	EXPECT_EQ(ScriptDebugger::get_singleton(), nullptr);
}

// Calls go by name through Object, which works only for bound methods. "reload" is called without
// its bool, so the binding must also supply a default for it.
TEST_F(ScriptTest, ScriptIsAResourceWithScriptMethods) {
	Ref<Script> s = Ref<Script>(memnew(TScript));
	EXPECT_TRUE(s->is_type("Resource"));
	EXPECT_TRUE(bool(s->call("can_instance")));
	EXPECT_EQ(int(s->call("reload")), int(OK));
	EXPECT_FALSE(s->editor_can_reload_from_file());
	// A script does not list a script of its own.
	List<PropertyInfo> plist;
	s->get_property_list(&plist);
	for (List<PropertyInfo>::Element *E = plist.front(); E; E = E->next())
		EXPECT_NE(E->get().name, "script/script");
}
