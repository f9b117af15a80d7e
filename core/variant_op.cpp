/*
 * Carries out the dynamic operations on Variant values: operators, reading and writing members,
 * membership tests, iteration and interpolation. Variant::evaluate answers common number pairs
 * itself and passes the rest to the _VariantEval stages, which rest on the comparison and
 * arithmetic helpers near the top. Member access goes through get and set, which share key helpers
 * and a set of tables describing the input event fields; get_property_list reports from those same
 * event tables. Iteration keeps its whole state in the caller's iterator, so iter_init has to
 * succeed before iter_next or iter_get. Unsupported operand, key or container types are mostly
 * reported through a validity flag.
 */
#include "core/variant.h"

#include "core/object.h"
#include "core/variant_internal.h"

#include <math.h>

// Typed payload access through VA checks nothing: VA::get<T> reinterprets the payload as T, so
// each use below comes after a test or switch on the type tag.
typedef VariantAccess VA;

// Operators, member access, membership, iteration, interpolation.

struct _VariantOp {
	// The three setters take the new value by value and release the old payload first. Writing
	// first would overwrite the pointer that _clear_internal has to release. Since the value is
	// already computed, r may be the same Variant as one of the operands.
	static _FORCE_INLINE_ void set_bool(Variant &r, bool v) {
		if (Variant::_needs_deinit(r.type))
			r._clear_internal();
		r.type = Variant::BOOL;
		r._data._bool = v;
	}
	static _FORCE_INLINE_ void set_int(Variant &r, int32_t v) {
		// The type tag must still be the old one here, because it decides whether the payload owns
		// something and how it is released; the new tag goes in afterwards.
		if (Variant::_needs_deinit(r.type))
			r._clear_internal();
		r.type = Variant::INT;
		r._data._int = v;
	}
	static _FORCE_INLINE_ void set_real(Variant &r, double v) {
		if (Variant::_needs_deinit(r.type))
			r._clear_internal();
		r.type = Variant::REAL;
		r._data._real = v;
	}
};

typedef _VariantOp OP;

// REAL to INT: NaN gives 0, values out of range saturate.
static int32_t _real_to_int32(double p_v) {
	// NaN is the one double that differs from itself, so this catches it before the range tests,
	// which would both be false for it.
	if (p_v != p_v)
		return 0;
	// Converting a double outside the int range is undefined in C++, so both ends are handled
	// before the cast. For example 3e9 gives INT32_MAX, while -2.9 reaches the cast and is cut to
	// -2.
	if (p_v <= -2147483648.0)
		return INT32_MIN;
	if (p_v >= 2147483647.0)
		return INT32_MAX;
	return (int32_t)p_v;
}

// Weighted mean of two integers, cut toward zero: 10 and 20 at c = 0.25 give 12.5 and so 12. The
// sum is formed in double, because a difference or product of two large ints could overflow.
template <class T>
static T _real_int_lerp(T a, T b, float c) {
	double v = (double)a * (1.0 - c) + (double)b * c;
	int32_t i = _real_to_int32(v);
	// Byte elements are limited to their own range, since c may lie outside 0 to 1. With 100, 200
	// and c = 2 the sum is 300, which becomes 255; a bare cast would wrap it to 44.
	if (sizeof(T) == 1)
		i = CLAMP(i, 0, 255);
	return (T)i;
}

// Integer arithmetic wraps around and never traps.
static _FORCE_INLINE_ int32_t _wrap_add(int32_t a, int32_t b) { return (int32_t)((uint32_t)a + (uint32_t)b); }
// The detour through uint32_t matters because signed overflow is undefined in C++, while unsigned
// arithmetic works modulo 2^32. INT32_MIN - 1 therefore comes out as INT32_MAX.
static _FORCE_INLINE_ int32_t _wrap_sub(int32_t a, int32_t b) { return (int32_t)((uint32_t)a - (uint32_t)b); }
static _FORCE_INLINE_ int32_t _wrap_mul(int32_t a, int32_t b) { return (int32_t)((uint32_t)a * (uint32_t)b); }
// INT32_MIN has no positive counterpart in 32 bits, so negating it gives INT32_MIN back.
static _FORCE_INLINE_ int32_t _wrap_neg(int32_t a) { return (int32_t)(0u - (uint32_t)a); }
// b != 0; INT_MIN / -1 gives INT_MIN and INT_MIN % -1 gives 0
static _FORCE_INLINE_ int32_t _safe_div(int32_t a, int32_t b) { return b == -1 ? _wrap_neg(a) : a / b; }
// Any integer modulo -1 is 0, so the shortcut changes no result and avoids the one overflowing
// case. Otherwise the sign follows the dividend: -7 % 3 is -1. The caller must have excluded b ==
// 0.
static _FORCE_INLINE_ int32_t _safe_mod(int32_t a, int32_t b) { return b == -1 ? 0 : a % b; }

// The table is indexed by the Operator value, so its texts must stay in the order of the enum. A
// new enumerator needs its text at the same position, or the later names shift.
String Variant::get_operator_name(Operator p_op) {
	static const char *const names[OP_MAX] = {
		"==", "!=", "<", "<=", ">", ">=", "+", "-", "*", "/", "- (negation)", "+ (positive)", "%", "..",
		"<<", ">>", "&", "|", "^", "~", "and", "or", "xor", "not", "in"
	};
	ERR_FAIL_INDEX_V(p_op, OP_MAX, "");
	return names[p_op];
}

// BOOL, INT and REAL take part in arithmetic; BOOL counts as 0 or 1.
enum NumKind {
	NUM_NONE,
	NUM_INT,
	NUM_REAL
};

// Sorts a value into the arithmetic it takes part in. Two NUM_INT operands are worked out in
// 32-bit integers; a NUM_REAL on either side moves the operation to double.
static _FORCE_INLINE_ NumKind _num_kind(const Variant &v) {
	switch (v.get_type()) {
		case Variant::BOOL:
		case Variant::INT:
			return NUM_INT;
		case Variant::REAL:
			return NUM_REAL;
		default:
			return NUM_NONE;
	}
}

// For BOOL and INT only. A REAL passed here would have part of its double read as an integer, so
// callers check _num_kind first.
static _FORCE_INLINE_ int32_t _as_i(const Variant &v) {
	return v.get_type() == Variant::BOOL ? (VA::as_bool(v) ? 1 : 0) : VA::as_int(v);
}

// For values whose _num_kind is not NUM_NONE. The default branch reads the payload as a double
// without looking at the tag, so a non-number would give meaningless bits.
static _FORCE_INLINE_ double _as_d(const Variant &v) {
	switch (v.get_type()) {
		case Variant::BOOL:
			return VA::as_bool(v) ? 1.0 : 0.0;
		case Variant::INT:
			return (double)VA::as_int(v);
		default:
			return VA::as_real(v);
	}
}

// STRING and NODE_PATH count as text, which lets a path be compared with, or appended to, a
// String.
static bool _is_text(const Variant &v) {
	return v.get_type() == Variant::STRING || v.get_type() == Variant::NODE_PATH;
}

// Needs a value that passed _is_text: whatever is not a STRING is read as a NodePath.
static String _text_of(const Variant &v) {
	if (v.get_type() == Variant::STRING)
		return VA::get<String>(v);
	return VA::get<NodePath>(v).operator String();
}

// Equal means the same size and equal elements at each position. An element that is not equal to
// itself, such as NaN in a RealArray, makes the arrays unequal.
template <class T>
static bool _dvector_equal(const DVector<T> &a, const DVector<T> &b) {
	int n = a.size();
	if (n != b.size())
		return false;
	// Two empty arrays are equal; returning here means no read access is opened when there is
	// nothing to read.
	if (n == 0)
		return true;
	// One Read per array stays open for the whole loop, so the elements are reached by plain
	// indexing instead of a get call for each.
	typename DVector<T>::Read ra = a.read();
	typename DVector<T>::Read rb = b.read();
	for (int i = 0; i < n; i++) {
		if (!(ra[i] == rb[i]))
			return false;
	}
	return true;
}

template <class T>
static bool _dvector_less(const DVector<T> &a, const DVector<T> &b) {
	// the shorter array first; equal sizes by the first differing element
	int n = a.size();
	// Size outranks content: [9] comes before [1, 2] although 9 is larger than 1.
	if (n != b.size())
		return n < b.size();
	for (int i = 0; i < n; i++) {
		// Elements are wrapped as Variants so that this one template can order element types
		// through Variant's own == and <. Only the first unequal pair decides the result.
		Variant ea = a.get(i), eb = b.get(i);
		if (ea == eb)
			continue;
		return ea < eb;
	}
	// Reached when no pair of elements differs. Equal arrays are not less than each other, which a
	// strict ordering requires.
	return false;
}

static bool _array_less(const Array &a, const Array &b) {
	int n = a.size();
	// As with the packed arrays, the size is compared before any element, so the loop below can
	// index both arrays with the same n.
	if (n != b.size())
		return n < b.size();
	// An element may itself be an array and lead back here, so the guard counts the nesting. Past
	// the limit an error is raised and the answer is false, which ends the descent for arrays that
	// contain themselves.
	Variant::RecursionGuard guard;
	ERR_FAIL_COND_V(guard.exceeded(), false);
	for (int i = 0; i < n; i++) {
		// Both directions are tried because some pairs of elements have no order at all. A false
		// from a < b alone would not show that b comes first.
		if (a[i] == b[i])
			continue;
		if (a[i] < b[i])
			return true;
		if (b[i] < a[i])
			return false;
		// neither orders before the other: look further
	}
	return false;
}

// Appends b to a copy of a, so the operands keep their own lengths.
template <class T>
static DVector<T> _dvector_concat(const DVector<T> &a, const DVector<T> &b) {
	DVector<T> r = a;
	r.append_array(b);
	return r;
}

// ==, with validity; false in r_valid means the pair has no equality.
static bool _equal(const Variant &a, const Variant &b, bool &r_valid) {
	// The tests run from the special cases to the general one: NIL, numbers, texts, then two
	// values of the same type. Each step may rely on the earlier ones having returned, so the
	// final switch sees matching types.
	Variant::Type ta = a.get_type(), tb = b.get_type();
	if (ta == Variant::NIL) {
		if (tb == Variant::NIL)
			return true;
		// NIL equals an OBJECT value that holds nothing or whose object has been freed, because
		// VA::object gives null for both. Against other types NIL is a valid comparison with the
		// answer false.
		if (tb == Variant::OBJECT)
			return VA::object(b) == nullptr;
		return false;
	}
	if (tb == Variant::NIL) {
		if (ta == Variant::OBJECT)
			return VA::object(a) == nullptr;
		return false;
	}
	NumKind ka = _num_kind(a), kb = _num_kind(b);
	if (ka != NUM_NONE || kb != NUM_NONE) {
		// A number against a non-number has no equality at all. 1 == \"1\" therefore clears
		// r_valid instead of just answering false.
		if (ka == NUM_NONE || kb == NUM_NONE) {
			r_valid = false;
			return false;
		}
		// An INT converts to double without loss, so 2 == 2.0 is true and large ints keep their
		// exact value.
		if (ka == NUM_REAL || kb == NUM_REAL)
			return _as_d(a) == _as_d(b);
		return _as_i(a) == _as_i(b);
	}
	if (_is_text(a) && _is_text(b)) {
		// Two paths are compared as NodePath values; a path against a String is compared by its
		// text.
		if (ta == Variant::NODE_PATH && tb == Variant::NODE_PATH)
			return VA::get<NodePath>(a) == VA::get<NodePath>(b);
		return _text_of(a) == _text_of(b);
	}
	if (ta != tb) {
		r_valid = false;
		return false;
	}
	switch (ta) {
		case Variant::VECTOR2:
			return VA::get<Vector2>(a) == VA::get<Vector2>(b);
		case Variant::RECT2:
			return VA::get<Rect2>(a) == VA::get<Rect2>(b);
		case Variant::VECTOR3:
			return VA::get<Vector3>(a) == VA::get<Vector3>(b);
		case Variant::MATRIX32:
			return VA::get<Matrix32>(a) == VA::get<Matrix32>(b);
		case Variant::PLANE:
			return VA::get<Plane>(a) == VA::get<Plane>(b);
		case Variant::QUAT:
			return VA::get<Quat>(a) == VA::get<Quat>(b);
		case Variant::AABB:
			return VA::get<AABB>(a) == VA::get<AABB>(b);
		case Variant::MATRIX3:
			return VA::get<Matrix3>(a) == VA::get<Matrix3>(b);
		case Variant::TRANSFORM:
			return VA::get<Transform>(a) == VA::get<Transform>(b);
		case Variant::COLOR:
			return VA::get<Color>(a) == VA::get<Color>(b);
		case Variant::IMAGE:
			return VA::get<Image>(a) == VA::get<Image>(b);
		case Variant::INPUT_EVENT:
			return VA::get<InputEvent>(a) == VA::get<InputEvent>(b);
		case Variant::RID:
			return VA::get<RID>(a) == VA::get<RID>(b);
		case Variant::OBJECT:
			// Identity of the object, not its content. Two values whose objects have both been
			// freed compare equal, since each reads as null.
			return VA::object(a) == VA::object(b);
		case Variant::DICTIONARY:
			return VA::get<Dictionary>(a) == VA::get<Dictionary>(b);
		case Variant::ARRAY:
			return VA::get<Array>(a) == VA::get<Array>(b);
		case Variant::RAW_ARRAY:
			return _dvector_equal(VA::get<DVector<uint8_t>>(a), VA::get<DVector<uint8_t>>(b));
		case Variant::INT_ARRAY:
			return _dvector_equal(VA::get<DVector<int>>(a), VA::get<DVector<int>>(b));
		case Variant::REAL_ARRAY:
			return _dvector_equal(VA::get<DVector<float>>(a), VA::get<DVector<float>>(b));
		case Variant::STRING_ARRAY:
			return _dvector_equal(VA::get<DVector<String>>(a), VA::get<DVector<String>>(b));
		case Variant::VECTOR2_ARRAY:
			return _dvector_equal(VA::get<DVector<Vector2>>(a), VA::get<DVector<Vector2>>(b));
		case Variant::VECTOR3_ARRAY:
			return _dvector_equal(VA::get<DVector<Vector3>>(a), VA::get<DVector<Vector3>>(b));
		case Variant::COLOR_ARRAY:
			return _dvector_equal(VA::get<DVector<Color>>(a), VA::get<DVector<Color>>(b));
		default:
			r_valid = false;
			return false;
	}
}

