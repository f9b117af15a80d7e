#ifndef VX_TESTS_BINRES_TEST_H
#define VX_TESTS_BINRES_TEST_H

#include <string>
#include <vector>

#include "core/resource.h"
#include "scene/main/node.h"

std::string to_std(const String &p_str);

// A fresh temporary folder for one test (removed with its files by the destructor).
struct TempDir {
	String path;
	String file(const char *p_name) const { return path.plus_file(p_name); }
	TempDir();
	~TempDir();
};

std::vector<uint8_t> read_bytes(const String &p_path);
void write_bytes(const String &p_path, const std::vector<uint8_t> &p_bytes);

// A resource with one property of any type ("data"), one resource property
// ("sub"), an image property with the lossless hint ("picture") and a
// value stored only when it is not zero ("count"), and an image with the
// lossy hint at quality 0.9 ("photo").
class BinTestRes : public Resource {
	OBJ_TYPE(BinTestRes, Resource);

	Variant data;
	Ref<Resource> sub;
	Image picture;
	Image photo;
	int count = 0;

protected:
	static void _bind_methods();

public:
	void set_data(const Variant &p_data) { data = p_data; }
	Variant get_data() const { return data; }
	void set_sub(const Ref<Resource> &p_sub) { sub = p_sub; }
	Ref<Resource> get_sub() const { return sub; }
	void set_picture(const Image &p_picture) { picture = p_picture; }
	Image get_picture() const { return picture; }
	void set_photo(const Image &p_photo) { photo = p_photo; }
	Image get_photo() const { return photo; }
	void set_count(int p_count) { count = p_count; }
	int get_count() const { return count; }

	BinTestRes() {}
};

// A node with an int ("value", stored when not zero), a text ("label"), a
// signal "pinged" and a handler that counts calls.
class BinTestNode : public Node {
	OBJ_TYPE(BinTestNode, Node);

	int value = 0;
	String label;

protected:
	static void _bind_methods();

public:
	int pings = 0;
	Variant last_bind;

	void set_value(int p_value) { value = p_value; }
	int get_value() const { return value; }
	void set_label(const String &p_label) { label = p_label; }
	String get_label() const { return label; }
	void on_ping(const Variant &p_bind) {
		pings++;
		last_bind = p_bind;
	}

	BinTestNode() {}
};

#endif
