#ifndef VX_TESTS_NET_ENV_H
#define VX_TESTS_NET_ENV_H

#include <gtest/gtest.h>

#include "core/globals.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "core/register_core_types.h"
#include "modules/openssl/register_types.h"
#include "scene/register_scene_types.h"
#include "tests/net/net_test.h"

// The engine as the network tests need it, on the platform's OS (its
// sockets and resolver): the core and scene classes, the settings, the
// message queue and TLS. No window is made.
template <class T_OS>
class NetEnvironment : public ::testing::Environment {
	T_OS *os = nullptr;
	Globals *globals = nullptr;
	MessageQueue *queue = nullptr;

public:
	void SetUp() override {
		os = new T_OS;
		os->initialize_core();
		ObjectTypeDB::init();
		register_core_types();
		globals = memnew(Globals);
		queue = memnew(MessageQueue);
		register_scene_types();
		register_openssl_types();
		ObjectTypeDB::register_type<net_test::RequestReceiver>();
		ObjectTypeDB::set_current_api(ObjectTypeDB::API_NONE);
	}
	void TearDown() override {
		unregister_openssl_types();
		unregister_scene_types();
		memdelete(queue);
		memdelete(globals);
		unregister_core_types();
		os->finalize_core();
		delete os;
	}
};

#endif