// < (p_or_equal false) and <= (true).
static bool _less(const Variant &a, const Variant &b, bool p_or_equal, bool &r_valid) {
	// Numbers are settled first, with BOOL as 0 or 1, so false < 1 is valid. NaN makes both < and
	// <= false.
	NumKind ka = _num_kind(a), kb = _num_kind(b);
	if (ka != NUM_NONE && kb != NUM_NONE) {
		if (ka == NUM_REAL || kb == NUM_REAL)
			return p_or_equal ? _as_d(a) <= _as_d(b) : _as_d(a) < _as_d(b);
		return p_or_equal ? _as_i(a) <= _as_i(b) : _as_i(a) < _as_i(b);
	}
	Variant::Type ta = a.get_type(), tb = b.get_type();
	// The mixed text case needs the String on the left; a path on the left goes on to the test for
	// equal types.
	if (ta == Variant::STRING && _is_text(b)) {
		String sa = VA::get<String>(a), sb = _text_of(b);
		return p_or_equal ? sa <= sb : sa < sb;
	}
	if (ta != tb) {
		r_valid = false;
		return false;
	}
	switch (ta) {
		case Variant::VECTOR2: {
			const Vector2 &va = VA::get<Vector2>(a), &vb = VA::get<Vector2>(b);
			// Ordered by x, with y deciding only between equal x values: (1, 9) is less than (2,
			// 0).
			if (va.x != vb.x)
				return va.x < vb.x;
			return p_or_equal ? va.y <= vb.y : va.y < vb.y;
		}
		case Variant::VECTOR3: {
			const Vector3 &va = VA::get<Vector3>(a), &vb = VA::get<Vector3>(b);
			// The first differing component decides, in the order x, y, z. The or-equal form
			// matters just for z, as x and y are equal by then.
			if (va.x != vb.x)
				return va.x < vb.x;
			if (va.y != vb.y)
				return va.y < vb.y;
			return p_or_equal ? va.z <= vb.z : va.z < vb.z;
		}
		case Variant::RID:
			return p_or_equal ? VA::get<RID>(a) <= VA::get<RID>(b) : VA::get<RID>(a) < VA::get<RID>(b);
		case Variant::OBJECT: {
			// Objects are ordered by address, which gives a consistent order within a run but no
			// meaningful one. A freed or empty object counts as address 0 and so comes first.
			uintptr_t pa = (uintptr_t)VA::object(a), pb = (uintptr_t)VA::object(b);
			return p_or_equal ? pa <= pb : pa < pb;
		}
		default:
			break;
	}
	// The array types below have a strict order only. This return keeps <= and >= on them from
	// being answered as if they were < and >.
	if (p_or_equal) {
		r_valid = false;
		return false;
	}
	switch (ta) {
		case Variant::ARRAY:
			return _array_less(VA::get<Array>(a), VA::get<Array>(b));
		case Variant::RAW_ARRAY:
			return _dvector_less(VA::get<DVector<uint8_t>>(a), VA::get<DVector<uint8_t>>(b));
		case Variant::INT_ARRAY:
			return _dvector_less(VA::get<DVector<int>>(a), VA::get<DVector<int>>(b));
		case Variant::REAL_ARRAY:
			return _dvector_less(VA::get<DVector<float>>(a), VA::get<DVector<float>>(b));
		case Variant::STRING_ARRAY:
			return _dvector_less(VA::get<DVector<String>>(a), VA::get<DVector<String>>(b));
		case Variant::VECTOR2_ARRAY:
			return _dvector_less(VA::get<DVector<Vector2>>(a), VA::get<DVector<Vector2>>(b));
		case Variant::VECTOR3_ARRAY:
			return _dvector_less(VA::get<DVector<Vector3>>(a), VA::get<DVector<Vector3>>(b));
		case Variant::COLOR_ARRAY:
			return _dvector_less(VA::get<DVector<Color>>(a), VA::get<DVector<Color>>(b));
		default:
			r_valid = false;
			return false;
	}
}

// The stages of Variant::evaluate, one per family of operators. Each sets
// r_ret, or clears r_valid when the operands have no such operation.
struct _VariantEval {
	// ==, !=, <, <=, > and >= of any two values.
	static void compare(Variant::Operator p_op, const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
		// A local flag collects the verdict, and r_ret is written only when it is still true. An
		// unsupported pair thus leaves r_ret as it was.
		bool valid = true;
		bool res;
		if (p_op == Variant::OP_EQUAL || p_op == Variant::OP_NOT_EQUAL) {
			bool eq = _equal(p_a, p_b, valid);
			res = p_op == Variant::OP_EQUAL ? eq : !eq;
		} else {
			// There is no separate code for > and >=; the operands are swapped instead. 3 > 2
			// becomes _less(2, 3) and a >= b becomes b <= a.
			bool swap = p_op == Variant::OP_GREATER || p_op == Variant::OP_GREATER_EQUAL;
			bool or_equal = p_op == Variant::OP_LESS_EQUAL || p_op == Variant::OP_GREATER_EQUAL;
			res = swap ? _less(p_b, p_a, or_equal, valid) : _less(p_a, p_b, or_equal, valid);
		}
		if (!valid) {
			r_valid = false;
			return;
		}
		OP::set_bool(r_ret, res);
	}

	// +, -, * and / between two numbers (bools count as 0 or 1).
	static void numbers(Variant::Operator p_op, const Variant &p_a, const Variant &p_b, NumKind ka, NumKind kb, Variant &r_ret, bool &r_valid) {
		// An INT zero divisor is refused for integer and real dividends alike, and the reason is
		// left in r_ret as text while r_valid is false. A REAL divisor of 0.0 is not stopped here:
		// 5 / 0.0 follows floating-point rules and gives infinity.
		if (p_op == Variant::OP_DIVIDE) {
			if (kb == NUM_INT && p_b.type == Variant::INT && p_b._data._int == 0) {
				r_valid = false;
				r_ret = "Division By Zero";
				return;
			}
			if (ka == NUM_INT && p_b.type == Variant::BOOL && !p_b._data._bool) {
				r_valid = false;
				r_ret = "Division By False";
				return;
			}
		}
		// One REAL operand is enough to make the result REAL. 7 / 2 is 3 in the integer branch
		// below, while 7 / 2.0 is 3.5.
		if (ka == NUM_REAL || kb == NUM_REAL) {
			double a = _as_d(p_a), b = _as_d(p_b);
			double r = p_op == Variant::OP_ADD ? a + b : p_op == Variant::OP_SUBTRACT ? a - b : p_op == Variant::OP_MULTIPLY ? a * b : a / b;
			OP::set_real(r_ret, r);
		} else {
			int32_t a = _as_i(p_a), b = _as_i(p_b);
			// _safe_div needs a non-zero divisor. With two NUM_INT operands both tests above
			// apply, so neither INT 0 nor false gets this far. Two bools give an INT: true + true
			// is 2.
			int32_t r = p_op == Variant::OP_ADD ? _wrap_add(a, b) : p_op == Variant::OP_SUBTRACT ? _wrap_sub(a, b) : p_op == Variant::OP_MULTIPLY ? _wrap_mul(a, b) : _safe_div(a, b);
			OP::set_int(r_ret, r);
		}
	}

	// + of texts (a String first), vectors, quaternions and arrays (joined).
	static void add(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
		if (p_a.type == Variant::STRING && _is_text(p_b)) {
			r_ret = VA::get<String>(p_a) + _text_of(p_b);
			return;
		}
		// Past the text case there is no mixing of types: both operands must carry the same tag,
		// so the switch on p_a alone tells how to read both payloads.
		if (p_a.type != p_b.type) {
			r_valid = false;
			return;
		}
		switch (p_a.type) {
			case Variant::VECTOR2:
				r_ret = VA::get<Vector2>(p_a) + VA::get<Vector2>(p_b);
				return;
			case Variant::VECTOR3:
				r_ret = VA::get<Vector3>(p_a) + VA::get<Vector3>(p_b);
				return;
			case Variant::QUAT:
				r_ret = VA::get<Quat>(p_a) + VA::get<Quat>(p_b);
				return;
			case Variant::ARRAY: {
				const Array &a = VA::get<Array>(p_a);
				const Array &b = VA::get<Array>(p_b);
				// The joined array is created as shared when either operand is shared. It is a new
				// array in any case, and the operands are not changed.
				Array sum(a.is_shared() || b.is_shared());
				int na = a.size(), nb = b.size();
				// The final size is set once, so the two loops only assign. The elements of b
				// start at index na: joining sizes 2 and 3 fills indices 0 to 1 and 2 to 4.
				sum.resize(na + nb);
				for (int i = 0; i < na; i++)
					sum[i] = a[i];
				for (int i = 0; i < nb; i++)
					sum[na + i] = b[i];
				r_ret = sum;
				return;
			}
			case Variant::RAW_ARRAY:
				r_ret = _dvector_concat(VA::get<DVector<uint8_t>>(p_a), VA::get<DVector<uint8_t>>(p_b));
				return;
			case Variant::INT_ARRAY:
				r_ret = _dvector_concat(VA::get<DVector<int>>(p_a), VA::get<DVector<int>>(p_b));
				return;
			case Variant::REAL_ARRAY:
				r_ret = _dvector_concat(VA::get<DVector<float>>(p_a), VA::get<DVector<float>>(p_b));
				return;
			case Variant::STRING_ARRAY:
				r_ret = _dvector_concat(VA::get<DVector<String>>(p_a), VA::get<DVector<String>>(p_b));
				return;
			case Variant::VECTOR2_ARRAY:
				r_ret = _dvector_concat(VA::get<DVector<Vector2>>(p_a), VA::get<DVector<Vector2>>(p_b));
				return;
			case Variant::VECTOR3_ARRAY:
				r_ret = _dvector_concat(VA::get<DVector<Vector3>>(p_a), VA::get<DVector<Vector3>>(p_b));
				return;
			case Variant::COLOR_ARRAY:
				r_ret = _dvector_concat(VA::get<DVector<Color>>(p_a), VA::get<DVector<Color>>(p_b));
				return;
			default:
				r_valid = false;
				return;
		}
	}

	// - of vectors and quaternions.
	static void subtract(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
		// Arrays and texts can be added but have no subtraction, so they end at the invalid result
		// below, as do operands of different types.
		if (p_a.type == p_b.type) {
			switch (p_a.type) {
				case Variant::VECTOR2:
					r_ret = VA::get<Vector2>(p_a) - VA::get<Vector2>(p_b);
					return;
				case Variant::VECTOR3:
					r_ret = VA::get<Vector3>(p_a) - VA::get<Vector3>(p_b);
					return;
				case Variant::QUAT:
					r_ret = VA::get<Quat>(p_a) - VA::get<Quat>(p_b);
					return;
				default:
					break;
			}
		}
		r_valid = false;
	}

