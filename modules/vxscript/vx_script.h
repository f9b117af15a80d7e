/*
 * Plugs a scripting language into the engine through its resource, script, instance and language
 * interfaces. A loader yields a script resource, whose private maps the compiler fills with
 * functions and class data; attaching the script to an object gives that object an instance with
 * its own member values and a counted reference back to the script. The language singleton holds
 * what scripts share: the global values, prebuilt names, and the debugger's and profiler's
 * records. Per-frame callbacks take a shortcut through a cache in each script, tied to one epoch
 * counter that must move whenever the functions of some script change.
 */
#ifndef VX_SCRIPT_H
#define VX_SCRIPT_H

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/script_language.h"
#include "modules/vxscript/vx_function.h"

// Carries nothing but a class name, and being a Reference it can travel through script values like
// other counted objects. Creation is split in two: `_new` hands back a Variant, while `instance`
// hands back a bare pointer, which by itself holds no reference count.
class VXNativeClass : public Reference {
	OBJ_TYPE(VXNativeClass, Reference);

	StringName name;

protected:
	bool _get(const StringName &p_name, Variant &r_ret) const;
	static void _bind_methods();

public:
	_FORCE_INLINE_ const StringName &get_name() const { return name; }
	Variant _new();
	Object *instance();
	VXNativeClass(const StringName &p_name = StringName());
};

// The Script resource of one VXScript class (a file, or an inner class of
// one): the compiled functions and the class data the compiler fills.
class VXScript : public Script {
	OBJ_TYPE(VXScript, Script);

public:
	struct MemberInfo {
		// Slot 0 is also the default, so an entry whose index was never assigned looks exactly
		// like the first member; whoever adds an entry has to set it.
		int index = 0;
		StringName setter;
		StringName getter;
		int rpc_mode = 0;
	};

private:
	// The friends below reach the private maps directly, with no setter in between to keep them
	// consistent. A change to one of the maps therefore has to be checked against these classes
	// too.
	friend class VXCompiler;
	friend class VXFunction;
	friend class VXInstance;
	friend class VXScriptLanguage;
	friend class VXFunctionState;
	friend class ResourceFormatLoaderVXScript;

	bool tool = false;
	bool valid = false;
	StringName name;
	// Not counted on purpose of ownership: `subclasses` holds counted references down to the inner
	// classes, and a counted reference back up would form a cycle that is never freed.
	VXScript *_owner = nullptr;
	Ref<VXNativeClass> native;
	// The counted reference keeps the base class alive for as long as this script uses it. `_base`
	// below is a bare pointer and keeps nothing alive, so the two have to be set and cleared
	// together.
	Ref<VXScript> base;
	VXScript *_base = nullptr;
	Set<StringName> members;
	Map<StringName, Variant> constants;
	// The map holds bare pointers, so erasing an entry doesn't free its function. The same pointer
	// may also sit in the `frame_callbacks` of this script or of a derived one, so removing a
	// function has to go along with `_functions_changed`.
	Map<StringName, VXFunction *> member_functions;
	Map<StringName, MemberInfo> member_indices;
	Map<StringName, PropertyInfo> member_info;
	Map<StringName, Vector<StringName>> _signals;
	Map<StringName, Ref<VXScript>> subclasses;
	VXFunction *initializer = nullptr;
	VXFunction *implicit_ready = nullptr;
	VXFunction *member_defaults = nullptr; // the members' initial values alone (for reloads)
	Variant self_variant; // what a class address resolves to

