#ifndef VX_VARIANT_H
#define VX_VARIANT_H

#include "core/array.h"
#include "core/dictionary.h"
#include "core/dvector.h"
#include "core/image.h"
#include "core/list.h"
#include "core/math/color.h"
#include "core/math/face3.h"
#include "core/math/math_2d.h"
#include "core/math/transform.h"
#include "core/node_path.h"
#include "core/os/input_event.h"
#include "core/ref_ptr.h"
#include "core/rid.h"
#include "core/string_name.h"
#include "core/typedefs.h"
#include "core/ustring.h"

class Object;
class IP_Address;
struct PropertyInfo;
struct MethodInfo;

typedef DVector<uint8_t> ByteArray;
typedef DVector<int> IntArray;
typedef DVector<float> RealArray;
typedef DVector<String> StringArray;
typedef DVector<Vector2> Vector2Array;
typedef DVector<Vector3> Vector3Array;
typedef DVector<Color> ColorArray;

class Variant {
public:
	enum Type : int {
		NIL,
		BOOL,
		INT,
		REAL,
		STRING,
		VECTOR2,
		RECT2,
		VECTOR3,
		MATRIX32,
		PLANE,
		QUAT,
		AABB,
		MATRIX3,
		TRANSFORM,
		COLOR,
		IMAGE,
		NODE_PATH,
		RID,
		OBJECT,
		INPUT_EVENT,
		DICTIONARY,
		ARRAY,
		RAW_ARRAY,
		INT_ARRAY,
		REAL_ARRAY,
		STRING_ARRAY,
		VECTOR2_ARRAY,
		VECTOR3_ARRAY,
		COLOR_ARRAY,
		VARIANT_MAX,
		// Inside Variant the enumerators AABB and RID hide the value types of
		// the same names; code in this class spells those ::AABB and ::RID.
		_AABB = AABB,
		_RID = RID,
	};

	enum Operator : int {
		OP_EQUAL,
		OP_NOT_EQUAL,
		OP_LESS,
		OP_LESS_EQUAL,
		OP_GREATER,
		OP_GREATER_EQUAL,
		OP_ADD,
		OP_SUBTRACT,
		OP_MULTIPLY,
		OP_DIVIDE,
		OP_NEGATE,
		OP_POSITIVE,
		OP_MODULE,
		OP_STRING_CONCAT,
		OP_SHIFT_LEFT,
		OP_SHIFT_RIGHT,
		OP_BIT_AND,
		OP_BIT_OR,
		OP_BIT_XOR,
		OP_BIT_NEGATE,
		OP_AND,
		OP_OR,
		OP_XOR,
		OP_NOT,
		OP_IN,
		OP_MAX
	};

	// The result record of every dynamic call.
	struct CallError {
		enum Error {
			CALL_OK,
			CALL_INVALID_METHOD,
			CALL_INVALID_ARGUMENT, // `argument` is the index, `expected` the type wanted
			CALL_TOO_MANY_ARGUMENTS, // `argument` is the count expected
			CALL_TOO_FEW_ARGUMENTS, // `argument` is the count expected
			CALL_INSTANCE_IS_NULL,
		};
		Error error = CALL_OK;
		int argument = 0;
		Type expected = NIL;
	};

	// Nested containers (an Array holding itself, say) stop at this depth in
	// hashing, comparing and text forms instead of recursing forever.
	enum { MAX_RECURSION_DEPTH = 256 };
	// Counts nesting on this thread while it lives; past MAX_RECURSION_DEPTH
	// `exceeded` is true and the caller stops descending.
	struct RecursionGuard {
		bool over;
		RecursionGuard();
		~RecursionGuard();
		_FORCE_INLINE_ bool exceeded() const { return over; }
	};

private:
	friend struct _VariantCall;
	friend struct _VariantOp;
	friend struct _VariantEval;
	friend struct VariantAccess;

	// 32-bit tag, then the 4 bytes used by OBJECT for the instance id of the
	// held object (so a freed object reads as null), then a 16-byte payload.
	Type type = NIL;
	uint32_t _object_id = 0;
	union {
		uint64_t _u64[2];
		bool _bool;
		int32_t _int;
		double _real;
		void *_ptr;
		uint8_t _mem[16];
	} _data = { { 0, 0 } };

