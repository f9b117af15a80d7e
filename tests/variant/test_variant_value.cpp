/*
 * Pins down how Variant behaves as a value: its type tags, conversions, text forms, truth,
 * hashing, ordering, copying and hold on objects. Many of the tests build a local table of cases,
 * pass each row through the call being tested and add the row's index or type names to the failure
 * message. Engine strings go through to_std or text_of first, so that they compare with plain C++
 * text. Each test makes its own values and shares no state with the others, so they can run in any
 * order. Plain Objects are created with memnew and must be freed by the test itself.
 */
#include <gtest/gtest.h>

#include <math.h>
#include <limits>

#include "tests/harness/error_capture.h"
#include "tests/variant/variant_test.h"

TEST(VariantValue, SizeAndTypeNames) {
	EXPECT_EQ(sizeof(Variant), 24u);
	// The order must follow the Variant::Type enum, because the loop below uses the enum value as
	// the index into this list.
	const char *names[] = { "Nil", "bool", "int", "float", "String", "Vector2", "Rect2", "Vector3", "Matrix32", "Plane",
		"Quat", "AABB", "Matrix3", "Transform", "Color", "Image", "NodePath", "RID", "Object", "InputEvent", "Dictionary",
		"Array", "RawArray", "IntArray", "RealArray", "StringArray", "Vector2Array", "Vector3Array", "ColorArray" };
	// An ASSERT, not an EXPECT: the list has 29 entries, and with a larger VARIANT_MAX the loop
	// would read past its end.
	ASSERT_EQ(Variant::VARIANT_MAX, 29);
	for (int i = 0; i < Variant::VARIANT_MAX; i++)
		EXPECT_EQ(to_std(Variant::get_type_name((Variant::Type)i)), names[i]) << i;
	// Values just outside the enum, on either side, give an empty name instead of an out-of-range
	// read.
	EXPECT_EQ(to_std(Variant::get_type_name(Variant::VARIANT_MAX)), "");
	EXPECT_EQ(to_std(Variant::get_type_name((Variant::Type)-1)), "");
}

TEST(VariantValue, ConstructionTypes) {
	struct Case {
		// The first member keeps the Variant as constructed, so the row checks the tag picked by
		// that constructor overload. Several C++ types share one tag: the integer widths all
		// become INT, a Face3 vector becomes VECTOR3_ARRAY, and vectors of Plane or RID have no
		// typed form and become ARRAY.
		Variant v;
		Variant::Type type;
	} cases[] = {
		{ Variant(), Variant::NIL },
		{ Variant(true), Variant::BOOL },
		{ Variant((int8_t)-3), Variant::INT },
		{ Variant((uint16_t)7), Variant::INT },
		{ Variant((int64_t)5), Variant::INT },
		{ Variant((uint64_t)5), Variant::INT },
		{ Variant(1.5f), Variant::REAL },
		{ Variant(2.5), Variant::REAL },
		{ Variant("abc"), Variant::STRING },
		{ Variant(u"wide"), Variant::STRING },
		{ Variant(StringName("name")), Variant::STRING },
		{ Variant(Vector2(1, 2)), Variant::VECTOR2 },
		{ Variant(Rect2(1, 2, 3, 4)), Variant::RECT2 },
		{ Variant(Vector3(1, 2, 3)), Variant::VECTOR3 },
		{ Variant(Matrix32()), Variant::MATRIX32 },
		{ Variant(Plane(0, 1, 0, 2)), Variant::PLANE },
		{ Variant(Quat()), Variant::QUAT },
		{ Variant(AABB()), Variant::AABB },
		{ Variant(Matrix3()), Variant::MATRIX3 },
		{ Variant(Transform()), Variant::TRANSFORM },
		{ Variant(Color(1, 0, 0)), Variant::COLOR },
		{ Variant(Image()), Variant::IMAGE },
		{ Variant(NodePath("a/b")), Variant::NODE_PATH },
		{ Variant(RID()), Variant::RID },
		{ Variant((Object *)nullptr), Variant::OBJECT },
		{ Variant(InputEvent()), Variant::INPUT_EVENT },
		{ Variant(Dictionary()), Variant::DICTIONARY },
		{ Variant(Array()), Variant::ARRAY },
		{ Variant(Vector<Variant>()), Variant::ARRAY },
		{ Variant(DVector<uint8_t>()), Variant::RAW_ARRAY },
		{ Variant(Vector<uint8_t>()), Variant::RAW_ARRAY },
		{ Variant(Vector<int>()), Variant::INT_ARRAY },
		{ Variant(DVector<float>()), Variant::REAL_ARRAY },
		{ Variant(Vector<String>()), Variant::STRING_ARRAY },
		{ Variant(Vector<Vector2>()), Variant::VECTOR2_ARRAY },
		{ Variant(DVector<Vector3>()), Variant::VECTOR3_ARRAY },
		{ Variant(DVector<Face3>()), Variant::VECTOR3_ARRAY },
		{ Variant(Vector<Color>()), Variant::COLOR_ARRAY },
		{ Variant(Vector<Plane>()), Variant::ARRAY },
		{ Variant(Vector<RID>()), Variant::ARRAY },
	};
	for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
		EXPECT_EQ(cases[i].v.get_type(), cases[i].type) << i;

	// 64-bit integers keep their low 32 bits
	EXPECT_EQ(int(Variant((int64_t)4294967297LL)), 1);
	// The bits are kept and read as signed, so 0xFFFFFFFF becomes -1. The line above passes 2^32 +
	// 1, of which only the 1 remains.
	EXPECT_EQ(int(Variant((uint32_t)0xFFFFFFFFu)), -1);
}

