/*
 * Implements copying, release, conversion, text form, hashing and ordering for Variant, a tagged
 * value whose type says how the bytes in _data are to be read. Some payloads are built directly in
 * _data._mem; matrices, AABB, Transform, Image and InputEvent live on the heap behind a pointer
 * stored there. Constructors create a payload, _reference_internal() copies it and
 * _clear_internal() releases it, so the three have to agree on how each type is stored. Conversion
 * operators give a default value when the held type does not fit, and comparisons within one type
 * are passed to evaluate().
 */
#include "core/variant.h"

#include "core/io/variant_parser.h"

#include "core/object.h"
#include "core/variant_internal.h"

#include <limits>
#include <math.h>
#include <stdio.h>
#include <string.h>

#if __has_include("core/io/ip_address.h")
#include "core/io/ip_address.h"
#define VARIANT_HAS_IP_ADDRESS
#endif

typedef VariantAccess VA;

// ------------------------------------------------------------ recursion

static thread_local int _variant_nesting = 0;

// The counter is per thread and shared by the guards alive on it, so nested conversions add up.
// The verdict is fixed here: the call that goes past MAX_RECURSION_DEPTH sees it, while the outer
// ones do not.
Variant::RecursionGuard::RecursionGuard() {
	_variant_nesting++;
	over = _variant_nesting > MAX_RECURSION_DEPTH;
}

// Runs on each way out of the scope, early returns included, so a guard belongs in a local
// variable.
Variant::RecursionGuard::~RecursionGuard() {
	_variant_nesting--;
}

// ------------------------------------------------------------ type names

String Variant::get_type_name(Variant::Type p_type) {
	// Indexed by the enum value, so the entries have to keep the order of Variant::Type. The array
	// length is fixed by VARIANT_MAX; a type added there without a name here would leave a null
	// pointer at the end.
	static const char *const names[VARIANT_MAX] = {
		"Nil", "bool", "int", "float", "String", "Vector2", "Rect2", "Vector3", "Matrix32", "Plane", "Quat", "AABB",
		"Matrix3", "Transform", "Color", "Image", "NodePath", "RID", "Object", "InputEvent", "Dictionary", "Array",
		"RawArray", "IntArray", "RealArray", "StringArray", "Vector2Array", "Vector3Array", "ColorArray"
	};
	// The range test has to come before the indexing. A value outside the enum gives an empty
	// String.
	if ((int)p_type < 0 || p_type >= VARIANT_MAX)
		return String();
	return names[p_type];
}

// The scan is given no length, so a list without its closing NIL would be read past the end.
static bool _type_in(Variant::Type p_type, const Variant::Type *p_list) {
	for (int i = 0; p_list[i] != Variant::NIL; i++) {
		if (p_list[i] == p_type)
			return true;
	}
	return false;
}

// Tells which type pairs may convert. The order of the first tests matters: equal types and any
// target of NIL are accepted, then NIL as a source is settled, which leaves NIL free to end the
// lists. Strict mode narrows just BOOL, INT, REAL and STRING: text no longer counts as a number,
// and only a NODE_PATH becomes a String. The conversion operators further down switch on the type
// themselves and do not consult this table, so a new pair has to be added in both places.
static bool _can_convert(Variant::Type p_from, Variant::Type p_to, bool p_strict) {
	if (p_from == p_to)
		return true;
	if (p_to == Variant::NIL)
		return true;
	if (p_from == Variant::NIL)
		return p_to == Variant::OBJECT;

	// Each list ends with NIL (which is never a source here).
	static const Variant::Type to_bool[] = { Variant::INT, Variant::REAL, Variant::STRING, Variant::NIL };
	static const Variant::Type to_bool_s[] = { Variant::INT, Variant::REAL, Variant::NIL };
	static const Variant::Type to_int[] = { Variant::BOOL, Variant::REAL, Variant::STRING, Variant::NIL };
	static const Variant::Type to_int_s[] = { Variant::BOOL, Variant::REAL, Variant::NIL };
	static const Variant::Type to_real[] = { Variant::BOOL, Variant::INT, Variant::STRING, Variant::NIL };
	static const Variant::Type to_real_s[] = { Variant::BOOL, Variant::INT, Variant::NIL };
	static const Variant::Type to_string_s[] = { Variant::NODE_PATH, Variant::NIL };
	static const Variant::Type to_matrix32[] = { Variant::TRANSFORM, Variant::NIL };
	static const Variant::Type to_quat[] = { Variant::MATRIX3, Variant::NIL };
	static const Variant::Type to_matrix3[] = { Variant::QUAT, Variant::NIL };
	static const Variant::Type to_transform[] = { Variant::MATRIX32, Variant::QUAT, Variant::MATRIX3, Variant::NIL };
	static const Variant::Type to_color[] = { Variant::STRING, Variant::INT, Variant::NIL };
	static const Variant::Type to_node_path[] = { Variant::STRING, Variant::NIL };
	static const Variant::Type to_rid[] = { Variant::OBJECT, Variant::NIL };
	static const Variant::Type to_array[] = { Variant::RAW_ARRAY, Variant::INT_ARRAY, Variant::STRING_ARRAY, Variant::REAL_ARRAY, Variant::COLOR_ARRAY, Variant::VECTOR2_ARRAY, Variant::VECTOR3_ARRAY, Variant::NIL };
	static const Variant::Type to_typed_array[] = { Variant::ARRAY, Variant::NIL };

	switch (p_to) {
		case Variant::BOOL:
			return _type_in(p_from, p_strict ? to_bool_s : to_bool);
		case Variant::INT:
			return _type_in(p_from, p_strict ? to_int_s : to_int);
		case Variant::REAL:
			return _type_in(p_from, p_strict ? to_real_s : to_real);
		case Variant::STRING:
			if (p_strict)
				return _type_in(p_from, to_string_s);
			// The loose rule is an exclusion list, so a newly added type converts to String unless
			// it is named here.
			return p_from != Variant::OBJECT && p_from != Variant::IMAGE;
		case Variant::MATRIX32:
			return _type_in(p_from, to_matrix32);
		case Variant::QUAT:
			return _type_in(p_from, to_quat);
		case Variant::MATRIX3:
			return _type_in(p_from, to_matrix3);
		case Variant::TRANSFORM:
			return _type_in(p_from, to_transform);
		case Variant::COLOR:
			return _type_in(p_from, to_color);
		case Variant::NODE_PATH:
			return _type_in(p_from, to_node_path);
		case Variant::RID:
			return _type_in(p_from, to_rid);
		case Variant::ARRAY:
			return _type_in(p_from, to_array);
		// Packed arrays convert from ARRAY but not from one another: INT_ARRAY to REAL_ARRAY is
		// refused, in line with _to_dvector(), which returns an empty array for that pair.
		case Variant::RAW_ARRAY:
		case Variant::INT_ARRAY:
		case Variant::REAL_ARRAY:
		case Variant::STRING_ARRAY:
		case Variant::VECTOR2_ARRAY:
		case Variant::VECTOR3_ARRAY:
		case Variant::COLOR_ARRAY:
			return _type_in(p_from, to_typed_array);
		default:
			return false;
	}
}

bool Variant::can_convert(Variant::Type p_type_from, Variant::Type p_type_to) {
	return _can_convert(p_type_from, p_type_to, false);
}

bool Variant::can_convert_strict(Variant::Type p_type_from, Variant::Type p_type_to) {
	return _can_convert(p_type_from, p_type_to, true);
}

// ------------------------------------------------------------ payload life