	String source;
	String path;
	// Bare pointers that don't keep the objects alive; an object has to leave the set before it is
	// freed, or a later walk over the set would touch dead memory.
	Set<Object *> instances;
	// For example, a state taken at generation 1 no longer matches once a reload has made it 2,
	// and resuming it would run into a function that has been replaced.
	uint32_t generation = 1; // bumped by every reload: states of older functions are refused
	// While this is above zero a function of the script is still executing, and deleting it would
	// leave that call reading freed code.
	int running = 0; // calls of this script's functions in progress

public:
	// The callbacks the engine calls on every instance each frame.
	enum FrameCallback {
		FRAME_PROCESS,
		FRAME_FIXED_PROCESS,
		FRAME_NOTIFICATION,
		// Sizes `frame_callbacks`, and the values before it are its indices. A new callback goes
		// above this line, and the values must stay contiguous from 0.
		FRAME_CALLBACK_MAX,
	};
	// The functions of one name along the class chain: how many there are
	// and the most-derived one.
	struct ChainFunctions {
		VXFunction *first;
		// With a count of 1, running `first` is all there is to do. With 2 or more, base classes
		// define the name as well, and the rest of the chain must be walked to reach them.
		int count;
	};

private:
	// A frame calls `_process` (or `_fixed_process`) and `_notification` on
	// every scripted node; looking them up in the function maps of each
	// class of the chain took longer than the call of an empty function. So
	// each script keeps what it found per frame callback, valid while
	// `functions_epoch` is unchanged. The epoch moves whenever the functions
	// of any script change (compile, clear, free), since a reloaded base
	// changes its derived scripts' chains too. Slots are read and filled with
	// atomic loads and stores: a script may run on several threads.
	struct ChainSlot {
		// A slot that was never filled has to differ from `functions_epoch`. If the counter were 0
		// too, the fast path would take the defaults below (no function, count 0) for a real
		// result.
		uint32_t epoch = 0;
		int count = 0;
		VXFunction *first = nullptr;
	};
	// Mutable because the lookup is const yet stores what it found.
	mutable ChainSlot frame_callbacks[FRAME_CALLBACK_MAX];
	// One counter serves all scripts, so a change in one of them outdates the slots of every
	// script. That costs a new search per slot, but needs no list of which scripts derive from
	// which.
	static uint32_t functions_epoch;
	// Bump it no earlier than the change to the function maps: a lookup between an early bump and
	// the change would store the old functions under the new epoch, and they would pass as
	// current.
	static void _functions_changed() { __atomic_add_fetch(&functions_epoch, 1, __ATOMIC_ACQ_REL); }
	// The slow path, taken when the slot's epoch is out of date. Readers load the epoch first,
	// with acquire, so a filler has to store `first` and `count` before it publishes the epoch
	// with release.
	ChainFunctions _find_chain_functions(FrameCallback p_callback, const StringName &p_name) const;

	void _clear_functions();
	void _set_subclass_path(const String &p_path);
	Variant _create_instance(const Variant **p_args, int p_argcount, Object *p_owner, bool p_is_ref, Variant::CallError &r_error);
	// Takes the same arguments as `_create_instance` but gives the instance itself rather than a
	// Variant. Both report failure through `r_error`, which has to be checked before the result is
	// used.
	VXInstance *_attach_instance(const Variant **p_args, int p_argcount, Object *p_owner, bool p_is_ref, Variant::CallError &r_error);
	// Naming the parser as `class VXParser` declares it on the spot, so this header needn't
	// include the parser's.
	Error _compile(const class VXParser &p_parser, bool p_keep_state, const char *p_function);
	void _list_properties(VXInstance *p_instance, List<PropertyInfo> *p_properties) const;
	// Saved values are keyed by object and then by member name, not by slot. Recompiling can
	// renumber the members: if `hp` moves from slot 0 to slot 1 because a member was added before
	// it, its name still finds the value.
	void _remap_instances(const Map<Object *, Map<StringName, Variant>> &p_saved);

protected:
	bool _get(const StringName &p_name, Variant &r_ret) const;
	bool _set(const StringName &p_name, const Variant &p_value);
	void _get_property_list(List<PropertyInfo> *p_properties) const;
	static void _bind_methods();

public:
	virtual Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override;