TEST(VariantValue, NumericConversions) {
	const double nan = std::numeric_limits<double>::quiet_NaN();
	struct Case {
		Variant v;
		// Fractions are cut toward zero (2.9 gives 2, -2.9 gives -2), NaN gives 0, and values
		// beyond the int range stop at its nearest end. A plain C++ cast of such out-of-range
		// doubles would be undefined. Text is read up to the first character that doesn't fit, so
		// "42abc" gives 42.
		int as_int;
		double as_real;
		bool as_bool;
	} cases[] = {
		{ Variant(true), 1, 1.0, true },
		{ Variant(false), 0, 0.0, false },
		{ Variant(-7), -7, -7.0, true },
		{ Variant(2.9), 2, 2.9, true },
		{ Variant(-2.9), -2, -2.9, true },
		{ Variant(nan), 0, nan, true },
		{ Variant(1e20), 2147483647, 1e20, true },
		{ Variant(-1e20), -2147483647 - 1, -1e20, true },
		{ Variant("42abc"), 42, 42.0, true },
		{ Variant("3.5"), 3, 3.5, true },
		{ Variant(""), 0, 0.0, false },
		{ Variant(Vector2(1, 1)), 0, 0.0, false },
		{ Variant(), 0, 0.0, false },
	};
	for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
		EXPECT_EQ(int(cases[i].v), cases[i].as_int) << i;
		double r = double(cases[i].v);
		// Only NaN differs from itself. That row needs its own check because EXPECT_DOUBLE_EQ
		// never accepts NaN, even against NaN.
		if (cases[i].as_real != cases[i].as_real)
			EXPECT_TRUE(r != r) << i;
		else
			EXPECT_DOUBLE_EQ(r, cases[i].as_real) << i;
		EXPECT_EQ(bool(cases[i].v), cases[i].as_bool) << i;
	}
	// narrower and wider targets saturate too
	EXPECT_EQ((int8_t)Variant(300.0), 127);
	// An unsigned target stops at 0 for negative input and doesn't wrap, which would have given
	// 251 here.
	EXPECT_EQ((uint8_t)Variant(-5.0), 0);
	EXPECT_EQ((int64_t)Variant(1e30), std::numeric_limits<int64_t>::max());
	EXPECT_EQ((uint64_t)Variant(nan), 0u);
}

