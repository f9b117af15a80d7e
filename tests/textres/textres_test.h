#ifndef VX_TESTS_TEXTRES_TEST_H
#define VX_TESTS_TEXTRES_TEST_H

#include <string>

#include "core/io/variant_parser.h"
#include "core/resource.h"
#include "scene/main/node.h"

std::string to_std(const String &p_str);

// A fresh temporary folder for one test, removed with its files.
struct TempDir {
	String path;
	String file(const char *p_name) const { return path.plus_file(p_name); }
	TempDir();
	~TempDir();
};

std::string read_text(const String &p_path);
void write_text(const String &p_path, const std::string &p_text);

// The folder "res://" stands for in this test program (a fresh temporary
// project; every test runs in a program of its own).
String res_dir();

// Parses p_text as one value; the error text and line go to r_error.
Error parse_text(const String &p_text, Variant &r_value, std::string *r_error = nullptr, int *r_line = nullptr);
String write_text_value(const Variant &p_value);

// Equal in type and value, reals bit for bit (NaN equal to NaN), containers
// element by element.
bool same_value(const Variant &p_a, const Variant &p_b, std::string *r_why = nullptr);

// A resource with a value of any type ("data"), a resource ("sub"), an int
// stored when not zero ("count") and a property whose name holds a blank
// ("odd name").
class TxtRes : public Resource {
	OBJ_TYPE(TxtRes, Resource);

	Variant data;
	Ref<Resource> sub;
	int count = 0;
	Variant odd;

protected:
	static void _bind_methods();
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;

public:
	void set_data(const Variant &p_data) { data = p_data; }
	Variant get_data() const { return data; }
	void set_sub(const Ref<Resource> &p_sub) { sub = p_sub; }
	Ref<Resource> get_sub() const { return sub; }
	void set_count(int p_count) { count = p_count; }
	int get_count() const { return count; }

	TxtRes() {}
};

// A node with an int ("value", stored when not zero), a text ("label"), a
// resource ("res"), a signal "pinged" and a handler that counts calls.
class TxtNode : public Node {
	OBJ_TYPE(TxtNode, Node);

	int value = 0;
	String label;
	Ref<Resource> res;

protected:
	static void _bind_methods();

public:
	int pings = 0;
	Variant last_bind;

	void set_value(int p_value) { value = p_value; }
	int get_value() const { return value; }
	void set_label(const String &p_label) { label = p_label; }
	String get_label() const { return label; }
	void set_res(const Ref<Resource> &p_res) { res = p_res; }
	Ref<Resource> get_res() const { return res; }
	void on_ping(const Variant &p_bind) {
		pings++;
		last_bind = p_bind;
	}

	TxtNode() {}
};

#endif