	bool is_valid() const { return valid; }
	// These accessors return the live maps, not copies. Don't hold an iterator or element pointer
	// across a reload, which may rebuild them.
	const Map<StringName, Ref<VXScript>> &get_subclasses() const { return subclasses; }
	const Map<StringName, Variant> &get_constants() const { return constants; }
	const Set<StringName> &get_members() const { return members; }
	const Map<StringName, VXFunction *> &get_member_functions() const { return member_functions; }
	const Map<StringName, MemberInfo> &get_member_indices() const { return member_indices; }
	const Ref<VXNativeClass> &get_native() const { return native; }
	Ref<VXScript> get_base() const { return base; }
	VXScript *get_owner_class() const { return _owner; }
	StringName get_script_class_name() const { return name; }
	String get_script_path() const { return path != "" ? path : get_path(); } // the file, or the resource path
	uint32_t get_generation() const { return generation; }
	VXFunction *find_function(const StringName &p_name) const; // this class and its bases
	// The functions named p_name (the name of p_callback) along the chain.
	_FORCE_INLINE_ ChainFunctions get_chain_functions(FrameCallback p_callback, const StringName &p_name) const {
		// `p_name` plays no part when the slot is current, so it must be the name that belongs to
		// `p_callback`; another name would get the functions cached for the callback.
		const ChainSlot &slot = frame_callbacks[p_callback];
		// The acquire load of the slot's epoch comes before the loads of `first` and `count`,
		// which is why those can be relaxed. With both epochs at 5 the cached pair is returned;
		// once a change moves the counter to 6, the call falls through to the search. A cached
		// count of 0 is a valid answer too, so scripts without the callback also skip the search.
		if (__atomic_load_n(&slot.epoch, __ATOMIC_ACQUIRE) == __atomic_load_n(&functions_epoch, __ATOMIC_ACQUIRE))
			return ChainFunctions{ __atomic_load_n(&slot.first, __ATOMIC_RELAXED), __atomic_load_n(&slot.count, __ATOMIC_RELAXED) };
		return _find_chain_functions(p_callback, p_name);
	}

	Variant _new(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	DVector<uint8_t> get_as_byte_code() const;

	virtual bool can_instance() const override;
	virtual Ref<Script> get_base_script() const override;
	virtual StringName get_instance_base_type() const override;
	virtual ScriptInstance *instance_create(Object *p_this) override;
	virtual bool instance_has(const Object *p_this) const override;
	virtual bool has_source_code() const override;
	virtual String get_source_code() const override;
	virtual void set_source_code(const String &p_code) override;
	// State is dropped unless the caller asks for it, so pass true when live instances should keep
	// their member values.
	virtual Error reload(bool p_keep_state = false) override;
	virtual bool has_method(const StringName &p_method) const override;
	virtual MethodInfo get_method_info(const StringName &p_method) const override;
	virtual bool is_tool() const override { return tool; }
	virtual String get_node_type() const override { return String(); }
	virtual ScriptLanguage *get_language() const override;
	virtual bool has_script_signal(const StringName &p_signal) const override;
	virtual void get_script_signal_list(List<MethodInfo> *r_signals) const override;
	// Always false and leaves `r_value` untouched, so callers mustn't read it afterwards.
	virtual bool get_property_default_value(const StringName &p_property, Variant &r_value) const override { return false; }
	virtual void get_script_method_list(List<MethodInfo> *p_list) const override;
	virtual void get_script_property_list(List<PropertyInfo> *p_list) const override;

	Error load_source_code(const String &p_path);
	Error load_byte_code(const String &p_path);

	VXScript();
	~VXScript();
};

// The part of a script that belongs to one object. The counted `script` keeps the class data and
// functions alive while the instance exists; `owner` is a bare pointer, since the engine object is
// what owns its script instance.
class VXInstance : public ScriptInstance {
	friend class VXScript;
	friend class VXFunction;
	friend class VXFunctionState;
	friend void vx_function_instance_destroyed(VXInstance *p_instance);

	Object *owner = nullptr;
	Ref<VXScript> script;
	Vector<Variant> members;
	bool base_ref = false;

	void _list_properties(List<PropertyInfo> *p_properties) const;

public:
	_FORCE_INLINE_ Object *get_owner() { return owner; }
	// Returned by reference so that writes land in this instance. Vector is copy-on-write: writing
	// to a copy would leave the instance's values unchanged.
	Vector<Variant> &get_members() { return members; }

