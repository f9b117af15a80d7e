/*
 * Keeps one static table of class records and answers questions about names, inheritance and
 * members from it. A parent has to be registered before its children, and a class before its
 * constants, signals, properties and methods, because the functions that add them look the record
 * up first. Functions that add entries hold the registry mutex, while lookups take no lock. Member
 * lookups start at the named class and climb inherits_ptr, so the nearest declaration hides an
 * ancestor's. Setting or reading a property turns its stored accessor into a method call on the
 * object. init() creates the mutex; cleanup() deletes the bound methods, the tables' contents and
 * the mutex.
 */
#include "core/object_type_db.h"

#include "core/os/mutex.h"

HashMap<StringName, ObjectTypeDB::TypeInfo, StringNameHasher> ObjectTypeDB::types;
HashMap<StringName, StringName, StringNameHasher> ObjectTypeDB::compat_types;
HashMap<StringName, StringName, StringNameHasher> ObjectTypeDB::resource_base_extensions;
ObjectTypeDB::APIType ObjectTypeDB::current_api = ObjectTypeDB::API_CORE;
Mutex *ObjectTypeDB::lock = nullptr;
bool ObjectTypeDB::locking = true;

// Registration only happens during start-up on the main thread, and then the
// registry is read without locks. The registry mutex serialises writers.
#define OBJTYPE_WLOCK MutexLock _rw_lockw_(lock)

// Exact-name lookup that yields a writable record, or null for an unknown name. Compatibility
// names are not translated here; _find does that.
ObjectTypeDB::TypeInfo *ObjectTypeDB::_get_type(const StringName &p_type) {
	return types.getptr(p_type);
}

// A registered class takes precedence over a compatibility entry with the same name. The
// translation is a single hop: if A maps to B and B maps to C, but B is not registered, looking up
// A gives null.
const ObjectTypeDB::TypeInfo *ObjectTypeDB::_find(const StringName &p_type) {
	const TypeInfo *ti = types.getptr(p_type);
	if (!ti) {
		const StringName *compat = compat_types.getptr(p_type);
		if (compat)
			ti = types.getptr(*compat);
	}
	return ti;
}

// Both checks come before the table is changed, so a duplicate name or an unregistered parent
// leaves the registry as it was. An empty p_inherits marks a root class, whose inherits_ptr stays
// null and ends the upward walks.
void ObjectTypeDB::_add_type2(const StringName &p_type, const StringName &p_inherits) {
	OBJTYPE_WLOCK;

	const StringName &name = p_type;
	ERR_FAIL_COND(types.has(name));

	TypeInfo ti;
	ti.name = name;
	ti.inherits = p_inherits;
	// Stamps the record with the API group in force at this moment, so set_current_api has to be
	// called before the classes it should apply to are registered.
	ti.api = current_api;

	if (ti.inherits != StringName()) {
		ERR_FAIL_COND(!types.has(ti.inherits)); // the parent registers first
		types.set(name, ti);
		// The parent link is written to the record inside the table, since the local ti was only
		// the source for it and goes away on return.
		TypeInfo *nt = types.getptr(name);
		nt->inherits_ptr = types.getptr(ti.inherits);
	} else {
		types.set(name, ti);
	}
	// Growing the table moves no TypeInfo (each lives in its own element), so
	// parent pointers stay valid.
}

// Hash table order says nothing useful to a reader, hence the sort. It covers the whole list,
// including entries the caller had already put in it.
void ObjectTypeDB::get_type_list(List<StringName> *p_types) {
	const StringName *k = nullptr;
	while ((k = types.next(k)))
		p_types->push_back(*k);
	p_types->sort_custom<StringNameAlphCompare>();
}

// Collects indirect descendants as well as direct children, leaves out p_type itself, and returns
// them in table order, unsorted. Every registered class is tested with a climb through its
// ancestors, so the cost grows with the size of the registry.
void ObjectTypeDB::get_inheriters_from(const StringName &p_type, List<StringName> *p_types) {
	const StringName *k = nullptr;
	while ((k = types.next(k))) {
		if (*k != p_type && is_type(*k, p_type))
			p_types->push_back(*k);
	}
}

// An empty result has two meanings: a root class, or an unregistered name, which also reports an
// error.
StringName ObjectTypeDB::type_inherits_from(const StringName &p_type) {
	const TypeInfo *ti = types.getptr(p_type);
	ERR_FAIL_COND_V(!ti, StringName());
	return ti->inherits;
}

