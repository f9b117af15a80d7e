// object.h includes this header at its end; including object.h first keeps
// either include order working.
#include "core/object.h"

#ifndef VX_METHOD_BIND_H
#define VX_METHOD_BIND_H

#include <type_traits>
#include <utility>

#include "core/object.h"

// Bound methods: a type-erased member function that scripts and the class
// database call by name. Each binder converts the Variant arguments to the
// native signature (filling trailing defaults), checks the argument count and
// the argument types, and calls through a pointer-to-member. The pointer-call
// path (ptrcall) skips Variant boxing: every argument points to a value of
// the parameter's own type and the result is written to r_ret.

// The Variant type a native parameter type maps to.
template <class T, class = void>
struct GetTypeInfo {
	enum { VARIANT_TYPE = Variant::NIL }; // Variant itself, or anything not listed: any value
};

// Generates a full specialization of GetTypeInfo for one type. The preprocessor splits on commas,
// so a template type with more than one argument cannot be passed directly.
#define VX_MAKE_TYPE_INFO(m_type, m_var_type) \
	template <>                                \
	struct GetTypeInfo<m_type> {               \
		enum { VARIANT_TYPE = m_var_type };    \
	};

// The listed integer widths collapse into INT and both float widths into REAL, and a Vector shares
// the array type of the matching DVector. The match is by exact type, so const and reference must
// be stripped before the lookup, as MethodBindT does with std::decay.
VX_MAKE_TYPE_INFO(bool, Variant::BOOL)
VX_MAKE_TYPE_INFO(uint8_t, Variant::INT)
VX_MAKE_TYPE_INFO(int8_t, Variant::INT)
VX_MAKE_TYPE_INFO(uint16_t, Variant::INT)
VX_MAKE_TYPE_INFO(int16_t, Variant::INT)
VX_MAKE_TYPE_INFO(uint32_t, Variant::INT)
VX_MAKE_TYPE_INFO(int32_t, Variant::INT)
VX_MAKE_TYPE_INFO(int64_t, Variant::INT)
VX_MAKE_TYPE_INFO(uint64_t, Variant::INT)
VX_MAKE_TYPE_INFO(wchar_t, Variant::INT)
VX_MAKE_TYPE_INFO(float, Variant::REAL)
VX_MAKE_TYPE_INFO(double, Variant::REAL)
VX_MAKE_TYPE_INFO(String, Variant::STRING)
VX_MAKE_TYPE_INFO(StringName, Variant::STRING)
VX_MAKE_TYPE_INFO(Vector2, Variant::VECTOR2)
VX_MAKE_TYPE_INFO(Rect2, Variant::RECT2)
VX_MAKE_TYPE_INFO(Vector3, Variant::VECTOR3)
VX_MAKE_TYPE_INFO(Matrix32, Variant::MATRIX32)
VX_MAKE_TYPE_INFO(Plane, Variant::PLANE)
VX_MAKE_TYPE_INFO(Quat, Variant::QUAT)
VX_MAKE_TYPE_INFO(AABB, Variant::_AABB)
VX_MAKE_TYPE_INFO(Matrix3, Variant::MATRIX3)
VX_MAKE_TYPE_INFO(Transform, Variant::TRANSFORM)
VX_MAKE_TYPE_INFO(Color, Variant::COLOR)
VX_MAKE_TYPE_INFO(Image, Variant::IMAGE)
VX_MAKE_TYPE_INFO(NodePath, Variant::NODE_PATH)
VX_MAKE_TYPE_INFO(RID, Variant::_RID)
VX_MAKE_TYPE_INFO(InputEvent, Variant::INPUT_EVENT)
VX_MAKE_TYPE_INFO(Dictionary, Variant::DICTIONARY)
VX_MAKE_TYPE_INFO(Array, Variant::ARRAY)
VX_MAKE_TYPE_INFO(RefPtr, Variant::OBJECT)
VX_MAKE_TYPE_INFO(DVector<uint8_t>, Variant::RAW_ARRAY)
VX_MAKE_TYPE_INFO(DVector<int>, Variant::INT_ARRAY)
VX_MAKE_TYPE_INFO(DVector<float>, Variant::REAL_ARRAY)
VX_MAKE_TYPE_INFO(DVector<String>, Variant::STRING_ARRAY)
VX_MAKE_TYPE_INFO(DVector<Vector2>, Variant::VECTOR2_ARRAY)
VX_MAKE_TYPE_INFO(DVector<Vector3>, Variant::VECTOR3_ARRAY)
VX_MAKE_TYPE_INFO(DVector<Color>, Variant::COLOR_ARRAY)
VX_MAKE_TYPE_INFO(Vector<Variant>, Variant::ARRAY)
VX_MAKE_TYPE_INFO(Vector<uint8_t>, Variant::RAW_ARRAY)
VX_MAKE_TYPE_INFO(Vector<int>, Variant::INT_ARRAY)
VX_MAKE_TYPE_INFO(Vector<float>, Variant::REAL_ARRAY)
VX_MAKE_TYPE_INFO(Vector<String>, Variant::STRING_ARRAY)
VX_MAKE_TYPE_INFO(Vector<Vector2>, Variant::VECTOR2_ARRAY)
VX_MAKE_TYPE_INFO(Vector<Vector3>, Variant::VECTOR3_ARRAY)
VX_MAKE_TYPE_INFO(Vector<Color>, Variant::COLOR_ARRAY)

