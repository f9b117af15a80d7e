/*
 * Declares the contract between the engine and its script languages, with default bodies for the
 * features a language may leave out. A Script creates instances, and an instance's short call()
 * leads to the pointer form, where the real work is done. A placeholder holds a reference to its
 * script and tells it when it is destroyed. Languages join ScriptServer's table, which passes
 * start-up and thread events on to them. The base debugger stores stepping values and breakpoints,
 * while stopping, polling and messages are left to its subclasses.
 */
#ifndef VX_SCRIPT_LANGUAGE_H
#define VX_SCRIPT_LANGUAGE_H

#include "core/map.h"
#include "core/resource.h"
#include "core/set.h"

#if __has_include("core/pair.h")
#include "core/pair.h"
#elif !defined(VX_PAIR_H)
#define VX_PAIR_H
// A plain two-field record (the state lists and public constants use it).
template <class F, class S>
struct Pair {
	F first;
	S second;

	Pair() {}
	Pair(const F &p_first, const S &p_second) :
			first(p_first),
			second(p_second) {}
};
#endif

// The language-neutral script interfaces. A Script is a resource holding a
// program for one language; attaching it to an Object makes it create a
// ScriptInstance that holds the per-object state and receives the object's
// property access, calls and notifications first. A ScriptLanguage is the
// registered singleton of one language, ScriptServer the registry of
// languages, and ScriptDebugger the base of the debugger that languages
// consult on every line.

class ScriptLanguage;
class ScriptInstance;
class PlaceHolderScriptInstance;

class Script : public Resource {
	OBJ_TYPE(Script, Resource);

protected:
	static void _bind_methods();
	void _notification(int p_what);

	friend class PlaceHolderScriptInstance;
	// Called from the placeholder's destructor, so the pointer serves to remove it from a list and
	// must not be kept. A script that tracks its placeholders overrides this.
	virtual void _placeholder_erased(PlaceHolderScriptInstance *p_placeholder) {}

public:
	virtual bool editor_can_reload_from_file() override { return false; } // a script reloads through its language

	virtual bool can_instance() const = 0;
	virtual Ref<Script> get_base_script() const = 0;
	virtual StringName get_instance_base_type() const = 0; // the native class an instance must be of
	virtual ScriptInstance *instance_create(Object *p_this) = 0;
	virtual bool instance_has(const Object *p_this) const = 0;

	virtual bool has_source_code() const = 0;
	virtual String get_source_code() const = 0;
	virtual void set_source_code(const String &p_code) = 0;
	virtual Error reload(bool p_keep_state = false) = 0;

	virtual bool has_method(const StringName &p_method) const = 0;
	virtual MethodInfo get_method_info(const StringName &p_method) const = 0;

	virtual bool is_tool() const = 0;
	virtual String get_node_type() const = 0;
	// Has to work as soon as construction ends, because the post-initialize notification calls it
	// when a debugger exists.
	virtual ScriptLanguage *get_language() const = 0;

	virtual bool has_script_signal(const StringName &p_signal) const = 0;
	virtual void get_script_signal_list(List<MethodInfo> *r_signals) const = 0;
	virtual bool get_property_default_value(const StringName &p_property, Variant &r_value) const = 0;
	virtual void update_exports() {}
	virtual void get_script_method_list(List<MethodInfo> *p_list) const = 0;
	virtual void get_script_property_list(List<PropertyInfo> *p_list) const = 0;
	virtual int get_member_line(const StringName &) const { return -1; }

	Script() {}
};

// The two forms of call() share a name, so a subclass that overrides just one hides the other in
// calls made through that subclass; PlaceHolderScriptInstance overrides both. The same goes for
// call_multilevel().
class ScriptInstance {
public:
	// Remote call permissions (the same values as the node's).
	enum RPCMode {
		RPC_MODE_DISABLED,
		RPC_MODE_REMOTE,
		RPC_MODE_SYNC,
		RPC_MODE_MASTER,
		RPC_MODE_SLAVE,
	};

