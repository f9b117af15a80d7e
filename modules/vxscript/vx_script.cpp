/*
 * Makes scripts usable as engine resources. Text or bytecode goes through VXParser and then
 * VXCompiler, which fills a VXScript with functions, constants and member indices; a VXInstance
 * then ties that script to an object and holds its member values. Name lookups mostly start at the
 * most derived script and follow _base to the root. The language singleton owns the global table
 * the parser reads, the debug call stack and the profile data. Registration has to create the
 * language before scripts load, since scripts and instances reach its names through the singleton.
 */
#include "modules/vxscript/vx_script.h"

#include "core/global_constants.h"
#include "core/globals.h"
#include "core/io/file_access_encrypted.h"
#include "core/object_type_db.h"
#include "core/os/file_access.h"
#include "core/os/os.h"
#include "core/os/thread.h"
#include "modules/vxscript/vx_compiler.h"
#include "modules/vxscript/vx_functions.h"
#include "modules/vxscript/vx_parser.h"
#include "modules/vxscript/vx_tokenizer.h"

// Called at the start of ~VXInstance, while the instance still has its script and owner.
void vx_function_instance_destroyed(VXInstance *p_instance);

// Gives error reports a file name even when the script has no path: "" becomes "built-in", any
// other path is passed through.
static String _script_file(const String &p_path) {
	return p_path == "" ? String("built-in") : p_path;
}

// ---------------------------------------------------------------------------
// VXNativeClass

VXNativeClass::VXNativeClass(const StringName &p_name) {
	name = p_name;
}

// Only integer constants of the native class resolve here. For any other name r_ret is left
// untouched and false is returned.
bool VXNativeClass::_get(const StringName &p_name, Variant &r_ret) const {
	bool ok = false;
	int v = ObjectTypeDB::get_integer_constant(name, p_name, &ok);
	if (ok) {
		r_ret = v;
		return true;
	}
	return false;
}

// The result can be null, so both callers, _new here and VXScript::_new, check it before use.
Object *VXNativeClass::instance() {
	return ObjectTypeDB::instance(name);
}

Variant VXNativeClass::_new() {
	Object *o = instance();
	ERR_FAIL_COND_V(!o, Variant());
	Reference *ref = Object::cast_to<Reference>(o);
	// A counted object is returned through a Ref so that the Variant holds a count on it. Any
	// other object goes out as a bare pointer, and the receiver has to free it.
	if (ref)
		return Ref<Reference>(ref);
	return o;
}

void VXNativeClass::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("new"), &VXNativeClass::_new);
}

// ---------------------------------------------------------------------------
// VXScript

VXScript::VXScript() {
	// what code in this class reads as its class; not a counted reference,
	// which would keep the script alive forever
	self_variant = Variant(static_cast<Object *>(this));
}

// Subclasses are counted and may outlive this script through other references, so their _owner
// links are cut here; otherwise they would point at a destroyed script.
VXScript::~VXScript() {
	_clear_functions();
	for (Map<StringName, Ref<VXScript>>::Element *E = subclasses.front(); E; E = E->next())
		E->get()->_owner = nullptr;
}

// One counter for all scripts rather than one per script: a slot caches a result for a whole
// chain, so a change to a base's functions must also be noticed by the scripts derived from it.
uint32_t VXScript::functions_epoch = 1;

// Counts how many levels of the chain define p_name and keeps the most derived of those functions.
// If a script and its root define _process but the script between them does not, the count is 2
// and first is the script's own function. With no definition the result is a null pointer and 0,
// which is cached as well.
VXScript::ChainFunctions VXScript::_find_chain_functions(FrameCallback p_callback, const StringName &p_name) const {
	// the epoch read first: a change while the chain is walked leaves the
	// slot stale, to be filled again by the next call
	uint32_t epoch = __atomic_load_n(&functions_epoch, __ATOMIC_ACQUIRE);
	ChainFunctions found = { nullptr, 0 };
	for (const VXScript *s = this; s; s = s->_base) {
		VXFunction *const *f = s->member_functions.getptr(p_name);
		if (!f)
			continue;
		// The walk starts at this script, so the first hit is the most derived one and later hits
		// only raise the count.
		if (!found.count)
			found.first = *f;
		found.count++;
	}
	ChainSlot &slot = frame_callbacks[p_callback];
	__atomic_store_n(&slot.first, found.first, __ATOMIC_RELAXED);
	__atomic_store_n(&slot.count, found.count, __ATOMIC_RELAXED);
	// Stored last and with release order, so a thread that reads this epoch with an acquire load
	// also sees the first and count written above it.
	__atomic_store_n(&slot.epoch, epoch, __ATOMIC_RELEASE);
	return found;
}

// Deletes the functions this script owns. The change is announced before anything is freed,
// because cached slots of this script and of derived ones may hold these pointers.
void VXScript::_clear_functions() {
	_functions_changed();
	for (Map<StringName, VXFunction *>::Element *E = member_functions.front(); E; E = E->next())
		memdelete(E->get());
	member_functions.clear();
	// member_defaults is deleted separately, as the loop over member_functions does not reach it.
	if (member_defaults) {
		memdelete(member_defaults);
		member_defaults = nullptr;
	}
	// These two pointers are only reset, not deleted, unlike member_defaults. Leaving them set
	// would let _attach_instance call a stale initializer.
	initializer = nullptr;
	implicit_ready = nullptr;
}

// Carries the path down through nested subclasses by recursion, which ends at a class with no
// subclasses of its own.
void VXScript::_set_subclass_path(const String &p_path) {
	for (Map<StringName, Ref<VXScript>>::Element *E = subclasses.front(); E; E = E->next()) {
		E->get()->path = p_path;
		E->get()->_set_subclass_path(p_path);
	}
}

// The most derived definition wins, so an override hides the base's function. Returns null when no
// level defines the name.
VXFunction *VXScript::find_function(const StringName &p_name) const {
	for (const VXScript *s = this; s; s = s->_base) {
		VXFunction *const *f = s->member_functions.getptr(p_name);
		if (f)
			return *f;
	}
	return nullptr;
}

// Also true for a non-tool script while scripting is disabled, compiled or not; in that same case
// instance_create returns null without making an instance. With scripting enabled, or for a tool
// script, only valid decides.
bool VXScript::can_instance() const {
	return valid || (!tool && !ScriptServer::is_scripting_enabled());
}

Ref<Script> VXScript::get_base_script() const {
	return base;
}

// The script's own native base comes first, then the answer of its base script, found recursively.
// A chain that ends without a native base gives an empty name.
StringName VXScript::get_instance_base_type() const {
	if (native.is_valid())
		return native->get_name();
	if (base.is_valid())
		return base->get_instance_base_type();
	return StringName();
}

// Shared by instance_create and _new. It builds the instance, hooks it to the owner and runs the
// initializer with the given arguments. Returns null if the initializer reports an error, with the
// owner detached again but not freed; that is left to the caller.
VXInstance *VXScript::_attach_instance(const Variant **p_args, int p_argcount, Object *p_owner, bool p_is_ref, Variant::CallError &r_error) {
	VXInstance *instance = memnew(VXInstance);
	instance->base_ref = p_is_ref;
	// One slot for each entry of member_indices, nil until the initializer runs. It must be sized
	// first, because the initializer works on this instance.
	instance->members.resize(member_indices.size());
	instance->script = Ref<VXScript>(this);
	instance->owner = p_owner;
	p_owner->set_script_instance(instance);
	// The set holds owner objects, not instances; reload gets back to the instance through the
	// owner's script instance.
	instances.insert(p_owner);

	// Set before the call because initializer may be null, and then nothing else would write the
	// result.
	r_error.error = Variant::CallError::CALL_OK;
	if (initializer)
		initializer->call(instance, p_args, p_argcount, r_error);
	if (r_error.error != Variant::CallError::CALL_OK) {
		// With its script reference cleared, ~VXInstance skips its own erase, so the owner is
		// taken out of the set here, before the instance is deleted.
		instance->script = Ref<VXScript>();
		instances.erase(p_owner);
		p_owner->set_script_instance(nullptr); // deletes the instance
		ERR_FAIL_COND_V(r_error.error != Variant::CallError::CALL_OK, nullptr);
	}
	return instance;
}