	void _clear_internal();
	void _reference_internal(const Variant &p_variant);
	// Types whose payload owns memory or a reference (everything else is
	// plain bits that copy with the union).
	enum : uint32_t {
		_DEINIT_MASK = (1u << STRING) | (1u << MATRIX32) | (1u << AABB) | (1u << MATRIX3) | (1u << TRANSFORM) | (1u << IMAGE) |
				(1u << NODE_PATH) | (1u << RID) | (1u << OBJECT) | (1u << INPUT_EVENT) | (1u << DICTIONARY) | (1u << ARRAY) |
				(1u << RAW_ARRAY) | (1u << INT_ARRAY) | (1u << REAL_ARRAY) | (1u << STRING_ARRAY) | (1u << VECTOR2_ARRAY) |
				(1u << VECTOR3_ARRAY) | (1u << COLOR_ARRAY)
	};
	static _FORCE_INLINE_ bool _needs_deinit(Type p_type) { return (_DEINIT_MASK >> (uint32_t)p_type) & 1u; }

	Object *_get_obj_ptr() const; // the held object, null when freed or empty

public:
	_FORCE_INLINE_ Type get_type() const { return type; }

	// Straight payload reads for a value already known to hold INT, REAL or
	// BOOL (the bound-method fast path); the type is not checked.
	_FORCE_INLINE_ int32_t _int_unchecked() const { return _data._int; }
	_FORCE_INLINE_ double _real_unchecked() const { return _data._real; }
	_FORCE_INLINE_ bool _bool_unchecked() const { return _data._bool; }
	static String get_type_name(Variant::Type p_type);
	static bool can_convert(Type p_type_from, Type p_type_to);
	static bool can_convert_strict(Type p_type_from, Type p_type_to);

	bool is_ref() const;
	_FORCE_INLINE_ bool is_num() const { return type == INT || type == REAL; }
	_FORCE_INLINE_ bool is_array() const { return type >= ARRAY; }
	bool is_shared() const;
	bool is_zero() const;
	bool is_one() const;

	// Reading the value as another type (Variant::can_convert says which
	// conversions are meaningful; any other gives the target's zero value).
	operator bool() const;
	operator signed int() const;
	operator unsigned int() const;
	operator signed short() const;
	operator unsigned short() const;
	operator signed char() const;
	operator unsigned char() const;
	operator long() const;
	operator unsigned long() const;
	operator long long() const;
	operator unsigned long long() const;
	operator CharType() const;
	operator float() const;
	operator double() const;
	operator String() const;
	operator StringName() const;
	operator Vector2() const;
	operator Rect2() const;
	operator Vector3() const;
	operator Plane() const;
	operator ::AABB() const;
	operator Quat() const;
	operator Matrix3() const;
	operator Transform() const;
	operator Matrix32() const;
	operator Color() const;
	operator Image() const;
	operator NodePath() const;
	operator ::RID() const;
	operator InputEvent() const;
	operator Object *() const;
	operator RefPtr() const;
	operator Dictionary() const;
	operator Array() const;
	operator IP_Address() const;

	operator DVector<uint8_t>() const;
	operator DVector<int>() const;
	operator DVector<float>() const;
	operator DVector<String>() const;
	operator DVector<Vector3>() const;
	operator DVector<Color>() const;
	operator DVector<Plane>() const;
	operator DVector<Face3>() const;
	operator DVector<Vector2>() const;

	operator Vector<Variant>() const;
	operator Vector<uint8_t>() const;
	operator Vector<int>() const;
	operator Vector<float>() const;
	operator Vector<String>() const;
	operator Vector<StringName>() const;
	operator Vector<Vector3>() const;
	operator Vector<Color>() const;
	operator Vector<::RID>() const;
	operator Vector<Vector2>() const;
	operator Vector<Plane>() const;

