/*
 * Runs HTTPClient against scripted loopback servers whose responses are broken, endless, odd or
 * missing, and checks the status, body and errors it ends with. The server's handler runs on its
 * own thread while the test polls the client, through fetch() or by hand where the request text
 * matters. answer() builds handlers with one fixed reply; tests that need two replies, a flood or
 * silence write their own. How long a handler keeps the connection open after its reply is part of
 * several tests, since closing is itself an event the client reacts to.
 */
#include <gtest/gtest.h>

#include "core/io/http_client.h"
#include "tests/harness/error_capture.h"
#include "tests/net/net_test.h"

using namespace net_test;

// A server that answers every request with fixed bytes (then closes).
static ScriptedServer::Handler answer(const std::string &p_bytes, int p_linger_ms = 0) {
	// The bytes are captured by value, because the handler runs later on the server's thread. With
	// no linger the connection closes right after the reply, which the cut-short cases rely on:
	// "only this" is 9 of the 100 bytes promised.
	return [p_bytes, p_linger_ms](ScriptedServer &srv, Ref<StreamPeerTCP> peer) {
		srv.read_head(peer);
		// Closing a socket with unread input can reset the connection and lose the reply, so the
		// whole request is read first.
		srv.read_more(peer, 50); // a body, if any
		srv.send(peer, p_bytes);
		srv.pause(p_linger_ms);
	};
}

