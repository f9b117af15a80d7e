/*
 * Carries multiplayer packets over an ENet host, as a server or as a client of one server. The
 * layout is a star: clients send everything to the server, id 1, which keeps what is meant for
 * itself and relays the rest, while messages on a separate channel tell clients about each other.
 * poll() turns ENet events into signals and queued packets, get_packet() hands these out one at a
 * time, and put_packet() sends according to the target and transfer mode set before it. The shared
 * peer_map leads from id to ENet link. create_server() or create_client() must succeed before
 * polling or sending; close_connection() undoes either.
 */
#ifdef VEXEL_HAS_ENET

#include "modules/enet/networked_multiplayer_enet.h"

#include <string.h>

#include "core/io/ip.h"
#include "core/object_type_db.h"
#include "core/os/os.h"

// Writes the low byte first whatever the machine's byte order: 0x01020304 becomes 04 03 02 01.
static inline void _enc_u32(uint32_t p_value, uint8_t *r_dst) {
	r_dst[0] = p_value & 0xFF;
	r_dst[1] = (p_value >> 8) & 0xFF;
	r_dst[2] = (p_value >> 16) & 0xFF;
	r_dst[3] = (p_value >> 24) & 0xFF;
}

// Each byte is widened before the shift, so a high top byte cannot run into the sign bit of an
// int. Negative targets survive the trip: -5 travels as 0xFFFFFFFB and is cast back to -5.
static inline uint32_t _dec_u32(const uint8_t *p_src) {
	return uint32_t(p_src[0]) | (uint32_t(p_src[1]) << 8) | (uint32_t(p_src[2]) << 16) | (uint32_t(p_src[3]) << 24);
}

void NetworkedMultiplayerENet::set_transfer_mode(TransferMode p_mode) {
	transfer_mode = p_mode;
}

// 0 addresses everyone, a positive id one peer, a negative id everyone but that peer. The value is
// not checked until put_packet uses it.
void NetworkedMultiplayerENet::set_target_peer(int p_peer) {
	target_peer = p_peer;
}

// Gives the sender of the packet that get_packet will return next, so it has to be asked before
// fetching that packet.
int NetworkedMultiplayerENet::get_packet_peer() const {
	ERR_FAIL_COND_V(!active, 1);
	ERR_FAIL_COND_V(incoming_packets.size()==0, 1);

	return incoming_packets.front()->get().from;
}

// Port 0 is accepted here, unlike in create_client, and leaves the choice of a free port to the
// system.
Error NetworkedMultiplayerENet::create_server(int p_port, int p_max_clients, int p_in_bandwidth, int p_out_bandwidth) {
	ERR_FAIL_COND_V(active, ERR_ALREADY_IN_USE);
	ERR_FAIL_COND_V(p_port < 0 || p_port > 65535, ERR_INVALID_PARAMETER);
	// ENet cannot number more peers than this on one host.
	ERR_FAIL_COND_V(p_max_clients < 1 || p_max_clients > ENET_PROTOCOL_MAXIMUM_PEER_ID, ERR_INVALID_PARAMETER);

	ENetAddress address;
	memset(&address, 0, sizeof(address));
	if (bind_ip.type == IP_Address::TYPE_IPV4)
		memcpy(&address.host, bind_ip.field8, 4); // both in network order
	else
		address.host = ENET_HOST_ANY;
	address.port = p_port;

	host = enet_host_create(&address /* the address to bind the server host to */,
			p_max_clients /* allow up to 32 clients and/or outgoing connections */,
			SYSCH_MAX /* allow up to SYSCH_MAX channels to be used */,
			p_in_bandwidth /* limit incoming bandwith if > 0 */,
			p_out_bandwidth /* limit outgoing bandwith if > 0 */);

	ERR_FAIL_COND_V(!host, ERR_CANT_CREATE);

	// Works on host, so it has to come after the host is created.
	_setup_compressor();
	active = true;
	server = true;
	refuse_connections = false;
	unique_id = 1;
	// A server counts as connected even with no clients, so put_packet is usable at once.
	connection_status = CONNECTION_CONNECTED;
	return OK;
}