#undef VX_MAKE_TYPE_INFO

template <class T>
struct GetTypeInfo<T, typename std::enable_if<std::is_enum<T>::value>::type> {
	enum { VARIANT_TYPE = Variant::INT };
};

// A pointer is announced as OBJECT whatever it points to; the class it has to be is tested by
// VariantCaster<T *>::check().
template <class T>
struct GetTypeInfo<T *, void> {
	enum { VARIANT_TYPE = Variant::OBJECT };
};

// Reading a bound argument from a Variant, after the argument was checked.
template <class T, class = void>
struct VariantCaster {
	// Relies on an implicit conversion from Variant to T, so binding a parameter type without one
	// fails to compile.
	static _FORCE_INLINE_ T cast(const Variant &p_variant) { return p_variant; }
	// Whether the value may be passed as this parameter.
	static _FORCE_INLINE_ bool check(const Variant &p_variant) {
		return Variant::can_convert(p_variant.get_type(), (Variant::Type)GetTypeInfo<T>::VARIANT_TYPE);
	}
};

// Plain numbers: a value of exactly the parameter's type is read in place,
// anything else goes through the Variant conversion.
template <>
struct VariantCaster<int, void> {
	// The unchecked read is valid only behind the type test; a REAL or other convertible value
	// takes the conversion instead.
	static _FORCE_INLINE_ int cast(const Variant &p_variant) { return p_variant.get_type() == Variant::INT ? p_variant._int_unchecked() : (int)p_variant; }
	static _FORCE_INLINE_ bool check(const Variant &p_variant) { return Variant::can_convert(p_variant.get_type(), Variant::INT); }
};
template <>
struct VariantCaster<float, void> {
	static _FORCE_INLINE_ float cast(const Variant &p_variant) { return p_variant.get_type() == Variant::REAL ? (float)p_variant._real_unchecked() : (float)p_variant; }
	static _FORCE_INLINE_ bool check(const Variant &p_variant) { return Variant::can_convert(p_variant.get_type(), Variant::REAL); }
};
template <>
struct VariantCaster<double, void> {
	static _FORCE_INLINE_ double cast(const Variant &p_variant) { return p_variant.get_type() == Variant::REAL ? p_variant._real_unchecked() : (double)p_variant; }
	static _FORCE_INLINE_ bool check(const Variant &p_variant) { return Variant::can_convert(p_variant.get_type(), Variant::REAL); }
};
template <>
struct VariantCaster<bool, void> {
	static _FORCE_INLINE_ bool cast(const Variant &p_variant) { return p_variant.get_type() == Variant::BOOL ? p_variant._bool_unchecked() : (bool)p_variant; }
	static _FORCE_INLINE_ bool check(const Variant &p_variant) { return Variant::can_convert(p_variant.get_type(), Variant::BOOL); }
};

