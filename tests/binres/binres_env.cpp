/*
 * Supplies what the binary resource tests share: file and string helpers, a resource and a node
 * type with bound properties, and an environment that starts the engine core. Google Test runs the
 * environment's setup before the first test and its teardown after the last, so the tests share
 * one engine instance.
 */
#include <gtest/gtest.h>

#include "core/globals.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "core/os/file_access.h"
#include "core/register_core_types.h"
#include "platform/linux/os_linux.h"
#include "scene/register_scene_types.h"

#include "tests/binres/binres_test.h"

#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

std::string to_std(const String &p_str) {
	CharString cs = p_str.utf8();
	// The named CharString keeps the bytes alive while they are copied. A null buffer becomes an
	// empty text, because std::string must not be built from null.
	return std::string(cs.get_data() ? cs.get_data() : "");
}

TempDir::TempDir() {
	char tmpl[] = "/tmp/vx_binres_XXXXXX";
	char *d = mkdtemp(tmpl);
	path = String::utf8(d ? d : "/tmp");
}

static int _rm(const char *p_path, const struct stat *, int, struct FTW *) {
	return remove(p_path);
}

TempDir::~TempDir() {
	// FTW_DEPTH visits a folder's contents before the folder, since remove() fails on a folder
	// that is not empty. FTW_PHYS removes symbolic links themselves and does not follow them.
	nftw(path.utf8().get_data(), _rm, 16, FTW_DEPTH | FTW_PHYS);
}

std::vector<uint8_t> read_bytes(const String &p_path) {
	std::vector<uint8_t> out;
	FILE *f = fopen(p_path.utf8().get_data(), "rb");
	if (!f)
		return out;
	uint8_t buf[4096];
	size_t n;
	// A file of 5000 bytes arrives as 4096, then 904, and the next read of 0 ends the loop.
	while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
		out.insert(out.end(), buf, buf + n);
	fclose(f);
	return out;
}

void write_bytes(const String &p_path, const std::vector<uint8_t> &p_bytes) {
	FILE *f = fopen(p_path.utf8().get_data(), "wb");
	if (!f)
		return;
	// Opening with "wb" has already cut the file to zero length, so empty input still leaves an
	// empty file.
	if (!p_bytes.empty())
		fwrite(p_bytes.data(), 1, p_bytes.size(), f);
	fclose(f);
}

void BinTestRes::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_data", "data"), &BinTestRes::set_data);
	ObjectTypeDB::bind_method(_MD("get_data"), &BinTestRes::get_data);
	ObjectTypeDB::bind_method(_MD("set_sub", "sub"), &BinTestRes::set_sub);
	ObjectTypeDB::bind_method(_MD("get_sub"), &BinTestRes::get_sub);
	ObjectTypeDB::bind_method(_MD("set_picture", "picture"), &BinTestRes::set_picture);
	ObjectTypeDB::bind_method(_MD("get_picture"), &BinTestRes::get_picture);
	ObjectTypeDB::bind_method(_MD("set_photo", "photo"), &BinTestRes::set_photo);
	ObjectTypeDB::bind_method(_MD("get_photo"), &BinTestRes::get_photo);
	ObjectTypeDB::bind_method(_MD("set_count", "count"), &BinTestRes::set_count);
	ObjectTypeDB::bind_method(_MD("get_count"), &BinTestRes::get_count);
	// Properties name their setters and getters by string, so renaming a bound method means
	// changing it here too.
	ADD_PROPERTY(PropertyInfo(Variant::NIL, "data"), "set_data", "get_data");
	ADD_PROPERTY(PropertyInfo(Variant::OBJECT, "sub", PROPERTY_HINT_RESOURCE_TYPE, "Resource"), "set_sub", "get_sub");
	ADD_PROPERTY(PropertyInfo(Variant::IMAGE, "picture", PROPERTY_HINT_IMAGE_COMPRESS_LOSSLESS), "set_picture", "get_picture");
	ADD_PROPERTY(PropertyInfo(Variant::IMAGE, "photo", PROPERTY_HINT_IMAGE_COMPRESS_LOSSY, "0.9"), "set_photo", "get_photo");
	ADD_PROPERTYNZ(PropertyInfo(Variant::INT, "count"), "set_count", "get_count");
}

void BinTestNode::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_value", "value"), &BinTestNode::set_value);
	ObjectTypeDB::bind_method(_MD("get_value"), &BinTestNode::get_value);
	ObjectTypeDB::bind_method(_MD("set_label", "label"), &BinTestNode::set_label);
	ObjectTypeDB::bind_method(_MD("get_label"), &BinTestNode::get_label);
	ObjectTypeDB::bind_method(_MD("on_ping", "bind"), &BinTestNode::on_ping);
	ADD_SIGNAL(MethodInfo("pinged"));
	ADD_PROPERTYNZ(PropertyInfo(Variant::INT, "value"), "set_value", "get_value");
	ADD_PROPERTY(PropertyInfo(Variant::STRING, "label"), "set_label", "get_label");
}

class BinresEnvironment : public ::testing::Environment {
	OS_Linux *os = nullptr;
	Globals *globals = nullptr;
	MessageQueue *queue = nullptr;

public:
	void SetUp() override {
		os = new OS_Linux;
		os->initialize_core();
		ObjectTypeDB::init();
		register_core_types();
		globals = memnew(Globals);
		queue = memnew(MessageQueue);
		register_scene_types();
		// The test types come after the core and scene types because they derive from Resource and
		// Node.
		ObjectTypeDB::register_type<BinTestRes>();
		ObjectTypeDB::register_type<BinTestNode>();
		ObjectTypeDB::set_current_api(ObjectTypeDB::API_NONE);
	}
	// Takes things down in reverse order of setup, with the OS object last because the steps
	// before it still run on the core it started.
	void TearDown() override {
		unregister_scene_types();
		memdelete(queue);
		memdelete(globals);
		unregister_core_types();
		os->finalize_core();
		delete os;
	}
};

// Registers during static initialization, before the tests run. Google Test owns the environment
// and deletes it.
static ::testing::Environment *const binres_env = ::testing::AddGlobalTestEnvironment(new BinresEnvironment);