	// * of a vector by a number (either side) or by a vector.
	static bool multiply_vector(const Variant &p_a, const Variant &p_b, NumKind ka, NumKind kb, Variant &r_ret) {
		// Returns false without touching r_ret when the pair does not fit, which lets arithmetic
		// go on to multiply_transform. With a number on the left only a vector can be on the
		// right, so that case is settled here.
		if (ka != NUM_NONE) {
			real_t s = (real_t)_as_d(p_a);
			if (p_b.type == Variant::VECTOR2) {
				r_ret = VA::get<Vector2>(p_b) * s;
				return true;
			}
			if (p_b.type == Variant::VECTOR3) {
				r_ret = VA::get<Vector3>(p_b) * s;
				return true;
			}
			return false;
		}
		// The number may be a BOOL, INT or REAL; _as_d brings it to double and the cast to the
		// precision of the vector.
		if (p_a.type == Variant::VECTOR2) {
			if (kb != NUM_NONE) {
				r_ret = VA::get<Vector2>(p_a) * (real_t)_as_d(p_b);
				return true;
			}
			if (p_b.type == Variant::VECTOR2) {
				r_ret = VA::get<Vector2>(p_a) * VA::get<Vector2>(p_b);
				return true;
			}
		} else if (p_a.type == Variant::VECTOR3) {
			if (kb != NUM_NONE) {
				r_ret = VA::get<Vector3>(p_a) * (real_t)_as_d(p_b);
				return true;
			}
			if (p_b.type == Variant::VECTOR3) {
				r_ret = VA::get<Vector3>(p_a) * VA::get<Vector3>(p_b);
				return true;
			}
		}
		return false;
	}

	// * of a transform (2D, quaternion, basis, 3D) by a vector or by another
	// of its kind.
	static bool multiply_transform(const Variant &p_a, const Variant &p_b, Variant &r_ret) {
		// The left operand selects the kind of transform, and the order matters: a transform is
		// applied to the vector on its right. A vector on the left finds no case and gives false.
		switch (p_a.type) {
			case Variant::MATRIX32:
				if (p_b.type == Variant::MATRIX32) {
					r_ret = VA::get<Matrix32>(p_a) * VA::get<Matrix32>(p_b);
					return true;
				}
				if (p_b.type == Variant::VECTOR2) {
					r_ret = VA::get<Matrix32>(p_a).xform(VA::get<Vector2>(p_b));
					return true;
				}
				return false;
			case Variant::QUAT:
				if (p_b.type == Variant::VECTOR3) {
					r_ret = VA::get<Quat>(p_a).xform(VA::get<Vector3>(p_b));
					return true;
				}
				if (p_b.type == Variant::QUAT) {
					r_ret = VA::get<Quat>(p_a) * VA::get<Quat>(p_b);
					return true;
				}
				// Scaling a quaternion is limited to a REAL factor, which is why the payload can
				// be read directly without _as_d.
				if (p_b.type == Variant::REAL) {
					r_ret = VA::get<Quat>(p_a) * (real_t)p_b._data._real;
					return true;
				}
				return false;
			case Variant::MATRIX3:
				if (p_b.type == Variant::VECTOR3) {
					r_ret = VA::get<Matrix3>(p_a).xform(VA::get<Vector3>(p_b));
					return true;
				}
				if (p_b.type == Variant::MATRIX3) {
					r_ret = VA::get<Matrix3>(p_a) * VA::get<Matrix3>(p_b);
					return true;
				}
				return false;
			case Variant::TRANSFORM:
				if (p_b.type == Variant::VECTOR3) {
					r_ret = VA::get<Transform>(p_a).xform(VA::get<Vector3>(p_b));
					return true;
				}
				if (p_b.type == Variant::TRANSFORM) {
					r_ret = VA::get<Transform>(p_a) * VA::get<Transform>(p_b);
					return true;
				}
				return false;
			default:
				return false;
		}
	}

	// / of a vector by a number or a vector, and of a quaternion by a real.
	static void divide(const Variant &p_a, const Variant &p_b, NumKind kb, Variant &r_ret, bool &r_valid) {
		// The value being divided must be on the left. A number divided by a vector has no case
		// and ends as invalid.
		switch (p_a.type) {
			case Variant::VECTOR2:
				if (kb != NUM_NONE) {
					r_ret = VA::get<Vector2>(p_a) / (real_t)_as_d(p_b);
					return;
				}
				if (p_b.type == Variant::VECTOR2) {
					r_ret = VA::get<Vector2>(p_a) / VA::get<Vector2>(p_b);
					return;
				}
				// Leaves the switch for the common invalid result at the end, as every successful
				// branch returns on its own.
				break;
			case Variant::VECTOR3:
				if (kb != NUM_NONE) {
					r_ret = VA::get<Vector3>(p_a) / (real_t)_as_d(p_b);
					return;
				}
				if (p_b.type == Variant::VECTOR3) {
					r_ret = VA::get<Vector3>(p_a) / VA::get<Vector3>(p_b);
					return;
				}
				break;
			case Variant::QUAT:
				if (p_b.type == Variant::REAL) {
					r_ret = VA::get<Quat>(p_a) / (real_t)p_b._data._real;
					return;
				}
				break;
			default:
				break;
		}
		r_valid = false;
	}

	// +, -, * and /: numbers first, then the value types.
	static void arithmetic(Variant::Operator p_op, const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
		// ka and kb are worked out once and handed on, so the later stages can tell scaling by a
		// number from an operation between two values.
		NumKind ka = _num_kind(p_a), kb = _num_kind(p_b);
		if (ka != NUM_NONE && kb != NUM_NONE) {
			numbers(p_op, p_a, p_b, ka, kb, r_ret, r_valid);
			return;
		}
		switch (p_op) {
			case Variant::OP_ADD:
				add(p_a, p_b, r_ret, r_valid);
				return;
			case Variant::OP_SUBTRACT:
				subtract(p_a, p_b, r_ret, r_valid);
				return;
			case Variant::OP_MULTIPLY:
				// The vector products are tried first and the transforms second. When the left
				// operand is a number the second attempt is skipped, because no transform product
				// starts with a number.
				if (!multiply_vector(p_a, p_b, ka, kb, r_ret) && (ka != NUM_NONE || !multiply_transform(p_a, p_b, r_ret)))
					r_valid = false;
				return;
			// The caller passes just four operators to this stage, so what remains here is
			// OP_DIVIDE.
			default:
				divide(p_a, p_b, kb, r_ret, r_valid);
				return;
		}
	}

	// Unary - and + of numbers, vectors, planes and quaternions.
	static void sign(Variant::Operator p_op, const Variant &p_a, Variant &r_ret, bool &r_valid) {
		// A second operand plays no part in these operators. The typed results are built as
		// temporaries before r_ret is assigned.
		bool neg = p_op == Variant::OP_NEGATE;
		switch (p_a.type) {
			case Variant::BOOL:
				// Negating a BOOL gives an INT, -1 or 0, while unary + keeps it a BOOL.
				if (neg)
					OP::set_int(r_ret, p_a._data._bool ? -1 : 0);
				else
					r_ret = p_a;
				return;
			case Variant::INT:
				OP::set_int(r_ret, neg ? _wrap_neg(p_a._data._int) : p_a._data._int);
				return;
			case Variant::REAL:
				OP::set_real(r_ret, neg ? -p_a._data._real : p_a._data._real);
				return;
			case Variant::VECTOR2:
				r_ret = neg ? -VA::get<Vector2>(p_a) : VA::get<Vector2>(p_a);
				return;
			case Variant::VECTOR3:
				r_ret = neg ? -VA::get<Vector3>(p_a) : VA::get<Vector3>(p_a);
				return;
			case Variant::PLANE:
				r_ret = neg ? -VA::get<Plane>(p_a) : VA::get<Plane>(p_a);
				return;
			case Variant::QUAT:
				r_ret = neg ? -VA::get<Quat>(p_a) : VA::get<Quat>(p_a);
				return;
			default:
				r_valid = false;
				return;
		}
	}

	// % of integers, and the formatting of a String with a value or an array.
	static void module(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
		// Both sides must be INT: reals and bools have no % here. A zero divisor leaves its
		// message in r_ret with r_valid false, as division does.
		if (p_a.type == Variant::INT && p_b.type == Variant::INT) {
			if (p_b._data._int == 0) {
				r_valid = false;
				r_ret = "Division By Zero";
				return;
			}
			OP::set_int(r_ret, _safe_mod(p_a._data._int, p_b._data._int));
			return;
		}
		if (p_a.type == Variant::STRING) {
			Array args;
			// The elements of an array become the separate format arguments, while any other value
			// is wrapped as the single one. To format an array as one value it has to sit inside
			// another array.
			if (p_b.type == Variant::ARRAY) {
				args = VA::get<Array>(p_b);
			} else {
				args.push_back(p_b);
			}
			bool error = false;
			// r_ret receives what sprintf returned even when it reports an error, so on a failed
			// format r_valid is false but r_ret has still been replaced.
			String s = VA::get<String>(p_a).sprintf(args, &error);
			r_ret = s;
			r_valid = !error;
			return;
		}
		r_valid = false;
	}

	// <<, >>, &, | and ^ of integers (shift counts taken modulo 32).
	static void bitwise(Variant::Operator p_op, const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
		if (p_a.type != Variant::INT || p_b.type != Variant::INT) {
			r_valid = false;
			return;
		}
		// Masking with 31 keeps the shift count within 0 to 31, since shifting a 32-bit value by
		// more is undefined in C++. A shift by 33 acts as a shift by 1, so 1 << 33 gives 2.
		int32_t a = p_a._data._int, b = p_b._data._int;
		int32_t r;
		switch (p_op) {
			case Variant::OP_SHIFT_LEFT:
				// Shifted as unsigned so that bits pushed into or past the sign position are well
				// defined; the right shift below works on the signed value, and -8 >> 1 gives -4.
				r = (int32_t)((uint32_t)a << (b & 31));
				break;
			case Variant::OP_SHIFT_RIGHT:
				r = a >> (b & 31);
				break;
			case Variant::OP_BIT_AND:
				r = a & b;
				break;
			case Variant::OP_BIT_OR:
				r = a | b;
				break;
			default:
				r = a ^ b;
				break;
		}
		OP::set_int(r_ret, r);
	}

	// and, or, xor and not of values that have a truth value.
	static void logic(Variant::Operator p_op, const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
		// vb starts as true because not has no second operand: p_b is left unread and must not
		// make the result invalid.
		bool va, vb = true;
		bool a = p_a.booleanize(va);
		bool b = p_op == Variant::OP_NOT ? false : p_b.booleanize(vb);
		if (!va || !vb) {
			r_valid = false;
			return;
		}
		// Both truth values are already known here, so nothing is short-circuited at this level:
		// an operand without a truth value makes `and` and `or` invalid even if the other side
		// would decide.
		bool res = p_op == Variant::OP_AND ? (a && b) : p_op == Variant::OP_OR ? (a || b) : p_op == Variant::OP_XOR ? (a != b) : !a;
		OP::set_bool(r_ret, res);
	}
};

