/*
 * Lets a script or the engine call a method, build a value or read a constant on a built-in type
 * by name at run time. At start-up register_variant_methods allocates three tables indexed by type
 * and fills them; lookups before that, or after unregister_variant_methods, find nothing and
 * report failure or an empty result. A call runs from call to call_ptr, which finds the entry,
 * checks argument count and types, fills in defaults and then jumps through a stored function
 * pointer to a generated thunk or a handwritten wrapper. Values of type OBJECT skip the tables and
 * forward to the object. construct follows the same pattern for constructors, and the
 * introspection functions read the same entries that calls use, so both stay in step.
 */
#include "core/variant.h"

#include "core/hash_map.h"
#include "core/object.h"
#include "core/variant_internal.h"

#include <initializer_list>
#include <type_traits>
#include <utility>

// VariantAccess is a friend of Variant, which is how the functions below reach the stored payload
// by reference instead of through the copying conversion operators.
typedef VariantAccess VA;

// The built-in methods of the value types, their constructors and their
// integer constants. Each method is one entry of a per-type table holding a
// plain function pointer, its declared argument and return types, argument
// names and trailing defaults; calls look the name up and go through the
// pointer with no allocation.

enum {
	// Size of the pointer buffer call_ptr uses when it has to add defaults. The longest signatures
	// registered below take four arguments; a method with defaults and more than five parameters
	// needs this raised first, because call_ptr refuses to fill in its defaults.
	VARIANT_MAX_CALL_ARGS = 5,
};

// Contract for the functions behind the table: call_ptr has already checked the count and
// convertibility and added defaults, so p_args holds one pointer per declared argument and can be
// indexed without a check. r_ret arrives as nil, so a function that returns early on an error
// yields nil.
typedef void (*VariantFunc)(Variant &r_ret, Variant &p_self, const Variant **p_args);

// One callable method. The same record serves the call path (func, arg_types, default_args) and
// the introspection functions (names, return type, flags), so a wrong field misleads one of them
// even when the other works.
struct VariantMethod {
	StringName name;
	VariantFunc func = nullptr;
	// NIL here has two readings: no result when returns is false, or a result whose type is not
	// fixed when returns is true, as for Array's pop_back, which hands back a Variant.
	Variant::Type return_type = Variant::NIL;
	// When false, call_ptr discards whatever the function left in its result and gives the caller
	// nil.
	bool returns = false;
	bool is_const = false;
	// A NIL element means that a value of whatever type is accepted; call_ptr skips the conversion
	// check for it.
	Vector<Variant::Type> arg_types;
	// Runs parallel to arg_types and must have the same length, since get_method_list reads both
	// with one index.
	Vector<StringName> arg_names;
	// Belongs to the last parameters: with two parameters and one default, default_args[0] goes
	// with parameter 1.
	Vector<Variant> default_args;
};

// The methods of one type. The vector keeps a stable listing order and the map gives the lookup by
// name; an entry has to be added to both, which _add_method_entry does.
struct VariantTypeMethods {
	Vector<VariantMethod> methods; // in registration order
	// Maps a name to a position in methods, not to a pointer, so growth of the vector during
	// registration cannot leave it pointing at old storage.
	HashMap<StringName, int, StringNameHasher> index;

	// Returns null for an unknown name. The pointer refers to an element of methods, so it is good
	// for as long as nothing is added to the table and the table is not deleted; registration
	// finishes before calls begin.
	const VariantMethod *find(const StringName &p_name) const {
		const int *i = index.getptr(p_name);
		return i ? &methods[*i] : nullptr;
	}
};

// Constructor counterpart of VariantFunc, without a receiver. construct has matched the argument
// count and checked the types before calling it.
typedef void (*VariantConstructFunc)(Variant &r_ret, const Variant **p_args);

// One constructor with two or more arguments. The forms with none or one are handled in construct
// by _default_of and _convert_to and have no record here.
struct VariantConstructor {
	VariantConstructFunc func = nullptr;
	Vector<Variant::Type> arg_types;
	Vector<String> arg_names;
};

// Integer constants of one type: the vector gives the order for listing, the map the value for a
// name.
struct VariantConstants {
	Vector<StringName> names; // in registration order
	HashMap<StringName, int, StringNameHasher> values;
};

// Three arrays of VARIANT_MAX elements, allocated and freed together and indexed directly by
// Variant::Type. Null means not registered, and the lookup functions test for it.
static VariantTypeMethods *_type_methods = nullptr;
static Vector<VariantConstructor> *_type_constructors = nullptr;
static VariantConstants *_type_constants = nullptr;

// ------------------------------------------------------------ type traits

template <class T, class Enable = void>
struct VariantTypeOf {
	// Fallback for a C++ type without an entry in the list below, Variant itself among them. As a
	// parameter type the NIL result means no type check, so a type missing from the list compiles
	// but loses its checking in call_ptr.
	static const Variant::Type value = Variant::NIL;
};

#define VARIANT_TYPE_OF(m_type, m_enum)               \
	template <>                                       \
	struct VariantTypeOf<m_type> {                    \
		static const Variant::Type value = Variant::m_enum; \
	};

// Several C++ types may share one Variant type. The integer widths collapse to INT, String and
// StringName to STRING, and a Vector and a DVector of the same element to one array type, so
// String's split, which returns Vector<String>, is listed as STRING_ARRAY.
VARIANT_TYPE_OF(bool, BOOL)
VARIANT_TYPE_OF(signed char, INT)
VARIANT_TYPE_OF(unsigned char, INT)
VARIANT_TYPE_OF(short, INT)
VARIANT_TYPE_OF(unsigned short, INT)
VARIANT_TYPE_OF(int, INT)
VARIANT_TYPE_OF(unsigned int, INT)
VARIANT_TYPE_OF(long, INT)
VARIANT_TYPE_OF(unsigned long, INT)
VARIANT_TYPE_OF(long long, INT)
VARIANT_TYPE_OF(unsigned long long, INT)
VARIANT_TYPE_OF(CharType, INT)
VARIANT_TYPE_OF(float, REAL)
VARIANT_TYPE_OF(double, REAL)
VARIANT_TYPE_OF(String, STRING)
VARIANT_TYPE_OF(StringName, STRING)
VARIANT_TYPE_OF(Vector2, VECTOR2)
VARIANT_TYPE_OF(Rect2, RECT2)
VARIANT_TYPE_OF(Vector3, VECTOR3)
VARIANT_TYPE_OF(Matrix32, MATRIX32)
VARIANT_TYPE_OF(Plane, PLANE)
VARIANT_TYPE_OF(Quat, QUAT)
VARIANT_TYPE_OF(AABB, AABB)
VARIANT_TYPE_OF(Matrix3, MATRIX3)
VARIANT_TYPE_OF(Transform, TRANSFORM)
VARIANT_TYPE_OF(Color, COLOR)
VARIANT_TYPE_OF(Image, IMAGE)
VARIANT_TYPE_OF(NodePath, NODE_PATH)
VARIANT_TYPE_OF(RID, RID)
VARIANT_TYPE_OF(Object *, OBJECT)
VARIANT_TYPE_OF(InputEvent, INPUT_EVENT)
VARIANT_TYPE_OF(Dictionary, DICTIONARY)
VARIANT_TYPE_OF(Array, ARRAY)
VARIANT_TYPE_OF(DVector<uint8_t>, RAW_ARRAY)
VARIANT_TYPE_OF(DVector<int>, INT_ARRAY)
VARIANT_TYPE_OF(DVector<float>, REAL_ARRAY)
VARIANT_TYPE_OF(DVector<String>, STRING_ARRAY)
VARIANT_TYPE_OF(DVector<Vector2>, VECTOR2_ARRAY)
VARIANT_TYPE_OF(DVector<Vector3>, VECTOR3_ARRAY)
VARIANT_TYPE_OF(DVector<Color>, COLOR_ARRAY)
VARIANT_TYPE_OF(Vector<uint8_t>, RAW_ARRAY)
VARIANT_TYPE_OF(Vector<int>, INT_ARRAY)
VARIANT_TYPE_OF(Vector<float>, REAL_ARRAY)
VARIANT_TYPE_OF(Vector<String>, STRING_ARRAY)

#undef VARIANT_TYPE_OF

template <class T>
struct VariantTypeOf<T, typename std::enable_if<std::is_enum<T>::value>::type> {
	// Covers enum types in one go, so Image::Format or Error in a signature appears as INT without
	// a line of its own in the list.
	static const Variant::Type value = Variant::INT;
};

// Strips references and const before the lookup, because the traits are specialised on plain
// types: a parameter declared const String & is looked up as String and gives STRING. Without this
// step it would fall back to NIL.
template <class T>
static _FORCE_INLINE_ Variant::Type _variant_type_of() {
	// std::decay is also what makes a const Vector2 & return, as in Matrix32's get_origin, come
	// out as VECTOR2.
	return VariantTypeOf<typename std::decay<T>::type>::value;
}

// An argument read as the declared parameter type.
template <class T, class Enable = void>
struct VariantArg {
	// Names the conversion operator explicitly. Variant has many of them, and an implicit
	// conversion could be ambiguous. A parameter type for which Variant has no operator fails to
	// compile here rather than at run time.
	static _FORCE_INLINE_ T get(const Variant &p_v) { return p_v.operator T(); }
};

template <>
struct VariantArg<Variant> {
	// Hands the argument through by reference, without a conversion or a copy; Variant has no
	// conversion operator to itself, so the general template would not do. Methods such as
	// Dictionary's has and Array's push_back go this way.
	static _FORCE_INLINE_ const Variant &get(const Variant &p_v) { return p_v; }
};

template <class T>
struct VariantArg<T, typename std::enable_if<std::is_enum<T>::value>::type> {
	// Variant has no operator for enums, so the value goes through int and a cast. The number is
	// not checked against the enumerators, so a method taking an enum must cope with values
	// outside it.
	static _FORCE_INLINE_ T get(const Variant &p_v) { return (T)p_v.operator int(); }
};

// Calls a member function of the held value with converted arguments.
template <class F>
struct VariantInvoker;

// Takes a const member function's type apart into class, result and parameters, so a registration
// need not repeat them. The specialisation for non-const members further down differs in is_const
// and in the pointer type it accepts; a change to one usually belongs in both.
template <class R, class T, class... P>
struct VariantInvoker<R (T::*)(P...) const> {
	typedef T Self;
	typedef R Ret;
	// Ends up in VariantMethod::is_const, which is_method_const and get_method_list report.
	static const bool is_const = true;
	static const int argc = sizeof...(P);
	static void arg_types(Vector<Variant::Type> &r_types) {
		// The extra NIL keeps the array from having zero length when the method takes no
		// parameters. The loop stops at argc, so it is not pushed: for String's substr(int, int)
		// the array is INT, INT, NIL and the first two are added.
		Variant::Type t[] = { _variant_type_of<P>()..., Variant::NIL };
		for (int i = 0; i < argc; i++)
			r_types.push_back(t[i]);
	}
	template <R (T::*M)(P...) const, size_t... I>
	static void invoke(Variant &r_ret, Variant &p_self, const Variant **p_args, std::index_sequence<I...>) {
		// The choice has to be made at compile time, because a Variant cannot be built from a void
		// expression and the other branch would not compile for such methods.
		if constexpr (std::is_void<R>::value) {
			(VA::get<T>(p_self).*M)(VariantArg<typename std::decay<P>::type>::get(*p_args[I])...);
			r_ret = Variant();
		} else {
			// Overload resolution on Variant's constructors picks the stored type from the
			// method's C++ return type, which is how an enum or a 16-bit value becomes INT.
			r_ret = Variant((VA::get<T>(p_self).*M)(VariantArg<typename std::decay<P>::type>::get(*p_args[I])...));
		}
	}
};

