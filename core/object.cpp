/*
 * Implements the base object: properties and methods reached by name, notifications, scripts,
 * metadata, signals, and the registry that maps instance ids to pointers. A property access or
 * call() asks the attached script first and then the bound class members. State that many objects
 * do without, such as metadata and connections, sits in an Extra block made on first need.
 * connect() and disconnect() record a connection on both the source and the target, so that
 * whichever dies first can undo it. Emission relies on the registry: db_seq tells it whether a
 * handler may have deleted an object.
 */
#include "core/object.h"

#include "core/global_lock.h"
#include "core/message_queue.h"
#include "core/os/os.h"
#include "core/print_string.h"
#include "core/script_language.h"

// Names the object model looks up on every call, interned once.
namespace {
struct _ObjNames {
	StaticStringName free_{ "free" };
	StaticStringName script_script{ "script/script" };
	StaticStringName meta{ "__meta__" };
	StaticStringName script_changed{ "script_changed" };
};
_FORCE_INLINE_ const _ObjNames &_n() {
	static const _ObjNames names; // thread-safe first use
	return names;
}
} // namespace

// The registry's sequence number (see ObjectDB below): it moves by two on
// every removal of an object. An emission that sees it unchanged since it
// began knows that no target (and not the source) can have been deleted.
static uint32_t db_seq = 0; // odd while a writer moves entries

// The acquire load pairs with the release store in _db_write_end(), so a caller that sees the new
// number also sees the table as that removal left it.
static _FORCE_INLINE_ uint32_t _object_deletions() {
	return __atomic_load_n(&db_seq, __ATOMIC_ACQUIRE);
}

// ---------------------------------------------------------------------------
// Descriptor records

PropertyInfo::operator Dictionary() const {
	Dictionary d;
	d["name"] = name;
	d["type"] = type;
	d["hint"] = hint;
	d["hint_string"] = hint_string;
	d["usage"] = usage;
	return d;
}

// The reverse of the Dictionary conversion above. A key that is missing leaves the default of a
// fresh PropertyInfo, so a partial dictionary is accepted.
PropertyInfo PropertyInfo::from_dict(const Dictionary &p_dict) {
	PropertyInfo pi;
	if (p_dict.has("type"))
		pi.type = Variant::Type(int(p_dict["type"]));
	if (p_dict.has("name"))
		pi.name = p_dict["name"];
	if (p_dict.has("hint"))
		pi.hint = PropertyHint(int(p_dict["hint"]));
	if (p_dict.has("hint_string"))
		pi.hint_string = p_dict["hint_string"];
	if (p_dict.has("usage"))
		pi.usage = (uint32_t)int(p_dict["usage"]);
	return pi;
}

// Turns the list into an array of dictionaries in the same order, the form in which
// _get_property_list_bind() hands it to scripts.
Array convert_property_list(const List<PropertyInfo> *p_list) {
	Array va;
	for (const List<PropertyInfo>::Element *E = p_list->front(); E; E = E->next())
		va.push_back(Dictionary(E->get()));
	return va;
}

MethodInfo::operator Dictionary() const {
	Dictionary d;
	d["name"] = name;
	Array args;
	for (const List<PropertyInfo>::Element *E = arguments.front(); E; E = E->next())
		args.push_back(Dictionary(E->get()));
	d["args"] = args;
	Array da;
	for (int i = 0; i < default_arguments.size(); i++)
		da.push_back(default_arguments[i]);
	d["default_args"] = da;
	d["flags"] = (int)flags;
	d["id"] = id;
	d["return"] = Dictionary(return_val);
	return d;
}

// Reads back what the conversion above writes, except "id", which keeps its default. Missing keys
// are skipped; without "args" or "default_args" the matching array is empty and its loop does
// nothing.
MethodInfo MethodInfo::from_dict(const Dictionary &p_dict) {
	MethodInfo mi;
	if (p_dict.has("name"))
		mi.name = p_dict["name"];
	Array args;
	if (p_dict.has("args"))
		args = p_dict["args"];
	for (int i = 0; i < args.size(); i++) {
		Dictionary d = args[i];
		mi.arguments.push_back(PropertyInfo::from_dict(d));
	}
	Array defargs;
	if (p_dict.has("default_args"))
		defargs = p_dict["default_args"];
	for (int i = 0; i < defargs.size(); i++)
		mi.default_arguments.push_back(defargs[i]);
	if (p_dict.has("return"))
		mi.return_val = PropertyInfo::from_dict(p_dict["return"]);
	if (p_dict.has("flags"))
		mi.flags = (uint32_t)int(p_dict["flags"]);
	return mi;
}

// The constructors without a type leave return_val at its default. Those that take a Variant::Type
// reuse them through delegation and then fill in just the type of return_val, not its name or
// hint.
MethodInfo::MethodInfo(const String &p_name) :
		name(p_name) {}
MethodInfo::MethodInfo(const String &p_name, const PropertyInfo &p_param1) :
		name(p_name) {
	arguments.push_back(p_param1);
}
MethodInfo::MethodInfo(const String &p_name, const PropertyInfo &p_param1, const PropertyInfo &p_param2) :
		name(p_name) {
	arguments.push_back(p_param1);
	arguments.push_back(p_param2);
}
MethodInfo::MethodInfo(const String &p_name, const PropertyInfo &p_param1, const PropertyInfo &p_param2, const PropertyInfo &p_param3) :
		name(p_name) {
	arguments.push_back(p_param1);
	arguments.push_back(p_param2);
	arguments.push_back(p_param3);
}
MethodInfo::MethodInfo(const String &p_name, const PropertyInfo &p_param1, const PropertyInfo &p_param2, const PropertyInfo &p_param3, const PropertyInfo &p_param4) :
		name(p_name) {
	arguments.push_back(p_param1);
	arguments.push_back(p_param2);
	arguments.push_back(p_param3);
	arguments.push_back(p_param4);
}
MethodInfo::MethodInfo(const String &p_name, const PropertyInfo &p_param1, const PropertyInfo &p_param2, const PropertyInfo &p_param3, const PropertyInfo &p_param4, const PropertyInfo &p_param5) :
		name(p_name) {
	arguments.push_back(p_param1);
	arguments.push_back(p_param2);
	arguments.push_back(p_param3);
	arguments.push_back(p_param4);
	arguments.push_back(p_param5);
}
MethodInfo::MethodInfo(Variant::Type ret) {
	return_val.type = ret;
}
MethodInfo::MethodInfo(Variant::Type ret, const String &p_name) :
		name(p_name) {
	return_val.type = ret;
}
MethodInfo::MethodInfo(Variant::Type ret, const String &p_name, const PropertyInfo &p_param1) :
		MethodInfo(p_name, p_param1) {
	return_val.type = ret;
}
MethodInfo::MethodInfo(Variant::Type ret, const String &p_name, const PropertyInfo &p_param1, const PropertyInfo &p_param2) :
		MethodInfo(p_name, p_param1, p_param2) {
	return_val.type = ret;
}
MethodInfo::MethodInfo(Variant::Type ret, const String &p_name, const PropertyInfo &p_param1, const PropertyInfo &p_param2, const PropertyInfo &p_param3) :
		MethodInfo(p_name, p_param1, p_param2, p_param3) {
	return_val.type = ret;
}
MethodInfo::MethodInfo(Variant::Type ret, const String &p_name, const PropertyInfo &p_param1, const PropertyInfo &p_param2, const PropertyInfo &p_param3, const PropertyInfo &p_param4) :
		MethodInfo(p_name, p_param1, p_param2, p_param3, p_param4) {
	return_val.type = ret;
}
MethodInfo::MethodInfo(Variant::Type ret, const String &p_name, const PropertyInfo &p_param1, const PropertyInfo &p_param2, const PropertyInfo &p_param3, const PropertyInfo &p_param4, const PropertyInfo &p_param5) :
		MethodInfo(p_name, p_param1, p_param2, p_param3, p_param4, p_param5) {
	return_val.type = ret;
}

// ---------------------------------------------------------------------------
// Connections

bool Object::Connection::operator<(const Connection &p_conn) const {
	// Orders by source, signal, target and method in turn. Flags and binds take no part, so two
	// connections that differ only in those count as equal. Sources and targets compare by
	// address, so the order is not stable from run to run.
	if (source != p_conn.source)
		return source < p_conn.source;
	if (signal != p_conn.signal)
		return signal < p_conn.signal;
	if (target != p_conn.target)
		return target < p_conn.target;
	return method < p_conn.method;
}

Object::Connection::operator Variant() const {
	Dictionary d;
	d["source"] = source;
	d["signal"] = signal;
	d["target"] = target;
	d["method"] = method;
	d["flags"] = (int)flags;
	d["binds"] = binds;
	return d;
}

// Reads the dictionary form made by the conversion above; missing keys keep the field defaults.
// The binds are copied one by one because the dictionary holds an Array while the field is a
// Vector.
Object::Connection::Connection(const Variant &p_variant) {
	Dictionary d = p_variant;
	if (d.has("source"))
		source = d["source"];
	if (d.has("signal"))
		signal = d["signal"];
	if (d.has("target"))
		target = d["target"];
	if (d.has("method"))
		method = d["method"];
	if (d.has("flags"))
		flags = (uint32_t)int(d["flags"]);
	if (d.has("binds")) {
		Array b = d["binds"];
		for (int i = 0; i < b.size(); i++)
			binds.push_back(b[i]);
	}
}

