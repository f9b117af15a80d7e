/*
 * Brings up the engine for a test program and supplies the helpers its tests share: string, file
 * and value conversions, a strict comparison, and the bindings of two small test classes. A gtest
 * environment is registered during static initialization; its SetUp creates a temporary project,
 * starts the core and scene types and registers the test classes before the tests run, and its
 * TearDown undoes this. The project folder is kept in one file-level string, which is empty until
 * SetUp has filled it, so res_dir() is of use only from then on.
 */
#include <gtest/gtest.h>

#include "core/globals.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "core/register_core_types.h"
#include "platform/linux/os_linux.h"
#include "scene/register_scene_types.h"
#include "tests/harness/run_process.h"

#include "tests/textres/textres_test.h"

#include <math.h>
#include <string.h>

std::string to_std(const String &p_str) {
	// The UTF-8 buffer needs a name of its own because get_data() points into it. The null check
	// matters because building a std::string from a null pointer is undefined; such a string
	// becomes "".
	CharString cs = p_str.utf8();
	return std::string(cs.get_data() ? cs.get_data() : "");
}

TempDir::TempDir() {
	path = String::utf8(make_temp_dir("vx_textres").c_str());
}

TempDir::~TempDir() {
	remove_tree(to_std(path));
}

std::string read_text(const String &p_path) {
	return read_file(to_std(p_path));
}

void write_text(const String &p_path, const std::string &p_text) {
	write_file(to_std(p_path), p_text);
}

static std::string g_res_dir;

String res_dir() {
	return String::utf8(g_res_dir.c_str());
}

// Both optional outputs are written after success as well as after failure, and either may be
// null. The line leaves through r_line alone; it is set to 1 before the parser gets it.
Error parse_text(const String &p_text, Variant &r_value, std::string *r_error, int *r_line) {
	String err_text;
	int line = 1;
	Error err = VariantParser::parse_string(p_text, r_value, err_text, line);
	if (r_error)
		*r_error = to_std(err_text);
	if (r_line)
		*r_line = line;
	return err;
}

String write_text_value(const Variant &p_value) {
	String s;
	VariantWriter::write_to_string(p_value, s);
	return s;
}

// Compares bits, so 0.0 and -0.0 differ although == calls them equal. NaN is tested first because
// two NaNs may have different bits.
static bool _same_real(double a, double b) {
	if (isnan(a) && isnan(b))
		return true;
	return memcmp(&a, &b, sizeof(double)) == 0;
}

static bool _same_float(float a, float b) {
	if (isnan(a) && isnan(b))
		return true;
	return memcmp(&a, &b, sizeof(float)) == 0;
}

// Reads both values as p_count consecutive floats from their own addresses. T must therefore
// consist of plain floats without padding, and p_count must not exceed what it holds: a Transform,
// for example, is 9 basis floats plus 3 for the origin, hence 12.
template <class T>
static bool _same_floats(const T &p_a, const T &p_b, int p_count) {
	const float *a = (const float *)&p_a;
	const float *b = (const float *)&p_b;
	for (int i = 0; i < p_count; i++) {
		if (!_same_float(a[i], b[i]))
			return false;
	}
	return true;
}