// Non-const members, such as String's insert or Array's clear. The receiver is the caller's own
// Variant, reached by reference, so the change shows in that value and not in a copy.
template <class R, class T, class... P>
struct VariantInvoker<R (T::*)(P...)> {
	// Self and Ret mirror the const specialisation, so _add_member can use either one without
	// knowing which was chosen.
	typedef T Self;
	typedef R Ret;
	// Tells introspection that the call may change the receiver.
	static const bool is_const = false;
	static const int argc = sizeof...(P);
	static void arg_types(Vector<Variant::Type> &r_types) {
		Variant::Type t[] = { _variant_type_of<P>()..., Variant::NIL };
		for (int i = 0; i < argc; i++)
			r_types.push_back(t[i]);
	}
	template <R (T::*M)(P...), size_t... I>
	static void invoke(Variant &r_ret, Variant &p_self, const Variant **p_args, std::index_sequence<I...>) {
		// Same split as in the const version. For a void method the effect is in the receiver and
		// the result is nil.
		if constexpr (std::is_void<R>::value) {
			(VA::get<T>(p_self).*M)(VariantArg<typename std::decay<P>::type>::get(*p_args[I])...);
			r_ret = Variant();
		} else {
			r_ret = Variant((VA::get<T>(p_self).*M)(VariantArg<typename std::decay<P>::type>::get(*p_args[I])...));
		}
	}
};

// Turns a member function pointer known at compile time into an ordinary function with the
// VariantFunc signature. Each registered member gets a function of its own, so the table stores
// plain pointers and no member pointer has to be kept or dispatched at run time.
template <auto M>
static void _variant_thunk(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	typedef VariantInvoker<decltype(M)> Inv;
	// For a method with three parameters the index sequence is 0, 1, 2; with none it is empty and
	// p_args is not read.
	Inv::template invoke<M>(r_ret, p_self, p_args, std::make_index_sequence<Inv::argc>());
}

// The single place where an entry reaches the tables; both _add_member and _add_custom end here.
// The arrays must already be allocated, which register_variant_methods does first.
static void _add_method_entry(Variant::Type p_type, const char *p_name, VariantFunc p_func, Variant::Type p_ret, bool p_returns, bool p_const,
		const Vector<Variant::Type> &p_arg_types, std::initializer_list<const char *> p_arg_names, const Vector<Variant> &p_defaults) {
	VariantMethod m;
	m.name = StringName(p_name);
	m.func = p_func;
	m.return_type = p_ret;
	m.returns = p_returns;
	m.is_const = p_const;
	m.arg_types = p_arg_types;
	for (const char *n : p_arg_names)
		m.arg_names.push_back(StringName(n));
	m.default_args = p_defaults;
	// Stops at start-up if a registration lists too few or too many argument names. Left in, the
	// mismatch would make get_method_list read past the end of arg_names.
	CRASH_COND(m.arg_names.size() != m.arg_types.size());
	// More defaults than parameters would make the minimum count in call_ptr negative and shift
	// the defaults to the wrong parameters.
	CRASH_COND(m.default_args.size() > m.arg_types.size());
	VariantTypeMethods &tm = _type_methods[p_type];
	// Has to come before push_back: the current size is the position the new entry is about to
	// take. With 3 methods present the index stores 3, and the push then fills methods[3].
	tm.index.set(m.name, tm.methods.size());
	tm.methods.push_back(m);
}

// Derives types, result and constness from M, so the names and defaults are the parts written by
// hand and the ones to check when a signature changes.
template <auto M>
static void _add_member(Variant::Type p_type, const char *p_name, std::initializer_list<const char *> p_arg_names, const Vector<Variant> &p_defaults) {
	typedef VariantInvoker<decltype(M)> Inv;
	Vector<Variant::Type> types;
	Inv::arg_types(types);
	bool returns = !std::is_void<typename Inv::Ret>::value;
	// A void method and one returning Variant both get the type NIL; the returns flag passed next
	// to it tells them apart.
	_add_method_entry(p_type, p_name, &_variant_thunk<M>, returns ? _variant_type_of<typename Inv::Ret>() : Variant::NIL, returns, Inv::is_const, types, p_arg_names, p_defaults);
}

// For wrappers written by hand. Nothing ties p_arg_types to what p_func reads from p_args, so the
// two have to be kept in agreement manually: a function that reads p_args[1] needs at least two
// declared types.
static void _add_custom(Variant::Type p_type, const char *p_name, VariantFunc p_func, Variant::Type p_ret, bool p_returns, std::initializer_list<Variant::Type> p_arg_types,
		std::initializer_list<const char *> p_arg_names, const Vector<Variant> &p_defaults = Vector<Variant>()) {
	Vector<Variant::Type> types;
	for (Variant::Type t : p_arg_types)
		types.push_back(t);
	// The false is the const flag, so an entry added this way is listed as non-const whatever its
	// function does.
	_add_method_entry(p_type, p_name, p_func, p_ret, p_returns, false, types, p_arg_names, p_defaults);
}

// Wraps the names in braces to form an initializer list. The parentheses of the macro call keep
// ARGS("from", "len") one argument of ADD; bare braces would not, because the preprocessor splits
// at commas inside them.
#define ARGS(...) \
	{ __VA_ARGS__ }