TEST(HTTPHostile, MalformedResponsesEndInAConnectionError) {
	// Some cases sit just past a limit. Chunk size 1000001 is hexadecimal for 16777217, one byte
	// over 16 MiB. Forty zeros and a 5 still mean 5, so that line is refused for its length and
	// not its value. The two lengths, 5 and 6, also differ in the case of the header name.
	struct Case {
		const char *what;
		std::string response;
	} cases[] = {
		{ "negative length", "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nhello" },
		{ "garbage length", "HTTP/1.1 200 OK\r\nContent-Length: 12abc\r\n\r\nhello" },
		{ "huge length", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\nhello" },
		{ "two lengths", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\ncontent-length: 6\r\n\r\nhello!" },
		{ "no status line", "hello there\r\nContent-Length: 2\r\n\r\nhi" },
		{ "status code not a number", "HTTP/1.1 2x0 OK\r\n\r\n" },
		{ "chunk size not hex", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n0\r\n\r\n" },
		{ "empty chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n\r\nhello\r\n0\r\n\r\n" },
		{ "chunk size line too long", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string(40, '0') + "5\r\nhello\r\n0\r\n\r\n" },
		{ "chunk too big", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1000001\r\nhello" },
		{ "bad chunk terminator", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhelloXY0\r\n\r\n" },
		{ "body cut short", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly this" },
		{ "chunked body cut short", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nabc" },
		{ "no head end", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n" },
	};
	for (const Case &c : cases) {
		for (bool blocking : { false, true }) {
			ScriptedServer srv;
			ASSERT_TRUE(srv.start(answer(c.response)));
			Ref<HTTPClient> client;
			client.instance();
			client->set_blocking_mode(blocking);
			// Half of fetch()'s own deadline, so a blocking read that gets nothing ends as a
			// client error before timed_out can be set.
			client->set_blocking_timeout(5000);
			ErrorCapture errors;
			Response r = fetch(client, "127.0.0.1", srv.port, "/", HTTPClient::METHOD_GET, Vector<String>(), false, 10000);
			EXPECT_FALSE(r.timed_out) << c.what;
			EXPECT_EQ(r.status, HTTPClient::STATUS_CONNECTION_ERROR) << c.what << (blocking ? " (blocking)" : "");
			// The error has to last: another poll reports it again instead of starting afresh.
			EXPECT_EQ(client->poll(), ERR_CONNECTION_ERROR) << c.what;
		}
	}
}

TEST(HTTPHostile, ChunkMessagesAreReported) {
	struct Case {
		std::string body;
		const char *message;
	} cases[] = {
		{ "zz\r\n", "HTTP Chunk len not in hex!!" },
		{ std::string(40, '1'), "HTTP Invalid chunk hex len" },
		{ "1000001\r\n", "HTTP Chunk too big!! >16mb" },
		{ "2\r\nabXY", "HTTP Invalid chunk terminator (not \\r\\n)" },
	};
	for (const Case &c : cases) {
		ScriptedServer srv;
		// The server stays open for 200 ms after the reply, so the error comes from the chunk
		// parser and not from a closed connection. In "2\r\nabXY" the two bytes are read and XY
		// stands where the line end belongs.
		ASSERT_TRUE(srv.start(answer("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + c.body, 200)));
		Ref<HTTPClient> client;
		client.instance();
		ErrorCapture errors;
		Response r = fetch(client, "127.0.0.1", srv.port, "/");
		EXPECT_EQ(r.status, HTTPClient::STATUS_CONNECTION_ERROR) << c.message;
		EXPECT_TRUE(errors.has(c.message)) << c.message;
	}
}

TEST(HTTPHostile, OversizedHeadIsRefused) {
	// a head that never ends: header lines without end, far past the limit
	ScriptedServer srv;
	ASSERT_TRUE(srv.start([](ScriptedServer &s, Ref<StreamPeerTCP> peer) {
		s.read_head(peer);
		s.send(peer, "HTTP/1.1 200 OK\r\n");
		// Each line is 1011 bytes, so the loop offers about a million bytes without ever sending
		// the empty line that ends a head.
		std::string line = "X-Flood: " + std::string(1000, 'f') + "\r\n";
		for (int i = 0; i < 1000 && !s.stopping; i++) {
			// Sending fails once the client has dropped the connection, which ends the flood
			// early. The check of stopping lets stop() return without waiting for the rest.
			if (peer->put_data((const uint8_t *)line.data(), (int)line.size()) != OK)
				break;
		}
	}));
	Ref<HTTPClient> client;
	client.instance();
	ErrorCapture errors;
	Response r = fetch(client, "127.0.0.1", srv.port, "/");
	EXPECT_FALSE(r.timed_out);
	EXPECT_EQ(r.status, HTTPClient::STATUS_CONNECTION_ERROR);
	EXPECT_TRUE(errors.has("HTTP: the response head is too large."));
}

TEST(HTTPHostile, WellFormedOddities) {
	// The 204 and 304 cases announce a body that never comes; those codes have none, so a client
	// that waited for it would hang. The interim 100 is skipped and the 201 after it is the one
	// reported. Chunk size 1A is 26, the length of the alphabet.
	struct Case {
		const char *what;
		std::string response;
		int code;
		std::string body;
	} cases[] = {
		{ "bare LF head", "HTTP/1.1 200 OK\nContent-Length: 2\n\nhi", 200, "hi" },
		{ "no length, no chunks", "HTTP/1.1 200 OK\r\nServer: x\r\n\r\n", 200, "" },
		{ "26-byte chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1A\r\nabcdefghijklmnopqrstuvwxyz\r\n0\r\n\r\n", 200, "abcdefghijklmnopqrstuvwxyz" },
		{ "upper-case chunk coding", "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", 200, "abc" },
		{ "204 with a length", "HTTP/1.1 204 No Content\r\nContent-Length: 10\r\n\r\n", 204, "" },
		{ "304 with chunks", "HTTP/1.1 304 Not Modified\r\nTransfer-Encoding: chunked\r\n\r\n", 304, "" },
		{ "interim 100 first", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 3\r\n\r\nnew", 201, "new" },
	};
	for (const Case &c : cases) {
		ScriptedServer srv;
		// The test expects the client to be still connected at the end, so the server must not
		// close before fetch() has returned.
		ASSERT_TRUE(srv.start(answer(c.response, 300)));
		Ref<HTTPClient> client;
		client.instance();
		Response r = fetch(client, "127.0.0.1", srv.port, "/");
		EXPECT_EQ(r.code, c.code) << c.what;
		EXPECT_EQ(r.body, c.body) << c.what;
		EXPECT_EQ(r.status, HTTPClient::STATUS_CONNECTED) << c.what;
	}
}

TEST(HTTPHostile, TrailerIsConsumedAndTheConnectionReused) {
	ScriptedServer srv;
	// Both replies go over one connection. The trailer lines after the 0 chunk must be read up to
	// their empty line, or they would be taken for the start of the second response.
	ASSERT_TRUE(srv.start([](ScriptedServer &s, Ref<StreamPeerTCP> peer) {
		s.read_head(peer);
		s.send(peer, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nfirs\r\n1\r\nt\r\n0\r\nX-Checksum: 1234\r\nX-More: 5\r\n\r\n");
		s.read_head(peer);
		s.send(peer, "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecond");
		s.pause(300);
	}));
	Ref<HTTPClient> client;
	client.instance();
	Response a = fetch(client, "127.0.0.1", srv.port, "/one");
	EXPECT_EQ(a.body, "first");
	// fetch() connects only when the client is not connected, so the reuse checked below depends
	// on this status.
	ASSERT_EQ(a.status, HTTPClient::STATUS_CONNECTED);
	Response b = fetch(client, "127.0.0.1", srv.port, "/two");
	EXPECT_EQ(b.code, 200);
	EXPECT_EQ(b.body, "second");
	// The bodies alone would also be right after a reconnect; the count shows there was none.
	EXPECT_EQ(srv.connections, 1);
}

TEST(HTTPHostile, RequestTextAndRefusedInjections) {
	ScriptedServer srv;
	ASSERT_TRUE(srv.start(answer("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", 200)));
	// The body "a\xc3\xa9" is two characters but three bytes in UTF-8, and Content-Length counts
	// bytes. A null not_in_request skips that check, and an empty body must bring no
	// Content-Length at all.
	struct Case {
		std::vector<const char *> headers;
		const char *body;
		const char *expect_in_request;
		const char *not_in_request;
	} cases[] = {
		{ {}, "a\xc3\xa9", "POST /form HTTP/1.1\r\nHost: 127.0.0.1:", nullptr },
		{ {}, "a\xc3\xa9", "\r\nContent-Length: 3\r\n\r\na\xc3\xa9", nullptr },
		{ { "Content-Length: 3" }, "a\xc3\xa9", "\r\nContent-Length: 3\r\n\r\n", "Content-Length: 3\r\nContent-Length" },
		// the same header in another case is the same header
		{ { "content-length: 3" }, "a\xc3\xa9", "\r\ncontent-length: 3\r\n\r\n", "Content-Length: 3" },
		{ { "X-Tab: a\tb" }, "", "\r\nX-Tab: a\tb\r\n\r\n", "Content-Length" },
	};
	for (const Case &c : cases) {
		Ref<HTTPClient> client;
		client.instance();
		Vector<String> headers;
		for (const char *h : c.headers)
			headers.push_back(String::utf8(h));
		ASSERT_EQ(client->connect("127.0.0.1", srv.port), OK);
		uint64_t end = now_msec() + 5000;
		while (client->get_status() != HTTPClient::STATUS_CONNECTED && now_msec() < end)
			client->poll();
		ASSERT_EQ(client->request(HTTPClient::METHOD_POST, "/form", headers, String::utf8(c.body)), OK);
		end = now_msec() + 5000;
		// The handler replies only after it has read the head and the body, so once the client has
		// left STATUS_REQUESTING, last_request is complete.
		while (client->get_status() == HTTPClient::STATUS_REQUESTING && now_msec() < end)
			client->poll();
		std::string req = srv.last_request;
		EXPECT_NE(req.find(c.expect_in_request), std::string::npos) << req;
		if (c.not_in_request)
			EXPECT_EQ(req.find(c.not_in_request), std::string::npos) << req;
		client->close();
	}

	Ref<HTTPClient> client;
	client.instance();
	ErrorCapture errors;
	// The host is copied into the Host header, so line breaks and spaces in it are refused before
	// connecting.
	for (const char *host : { "127.0.0.1\r\nX: y", "a b", "host\n" })
		EXPECT_EQ(client->connect(host, srv.port), ERR_INVALID_PARAMETER) << host;
	ASSERT_EQ(client->connect("127.0.0.1", srv.port), OK);
	uint64_t end = now_msec() + 5000;
	while (client->get_status() != HTTPClient::STATUS_CONNECTED && now_msec() < end)
		client->poll();
	Vector<String> evil;
	// Three ways to smuggle text into a request: a line break in a header, a line break in the
	// URL, and a control character in the URL.
	evil.push_back("X-Ok: 1\r\nX-Injected: 2");
	EXPECT_EQ(client->request(HTTPClient::METHOD_GET, "/", evil), ERR_INVALID_PARAMETER);
	EXPECT_EQ(client->request(HTTPClient::METHOD_GET, "/ HTTP/1.1\r\nX-Injected: 1\r\n\r\nGET /", Vector<String>()), ERR_INVALID_PARAMETER);
	EXPECT_EQ(client->request(HTTPClient::METHOD_GET, "/\x01", Vector<String>()), ERR_INVALID_PARAMETER);
	// nothing was sent: the connection is still ready for a request
	EXPECT_EQ(client->get_status(), HTTPClient::STATUS_CONNECTED);
}

TEST(HTTPHostile, SilentServerBlockingReadIsBounded) {
	ScriptedServer srv;
	ASSERT_TRUE(srv.start([](ScriptedServer &s, Ref<StreamPeerTCP> peer) {
		s.read_head(peer);
		// pause() returns early when stopping is set, so the server's destructor does not sit out
		// the ten seconds.
		s.pause(10000); // never answers
	}));
	Ref<HTTPClient> client;
	client.instance();
	client->set_blocking_mode(true);
	// Far below both the server's pause and fetch()'s deadline of 10000 ms, so only this limit can
	// end the read in time.
	client->set_blocking_timeout(300);
	Response r = fetch(client, "127.0.0.1", srv.port, "/", HTTPClient::METHOD_GET, Vector<String>(), false, 10000);
	EXPECT_FALSE(r.timed_out);
	EXPECT_EQ(r.status, HTTPClient::STATUS_CONNECTION_ERROR);
}