TEST(VariantValue, ValueConversions) {
	EXPECT_EQ(Color(Variant("#ff0000")), Color(1, 0, 0, 1));
	// A type with no conversion to Color yields the default colour, which is black with alpha 1
	// rather than all zeros.
	EXPECT_EQ(Color(Variant(Vector2())), Color(0, 0, 0, 1));
	EXPECT_EQ(to_std(String(NodePath(Variant("a/b:c")))), "a/b:c");
	EXPECT_TRUE(NodePath(Variant(5)).is_empty());

	Quat q(0, 0, 0, 1);
	// The Variant is built from one type and read as another in a single statement, so both the
	// constructor and the conversion operator are exercised. The quaternion (0, 0, 0, 1) means no
	// rotation, hence the identity matrix.
	Matrix3 m = Variant(q);
	EXPECT_EQ(m, Matrix3());
	Transform t = Variant(Matrix3());
	EXPECT_EQ(t, Transform());
	// The rotation and the offset are both non-trivial, so the round trip through Transform would
	// show a lost or swapped component.
	Matrix32 m32(0.5, Vector2(3, 4));
	Transform t32 = Variant(m32);
	// The 2D offset fills x and y, and z stays 0.
	EXPECT_EQ(t32.origin, Vector3(3, 4, 0));
	Matrix32 back = Variant(t32);
	EXPECT_EQ(back, m32);
	EXPECT_EQ(Vector3(Variant(Vector2(1, 2))), Vector3()); // not covered: zero

	// typed arrays and Array convert element by element
	Array a;
	// The three elements have different types on purpose: the int is taken as it is, 2.7 is cut to
	// 2 and the string "3" is parsed.
	a.push_back(1);
	a.push_back(2.7);
	a.push_back("3");
	DVector<int> ints = Variant(a);
	ASSERT_EQ(ints.size(), 3);
	EXPECT_EQ(ints.get(0), 1);
	EXPECT_EQ(ints.get(1), 2);
	EXPECT_EQ(ints.get(2), 3);
	Array back_a = Variant(ints);
	ASSERT_EQ(back_a.size(), 3);
	// Going back to Array gives each element the type of the typed array, so what began as the
	// string "3" is now an INT.
	EXPECT_EQ(back_a[2].get_type(), Variant::INT);
	// A scalar is not wrapped into a one-element array; the result is empty.
	EXPECT_EQ(DVector<String>(Variant(5)).size(), 0);
	EXPECT_EQ(Array(Variant(5)).size(), 0);
}