void Variant::evaluate(const Operator &p_op, const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
	// Set once at the start, so the stages only ever need to clear it. When the result is invalid,
	// r_ret keeps its old value except after a zero division or a failed format, which store text
	// there.
	r_valid = true;

	// The common integer and real cases first.
	if (p_a.type == INT && p_b.type == INT) {
		// The operands are copied to locals before r_ret is written. Only operators that cannot
		// fail are answered here; division and modulo go on to the stages that test for zero.
		int32_t a = p_a._data._int, b = p_b._data._int;
		switch (p_op) {
			case OP_ADD:
				OP::set_int(r_ret, _wrap_add(a, b));
				return;
			case OP_SUBTRACT:
				OP::set_int(r_ret, _wrap_sub(a, b));
				return;
			case OP_MULTIPLY:
				OP::set_int(r_ret, _wrap_mul(a, b));
				return;
			case OP_EQUAL:
				OP::set_bool(r_ret, a == b);
				return;
			case OP_NOT_EQUAL:
				OP::set_bool(r_ret, a != b);
				return;
			case OP_LESS:
				OP::set_bool(r_ret, a < b);
				return;
			case OP_LESS_EQUAL:
				OP::set_bool(r_ret, a <= b);
				return;
			case OP_GREATER:
				OP::set_bool(r_ret, a > b);
				return;
			case OP_GREATER_EQUAL:
				OP::set_bool(r_ret, a >= b);
				return;
			default:
				break;
		}
	} else if ((p_a.type == REAL || p_a.type == INT) && (p_b.type == REAL || p_b.type == INT)) {
		// At least one side is REAL here, as two INTs took the branch above. Operators not listed,
		// such as == and /, continue to the general switch, which converts to double in the same
		// way.
		double a = p_a.type == REAL ? p_a._data._real : (double)p_a._data._int;
		double b = p_b.type == REAL ? p_b._data._real : (double)p_b._data._int;
		switch (p_op) {
			case OP_ADD:
				OP::set_real(r_ret, a + b);
				return;
			case OP_SUBTRACT:
				OP::set_real(r_ret, a - b);
				return;
			case OP_MULTIPLY:
				OP::set_real(r_ret, a * b);
				return;
			case OP_LESS:
				OP::set_bool(r_ret, a < b);
				return;
			case OP_GREATER:
				OP::set_bool(r_ret, a > b);
				return;
			default:
				break;
		}
	}

	switch (p_op) {
		case OP_EQUAL:
		case OP_NOT_EQUAL:
		case OP_LESS:
		case OP_LESS_EQUAL:
		case OP_GREATER:
		case OP_GREATER_EQUAL:
			_VariantEval::compare(p_op, p_a, p_b, r_ret, r_valid);
			return;
		case OP_ADD:
		case OP_SUBTRACT:
		case OP_MULTIPLY:
		case OP_DIVIDE:
			_VariantEval::arithmetic(p_op, p_a, p_b, r_ret, r_valid);
			return;
		case OP_NEGATE:
		case OP_POSITIVE:
			_VariantEval::sign(p_op, p_a, r_ret, r_valid);
			return;
		case OP_MODULE:
			_VariantEval::module(p_a, p_b, r_ret, r_valid);
			return;
		case OP_STRING_CONCAT:
			// Unlike OP_ADD, this converts both sides to text whatever their types, so 1 .. 2
			// gives the text 12 and the operation does not clear r_valid.
			r_ret = p_a.operator String() + p_b.operator String();
			return;
		case OP_SHIFT_LEFT:
		case OP_SHIFT_RIGHT:
		case OP_BIT_AND:
		case OP_BIT_OR:
		case OP_BIT_XOR:
			_VariantEval::bitwise(p_op, p_a, p_b, r_ret, r_valid);
			return;
		case OP_BIT_NEGATE:
			if (p_a.type != INT) {
				r_valid = false;
				return;
			}
			OP::set_int(r_ret, ~p_a._data._int);
			return;
		case OP_AND:
		case OP_OR:
		case OP_XOR:
		case OP_NOT:
			_VariantEval::logic(p_op, p_a, p_b, r_ret, r_valid);
			return;
		case OP_IN: {
			bool valid = true;
			// The container is the right operand: `a in b` asks b. A value that is simply absent
			// is a valid false; r_valid is cleared when b cannot be searched for such a value.
			bool res = p_b.in(p_a, &valid);
			if (!valid) {
				r_valid = false;
				return;
			}
			OP::set_bool(r_ret, res);
			return;
		}
		// OP_MAX is the count of operators and not an operator. The flag is cleared before
		// ERR_FAIL, because that macro returns from the function.
		case OP_MAX:
			r_valid = false;
			ERR_FAIL();
		default:
			r_valid = false;
			return;
	}
}

// ------------------------------------------------------------ members

static bool _index_of(const Variant &p_key, int p_size, bool p_negative, int &r_index) {
	// Turns a script key into a checked index and leaves r_index unset on failure, so it may be
	// used only after a true result. A BOOL key is refused.
	if (p_key.get_type() != Variant::INT && p_key.get_type() != Variant::REAL)
		return false;
	int idx = p_key.operator int();
	// Negative keys count from the end when the caller allows it. With size 5, -1 becomes 4; -6
	// becomes -1 and is rejected by the range test that follows.
	if (p_negative && idx < 0)
		idx += p_size;
	if (idx < 0 || idx >= p_size)
		return false;
	r_index = idx;
	return true;
}

// The type test has to come first, because the payload may be read as a String only when the key
// is one.
static _FORCE_INLINE_ bool _key_is(const Variant &p_key, const char *p_name) {
	return p_key.get_type() == Variant::STRING && VA::get<String>(p_key) == p_name;
}

// Narrower than _num_kind, as BOOL is left out. Variant::set uses it so that a component such as
// the x of a vector cannot be assigned true or false.
static _FORCE_INLINE_ bool _is_number(const Variant &v) {
	return v.get_type() == Variant::INT || v.get_type() == Variant::REAL;
}

// The fields scripts read and write on each kind of input event.
enum IEField {
	// One enumerator stands for the same field on several event types, for example IEF_PRESSED for
	// keys, buttons, touches and actions. _ie_pairs then finds where the event at hand keeps it.
	IEF_TYPE,
	IEF_DEVICE,
	IEF_ID,
	IEF_SHIFT,
	IEF_ALT,
	IEF_CONTROL,
	IEF_META,
	IEF_PRESSED,
	IEF_SCANCODE,
	IEF_UNICODE,
	IEF_ECHO,
	IEF_BUTTON_MASK,
	IEF_X,
	IEF_Y,
	IEF_POS,
	IEF_GLOBAL_X,
	IEF_GLOBAL_Y,
	IEF_GLOBAL_POS,
	IEF_RELATIVE_X,
	IEF_RELATIVE_Y,
	IEF_RELATIVE_POS,
	IEF_SPEED_X,
	IEF_SPEED_Y,
	IEF_SPEED,
	IEF_BUTTON_INDEX,
	IEF_DOUBLECLICK,
	IEF_AXIS,
	IEF_VALUE,
	IEF_PRESSURE,
	IEF_INDEX,
	IEF_ACTION,
	// Returned when a name does not belong to the event, and also used in the closing row of each
	// table.
	IEF_NONE = -1
};

struct IEFieldInfo {
	// A null name marks the end of a table. The loops stop on it and do not know the length, so
	// each table needs that last row.
	const char *name;
	IEField field;
	// The type that get_property_list reports for the field; _ie_get returns the value in a
	// matching form.
	Variant::Type type;
};

// Fields found on an event of any type. They are searched and listed ahead of those of the
// particular type.
static const IEFieldInfo _ie_common[] = {
	{ "type", IEF_TYPE, Variant::INT },
	{ "device", IEF_DEVICE, Variant::INT },
	{ "ID", IEF_ID, Variant::INT },
	{ nullptr, IEF_NONE, Variant::NIL }
};

// A field listed in this or a following table must also be handled by _ie_get and _ie_set. If it
// is read through a pointer in IEPairs, _ie_pairs has to fill that pointer for the event type, or
// the access would go through null.
static const IEFieldInfo _ie_key[] = {
	{ "shift", IEF_SHIFT, Variant::BOOL },
	{ "alt", IEF_ALT, Variant::BOOL },
	{ "control", IEF_CONTROL, Variant::BOOL },
	{ "meta", IEF_META, Variant::BOOL },
	{ "pressed", IEF_PRESSED, Variant::BOOL },
	{ "scancode", IEF_SCANCODE, Variant::INT },
	{ "unicode", IEF_UNICODE, Variant::INT },
	{ "echo", IEF_ECHO, Variant::BOOL },
	{ nullptr, IEF_NONE, Variant::NIL }
};

static const IEFieldInfo _ie_mouse_motion[] = {
	{ "shift", IEF_SHIFT, Variant::BOOL },
	{ "alt", IEF_ALT, Variant::BOOL },
	{ "control", IEF_CONTROL, Variant::BOOL },
	{ "meta", IEF_META, Variant::BOOL },
	{ "button_mask", IEF_BUTTON_MASK, Variant::INT },
	{ "x", IEF_X, Variant::REAL },
	{ "y", IEF_Y, Variant::REAL },
	{ "pos", IEF_POS, Variant::VECTOR2 },
	{ "global_x", IEF_GLOBAL_X, Variant::REAL },
	{ "global_y", IEF_GLOBAL_Y, Variant::REAL },
	{ "global_pos", IEF_GLOBAL_POS, Variant::VECTOR2 },
	{ "relative_x", IEF_RELATIVE_X, Variant::REAL },
	{ "relative_y", IEF_RELATIVE_Y, Variant::REAL },
	{ "relative_pos", IEF_RELATIVE_POS, Variant::VECTOR2 },
	{ "speed_x", IEF_SPEED_X, Variant::REAL },
	{ "speed_y", IEF_SPEED_Y, Variant::REAL },
	{ "speed", IEF_SPEED, Variant::VECTOR2 },
	{ nullptr, IEF_NONE, Variant::NIL }
};

static const IEFieldInfo _ie_mouse_button[] = {
	{ "shift", IEF_SHIFT, Variant::BOOL },
	{ "alt", IEF_ALT, Variant::BOOL },
	{ "control", IEF_CONTROL, Variant::BOOL },
	{ "meta", IEF_META, Variant::BOOL },
	{ "button_mask", IEF_BUTTON_MASK, Variant::INT },
	{ "x", IEF_X, Variant::REAL },
	{ "y", IEF_Y, Variant::REAL },
	{ "pos", IEF_POS, Variant::VECTOR2 },
	{ "global_x", IEF_GLOBAL_X, Variant::REAL },
	{ "global_y", IEF_GLOBAL_Y, Variant::REAL },
	{ "global_pos", IEF_GLOBAL_POS, Variant::VECTOR2 },
	{ "button_index", IEF_BUTTON_INDEX, Variant::INT },
	{ "pressed", IEF_PRESSED, Variant::BOOL },
	{ "doubleclick", IEF_DOUBLECLICK, Variant::BOOL },
	{ nullptr, IEF_NONE, Variant::NIL }
};

static const IEFieldInfo _ie_joy_motion[] = {
	{ "axis", IEF_AXIS, Variant::INT },
	{ "value", IEF_VALUE, Variant::REAL },
	{ nullptr, IEF_NONE, Variant::NIL }
};

static const IEFieldInfo _ie_joy_button[] = {
	{ "button_index", IEF_BUTTON_INDEX, Variant::INT },
	{ "pressed", IEF_PRESSED, Variant::BOOL },
	{ "pressure", IEF_PRESSURE, Variant::REAL },
	{ nullptr, IEF_NONE, Variant::NIL }
};

static const IEFieldInfo _ie_screen_touch[] = {
	{ "index", IEF_INDEX, Variant::INT },
	{ "x", IEF_X, Variant::REAL },
	{ "y", IEF_Y, Variant::REAL },
	{ "pos", IEF_POS, Variant::VECTOR2 },
	{ "pressed", IEF_PRESSED, Variant::BOOL },
	{ nullptr, IEF_NONE, Variant::NIL }
};

static const IEFieldInfo _ie_screen_drag[] = {
	{ "index", IEF_INDEX, Variant::INT },
	{ "x", IEF_X, Variant::REAL },
	{ "y", IEF_Y, Variant::REAL },
	{ "pos", IEF_POS, Variant::VECTOR2 },
	{ "relative_x", IEF_RELATIVE_X, Variant::REAL },
	{ "relative_y", IEF_RELATIVE_Y, Variant::REAL },
	{ "relative_pos", IEF_RELATIVE_POS, Variant::VECTOR2 },
	{ "speed_x", IEF_SPEED_X, Variant::REAL },
	{ "speed_y", IEF_SPEED_Y, Variant::REAL },
	{ "speed", IEF_SPEED, Variant::VECTOR2 },
	{ nullptr, IEF_NONE, Variant::NIL }
};

static const IEFieldInfo _ie_action[] = {
	{ "action", IEF_ACTION, Variant::INT },
	{ "pressed", IEF_PRESSED, Variant::BOOL },
	{ nullptr, IEF_NONE, Variant::NIL }
};

// Null means the event type has no fields beyond the common ones; _ie_find and get_property_list
// both test for it.
static const IEFieldInfo *_ie_fields_of(int p_type) {
	switch (p_type) {
		case InputEvent::KEY:
			return _ie_key;
		case InputEvent::MOUSE_MOTION:
			return _ie_mouse_motion;
		case InputEvent::MOUSE_BUTTON:
			return _ie_mouse_button;
		case InputEvent::JOYSTICK_MOTION:
			return _ie_joy_motion;
		case InputEvent::JOYSTICK_BUTTON:
			return _ie_joy_button;
		case InputEvent::SCREEN_TOUCH:
			return _ie_screen_touch;
		case InputEvent::SCREEN_DRAG:
			return _ie_screen_drag;
		case InputEvent::ACTION:
			return _ie_action;
		default:
			return nullptr;
	}
}

// Looks a field up by name for the event's current type. A name that belongs to another type, such
// as \"axis\" on a key event, gives IEF_NONE, and that is what keeps _ie_get and _ie_set from
// using pointers the type does not fill.
static IEField _ie_find(const InputEvent &p_ie, const Variant &p_key) {
	if (p_key.get_type() != Variant::STRING)
		return IEF_NONE;
	const String &name = VA::get<String>(p_key);
	for (int i = 0; _ie_common[i].name; i++) {
		if (name == _ie_common[i].name)
			return _ie_common[i].field;
	}
	// The table follows the type stored in the event now, so after \"type\" is assigned another
	// set of names becomes available.
	const IEFieldInfo *f = _ie_fields_of(p_ie.type);
	if (!f)
		return IEF_NONE;
	for (int i = 0; f[i].name; i++) {
		if (name == f[i].name)
			return f[i].field;
	}
	return IEF_NONE;
}