template <>
struct VariantCaster<Variant, void> {
	// Returns the caller's own Variant by reference, so a method taking const Variant & gets it
	// without a copy.
	static _FORCE_INLINE_ const Variant &cast(const Variant &p_variant) { return p_variant; }
	static _FORCE_INLINE_ bool check(const Variant &) { return true; }
};

template <class T>
struct VariantCaster<T, typename std::enable_if<std::is_enum<T>::value>::type> {
	// Goes through int, and the number is not compared with the declared enumerators: the method
	// receives whatever integer was passed.
	static _FORCE_INLINE_ T cast(const Variant &p_variant) { return (T)(int)p_variant; }
	static _FORCE_INLINE_ bool check(const Variant &p_variant) { return Variant::can_convert(p_variant.get_type(), Variant::INT); }
};

// Object parameters: a null object is allowed; any other object must be of
// the parameter's class before it is cast.
template <class T>
struct VariantCaster<T *, void> {
	// static_cast does not test the class, so check() must have accepted the value first;
	// MethodBindT::call() keeps that order. Going through Object * picks the Variant conversion
	// that yields the stored object.
	static _FORCE_INLINE_ T *cast(const Variant &p_variant) {
		Object *obj = p_variant;
		return static_cast<T *>(obj);
	}
	// The tests narrow step by step: NIL passes at once, other non-object types are refused before
	// the value is read as an object, and a null object is let through before the class test.
	static _FORCE_INLINE_ bool check(const Variant &p_variant) {
		if (p_variant.get_type() == Variant::NIL)
			return true;
		if (p_variant.get_type() != Variant::OBJECT)
			return false;
		Object *obj = p_variant;
		if (!obj)
			return true;
		return Object::cast_to<typename std::remove_const<T>::type>(obj) != nullptr;
	}
};

// Reading a pointer-call argument: each points to a value of its own type.
template <class T>
struct PtrToArg {
	// Returns a reference into the caller's storage. The bytes are reinterpreted, not converted,
	// so a pointer to a float passed for a double parameter would be misread.
	static _FORCE_INLINE_ const T &convert(const void *p_ptr) { return *reinterpret_cast<const T *>(p_ptr); }
	// Assigns rather than constructs, so p_ptr must already hold a live T.
	static _FORCE_INLINE_ void encode(const T &p_val, void *p_ptr) { *reinterpret_cast<T *>(p_ptr) = p_val; }
};

template <class T>
struct PtrToArg<T *> {
	// p_ptr is the address of a pointer variable, not of the object: for an Object *obj the caller
	// passes &obj.
	static _FORCE_INLINE_ T *convert(const void *p_ptr) { return *reinterpret_cast<T *const *>(p_ptr); }
	static _FORCE_INLINE_ void encode(T *p_val, void *p_ptr) { *reinterpret_cast<T **>(p_ptr) = p_val; }
};

// What a method definition names: the method and its argument names.
struct MethodDefinition {
	StringName name;
	Vector<StringName> args;
	MethodDefinition() {}
	MethodDefinition(const char *p_name) :
			name(p_name) {}
	MethodDefinition(const StringName &p_name) :
			name(p_name) {}
};

// Builds a definition from plain strings: _MD("move", "x", "y") gives the name move and the
// argument names x and y, in parameter order.
template <class... A>
MethodDefinition _MD(const char *p_name, const A &...p_args) {
	MethodDefinition md(p_name);
	// The closing nullptr keeps the array from being empty when no argument names are given; the
	// loop stops before it.
	const char *names[] = { p_args..., nullptr };
	for (int i = 0; i < (int)sizeof...(A); i++)
		md.args.push_back(StringName(names[i]));
	return md;
}

#define DEFVAL(m_defval) (m_defval)

// Common base through which a caller that holds only Variants or raw pointers reaches a native
// method. The base keeps the metadata, while a derived class supplies the types and the call. The
// derived class must set the argument count and generate the type table for that same count, since
// get_argument_type() checks against the one and reads the other.
class MethodBind {
	int method_id;
	uint32_t hint_flags = METHOD_FLAGS_DEFAULT;
	StringName name;
	Vector<Variant> default_arguments; // last argument first
	int default_argument_count = 0;
	int argument_count = 0;
	// May be shorter than the argument count; get_argument_info() then makes up a name, such as
	// arg2 for the third argument.
	Vector<StringName> arg_names;
	StringName ret_type; // return-class hint (the text after ':')
	bool _const = false;
	bool _returns = false;

protected:
	Variant::Type *argument_types = nullptr; // [0] is the return value