void Variant::_reference_internal(const Variant &p_variant) {
	// Build the copy before releasing our own payload: p_variant may live
	// inside it (an element of an Array we hold).
	Variant tmp;
	// From here tmp stands for whatever is built at dst, and its tag decides how its destructor
	// will release it.
	tmp.type = p_variant.type;
	tmp._object_id = 0;
	void *dst = tmp._data._mem;
	switch (p_variant.type) {
		case STRING:
			// dst is raw bytes with no String in it yet, so the copy has to be constructed there;
			// assigning would act on an object that does not exist.
			memnew_placement(dst, String(VA::get<String>(p_variant)));
			break;
		// Heap types get an allocation of their own for each Variant. Copying just the pointer
		// would leave two Variants deleting the same block.
		case MATRIX32:
			*(Matrix32 **)dst = memnew(Matrix32(VA::get<Matrix32>(p_variant)));
			break;
		case AABB:
			*(::AABB **)dst = memnew(::AABB(VA::get<::AABB>(p_variant)));
			break;
		case MATRIX3:
			*(Matrix3 **)dst = memnew(Matrix3(VA::get<Matrix3>(p_variant)));
			break;
		case TRANSFORM:
			*(Transform **)dst = memnew(Transform(VA::get<Transform>(p_variant)));
			break;
		case IMAGE:
			*(Image **)dst = memnew(Image(VA::get<Image>(p_variant)));
			break;
		case NODE_PATH:
			memnew_placement(dst, NodePath(VA::get<NodePath>(p_variant)));
			break;
		case RID:
			memnew_placement(dst, ::RID(VA::get<::RID>(p_variant)));
			break;
		case OBJECT: {
			// Pointer, reference and id travel together: ref keeps a counted object alive, and the
			// id is what _get_obj_ptr() checks a plain pointer with.
			VariantObjData *od = memnew_placement(dst, VariantObjData);
			const VariantObjData &so = VA::get<VariantObjData>(p_variant);
			od->obj = so.obj;
			od->ref = so.ref;
			tmp._object_id = p_variant._object_id;
		} break;
		case INPUT_EVENT:
			*(InputEvent **)dst = memnew(InputEvent(VA::get<InputEvent>(p_variant)));
			break;
		case DICTIONARY:
			memnew_placement(dst, Dictionary(VA::get<Dictionary>(p_variant)));
			break;
		case ARRAY:
			memnew_placement(dst, Array(VA::get<Array>(p_variant)));
			break;
		case RAW_ARRAY:
			memnew_placement(dst, DVector<uint8_t>(VA::get<DVector<uint8_t>>(p_variant)));
			break;
		case INT_ARRAY:
			memnew_placement(dst, DVector<int>(VA::get<DVector<int>>(p_variant)));
			break;
		case REAL_ARRAY:
			memnew_placement(dst, DVector<float>(VA::get<DVector<float>>(p_variant)));
			break;
		case STRING_ARRAY:
			memnew_placement(dst, DVector<String>(VA::get<DVector<String>>(p_variant)));
			break;
		case VECTOR2_ARRAY:
			memnew_placement(dst, DVector<Vector2>(VA::get<DVector<Vector2>>(p_variant)));
			break;
		case VECTOR3_ARRAY:
			memnew_placement(dst, DVector<Vector3>(VA::get<DVector<Vector3>>(p_variant)));
			break;
		case COLOR_ARRAY:
			memnew_placement(dst, DVector<Color>(VA::get<DVector<Color>>(p_variant)));
			break;
		default:
			// Reached by types that have nothing to release, such as numbers, vectors and Color,
			// for which a copy of the bytes is a full copy. A new type that owns memory needs its
			// own case here and in _clear_internal(), or two Variants would hold the same payload.
			tmp._data = p_variant._data;
			break;
	}
	// Swap the fresh copy in; tmp's destructor releases our old payload.
	Type t = type;
	// The swap moves bytes without running constructors or destructors, so a type stored inline
	// must not hold pointers into itself.
	uint32_t id = _object_id;
	auto d = _data;
	type = tmp.type;
	_object_id = tmp._object_id;
	_data = tmp._data;
	// Tag, id and payload have to move as a set, since tmp's destructor picks the release by the
	// tag.
	tmp.type = t;
	tmp._object_id = id;
	tmp._data = d;
}

// Undoes what the constructors and _reference_internal() did: a destructor call for an object
// built inside _mem, memdelete for one on the heap. Types that reach the default case own nothing.
// Mixing up the two forms would either leak or free memory that was not allocated separately.
void Variant::_clear_internal() {
	void *mem = _data._mem;
	switch (type) {
		case STRING:
			VA::get<String>(*this).~String();
			break;
		case MATRIX32:
			memdelete(*(Matrix32 **)mem);
			break;
		case AABB:
			memdelete(*(::AABB **)mem);
			break;
		case MATRIX3:
			memdelete(*(Matrix3 **)mem);
			break;
		case TRANSFORM:
			memdelete(*(Transform **)mem);
			break;
		case IMAGE:
			memdelete(*(Image **)mem);
			break;
		case NODE_PATH:
			VA::get<NodePath>(*this).~NodePath();
			break;
		case RID:
			VA::get<::RID>(*this).~RID();
			break;
		case OBJECT:
			VA::get<VariantObjData>(*this).~VariantObjData();
			// Keeps the id of a released object from staying behind in a Variant that no longer
			// holds one.
			_object_id = 0;
			break;
		case INPUT_EVENT:
			memdelete(*(InputEvent **)mem);
			break;
		case DICTIONARY:
			VA::get<Dictionary>(*this).~Dictionary();
			break;
		case ARRAY:
			VA::get<Array>(*this).~Array();
			break;
		case RAW_ARRAY:
			VA::get<DVector<uint8_t>>(*this).~DVector<uint8_t>();
			break;
		case INT_ARRAY:
			VA::get<DVector<int>>(*this).~DVector<int>();
			break;
		case REAL_ARRAY:
			VA::get<DVector<float>>(*this).~DVector<float>();
			break;
		case STRING_ARRAY:
			VA::get<DVector<String>>(*this).~DVector<String>();
			break;
		case VECTOR2_ARRAY:
			VA::get<DVector<Vector2>>(*this).~DVector<Vector2>();
			break;
		case VECTOR3_ARRAY:
			VA::get<DVector<Vector3>>(*this).~DVector<Vector3>();
			break;
		case COLOR_ARRAY:
			VA::get<DVector<Color>>(*this).~DVector<Color>();
			break;
		default:
			break;
	}
	// The payload bytes are left as they were; the NIL tag is what keeps them from being read or
	// released a second time.
	type = NIL;
}

// Gives the held object, or null when there is none or it has been deleted. The text, hash, truth
// and pointer conversions go through this function instead of reading obj directly, because obj
// may point to memory that is already freed.
Object *Variant::_get_obj_ptr() const {
	if (type != OBJECT)
		return nullptr;
	const VariantObjData &od = VA::get<VariantObjData>(*this);
	if (!od.obj)
		return nullptr;
	if (!od.ref.is_null())
		return od.obj; // the counted reference keeps it alive
	// A plain pointer: only trust it while the registry still knows the id.
	if (ObjectDB::get_instance(_object_id) != od.obj)
		return nullptr;
	return od.obj;
}

// ------------------------------------------------------------ constructors

#define VARIANT_INLINE_CTOR(m_type, m_enum)        \
	Variant::Variant(const m_type &p_value) {      \
		type = m_enum;                             \
		memnew_placement(_data._mem, m_type(p_value)); \
	}

// Stores a pointer to a new heap copy in _mem. Like the inline form, it writes without clearing
// first, since a Variant under construction owns nothing yet.
#define VARIANT_HEAP_CTOR(m_type, m_enum)          \
	Variant::Variant(const m_type &p_value) {      \
		type = m_enum;                             \
		*(m_type **)_data._mem = memnew(m_type(p_value)); \
	}

