/*
 * Makes a multiplayer peer usable by name from scripts: its methods, constants and signals are
 * registered here, and nothing is sent or received. The bound methods are pure virtual, so a
 * script call lands in the class that implements the transport.
 */
#include "core/io/networked_multiplayer_peer.h"

#include "core/object_type_db.h"

void NetworkedMultiplayerPeer::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_transfer_mode", "mode"), &NetworkedMultiplayerPeer::set_transfer_mode);
	ObjectTypeDB::bind_method(_MD("set_target_peer", "id"), &NetworkedMultiplayerPeer::set_target_peer);
	ObjectTypeDB::bind_method(_MD("get_packet_peer"), &NetworkedMultiplayerPeer::get_packet_peer);
	ObjectTypeDB::bind_method(_MD("is_server"), &NetworkedMultiplayerPeer::is_server);
	ObjectTypeDB::bind_method(_MD("poll"), &NetworkedMultiplayerPeer::poll);
	ObjectTypeDB::bind_method(_MD("get_unique_id"), &NetworkedMultiplayerPeer::get_unique_id);
	ObjectTypeDB::bind_method(_MD("set_refuse_new_connections", "enable"), &NetworkedMultiplayerPeer::set_refuse_new_connections);
	ObjectTypeDB::bind_method(_MD("is_refusing_new_connections"), &NetworkedMultiplayerPeer::is_refusing_new_connections);
	ObjectTypeDB::bind_method(_MD("get_connection_status"), &NetworkedMultiplayerPeer::get_connection_status);

	// These enumerators count up from 0 in declaration order (unreliable 0, ordered 1, reliable
	// 2), so inserting one in the header shifts the numbers scripts see.
	BIND_CONSTANT(TRANSFER_MODE_UNRELIABLE);
	BIND_CONSTANT(TRANSFER_MODE_UNRELIABLE_ORDERED);
	BIND_CONSTANT(TRANSFER_MODE_RELIABLE);

	BIND_CONSTANT(CONNECTION_DISCONNECTED);
	BIND_CONSTANT(CONNECTION_CONNECTING);
	BIND_CONSTANT(CONNECTION_CONNECTED);

	BIND_CONSTANT(TARGET_PEER_BROADCAST);
	BIND_CONSTANT(TARGET_PEER_SERVER);

	// A transport has to emit these names with these arguments; the last three carry none.
	ADD_SIGNAL(MethodInfo("peer_connected", PropertyInfo(Variant::INT, "id")));
	ADD_SIGNAL(MethodInfo("peer_disconnected", PropertyInfo(Variant::INT, "id")));
	ADD_SIGNAL(MethodInfo("server_disconnected"));
	ADD_SIGNAL(MethodInfo("connection_succeeded"));
	ADD_SIGNAL(MethodInfo("connection_failed"));
}
