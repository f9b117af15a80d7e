/*
 * Brings up the engine core once for a whole gtest run and gives the Variant tests an object they
 * can call by name. A static initializer hands the environment to gtest, whose SetUp creates the
 * OS object, then the core, the type database and the core types, and registers VTSorter last.
 * TearDown unregisters the types before it finalizes the core and deletes the OS object, so
 * nothing outlives what it rests on.
 */
#include <gtest/gtest.h>

#include "core/object_type_db.h"
#include "core/register_core_types.h"
#include "platform/linux/os_linux.h"

#include "tests/variant/variant_test.h"

std::string to_std(const String &p_str) {
	CharString cs = p_str.utf8();
	return std::string(cs.get_data() ? cs.get_data() : "");
}

void VTSorter::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("less", "a", "b"), &VTSorter::less);
	ObjectTypeDB::bind_method(_MD("always", "a", "b"), &VTSorter::always);
	ObjectTypeDB::bind_method(_MD("free_self", "a", "b"), &VTSorter::free_self);
	ObjectTypeDB::bind_method(_MD("_iter_init", "arg"), &VTSorter::_iter_init);
	ObjectTypeDB::bind_method(_MD("_iter_next", "arg"), &VTSorter::_iter_next);
	ObjectTypeDB::bind_method(_MD("_iter_get", "arg"), &VTSorter::_iter_get);
	ObjectTypeDB::bind_method(_MD("set_value", "value"), &VTSorter::set_value);
	ObjectTypeDB::bind_method(_MD("get_value"), &VTSorter::get_value);
	ADD_PROPERTY(PropertyInfo(Variant::INT, "value"), "set_value", "get_value");
}

bool VTSorter::less(const Variant &p_a, const Variant &p_b) {
	calls++;
	return int(p_a) > int(p_b); // descending
}

bool VTSorter::always(const Variant &p_a, const Variant &p_b) {
	calls++;
	return true; // not an order at all
}

bool VTSorter::free_self(const Variant &p_a, const Variant &p_b) {
	memdelete(this); // a comparator that frees its own object
	return true;
}

// Counts 0, 1, ... up to limit - 1 through the iterator protocol.
bool VTSorter::_iter_init(const Variant &p_arg) {
	// Element 0 of the argument array carries the counter from call to call; no member of the
	// object holds it.
	Array a = p_arg;
	a[0] = 0;
	return limit > 0;
}

bool VTSorter::_iter_next(const Variant &p_arg) {
	Array a = p_arg;
	// With limit 3 the counter runs 0, 1, 2. The step to 3 is stored as well, but the result is
	// false.
	int next = int(a[0]) + 1;
	a[0] = next;
	return next < limit;
}

Variant VTSorter::_iter_get(const Variant &p_arg) {
	// Takes the bare counter, not the array, so a limit of 3 gives the values 0, 10 and 20.
	return int(p_arg) * 10;
}

class VariantTestOS : public OS_Linux {
};

static VariantTestOS *g_variant_os = nullptr;

class VariantEnvironment : public ::testing::Environment {
public:
	void SetUp() override {
		g_variant_os = new VariantTestOS;
		g_variant_os->initialize_core();
		ObjectTypeDB::init();
		register_core_types();
		ObjectTypeDB::register_type<VTSorter>();
	}
	void TearDown() override {
		unregister_core_types();
		g_variant_os->finalize_core();
		delete g_variant_os;
		g_variant_os = nullptr;
	}
};

static ::testing::Environment *const variant_env = ::testing::AddGlobalTestEnvironment(new VariantEnvironment);