bool same_value(const Variant &p_a, const Variant &p_b, std::string *r_why) {
	// Always returns false, so a case can record the reason and give its result in one expression.
	// The message holds both values in their written form.
	auto why = [&](const char *p_what) {
		if (r_why)
			*r_why = std::string(p_what) + ": " + to_std(write_text_value(p_a)) + " vs " + to_std(write_text_value(p_b));
		return false;
	};
	// Has to come first: the cases below convert both sides to the type of p_a. It also keeps an
	// int 1 apart from a real 1.0.
	if (p_a.get_type() != p_b.get_type())
		return why("type");
	switch (p_a.get_type()) {
		case Variant::REAL:
			return _same_real(p_a, p_b) ? true : why("real");
		case Variant::VECTOR2:
			return _same_floats(p_a.operator Vector2(), p_b.operator Vector2(), 2) ? true : why("vector2");
		case Variant::RECT2:
			return _same_floats(p_a.operator Rect2(), p_b.operator Rect2(), 4) ? true : why("rect2");
		case Variant::VECTOR3:
			return _same_floats(p_a.operator Vector3(), p_b.operator Vector3(), 3) ? true : why("vector3");
		case Variant::MATRIX32:
			return _same_floats(p_a.operator Matrix32(), p_b.operator Matrix32(), 6) ? true : why("matrix32");
		case Variant::PLANE:
			return _same_floats(p_a.operator Plane(), p_b.operator Plane(), 4) ? true : why("plane");
		case Variant::QUAT:
			return _same_floats(p_a.operator Quat(), p_b.operator Quat(), 4) ? true : why("quat");
		case Variant::_AABB:
			return _same_floats(p_a.operator ::AABB(), p_b.operator ::AABB(), 6) ? true : why("aabb");
		case Variant::MATRIX3:
			return _same_floats(p_a.operator Matrix3(), p_b.operator Matrix3(), 9) ? true : why("matrix3");
		case Variant::TRANSFORM:
			return _same_floats(p_a.operator Transform(), p_b.operator Transform(), 12) ? true : why("transform");
		case Variant::COLOR:
			return _same_floats(p_a.operator Color(), p_b.operator Color(), 4) ? true : why("color");
		case Variant::REAL_ARRAY: {
			DVector<float> a = p_a, b = p_b;
			if (a.size() != b.size())
				return why("size");
			for (int i = 0; i < a.size(); i++) {
				if (!_same_float(a[i], b[i]))
					return why("float array");
			}
			return true;
		}
		case Variant::VECTOR2_ARRAY: {
			DVector<Vector2> a = p_a, b = p_b;
			if (a.size() != b.size())
				return why("size");
			for (int i = 0; i < a.size(); i++) {
				if (!_same_floats(a[i], b[i], 2))
					return why("vector2 array");
			}
			return true;
		}
		case Variant::VECTOR3_ARRAY: {
			DVector<Vector3> a = p_a, b = p_b;
			if (a.size() != b.size())
				return why("size");
			for (int i = 0; i < a.size(); i++) {
				if (!_same_floats(a[i], b[i], 3))
					return why("vector3 array");
			}
			return true;
		}
		case Variant::COLOR_ARRAY: {
			DVector<Color> a = p_a, b = p_b;
			if (a.size() != b.size())
				return why("size");
			for (int i = 0; i < a.size(); i++) {
				if (!_same_floats(a[i], b[i], 4))
					return why("color array");
			}
			return true;
		}
		case Variant::ARRAY: {
			Array a = p_a, b = p_b;
			if (a.size() != b.size())
				return why("size");
			for (int i = 0; i < a.size(); i++) {
				// Passing r_why down makes the message name the innermost differing element, not
				// the whole array.
				if (!same_value(a[i], b[i], r_why))
					return false;
			}
			return true;
		}
		case Variant::DICTIONARY: {
			Dictionary a = p_a, b = p_b;
			if (a.size() != b.size())
				return why("size");
			// Keys are matched by value: containers hash by identity.
			List<Variant> keys, other_keys;
			a.get_key_list(&keys);
			b.get_key_list(&other_keys);
			// For each key of a, the keys of b are searched from the front, so the order of
			// insertion does not matter. The search passes no r_why, since a candidate that fails
			// to match is not yet a difference.
			for (List<Variant>::Element *E = keys.front(); E; E = E->next()) {
				const List<Variant>::Element *F = other_keys.front();
				while (F && !same_value(E->get(), F->get()))
					F = F->next();
				if (!F)
					return why("key");
				// Each dictionary is indexed with its own key. An array key from a would not be
				// found in b even when its contents are equal.
				if (!same_value(a[E->get()], b[F->get()], r_why))
					return false;
			}
			return true;
		}
		default:
			// The remaining types, such as ints and strings, rely on Variant's own comparison.
			return p_a == p_b ? true : why("value");
	}
}

