/*
 * Supplies the root of the object hierarchy: class identity, properties, signals, notifications
 * and the descriptions that reflection hands to scripts. A class opts in through OBJ_TYPE, whose
 * virtual functions walk the parent chain and call the plain hooks that a level declares. Creation
 * runs through postinitialize_handler, which caches the class name, registers the class and then
 * notifies; deletion runs through predelete_handler, which notifies and may be vetoed. Both meet
 * in the cached fields of Object. ObjectTypeDB is included last because it comes after the
 * complete Object; the macros name it only where they are expanded.
 */
#ifndef VX_OBJECT_H
#define VX_OBJECT_H

#include "core/array.h"
#include "core/dictionary.h"
#include "core/list.h"
#include "core/os/memory.h"
#include "core/string_name.h"
#include "core/variant.h"
#include "core/vmap.h"

#include <type_traits>

// For declarations only: the defaults let a caller pass from zero to five values after the named
// parameters, and the omitted ones arrive as NIL. The definition repeats the parameters with
// VARIANT_ARG_DECLARE, since C++ does not allow a default to be given twice.
#define VARIANT_ARG_LIST const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(), const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(), const Variant &p_arg5 = Variant()
#define VARIANT_ARG_PASS p_arg1, p_arg2, p_arg3, p_arg4, p_arg5
#define VARIANT_ARG_DECLARE const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5
#define VARIANT_ARG_MAX 5
// Declares a local array called argptr, so the enclosing function needs parameters named p_arg1 to
// p_arg5 and no other argptr in the same scope. The pointers refer to those parameters and must
// not be kept after the function returns. The semicolon is part of the macro.
#define VARIANT_ARGPTRS const Variant *argptr[5] = { &p_arg1, &p_arg2, &p_arg3, &p_arg4, &p_arg5 };

// The values are written out, so moving a line does not renumber a hint; this matters because a
// hint also leaves as a dictionary entry of PropertyInfo.
enum PropertyHint {
	PROPERTY_HINT_NONE = 0,
	PROPERTY_HINT_RANGE = 1, // "min,max,step"
	PROPERTY_HINT_EXP_RANGE = 2,
	PROPERTY_HINT_ENUM = 3, // "name1,name2,..."
	PROPERTY_HINT_EXP_EASING = 4,
	PROPERTY_HINT_LENGTH = 5,
	PROPERTY_HINT_SPRITE_FRAME = 6, // not published to scripts
	PROPERTY_HINT_KEY_ACCEL = 7,
	PROPERTY_HINT_FLAGS = 8,
	PROPERTY_HINT_ALL_FLAGS = 9,
	PROPERTY_HINT_FILE = 10, // "*.png,*.webp"
	PROPERTY_HINT_DIR = 11,
	PROPERTY_HINT_GLOBAL_FILE = 12,
	PROPERTY_HINT_GLOBAL_DIR = 13,
	PROPERTY_HINT_RESOURCE_TYPE = 14,
	PROPERTY_HINT_MULTILINE_TEXT = 15,
	PROPERTY_HINT_COLOR_NO_ALPHA = 16,
	PROPERTY_HINT_IMAGE_COMPRESS_LOSSY = 17,
	PROPERTY_HINT_IMAGE_COMPRESS_LOSSLESS = 18,
	// Follows the last hint, so it is 19 now, one above the highest value. A new hint goes before
	// it with the number 19, which moves this to 20.
	PROPERTY_HINT_MAX,
};

// Each basic flag is one bit, so a usage value is a union of them, and a new flag needs the next
// free bit, 16384.
enum PropertyUsageFlags {
	PROPERTY_USAGE_STORAGE = 1,
	PROPERTY_USAGE_EDITOR = 2,
	PROPERTY_USAGE_NETWORK = 4,
	PROPERTY_USAGE_EDITOR_HELPER = 8,
	PROPERTY_USAGE_CHECKABLE = 16,
	PROPERTY_USAGE_CHECKED = 32,
	PROPERTY_USAGE_INTERNATIONALIZED = 64,
	PROPERTY_USAGE_BUNDLE = 128,
	PROPERTY_USAGE_CATEGORY = 256,
	PROPERTY_USAGE_STORE_IF_NONZERO = 512,
	PROPERTY_USAGE_STORE_IF_NONONE = 1024,
	PROPERTY_USAGE_NO_INSTANCE_STATE = 2048,
	PROPERTY_USAGE_RESTART_IF_CHANGED = 4096,
	PROPERTY_USAGE_SCRIPT_VARIABLE = 8192,

	// The combined values follow from the bits: 1 | 2 | 4 gives 7 here, adding 64 gives 71 for the
	// international form, and leaving out the editor bit gives 5 for PROPERTY_USAGE_NOEDITOR.
	PROPERTY_USAGE_DEFAULT = PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_EDITOR | PROPERTY_USAGE_NETWORK,
	PROPERTY_USAGE_DEFAULT_INTL = PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_INTERNATIONALIZED,
	PROPERTY_USAGE_NOEDITOR = PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_NETWORK,
};

