/*
 * Registers the multiplayer test environment for OS_Windows during static initialisation;
 * googletest owns it.
 */
#include "tests/multiplayer/mp_test.h"

#include "platform/windows/os_windows.h"

static ::testing::Environment *const mp_env = ::testing::AddGlobalTestEnvironment(new mp_test::MPEnvironment<OS_Windows>);