// Attaches the script to an object that already exists, with no constructor arguments. Returns
// null when a non-tool script meets disabled scripting, when the object's type does not fit, or
// when the initializer fails.
ScriptInstance *VXScript::instance_create(Object *p_this) {
	if (!tool && !ScriptServer::is_scripting_enabled())
		return nullptr;
	// The native base is read from the root of the chain, since the scripts above it extend other
	// scripts.
	VXScript *top = this;
	while (top->_base)
		top = top->_base;
	if (top->native.is_valid()) {
		// The object's type must be the root's native type or derive from it; otherwise the
		// script's code would run on an object lacking what it inherits.
		if (!ObjectTypeDB::is_type(p_this->get_type_name(), top->native->get_name())) {
			if (ScriptDebugger::get_singleton()) {
				VXScriptLanguage::get_singleton()->debug_break_parse(get_path(), 0, "Script inherits from native type '" + String(top->native->get_name()) + "', so it can't be instanced in object of type: '" + p_this->get_type() + "'");
			}
			ERR_FAIL_V(nullptr);
		}
	}
	// The caller has no error parameter to fill, so failure shows only as the null result.
	Variant::CallError unchecked_error;
	return _attach_instance(nullptr, 0, p_this, Object::cast_to<Reference>(p_this) != nullptr, unchecked_error);
}

// Creates the owner object and attaches the script to it. An uncompiled script or a native base
// that can't be instanced is reported as CALL_INVALID_METHOD; an error from the initializer stays
// in r_error, and the result is nil.
Variant VXScript::_new(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	if (!valid) {
		r_error.error = Variant::CallError::CALL_INVALID_METHOD;
		return Variant();
	}
	r_error.error = Variant::CallError::CALL_OK;
	VXScript *top = this;
	while (top->_base)
		top = top->_base;
	Object *owner = nullptr;
	if (top->native.is_valid()) {
		owner = top->native->instance();
		if (!owner) {
			// an abstract or unknown native base: nothing to attach to
			r_error.error = Variant::CallError::CALL_INVALID_METHOD;
			ERR_EXPLAIN(("Can't instance the native base '" + String(top->native->get_name()) + "' of this script.").utf8().get_data());
			ERR_FAIL_V(Variant());
		}
	} else {
		// A chain with no native base gets a plain Reference as its owner, so such objects are
		// counted.
		owner = memnew(Reference);
	}
	Reference *r = Object::cast_to<Reference>(owner);
	// The count is taken before the initializer runs. Without it, script code that takes and drops
	// a reference to self during construction would bring the count to zero and free the object.
	Ref<Reference> ref;
	if (r)
		ref = Ref<Reference>(r);
	VXInstance *inst = _attach_instance(p_args, p_argcount, owner, r != nullptr, r_error);
	if (!inst) {
		// An uncounted owner has to be deleted by hand here, while a counted one goes when ref
		// leaves scope.
		if (!r)
			memdelete(owner);
		return Variant();
	}
	// Returned through ref so that the Variant takes over a count before the local one is dropped.
	if (r)
		return ref;
	return owner;
}

bool VXScript::instance_has(const Object *p_this) const {
	return instances.has(const_cast<Object *>(p_this));
}

bool VXScript::has_source_code() const {
	return source != "";
}

String VXScript::get_source_code() const {
	return source;
}

// Only stores the text. The compiled functions stay as they were until reload is called.
void VXScript::set_source_code(const String &p_code) {
	if (source == p_code)
		return;
	source = p_code;
}

// Compiles parsed code into this script. A failure is printed and becomes ERR_COMPILATION_FAILED
// when scripting is enabled or the script is a tool; otherwise the compiler's own error is
// returned without a message. p_function is just the name shown in the printed report.
Error VXScript::_compile(const VXParser &p_parser, bool p_keep_state, const char *p_function) {
	VXCompiler compiler;
	Error err = compiler.compile(&p_parser, this, p_keep_state);
	// Announced before the error check, so cached slots are refreshed after a failed compile too.
	_functions_changed();
	if (err) {
		valid = false;
		if (ScriptServer::is_scripting_enabled() || p_parser.is_tool_script()) {
			if (ScriptDebugger::get_singleton())
				VXScriptLanguage::get_singleton()->debug_break_parse(get_path(), compiler.get_error_line(), "Parser Error: " + compiler.get_error());
			_err_print_error(p_function, _script_file(get_script_path()).utf8().get_data(), compiler.get_error_line(), ("Compile Error: " + compiler.get_error()).utf8().get_data(), ERR_HANDLER_SCRIPT);
			ERR_FAIL_V(ERR_COMPILATION_FAILED);
		}
		return err;
	}
	valid = true;
	// Done after compiling, so that the path reaches the subclasses the compile left in the map.
	_set_subclass_path(path);
	return OK;
}

// Gives live instances the new member layout, matching values by name rather than by index. With
// old members a=5 and b=7, and a new class holding b at index 0 and c at index 1 with initial
// value 3, the result is [7, 3]: b keeps its value, c gets its default and a is dropped.
void VXScript::_remap_instances(const Map<Object *, Map<StringName, Variant>> &p_saved) {
	for (const Map<Object *, Map<StringName, Variant>>::Element *E = p_saved.front(); E; E = E->next()) {
		Object *owner = E->key();
		// An owner that has no script instance any more is passed over.
		VXInstance *inst = static_cast<VXInstance *>(owner->get_script_instance());
		if (!inst)
			continue;
		Vector<Variant> fresh;
		fresh.resize(member_indices.size());
		if (member_defaults) {
			// the initial values of the members the old class did not have
			VXInstance scratch;
			// member_defaults runs on a temporary instance bound to the real owner, so initial
			// values that depend on the object can be computed without touching the live members.
			scratch.owner = owner;
			scratch.script = Ref<VXScript>(this);
			scratch.members = fresh;
			scratch.base_ref = inst->base_ref;
			Variant::CallError ce;
			member_defaults->call(&scratch, nullptr, 0, ce);
			fresh = scratch.members;
			// Both links are cut before scratch is destroyed. Otherwise ~VXInstance would take the
			// real owner out of the instances set although its live instance remains.
			scratch.script = Ref<VXScript>();
			scratch.owner = nullptr;
		}
		// Saved values go over the defaults, so they win wherever a name exists in both versions.
		for (Map<StringName, MemberInfo>::Element *M = member_indices.front(); M; M = M->next()) {
			const Variant *old = E->get().getptr(M->key());
			if (old)
				fresh.set(M->get().index, *old);
		}
		inst->members = fresh;
	}
}

// Rebuilds the script from its source text. The order is fixed: save the members by name, parse,
// compile, then map the saved values onto the new layout. Without p_keep_state there is no such
// mapping, so a script with live instances is refused.
Error VXScript::reload(bool p_keep_state) {
	ERR_FAIL_COND_V(!p_keep_state && instances.size(), ERR_ALREADY_IN_USE);
	// Compiling replaces the functions held here, which must not happen beneath a call that is
	// still executing one of them.
	if (running) {
		ERR_EXPLAIN("Can't reload a script while one of its functions is running.");
		ERR_FAIL_V(ERR_BUSY);
	}

	// The folder handed to the parser comes from path, or from the resource path when path is
	// empty. It stays empty if neither is set.
	String basedir = path;
	if (basedir == "")
		basedir = get_path();
	if (basedir != "")
		basedir = basedir.get_base_dir();

	// member values of live instances, by name
	Map<Object *, Map<StringName, Variant>> saved;
	// Must run before the compile, because member_indices still describes the old layout here and
	// that is what gives the old slots their names.
	if (p_keep_state) {
		for (Set<Object *>::Element *E = instances.front(); E; E = E->next()) {
			VXInstance *inst = static_cast<VXInstance *>(E->get()->get_script_instance());
			// Owners whose script instance is gone or belongs to another script are left out, as
			// their slots don't follow this layout.
			if (!inst || inst->script.ptr() != this)
				continue;
			Map<StringName, Variant> &values = saved[E->get()];
			for (Map<StringName, MemberInfo>::Element *M = member_indices.front(); M; M = M->next()) {
				// An instance may hold fewer slots than the table lists, so the index is checked
				// before it is read.
				if (M->get().index < inst->members.size())
					values[M->key()] = inst->members[M->get().index];
			}
		}
	}

	// The script counts as invalid from here until _compile succeeds, so a parse or compile error
	// leaves it unable to make objects through _new.
	valid = false;
	generation++;
	VXParser parser;
	Error err = parser.parse(source, basedir, false, path);
	if (err) {
		if (ScriptDebugger::get_singleton())
			VXScriptLanguage::get_singleton()->debug_break_parse(get_path(), parser.get_error_line(), "Parser Error: " + parser.get_error());
		// Parse errors are printed whether or not scripting is enabled, unlike compile errors in
		// _compile.
		_err_print_error("VXScript::reload", _script_file(get_script_path()).utf8().get_data(), parser.get_error_line(), ("Parse Error: " + parser.get_error()).utf8().get_data(), ERR_HANDLER_SCRIPT);
		ERR_FAIL_V(ERR_PARSE_ERROR);
	}
	err = _compile(parser, p_keep_state, "VXScript::reload");
	if (err)
		return err;
	if (p_keep_state)
		_remap_instances(saved);
	return OK;
}