TEST(VariantValue, TextForms) {
	Dictionary d;
	// "b" goes in before "a", while the expected text lists a first: the text form orders by key
	// and not by insertion.
	d["b"] = 1;
	d["a"] = 2;
	Array arr;
	arr.push_back(1);
	arr.push_back("x");
	arr.push_back(Vector2(1, 2));
	Vector<Vector2> v2s;
	v2s.push_back(Vector2(1, 2));
	v2s.push_back(Vector2(3, 4));
	Vector<int> ints;
	ints.push_back(1);
	ints.push_back(-2);
	Transform t;
	t.origin = Vector3(1, 2, 3);
	struct Case {
		Variant v;
		const char *text;
	} cases[] = {
		{ Variant(), "" },
		{ Variant(true), "True" },
		{ Variant(false), "False" },
		{ Variant(-12), "-12" },
		{ Variant(2.5), "2.5" },
		{ Variant(3.0), "3" },
		{ Variant("text"), "text" },
		{ Variant(Vector2(1, 2)), "(1, 2)" },
		{ Variant(Rect2(1, 2, 3, 4)), "(1, 2, 3, 4)" },
		{ Variant(Vector3(1, 2.5, 3)), "(1, 2.5, 3)" },
		{ Variant(Matrix32()), "((1, 0), (0, 1), (0, 0))" },
		{ Variant(Plane(0, 1, 0, 2)), "0, 1, 0, 2" },
		{ Variant(Quat(0, 0, 0, 1)), "(0, 0, 0, 1)" },
		{ Variant(AABB(Vector3(1, 2, 3), Vector3(4, 5, 6))), "1, 2, 3 - 4, 5, 6" },
		{ Variant(Matrix3()), "((1, 0, 0), (0, 1, 0), (0, 0, 1))" },
		{ Variant(t), "1, 0, 0, 0, 1, 0, 0, 0, 1 - 1, 2, 3" },
		{ Variant(Color(1, 0.5, 0, 1)), "1,0.5,0,1" },
		{ Variant(NodePath("a/b")), "a/b" },
		{ Variant((Object *)nullptr), "[Object:null]" },
		{ Variant(d), "(a:2), (b:1)" },
		{ Variant(arr), "[1, x, (1, 2)]" },
		{ Variant(ints), "[1, -2]" },
		{ Variant(v2s), "[(1, 2), (3, 4)]" },
		{ Variant(Image()), "[Image]" },
		{ Variant(RID()), "[RID]" },
		{ Variant(Vector<uint8_t>()), "[RawArray]" },
		{ Variant(Vector<Color>()), "[ColorArray]" },
		{ Variant(InputEvent()), "Event: None" },
	};
	for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
		EXPECT_EQ(text_of(cases[i].v), cases[i].text) << i;

	// The instance ID is known only at run time, so this case can't be a row in the table. The
	// text must be taken before memdelete, since a freed object reads as null.
	Object *o = memnew(Object);
	EXPECT_EQ(text_of(Variant(o)), "[Object:" + std::to_string(o->get_instance_ID()) + "]");
	memdelete(o);
}

TEST(VariantValue, CanConvertTables) {
	using V = Variant;
	struct Case {
		V::Type from, to;
		// The strict check is narrower than the loose one. In the rows where they differ, a String
		// is on one side: String to int or bool, and int or InputEvent to String. Direction
		// matters too, as Matrix3 converts to Quat but Transform doesn't convert to Matrix3.
		bool loose, strict;
	} cases[] = {
		{ V::STRING, V::INT, true, false },
		{ V::INT, V::STRING, true, false },
		{ V::NIL, V::OBJECT, true, true },
		{ V::NIL, V::INT, false, false },
		{ V::OBJECT, V::NIL, true, true },
		{ V::OBJECT, V::STRING, false, false },
		{ V::IMAGE, V::STRING, false, false },
		{ V::NODE_PATH, V::STRING, true, true },
		{ V::INT, V::BOOL, true, true },
		{ V::STRING, V::BOOL, true, false },
		{ V::BOOL, V::REAL, true, true },
		{ V::TRANSFORM, V::MATRIX32, true, true },
		{ V::MATRIX32, V::TRANSFORM, true, true },
		{ V::QUAT, V::TRANSFORM, true, true },
		{ V::MATRIX3, V::QUAT, true, true },
		{ V::QUAT, V::MATRIX3, true, true },
		{ V::TRANSFORM, V::MATRIX3, false, false },
		{ V::INT, V::COLOR, true, true },
		{ V::STRING, V::COLOR, true, true },
		{ V::STRING, V::NODE_PATH, true, true },
		{ V::OBJECT, V::RID, true, true },
		{ V::INT_ARRAY, V::ARRAY, true, true },
		{ V::ARRAY, V::COLOR_ARRAY, true, true },
		{ V::INT_ARRAY, V::REAL_ARRAY, false, false },
		{ V::VECTOR2, V::VECTOR3, false, false },
		{ V::DICTIONARY, V::ARRAY, false, false },
		{ V::INPUT_EVENT, V::STRING, true, false },
		{ V::VECTOR3, V::VECTOR3, true, true },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(V::can_convert(c.from, c.to), c.loose) << V::get_type_name(c.from).utf8().get_data() << "->" << V::get_type_name(c.to).utf8().get_data();
		EXPECT_EQ(V::can_convert_strict(c.from, c.to), c.strict) << V::get_type_name(c.from).utf8().get_data() << "->" << V::get_type_name(c.to).utf8().get_data();
	}
	// STRING accepts every type but OBJECT and IMAGE (NIL converts only to OBJECT)
	for (int t = 0; t < V::VARIANT_MAX; t++)
		EXPECT_EQ(V::can_convert((V::Type)t, V::STRING), t != V::NIL && t != V::OBJECT && t != V::IMAGE) << t;
}