// The macro chosen for a type has to match its cases in _reference_internal() and
// _clear_internal(). The inline form for a type larger than _mem would write past the buffer, and
// the wrong form in general would make readers take a pointer for the value or the value for a
// pointer.
VARIANT_INLINE_CTOR(String, STRING)
VARIANT_INLINE_CTOR(Vector2, VECTOR2)
VARIANT_INLINE_CTOR(Rect2, RECT2)
VARIANT_INLINE_CTOR(Vector3, VECTOR3)
VARIANT_INLINE_CTOR(Plane, PLANE)
VARIANT_INLINE_CTOR(Quat, QUAT)
VARIANT_INLINE_CTOR(Color, COLOR)
VARIANT_INLINE_CTOR(NodePath, NODE_PATH)
VARIANT_INLINE_CTOR(::RID, RID)
VARIANT_INLINE_CTOR(Dictionary, DICTIONARY)
VARIANT_INLINE_CTOR(Array, ARRAY)
VARIANT_INLINE_CTOR(DVector<uint8_t>, RAW_ARRAY)
VARIANT_INLINE_CTOR(DVector<int>, INT_ARRAY)
VARIANT_INLINE_CTOR(DVector<float>, REAL_ARRAY)
VARIANT_INLINE_CTOR(DVector<String>, STRING_ARRAY)
VARIANT_INLINE_CTOR(DVector<Vector2>, VECTOR2_ARRAY)
VARIANT_INLINE_CTOR(DVector<Vector3>, VECTOR3_ARRAY)
VARIANT_INLINE_CTOR(DVector<Color>, COLOR_ARRAY)
VARIANT_HEAP_CTOR(Matrix32, MATRIX32)
VARIANT_HEAP_CTOR(::AABB, AABB)
VARIANT_HEAP_CTOR(Matrix3, MATRIX3)
VARIANT_HEAP_CTOR(Transform, TRANSFORM)
VARIANT_HEAP_CTOR(Image, IMAGE)
VARIANT_HEAP_CTOR(InputEvent, INPUT_EVENT)

#undef VARIANT_INLINE_CTOR
#undef VARIANT_HEAP_CTOR

Variant::Variant(const StringName &p_string) {
	// A StringName has no tag of its own. It is stored as ordinary text, so get_type() reports
	// STRING.
	type = STRING;
	memnew_placement(_data._mem, String(p_string.operator String()));
}

// A null pointer becomes empty text and not NIL, so the result is a STRING in either case.
Variant::Variant(const char *const p_cstring) {
	type = STRING;
	memnew_placement(_data._mem, String(p_cstring ? p_cstring : ""));
}

// Null gives an empty STRING, as with 8-bit text.
Variant::Variant(const CharType *p_wstring) {
	type = STRING;
	memnew_placement(_data._mem, String(p_wstring ? String(p_wstring) : String()));
}

#ifdef VARIANT_HAS_IP_ADDRESS
Variant::Variant(const IP_Address &p_address) {
	// Addresses are kept as their text, and operator IP_Address() builds the address from that
	// text again.
	type = STRING;
	memnew_placement(_data._mem, String(p_address.operator String()));
}
#endif

// Stores both the counted reference and the bare pointer. A non-null ref is what lets
// _get_obj_ptr() skip the registry lookup. An empty RefPtr still makes an OBJECT, one with id 0
// that reads as null.
Variant::Variant(const RefPtr &p_resource) {
	type = OBJECT;
	VariantObjData *od = memnew_placement(_data._mem, VariantObjData);
	od->ref = p_resource;
	od->obj = p_resource.get_object();
	_object_id = od->obj ? od->obj->get_instance_ID() : 0;
}

// Takes no share in the object's life, since no reference is stored. The id recorded here is what
// later lets _get_obj_ptr() notice that the object is gone. A non-null p_object is read for its
// id, so it has to be alive at this point.
Variant::Variant(const Object *p_object) {
	type = OBJECT;
	VariantObjData *od = memnew_placement(_data._mem, VariantObjData);
	// The const is dropped because the Variant later hands the object out as a plain Object
	// pointer.
	od->obj = const_cast<Object *>(p_object);
	_object_id = p_object ? p_object->get_instance_ID() : 0;
}

// Sizes the target once and then overwrites each element by index, so earlier contents of r_to do
// not survive.
template <class T>
static void _dvector_from_vector(const Vector<T> &p_from, DVector<T> &r_to) {
	int n = p_from.size();
	r_to.resize(n);
	for (int i = 0; i < n; i++)
		r_to.set(i, p_from[i]);
}

Variant::Variant(const Vector<Variant> &p_array) {
	type = ARRAY;
	Array *a = memnew_placement(_data._mem, Array);
	int n = p_array.size();
	// Sized up front, so the loop sets existing elements and the indices match those of p_array.
	a->resize(n);
	for (int i = 0; i < n; i++)
		a->set(i, p_array[i]);
}

Variant::Variant(const Vector<uint8_t> &p_raw_array) {
	type = RAW_ARRAY;
	// memnew_placement gives back the DVector just built inside _mem, so the helper fills the
	// payload in place and no copy of it is made.
	_dvector_from_vector(p_raw_array, *memnew_placement(_data._mem, DVector<uint8_t>));
}

Variant::Variant(const Vector<int> &p_int_array) {
	type = INT_ARRAY;
	_dvector_from_vector(p_int_array, *memnew_placement(_data._mem, DVector<int>));
}

Variant::Variant(const Vector<float> &p_real_array) {
	type = REAL_ARRAY;
	_dvector_from_vector(p_real_array, *memnew_placement(_data._mem, DVector<float>));
}

Variant::Variant(const Vector<String> &p_string_array) {
	type = STRING_ARRAY;
	_dvector_from_vector(p_string_array, *memnew_placement(_data._mem, DVector<String>));
}

// The element types differ, so the shared helper does not fit: each name is turned into a String
// on its way in.
Variant::Variant(const Vector<StringName> &p_string_array) {
	type = STRING_ARRAY;
	DVector<String> *d = memnew_placement(_data._mem, DVector<String>);
	int n = p_string_array.size();
	d->resize(n);
	for (int i = 0; i < n; i++)
		d->set(i, p_string_array[i].operator String());
}

Variant::Variant(const Vector<Vector3> &p_vector3_array) {
	type = VECTOR3_ARRAY;
	_dvector_from_vector(p_vector3_array, *memnew_placement(_data._mem, DVector<Vector3>));
}

Variant::Variant(const Vector<Color> &p_color_array) {
	type = COLOR_ARRAY;
	_dvector_from_vector(p_color_array, *memnew_placement(_data._mem, DVector<Color>));
}

Variant::Variant(const Vector<Vector2> &p_vector2_array) {
	type = VECTOR2_ARRAY;
	_dvector_from_vector(p_vector2_array, *memnew_placement(_data._mem, DVector<Vector2>));
}

// There is no packed type for planes, so each becomes a PLANE element of a general ARRAY. operator
// Vector<Plane>() reads them back.
Variant::Variant(const Vector<Plane> &p_array) {
	type = ARRAY;
	Array *a = memnew_placement(_data._mem, Array);
	int n = p_array.size();
	a->resize(n);
	for (int i = 0; i < n; i++)
		a->set(i, Variant(p_array[i]));
}

// Same scheme as for planes, with RID as the tag of each element.
Variant::Variant(const Vector<::RID> &p_array) {
	type = ARRAY;
	Array *a = memnew_placement(_data._mem, Array);
	int n = p_array.size();
	a->resize(n);
	for (int i = 0; i < n; i++)
		a->set(i, Variant(p_array[i]));
}

Variant::Variant(const DVector<Plane> &p_array) {
	type = ARRAY;
	Array *a = memnew_placement(_data._mem, Array);
	int n = p_array.size();
	a->resize(n);
	for (int i = 0; i < n; i++)
		a->set(i, Variant(p_array.get(i)));
}

// Flattens the faces into corners: face i fills entries i * 3 to i * 3 + 2, so the corners of face
// 2 land at 6, 7 and 8. operator DVector<Face3>() depends on this layout.
Variant::Variant(const DVector<Face3> &p_face_array) {
	type = VECTOR3_ARRAY;
	DVector<Vector3> *d = memnew_placement(_data._mem, DVector<Vector3>);
	int n = p_face_array.size();
	d->resize(n * 3);
	for (int i = 0; i < n; i++) {
		Face3 f = p_face_array.get(i);
		for (int j = 0; j < 3; j++)
			d->set(i * 3 + j, f.vertex[j]);
	}
}