	void _set_const(bool p_const) { _const = p_const; }
	void _set_returns(bool p_returns) { _returns = p_returns; }
	virtual Variant::Type _gen_argument_type(int p_arg) const = 0;
	void _generate_argument_types(int p_count);
	void set_argument_count(int p_count) { argument_count = p_count; }

	// Checks the count of passed arguments and fills r_args with the passed
	// ones followed by the defaults; false with r_error set when the count is wrong.
	bool _collect_args(const Variant **p_args, int p_arg_count, const Variant **r_args, Variant::CallError &r_error) const;

public:
	_FORCE_INLINE_ const Vector<Variant> &get_default_arguments() const { return default_arguments; }
	_FORCE_INLINE_ int get_default_argument_count() const { return default_argument_count; }

	// p_arg counts from 0.
	bool has_default_argument(int p_arg) const {
		// Mirrors the position, because defaults are stored from the last argument: with 4
		// arguments, argument 3 maps to index 0 and argument 1 to index 2. If 2 defaults are
		// stored, arguments 2 and 3 have one.
		int idx = argument_count - p_arg - 1;
		return idx >= 0 && idx < default_arguments.size();
	}
	Variant get_default_argument(int p_arg) const {
		int idx = argument_count - p_arg - 1;
		// A missing default and a stored NIL default look the same here; has_default_argument()
		// tells them apart.
		if (idx < 0 || idx >= default_arguments.size())
			return Variant();
		return default_arguments[idx];
	}

	// -1 gives the return value.
	_FORCE_INLINE_ Variant::Type get_argument_type(int p_argument) const {
		ERR_FAIL_COND_V(p_argument < -1 || p_argument >= argument_count, Variant::NIL);
		return argument_types[p_argument + 1];
	}
	PropertyInfo get_argument_info(int p_argument) const;

	void set_argument_names(const Vector<StringName> &p_names) { arg_names = p_names; }
	Vector<StringName> get_argument_names() const { return arg_names; }
	void set_return_type(const StringName &p_type) { ret_type = p_type; }
	StringName get_return_type() const { return ret_type; }

	virtual StringName get_instance_type() const = 0;

	_FORCE_INLINE_ int get_argument_count() const { return argument_count; }

	virtual Variant call(Object *p_object, const Variant **p_args, int p_arg_count, Variant::CallError &r_error) = 0;
	// Direct call without Variant boxing (p_args[i] points to a value of
	// parameter i's type; r_ret to storage of the return type, or null).
	virtual void ptrcall(Object *p_object, const void **p_args, void *r_ret) = 0;
	virtual bool is_vararg() const { return false; }

	StringName get_name() const { return name; }
	void set_name(const StringName &p_name) { name = p_name; }
	_FORCE_INLINE_ int get_method_id() const { return method_id; }
	_FORCE_INLINE_ bool is_const() const { return _const; }
	_FORCE_INLINE_ bool has_return() const { return _returns; }

	void set_default_arguments(const Vector<Variant> &p_defargs);
	// The const flag is added on reading, so set_hint_flags() cannot drop it for a const method.
	uint32_t get_hint_flags() const { return hint_flags | (is_const() ? METHOD_FLAG_CONST : 0); }
	void set_hint_flags(uint32_t p_hint) { hint_flags = p_hint; }

	MethodBind();
	virtual ~MethodBind();
};

// The binder for every fixed-arity member function (const or not, returning
// or not). One template serves all arities.
template <class T, class R, bool C, class... P>
class MethodBindT : public MethodBind {
public:
	typedef typename std::conditional<C, R (T::*)(P...) const, R (T::*)(P...)>::type Method;
	Method method;

private:
	enum { N = sizeof...(P) };

