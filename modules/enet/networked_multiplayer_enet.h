#ifndef VX_NETWORKED_MULTIPLAYER_ENET_H
#define VX_NETWORKED_MULTIPLAYER_ENET_H

#include "core/io/compression.h"
#include "core/io/ip_address.h"
#include "core/io/networked_multiplayer_peer.h"
#include "core/list.h"
#include "core/map.h"

#include <enet/enet.h>

// The engine's multiplayer peer over ENet: a star with the server as id 1.
// Clients talk to the server only; it relays what they address to other
// clients and tells every client which others exist.
//
// Channels: 0 system messages (reliable, 8 bytes: message, peer id),
// 1 reliable data, 2 unreliable data. Every data packet starts with a
// 12-byte little-endian header: the sender's id, the target id and the
// ENet flags it was sent with.
//
// The server only accepts a client whose id (the connection data) is at
// least 2 and not in use, only relays packets whose sender field is the
// sending client's id, and relays with the flags of the channel.
class NetworkedMultiplayerENet : public NetworkedMultiplayerPeer {
	OBJ_TYPE(NetworkedMultiplayerENet, NetworkedMultiplayerPeer);

public:
	enum CompressionMode {
		COMPRESS_NONE,
		COMPRESS_RANGE_CODER,
		COMPRESS_FASTLZ,
		COMPRESS_ZLIB
	};

	enum {
		// Events serviced by one poll(): a flood cannot hold a frame.
		MAX_EVENTS_PER_POLL = 1024,
		// Data packets (header included) that the peer accepts and sends.
		MAX_PACKET_SIZE = 1 << 24,
	};

private:
	enum {
		SYSMSG_ADD_PEER,
		SYSMSG_REMOVE_PEER
	};

	enum {
		SYSCH_CONFIG,
		SYSCH_RELIABLE,
		SYSCH_UNRELIABLE,
		SYSCH_MAX
	};

	enum {
		HEADER_SIZE = 12,
		SYSMSG_SIZE = 8,
	};

	bool active = false;
	bool server = false;

	uint32_t unique_id = 1;

	int target_peer = 0;
	TransferMode transfer_mode = TRANSFER_MODE_RELIABLE;

	ENetEvent event;
	ENetPeer *peer = nullptr;
	ENetHost *host = nullptr;

	bool refuse_connections = false;

	ConnectionStatus connection_status = CONNECTION_DISCONNECTED;

	// Peer id to its ENet peer; on a client the other clients have none.
	Map<int, ENetPeer *> peer_map;

	struct Packet {
		ENetPacket *packet = nullptr;
		int from = 0;
		int channel = 0;
	};

	mutable List<Packet> incoming_packets;
	mutable Packet current_packet;

	CompressionMode compression_mode = COMPRESS_NONE;

	Vector<uint8_t> src_compressor_mem;
	Vector<uint8_t> dst_compressor_mem;

	ENetCompressor enet_compressor;
	static size_t enet_compress(void *p_context, const ENetBuffer *p_in_buffers, size_t p_in_buffer_count, size_t p_in_limit, enet_uint8 *p_out_data, size_t p_out_limit);
	static size_t enet_decompress(void *p_context, const enet_uint8 *p_in_data, size_t p_in_limit, enet_uint8 *p_out_data, size_t p_out_limit);
	static void enet_compressor_destroy(void *p_context);
	void _setup_compressor();

	IP_Address bind_ip;

	uint32_t _gen_unique_id() const;
	void _pop_current_packet() const;
	void _send_sysmsg(ENetPeer *p_to, int p_message, int p_id);
	void _relay(ENetPacket *p_source, int p_channel, int p_source_id, int p_exclude, int p_only);
	int _peer_id(ENetPeer *p_peer) const;
	void _forget_peer(ENetPeer *p_peer);

	Error _create_client_bind(const String &p_ip, int p_port, int p_in_bandwidth, int p_out_bandwidth);
	void _set_bind_ip_bind(const String &p_ip);

protected:
	static void _bind_methods();

public:
	virtual void set_transfer_mode(TransferMode p_mode) override;
	virtual void set_target_peer(int p_peer_id) override;

	virtual int get_packet_peer() const override;

	Error create_server(int p_port, int p_max_clients = 32, int p_in_bandwidth = 0, int p_out_bandwidth = 0);
	Error create_client(const IP_Address &p_ip, int p_port, int p_in_bandwidth = 0, int p_out_bandwidth = 0);

	void close_connection();

	virtual void poll() override;

	virtual bool is_server() const override;

	virtual int get_available_packet_count() const override;
	virtual Error get_packet(const uint8_t **r_buffer, int &r_buffer_size) const override;
	virtual Error put_packet(const uint8_t *p_buffer, int p_buffer_size) override;
	virtual int get_max_packet_size() const override;

	virtual ConnectionStatus get_connection_status() const override;

	virtual void set_refuse_new_connections(bool p_enable) override;
	virtual bool is_refusing_new_connections() const override;

	virtual int get_unique_id() const override;

	void set_compression_mode(CompressionMode p_mode);
	CompressionMode get_compression_mode() const;

	void set_bind_ip(const IP_Address &p_ip);

	// The UDP port the server listens on (the one the system chose for
	// port 0); 0 when not a server.
	int get_local_port() const;

	NetworkedMultiplayerENet();
	~NetworkedMultiplayerENet();
};

#endif