// ------------------------------------------------------------ conversions

// REAL to an integer type: NaN reads as 0 and out-of-range values saturate.
template <class T>
static T _real_to_int(double p_real) {
	// NaN is the one value that differs from itself. It has to be caught first: both range tests
	// below are false for it, and casting it to an integer is undefined.
	if (p_real != p_real)
		return 0;
	const double lo = (double)std::numeric_limits<T>::min();
	// For a 64-bit T the maximum has no exact double and rounds up to 2^63 or 2^64, one past the
	// range. The test below therefore has to be >=; with > that very value would reach the cast.
	const double hi = (double)std::numeric_limits<T>::max();
	if (p_real <= lo)
		return std::numeric_limits<T>::min();
	if (p_real >= hi)
		return std::numeric_limits<T>::max();
	// In range now, so the cast is defined. It drops the fraction: 2.9 gives 2 and -2.9 gives -2.
	return (T)p_real;
}

template <class T>
static T _to_int_type(const Variant &p_v) {
	switch (p_v.get_type()) {
		case Variant::BOOL:
			return VA::as_bool(p_v) ? 1 : 0;
		case Variant::INT:
			return (T)(int64_t)VA::as_int(p_v);
		case Variant::REAL:
			return _real_to_int<T>(VA::as_real(p_v));
		case Variant::STRING:
			return (T)(int64_t)VA::get<String>(p_v).to_int();
		default:
			return 0;
	}
}

// Drops the validity flag, so a type with no truth value cannot be told from a plain false here.
// Code that needs the difference calls booleanize() itself.
Variant::operator bool() const {
	bool valid;
	return booleanize(valid);
}

Variant::operator signed int() const { return _to_int_type<int32_t>(*this); }
Variant::operator unsigned int() const { return _to_int_type<uint32_t>(*this); }
Variant::operator signed short() const { return _to_int_type<int16_t>(*this); }
Variant::operator unsigned short() const { return _to_int_type<uint16_t>(*this); }
Variant::operator signed char() const { return _to_int_type<int8_t>(*this); }
Variant::operator unsigned char() const { return _to_int_type<uint8_t>(*this); }
Variant::operator long() const { return _to_int_type<long>(*this); }
Variant::operator unsigned long() const { return _to_int_type<unsigned long>(*this); }
Variant::operator long long() const { return _to_int_type<long long>(*this); }
Variant::operator unsigned long long() const { return _to_int_type<unsigned long long>(*this); }
// Reads a number and not text: INT 65 gives 'A', while a STRING is parsed for its digits and not
// taken as its first character.
Variant::operator CharType() const { return _to_int_type<uint16_t>(*this); }

// Text is parsed by String::to_double(), which uses the leading number and ignores what follows
// it: "2.5m" gives 2.5.
Variant::operator double() const {
	switch (type) {
		case BOOL:
			return _data._bool ? 1.0 : 0.0;
		case INT:
			return (double)_data._int;
		case REAL:
			return _data._real;
		case STRING:
			return VA::get<String>(*this).to_double();
		default:
			return 0.0;
	}
}

Variant::operator float() const {
	return (float)operator double();
}

// Keeps at most six decimals and drops trailing zeros, so 2.0 prints as "2" and reading the text
// back need not give the same value.
String _variant_num(double p_num) {
	return String::num(p_num);
}

static String _v2_text(const Vector2 &v) {
	return _variant_num(v.x) + ", " + _variant_num(v.y);
}

static String _v3_text(const Vector3 &v) {
	return _variant_num(v.x) + ", " + _variant_num(v.y) + ", " + _variant_num(v.z);
}

// Puts the separator between parts only, so an empty list gives an empty String and a single part
// stands alone.
static String _join(const Vector<String> &p_parts, const char *p_sep) {
	String s;
	for (int i = 0; i < p_parts.size(); i++) {
		if (i > 0)
			s += p_sep;
		s += p_parts[i];
	}
	return s;
}

template <class T>
static String _typed_array_text(const DVector<T> &p_arr) {
	Variant::RecursionGuard guard;
	String s = "[";
	int n = p_arr.size();
	for (int i = 0; i < n; i++) {
		if (i > 0)
			s += ", ";
		// Boxing each element in a Variant lets it print by the rules of its own type, so a
		// Vector2 array reads "[(1, 2), (3, 4)]".
		s += Variant(p_arr.get(i)).operator String();
	}
	return s + "]";
}

// Gives a readable but lossy text: numbers are rounded to six decimals and some types yield no
// more than their name. Containers call this operator again for their elements, which is why the
// two container cases hold a RecursionGuard.
Variant::operator String() const {
	switch (type) {
		case NIL:
			return String();
		case BOOL:
			return _data._bool ? "True" : "False";
		case INT:
			return itos(_data._int);
		case REAL:
			return String::num(_data._real);
		case STRING:
			return VA::get<String>(*this);
		case VECTOR2:
			return "(" + _v2_text(VA::get<Vector2>(*this)) + ")";
		case RECT2: {
			const Rect2 &r = VA::get<Rect2>(*this);
			// Position first, then size: a Rect2 at 1, 2 with size 3, 4 gives "(1, 2, 3, 4)".
			return "(" + _v2_text(r.pos) + ", " + _v2_text(r.size) + ")";
		}
		case VECTOR3:
			return "(" + _v3_text(VA::get<Vector3>(*this)) + ")";
		case MATRIX32: {
			const Matrix32 &m = VA::get<Matrix32>(*this);
			return "((" + _v2_text(m.elements[0]) + "), (" + _v2_text(m.elements[1]) + "), (" + _v2_text(m.elements[2]) + "))";
		}
		case PLANE: {
			const Plane &p = VA::get<Plane>(*this);
			return _v3_text(p.normal) + ", " + _variant_num(p.d);
		}
		case QUAT: {
			const Quat &q = VA::get<Quat>(*this);
			return "(" + _variant_num(q.x) + ", " + _variant_num(q.y) + ", " + _variant_num(q.z) + ", " + _variant_num(q.w) + ")";
		}
		case AABB: {
			const ::AABB &a = VA::get<::AABB>(*this);
			// The part after the dash is the size and not the opposite corner.
			return _v3_text(a.pos) + " - " + _v3_text(a.size);
		}
		case MATRIX3: {
			const Matrix3 &m = VA::get<Matrix3>(*this);
			return "((" + _v3_text(m.elements[0]) + "), (" + _v3_text(m.elements[1]) + "), (" + _v3_text(m.elements[2]) + "))";
		}
		case TRANSFORM: {
			const Transform &t = VA::get<Transform>(*this);
			return _v3_text(t.basis.elements[0]) + ", " + _v3_text(t.basis.elements[1]) + ", " + _v3_text(t.basis.elements[2]) + " - " + _v3_text(t.origin);
		}
		case COLOR: {
			const Color &c = VA::get<Color>(*this);
			return _variant_num(c.r) + "," + _variant_num(c.g) + "," + _variant_num(c.b) + "," + _variant_num(c.a);
		}
		case NODE_PATH:
			return VA::get<NodePath>(*this).operator String();
		case OBJECT: {
			Object *o = _get_obj_ptr();
			// A null pointer and a deleted object print alike, since _get_obj_ptr() returns null
			// for both.
			if (!o)
				return "[Object:null]";
			return "[" + o->get_type() + ":" + itos(o->get_instance_ID()) + "]";
		}
		case INPUT_EVENT:
			return VA::get<InputEvent>(*this).operator String();
		case DICTIONARY: {
			RecursionGuard guard;
			// A Dictionary that contains itself would recurse without end. Past the depth limit
			// the inner level is replaced by this marker and an error is raised.
			ERR_FAIL_COND_V(guard.exceeded(), "{...}");
			const Dictionary &d = VA::get<Dictionary>(*this);
			// pairs sorted by the key's text
			struct Pair {
				String key;
				String text;
				bool operator<(const Pair &p_other) const { return key < p_other.key; }
			};
			// Pairs are collected first because they print in the order of their key text, not in
			// the order in which next() walks them. Keys "b" and "a" with values 1 and 2 give
			// "(a:2), (b:1)", with no braces around the whole.
			Vector<Pair> pairs;
			// next(nullptr) starts the walk and each key leads to the following one, so the
			// Dictionary must not change inside the loop.
			for (const Variant *k = d.next(nullptr); k; k = d.next(k)) {
				Pair p;
				p.key = k->operator String();
				p.text = "(" + p.key + ":" + d[*k].operator String() + ")";
				pairs.push_back(p);
			}
			pairs.sort();
			Vector<String> parts;
			for (int i = 0; i < pairs.size(); i++)
				parts.push_back(pairs[i].text);
			return _join(parts, ", ");
		}
		case ARRAY: {
			RecursionGuard guard;
			// Uses the same per-thread counter as the Dictionary case, so a cycle that passes
			// through both kinds of container is cut off too.
			ERR_FAIL_COND_V(guard.exceeded(), "[...]");
			const Array &a = VA::get<Array>(*this);
			String s = "[";
			for (int i = 0; i < a.size(); i++) {
				if (i > 0)
					s += ", ";
				s += a[i].operator String();
			}
			return s + "]";
		}
		case INT_ARRAY:
			return _typed_array_text(VA::get<DVector<int>>(*this));
		case REAL_ARRAY:
			return _typed_array_text(VA::get<DVector<float>>(*this));
		case STRING_ARRAY:
			return _typed_array_text(VA::get<DVector<String>>(*this));
		case VECTOR2_ARRAY:
			return _typed_array_text(VA::get<DVector<Vector2>>(*this));
		case VECTOR3_ARRAY:
			return _typed_array_text(VA::get<DVector<Vector3>>(*this));
		// Contents are left out for these types; a RAW_ARRAY, for instance, prints as "[RawArray]"
		// whatever it holds.
		case IMAGE:
		case RID:
		case RAW_ARRAY:
		case COLOR_ARRAY:
			return "[" + get_type_name(type) + "]";
		default:
			return "[" + get_type_name(type) + "]";
	}
}