// Looks at this level alone; VXInstance::has_method is the one that searches the bases.
bool VXScript::has_method(const StringName &p_method) const {
	return member_functions.has(p_method);
}

// Only the number of arguments is known: a function with two parameters gives two untyped, unnamed
// entries. A name this level doesn't define, an inherited one included, gives an empty MethodInfo.
MethodInfo VXScript::get_method_info(const StringName &p_method) const {
	VXFunction *const *f = member_functions.getptr(p_method);
	if (!f)
		return MethodInfo();
	MethodInfo mi;
	mi.name = p_method;
	for (int i = 0; i < (*f)->get_argument_count(); i++)
		mi.arguments.push_back(PropertyInfo(Variant::NIL, ""));
	mi.return_val.name = "Variant";
	return mi;
}

ScriptLanguage *VXScript::get_language() const {
	return VXScriptLanguage::get_singleton();
}

// A signal may be declared at any level, so the question passes up to the base scripts.
bool VXScript::has_script_signal(const StringName &p_signal) const {
	if (_signals.has(p_signal))
		return true;
	if (base.is_valid())
		return base->has_script_signal(p_signal);
	return false;
}

// This script's signals come first and those of its bases follow. The entries are appended, so
// what r_signals already holds is kept.
void VXScript::get_script_signal_list(List<MethodInfo> *r_signals) const {
	for (const Map<StringName, Vector<StringName>>::Element *E = _signals.front(); E; E = E->next()) {
		MethodInfo mi;
		mi.name = E->key();
		for (int i = 0; i < E->get().size(); i++)
			mi.arguments.push_back(PropertyInfo(Variant::NIL, E->get()[i]));
		r_signals->push_back(mi);
	}
	if (base.is_valid())
		base->get_script_signal_list(r_signals);
}

// Lists this level only. VXInstance::get_method_list calls it once per level to cover the whole
// chain.
void VXScript::get_script_method_list(List<MethodInfo> *p_list) const {
	for (const Map<StringName, VXFunction *>::Element *E = member_functions.front(); E; E = E->next())
		p_list->push_back(get_method_info(E->key()));
}

// For each level from the most derived to the root: its _get_property_list
// entries (with an instance) into a working list, its own members, ordered
// by index, in front of them. The result lists the root's members first.
void VXScript::_list_properties(VXInstance *p_instance, List<PropertyInfo> *p_properties) const {
	VXScriptLanguage *lang = VXScriptLanguage::get_singleton();
	// Example: a root with members a and b at indices 0 and 1, and a derived script adding c at 2.
	// The derived level puts in c, then the root puts a and b in front, which gives a, b, c.
	List<PropertyInfo> props;
	for (const VXScript *sptr = this; sptr; sptr = sptr->_base) {
		// Without an instance there is nothing to run _get_property_list on, so just the declared
		// members are listed. The map of this level is read directly, since find_function would
		// return the same override again at level after level.
		VXFunction *const *E = p_instance ? sptr->member_functions.getptr(lang->strings._get_property_list) : nullptr;
		if (E) {
			Variant::CallError err;
			Variant ret = (*E)->call(p_instance, nullptr, 0, err);
			if (err.error == Variant::CallError::CALL_OK) {
				if (ret.get_type() != Variant::ARRAY) {
					// this level's answer is unusable; the other levels still count
					ERR_PRINT("Method/Function Failed.");
				} else {
					Array arr = ret;
					for (int i = 0; i < arr.size(); i++) {
						Dictionary d = arr[i];
						// A faulty entry is reported and skipped alone; the rest of the array is
						// still used.
						ERR_CONTINUE(!d.has("name"));
						ERR_CONTINUE(!d.has("type"));
						PropertyInfo pinfo;
						int t = d["type"];
						// The number comes from script code, so its range is checked before it is
						// turned into the enum.
						ERR_CONTINUE(t < 0 || t >= Variant::VARIANT_MAX);
						pinfo.type = Variant::Type(t);
						pinfo.name = d["name"];
						ERR_CONTINUE(pinfo.name == "");
						// hint, hint_string and usage are optional; a missing one keeps the
						// default of PropertyInfo.
						if (d.has("hint"))
							pinfo.hint = PropertyHint(d["hint"].operator int());
						if (d.has("hint_string"))
							pinfo.hint_string = d["hint_string"];
						if (d.has("usage"))
							pinfo.usage = d["usage"].operator int();
						props.push_back(pinfo);
					}
				}
			}
		}
		// own members in index order, in front
		Map<int, PropertyInfo> msort;
		// member_info is keyed by name, so the entries are sorted by slot index through msort to
		// get the order of the slots.
		for (const Map<StringName, PropertyInfo>::Element *M = sptr->member_info.front(); M; M = M->next()) {
			const MemberInfo *mi = sptr->member_indices.getptr(M->key());
			ERR_CONTINUE(!mi);
			msort[mi->index] = M->get();
		}
		// Goes from the highest index down because push_front reverses the order: pushing 1 and
		// then 0 leaves 0, 1.
		for (Map<int, PropertyInfo>::Element *M = msort.back(); M; M = M->prev())
			props.push_front(M->get());
	}
	for (List<PropertyInfo>::Element *E = props.front(); E; E = E->next())
		p_properties->push_back(E->get());
}

void VXScript::get_script_property_list(List<PropertyInfo> *p_list) const {
	_list_properties(nullptr, p_list);
}

// A call on the class itself, so the function found runs with no instance. The most derived
// definition is taken, and a name that no level defines goes on to Script::call.
Variant VXScript::call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	for (VXScript *top = this; top; top = top->_base) {
		VXFunction **E = top->member_functions.getptr(p_method);
		if (E) {
			if (!(*E)->is_static())
				WARN_PRINT(("Can't call non-static function: '" + String(p_method) + "' in script.").utf8().get_data());
			return (*E)->call(nullptr, p_args, p_argcount, r_error);
		}
	}
	return Script::call(p_method, p_args, p_argcount, r_error);
}

// Constants of the whole chain are tried before subclasses, so a constant hides a subclass of the
// same name. Subclasses are looked up at this level alone.
bool VXScript::_get(const StringName &p_name, Variant &r_ret) const {
	for (const VXScript *top = this; top; top = top->_base) {
		const Variant *c = top->constants.getptr(p_name);
		if (c) {
			r_ret = *c;
			return true;
		}
	}
	const Ref<VXScript> *sub = subclasses.getptr(p_name);
	if (sub) {
		r_ret = *sub;
		return true;
	}
	if (p_name == VXScriptLanguage::get_singleton()->strings._script_source) {
		r_ret = get_source_code();
		return true;
	}
	return false;
}

// Assigning script/source stores the text and recompiles at once. The property counts as handled
// whatever reload returns.
bool VXScript::_set(const StringName &p_name, const Variant &p_value) {
	if (p_name == VXScriptLanguage::get_singleton()->strings._script_source) {
		set_source_code(p_value);
		reload();
		return true;
	}
	return false;
}

// The usage flag lets the source be stored with the resource without being shown in the inspector.
void VXScript::_get_property_list(List<PropertyInfo> *p_properties) const {
	p_properties->push_back(PropertyInfo(Variant::STRING, "script/source", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR));
}

// The bytes are the tokenized source text, not the compiled functions, so the script need not have
// compiled. load_byte_code takes this kind of data back through the parser.
DVector<uint8_t> VXScript::get_as_byte_code() const {
	Vector<uint8_t> v = VXTokenizerBuffer::parse_code_string(source);
	DVector<uint8_t> r;
	r.resize(v.size());
	for (int i = 0; i < v.size(); i++)
		r.set(i, v[i]);
	return r;
}