	// Building a value from a native one.
	Variant(bool p_bool) { type = BOOL; _data._bool = p_bool; }
	Variant(signed int p_int) { type = INT; _data._int = p_int; }
	Variant(unsigned int p_int) { type = INT; _data._int = (int32_t)p_int; }
	Variant(signed short p_short) { type = INT; _data._int = p_short; }
	Variant(unsigned short p_short) { type = INT; _data._int = p_short; }
	Variant(signed char p_char) { type = INT; _data._int = p_char; }
	Variant(unsigned char p_char) { type = INT; _data._int = p_char; }
	Variant(long p_int) { type = INT; _data._int = (int32_t)(uint32_t)(unsigned long)p_int; } // the low 32 bits
	Variant(unsigned long p_int) { type = INT; _data._int = (int32_t)(uint32_t)p_int; }
	Variant(long long p_int) { type = INT; _data._int = (int32_t)(uint32_t)(unsigned long long)p_int; }
	Variant(unsigned long long p_int) { type = INT; _data._int = (int32_t)(uint32_t)p_int; }
	Variant(float p_float) { type = REAL; _data._real = p_float; }
	Variant(double p_double) { type = REAL; _data._real = p_double; }
	Variant(const String &p_string);
	Variant(const StringName &p_string);
	Variant(const char *const p_cstring);
	Variant(const CharType *p_wstring);
	Variant(const Vector2 &p_vector2);
	Variant(const Rect2 &p_rect2);
	Variant(const Vector3 &p_vector3);
	Variant(const Plane &p_plane);
	Variant(const ::AABB &p_aabb);
	Variant(const Quat &p_quat);
	Variant(const Matrix3 &p_matrix);
	Variant(const Matrix32 &p_matrix);
	Variant(const Transform &p_transform);
	Variant(const Color &p_color);
	Variant(const Image &p_image);
	Variant(const NodePath &p_path);
	Variant(const RefPtr &p_resource);
	Variant(const ::RID &p_rid);
	Variant(const Object *p_object);
	Variant(const InputEvent &p_input_event);
	Variant(const Dictionary &p_dictionary);
	Variant(const Array &p_array);
	Variant(const IP_Address &p_address);

	Variant(const DVector<Plane> &p_array); // becomes an ARRAY of planes
	Variant(const DVector<uint8_t> &p_raw_array);
	Variant(const DVector<int> &p_int_array);
	Variant(const DVector<float> &p_real_array);
	Variant(const DVector<String> &p_string_array);
	Variant(const DVector<Vector3> &p_vector3_array);
	Variant(const DVector<Color> &p_color_array);
	Variant(const DVector<Face3> &p_face_array); // three points per face
	Variant(const DVector<Vector2> &p_vector2_array);

	Variant(const Vector<Variant> &p_array);
	Variant(const Vector<uint8_t> &p_raw_array);
	Variant(const Vector<int> &p_int_array);
	Variant(const Vector<float> &p_real_array);
	Variant(const Vector<String> &p_string_array);
	Variant(const Vector<StringName> &p_string_array);
	Variant(const Vector<Vector3> &p_vector3_array);
	Variant(const Vector<Color> &p_color_array);
	Variant(const Vector<Plane> &p_array); // becomes an ARRAY of planes
	Variant(const Vector<::RID> &p_array); // becomes an ARRAY of RIDs
	Variant(const Vector<Vector2> &p_vector2_array);

	// Copying follows each payload's sharing rules.
	_FORCE_INLINE_ void reference(const Variant &p_variant) {
		if (this == &p_variant)
			return;
		if (!_needs_deinit(type) && !_needs_deinit(p_variant.type)) {
			type = p_variant.type;
			_object_id = 0;
			_data = p_variant._data;
			return;
		}
		_reference_internal(p_variant);
	}
	_FORCE_INLINE_ void clear() {
		if (_needs_deinit(type))
			_clear_internal();
		type = NIL;
	}

	_FORCE_INLINE_ Variant &operator=(const Variant &p_variant) {
		reference(p_variant);
		return *this;
	}
	_FORCE_INLINE_ Variant(const Variant &p_variant) { reference(p_variant); }
	_FORCE_INLINE_ Variant() {}
	_FORCE_INLINE_ ~Variant() {
		if (_needs_deinit(type))
			_clear_internal();
	}