// ---------------------------------------------------------------------------
// Construction and deletion

Object::Extra *Object::_get_extra() {
	// Writers call this and so create the block; readers test _extra instead, so that a mere query
	// on a plain object allocates nothing.
	if (!_extra)
		_extra = memnew(Extra);
	return _extra;
}

// Needs a non-null _extra whose connections were already dropped by _disconnect_all(). Freeing the
// list earlier would leave sources holding the cE element pointers that disconnect() erases
// through.
void Object::_free_extra() {
	Extra *e = _extra;
	_extra = nullptr;
	if (e->connections)
		memdelete(e->connections);
	if (e->metadata)
		memdelete(e->metadata);
	memdelete(e);
}

// Cuts both directions: signals this object emits, then signals other objects send to it. A
// connection from the object to itself goes in the first pass, since disconnect() clears both
// records.
void Object::_disconnect_all() {
	Extra *e = _extra;
	if (!e || (e->signal_map.empty() && !e->connections))
		return;
	const VMap<StringName, Signal> &signal_map = e->signal_map;
	// Outgoing connections: collect first, as disconnecting edits the maps.
	List<Connection> sconnections;
	for (int i = 0; i < signal_map.size(); i++) {
		const Signal &s = signal_map.getv(i);
		for (int j = 0; j < s.slot_map.size(); j++)
			sconnections.push_back(s.slot_map.getv(j).conn);
	}
	for (List<Connection>::Element *E = sconnections.front(); E; E = E->next()) {
		Connection &c = E->get();
		// disconnect() works on this object's own signal map, so an entry that names another
		// source could not be removed by the call below.
		ERR_CONTINUE(c.source != this);
		disconnect(c.signal, c.target, c.method);
	}
	// Incoming connections: each source disconnects its own.
	while (e->connections && !e->connections->empty()) {
		// A copy, because disconnect() erases this very list element and, with the last one,
		// deletes the list and sets the pointer to null. That is also why the loop tests
		// e->connections again on each round.
		Connection c = e->connections->front()->get();
		c.source->disconnect(c.signal, c.target, c.method);
	}
}

// The script instance goes first, while the connections and metadata still exist.
// _disconnect_all() has to run before _free_extra(), as it walks the maps and lists that the
// latter frees.
void Object::_destroy_extras() {
	if (script_instance)
		memdelete(script_instance);
	script_instance = nullptr;
	if (_extra) {
		_disconnect_all();
		_free_extra();
	}
}

bool Object::_type_initialized = false;

// Registers the class before binding its members, since _bind_methods() adds to the class record.
// The flag makes later calls return at once.
void Object::_initialize_type_first() {
	if (_type_initialized)
		return;
	ObjectTypeDB::_add_type<Object>();
	_bind_methods();
	_type_initialized = true;
}

// ---------------------------------------------------------------------------
// Properties

void Object::set(const StringName &p_name, const Variant &p_value, bool *r_valid) {
	// The order of the lookup decides who wins: script, bound setter, the two built-in names,
	// _setv(), and finally setvar(). A script that accepts the name hides a class property with
	// the same name.
	if (script_instance) {
		if (script_instance->set(p_name, p_value)) {
			if (r_valid)
				*r_valid = true;
			return;
		}
	}

	// bound setters
	{
		bool valid = false;
		// The return value says whether the class has such a property, and valid whether the value
		// was taken. A known property with a rejected value therefore ends the search here and
		// reports false through r_valid.
		if (ObjectTypeDB::set_property(this, p_name, p_value, &valid)) {
			if (r_valid)
				*r_valid = valid;
			return;
		}
	}

	if (p_name == _n().script_script) {
		set_script(p_value);
		if (r_valid)
			*r_valid = true;
		return;
	} else if (p_name == _n().meta) {
		Dictionary d = p_value;
		// An empty dictionary drops the metadata storage instead of keeping an empty one, and does
		// not create an Extra block for an object without one.
		if (d.empty()) {
			if (_extra && _extra->metadata) {
				memdelete(_extra->metadata);
				_extra->metadata = nullptr;
			}
		} else {
			Extra *e = _get_extra();
			if (!e->metadata)
				e->metadata = memnew(Dictionary);
			*e->metadata = d;
		}
		if (r_valid)
			*r_valid = true;
		return;
	} else if (_setv(p_name, p_value)) {
		if (r_valid)
			*r_valid = true;
		return;
	}

	bool valid = false;
	setvar(Variant(p_name), p_value, &valid);
	if (r_valid)
		*r_valid = valid;
}

Variant Object::get(const StringName &p_name, bool *r_valid) const {
	Variant ret;

	// Follows the same order as set(), so that a name is read from the same place it was written
	// to. The caller learns through r_valid whether a nil result is a real value or a failed
	// lookup.
	if (script_instance) {
		if (script_instance->get(p_name, ret)) {
			if (r_valid)
				*r_valid = true;
			return ret;
		}
	}

	// bound getters and integer constants
	if (ObjectTypeDB::get_property(const_cast<Object *>(this), p_name, ret)) {
		if (r_valid)
			*r_valid = true;
		return ret;
	}

	if (p_name == _n().script_script) {
		ret = get_script();
		if (r_valid)
			*r_valid = true;
		return ret;
	} else if (p_name == _n().meta) {
		ret = _get_metadata();
		if (r_valid)
			*r_valid = true;
		return ret;
	} else if (_getv(p_name, ret)) {
		if (r_valid)
			*r_valid = true;
		return ret;
	}

	bool valid = false;
	ret = getvar(Variant(p_name), &valid);
	if (r_valid)
		*r_valid = valid;
	return ret;
}

// The last step of set(); this version takes no value and reports failure. getvar() below does the
// same for get() and gives nil.
void Object::setvar(const Variant &, const Variant &, bool *r_valid) {
	if (r_valid)
		*r_valid = false;
}

Variant Object::getvar(const Variant &, bool *r_valid) const {
	if (r_valid)
		*r_valid = false;
	return Variant();
}

void Object::get_property_list(List<PropertyInfo> *p_list, bool p_reversed) const {
	// With p_reversed the script's variables come before the class properties, otherwise after
	// them. The category entry pushed first is a heading, not a property that can be read.
	if (script_instance && p_reversed) {
		p_list->push_back(PropertyInfo(Variant::NIL, "Script Variables", PROPERTY_HINT_NONE, String(), PROPERTY_USAGE_CATEGORY));
		script_instance->get_property_list(p_list);
	}

	_get_property_listv(p_list, p_reversed);

	// Leaving here also skips the "__meta__" entry and, in the normal order, the script's
	// variables.
	if (!_use_builtin_script())
		return;

	if (!is_type("Script"))
		p_list->push_back(PropertyInfo(Variant::OBJECT, "script/script", PROPERTY_HINT_RESOURCE_TYPE, "Script", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_STORE_IF_NONZERO));
	// Metadata is listed only while it holds something. set_meta() can leave an empty dictionary
	// behind after erasing the last name, and that one stays out of the list.
	if (_extra && _extra->metadata && !_extra->metadata->empty())
		p_list->push_back(PropertyInfo(Variant::DICTIONARY, "__meta__", PROPERTY_HINT_NONE, String(), PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_STORE_IF_NONZERO));
	if (script_instance && !p_reversed) {
		p_list->push_back(PropertyInfo(Variant::NIL, "Script Variables", PROPERTY_HINT_NONE, String(), PROPERTY_USAGE_CATEGORY));
		script_instance->get_property_list(p_list);
	}
}

Variant::Type Object::get_static_property_type(const StringName &p_property, bool *r_valid) const {
	bool valid = false;
	// The class registry answers first. If it does not know the name, the script instance decides
	// and fills r_valid itself, so that result is passed on without a further check.
	Variant::Type t = ObjectTypeDB::get_property_type(get_type_name(), p_property, &valid);
	if (valid) {
		if (r_valid)
			*r_valid = true;
		return t;
	}
	if (get_script_instance())
		return get_script_instance()->get_property_type(p_property, r_valid);
	if (r_valid)
		*r_valid = false;
	return Variant::NIL;
}

// Reads the current value of each property flagged as internationalized and appends the non-empty
// texts. The caller's list is not cleared, so texts can be gathered from several objects.
void Object::get_translatable_strings(List<String> *p_strings) const {
	List<PropertyInfo> plist;
	get_property_list(&plist);
	for (List<PropertyInfo>::Element *E = plist.front(); E; E = E->next()) {
		if (!(E->get().usage & PROPERTY_USAGE_INTERNATIONALIZED))
			continue;
		String text = get(E->get().name);
		if (text == "")
			continue;
		p_strings->push_back(text);
	}
}

void Object::get_argument_options(const StringName &, int, List<String> *) const {}

// ---------------------------------------------------------------------------
// Methods