// Reads the file into source and path without compiling; the caller has to call reload. Both
// fields are set at the very end, so a failure leaves the old text and path in place.
Error VXScript::load_source_code(const String &p_path) {
	Error err;
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ, &err);
	if (err) {
		if (f)
			memdelete(f);
		ERR_FAIL_COND_V(err, err);
	}
	uint64_t len64 = f->get_len();
	// The limit is 1073741823 bytes, one short of 1 GiB. It keeps the length within int, also
	// after one byte is added for the terminator.
	if (len64 > 0x3FFFFFFF) {
		memdelete(f);
		ERR_EXPLAIN(("Script file too large: " + p_path).utf8().get_data());
		ERR_FAIL_V(ERR_OUT_OF_MEMORY);
	}
	int len = (int)len64;
	Vector<uint8_t> buffer;
	// One byte more than the file, for the zero written below; parse_utf8 gets no length and
	// relies on it to find the end.
	buffer.resize(len + 1);
	uint8_t *w = buffer.ptrw();
	int r = f->get_buffer(w, len);
	f->close();
	memdelete(f);
	// A short read counts as a failure, so a truncated script is not taken for a whole one.
	ERR_FAIL_COND_V(r != len, ERR_CANT_OPEN);
	w[len] = 0;
	String s;
	// parse_utf8 returns true on failure, so this branch is the error case.
	if (s.parse_utf8((const char *)w)) {
		ERR_EXPLAIN(("Script '" + p_path + "' contains invalid unicode (utf-8), so it was not loaded. Please ensure that scripts are saved in valid utf-8 unicode.").utf8().get_data());
		ERR_FAIL_V(ERR_INVALID_DATA);
	}
	source = s;
	path = p_path;
	return OK;
}

// Loads tokenized code, encrypted if the name ends in "vxe" and plain otherwise. The data still
// goes through the parser and the compiler, as source text does. It has no check for live
// instances of its own, unlike reload.
Error VXScript::load_byte_code(const String &p_path) {
	Vector<uint8_t> bytecode;
	if (p_path.ends_with("vxe")) {
		Error err = OK;
		FileAccess *fa = FileAccessEncrypted::open_script(p_path, &err);
		// A missing file without an error code would otherwise return OK as a failure result, so
		// it is given a code.
		if (!fa && err == OK)
			err = ERR_CANT_OPEN;
		if (!fa) {
			ERR_FAIL_COND_V(!fa, err);
		}
		uint64_t len = fa->get_len();
		if (len > 0x3FFFFFFF) {
			memdelete(fa);
			ERR_FAIL_V(ERR_OUT_OF_MEMORY);
		}
		bytecode.resize((int)len);
		int got = fa->get_buffer(bytecode.ptrw(), (int)len);
		Error ferr = fa->get_error();
		memdelete(fa);
		// Reaching the end of the file is normal after reading all of it, so ERR_FILE_EOF is not a
		// failure. The byte count decides whether the data is complete.
		if (got != (int)len || (ferr != OK && ferr != ERR_FILE_EOF)) {
			ERR_EXPLAIN(("Can't read encrypted script: " + p_path).utf8().get_data());
			// A real file error is passed on; a mere shortfall in bytes becomes ERR_FILE_CORRUPT.
			ERR_FAIL_V(ferr != OK && ferr != ERR_FILE_EOF ? ferr : ERR_FILE_CORRUPT);
		}
	} else {
		bytecode = FileAccess::get_file_as_array(p_path);
	}
	ERR_FAIL_COND_V(bytecode.size() == 0, ERR_PARSE_ERROR);
	path = p_path;

	String basedir = path;
	if (basedir == "")
		basedir = get_path();
	if (basedir != "")
		basedir = basedir.get_base_dir();

	// Stays false until both parsing and compiling have succeeded, as in reload.
	valid = false;
	generation++;
	VXParser parser;
	Error err = parser.parse_bytecode(bytecode, basedir, get_path());
	if (err) {
		_err_print_error("VXScript::load_byte_code", _script_file(get_script_path()).utf8().get_data(), parser.get_error_line(), ("Parse Error: " + parser.get_error()).utf8().get_data(), ERR_HANDLER_SCRIPT);
		ERR_FAIL_V(ERR_PARSE_ERROR);
	}
	VXCompiler compiler;
	err = compiler.compile(&parser, this);
	_functions_changed();
	if (err) {
		// Compile errors are printed here even while scripting is disabled, where _compile would
		// stay quiet for a non-tool script.
		_err_print_error("VXScript::load_byte_code", _script_file(get_script_path()).utf8().get_data(), compiler.get_error_line(), ("Compile Error: " + compiler.get_error()).utf8().get_data(), ERR_HANDLER_SCRIPT);
		ERR_FAIL_V(ERR_COMPILATION_FAILED);
	}
	valid = true;
	_set_subclass_path(path);
	return OK;
}

void VXScript::_bind_methods() {
	{
		MethodInfo mi;
		mi.name = "new";
		// Bound as a native method because _new takes an argument array and a count, so scripts
		// can pass any number of constructor arguments.
		ObjectTypeDB::bind_native_method(METHOD_FLAGS_DEFAULT, "new", &VXScript::_new, mi);
	}
	ObjectTypeDB::bind_method(_MD("get_as_byte_code"), &VXScript::get_as_byte_code);
}

// ---------------------------------------------------------------------------
// VXInstance

bool VXInstance::set(const StringName &p_name, const Variant &p_value) {
	// Members are found in the instance's own script without a walk along the chain. A known
	// member returns true and never reaches _set, even if its setter call fails.
	const VXScript::MemberInfo *mi = script->member_indices.getptr(p_name);
	if (mi) {
		if (mi->setter != StringName()) {
			const Variant *val = &p_value;
			Variant::CallError err;
			// The setter is called by name through call, so an override in a derived script is the
			// one that runs.
			call(mi->setter, &val, 1, err);
		} else if (mi->index < members.size()) {
			members.set(mi->index, p_value);
		}
		return true;
	}
	VXScriptLanguage *lang = VXScriptLanguage::get_singleton();
	// For names that are not members, _set is tried from the most derived level to the root until
	// one accepts the name.
	for (VXScript *sptr = script.ptr(); sptr; sptr = sptr->_base) {
		VXFunction **E = sptr->member_functions.getptr(lang->strings._set);
		if (E) {
			Variant name = p_name;
			const Variant *args[2] = { &name, &p_value };
			Variant::CallError err;
			Variant ret = (*E)->call(this, args, 2, err);
			// Only a boolean true means handled. Nil, or an integer 1, lets the search go on to
			// the next base.
			if (err.error == Variant::CallError::CALL_OK && ret.get_type() == Variant::BOOL && ret.operator bool())
				return true;
		}
	}
	return false;
}

bool VXInstance::get(const StringName &p_name, Variant &r_ret) const {
	// The order is member, then constants along the chain, then _get. A member whose getter fails
	// falls back to its stored value.
	const VXScript::MemberInfo *mi = script->member_indices.getptr(p_name);
	if (mi) {
		if (mi->getter != StringName()) {
			Variant::CallError err;
			// Reading may run script code, which needs a non-const instance, hence the cast.
			Variant v = const_cast<VXInstance *>(this)->call(mi->getter, nullptr, 0, err);
			if (err.error == Variant::CallError::CALL_OK) {
				r_ret = v;
				return true;
			}
		}
		if (mi->index < members.size()) {
			r_ret = members[mi->index];
			return true;
		}
	}
	for (const VXScript *sl = script.ptr(); sl; sl = sl->_base) {
		const Variant *c = sl->constants.getptr(p_name);
		if (c) {
			r_ret = *c;
			return true;
		}
	}
	VXScriptLanguage *lang = VXScriptLanguage::get_singleton();
	for (const VXScript *sptr = script.ptr(); sptr; sptr = sptr->_base) {
		VXFunction *const *E = sptr->member_functions.getptr(lang->strings._get);
		if (E) {
			Variant name = p_name;
			const Variant *args[1] = { &name };
			Variant::CallError err;
			Variant ret = (*E)->call(const_cast<VXInstance *>(this), args, 1, err);
			// A nil result from _get means the name is unknown at that level, so _get can't report
			// a property whose value is nil.
			if (err.error == Variant::CallError::CALL_OK && ret.get_type() != Variant::NIL) {
				r_ret = ret;
				return true;
			}
		}
	}
	return false;
}