// Goes through the text form, so non-text types convert as well: INT 5 gives the name "5".
Variant::operator StringName() const {
	return StringName(operator String());
}

Variant::operator Vector2() const {
	// Vector types do not convert into one another: anything but a VECTOR2 gives a default
	// Vector2. _can_convert() lists no source for it either.
	return type == VECTOR2 ? VA::get<Vector2>(*this) : Vector2();
}

Variant::operator Rect2() const {
	return type == RECT2 ? VA::get<Rect2>(*this) : Rect2();
}

Variant::operator Vector3() const {
	return type == VECTOR3 ? VA::get<Vector3>(*this) : Vector3();
}

Variant::operator Plane() const {
	return type == PLANE ? VA::get<Plane>(*this) : Plane();
}

Variant::operator ::AABB() const {
	return type == AABB ? VA::get<::AABB>(*this) : ::AABB();
}

Variant::operator Matrix32() const {
	if (type == MATRIX32)
		return VA::get<Matrix32>(*this);
	if (type == TRANSFORM) {
		// the x/y part of the 3D transform
		const Transform &t = VA::get<Transform>(*this);
		// The two indices change places between the layouts: basis element [1][0] becomes matrix
		// element [0][1]. Copying them straight across would transpose the rotation. Whatever the
		// transform does along z is lost.
		Matrix32 m;
		m.elements[0][0] = t.basis.elements[0][0];
		m.elements[0][1] = t.basis.elements[1][0];
		m.elements[1][0] = t.basis.elements[0][1];
		m.elements[1][1] = t.basis.elements[1][1];
		m.elements[2][0] = t.origin.x;
		m.elements[2][1] = t.origin.y;
		return m;
	}
	return Matrix32();
}

Variant::operator Matrix3() const {
	if (type == MATRIX3)
		return VA::get<Matrix3>(*this);
	if (type == QUAT)
		return Matrix3(VA::get<Quat>(*this));
	// Keeps the basis alone; the origin has no place in a Matrix3.
	if (type == TRANSFORM)
		return VA::get<Transform>(*this).basis;
	return Matrix3();
}

Variant::operator Quat() const {
	if (type == QUAT)
		return VA::get<Quat>(*this);
	// The quaternion is derived from the matrix by the math class, so the result is meaningful for
	// a rotation and loses scale or shear.
	if (type == MATRIX3)
		return VA::get<Matrix3>(*this).operator Quat();
	if (type == TRANSFORM)
		return VA::get<Transform>(*this).basis.operator Quat();
	return Quat();
}

Variant::operator Transform() const {
	switch (type) {
		case TRANSFORM:
			return VA::get<Transform>(*this);
		case MATRIX3:
			// A matrix or quaternion carries no position, so the origin is zero.
			return Transform(VA::get<Matrix3>(*this), Vector3());
		case QUAT:
			return Transform(Matrix3(VA::get<Quat>(*this)), Vector3());
		case MATRIX32: {
			const Matrix32 &m = VA::get<Matrix32>(*this);
			// Reverse of operator Matrix32(), with the same change of indices. Elements not set
			// here keep what a default Transform holds, and z of the origin is 0, so a 2D
			// transform survives the trip to 3D and back.
			Transform t;
			t.basis.elements[0][0] = m.elements[0][0];
			t.basis.elements[1][0] = m.elements[0][1];
			t.basis.elements[0][1] = m.elements[1][0];
			t.basis.elements[1][1] = m.elements[1][1];
			t.origin = Vector3(m.elements[2][0], m.elements[2][1], 0);
			return t;
		}
		default:
			return Transform();
	}
}

Variant::operator Color() const {
	if (type == COLOR)
		return VA::get<Color>(*this);
	if (type == STRING)
		return Color::html(VA::get<String>(*this));
	// Uses the low 32 bits of the integer as the packed colour; higher bits are dropped.
	if (type == INT)
		return Color::hex((uint32_t)_data._int);
	return Color();
}

Variant::operator Image() const {
	return type == IMAGE ? VA::get<Image>(*this) : Image();
}

Variant::operator NodePath() const {
	// Text is parsed into a path, which makes STRING and NODE_PATH interchangeable for callers
	// that want a NodePath.
	if (type == NODE_PATH)
		return VA::get<NodePath>(*this);
	if (type == STRING)
		return NodePath(VA::get<String>(*this));
	return NodePath();
}

Variant::operator ::RID() const {
	if (type == RID)
		return VA::get<::RID>(*this);
	if (type == OBJECT) {
		const VariantObjData &od = VA::get<VariantObjData>(*this);
		// A counted object is asked for its RID directly, without a method call by name.
		if (!od.ref.is_null())
			return od.ref.get_rid();
		Object *o = _get_obj_ptr();
		// An object held by plain pointer is asked through its "get_rid" method. A failed call or
		// a result of another type is dropped, and the function falls through to the empty RID.
		if (o) {
			Variant::CallError ce;
			Variant ret = o->call("get_rid", nullptr, 0, ce);
			if (ce.error == Variant::CallError::CALL_OK && ret.get_type() == RID)
				return VA::get<::RID>(ret);
		}
	}
	return ::RID();
}

Variant::operator InputEvent() const {
	return type == INPUT_EVENT ? VA::get<InputEvent>(*this) : InputEvent();
}

// Can be null even when the type is OBJECT, so the result has to be tested before use.
Variant::operator Object *() const {
	return _get_obj_ptr();
}

Variant::operator RefPtr() const {
	// An OBJECT made from a plain pointer had no reference stored, so nothing counted comes back
	// even while operator Object *() still finds the object.
	if (type == OBJECT)
		return VA::get<VariantObjData>(*this).ref;
	return RefPtr();
}

Variant::operator Dictionary() const {
	return type == DICTIONARY ? VA::get<Dictionary>(*this) : Dictionary();
}