void TxtRes::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_data", "data"), &TxtRes::set_data);
	ObjectTypeDB::bind_method(_MD("get_data"), &TxtRes::get_data);
	ObjectTypeDB::bind_method(_MD("set_sub", "sub"), &TxtRes::set_sub);
	ObjectTypeDB::bind_method(_MD("get_sub"), &TxtRes::get_sub);
	ObjectTypeDB::bind_method(_MD("set_count", "count"), &TxtRes::set_count);
	ObjectTypeDB::bind_method(_MD("get_count"), &TxtRes::get_count);
	// Properties refer to their accessors by name, so these strings must match the names bound
	// above. NIL as the type leaves "data" open to a value of any type.
	ADD_PROPERTY(PropertyInfo(Variant::NIL, "data"), "set_data", "get_data");
	ADD_PROPERTY(PropertyInfo(Variant::OBJECT, "sub", PROPERTY_HINT_RESOURCE_TYPE, "Resource"), "set_sub", "get_sub");
	ADD_PROPERTYNZ(PropertyInfo(Variant::INT, "count"), "set_count", "get_count");
}

// Handles the one property that has no bound accessors. Returning false reports the name as not
// handled here.
bool TxtRes::_set(const StringName &p_name, const Variant &p_value) {
	if (String(p_name) == "odd name") {
		odd = p_value;
		return true;
	}
	return false;
}

bool TxtRes::_get(const StringName &p_name, Variant &r_ret) const {
	if (String(p_name) == "odd name") {
		r_ret = odd;
		return true;
	}
	return false;
}

void TxtRes::_get_property_list(List<PropertyInfo> *p_list) const {
	// The property is listed only while it holds a value, yet _get() answers for it even when it
	// is nil.
	if (odd.get_type() != Variant::NIL)
		p_list->push_back(PropertyInfo(Variant::NIL, "odd name"));
}

void TxtNode::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_value", "value"), &TxtNode::set_value);
	ObjectTypeDB::bind_method(_MD("get_value"), &TxtNode::get_value);
	ObjectTypeDB::bind_method(_MD("set_label", "label"), &TxtNode::set_label);
	ObjectTypeDB::bind_method(_MD("get_label"), &TxtNode::get_label);
	ObjectTypeDB::bind_method(_MD("set_res", "res"), &TxtNode::set_res);
	ObjectTypeDB::bind_method(_MD("get_res"), &TxtNode::get_res);
	// The "pinged" signal carries no arguments, so on_ping's parameter has to come from a value
	// bound to the connection.
	ObjectTypeDB::bind_method(_MD("on_ping", "bind"), &TxtNode::on_ping);
	ADD_SIGNAL(MethodInfo("pinged"));
	ADD_PROPERTYNZ(PropertyInfo(Variant::INT, "value"), "set_value", "get_value");
	ADD_PROPERTY(PropertyInfo(Variant::STRING, "label"), "set_label", "get_label");
	ADD_PROPERTY(PropertyInfo(Variant::OBJECT, "res", PROPERTY_HINT_RESOURCE_TYPE, "Resource"), "set_res", "get_res");
}

class TextresEnvironment : public ::testing::Environment {
	OS_Linux *os = nullptr;
	Globals *globals = nullptr;
	MessageQueue *queue = nullptr;

public:
	void SetUp() override {
		os = new OS_Linux;
		os->initialize_core();
		ObjectTypeDB::init();
		register_core_types();
		// The folder and its engine.cfg must exist before Globals is set up, because setup() is
		// given this folder through res_dir().
		g_res_dir = make_temp_dir("vx_textres_project");
		write_file(g_res_dir + "/engine.cfg", "");
		globals = memnew(Globals);
		ASSERT_EQ(globals->setup(res_dir(), ""), OK);
		queue = memnew(MessageQueue);
		register_scene_types();
		// The test classes derive from Resource and Node, so they are registered after the core
		// and scene types.
		ObjectTypeDB::register_type<TxtRes>();
		ObjectTypeDB::register_type<TxtNode>();
		ObjectTypeDB::set_current_api(ObjectTypeDB::API_NONE);
	}
	// Runs in the reverse order of SetUp, so the scene types are unregistered while the queue and
	// the globals still exist. The project folder goes last.
	void TearDown() override {
		unregister_scene_types();
		memdelete(queue);
		memdelete(globals);
		unregister_core_types();
		os->finalize_core();
		delete os;
		remove_tree(g_res_dir);
	}
};

// The variable exists so that the call runs before main(). gtest takes ownership of the
// environment and deletes it, so nothing here may do so.
static ::testing::Environment *const textres_env = ::testing::AddGlobalTestEnvironment(new TextresEnvironment);