	virtual bool set(const StringName &p_name, const Variant &p_value) override;
	virtual bool get(const StringName &p_name, Variant &r_ret) const override;
	virtual void get_property_list(List<PropertyInfo> *p_properties) const override;
	virtual Variant::Type get_property_type(const StringName &p_name, bool *r_is_valid = nullptr) const override;
	virtual void get_method_list(List<MethodInfo> *p_list) const override;
	virtual bool has_method(const StringName &p_method) const override;
	virtual Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override;
	// The multilevel calls may run one function per class of the chain, so there is no single
	// result: they return nothing and have no error parameter. Use `call` where the outcome
	// matters.
	virtual void call_multilevel(const StringName &p_method, const Variant **p_args, int p_argcount) override;
	virtual void call_multilevel_reversed(const StringName &p_method, const Variant **p_args, int p_argcount) override;
	virtual void notification(int p_notification) override;
	virtual Ref<Script> get_script() const override;
	virtual ScriptLanguage *get_language() override;
	virtual RPCMode get_rpc_mode(const StringName &p_method) const override;
	virtual RPCMode get_rset_mode(const StringName &p_variable) const override;

	VXInstance() {}
	~VXInstance();
};

class VXScriptLanguage : public ScriptLanguage {
	static VXScriptLanguage *singleton;

	// Maps a global's name to its index in `global_array`: a name mapped to 3 has its value at
	// `global_array[3]`. Indices already handed out must stay put, so entries can't be removed
	// from the middle or reordered.
	Map<StringName, int> globals;
	Vector<Variant> global_array;
	int max_call_stack = 1024;

	// -1 is no line number and stands for having no parse error to show.
	int _debug_parse_err_line = -1;
	String _debug_parse_err_file;
	String _debug_error;

	// One running call as the debugger sees it. `ip` and `line` point at the call's own variables,
	// so the current position can be read without the call reporting each step; they are valid
	// only until that call returns.
	struct CallLevel {
		VXFunction *function = nullptr;
		VXInstance *instance = nullptr;
		Variant *stack = nullptr;
		int *ip = nullptr;
		int *line = nullptr;
		uint64_t prof_start = 0; // 0: entered while not profiling
		// Subtracted from a call's total to get its self time: a call that took 100 units, 30 of
		// them in functions it called, has 70 of its own.
		uint64_t prof_child = 0; // time spent in the calls it made
	};

	struct ProfileData {
		uint64_t call_count = 0, total_time = 0, self_time = 0;
		// These count a single frame, unlike the running totals above, so they have to go back to
		// 0 at each frame boundary.
		uint64_t frame_call_count = 0, frame_total_time = 0, frame_self_time = 0;
	};
	bool profiling = false;
	Map<StringName, ProfileData> profile_data;
	Vector<ScriptLanguage::ProfilingInfo> last_frame_profile; // the frame before this one
	// Null, with a capacity of 0, until it is allocated; `_debug_call_stack_pos` must stay within
	// `_debug_max_call_stack`.
	CallLevel *_call_stack = nullptr;
	int _debug_call_stack_pos = 0;
	int _debug_max_call_stack = 0;

	void _add_global(const StringName &p_name, const Variant &p_value);

public:
	// Names built once and kept, since making a StringName from text means a lookup in the
	// engine's name table, too costly to repeat for each call.
	struct Names {
		StringName _init;
		StringName _notification;
		StringName _set;
		StringName _get;
		StringName _get_property_list;
		StringName _script_source;
		StringName _ready;
		StringName _process;
		StringName _fixed_process;
	};
	Names strings;

	_FORCE_INLINE_ static VXScriptLanguage *get_singleton() { return singleton; }
	_FORCE_INLINE_ int get_global_array_size() const { return global_array.size(); }
	// A pointer into the vector's storage. Adding a global may move that storage, so fetch the
	// pointer again afterwards.
	_FORCE_INLINE_ const Variant *get_global_array() const { return global_array.ptr(); }
	const Map<StringName, int> &get_global_map() const { return globals; }
	int get_max_call_stack() const { return max_call_stack; }

	// Debugger call stack (only while a script debugger exists).
	void enter_function(VXFunction *p_function, VXInstance *p_instance, Variant *p_stack, int *p_ip, int *p_line);
	// Each `enter_function` needs one matching exit on every way out of the call, errors included.
	// A level left behind would point at a stack that is gone, and would shift the levels above
	// it.
	void exit_function();
	bool debug_break(const String &p_error, bool p_allow_continue = true);
	bool debug_break_parse(const String &p_file, int p_line, const String &p_error);