// Builds a new Array with each element boxed in its own Variant. Later changes to that Array do
// not reach the typed array it came from.
template <class T>
static Array _typed_to_array(const DVector<T> &p_from) {
	Array a;
	int n = p_from.size();
	a.resize(n);
	for (int i = 0; i < n; i++)
		a.set(i, Variant(p_from.get(i)));
	return a;
}

// Packed arrays are converted element by element, at a cost that grows with their size; types that
// are no array give an empty Array.
Variant::operator Array() const {
	switch (type) {
		case ARRAY:
			return VA::get<Array>(*this);
		case RAW_ARRAY:
			return _typed_to_array(VA::get<DVector<uint8_t>>(*this));
		case INT_ARRAY:
			return _typed_to_array(VA::get<DVector<int>>(*this));
		case REAL_ARRAY:
			return _typed_to_array(VA::get<DVector<float>>(*this));
		case STRING_ARRAY:
			return _typed_to_array(VA::get<DVector<String>>(*this));
		case VECTOR2_ARRAY:
			return _typed_to_array(VA::get<DVector<Vector2>>(*this));
		case VECTOR3_ARRAY:
			return _typed_to_array(VA::get<DVector<Vector3>>(*this));
		case COLOR_ARRAY:
			return _typed_to_array(VA::get<DVector<Color>>(*this));
		default:
			return Array();
	}
}

#ifdef VARIANT_HAS_IP_ADDRESS
Variant::operator IP_Address() const {
	if (type == STRING)
		return IP_Address(VA::get<String>(*this));
	return IP_Address();
}
#endif

// A typed array: as is when the type matches, element by element from an
// ARRAY, otherwise empty.
template <class T>
static DVector<T> _to_dvector(const Variant &p_v, Variant::Type p_type) {
	if (p_v.get_type() == p_type)
		return VA::get<DVector<T>>(p_v);
	DVector<T> d;
	if (p_v.get_type() == Variant::ARRAY) {
		const Array &a = VA::get<Array>(p_v);
		int n = a.size();
		d.resize(n);
		// The cast selects Variant's operator for T. An element that does not fit becomes that
		// operator's default and is not skipped, so size and positions stay the same: 1, "7" and a
		// Vector2 read as integers give 1, 7 and 0.
		for (int i = 0; i < n; i++)
			d.set(i, (T)a[i]);
	}
	return d;
}

Variant::operator DVector<uint8_t>() const { return _to_dvector<uint8_t>(*this, RAW_ARRAY); }
Variant::operator DVector<int>() const { return _to_dvector<int>(*this, INT_ARRAY); }
Variant::operator DVector<float>() const { return _to_dvector<float>(*this, REAL_ARRAY); }
Variant::operator DVector<String>() const { return _to_dvector<String>(*this, STRING_ARRAY); }
Variant::operator DVector<Vector3>() const { return _to_dvector<Vector3>(*this, VECTOR3_ARRAY); }
Variant::operator DVector<Color>() const { return _to_dvector<Color>(*this, COLOR_ARRAY); }
Variant::operator DVector<Vector2>() const { return _to_dvector<Vector2>(*this, VECTOR2_ARRAY); }

// Planes have no packed type, so an ARRAY is the one source. Elements that are not planes become
// default planes.
Variant::operator DVector<Plane>() const {
	DVector<Plane> d;
	if (type == ARRAY) {
		const Array &a = VA::get<Array>(*this);
		d.resize(a.size());
		for (int i = 0; i < a.size(); i++)
			d.set(i, a[i].operator Plane());
	}
	return d;
}

Variant::operator DVector<Face3>() const {
	// Reusing this operator means that a VECTOR3_ARRAY and an ARRAY of vectors both work as
	// sources.
	DVector<Vector3> v = operator DVector<Vector3>();
	DVector<Face3> d;
	// Takes whole triples only: 7 vectors give 2 faces and the last vector is left out.
	int n = v.size() / 3;
	d.resize(n);
	for (int i = 0; i < n; i++) {
		Face3 f;
		for (int j = 0; j < 3; j++)
			f.vertex[j] = v.get(i * 3 + j);
		d.set(i, f);
	}
	return d;
}

template <class T>
static Vector<T> _to_vector(const Variant &p_v) {
	// The implicit conversion picks operator DVector<T>, so the rules of _to_dvector() apply here
	// unchanged. The elements are then copied a second time into the Vector.
	DVector<T> d = p_v;
	Vector<T> r;
	int n = d.size();
	r.resize(n);
	for (int i = 0; i < n; i++)
		r.set(i, d.get(i));
	return r;
}

Variant::operator Vector<uint8_t>() const { return _to_vector<uint8_t>(*this); }
Variant::operator Vector<int>() const { return _to_vector<int>(*this); }
Variant::operator Vector<float>() const { return _to_vector<float>(*this); }
Variant::operator Vector<String>() const { return _to_vector<String>(*this); }
Variant::operator Vector<Vector3>() const { return _to_vector<Vector3>(*this); }
Variant::operator Vector<Color>() const { return _to_vector<Color>(*this); }
Variant::operator Vector<Vector2>() const { return _to_vector<Vector2>(*this); }

Variant::operator Vector<Variant>() const {
	// Going through operator Array() lets the packed arrays in too, each element boxed as a
	// Variant.
	Array a = operator Array();
	Vector<Variant> r;
	r.resize(a.size());
	for (int i = 0; i < a.size(); i++)
		r.set(i, a[i]);
	return r;
}

Variant::operator Vector<StringName>() const {
	// Fetched as text first, so both a STRING_ARRAY and an ARRAY are accepted; elements of the
	// latter are turned into text one by one.
	DVector<String> d = operator DVector<String>();
	Vector<StringName> r;
	r.resize(d.size());
	for (int i = 0; i < d.size(); i++)
		r.set(i, StringName(d.get(i)));
	return r;
}

Variant::operator Vector<::RID>() const {
	Array a = operator Array();
	Vector<::RID> r;
	r.resize(a.size());
	// Each element converts on its own, so an array of objects yields the RIDs those objects
	// report.
	for (int i = 0; i < a.size(); i++)
		r.set(i, a[i].operator ::RID());
	return r;
}

Variant::operator Vector<Plane>() const {
	Array a = operator Array();
	Vector<Plane> r;
	r.resize(a.size());
	for (int i = 0; i < a.size(); i++)
		r.set(i, a[i].operator Plane());
	return r;
}

// ------------------------------------------------------------ queries

bool Variant::is_ref() const {
	// The type test has to come first, because reading VariantObjData from another payload would
	// misread its bytes. An object held by plain pointer gives false.
	return type == OBJECT && !VA::get<VariantObjData>(*this).ref.is_null();
}

// An OBJECT counts as shared whatever it holds, null included, because the Variant stores a handle
// and not the object. Dictionary and Array answer for themselves, and the remaining types, packed
// arrays among them, report false.
bool Variant::is_shared() const {
	switch (type) {
		case OBJECT:
			return true;
		case DICTIONARY:
			return VA::get<Dictionary>(*this).is_shared();
		case ARRAY:
			return VA::get<Array>(*this).is_shared();
		default:
			return false;
	}
}

// r_valid separates a value that is false from a type with no truth value. Vectors, matrices,
// containers and the other types in the default case clear it and return false whether or not they
// are empty.
bool Variant::booleanize(bool &r_valid) const {
	r_valid = true;
	switch (type) {
		case NIL:
			return false;
		case BOOL:
			return _data._bool;
		case INT:
			return _data._int != 0;
		case REAL:
			// NaN differs from 0.0 and so counts as true.
			return _data._real != 0.0;
		case STRING:
			return !VA::get<String>(*this).empty();
		case RID:
			return VA::get<::RID>(*this).get_id() != 0;
		case NODE_PATH:
			return !VA::get<NodePath>(*this).is_empty();
		case OBJECT:
			// A deleted object is false, the same as a null one.
			return _get_obj_ptr() != nullptr;
		default:
			r_valid = false;
			return false;
	}
}

