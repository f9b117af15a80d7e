/*
 * Hands googletest the network environment for OS_Windows during static initialisation, ahead of
 * the tests.
 */
#include "tests/net/net_env.h"

#include "platform/windows/os_windows.h"

static ::testing::Environment *const net_env = ::testing::AddGlobalTestEnvironment(new NetEnvironment<OS_Windows>);