// Pointers to the x/y pairs the event type carries (null when it has none).
struct IEPairs {
	int *pos_x = nullptr, *pos_y = nullptr;
	int *global_x = nullptr, *global_y = nullptr;
	int *rel_x = nullptr, *rel_y = nullptr;
	float *speed_x = nullptr, *speed_y = nullptr;
	// Not pairs, but kept here for the same reason: several event types have these fields, each in
	// its own member of the event.
	InputModifierState *mod = nullptr;
	bool *pressed = nullptr;
	int *button_index = nullptr;
	int *index = nullptr;
};

// Collects the addresses inside ie, so the result is valid only as long as ie lives and keeps its
// type. Reading and writing share this map and thus need no switch on the event type for each
// field.
static IEPairs _ie_pairs(InputEvent &ie) {
	IEPairs p;
	switch (ie.type) {
		case InputEvent::KEY:
			p.mod = &ie.key.mod;
			p.pressed = &ie.key.pressed;
			break;
		case InputEvent::MOUSE_MOTION:
			p.mod = &ie.mouse_motion.mod;
			p.pos_x = &ie.mouse_motion.x;
			p.pos_y = &ie.mouse_motion.y;
			p.global_x = &ie.mouse_motion.global_x;
			p.global_y = &ie.mouse_motion.global_y;
			p.rel_x = &ie.mouse_motion.relative_x;
			p.rel_y = &ie.mouse_motion.relative_y;
			p.speed_x = &ie.mouse_motion.speed_x;
			p.speed_y = &ie.mouse_motion.speed_y;
			break;
		case InputEvent::MOUSE_BUTTON:
			p.mod = &ie.mouse_button.mod;
			p.pos_x = &ie.mouse_button.x;
			p.pos_y = &ie.mouse_button.y;
			p.global_x = &ie.mouse_button.global_x;
			p.global_y = &ie.mouse_button.global_y;
			p.pressed = &ie.mouse_button.pressed;
			p.button_index = &ie.mouse_button.button_index;
			break;
		case InputEvent::JOYSTICK_BUTTON:
			p.pressed = &ie.joystick_button.pressed;
			p.button_index = &ie.joystick_button.button_index;
			break;
		case InputEvent::SCREEN_TOUCH:
			p.pos_x = &ie.screen_touch.x;
			p.pos_y = &ie.screen_touch.y;
			p.pressed = &ie.screen_touch.pressed;
			p.index = &ie.screen_touch.index;
			break;
		case InputEvent::SCREEN_DRAG:
			p.pos_x = &ie.screen_drag.x;
			p.pos_y = &ie.screen_drag.y;
			p.rel_x = &ie.screen_drag.relative_x;
			p.rel_y = &ie.screen_drag.relative_y;
			p.speed_x = &ie.screen_drag.speed_x;
			p.speed_y = &ie.screen_drag.speed_y;
			p.index = &ie.screen_drag.index;
			break;
		case InputEvent::ACTION:
			p.pressed = &ie.action.pressed;
			break;
		default:
			break;
	}
	return p;
}

// f must come from _ie_find for this same event. The pointers are followed without a null test,
// relying on the tables listing just the fields that _ie_pairs fills.
static Variant _ie_get(const InputEvent &p_ie, IEField f) {
	// _ie_pairs hands out writable pointers and so takes a non-const event; this function only
	// reads through them.
	InputEvent &ie = const_cast<InputEvent &>(p_ie);
	IEPairs p = _ie_pairs(ie);
	switch (f) {
		case IEF_TYPE:
			return ie.type;
		case IEF_DEVICE:
			return ie.device;
		case IEF_ID:
			return ie.ID;
		case IEF_SHIFT:
			return p.mod->shift;
		case IEF_ALT:
			return p.mod->alt;
		case IEF_CONTROL:
			return p.mod->control;
		case IEF_META:
			return p.mod->meta;
		case IEF_PRESSED:
			return *p.pressed;
		case IEF_SCANCODE:
			return ie.key.scancode;
		case IEF_UNICODE:
			return ie.key.unicode;
		case IEF_ECHO:
			return ie.key.echo;
		case IEF_BUTTON_MASK:
			// Two event types have a button mask. _ie_find lets the field through for these two
			// alone, so whatever is not mouse motion is a mouse button event.
			return ie.type == InputEvent::MOUSE_MOTION ? ie.mouse_motion.button_mask : ie.mouse_button.button_mask;
		case IEF_X:
			// Coordinates are stored as ints but returned as REAL, the type the tables announce
			// for them.
			return (double)*p.pos_x;
		case IEF_Y:
			return (double)*p.pos_y;
		case IEF_POS:
			return Vector2(*p.pos_x, *p.pos_y);
		case IEF_GLOBAL_X:
			return (double)*p.global_x;
		case IEF_GLOBAL_Y:
			return (double)*p.global_y;
		case IEF_GLOBAL_POS:
			return Vector2(*p.global_x, *p.global_y);
		case IEF_RELATIVE_X:
			return (double)*p.rel_x;
		case IEF_RELATIVE_Y:
			return (double)*p.rel_y;
		case IEF_RELATIVE_POS:
			return Vector2(*p.rel_x, *p.rel_y);
		case IEF_SPEED_X:
			return *p.speed_x;
		case IEF_SPEED_Y:
			return *p.speed_y;
		case IEF_SPEED:
			return Vector2(*p.speed_x, *p.speed_y);
		case IEF_BUTTON_INDEX:
			return *p.button_index;
		case IEF_DOUBLECLICK:
			return ie.mouse_button.doubleclick;
		case IEF_AXIS:
			return ie.joystick_motion.axis;
		case IEF_VALUE:
			return ie.joystick_motion.value;
		case IEF_PRESSURE:
			return ie.joystick_button.pressure;
		case IEF_INDEX:
			return *p.index;
		case IEF_ACTION:
			return ie.action.action;
		default:
			return Variant();
	}
}

// Needs a field that _ie_find returned for this event, as _ie_get does. It gives false and leaves
// the event unchanged when the value's type does not suit the field.
static bool _ie_set(InputEvent &ie, IEField f, const Variant &v) {
	IEPairs p = _ie_pairs(ie);
	bool is_vec = v.get_type() == Variant::VECTOR2;
	// Uses _num_kind, so BOOL counts as a number here; the flags such as pressed could not be
	// assigned true otherwise.
	bool is_num = _num_kind(v) != NUM_NONE;
	Vector2 vec = is_vec ? VA::get<Vector2>(v) : Vector2();
	switch (f) {
		case IEF_TYPE: {
			if (!is_num)
				return false;
			int t = v;
			// The range test keeps the stored type a valid one, as it later selects both the field
			// table and the member to access. Only the tag changes; the other contents of the
			// event are not reset.
			if (t < 0 || t >= InputEvent::TYPE_MAX)
				return false;
			ie.type = t;
			return true;
		}
		case IEF_POS:
		case IEF_GLOBAL_POS:
		case IEF_RELATIVE_POS:
		case IEF_SPEED: {
			// The paired fields take a Vector2 and nothing else. Positions and relative motion are
			// cut to whole numbers, so (3.7, 2.2) is stored as 3 and 2, while the speeds stay
			// floats.
			if (!is_vec)
				return false;
			if (f == IEF_POS) {
				*p.pos_x = (int)vec.x;
				*p.pos_y = (int)vec.y;
			} else if (f == IEF_GLOBAL_POS) {
				*p.global_x = (int)vec.x;
				*p.global_y = (int)vec.y;
			} else if (f == IEF_RELATIVE_POS) {
				*p.rel_x = (int)vec.x;
				*p.rel_y = (int)vec.y;
			} else {
				*p.speed_x = vec.x;
				*p.speed_y = vec.y;
			}
			return true;
		}
		default:
			break;
	}
	// Everything left is a single number or flag, so one test covers all the cases below and the
	// assignments can rely on Variant's numeric conversions.
	if (!is_num)
		return false;
	switch (f) {
		case IEF_DEVICE:
			ie.device = v;
			break;
		case IEF_ID:
			ie.ID = v;
			break;
		case IEF_SHIFT:
			p.mod->shift = v;
			break;
		case IEF_ALT:
			p.mod->alt = v;
			break;
		case IEF_CONTROL:
			p.mod->control = v;
			break;
		case IEF_META:
			p.mod->meta = v;
			break;
		case IEF_PRESSED:
			*p.pressed = v;
			break;
		case IEF_SCANCODE:
			ie.key.scancode = v;
			break;
		case IEF_UNICODE:
			ie.key.unicode = v;
			break;
		case IEF_ECHO:
			ie.key.echo = v;
			break;
		case IEF_BUTTON_MASK:
			if (ie.type == InputEvent::MOUSE_MOTION)
				ie.mouse_motion.button_mask = v;
			else
				ie.mouse_button.button_mask = v;
			break;
		case IEF_X:
			*p.pos_x = v;
			break;
		case IEF_Y:
			*p.pos_y = v;
			break;
		case IEF_GLOBAL_X:
			*p.global_x = v;
			break;
		case IEF_GLOBAL_Y:
			*p.global_y = v;
			break;
		case IEF_RELATIVE_X:
			*p.rel_x = v;
			break;
		case IEF_RELATIVE_Y:
			*p.rel_y = v;
			break;
		case IEF_SPEED_X:
			*p.speed_x = v;
			break;
		case IEF_SPEED_Y:
			*p.speed_y = v;
			break;
		case IEF_BUTTON_INDEX:
			*p.button_index = v;
			break;
		case IEF_DOUBLECLICK:
			ie.mouse_button.doubleclick = v;
			break;
		case IEF_AXIS:
			ie.joystick_motion.axis = v;
			break;
		case IEF_VALUE:
			ie.joystick_motion.value = v;
			break;
		case IEF_PRESSURE:
			ie.joystick_button.pressure = v;
			break;
		case IEF_INDEX:
			*p.index = v;
			break;
		case IEF_ACTION:
			ie.action.action = v;
			break;
		default:
			return false;
	}
	return true;
}

// Reads an element of any packed array, with negative indices counting from the end. r_ret is
// written on success only.
template <class T>
static bool _dvector_get(const DVector<T> &p_arr, const Variant &p_key, Variant &r_ret) {
	int idx;
	if (!_index_of(p_key, p_arr.size(), true, idx))
		return false;
	r_ret = p_arr.get(idx);
	return true;
}

// p_elem_type is the Variant type that corresponds to T. The value is refused unless it converts
// to that type, since a forced conversion would quietly store a zero value.
template <class T>
static bool _dvector_set(DVector<T> &p_arr, const Variant &p_key, const Variant &p_value, Variant::Type p_elem_type) {
	int idx;
	if (!_index_of(p_key, p_arr.size(), true, idx))
		return false;
	if (!Variant::can_convert(p_value.get_type(), p_elem_type))
		return false;
	p_arr.set(idx, (T)p_value);
	return true;
}