TEST(VariantValue, TruthAndZero) {
	struct Case {
		Variant v;
		// Four independent answers. valid tells whether the type has a truth value at all, and
		// value is false when it doesn't. zero and one are asked separately and aren't opposites:
		// NIL is both, while an "a" string counts as one and an opaque black Color as zero in
		// spite of its alpha of 1.
		bool value, valid, zero, one;
	} cases[] = {
		{ Variant(), false, true, true, true },
		{ Variant(true), true, true, false, true },
		{ Variant(0), false, true, true, false },
		{ Variant(1), true, true, false, true },
		{ Variant(0.0), false, true, true, false },
		{ Variant(1.0), true, true, false, true },
		{ Variant(""), false, true, true, false },
		{ Variant("a"), true, true, false, true },
		{ Variant(NodePath()), false, true, true, false },
		{ Variant(RID()), false, true, true, false },
		{ Variant((Object *)nullptr), false, true, true, false },
		{ Variant(Vector2(1, 1)), false, false, false, true },
		{ Variant(Color(0, 0, 0, 1)), false, false, true, false },
		{ Variant(Color(1, 1, 1, 1)), false, false, false, true },
		{ Variant(Transform()), false, false, true, false },
		{ Variant(Quat()), false, false, true, false },
		{ Variant(Plane(1, 1, 1, 1)), false, false, false, true },
		{ Variant(Array()), false, false, true, false },
		{ Variant(InputEvent()), false, false, true, false },
	};
	for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
		// Reset for each row, so that a true left by the previous row can't carry over.
		bool valid = false;
		EXPECT_EQ(cases[i].v.booleanize(valid), cases[i].value) << i;
		EXPECT_EQ(valid, cases[i].valid) << i;
		EXPECT_EQ(cases[i].v.is_zero(), cases[i].zero) << i;
		EXPECT_EQ(cases[i].v.is_one(), cases[i].one) << i;
	}
}

TEST(VariantValue, Hashes) {
	// djb2 steps over 32-bit float patterns, -0.0 entering as 0
	EXPECT_EQ(Variant(Vector2(0.0, 1)).hash(), Variant(Vector2(-0.0, 1)).hash());
	// The components are hashed in sequence, so swapping them changes the result.
	EXPECT_NE(Variant(Vector2(1, 2)).hash(), Variant(Vector2(2, 1)).hash());
	EXPECT_EQ(Variant().hash(), 0u);
	EXPECT_EQ(Variant(Image()).hash(), 0u);
	EXPECT_EQ(Variant(true).hash(), 1u);
	// An int hashes to its own bit pattern, which is what the Array and Dictionary sums below rely
	// on.
	EXPECT_EQ(Variant(-1).hash(), 0xFFFFFFFFu);
	EXPECT_EQ(Variant("abc").hash(), String("abc").hash());
	EXPECT_EQ(Variant(NodePath("a/b")).hash(), NodePath("a/b").hash());
	float f = 1.5f;
	uint32_t bits;
	// Copying the bytes gets the float's bit pattern without breaking the aliasing rules that a
	// pointer cast would.
	memcpy(&bits, &f, 4);
	// One djb2 step is hash * 33 + value, starting from 5381. The number is hashed as a 32-bit
	// float, and 1.5 is exact in both widths.
	EXPECT_EQ(Variant(1.5).hash(), 5381u * 33u + bits);
	EXPECT_EQ(Variant(RID()).hash(), 177573u);

	Array a;
	// 177573 is 5381 * 33, a single step that adds zero. Each element then adds one more step with
	// its own hash, here 2.
	EXPECT_EQ(a.hash(), 177573u);
	a.push_back(2);
	EXPECT_EQ(a.hash(), 177573u * 33u + 2u);
	Dictionary d;
	EXPECT_EQ(d.hash(), 177593u);
	d[1] = 2;
	// A pair adds two steps, first the key (1) and then the value (2).
	EXPECT_EQ(d.hash(), (177593u * 33u + 1u) * 33u + 2u);

	// equal values hash alike even in separate storage
	Vector<int> v1, v2;
	v1.push_back(7);
	v2.push_back(7);
	EXPECT_EQ(Variant(v1).hash(), Variant(v2).hash());
	InputEvent e1, e2;
	e1.type = e2.type = InputEvent::KEY;
	e1.key.scancode = e2.key.scancode = 65;
	EXPECT_EQ(Variant(e1).hash(), Variant(e2).hash());
}

