#include "platform/linux/os_linux.h"
#include "tests/multiplayer/mp_test.h"

static ::testing::Environment *const mp_env = ::testing::AddGlobalTestEnvironment(new mp_test::MPEnvironment<OS_Linux>);