StringName ObjectTypeDB::get_parent_type(const StringName &p_type) {
	const TypeInfo *ti = types.getptr(p_type);
	ERR_FAIL_COND_V(!ti, StringName());
	return ti->inherits;
}

ObjectTypeDB::APIType ObjectTypeDB::get_api_type(const StringName &p_type) {
	const TypeInfo *ti = types.getptr(p_type);
	ERR_FAIL_COND_V(!ti, API_NONE);
	return ti->api;
}

uint64_t ObjectTypeDB::get_api_hash(APIType) {
	return 0;
}

bool ObjectTypeDB::type_exists(const StringName &p_type) {
	return types.has(p_type);
}

void ObjectTypeDB::add_compatibility_type(const StringName &p_type, const StringName &p_fallback) {
	OBJTYPE_WLOCK;
	compat_types.set(p_type, p_fallback);
}

// Climbs by name instead of by inherits_ptr. The comparison comes before the lookup, so a name
// counts as its own type even when it is not registered, and an empty p_type or p_inherits gives
// false. Compatibility names are not translated.
bool ObjectTypeDB::is_type(const StringName &p_type, const StringName &p_inherits) {
	StringName inherits = p_type;
	int guard = 0;
	while (inherits != StringName()) {
		if (inherits == p_inherits)
			return true;
		const TypeInfo *ti = types.getptr(inherits);
		// Stops at an ancestor with no record, and also bounds the climb: the 1025th successful
		// lookup gives up, so a loop in the parent names cannot hang the caller.
		if (!ti || ++guard > 1024)
			return false;
		inherits = ti->inherits;
	}
	return false;
}

// Accepts compatibility names through _find. A disabled class, or one without a creation function
// such as a class registered with register_virtual_type alone, reports an error and yields null.
Object *ObjectTypeDB::instance(const StringName &p_type) {
	Object *(*func)() = nullptr;
	{
		const TypeInfo *ti = _find(p_type);
		ERR_FAIL_COND_V(!ti, NULL);
		ERR_FAIL_COND_V(ti->disabled, NULL);
		ERR_FAIL_COND_V(!ti->creation_func, NULL);
		func = ti->creation_func;
	}
	// the constructor runs outside any registry lock: it may look classes up itself
	return func();
}

// Applies the same tests as instance() without creating anything. A disabled or abstract class
// gives a quiet false, but an unknown name also reports an error.
bool ObjectTypeDB::can_instance(const StringName &p_type) {
	const TypeInfo *ti = _find(p_type);
	ERR_FAIL_COND_V(!ti, false);
	return !ti->disabled && ti->creation_func != nullptr;
}

// ---------------------------------------------------------------------------
// Integer constants

void ObjectTypeDB::bind_integer_constant(const StringName &p_type, const StringName &p_name, int p_constant) {
	OBJTYPE_WLOCK;
	TypeInfo *type = types.getptr(p_type);
	ERR_FAIL_COND(!type);
	// A constant keeps its first value: a repeat in the same class is refused before
	// constant_order is touched, so the map and the order list hold the same names.
	if (type->constant_map.has(p_name)) {
		ERR_FAIL();
	}
	type->constant_map[p_name] = p_constant;
	type->constant_order.push_back(p_name);
}

// Names come out in binding order within a class, with the class's own before its ancestors'. An
// unknown class adds nothing and reports no error.
void ObjectTypeDB::get_integer_constant_list(const StringName &p_type, List<String> *p_constants, bool p_no_inheritance) {
	const TypeInfo *type = types.getptr(p_type);
	while (type) {
		for (const List<StringName>::Element *E = type->constant_order.front(); E; E = E->next())
			p_constants->push_back(E->get());
		if (p_no_inheritance)
			break;
		type = type->inherits_ptr;
	}
}

// Returns 0 when no class in the chain has the constant. Since 0 is also a legitimate value, a
// caller that must tell the two apart has to pass p_success.
int ObjectTypeDB::get_integer_constant(const StringName &p_type, const StringName &p_name, bool *p_success) {
	const TypeInfo *type = types.getptr(p_type);
	while (type) {
		const int *constant = type->constant_map.getptr(p_name);
		if (constant) {
			if (p_success)
				*p_success = true;
			return *constant;
		}
		type = type->inherits_ptr;
	}
	if (p_success)
		*p_success = false;
	return 0;
}

// ---------------------------------------------------------------------------
// Signals