	virtual bool set(const StringName &p_name, const Variant &p_value) = 0; // true when handled
	virtual bool get(const StringName &p_name, Variant &r_ret) const = 0; // true when handled
	virtual void get_property_list(List<PropertyInfo> *p_properties) const = 0;
	virtual Variant::Type get_property_type(const StringName &p_name, bool *r_is_valid = nullptr) const = 0;
	// (name, value) of every listed property with the storage usage.
	virtual void get_property_state(List<Pair<StringName, Variant>> &state);

	virtual void get_method_list(List<MethodInfo> *p_list) const = 0;
	virtual bool has_method(const StringName &p_method) const = 0;
	// The first NIL ends the argument list.
	virtual Variant call(const StringName &p_method, VARIANT_ARG_LIST);
	// The short form counts its arguments, then comes here, so this is the one a real instance has
	// to write. p_args holds p_argcount pointers, and success or failure is reported in r_error,
	// apart from the returned Variant.
	virtual Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) = 0;
	virtual void call_multilevel(const StringName &p_method, VARIANT_ARG_LIST);
	// Every level of the script's inheritance that defines the method runs,
	// most derived first (reversed: base first).
	virtual void call_multilevel(const StringName &p_method, const Variant **p_args, int p_argcount);
	// The base class version forwards to call_multilevel(), so an instance where the order matters
	// must override this too.
	virtual void call_multilevel_reversed(const StringName &p_method, const Variant **p_args, int p_argcount);
	virtual void notification(int p_notification) = 0;

	virtual void refcount_incremented() {}
	// With this default an instance does not hold back the death of its object. One that keeps its
	// own link to the object can return false instead.
	virtual bool refcount_decremented() { return true; } // true: the object may die

	virtual Ref<Script> get_script() const = 0;
	virtual bool is_placeholder() const { return false; }
	// Remote calls stay off unless an instance says otherwise, and the same holds for remote
	// property changes below.
	virtual RPCMode get_rpc_mode(const StringName &p_method) const { return RPC_MODE_DISABLED; }
	virtual RPCMode get_rset_mode(const StringName &p_variable) const { return RPC_MODE_DISABLED; }
	virtual ScriptLanguage *get_language() = 0;

	// Virtual so that deleting through a ScriptInstance pointer runs the subclass destructor; the
	// placeholder depends on this to notify its script.
	virtual ~ScriptInstance();
};

// Stands in for a real instance where the script does not run: it keeps the
// values of the script's exported properties and answers nothing else.
class PlaceHolderScriptInstance : public ScriptInstance {
	// Plain pointer to the object this stands in for. It is handed out by get_owner() and not
	// deleted here.
	Object *owner;
	List<PropertyInfo> properties;
	// Keyed by property name. update() keeps the keys within the names in properties, but a listed
	// name may have no entry. set() changes existing entries and never adds one.
	Map<StringName, Variant> values;
	ScriptLanguage *language;
	// The reference keeps the script alive as long as the placeholder, so the destructor can still
	// call it.
	Ref<Script> script;

public:
	virtual bool set(const StringName &p_name, const Variant &p_value) override;
	virtual bool get(const StringName &p_name, Variant &r_ret) const override;
	virtual void get_property_list(List<PropertyInfo> *p_properties) const override;
	virtual Variant::Type get_property_type(const StringName &p_name, bool *r_is_valid = nullptr) const override;

	virtual void get_method_list(List<MethodInfo> *p_list) const override {}
	virtual bool has_method(const StringName &p_method) const override { return false; }
	// Returns an empty Variant without going through the pointer form, so no error is reported;
	// the pointer form sets CALL_INVALID_METHOD.
	virtual Variant call(const StringName &p_method, VARIANT_ARG_LIST) override { return Variant(); }
	virtual Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override;
	virtual void call_multilevel(const StringName &p_method, VARIANT_ARG_LIST) override {}
	virtual void call_multilevel(const StringName &p_method, const Variant **p_args, int p_argcount) override {}
	virtual void call_multilevel_reversed(const StringName &p_method, const Variant **p_args, int p_argcount) override {}
	virtual void notification(int p_notification) override {}

