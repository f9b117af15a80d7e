#include <gtest/gtest.h>

#include "core/string_name.h"

// The StringName table is set up once for the whole program, as core start-up
// does.
class StringsEnvironment : public ::testing::Environment {
public:
	void SetUp() override { StringName::setup(); }
	void TearDown() override { StringName::cleanup(); }
};

static ::testing::Environment *const strings_env = ::testing::AddGlobalTestEnvironment(new StringsEnvironment);
