/*
 * Runs an HTTP client against a live nginx on loopback and checks status codes, bodies, headers
 * and connection states. The fixture starts the server before each test and keeps the served
 * contents in plain and binary, which the tests compare with what fetch brings back. The first two
 * tests go through fetch, while the last one mostly calls the client directly to see states and
 * errors between steps.
 */
#include <gtest/gtest.h>

#include "core/io/http_client.h"
#include "tests/harness/error_capture.h"
#include "tests/net/net_servers.h"
#include "tests/net/net_test.h"

using namespace net_test;

// nginx on loopback serving a small text file and a 1 MiB binary one.
class NginxTest : public NginxFixture {
protected:
	// 1 << 20 is 1048576 bytes, the number the HEAD test expects in Content-Length, so the two
	// must change together.
	void SetUp() override { serve("Hello from the loopback server.\n", 1 << 20); }
};

TEST_F(NginxTest, PlainAndChunkedBodies) {
	struct Case {
		const char *url;
		bool chunked;
		bool blocking;
		const std::string *body;
	} cases[] = {
		{ "/plain.txt", false, false, &plain },
		{ "/data.bin", false, false, &binary },
		{ "/data.bin", false, true, &binary },
		{ "/chunked/plain.txt", true, false, &plain },
		{ "/chunked/data.bin", true, false, &binary },
		{ "/chunked/data.bin", true, true, &binary },
	};
	for (const Case &c : cases) {
		Ref<HTTPClient> client;
		client.instance();
		client->set_blocking_mode(c.blocking);
		Response r = fetch(client, "127.0.0.1", nginx.port, c.url);
		EXPECT_EQ(r.code, 200) << c.url;
		EXPECT_EQ(r.chunked, c.chunked) << c.url;
		// Compared inside EXPECT_TRUE so that a failure prints the size and not a megabyte of
		// binary data.
		EXPECT_TRUE(r.body == *c.body) << c.url << " got " << r.body.size() << " bytes";
		EXPECT_EQ(r.status, HTTPClient::STATUS_CONNECTED) << c.url;
		// A chunked response announces no total length, so exactly one of the two framings must
		// show in the headers.
		EXPECT_EQ(has_header(r, "Content-Length: "), !c.chunked) << c.url;
	}
}

TEST_F(NginxTest, KeepAliveHeadAndStatusCodes) {
	Ref<HTTPClient> client;
	client.instance();
	// several requests on the one connection
	for (int i = 0; i < 3; i++) {
		Response r = fetch(client, "localhost", nginx.port, "/plain.txt");
		EXPECT_EQ(r.code, 200);
		EXPECT_EQ(r.body, plain);
	}
	// A HEAD answer announces 1048576 bytes but sends none. A client that waited for them would
	// stall here or swallow the next response as a body.
	Response head = fetch(client, "127.0.0.1", nginx.port, "/data.bin", HTTPClient::METHOD_HEAD);
	EXPECT_EQ(head.code, 200);
	EXPECT_TRUE(has_header(head, "Content-Length: 1048576"));
	EXPECT_EQ(head.body, "");
	EXPECT_EQ(head.status, HTTPClient::STATUS_CONNECTED);
	// the connection is still good after a HEAD with a length
	Response again = fetch(client, "127.0.0.1", nginx.port, "/plain.txt");
	EXPECT_EQ(again.body, plain);

	Response missing = fetch(client, "127.0.0.1", nginx.port, "/missing.txt");
	EXPECT_EQ(missing.code, 404);
	Response none = fetch(client, "127.0.0.1", nginx.port, "/nocontent");
	EXPECT_EQ(none.code, 204);
	EXPECT_EQ(none.body, "");
	EXPECT_EQ(none.status, HTTPClient::STATUS_CONNECTED);
	Response moved = fetch(client, "127.0.0.1", nginx.port, "/redirect");
	EXPECT_EQ(moved.code, 301);
	bool location = false;
	// The port varies, so just the start and the last 10 characters, the length of "/plain.txt",
	// are compared. The size test comes first because h.size() - 10 would wrap around on a shorter
	// header.
	for (const std::string &h : moved.headers)
		location = location || (h.find("Location: http") == 0 && h.size() > 10 && h.compare(h.size() - 10, 10, "/plain.txt") == 0);
	EXPECT_TRUE(location);

	Dictionary d;
	d["a b"] = "c&d";
	d["x"] = 1;
	EXPECT_EQ(s(client->query_string_from_dict(d)), "a%20b=c%26d&x=1");
}

TEST_F(NginxTest, ConnectionStatesAndErrors) {
	Ref<HTTPClient> client;
	client.instance();
	ErrorCapture errors;
	EXPECT_EQ(client->poll(), ERR_UNCONFIGURED);
	EXPECT_EQ(client->request(HTTPClient::METHOD_GET, "/", Vector<String>()), ERR_INVALID_PARAMETER);
	EXPECT_TRUE(errors.has("Condition ' status!=STATUS_CONNECTED ' is true. returned: ERR_INVALID_PARAMETER"));
	// The client is still unconnected, yet the index message is expected: the method is checked
	// before the status.
	EXPECT_EQ(client->request((HTTPClient::Method)9, "/", Vector<String>()), ERR_INVALID_PARAMETER);
	EXPECT_TRUE(errors.has("Index p_method out of size (METHOD_MAX)."));
	EXPECT_EQ(client->read_response_body_chunk().size(), 0);
	EXPECT_TRUE(errors.has("Condition ' status !=STATUS_BODY ' is true. returned: ByteArray()"));
	client->set_read_chunk_size(100);
	EXPECT_TRUE(errors.has("Condition ' p_size<256 || p_size>(1<<24) ' is true."));

	// an address: no resolving
	ASSERT_EQ(client->connect("http://127.0.0.1", nginx.port), OK);
	EXPECT_EQ(client->get_status(), HTTPClient::STATUS_CONNECTING);
	client->close();
	ASSERT_EQ(client->connect("localhost", nginx.port), OK);
	EXPECT_EQ(client->get_status(), HTTPClient::STATUS_RESOLVING);
	client->close();
	// The .invalid domain is reserved and never resolves. Connecting still returns OK, as the
	// failure first shows when the client is polled.
	ASSERT_EQ(client->connect("no-such-host.invalid", 80), OK);
	EXPECT_EQ(client->poll(), ERR_CANT_RESOLVE);
	EXPECT_EQ(client->get_status(), HTTPClient::STATUS_CANT_RESOLVE);

	// nobody listening
	int port = free_port();
	Response r = fetch(client, "127.0.0.1", port, "/");
	EXPECT_EQ(r.status, HTTPClient::STATUS_CANT_CONNECT);
	// The failed state stays, so a later poll reports the same error again.
	EXPECT_EQ(client->poll(), ERR_CANT_CONNECT);
}
