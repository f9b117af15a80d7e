// object.h includes this header at its end; including object.h first keeps
// either include order working.
#include "core/object.h"

#ifndef VX_OBJECT_TYPE_DB_H
#define VX_OBJECT_TYPE_DB_H

#include "core/hash_map.h"
#include "core/method_bind.h"

// A forward declaration is enough, since the class holds only a pointer to the mutex.
class Mutex;

// The process-wide registry of engine classes: names and inheritance, bound
// methods, properties, signals and integer constants, and instancing by name.
// Classes are registered during start-up on the main thread; afterwards the
// registry is only read.
class ObjectTypeDB {
public:
	// The group a class belongs to, copied from current_api at registration. API_NONE is also the
	// default in a record and the answer for an unregistered class.
	enum APIType {
		API_CORE,
		API_EDITOR,
		API_NONE,
	};

	// How one property is reached. An empty setter makes it read-only and an empty getter
	// write-only. The two MethodBind pointers are borrowed from a method_map and may be null, in
	// which case the accessor is called by name.
	struct PropertySetGet {
		// Zero or above is passed to the accessor as its first argument; a negative value means
		// the accessor takes no index.
		int index = -1;
		StringName setter;
		StringName getter;
		MethodBind *_setptr = nullptr;
		MethodBind *_getptr = nullptr;
		Variant::Type type = Variant::NIL;
	};

	// Everything known about one class, excluding what it inherits. Inherited members are found by
	// following inherits_ptr, not copied down, so a member added to a parent later is visible in
	// its children at once.
	struct TypeInfo {
		APIType api = API_NONE;
		// Points into the registry's own table and is not owned; null for a root class.
		TypeInfo *inherits_ptr = nullptr;
		// Owns its binders: cleanup() deletes each one through this map.
		HashMap<StringName, MethodBind *, StringNameHasher> method_map;
		HashMap<StringName, int, StringNameHasher> constant_map;
		HashMap<StringName, MethodInfo, StringNameHasher> signal_map;
		List<PropertyInfo> property_list;
		HashMap<StringName, PropertySetGet, StringNameHasher> property_setget;
		// Binding order for constant_map, whose own iteration order is not the order of insertion.
		// method_order does the same for method_map, so a name must be added to both containers
		// together.
		List<StringName> constant_order;
		List<StringName> method_order;
		StringName inherits;
		StringName name;
		bool disabled = false;
		bool call_overridden = false; // the class (or an ancestor below Object) has its own `call`
		// Null until register_type or register_create_type sets it; while it is null the class can
		// be looked up but not instanced.
		Object *(*creation_func)() = nullptr;
	};

	// Gives each T a plain function with one common signature, so creation_func can build an
	// object without knowing its class.
	template <class T>
	static Object *creator() {
		return memnew(T);
	}

private:
	static HashMap<StringName, TypeInfo, StringNameHasher> types;
	static HashMap<StringName, StringName, StringNameHasher> compat_types;
	static HashMap<StringName, StringName, StringNameHasher> resource_base_extensions;
	static APIType current_api;
	static Mutex *lock;
	static bool locking; // off after start-up: the registry is then read without locks

	static MethodBind *bind_methodfi(uint32_t p_flags, MethodBind *p_bind, const MethodDefinition &method_name, const Variant **p_defs, int p_defcount);

	static void _add_type2(const StringName &p_type, const StringName &p_inherits);

	static TypeInfo *_get_type(const StringName &p_type);
	static const TypeInfo *_find(const StringName &p_type); // follows compatibility names

public:
	// Registration (start-up only).
	// The class whose `call` (the array form) a class uses.
	template <class C>
	static C *_call_owner(Variant (C::*)(const StringName &, const Variant **, int, Variant::CallError &));

	// The type of &T::call names the class that declares it, not T. A class that merely inherits
	// Object's version makes _call_owner deduce Object, and the flag is false; a version declared
	// in T or in between makes it true. _call_owner is used only inside decltype, so it needs no
	// body.
	template <class T>
	static void _add_type() {
		_add_type2(T::get_type_name_static(), StringName(T::get_parent_type_static()));
		TypeInfo *ti = _get_type(T::get_type_name_static());
		if (ti)
			ti->call_overridden = !std::is_same<decltype(_call_owner(&T::call)), Object *>::value;
	}

