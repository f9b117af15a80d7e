/*
 * Checks the parts of Variant that are reached by name or type number at run time: method calls,
 * their signatures, construction from arguments and numeric constants. One table of method names
 * per type drives two tests: the first compares it with what get_method_list reports, the second
 * calls each reported method with as few arguments as its defaults allow. The values for those
 * calls come from value_of and arg_for. The later tests carry their own literal cases and look at
 * results, error details and what is left untouched on failure.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "tests/harness/error_capture.h"
#include "tests/variant/variant_test.h"

typedef Variant V;

// Cuts at commas and drops the blanks in front of each name, so "a, b" gives the two names a and
// b; blanks after a name would stay part of it. The result is a set, so order in the text does not
// matter and a name written twice counts once.
static std::set<std::string> split_names(const char *p_list) {
	std::set<std::string> names;
	std::stringstream ss(p_list);
	std::string item;
	while (std::getline(ss, item, ',')) {
		item.erase(0, item.find_first_not_of(' '));
		names.insert(item);
	}
	return names;
}

// Supplies receivers and arguments for the table-driven tests. STRING and RAW_ARRAY get real
// contents; the other types get their default value, which for containers means an empty one.
static Variant value_of(V::Type p_type) {
	V::CallError ce;
	switch (p_type) {
		case V::STRING:
			return "Hello World";
		case V::RAW_ARRAY: {
			Vector<uint8_t> v;
			v.push_back('a');
			v.push_back('b');
			return v;
		}
		// The call error is not looked at here, because the Construct test verifies that each type
		// can be built from no arguments.
		default:
			return V::construct(p_type, nullptr, 0, ce);
	}
}

// The comparison is for equal sets, so a built-in method added, renamed or removed in Variant
// needs the same change here. A type without a row is expected to have no methods at all, apart
// from OBJECT.
static const struct {
	V::Type type;
	const char *methods;
} method_lists[] = {
	{ V::STRING, "casecmp_to, nocasecmp_to, length, substr, find, find_last, findn, rfind, rfindn, match, matchn, begins_with, ends_with, is_subsequence_of, is_subsequence_ofi, bigrams, similarity, replace, replacen, insert, capitalize, split, split_floats, to_upper, to_lower, left, right, strip_edges, extension, basename, plus_file, ord_at, erase, hash, md5_text, sha256_text, md5_buffer, sha256_buffer, empty, is_abs_path, is_rel_path, get_base_dir, get_file, xml_escape, xml_unescape, c_escape, c_unescape, json_escape, percent_encode, percent_decode, is_valid_identifier, is_valid_integer, is_valid_float, is_valid_html_color, is_valid_ip_address, to_int, to_float, hex_to_int, pad_decimals, pad_zeros, to_ascii, to_utf8" },
	{ V::VECTOR2, "normalized, length, angle, length_squared, distance_to, distance_squared_to, angle_to, angle_to_point, linear_interpolate, cubic_interpolate, rotated, tangent, floor, floorf, snapped, get_aspect, dot, slide, reflect, abs, clamped" },
	{ V::RECT2, "get_area, intersects, encloses, has_no_area, clip, merge, has_point, grow, expand" },
	{ V::VECTOR3, "min_axis, max_axis, length, length_squared, normalized, inverse, snapped, rotated, linear_interpolate, cubic_interpolate, dot, cross, abs, floor, ceil, distance_to, distance_squared_to, angle_to, slide, reflect" },
	{ V::PLANE, "normalized, center, get_any_point, is_point_over, distance_to, has_point, project, intersect_3, intersects_ray, intersects_segment" },
	{ V::QUAT, "length, length_squared, normalized, inverse, dot, xform, slerp, slerpni, cubic_slerp" },
	{ V::COLOR, "to_32, to_ARGB32, gray, inverted, contrasted, linear_interpolate, blend, to_html" },
	{ V::IMAGE, "get_format, get_width, get_height, empty, get_pixel, put_pixel, brushed, load, save_png, brush_transfer, get_used_rect, get_rect, compressed, decompressed, resized, get_data, blit_rect, converted, fix_alpha_edges" },
	{ V::RID, "get_id" },
	{ V::NODE_PATH, "is_absolute, get_name_count, get_name, get_subname_count, get_subname, get_property, is_empty" },
	{ V::DICTIONARY, "size, empty, clear, has, has_all, erase, hash, keys, values, parse_json, to_json" },
	{ V::ARRAY, "size, empty, clear, hash, push_back, push_front, append, resize, insert, remove, erase, find, rfind, find_last, count, has, pop_back, pop_front, sort, sort_custom, invert, is_shared" },
	{ V::RAW_ARRAY, "size, set, push_back, append, append_array, remove, insert, resize, invert, subarray, get_string_from_ascii, get_string_from_utf8" },
	{ V::INT_ARRAY, "size, set, push_back, append, append_array, remove, insert, resize, invert" },
	{ V::REAL_ARRAY, "size, set, push_back, append, append_array, remove, insert, resize, invert" },
	{ V::STRING_ARRAY, "size, set, push_back, append, append_array, remove, insert, resize, invert" },
	{ V::VECTOR2_ARRAY, "size, set, push_back, append, append_array, remove, insert, resize, invert" },
	{ V::VECTOR3_ARRAY, "size, set, push_back, append, append_array, remove, insert, resize, invert" },
	{ V::COLOR_ARRAY, "size, set, push_back, append, append_array, remove, insert, resize, invert" },
	{ V::AABB, "get_area, has_no_area, has_no_surface, intersects, encloses, merge, intersection, intersects_plane, intersects_segment, has_point, get_support, get_longest_axis, get_longest_axis_index, get_longest_axis_size, get_shortest_axis, get_shortest_axis_index, get_shortest_axis_size, expand, grow, get_endpoint" },
	{ V::MATRIX32, "inverse, affine_inverse, get_rotation, get_origin, get_scale, orthonormalized, rotated, scaled, translated, xform, xform_inv, basis_xform, basis_xform_inv, interpolate_with" },
	{ V::MATRIX3, "inverse, transposed, orthonormalized, determinant, rotated, scaled, get_scale, get_euler, tdotx, tdoty, tdotz, xform, xform_inv, get_orthogonal_index" },
	{ V::TRANSFORM, "inverse, affine_inverse, orthonormalized, rotated, scaled, translated, looking_at, xform, xform_inv" },
	{ V::INPUT_EVENT, "is_pressed, is_action, is_action_pressed, is_action_released, is_echo, set_as_action" },
};

TEST(VariantCall, MethodTablesPerType) {
	std::set<int> listed;
	for (const auto &entry : method_lists) {
		// Remembers which types have a row, so the second loop can check the remaining ones.
		listed.insert(entry.type);
		List<MethodInfo> methods;
		value_of(entry.type).get_method_list(&methods);
		std::set<std::string> got;
		for (const List<MethodInfo>::Element *E = methods.front(); E; E = E->next())
			got.insert(to_std(E->get().name));
		EXPECT_EQ(got, split_names(entry.methods)) << to_std(V::get_type_name(entry.type));
		// The set folds repeated names into one, so a list longer than the set means a name was
		// reported twice.
		EXPECT_EQ((size_t)methods.size(), got.size()); // no duplicates
	}
	// the other types have no built-in methods
	for (int t = 0; t < V::VARIANT_MAX; t++) {
		// OBJECT is skipped because its calls are forwarded to the instance it holds, so it is not
		// covered by the rule that an unlisted type has no methods.
		if (listed.count(t) || t == V::OBJECT)
			continue;
		List<MethodInfo> methods;
		value_of((V::Type)t).get_method_list(&methods);
		EXPECT_EQ(methods.size(), 0) << t;
	}
}

// A value a method can take for an argument declared with p_type; arguments
// that accept several types (NIL) get one of them.
static Variant arg_for(V::Type p_self, const std::string &p_method, V::Type p_type) {
	// A concrete declared type decides the argument by itself. Only an open NIL declaration needs
	// the receiver's type: a 2D point for MATRIX32, a 3D point for TRANSFORM, and the integer 0
	// for the rest.
	if (p_type != V::NIL)
		return value_of(p_type);
	if (p_self == V::MATRIX32)
		return Vector2(1, 2);
	if (p_self == V::TRANSFORM)
		return Vector3(1, 2, 3);
	return 0;
}

TEST(VariantCall, EveryMethodCallableWithDefaults) {
	ErrorCapture capture; // some calls on empty values report, which is fine
	int calls = 0;
	for (const auto &entry : method_lists) {
		List<MethodInfo> methods;
		value_of(entry.type).get_method_list(&methods);
		for (const List<MethodInfo>::Element *E = methods.front(); E; E = E->next()) {
			const MethodInfo &mi = E->get();
			std::string name = to_std(mi.name);
			Vector<V::Type> types = V::get_method_argument_types(entry.type, mi.name);
			Vector<Variant> defaults = V::get_method_default_arguments(entry.type, mi.name);
			// Defaults belong to the last parameters, so the difference is the smallest legal
			// argument count. STRING find has two parameters and one default, which leaves one
			// required argument.
			int required = types.size() - defaults.size();
			ASSERT_GE(required, 0) << name;
			Vector<Variant> args;
			for (int i = 0; i < required; i++)
				args.push_back(arg_for(entry.type, name, types[i]));
			// There is room for five pointers, so a method with more required arguments needs a
			// larger array. The pointers refer to elements of args, which must not grow or shrink
			// once they are taken.
			const Variant *argptrs[5];
			for (int i = 0; i < args.size(); i++)
				argptrs[i] = &args[i];
			// A fresh receiver for each call keeps the changes made by methods such as clear,
			// erase or resize from reaching the next one.
			Variant self = value_of(entry.type);
			V::CallError ce;
			Variant ret = self.call(mi.name, argptrs, required, ce);
			EXPECT_EQ(ce.error, V::CallError::CALL_OK) << to_std(V::get_type_name(entry.type)) << "." << name;
			bool has_return = false;
			V::Type rt = V::get_method_return_type(entry.type, mi.name, &has_return);
			// A method without a return value must yield NIL. Otherwise a declared NIL leaves the
			// type open, and a NIL result is let through whatever was declared, so only a non-NIL
			// value of the wrong type fails.
			if (!has_return)
				EXPECT_EQ(ret.get_type(), V::NIL) << name;
			else if (rt != V::NIL && ret.get_type() != V::NIL)
				EXPECT_EQ(ret.get_type(), rt) << to_std(V::get_type_name(entry.type)) << "." << name;
			calls++;
		}
	}
	// Without this floor the test would pass with nothing called if the method lists came back
	// empty.
	EXPECT_GT(calls, 300);
}

TEST(VariantCall, DefaultsAndSignatures) {
	Variant s = "abcabc";
	// In "abcabc" the letter c stands at 2 and 5. Starting at 3 skips the first one, and rfind
	// meets the a at 3 before the one at 0.
	EXPECT_EQ(int(s.call("find", "c")), 2); // from defaults to 0
	EXPECT_EQ(int(s.call("find", "c", 3)), 5);
	EXPECT_EQ(int(s.call("rfind", "a")), 3); // from defaults to -1
	EXPECT_EQ(text_of(s.call("substr", 1, 2)), "bc");

	Vector<StringName> names = V::get_method_argument_names(V::STRING, "find");
	ASSERT_EQ(names.size(), 2);
	EXPECT_EQ(to_std(names[0]), "what");
	EXPECT_EQ(to_std(names[1]), "from");
	Vector<Variant> defs = V::get_method_default_arguments(V::STRING, "find");
	// Only the defaults are returned, not one entry per parameter: the single 0 belongs to "from",
	// while "what" has none.
	ASSERT_EQ(defs.size(), 1);
	EXPECT_EQ(int(defs[0]), 0);
	bool has_return = false;
	EXPECT_EQ(V::get_method_return_type(V::STRING, "split", &has_return), V::STRING_ARRAY);
	EXPECT_TRUE(has_return);
	// has_return is still true from the query about split, so the false expected next must have
	// been written by this call. The returned type is of no interest here.
	V::get_method_return_type(V::ARRAY, "push_back", &has_return);
	EXPECT_FALSE(has_return);
	Vector<V::Type> types = V::get_method_argument_types(V::PLANE, "has_point");
	ASSERT_EQ(types.size(), 2);
	EXPECT_EQ(types[1], V::REAL);
	EXPECT_TRUE(V::is_method_const(V::STRING, "length"));

	// erase changes the value in place
	Variant e = "hello";
	// Removes three characters from position 1: "hello" loses "ell" and leaves "ho".
	e.call("erase", 1, 3);
	EXPECT_EQ(text_of(e), "ho");

	// methods of a container change the shared storage
	Array a;
	Variant va = a;
	va.call("push_back", 5);
	EXPECT_EQ(Array(va).size(), 1);
	EXPECT_TRUE(va.has_method("sort"));
	EXPECT_FALSE(va.has_method("nope"));

	// Matrix32 and Transform transforms take several kinds of value
	Variant m = Matrix32(0, Vector2(1, 1));
	// The matrix has no rotation and an origin of (1, 1). The point moves from (1, 1) to (2, 2);
	// the rectangle moves its corner to (1, 1) and keeps its size of 1 by 1.
	EXPECT_TRUE(m.call("xform", Vector2(1, 1)) == Variant(Vector2(2, 2)));
	EXPECT_TRUE(m.call("xform", Rect2(0, 0, 1, 1)) == Variant(Rect2(1, 1, 1, 1)));
	// basis_xform leaves the origin out, so without rotation the point comes back unchanged.
	EXPECT_TRUE(m.call("basis_xform", Vector2(1, 1)) == Variant(Vector2(1, 1)));
	Transform t;
	t.origin = Vector3(1, 0, 0);
	Variant vt = t;
	EXPECT_TRUE(vt.call("xform", Vector3()) == Variant(Vector3(1, 0, 0)));
	// For a box or a plane only the kind of result is checked: it follows the argument, not the
	// point case above.
	EXPECT_EQ(vt.call("xform", AABB()).get_type(), V::AABB);
	EXPECT_EQ(vt.call("xform", Plane(0, 1, 0, 0)).get_type(), V::PLANE);

	// typed arrays
	Variant raw = Vector<uint8_t>();
	raw.call("append", 'h');
	raw.call("push_back", 'i');
	EXPECT_EQ(text_of(raw.call("get_string_from_ascii")), "hi");
	// insert returns an error code, OK on success. Index 0 puts the new byte in front, turning
	// "hi" into "!hi".
	EXPECT_EQ(int(raw.call("insert", 0, '!')), OK);
	EXPECT_EQ(text_of(raw.call("get_string_from_utf8")), "!hi");
	// Bytes 1 and 2 of "!hi" are h and i, and the result is again a byte array that can be called
	// on.
	Variant sub = raw.call("subarray", 1, 2);
	EXPECT_EQ(text_of(sub.call("get_string_from_utf8")), "hi");
}

TEST(VariantCall, CallErrors) {
	struct Case {
		const char *method;
		Vector<Variant> args;
		V::CallError::Error error;
		// The meaning depends on the error. For a wrong count it is the limit that was broken:
		// substr with one argument reports the 2 it needs, find with three reports the 2 it
		// accepts. For CALL_INVALID_ARGUMENT it is the zero-based index of the bad argument, and
		// expected names the type wanted there.
		int argument;
		V::Type expected;
	} cases[] = {
		{ "length", varray(1), V::CallError::CALL_TOO_MANY_ARGUMENTS, 0, V::NIL },
		{ "substr", varray(1), V::CallError::CALL_TOO_FEW_ARGUMENTS, 2, V::NIL },
		{ "find", varray(), V::CallError::CALL_TOO_FEW_ARGUMENTS, 1, V::NIL },
		{ "find", varray(Variant((Object *)nullptr)), V::CallError::CALL_INVALID_ARGUMENT, 0, V::STRING }, // objects have no text
		{ "find", varray("a", "b", 3), V::CallError::CALL_TOO_MANY_ARGUMENTS, 2, V::NIL },
		{ "substr", varray(0, Array()), V::CallError::CALL_INVALID_ARGUMENT, 1, V::INT },
		{ "no_such_method", varray(), V::CallError::CALL_INVALID_METHOD, 0, V::NIL },
	};
	for (const Case &c : cases) {
		Variant s = "text";
		const Variant *argptrs[5];
		for (int i = 0; i < c.args.size(); i++)
			argptrs[i] = &c.args[i];
		V::CallError ce;
		// A recognisable starting value, so that a failed call which still stored a result, even
		// NIL, would show.
		Variant ret = "unchanged";
		// call_ptr takes the address of the result slot, which lets the test see whether the slot
		// was touched; call returns a new value and could not show that.
		s.call_ptr(c.method, argptrs, c.args.size(), &ret, ce);
		EXPECT_EQ(ce.error, c.error) << c.method;
		EXPECT_EQ(ce.argument, c.argument) << c.method;
		EXPECT_EQ(ce.expected, c.expected) << c.method;
		EXPECT_EQ(text_of(ret), "unchanged") << c.method; // nothing written on error
	}

	// OBJECT forwards to the object; a null one reports
	Variant null_obj = (Object *)nullptr;
	V::CallError ce;
	null_obj.call("get_type", nullptr, 0, ce);
	EXPECT_EQ(ce.error, V::CallError::CALL_INSTANCE_IS_NULL);
	Object *o = memnew(Object);
	Variant vo = o;
	Variant type = vo.call("get_type", nullptr, 0, ce);
	EXPECT_EQ(ce.error, V::CallError::CALL_OK);
	EXPECT_EQ(text_of(type), "Object");
	// The test owns the object and frees it by hand, so this has to come after the last call
	// through vo.
	memdelete(o);
}

TEST(VariantCall, Construct) {
	struct Case {
		V::Type type;
		Vector<Variant> args;
		// Decides what happens when no constructor fits the argument count. VECTOR2 from one
		// number is CALL_INVALID_METHOD when strict, but yields the default Vector2 when not.
		bool strict;
		// A wrong number of arguments is CALL_INVALID_METHOD here, not one of the count errors
		// that method calls give, because no constructor of that length exists.
		V::CallError::Error error;
		int argument;
		V::Type expected;
		// Compared only for CALL_OK. The integer 0x00ff00ff is read with red in the highest byte
		// and alpha in the lowest, giving Color(0, 1, 0, 1). Three numbers leave alpha at 1, and
		// INT from 2.9 drops the fraction and gives 2.
		Variant result;
	} cases[] = {
		{ V::VECTOR2, varray(1, 2), true, V::CallError::CALL_OK, 0, V::NIL, Vector2(1, 2) },
		{ V::VECTOR2, varray("a", 1), true, V::CallError::CALL_INVALID_ARGUMENT, 0, V::REAL, Variant() },
		{ V::VECTOR2, varray(1, 2, 3), true, V::CallError::CALL_INVALID_METHOD, 0, V::NIL, Variant() },
		{ V::VECTOR2, varray(1), true, V::CallError::CALL_INVALID_METHOD, 0, V::NIL, Variant() },
		{ V::VECTOR2, varray(1), false, V::CallError::CALL_OK, 0, V::NIL, Vector2() },
		{ V::VECTOR2, varray(), true, V::CallError::CALL_OK, 0, V::NIL, Vector2() },
		{ V::QUAT, varray(), true, V::CallError::CALL_OK, 0, V::NIL, Quat(0, 0, 0, 1) },
		{ V::COLOR, varray(), true, V::CallError::CALL_OK, 0, V::NIL, Color(0, 0, 0, 1) },
		{ V::COLOR, varray("#ff0000"), true, V::CallError::CALL_OK, 0, V::NIL, Color(1, 0, 0, 1) },
		{ V::COLOR, varray((int)0x00ff00ff), true, V::CallError::CALL_OK, 0, V::NIL, Color(0, 1, 0, 1) },
		{ V::COLOR, varray(1, 0.5, 0), true, V::CallError::CALL_OK, 0, V::NIL, Color(1, 0.5, 0, 1) },
		{ V::INT, varray("12"), true, V::CallError::CALL_OK, 0, V::NIL, 12 },
		{ V::INT, varray(2.9), true, V::CallError::CALL_OK, 0, V::NIL, 2 },
		{ V::STRING, varray(Vector2(1, 2)), true, V::CallError::CALL_OK, 0, V::NIL, "(1, 2)" },
		{ V::RECT2, varray(1, 2, 3, 4), true, V::CallError::CALL_OK, 0, V::NIL, Rect2(1, 2, 3, 4) },
		{ V::RECT2, varray(Vector2(1, 2), Vector2(3, 4)), true, V::CallError::CALL_OK, 0, V::NIL, Rect2(1, 2, 3, 4) },
		{ V::PLANE, varray(Vector3(0, 1, 0), 2), true, V::CallError::CALL_OK, 0, V::NIL, Plane(0, 1, 0, 2) },
		{ V::TRANSFORM, varray(Matrix3(), Vector3(1, 2, 3)), true, V::CallError::CALL_OK, 0, V::NIL, Transform(Matrix3(), Vector3(1, 2, 3)) },
		{ V::TRANSFORM, varray(Quat()), true, V::CallError::CALL_OK, 0, V::NIL, Transform() },
		{ V::AABB, varray(Vector3(), 5), true, V::CallError::CALL_INVALID_ARGUMENT, 1, V::VECTOR3, Variant() },
	};
	for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
		const Case &c = cases[i];
		const Variant *argptrs[5];
		for (int j = 0; j < c.args.size(); j++)
			argptrs[j] = &c.args[j];
		V::CallError ce;
		Variant v = V::construct(c.type, argptrs, c.args.size(), ce, c.strict);
		EXPECT_EQ(ce.error, c.error) << i;
		// The position and wanted type matter only for a bad argument. AABB from a Vector3 and 5
		// fails at index 1, where another VECTOR3 was wanted.
		if (c.error == V::CallError::CALL_INVALID_ARGUMENT) {
			EXPECT_EQ(ce.argument, c.argument) << i;
			EXPECT_EQ(ce.expected, c.expected) << i;
		}
		if (c.error == V::CallError::CALL_OK) {
			EXPECT_EQ(v.get_type(), c.type) << i;
			EXPECT_TRUE(v == c.result) << i << ": " << text_of(v);
		} else {
			EXPECT_EQ(v.get_type(), V::NIL) << i;
		}
	}

	// every type has its default with no arguments
	for (int t = 0; t < V::VARIANT_MAX; t++) {
		V::CallError ce;
		Variant v = V::construct((V::Type)t, nullptr, 0, ce);
		EXPECT_EQ(ce.error, V::CallError::CALL_OK);
		EXPECT_EQ(v.get_type(), t);
		// The defaults of QUAT and COLOR are (0, 0, 0, 1), so they are left out, as is BOOL.
		// Matrix types do pass although their default is the identity, so is_zero does not mean
		// that every component is 0.
		if (t != V::BOOL && t != V::QUAT && t != V::COLOR)
			EXPECT_TRUE(v.is_zero()) << t;
	}
	// new containers are new storage
	V::CallError ce;
	Variant d1 = V::construct(V::DICTIONARY, nullptr, 0, ce);
	Variant d2 = V::construct(V::DICTIONARY, nullptr, 0, ce);
	// Both are empty and still unequal, so dictionaries compare by storage and not by contents. If
	// construct handed out one common empty block, this would fail.
	EXPECT_FALSE(d1 == d2);

	ErrorCapture capture;
	// VARIANT_MAX is one past the last type. It must be reported and refused, with NIL returned.
	Variant bad = V::construct(V::VARIANT_MAX, nullptr, 0, ce);
	EXPECT_EQ(ce.error, V::CallError::CALL_INVALID_METHOD);
	EXPECT_EQ(bad.get_type(), V::NIL);
	EXPECT_EQ(capture.last(), "Index p_type out of size (VARIANT_MAX).");

	List<MethodInfo> ctors;
	V::get_constructor_list(V::PLANE, &ctors);
	int with_three = 0;
	// Each comparison adds 1 or 0, so the sum is the number of PLANE constructors that take
	// exactly three arguments.
	for (const List<MethodInfo>::Element *E = ctors.front(); E; E = E->next())
		with_three += E->get().arguments.size() == 3;
	EXPECT_EQ(with_three, 1);
}

TEST(VariantCall, Constants) {
	struct Case {
		V::Type type;
		const char *name;
		bool valid;
		int value;
	} cases[] = {
		{ V::INT, "IP_TYPE_ANY", true, 3 },
		{ V::VECTOR3, "AXIS_Z", true, 2 },
		{ V::INPUT_EVENT, "NONE", true, 0 },
		{ V::INPUT_EVENT, "ACTION", true, 8 },
		{ V::IMAGE, "COMPRESS_ETC", true, 3 },
		{ V::IMAGE, "INTERPOLATE_CUBIC", true, 2 },
		{ V::IMAGE, "FORMAT_YUV_444", true, 8 },
		{ V::IMAGE, "FORMAT_CUSTOM", true, 22 },
		{ V::VECTOR2, "AXIS_X", false, 0 },
		{ V::INPUT_EVENT, "KEYS", false, 0 },
	};
	for (const Case &c : cases) {
		// Starts as the opposite of the expected flag, so the check fails if the call does not
		// write it. An unknown name gives the value 0, which on its own looks like a real constant
		// such as NONE.
		bool valid = !c.valid;
		EXPECT_EQ(V::get_numeric_constant_value(c.type, c.name, &valid), c.value) << c.name;
		EXPECT_EQ(valid, c.valid) << c.name;
		EXPECT_EQ(V::has_numeric_constant(c.type, c.name), c.valid) << c.name;
	}
	List<StringName> ie;
	V::get_numeric_constants_for_type(V::INPUT_EVENT, &ie);
	// The order counts as well as the number: nine names, from NONE with value 0 to ACTION with
	// value 8.
	ASSERT_EQ(ie.size(), 9);
	EXPECT_EQ(to_std(ie.front()->get()), "NONE");
	EXPECT_EQ(to_std(ie.back()->get()), "ACTION");
	List<StringName> image;
	V::get_numeric_constants_for_type(V::IMAGE, &image);
	// Compression modes, interpolation modes and formats are listed together. FORMAT_CUSTOM is 22
	// and the formats count from 0, which makes 23 of them.
	EXPECT_EQ(image.size(), 4 + 3 + 23);
}