Error NetworkedMultiplayerENet::create_client(const IP_Address &p_ip, int p_port, int p_in_bandwidth, int p_out_bandwidth) {
	ERR_FAIL_COND_V(active, ERR_ALREADY_IN_USE);
	// Only the four bytes of an IPv4 address are copied into the ENet address below.
	ERR_FAIL_COND_V(p_ip.type != IP_Address::TYPE_IPV4, ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(p_port < 1 || p_port > 65535, ERR_INVALID_PARAMETER);

	host = enet_host_create(NULL /* create a client host */,
			1 /* only allow 1 outgoing connection */,
			SYSCH_MAX /* allow up to SYSCH_MAX channels to be used */,
			p_in_bandwidth /* limit incoming bandwith if > 0 */,
			p_out_bandwidth /* limit outgoing bandwith if > 0 */);

	ERR_FAIL_COND_V(!host, ERR_CANT_CREATE);

	_setup_compressor();

	ENetAddress address;
	memset(&address, 0, sizeof(address));
	memcpy(&address.host, p_ip.field8, 4);
	address.port = p_port;

	// Chosen before connecting because the id travels inside the connection request.
	unique_id = _gen_unique_id();

	// The connection data is the id this client chose.
	peer = enet_host_connect(host, &address, SYSCH_MAX, unique_id);

	// The host is released here because active is still false, and close_connection would return
	// without touching it.
	if (peer == NULL) {
		enet_host_destroy(host);
		host = nullptr;
		ERR_FAIL_COND_V(!peer, ERR_CANT_CREATE);
	}

	// put_packet refuses to send until poll() sees the connect event and changes this status.
	connection_status = CONNECTION_CONNECTING;
	active = true;
	server = false;
	refuse_connections = false;
	return OK;
}

// Accepts a host name as well as a numeric address. Whatever the lookup yields, create_client
// still insists on IPv4.
Error NetworkedMultiplayerENet::_create_client_bind(const String &p_ip, int p_port, int p_in_bandwidth, int p_out_bandwidth) {
	IP_Address ip;
	if (p_ip.is_valid_ip_address())
		ip = IP_Address(p_ip);
	else if (IP::get_singleton())
		ip = IP::get_singleton()->resolve_hostname(p_ip, IP_Address::TYPE_IPV4);
	return create_client(ip, p_port, p_in_bandwidth, p_out_bandwidth);
}

// The link's data pointer holds a heap-allocated id, set when poll() admits the link. 0 therefore
// means a link that was never admitted.
int NetworkedMultiplayerENet::_peer_id(ENetPeer *p_peer) const {
	return p_peer->data ? *(int *)p_peer->data : 0;
}

// Clearing the pointer makes a second call harmless and lets _peer_id report 0 from then on.
void NetworkedMultiplayerENet::_forget_peer(ENetPeer *p_peer) {
	if (p_peer->data) {
		memdelete((int *)p_peer->data);
		p_peer->data = nullptr;
	}
}

// The message code comes first and the id second, which is how poll() reads them on the client.
void NetworkedMultiplayerENet::_send_sysmsg(ENetPeer *p_to, int p_message, int p_id) {
	ENetPacket *packet = enet_packet_create(NULL, SYSMSG_SIZE, ENET_PACKET_FLAG_RELIABLE);
	_enc_u32(p_message, &packet->data[0]);
	_enc_u32(p_id, &packet->data[4]);
	// ENet takes over a packet only when the send succeeds; after a failure it still has to be
	// freed here.
	if (enet_peer_send(p_to, SYSCH_CONFIG, packet) < 0)
		enet_packet_destroy(packet);
}

// Sends a copy of a client's data packet to every client but its sender
// and p_exclude (0: none), or to p_only alone, with the flags of its
// channel whatever the header says; the header then states the flags it
// travels with.
void NetworkedMultiplayerENet::_relay(ENetPacket *p_source, int p_channel, int p_source_id, int p_exclude, int p_only) {
	uint32_t flags;
	// On the unreliable channel only the unsequenced bit of the header is honoured: header flags
	// of 3 (reliable and unsequenced) are relayed as 2.
	if (p_channel == SYSCH_RELIABLE)
		flags = ENET_PACKET_FLAG_RELIABLE;
	else
		flags = (_dec_u32(&p_source->data[8]) & ENET_PACKET_FLAG_UNSEQUENCED) ? ENET_PACKET_FLAG_UNSEQUENCED : 0;

	ENetPacket *packet = nullptr;
	for (Map<int, ENetPeer *>::Element *E = peer_map.front(); E; E = E->next()) {
		int id = E->key();
		if (id == p_source_id || id == p_exclude || !E->get() || (p_only && id != p_only))
			continue;
		// Created for the first recipient and then shared by the others, as ENet counts the
		// references. It is a copy because the caller goes on to queue or destroy the source
		// packet.
		if (!packet) {
			packet = enet_packet_create(p_source->data, p_source->dataLength, flags);
			_enc_u32(flags, &packet->data[8]);
		}
		enet_peer_send(E->get(), p_channel, packet);
	}
	// A count of zero means no send took the packet, so nothing else will free it.
	if (packet && packet->referenceCount == 0)
		enet_packet_destroy(packet);
}

void NetworkedMultiplayerENet::poll() {
	ERR_FAIL_COND(!active);

	// Frees the packet last handed out, so a buffer obtained from get_packet is no longer valid
	// after poll().
	_pop_current_packet();

	// Never waits: what is there now, at most MAX_EVENTS_PER_POLL events.
	for (int events = 0; events < MAX_EVENTS_PER_POLL && active; events++) {
		// A signal handler may call close_connection, which destroys host; that is why the loop
		// tests active before each call. A result of 0 means no event, a negative one an error.
		if (enet_host_service(host, &event, 0) <= 0)
			break;

		switch (event.type) {
			case ENET_EVENT_TYPE_CONNECT: {
				if (server) {
					// This is the id the client passed to enet_host_connect. A value above
					// 0x7FFFFFFF turns negative in the cast and is refused by the id < 2 test.
					int id = (int)event.data;
					// The id must be a client's: neither unset, nor the
					// server's, nor another client's.
					// The refused client is told at once (it would otherwise
					// believe itself connected until its link times out).
					if (refuse_connections || id < 2 || peer_map.has(id)) {
						enet_peer_disconnect_now(event.peer, 0);
						break;
					}

					// Owned by the link from here on, and released by _forget_peer.
					int *new_id = memnew(int);
					*new_id = id;
					event.peer->data = new_id;
					// Entered before the signal, so a handler can already send to the new peer.
					peer_map[id] = event.peer;

					connection_status = CONNECTION_CONNECTED; // if connecting or not
					emit_signal("peer_connected", id);

					// Introduce the clients to each other.
					for (Map<int, ENetPeer *>::Element *E = peer_map.front(); E; E = E->next()) {
						if (E->key() == id || !E->get())
							continue;
						// If 12 joins while 5 and 9 are connected, 12 is told of 5 and 9, and each
						// of them is told of 12.
						_send_sysmsg(event.peer, SYSMSG_ADD_PEER, E->key());
						_send_sysmsg(E->get(), SYSMSG_ADD_PEER, id);
					}
				} else {
					// Only the server is connected to, and it is id 1.
					if (event.peer != peer) {
						enet_peer_reset(event.peer);
						break;
					}
					int *new_id = memnew(int);
					*new_id = 1;
					event.peer->data = new_id;
					// On a client this is the only entry with a real link; put_packet looks it up
					// for every send.
					peer_map[1] = event.peer;

					connection_status = CONNECTION_CONNECTED;
					emit_signal("peer_connected", 1);
					emit_signal("connection_succeeded");
				}
			} break;
			case ENET_EVENT_TYPE_DISCONNECT: {
				int id = _peer_id(event.peer);

				// Without an id the link has no entry in peer_map, so there is nothing to remove.
				if (!id) {
					// It never finished connecting.
					if (!server)
						emit_signal("connection_failed");
					break;
				}

				if (!server) {
					_forget_peer(event.peer);
					peer_map.erase(1);
					// The object is still active while this signal runs, so handlers can still
					// read get_unique_id().
					emit_signal("server_disconnected");
					close_connection();
					// The host and the map are gone, so the loop must not go on.
					return;
				}

				// Tell the other clients.
				for (Map<int, ENetPeer *>::Element *E = peer_map.front(); E; E = E->next()) {
					// The leaving client is still in the map at this point and has to be passed
					// over.
					if (E->key() == id || !E->get())
						continue;
					_send_sysmsg(E->get(), SYSMSG_REMOVE_PEER, id);
				}

				_forget_peer(event.peer);
				// Erased before the signal, so a handler that sends to the remaining peers no
				// longer meets this id.
				peer_map.erase(id);
				emit_signal("peer_disconnected", id);
			} break;
			case ENET_EVENT_TYPE_RECEIVE: {
				int sender_id = _peer_id(event.peer);

				if (event.channelID == SYSCH_CONFIG) {
					// Only the server sends system messages.
					if (event.packet->dataLength < 8 || server || sender_id != 1) {
						if (event.packet->dataLength < 8) {
							ERR_PRINT("Condition ' event.packet->dataLength < 8 ' is true. Continuing..:");
						} else if (server) {
							ERR_PRINT("Condition ' server ' is true. Continuing..:");
						}
						enet_packet_destroy(event.packet);
						break;
					}

					int msg = (int)_dec_u32(&event.packet->data[0]);
					int id = (int)_dec_u32(&event.packet->data[4]);
					// Both fields have been copied out, so the packet can go before any handler
					// runs.
					enet_packet_destroy(event.packet);

					switch (msg) {
						case SYSMSG_ADD_PEER: {
							if (id < 2 || id == (int)unique_id || peer_map.has(id))
								break; // not another client, or known already
							// A null link marks a peer that is reachable only through the server.
							// It makes the id a valid target for put_packet, which then sends by
							// way of entry 1.
							peer_map[id] = nullptr;
							emit_signal("peer_connected", id);
						} break;
						case SYSMSG_REMOVE_PEER: {
							Map<int, ENetPeer *>::Element *E = peer_map.find(id);
							if (!E || E->get())
								break; // unknown, or the server itself
							peer_map.erase(E);
							emit_signal("peer_disconnected", id);
						} break;
						default:
							break;
					}
				} else if (event.channelID == SYSCH_RELIABLE || event.channelID == SYSCH_UNRELIABLE) {
					// get_packet subtracts HEADER_SIZE without a test of its own, so shorter
					// packets must stop here. One of exactly that size is an empty payload and
					// passes.
					if (event.packet->dataLength < HEADER_SIZE || !sender_id) {
						ERR_PRINT("Condition ' event.packet->dataLength<12 ' is true. Continuing..:");
						enet_packet_destroy(event.packet);
						break;
					}

					int source = (int)_dec_u32(&event.packet->data[0]);
					int target = (int)_dec_u32(&event.packet->data[4]);

					// Owns nothing until it is queued: each path below either pushes it to
					// incoming_packets or destroys the ENet packet, and does so once.
					Packet packet;
					packet.packet = event.packet;
					packet.channel = event.channelID;

					if (!server) {
						// The server checked the sender: it is the id in
						// the header (the server's own packets say 1).
						if (source < 1) {
							enet_packet_destroy(event.packet);
							break;
						}
						packet.from = source;
						incoming_packets.push_back(packet);
						break;
					}

					// Receiving clients take the sender from the header, so the server makes sure
					// it matches the link it came in on.
					if (source != sender_id) {
						ERR_PRINT("Condition ' source!=*id ' is true. Continuing..:");
						enet_packet_destroy(event.packet);
						break;
					}
					packet.from = sender_id;

					if (target == 1) {
						incoming_packets.push_back(packet);
					} else if (target == 0) {
						// The server is part of everyone, so it relays copies and queues the
						// original for itself.
						_relay(event.packet, event.channelID, sender_id, 0, 0);
						incoming_packets.push_back(packet);
					} else if (target < 0) {
						// With target -5 from client 3, all clients but 3 and 5 get a copy and the
						// server keeps the original. With target -1 the server is the one left
						// out, so the original is destroyed after relaying.
						int exclude = -target;
						_relay(event.packet, event.channelID, sender_id, exclude, 0);
						if (exclude != 1)
							incoming_packets.push_back(packet);
						else
							enet_packet_destroy(event.packet);
					} else {
						// To one other client only.
						Map<int, ENetPeer *>::Element *E = peer_map.find(target);
						// The target must be a connected client other than the sender.
						if (!E || !E->get() || target == sender_id) {
							ERR_PRINT("Condition ' !peer_map.has(target) ' is true. Continuing..:");
							enet_packet_destroy(event.packet);
							break;
						}
						_relay(event.packet, event.channelID, sender_id, 0, target);
						enet_packet_destroy(event.packet);
					}
				} else {
					ERR_PRINT("Condition ' true ' is true. Continuing..:");
					enet_packet_destroy(event.packet);
				}
			} break;
			case ENET_EVENT_TYPE_NONE: {
				// Nothing to do.
			} break;
		}
	}
}

bool NetworkedMultiplayerENet::is_server() const {
	ERR_FAIL_COND_V(!active, false);

	return server;
}

// A call while inactive does nothing, so the destructor can call it whether or not a connection
// was ever made.
void NetworkedMultiplayerENet::close_connection() {
	if (!active)
		return;

	_pop_current_packet();

	bool peers_disconnected = false;
	for (Map<int, ENetPeer *>::Element *E = peer_map.front(); E; E = E->next()) {
		if (E->get()) {
			// ENet reports no disconnect event for this kind of disconnect, so the id is freed
			// here and not in poll().
			enet_peer_disconnect_now(E->get(), unique_id);
			_forget_peer(E->get());
			peers_disconnected = true;
		}
	}
	// A client still connecting has no entry yet.
	if (!server && peer && !peer_map.has(1)) {
		enet_peer_disconnect_now(peer, unique_id);
		peers_disconnected = true;
	}

	if (peers_disconnected) {
		// Pushes out what is still queued before the socket is closed below.
		enet_host_flush(host);
		OS::get_singleton()->delay_usec(100); // wait 100 microseconds for the disconnects to leave
	}

	enet_host_destroy(host);
	host = nullptr;
	peer = nullptr;
	active = false;
	// Packets already received belong to this object, and destroying the host does not free them.
	while (incoming_packets.size()) {
		enet_packet_destroy(incoming_packets.front()->get().packet);
		incoming_packets.pop_front();
	}
	peer_map.clear();
	unique_id = 1; // the server's, until configured again
	connection_status = CONNECTION_DISCONNECTED;
}

// The packet last returned by get_packet is no longer counted.
int NetworkedMultiplayerENet::get_available_packet_count() const {
	return incoming_packets.size();
}

Error NetworkedMultiplayerENet::get_packet(const uint8_t **r_buffer, int &r_buffer_size) const {
	ERR_FAIL_COND_V(incoming_packets.size()==0, ERR_UNAVAILABLE);

	// Only one packet is lent out at a time: the previous buffer becomes invalid here, as it does
	// in poll() and close_connection().
	_pop_current_packet();

	current_packet = incoming_packets.front()->get();
	incoming_packets.pop_front();

	*r_buffer = (const uint8_t *)(&current_packet.packet->data[HEADER_SIZE]);
	// The caller sees the payload only, in place and not copied; the source, target and flags in
	// front of it are skipped.
	r_buffer_size = current_packet.packet->dataLength - HEADER_SIZE;

	return OK;
}

Error NetworkedMultiplayerENet::put_packet(const uint8_t *p_buffer, int p_buffer_size) {
	ERR_FAIL_COND_V(!active, ERR_UNCONFIGURED);
	ERR_FAIL_COND_V(connection_status!=CONNECTION_CONNECTED, ERR_UNCONFIGURED);
	// The header has to fit within MAX_PACKET_SIZE together with the payload.
	ERR_FAIL_COND_V(p_buffer_size < 0 || p_buffer_size > MAX_PACKET_SIZE - HEADER_SIZE, ERR_INVALID_PARAMETER);

	int packet_flags = 0;
	int channel = SYSCH_RELIABLE;

	switch (transfer_mode) {
		// Both unreliable modes share one channel and differ in this flag, which lets packets be
		// delivered in whatever order they arrive.
		case TRANSFER_MODE_UNRELIABLE: {
			packet_flags = ENET_PACKET_FLAG_UNSEQUENCED;
			channel = SYSCH_UNRELIABLE;
		} break;
		// With no flag ENet numbers unreliable packets within the channel and drops those that
		// arrive after a newer one.
		case TRANSFER_MODE_UNRELIABLE_ORDERED: {
			packet_flags = 0;
			channel = SYSCH_UNRELIABLE;
		} break;
		case TRANSFER_MODE_RELIABLE: {
			packet_flags = ENET_PACKET_FLAG_RELIABLE;
			channel = SYSCH_RELIABLE;
		} break;
	}

	Map<int, ENetPeer *>::Element *E = nullptr;

	// A target names a known peer, or excludes this one (everyone else).
	if (target_peer != 0 && target_peer != -(int)unique_id) {
		// 5 and -5 both look up 5, so excluding an unknown peer is an error as well. A peer's own
		// id is not in its map, hence the exception for it in the test above.
		E = peer_map.find(ABS(target_peer));
		if (!E)
			ERR_FAIL_V(ERR_INVALID_PARAMETER);
	}

	ENetPacket *packet = enet_packet_create(NULL, p_buffer_size + HEADER_SIZE, packet_flags);
	ERR_FAIL_COND_V(!packet, ERR_OUT_OF_MEMORY);
	// The server drops a client's packet when this differs from the id it holds for the link.
	_enc_u32(unique_id, &packet->data[0]); // source ID
	_enc_u32(target_peer, &packet->data[4]); // dest ID
	// The third word carries the send flags, which _relay reads back at offset 8.
	_enc_u32(packet_flags, &packet->data[8]); // dest ID
	if (p_buffer_size)
		memcpy(&packet->data[HEADER_SIZE], p_buffer, p_buffer_size);

	if (server) {
		if (target_peer == 0) {
			// ENet frees the packet itself if no peer is there to take it.
			enet_host_broadcast(host, channel, packet);
		} else if (target_peer < 0) {
			// Everyone but the excluded client.
			int exclude = -target_peer;
			for (Map<int, ENetPeer *>::Element *F = peer_map.front(); F; F = F->next()) {
				if (F->key() == exclude || !F->get())
					continue;
				enet_peer_send(F->get(), channel, packet);
			}
			// As in _relay, an untouched reference count means the packet is still owned here.
			if (packet->referenceCount == 0)
				enet_packet_destroy(packet);
		} else {
			// E was found above, because a positive target always goes through the lookup.
			if (enet_peer_send(E->get(), channel, packet) < 0)
				enet_packet_destroy(packet);
		}
	} else {
		// Everything goes through the server, which relays.
		Map<int, ENetPeer *>::Element *S = peer_map.find(1);
		if (!S || !S->get()) {
			enet_packet_destroy(packet);
			ERR_FAIL_COND_V(!peer_map.has(1), ERR_BUG);
			return ERR_BUG;
		}
		if (enet_peer_send(S->get(), channel, packet) < 0)
			enet_packet_destroy(packet);
	}

	// Sends now, without waiting for the next poll().
	enet_host_flush(host);

	return OK;
}

int NetworkedMultiplayerENet::get_max_packet_size() const {
	return MAX_PACKET_SIZE - HEADER_SIZE;
}

// Called before another packet is lent out and on shutdown. The cleared pointer makes repeated
// calls do nothing.
void NetworkedMultiplayerENet::_pop_current_packet() const {
	if (current_packet.packet) {
		enet_packet_destroy(current_packet.packet);
		current_packet.packet = nullptr;
		current_packet.from = 0;
	}
}

NetworkedMultiplayerPeer::ConnectionStatus NetworkedMultiplayerENet::get_connection_status() const {
	return connection_status;
}

// Mixes clocks, system name, addresses, process id and a counter. This makes a clash unlikely, not
// impossible; the server refuses an id already in use.
uint32_t NetworkedMultiplayerENet::_gen_unique_id() const {
	uint32_t hash = 0;
	static uint32_t counter = 0;

	// 0 means everyone and 1 is the server, so a client's id starts at 2.
	while (hash < 2) {
		OS *os = OS::get_singleton();
		hash = hash_djb2_one_32((uint32_t)os->get_ticks_usec());
		hash = hash_djb2_one_32((uint32_t)os->get_unix_time(), hash);
		CharString name = os->get_name().utf8();
		for (int i = 0; i < name.length(); i++)
			hash = hash_djb2_one_32((uint8_t)name.get_data()[i], hash);
		hash = hash_djb2_one_64((uint64_t)(uintptr_t)this, hash);
		hash = hash_djb2_one_64((uint64_t)(uintptr_t)&hash, hash); // the stack moves between processes
		hash = hash_djb2_one_32(os->get_process_ID(), hash);
		// Separates calls that fall within the same clock tick.
		hash = hash_djb2_one_32(++counter, hash);
		// Clearing the top bit can itself produce a reserved id: 0x80000001 becomes 1, and the
		// loop runs again.
		hash = hash & 0x7FFFFFFF; // make it compatible with unsigned, since negatives are used for exclusion
	}

	return hash;
}

int NetworkedMultiplayerENet::get_unique_id() const {
	ERR_FAIL_COND_V(!active, 0);
	return unique_id;
}

// Read only when a connect event arrives, so peers already connected stay. create_server and
// create_client reset it to false, so it has to be set after them.
void NetworkedMultiplayerENet::set_refuse_new_connections(bool p_enable) {
	refuse_connections = p_enable;
}

bool NetworkedMultiplayerENet::is_refusing_new_connections() const {
	return refuse_connections;
}

// The hooks are installed when a host is created, so switching them on or off waits for the next
// host. Between FastLZ and zlib the change acts at once, because the callbacks read the mode on
// each call. Both ends need the same mode.
void NetworkedMultiplayerENet::set_compression_mode(CompressionMode p_mode) {
	compression_mode = p_mode;
}

NetworkedMultiplayerENet::CompressionMode NetworkedMultiplayerENet::get_compression_mode() const {
	return compression_mode;
}

// A client gets 0, as does an inactive object.
int NetworkedMultiplayerENet::get_local_port() const {
	if (!active || !server)
		return 0;
	return host->address.port;
}

// --- compressors ------------------------------------------------------------

size_t NetworkedMultiplayerENet::enet_compress(void *p_context, const ENetBuffer *p_in_buffers, size_t p_in_buffer_count, size_t p_in_limit, enet_uint8 *p_out_data, size_t p_out_limit) {
	// ENet calls this as a plain function; the context is the object stored by the constructor. A
	// result of 0 makes ENet send the data uncompressed.
	NetworkedMultiplayerENet *enet = (NetworkedMultiplayerENet *)(p_context);

	// FastLZ pads inputs shorter than 16 bytes: those are sent as they are.
	if (p_in_limit < 16 || p_in_limit > (size_t)MAX_PACKET_SIZE)
		return 0;

	// The scratch buffers only grow here and are reused from call to call.
	if (enet->src_compressor_mem.size() < (int)p_in_limit)
		enet->src_compressor_mem.resize(p_in_limit);

	size_t total = p_in_limit;
	size_t ofs = 0;
	while (total) {
		// Joins the scattered pieces into one block, up to the limit: pieces of 10, 20 and 30
		// bytes with a limit of 50 are copied as 10, 20 and 20.
		for (size_t i = 0; i < p_in_buffer_count && total; i++) {
			size_t to_copy = MIN(total, p_in_buffers[i].dataLength);
			memcpy(&enet->src_compressor_mem.ptrw()[ofs], p_in_buffers[i].data, to_copy);
			ofs += to_copy;
			total -= to_copy;
		}
		if (total)
			return 0; // the buffers hold less than announced
	}

	Compression::Mode mode;

	switch (enet->compression_mode) {
		case COMPRESS_FASTLZ: {
			mode = Compression::MODE_FASTLZ;
		} break;
		case COMPRESS_ZLIB: {
			mode = Compression::MODE_DEFLATE;
		} break;
		default: {
			ERR_FAIL_V(0);
		}
	}

	// Compressed data can turn out larger than its input, so it goes to a buffer sized for the
	// worst case and reaches ENet's buffer only after the size check.
	int req_size = Compression::get_max_compressed_buffer_size(ofs, mode);
	if (enet->dst_compressor_mem.size() < req_size)
		enet->dst_compressor_mem.resize(req_size);
	int ret = Compression::compress(enet->dst_compressor_mem.ptrw(), enet->src_compressor_mem.ptr(), ofs, mode);

	if (ret < 0)
		return 0;

	// Not worth it, or too big for ENet's buffer: sent uncompressed.
	if ((size_t)ret >= ofs || (size_t)ret > p_out_limit)
		return 0;

	memcpy(p_out_data, enet->dst_compressor_mem.ptr(), ret);

	return ret;
}

// The counterpart of enet_compress. Returning 0 makes ENet discard the received datagram.
size_t NetworkedMultiplayerENet::enet_decompress(void *p_context, const enet_uint8 *p_in_data, size_t p_in_limit, enet_uint8 *p_out_data, size_t p_out_limit) {
	NetworkedMultiplayerENet *enet = (NetworkedMultiplayerENet *)(p_context);
	if (p_in_limit == 0 || p_in_limit > (size_t)MAX_PACKET_SIZE || p_out_limit > (size_t)MAX_PACKET_SIZE)
		return 0;

	// Stays -1 for a mode that has no decoder here, which ends as 0 below.
	int ret = -1;
	switch (enet->compression_mode) {
		case COMPRESS_FASTLZ: {
			// Shorter outputs than 16 bytes are never compressed.
			if (p_out_limit < 16)
				return 0;
			ret = Compression::decompress(p_out_data, p_out_limit, p_in_data, p_in_limit, Compression::MODE_FASTLZ);
		} break;
		case COMPRESS_ZLIB: {
			ret = Compression::decompress(p_out_data, p_out_limit, p_in_data, p_in_limit, Compression::MODE_DEFLATE);
		} break;
		default: {
		}
	}
	if (ret < 0 || (size_t)ret > p_out_limit)
		return 0;
	return ret;
}

void NetworkedMultiplayerENet::_setup_compressor() {
	switch (compression_mode) {
		case COMPRESS_NONE: {
			// A null compressor turns compression off for the host.
			enet_host_compress(host, NULL);
		} break;
		case COMPRESS_RANGE_CODER: {
			enet_host_compress_with_range_coder(host);
		} break;
		// Both modes install the same callbacks, which choose the algorithm from compression_mode.
		case COMPRESS_FASTLZ:
		case COMPRESS_ZLIB: {
			enet_host_compress(host, &enet_compressor);
		} break;
	}
}

void NetworkedMultiplayerENet::enet_compressor_destroy(void *p_context) {
	// Nothing to free: the buffers belong to the peer.
}

void NetworkedMultiplayerENet::_set_bind_ip_bind(const String &p_ip) {
	set_bind_ip(IP_Address(p_ip));
}

void NetworkedMultiplayerENet::_bind_methods() {
	// A script that passes only the port gets 32 clients and no bandwidth limits.
	ObjectTypeDB::bind_method(_MD("create_server", "port", "max_clients", "in_bandwidth", "out_bandwidth"), &NetworkedMultiplayerENet::create_server, DEFVAL(32), DEFVAL(0), DEFVAL(0));
	// Scripts get the variant that takes a string, so they can pass a host name.
	ObjectTypeDB::bind_method(_MD("create_client", "ip", "port", "in_bandwidth", "out_bandwidth"), &NetworkedMultiplayerENet::_create_client_bind, DEFVAL(0), DEFVAL(0));
	ObjectTypeDB::bind_method(_MD("close_connection"), &NetworkedMultiplayerENet::close_connection);
	ObjectTypeDB::bind_method(_MD("set_compression_mode", "mode"), &NetworkedMultiplayerENet::set_compression_mode);
	ObjectTypeDB::bind_method(_MD("get_compression_mode"), &NetworkedMultiplayerENet::get_compression_mode);
	ObjectTypeDB::bind_method(_MD("set_bind_ip", "ip"), &NetworkedMultiplayerENet::_set_bind_ip_bind);
	ObjectTypeDB::bind_method(_MD("get_local_port"), &NetworkedMultiplayerENet::get_local_port);

	BIND_CONSTANT(COMPRESS_NONE);
	BIND_CONSTANT(COMPRESS_RANGE_CODER);
	BIND_CONSTANT(COMPRESS_FASTLZ);
	BIND_CONSTANT(COMPRESS_ZLIB);
}

NetworkedMultiplayerENet::NetworkedMultiplayerENet() {
	memset(&event, 0, sizeof(event));
	// The callbacks keep a pointer to this object, so it has to outlive the host; the destructor
	// sees to that by closing first.
	enet_compressor.context = this;
	enet_compressor.compress = enet_compress;
	enet_compressor.decompress = enet_decompress;
	enet_compressor.destroy = enet_compressor_destroy;
	bind_ip = IP_Address();
}

NetworkedMultiplayerENet::~NetworkedMultiplayerENet() {
	close_connection();
}

// Takes effect at the next create_server; create_client does not use it. A rejected address leaves
// the earlier one in place.
void NetworkedMultiplayerENet::set_bind_ip(const IP_Address &p_ip) {
	ERR_FAIL_COND(p_ip.type != IP_Address::TYPE_IPV4);

	bind_ip = p_ip;
}

#endif // VEXEL_HAS_ENET