	// initialize_type() must leave a record for T, since the creation function is stored in it;
	// without one an error is reported and the class stays unavailable to instance().
	template <class T>
	static void register_type() {
		T::initialize_type();
		TypeInfo *t = _get_type(T::get_type_name_static());
		ERR_FAIL_COND(!t);
		t->creation_func = &creator<T>;
	}

	// Registers the class without a creation function, so it can serve as a parent and be queried,
	// but instance() refuses it. T may therefore be abstract.
	template <class T>
	static void register_virtual_type() {
		T::initialize_type();
	}

	template <class T>
	static Object *_create_ptr_func() {
		return T::create();
	}

	// The creation function calls T's static factory (which a platform may replace).
	template <class T>
	static void register_create_type() {
		T::initialize_type();
		TypeInfo *t = _get_type(T::get_type_name_static());
		ERR_FAIL_COND(!t);
		t->creation_func = &_create_ptr_func<T>;
	}

	static void get_type_list(List<StringName> *p_types);
	static void get_inheriters_from(const StringName &p_type, List<StringName> *p_types);
	static StringName type_inherits_from(const StringName &p_type);
	static bool type_exists(const StringName &p_type);
	static bool is_type(const StringName &p_type, const StringName &p_inherits);
	static StringName get_parent_type(const StringName &p_type);
	static bool can_instance(const StringName &p_type);
	static Object *instance(const StringName &p_type);
	static APIType get_api_type(const StringName &p_type);
	static uint64_t get_api_hash(APIType p_api);

	// bind_method(_MD("name", "arg1", ...), &T::method, defaults for the last arguments...)
	template <class M, class... D>
	static MethodBind *bind_method(const MethodDefinition &p_method_name, M p_method, const D &...p_defaults) {
		MethodBind *bind = create_method_bind(p_method);
		// The extra empty Variant keeps the array from having zero length when no defaults are
		// given. With one default of 5, defs is {5, empty} and the count passed on is 1, so the
		// spare is not read. Both arrays are locals, which is enough because bind_methodfi copies
		// the values.
		const Variant defs[sizeof...(D) + 1] = { Variant(p_defaults)..., Variant() };
		const Variant *ptrs[sizeof...(D) + 1];
		for (int i = 0; i < (int)sizeof...(D); i++)
			ptrs[i] = &defs[i];
		return bind_methodfi(METHOD_FLAGS_DEFAULT, bind, p_method_name, ptrs, (int)sizeof...(D));
	}

	// Registers a variable-argument method. It bypasses bind_methodfi, so the "name:Class" form is
	// split here as well: "find:Node" binds "find" with the return hint "Node". The defaults go to
	// the binder in the order given, without the reversal that bind_methodfi performs.
	template <class M>
	static MethodBind *bind_native_method(uint32_t p_flags, const StringName &p_name, M p_method, const MethodInfo &p_info = MethodInfo(), const Vector<Variant> &p_default_args = Vector<Variant>()) {
		MethodBind *bind = create_vararg_method_bind(p_method, p_info);
		ERR_FAIL_COND_V(!bind, NULL);
		String rettype;
		StringName name = p_name;
		String s = p_name;
		int colon = s.find(":");
		if (colon != -1) {
			rettype = s.substr(colon + 1, s.length());
			name = s.substr(0, colon);
			bind->set_return_type(rettype);
		}
		bind->set_name(name);
		bind->set_default_arguments(p_default_args);
		// _bind_prepared applies the flags, finds the class through the binder and takes
		// ownership, so a null result means the binder is gone.
		return _bind_prepared(p_flags, bind);
	}

	// Stores an already named binder (used by the variable-argument form).
	static MethodBind *_bind_prepared(uint32_t p_flags, MethodBind *p_bind);