bool Variant::is_zero() const {
	switch (type) {
		case NIL:
			return true;
		case BOOL:
			return false;
		case INT:
			return _data._int == 0;
		case REAL:
			return _data._real == 0.0;
		case STRING:
			return VA::get<String>(*this).empty();
		case VECTOR2:
			// For this and the other math types zero means equal to a default-constructed value,
			// so the answer follows from what their constructors set.
			return VA::get<Vector2>(*this) == Vector2();
		case RECT2:
			return VA::get<Rect2>(*this) == Rect2();
		case VECTOR3:
			return VA::get<Vector3>(*this) == Vector3();
		case PLANE:
			return VA::get<Plane>(*this) == Plane();
		case AABB:
			return VA::get<::AABB>(*this) == ::AABB();
		case MATRIX32:
			return VA::get<Matrix32>(*this) == Matrix32();
		case MATRIX3:
			return VA::get<Matrix3>(*this) == Matrix3();
		case TRANSFORM:
			return VA::get<Transform>(*this) == Transform();
		case QUAT:
			return VA::get<Quat>(*this) == Quat();
		case COLOR:
			return VA::get<Color>(*this) == Color();
		case IMAGE:
			return VA::get<Image>(*this).empty();
		case NODE_PATH:
			return VA::get<NodePath>(*this).is_empty();
		case RID:
			return VA::get<::RID>(*this).get_id() == 0;
		case OBJECT:
			// Agrees with booleanize(): null and deleted objects count as zero.
			return _get_obj_ptr() == nullptr;
		case INPUT_EVENT:
			return VA::get<InputEvent>(*this).type == InputEvent::NONE;
		case DICTIONARY:
			return VA::get<Dictionary>(*this).empty();
		case ARRAY:
			return VA::get<Array>(*this).empty();
		case RAW_ARRAY:
			return VA::get<DVector<uint8_t>>(*this).size() == 0;
		case INT_ARRAY:
			return VA::get<DVector<int>>(*this).size() == 0;
		case REAL_ARRAY:
			return VA::get<DVector<float>>(*this).size() == 0;
		case STRING_ARRAY:
			return VA::get<DVector<String>>(*this).size() == 0;
		case VECTOR2_ARRAY:
			return VA::get<DVector<Vector2>>(*this).size() == 0;
		case VECTOR3_ARRAY:
			return VA::get<DVector<Vector3>>(*this).size() == 0;
		case COLOR_ARRAY:
			return VA::get<DVector<Color>>(*this).size() == 0;
		default:
			return false;
	}
}

bool Variant::is_one() const {
	switch (type) {
		case NIL:
			return true;
		case BOOL:
			return _data._bool;
		case INT:
			return _data._int == 1;
		case REAL:
			return _data._real == 1.0;
		case VECTOR2:
			return VA::get<Vector2>(*this) == Vector2(1, 1);
		case RECT2:
			return VA::get<Rect2>(*this) == Rect2(1, 1, 1, 1);
		case VECTOR3:
			return VA::get<Vector3>(*this) == Vector3(1, 1, 1);
		case PLANE:
			return VA::get<Plane>(*this) == Plane(1, 1, 1, 1);
		case COLOR:
			return VA::get<Color>(*this) == Color(1, 1, 1, 1);
		default:
			// Types with no value of one, such as String or Array, count as one when they are not
			// zero, so non-empty text gives true.
			return !is_zero();
	}
}

// ------------------------------------------------------------ hash

static _FORCE_INLINE_ uint32_t _hash_v2(const Vector2 &v, uint32_t h) {
	// The running hash goes in and comes out, so calls can be chained, and since each step builds
	// on the last, the order of the components matters.
	h = hash_djb2_one_float(v.x, h);
	return hash_djb2_one_float(v.y, h);
}

static _FORCE_INLINE_ uint32_t _hash_v3(const Vector3 &v, uint32_t h) {
	h = hash_djb2_one_float(v.x, h);
	h = hash_djb2_one_float(v.y, h);
	return hash_djb2_one_float(v.z, h);
}

static _FORCE_INLINE_ uint32_t _hash_color(const Color &c, uint32_t h) {
	h = hash_djb2_one_float(c.r, h);
	h = hash_djb2_one_float(c.g, h);
	h = hash_djb2_one_float(c.b, h);
	return hash_djb2_one_float(c.a, h);
}

static uint32_t _hash_bytes(const uint8_t *p_bytes, int p_len, uint32_t h) {
	// Each byte is a step of its own, so the result depends on both their values and their order.
	for (int i = 0; i < p_len; i++)
		h = hash_djb2_one_32(p_bytes[i], h);
	return h;
}

// Different values may share a hash, and a lookup still has to compare them: a REAL is narrowed to
// float first, and every IMAGE gives 0. Composite types pass one running value through their parts
// in a fixed order, so changing that order changes their hashes.
uint32_t Variant::hash() const {
	switch (type) {
		case NIL:
			return 0;
		case BOOL:
			return _data._bool ? 1 : 0;
		case INT:
			// Keeps the low 32 bits, so 4294967297 hashes like 1.
			return (uint32_t)_data._int;
		case REAL:
			return hash_djb2_one_float((float)_data._real);
		case STRING:
			return VA::get<String>(*this).hash();
		case VECTOR2:
			return _hash_v2(VA::get<Vector2>(*this), 5381);
		case RECT2: {
			const Rect2 &r = VA::get<Rect2>(*this);
			// The inner call runs first, so the position is hashed before the size.
			return _hash_v2(r.size, _hash_v2(r.pos, 5381));
		}
		case VECTOR3:
			return _hash_v3(VA::get<Vector3>(*this), 5381);
		case MATRIX32: {
			const Matrix32 &m = VA::get<Matrix32>(*this);
			uint32_t h = 5381;
			// h is carried from one row to the next; restarting it per row would let the last row
			// alone decide the result.
			for (int i = 0; i < 3; i++)
				h = _hash_v2(m.elements[i], h);
			return h;
		}
		case PLANE: {
			const Plane &p = VA::get<Plane>(*this);
			return hash_djb2_one_float(p.d, _hash_v3(p.normal, 5381));
		}
		case QUAT: {
			const Quat &q = VA::get<Quat>(*this);
			uint32_t h = hash_djb2_one_float(q.x);
			h = hash_djb2_one_float(q.y, h);
			h = hash_djb2_one_float(q.z, h);
			return hash_djb2_one_float(q.w, h);
		}
		case AABB: {
			const ::AABB &a = VA::get<::AABB>(*this);
			return _hash_v3(a.size, _hash_v3(a.pos, 5381));
		}
		case MATRIX3: {
			const Matrix3 &m = VA::get<Matrix3>(*this);
			uint32_t h = 5381;
			for (int i = 0; i < 3; i++)
				h = _hash_v3(m.elements[i], h);
			return h;
		}
		case TRANSFORM: {
			const Transform &t = VA::get<Transform>(*this);
			uint32_t h = 5381;
			for (int i = 0; i < 3; i++)
				h = _hash_v3(t.basis.elements[i], h);
			return _hash_v3(t.origin, h);
		}
		case COLOR:
			return _hash_color(VA::get<Color>(*this), 5381);
		case IMAGE:
			return 0;
		case NODE_PATH:
			return VA::get<NodePath>(*this).hash();
		case RID:
			return 177573 + (uint32_t)VA::get<::RID>(*this).get_id();
		case OBJECT:
			// Goes by identity: two Variants holding the same live object hash alike, whatever the
			// object contains.
			return 177573 + (uint32_t)(uintptr_t)_get_obj_ptr();
		case INPUT_EVENT:
			return _hash_bytes((const uint8_t *)&VA::get<InputEvent>(*this), sizeof(InputEvent), 5381);
		case DICTIONARY:
			return VA::get<Dictionary>(*this).hash();
		case ARRAY:
			return VA::get<Array>(*this).hash();
		case RAW_ARRAY: {
			const DVector<uint8_t> &d = VA::get<DVector<uint8_t>>(*this);
			uint32_t h = 5381;
			for (int i = 0; i < d.size(); i++)
				h = hash_djb2_one_32(d.get(i), h);
			return h;
		}
		case INT_ARRAY: {
			const DVector<int> &d = VA::get<DVector<int>>(*this);
			uint32_t h = 5381;
			for (int i = 0; i < d.size(); i++) {
				uint32_t v = (uint32_t)d.get(i);
				// Shifts feed the lowest byte first, so the result does not depend on the
				// machine's byte order: 0x01020304 goes in as 04, 03, 02, 01.
				for (int b = 0; b < 4; b++)
					h = hash_djb2_one_32((v >> (8 * b)) & 0xFF, h);
			}
			return h;
		}
		case REAL_ARRAY: {
			const DVector<float> &d = VA::get<DVector<float>>(*this);
			uint32_t h = 5381;
			for (int i = 0; i < d.size(); i++) {
				float f = d.get(i);
				uint32_t v;
				// memcpy gives the bit pattern of the float without breaking the aliasing rules,
				// as reading it through a cast pointer would.
				memcpy(&v, &f, 4);
				for (int b = 0; b < 4; b++)
					h = hash_djb2_one_32((v >> (8 * b)) & 0xFF, h);
			}
			return h;
		}
		case STRING_ARRAY: {
			const DVector<String> &d = VA::get<DVector<String>>(*this);
			uint32_t h = 5381;
			// Folds in one hash per string and not its characters, so the way text is split
			// between elements affects the result.
			for (int i = 0; i < d.size(); i++)
				h = hash_djb2_one_32(d.get(i).hash(), h);
			return h;
		}
		case VECTOR2_ARRAY: {
			const DVector<Vector2> &d = VA::get<DVector<Vector2>>(*this);
			uint32_t h = 5381;
			for (int i = 0; i < d.size(); i++)
				h = _hash_v2(d.get(i), h);
			return h;
		}
		case VECTOR3_ARRAY: {
			const DVector<Vector3> &d = VA::get<DVector<Vector3>>(*this);
			uint32_t h = 5381;
			for (int i = 0; i < d.size(); i++)
				h = _hash_v3(d.get(i), h);
			return h;
		}
		case COLOR_ARRAY: {
			const DVector<Color> &d = VA::get<DVector<Color>>(*this);
			uint32_t h = 5381;
			for (int i = 0; i < d.size(); i++)
				h = _hash_color(d.get(i), h);
			return h;
		}
		default:
			return 0;
	}
}

