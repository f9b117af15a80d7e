/*
 * Drives the HTTP request node through whole requests, both polled and on a worker thread, and
 * checks what its completion signal delivers. RequestTree holds a scene tree with the node and a
 * receiver that records result, code, body and number of calls; fetch starts a request and waits,
 * while request followed by run splits the two steps so that a test can act in between. Ordinary
 * downloads come from nginx, and ScriptedServer plays the odd, slow or silent peers with a handler
 * for each connection. Settings stay on the node from one request to the next, so the tests reset
 * them where a later step depends on it.
 */
#include <gtest/gtest.h>

#include "core/globals.h"
#include "core/os/os.h"
#include "core/io/stream_peer_ssl.h"
#include "tests/harness/error_capture.h"
#include "tests/net/net_servers.h"
#include "tests/net/net_test.h"
#include "scene/main/viewport.h"

using namespace net_test;

class RequestNginxTest : public NginxFixture {
protected:
	// The 300000 bytes are well above the limit of 1000 set later, so the size limit cases have
	// something to refuse.
	void SetUp() override { serve("Plain text for the request node.\n", 300000); }
};

TEST_F(RequestNginxTest, FetchesBodiesFilesAndRedirectsInBothModes) {
	for (bool threads : { false, true }) {
		// A new tree for each mode, so that settings and the call count start afresh.
		RequestTree t;
		t.request->set_use_threads(threads);
		const char *mode = threads ? "threads" : "polling";

		ASSERT_TRUE(t.fetch(url("/plain.txt"))) << mode;
		EXPECT_EQ(t.receiver->result, HTTPRequest::RESULT_SUCCESS) << mode;
		EXPECT_EQ(t.receiver->code, 200) << mode;
		EXPECT_EQ(t.receiver->body, plain) << mode;

		ASSERT_TRUE(t.fetch(url("/chunked/data.bin"))) << mode;
		EXPECT_EQ(t.receiver->result, HTTPRequest::RESULT_SUCCESS) << mode;
		EXPECT_TRUE(t.receiver->body == binary) << mode;

		// into a file
		std::string file = temp_dir() + std::string("/download_") + mode + ".bin";
		t.request->set_download_file(S(file));
		ASSERT_TRUE(t.fetch(url("/data.bin"))) << mode;
		EXPECT_EQ(t.receiver->result, HTTPRequest::RESULT_SUCCESS) << mode;
		EXPECT_EQ(t.receiver->body, "") << mode;
		EXPECT_TRUE(read_text(file) == binary) << mode;
		EXPECT_EQ(t.request->get_downloaded_bytes(), (int)binary.size());
		// Without this reset the redirect bodies below would go to the file too, and the receiver
		// would get an empty body.
		t.request->set_download_file("");

		// redirects: followed up to the limit
		ASSERT_TRUE(t.fetch(url("/redirect"))) << mode;
		EXPECT_EQ(t.receiver->result, HTTPRequest::RESULT_SUCCESS) << mode;
		EXPECT_EQ(t.receiver->body, plain) << mode;
		ASSERT_TRUE(t.fetch(url("/found"))) << mode;
		EXPECT_EQ(t.receiver->body, plain) << mode;
		ASSERT_TRUE(t.fetch(url("/r3"))) << mode; // 8 redirects: the limit
		EXPECT_EQ(t.receiver->result, HTTPRequest::RESULT_SUCCESS) << mode;
		ASSERT_TRUE(t.fetch(url("/r2"))) << mode; // 9 redirects
		// The ninth redirect is not followed. The request ends with the code of the response it
		// stopped at, hence 301 and not 200.
		EXPECT_EQ(t.receiver->result, HTTPRequest::RESULT_REDIRECT_LIMIT_REACHED) << mode;
		EXPECT_EQ(t.receiver->code, 301) << mode;
		// With a limit of 0 the first redirect already fails, and -1 below lifts the limit
		// altogether.
		t.request->set_max_redirects(0);
		ASSERT_TRUE(t.fetch(url("/redirect"))) << mode;
		EXPECT_EQ(t.receiver->result, HTTPRequest::RESULT_REDIRECT_LIMIT_REACHED) << mode;
		t.request->set_max_redirects(-1);
		ASSERT_TRUE(t.fetch(url("/r1"))) << mode;
		EXPECT_EQ(t.receiver->result, HTTPRequest::RESULT_SUCCESS) << mode;
		t.request->set_max_redirects(8);

		// the size limit: known in advance, or found while reading chunks
		t.request->set_body_size_limit(1000);
		ASSERT_TRUE(t.fetch(url("/data.bin"))) << mode;
		EXPECT_EQ(t.receiver->result, HTTPRequest::RESULT_BODY_SIZE_LIMIT_EXCEEDED) << mode;
		// Content-Length says 300000, which is over 1000, so the request ends before any body byte
		// is counted. The chunked case gives no total, so its count is left unchecked.
		EXPECT_EQ(t.request->get_downloaded_bytes(), 0) << mode;
		ASSERT_TRUE(t.fetch(url("/chunked/data.bin"))) << mode;
		EXPECT_EQ(t.receiver->result, HTTPRequest::RESULT_BODY_SIZE_LIMIT_EXCEEDED) << mode;
		t.request->set_body_size_limit(-1);

		// a file that cannot be written
		t.request->set_download_file(S(temp_dir() + "/no/such/dir/file"));
		ASSERT_TRUE(t.fetch(url("/plain.txt"))) << mode;
		EXPECT_EQ(t.receiver->result, HTTPRequest::RESULT_DOWNLOAD_FILE_CANT_OPEN) << mode;
		t.request->set_download_file("");

		ASSERT_TRUE(t.fetch("http://127.0.0.1:" + std::to_string(free_port()) + "/")) << mode;
		EXPECT_EQ(t.receiver->result, HTTPRequest::RESULT_CANT_CONNECT) << mode;
		ASSERT_TRUE(t.fetch("http://no-such-host.invalid/")) << mode;
		EXPECT_EQ(t.receiver->result, HTTPRequest::RESULT_CANT_RESOLVE) << mode;
		// One completion for each of the 14 fetches above: redirects that are followed add none,
		// and a failure is reported once. Adding or removing a fetch in this loop changes the
		// number.
		EXPECT_EQ(t.receiver->calls, 14) << mode;
	}
}