	// Operators, members and iteration.
	static String get_operator_name(Operator p_op);
	static void evaluate(const Operator &p_op, const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid);
	static _FORCE_INLINE_ Variant evaluate(const Operator &p_op, const Variant &p_a, const Variant &p_b) {
		bool valid = true;
		Variant res;
		evaluate(p_op, p_a, p_b, res, valid);
		return res;
	}

	void set_named(const StringName &p_index, const Variant &p_value, bool *r_valid = nullptr);
	Variant get_named(const StringName &p_index, bool *r_valid = nullptr) const;
	void set(const Variant &p_index, const Variant &p_value, bool *r_valid = nullptr);
	Variant get(const Variant &p_index, bool *r_valid = nullptr) const;
	bool in(const Variant &p_index, bool *r_valid = nullptr) const;
	void get_property_list(List<PropertyInfo> *p_list) const;

	bool iter_init(Variant &r_iter, bool &r_valid) const;
	bool iter_next(Variant &r_iter, bool &r_valid) const;
	Variant iter_get(const Variant &r_iter, bool &r_valid) const;

	static void blend(const Variant &a, const Variant &b, float c, Variant &r_dst);
	static void interpolate(const Variant &a, const Variant &b, float c, Variant &r_dst);

	// Built-in methods of the value types (OBJECT forwards to Object::call).
	void call_ptr(const StringName &p_method, const Variant **p_args, int p_argcount, Variant *r_ret, CallError &r_error);
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, CallError &r_error);
	Variant call(const StringName &p_method, const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(), const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(), const Variant &p_arg5 = Variant()); // the first NIL ends the arguments

	static String get_call_error_text(Object *p_base, const StringName &p_method, const Variant **p_argptrs, int p_argcount, const Variant::CallError &ce);

	static Variant construct(const Variant::Type, const Variant **p_args, int p_argcount, CallError &r_error, bool p_strict = true);

	bool has_method(const StringName &p_method) const;
	void get_method_list(List<MethodInfo> *p_list) const;
	static Vector<Variant::Type> get_method_argument_types(Variant::Type p_type, const StringName &p_method);
	static Vector<StringName> get_method_argument_names(Variant::Type p_type, const StringName &p_method);
	static Vector<Variant> get_method_default_arguments(Variant::Type p_type, const StringName &p_method);
	static Variant::Type get_method_return_type(Variant::Type p_type, const StringName &p_method, bool *r_has_return = nullptr);
	static bool is_method_const(Variant::Type p_type, const StringName &p_method);
	static void get_constructor_list(Variant::Type p_type, List<MethodInfo> *p_list);
	static void get_numeric_constants_for_type(Variant::Type p_type, List<StringName> *p_constants);
	static bool has_numeric_constant(Variant::Type p_type, const StringName &p_value);
	static int get_numeric_constant_value(Variant::Type p_type, const StringName &p_value, bool *r_valid = nullptr);

	// Comparison, truth, hashing, text.
	bool operator==(const Variant &p_variant) const;
	bool operator!=(const Variant &p_variant) const;
	bool operator<(const Variant &p_variant) const;
	uint32_t hash() const;
	bool booleanize(bool &valid) const;
	String get_construct_string() const;

	// Start-up and shut-down of the method, constructor and constant tables.
	static void register_variant_methods();
	static void unregister_variant_methods();
};

static_assert(sizeof(Variant) == 24, "a Variant is a 32-bit tag, 4 bytes of object id and a 16-byte payload");

struct VariantHasher {
	static _FORCE_INLINE_ uint32_t hash(const Variant &p_variant) { return p_variant.hash(); }
};

Vector<Variant> varray();
Vector<Variant> varray(const Variant &p_arg1);
Vector<Variant> varray(const Variant &p_arg1, const Variant &p_arg2);
Vector<Variant> varray(const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3);
Vector<Variant> varray(const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4);
Vector<Variant> varray(const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5);

// Formats p_text with String::sprintf over the leading non-NIL values.
String vformat(const String &p_text, const Variant &p1 = Variant(), const Variant &p2 = Variant(), const Variant &p3 = Variant(), const Variant &p4 = Variant(), const Variant &p5 = Variant());

#endif