// Gives the type recorded for the member in the script, not the type of its current value.
// r_is_valid tells an unknown name from a member recorded as NIL, since both return NIL.
Variant::Type VXInstance::get_property_type(const StringName &p_name, bool *r_is_valid) const {
	for (const VXScript *sptr = script.ptr(); sptr; sptr = sptr->_base) {
		const PropertyInfo *pi = sptr->member_info.getptr(p_name);
		if (pi) {
			if (r_is_valid)
				*r_is_valid = true;
			return pi->type;
		}
	}
	if (r_is_valid)
		*r_is_valid = false;
	return Variant::NIL;
}

// Passes the instance along so that _get_property_list can run at the levels that define it.
void VXInstance::get_property_list(List<PropertyInfo> *p_properties) const {
	script->_list_properties(const_cast<VXInstance *>(this), p_properties);
}

void VXInstance::get_method_list(List<MethodInfo> *p_list) const {
	// A method overridden along the chain is listed once for each level that defines it.
	for (const VXScript *sptr = script.ptr(); sptr; sptr = sptr->_base)
		sptr->get_script_method_list(p_list);
}

bool VXInstance::has_method(const StringName &p_method) const {
	return script->find_function(p_method) != nullptr;
}

// Runs just the most derived definition; call_multilevel is the one that runs the bases' versions
// too. A missing method gives nil and CALL_INVALID_METHOD.
Variant VXInstance::call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	for (VXScript *sptr = script.ptr(); sptr; sptr = sptr->_base) {
		VXFunction **E = sptr->member_functions.getptr(p_method);
		if (E)
			return (*E)->call(this, p_args, p_argcount, r_error);
	}
	r_error.error = Variant::CallError::CALL_INVALID_METHOD;
	return Variant();
}

// Runs p_method at each level that defines it, most derived first. Results and errors of the calls
// are dropped.
void VXInstance::call_multilevel(const StringName &p_method, const Variant **p_args, int p_argcount) {
	VXScript *sptr = script.ptr();
	if (!sptr)
		return;
	// The frame callbacks are found through the script's slots, anything
	// else through the chain's function maps.
	const VXScriptLanguage::Names &names = VXScriptLanguage::get_singleton()->strings;
	// Set when exactly one function is known to need running; it stays null when a chain has to be
	// walked.
	VXFunction *single = nullptr;
	if (p_method == names._process || p_method == names._fixed_process) {
		VXScript::ChainFunctions chain = sptr->get_chain_functions(p_method == names._process ? VXScript::FRAME_PROCESS : VXScript::FRAME_FIXED_PROCESS, p_method);
		if (!chain.count)
			return;
		if (chain.count == 1)
			single = chain.first;
	} else if (!sptr->_base) {
		// A script with no base is the whole chain, so one map lookup settles it.
		VXFunction **E = sptr->member_functions.getptr(p_method);
		if (!E)
			return;
		single = *E;
	}
	// A single function needs no counted hold around its call: an instance
	// destroyed while its call runs hands its script to that call
	// (vx_function.cpp), and nothing here reads the script afterwards. A
	// chain of them is held, as the loop goes on to the bases.
	if (single) {
		Variant::CallError err;
		single->call(this, p_args, p_argcount, err);
		return;
	}
	Ref<VXScript> keep = script;
	for (; sptr; sptr = sptr->_base) {
		VXFunction **E = sptr->member_functions.getptr(p_method);
		if (E) {
			Variant::CallError err;
			(*E)->call(this, p_args, p_argcount, err);
		}
	}
}

// Root first, so base code runs before the code derived from it. The chain can be followed only
// upwards, so it is collected and then walked backwards: collected as derived, middle, root, and
// run as root, middle, derived.
static void _call_multilevel_reversed(VXInstance *p_instance, VXScript *p_script, const StringName &p_method, const Variant **p_args, int p_argcount) {
	Vector<VXScript *> chain;
	for (VXScript *s = p_script; s; s = s->get_base().ptr())
		chain.push_back(s);
	for (int i = chain.size() - 1; i >= 0; i--) {
		VXFunction *const *E = chain[i]->get_member_functions().getptr(p_method);
		if (E) {
			Variant::CallError err;
			(*E)->call(p_instance, p_args, p_argcount, err);
		}
	}
}

void VXInstance::call_multilevel_reversed(const StringName &p_method, const Variant **p_args, int p_argcount) {
	// The chain holds plain pointers, so this reference keeps the scripts alive if a call destroys
	// the instance.
	Ref<VXScript> keep = script;
	_call_multilevel_reversed(this, script.ptr(), p_method, p_args, p_argcount);
}

// Sends the number to each _notification in the chain, most derived first. The cached slot makes
// the common case of no handler cheap, as no Variant is built and no reference is taken.
void VXInstance::notification(int p_notification) {
	VXScript *first = script.ptr();
	if (!first)
		return;
	const StringName &name = VXScriptLanguage::get_singleton()->strings._notification;
	VXScript::ChainFunctions chain = first->get_chain_functions(VXScript::FRAME_NOTIFICATION, name);
	if (!chain.count)
		return; // no _notification in the chain: nothing to hold or run
	Variant value = p_notification;
	const Variant *args[1] = { &value };
	Variant::CallError err;
	if (chain.count == 1) {
		// one function: nothing read after its call (see call_multilevel)
		chain.first->call(this, args, 1, err);
		return;
	}
	Ref<VXScript> keep = script;
	for (VXScript *sptr = first; sptr; sptr = sptr->_base) {
		VXFunction **E = sptr->member_functions.getptr(name);
		if (E)
			(*E)->call(this, args, 1, err); // a _notification without the one argument does not run
	}
}

Ref<Script> VXInstance::get_script() const {
	return script;
}

ScriptLanguage *VXInstance::get_language() {
	return VXScriptLanguage::get_singleton();
}

// A level that defines the method with its mode disabled doesn't end the search, so an override
// with no mode of its own takes the one set in a base.
ScriptInstance::RPCMode VXInstance::get_rpc_mode(const StringName &p_method) const {
	for (const VXScript *cscript = script.ptr(); cscript; cscript = cscript->_base) {
		VXFunction *const *E = cscript->member_functions.getptr(p_method);
		if (E && (*E)->get_rpc_mode() != RPC_MODE_DISABLED)
			return RPCMode((*E)->get_rpc_mode());
	}
	return RPC_MODE_DISABLED;
}

// Works like get_rpc_mode, for member variables: a mode of zero passes the question to the base
// script.
ScriptInstance::RPCMode VXInstance::get_rset_mode(const StringName &p_variable) const {
	for (const VXScript *cscript = script.ptr(); cscript; cscript = cscript->_base) {
		const VXScript::MemberInfo *E = cscript->member_indices.getptr(p_variable);
		if (E && E->rpc_mode)
			return RPCMode(E->rpc_mode);
	}
	return RPC_MODE_DISABLED;
}

VXInstance::~VXInstance() {
	// Runs before the owner is removed from the script's set, while all links of the instance
	// still hold.
	vx_function_instance_destroyed(this);
	// Either link may be empty, after a failed _attach_instance or for the scratch instance in
	// _remap_instances. The owner must then not be erased from here.
	if (script.is_valid() && owner)
		script->instances.erase(owner);
}

// ---------------------------------------------------------------------------
// VXScriptLanguage

VXScriptLanguage *VXScriptLanguage::singleton = nullptr;

// The parser's way into the global table: name to index, index to value. init installs it and
// finish removes it. When false is returned, r_value is left unchanged.
static bool _global_constant_lookup(const StringName &p_name, Variant &r_value) {
	VXScriptLanguage *lang = VXScriptLanguage::get_singleton();
	if (!lang)
		return false;
	const int *idx = lang->get_global_map().getptr(p_name);
	if (!idx)
		return false;
	r_value = lang->get_global_array()[*idx];
	return true;
}