MethodBind *Object::_get_bound_method(const StringName &p_method) const {
	// _type_ptr is set once the object's class is final. From then on the class record is looked
	// up a single time and kept in _type_info, which saves a search by type name on later calls.
	if (_type_ptr) {
		// post-initialised: the class is final, its record can be kept
		if (!_type_info)
			_type_info = ObjectTypeDB::_get_type_info(*_type_ptr);
		return ObjectTypeDB::get_method((const ObjectTypeDB::TypeInfo *)_type_info, p_method);
	}
	// While the class may still change, nothing is cached and the current type name is used.
	return ObjectTypeDB::get_method(get_type_name(), p_method);
}

bool Object::has_method(const StringName &p_method) const {
	// "free" has no binder: call() handles the name itself, so it has to be answered here by hand.
	if (p_method == _n().free_)
		return true;
	if (script_instance && script_instance->has_method(p_method))
		return true;
	return ObjectTypeDB::get_method(get_type_name(), p_method) != nullptr;
}

void Object::get_method_list(List<MethodInfo> *p_list) const {
	ObjectTypeDB::get_method_list(get_type_name(), p_list);
	if (script_instance)
		script_instance->get_method_list(p_list);
}

// Runs "free" itself, then tries the script, then the bound method. r_error is reset first, so a
// caller may pass an uninitialized one.
Variant Object::call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	r_error.error = Variant::CallError::CALL_OK;

	if (p_method == _n().free_) {
		if (Object::cast_to<Reference>(this)) {
			// A counted object is owned by its Ref handles: freeing it here
			// would leave them dangling.
			r_error.error = Variant::CallError::CALL_INVALID_METHOD;
			ERR_EXPLAIN("Can't 'free' a reference.");
			ERR_FAIL_V(Variant());
		}
		if (is_notifying()) {
			// The notification (a `_process`, `_ready`, `_notification`...)
			// would go on with a deleted object.
			r_error.error = Variant::CallError::CALL_INVALID_METHOD;
			ERR_EXPLAIN("Can't 'free' an object while it or a node below it is handling a notification (such as '_process' or '_ready'): use 'queue_free()'.");
			ERR_FAIL_V(Variant());
		}
		memdelete(this);
		// r_error belongs to the caller and can still be written, but from the memdelete on no
		// member of this object may be touched.
		r_error.error = Variant::CallError::CALL_OK;
		return Variant();
	}

	if (script_instance) {
		Variant ret = script_instance->call(p_method, p_args, p_argcount, r_error);
		// Only "no such method" and "no instance" pass the call on to the class. Wrong arguments
		// to a script method are returned as they are; otherwise a bound method of the same name
		// could run by surprise.
		switch (r_error.error) {
			case Variant::CallError::CALL_INVALID_METHOD:
			case Variant::CallError::CALL_INSTANCE_IS_NULL:
				r_error.error = Variant::CallError::CALL_OK;
				break; // falls through to the bound methods
			default:
				return ret; // OK, or an argument error of the script's own method
		}
	}

	MethodBind *method = _get_bound_method(p_method);
	if (method)
		return method->call(this, p_args, p_argcount, r_error);
	r_error.error = Variant::CallError::CALL_INVALID_METHOD;
	return Variant();
}

// Unlike call(), runs both the script's versions and the bound method, script first, and drops the
// results and errors. "free" goes through call() so that its checks on counted and notifying
// objects apply.
void Object::call_multilevel(const StringName &p_method, const Variant **p_args, int p_argcount) {
	if (p_method == _n().free_) {
		Variant::CallError ce;
		call(p_method, p_args, p_argcount, ce);
		return;
	}
	if (script_instance)
		script_instance->call_multilevel(p_method, p_args, p_argcount);
	MethodBind *method = _get_bound_method(p_method);
	if (method) {
		Variant::CallError ce;
		method->call(this, p_args, p_argcount, ce);
	}
}

void Object::call_multilevel_reversed(const StringName &p_method, const Variant **p_args, int p_argcount) {
	// Mirrors call_multilevel(): the bound method runs before the script's versions.
	MethodBind *method = _get_bound_method(p_method);
	if (method) {
		Variant::CallError ce;
		method->call(this, p_args, p_argcount, ce);
	}
	if (script_instance)
		script_instance->call_multilevel_reversed(p_method, p_args, p_argcount);
}

// The fixed argument slots carry no count, so the first nil ends the list: (1, nil, 3) gives 1 and
// the 3 is lost. To pass a nil argument, use callv() or the version that takes pointers and a
// count.
static _FORCE_INLINE_ int _count_leading_args(const Variant **p_argptrs) {
	int argc = 0;
	for (int i = 0; i < VARIANT_ARG_MAX; i++) {
		if (p_argptrs[i]->get_type() == Variant::NIL)
			break;
		argc++;
	}
	return argc;
}

Variant Object::call(const StringName &p_name, VARIANT_ARG_DECLARE) {
	VARIANT_ARGPTRS;
	int argc = _count_leading_args(argptr);
	Variant::CallError error;
	// The error stays in the local variable: through this form a failed call is not told apart
	// from one that returned nil.
	return call(p_name, argptr, argc, error);
}

void Object::call_multilevel(const StringName &p_name, VARIANT_ARG_DECLARE) {
	VARIANT_ARGPTRS;
	int argc = _count_leading_args(argptr);
	call_multilevel(p_name, argptr, argc);
}

// The size of the array is the argument count, so nil elements are passed on. Up to 16 pointers
// live on the stack; a 17th argument moves them to the heap.
Variant Object::callv(const StringName &p_method, const Array &p_args) {
	int argc = p_args.size();
	const Variant *stack_ptrs[16];
	const Variant **argptrs = stack_ptrs;
	if (argc > 16) {
		argptrs = (const Variant **)memalloc(sizeof(Variant *) * argc);
		ERR_FAIL_COND_V(!argptrs, Variant());
	}
	for (int i = 0; i < argc; i++)
		argptrs[i] = &p_args[i];
	Variant::CallError ce;
	Variant ret = call(p_method, argptrs, argc, ce);
	if (argptrs != stack_ptrs)
		memfree(argptrs);
	return ret;
}

// The script-facing call(): the first argument is the method name, and the others move down by
// one. With ("move", 3, 4) the method "move" gets two arguments, 3 and 4.
Variant Object::_call_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	if (p_argcount < 1) {
		r_error.error = Variant::CallError::CALL_TOO_FEW_ARGUMENTS;
		r_error.argument = 0;
		return Variant();
	}
	if (p_args[0]->get_type() != Variant::STRING) {
		r_error.error = Variant::CallError::CALL_INVALID_ARGUMENT;
		r_error.argument = 0;
		r_error.expected = Variant::STRING;
		return Variant();
	}
	StringName method = *p_args[0];
	return call(method, &p_args[1], p_argcount - 1, r_error);
}

Variant Object::_call_deferred_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	if (p_argcount < 1) {
		r_error.error = Variant::CallError::CALL_TOO_FEW_ARGUMENTS;
		r_error.argument = 0;
		return Variant();
	}
	if (p_args[0]->get_type() != Variant::STRING) {
		r_error.error = Variant::CallError::CALL_INVALID_ARGUMENT;
		r_error.argument = 0;
		r_error.expected = Variant::STRING;
		return Variant();
	}
	r_error.error = Variant::CallError::CALL_OK;
	StringName method = *p_args[0];
	MessageQueue *mq = MessageQueue::get_singleton();
	ERR_FAIL_COND_V(!mq, Variant());
	// The target is queued by id and not by pointer, so it may be deleted before the queue is
	// flushed. The script gets nil at once, as the real result does not exist yet.
	mq->push_call(get_instance_ID(), method, &p_args[1], p_argcount - 1);
	return Variant();
}

void Object::call_deferred(const StringName &p_method, VARIANT_ARG_DECLARE) {
	MessageQueue *mq = MessageQueue::get_singleton();
	ERR_FAIL_COND(!mq);
	mq->push_call(this, p_method, VARIANT_ARG_PASS);
}

// ---------------------------------------------------------------------------
// Notifications

void Object::_script_notification(int p_notification) {
	// The caller has to check that a script instance is attached; there is no test here.
	script_instance->notification(p_notification);
}

// ---------------------------------------------------------------------------
// Script

void Object::set_script(const RefPtr &p_script) {
	// Setting the script already in place does nothing: the instance keeps its state and no signal
	// is sent.
	if (get_script() == p_script)
		return;

	// The old instance is destroyed before the new one is made, so the two never exist side by
	// side on the object, and state held in the old one is not carried over.
	if (script_instance) {
		memdelete(script_instance);
		script_instance = nullptr;
	}

	RefPtr &script = _get_extra()->script;
	script = p_script;
	Ref<Script> s(script);
	// A script that cannot be instanced is still stored and returned by get_script(); the object
	// then just has no instance to run.
	if (!s.is_null() && s->can_instance()) {
		script_instance = s->instance_create(this);
	}

	// Sent after the new script and instance are in place, so a handler that asks the object sees
	// the new state. It is also sent when a script is removed.
	emit_signal(_n().script_changed);
}