// The static_cast selects one overload by its full signature and stops the build if the native
// method changes shape. The registered name is the C++ member name turned into text, so renaming a
// member also renames it for callers by name.
#define ADD(m_vtype, m_class, m_name, m_sig, m_args, m_defaults) \
	_add_member<static_cast<m_sig>(&m_class::m_name)>(Variant::m_vtype, #m_name, m_args, m_defaults)

// ------------------------------------------------------------ custom methods

#define SELF(m_type) VA::get<m_type>(p_self)

// Copies the encoded text byte by byte into an array. The CharString is held in a local so that
// its buffer stays alive for the loop.
static void _string_to_ascii(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	CharString cs = SELF(String).ascii();
	DVector<uint8_t> d;
	d.resize(cs.length());
	for (int i = 0; i < cs.length(); i++)
		d.set(i, (uint8_t)cs[i]);
	r_ret = d;
}

// Same copy as for ASCII but with a multi-byte encoding, so the array can be longer than the
// string has characters; the size is taken from the encoded text for that reason.
static void _string_to_utf8(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	CharString cs = SELF(String).utf8();
	DVector<uint8_t> d;
	d.resize(cs.length());
	for (int i = 0; i < cs.length(); i++)
		d.set(i, (uint8_t)cs[i]);
	r_ret = d;
}

// The tolerance is read as double, the type Variant stores for REAL, and then narrowed to real_t.
// It is present even when the caller gives just the point, because the registration supplies
// CMP_EPSILON as its default.
static void _plane_has_point(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	r_ret = SELF(Plane).has_point(*p_args[0], (real_t)p_args[1]->operator double());
}

// The native method reports success as a bool and writes the point through a pointer, a shape the
// generated thunks cannot express. Here the two become one result: the point on a hit, nil
// otherwise, so callers must test for nil.
static void _plane_intersect_3(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	Vector3 res;
	if (SELF(Plane).intersect_3(*p_args[0], *p_args[1], &res))
		r_ret = res;
	else
		r_ret = Variant();
}

// Arguments are the ray's start and its direction, in that order; nil stands for no hit.
static void _plane_intersects_ray(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	Vector3 res;
	if (SELF(Plane).intersects_ray(*p_args[0], *p_args[1], &res))
		r_ret = res;
	else
		r_ret = Variant();
}

// Takes both end points, unlike the ray form, whose second argument is a direction. Nil stands for
// no hit.
static void _plane_intersects_segment(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	Vector3 res;
	if (SELF(Plane).intersects_segment(*p_args[0], *p_args[1], &res))
		r_ret = res;
	else
		r_ret = Variant();
}

// Gives a yes or no, in contrast to Plane's method of the same name, which gives the point. A
// direct call can leave out defaulted parameters of the native method, while a member pointer has
// to name the complete signature.
static void _aabb_intersects_segment(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	r_ret = SELF(AABB).intersects_segment(*p_args[0], *p_args[1]);
}

// Matrix32 transforms of a Vector2 or a Rect2; anything else gives nil.
template <int MODE>
static void _matrix32_xform(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	// MODE is fixed by the registration: 0 is xform, 1 xform_inv, 2 basis_xform and 3
	// basis_xform_inv. The argument is declared as NIL there, so call_ptr lets every type through
	// and the choice by type has to happen here.
	const Matrix32 &m = SELF(Matrix32);
	const Variant &v = *p_args[0];
	if (v.get_type() == Variant::VECTOR2) {
		Vector2 p = v;
		// A Vector2 has a native method for each of the four modes; all four arms yield the same
		// type, as the conditional operator needs.
		r_ret = MODE == 0 ? m.xform(p) : MODE == 1 ? m.xform_inv(p) : MODE == 2 ? m.basis_xform(p) : m.basis_xform_inv(p);
	} else if (v.get_type() == Variant::RECT2) {
		// Rectangles use native methods for modes 0 and 1; the two basis modes are derived from
		// these below.
		Rect2 r = v;
		if (MODE == 0)
			r_ret = m.xform(r);
		else if (MODE == 1)
			r_ret = m.xform_inv(r);
		else {
			// the basis alone: the transform with its origin cleared
			Matrix32 b = m;
			// elements[2] is the origin, the third column set by the constructor from axes below.
			// The clearing is done on a copy because m refers to the receiver, which this method
			// must leave as it was.
			b.elements[2] = Vector2();
			// With the origin at zero the full transform applies rotation and scale but no
			// translation. MODE can be just 2 or 3 at this point, so one test is enough.
			r_ret = MODE == 2 ? b.xform(r) : b.xform_inv(r);
		}
	} else {
		r_ret = Variant();
	}
}

// Transform of a Vector3, a Plane or an AABB; anything else gives nil.
template <bool INV>
static void _transform_xform(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	// INV selects between xform and xform_inv at compile time, so one body serves both registered
	// names.
	const Transform &t = SELF(Transform);
	const Variant &v = *p_args[0];
	// Both arms of each conditional return the type that came in: a Plane gives a Plane and an
	// AABB an AABB, which the caller can rely on although the method is listed without a fixed
	// return type.
	switch (v.get_type()) {
		case Variant::VECTOR3:
			r_ret = INV ? t.xform_inv(v.operator Vector3()) : t.xform(v.operator Vector3());
			break;
		case Variant::PLANE:
			r_ret = INV ? t.xform_inv(v.operator Plane()) : t.xform(v.operator Plane());
			break;
		// Outside the class the bare name AABB is the value type, so the enumerator is qualified
		// here and the conversion operator is written with a leading ::.
		case Variant::AABB:
			r_ret = INV ? t.xform_inv(v.operator ::AABB()) : t.xform(v.operator ::AABB());
			break;
		// A value of another type is no call error: r_error stays CALL_OK and the result is nil.
		default:
			r_ret = Variant();
			break;
	}
}

// The event wrappers give the native methods the uniform signature the table needs; the argument
// Variant converts to whatever parameter type the native method declares.
static void _ie_is_pressed(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	r_ret = SELF(InputEvent).is_pressed();
}

static void _ie_is_echo(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	r_ret = SELF(InputEvent).is_echo();
}

static void _ie_is_action(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	r_ret = SELF(InputEvent).is_action(*p_args[0]);
}

static void _ie_is_action_pressed(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	r_ret = SELF(InputEvent).is_action_pressed(*p_args[0]);
}

static void _ie_is_action_released(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	r_ret = SELF(InputEvent).is_action_released(*p_args[0]);
}

// Changes the event held by the receiver, so it is registered without a result. Arguments are the
// action name and whether it counts as pressed.
static void _ie_set_as_action(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	SELF(InputEvent).set_as_action(*p_args[0], *p_args[1]);
	r_ret = Variant();
}

// The typed arrays share one set of methods.
template <class T>
struct TypedArrayMethods {
	// T is the element type of the DVector held by the receiver. register_for must be given the
	// array type that really stores DVector<T>, since SELF reads the payload as that type.
	static void size(Variant &r_ret, Variant &p_self, const Variant **p_args) { r_ret = SELF(DVector<T>).size(); }
	// The index is checked before the write. A bad one prints an error and returns with the array
	// unchanged and a nil result, while the call itself still reports CALL_OK. Negative indices do
	// not count from the end here, unlike in subarray.
	static void set(Variant &r_ret, Variant &p_self, const Variant **p_args) {
		DVector<T> &d = SELF(DVector<T>);
		int idx = *p_args[0];
		ERR_FAIL_INDEX(idx, d.size());
		// Converts the value to the element type, so a number given to a REAL array's set is
		// stored as float.
		d.set(idx, VariantArg<T>::get(*p_args[1]));
		r_ret = Variant();
	}
	// Serves both names, push_back and append, in register_for.
	static void push_back(Variant &r_ret, Variant &p_self, const Variant **p_args) {
		SELF(DVector<T>).push_back(VariantArg<T>::get(*p_args[0]));
		r_ret = Variant();
	}
	// The argument is converted to the same array type first, so another array type that call_ptr
	// accepts as convertible is appended element by element in the receiver's type.
	static void append_array(Variant &r_ret, Variant &p_self, const Variant **p_args) {
		SELF(DVector<T>).append_array(p_args[0]->operator DVector<T>());
		r_ret = Variant();
	}
	static void remove(Variant &r_ret, Variant &p_self, const Variant **p_args) {
		DVector<T> &d = SELF(DVector<T>);
		int idx = *p_args[0];
		// Valid indices run from 0 to size - 1, so removing from an empty array fails for every
		// index and leaves it as it was.
		ERR_FAIL_INDEX(idx, d.size());
		d.remove(idx);
		r_ret = Variant();
	}
	// The position goes to the native insert unchecked and that method's outcome comes back as an
	// int, so the caller sees a failure in the result, not as a call error.
	static void insert(Variant &r_ret, Variant &p_self, const Variant **p_args) {
		r_ret = (int)SELF(DVector<T>).insert(*p_args[0], VariantArg<T>::get(*p_args[1]));
	}
	static void resize(Variant &r_ret, Variant &p_self, const Variant **p_args) {
		int size = *p_args[0];
		// Rejects a negative size before it reaches the native resize. Zero is allowed and empties
		// the array.
		ERR_FAIL_COND(size < 0);
		SELF(DVector<T>).resize(size);
		r_ret = Variant();
	}
	static void invert(Variant &r_ret, Variant &p_self, const Variant **p_args) {
		SELF(DVector<T>).invert();
		r_ret = Variant();
	}

	// p_elem is the Variant type that elements have for callers, which can differ from T: bytes
	// are declared as INT because Variant has no byte type. The declared type drives the check in
	// call_ptr, and T drives the conversion.
	static void register_for(Variant::Type p_type, Variant::Type p_elem) {
		_add_custom(p_type, "size", size, Variant::INT, true, {}, {});
		_add_custom(p_type, "set", set, Variant::NIL, false, { Variant::INT, p_elem }, { "idx", "value" });
		_add_custom(p_type, "push_back", push_back, Variant::NIL, false, { p_elem }, { "value" });
		// A second name for the same function; a change to push_back affects both.
		_add_custom(p_type, "append", push_back, Variant::NIL, false, { p_elem }, { "value" });
		_add_custom(p_type, "append_array", append_array, Variant::NIL, false, { p_type }, { "array" });
		_add_custom(p_type, "remove", remove, Variant::NIL, false, { Variant::INT }, { "idx" });
		_add_custom(p_type, "insert", insert, Variant::INT, true, { Variant::INT, p_elem }, { "idx", "value" });
		_add_custom(p_type, "resize", resize, Variant::NIL, false, { Variant::INT }, { "idx" });
		_add_custom(p_type, "invert", invert, Variant::NIL, false, {}, {});
	}
};

// Worked example on 5 bytes: from -3 and to -1 become 2 and 4, and the result has 4 - 2 + 1 = 3
// bytes, numbers 2, 3 and 4.
static void _raw_subarray(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	const DVector<uint8_t> &d = SELF(DVector<uint8_t>);
	int from = *p_args[0];
	int to = *p_args[1];
	// negative bounds count from the end; the range is inclusive
	if (from < 0)
		from += d.size();
	if (to < 0)
		to += d.size();
	// Checked after the adjustment, so -6 on 5 bytes becomes -1 and is refused. An empty array
	// fails here for every pair of bounds. Each failure leaves the result nil, not an empty array.
	ERR_FAIL_INDEX(from, d.size());
	ERR_FAIL_INDEX(to, d.size());
	// Equal bounds are fine and give one byte; reversed ones are refused, which also keeps the
	// size passed to resize at 1 or more.
	ERR_FAIL_COND(to < from);
	DVector<uint8_t> r;
	r.resize(to - from + 1);
	for (int i = from; i <= to; i++)
		r.set(i - from, d.get(i));
	r_ret = r;
}

// Each byte becomes one character and the first zero byte ends the text, so the bytes 72, 105, 0,
// 33 give "Hi". An array without a zero is read to its end.
static void _raw_get_string_from_ascii(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	const DVector<uint8_t> &d = SELF(DVector<uint8_t>);
	String s;
	for (int i = 0; i < d.size(); i++) {
		uint8_t c = d.get(i);
		if (c == 0)
			break;
		s += (CharType)c;
	}
	r_ret = s;
}

// Decodes the bytes in a single call with an explicit length, since the array need not end in a
// zero byte.
static void _raw_get_string_from_utf8(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	const DVector<uint8_t> &d = SELF(DVector<uint8_t>);
	int n = d.size();
	String s;
	// Taking the address of element 0 needs at least one element, so an empty array skips the
	// block and gives an empty string.
	if (n > 0) {
		// The Read object has to stay in scope while parse_utf8 uses the pointer taken from it.
		DVector<uint8_t>::Read r = d.read();
		s.parse_utf8((const char *)&r[0], n);
	}
	r_ret = s;
}

#undef SELF


// Registration order within a type is the order in which get_method_list reports its methods.
// Methods whose shape does not fit a generated thunk are marked in place and added in
// register_variant_methods.
static void _register_members() {
	ADD(STRING, String, casecmp_to, signed char (String::*)(const String &) const, ARGS("str"), varray());
	ADD(STRING, String, nocasecmp_to, signed char (String::*)(const String &) const, ARGS("str"), varray());
	ADD(STRING, String, length, int (String::*)() const, ARGS(), varray());
	ADD(STRING, String, substr, String (String::*)(int, int) const, ARGS("from", "len"), varray());
	// A trailing default: two parameters less one default gives a minimum of one, so find("a")
	// runs as find("a", 0).
	ADD(STRING, String, find, int (String::*)(const String &, int) const, ARGS("what", "from"), varray(0));
	ADD(STRING, String, find_last, int (String::*)(const String &) const, ARGS("str"), varray());
	ADD(STRING, String, findn, int (String::*)(const String &, int) const, ARGS("what", "from"), varray(0));
	// Searching backwards starts from -1 by default, in contrast to the 0 used by find.
	ADD(STRING, String, rfind, int (String::*)(const String &, int) const, ARGS("what", "from"), varray(-1));
	ADD(STRING, String, rfindn, int (String::*)(const String &, int) const, ARGS("what", "from"), varray(-1));
	ADD(STRING, String, match, bool (String::*)(const String &) const, ARGS("wildcard"), varray());
	ADD(STRING, String, matchn, bool (String::*)(const String &) const, ARGS("wildcard"), varray());
	ADD(STRING, String, begins_with, bool (String::*)(const String &) const, ARGS("string"), varray());
	ADD(STRING, String, ends_with, bool (String::*)(const String &) const, ARGS("string"), varray());
	ADD(STRING, String, is_subsequence_of, bool (String::*)(const String &) const, ARGS("string"), varray());
	ADD(STRING, String, is_subsequence_ofi, bool (String::*)(const String &) const, ARGS("string"), varray());
	ADD(STRING, String, bigrams, Vector<String> (String::*)() const, ARGS(), varray());
	ADD(STRING, String, similarity, float (String::*)(const String &) const, ARGS("string"), varray());
	ADD(STRING, String, replace, String (String::*)(const String &, const String &) const, ARGS("key", "with"), varray());
	ADD(STRING, String, replacen, String (String::*)(const String &, const String &) const, ARGS("key", "with"), varray());
	// One of the two String entries, with erase, that are non-const and return nothing: they edit
	// the receiver in place, while replace and its neighbours return a new string.
	ADD(STRING, String, insert, void (String::*)(int, const String &), ARGS("pos", "what"), varray());
	ADD(STRING, String, capitalize, String (String::*)() const, ARGS(), varray());
	ADD(STRING, String, split, Vector<String> (String::*)(const String &, bool) const, ARGS("divisor", "allow_empty"), varray(true));
	ADD(STRING, String, split_floats, Vector<float> (String::*)(const String &, bool) const, ARGS("divisor", "allow_empty"), varray(true));
	ADD(STRING, String, to_upper, String (String::*)() const, ARGS(), varray());
	ADD(STRING, String, to_lower, String (String::*)() const, ARGS(), varray());
	ADD(STRING, String, left, String (String::*)(int) const, ARGS("pos"), varray());
	ADD(STRING, String, right, String (String::*)(int) const, ARGS("pos"), varray());
	// Both parameters have defaults. strip_edges(false) supplies left, and right is filled from
	// the second default, true.
	ADD(STRING, String, strip_edges, String (String::*)(bool, bool) const, ARGS("left", "right"), varray(true, true));
	ADD(STRING, String, extension, String (String::*)() const, ARGS(), varray());
	ADD(STRING, String, basename, String (String::*)() const, ARGS(), varray());
	ADD(STRING, String, plus_file, String (String::*)(const String &) const, ARGS("file"), varray());
	ADD(STRING, String, ord_at, CharType (String::*)(int) const, ARGS("idx"), varray());
	ADD(STRING, String, erase, void (String::*)(int, int), ARGS("pos", "chars"), varray());
	// The result is unsigned but is stored in a signed 32-bit INT, so the bits are kept and the
	// sign may change: 0x80000000 reads back as -2147483648. The same holds for Color's to_32 and
	// to_ARGB32.
	ADD(STRING, String, hash, uint32_t (String::*)() const, ARGS(), varray());
	ADD(STRING, String, md5_text, String (String::*)() const, ARGS(), varray());
	ADD(STRING, String, sha256_text, String (String::*)() const, ARGS(), varray());
	ADD(STRING, String, md5_buffer, Vector<uint8_t> (String::*)() const, ARGS(), varray());
	ADD(STRING, String, sha256_buffer, Vector<uint8_t> (String::*)() const, ARGS(), varray());
	ADD(STRING, String, empty, bool (String::*)() const, ARGS(), varray());
	ADD(STRING, String, is_abs_path, bool (String::*)() const, ARGS(), varray());
	ADD(STRING, String, is_rel_path, bool (String::*)() const, ARGS(), varray());
	ADD(STRING, String, get_base_dir, String (String::*)() const, ARGS(), varray());
	ADD(STRING, String, get_file, String (String::*)() const, ARGS(), varray());
	ADD(STRING, String, xml_escape, String (String::*)(bool) const, ARGS("escape_quotes"), varray(false));
	ADD(STRING, String, xml_unescape, String (String::*)() const, ARGS(), varray());
	ADD(STRING, String, c_escape, String (String::*)() const, ARGS(), varray());
	ADD(STRING, String, c_unescape, String (String::*)() const, ARGS(), varray());
	ADD(STRING, String, json_escape, String (String::*)() const, ARGS(), varray());
	ADD(STRING, String, percent_encode, String (String::*)() const, ARGS(), varray());
	ADD(STRING, String, percent_decode, String (String::*)() const, ARGS(), varray());
	ADD(STRING, String, is_valid_identifier, bool (String::*)() const, ARGS(), varray());
	ADD(STRING, String, is_valid_integer, bool (String::*)() const, ARGS(), varray());
	ADD(STRING, String, is_valid_float, bool (String::*)() const, ARGS(), varray());
	ADD(STRING, String, is_valid_html_color, bool (String::*)() const, ARGS(), varray());
	ADD(STRING, String, is_valid_ip_address, bool (String::*)() const, ARGS(), varray());
	ADD(STRING, String, to_int, int (String::*)() const, ARGS(), varray());
	ADD(STRING, String, to_float, float (String::*)() const, ARGS(), varray());
	ADD(STRING, String, hex_to_int, int (String::*)(bool) const, ARGS("with_prefix"), varray(true));
	ADD(STRING, String, pad_decimals, String (String::*)(int) const, ARGS("digits"), varray());
	ADD(STRING, String, pad_zeros, String (String::*)(int) const, ARGS("digits"), varray());
	ADD(VECTOR2, Vector2, normalized, Vector2 (Vector2::*)() const, ARGS(), varray());
	ADD(VECTOR2, Vector2, length, real_t (Vector2::*)() const, ARGS(), varray());
	ADD(VECTOR2, Vector2, angle, real_t (Vector2::*)() const, ARGS(), varray());
	ADD(VECTOR2, Vector2, length_squared, real_t (Vector2::*)() const, ARGS(), varray());
	ADD(VECTOR2, Vector2, distance_to, real_t (Vector2::*)(const Vector2 &) const, ARGS("vector2"), varray());
	ADD(VECTOR2, Vector2, distance_squared_to, real_t (Vector2::*)(const Vector2 &) const, ARGS("vector2"), varray());
	ADD(VECTOR2, Vector2, angle_to, real_t (Vector2::*)(const Vector2 &) const, ARGS("vector2"), varray());
	ADD(VECTOR2, Vector2, angle_to_point, real_t (Vector2::*)(const Vector2 &) const, ARGS("vector2"), varray());
	ADD(VECTOR2, Vector2, linear_interpolate, Vector2 (Vector2::*)(const Vector2 &, real_t) const, ARGS("b", "t"), varray());
	ADD(VECTOR2, Vector2, cubic_interpolate, Vector2 (Vector2::*)(const Vector2 &, const Vector2 &, const Vector2 &, real_t) const, ARGS("b", "pre_a", "post_b", "t"), varray());
	ADD(VECTOR2, Vector2, rotated, Vector2 (Vector2::*)(real_t) const, ARGS("by"), varray());
	ADD(VECTOR2, Vector2, tangent, Vector2 (Vector2::*)() const, ARGS(), varray());
	ADD(VECTOR2, Vector2, floor, Vector2 (Vector2::*)() const, ARGS(), varray());
	ADD(VECTOR2, Vector2, floorf, Vector2 (Vector2::*)() const, ARGS(), varray());
	ADD(VECTOR2, Vector2, snapped, Vector2 (Vector2::*)(const Vector2 &) const, ARGS("by"), varray());
	ADD(VECTOR2, Vector2, get_aspect, real_t (Vector2::*)() const, ARGS(), varray());
	ADD(VECTOR2, Vector2, dot, real_t (Vector2::*)(const Vector2 &) const, ARGS("other"), varray());
	ADD(VECTOR2, Vector2, slide, Vector2 (Vector2::*)(const Vector2 &) const, ARGS("normal"), varray());
	ADD(VECTOR2, Vector2, reflect, Vector2 (Vector2::*)(const Vector2 &) const, ARGS("normal"), varray());
	ADD(VECTOR2, Vector2, abs, Vector2 (Vector2::*)() const, ARGS(), varray());
	ADD(VECTOR2, Vector2, clamped, Vector2 (Vector2::*)(real_t) const, ARGS("len"), varray());
	ADD(RECT2, Rect2, get_area, real_t (Rect2::*)() const, ARGS(), varray());
	ADD(RECT2, Rect2, intersects, bool (Rect2::*)(const Rect2 &) const, ARGS("rect"), varray());
	ADD(RECT2, Rect2, encloses, bool (Rect2::*)(const Rect2 &) const, ARGS("rect"), varray());
	ADD(RECT2, Rect2, has_no_area, bool (Rect2::*)() const, ARGS(), varray());
	ADD(RECT2, Rect2, clip, Rect2 (Rect2::*)(const Rect2 &) const, ARGS("rect"), varray());
	ADD(RECT2, Rect2, merge, Rect2 (Rect2::*)(const Rect2 &) const, ARGS("rect"), varray());
	ADD(RECT2, Rect2, has_point, bool (Rect2::*)(const Point2 &) const, ARGS("point"), varray());
	ADD(RECT2, Rect2, grow, Rect2 (Rect2::*)(real_t) const, ARGS("by"), varray());
	ADD(RECT2, Rect2, expand, Rect2 (Rect2::*)(const Vector2 &) const, ARGS("vector"), varray());
	ADD(VECTOR3, Vector3, min_axis, int (Vector3::*)() const, ARGS(), varray());
	ADD(VECTOR3, Vector3, max_axis, int (Vector3::*)() const, ARGS(), varray());
	ADD(VECTOR3, Vector3, length, real_t (Vector3::*)() const, ARGS(), varray());
	ADD(VECTOR3, Vector3, length_squared, real_t (Vector3::*)() const, ARGS(), varray());
	ADD(VECTOR3, Vector3, normalized, Vector3 (Vector3::*)() const, ARGS(), varray());
	ADD(VECTOR3, Vector3, inverse, Vector3 (Vector3::*)() const, ARGS(), varray());
	ADD(VECTOR3, Vector3, snapped, Vector3 (Vector3::*)(real_t) const, ARGS("val"), varray());
	ADD(VECTOR3, Vector3, rotated, Vector3 (Vector3::*)(const Vector3 &, real_t) const, ARGS("axis", "phi"), varray());
	ADD(VECTOR3, Vector3, linear_interpolate, Vector3 (Vector3::*)(const Vector3 &, real_t) const, ARGS("b", "t"), varray());
	ADD(VECTOR3, Vector3, cubic_interpolate, Vector3 (Vector3::*)(const Vector3 &, const Vector3 &, const Vector3 &, real_t) const, ARGS("b", "pre_a", "post_b", "t"), varray());
	ADD(VECTOR3, Vector3, dot, real_t (Vector3::*)(const Vector3 &) const, ARGS("b"), varray());
	ADD(VECTOR3, Vector3, cross, Vector3 (Vector3::*)(const Vector3 &) const, ARGS("b"), varray());
	ADD(VECTOR3, Vector3, abs, Vector3 (Vector3::*)() const, ARGS(), varray());
	ADD(VECTOR3, Vector3, floor, Vector3 (Vector3::*)() const, ARGS(), varray());
	ADD(VECTOR3, Vector3, ceil, Vector3 (Vector3::*)() const, ARGS(), varray());
	ADD(VECTOR3, Vector3, distance_to, real_t (Vector3::*)(const Vector3 &) const, ARGS("b"), varray());
	ADD(VECTOR3, Vector3, distance_squared_to, real_t (Vector3::*)(const Vector3 &) const, ARGS("b"), varray());
	ADD(VECTOR3, Vector3, angle_to, real_t (Vector3::*)(const Vector3 &) const, ARGS("b"), varray());
	ADD(VECTOR3, Vector3, slide, Vector3 (Vector3::*)(const Vector3 &) const, ARGS("normal"), varray());
	ADD(VECTOR3, Vector3, reflect, Vector3 (Vector3::*)(const Vector3 &) const, ARGS("normal"), varray());
	ADD(PLANE, Plane, normalized, Plane (Plane::*)() const, ARGS(), varray());
	ADD(PLANE, Plane, center, Vector3 (Plane::*)() const, ARGS(), varray());
	ADD(PLANE, Plane, get_any_point, Vector3 (Plane::*)() const, ARGS(), varray());
	ADD(PLANE, Plane, is_point_over, bool (Plane::*)(const Vector3 &) const, ARGS("point"), varray());
	ADD(PLANE, Plane, distance_to, real_t (Plane::*)(const Vector3 &) const, ARGS("point"), varray());
	// Plane::has_point: custom below
	ADD(PLANE, Plane, project, Vector3 (Plane::*)(const Vector3 &) const, ARGS("point"), varray());
	// Plane::intersect_3: custom below
	// Plane::intersects_ray: custom below
	// Plane::intersects_segment: custom below
	ADD(QUAT, Quat, length, real_t (Quat::*)() const, ARGS(), varray());
	ADD(QUAT, Quat, length_squared, real_t (Quat::*)() const, ARGS(), varray());
	ADD(QUAT, Quat, normalized, Quat (Quat::*)() const, ARGS(), varray());
	ADD(QUAT, Quat, inverse, Quat (Quat::*)() const, ARGS(), varray());
	ADD(QUAT, Quat, dot, real_t (Quat::*)(const Quat &) const, ARGS("q"), varray());
	ADD(QUAT, Quat, xform, Vector3 (Quat::*)(const Vector3 &) const, ARGS("v"), varray());
	ADD(QUAT, Quat, slerp, Quat (Quat::*)(const Quat &, real_t) const, ARGS("q", "t"), varray());
	ADD(QUAT, Quat, slerpni, Quat (Quat::*)(const Quat &, real_t) const, ARGS("q", "t"), varray());
	ADD(QUAT, Quat, cubic_slerp, Quat (Quat::*)(const Quat &, const Quat &, const Quat &, real_t) const, ARGS("q", "prep", "postq", "t"), varray());
	ADD(COLOR, Color, to_32, uint32_t (Color::*)() const, ARGS(), varray());
	ADD(COLOR, Color, to_ARGB32, uint32_t (Color::*)() const, ARGS(), varray());
	ADD(COLOR, Color, gray, float (Color::*)() const, ARGS(), varray());
	ADD(COLOR, Color, inverted, Color (Color::*)() const, ARGS(), varray());
	ADD(COLOR, Color, contrasted, Color (Color::*)() const, ARGS(), varray());
	ADD(COLOR, Color, linear_interpolate, Color (Color::*)(const Color &, float) const, ARGS("b", "t"), varray());
	ADD(COLOR, Color, blend, Color (Color::*)(const Color &) const, ARGS("over"), varray());
	ADD(COLOR, Color, to_html, String (Color::*)(bool) const, ARGS("with_alpha"), varray(true));
	ADD(IMAGE, Image, get_format, Image::Format (Image::*)() const, ARGS(), varray());
	ADD(IMAGE, Image, get_width, int (Image::*)() const, ARGS(), varray());
	ADD(IMAGE, Image, get_height, int (Image::*)() const, ARGS(), varray());
	ADD(IMAGE, Image, empty, bool (Image::*)() const, ARGS(), varray());
	ADD(IMAGE, Image, get_pixel, Color (Image::*)(int, int, int) const, ARGS("x", "y", "mipmap_level"), varray(0));
	// Four parameters and one default, so three arguments are the minimum. Image mixes methods
	// like this one, which change the receiver, with const ones such as resized that return a new
	// image.
	ADD(IMAGE, Image, put_pixel, void (Image::*)(int, int, const Color &, int), ARGS("x", "y", "color", "mipmap_level"), varray(0));
	ADD(IMAGE, Image, brushed, Image (Image::*)(const Image &, const Image &, const Point2 &) const, ARGS("src", "brush", "dest"), varray());
	// Error is an enum, so the outcome of loading reaches the caller as a plain INT result and not
	// through CallError, which describes just the dispatch.
	ADD(IMAGE, Image, load, Error (Image::*)(const String &), ARGS("path"), varray());
	ADD(IMAGE, Image, save_png, Error (Image::*)(const String &) const, ARGS("path"), varray());
	ADD(IMAGE, Image, brush_transfer, void (Image::*)(const Image &, const Image &, const Point2 &), ARGS("src", "brush", "dest"), varray());
	ADD(IMAGE, Image, get_used_rect, Rect2 (Image::*)() const, ARGS(), varray());
	ADD(IMAGE, Image, get_rect, Image (Image::*)(const Rect2 &) const, ARGS("area"), varray());
	ADD(IMAGE, Image, compressed, Image (Image::*)(int) const, ARGS("mode"), varray());
	ADD(IMAGE, Image, decompressed, Image (Image::*)() const, ARGS(), varray());
	// The default 1 is the value registered below as INTERPOLATE_BILINEAR; the two have to stay in
	// agreement.
	ADD(IMAGE, Image, resized, Image (Image::*)(int, int, int) const, ARGS("x", "y", "interpolation"), varray(1));
	ADD(IMAGE, Image, get_data, DVector<uint8_t> (Image::*)() const, ARGS(), varray());
	ADD(IMAGE, Image, blit_rect, void (Image::*)(const Image &, const Rect2 &, const Point2 &), ARGS("src", "src_rect", "dest"), varray());
	ADD(IMAGE, Image, converted, Image (Image::*)(int) const, ARGS("new_format"), varray());
	ADD(IMAGE, Image, fix_alpha_edges, void (Image::*)(), ARGS(), varray());
	// _RID and _AABB are aliases with the same values as RID and AABB, so these entries land in
	// the ordinary tables of those types.
	ADD(_RID, RID, get_id, uint32_t (RID::*)() const, ARGS(), varray());
	ADD(NODE_PATH, NodePath, is_absolute, bool (NodePath::*)() const, ARGS(), varray());
	ADD(NODE_PATH, NodePath, get_name_count, int (NodePath::*)() const, ARGS(), varray());
	ADD(NODE_PATH, NodePath, get_name, StringName (NodePath::*)(int) const, ARGS("idx"), varray());
	ADD(NODE_PATH, NodePath, get_subname_count, int (NodePath::*)() const, ARGS(), varray());
	ADD(NODE_PATH, NodePath, get_subname, StringName (NodePath::*)(int) const, ARGS("idx"), varray());
	ADD(NODE_PATH, NodePath, get_property, StringName (NodePath::*)() const, ARGS(), varray());
	ADD(NODE_PATH, NodePath, is_empty, bool (NodePath::*)() const, ARGS(), varray());
	ADD(DICTIONARY, Dictionary, size, int (Dictionary::*)() const, ARGS(), varray());
	ADD(DICTIONARY, Dictionary, empty, bool (Dictionary::*)() const, ARGS(), varray());
	ADD(DICTIONARY, Dictionary, clear, void (Dictionary::*)(), ARGS(), varray());
	// A parameter of type const Variant & is recorded as NIL, which makes call_ptr accept a key of
	// whatever type.
	ADD(DICTIONARY, Dictionary, has, bool (Dictionary::*)(const Variant &) const, ARGS("key"), varray());
	ADD(DICTIONARY, Dictionary, has_all, bool (Dictionary::*)(const Array &) const, ARGS("keys"), varray());
	ADD(DICTIONARY, Dictionary, erase, void (Dictionary::*)(const Variant &), ARGS("key"), varray());
	ADD(DICTIONARY, Dictionary, hash, uint32_t (Dictionary::*)() const, ARGS(), varray());
	ADD(DICTIONARY, Dictionary, keys, Array (Dictionary::*)() const, ARGS(), varray());
	ADD(DICTIONARY, Dictionary, values, Array (Dictionary::*)() const, ARGS(), varray());
	ADD(DICTIONARY, Dictionary, parse_json, Error (Dictionary::*)(const String &), ARGS("json"), varray());
	ADD(DICTIONARY, Dictionary, to_json, String (Dictionary::*)() const, ARGS(), varray());
	ADD(ARRAY, Array, size, int (Array::*)() const, ARGS(), varray());
	ADD(ARRAY, Array, empty, bool (Array::*)() const, ARGS(), varray());
	ADD(ARRAY, Array, clear, void (Array::*)(), ARGS(), varray());
	ADD(ARRAY, Array, hash, uint32_t (Array::*)() const, ARGS(), varray());
	ADD(ARRAY, Array, push_back, void (Array::*)(const Variant &), ARGS("value"), varray());
	ADD(ARRAY, Array, push_front, void (Array::*)(const Variant &), ARGS("value"), varray());
	ADD(ARRAY, Array, append, void (Array::*)(const Variant &), ARGS("value"), varray());
	ADD(ARRAY, Array, resize, Error (Array::*)(int), ARGS("new_size"), varray());
	ADD(ARRAY, Array, insert, void (Array::*)(int, const Variant &), ARGS("pos", "value"), varray());
	ADD(ARRAY, Array, remove, void (Array::*)(int), ARGS("pos"), varray());
	ADD(ARRAY, Array, erase, void (Array::*)(const Variant &), ARGS("value"), varray());
	ADD(ARRAY, Array, find, int (Array::*)(const Variant &, int) const, ARGS("what", "from"), varray(0));
	ADD(ARRAY, Array, rfind, int (Array::*)(const Variant &, int) const, ARGS("what", "from"), varray(-1));
	ADD(ARRAY, Array, find_last, int (Array::*)(const Variant &) const, ARGS("value"), varray());
	ADD(ARRAY, Array, count, int (Array::*)(const Variant &) const, ARGS("value"), varray());
	ADD(ARRAY, Array, has, bool (Array::*)(const Variant &) const, ARGS("value"), varray());
	// Returns a Variant, so it is listed with return type NIL and the returns flag set;
	// get_method_return_type needs its r_has_return output to show the difference from clear.
	ADD(ARRAY, Array, pop_back, Variant (Array::*)(), ARGS(), varray());
	ADD(ARRAY, Array, pop_front, Variant (Array::*)(), ARGS(), varray());
	ADD(ARRAY, Array, sort, void (Array::*)(), ARGS(), varray());
	// The object comes first and the name of its comparison method second; the StringName
	// parameter is declared as STRING, so callers pass ordinary text.
	ADD(ARRAY, Array, sort_custom, void (Array::*)(Object *, const StringName &), ARGS("obj", "func"), varray());
	ADD(ARRAY, Array, invert, void (Array::*)(), ARGS(), varray());
	ADD(ARRAY, Array, is_shared, bool (Array::*)() const, ARGS(), varray());
	ADD(_AABB, AABB, get_area, real_t (AABB::*)() const, ARGS(), varray());
	ADD(_AABB, AABB, has_no_area, bool (AABB::*)() const, ARGS(), varray());
	ADD(_AABB, AABB, has_no_surface, bool (AABB::*)() const, ARGS(), varray());
	ADD(_AABB, AABB, intersects, bool (AABB::*)(const AABB &) const, ARGS("aabb"), varray());
	ADD(_AABB, AABB, encloses, bool (AABB::*)(const AABB &) const, ARGS("aabb"), varray());
	ADD(_AABB, AABB, merge, AABB (AABB::*)(const AABB &) const, ARGS("with"), varray());
	ADD(_AABB, AABB, intersection, AABB (AABB::*)(const AABB &) const, ARGS("aabb"), varray());
	ADD(_AABB, AABB, intersects_plane, bool (AABB::*)(const Plane &) const, ARGS("plane"), varray());
	// AABB::intersects_segment: custom below
	ADD(_AABB, AABB, has_point, bool (AABB::*)(const Vector3 &) const, ARGS("point"), varray());
	ADD(_AABB, AABB, get_support, Vector3 (AABB::*)(const Vector3 &) const, ARGS("normal"), varray());
	ADD(_AABB, AABB, get_longest_axis, Vector3 (AABB::*)() const, ARGS(), varray());
	ADD(_AABB, AABB, get_longest_axis_index, int (AABB::*)() const, ARGS(), varray());
	ADD(_AABB, AABB, get_longest_axis_size, real_t (AABB::*)() const, ARGS(), varray());
	ADD(_AABB, AABB, get_shortest_axis, Vector3 (AABB::*)() const, ARGS(), varray());
	ADD(_AABB, AABB, get_shortest_axis_index, int (AABB::*)() const, ARGS(), varray());
	ADD(_AABB, AABB, get_shortest_axis_size, real_t (AABB::*)() const, ARGS(), varray());
	ADD(_AABB, AABB, expand, AABB (AABB::*)(const Vector3 &) const, ARGS("vector"), varray());
	ADD(_AABB, AABB, grow, AABB (AABB::*)(real_t) const, ARGS("by"), varray());
	ADD(_AABB, AABB, get_endpoint, Vector3 (AABB::*)(int) const, ARGS("point"), varray());
	ADD(MATRIX32, Matrix32, inverse, Matrix32 (Matrix32::*)() const, ARGS(), varray());
	ADD(MATRIX32, Matrix32, affine_inverse, Matrix32 (Matrix32::*)() const, ARGS(), varray());
	ADD(MATRIX32, Matrix32, get_rotation, real_t (Matrix32::*)() const, ARGS(), varray());
	ADD(MATRIX32, Matrix32, get_origin, const Vector2 & (Matrix32::*)() const, ARGS(), varray());
	ADD(MATRIX32, Matrix32, get_scale, Size2 (Matrix32::*)() const, ARGS(), varray());
	ADD(MATRIX32, Matrix32, orthonormalized, Matrix32 (Matrix32::*)() const, ARGS(), varray());
	ADD(MATRIX32, Matrix32, rotated, Matrix32 (Matrix32::*)(real_t) const, ARGS("phi"), varray());
	ADD(MATRIX32, Matrix32, scaled, Matrix32 (Matrix32::*)(const Size2 &) const, ARGS("scale"), varray());
	ADD(MATRIX32, Matrix32, translated, Matrix32 (Matrix32::*)(const Vector2 &) const, ARGS("offset"), varray());
	// Matrix32::xform: custom below
	// Matrix32::xform_inv: custom below
	// Matrix32::basis_xform: custom below
	// Matrix32::basis_xform_inv: custom below
	ADD(MATRIX32, Matrix32, interpolate_with, Matrix32 (Matrix32::*)(const Matrix32 &, real_t) const, ARGS("transform", "c"), varray());
	ADD(MATRIX3, Matrix3, inverse, Matrix3 (Matrix3::*)() const, ARGS(), varray());
	ADD(MATRIX3, Matrix3, transposed, Matrix3 (Matrix3::*)() const, ARGS(), varray());
	ADD(MATRIX3, Matrix3, orthonormalized, Matrix3 (Matrix3::*)() const, ARGS(), varray());
	ADD(MATRIX3, Matrix3, determinant, real_t (Matrix3::*)() const, ARGS(), varray());
	ADD(MATRIX3, Matrix3, rotated, Matrix3 (Matrix3::*)(const Vector3 &, real_t) const, ARGS("axis", "phi"), varray());
	ADD(MATRIX3, Matrix3, scaled, Matrix3 (Matrix3::*)(const Vector3 &) const, ARGS("scale"), varray());
	ADD(MATRIX3, Matrix3, get_scale, Vector3 (Matrix3::*)() const, ARGS(), varray());
	ADD(MATRIX3, Matrix3, get_euler, Vector3 (Matrix3::*)() const, ARGS(), varray());
	ADD(MATRIX3, Matrix3, tdotx, real_t (Matrix3::*)(const Vector3 &) const, ARGS("v"), varray());
	ADD(MATRIX3, Matrix3, tdoty, real_t (Matrix3::*)(const Vector3 &) const, ARGS("v"), varray());
	ADD(MATRIX3, Matrix3, tdotz, real_t (Matrix3::*)(const Vector3 &) const, ARGS("v"), varray());
	ADD(MATRIX3, Matrix3, xform, Vector3 (Matrix3::*)(const Vector3 &) const, ARGS("vector"), varray());
	ADD(MATRIX3, Matrix3, xform_inv, Vector3 (Matrix3::*)(const Vector3 &) const, ARGS("vector"), varray());
	ADD(MATRIX3, Matrix3, get_orthogonal_index, int (Matrix3::*)() const, ARGS(), varray());
	ADD(TRANSFORM, Transform, inverse, Transform (Transform::*)() const, ARGS(), varray());
	ADD(TRANSFORM, Transform, affine_inverse, Transform (Transform::*)() const, ARGS(), varray());
	ADD(TRANSFORM, Transform, orthonormalized, Transform (Transform::*)() const, ARGS(), varray());
	ADD(TRANSFORM, Transform, rotated, Transform (Transform::*)(const Vector3 &, real_t) const, ARGS("axis", "phi"), varray());
	ADD(TRANSFORM, Transform, scaled, Transform (Transform::*)(const Vector3 &) const, ARGS("scale"), varray());
	ADD(TRANSFORM, Transform, translated, Transform (Transform::*)(const Vector3 &) const, ARGS("translation"), varray());
	ADD(TRANSFORM, Transform, looking_at, Transform (Transform::*)(const Vector3 &, const Vector3 &) const, ARGS("target", "up"), varray());
	// Transform::xform: custom below
	// Transform::xform_inv: custom below
}

// ------------------------------------------------------------ constructors

template <class T>
static T _arg(const Variant **p_args, int p_idx) {
	// Reads constructor arguments by the same conversion rules as method arguments. The index is
	// not checked here: it has to be below the number of types registered for that constructor.
	return VariantArg<T>::get(*p_args[p_idx]);
}

// The constructor functions depend on their registration: the indices here must follow the order
// of types and names given to _add_constructor. Assigning the native value to r also sets its
// type.
static void _ctor_vector2(Variant &r, const Variant **a) { r = Vector2(_arg<real_t>(a, 0), _arg<real_t>(a, 1)); }
static void _ctor_rect2(Variant &r, const Variant **a) { r = Rect2(_arg<Vector2>(a, 0), _arg<Vector2>(a, 1)); }
static void _ctor_rect2_f(Variant &r, const Variant **a) { r = Rect2(_arg<real_t>(a, 0), _arg<real_t>(a, 1), _arg<real_t>(a, 2), _arg<real_t>(a, 3)); }
static void _ctor_matrix32_rot(Variant &r, const Variant **a) { r = Matrix32(_arg<real_t>(a, 0), _arg<Vector2>(a, 1)); }
// Sets the three columns one at a time: x axis, y axis, then origin, in the order the arguments
// are registered.
static void _ctor_matrix32_axes(Variant &r, const Variant **a) {
	Matrix32 m;
	m.elements[0] = _arg<Vector2>(a, 0);
	m.elements[1] = _arg<Vector2>(a, 1);
	m.elements[2] = _arg<Vector2>(a, 2);
	r = m;
}
static void _ctor_vector3(Variant &r, const Variant **a) { r = Vector3(_arg<real_t>(a, 0), _arg<real_t>(a, 1), _arg<real_t>(a, 2)); }
static void _ctor_plane_f(Variant &r, const Variant **a) { r = Plane(_arg<real_t>(a, 0), _arg<real_t>(a, 1), _arg<real_t>(a, 2), _arg<real_t>(a, 3)); }
static void _ctor_plane_points(Variant &r, const Variant **a) { r = Plane(_arg<Vector3>(a, 0), _arg<Vector3>(a, 1), _arg<Vector3>(a, 2)); }
static void _ctor_plane_normal(Variant &r, const Variant **a) { r = Plane(_arg<Vector3>(a, 0), _arg<real_t>(a, 1)); }
static void _ctor_quat_f(Variant &r, const Variant **a) { r = Quat(_arg<real_t>(a, 0), _arg<real_t>(a, 1), _arg<real_t>(a, 2), _arg<real_t>(a, 3)); }
static void _ctor_quat_axis(Variant &r, const Variant **a) { r = Quat(_arg<Vector3>(a, 0), _arg<real_t>(a, 1)); }
static void _ctor_color4(Variant &r, const Variant **a) { r = Color(_arg<float>(a, 0), _arg<float>(a, 1), _arg<float>(a, 2), _arg<float>(a, 3)); }
static void _ctor_color3(Variant &r, const Variant **a) { r = Color(_arg<float>(a, 0), _arg<float>(a, 1), _arg<float>(a, 2)); }
static void _ctor_aabb(Variant &r, const Variant **a) { r = AABB(_arg<Vector3>(a, 0), _arg<Vector3>(a, 1)); }
static void _ctor_matrix3_axes(Variant &r, const Variant **a) { r = Matrix3(_arg<Vector3>(a, 0), _arg<Vector3>(a, 1), _arg<Vector3>(a, 2)); }
static void _ctor_matrix3_axis(Variant &r, const Variant **a) { r = Matrix3(_arg<Vector3>(a, 0), _arg<real_t>(a, 1)); }
// Builds the basis from the first three vectors and uses the fourth as the origin.
static void _ctor_transform_axes(Variant &r, const Variant **a) {
	r = Transform(Matrix3(_arg<Vector3>(a, 0), _arg<Vector3>(a, 1), _arg<Vector3>(a, 2)), _arg<Vector3>(a, 3));
}
static void _ctor_transform_basis(Variant &r, const Variant **a) { r = Transform(_arg<Matrix3>(a, 0), _arg<Vector3>(a, 1)); }
// Argument 2 is the mipmap flag and argument 3 the format, which is read early so that it can be
// checked before an image is created.
static void _ctor_image(Variant &r, const Variant **a) {
	int w = _arg<int>(a, 0), h = _arg<int>(a, 1), fmt = _arg<int>(a, 3);
	// Set before the check so that a format out of range yields an empty image, still of type
	// IMAGE, and not nil. construct has already reported CALL_OK by then.
	r = Image();
	ERR_FAIL_INDEX(fmt, Image::FORMAT_MAX);
	// The cast is valid because fmt now lies between 0 and FORMAT_MAX - 1.
	r = Image(w, h, _arg<bool>(a, 2), (Image::Format)fmt);
}

// construct takes the first entry whose argument count matches and does not try another one after
// a type mismatch. Constructors of one type therefore need different counts, as those registered
// below have.
static void _add_constructor(Variant::Type p_type, VariantConstructFunc p_func, std::initializer_list<Variant::Type> p_types, std::initializer_list<const char *> p_names) {
	VariantConstructor c;
	c.func = p_func;
	for (Variant::Type t : p_types)
		c.arg_types.push_back(t);
	for (const char *n : p_names)
		c.arg_names.push_back(n);
	_type_constructors[p_type].push_back(c);
}

// Adds to both containers: the listing reads names and the lookup reads values, so a constant
// present in just one would be listed but not found, or the reverse.
static void _add_constant(Variant::Type p_type, const char *p_name, int p_value) {
	StringName n(p_name);
	_type_constants[p_type].names.push_back(n);
	_type_constants[p_type].values.set(n, p_value);
}

// ------------------------------------------------------------ registration

void Variant::register_variant_methods() {
	// A second call prints an error and keeps the existing tables; going on would leak them and
	// leave earlier lookups pointing at abandoned entries.
	ERR_FAIL_COND(_type_methods);
	// The arrays must exist before the first registration, as the helper functions index them
	// without a null test.
	_type_methods = memnew_arr(VariantTypeMethods, VARIANT_MAX);
	_type_constructors = memnew_arr(Vector<VariantConstructor>, VARIANT_MAX);
	_type_constants = memnew_arr(VariantConstants, VARIANT_MAX);

	_register_members();

	// Inside this member function the bare type names are Variant's enumerators, so AABB and RID
	// here mean the tags and not the value classes.
	_add_custom(STRING, "to_ascii", _string_to_ascii, RAW_ARRAY, true, {}, {});
	_add_custom(STRING, "to_utf8", _string_to_utf8, RAW_ARRAY, true, {}, {});

	// One default for two parameters, so has_point(point) is enough and the tolerance is then
	// CMP_EPSILON.
	_add_custom(PLANE, "has_point", _plane_has_point, BOOL, true, { VECTOR3, REAL }, { "point", "epsilon" }, varray(CMP_EPSILON));
	// VECTOR3 is the type on success; this method and the next two give nil when there is no
	// intersection.
	_add_custom(PLANE, "intersect_3", _plane_intersect_3, VECTOR3, true, { PLANE, PLANE }, { "b", "c" });
	_add_custom(PLANE, "intersects_ray", _plane_intersects_ray, VECTOR3, true, { VECTOR3, VECTOR3 }, { "from", "dir" });
	_add_custom(PLANE, "intersects_segment", _plane_intersects_segment, VECTOR3, true, { VECTOR3, VECTOR3 }, { "begin", "end" });

	_add_custom(AABB, "intersects_segment", _aabb_intersects_segment, BOOL, true, { VECTOR3, VECTOR3 }, { "from", "to" });

	// NIL for both result and argument, with returns set: the result type follows the argument,
	// Vector2 to Vector2 and Rect2 to Rect2. Declaring the result without returns would make
	// call_ptr drop it.
	_add_custom(MATRIX32, "xform", _matrix32_xform<0>, NIL, true, { NIL }, { "v" });
	_add_custom(MATRIX32, "xform_inv", _matrix32_xform<1>, NIL, true, { NIL }, { "v" });
	_add_custom(MATRIX32, "basis_xform", _matrix32_xform<2>, NIL, true, { NIL }, { "v" });
	_add_custom(MATRIX32, "basis_xform_inv", _matrix32_xform<3>, NIL, true, { NIL }, { "v" });

	_add_custom(TRANSFORM, "xform", _transform_xform<false>, NIL, true, { NIL }, { "v" });
	_add_custom(TRANSFORM, "xform_inv", _transform_xform<true>, NIL, true, { NIL }, { "v" });

	_add_custom(INPUT_EVENT, "is_pressed", _ie_is_pressed, BOOL, true, {}, {});
	_add_custom(INPUT_EVENT, "is_action", _ie_is_action, BOOL, true, { STRING }, { "action" });
	_add_custom(INPUT_EVENT, "is_action_pressed", _ie_is_action_pressed, BOOL, true, { STRING }, { "action" });
	_add_custom(INPUT_EVENT, "is_action_released", _ie_is_action_released, BOOL, true, { STRING }, { "action" });
	_add_custom(INPUT_EVENT, "is_echo", _ie_is_echo, BOOL, true, {}, {});
	_add_custom(INPUT_EVENT, "set_as_action", _ie_set_as_action, NIL, false, { STRING, BOOL }, { "action", "pressed" });

	// The template argument must be the element type stored for the tag passed first. Bytes are
	// the one case where it differs from the declared element, INT.
	TypedArrayMethods<uint8_t>::register_for(RAW_ARRAY, INT);
	_add_custom(RAW_ARRAY, "subarray", _raw_subarray, RAW_ARRAY, true, { INT, INT }, { "from", "to" });
	_add_custom(RAW_ARRAY, "get_string_from_ascii", _raw_get_string_from_ascii, STRING, true, {}, {});
	_add_custom(RAW_ARRAY, "get_string_from_utf8", _raw_get_string_from_utf8, STRING, true, {}, {});
	TypedArrayMethods<int>::register_for(INT_ARRAY, INT);
	TypedArrayMethods<float>::register_for(REAL_ARRAY, REAL);
	TypedArrayMethods<String>::register_for(STRING_ARRAY, STRING);
	TypedArrayMethods<Vector2>::register_for(VECTOR2_ARRAY, VECTOR2);
	TypedArrayMethods<Vector3>::register_for(VECTOR3_ARRAY, VECTOR3);
	TypedArrayMethods<Color>::register_for(COLOR_ARRAY, COLOR);

	// A type's constructors are told apart by argument count alone: Color has four and three,
	// Rect2 two and four. The type lists are checked with the strict conversion rule in construct.
	_add_constructor(VECTOR2, _ctor_vector2, { REAL, REAL }, { "x", "y" });
	_add_constructor(RECT2, _ctor_rect2, { VECTOR2, VECTOR2 }, { "pos", "size" });
	_add_constructor(RECT2, _ctor_rect2_f, { REAL, REAL, REAL, REAL }, { "x", "y", "width", "height" });
	_add_constructor(MATRIX32, _ctor_matrix32_rot, { REAL, VECTOR2 }, { "rot", "pos" });
	_add_constructor(MATRIX32, _ctor_matrix32_axes, { VECTOR2, VECTOR2, VECTOR2 }, { "x_axis", "y_axis", "origin" });
	_add_constructor(VECTOR3, _ctor_vector3, { REAL, REAL, REAL }, { "x", "y", "z" });
	_add_constructor(PLANE, _ctor_plane_f, { REAL, REAL, REAL, REAL }, { "a", "b", "c", "d" });
	_add_constructor(PLANE, _ctor_plane_points, { VECTOR3, VECTOR3, VECTOR3 }, { "v1", "v2", "v3" });
	_add_constructor(PLANE, _ctor_plane_normal, { VECTOR3, REAL }, { "normal", "d" });
	_add_constructor(QUAT, _ctor_quat_f, { REAL, REAL, REAL, REAL }, { "x", "y", "z", "w" });
	_add_constructor(QUAT, _ctor_quat_axis, { VECTOR3, REAL }, { "axis", "angle" });
	_add_constructor(COLOR, _ctor_color4, { REAL, REAL, REAL, REAL }, { "r", "g", "b", "a" });
	_add_constructor(COLOR, _ctor_color3, { REAL, REAL, REAL }, { "r", "g", "b" });
	_add_constructor(AABB, _ctor_aabb, { VECTOR3, VECTOR3 }, { "pos", "size" });
	_add_constructor(MATRIX3, _ctor_matrix3_axes, { VECTOR3, VECTOR3, VECTOR3 }, { "x_axis", "y_axis", "z_axis" });
	_add_constructor(MATRIX3, _ctor_matrix3_axis, { VECTOR3, REAL }, { "axis", "phi" });
	_add_constructor(TRANSFORM, _ctor_transform_axes, { VECTOR3, VECTOR3, VECTOR3, VECTOR3 }, { "x_axis", "y_axis", "z_axis", "origin" });
	_add_constructor(TRANSFORM, _ctor_transform_basis, { MATRIX3, VECTOR3 }, { "basis", "origin" });
	_add_constructor(IMAGE, _ctor_image, { INT, INT, BOOL, INT }, { "width", "height", "mipmaps", "format" });

	// These are stored under INT although they concern addresses, so they are looked up as
	// constants of the integer type.
	_add_constant(INT, "IP_TYPE_NONE", 0);
	_add_constant(INT, "IP_TYPE_IPV4", 1);
	_add_constant(INT, "IP_TYPE_IPV6", 2);
	_add_constant(INT, "IP_TYPE_ANY", 3);

	_add_constant(VECTOR3, "AXIS_X", 0);
	_add_constant(VECTOR3, "AXIS_Y", 1);
	_add_constant(VECTOR3, "AXIS_Z", 2);

	// Values are taken from the InputEvent enumerators, so they follow that enum if it is
	// reordered, unlike the constants written as numbers.
	_add_constant(INPUT_EVENT, "NONE", InputEvent::NONE);
	_add_constant(INPUT_EVENT, "KEY", InputEvent::KEY);
	_add_constant(INPUT_EVENT, "MOUSE_MOTION", InputEvent::MOUSE_MOTION);
	_add_constant(INPUT_EVENT, "MOUSE_BUTTON", InputEvent::MOUSE_BUTTON);
	_add_constant(INPUT_EVENT, "JOYSTICK_MOTION", InputEvent::JOYSTICK_MOTION);
	_add_constant(INPUT_EVENT, "JOYSTICK_BUTTON", InputEvent::JOYSTICK_BUTTON);
	_add_constant(INPUT_EVENT, "SCREEN_TOUCH", InputEvent::SCREEN_TOUCH);
	_add_constant(INPUT_EVENT, "SCREEN_DRAG", InputEvent::SCREEN_DRAG);
	_add_constant(INPUT_EVENT, "ACTION", InputEvent::ACTION);

	// The position in the list is the value: COMPRESS_BC is 0 and COMPRESS_ETC is 3. Inserting a
	// name shifts those after it, and the closing nullptr is what ends the loop.
	static const char *const image_constants[] = {
		"COMPRESS_BC", "COMPRESS_PVRTC2", "COMPRESS_PVRTC4", "COMPRESS_ETC", nullptr
	};
	for (int i = 0; image_constants[i]; i++)
		_add_constant(IMAGE, image_constants[i], i);
	_add_constant(IMAGE, "INTERPOLATE_NEAREST", 0);
	_add_constant(IMAGE, "INTERPOLATE_BILINEAR", 1);
	_add_constant(IMAGE, "INTERPOLATE_CUBIC", 2);
	// Again position is value, from FORMAT_GRAYSCALE = 0 over FORMAT_RGBA = 4 to FORMAT_CUSTOM =
	// 22. The image constructor casts such a number straight to Image::Format, so the order here
	// has to follow that enum.
	static const char *const formats[] = {
		"FORMAT_GRAYSCALE", "FORMAT_INTENSITY", "FORMAT_GRAYSCALE_ALPHA", "FORMAT_RGB", "FORMAT_RGBA", "FORMAT_INDEXED",
		"FORMAT_INDEXED_ALPHA", "FORMAT_YUV_422", "FORMAT_YUV_444", "FORMAT_BC1", "FORMAT_BC2", "FORMAT_BC3", "FORMAT_BC4",
		"FORMAT_BC5", "FORMAT_PVRTC2", "FORMAT_PVRTC2_ALPHA", "FORMAT_PVRTC4", "FORMAT_PVRTC4_ALPHA", "FORMAT_ETC",
		"FORMAT_ATC", "FORMAT_ATC_ALPHA_EXPLICIT", "FORMAT_ATC_ALPHA_INTERPOLATED", "FORMAT_CUSTOM", nullptr
	};
	for (int i = 0; formats[i]; i++)
		_add_constant(IMAGE, formats[i], i);
}

void Variant::unregister_variant_methods() {
	// Makes the call harmless when nothing was registered or it has run already. Testing one
	// pointer is enough because the three are set and cleared together.
	if (!_type_methods)
		return;
	memdelete_arr(_type_methods);
	memdelete_arr(_type_constructors);
	memdelete_arr(_type_constants);
	// Resetting to null matters twice: later lookups then find no table instead of freed memory,
	// and register_variant_methods accepts a new start.
	_type_methods = nullptr;
	_type_constructors = nullptr;
	_type_constants = nullptr;
}

// ------------------------------------------------------------ calls

static const VariantMethod *_find_method(Variant::Type p_type, const StringName &p_method) {
	// Introspection callers pass p_type from outside, so it is range-checked before it becomes an
	// array index. Null means no such method, no tables or a bad type; callers cannot tell which.
	if (!_type_methods || (int)p_type < 0 || p_type >= Variant::VARIANT_MAX)
		return nullptr;
	return _type_methods[p_type].find(p_method);
}

// Checks run in a fixed order: method exists, not too many arguments, not too few, then types from
// left to right, and the first failure is the one reported. On a failed check the function has not
// run and *r_ret keeps its former value. r_ret may be null when the result is not wanted.
void Variant::call_ptr(const StringName &p_method, const Variant **p_args, int p_argcount, Variant *r_ret, CallError &r_error) {
	// Clears what an earlier call may have left, since callers can reuse one CallError and the
	// success path does not write it again.
	r_error.error = CallError::CALL_OK;
	r_error.argument = 0;
	r_error.expected = NIL;

	if (type == OBJECT) {
		// Null for a freed object as well as for an empty reference, so both are reported as
		// CALL_INSTANCE_IS_NULL and not followed.
		Object *o = _get_obj_ptr();
		if (!o) {
			r_error.error = CallError::CALL_INSTANCE_IS_NULL;
			return;
		}
		// Argument checking for objects is left to the object's own call, which fills in r_error.
		// The result is passed on just when that says CALL_OK.
		Variant ret = o->call(p_method, p_args, p_argcount, r_error);
		if (r_ret && r_error.error == CallError::CALL_OK)
			*r_ret = ret;
		return;
	}

	const VariantMethod *m = _find_method(type, p_method);
	if (!m) {
		r_error.error = CallError::CALL_INVALID_METHOD;
		return;
	}
	int declared = m->arg_types.size();
	// The reported number is the maximum allowed, so String's length called with one argument
	// gives CALL_TOO_MANY_ARGUMENTS with argument 0.
	if (p_argcount > declared) {
		r_error.error = CallError::CALL_TOO_MANY_ARGUMENTS;
		r_error.argument = declared;
		return;
	}
	int defaults = m->default_args.size();
	// Parameters without a default are required. For Image's put_pixel that is 4 - 1 = 3, so a
	// call with two arguments fails and reports 3.
	if (p_argcount < declared - defaults) {
		r_error.error = CallError::CALL_TOO_FEW_ARGUMENTS;
		r_error.argument = declared - defaults;
		return;
	}
	for (int i = 0; i < p_argcount; i++) {
		Type want = m->arg_types[i];
		// Uses the lenient can_convert, while construct uses the strict form for its longer
		// constructors. Arguments are checked here but converted later, in the called function.
		if (want != NIL && !can_convert(p_args[i]->get_type(), want)) {
			r_error.error = CallError::CALL_INVALID_ARGUMENT;
			r_error.argument = i;
			r_error.expected = want;
			return;
		}
	}

	// Lives on the stack, which avoids an allocation. It is used when defaults have to be added;
	// otherwise the caller's own pointer array is passed on.
	const Variant *argptrs[VARIANT_MAX_CALL_ARGS];
	const Variant **args = p_args;
	if (p_argcount < declared) {
		// the missing trailing arguments come from the end of the defaults
		ERR_FAIL_COND(declared > VARIANT_MAX_CALL_ARGS);
		for (int i = 0; i < p_argcount; i++)
			argptrs[i] = p_args[i];
		// Example with strip_edges(false): declared 2, defaults 2, one argument given. For i = 1
		// the index is 2 - (2 - 1) = 1, the default for the second parameter. For find("a") it is
		// 1 - (2 - 1) = 0.
		for (int i = p_argcount; i < declared; i++)
			argptrs[i] = &m->default_args[defaults - (declared - i)];
		args = argptrs;
	}

	// A local result starts as nil, as the VariantFunc contract promises, and keeps *r_ret
	// untouched until the function has finished, which matters if it is the same Variant as the
	// receiver or an argument.
	Variant ret;
	m->func(ret, *this, args);
	if (r_ret)
		*r_ret = m->returns ? ret : Variant();
}

// Returns nil both for a failed call and for a method without a result, so r_error is the way to
// tell them apart.
Variant Variant::call(const StringName &p_method, const Variant **p_args, int p_argcount, CallError &r_error) {
	Variant ret;
	call_ptr(p_method, p_args, p_argcount, &ret, r_error);
	return ret;
}

// Convenience form for native code. Failures are printed and not returned, so use the other
// overload where the caller has to react to them.
Variant Variant::call(const StringName &p_method, const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) {
	const Variant *args[5] = { &p_arg1, &p_arg2, &p_arg3, &p_arg4, &p_arg5 };
	int argc = 0;
	// Counting stops at the first NIL, so the arguments 1, nil, 3 are passed on as one argument. A
	// nil that has to reach the method needs the pointer-array overload.
	while (argc < 5 && args[argc]->get_type() != NIL)
		argc++;
	CallError ce;
	Variant ret = call(p_method, args, argc, ce);
	if (ce.error != CallError::CALL_OK) {
		// Looks the object up again after the call. With a live object the detailed text is used;
		// for value types and for a null object the message names just the type and the method.
		Object *o = _get_obj_ptr();
		String text = o ? get_call_error_text(o, p_method, args, argc, ce) : "'" + get_type_name(type) + "::" + p_method.operator String() + "' call failed";
		ERR_PRINT(text.utf8().get_data());
	}
	return ret;
}

// For an object the answer comes from the object itself and is false once it has been freed.
bool Variant::has_method(const StringName &p_method) const {
	if (type == OBJECT) {
		Object *o = _get_obj_ptr();
		return o && o->has_method(p_method);
	}
	return _find_method(type, p_method) != nullptr;
}

// Appends to p_list without clearing it. A null or freed object adds nothing.
void Variant::get_method_list(List<MethodInfo> *p_list) const {
	if (type == OBJECT) {
		Object *o = _get_obj_ptr();
		if (o)
			o->get_method_list(p_list);
		return;
	}
	if (!_type_methods || (int)type < 0 || type >= VARIANT_MAX)
		return;
	const Vector<VariantMethod> &ms = _type_methods[type].methods;
	for (int i = 0; i < ms.size(); i++) {
		const VariantMethod &m = ms[i];
		MethodInfo mi;
		mi.name = m.name;
		mi.return_val.type = m.return_type;
		// The const flag comes from the member function's signature for generated entries and is
		// off for those added with _add_custom.
		mi.flags = METHOD_FLAG_NORMAL | (m.is_const ? METHOD_FLAG_CONST : 0);
		// One index reads both vectors, which the length check at registration makes valid.
		for (int j = 0; j < m.arg_types.size(); j++)
			mi.arguments.push_back(PropertyInfo(m.arg_types[j], m.arg_names[j]));
		mi.default_arguments = m.default_args;
		p_list->push_back(mi);
	}
}

// An empty result can mean an unknown method or one without parameters; is that difference
// important to a caller, it can ask has_method on a value of the type.
Vector<Variant::Type> Variant::get_method_argument_types(Variant::Type p_type, const StringName &p_method) {
	const VariantMethod *m = _find_method(p_type, p_method);
	return m ? m->arg_types : Vector<Variant::Type>();
}

Vector<StringName> Variant::get_method_argument_names(Variant::Type p_type, const StringName &p_method) {
	const VariantMethod *m = _find_method(p_type, p_method);
	return m ? m->arg_names : Vector<StringName>();
}

Vector<Variant> Variant::get_method_default_arguments(Variant::Type p_type, const StringName &p_method) {
	const VariantMethod *m = _find_method(p_type, p_method);
	return m ? m->default_args : Vector<Variant>();
}

// NIL comes back for an unknown method, for one without a result and for one whose result type
// varies. r_has_return separates the last case from the other two.
Variant::Type Variant::get_method_return_type(Variant::Type p_type, const StringName &p_method, bool *r_has_return) {
	const VariantMethod *m = _find_method(p_type, p_method);
	if (r_has_return)
		*r_has_return = m && m->returns;
	return m ? m->return_type : NIL;
}

// False also for a method that does not exist.
bool Variant::is_method_const(Variant::Type p_type, const StringName &p_method) {
	const VariantMethod *m = _find_method(p_type, p_method);
	return m && m->is_const;
}

// Describes what construct accepts. The conversion forms are computed from can_convert and not
// stored, so they follow a change to the conversion rules without a change here.
void Variant::get_constructor_list(Variant::Type p_type, List<MethodInfo> *p_list) {
	ERR_FAIL_INDEX(p_type, VARIANT_MAX);
	// the no-argument and the one-argument (conversion) forms first
	MethodInfo def;
	def.name = get_type_name(p_type);
	def.return_val.type = p_type;
	p_list->push_back(def);
	for (int t = 0; t < VARIANT_MAX; t++) {
		// Skips the type itself and NIL, so copying a value of the same type is not listed,
		// although construct accepts it.
		if (t == p_type || !can_convert((Type)t, p_type) || t == NIL)
			continue;
		MethodInfo mi;
		mi.name = get_type_name(p_type);
		mi.return_val.type = p_type;
		mi.arguments.push_back(PropertyInfo((Type)t, "from"));
		p_list->push_back(mi);
	}
	// Before registration the list still holds the empty and the one-argument forms, as these do
	// not depend on the tables.
	if (!_type_constructors)
		return;
	const Vector<VariantConstructor> &cs = _type_constructors[p_type];
	for (int i = 0; i < cs.size(); i++) {
		MethodInfo mi;
		mi.name = get_type_name(p_type);
		mi.return_val.type = p_type;
		for (int j = 0; j < cs[i].arg_types.size(); j++)
			mi.arguments.push_back(PropertyInfo(cs[i].arg_types[j], cs[i].arg_names[j]));
		p_list->push_back(mi);
	}
}

// The value of p_type read from p_from by the conversion operators.
static Variant _convert_to(Variant::Type p_type, const Variant &p_from) {
	// Does no checking of its own: construct decides beforehand whether the conversion is allowed,
	// and the operators give the target's zero value when there is no meaningful one. Each return
	// relies on Variant's constructor for that C++ type to set the tag, so the operator named must
	// match the case.
	switch (p_type) {
		case Variant::NIL:
			return Variant();
		case Variant::BOOL:
			return p_from.operator bool();
		case Variant::INT:
			return p_from.operator int();
		case Variant::REAL:
			return p_from.operator double();
		case Variant::STRING:
			return p_from.operator String();
		case Variant::VECTOR2:
			return p_from.operator Vector2();
		case Variant::RECT2:
			return p_from.operator Rect2();
		case Variant::VECTOR3:
			return p_from.operator Vector3();
		case Variant::MATRIX32:
			return p_from.operator Matrix32();
		case Variant::PLANE:
			return p_from.operator Plane();
		case Variant::QUAT:
			return p_from.operator Quat();
		case Variant::AABB:
			return p_from.operator ::AABB();
		case Variant::MATRIX3:
			return p_from.operator Matrix3();
		case Variant::TRANSFORM:
			return p_from.operator Transform();
		case Variant::COLOR:
			// Color is the one target that needs a rule by source: text is parsed as an HTML
			// colour, other values are read as a packed 32-bit number. The cast to unsigned keeps
			// the bits of a number stored as negative, so -1 becomes 0xFFFFFFFF.
			if (p_from.get_type() == Variant::STRING)
				return Color::html(p_from.operator String());
			return Color::hex((uint32_t)p_from.operator int());
		case Variant::IMAGE:
			return p_from.operator Image();
		case Variant::NODE_PATH:
			return p_from.operator NodePath();
		case Variant::RID:
			return p_from.operator ::RID();
		case Variant::OBJECT:
			return p_from.operator Object *();
		case Variant::INPUT_EVENT:
			return p_from.operator InputEvent();
		case Variant::DICTIONARY:
			return p_from.operator Dictionary();
		case Variant::ARRAY:
			return p_from.operator Array();
		case Variant::RAW_ARRAY:
			return p_from.operator DVector<uint8_t>();
		case Variant::INT_ARRAY:
			return p_from.operator DVector<int>();
		case Variant::REAL_ARRAY:
			return p_from.operator DVector<float>();
		case Variant::STRING_ARRAY:
			return p_from.operator DVector<String>();
		case Variant::VECTOR2_ARRAY:
			return p_from.operator DVector<Vector2>();
		case Variant::VECTOR3_ARRAY:
			return p_from.operator DVector<Vector3>();
		case Variant::COLOR_ARRAY:
			return p_from.operator DVector<Color>();
		default:
			return Variant();
	}
}

// The zero value for a type, used by construct without arguments. The C++ type of each returned
// expression decides the tag, which is why INT returns 0 and REAL returns 0.0.
static Variant _default_of(Variant::Type p_type) {
	switch (p_type) {
		case Variant::BOOL:
			return false;
		case Variant::INT:
			return 0;
		case Variant::REAL:
			return 0.0;
		case Variant::STRING:
			return String();
		case Variant::VECTOR2:
			return Vector2();
		case Variant::RECT2:
			return Rect2();
		case Variant::VECTOR3:
			return Vector3();
		case Variant::MATRIX32:
			return Matrix32();
		case Variant::PLANE:
			return Plane();
		case Variant::QUAT:
			return Quat();
		case Variant::AABB:
			// This function is outside the class, so AABB() and, further down, RID() name the
			// value types without a leading ::.
			return AABB();
		case Variant::MATRIX3:
			return Matrix3();
		case Variant::TRANSFORM:
			return Transform();
		case Variant::COLOR:
			return Color();
		case Variant::IMAGE:
			return Image();
		case Variant::NODE_PATH:
			return NodePath();
		case Variant::RID:
			return RID();
		case Variant::OBJECT:
			// The cast is needed: a bare nullptr would fit several of Variant's pointer
			// constructors. The result has type OBJECT and holds no object, which differs from a
			// nil value.
			return (Object *)nullptr;
		case Variant::INPUT_EVENT:
			return InputEvent();
		case Variant::DICTIONARY:
			return Dictionary();
		case Variant::ARRAY:
			return Array();
		case Variant::RAW_ARRAY:
			return DVector<uint8_t>();
		case Variant::INT_ARRAY:
			return DVector<int>();
		case Variant::REAL_ARRAY:
			return DVector<float>();
		case Variant::STRING_ARRAY:
			return DVector<String>();
		case Variant::VECTOR2_ARRAY:
			return DVector<Vector2>();
		case Variant::VECTOR3_ARRAY:
			return DVector<Vector3>();
		case Variant::COLOR_ARRAY:
			return DVector<Color>();
		// NIL ends up here, so constructing it without arguments gives a plain nil with CALL_OK.
		default:
			return Variant();
	}
}

// No arguments gives the default value, one gives a copy or a conversion, and more go through the
// registered constructors. A returned nil alone does not show failure, so callers need r_error.
Variant Variant::construct(const Variant::Type p_type, const Variant **p_args, int p_argcount, CallError &r_error, bool p_strict) {
	// Starts as a failure, so the early returns below need not set it; the paths that succeed
	// overwrite it with CALL_OK.
	r_error.error = CallError::CALL_INVALID_METHOD;
	r_error.argument = 0;
	r_error.expected = NIL;
	ERR_FAIL_INDEX_V(p_type, VARIANT_MAX, Variant());

	if (p_argcount == 0) {
		r_error.error = CallError::CALL_OK;
		return _default_of(p_type);
	}
	if (p_argcount == 1) {
		const Variant &from = *p_args[0];
		// Comes before the conversion check, so a value of the target type is returned as it is;
		// for Color this also keeps it away from the text and number rules in _convert_to.
		if (from.type == p_type) {
			r_error.error = CallError::CALL_OK;
			return from;
		}
		// With p_strict false the check is skipped and an unsuitable source gives the target's
		// zero value with CALL_OK. With it true the same source gives nil and CALL_INVALID_METHOD.
		if (p_strict && !can_convert(from.type, p_type))
			return Variant();
		r_error.error = CallError::CALL_OK;
		return _convert_to(p_type, from);
	}
	if (!_type_constructors)
		return Variant();
	const Vector<VariantConstructor> &cs = _type_constructors[p_type];
	for (int i = 0; i < cs.size(); i++) {
		const VariantConstructor &c = cs[i];
		// Three arguments for COLOR pass over the four-argument entry and reach the one for r, g
		// and b.
		if (c.arg_types.size() != p_argcount)
			continue;
		// each argument must be a value of the declared type or one that
		// converts to it without parsing text
		for (int j = 0; j < p_argcount; j++) {
			// A mismatch ends the search at once and reports which argument was wrong and the type
			// wanted, which is clear because one constructor per count exists.
			if (!can_convert_strict(p_args[j]->type, c.arg_types[j])) {
				r_error.error = CallError::CALL_INVALID_ARGUMENT;
				r_error.argument = j;
				r_error.expected = c.arg_types[j];
				return Variant();
			}
		}
		r_error.error = CallError::CALL_OK;
		Variant ret;
		c.func(ret, p_args);
		return ret;
	}
	// Reached when no constructor takes this many arguments; r_error still holds the
	// CALL_INVALID_METHOD set at the top.
	return Variant();
}

// ------------------------------------------------------------ constants

void Variant::get_numeric_constants_for_type(Variant::Type p_type, List<StringName> *p_constants) {
	// The type comes from the caller and is used as an index below, so it is checked first. Names
	// are appended in registration order and p_constants is not cleared.
	ERR_FAIL_INDEX(p_type, VARIANT_MAX);
	if (!_type_constants)
		return;
	const Vector<StringName> &names = _type_constants[p_type].names;
	for (int i = 0; i < names.size(); i++)
		p_constants->push_back(names[i]);
}

bool Variant::has_numeric_constant(Variant::Type p_type, const StringName &p_value) {
	ERR_FAIL_INDEX_V(p_type, VARIANT_MAX, false);
	// Tests the table pointer first, so the answer is false and not a null access when nothing is
	// registered.
	return _type_constants && _type_constants[p_type].values.has(p_value);
}

int Variant::get_numeric_constant_value(Variant::Type p_type, const StringName &p_value, bool *r_valid) {
	// Cleared before the first early return, so a bad type, missing tables and an unknown name all
	// report false.
	if (r_valid)
		*r_valid = false;
	ERR_FAIL_INDEX_V(p_type, VARIANT_MAX, 0);
	if (!_type_constants)
		return 0;
	// A pointer lookup tells a missing name from a stored 0. Callers get 0 in both cases, as for
	// VECTOR3's AXIS_X, and need r_valid to distinguish them.
	const int *v = _type_constants[p_type].values.getptr(p_value);
	if (!v)
		return 0;
	if (r_valid)
		*r_valid = true;
	return *v;
}