VXScriptLanguage::VXScriptLanguage() {
	// A second language object is refused and leaves the first one as the singleton.
	ERR_FAIL_COND(singleton);
	singleton = this;
	// These names are created once, so lookups and comparisons on each call use ready StringNames
	// instead of building them from text.
	strings._init = StaticCString::create("_init");
	strings._notification = StaticCString::create("_notification");
	strings._set = StaticCString::create("_set");
	strings._get = StaticCString::create("_get");
	strings._get_property_list = StaticCString::create("_get_property_list");
	strings._script_source = StaticCString::create("script/source");
	strings._ready = StaticCString::create("_ready");
	strings._process = StaticCString::create("_process");
	strings._fixed_process = StaticCString::create("_fixed_process");

	max_call_stack = 1024;
	if (Globals::get_singleton()) {
		// Read from the project settings when they exist. A setting of 0 becomes 1 and one of
		// 100000 becomes 65536.
		int d = GLOBAL_DEF("debug/script_max_call_stack", 1024);
		// a depth of at least one call, and no more than the native stack
		// can take
		max_call_stack = CLAMP(d, 1, 1 << 16);
	}
	// The call stack is allocated only if a debugger already exists at this point. Without it
	// enter_function and exit_function return early, so no frames are recorded or profiled.
	if (ScriptDebugger::get_singleton()) {
		// The recorded stack has at least 1024 levels even when the call limit is lower: a limit
		// of 50 still gives 1024, and one of 5000 gives 5000.
		_debug_max_call_stack = MAX(max_call_stack, 1024);
		_call_stack = memnew_arr(CallLevel, _debug_max_call_stack + 1);
	}
}

VXScriptLanguage::~VXScriptLanguage() {
	if (_call_stack)
		memdelete_arr(_call_stack);
	if (singleton == this)
		singleton = nullptr;
}

// A name that is already known gets its new value in the same slot, so indices handed out earlier
// still fit.
void VXScriptLanguage::_add_global(const StringName &p_name, const Variant &p_value) {
	const int *idx = globals.getptr(p_name);
	if (idx) {
		global_array.set(*idx, p_value);
		return;
	}
	// The index is the size before the push, so the first global gets 0.
	globals[p_name] = global_array.size();
	global_array.push_back(p_value);
}

void VXScriptLanguage::add_global_constant(const StringName &p_variable, const Variant &p_value) {
	_add_global(p_variable, p_value);
}

// Fills the global table in order of precedence: constants, then classes that don't clash with
// them, then singletons, which may replace either.
void VXScriptLanguage::init() {
	// the engine's global constants first, in their table's order
	for (int i = 0; i < GlobalConstants::get_global_constant_count(); i++)
		_add_global(StaticCString::create(GlobalConstants::get_global_constant_name(i)), GlobalConstants::get_global_constant_value(i));

	_add_global(StaticCString::create("PI"), Math_PI);

	List<StringName> class_list;
	ObjectTypeDB::get_type_list(&class_list);
	for (List<StringName>::Element *E = class_list.front(); E; E = E->next()) {
		StringName n = E->get();
		String s = String(n);
		// A class registered with a leading underscore is offered without it, so "_File" would
		// read as "File". The VXNativeClass below keeps the registered name, which ObjectTypeDB
		// needs to create objects.
		if (s.begins_with("_"))
			n = s.substr(1, s.length());
		// The first holder of a name keeps it, so a class doesn't replace a constant or an earlier
		// class.
		if (globals.has(n))
			continue;
		Ref<VXNativeClass> nc = memnew(VXNativeClass(E->get()));
		_add_global(n, nc);
	}

	// Added last on purpose of order: _add_global overwrites, so a singleton that shares its name
	// with a class takes over that class's slot.
	if (Globals::get_singleton()) {
		List<Globals::Singleton> singletons;
		Globals::get_singleton()->get_singletons(&singletons);
		for (List<Globals::Singleton>::Element *E = singletons.front(); E; E = E->next())
			_add_global(E->get().name, E->get().ptr);
	}
	// Installed once the table is complete, so the parser doesn't see a half-filled one.
	VXParser::set_global_constant_lookup(_global_constant_lookup);
}

void VXScriptLanguage::finish() {
	// The callback goes first because it reads the two containers cleared below.
	VXParser::set_global_constant_lookup(nullptr);
	global_array.clear();
	globals.clear();
}

// Records a call for the debugger and the profiler. It must be paired with exactly one
// exit_function, as the position and the stepping depth are raised here and lowered there.
void VXScriptLanguage::enter_function(VXFunction *p_function, VXInstance *p_instance, Variant *p_stack, int *p_ip, int *p_line) {
	ScriptDebugger *d = ScriptDebugger::get_singleton();
	if (!d || !_call_stack)
		return;
	// While the debugger is stepping with a depth of 0 or more, a call counts as one level deeper,
	// and exit_function takes that level off again.
	if (d->get_lines_left() > 0 && d->get_depth() >= 0)
		d->set_depth(d->get_depth() + 1);
	if (_debug_call_stack_pos >= _debug_max_call_stack) {
		// the frame is not recorded; the call depth check stops the call
		_debug_call_stack_pos++;
		return;
	}
	CallLevel &cl = _call_stack[_debug_call_stack_pos];
	cl.function = p_function;
	cl.instance = p_instance;
	cl.stack = p_stack;
	// Pointers rather than copies, so the debugger reads where the call stands at the moment it
	// asks.
	cl.ip = p_ip;
	cl.line = p_line;
	// A start of 0 marks a call that began without profiling, and exit_function takes no time from
	// it.
	cl.prof_start = profiling ? OS::get_singleton()->get_ticks_usec() : 0;
	cl.prof_child = 0;
	if (profiling && p_function && p_function->profile_signature == StringName())
		p_function->profile_signature = String(p_function->get_source()) + "::" + String(p_function->get_name()) + ":" + itos(p_function->get_initial_line());
	_debug_call_stack_pos++;
}

void VXScriptLanguage::exit_function() {
	ScriptDebugger *d = ScriptDebugger::get_singleton();
	if (!d || !_call_stack)
		return;
	if (d->get_lines_left() > 0 && d->get_depth() >= 0)
		d->set_depth(d->get_depth() - 1);
	// More exits than entries: this is reported to the debugger, and the position is left at 0
	// rather than going negative.
	if (_debug_call_stack_pos == 0) {
		_debug_error = "Stack Underflow (Engine Bug)";
		d->debug(this, true);
		return;
	}
	_debug_call_stack_pos--;
	// Levels beyond the limit were not recorded, so they have no entry to read times from.
	if (profiling && _debug_call_stack_pos < _debug_max_call_stack) {
		CallLevel &cl = _call_stack[_debug_call_stack_pos];
		if (cl.prof_start && cl.function) {
			uint64_t total = OS::get_singleton()->get_ticks_usec() - cl.prof_start;
			// Self time leaves out the calls made from here: 100 in total with 30 in children
			// gives 70. The comparison keeps the unsigned subtraction from wrapping.
			uint64_t self = total > cl.prof_child ? total - cl.prof_child : 0;
			ProfileData &pd = profile_data[cl.function->profile_signature];
			pd.call_count++;
			pd.total_time += total;
			pd.self_time += self;
			pd.frame_call_count++;
			pd.frame_total_time += total;
			pd.frame_self_time += self;
			// The whole time of this call is charged to its caller as child time, so the caller's
			// self time excludes it.
			if (_debug_call_stack_pos > 0)
				_call_stack[_debug_call_stack_pos - 1].prof_child += total;
		}
	}
}

// Starts from empty tables. Calls already in progress carry a start of 0 and are left out.
void VXScriptLanguage::profiling_start() {
	profile_data.clear();
	last_frame_profile.clear();
	profiling = true;
}

void VXScriptLanguage::profiling_stop() {
	// The collected data stays, so it can still be read after stopping.
	profiling = false;
}

// Writes at most p_info_max entries, in the order of the map and not by time, and returns how many
// were written.
int VXScriptLanguage::profiling_get_total_data(ProfilingInfo *p_info_arr, int p_info_max) {
	int n = 0;
	for (Map<StringName, ProfileData>::Element *E = profile_data.front(); E && n < p_info_max; E = E->next()) {
		p_info_arr[n].signature = E->key();
		p_info_arr[n].call_count = E->get().call_count;
		p_info_arr[n].total_time = E->get().total_time;
		p_info_arr[n].self_time = E->get().self_time;
		n++;
	}
	return n;
}

int VXScriptLanguage::profiling_get_frame_data(ProfilingInfo *p_info_arr, int p_info_max) {
	int n = MIN(last_frame_profile.size(), p_info_max);
	for (int i = 0; i < n; i++)
		p_info_arr[i] = last_frame_profile[i];
	return n;
}