RefPtr Object::get_script() const {
	return _extra ? _extra->script : RefPtr();
}

// Takes ownership of p_instance and deletes the one it replaces. The script reference is taken
// from the instance so that both agree; unlike set_script(), this sends no script_changed signal.
void Object::set_script_instance(ScriptInstance *p_instance) {
	if (script_instance == p_instance)
		return;
	if (script_instance)
		memdelete(script_instance);
	script_instance = p_instance;
	if (p_instance)
		_get_extra()->script = p_instance->get_script().get_ref_ptr();
	else if (_extra)
		_extra->script = RefPtr();
}

// ---------------------------------------------------------------------------
// Metadata

const Dictionary &Object::_get_metadata() const {
	// A shared empty dictionary lets readers get a reference without creating an Extra block.
	// Writers have to go through set_meta() or set(), as this one serves many objects.
	static const Dictionary empty; // never written
	return (_extra && _extra->metadata) ? *_extra->metadata : empty;
}

bool Object::has_meta(const String &p_name) const {
	return _extra && _extra->metadata && _extra->metadata->has(p_name);
}

void Object::set_meta(const String &p_name, const Variant &p_value) {
	// A nil value erases the name, so nil cannot be stored as metadata and has_meta() is false
	// after it.
	if (p_value.get_type() == Variant::NIL) {
		if (_extra && _extra->metadata)
			_extra->metadata->erase(p_name);
		return;
	}
	Extra *e = _get_extra();
	if (!e->metadata)
		e->metadata = memnew(Dictionary);
	(*e->metadata)[p_name] = p_value;
}

Variant Object::get_meta(const String &p_name) const {
	const Dictionary &metadata = _get_metadata();
	// Asking for a missing name is reported as an error and gives nil; callers that are not sure
	// should ask has_meta() first.
	ERR_FAIL_COND_V(!metadata.has(p_name), Variant());
	return metadata[p_name];
}

void Object::get_meta_list(List<String> *p_list) const {
	List<Variant> keys;
	_get_metadata().get_key_list(&keys);
	for (List<Variant>::Element *E = keys.front(); E; E = E->next())
		p_list->push_back(E->get());
}

Vector<String> Object::_get_meta_list_bind() const {
	Vector<String> out;
	List<Variant> keys;
	_get_metadata().get_key_list(&keys);
	for (List<Variant>::Element *E = keys.front(); E; E = E->next())
		out.push_back(E->get());
	return out;
}

// ---------------------------------------------------------------------------
// Signals

void Object::add_user_signal(const MethodInfo &p_signal) {
	// A user signal needs a name that is not empty, not a signal of the class, and not yet in the
	// signal map. The map also holds entries that connect() made for connected script signals, so
	// such a name is refused as well.
	ERR_FAIL_COND(p_signal.name == "");
	ERR_FAIL_COND(ObjectTypeDB::has_signal(get_type_name(),p_signal.name ));
	VMap<StringName, Signal> &signal_map = _get_extra()->signal_map;
	ERR_FAIL_COND(signal_map.has(p_signal.name));
	Signal s;
	s.user = p_signal;
	signal_map.insert(p_signal.name, s);
}

bool Object::has_user_signal(const StringName &p_name) const {
	if (!_extra)
		return false;
	const Signal *s = _extra->signal_map.getptr(p_name);
	if (!s)
		return false;
	// An entry in the map is not proof by itself: connect() adds entries with an empty user.name
	// for class and script signals. Only add_user_signal() fills in the name.
	return s->user.name.length() > 0;
}

// Each element of p_args is a dictionary from which "name" and "type" are read; both may be
// missing. The checks on the signal name are left to add_user_signal().
void Object::_add_user_signal(const String &p_name, const Array &p_args) {
	MethodInfo mi;
	mi.name = p_name;
	for (int i = 0; i < p_args.size(); i++) {
		Dictionary d = p_args[i];
		PropertyInfo param;
		if (d.has("name"))
			param.name = d["name"];
		if (d.has("type"))
			param.type = (Variant::Type)(int)d["type"];
		mi.arguments.push_back(param);
	}
	add_user_signal(mi);
}

bool Object::_has_user_signal(const StringName &p_name) const {
	return has_user_signal(p_name);
}

// One connection's share of an emission: the caller's arguments with the
// connection's binds after them (gathered in p_room, which holds them all),
// then a deferred call through the message queue or a call at once. A
// failed call is reported, unless its handler deleted the target or the
// source (and with it the signal name the caller passed).
void Object::_emit_to(const Signal::Slot &p_slot, Object *p_target, ObjectID p_target_id, ObjectID p_self_id, const StringName &p_signal, const Variant **p_args, int p_argcount, const Variant **p_room) {
	// p_slot lies in the snapshot held by emit_signal(), so this reference stays good even if the
	// handler disconnects itself.
	const Connection &c = p_slot.conn;
	const Variant **args = p_args;
	int argc = p_argcount;
	const int bind_count = c.binds.size();
	if (bind_count) {
		// With arguments (a, b) and one bind x, argc becomes 3 and the handler gets (a, b, x).
		// Only pointers are gathered; the values stay with the caller and in the connection.
		argc = p_argcount + bind_count;
		args = p_room;
		for (int j = 0; j < p_argcount; j++)
			args[j] = p_args[j];
		for (int j = 0; j < bind_count; j++)
			args[p_argcount + j] = &c.binds[j];
	}

	if (c.flags & CONNECT_DEFERRED) {
		MessageQueue *mq = MessageQueue::get_singleton();
		// The message names its target by id, and the true asks the queue to show an error if the
		// call fails later, since nobody here can see the result.
		if (mq)
			mq->push_call(p_target_id, c.method, args, argc, true);
		else
			ERR_PRINT("Deferred signal connection without a message queue.");
		return;
	}

	Variant::CallError ce;
	MethodBind *mb = p_slot.method_bind;
	// The stored binder skips the lookup by name. A script may have been attached after connect()
	// and define the same method, so with a script instance the call has to take the normal route.
	if (mb && !p_target->script_instance)
		mb->call(p_target, args, argc, ce); // what call() would reach
	else
		p_target->call(c.method, args, argc, ce);
	if (ce.error != Variant::CallError::CALL_OK) {
		// The handler may have deleted the target or the source, so both are looked up again by id
		// before the message uses them. A missing method on a target whose class is not registered
		// is passed over in silence.
		Object *still = ObjectDB::get_instance(p_target_id);
		if (still && ObjectDB::get_instance(p_self_id) == this && !(ce.error == Variant::CallError::CALL_INVALID_METHOD && !ObjectTypeDB::type_exists(still->get_type_name()))) {
			ERR_PRINTS("Error calling method from signal '" + String(p_signal) + "': " + Variant::get_call_error_text(still, c.method, args, argc, ce));
		}
	}
}

// Drops the one-shot connections an emission went through, except those
// that their target's destructor or a handler already dropped.
void Object::_disconnect_oneshots(const StringName &p_signal, const Vector<Signal::Target> &p_used) {
	for (int i = 0; i < p_used.size(); i++) {
		const Signal::Target used = p_used[i];
		Object *target = ObjectDB::get_instance(used._id);
		// p_used holds ids, so a deleted target shows up here as null and is not touched.
		if (!target)
			continue; // the target's destructor already dropped the connection
		// Looked up afresh on each round, because disconnect() removes the whole entry of a class
		// signal once its last connection is gone. Calling disconnect() for a connection that no
		// longer exists would report an error.
		const Signal *cs = _extra->signal_map.getptr(p_signal);
		if (!cs || !cs->slot_map.has(used))
			continue; // a handler already disconnected it
		disconnect(p_signal, target, used.method);
	}
}