// These macros call get_type_static() unqualified, so they belong inside a member function of the
// class being described, normally its _bind_methods. initialize_type adds the class to
// ObjectTypeDB before it calls _bind_methods, so the class is already there when its signals and
// properties are added.
#define ADD_SIGNAL(m_signal) ObjectTypeDB::add_signal(get_type_static(), m_signal)
#define ADD_PROPERTY(m_property, m_setter, m_getter) ObjectTypeDB::add_property(get_type_static(), m_property, m_setter, m_getter)
#define ADD_PROPERTYI(m_property, m_setter, m_getter, m_index) ObjectTypeDB::add_property(get_type_static(), m_property, m_setter, m_getter, m_index)
// The extra flag is set on a copy, and the property passed in stays as it was. With the default
// usage the registered value is 7 | 512 = 519; the NO form below gives 7 | 1024 = 1031.
#define ADD_PROPERTYNZ(m_property, m_setter, m_getter) ObjectTypeDB::add_property(get_type_static(), (m_property).added_usage(PROPERTY_USAGE_STORE_IF_NONZERO), m_setter, m_getter)
#define ADD_PROPERTYNO(m_property, m_setter, m_getter) ObjectTypeDB::add_property(get_type_static(), (m_property).added_usage(PROPERTY_USAGE_STORE_IF_NONONE), m_setter, m_getter)

// Describes one property, or one argument or return value inside a MethodInfo. It holds no
// property value, only the type, the name and how the property is to be shown and stored.
struct PropertyInfo {
	Variant::Type type = Variant::NIL;
	String name;
	PropertyHint hint = PROPERTY_HINT_NONE;
	String hint_string;
	uint32_t usage = PROPERTY_USAGE_DEFAULT;

	// Bits can only be added this way, not cleared, and a flag that is already set stays set. The
	// result is a new object, so the return value has to be used.
	PropertyInfo added_usage(int p_fl) const {
		PropertyInfo pi = *this;
		pi.usage |= p_fl;
		return pi;
	}

	// {"name", "type", "hint", "hint_string", "usage"}
	operator Dictionary() const;
	// Takes each of the five keys only when present.
	static PropertyInfo from_dict(const Dictionary &p_dict);

	PropertyInfo() {}
	PropertyInfo(Variant::Type p_type, const String &p_name, PropertyHint p_hint = PROPERTY_HINT_NONE, const String &p_hint_string = String(), uint32_t p_usage = PROPERTY_USAGE_DEFAULT) :
			type(p_type),
			name(p_name),
			hint(p_hint),
			hint_string(p_hint_string),
			usage(p_usage) {}

	// Only the name counts. Two entries with the same name but different types are equivalent to a
	// sorted container, and a sort by this operator does not define their relative order.
	bool operator<(const PropertyInfo &p_info) const { return name < p_info.name; }
};

Array convert_property_list(const List<PropertyInfo> *p_list);

// One bit per flag, combined in MethodInfo::flags. The default is the normal bit alone, so code
// that assigns another flag instead of or-ing it in drops METHOD_FLAG_NORMAL.
enum MethodFlags {
	METHOD_FLAG_NORMAL = 1,
	METHOD_FLAG_EDITOR = 2,
	METHOD_FLAG_NOSCRIPT = 4,
	METHOD_FLAG_CONST = 8,
	METHOD_FLAG_REVERSE = 16, // used for events
	METHOD_FLAG_VIRTUAL = 32,
	METHOD_FLAG_FROM_SCRIPT = 64,
	METHOD_FLAGS_DEFAULT = METHOD_FLAG_NORMAL,
};

// Describes a method or a signal: Object uses the same type for its method list, for its signal
// list and for the signals a user adds.
struct MethodInfo {
	String name;
	List<PropertyInfo> arguments;
	Vector<Variant> default_arguments;
	PropertyInfo return_val;
	uint32_t flags = METHOD_FLAGS_DEFAULT;
	int id = 0;

	// The id decides first and the name only breaks ties. A method "z" with id 0 therefore sorts
	// before a method "a" with id 1, while entries that all keep the default id 0 end up sorted by
	// name.
	bool operator<(const MethodInfo &p_method) const { return id == p_method.id ? (name < p_method.name) : (id < p_method.id); }

	// {"name", "args", "default_args", "flags", "id", "return"}
	operator Dictionary() const;
	// Reads "name", "return", "args", "default_args" and "flags".
	static MethodInfo from_dict(const Dictionary &p_dict);

	MethodInfo() {}
	// None of these constructors is explicit, so a lone String converts silently to a MethodInfo
	// wherever one is expected, as for add_user_signal.
	MethodInfo(const String &p_name);
	MethodInfo(const String &p_name, const PropertyInfo &p_param1);
	MethodInfo(const String &p_name, const PropertyInfo &p_param1, const PropertyInfo &p_param2);
	MethodInfo(const String &p_name, const PropertyInfo &p_param1, const PropertyInfo &p_param2, const PropertyInfo &p_param3);
	MethodInfo(const String &p_name, const PropertyInfo &p_param1, const PropertyInfo &p_param2, const PropertyInfo &p_param3, const PropertyInfo &p_param4);
	MethodInfo(const String &p_name, const PropertyInfo &p_param1, const PropertyInfo &p_param2, const PropertyInfo &p_param3, const PropertyInfo &p_param4, const PropertyInfo &p_param5);
	// The overloads from here on put the return type first. The type of the first argument,
	// Variant::Type or String, picks the group, and the number of PropertyInfo arguments picks the
	// overload, up to five.
	MethodInfo(Variant::Type ret);
	MethodInfo(Variant::Type ret, const String &p_name);
	MethodInfo(Variant::Type ret, const String &p_name, const PropertyInfo &p_param1);
	MethodInfo(Variant::Type ret, const String &p_name, const PropertyInfo &p_param1, const PropertyInfo &p_param2);
	MethodInfo(Variant::Type ret, const String &p_name, const PropertyInfo &p_param1, const PropertyInfo &p_param2, const PropertyInfo &p_param3);
	MethodInfo(Variant::Type ret, const String &p_name, const PropertyInfo &p_param1, const PropertyInfo &p_param2, const PropertyInfo &p_param3, const PropertyInfo &p_param4);
	MethodInfo(Variant::Type ret, const String &p_name, const PropertyInfo &p_param1, const PropertyInfo &p_param2, const PropertyInfo &p_param3, const PropertyInfo &p_param4, const PropertyInfo &p_param5);
};