	template <size_t... I>
	static Variant::Type _type_at(int p_arg, std::index_sequence<I...>) {
		// The table is built once per bound signature. decay turns a parameter such as const
		// String & into String for the lookup, and the extra NIL keeps the array from being empty
		// when there are no parameters.
		static const Variant::Type types[N + 1] = { (Variant::Type)GetTypeInfo<typename std::decay<P>::type>::VARIANT_TYPE..., Variant::NIL };
		return types[p_arg];
	}

	template <size_t... I>
	static bool _check_args(const Variant **p_args, Variant::CallError &r_error, std::index_sequence<I...>) {
		// The fold over && stops at the first refused argument, so r_error describes that one.
		// Without parameters the fold is empty and ok keeps its initial value.
		bool ok = true;
		(void)((ok = _check_one<typename std::decay<P>::type>(p_args[I], (int)I, r_error)) && ...);
		return ok;
	}

	template <class A>
	static _FORCE_INLINE_ bool _check_one(const Variant *p_arg, int p_index, Variant::CallError &r_error) {
		// Fast path for an exact type match. NIL is left out because it stands for any value, and
		// OBJECT because the object's class still has to be tested: a String for a String
		// parameter passes here, an object goes on to VariantCaster.
		if ((int)GetTypeInfo<A>::VARIANT_TYPE != (int)Variant::NIL && (int)GetTypeInfo<A>::VARIANT_TYPE != (int)Variant::OBJECT && p_arg->get_type() == (Variant::Type)GetTypeInfo<A>::VARIANT_TYPE)
			return true; // the exact type: nothing to ask
		if (VariantCaster<A>::check(*p_arg))
			return true;
		r_error.error = Variant::CallError::CALL_INVALID_ARGUMENT;
		r_error.argument = p_index;
		r_error.expected = (Variant::Type)GetTypeInfo<A>::VARIANT_TYPE;
		return false;
	}

	template <size_t... I>
	Variant _call(T *p_instance, const Variant **p_args, std::index_sequence<I...>) {
		// A void result cannot be handed to the Variant constructor, so that case makes the call
		// and then returns an empty Variant. Temporaries produced by cast() live until the method
		// returns, which lets parameters be const references.
		if constexpr (std::is_void<R>::value) {
			(p_instance->*method)(VariantCaster<typename std::decay<P>::type>::cast(*p_args[I])...);
			return Variant();
		} else {
			return Variant((p_instance->*method)(VariantCaster<typename std::decay<P>::type>::cast(*p_args[I])...));
		}
	}

	template <size_t... I>
	void _ptrcall(T *p_instance, const void **p_args, void *r_ret, std::index_sequence<I...>) {
		if constexpr (std::is_void<R>::value) {
			(void)r_ret;
			(p_instance->*method)(PtrToArg<typename std::decay<P>::type>::convert(p_args[I])...);
		} else {
			// The method runs even when the caller wants no result. A returned reference is copied
			// into r_ret, as its type is decayed.
			if (r_ret)
				PtrToArg<typename std::decay<R>::type>::encode((p_instance->*method)(PtrToArg<typename std::decay<P>::type>::convert(p_args[I])...), r_ret);
			else
				(p_instance->*method)(PtrToArg<typename std::decay<P>::type>::convert(p_args[I])...);
		}
	}

protected:
	virtual Variant::Type _gen_argument_type(int p_arg) const override {
		if (p_arg < 0) {
			if constexpr (std::is_void<R>::value)
				return Variant::NIL;
			else
				return (Variant::Type)GetTypeInfo<typename std::decay<R>::type>::VARIANT_TYPE;
		}
		return _type_at(p_arg, std::index_sequence_for<P...>{});
	}

public:
	// T comes from the member pointer, so for an inherited method it is normally the class that
	// declares it.
	virtual StringName get_instance_type() const override { return T::get_type_name_static(); }

	virtual Variant call(Object *p_object, const Variant **p_args, int p_arg_count, Variant::CallError &r_error) override {
		const Variant *filled[N > 0 ? N : 1];
		// When the full number of arguments is passed, the caller's array is used as it is.
		const Variant **args = p_args;
		if (p_arg_count != N) {
			// missing arguments take their defaults; a wrong count is an error
			if (!_collect_args(p_args, p_arg_count, filled, r_error))
				return Variant();
			args = filled;
		}
		// Defaults are checked along with the passed arguments, so a default of the wrong type
		// shows up as an invalid argument at the call.
		if (!_check_args(args, r_error, std::index_sequence_for<P...>{}))
			return Variant();
		r_error.error = Variant::CallError::CALL_OK;
		// static_cast makes no class test: p_object must be a T.
		return _call(static_cast<T *>(p_object), args, std::index_sequence_for<P...>{});
	}