// Calls the handlers in the order of the slot map, on the caller's thread, except for deferred
// ones, which are queued. Connections made by a handler during the emission are not called in it;
// those removed meanwhile still are, if their target lives.
void Object::emit_signal(const StringName &p_name, const Variant **p_args, int p_argcount) {
	// Without an Extra block there can be no connection, so plain objects leave here at little
	// cost.
	if (_block_signals || !_extra)
		return;

	const Signal *s = _extra->signal_map.getptr(p_name);
	if (!s)
		return; // declared without connections, or not a signal at all: nothing to do

	// Handlers may change the connections (or delete this object): walk a
	// snapshot, which shares the storage until somebody writes to it.
	VMap<Signal::Target, Signal::Slot> slot_map = s->slot_map;
	const int ssize = slot_map.size();
	// The snapshot is not written to in this function, so the pointer to its pairs holds for the
	// whole loop.
	const VMap<Signal::Target, Signal::Slot>::Pair *slots = slot_map.get_array();

	// Kept in a local because a handler may delete this object; the id is then the means to find
	// out without reading a member.
	const ObjectID self_id = _instance_ID;
	const StringName &signal_name = p_name;

	// one-shot connections to drop afterwards (rare: made on first use)
	Vector<Signal::Target> oneshots;

	const Variant *args_stack[16];

	// Objects created by handlers do not move this number, as insertions leave it alone; only
	// removals do.
	const uint32_t deletions = _object_deletions();

	for (int i = 0; i < ssize; i++) {
		const Connection &c = slots[i].value.conn;
		const ObjectID target_id = slots[i].key._id;

		// A handler may have deleted this target: unless no object at all was
		// deleted since the emission began, look it up before calling.
		const bool none_deleted = _object_deletions() == deletions;
		// While nothing was deleted, the stored pointer is good and the table lookup is saved.
		// After a deletion the id decides, because the old address could by now belong to another
		// object.
		Object *target = none_deleted ? c.target : ObjectDB::get_instance(target_id);
		if (target) {
			// room for the arguments and the binds: on the stack up to 16
			const Variant **room = args_stack;
			const Variant **heap_args = nullptr;
			// With 10 arguments and 7 binds, 17 pointers are needed and go to the heap. Without
			// binds the caller's own array is passed on and no room is needed, whatever its
			// length.
			if (c.binds.size() && p_argcount + c.binds.size() > 16) {
				heap_args = (const Variant **)memalloc(sizeof(Variant *) * (p_argcount + c.binds.size()));
				ERR_CONTINUE(!heap_args);
				room = heap_args;
			}
			_emit_to(slots[i].value, target, target_id, self_id, signal_name, p_args, p_argcount, room);
			if (heap_args)
				memfree(heap_args);
		}

		// Collected here and dropped after the loop, so a handler that emits the same signal again
		// still reaches these connections. The inner emission then drops them, and
		// _disconnect_oneshots() skips them on the way out.
		if (c.flags & CONNECT_ONESHOT)
			oneshots.push_back(Signal::Target(target_id, c.method));

		// A handler may have deleted the source: nothing more may touch it.
		if (i + 1 < ssize && _object_deletions() != deletions && ObjectDB::get_instance(self_id) != this)
			return;
	}

	// The check in the loop does not run after the last handler, so the source is tested once more
	// before its signal map is used. Without one-shot connections nothing of the object is read
	// from here on, and the test is skipped.
	if (oneshots.size() && _object_deletions() != deletions && ObjectDB::get_instance(self_id) != this)
		return; // the source is gone; its destructor dropped every connection

	if (oneshots.size())
		_disconnect_oneshots(signal_name, oneshots);
}

void Object::emit_signal(const StringName &p_name, VARIANT_ARG_DECLARE) {
	VARIANT_ARGPTRS;
	int argc = _count_leading_args(argptr);
	emit_signal(p_name, argptr, argc);
}

Variant Object::_emit_signal(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	// The error is filled in before the check because the macro on the next lines returns at once.
	r_error.error = Variant::CallError::CALL_TOO_FEW_ARGUMENTS;
	r_error.argument = 0;
	ERR_FAIL_COND_V(p_argcount<1, Variant());
	if (p_args[0]->get_type() != Variant::STRING) {
		r_error.error = Variant::CallError::CALL_INVALID_ARGUMENT;
		r_error.argument = 0;
		r_error.expected = Variant::STRING;
		ERR_FAIL_COND_V(p_args[0]->get_type()!=Variant::STRING, Variant());
	}
	r_error.error = Variant::CallError::CALL_OK;
	StringName signal = *p_args[0];
	emit_signal(signal, &p_args[1], p_argcount - 1);
	return Variant();
}

void Object::get_signal_list(List<MethodInfo> *p_signals) const {
	// Signals come in the order script, class, user. The script's are asked from the stored script
	// and not from the instance, so they are listed even when the script has no instance.
	if (_extra && !_extra->script.is_null()) {
		Ref<Script> s(_extra->script);
		if (s.is_valid())
			s->get_script_signal_list(p_signals);
	}
	ObjectTypeDB::get_signal_list(get_type_name(), p_signals);
	if (!_extra)
		return;
	const VMap<StringName, Signal> &signal_map = _extra->signal_map;
	for (int i = 0; i < signal_map.size(); i++) {
		const Signal &s = signal_map.getv(i);
		// Entries without a user name exist just to hold connections of class or script signals,
		// which were listed above.
		if (s.user.name != "")
			p_signals->push_back(s.user);
	}
}

Array Object::_get_signal_list() const {
	List<MethodInfo> signal_list;
	get_signal_list(&signal_list);
	Array ret;
	for (List<MethodInfo>::Element *E = signal_list.front(); E; E = E->next())
		ret.push_back(Dictionary(E->get()));
	return ret;
}

void Object::get_signal_connection_list(const StringName &p_signal, List<Connection> *p_connections) const {
	if (!_extra)
		return;
	const Signal *s = _extra->signal_map.getptr(p_signal);
	if (!s)
		return;
	for (int i = 0; i < s->slot_map.size(); i++)
		p_connections->push_back(s->slot_map.getv(i).conn);
}

Array Object::_get_signal_connection_list(const String &p_signal) const {
	List<Connection> conns;
	get_signal_connection_list(p_signal, &conns);
	Array ret;
	for (List<Connection>::Element *E = conns.front(); E; E = E->next())
		ret.push_back(E->get());
	return ret;
}

void Object::get_all_signal_connections(List<Connection> *p_connections) const {
	if (!_extra)
		return;
	const VMap<StringName, Signal> &signal_map = _extra->signal_map;
	for (int i = 0; i < signal_map.size(); i++) {
		const Signal &s = signal_map.getv(i);
		for (int j = 0; j < s.slot_map.size(); j++)
			p_connections->push_back(s.slot_map.getv(j).conn);
	}
}

void Object::get_signals_connected_to_this(List<Connection> *p_connections) const {
	// Reads the incoming side, the list that connect() keeps on the target; the two functions
	// before this one read the outgoing side.
	if (!_extra || !_extra->connections)
		return;
	for (const List<Connection>::Element *E = _extra->connections->front(); E; E = E->next())
		p_connections->push_back(E->get());
}

bool Object::has_persistent_signal_connections() const {
	if (!_extra)
		return false;
	const VMap<StringName, Signal> &signal_map = _extra->signal_map;
	for (int i = 0; i < signal_map.size(); i++) {
		const Signal &s = signal_map.getv(i);
		for (int j = 0; j < s.slot_map.size(); j++) {
			if (s.slot_map.getv(j).conn.flags & CONNECT_PERSIST)
				return true;
		}
	}
	return false;
}

// Covers class and script signals. User signals are not looked for, because they have an entry in
// the signal map, which connect() and is_connected() consult before calling this.
bool Object::_signal_is_declared(const StringName &p_signal) const {
	if (ObjectTypeDB::has_signal(get_type_name(), p_signal))
		return true;
	if (_extra && !_extra->script.is_null()) {
		Ref<Script> scr(_extra->script);
		if (scr.is_valid() && scr->has_script_signal(p_signal))
			return true;
	}
	return false;
}

Error Object::connect(const StringName &p_signal, Object *p_to_object, const StringName &p_to_method, const Vector<Variant> &p_binds, uint32_t p_flags) {
	ERR_FAIL_NULL_V(p_to_object, ERR_INVALID_PARAMETER);

	// A signal that already has an entry was checked when the entry was made, so the declaration
	// is looked up only for the first connection.
	Signal *s = _extra ? _extra->signal_map.getptr(p_signal) : nullptr;
	if (!s) {
		bool signal_is_valid = _signal_is_declared(p_signal);
		ERR_FAIL_COND_V(!signal_is_valid, ERR_INVALID_PARAMETER);
		VMap<StringName, Signal> &signal_map = _get_extra()->signal_map;
		signal_map.insert(p_signal, Signal());
		// Fetched after the insertion, since inserting may move the map's storage.
		s = signal_map.getptr(p_signal);
	}

	Signal::Target target(p_to_object->get_instance_ID(), p_to_method);
	// A connection is identified by target id and method alone. A second one to the same method is
	// refused even when its binds or flags differ.
	ERR_FAIL_COND_V(s->slot_map.has(target), ERR_INVALID_PARAMETER);

	Signal::Slot slot;
	Connection conn;
	conn.source = this;
	conn.target = p_to_object;
	conn.method = p_to_method;
	conn.signal = p_signal;
	conn.flags = p_flags;
	conn.binds = p_binds;
	slot.conn = conn;
	// When an object connects to itself this is the same Extra block, which exists by now, so s
	// stays valid.
	Extra *te = p_to_object->_get_extra();
	if (!te->connections)
		te->connections = memnew(List<Connection>);
	// The slot keeps the list element, so disconnect() can erase the target's record directly
	// instead of searching for it.
	slot.cE = te->connections->push_back(conn);
	// "free" is left to call(), which refuses it for counted or notifying objects.
	if (p_to_object->_type_ptr && p_to_method != _n().free_) {
		// An object's class is final once it is post-initialised: when that
		// class keeps Object's `call`, a call by name ends at this binder
		// whenever no script runs on the target.
		const ObjectTypeDB::TypeInfo *ti = ObjectTypeDB::_get_type_info(*p_to_object->_type_ptr);
		// A class with its own call() has to see the calls by name, so no binder is stored for it
		// and _emit_to() goes through call().
		if (ti && !ti->call_overridden)
			slot.method_bind = ObjectTypeDB::get_method(ti, p_to_method);
	}
	s->slot_map.insert(target, slot);
	return OK;
}