// ------------------------------------------------------------ comparison

bool Variant::operator==(const Variant &p_variant) const {
	// Types have to match before anything else, so INT 1 does not equal REAL 1.0 here, whatever
	// evaluate() makes of a mixed pair. The same test keeps evaluate() from being called for such
	// pairs.
	if (type != p_variant.type)
		return false;
	bool valid = true;
	Variant res;
	evaluate(OP_EQUAL, *this, p_variant, res, valid);
	// The payload is read as a bool only after the tag confirms it. A pair that evaluate() cannot
	// compare counts as unequal.
	return valid && res.type == BOOL && res._data._bool;
}

bool Variant::operator!=(const Variant &p_variant) const {
	return !(*this == p_variant);
}

bool Variant::operator<(const Variant &p_variant) const {
	// Mixed types are ordered by their enum value, which groups a sorted list by type: any INT
	// comes before any REAL, whatever the numbers are.
	if (type != p_variant.type)
		return type < p_variant.type;
	bool valid = true;
	Variant res;
	evaluate(OP_LESS, *this, p_variant, res, valid);
	// A failed comparison gives false in both directions, so a sort treats such values as
	// equivalent.
	return valid && res.type == BOOL && res._data._bool;
}

// ------------------------------------------------------------ call errors

String Variant::get_call_error_text(Object *p_base, const StringName &p_method, const Variant **p_argptrs, int p_argcount, const Variant::CallError &ce) {
	// ce.argument has two meanings in the cases below. For an invalid argument it is a zero-based
	// index, shown to the reader plus one; for a wrong argument count it is the number the method
	// expected.
	String err_text;
	switch (ce.error) {
		case CallError::CALL_OK:
			return "Call OK";
		case CallError::CALL_INVALID_METHOD:
			err_text = "Method not found.";
			break;
		case CallError::CALL_INVALID_ARGUMENT: {
			// The index and both pointers are checked before use, with "Nil" as the fallback name.
			// A String passed first where an int is wanted gives "Cannot convert argument 1 from
			// String to int."
			String from = (ce.argument >= 0 && ce.argument < p_argcount && p_argptrs && p_argptrs[ce.argument]) ? get_type_name(p_argptrs[ce.argument]->get_type()) : String("Nil");
			err_text = "Cannot convert argument " + itos(ce.argument + 1) + " from " + from + " to " + get_type_name(ce.expected) + ".";
		} break;
		case CallError::CALL_TOO_MANY_ARGUMENTS:
		case CallError::CALL_TOO_FEW_ARGUMENTS:
			err_text = "Method expected " + itos(ce.argument) + " arguments, but called with " + itos(p_argcount) + ".";
			break;
		case CallError::CALL_INSTANCE_IS_NULL:
			err_text = "Instance is null";
			break;
	}
	// Without an object there is no class to name, so the message goes back with just the method
	// in front. p_base is read right after this and has to be non-null by then.
	ERR_FAIL_NULL_V(p_base, "'::" + p_method.operator String() + "': " + err_text);
	String class_name = p_base->get_type();
	// When the script was loaded from a resource file, its file name is added in brackets after
	// the class name. Other scripts add nothing.
	RefPtr script = p_base->get_script();
	if (!script.is_null()) {
		Object *so = script.get_object();
		if (so) {
			String path = so->get("resource/path");
			if (path.is_resource_file())
				class_name += "(" + path.get_file() + ")";
		}
	}
	return "'" + class_name + "::" + p_method.operator String() + "': " + err_text;
}

// ------------------------------------------------------------ helpers

Vector<Variant> varray() {
	return Vector<Variant>();
}

// The longer overloads each call the one with one argument fewer and append their last, so the
// elements keep the order of the arguments.
Vector<Variant> varray(const Variant &p_arg1) {
	Vector<Variant> v;
	v.push_back(p_arg1);
	return v;
}

Vector<Variant> varray(const Variant &p_arg1, const Variant &p_arg2) {
	Vector<Variant> v = varray(p_arg1);
	v.push_back(p_arg2);
	return v;
}

Vector<Variant> varray(const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3) {
	Vector<Variant> v = varray(p_arg1, p_arg2);
	v.push_back(p_arg3);
	return v;
}

Vector<Variant> varray(const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4) {
	Vector<Variant> v = varray(p_arg1, p_arg2, p_arg3);
	v.push_back(p_arg4);
	return v;
}

Vector<Variant> varray(const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) {
	Vector<Variant> v = varray(p_arg1, p_arg2, p_arg3, p_arg4);
	v.push_back(p_arg5);
	return v;
}

String vformat(const String &p_text, const Variant &p1, const Variant &p2, const Variant &p3, const Variant &p4, const Variant &p5) {
	const Variant *args[5] = { &p1, &p2, &p3, &p4, &p5 };
	Array values;
	// Stops at the first NIL, which marks the end of the arguments in use. A NIL passed in the
	// middle therefore hides those after it: 3, NIL, 10 gives a list holding just 3.
	for (int i = 0; i < 5; i++) {
		if (args[i]->get_type() == Variant::NIL)
			break;
		values.push_back(*args[i]);
	}
	bool error = false;
	String fmt = p_text.sprintf(values, &error);
	// On failure sprintf() returns its message in fmt. It is not passed on: the error is raised
	// and the caller gets an empty String.
	ERR_FAIL_COND_V(error, String());
	return fmt;
}

// ------------------------------------------------------------ construct string

String Variant::get_construct_string() const {
	// The writer appends its output to out. Unlike operator String(), the format is that of
	// VariantWriter and not the display text above.
	String out;
	VariantWriter::write_to_string(*this, out);
	return out;
}
