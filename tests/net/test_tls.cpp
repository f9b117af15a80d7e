/*
 * Checks which TLS handshakes the engine's clients accept, using local openssl servers that
 * present certificates generated before each test. The fixture points the global
 * "ssl/certificates" setting at the test CA, and both tests depend on it. One test runs HTTPClient
 * through a table of certificate and host pairs. The other layers StreamPeerSSL over a TCP stream
 * by hand, then clears the setting and expects the same server to be refused.
 */
#include <gtest/gtest.h>

#include "core/globals.h"
#include "core/io/http_client.h"
#include "core/io/stream_peer_ssl.h"
#include "tests/harness/error_capture.h"
#include "tests/net/net_servers.h"
#include "tests/net/net_test.h"

using namespace net_test;

// openssl s_server with certificates made for this run; the test CA is the
// only trusted one ("ssl/certificates").
class TLSTest : public ::testing::Test {
protected:
	TestCerts certs;

	void SetUp() override {
		if (!StreamPeerSSL::is_available())
			GTEST_SKIP() << "this build has no TLS";
		if (!have_program("openssl"))
			GTEST_SKIP() << "openssl is not installed";
		// A skip or a failed assertion returns from SetUp and gtest then leaves out the test body,
		// but TearDown still runs.
		ASSERT_TRUE(certs.make(temp_dir() + "/certs"));
		Globals::get_singleton()->set("ssl/certificates", S(certs.ca));
	}
	// The setting lives in the Globals singleton, so without this reset it would outlast the test.
	void TearDown() override {
		if (Globals::get_singleton())
			Globals::get_singleton()->set("ssl/certificates", "");
	}
};

TEST_F(TLSTest, GoodCertificatesConnectAndBadOnesAreRefused) {
	struct Case {
		const char *what;
		const TestCerts::Leaf *leaf;
		const char *host;
		// False drops only the name check: the wrong_host leaf then connects, while the untrusted
		// leaf is still refused for its issuer.
		bool verify_host;
		bool connects;
		// Read only when connects is false, so the rows that connect leave it null.
		const char *reason; // in the reported error
	} cases[] = {
		{ "good, by name", &certs.good, "localhost", true, true, nullptr },
		{ "good, by address", &certs.good, "127.0.0.1", true, true, nullptr },
		{ "wrong host", &certs.wrong_host, "localhost", true, false, "mismatch" },
		{ "wrong host, host not checked", &certs.wrong_host, "localhost", false, true, nullptr },
		{ "untrusted", &certs.untrusted, "localhost", true, false, "unable to get local issuer certificate" },
		{ "untrusted, host not checked", &certs.untrusted, "localhost", false, false, "unable to get local issuer certificate" },
		{ "expired", &certs.expired, "localhost", true, false, "certificate has expired" },
	};
	for (const Case &c : cases) {
		TLSServer server;
		ASSERT_TRUE(server.start(*c.leaf, certs.dir)) << c.what;
		Ref<HTTPClient> client;
		client.instance();
		// Made anew for each row, before connect(), so that the reason is looked for among this
		// row's errors.
		ErrorCapture errors;
		ASSERT_EQ(client->connect(c.host, server.port, true, c.verify_host), OK);
		uint64_t end = now_msec() + 10000;
		// On a timeout the status is still resolving or connecting, so the checks below fail
		// instead of the test hanging.
		while ((client->get_status() == HTTPClient::STATUS_RESOLVING || client->get_status() == HTTPClient::STATUS_CONNECTING) && now_msec() < end)
			client->poll();
		if (!c.connects) {
			EXPECT_EQ(client->get_status(), HTTPClient::STATUS_SSL_HANDSHAKE_ERROR) << c.what;
			EXPECT_TRUE(errors.has(c.reason)) << c.what << ": " << errors.last();
			continue;
		}
		ASSERT_EQ(client->get_status(), HTTPClient::STATUS_CONNECTED) << c.what << ": " << errors.last();
		Response r = fetch(client, c.host, server.port, "/", HTTPClient::METHOD_GET, Vector<String>(), true);
		// s_server -www answers with a page of no stated length (read up
		// to the close, which this client does not do: the head is enough)
		EXPECT_EQ(r.code, 200) << c.what;
		EXPECT_TRUE(has_header(r, "Content-type: text/html")) << c.what;
	}
}

TEST_F(TLSTest, StreamPeerSSLOverTCP) {
	TLSServer server;
	ASSERT_TRUE(server.start(certs.good, certs.dir));
	Ref<StreamPeerTCP> tcp = StreamPeerTCP::create_ref();
	ASSERT_EQ(tcp->_connect("127.0.0.1", server.port), OK);
	uint64_t end = now_msec() + 5000;
	// Nothing is polled here: get_status() alone has to notice that the connection was made.
	while (tcp->get_status() == StreamPeerTCP::STATUS_CONNECTING && now_msec() < end)
		;
	ASSERT_EQ(tcp->get_status(), StreamPeerTCP::STATUS_CONNECTED);
	Ref<StreamPeerSSL> ssl = StreamPeerSSL::create_ref();
	{
		ErrorCapture errors;
		// The same tcp stream goes into the next connect(), so this refusal must leave it usable.
		EXPECT_EQ(ssl->connect(tcp, true, ""), ERR_INVALID_PARAMETER); // a host is needed to check it
	}
	ASSERT_EQ(ssl->connect(tcp, true, "localhost"), OK);
	EXPECT_EQ(ssl->get_status(), StreamPeerSSL::STATUS_CONNECTED);
	std::string req = "GET / HTTP/1.0\r\n\r\n";
	ASSERT_EQ(ssl->put_data((const uint8_t *)req.data(), (int)req.size()), OK);
	std::string got;
	end = now_msec() + 5000;
	while (now_msec() < end) {
		uint8_t buf[1024];
		int n = 0;
		Error err = ssl->get_partial_data(buf, sizeof(buf), n);
		// Appended before err is checked, so bytes delivered along with the final error are kept;
		// n starts at 0 for a call that delivers none.
		got.append((const char *)buf, n);
		if (err != OK)
			break;
	}
	// compare() clips its range to the string, so an empty or short answer fails here without
	// throwing.
	EXPECT_EQ(got.compare(0, 8, "HTTP/1.0"), 0) << got.substr(0, 40);
	ssl->disconnect();
	EXPECT_EQ(ssl->get_status(), StreamPeerSSL::STATUS_DISCONNECTED);
	tcp->disconnect(); // s_server serves one connection at a time

	// with no certificates of our own, the system's store does not know the test CA
	Globals::get_singleton()->set("ssl/certificates", "");
	Ref<HTTPClient> client;
	client.instance();
	ErrorCapture errors;
	// The server still presents the leaf accepted above; only the setting has changed.
	Response r = fetch(client, "localhost", server.port, "/", HTTPClient::METHOD_GET, Vector<String>(), true);
	EXPECT_EQ(r.status, HTTPClient::STATUS_SSL_HANDSHAKE_ERROR);
}