bool Object::is_connected(const StringName &p_signal, Object *p_to_object, const StringName &p_to_method) const {
	ERR_FAIL_NULL_V(p_to_object, false);
	const Signal *s = _extra ? _extra->signal_map.getptr(p_signal) : nullptr;
	if (!s) {
		// A declared signal without connections has no entry, which is an ordinary "no". A name
		// that is not declared is reported as an error.
		if (_signal_is_declared(p_signal))
			return false;
		ERR_FAIL_COND_V(!s, false);
	}
	Signal::Target target(p_to_object->get_instance_ID(), p_to_method);
	return s->slot_map.has(target);
}

void Object::disconnect(const StringName &p_signal, Object *p_to_object, const StringName &p_to_method) {
	ERR_FAIL_NULL(p_to_object);
	Signal *s = _extra ? _extra->signal_map.getptr(p_signal) : nullptr;
	ERR_FAIL_COND(!s);
	Signal::Target target(p_to_object->get_instance_ID(), p_to_method);
	// Disconnecting something that is not connected is an error, so callers that are not sure
	// should ask is_connected() first.
	int idx = s->slot_map.find(target);
	if (idx < 0) {
		ERR_FAIL();
	}

	Signal::Slot &slot = s->slot_map.getv(idx);
	Extra *te = p_to_object->_extra;
	if (te && te->connections) {
		// The target's record goes first because cE is read from the slot, and the reference to
		// the slot is invalid after the erase below. The list itself is deleted with its last
		// element; _disconnect_all() relies on the null pointer.
		te->connections->erase(slot.cE);
		if (te->connections->empty()) {
			memdelete(te->connections);
			te->connections = nullptr;
		}
	}
	s->slot_map.erase(target);

	// s may not be used after this erase. A user signal has to stay, as its entry is also its
	// declaration; a script signal's entry stays too, with no connections in it.
	if (s->slot_map.empty() && ObjectTypeDB::has_signal(get_type_name(), p_signal)) {
		// a class signal without connections keeps no entry (user signals do)
		_extra->signal_map.erase(p_signal);
	}
}

Error Object::_connect_bind(const StringName &p_signal, Object *p_to_object, const StringName &p_to_method, const Array &p_binds, uint32_t p_flags) {
	Vector<Variant> binds;
	for (int i = 0; i < p_binds.size(); i++)
		binds.push_back(p_binds[i]);
	return connect(p_signal, p_to_object, p_to_method, binds, p_flags);
}

void Object::set_block_signals(bool p_block) {
	_block_signals = p_block;
}

bool Object::is_blocking_signals() const {
	return _block_signals;
}

// ---------------------------------------------------------------------------
// Translation

Object::TranslateFunc Object::translate_func = nullptr;

void Object::set_message_translation(bool p_enable) {
	_can_translate = p_enable;
}

bool Object::can_translate_messages() const {
	return _can_translate;
}

StringName Object::XL_MESSAGE(const StringName &p_message) const {
	// Gives the text back unchanged when translation is switched off for this object or no
	// translate function is installed.
	if (!_can_translate || !translate_func)
		return p_message;
	return translate_func(p_message);
}

StringName Object::tr(const StringName &p_message) const {
	return XL_MESSAGE(p_message);
}

// ---------------------------------------------------------------------------
// Other

void Object::add_change_receptor(Object *p_receptor) {
	// The receptors are the keys of a map, so adding one twice keeps a single entry. They are held
	// as plain pointers: a receptor has to be removed before it is deleted.
	_get_extra()->change_receptors.insert(p_receptor, true);
}

void Object::remove_change_receptor(Object *p_receptor) {
	if (_extra)
		_extra->change_receptors.erase(p_receptor);
}

void Object::_set_bind(const String &p_set, const Variant &p_value) {
	set(p_set, p_value);
}

Variant Object::_get_bind(const String &p_name) const {
	return get(p_name);
}

Array Object::_get_property_list_bind() const {
	List<PropertyInfo> lpi;
	get_property_list(&lpi);
	return convert_property_list(&lpi);
}

Array Object::_get_method_list_bind() const {
	List<MethodInfo> ml;
	get_method_list(&ml);
	Array ret;
	for (List<MethodInfo>::Element *E = ml.front(); E; E = E->next()) {
		Dictionary d = E->get();
		ret.push_back(d);
	}
	return ret;
}

void Object::_clear_internal_resource_paths(const Variant &p_var, int p_depth) {
	if (p_depth > Variant::MAX_RECURSION_DEPTH)
		return; // a container that holds itself
	switch (p_var.get_type()) {
		case Variant::OBJECT: {
			Object *o = p_var;
			if (!o || !o->is_type("Resource"))
				return;
			String path = o->call("get_path");
			if (!path.begins_with("res://") || path.find("::") == -1)
				return; // a resource with its own file
			// Cleared before going deeper: when two resources refer to each other, the second
			// visit finds an empty path and stops at the test above.
			o->call("set_path", String());
			o->_clear_internal_resource_paths_of_properties(p_depth + 1);
		} break;
		case Variant::ARRAY: {
			Array a = p_var;
			for (int i = 0; i < a.size(); i++)
				_clear_internal_resource_paths(a[i], p_depth + 1);
		} break;
		case Variant::DICTIONARY: {
			Dictionary d = p_var;
			List<Variant> keys;
			d.get_key_list(&keys);
			for (List<Variant>::Element *E = keys.front(); E; E = E->next()) {
				// Keys can be resources or containers too, so they are searched like the values.
				_clear_internal_resource_paths(E->get(), p_depth + 1);
				_clear_internal_resource_paths(d[E->get()], p_depth + 1);
			}
		} break;
		default: {
		}
	}
}

void Object::_clear_internal_resource_paths_of_properties(int p_depth) {
	List<PropertyInfo> pinfo;
	get_property_list(&pinfo);
	for (List<PropertyInfo>::Element *E = pinfo.front(); E; E = E->next()) {
		// Category entries are headings without a value to read.
		if (E->get().usage & PROPERTY_USAGE_CATEGORY)
			continue;
		_clear_internal_resource_paths(get(E->get().name), p_depth);
	}
}

// Starts at the properties, so the path of this object itself is left as it is.
void Object::clear_internal_resource_paths() {
	_clear_internal_resource_paths_of_properties(0);
}

// ---------------------------------------------------------------------------
// Bindings

void Object::_bind_methods() {
	// These names are what scripts and call() see, so renaming one breaks callers by name. The
	// private variants bound here swap lists for arrays, and DEFVAL gives the trailing arguments
	// that may be left out.
	ObjectTypeDB::bind_method(_MD("get_type"), &Object::get_type);
	ObjectTypeDB::bind_method(_MD("is_type", "type"), &Object::is_type);
	ObjectTypeDB::bind_method(_MD("set", "property", "value"), &Object::_set_bind);
	ObjectTypeDB::bind_method(_MD("get", "property"), &Object::_get_bind);
	ObjectTypeDB::bind_method(_MD("get_property_list"), &Object::_get_property_list_bind);
	ObjectTypeDB::bind_method(_MD("get_method_list"), &Object::_get_method_list_bind);
	ObjectTypeDB::bind_method(_MD("notification", "what", "reversed"), &Object::notification, DEFVAL(false));
	ObjectTypeDB::bind_method(_MD("get_instance_ID"), &Object::get_instance_ID);

	ObjectTypeDB::bind_method(_MD("set_script", "script:Script"), &Object::set_script);
	ObjectTypeDB::bind_method(_MD("get_script:Script"), &Object::get_script);

	ObjectTypeDB::bind_method(_MD("set_meta", "name", "value"), &Object::set_meta);
	ObjectTypeDB::bind_method(_MD("get_meta", "name", "value"), &Object::get_meta);
	ObjectTypeDB::bind_method(_MD("has_meta", "name"), &Object::has_meta);
	ObjectTypeDB::bind_method(_MD("get_meta_list"), &Object::_get_meta_list_bind);

	ObjectTypeDB::bind_method(_MD("add_user_signal", "signal", "arguments"), &Object::_add_user_signal, DEFVAL(Array()));
	ObjectTypeDB::bind_method(_MD("has_user_signal", "signal"), &Object::_has_user_signal);

	{
		// The three native bindings take a variable number of arguments. Their MethodInfo
		// describes just the fixed first one; the functions check it and treat the rest as
		// arguments to pass on.
		MethodInfo mi;
		mi.name = "emit_signal";
		mi.arguments.push_back(PropertyInfo(Variant::STRING, "signal"));
		ObjectTypeDB::bind_native_method(METHOD_FLAGS_DEFAULT, "emit_signal", &Object::_emit_signal, mi);
	}
	{
		MethodInfo mi;
		mi.name = "call";
		mi.arguments.push_back(PropertyInfo(Variant::STRING, "method"));
		ObjectTypeDB::bind_native_method(METHOD_FLAGS_DEFAULT, "call", &Object::_call_bind, mi);
	}
	{
		MethodInfo mi;
		mi.name = "call_deferred";
		mi.arguments.push_back(PropertyInfo(Variant::STRING, "method"));
		ObjectTypeDB::bind_native_method(METHOD_FLAGS_DEFAULT, "call_deferred", &Object::_call_deferred_bind, mi);
	}

	ObjectTypeDB::bind_method(_MD("callv:Variant", "method", "arg_array"), &Object::callv);
	ObjectTypeDB::bind_method(_MD("has_method", "method"), &Object::has_method);
	ObjectTypeDB::bind_method(_MD("get_signal_list"), &Object::_get_signal_list);
	ObjectTypeDB::bind_method(_MD("get_signal_connection_list", "signal"), &Object::_get_signal_connection_list);

	ObjectTypeDB::bind_method(_MD("connect", "signal", "target:Object", "method", "binds", "flags"), &Object::_connect_bind, DEFVAL(Array()), DEFVAL(0));
	ObjectTypeDB::bind_method(_MD("disconnect", "signal", "target:Object", "method"), &Object::disconnect);
	ObjectTypeDB::bind_method(_MD("is_connected", "signal", "target:Object", "method"), &Object::is_connected);

	ObjectTypeDB::bind_method(_MD("set_block_signals", "enable"), &Object::set_block_signals);
	ObjectTypeDB::bind_method(_MD("is_blocking_signals"), &Object::is_blocking_signals);
	ObjectTypeDB::bind_method(_MD("set_message_translation", "enable"), &Object::set_message_translation);
	ObjectTypeDB::bind_method(_MD("can_translate_messages"), &Object::can_translate_messages);
	ObjectTypeDB::bind_method(_MD("property_list_changed_notify"), &Object::property_list_changed_notify);

	ObjectTypeDB::bind_method(_MD("XL_MESSAGE", "message"), &Object::XL_MESSAGE);
	ObjectTypeDB::bind_method(_MD("tr", "message"), &Object::tr);
	ObjectTypeDB::bind_method(_MD("is_queued_for_deletion"), &Object::is_queued_for_deletion);

	// Adds a description of "free" without a binder, as call() carries it out itself.
	ObjectTypeDB::add_virtual_method("Object", MethodInfo("free"), false);

	ADD_SIGNAL(MethodInfo("script_changed"));

	BIND_CONSTANT(NOTIFICATION_POSTINITIALIZE);
	BIND_CONSTANT(NOTIFICATION_PREDELETE);
	BIND_CONSTANT(CONNECT_DEFERRED);
	BIND_CONSTANT(CONNECT_PERSIST);
	BIND_CONSTANT(CONNECT_ONESHOT);
}