void ObjectTypeDB::add_signal(const StringName &p_type, const MethodInfo &p_signal) {
	OBJTYPE_WLOCK;
	TypeInfo *type = types.getptr(p_type);
	ERR_FAIL_COND(!type);
	StringName sname = p_signal.name;
	// Adding a signal name again replaces the earlier description, unlike constants and methods,
	// where a repeat is refused.
	type->signal_map[sname] = p_signal;
}

void ObjectTypeDB::get_signal_list(const StringName &p_type, List<MethodInfo> *p_signals, bool p_no_inheritance) {
	const TypeInfo *type = types.getptr(p_type);
	ERR_FAIL_COND(!type);
	const TypeInfo *check = type;
	while (check) {
		// next() begins at the first key when given null and returns null after the last one, so
		// the cursor must start as null for each class in the chain.
		const StringName *S = nullptr;
		while ((S = check->signal_map.next(S)))
			p_signals->push_back(check->signal_map[*S]);
		if (p_no_inheritance)
			return;
		check = check->inherits_ptr;
	}
}

bool ObjectTypeDB::has_signal(const StringName &p_type, const StringName &p_signal) {
	const TypeInfo *check = types.getptr(p_type);
	while (check) {
		if (check->signal_map.has(p_signal))
			return true;
		check = check->inherits_ptr;
	}
	return false;
}

// r_signal is optional and is written only when the signal is found, so a caller must not read it
// after a false result.
bool ObjectTypeDB::get_signal(const StringName &p_type, const StringName &p_signal, MethodInfo *r_signal) {
	const TypeInfo *check = types.getptr(p_type);
	while (check) {
		const MethodInfo *mi = check->signal_map.getptr(p_signal);
		if (mi) {
			if (r_signal)
				*r_signal = *mi;
			return true;
		}
		check = check->inherits_ptr;
	}
	return false;
}

// ---------------------------------------------------------------------------
// Properties

void ObjectTypeDB::add_property(const StringName &p_type, const PropertyInfo &p_pinfo, const StringName &p_setter, const StringName &p_getter, int p_index) {
	OBJTYPE_WLOCK;
	TypeInfo *type = types.getptr(p_type);
	ERR_FAIL_COND(!type);

	// Accessors are resolved to binders once, here, and get_method also finds inherited ones. Bind
	// the methods before the property: a name that cannot be resolved yet leaves a null pointer,
	// and later access then goes through the object's call() by name.
	MethodBind *mb_set = nullptr;
	if (p_setter != StringName())
		mb_set = get_method(p_type, p_setter);
	MethodBind *mb_get = nullptr;
	if (p_getter != StringName())
		mb_get = get_method(p_type, p_getter);

	type->property_list.push_back(p_pinfo);
	StringName pname = p_pinfo.name;
	if (type->property_setget.has(pname))
		return; // the first registration of a name stands

	PropertySetGet psg;
	psg.setter = p_setter;
	psg.getter = p_getter;
	psg._setptr = mb_set;
	psg._getptr = mb_get;
	psg.index = p_index;
	psg.type = p_pinfo.type;
	type->property_setget[pname] = psg;
}

void ObjectTypeDB::get_property_list(const StringName &p_type, List<PropertyInfo> *p_list, bool p_no_inheritance, const Object *p_validator) {
	const TypeInfo *check = types.getptr(p_type);
	while (check) {
		for (const List<PropertyInfo>::Element *E = check->property_list.front(); E; E = E->next()) {
			// The validator is handed a copy, so whatever it changes for one object stays out of
			// the shared registry.
			if (p_validator) {
				PropertyInfo pi = E->get();
				p_validator->_validate_property(pi);
				p_list->push_back(pi);
			} else {
				p_list->push_back(E->get());
			}
		}
		if (p_no_inheritance)
			return;
		check = check->inherits_ptr;
	}
}