// Finds the payload by the type tag, then the member by index or by name. valid begins as false,
// so a type without a case, a missing name or an index out of range all end in the same failure.
Variant Variant::get(const Variant &p_key, bool *r_valid) const {
	bool valid = false;
	Variant ret;
	int idx;
	switch (type) {
		case STRING: {
			const String &s = VA::get<String>(*this);
			if (_index_of(p_key, s.length(), true, idx)) {
				// An element of a String is a String of one character, not a character code.
				ret = String::chr(s[idx]);
				valid = true;
			}
		} break;
		case VECTOR2: {
			const Vector2 &v = VA::get<Vector2>(*this);
			// Negative indices are not allowed for the vector and matrix types, unlike for
			// strings, arrays and colors. The names width and height are further names for x and
			// y.
			if (_index_of(p_key, 2, false, idx)) {
				ret = idx == 0 ? v.x : v.y;
				valid = true;
			} else if (_key_is(p_key, "x") || _key_is(p_key, "width")) {
				ret = v.x;
				valid = true;
			} else if (_key_is(p_key, "y") || _key_is(p_key, "height")) {
				ret = v.y;
				valid = true;
			}
		} break;
		case RECT2: {
			const Rect2 &r = VA::get<Rect2>(*this);
			// In this and the following cases valid is set first and cleared by the last else, so
			// each recognised name needs no more than its assignment.
			valid = true;
			if (_key_is(p_key, "pos"))
				ret = r.pos;
			else if (_key_is(p_key, "size"))
				ret = r.size;
			else if (_key_is(p_key, "end"))
				ret = r.pos + r.size;
			else
				valid = false;
		} break;
		case VECTOR3: {
			const Vector3 &v = VA::get<Vector3>(*this);
			valid = true;
			if (_index_of(p_key, 3, false, idx))
				ret = v[idx];
			else if (_key_is(p_key, "x"))
				ret = v.x;
			else if (_key_is(p_key, "y"))
				ret = v.y;
			else if (_key_is(p_key, "z"))
				ret = v.z;
			else
				valid = false;
		} break;
		case MATRIX32: {
			const Matrix32 &m = VA::get<Matrix32>(*this);
			valid = true;
			// Index 0, 1 and 2 reach the same elements as the names x, y and o.
			if (_index_of(p_key, 3, false, idx))
				ret = m.elements[idx];
			else if (_key_is(p_key, "x"))
				ret = m.elements[0];
			else if (_key_is(p_key, "y"))
				ret = m.elements[1];
			else if (_key_is(p_key, "o"))
				ret = m.elements[2];
			else
				valid = false;
		} break;
		case PLANE: {
			const Plane &p = VA::get<Plane>(*this);
			valid = true;
			if (_key_is(p_key, "x"))
				ret = p.normal.x;
			else if (_key_is(p_key, "y"))
				ret = p.normal.y;
			else if (_key_is(p_key, "z"))
				ret = p.normal.z;
			else if (_key_is(p_key, "normal"))
				ret = p.normal;
			else if (_key_is(p_key, "d"))
				ret = p.d;
			else
				valid = false;
		} break;
		case QUAT: {
			const Quat &q = VA::get<Quat>(*this);
			valid = true;
			if (_key_is(p_key, "x"))
				ret = q.x;
			else if (_key_is(p_key, "y"))
				ret = q.y;
			else if (_key_is(p_key, "z"))
				ret = q.z;
			else if (_key_is(p_key, "w"))
				ret = q.w;
			else
				valid = false;
		} break;
		case AABB: {
			const ::AABB &a = VA::get<::AABB>(*this);
			valid = true;
			if (_key_is(p_key, "pos"))
				ret = a.pos;
			else if (_key_is(p_key, "size"))
				ret = a.size;
			else if (_key_is(p_key, "end"))
				ret = a.pos + a.size;
			else
				valid = false;
		} break;
		case MATRIX3: {
			const Matrix3 &m = VA::get<Matrix3>(*this);
			valid = true;
			if (_index_of(p_key, 3, false, idx))
				ret = m.get_axis(idx);
			else if (_key_is(p_key, "x"))
				ret = m.get_axis(0);
			else if (_key_is(p_key, "y"))
				ret = m.get_axis(1);
			else if (_key_is(p_key, "z"))
				ret = m.get_axis(2);
			else
				valid = false;
		} break;
		case TRANSFORM: {
			const Transform &t = VA::get<Transform>(*this);
			valid = true;
			// Indices 0 to 2 are the axes of the basis and 3 is the origin, so an index gives a
			// Vector3 each time. The basis as a whole is reached by name.
			if (_index_of(p_key, 4, false, idx))
				ret = idx == 3 ? t.origin : t.basis.get_axis(idx);
			else if (_key_is(p_key, "basis"))
				ret = t.basis;
			else if (_key_is(p_key, "origin"))
				ret = t.origin;
			else
				valid = false;
		} break;
		case COLOR: {
			const Color &c = VA::get<Color>(*this);
			valid = true;
			// Components can be read as floats, as values derived for h, s and v, or as 8-bit
			// numbers. The last are cut and not rounded: 0.5 * 255 is 127.5 and gives 127.
			if (_index_of(p_key, 4, true, idx))
				ret = c[idx];
			else if (_key_is(p_key, "r"))
				ret = c.r;
			else if (_key_is(p_key, "g"))
				ret = c.g;
			else if (_key_is(p_key, "b"))
				ret = c.b;
			else if (_key_is(p_key, "a"))
				ret = c.a;
			else if (_key_is(p_key, "h"))
				ret = c.get_h();
			else if (_key_is(p_key, "s"))
				ret = c.get_s();
			else if (_key_is(p_key, "v"))
				ret = c.get_v();
			else if (_key_is(p_key, "r8"))
				ret = (int)(c.r * 255.0f);
			else if (_key_is(p_key, "g8"))
				ret = (int)(c.g * 255.0f);
			else if (_key_is(p_key, "b8"))
				ret = (int)(c.b * 255.0f);
			else if (_key_is(p_key, "a8"))
				ret = (int)(c.a * 255.0f);
			else
				valid = false;
		} break;
		case OBJECT: {
			Object *o = _get_obj_ptr();
			// A freed or empty object leaves valid false, so the read fails cleanly instead of
			// following a dead pointer.
			if (!o)
				break;
			// A text key is a property name and goes to Object::get; any other kind of key goes to
			// getvar. Both report success through valid.
			if (p_key.get_type() == STRING)
				ret = o->get(StringName(VA::get<String>(p_key)), &valid);
			else
				ret = o->getvar(p_key, &valid);
		} break;
		case INPUT_EVENT: {
			const InputEvent &ie = VA::get<InputEvent>(*this);
			IEField f = _ie_find(ie, p_key);
			if (f != IEF_NONE) {
				ret = _ie_get(ie, f);
				valid = true;
			}
		} break;
		case DICTIONARY: {
			// getptr tells a missing key from a key whose value is NIL. The first is a failed
			// read, the second a valid one that returns NIL.
			const Variant *v = VA::get<Dictionary>(*this).getptr(p_key);
			if (v) {
				ret = *v;
				valid = true;
			}
		} break;
		case ARRAY: {
			const Array &a = VA::get<Array>(*this);
			if (_index_of(p_key, a.size(), true, idx)) {
				ret = a[idx];
				valid = true;
			}
		} break;
		case RAW_ARRAY:
			valid = _dvector_get(VA::get<DVector<uint8_t>>(*this), p_key, ret);
			break;
		case INT_ARRAY:
			valid = _dvector_get(VA::get<DVector<int>>(*this), p_key, ret);
			break;
		case REAL_ARRAY:
			valid = _dvector_get(VA::get<DVector<float>>(*this), p_key, ret);
			break;
		case STRING_ARRAY:
			valid = _dvector_get(VA::get<DVector<String>>(*this), p_key, ret);
			break;
		case VECTOR2_ARRAY:
			valid = _dvector_get(VA::get<DVector<Vector2>>(*this), p_key, ret);
			break;
		case VECTOR3_ARRAY:
			valid = _dvector_get(VA::get<DVector<Vector3>>(*this), p_key, ret);
			break;
		case COLOR_ARRAY:
			valid = _dvector_get(VA::get<DVector<Color>>(*this), p_key, ret);
			break;
		default:
			break;
	}
	// r_valid may be null. On failure the result is NIL whatever ret was given, so nothing
	// half-read reaches the caller.
	if (r_valid)
		*r_valid = valid;
	return valid ? ret : Variant();
}

// Mirrors get, with a further demand on the type of the value. When a key or value does not fit,
// valid stays or becomes false and the held value is left unchanged, except that an OBJECT decides
// this for itself.
void Variant::set(const Variant &p_key, const Variant &p_value, bool *r_valid) {
	bool valid = false;
	int idx;
	// INT and REAL only; the component cases below depend on it before converting p_value.
	bool num = _is_number(p_value);
	switch (type) {
		case STRING: {
			String &s = VA::get<String>(*this);
			if (!_index_of(p_key, s.length(), true, idx))
				break;
			// A number replaces the character by its code. A String takes the place of the one
			// character whatever its length: index 1 of \"abc\" set to \"XY\" gives \"aXYc\".
			if (num) {
				s.set(idx, (CharType)(int)p_value);
				valid = true;
			} else if (p_value.type == STRING) {
				s = s.substr(0, idx) + VA::get<String>(p_value) + s.substr(idx + 1, s.length() - idx - 1);
				valid = true;
			}
		} break;
		case VECTOR2: {
			Vector2 &v = VA::get<Vector2>(*this);
			if (!num)
				break;
			valid = true;
			if (_index_of(p_key, 2, false, idx))
				(idx == 0 ? v.x : v.y) = p_value;
			else if (_key_is(p_key, "x") || _key_is(p_key, "width"))
				v.x = p_value;
			else if (_key_is(p_key, "y") || _key_is(p_key, "height"))
				v.y = p_value;
			else
				valid = false;
		} break;
		case RECT2: {
			Rect2 &r = VA::get<Rect2>(*this);
			if (p_value.type != VECTOR2)
				break;
			// Here `end` is not stored but turned into a size, with pos staying put: pos (10, 10)
			// and end (30, 15) give size (20, 5). Assigning pos moves the rectangle and so its end
			// too.
			Vector2 v = VA::get<Vector2>(p_value);
			valid = true;
			if (_key_is(p_key, "pos"))
				r.pos = v;
			else if (_key_is(p_key, "size"))
				r.size = v;
			else if (_key_is(p_key, "end"))
				r.size = v - r.pos;
			else
				valid = false;
		} break;
		case VECTOR3: {
			Vector3 &v = VA::get<Vector3>(*this);
			if (!num)
				break;
			valid = true;
			if (_index_of(p_key, 3, false, idx))
				v[idx] = p_value;
			else if (_key_is(p_key, "x"))
				v.x = p_value;
			else if (_key_is(p_key, "y"))
				v.y = p_value;
			else if (_key_is(p_key, "z"))
				v.z = p_value;
			else
				valid = false;
		} break;
		case MATRIX32: {
			Matrix32 &m = VA::get<Matrix32>(*this);
			if (p_value.type != VECTOR2)
				break;
			// Each settable element of this type is a Vector2, so one test of the value before the
			// names is enough.
			Vector2 v = VA::get<Vector2>(p_value);
			valid = true;
			if (_index_of(p_key, 3, false, idx))
				m.elements[idx] = v;
			else if (_key_is(p_key, "x"))
				m.elements[0] = v;
			else if (_key_is(p_key, "y"))
				m.elements[1] = v;
			else if (_key_is(p_key, "o"))
				m.elements[2] = v;
			else
				valid = false;
		} break;
		case PLANE: {
			Plane &p = VA::get<Plane>(*this);
			valid = true;
			// The whole normal needs a Vector3 and the single components a number, so the normal
			// is tried before non-numbers are turned away. Assigned values are stored as given,
			// without normalizing.
			if (_key_is(p_key, "normal") && p_value.type == VECTOR3)
				p.normal = VA::get<Vector3>(p_value);
			else if (!num)
				valid = false;
			else if (_key_is(p_key, "x"))
				p.normal.x = p_value;
			else if (_key_is(p_key, "y"))
				p.normal.y = p_value;
			else if (_key_is(p_key, "z"))
				p.normal.z = p_value;
			else if (_key_is(p_key, "d"))
				p.d = p_value;
			else
				valid = false;
		} break;
		case QUAT: {
			Quat &q = VA::get<Quat>(*this);
			if (!num)
				break;
			valid = true;
			if (_key_is(p_key, "x"))
				q.x = p_value;
			else if (_key_is(p_key, "y"))
				q.y = p_value;
			else if (_key_is(p_key, "z"))
				q.z = p_value;
			else if (_key_is(p_key, "w"))
				q.w = p_value;
			else
				valid = false;
		} break;
		case AABB: {
			::AABB &a = VA::get<::AABB>(*this);
			if (p_value.type != VECTOR3)
				break;
			// The same rule as for RECT2 applies in three dimensions: pos is kept and the size
			// becomes the new end minus pos.
			Vector3 v = VA::get<Vector3>(p_value);
			valid = true;
			if (_key_is(p_key, "pos"))
				a.pos = v;
			else if (_key_is(p_key, "size"))
				a.size = v;
			else if (_key_is(p_key, "end"))
				a.size = v - a.pos;
			else
				valid = false;
		} break;
		case MATRIX3: {
			Matrix3 &m = VA::get<Matrix3>(*this);
			if (p_value.type != VECTOR3)
				break;
			Vector3 v = VA::get<Vector3>(p_value);
			valid = true;
			if (_index_of(p_key, 3, false, idx))
				m.set_axis(idx, v);
			else if (_key_is(p_key, "x"))
				m.set_axis(0, v);
			else if (_key_is(p_key, "y"))
				m.set_axis(1, v);
			else if (_key_is(p_key, "z"))
				m.set_axis(2, v);
			else
				valid = false;
		} break;
		case TRANSFORM: {
			Transform &t = VA::get<Transform>(*this);
			valid = true;
			// Which value type is right depends on the key here, so key and value are tested
			// together: axes and origin want a Vector3, basis a Matrix3.
			if (_index_of(p_key, 4, false, idx) && p_value.type == VECTOR3) {
				if (idx == 3)
					t.origin = VA::get<Vector3>(p_value);
				else
					t.basis.set_axis(idx, VA::get<Vector3>(p_value));
			} else if (_key_is(p_key, "basis") && p_value.type == MATRIX3)
				t.basis = VA::get<Matrix3>(p_value);
			else if (_key_is(p_key, "origin") && p_value.type == VECTOR3)
				t.origin = VA::get<Vector3>(p_value);
			else
				valid = false;
		} break;
		case COLOR: {
			Color &c = VA::get<Color>(*this);
			if (!num)
				break;
			// The number is used as it is for the float components and divided by 255 for the
			// 8-bit names, so r8 = 51 stores 0.2 in r. Nothing is clamped here.
			float f = p_value;
			valid = true;
			if (_index_of(p_key, 4, true, idx))
				c[idx] = f;
			else if (_key_is(p_key, "r"))
				c.r = f;
			else if (_key_is(p_key, "g"))
				c.g = f;
			else if (_key_is(p_key, "b"))
				c.b = f;
			else if (_key_is(p_key, "a"))
				c.a = f;
			else if (_key_is(p_key, "h"))
				c.set_hsv(f, c.get_s(), c.get_v(), 1.0);
			else if (_key_is(p_key, "s"))
				c.set_hsv(c.get_h(), f, c.get_v(), 1.0);
			else if (_key_is(p_key, "v"))
				c.set_hsv(c.get_h(), c.get_s(), f, 1.0);
			else if (_key_is(p_key, "r8"))
				c.r = f / 255.0f;
			else if (_key_is(p_key, "g8"))
				c.g = f / 255.0f;
			else if (_key_is(p_key, "b8"))
				c.b = f / 255.0f;
			else if (_key_is(p_key, "a8"))
				c.a = f / 255.0f;
			else
				valid = false;
		} break;
		case OBJECT: {
			Object *o = _get_obj_ptr();
			if (!o)
				break;
			// Splits keys between set and setvar as the read side does. The object decides through
			// valid whether the assignment was accepted.
			if (p_key.type == STRING)
				o->set(StringName(VA::get<String>(p_key)), p_value, &valid);
			else
				o->setvar(p_key, p_value, &valid);
		} break;
		case INPUT_EVENT: {
			InputEvent &ie = VA::get<InputEvent>(*this);
			IEField f = _ie_find(ie, p_key);
			if (f != IEF_NONE)
				valid = _ie_set(ie, f, p_value);
		} break;
		case DICTIONARY:
			// No lookup comes first, because assigning through operator[] also serves a key that
			// is not there yet. This is the one container case that accepts any key.
			VA::get<Dictionary>(*this)[p_key] = p_value;
			valid = true;
			break;
		case ARRAY: {
			Array &a = VA::get<Array>(*this);
			// Assignment does not grow an array: an index equal to the size, or beyond it, fails.
			if (_index_of(p_key, a.size(), true, idx)) {
				a.set(idx, p_value);
				valid = true;
			}
		} break;
		case RAW_ARRAY:
			// The last argument has to name the Variant type that matches the element type, INT
			// for bytes as well, because the convertibility test uses it.
			valid = _dvector_set(VA::get<DVector<uint8_t>>(*this), p_key, p_value, INT);
			break;
		case INT_ARRAY:
			valid = _dvector_set(VA::get<DVector<int>>(*this), p_key, p_value, INT);
			break;
		case REAL_ARRAY:
			valid = _dvector_set(VA::get<DVector<float>>(*this), p_key, p_value, REAL);
			break;
		case STRING_ARRAY:
			valid = _dvector_set(VA::get<DVector<String>>(*this), p_key, p_value, STRING);
			break;
		case VECTOR2_ARRAY:
			valid = _dvector_set(VA::get<DVector<Vector2>>(*this), p_key, p_value, VECTOR2);
			break;
		case VECTOR3_ARRAY:
			valid = _dvector_set(VA::get<DVector<Vector3>>(*this), p_key, p_value, VECTOR3);
			break;
		case COLOR_ARRAY:
			valid = _dvector_set(VA::get<DVector<Color>>(*this), p_key, p_value, COLOR);
			break;
		default:
			break;
	}
	if (r_valid)
		*r_valid = valid;
}