// ---------------------------------------------------------------------------
// ObjectDB: an open-addressing table from instance id to object (linear
// probing, deletion by backward shift). Writers hold the global lock. Readers
// take no lock. An insertion only fills an empty slot (the object pointer
// first, then, released, the id), which a reader either sees whole or not at
// all; a removal moves entries around, so it bumps the sequence number before
// and after: readers retry when it was odd or moved while they looked. A table
// replaced by a bigger one stays allocated until cleanup, so a reader never
// touches freed memory (the tables only double, so that is at most as much
// again as the current one).

namespace {
struct _ObjectSlot {
	ObjectID id; // 0: empty
	Object *obj;
};

struct _ObjectTable {
	_ObjectSlot *slots; // on a cache-line boundary inside `block`
	void *block;
	uint32_t mask; // capacity - 1 (a power of two)
	// Forms a chain back to the first table, which _db_free_tables() follows to free them.
	_ObjectTable *retired; // the table this one replaced
};

_ObjectTable *db_table = nullptr;
// The current table's slots and mask, for writers (global lock held): one
// load less than going through db_table on every add and remove.
_ObjectSlot *db_slots = nullptr;
uint32_t db_mask = 0;
uint32_t db_count = 0;
// Half the capacity, so probes stay short and a free slot exists to end them. Starting at 0, it
// makes the first registration build the first table.
uint32_t db_limit = 0; // db_count may grow up to this before the table doubles
ObjectID instance_counter = 0;
// Once true, new ids are checked against the live ones, which costs a lookup on each registration.
bool counter_wrapped = false;

// Runs of four consecutive ids share a cache line of slots (objects made one
// after the other are registered and looked up next to each other); the runs
// themselves are scattered over the table, so that long-lived objects never
// form long clusters.
_FORCE_INLINE_ uint32_t _db_hash(ObjectID p_id) {
	// The low two bits pass through unchanged and the rest is scattered by the multiplication. In
	// a table of 1024 slots the ids 4 to 7 get the homes 708 to 711, four neighbours in one
	// aligned group.
	return (((p_id >> 2) * 2654435761u) << 2) | (p_id & 3);
}

// Walks from the home slot to the id or to the first empty slot, which proves the id absent
// because removals leave no gaps. The loop is bounded by the capacity, since a reader may look
// while entries move.
_FORCE_INLINE_ _ObjectSlot *_db_find_slot_in(_ObjectSlot *p_slots, uint32_t p_mask, ObjectID p_id) {
	const uint32_t mask = p_mask;
	uint32_t i = _db_hash(p_id) & mask;
	for (uint32_t n = 0; n <= mask; n++) {
		_ObjectSlot *s = &p_slots[i];
		// Pairs with the release in _db_set(): whoever sees the id also sees the object pointer
		// stored before it.
		ObjectID sid = __atomic_load_n(&s->id, __ATOMIC_ACQUIRE);
		if (sid == p_id)
			return s;
		if (sid == 0)
			return nullptr;
		i = (i + 1) & mask;
	}
	return nullptr;
}

_FORCE_INLINE_ _ObjectSlot *_db_find_slot(_ObjectTable *p_table, ObjectID p_id) {
	return _db_find_slot_in(p_table->slots, p_table->mask, p_id);
}

// Writers only (global lock held).
_FORCE_INLINE_ _ObjectSlot *_db_find_current(ObjectID p_id) {
	return db_slots ? _db_find_slot_in(db_slots, db_mask, p_id) : nullptr;
}

_FORCE_INLINE_ bool _db_has(ObjectID p_id) {
	return _db_find_current(p_id) != nullptr;
}

// Makes the number odd. The fence keeps the slot changes that follow from becoming visible before
// it. Writers hold the global lock, so reading db_seq plainly here is enough.
_FORCE_INLINE_ void _db_write_begin() {
	__atomic_store_n(&db_seq, db_seq + 1, __ATOMIC_RELAXED);
	__atomic_thread_fence(__ATOMIC_RELEASE);
}

// Makes the number even again; the release publishes the moved entries together with it.
_FORCE_INLINE_ void _db_write_end() {
	__atomic_store_n(&db_seq, db_seq + 1, __ATOMIC_RELEASE);
}

_FORCE_INLINE_ void _db_set(_ObjectSlot *p_slot, ObjectID p_id, Object *p_obj) {
	__atomic_store_n(&p_slot->obj, p_obj, __ATOMIC_RELAXED);
	__atomic_store_n(&p_slot->id, p_id, __ATOMIC_RELEASE);
}

// Needs a table with a free slot, or the loop would not end, and an id that is not in it yet. The
// half-full limit provides the first, the choice of ids in _db_add() the second.
_FORCE_INLINE_ void _db_insert_slot(_ObjectSlot *p_slots, uint32_t p_mask, ObjectID p_id, Object *p_obj) {
	uint32_t i = _db_hash(p_id) & p_mask;
	while (p_slots[i].id != 0)
		i = (i + 1) & p_mask;
	_db_set(&p_slots[i], p_id, p_obj);
}

// Builds a table of twice the size, or 1024 slots at first, and makes it current. On failure it
// returns false and the old table stays in use unchanged.
bool _db_grow() {
	uint32_t old_capacity = db_table ? db_table->mask + 1 : 0;
	uint32_t new_capacity = old_capacity ? old_capacity * 2 : 1024;
	// Doubling 2147483648 slots overflows 32 bits to 0.
	ERR_FAIL_COND_V(new_capacity == 0, false);
	_ObjectTable *nt = (_ObjectTable *)memalloc(sizeof(_ObjectTable));
	ERR_FAIL_COND_V(!nt, false);
	nt->block = memalloc(sizeof(_ObjectSlot) * new_capacity + 63);
	if (!nt->block) {
		memfree(nt);
		ERR_FAIL_V(false);
	}
	// Rounds up to a multiple of 64, for which the 63 extra bytes were allocated: a block at
	// 0x1010 gives slots at 0x1040. The raw pointer is kept, as that is the one to free.
	nt->slots = (_ObjectSlot *)(((uintptr_t)nt->block + 63) & ~(uintptr_t)63);
	nt->mask = new_capacity - 1;
	nt->retired = db_table;
	for (uint32_t i = 0; i < new_capacity; i++) {
		nt->slots[i].id = 0;
		nt->slots[i].obj = nullptr;
	}
	// Entries are inserted anew rather than copied in place, because the home slot depends on the
	// mask.
	for (uint32_t i = 0; i < old_capacity; i++) {
		if (db_table->slots[i].id)
			_db_insert_slot(nt->slots, nt->mask, db_table->slots[i].id, db_table->slots[i].obj);
	}
	__atomic_store_n(&db_table, nt, __ATOMIC_RELEASE); // readers see a complete table
	db_slots = nt->slots;
	db_mask = nt->mask;
	db_limit = new_capacity / 2;
	return true;
}

// Closes the gap by pulling later entries of the cluster back, so no empty slot cuts an entry off
// from its home. Run it between _db_write_begin() and _db_write_end(), as a reader could otherwise
// miss an entry on the move.
_FORCE_INLINE_ void _db_erase_slot(_ObjectSlot *p_slot) {
	_ObjectSlot *const slots = db_slots;
	const uint32_t mask = db_mask;
	uint32_t hole = (uint32_t)(p_slot - slots);
	uint32_t j = hole;
	while (true) {
		j = (j + 1) & mask;
		const ObjectID jid = slots[j].id;
		if (jid == 0)
			break;
		// Example with homes: slot 2 is erased, slot 3 has home 2, slot 4 has home 4. The entry in
		// 3 moves to 2 and leaves the hole at 3; the one in 4 stays, since it already sits at its
		// home.
		uint32_t home = _db_hash(jid) & mask;
		// move j into the hole unless its home lies cyclically in (hole, j]
		bool keep = (hole <= j) ? (hole < home && home <= j) : (hole < home || home <= j);
		if (!keep) {
			_db_set(&slots[hole], jid, slots[j].obj);
			hole = j;
		}
	}
	// The hole ends up at the last entry moved, or at the erased slot when nothing moved.
	__atomic_store_n(&slots[hole].id, 0, __ATOMIC_RELAXED);
	__atomic_store_n(&slots[hole].obj, nullptr, __ATOMIC_RELAXED);
}

void _db_free_tables() {
	_ObjectTable *t = db_table;
	while (t) {
		_ObjectTable *r = t->retired;
		memfree(t->block);
		memfree(t);
		t = r;
	}
	db_table = nullptr;
	db_slots = nullptr;
	db_mask = 0;
	// With the limit back at 0 and db_count reset by cleanup(), a later registration would build a
	// new first table.
	db_limit = 0;
}

// Live ids in ascending order (global lock held).
Vector<ObjectID> _db_sorted_ids() {
	Vector<ObjectID> ids;
	if (db_table) {
		for (uint32_t i = 0; i <= db_table->mask; i++) {
			if (db_table->slots[i].id)
				ids.push_back(db_table->slots[i].id);
		}
	}
	ids.sort();
	return ids;
}

// The next id after the counter wrapped: 0 and ids still alive are skipped,
// so that ids are never reused within a run (global lock held).
ObjectID _db_next_wrapped_id() {
	// With the counter at 10 and object 11 alive, the result is 12. Past the highest value the
	// counter becomes 0, which marks empty slots, so it goes on from 1.
	do {
		instance_counter++;
		if (instance_counter == 0) {
			counter_wrapped = true;
			instance_counter = 1;
		}
	} while (_db_has(instance_counter));
	return instance_counter;
}

// Registers an object under the next id; 0 when the table cannot grow.
_FORCE_INLINE_ ObjectID _db_add(Object *p_object) {
	_global_lock();
	// Growing comes before the id is chosen, so a failure uses up no id. The object that would
	// exceed the limit triggers it: with 1024 slots that is the 513th live one.
	if (__builtin_expect(db_count >= db_limit, 0)) {
		if (!_db_grow()) {
			_global_unlock();
			return 0;
		}
	}
	ObjectID id = instance_counter + 1;
	if (__builtin_expect(id == 0 || counter_wrapped, 0))
		id = _db_next_wrapped_id();
	instance_counter = id;
	_db_insert_slot(db_slots, db_mask, id, p_object);
	db_count++;
	_global_unlock();
	return id;
}

// Unregisters an object; false when it was not registered.
_FORCE_INLINE_ bool _db_remove(ObjectID p_id) {
	_global_lock();
	_ObjectSlot *slot = _db_find_current(p_id);
	if (__builtin_expect(!slot, 0)) {
		_global_unlock();
		return false;
	}
	// The number is bumped only around a real removal; a failed lookup returns above without
	// disturbing readers or running emissions.
	_db_write_begin();
	_db_erase_slot(slot);
	_db_write_end();
	db_count--;
	_global_unlock();
	return true;
}
} // namespace

