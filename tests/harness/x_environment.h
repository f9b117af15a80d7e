#ifndef VX_TEST_X_ENVIRONMENT_H
#define VX_TEST_X_ENVIRONMENT_H

#include <gtest/gtest.h>

#include <string>

// A private X server (Xvfb) for the whole test program, with software GL,
// for the tests that run the real binary in a window. A test program that
// needs one registers it:
//   static ::testing::Environment *const env = ::testing::AddGlobalTestEnvironment(new PrivateXEnvironment);
// Without Xvfb installed nothing starts and private_x_running() is false.
class PrivateXEnvironment : public ::testing::Environment {
public:
	void SetUp() override;
	void TearDown() override;
};

bool private_x_running();
// Its display name (":N"), empty when none runs.
std::string private_x_display();

// Screenshot of a window (by id) into a PNG, through ImageMagick's import.
bool capture_window_id(unsigned long p_window, const std::string &p_png);

#endif