	virtual Ref<Script> get_script() const override { return script; }
	virtual bool is_placeholder() const override { return true; }
	virtual RPCMode get_rpc_mode(const StringName &p_method) const override { return RPC_MODE_DISABLED; }
	virtual RPCMode get_rset_mode(const StringName &p_variable) const override { return RPC_MODE_DISABLED; }
	virtual ScriptLanguage *get_language() override { return language; }

	Object *get_owner() { return owner; }

	// Takes the new property list: a listed property without a stored value
	// gets its default, stored values no longer listed are dropped.
	void update(const List<PropertyInfo> &p_properties, const Map<StringName, Variant> &p_values);

	// Starts with no properties or values: until update() brings some in, set() and get() return
	// false for any name.
	PlaceHolderScriptInstance(ScriptLanguage *p_language, Ref<Script> p_script, Object *p_owner);
	~PlaceHolderScriptInstance();
};

// Covers starting and stopping, editor help, stack inspection, reloading and profiling for one
// language. The pure virtual methods have to be written even if they do nothing; the ones with a
// body can be left out.
class ScriptLanguage {
public:
	struct StackInfo {
		String file;
		String func;
		int line = 0;
	};

	struct ProfilingInfo {
		StringName signature;
		uint64_t call_count = 0;
		uint64_t total_time = 0;
		uint64_t self_time = 0;
	};

	// Filled in by lookup_code() through a reference. A fresh one already reads as
	// RESULT_SCRIPT_LOCATION with location -1, so check the returned Error before reading it.
	struct LookupResult {
		enum Type {
			RESULT_SCRIPT_LOCATION,
			RESULT_CLASS,
			RESULT_CLASS_CONSTANT,
			RESULT_CLASS_PROPERTY,
			RESULT_CLASS_METHOD,
		};
		Type type = RESULT_SCRIPT_LOCATION;
		Ref<Script> script;
		String class_name;
		String class_member;
		int location = -1;
	};

	virtual String get_name() const = 0;
	virtual void init() = 0;
	virtual String get_type() const = 0; // the script class name
	virtual String get_extension() const = 0;
	virtual Error execute_file(const String &p_path) = 0;
	// ScriptServer has init_languages() for init() but no counterpart for this, so other code has
	// to make the call.
	virtual void finish() = 0;

	virtual void get_reserved_words(List<String> *p_words) const = 0;
	virtual void get_comment_delimiters(List<String> *p_delimiters) const = 0;
	virtual void get_string_delimiters(List<String> *p_delimiters) const = 0;

	virtual String get_template(const String &p_class_name, const String &p_base_class_name) const = 0;
	// Checks source text without changing the language object. Findings come back through the
	// reference parameters, and r_functions may be null when the caller does not want the function
	// list.
	virtual bool validate(const String &p_script, int &r_line_error, int &r_col_error, String &r_test_error, const String &p_path = "", List<String> *r_functions = nullptr) const = 0;

	virtual Script *create_script() const = 0;
	virtual bool has_named_classes() const = 0;
	virtual int find_function(const String &p_function, const String &p_code) const = 0;
	virtual String make_function(const String &p_class, const String &p_name, const DVector<String> &p_args) const = 0;

	// A language without completion keeps this default: the caller gets ERR_UNAVAILABLE, and
	// r_options and r_call_hint are left untouched. lookup_code() works the same way.
	virtual Error complete_code(const String &p_code, const String &p_base_path, Object *p_owner, List<String> *r_options, String &r_call_hint) { return ERR_UNAVAILABLE; }
	virtual Error lookup_code(const String &p_code, const String &p_symbol, const String &p_base_path, Object *p_owner, LookupResult &r_result) { return ERR_UNAVAILABLE; }
	virtual void auto_indent_code(String &p_code, int p_from_line, int p_to_line) const = 0;