TEST(VariantValue, EqualityAndOrder) {
	// Equality requires the same type; no numeric conversion takes place.
	EXPECT_FALSE(Variant(1) == Variant(1.0));
	EXPECT_TRUE(Variant(1) < Variant(1.0));
	// Unequal values must be ordered in exactly one direction. The numbers are the same here, so
	// INT coming before REAL is what separates them.
	EXPECT_FALSE(Variant(1.0) < Variant(1));
	EXPECT_TRUE(Variant("a") < Variant("b"));
	// x is compared first and settles it: 1 < 2, although y is larger on the left.
	EXPECT_TRUE(Variant(Vector2(1, 5)) < Variant(Vector2(2, 0)));

	Dictionary d1, d2;
	d1["k"] = 1;
	d2["k"] = 1;
	EXPECT_FALSE(Variant(d1) == Variant(d2)); // separate storage
	// Copying the handle shares the storage, so d1 and d3 are equal where d1 and d2, with the same
	// contents, were not.
	Dictionary d3 = d1;
	EXPECT_TRUE(Variant(d1) == Variant(d3));

	Array a1, a2;
	a1.push_back(1);
	a2.push_back(1);
	EXPECT_TRUE(Variant(a1) == Variant(a2)); // element by element
	a2.push_back(2);
	EXPECT_FALSE(Variant(a1) == Variant(a2));
	EXPECT_TRUE(Variant(a1) < Variant(a2)); // shorter first
}

TEST(VariantValue, CopySemantics) {
	// an unshared Array copy is independent
	Array a;
	a.push_back(1);
	Array b = a;
	b.push_back(2);
	EXPECT_EQ(a.size(), 1);
	EXPECT_EQ(b.size(), 2);
	Variant va = a;
	// The array passes through a Variant on its way to c, and the copy must remain independent
	// over both steps.
	Array c = va;
	c.push_back(3);
	EXPECT_EQ(a.size(), 1);

	// a shared one is seen by all handles
	Array s(true);
	s.push_back(1);
	Array t = s;
	t.push_back(2);
	EXPECT_EQ(s.size(), 2);
	Variant vs = s;
	// The shared flag survives being stored in a Variant, and the handle taken back out still
	// writes to the same storage, so s grows to 3.
	EXPECT_TRUE(vs.is_shared());
	Array u = vs;
	u.push_back(3);
	EXPECT_EQ(s.size(), 3);

	// Dictionary handles share until written (copy-on-write)
	Dictionary d;
	d["x"] = 1;
	Dictionary e = d;
	e["y"] = 2;
	EXPECT_EQ(d.size(), 1);
	EXPECT_EQ(e.size(), 2);
	Dictionary sd(true);
	Dictionary se = sd;
	// A dictionary made with true is shared: the write goes through to sd instead of splitting off
	// a copy as it did for e.
	se["y"] = 2;
	EXPECT_EQ(sd.size(), 1);

	// the read-only operator[] never inserts
	const Dictionary &cd = d;
	// The const reference selects the read-only overload. On d itself the same brackets would
	// insert the missing key, as d["x"] did above.
	EXPECT_EQ(cd["missing"].get_type(), Variant::NIL);
	EXPECT_EQ(d.size(), 1);
	EXPECT_FALSE(d.has("missing"));

	// deep-copied payloads are independent
	Variant m = Matrix3();
	Variant m2 = m;
	// Writes into m2 in place. If the two shared one matrix payload, m would no longer be the
	// identity.
	m2.set(0, Vector3(5, 5, 5));
	EXPECT_EQ(Matrix3(m), Matrix3());

	// assigning a value that lives inside the target's own payload
	Array holder;
	holder.push_back("inner");
	Variant vh = holder;
	// Assignment replaces the array that holds the value being assigned, so that value has to be
	// secured before the old payload is released.
	vh = Array(vh)[0];
	EXPECT_EQ(text_of(vh), "inner");
}

