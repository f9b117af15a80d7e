/*
 * Exercises the TCP, UDP and packet stream classes over real loopback sockets. TCPPair supplies
 * both ends of an accepted connection, and the tests then send, close, time out or interrupt on
 * one end and watch the other. Listeners ask for port 0, so the system picks a free port that the
 * test reads back, and waiting loops carry a deadline so that a broken socket fails the test and
 * does not hang it. Calls made by name through call use the forms that scripts see, which take
 * host names where the C++ ones take addresses.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/io/packet_peer.h"
#include "core/object_type_db.h"
#include "core/io/packet_peer_udp.h"
#include "core/io/stream_peer_tcp.h"
#include "core/io/tcp_server.h"
#include "tests/harness/error_capture.h"
#include "tests/net/net_test.h"

using namespace net_test;

// A connected pair on loopback: the client and the server's side of it.
struct TCPPair {
	Ref<TCP_Server> server;
	Ref<StreamPeerTCP> client;
	Ref<StreamPeerTCP> accepted;

	// Returns true once both ends are ready, and false if a step fails or 5 seconds pass. The
	// defaults give a plain IPv4 client on a listener that takes either family.
	bool open(IP_Address::AddrType p_type = IP_Address::TYPE_ANY, const char *p_host = "127.0.0.1") {
		server = TCP_Server::create_ref();
		client = StreamPeerTCP::create_ref();
		if (server.is_null() || client.is_null() || server->listen(0, p_type) != OK)
			return false;
		if (client->_connect(p_host, server->get_listening_port()) != OK)
			return false;
		uint64_t end = now_msec() + 5000;
		// The two ends become ready separately, in either order, so the loop goes on until the
		// server has its side and the client reports connected.
		while (now_msec() < end && (accepted.is_null() || client->get_status() != StreamPeerTCP::STATUS_CONNECTED)) {
			// The null check keeps a second connection from replacing the one already taken.
			if (accepted.is_null() && server->is_connection_available())
				accepted = server->take_connection();
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		return accepted.is_valid() && client->get_status() == StreamPeerTCP::STATUS_CONNECTED;
	}
};

TEST(StreamPeerTCP, ConnectsOverIPv4AndIPv6AndCarriesBytes) {
	struct Case {
		IP_Address::AddrType listen;
		const char *host;
	} cases[] = {
		{ IP_Address::TYPE_IPV4, "127.0.0.1" },
		{ IP_Address::TYPE_ANY, "127.0.0.1" }, // IPv4 into a dual-stack listener
		{ IP_Address::TYPE_ANY, "::1" },
		{ IP_Address::TYPE_IPV4, "localhost" },
	};
	for (const Case &c : cases) {
		TCPPair p;
		// Skipped where the address class does not accept an IPv6 literal.
		if (std::string(c.host) == "::1" && !IP_Address("::1").is_valid())
			continue;
		ASSERT_TRUE(p.open(c.listen, c.host)) << c.host;
		// An IPv4 client on a dual-stack listener shows up as an IPv4-mapped IPv6 address, so it
		// is unmapped before the comparison.
		EXPECT_EQ(s(p.accepted->get_connected_host().unmapped()), std::string(c.host) == "::1" ? "0:0:0:0:0:0:0:1" : "127.0.0.1");
		EXPECT_EQ(p.client->get_connected_port(), p.server->get_listening_port());
		EXPECT_EQ(p.accepted->get_status(), StreamPeerTCP::STATUS_CONNECTED);
		p.client->set_nodelay(true);

		std::string msg(200000, 'm');
		// The message is written in full before this same thread reads any of it, so the socket
		// buffers must be able to take all 200000 bytes.
		EXPECT_EQ(p.client->put_data((const uint8_t *)msg.data(), (int)msg.size()), OK);
		std::string got(msg.size(), 0);
		EXPECT_EQ(p.accepted->get_data((uint8_t *)&got[0], (int)got.size()), OK);
		EXPECT_EQ(got, msg);
		p.accepted->put_u32(77);
		EXPECT_EQ(p.client->get_u32(), 77u);
		// Nothing may be left over here, or the read after the disconnect would return a stray
		// byte and not the end of the stream.
		EXPECT_EQ(p.client->get_available_bytes(), 0);

		// the other end closes: reads see the end, and the status is none
		p.accepted->disconnect();
		uint8_t b;
		EXPECT_EQ(p.client->get_data(&b, 1), ERR_FILE_EOF);
		EXPECT_EQ(p.client->get_status(), StreamPeerTCP::STATUS_NONE);
		EXPECT_FALSE(p.client->is_connected());
	}
}

TEST(StreamPeerTCP, ConnectReportsTheRealError) {
	Ref<StreamPeerTCP> c = StreamPeerTCP::create_ref();
	// a port with nobody listening: refused, shown in the status
	Ref<TCP_Server> srv = TCP_Server::create_ref();
	ASSERT_EQ(srv->listen(0, IP_Address::TYPE_IPV4), OK);
	// Listening and stopping again yields a port number that was free a moment ago and now has no
	// listener.
	int port = srv->get_listening_port();
	srv->stop();
	// Starting the connection succeeds; the refusal arrives later and shows in the status, which
	// is why the loop below waits for it to leave the connecting state.
	EXPECT_EQ(c->call("connect", "127.0.0.1", port), Variant(OK));
	uint64_t end = now_msec() + 5000;
	while (c->get_status() == StreamPeerTCP::STATUS_CONNECTING && now_msec() < end)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	EXPECT_EQ(c->get_status(), StreamPeerTCP::STATUS_ERROR);

	ErrorCapture errors;
	EXPECT_EQ(int(c->call("connect", "no-such-host.invalid", 80)), ERR_CANT_RESOLVE);
	EXPECT_EQ(int(c->call("connect", "127.0.0.1", 0)), ERR_INVALID_PARAMETER);
	// 999 does not fit an IPv4 part, so the text is no address and fails as a name that cannot be
	// resolved.
	EXPECT_EQ(int(c->call("connect", "999.1.1.1", 80)), ERR_CANT_RESOLVE);
	EXPECT_EQ(c->connect(IP_Address(), 80), ERR_INVALID_PARAMETER);
	EXPECT_TRUE(errors.has("Condition ' p_host.type == IP_Address::TYPE_NONE ' is true. returned: ERR_INVALID_PARAMETER"));
	// This call returns nothing, so the logged message is the one sign that it was refused.
	c->set_nodelay(true);
	EXPECT_TRUE(errors.has("Condition ' !is_connected() ' is true."));
}

TEST(StreamPeerTCP, BlockingWaitsAreBoundedAndInterruptible) {
	TCPPair p;
	ASSERT_TRUE(p.open(IP_Address::TYPE_IPV4));
	// the other end never sends: the read gives up after the timeout
	p.client->set_blocking_timeout(200);
	uint8_t buf[4];
	uint64_t start = now_msec();
	EXPECT_EQ(p.client->get_data(buf, 4), ERR_TIMEOUT);
	// The lower bound is 150 and not 200 to leave room for coarse timers, while still proving that
	// the read really waited.
	EXPECT_GE(now_msec() - start, 150u);
	// A read that times out also drops the connection; it cannot simply be tried again on the same
	// peer.
	EXPECT_EQ(p.client->get_status(), StreamPeerTCP::STATUS_NONE);

	// with no limit, another thread ends the wait
	TCPPair q;
	ASSERT_TRUE(q.open(IP_Address::TYPE_IPV4));
	q.client->set_blocking_timeout(0);
	std::thread t([&]() {
		// The delay gives the main thread time to enter the read, so that the interrupt hits a
		// wait in progress.
		std::this_thread::sleep_for(std::chrono::milliseconds(100));
		q.client->interrupt();
	});
	// An interrupted wait returns the same error as one that ran out of time, so callers cannot
	// tell them apart by the code.
	EXPECT_EQ(q.client->get_data(buf, 4), ERR_TIMEOUT);
	// The thread refers to q, so it has to finish before q goes out of scope.
	t.join();
}

TEST(TCPServer, AcceptedHostsAreHonoured) {
	struct Case {
		std::vector<const char *> hosts;
		bool accepted;
	} cases[] = {
		{ {}, true },
		{ { "127.0.0.1" }, true },
		{ { "10.9.8.7", "localhost" }, true },
		{ { "127.0.0.2" }, false },
	};
	for (const Case &c : cases) {
		Ref<TCP_Server> srv = TCP_Server::create_ref();
		DVector<String> hosts;
		for (const char *h : c.hosts)
			hosts.push_back(h);
		ASSERT_EQ(int(srv->call("listen", 0, IP_Address::TYPE_IPV4, hosts)), OK);
		Ref<StreamPeerTCP> cl = StreamPeerTCP::create_ref();
		ASSERT_EQ(cl->_connect("127.0.0.1", srv->get_listening_port()), OK);
		bool available = false;
		// A refusal can be shown only by waiting out the whole time, so that case gets 300 ms. The
		// accepted cases leave the loop early and can afford a generous limit.
		uint64_t end = now_msec() + (c.accepted ? 5000 : 300);
		while (!available && now_msec() < end) {
			available = srv->is_connection_available();
			std::this_thread::sleep_for(std::chrono::milliseconds(2));
		}
		EXPECT_EQ(available, c.accepted) << (c.hosts.empty() ? "any" : c.hosts[0]);
		if (!c.accepted) {
			EXPECT_TRUE(srv->take_connection().is_null());
			// the refused client sees its connection closed
			uint8_t b;
			cl->set_blocking_timeout(5000);
			// Any error will do, since a closed connection can show up as an end of stream or as a
			// reset.
			EXPECT_NE(cl->get_data(&b, 1), OK);
		} else {
			EXPECT_TRUE(srv->take_connection().is_valid());
		}
	}
	ErrorCapture errors;
	Ref<TCP_Server> srv = TCP_Server::create_ref();
	EXPECT_EQ(srv->listen(0, (IP_Address::AddrType)7), ERR_INVALID_PARAMETER);
	EXPECT_TRUE(errors.has("Condition ' p_type > IP_Address::TYPE_ANY || p_type < IP_Address::TYPE_NONE ' is true. returned: ERR_INVALID_PARAMETER"));
}

TEST(PacketPeerStream, FramesOverTCPBothWays) {
	TCPPair p;
	ASSERT_TRUE(p.open(IP_Address::TYPE_IPV4));
	Ref<PacketPeerStream> a, b;
	a.instance();
	b.instance();
	a->set_stream_peer(p.client);
	b->set_stream_peer(p.accepted);
	const int n = 300;
	// Failures in the sender are counted here and checked by the main thread after the join.
	std::atomic<int> put_errors{ 0 };
	// Packet i holds i * 100 letters and then its number: packet 27 is 2700 times "b" followed by
	// "27". All 300 come to about 4.5 million bytes, more than socket buffers can be expected to
	// hold, so sending needs its own thread while this one reads.
	std::thread sender([&]() {
		for (int i = 0; i < n; i++) {
			std::string msg = std::string(i * 100, 'a' + (i % 26)) + std::to_string(i);
			if (a->put_packet((const uint8_t *)msg.data(), (int)msg.size()) != OK)
				put_errors++;
		}
	});
	int got = 0;
	uint64_t end = now_msec() + 10000;
	while (got < n && now_msec() < end) {
		const uint8_t *data;
		int size;
		if (b->get_available_packet_count() == 0) {
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
			continue;
		}
		ASSERT_EQ(b->get_packet(&data, size), OK);
		std::string expect = std::string(got * 100, 'a' + (got % 26)) + std::to_string(got);
		// Each packet is checked against its position, so one that is lost, merged or out of order
		// fails at once.
		ASSERT_EQ(std::string((const char *)data, size), expect);
		got++;
	}
	sender.join();
	EXPECT_EQ(put_errors, 0);
	EXPECT_EQ(got, n);
	ASSERT_EQ(b->put_var("pong"), OK);
	Variant v;
	end = now_msec() + 5000;
	while (a->get_available_packet_count() == 0 && now_msec() < end)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	ASSERT_EQ(a->get_var(v), OK);
	EXPECT_EQ(s(String(v)), "pong");

	// a peer announcing a packet too large for the buffers is cut off
	p.accepted->put_u32(1u << 31);
	end = now_msec() + 5000;
	ErrorCapture errors;
	// Starts as unavailable so that the loop is entered; it then repeats until the four bytes have
	// arrived and get another verdict.
	Error err = ERR_UNAVAILABLE;
	while (err == ERR_UNAVAILABLE && now_msec() < end) {
		const uint8_t *data;
		int size;
		err = a->get_packet(&data, size);
	}
	EXPECT_EQ(err, ERR_INVALID_DATA);
	EXPECT_EQ(p.client->get_status(), StreamPeerTCP::STATUS_NONE);
}

TEST(PacketPeerUDP, SendsAndReceivesDatagrams) {
	Ref<PacketPeerUDP> server = PacketPeerUDP::create_ref();
	Ref<PacketPeerUDP> client = PacketPeerUDP::create_ref();
	ASSERT_TRUE(server.is_valid() && client.is_valid());
	ASSERT_EQ(server->listen(0, IP_Address::TYPE_IPV4), OK);
	EXPECT_TRUE(server->is_listening());
	int port = server->get_local_port();
	ASSERT_GT(port, 0);
	EXPECT_EQ(int(client->call("set_send_address", "127.0.0.1", port)), OK);
	// The server is already bound at this point. Datagrams sent to a port that nobody has open
	// would simply be lost.
	for (int i = 0; i < 5; i++) {
		std::string msg = "datagram " + std::to_string(i);
		ASSERT_EQ(client->put_packet((const uint8_t *)msg.data(), (int)msg.size()), OK);
	}
	server->set_wait_timeout(5000);
	int got = 0;
	uint64_t end = now_msec() + 5000;
	while (got < 5 && now_msec() < end) {
		if (server->wait() != OK)
			break;
		// One successful wait may stand for several queued datagrams, so the queue is emptied
		// before waiting again.
		while (server->get_available_packet_count() > 0) {
			const uint8_t *data;
			int size;
			ASSERT_EQ(server->get_packet(&data, size), OK);
			EXPECT_EQ(std::string((const char *)data, size), "datagram " + std::to_string(got));
			EXPECT_EQ(s(String(server->call("get_packet_ip"))), "127.0.0.1");
			got++;
		}
	}
	EXPECT_EQ(got, 5);
	// the sender can be answered
	server->set_send_address(server->get_packet_address(), server->get_packet_port());
	// The reply is sent but not read back, so this proves that the sender's address and port are
	// usable as a target and nothing more.
	EXPECT_EQ(server->put_var(42), OK);

	// nothing more comes: wait ends at its limit
	server->set_wait_timeout(100);
	EXPECT_EQ(server->wait(), ERR_TIMEOUT);
	const uint8_t *data;
	int size;
	// With an empty queue the read returns at once with an error; waiting is left to wait.
	EXPECT_EQ(server->get_packet(&data, size), ERR_UNAVAILABLE);
	server->close();
	EXPECT_FALSE(server->is_listening());
}

TEST(NetClasses, ScriptsCreateThePlatformPeers) {
	const char *classes[] = { "StreamPeerTCP", "TCP_Server", "PacketPeerUDP", "StreamPeerBuffer", "PacketPeerStream", "HTTPClient" };
	for (const char *name : classes) {
		Object *o = ObjectTypeDB::instance(name);
		ASSERT_NE(o, nullptr) << name;
		// True for derived classes too, so this holds even where the object made is a platform
		// subclass of the name asked for.
		EXPECT_TRUE(o->is_type(name)) << name;
		Ref<Reference> keep(Object::cast_to<Reference>(o)); // freed with the reference
	}
	Object *tcp = ObjectTypeDB::instance("StreamPeerTCP");
	EXPECT_NE(s(String(tcp->get_type())), "StreamPeerTCP"); // the platform's own class
	Ref<Reference> keep(Object::cast_to<Reference>(tcp));
	// Scripts can depend on these numbers, so they are pinned here: inserting a value in the
	// middle of an enum would shift them.
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("StreamPeerTCP", "STATUS_CONNECTED"), 2);
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("IP", "RESOLVER_MAX_QUERIES"), 32);
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("HTTPClient", "RESPONSE_NOT_FOUND"), 404);
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("HTTPRequest", "RESULT_REDIRECT_LIMIT_REACHED"), 11);
	EXPECT_TRUE(ObjectTypeDB::has_signal("HTTPRequest", "request_completed"));
}