// An OBJECT takes the StringName straight to Object::get, which saves turning it into a String and
// back. For other types the name becomes a String key, the only kind of name key that get
// recognises.
Variant Variant::get_named(const StringName &p_index, bool *r_valid) const {
	if (type == OBJECT) {
		Object *o = _get_obj_ptr();
		// The flag must be cleared by hand on this path, as no object is there to report through
		// r_valid.
		if (!o) {
			if (r_valid)
				*r_valid = false;
			return Variant();
		}
		return o->get(p_index, r_valid);
	}
	return get(Variant(p_index.operator String()), r_valid);
}

// The writing counterpart of get_named, with the same two paths and the same answer for an object
// that is gone.
void Variant::set_named(const StringName &p_index, const Variant &p_value, bool *r_valid) {
	if (type == OBJECT) {
		Object *o = _get_obj_ptr();
		if (!o) {
			if (r_valid)
				*r_valid = false;
			return;
		}
		o->set(p_index, p_value, r_valid);
		return;
	}
	set(Variant(p_index.operator String()), p_value, r_valid);
}

// A linear search. Each element is compared as a Variant, so the value sought may have any type
// and does not have to be converted to T first.
template <class T>
static bool _dvector_has(const DVector<T> &p_arr, const Variant &p_value) {
	int n = p_arr.size();
	for (int i = 0; i < n; i++) {
		if (Variant(p_arr.get(i)) == p_value)
			return true;
	}
	return false;
}

// What counts as contained depends on the type: a substring for STRING, a readable property for
// OBJECT, a key for DICTIONARY and an element for the arrays.
bool Variant::in(const Variant &p_index, bool *r_valid) const {
	// Starts as valid; only the break paths reach the end and clear it. An absent value is thus a
	// valid false, while searching a number, or a String for something other than a String, is
	// invalid.
	if (r_valid)
		*r_valid = true;
	switch (type) {
		case STRING:
			if (p_index.type == STRING)
				return VA::get<String>(*this).find(VA::get<String>(p_index)) != -1;
			break;
		case OBJECT: {
			Object *o = _get_obj_ptr();
			if (!o)
				break;
			// An object is asked by actually reading the property, so a getter behind it may run.
			// The read's success is the answer itself and does not touch r_valid.
			bool valid = false;
			if (p_index.type == STRING)
				o->get(StringName(VA::get<String>(p_index)), &valid);
			else
				o->getvar(p_index, &valid);
			return valid;
		}
		case DICTIONARY:
			// Looks at the keys and not at the values; the array case below searches the values.
			return VA::get<Dictionary>(*this).has(p_index);
		case ARRAY:
			return VA::get<Array>(*this).find(p_index) != -1;
		case RAW_ARRAY:
			return _dvector_has(VA::get<DVector<uint8_t>>(*this), p_index);
		case INT_ARRAY:
			return _dvector_has(VA::get<DVector<int>>(*this), p_index);
		case REAL_ARRAY:
			return _dvector_has(VA::get<DVector<float>>(*this), p_index);
		case STRING_ARRAY:
			return _dvector_has(VA::get<DVector<String>>(*this), p_index);
		case VECTOR2_ARRAY:
			return _dvector_has(VA::get<DVector<Vector2>>(*this), p_index);
		case VECTOR3_ARRAY:
			return _dvector_has(VA::get<DVector<Vector3>>(*this), p_index);
		case COLOR_ARRAY:
			return _dvector_has(VA::get<DVector<Color>>(*this), p_index);
		default:
			break;
	}
	if (r_valid)
		*r_valid = false;
	return false;
}

// Lists the members that get and set accept by name, with their types. Types without named members
// add nothing, and entries are appended, so the caller's list is not cleared.
void Variant::get_property_list(List<PropertyInfo> *p_list) const {
	// A row of the tables below. A null name ends each table, because the closing loop does not
	// know its length.
	struct Named {
		Type type;
		const char *name;
	};
	// The names must agree with those tested in get and set; these tables are separate from that
	// code, so a new member has to be added in all three places. Both pairs of names for the two
	// components are listed.
	static const Named vector2[] = { { REAL, "x" }, { REAL, "y" }, { REAL, "width" }, { REAL, "height" }, { NIL, nullptr } };
	static const Named rect2[] = { { VECTOR2, "pos" }, { VECTOR2, "size" }, { VECTOR2, "end" }, { NIL, nullptr } };
	static const Named vector3[] = { { REAL, "x" }, { REAL, "y" }, { REAL, "z" }, { NIL, nullptr } };
	static const Named matrix32[] = { { VECTOR2, "x" }, { VECTOR2, "y" }, { VECTOR2, "o" }, { NIL, nullptr } };
	static const Named plane[] = { { REAL, "x" }, { REAL, "y" }, { REAL, "z" }, { VECTOR3, "normal" }, { REAL, "d" }, { NIL, nullptr } };
	static const Named quat[] = { { REAL, "x" }, { REAL, "y" }, { REAL, "z" }, { REAL, "w" }, { NIL, nullptr } };
	static const Named aabb[] = { { VECTOR3, "pos" }, { VECTOR3, "size" }, { VECTOR3, "end" }, { NIL, nullptr } };
	static const Named matrix3[] = { { VECTOR3, "x" }, { VECTOR3, "y" }, { VECTOR3, "z" }, { NIL, nullptr } };
	static const Named transform[] = { { MATRIX3, "basis" }, { VECTOR3, "origin" }, { NIL, nullptr } };
	static const Named color[] = { { REAL, "r" }, { REAL, "g" }, { REAL, "b" }, { REAL, "a" }, { REAL, "h" }, { REAL, "s" }, { REAL, "v" }, { INT, "r8" }, { INT, "g8" }, { INT, "b8" }, { INT, "a8" }, { NIL, nullptr } };

	// Stays null for no type that reaches the final loop: each case either picks a table or
	// returns.
	const Named *list = nullptr;
	switch (type) {
		case VECTOR2:
			list = vector2;
			break;
		case RECT2:
			list = rect2;
			break;
		case VECTOR3:
			list = vector3;
			break;
		case MATRIX32:
			list = matrix32;
			break;
		case PLANE:
			list = plane;
			break;
		case QUAT:
			list = quat;
			break;
		case AABB:
			list = aabb;
			break;
		case MATRIX3:
			list = matrix3;
			break;
		case TRANSFORM:
			list = transform;
			break;
		case COLOR:
			list = color;
			break;
		case INPUT_EVENT: {
			const InputEvent &ie = VA::get<InputEvent>(*this);
			for (int i = 0; _ie_common[i].name; i++)
				p_list->push_back(PropertyInfo(_ie_common[i].type, _ie_common[i].name));
			const IEFieldInfo *f = _ie_fields_of(ie.type);
			// f is tested in the loop condition because an event type without fields of its own
			// has no table.
			for (int i = 0; f && f[i].name; i++)
				p_list->push_back(PropertyInfo(f[i].type, f[i].name));
			return;
		}
		case OBJECT: {
			Object *o = _get_obj_ptr();
			if (o)
				o->get_property_list(p_list);
			return;
		}
		case DICTIONARY: {
			const Dictionary &d = VA::get<Dictionary>(*this);
			// Starts from a null key and asks for the next one until none is left. The type
			// reported is that of the value stored under the key.
			for (const Variant *k = d.next(nullptr); k; k = d.next(k)) {
				// Property names are text, so a key of another type is listed under its text form.
				// get is still given the original key and would not find the entry by that text.
				if (k->type == STRING)
					p_list->push_back(PropertyInfo(d[*k].type, VA::get<String>(*k)));
				else
					p_list->push_back(PropertyInfo(d[*k].type, k->operator String()));
			}
			return;
		}
		default:
			return;
	}
	// Shared by all the types that chose a fixed table above.
	for (int i = 0; list[i].name; i++)
		p_list->push_back(PropertyInfo(list[i].type, list[i].name));
}

// ------------------------------------------------------------ iteration

static bool _object_iter(Object *p_obj, const char *p_method, Variant &r_iter, bool &r_valid) {
	// Script methods take arguments by value, so the iterator is passed inside a shared array of
	// one element. The method changes element 0, and the change is visible here through ref.
	Array ref(true);
	ref.push_back(r_iter);
	Variant vref = ref;
	const Variant *args[1] = { &vref };
	Variant::CallError ce;
	Variant ret = p_obj->call(p_method, args, 1, ce);
	// The size is checked because the called method had the array itself and may have resized it;
	// reading ref[0] depends on there being exactly one element.
	if (ce.error != Variant::CallError::CALL_OK || ref.size() != 1) {
		r_valid = false;
		return false;
	}
	// The iterator is stored even when the method answers false. That return value only tells
	// whether there is an element to visit.
	r_iter = ref[0];
	return ret.operator bool();
}