TEST(VariantValue, FreedObjectReadsAsNull) {
	Object *o = memnew(Object);
	Variant v = o;
	EXPECT_EQ((Object *)v, o);
	EXPECT_TRUE(bool(v));
	// A Variant doesn't own a plain Object, so this really frees it while v still refers to it.
	// From here on only v may be used, not o.
	memdelete(o);
	EXPECT_EQ((Object *)v, nullptr);
	EXPECT_EQ(text_of(v), "[Object:null]");
	EXPECT_TRUE(v.is_zero());
	// Starts as true, so the later check passes only if get_named itself reports the failure.
	bool valid = true;
	// evaluate returns a Variant, hence the explicit conversion to bool. A freed object compares
	// equal to NIL.
	EXPECT_TRUE(Variant::evaluate(Variant::OP_EQUAL, Variant(), v).operator bool());
	v.get_named("anything", &valid);
	EXPECT_FALSE(valid);
	Variant::CallError ce;
	v.call("get_type", nullptr, 0, ce);
	// Calling a method on the freed object reports an error through ce and never reaches the old
	// memory.
	EXPECT_EQ(ce.error, Variant::CallError::CALL_INSTANCE_IS_NULL);
}

TEST(VariantValue, ReferenceKeptAlive) {
	Ref<Reference> r = memnew(Reference);
	// The ID is kept because it can still be looked up once the object is gone, when a pointer
	// would dangle.
	ObjectID id = r->get_instance_ID();
	// Built from the raw pointer, the Variant still takes a reference of its own, so dropping r
	// below doesn't destroy the object.
	Variant v = r.get_ref_ptr();
	EXPECT_TRUE(v.is_ref());
	r = Ref<Reference>();
	EXPECT_NE(ObjectDB::get_instance(id), nullptr); // the Variant holds it
	// This releases the last reference, which frees the object; its ID then resolves to null.
	v = Variant();
	EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
}

TEST(VariantValue, CallErrorTexts) {
	Object *o = memnew(Object);
	Variant a1 = 1, a2 = "x";
	const Variant *args[2] = { &a1, &a2 };
	struct Case {
		Variant::CallError::Error error;
		// The meaning depends on the error. For an invalid argument it is a zero-based index, so 1
		// is printed as "argument 2" and picks a2, a String. For too few or too many arguments it
		// is the number the method expects.
		int argument;
		Variant::Type expected;
		// The number of arguments passed, printed as "called with" in the two count errors. It
		// never exceeds 2, the size of args.
		int argcount;
		const char *text;
	} cases[] = {
		{ Variant::CallError::CALL_OK, 0, Variant::NIL, 0, "Call OK" },
		{ Variant::CallError::CALL_INVALID_METHOD, 0, Variant::NIL, 0, "'Object::foo': Method not found." },
		{ Variant::CallError::CALL_INVALID_ARGUMENT, 1, Variant::INT, 2, "'Object::foo': Cannot convert argument 2 from String to int." },
		{ Variant::CallError::CALL_TOO_FEW_ARGUMENTS, 2, Variant::NIL, 1, "'Object::foo': Method expected 2 arguments, but called with 1." },
		{ Variant::CallError::CALL_TOO_MANY_ARGUMENTS, 1, Variant::NIL, 2, "'Object::foo': Method expected 1 arguments, but called with 2." },
		{ Variant::CallError::CALL_INSTANCE_IS_NULL, 0, Variant::NIL, 0, "'Object::foo': Instance is null" },
	};
	for (const Case &c : cases) {
		Variant::CallError ce;
		ce.error = c.error;
		ce.argument = c.argument;
		ce.expected = c.expected;
		EXPECT_EQ(to_std(Variant::get_call_error_text(o, "foo", args, c.argcount, ce)), c.text);
	}
	memdelete(o);
}