// ---------------------------------------------------------------------------
// Construction and destruction

Object::Object() :
		_is_queued_for_deletion(false),
		_class_has_hooks(true) {
	// From here on the id finds this object, although the constructors of derived classes have not
	// run yet.
	_instance_ID = _db_add(this);
}

// Scripts and connections go while the object is still registered and keeps its id: disconnect()
// builds its key from that id, so clearing it earlier would leave connections behind in other
// objects.
Object::~Object() {
	if (script_instance || _extra)
		_destroy_extras();
	if (__builtin_expect(!_db_remove(_instance_ID), 0))
		ObjectDB::remove_instance(this); // not registered: reports it
	_instance_ID = 0;
	_predelete_ok = 2;
}

ObjectID ObjectDB::add_instance(Object *p_object) {
	// An object gets its id in its constructor, so one that still has an id is refused. The new id
	// is returned, not written into the object.
	ERR_FAIL_COND_V(p_object->get_instance_ID()!=0, 0);
	return _db_add(p_object);
}

void ObjectDB::remove_instance(Object *p_object) {
	_GLOBAL_LOCK_
	_ObjectSlot *slot = _db_find_current(p_object->get_instance_ID());
	ERR_FAIL_COND(!slot);
	_db_write_begin();
	_db_erase_slot(slot);
	_db_write_end();
	db_count--;
}

Object *ObjectDB::get_instance(ObjectID p_instance_ID) {
	// 0 is the mark of an empty slot and must not be searched for as an id.
	if (p_instance_ID == 0)
		return nullptr;
	// Reads without the lock and accepts the result only if the sequence number was even and did
	// not move meanwhile; otherwise it looks again. The answer describes that moment: nothing here
	// keeps the object alive afterwards.
	while (true) {
		uint32_t seq = __atomic_load_n(&db_seq, __ATOMIC_ACQUIRE);
		if (seq & 1) {
			// a writer is busy: wait for it behind the lock
			_GLOBAL_LOCK_
			_ObjectTable *t = db_table;
			_ObjectSlot *s = t ? _db_find_slot(t, p_instance_ID) : nullptr;
			return s ? s->obj : nullptr;
		}
		_ObjectTable *t = __atomic_load_n(&db_table, __ATOMIC_ACQUIRE);
		Object *found = nullptr;
		if (t) {
			_ObjectSlot *s = _db_find_slot(t, p_instance_ID);
			if (s)
				found = __atomic_load_n(&s->obj, __ATOMIC_RELAXED);
		}
		// Keeps the slot reads above from slipping past the second look at the number, which would
		// make the comparison meaningless.
		__atomic_thread_fence(__ATOMIC_ACQUIRE);
		if (__atomic_load_n(&db_seq, __ATOMIC_RELAXED) == seq)
			return found;
	}
}

void ObjectDB::debug_objects(DebugFunc p_func) {
	_GLOBAL_LOCK_
	// a snapshot, so the callback may create or delete objects
	Vector<ObjectID> ids = _db_sorted_ids();
	for (int i = 0; i < ids.size(); i++) {
		// Looked up by id for each call, as an earlier callback may have deleted the object or
		// caused the table to be replaced.
		_ObjectSlot *s = db_table ? _db_find_slot(db_table, ids[i]) : nullptr;
		if (s)
			p_func(s->obj);
	}
}

int ObjectDB::get_object_count() {
	_GLOBAL_LOCK_
	return (int)db_count;
}

void ObjectDB::_set_instance_counter(ObjectID p_counter) {
	_GLOBAL_LOCK_
	instance_counter = p_counter;
	// The new start may lie below ids in use: set to 10 while 11 lives, the next object gets 12.
	counter_wrapped = true; // from now on every id is checked against the live ones
}

// Meant for the end of the run: it reports objects still registered, then frees the current table
// and the retired ones. After it, lookups give null even for objects that still exist.
void ObjectDB::cleanup() {
	_GLOBAL_LOCK_
	if (db_count) {
		WARN_PRINT("ObjectDB Instances still exist!");
		if (OS::get_singleton() && OS::get_singleton()->is_stdout_verbose()) {
			// Sorted, so the listing follows the order of ids rather than the scattered order of
			// the table.
			Vector<ObjectID> ids = _db_sorted_ids();
			for (int i = 0; i < ids.size(); i++) {
				Object *obj = _db_find_slot(db_table, ids[i])->obj;
				String extra;
				if (obj->is_type("Node"))
					extra = " - Node Name: " + String(obj->call("get_name"));
				if (obj->is_type("Resource"))
					extra = " - Resource Name: " + String(obj->call("get_name")) + " Path: " + String(obj->call("get_path"));
				print_line("Leaked Instance: " + String(obj->get_type()) + ":" + itos(obj->get_instance_ID()) + extra);
			}
		}
	}
	// Freeing the tables counts as a removal, so code that compares the sequence number notices
	// the change.
	_db_write_begin();
	_db_free_tables();
	db_count = 0;
	_db_write_end();
}