TEST(HTTPRequestNode, RefusesBadRequests) {
	RequestTree t;
	ErrorCapture errors;
	// In order: a wrong scheme, no scheme, port 0, a port above 65535, a port with letters, a line
	// break, a control character and no host. The line break matters because it would end the
	// request line and let the rest of the URL pass as a header.
	const char *urls[] = {
		"ftp://127.0.0.1/", "127.0.0.1/x", "http://127.0.0.1:0/", "http://127.0.0.1:70000/", "http://127.0.0.1:12ab/",
		"http://127.0.0.1/a\r\nX-Injected: 1", "http://127.0.0.1/\x7f", "http:///path",
	};
	for (const char *u : urls)
		EXPECT_EQ(t.request->request(u), ERR_INVALID_PARAMETER) << u;
	Vector<String> evil;
	// One entry holding a line break would reach the server as two headers.
	evil.push_back("X-A: 1\r\nX-B: 2");
	EXPECT_EQ(t.request->request("http://127.0.0.1/", evil), ERR_INVALID_PARAMETER);

	// This node is never added to a tree, so nothing else frees it and the test has to.
	HTTPRequest *outside = memnew(HTTPRequest);
	EXPECT_EQ(outside->request("http://127.0.0.1/"), ERR_UNCONFIGURED);
	EXPECT_TRUE(errors.has("Condition ' !is_inside_tree() ' is true. returned: ERR_UNCONFIGURED"));
	memdelete(outside);

	ScriptedServer srv;
	ASSERT_TRUE(srv.start([](ScriptedServer &s, Ref<StreamPeerTCP> peer) {
		s.read_head(peer);
		s.send(peer, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
		// Stays in the handler after the answer, which keeps its reference to the peer while the
		// client reads.
		s.pause(200);
	}));
	std::string u = "http://127.0.0.1:" + std::to_string(srv.port);
	ASSERT_EQ(t.request->request(S(u)), OK);
	// Must come before run, while the first request is still in progress. The refusal leaves that
	// request alone, as the body "ok" below shows.
	EXPECT_EQ(t.request->request(S(u)), ERR_BUSY);
	EXPECT_TRUE(errors.has("Method/Function Failed, returning: ERR_BUSY"));
	ASSERT_TRUE(t.run());
	EXPECT_EQ(t.receiver->body, "ok");
	// no path: "/"; the default headers
	std::string req = srv.last_request;
	// 16 is the length of the expected request line with its line break; the same check further
	// down uses 21 for the longer path.
	EXPECT_EQ(req.compare(0, 16, "GET / HTTP/1.1\r\n"), 0) << req;
	// The leading line break ties the match to the start of a header line. VERSION_MKSTRING is
	// joined at compile time, so it has to be a string literal.
	EXPECT_NE(req.find("\r\nUser-Agent: VexelEngine/" VERSION_MKSTRING " (" + s(OS::get_singleton()->get_name()) + ")\r\n"), std::string::npos) << req;
	EXPECT_NE(req.find("\r\nAccept: */*\r\n"), std::string::npos) << req;

	Vector<String> mine;
	// The odd letter case is deliberate: header names compare without regard to case, so these two
	// must replace the defaults and not be sent next to them.
	mine.push_back("user-agent: mine");
	mine.push_back("ACCEPT: text/plain");
	ASSERT_EQ(t.request->request(S(u + "/q?x=1"), mine), OK);
	ASSERT_TRUE(t.run());
	req = srv.last_request;
	EXPECT_EQ(req.compare(0, 21, "GET /q?x=1 HTTP/1.1\r\n"), 0) << req;
	EXPECT_EQ(req.find("VexelEngine"), std::string::npos) << req;
	EXPECT_EQ(req.find("*/*"), std::string::npos) << req;
}

TEST(HTTPRequestNode, OnlyTheLocationHeaderRedirects) {
	ScriptedServer srv;
	// Any path other than /target and /lower gets a 301 whose header names merely end in
	// "Location". A search for that text anywhere in a line would wrongly follow it.
	ASSERT_TRUE(srv.start([](ScriptedServer &s, Ref<StreamPeerTCP> peer) {
		std::string head = s.read_head(peer);
		if (head.find("GET /target") == 0)
			s.send(peer, "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\ntarget");
		else if (head.find("GET /lower") == 0)
			s.send(peer, "HTTP/1.1 302 Found\r\nlocation:/target\r\nContent-Length: 0\r\n\r\n");
		else
			s.send(peer, "HTTP/1.1 301 Moved\r\nX-Location: /target\r\nX-Old-Location: /target\r\nContent-Length: 2\r\n\r\nno");
		s.pause(100);
	}));
	RequestTree t;
	std::string base = "http://127.0.0.1:" + std::to_string(srv.port);
	ASSERT_TRUE(t.fetch(base + "/start"));
	EXPECT_EQ(t.receiver->result, HTTPRequest::RESULT_SUCCESS);
	// With no real Location header there is nowhere to go, so the 301 itself is the final answer
	// and its body is kept.
	EXPECT_EQ(t.receiver->code, 301);
	EXPECT_EQ(t.receiver->body, "no");
	// The header is in lower case, has no space after the colon and gives a path without a host,
	// so the client has to complete it from the current server.
	ASSERT_TRUE(t.fetch(base + "/lower"));
	EXPECT_EQ(t.receiver->code, 200);
	EXPECT_EQ(t.receiver->body, "target");
}

TEST(HTTPRequestNode, SlowAndSilentServersEndInTime) {
	// one byte of a head every 50 ms, for ever
	ScriptedServer slow;
	ASSERT_TRUE(slow.start([](ScriptedServer &s, Ref<StreamPeerTCP> peer) {
		s.read_head(peer);
		// Ends when the server is stopping or when a write fails because the client has gone;
		// otherwise the handler would run for ever.
		while (!s.stopping) {
			if (peer->put_data((const uint8_t *)"X", 1) != OK)
				break;
			s.pause(50);
		}
	}));
	for (bool threads : { false, true }) {
		RequestTree t;
		t.request->set_use_threads(threads);
		// About ten bytes arrive in this half second. A limit that started again with each byte
		// would never be reached, so the timeout has to cover the whole request.
		t.request->set_timeout(0.5f);
		ASSERT_TRUE(t.fetch("http://127.0.0.1:" + std::to_string(slow.port) + "/", 10000));
		EXPECT_EQ(t.receiver->result, HTTPRequest::RESULT_TIMEOUT);
	}

	// a TLS server that never answers the handshake, which blocks even a
	// polling request: the timeout bounds it too
	ScriptedServer mute;
	// The pause of 20 seconds is longer than the 5 second bound below, so the test cannot pass
	// because the server gave up first.
	ASSERT_TRUE(mute.start([](ScriptedServer &s, Ref<StreamPeerTCP> peer) { s.pause(20000); }));
	if (StreamPeerSSL::is_available()) {
		for (bool threads : { false, true }) {
			RequestTree t;
			t.request->set_use_threads(threads);
			t.request->set_timeout(0.5f);
			ErrorCapture errors;
			uint64_t before = now_msec();
			ASSERT_TRUE(t.fetch("https://127.0.0.1:" + std::to_string(mute.port) + "/", 10000));
			EXPECT_LT(now_msec() - before, 5000u);
			// The limit may be noticed by the request or inside the handshake, so either result is
			// right.
			EXPECT_TRUE(t.receiver->result == HTTPRequest::RESULT_TIMEOUT || t.receiver->result == HTTPRequest::RESULT_SSL_HANDSHAKE_ERROR) << t.receiver->result;
		}
	}

	// a worker blocked on a server that never answers is cancelled at once
	ScriptedServer silent;
	ASSERT_TRUE(silent.start([](ScriptedServer &s, Ref<StreamPeerTCP> peer) {
		s.read_head(peer);
		s.pause(20000);
	}));
	RequestTree t;
	t.request->set_use_threads(true);
	ASSERT_EQ(t.request->request(S("http://127.0.0.1:" + std::to_string(silent.port) + "/")), OK);
	uint64_t end = now_msec() + 5000;
	// Once the server has the request head, the worker has sent its request and has nothing left
	// but to wait for the answer, which is the state the cancel has to break.
	while (silent.last_request.empty() && now_msec() < end)
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	uint64_t before = now_msec();
	t.request->cancel_request();
	EXPECT_LT(now_msec() - before, 5000u);
	EXPECT_EQ(t.request->get_http_client_status(), HTTPClient::STATUS_DISCONNECTED);
	// A cancelled request must not emit its completion signal, so this run is expected to wait in
	// vain.
	EXPECT_FALSE(t.run(300));
	EXPECT_EQ(t.receiver->calls, 0);
	// leaving the tree cancels too
	ASSERT_EQ(t.request->request(S("http://127.0.0.1:" + std::to_string(silent.port) + "/")), OK);
	t.tree->get_root()->remove_child(t.request);
	EXPECT_EQ(t.request->get_http_client_status(), HTTPClient::STATUS_DISCONNECTED);
	// Puts the tree back as RequestTree built it before it is torn down.
	t.tree->get_root()->add_child(t.request);
}

TEST(HTTPRequestNode, HTTPSWithDomainValidation) {
	if (!StreamPeerSSL::is_available() || !have_program("openssl"))
		GTEST_SKIP() << "no TLS in this build, or no openssl program";
	TestCerts certs;
	ASSERT_TRUE(certs.make(temp_dir() + "/certs"));
	// The client trusts the test's own authority through this setting. Globals is shared by the
	// whole process, so the setting is emptied again at the end of the test.
	Globals::get_singleton()->set("ssl/certificates", S(certs.ca));
	// The flag covers the host name alone: a certificate for another host passes once validation
	// is off, but an expired one is refused even then.
	struct Case {
		const TestCerts::Leaf *leaf;
		bool validate;
		int result;
	} cases[] = {
		{ &certs.good, true, HTTPRequest::RESULT_SUCCESS },
		{ &certs.wrong_host, true, HTTPRequest::RESULT_SSL_HANDSHAKE_ERROR },
		{ &certs.wrong_host, false, HTTPRequest::RESULT_SUCCESS },
		{ &certs.expired, false, HTTPRequest::RESULT_SSL_HANDSHAKE_ERROR },
	};
	for (bool threads : { false, true }) {
		for (const Case &c : cases) {
			TLSServer server;
			ASSERT_TRUE(server.start(*c.leaf, certs.dir));
			RequestTree t;
			t.request->set_use_threads(threads);
			ErrorCapture errors;
			ASSERT_EQ(t.request->request(S("https://localhost:" + std::to_string(server.port) + "/"), Vector<String>(), c.validate), OK);
			ASSERT_TRUE(t.run());
			EXPECT_EQ(t.receiver->result, c.result);
			if (c.result == HTTPRequest::RESULT_SUCCESS)
				EXPECT_EQ(t.receiver->code, 200);
		}
	}
	Globals::get_singleton()->set("ssl/certificates", "");
}