// Puts the iterator at the first element and returns whether there is one. An empty container
// returns false with r_valid true, which sets it apart from a type that cannot be iterated.
bool Variant::iter_init(Variant &r_iter, bool &r_valid) const {
	r_valid = true;
	int size;
	switch (type) {
		case OBJECT: {
			Object *o = _get_obj_ptr();
			if (!o) {
				r_valid = false;
				return false;
			}
			return _object_iter(o, "_iter_init", r_iter, r_valid);
		}
		case STRING:
			size = VA::get<String>(*this).length();
			break;
		case DICTIONARY: {
			// A dictionary is walked by key, so the iterator holds the current key and not a
			// position.
			const Variant *k = VA::get<Dictionary>(*this).next(nullptr);
			if (!k)
				return false;
			r_iter = *k;
			return true;
		}
		case ARRAY:
			size = VA::get<Array>(*this).size();
			break;
		case RAW_ARRAY:
			size = VA::get<DVector<uint8_t>>(*this).size();
			break;
		case INT_ARRAY:
			size = VA::get<DVector<int>>(*this).size();
			break;
		case REAL_ARRAY:
			size = VA::get<DVector<float>>(*this).size();
			break;
		case STRING_ARRAY:
			size = VA::get<DVector<String>>(*this).size();
			break;
		case VECTOR2_ARRAY:
			size = VA::get<DVector<Vector2>>(*this).size();
			break;
		case VECTOR3_ARRAY:
			size = VA::get<DVector<Vector3>>(*this).size();
			break;
		case COLOR_ARRAY:
			size = VA::get<DVector<Color>>(*this).size();
			break;
		default:
			r_valid = false;
			return false;
	}
	// Strings and all arrays share this end: the iterator is an INT index starting at 0, and it is
	// left untouched when there is nothing to visit.
	if (size == 0)
		return false;
	r_iter = 0;
	return true;
}

// Advances an iterator that iter_init has set up. It must be called on the same container, since
// only the container's type tells whether the iterator is an index, a key or an object's own
// state.
bool Variant::iter_next(Variant &r_iter, bool &r_valid) const {
	r_valid = true;
	int size;
	switch (type) {
		case OBJECT: {
			Object *o = _get_obj_ptr();
			if (!o) {
				r_valid = false;
				return false;
			}
			return _object_iter(o, "_iter_next", r_iter, r_valid);
		}
		case STRING:
			size = VA::get<String>(*this).length();
			break;
		case DICTIONARY: {
			// The key in r_iter is the position: the dictionary is asked for the key after it, and
			// that key replaces it.
			const Variant *k = VA::get<Dictionary>(*this).next(&r_iter);
			if (!k)
				return false;
			r_iter = *k;
			return true;
		}
		case ARRAY:
			size = VA::get<Array>(*this).size();
			break;
		case RAW_ARRAY:
			size = VA::get<DVector<uint8_t>>(*this).size();
			break;
		case INT_ARRAY:
			size = VA::get<DVector<int>>(*this).size();
			break;
		case REAL_ARRAY:
			size = VA::get<DVector<float>>(*this).size();
			break;
		case STRING_ARRAY:
			size = VA::get<DVector<String>>(*this).size();
			break;
		case VECTOR2_ARRAY:
			size = VA::get<DVector<Vector2>>(*this).size();
			break;
		case VECTOR3_ARRAY:
			size = VA::get<DVector<Vector3>>(*this).size();
			break;
		case COLOR_ARRAY:
			size = VA::get<DVector<Color>>(*this).size();
			break;
		default:
			r_valid = false;
			return false;
	}
	// The iterator belongs to the caller and may have been overwritten, so its tag is checked
	// before the payload is read as an index.
	if (r_iter.type != INT) {
		r_valid = false;
		return false;
	}
	int idx = r_iter._data._int;
	// The size is read afresh on each call, so a container that shrinks during the loop ends it.
	// With size 3, index 0 moves to 1 and 1 to 2; at 2 the result is false and the index stays.
	if (idx < 0 || idx + 1 >= size)
		return false;
	r_iter = idx + 1;
	return true;
}

// Gives the element at the iterator without moving it.
Variant Variant::iter_get(const Variant &r_iter, bool &r_valid) const {
	r_valid = true;
	switch (type) {
		case OBJECT: {
			Object *o = _get_obj_ptr();
			if (!o) {
				r_valid = false;
				return Variant();
			}
			// The iterator is passed as it is, without the array wrapper of _object_iter, because
			// this call is only meant to read it.
			const Variant *args[1] = { &r_iter };
			Variant::CallError ce;
			Variant ret = o->call("_iter_get", args, 1, ce);
			if (ce.error != Variant::CallError::CALL_OK) {
				r_valid = false;
				return Variant();
			}
			return ret;
		}
		case DICTIONARY:
			// Iterating a dictionary yields its keys; the value has to be looked up with the key.
			return r_iter;
		case STRING:
		case ARRAY:
		case RAW_ARRAY:
		case INT_ARRAY:
		case REAL_ARRAY:
		case STRING_ARRAY:
		case VECTOR2_ARRAY:
		case VECTOR3_ARRAY:
		case COLOR_ARRAY: {
			bool valid = false;
			// The iterator serves as an ordinary index key here, so an index that no longer fits
			// gives NIL with r_valid false.
			Variant ret = get(r_iter, &valid);
			r_valid = valid;
			return ret;
		}
		default:
			r_valid = false;
			return Variant();
	}
}

// ------------------------------------------------------------ interpolation

template <class T>
static DVector<T> _lerp_dvector(const DVector<T> &a, const DVector<T> &b, float c, bool &r_ok) {
	// Elements are paired by position, so arrays of different sizes cannot be mixed. In that case
	// r_ok is false and the result is a unchanged.
	r_ok = a.size() == b.size();
	if (!r_ok)
		return a;
	// The result is a new array, set to its full size before it is filled. Each element is a + (b
	// - a) * c, so 2.0 and 4.0 at c = 0.25 give 2.5.
	DVector<T> r;
	int n = a.size();
	r.resize(n);
	for (int i = 0; i < n; i++)
		r.set(i, a.get(i) + (b.get(i) - a.get(i)) * c);
	return r;
}

// The variant for int and byte elements. It uses _real_int_lerp, as b - a could overflow for large
// ints and the result must be brought back into the element's range.
template <class T>
static DVector<T> _lerp_dvector_int(const DVector<T> &a, const DVector<T> &b, float c, bool &r_ok) {
	r_ok = a.size() == b.size();
	if (!r_ok)
		return a;
	DVector<T> r;
	int n = a.size();
	r.resize(n);
	for (int i = 0; i < n; i++)
		r.set(i, _real_int_lerp(a.get(i), b.get(i), c));
	return r;
}

// Moves from a toward b by the fraction c, which is not clamped here. Two values of different
// types have nothing between them, so the result is a.
void Variant::interpolate(const Variant &a, const Variant &b, float c, Variant &r_dst) {
	if (a.type != b.type) {
		r_dst = a;
		return;
	}
	switch (a.type) {
		case INT: {
			// The result is cut toward zero, so 0 and 10 at c = 0.75 give 7.5 and then 7. Working
			// in double also lets a c outside 0 to 1 saturate instead of overflowing.
			double v = (double)a._data._int * (1.0 - c) + (double)b._data._int * c;
			r_dst = _real_to_int32(v);
		} return;
		case REAL: {
			float fa = (float)a._data._real, fb = (float)b._data._real;
			r_dst = fa * (1.0f - c) + fb * c;
		} return;
		case VECTOR2:
			r_dst = VA::get<Vector2>(a).linear_interpolate(VA::get<Vector2>(b), c);
			return;
		case RECT2: {
			// Position and size are interpolated separately; the box type below is handled in the
			// same way.
			const Rect2 &ra = VA::get<Rect2>(a), &rb = VA::get<Rect2>(b);
			r_dst = Rect2(ra.pos.linear_interpolate(rb.pos, c), ra.size.linear_interpolate(rb.size, c));
		} return;
		case VECTOR3:
			r_dst = VA::get<Vector3>(a).linear_interpolate(VA::get<Vector3>(b), c);
			return;
		case MATRIX32:
			r_dst = VA::get<Matrix32>(a).interpolate_with(VA::get<Matrix32>(b), c);
			return;
		case QUAT:
			r_dst = VA::get<Quat>(a).slerp(VA::get<Quat>(b), c);
			return;
		case AABB: {
			const ::AABB &aa = VA::get<::AABB>(a), &ab = VA::get<::AABB>(b);
			r_dst = ::AABB(aa.pos.linear_interpolate(ab.pos, c), aa.size.linear_interpolate(ab.size, c));
		} return;
		case TRANSFORM:
			r_dst = VA::get<Transform>(a).interpolate_with(VA::get<Transform>(b), c);
			return;
		case COLOR:
			r_dst = VA::get<Color>(a).linear_interpolate(VA::get<Color>(b), c);
			return;
		case STRING: {
			// The length moves from len(a) to len(b); the first half of the
			// characters comes from a and the second from b, where they have
			// one (else the other text, else a space).
			const String &sa = VA::get<String>(a), &sb = VA::get<String>(b);
			int la = sa.length(), lb = sb.length();
			// A c outside 0 to 1 can push the length below zero, hence the test that follows. It
			// can also make it longer than both texts.
			int len = (int)floor((double)la * (1.0 - c) + (double)lb * c);
			if (len < 0)
				len = 0;
			// For \"abcd\" and \"xy\" at c = 0.5 the length is 3 and the split 1: 'a' comes from
			// the first text, 'y' from the second, and 'c' from the first again because the second
			// has ended. The result is \"ayc\".
			int split = len / 2;
			String dst;
			for (int i = 0; i < len; i++) {
				// The space remains when the position lies beyond both texts, as with lengths 2
				// and 4 at c = 1.5, where the length becomes 5.
				CharType ch = ' ';
				if (i < split) {
					if (i < la)
						ch = sa[i];
					else if (i < lb)
						ch = sb[i];
				} else {
					if (i < lb)
						ch = sb[i];
					else if (i < la)
						ch = sa[i];
				}
				dst += ch;
			}
			r_dst = dst;
		} return;
		case INT_ARRAY: {
			bool ok;
			DVector<int> r = _lerp_dvector_int(VA::get<DVector<int>>(a), VA::get<DVector<int>>(b), c, ok);
			r_dst = r;
		} return;
		case RAW_ARRAY: {
			bool ok;
			DVector<uint8_t> r = _lerp_dvector_int(VA::get<DVector<uint8_t>>(a), VA::get<DVector<uint8_t>>(b), c, ok);
			r_dst = r;
		} return;
		case REAL_ARRAY: {
			bool ok;
			r_dst = _lerp_dvector(VA::get<DVector<float>>(a), VA::get<DVector<float>>(b), c, ok);
		} return;
		case VECTOR2_ARRAY: {
			bool ok;
			r_dst = _lerp_dvector(VA::get<DVector<Vector2>>(a), VA::get<DVector<Vector2>>(b), c, ok);
		} return;
		case VECTOR3_ARRAY: {
			bool ok;
			r_dst = _lerp_dvector(VA::get<DVector<Vector3>>(a), VA::get<DVector<Vector3>>(b), c, ok);
		} return;
		// Types without a rule for values in between, such as BOOL or DICTIONARY, keep a for every
		// c.
		default:
			r_dst = a;
			return;
	}
}

// Adds b scaled by c on top of a, where interpolate moves from a to b. With c = 0 nothing is
// added, and with c = 1 all of b is. Different types give a, as in interpolate.
void Variant::blend(const Variant &a, const Variant &b, float c, Variant &r_dst) {
	if (a.type != b.type) {
		r_dst = a;
		return;
	}
	switch (a.type) {
		case INT: {
			// Rounds to the nearest integer, halves upward, where interpolate cuts: 10 blended
			// with 3 at c = 0.5 gives 11.5 and so 12. Sums out of range saturate.
			double v = (double)a._data._int + (double)b._data._int * c;
			r_dst = _real_to_int32(floor(v + 0.5));
		} return;
		case REAL:
			r_dst = a._data._real + b._data._real * c;
			return;
		case VECTOR2:
			r_dst = VA::get<Vector2>(a) + VA::get<Vector2>(b) * c;
			return;
		case RECT2: {
			const Rect2 &ra = VA::get<Rect2>(a), &rb = VA::get<Rect2>(b);
			// The scaled position and size are both added, so the blended rectangle can move and
			// grow at once.
			r_dst = Rect2(ra.pos + rb.pos * c, ra.size + rb.size * c);
		} return;
		case VECTOR3:
			r_dst = VA::get<Vector3>(a) + VA::get<Vector3>(b) * c;
			return;
		case AABB: {
			const ::AABB &aa = VA::get<::AABB>(a), &ab = VA::get<::AABB>(b);
			r_dst = ::AABB(aa.pos + ab.pos * c, aa.size + ab.size * c);
		} return;
		case QUAT:
			// Rotations combine by multiplication and not by addition. The slerp from a
			// default-built Quat toward b yields the part of b that c asks for, and that is
			// multiplied onto a.
			r_dst = VA::get<Quat>(a) * Quat().slerp(VA::get<Quat>(b), c);
			return;
		case COLOR: {
			const Color &ca = VA::get<Color>(a), &cb = VA::get<Color>(b);
			// All four channels are summed, alpha included, and no limit is applied here, so a
			// channel can go above 1.
			r_dst = Color(ca.r + cb.r * c, ca.g + cb.g * c, ca.b + cb.b * c, ca.a + cb.a * c);
		} return;
		// Types that have no sum here, which includes the matrices, transforms and all arrays,
		// give a unchanged.
		default:
			r_dst = a;
			return;
	}
}