	virtual String get_name() const override { return "VXScript"; }
	virtual void init() override;
	virtual String get_type() const override { return "VXScript"; }
	virtual String get_extension() const override { return "vx"; }
	virtual Error execute_file(const String &p_path) override { return OK; }
	virtual void finish() override;
	virtual void get_reserved_words(List<String> *p_words) const override;
	virtual void get_comment_delimiters(List<String> *p_delimiters) const override;
	virtual void get_string_delimiters(List<String> *p_delimiters) const override;
	virtual String get_template(const String &p_class_name, const String &p_base_class_name) const override;
	// Errors come back through the reference parameters, while `r_functions` may be null and has
	// to be tested before names are added.
	virtual bool validate(const String &p_script, int &r_line_error, int &r_col_error, String &r_test_error, const String &p_path = "", List<String> *r_functions = nullptr) const override;
	virtual Script *create_script() const override;
	virtual bool has_named_classes() const override { return false; }
	virtual int find_function(const String &p_function, const String &p_code) const override { return -1; }
	virtual String make_function(const String &p_class, const String &p_name, const DVector<String> &p_args) const override;
	virtual void auto_indent_code(String &p_code, int p_from_line, int p_to_line) const override {}
	virtual void add_global_constant(const StringName &p_variable, const Variant &p_value) override;
	virtual String debug_get_error() const override { return _debug_error; }
	virtual int debug_get_stack_level_count() const override;
	virtual int debug_get_stack_level_line(int p_level) const override;
	virtual String debug_get_stack_level_function(int p_level) const override;
	virtual String debug_get_stack_level_source(int p_level) const override;
	virtual void debug_get_stack_level_locals(int p_level, List<String> *p_locals, List<Variant> *p_values, int p_max_subitems = -1, int p_max_depth = -1) override;
	virtual void debug_get_stack_level_members(int p_level, List<String> *p_members, List<Variant> *p_values, int p_max_subitems = -1, int p_max_depth = -1) override;
	virtual void debug_get_globals(List<String> *p_globals, List<Variant> *p_values, int p_max_subitems = -1, int p_max_depth = -1) override;
	virtual String debug_parse_stack_level_expression(int p_level, const String &p_expression, int p_max_subitems = -1, int p_max_depth = -1) override;
	virtual Vector<StackInfo> debug_get_current_stack_info() override;
	virtual void reload_all_scripts() override {}
	virtual void reload_tool_script(const Ref<Script> &p_script, bool p_soft_reload) override {}
	virtual void get_recognized_extensions(List<String> *p_extensions) const override;
	virtual void get_public_functions(List<MethodInfo> *p_functions) const override;
	virtual void get_public_constants(List<Pair<String, Variant>> *p_constants) const override;
	virtual void profiling_start() override;
	virtual void profiling_stop() override;
	// The caller owns the array, and no more than `p_info_max` entries may be written to it,
	// however many functions were profiled.
	virtual int profiling_get_total_data(ProfilingInfo *p_info_arr, int p_info_max) override;
	virtual int profiling_get_frame_data(ProfilingInfo *p_info_arr, int p_info_max) override;
	virtual void frame() override;

	VXScriptLanguage();
	~VXScriptLanguage();
};

class ResourceFormatLoaderVXScript : public ResourceFormatLoader {
public:
	// `r_error` is optional, so test it for null before writing the outcome.
	virtual Ref<Resource> load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
	virtual void get_recognized_extensions(List<String> *p_extensions) const override;
	virtual bool handles_type(const String &p_type) const override;
	virtual String get_resource_type(const String &p_path) const override;
};

class ResourceFormatSaverVXScript : public ResourceFormatSaver {
public:
	// Receives a plain Resource; `recognize` is what tells the engine beforehand whether this
	// saver handles it.
	virtual Error save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags = 0) override;
	virtual void get_recognized_extensions(const Ref<Resource> &p_resource, List<String> *p_extensions) const override;
	virtual bool recognize(const Ref<Resource> &p_resource) const override;
};

// Registration of the language, its classes and its file formats.
void register_vxscript_types();
// The engine holds bare pointers to a registered language, so it has to be unregistered before it
// is deleted.
void unregister_vxscript_types();

#endif