// Whether a member function pointer type names a function declared in the
// class C itself (and not inherited): lets the class chain drop the levels
// without a handler of their own at compile time.
template <class T, class C>
struct _ObjectDeclaresOwn {
	// The fallback, also taken when the function is inherited. If B derives from A and only A
	// declares _notification, then &B::_notification has the type void (A::*)(int); paired with C
	// = B it matches none of the specialisations below, so the answer is false for B and true for
	// A.
	static constexpr bool value = false;
};
// C appears both in the pointer type and as the second argument, so this matches only when the two
// classes are identical. The tested name must not be overloaded in the class, because decltype of
// the address of an overloaded function does not compile.
template <class C, class R, class... A>
struct _ObjectDeclaresOwn<R (C::*)(A...), C> {
	static constexpr bool value = true;
};
// Const is part of a member function's type, so a const function needs a specialisation of its
// own; without it a hook declared const would count as not declared and would be skipped.
template <class C, class R, class... A>
struct _ObjectDeclaresOwn<R (C::*)(A...) const, C> {
	static constexpr bool value = true;
};
// From C++17 on noexcept is part of the function type as well, so a noexcept hook would otherwise
// fall through to false. Under an older standard this would repeat the first specialisation and
// fail to compile.
template <class C, class R, class... A>
struct _ObjectDeclaresOwn<R (C::*)(A...) noexcept, C> {
	static constexpr bool value = true;
};
// Both qualifiers together form yet another type, which neither the const nor the noexcept version
// matches.
template <class C, class R, class... A>
struct _ObjectDeclaresOwn<R (C::*)(A...) const noexcept, C> {
	static constexpr bool value = true;
};

// The class-chain macro. Every class derived from Object declares itself and
// its parent with it; it supplies the class name and identity, is_type and
// the chains of _set (base first), _get (most-derived first), the property
// list and notifications (base first, or most-derived first when reversed).
#define OBJ_TYPE(m_type, m_inherits)                                                                                                      \
private:                                                                                                                                  \
	void operator=(const m_type &) {}                                                                                                     \
	friend class ObjectTypeDB;                                                                                                            \
	friend class Object;                                                                                                                  \
                                                                                                                                          \