// The return value says whether the class chain has the property, and r_valid says whether the
// setter call succeeded. A setter that rejects its argument therefore gives true with *r_valid
// false. When the property is not found, r_valid is left untouched. p_object must not be null.
bool ObjectTypeDB::set_property(Object *p_object, const StringName &p_property, const Variant &p_value, bool *r_valid) {
	const TypeInfo *type = types.getptr(p_object->get_type_name());
	const TypeInfo *check = type;
	while (check) {
		const PropertySetGet *psg = check->property_setget.getptr(p_property);
		if (psg) {
			if (psg->setter == StringName()) {
				if (r_valid)
					*r_valid = false;
				return true; // a read-only property is still this class's
			}

			// One setter can serve several properties by index. With index 2 it receives (2,
			// value); with the default -1 the call starts at arg[1], so it receives the value
			// alone.
			Variant index = psg->index;
			const Variant *arg[2] = { &index, &p_value };
			Variant::CallError ce;
			if (psg->_setptr) {
				if (psg->index >= 0)
					psg->_setptr->call(p_object, arg, 2, ce);
				else
					psg->_setptr->call(p_object, &arg[1], 1, ce);
			} else {
				if (psg->index >= 0)
					p_object->call(psg->setter, arg, 2, ce);
				else
					p_object->call(psg->setter, &arg[1], 1, ce);
			}
			if (r_valid)
				*r_valid = ce.error == Variant::CallError::CALL_OK;
			return true;
		}
		check = check->inherits_ptr;
	}
	return false;
}

// Looks through properties and integer constants level by level, so a constant in a subclass hides
// a property of the same name in an ancestor. On a false result r_value is unchanged.
bool ObjectTypeDB::get_property(Object *p_object, const StringName &p_property, Variant &r_value) {
	const TypeInfo *type = types.getptr(p_object->get_type_name());
	const TypeInfo *check = type;
	while (check) {
		const PropertySetGet *psg = check->property_setget.getptr(p_property);
		if (psg) {
			if (psg->getter == StringName())
				return true; // write-only: handled, value unchanged

			Variant::CallError ce;
			if (psg->index >= 0) {
				Variant index = psg->index;
				const Variant *arg[1] = { &index };
				r_value = psg->_getptr ? psg->_getptr->call(p_object, arg, 1, ce) : p_object->call(psg->getter, arg, 1, ce);
			} else {
				r_value = psg->_getptr ? psg->_getptr->call(p_object, nullptr, 0, ce) : p_object->call(psg->getter, nullptr, 0, ce);
			}
			return true;
		}

		// Within one class a property is preferred to a constant of the same name. Constants can
		// be read this way but not written, since set_property does not consult constant_map.
		const int *c = check->constant_map.getptr(p_property);
		if (c) {
			r_value = *c;
			return true;
		}
		check = check->inherits_ptr;
	}
	return false;
}

// NIL can be a property's declared type as well as the answer for a missing property; r_is_valid
// tells them apart.
Variant::Type ObjectTypeDB::get_property_type(const StringName &p_type, const StringName &p_property, bool *r_is_valid) {
	const TypeInfo *check = types.getptr(p_type);
	while (check) {
		const PropertySetGet *psg = check->property_setget.getptr(p_property);
		if (psg) {
			if (r_is_valid)
				*r_is_valid = true;
			return psg->type;
		}
		check = check->inherits_ptr;
	}
	if (r_is_valid)
		*r_is_valid = false;
	return Variant::NIL;
}

StringName ObjectTypeDB::get_property_setter(const StringName &p_type, const StringName &p_property) {
	const TypeInfo *check = types.getptr(p_type);
	while (check) {
		const PropertySetGet *psg = check->property_setget.getptr(p_property);
		if (psg)
			return psg->setter;
		check = check->inherits_ptr;
	}
	return StringName();
}

StringName ObjectTypeDB::get_property_getter(const StringName &p_type, const StringName &p_property) {
	const TypeInfo *check = types.getptr(p_type);
	while (check) {
		const PropertySetGet *psg = check->property_setget.getptr(p_property);
		if (psg)
			return psg->getter;
		check = check->inherits_ptr;
	}
	return StringName();
}

// r_type receives the class that declares the property, which may be an ancestor of p_type.
// r_setter comes back empty for a read-only property, and both outputs stay untouched when the
// result is false.
bool ObjectTypeDB::get_setter_and_type_for_property(const StringName &p_type, const StringName &p_prop, StringName &r_type, StringName &r_setter) {
	const TypeInfo *check = types.getptr(p_type);
	while (check) {
		const PropertySetGet *psg = check->property_setget.getptr(p_prop);
		if (psg) {
			r_type = check->name;
			r_setter = psg->setter;
			return true;
		}
		check = check->inherits_ptr;
	}
	return false;
}

// ---------------------------------------------------------------------------
// Methods

bool ObjectTypeDB::has_method(const StringName &p_type, const StringName &p_method, bool p_no_inheritance) {
	const TypeInfo *check = types.getptr(p_type);
	while (check) {
		if (check->method_map.has(p_method))
			return true;
		if (p_no_inheritance)
			return false;
		check = check->inherits_ptr;
	}
	return false;
}