	virtual void add_global_constant(const StringName &p_variable, const Variant &p_value) = 0;

	// Reached through ScriptServer::thread_enter(), on the thread that calls it. A language that
	// keeps no per-thread state can leave both hooks empty.
	virtual void thread_enter() {}
	virtual void thread_exit() {}

	virtual String debug_get_error() const = 0;
	virtual int debug_get_stack_level_count() const = 0;
	virtual int debug_get_stack_level_line(int p_level) const = 0;
	virtual String debug_get_stack_level_function(int p_level) const = 0;
	virtual String debug_get_stack_level_source(int p_level) const = 0;
	virtual void debug_get_stack_level_locals(int p_level, List<String> *p_locals, List<Variant> *p_values, int p_max_subitems = -1, int p_max_depth = -1) = 0;
	virtual void debug_get_stack_level_members(int p_level, List<String> *p_members, List<Variant> *p_values, int p_max_subitems = -1, int p_max_depth = -1) = 0;
	virtual void debug_get_globals(List<String> *p_globals, List<Variant> *p_values, int p_max_subitems = -1, int p_max_depth = -1) = 0;
	virtual String debug_parse_stack_level_expression(int p_level, const String &p_expression, int p_max_subitems = -1, int p_max_depth = -1) = 0;
	// The default is an empty list, so callers must cope with a language that gives no stack.
	virtual Vector<StackInfo> debug_get_current_stack_info() { return Vector<StackInfo>(); }

	virtual void reload_all_scripts() = 0;
	virtual void reload_tool_script(const Ref<Script> &p_script, bool p_soft_reload) = 0;

	virtual void get_recognized_extensions(List<String> *p_extensions) const = 0;
	virtual void get_public_functions(List<MethodInfo> *p_functions) const = 0;
	virtual void get_public_constants(List<Pair<String, Variant>> *p_constants) const = 0;

	virtual void profiling_start() = 0;
	virtual void profiling_stop() = 0;
	// The caller supplies the array and passes its capacity in p_info_max, which an implementation
	// must not write past.
	virtual int profiling_get_total_data(ProfilingInfo *p_info_arr, int p_info_max) = 0;
	virtual int profiling_get_frame_data(ProfilingInfo *p_info_arr, int p_info_max) = 0;

	virtual void frame() {}

	virtual ~ScriptLanguage() {}
};

// The registry of script languages (at most MAX_LANGUAGES).
class ScriptServer {
	enum {
		MAX_LANGUAGES = 4
	};

	// Slots 0 to _language_count - 1 are in use without gaps. The loops in ScriptServer rely on
	// that and do not test for null.
	static ScriptLanguage *_languages[MAX_LANGUAGES];
	static int _language_count;
	// A stored flag and no more: register_language() and init_languages() do not look at it, so
	// code that runs scripts has to ask is_scripting_enabled().
	static bool scripting_enabled;
	static bool reload_scripts_on_save;

public:
	static void set_scripting_enabled(bool p_enabled);
	static bool is_scripting_enabled();
	static int get_language_count();
	static ScriptLanguage *get_language(int p_idx);
	static void register_language(ScriptLanguage *p_language);
	static void unregister_language(ScriptLanguage *p_language);

	static void set_reload_scripts_on_save(bool p_enable);
	static bool is_reload_scripts_on_save_enabled();

	static void thread_enter();
	static void thread_exit();

	// init() on every language, in registration order.
	static void init_languages();
};

// The base of the local and remote debuggers: the stepping state and the
// breakpoints (line -> set of sources) that languages consult on every line.
// Constructing one makes it the process-wide debugger.
class ScriptDebugger {
	// Stepping values held for the languages and the debugger. This class does not count them down
	// or compare them; both stay at -1 until a setter is called.
	int lines_left = -1;
	int depth = -1;

	static ScriptDebugger *singleton;
	Map<int, Set<StringName>> breakpoints;

	ScriptLanguage *break_language = nullptr;

public:
	typedef void (*RequestSceneTreeMessageFunc)(void *);

