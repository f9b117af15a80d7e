/*
 * Registers the network test environment with the Linux OS class during static initialisation,
 * before main() runs.
 */
#include "platform/linux/os_linux.h"
#include "tests/net/net_env.h"

static ::testing::Environment *const net_env = ::testing::AddGlobalTestEnvironment(new NetEnvironment<OS_Linux>);
