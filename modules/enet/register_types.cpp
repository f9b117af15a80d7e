/*
 * Starts ENet and registers its peer type. The type is registered even when ENet fails to start,
 * and enet_ok limits deinitialization to a successful start.
 */
#include "modules/enet/register_types.h"

#ifdef VEXEL_HAS_ENET

#include "core/error_macros.h"
#include "core/object_type_db.h"
#include "modules/enet/networked_multiplayer_enet.h"

static bool enet_ok = false;

void register_enet_types() {
	if (enet_initialize() != 0) {
		ERR_PRINT("ENet initialization failure");
	} else {
		enet_ok = true;
	}

	ObjectTypeDB::register_type<NetworkedMultiplayerENet>();
}

void unregister_enet_types() {
	if (enet_ok)
		enet_deinitialize();
	enet_ok = false;
}

#else

void register_enet_types() {}
void unregister_enet_types() {}

#endif