	static void add_signal(const StringName &p_type, const MethodInfo &p_signal);
	static bool has_signal(const StringName &p_type, const StringName &p_signal);
	static bool get_signal(const StringName &p_type, const StringName &p_signal, MethodInfo *r_signal);
	static void get_signal_list(const StringName &p_type, List<MethodInfo> *p_signals, bool p_no_inheritance = false);

	// Bind the accessors first so that their pointers can be stored. Leave p_index at -1 unless
	// the accessors take an index as their first argument.
	static void add_property(const StringName &p_type, const PropertyInfo &p_pinfo, const StringName &p_setter, const StringName &p_getter, int p_index = -1);
	static void get_property_list(const StringName &p_type, List<PropertyInfo> *p_list, bool p_no_inheritance = false, const Object *p_validator = nullptr);
	// True means the property was found, not that the value was accepted; pass r_valid to learn
	// that.
	static bool set_property(Object *p_object, const StringName &p_property, const Variant &p_value, bool *r_valid = nullptr);
	static bool get_property(Object *p_object, const StringName &p_property, Variant &r_value);
	static Variant::Type get_property_type(const StringName &p_type, const StringName &p_property, bool *r_is_valid = nullptr);
	static StringName get_property_setter(const StringName &p_type, const StringName &p_property);
	static StringName get_property_getter(const StringName &p_type, const StringName &p_property);
	static bool get_setter_and_type_for_property(const StringName &p_type, const StringName &p_prop, StringName &r_type, StringName &r_setter);

	static bool has_method(const StringName &p_type, const StringName &p_method, bool p_no_inheritance = false);
	static void set_method_flags(const StringName &p_type, const StringName &p_method, int p_flags);
	static void get_method_list(const StringName &p_type, List<MethodInfo> *p_methods, bool p_no_inheritance = false);
	static MethodBind *get_method(const StringName &p_type, const StringName &p_name);
	// The same lookup starting from a class record (see _get_type_info).
	static MethodBind *get_method(const TypeInfo *p_type, const StringName &p_name);
	// The record of a class, stable until cleanup (null when not registered).
	static const TypeInfo *_get_type_info(const StringName &p_type) { return types.getptr(p_type); }

	static void add_virtual_method(const StringName &p_type, const MethodInfo &p_method, bool p_virtual = true);
	static void get_virtual_methods(const StringName &p_type, List<MethodInfo> *p_methods, bool p_no_inheritance = false);

	static void bind_integer_constant(const StringName &p_type, const StringName &p_name, int p_constant);
	static void get_integer_constant_list(const StringName &p_type, List<String> *p_constants, bool p_no_inheritance = false);
	static int get_integer_constant(const StringName &p_type, const StringName &p_name, bool *p_success = nullptr);
	static StringName get_category(const StringName &p_node);

	static void set_type_enabled(const StringName &p_type, bool p_enable);
	static bool is_type_enabled(const StringName &p_type);

	static void add_resource_base_extension(const StringName &p_extension, const StringName &p_type);
	static void get_resource_base_extensions(List<String> *p_extensions);
	static void get_extensions_for_type(const StringName &p_type, List<String> *p_extensions);

	// Lets instance(), can_instance() and is_type_enabled() accept p_type as another name for
	// p_fallback. The fallback is not checked here, and adding the same p_type again replaces the
	// earlier mapping.
	static void add_compatibility_type(const StringName &p_type, const StringName &p_fallback);

	// Affects only classes registered after the call; existing records keep their group.
	static void set_current_api(APIType p_api);
	static APIType get_current_api();

	// Start-up and shutdown. After start-up (set_current_api(API_NONE) once
	// every class is registered) lookups take no lock.
	static void init();
	// Invalidates every record and binder pointer handed out before, so nothing may use them after
	// this call.
	static void cleanup();
};

// Works only where get_type_static() can be called unqualified, as inside a member of the class.
// The name is the argument's text exactly as written, so a qualified Mode::FAST would be
// registered as "Mode::FAST", not "FAST".
#define BIND_CONSTANT(m_constant) ObjectTypeDB::bind_integer_constant(get_type_static(), #m_constant, m_constant);

#endif
