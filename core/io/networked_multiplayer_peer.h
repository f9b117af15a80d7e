#ifndef VX_NETWORKED_MULTIPLAYER_PEER_H
#define VX_NETWORKED_MULTIPLAYER_PEER_H

#include "core/io/packet_peer.h"

// A packet peer among several: every peer of the network has a unique id
// (the server is 1) and packets are addressed by id. Target 0 is every
// peer, a positive id that peer, a negative id every peer but the one with
// the opposite id. The scene tree polls the installed peer each frame.
//
// Signals: "peer_connected" (id), "peer_disconnected" (id),
// "server_disconnected", "connection_succeeded", "connection_failed".
class NetworkedMultiplayerPeer : public PacketPeer {
	OBJ_TYPE(NetworkedMultiplayerPeer, PacketPeer);

protected:
	static void _bind_methods();

public:
	enum {
		TARGET_PEER_BROADCAST = 0,
		TARGET_PEER_SERVER = 1
	};

	enum TransferMode {
		TRANSFER_MODE_UNRELIABLE,
		TRANSFER_MODE_UNRELIABLE_ORDERED,
		TRANSFER_MODE_RELIABLE,
	};

	enum ConnectionStatus {
		CONNECTION_DISCONNECTED,
		CONNECTION_CONNECTING,
		CONNECTION_CONNECTED,
	};

	virtual void set_transfer_mode(TransferMode p_mode) = 0;
	virtual void set_target_peer(int p_peer_id) = 0;

	// The sender of the packet get_packet() hands out next.
	virtual int get_packet_peer() const = 0;

	virtual bool is_server() const = 0;

	// Services the transport: never blocks; emits the signals and queues
	// what arrived.
	virtual void poll() = 0;

	virtual int get_unique_id() const = 0;

	virtual void set_refuse_new_connections(bool p_enable) = 0;
	virtual bool is_refusing_new_connections() const = 0;

	virtual ConnectionStatus get_connection_status() const = 0;

	NetworkedMultiplayerPeer() {}
};

#endif