// Moves the per-frame counters into last_frame_profile and zeroes them, while the running totals
// stay. Functions not called during the frame are left out of the report.
void VXScriptLanguage::frame() {
	if (!profiling)
		return;
	// the frame that just ended becomes the one the profiler reports
	last_frame_profile.clear();
	for (Map<StringName, ProfileData>::Element *E = profile_data.front(); E; E = E->next()) {
		ProfileData &pd = E->get();
		if (pd.frame_call_count) {
			ProfilingInfo pi;
			pi.signature = E->key();
			pi.call_count = pd.frame_call_count;
			pi.total_time = pd.frame_total_time;
			pi.self_time = pd.frame_self_time;
			last_frame_profile.push_back(pi);
		}
		pd.frame_call_count = 0;
		pd.frame_total_time = 0;
		pd.frame_self_time = 0;
	}
}

Vector<ScriptLanguage::StackInfo> VXScriptLanguage::debug_get_current_stack_info() {
	Vector<StackInfo> csi;
	// The recorded stack is given out on the main thread only; other threads get an empty list.
	if (!_call_stack || Thread::get_caller_ID() != Thread::get_main_ID())
		return csi;
	int pos = MIN(_debug_call_stack_pos, _debug_max_call_stack);
	// Goes from the top down, so the innermost call comes first.
	for (int i = pos - 1; i >= 0; i--) {
		const CallLevel &cl = _call_stack[i];
		if (!cl.function)
			continue;
		StackInfo si;
		si.file = cl.function->get_source();
		si.func = cl.function->get_name();
		si.line = cl.function->_line_at(*cl.ip);
		csi.push_back(si);
	}
	return csi;
}

// The value of a local, a member or a global of that frame, by name.
String VXScriptLanguage::debug_parse_stack_level_expression(int p_level, const String &p_expression, int p_max_subitems, int p_max_depth) {
	String name = p_expression.strip_edges();
	// The order of the passes decides clashes: a local hides a member, and a member hides a global
	// of the same name.
	for (int pass = 0; pass < 3; pass++) {
		List<String> names;
		List<Variant> values;
		if (pass == 0)
			debug_get_stack_level_locals(p_level, &names, &values);
		else if (pass == 1)
			debug_get_stack_level_members(p_level, &names, &values);
		else
			debug_get_globals(&names, &values);
		List<Variant>::Element *V = values.front();
		for (List<String>::Element *E = names.front(); E && V; E = E->next(), V = V->next()) {
			if (E->get() == name)
				return String(V->get());
		}
	}
	return "Error: unknown name '" + name + "' (print shows locals, members and globals by name).";
}

bool VXScriptLanguage::debug_break(const String &p_error, bool p_allow_continue) {
	ScriptDebugger *d = ScriptDebugger::get_singleton();
	if (d && Thread::get_caller_ID() == Thread::get_main_ID()) {
		// Clears an earlier parse error; otherwise the stack queries would go on describing that
		// error instead of the running frames.
		_debug_parse_err_line = -1;
		_debug_parse_err_file = "";
		_debug_error = p_error;
		d->debug(this, p_allow_continue);
		return true;
	}
	return false;
}

// Stops the debugger on a script that can't run. A line of 0 or more switches the stack queries to
// a single made-up level with this file and line, so the 0 passed by instance_create counts too.
// Continuing is not allowed.
bool VXScriptLanguage::debug_break_parse(const String &p_file, int p_line, const String &p_error) {
	ScriptDebugger *d = ScriptDebugger::get_singleton();
	if (d && Thread::get_caller_ID() == Thread::get_main_ID()) {
		_debug_parse_err_line = p_line;
		_debug_parse_err_file = p_file;
		_debug_error = p_error;
		d->debug(this, false);
		return true;
	}
	return false;
}

// A parse error shows as one level; otherwise the count is that of recorded frames, capped at the
// size of the stack.
int VXScriptLanguage::debug_get_stack_level_count() const {
	if (_debug_parse_err_line >= 0)
		return 1;
	return MIN(_debug_call_stack_pos, _debug_max_call_stack);
}

int VXScriptLanguage::debug_get_stack_level_line(int p_level) const {
	if (_debug_parse_err_line >= 0)
		return _debug_parse_err_line;
	int pos = MIN(_debug_call_stack_pos, _debug_max_call_stack);
	ERR_FAIL_INDEX_V(p_level, pos, -1);
	// Level 0 is the innermost call, while the array starts with the outermost: with 3 frames,
	// level 0 is index 2 and level 2 is index 0. The functions below convert the same way.
	int l = pos - p_level - 1;
	const CallLevel &cl = _call_stack[l];
	return cl.function ? cl.function->_line_at(*cl.ip) : *cl.line;
}

String VXScriptLanguage::debug_get_stack_level_function(int p_level) const {
	// A parse error has no function, so its single level gets an empty name.
	if (_debug_parse_err_line >= 0)
		return "";
	int pos = MIN(_debug_call_stack_pos, _debug_max_call_stack);
	ERR_FAIL_INDEX_V(p_level, pos, "");
	int l = pos - p_level - 1;
	return _call_stack[l].function->get_name();
}

String VXScriptLanguage::debug_get_stack_level_source(int p_level) const {
	if (_debug_parse_err_line >= 0)
		return _debug_parse_err_file;
	int pos = MIN(_debug_call_stack_pos, _debug_max_call_stack);
	ERR_FAIL_INDEX_V(p_level, pos, "");
	int l = pos - p_level - 1;
	return _call_stack[l].function->get_source();
}

void VXScriptLanguage::debug_get_stack_level_locals(int p_level, List<String> *p_locals, List<Variant> *p_values, int p_max_subitems, int p_max_depth) {
	if (_debug_parse_err_line >= 0)
		return;
	int pos = MIN(_debug_call_stack_pos, _debug_max_call_stack);
	ERR_FAIL_INDEX(p_level, pos);
	int l = pos - p_level - 1;
	VXFunction *f = _call_stack[l].function;
	int line = debug_get_stack_level_line(p_level);
	Map<StringName, int> vars;
	for (const List<VXFunction::StackDebug>::Element *E = f->get_stack_debug().front(); E; E = E->next()) {
		const VXFunction::StackDebug &sd = E->get();
		// Stopping at the first later record relies on the records being ordered by line.
		if (sd.line > line)
			break;
		if (sd.added)
			vars[sd.identifier] = sd.pos;
		else
			vars.erase(sd.identifier);
	}
	for (Map<StringName, int>::Element *E = vars.front(); E; E = E->next()) {
		// Positions outside the function's stack are skipped, so the read below stays within the
		// frame.
		if (E->get() < f->get_max_stack_size()) {
			p_locals->push_back(E->key());
			p_values->push_back(_call_stack[l].stack[E->get()]);
		}
	}
}

void VXScriptLanguage::debug_get_stack_level_members(int p_level, List<String> *p_members, List<Variant> *p_values, int p_max_subitems, int p_max_depth) {
	if (_debug_parse_err_line >= 0)
		return;
	int pos = MIN(_debug_call_stack_pos, _debug_max_call_stack);
	ERR_FAIL_INDEX(p_level, pos);
	int l = pos - p_level - 1;
	VXInstance *instance = _call_stack[l].instance;
	// A frame without an instance, such as a static call, has no members to show.
	if (!instance)
		return;
	Ref<VXScript> script = instance->get_script();
	ERR_FAIL_COND(script.is_null());
	for (const Map<StringName, VXScript::MemberInfo>::Element *E = script->get_member_indices().front(); E; E = E->next()) {
		// Values are read straight from the slots, so no getter runs while the debugger looks at
		// them.
		if (E->get().index < instance->get_members().size()) {
			p_members->push_back(E->key());
			p_values->push_back(instance->get_members()[E->get().index]);
		}
	}
}

void VXScriptLanguage::debug_get_globals(List<String> *p_globals, List<Variant> *p_values, int p_max_subitems, int p_max_depth) {
	for (Map<StringName, int>::Element *E = globals.front(); E; E = E->next()) {
		const Variant &v = global_array[E->get()];
		if (v.get_type() == Variant::OBJECT) {
			Object *o = v;
			// Native classes and null objects are left out, so the list keeps to constants and
			// singletons.
			if (!o || Object::cast_to<VXNativeClass>(o))
				continue;
		}
		p_globals->push_back(E->key());
		p_values->push_back(v);
	}
}