TEST(VariantValue, Vformat) {
	EXPECT_EQ(to_std(vformat("%d and %s", 3, "x")), "3 and x");
	// the first NIL ends the values
	EXPECT_EQ(to_std(vformat("%s", "a", Variant(), "ignored")), "a");
	// Has to exist before the failing call below in order to record its error.
	ErrorCapture capture;
	// The second placeholder has no value. The whole result is then empty, without even the part
	// that could be formatted, and one error is raised.
	EXPECT_EQ(to_std(vformat("%d %d", 1)), "");
	// Stops here if nothing was recorded, since last() needs an entry to return.
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last(), "Condition ' error ' is true. returned: String()");
}

TEST(VariantValue, ConstructStrings) {
	Dictionary d;
	// Keys go in as 2, 1, "k" and come out as 1, 2, "k", so the written form doesn't depend on
	// insertion order.
	d[2] = "b";
	d[1] = Vector2(0.5, 0);
	// A key whose value is NIL is still an entry and is written as "k":null.
	d["k"] = Variant();
	Array empty;
	Array arr;
	arr.push_back(1.0);
	// Floats keep a mark that tells them from ints: 1.0 retains its decimal and this one is
	// written as 1e+20. The plain text form prints 3.0 as 3.
	arr.push_back(1e20);
	InputEvent key;
	key.type = InputEvent::KEY;
	key.key.scancode = 65;
	// Shift is set before alt, but the modifiers are written in a fixed order, giving AS.
	key.key.mod.shift = true;
	key.key.mod.alt = true;
	Vector<int> ints;
	ints.push_back(1);
	ints.push_back(2);
	struct Case {
		Variant v;
		// Strings are quoted and escaped here, so a quote and a line break inside the value come
		// out as backslash sequences. Empty containers keep the padding on both sides, which
		// leaves two spaces between the brackets.
		const char *text;
	} cases[] = {
		{ Variant(), "null" },
		{ Variant(false), "false" },
		{ Variant(-3), "-3" },
		{ Variant(2.0), "2.0" },
		{ Variant(0.1), "0.1" },
		{ Variant("a\"b\n"), "\"a\\\"b\\n\"" },
		{ Variant(Vector2(1, 0)), "Vector2( 1, 0 )" },
		{ Variant(Rect2(1, 2, 3, 4)), "Rect2( 1, 2, 3, 4 )" },
		{ Variant(Matrix32()), "Matrix32( 1, 0, 0, 1, 0, 0 )" },
		{ Variant(Color(1, 0.5, 0, 1)), "Color( 1, 0.5, 0, 1 )" },
		{ Variant(NodePath("a/b")), "NodePath(\"a/b\")" },
		{ Variant(RID()), "null" }, // a handle is never written as text
		{ Variant(Image()), "Image()" },
		{ Variant(key), "InputEvent(KEY,65,AS)" },
		{ Variant(InputEvent()), "InputEvent(NONE)" },
		{ Variant(d), "{ 1:Vector2( 0.5, 0 ), 2:\"b\", \"k\":null }" },
		{ Variant(empty), "[  ]" },
		{ Variant(arr), "[ 1.0, 1e+20 ]" },
		{ Variant(ints), "IntArray( 1, 2 )" },
		{ Variant(Vector<String>()), "StringArray(  )" },
	};
	for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
		EXPECT_EQ(to_std(cases[i].v.get_construct_string()), cases[i].text) << i;
}