	// Takes no count and checks no types: p_args must hold one pointer for each parameter, and
	// defaults are not filled in.
	virtual void ptrcall(Object *p_object, const void **p_args, void *r_ret) override {
		_ptrcall(static_cast<T *>(p_object), p_args, r_ret, std::index_sequence_for<P...>{});
	}

	MethodBindT(Method p_method) :
			method(p_method) {
		set_argument_count(N);
		_set_const(C);
		_set_returns(!std::is_void<R>::value);
		// Works here because the object is already a MethodBindT when this constructor body runs,
		// so the virtual _gen_argument_type() resolves to this class.
		_generate_argument_types(N);
	}
};

// Deduces class, return type and parameters from the member pointer; the overload below does the
// same for const methods. The extra parentheses keep the commas of the template arguments from
// splitting the memnew argument.
template <class T, class R, class... P>
MethodBind *create_method_bind(R (T::*p_method)(P...)) {
	return memnew((MethodBindT<T, R, false, P...>)(p_method));
}

template <class T, class R, class... P>
MethodBind *create_method_bind(R (T::*p_method)(P...) const) {
	return memnew((MethodBindT<T, R, true, P...>)(p_method));
}

// Variable-argument methods receive the arguments as passed and report their
// own call errors. They have no pointer-call form.
template <class T>
class MethodBindVarArg : public MethodBind {
public:
	typedef Variant (T::*NativeCall)(const Variant **, int, Variant::CallError &);

protected:
	NativeCall call_method = nullptr;
	MethodInfo arguments;

public:
	virtual PropertyInfo _gen_argument_type_info(int p_arg) const {
		if (p_arg < 0)
			return arguments.return_val;
		if (p_arg < arguments.arguments.size()) {
			int i = 0;
			for (const typename List<PropertyInfo>::Element *E = arguments.arguments.front(); E; E = E->next(), i++) {
				if (i == p_arg)
					return E->get();
			}
		}
		return PropertyInfo(Variant::NIL, "vararg", PROPERTY_HINT_NONE, String());
	}

	virtual Variant::Type _gen_argument_type(int p_arg) const override { return _gen_argument_type_info(p_arg).type; }

	virtual StringName get_instance_type() const override { return T::get_type_name_static(); }

	virtual Variant call(Object *p_object, const Variant **p_args, int p_arg_count, Variant::CallError &r_error) override {
		r_error.error = Variant::CallError::CALL_OK;
		T *instance = static_cast<T *>(p_object);
		return (instance->*call_method)(p_args, p_arg_count, r_error);
	}

	virtual void ptrcall(Object *, const void **, void *) override {
		ERR_EXPLAIN("Variable-argument methods have no pointer call.");
		ERR_FAIL();
	}

	virtual bool is_vararg() const override { return true; }

	void set_method_info(const MethodInfo &p_info) {
		set_argument_count(p_info.arguments.size());
		Vector<StringName> names;
		for (const List<PropertyInfo>::Element *E = p_info.arguments.front(); E; E = E->next())
			names.push_back(E->get().name);
		set_argument_names(names);
		// Stored before the type table is generated, because _gen_argument_type() reads the types
		// from this copy.
		arguments = p_info;
		_generate_argument_types(p_info.arguments.size());
	}

	void set_method(NativeCall p_method) { call_method = p_method; }

	// NativeCall returns a Variant by signature, so a return value is reported whatever the method
	// info says.
	MethodBindVarArg() { _set_returns(true); }
};

template <class T>
MethodBind *create_vararg_method_bind(Variant (T::*p_method)(const Variant **, int, Variant::CallError &), const MethodInfo &p_info) {
	MethodBindVarArg<T> *a = memnew((MethodBindVarArg<T>)());
	a->set_method(p_method);
	a->set_method_info(p_info);
	return a;
}

#endif