MethodBind *ObjectTypeDB::get_method(const StringName &p_type, const StringName &p_name) {
	return get_method(types.getptr(p_type), p_name);
}

// A null p_type is allowed and gives null, which lets the overload by name pass on a failed lookup
// unchecked.
MethodBind *ObjectTypeDB::get_method(const TypeInfo *p_type, const StringName &p_name) {
	const TypeInfo *check = p_type;
	while (check) {
		MethodBind *const *method = check->method_map.getptr(p_name);
		if (method && *method)
			return *method;
		check = check->inherits_ptr;
	}
	return nullptr;
}

void ObjectTypeDB::get_method_list(const StringName &p_type, List<MethodInfo> *p_methods, bool p_no_inheritance) {
	const TypeInfo *type = types.getptr(p_type);
	while (type) {
		// A disabled class hides only its own methods; the walk goes on to its ancestors.
		if (type->disabled) {
			if (p_no_inheritance)
				break;
			type = type->inherits_ptr;
			continue;
		}
		for (const List<StringName>::Element *E = type->method_order.front(); E; E = E->next()) {
			MethodBind *const *mbp = type->method_map.getptr(E->get());
			if (!mbp)
				continue;
			MethodBind *m = *mbp;
			MethodInfo minfo;
			minfo.name = E->get();
			minfo.id = m->get_method_id();
			Vector<StringName> names = m->get_argument_names();
			for (int i = 0; i < m->get_argument_count(); i++)
				minfo.arguments.push_back(m->get_argument_info(i));
			// Index -1 stands for the return value. A NIL type there leaves return_val at its
			// default.
			if (m->get_argument_type(-1) != Variant::NIL)
				minfo.return_val = m->get_argument_info(-1);
			minfo.flags = m->get_hint_flags();
			for (int i = 0; i < m->get_argument_count(); i++) {
				if (m->has_default_argument(i))
					minfo.default_arguments.push_back(m->get_default_argument(i));
			}
			p_methods->push_back(minfo);
		}
		if (p_no_inheritance)
			break;
		type = type->inherits_ptr;
	}
}

void ObjectTypeDB::set_method_flags(const StringName &p_type, const StringName &p_method, int p_flags) {
	OBJTYPE_WLOCK;
	TypeInfo *type = types.getptr(p_type);
	TypeInfo *check = type;
	ERR_FAIL_COND(!check);
	// Only a method bound in this very class qualifies; an inherited one is refused. The flags
	// live on the shared binder, so subclasses that inherit the method see the change too.
	ERR_FAIL_COND(!check->method_map.has(p_method));
	check->method_map[p_method]->set_hint_flags(p_flags);
}

MethodBind *ObjectTypeDB::bind_methodfi(uint32_t p_flags, MethodBind *p_bind, const MethodDefinition &method_name, const Variant **p_defs, int p_defcount) {
	StringName mdname = method_name.name;
	ERR_FAIL_COND_V(!p_bind, NULL);

	// "get_child:Node" binds "get_child" with the return-class hint "Node"
	String full = mdname;
	int colon = full.find(":");
	if (colon != -1) {
		p_bind->set_return_type(full.substr(colon + 1, full.length()));
		mdname = full.substr(0, colon);
	}
	// The name must be set before _bind_prepared runs, because that function reads it back from
	// the binder to use as the map key.
	p_bind->set_name(mdname);

	// argument names may carry a class hint too ("target:Object")
	Vector<StringName> args;
	// Unlike the return hint, an argument's class hint is dropped: "target:Object" is stored as
	// just "target".
	for (int i = 0; i < method_name.args.size(); i++) {
		String a = method_name.args[i];
		int c = a.find(":");
		args.push_back(c == -1 ? StringName(a) : StringName(a.substr(0, c)));
	}
	p_bind->set_argument_names(args);

	Vector<Variant> defvals;
	defvals.resize(p_defcount);
	// For f(a, b = 1, c = 2) p_defs holds 1, 2 and defvals becomes 2, 1. Element 0 thus belongs to
	// the final argument however many defaults are given.
	for (int i = 0; i < p_defcount; i++)
		defvals.ptrw()[i] = *p_defs[p_defcount - i - 1]; // last argument first
	p_bind->set_default_arguments(defvals);
	p_bind->set_hint_flags(p_flags);

	return _bind_prepared(p_flags, p_bind);
}