public:                                                                                                                                   \
	virtual String get_type() const override { return String(#m_type); }                                                                 \
	virtual const StringName *_get_type_namev() const override { return &m_type::get_type_name_static(); }                            \
	static const StringName &get_type_name_static() {                                                                                    \
		static const StaticStringName _type_name_static(#m_type);                                                                      \
		return _type_name_static;                                                                                                         \
	}                                                                                                                                     \
	static _FORCE_INLINE_ void *get_type_ptr_static() {                                                                                  \
		static int ptr;                                                                                                                   \
		return &ptr;                                                                                                                      \
	}                                                                                                                                     \
	static _FORCE_INLINE_ String get_type_static() { return String(#m_type); }                                                           \
	static _FORCE_INLINE_ String get_parent_type_static() { return m_inherits::get_type_static(); }                                      \
	static void get_inheritance_list_static(List<String> *p_inheritance_list) {                                                          \
		m_inherits::get_inheritance_list_static(p_inheritance_list);                                                                      \
		p_inheritance_list->push_back(String(#m_type));                                                                                   \
	}                                                                                                                                     \
	static String get_category_static() {                                                                                                \
		String category = m_inherits::get_category_static();                                                                              \
		if (_get_category != m_inherits::_get_category) {                                                                                 \
			if (category != "")                                                                                                           \
				category += "/";                                                                                                          \
			category += _get_category();                                                                                                  \
		}                                                                                                                                 \
		return category;                                                                                                                  \
	}                                                                                                                                     \
	static String inherits_static() { return String(#m_inherits); }                                                                      \
	virtual bool is_type(const String &p_type) const override { return (p_type == (#m_type)) ? true : m_inherits::is_type(p_type); }     \
	virtual bool is_type_ptr(void *p_ptr) const override { return (p_ptr == get_type_ptr_static()) ? true : m_inherits::is_type_ptr(p_ptr); } \
	static void get_valid_parents_static(List<String> *p_parents) {                                                                      \
		if (m_type::_get_valid_parents_static != m_inherits::_get_valid_parents_static) {                                                 \
			m_type::_get_valid_parents_static(p_parents);                                                                                 \
		}                                                                                                                                 \
		m_inherits::get_valid_parents_static(p_parents);                                                                                  \
	}                                                                                                                                     \
                                                                                                                                          \
protected:                                                                                                                                \
	_FORCE_INLINE_ static void (*_get_bind_methods())() { return &m_type::_bind_methods; }                                               \
                                                                                                                                          \
public:                                                                                                                                   \
	static void initialize_type() {                                                                                                      \
		static bool initialized = false;                                                                                                  \
		if (initialized)                                                                                                                  \
			return;                                                                                                                       \
		m_inherits::initialize_type();                                                                                                    \
		ObjectTypeDB::_add_type<m_type>();                                                                                                \
		if (m_type::_get_bind_methods() != m_inherits::_get_bind_methods())                                                               \
			_bind_methods();                                                                                                              \
		initialized = true;                                                                                                               \
	}                                                                                                                                     \
                                                                                                                                          \
protected:                                                                                                                                \
	virtual void _initialize_typev() override { initialize_type(); }                                                                     \
	static _FORCE_INLINE_ Object::_GetFunc _get_get() { return (Object::_GetFunc)&m_type::_get; } \
	virtual bool _getv(const StringName &p_name, Variant &r_ret) const override {                                                        \
		if (m_type::_get_get() != m_inherits::_get_get()) {                                                                               \
			if (_get(p_name, r_ret))                                                                                                      \
				return true;                                                                                                              \
		}                                                                                                                                 \
		return m_inherits::_getv(p_name, r_ret);                                                                                          \
	}                                                                                                                                     \
	static _FORCE_INLINE_ Object::_SetFunc _get_set() { return (Object::_SetFunc)&m_type::_set; } \
	virtual bool _setv(const StringName &p_name, const Variant &p_property) override {                                                   \
		if (m_inherits::_setv(p_name, p_property))                                                                                        \
			return true;                                                                                                                  \
		if (m_type::_get_set() != m_inherits::_get_set()) {                                                                               \
			return _set(p_name, p_property);                                                                                              \
		}                                                                                                                                 \
		return false;                                                                                                                     \
	}                                                                                                                                     \
	static _FORCE_INLINE_ Object::_PropListFunc _get_get_property_list() { return (Object::_PropListFunc)&m_type::_get_property_list; } \
	virtual void _get_property_listv(List<PropertyInfo> *p_list, bool p_reversed) const override {                                       \
		if (!p_reversed) {                                                                                                                \
			m_inherits::_get_property_listv(p_list, p_reversed);                                                                          \
		}                                                                                                                                 \
		p_list->push_back(PropertyInfo(Variant::NIL, get_type_static(), PROPERTY_HINT_NONE, String(), PROPERTY_USAGE_CATEGORY));         \
		ObjectTypeDB::get_property_list(get_type_name_static(), p_list, true, this);                                                      \
		if (m_type::_get_get_property_list() != m_inherits::_get_get_property_list()) {                                                   \
			_get_property_list(p_list);                                                                                                   \
		}                                                                                                                                 \
		if (p_reversed) {                                                                                                                 \
			m_inherits::_get_property_listv(p_list, p_reversed);                                                                          \
		}                                                                                                                                 \
	}                                                                                                                                     \
	static _FORCE_INLINE_ Object::_NotificationFunc _get_notification() { return (Object::_NotificationFunc)&m_type::_notification; } \
	virtual void _notificationv(int p_notification, bool p_reversed) override {                                                          \
		if (!p_reversed)                                                                                                                  \
			m_inherits::_notificationv(p_notification, p_reversed);                                                                       \
		if constexpr (_ObjectDeclaresOwn<decltype(&m_type::_notification), m_type>::value) {                                              \
			_notification(p_notification);                                                                                                \
		}                                                                                                                                 \
		if (p_reversed)                                                                                                                   \
			m_inherits::_notificationv(p_notification, p_reversed);                                                                       \
	}                                                                                                                                     \
	/* whether any class on the chain has a notification hook of its own */                                                          \
	static constexpr bool _has_notification_hooks() {                                                                                    \
		return _ObjectDeclaresOwn<decltype(&m_type::_notification), m_type>::value || m_inherits::_has_notification_hooks();               \
	}                                                                                                                                     \
                                                                                                                                          \
private:

// Only pointers to these two classes are used here, so forward declarations are enough and their
// headers are not pulled into every class that derives from Object.
class ScriptInstance;
class MethodBind;
typedef uint32_t ObjectID;

// The hooks _set, _get, _get_property_list and _notification are not virtual. A subclass hides
// them with functions of the same signature, and the virtual functions ending in v, written by
// OBJ_TYPE, find out which levels have done so and call them. Overriding a v function by hand cuts
// the levels below it in the chain off unless the override calls its parent.
class Object {
public:
	// Bits to be combined in Connection::flags; a deferred connection that fires once is 1 | 4 =
	// 5, and 0 sets none of them.
	enum ConnectFlags {
		CONNECT_DEFERRED = 1,
		CONNECT_PERSIST = 2, // saved with the scene
		CONNECT_ONESHOT = 4,
	};

	// Source and target are plain pointers, so a Connection neither keeps the two objects alive
	// nor notices when one is deleted. A copy held outside the signal tables must not be used
	// longer than both objects live.
	struct Connection {
		Object *source = nullptr;
		StringName signal;
		Object *target = nullptr;
		StringName method;
		uint32_t flags = 0;
		Vector<Variant> binds;

		bool operator<(const Connection &p_conn) const;

		// {"source", "signal", "target", "method", "flags", "binds"}
		operator Variant() const;
		Connection() {}
		// The counterpart of operator Variant. Both conversions are implicit, so a Connection can
		// travel through an Array or a script call and be turned back on the other side.
		Connection(const Variant &p_variant);
	};

	// Sent directly by _postinitialize and predelete_handler. Subclasses receive them in the same
	// _notification as their own codes, so those codes must not reuse 0 or 1.
	enum {
		NOTIFICATION_POSTINITIALIZE = 0,
		NOTIFICATION_PREDELETE = 1,
	};

private:
	friend class ObjectTypeDB;
	friend class ObjectDB;
	// Needs friendship because it sets and reads _predelete_ok and clears the cached class fields,
	// all of them private.
	friend bool predelete_handler(Object *);

	struct Signal {
		struct Target {
			// The key stores the id and not the pointer, so searching and ordering the slots never
			// has to touch the target object.
			ObjectID _id = 0;
			StringName method;

			// Sorted by id first, so the slots of one target lie next to each other: both methods
			// of object 5 come before any method of object 7. Within one id the order is whatever
			// StringName's own comparison gives.
			_FORCE_INLINE_ bool operator<(const Target &p_target) const { return (_id == p_target._id) ? (method < p_target.method) : (_id < p_target._id); }

			Target(const ObjectID &p_id, const StringName &p_method) :
					_id(p_id),
					method(p_method) {}
			Target() {}
		};

		struct Slot {
			Connection conn;
			// Null in a fresh slot. It has the element type of the list in Extra::connections, so
			// a slot can refer to one list entry without a search.
			List<Connection>::Element *cE = nullptr;
			// The target's bound method, found when connecting (the class of an
			// object never changes); used while the target runs no script.
			MethodBind *method_bind = nullptr;
		};

		MethodInfo user;
		// The key is the target's id plus the method name, and neither the binds nor the flags
		// belong to it. One signal therefore has at most one slot for a given target and method,
		// whatever arguments are bound.
		VMap<Target, Slot> slot_map;
	};

	// The members that most objects never use (signals, incoming
	// connections, change receptors, the script resource, metadata) live in
	// one block made on first use, so that a new object is small and cheap
	// and the fields of a subclass start close to the class table pointer.
	struct Extra {
		// Signals of this object that have (or had) connections, plus user signals.
		VMap<StringName, Signal> signal_map;
		// Connections whose target is this object (created on first use).
		List<Connection> *connections = nullptr;
		// Change receptors (not read at run time).
		VMap<Object *, bool> change_receptors;
		// Held as the type-neutral RefPtr, the same type that set_script and get_script use, so
		// this header needs no definition of a script class.
		RefPtr script;
		Dictionary *metadata = nullptr; // created on first use
	};

	// Read by every notification: kept next to the class table pointer, so
	// that both share a cache line.
	ScriptInstance *script_instance = nullptr;
	Extra *_extra = nullptr; // null until one of its members is first used
	// Set by _postinitialize and cleared by predelete_handler. Null means that the name must be
	// asked for virtually, which is the case during construction and destruction. It points to the
	// static name of a class, so the object does not own it and must not free it.
	mutable const StringName *_type_ptr = nullptr;
	mutable const void *_type_info = nullptr; // the class record, cached like the name
	ObjectID _instance_ID = 0;
	// predelete_handler sets 1 before the hooks run and reads the value once after them;
	// cancel_delete puts it back to 0 in between, which is how a hook vetoes the deletion.
	int8_t _predelete_ok = 0; // 0 constructed, 1 being deleted, 2 destroyed
	bool _block_signals = false;
	bool _can_translate = true;
	// Notifications of this object in progress: `free` is refused meanwhile,
	// since the notification goes on with the object after its handler.
	uint16_t _notifying = 0;
	// A bit-field can have a default initialiser only from C++20 on, so this flag and
	// _class_has_hooks have none, unlike the fields above, and the constructor has to give them
	// their values.
	bool _is_queued_for_deletion : 1;
	// The class chain has notification hooks (known at post-initialisation;
	// until then assumed): without any, the pre-delete notification only
	// concerns a script instance.
	bool _class_has_hooks : 1;

	// Not const, so const methods cannot create the block through it; they have to read _extra
	// directly and cope with a null pointer.
	Extra *_get_extra();
	void _free_extra();
	// The script instance, connections and extras of an object being destroyed.
	void _destroy_extras();
	// Tested inline by initialize_type so that repeated calls cost one comparison, while the
	// one-time work sits out of line in _initialize_type_first.
	static bool _type_initialized;
	static void _initialize_type_first();

	void _add_user_signal(const String &p_name, const Array &p_args = Array());
	bool _has_user_signal(const StringName &p_name) const;
	Variant _emit_signal(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	Array _get_signal_list() const;
	Array _get_signal_connection_list(const String &p_signal) const;
	void _set_bind(const String &p_set, const Variant &p_value);
	Variant _get_bind(const String &p_name) const;
	Array _get_property_list_bind() const;
	Array _get_method_list_bind() const;
	Error _connect_bind(const StringName &p_signal, Object *p_to_object, const StringName &p_to_method, const Array &p_binds, uint32_t p_flags);
	Vector<String> _get_meta_list_bind() const;
	void _clear_internal_resource_paths(const Variant &p_var, int p_depth);
	void _clear_internal_resource_paths_of_properties(int p_depth);
	bool _signal_is_declared(const StringName &p_signal) const;
	// The stages of emit_signal.
	void _emit_to(const Signal::Slot &p_slot, Object *p_target, ObjectID p_target_id, ObjectID p_self_id, const StringName &p_signal, const Variant **p_args, int p_argcount, const Variant **p_room);
	void _disconnect_oneshots(const StringName &p_signal, const Vector<Signal::Target> &p_used);
	const Dictionary &_get_metadata() const;

	// Releases every connection in both directions (the destructor).
	void _disconnect_all();
	MethodBind *_get_bound_method(const StringName &p_method) const;
	// The script instance's part of a notification (kept out of line).
	void _script_notification(int p_notification);

protected:
	virtual bool _use_builtin_script() const { return false; }
	// Lets code that holds only an Object pointer initialise the object's actual class: OBJ_TYPE
	// overrides it with a call to that class's own static initialize_type.
	virtual void _initialize_typev() { initialize_type(); }
	// End of the _set chain: false means that no level took the name. OBJ_TYPE asks the parent
	// first when setting but its own class first when getting. If a base and a derived class both
	// handle "x", a write therefore goes to the base's _set and a read is answered by the derived
	// _get.
	virtual bool _setv(const StringName &, const Variant &) { return false; }
	virtual bool _getv(const StringName &, Variant &) const { return false; }
	// End of the property list chain, adding nothing. Each OBJ_TYPE level appends a category entry
	// with its class name, then its registered properties, then what its own _get_property_list
	// adds. For B derived from A the groups come as A, B, or as B, A when reversed.
	virtual void _get_property_listv(List<PropertyInfo> *, bool) const {}
	virtual void _notificationv(int, bool) {}

	// get_category_static compares the address of this function with the parent's, so a class that
	// does not declare its own adds nothing. If a parent returns "Game" and a child "Menu", the
	// child's category is "Game/Menu"; the first part gets no slash because the root is empty.
	static String _get_category() { return ""; }
	// A subclass's initialize_type calls its _bind_methods only if the address differs from the
	// parent's. A class that declares none would otherwise run the inherited function again and
	// bind the parent's methods a second time.
	static void _bind_methods();
	// Returning true stops the chain, so an own _set or _get must return false for a name it does
	// not handle; otherwise the remaining levels never see that name.
	bool _set(const StringName &, const Variant &) { return false; }
	bool _get(const StringName &, Variant &) const { return false; }
	void _get_property_list(List<PropertyInfo> *) const {}
	void _notification(int) {}

	// A static function returning a pointer to _bind_methods. Each class hides it with its own
	// version, which gives initialize_type two values to compare.
	_FORCE_INLINE_ static void (*_get_bind_methods())() { return &Object::_bind_methods; }
	// Common types to which OBJ_TYPE casts the hooks of any class, because member pointers of
	// different classes can only be compared after conversion to one type. The cast also accepts a
	// hook with other parameters, so the signatures must be kept exactly as declared above.
	typedef bool (Object::*_GetFunc)(const StringName &, Variant &) const;
	typedef bool (Object::*_SetFunc)(const StringName &, const Variant &);
	typedef void (Object::*_PropListFunc)(List<PropertyInfo> *) const;
	typedef void (Object::*_NotificationFunc)(int);
	// The accessors give the address of the hook that a class sees. A class without its own _get
	// names the inherited one, so its accessor equals the parent's and the level is skipped; a
	// class with its own yields a different pointer and is called.
	static _FORCE_INLINE_ _GetFunc _get_get() { return &Object::_get; }
	static _FORCE_INLINE_ _SetFunc _get_set() { return &Object::_set; }
	static _FORCE_INLINE_ _PropListFunc _get_get_property_list() { return &Object::_get_property_list; }
	static _FORCE_INLINE_ _NotificationFunc _get_notification() { return &Object::_notification; }
	// Ends the constant expression that OBJ_TYPE builds along the chain. If A declares
	// _notification and B derived from A does not, B evaluates false || (true || false), which is
	// true, since B's objects still have to reach A's hook.
	static constexpr bool _has_notification_hooks() { return false; }
	// Ends the walk without adding anything. OBJ_TYPE appends the entries of its own class before
	// it goes to the parent, so the list runs from the most-derived class towards the base, and a
	// level that does not declare _get_valid_parents_static is skipped.
	static void get_valid_parents_static(List<String> *) {}
	static void _get_valid_parents_static(List<String> *) {}

	virtual void _changed_callback(Object *, const char *) {}

	// Works only while predelete_handler is running the hooks, because the flag is read once,
	// after the last of them. The remaining class hooks and the script still receive the
	// pre-delete notification, and a call from a destructor comes too late.
	void cancel_delete() { _predelete_ok = 0; } // a pre-delete hook may keep the object alive

	// Variable-argument bound methods.
	Variant _call_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	Variant _call_deferred_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error);

	// Returns a pointer rather than a reference so that the result can be compared and cached. The
	// name is a static of the class and outlives any one object.
	virtual const StringName *_get_type_namev() const { return &get_type_name_static(); }

public:
	// Static class information (the class-chain macro provides these for every subclass).
	static const StringName &get_type_name_static() {
		// Built on the first call and then shared by all objects of the class, which is why its
		// address can be stored in _type_ptr.
		static const StaticStringName _type_name_static("Object");
		return _type_name_static;
	}
	static String get_type_static() { return "Object"; }
	static String get_parent_type_static() { return String(); }
	static String get_category_static() { return String(); }
	static String inherits_static() { return String(); }
	// The root goes in first because each subclass lets its parent append before adding itself:
	// for B derived from A the list reads "Object", "A", "B".
	static void get_inheritance_list_static(List<String> *p_inheritance_list) { p_inheritance_list->push_back("Object"); }
	// Only the address matters; the integer is never read. Each OBJ_TYPE class has its own static
	// variable and therefore its own address, which serves as a class identity that is cheap to
	// compare.
	static void *get_type_ptr_static() {
		static int ptr;
		return &ptr;
	}
	static void initialize_type() {
		// Harmless to call repeatedly. A subclass initialises its parent before it adds itself, so
		// the recursion always ends here and the base classes are set up before the derived ones.
		if (!_type_initialized)
			_initialize_type_first();
	}

	// Gets the entry by reference, so an override can change the hint or the usage in place; the
	// default leaves it as it is.
	virtual void _validate_property(PropertyInfo &) const {}

	// Identity of the class chain: cast_to compares static addresses.
	template <class T>
	static T *cast_to(Object *p_object) {
		// Null in gives null out, so the result of another cast or lookup can be passed on without
		// a check.
		if (!p_object)
			return nullptr;
		// The virtual test climbs from the object's own class to Object until an address matches,
		// so casting a B to its base A succeeds at the second step. T must use OBJ_TYPE itself:
		// without it, it inherits its parent's address, and any object of the parent class would
		// pass as a T.
		if (p_object->is_type_ptr(T::get_type_ptr_static()))
			return static_cast<T *>(p_object);
		return nullptr;
	}
	template <class T>
	static const T *cast_to(const Object *p_object) {
		if (!p_object)
			return nullptr;
		// The same test for const objects; it works because is_type_ptr is const, and constness is
		// kept in the result.
		if (p_object->is_type_ptr(T::get_type_ptr_static()))
			return static_cast<const T *>(p_object);
		return nullptr;
	}

	_FORCE_INLINE_ ObjectID get_instance_ID() const { return _instance_ID; }

	// The class name (cached per object).
	const StringName &get_type_name() const {
		// The usual path between _postinitialize and the start of deletion: no virtual call and no
		// new string.
		if (_type_ptr)
			return *_type_ptr;
		// In a constructor or destructor the virtual call resolves to the class of the level being
		// built or torn down, so the name matches what the object is at that moment.
		return *_get_type_namev();
	}

	// Returns a new String on each call, whereas get_type_name returns a reference to the shared
	// name. OBJ_TYPE overrides it in each subclass.
	virtual String get_type() const { return "Object"; }
	virtual String get_save_type() const { return get_type(); }
	// Compares text at each level on the way up. Where the class is known at compile time, cast_to
	// does the same check with address comparisons.
	virtual bool is_type(const String &p_type) const { return (p_type == "Object"); }
	virtual bool is_type_ptr(void *p_ptr) const { return get_type_ptr_static() == p_ptr; }

	// Reflection: properties.
	void set(const StringName &p_name, const Variant &p_value, bool *r_valid = nullptr);
	Variant get(const StringName &p_name, bool *r_valid = nullptr) const;
	void get_property_list(List<PropertyInfo> *p_list, bool p_reversed = false) const;
	Variant::Type get_static_property_type(const StringName &p_property, bool *r_valid = nullptr) const;

	// Reflection: methods.
	bool has_method(const StringName &p_method) const;
	void get_method_list(List<MethodInfo> *p_list) const;
	Variant callv(const StringName &p_method, const Array &p_args);
	// Takes the arguments as pointers with a count, so it is not bound to five as the overload
	// with VARIANT_ARG_LIST is. A subclass that overrides one overload hides the other for calls
	// through its own type, unless it brings it back with a using declaration.
	virtual Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	virtual void call_multilevel(const StringName &p_method, const Variant **p_args, int p_argcount);
	virtual void call_multilevel_reversed(const StringName &p_method, const Variant **p_args, int p_argcount);
	Variant call(const StringName &p_name, VARIANT_ARG_LIST); // the first NIL ends the argument list
	void call_multilevel(const StringName &p_name, VARIANT_ARG_LIST);

	// Notifications: base class first, or most-derived first when reversed;
	// then the script instance.
	_FORCE_INLINE_ void notification(int p_notification, bool p_reversed = false) {
		// A counter and not a flag because notifications nest: if a handler sends another one, the
		// value goes to 2 and back to 1, and only the outermost call returns it to 0. The object
		// must stay alive until that last decrement, which writes to it.
		_notifying++;
		_notificationv(p_notification, p_reversed);
		// Read after the class chain has run, since a hook may have attached or removed a script
		// instance in the meantime.
		if (script_instance)
			_script_notification(p_notification);
		_notifying--;
	}
	// Whether freeing this object now would pull it (or a node below it) out
	// from under one of its own notifications.
	virtual bool is_notifying() const { return _notifying != 0; }

	// Script.
	void set_script(const RefPtr &p_script);
	RefPtr get_script() const;
	void set_script_instance(ScriptInstance *p_instance);
	_FORCE_INLINE_ ScriptInstance *get_script_instance() const { return script_instance; }

	// Metadata.
	bool has_meta(const String &p_name) const;
	void set_meta(const String &p_name, const Variant &p_value);
	Variant get_meta(const String &p_name) const;
	void get_meta_list(List<String> *p_list) const;

	// Signals.
	void add_user_signal(const MethodInfo &p_signal);
	bool has_user_signal(const StringName &p_name) const;
	void emit_signal(const StringName &p_name, VARIANT_ARG_LIST);
	// The form for argument lists that are already an array or are longer than VARIANT_ARG_MAX.
	void emit_signal(const StringName &p_name, const Variant **p_args, int p_argcount);
	void get_signal_list(List<MethodInfo> *p_signals) const;
	void get_signal_connection_list(const StringName &p_signal, List<Connection> *p_connections) const;
	void get_all_signal_connections(List<Connection> *p_connections) const;
	void get_signals_connected_to_this(List<Connection> *p_connections) const;
	bool has_persistent_signal_connections() const;

	// The flags are a union of ConnectFlags. The binds belong to the connection, but a second
	// connection to the same target and method cannot be told apart by them, see slot_map.
	Error connect(const StringName &p_signal, Object *p_to_object, const StringName &p_to_method, const Vector<Variant> &p_binds = Vector<Variant>(), uint32_t p_flags = 0);
	// Signal, target and method identify the connection, so neither the binds nor the flags are
	// needed to undo it or, in is_connected, to ask for it.
	void disconnect(const StringName &p_signal, Object *p_to_object, const StringName &p_to_method);
	bool is_connected(const StringName &p_signal, Object *p_to_object, const StringName &p_to_method) const;

	void set_block_signals(bool p_block);
	bool is_blocking_signals() const;

	// Deferred calls go through the message queue.
	void call_deferred(const StringName &p_method, VARIANT_ARG_LIST);

	// Translation. The translation server installs its translate function
	// here; without one, messages are returned unchanged.
	typedef StringName (*TranslateFunc)(const StringName &p_message);
	// One pointer for the whole process, not per object; set_message_translation is the switch for
	// a single object.
	static TranslateFunc translate_func;
	static void set_translate_func(TranslateFunc p_func) { translate_func = p_func; }
	void set_message_translation(bool p_enable);
	bool can_translate_messages() const;
	StringName XL_MESSAGE(const StringName &p_message) const;
	StringName tr(const StringName &p_message) const;

	// Overridable variable access for classes with dynamic members.
	virtual void setvar(const Variant &p_key, const Variant &p_value, bool *r_valid = nullptr);
	virtual Variant getvar(const Variant &p_key, bool *r_valid = nullptr) const;

	virtual void get_translatable_strings(List<String> *p_strings) const;
	virtual void get_argument_options(const StringName &p_function, int p_idx, List<String> *r_options) const;

	void add_change_receptor(Object *p_receptor);
	void remove_change_receptor(Object *p_receptor);
	void property_list_changed_notify() {}

	void clear_internal_resource_paths();

	bool is_queued_for_deletion() const { return _is_queued_for_deletion; }
	// Only stores the mark. Setting it does not delete the object, and clearing it does not take
	// the object out of any queue.
	void _set_queued_for_deletion(bool p_queued) { _is_queued_for_deletion = p_queued; }

	// memnew's post-initialisation of an object of exactly the class T.
	template <class T>
	static void _postinitialize(T *p_object);

	Object();
	// Virtual, so an object can be deleted through an Object pointer and the destructors of its
	// actual class still run.
	virtual ~Object();
};

// The memdelete hook for object classes: sends the pre-delete notification
// (most-derived class first) and tells whether the deletion goes ahead.
_FORCE_INLINE_ bool predelete_handler(Object *p_object) {
	// Must come before the hooks: set afterwards, it would overwrite the 0 that cancel_delete
	// leaves. The notification goes straight to _notificationv and not through notification(), so
	// it does not raise _notifying.
	p_object->_predelete_ok = 1;
	// the notification, most-derived class first, then the script instance
	if (p_object->_class_has_hooks)
		p_object->_notificationv(Object::NOTIFICATION_PREDELETE, true);
	// Also reached when a class hook has already cancelled the deletion, and when the class chain
	// was skipped for lack of hooks.
	if (p_object->script_instance)
		p_object->_script_notification(Object::NOTIFICATION_PREDELETE);
	// Returning here leaves the cached name and class record in place, so an object that is kept
	// alive goes on working as before and can be deleted again later.
	if (!p_object->_predelete_ok)
		return false; // a pre-delete hook kept the object alive
	// destructors see the class of the level being destroyed
	p_object->_type_ptr = nullptr;
	// Cleared together with the name, because it describes the full class while the destructors
	// run on ever smaller parts of the object.
	p_object->_type_info = nullptr;
	return true;
}

// memnew knows the exact class of the object it made: its name, its
// registration and the post-initialisation notification are reached without
// virtual calls.
template <class T>
_FORCE_INLINE_ void Object::_postinitialize(T *p_object) {
	// T has to be the exact class of the object. Called with a base class, this would cache the
	// base's name, and get_type_name would report it for the rest of the object's life.
	p_object->_type_ptr = &T::get_type_name_static();
	// A compile-time constant. When it is false, predelete_handler later skips the virtual walk of
	// the chain altogether.
	p_object->_class_has_hooks = T::_has_notification_hooks();
	// Before the notification, so that a handler finds its class registered with its methods and
	// properties bound. The first object of a class pays for the registration; later ones return
	// at the initialized flag.
	T::initialize_type();
	// OBJ_TYPE declares _notificationv in T, and the qualified name then calls it without virtual
	// dispatch. A class without the macro takes the virtual call. Either way the order is base
	// first, so a derived handler can rely on its base having been notified.
	if constexpr (_ObjectDeclaresOwn<decltype(&T::_notificationv), T>::value)
		p_object->T::_notificationv(Object::NOTIFICATION_POSTINITIALIZE, false);
	else
		p_object->_notificationv(Object::NOTIFICATION_POSTINITIALIZE, false);
	// Null unless the constructor or one of the hooks just run has attached a script instance.
	if (p_object->script_instance)
		p_object->_script_notification(Object::NOTIFICATION_POSTINITIALIZE);
}

// Takes part in overload resolution only if T is Object or derives from it; for other types it
// drops out instead of causing an error. T must be a complete class at this point, or is_base_of
// cannot decide.
template <class T>
_FORCE_INLINE_ typename std::enable_if<std::is_base_of<Object, T>::value>::type postinitialize_handler(T *p_object) {
	Object::_postinitialize<T>(p_object);
}

// The process-wide registry of live objects, keyed by instance id.
class ObjectDB {
	// Adding and removing are private, so ordinary code cannot change the registry; only Object
	// and the other friend can reach them.
	friend class Object;
	friend void unregister_core_types();

	static ObjectID add_instance(Object *p_object);
	static void remove_instance(Object *p_object);

public:
	// A plain function pointer, so a lambda that captures variables cannot be passed.
	typedef void (*DebugFunc)(Object *p_obj);

	// Code that outlives a call should keep the id and look the object up again at each use,
	// rather than store a pointer that does not follow the object's deletion.
	static Object *get_instance(ObjectID p_instance_ID);
	static void debug_objects(DebugFunc p_func);
	static int get_object_count();
	static void cleanup();

	// Test support: moves the instance counter (ids after it are handed out next).
	static void _set_instance_counter(ObjectID p_counter);
};

#include "core/object_type_db.h"

#endif