void VXScriptLanguage::get_reserved_words(List<String> *p_words) const {
	static const char *_reserved_words[] = {
		"and", "in", "not", "or", "false", "float", "int", "bool", "null", "PI", "self", "true",
		"assert", "breakpoint", "class", "extends", "func", "preload", "setget", "signal", "tool", "yield",
		"const", "enum", "export", "onready", "static", "var", "break", "continue", "if", "elif", "else",
		"for", "pass", "return", "while", "remote", "sync", "master", "slave", nullptr
	};
	// The null at the end of the table stops the loop, so new words must go before it. The names
	// of the built-in functions follow.
	for (const char **w = _reserved_words; *w; w++)
		p_words->push_back(*w);
	for (int i = 0; i < VXFunctions::FUNC_MAX; i++)
		p_words->push_back(VXFunctions::get_func_name(VXFunctions::Function(i)));
}

// A single mark runs to the end of the line; two marks separated by a space are the start and end
// of a block.
void VXScriptLanguage::get_comment_delimiters(List<String> *p_delimiters) const {
	p_delimiters->push_back("#");
	p_delimiters->push_back("\"\"\" \"\"\"");
}

void VXScriptLanguage::get_string_delimiters(List<String> *p_delimiters) const {
	p_delimiters->push_back("\" \"");
	p_delimiters->push_back("' '");
}

String VXScriptLanguage::get_template(const String &p_class_name, const String &p_base_class_name) const {
	return "\nextends " + p_base_class_name + "\n\n# member variables here, example:\n# var a=2\n# var b=\"textvar\"\n\nfunc _ready():\n\t# Called every time the node is added to the scene.\n\t# Initialization here\n\tpass\n";
}

// Checks the syntax by parsing alone, so errors that the compiler would find are not reported. The
// error outputs are written only when the result is false.
bool VXScriptLanguage::validate(const String &p_script, int &r_line_error, int &r_col_error, String &r_test_error, const String &p_path, List<String> *r_functions) const {
	VXParser parser;
	Error err = parser.parse(p_script, p_path.get_base_dir(), true, p_path);
	if (err) {
		r_line_error = parser.get_error_line();
		r_col_error = parser.get_error_column();
		r_test_error = parser.get_error();
		return false;
	}
	return true;
}

Script *VXScriptLanguage::create_script() const {
	return memnew(VXScript);
}

String VXScriptLanguage::make_function(const String &p_class, const String &p_name, const DVector<String> &p_args) const {
	String s = "func " + p_name + "(";
	for (int i = 0; i < p_args.size(); i++) {
		if (i > 0)
			s += ", ";
		// Keeps the part before the colon, so an argument "delta:float" is written as "delta".
		s += p_args.get(i).get_slice(":", 0);
	}
	s += "):\n\tpass # replace with function body\n";
	return s;
}

// Just the source form; the loader also accepts the tokenized vxc and vxe files.
void VXScriptLanguage::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("vx");
}

void VXScriptLanguage::get_public_functions(List<MethodInfo> *p_functions) const {
	for (int i = 0; i < VXFunctions::FUNC_MAX; i++) {
		MethodInfo mi;
		mi.name = VXFunctions::get_func_name(VXFunctions::Function(i));
		p_functions->push_back(mi);
	}
}

void VXScriptLanguage::get_public_constants(List<Pair<String, Variant>> *p_constants) const {
	p_constants->push_back(Pair<String, Variant>("PI", Math_PI));
}

// ---------------------------------------------------------------------------
// Loader and saver

Ref<Resource> ResourceFormatLoaderVXScript::load(const String &p_path, const String &p_original_path, Error *r_error) {
	if (r_error)
		*r_error = ERR_FILE_CANT_OPEN;
	VXScript *script = memnew(VXScript);
	// Takes a count at once, so the early returns below free the script.
	Ref<VXScript> scriptres(script);
	// p_original_path is the name the resource is known by when the file read is another one, for
	// example a.vxc standing in for a.vx.
	String original = p_original_path == "" ? p_path : p_original_path;
	if (p_path.ends_with(".vxe") || p_path.ends_with(".vxc")) {
		// Set before loading, because load_byte_code passes get_path() to the parser.
		script->set_path(original);
		script->path = original;
		Error err = script->load_byte_code(p_path);
		if (err != OK) {
			if (r_error)
				*r_error = err;
			ERR_FAIL_COND_V(err != OK, Ref<Resource>());
		}
	} else {
		Error err = script->load_source_code(p_path);
		if (err != OK) {
			if (r_error)
				*r_error = err;
			ERR_FAIL_COND_V(err != OK, Ref<Resource>());
		}
		// Set after loading, because load_source_code stores p_path in path, while the script
		// should go by its original path.
		script->set_path(original);
		script->path = original;
		// The result is not passed on: a script that fails to parse or compile is still returned,
		// with valid false and r_error set to OK.
		script->reload();
	}
	if (r_error)
		*r_error = OK;
	return scriptres;
}

void ResourceFormatLoaderVXScript::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("vx");
	p_extensions->push_back("vxc");
	p_extensions->push_back("vxe");
}

bool ResourceFormatLoaderVXScript::handles_type(const String &p_type) const {
	return p_type == "Script" || p_type == "VXScript";
}

String ResourceFormatLoaderVXScript::get_resource_type(const String &p_path) const {
	String el = p_path.extension().to_lower();
	if (el == "vx" || el == "vxc" || el == "vxe")
		return "VXScript";
	return "";
}

// Writes the source text only, never bytecode. A resource that is not a VXScript is refused before
// the file is opened.
Error ResourceFormatSaverVXScript::save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags) {
	Ref<VXScript> sqscr = p_resource;
	ERR_FAIL_COND_V(sqscr.is_null(), ERR_INVALID_PARAMETER);
	String source = sqscr->get_source_code();
	Error err;
	FileAccess *file = FileAccess::open(p_path, FileAccess::WRITE, &err);
	if (err) {
		if (file)
			memdelete(file);
		ERR_FAIL_COND_V(err, err);
	}
	file->store_string(source);
	if (file->get_error() != OK && file->get_error() != ERR_FILE_EOF) {
		memdelete(file);
		return ERR_CANT_CREATE;
	}
	// Closed before the reload below, so the text is written out by then.
	file->close();
	memdelete(file);
	if (ScriptServer::is_reload_scripts_on_save_enabled())
		VXScriptLanguage::get_singleton()->reload_tool_script(p_resource, false);
	return OK;
}

void ResourceFormatSaverVXScript::get_recognized_extensions(const Ref<Resource> &p_resource, List<String> *p_extensions) const {
	if (Object::cast_to<VXScript>(*p_resource))
		p_extensions->push_back("vx");
}

bool ResourceFormatSaverVXScript::recognize(const Ref<Resource> &p_resource) const {
	return Object::cast_to<VXScript>(*p_resource) != nullptr;
}

// ---------------------------------------------------------------------------

static VXScriptLanguage *script_language_vx = nullptr;
static ResourceFormatLoaderVXScript *resource_loader_vx = nullptr;
static ResourceFormatSaverVXScript *resource_saver_vx = nullptr;

// Types are registered first, and the language exists before the loader that creates scripts is
// added. The two virtual types can't be created by name through ObjectTypeDB.
void register_vxscript_types() {
	ObjectTypeDB::register_type<VXScript>();
	ObjectTypeDB::register_virtual_type<VXFunctionState>();
	ObjectTypeDB::register_virtual_type<VXNativeClass>();

	script_language_vx = memnew(VXScriptLanguage);
	ScriptServer::register_language(script_language_vx);
	resource_loader_vx = memnew(ResourceFormatLoaderVXScript);
	ResourceLoader::add_resource_format_loader(resource_loader_vx);
	resource_saver_vx = memnew(ResourceFormatSaverVXScript);
	ResourceSaver::add_resource_format_saver(resource_saver_vx);
}

void unregister_vxscript_types() {
	if (script_language_vx) {
		ScriptServer::unregister_language(script_language_vx);
		// The global table is emptied while the language still exists, after the server has let go
		// of it.
		script_language_vx->finish();
		memdelete(script_language_vx);
		// Reset after deletion, here and below, so a second call finds null and does nothing.
		script_language_vx = nullptr;
	}
	if (resource_loader_vx) {
		ResourceLoader::remove_resource_format_loader(resource_loader_vx);
		memdelete(resource_loader_vx);
		resource_loader_vx = nullptr;
	}
	if (resource_saver_vx) {
		ResourceSaver::remove_resource_format_saver(resource_saver_vx);
		memdelete(resource_saver_vx);
		resource_saver_vx = nullptr;
	}
}