// Takes ownership of p_bind. On success the class's method_map holds it until cleanup(); on
// failure it is deleted here, so the caller must not use its pointer after a null result.
MethodBind *ObjectTypeDB::_bind_prepared(uint32_t p_flags, MethodBind *p_bind) {
	OBJTYPE_WLOCK;
	StringName instance_type = p_bind->get_instance_type();
	StringName mdname = p_bind->get_name();

	TypeInfo *type = types.getptr(instance_type);
	if (!type) {
		ERR_PRINTS("Couldn't bind method '" + String(mdname) + "' for instance: " + String(instance_type));
		memdelete(p_bind);
		ERR_FAIL_COND_V(!type, NULL);
	}

	if (type->method_map.has(mdname)) {
		memdelete(p_bind);
		// overloading not supported
		ERR_FAIL_V(NULL);
	}
	p_bind->set_hint_flags(p_flags);
	type->method_map[mdname] = p_bind;
	// Keeps the binding order, which get_method_list follows and the hash map does not provide.
	type->method_order.push_back(mdname);
	return p_bind;
}

void ObjectTypeDB::add_virtual_method(const StringName &p_type, const MethodInfo &, bool) {
	ERR_FAIL_COND(!types.has(p_type));
}

void ObjectTypeDB::get_virtual_methods(const StringName &p_type, List<MethodInfo> *, bool) {
	ERR_FAIL_COND(!types.has(p_type));
}

StringName ObjectTypeDB::get_category(const StringName &p_node) {
	ERR_FAIL_COND_V(!types.has(p_node), StringName());
	return StringName();
}

void ObjectTypeDB::set_type_enabled(const StringName &p_type, bool p_enable) {
	OBJTYPE_WLOCK;
	ERR_FAIL_COND(!types.has(p_type));
	// The has() check above keeps the subscript from being reached with an unknown name. The flag
	// belongs to this class alone: instance() does not look at an ancestor's flag, so subclasses
	// can still be created.
	types[p_type].disabled = !p_enable;
}

bool ObjectTypeDB::is_type_enabled(const StringName &p_type) {
	const TypeInfo *ti = types.getptr(p_type);
	if (!ti) {
		const StringName *compat = compat_types.getptr(p_type);
		if (compat)
			ti = types.getptr(*compat);
	}
	ERR_FAIL_COND_V(!ti, false);
	return !ti->disabled;
}

void ObjectTypeDB::add_resource_base_extension(const StringName &p_extension, const StringName &p_type) {
	OBJTYPE_WLOCK;
	// The first class registered for an extension keeps it; later calls with the same extension
	// are ignored.
	if (resource_base_extensions.has(p_extension))
		return;
	resource_base_extensions[p_extension] = p_type;
}

void ObjectTypeDB::get_resource_base_extensions(List<String> *p_extensions) {
	const StringName *K = nullptr;
	while ((K = resource_base_extensions.next(K)))
		p_extensions->push_back(*K);
}

// Selects extensions whose registered class is p_type or one of its ancestors. An extension
// registered for a base class is therefore listed for each subclass, but not the other way round.
void ObjectTypeDB::get_extensions_for_type(const StringName &p_type, List<String> *p_extensions) {
	const StringName *K = nullptr;
	while ((K = resource_base_extensions.next(K))) {
		StringName cmp = resource_base_extensions[*K];
		if (is_type(p_type, cmp))
			p_extensions->push_back(*K);
	}
}

void ObjectTypeDB::set_current_api(APIType p_api) {
	current_api = p_api;
}

ObjectTypeDB::APIType ObjectTypeDB::get_current_api() {
	return current_api;
}

// Comes before any registration, because OBJTYPE_WLOCK hands this pointer to MutexLock. A repeated
// call keeps the existing mutex.
void ObjectTypeDB::init() {
	if (!lock)
		lock = Mutex::create(true);
}

// Binders have to be deleted before types.clear(), which would drop the only owning pointers to
// them. Afterwards, MethodBind and TypeInfo pointers obtained earlier are dangling.
void ObjectTypeDB::cleanup() {
	const StringName *k = nullptr;
	while ((k = types.next(k))) {
		TypeInfo &ti = types[*k];
		const StringName *m = nullptr;
		while ((m = ti.method_map.next(m)))
			memdelete(ti.method_map[*m]);
	}
	types.clear();
	resource_base_extensions.clear();
	compat_types.clear();
	if (lock) {
		memdelete(lock);
		lock = nullptr;
	}
}