	// The live-edit callbacks the scene module installs (each takes the
	// user pointer first).
	struct LiveEditFuncs {
		void *udata = nullptr;
		// Starts null like the callbacks below, so the code that calls one has to test it first.
		void (*node_path_func)(void *, const NodePath &p_path, int p_id) = nullptr;
		void (*res_path_func)(void *, const String &p_path, int p_id) = nullptr;

		void (*node_set_func)(void *, int p_id, const StringName &p_prop, const Variant &p_value) = nullptr;
		void (*node_set_res_func)(void *, int p_id, const StringName &p_prop, const String &p_value) = nullptr;
		void (*node_call_func)(void *, int p_id, const StringName &p_method, VARIANT_ARG_DECLARE) = nullptr;
		void (*res_set_func)(void *, int p_id, const StringName &p_prop, const Variant &p_value) = nullptr;
		void (*res_set_res_func)(void *, int p_id, const StringName &p_prop, const String &p_value) = nullptr;
		void (*res_call_func)(void *, int p_id, const StringName &p_method, VARIANT_ARG_DECLARE) = nullptr;
		void (*root_func)(void *, const NodePath &p_scene_path, const String &p_scene_from) = nullptr;

		void (*tree_create_node_func)(void *, const NodePath &p_parent, const String &p_type, const String &p_name) = nullptr;
		void (*tree_instance_node_func)(void *, const NodePath &p_parent, const String &p_path, const String &p_name) = nullptr;
		void (*tree_remove_node_func)(void *, const NodePath &p_at) = nullptr;
		void (*tree_remove_and_keep_node_func)(void *, const NodePath &p_at, ObjectID p_keep_id) = nullptr;
		void (*tree_restore_node_func)(void *, ObjectID p_id, const NodePath &p_at, int p_at_pos) = nullptr;
		void (*tree_duplicate_node_func)(void *, const NodePath &p_at, const String &p_new_name) = nullptr;
		void (*tree_reparent_node_func)(void *, const NodePath &p_at, const NodePath &p_new_place, const String &p_new_name, int p_at_pos) = nullptr;
	};

	// Null while no debugger exists, so test the result, as Script::_notification() does.
	_FORCE_INLINE_ static ScriptDebugger *get_singleton() { return singleton; }

	void set_lines_left(int p_left);
	int get_lines_left() const;

	void set_depth(int p_depth);
	int get_depth() const;

	// Returns p_source unchanged. It is not virtual, so a subclass cannot change that for callers
	// that hold a ScriptDebugger pointer.
	String breakpoint_find_source(const String &p_source) const;
	void insert_breakpoint(int p_line, const StringName &p_source);
	void remove_breakpoint(int p_line, const StringName &p_source);
	bool is_breakpoint(int p_line, const StringName &p_source) const;
	bool is_breakpoint_line(int p_line) const;
	void clear_breakpoints();

	void set_break_language(ScriptLanguage *p_lang);
	ScriptLanguage *get_break_language() const;

	virtual void debug(ScriptLanguage *p_script, bool p_can_continue = true) = 0;
	virtual void idle_poll() = 0;
	virtual void line_poll() = 0;

	virtual void send_message(const String &p_message, const Array &p_args) = 0;

	virtual bool is_remote() const { return false; }
	virtual void request_quit() {}

	virtual void set_request_scene_tree_message_func(RequestSceneTreeMessageFunc p_func, void *p_udata) {}
	virtual void set_live_edit_funcs(LiveEditFuncs *p_funcs) {}

	virtual bool is_profiling() const = 0;
	virtual void add_profiling_frame_data(const StringName &p_name, const Array &p_data) = 0;
	virtual void profiling_start() = 0;
	virtual void profiling_end() = 0;
	virtual void profiling_set_frame_times(float p_frame_time, float p_idle_time, float p_fixed_time, float p_fixed_frame_time) = 0;

	ScriptDebugger();
	virtual ~ScriptDebugger();
};

#endif
