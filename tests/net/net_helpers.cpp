/*
 * Shared tools of the network tests: conversions between engine and standard strings, a temporary
 * folder, a scripted TCP server on a thread of its own, and two ways to drive an HTTP request.
 * fetch() polls an HTTPClient by hand through connecting, requesting and reading the body.
 * RequestTree runs a scene tree instead, whose HTTPRequest reports to a RequestReceiver by signal.
 * Waits for a peer or a response end at a deadline taken from now_msec(), so a silent peer fails a
 * test rather than hanging it.
 */
#include "tests/net/net_test.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "core/os/os.h"
#include "scene/main/viewport.h"

namespace net_test {

std::string s(const String &p_s) {
	CharString cs = p_s.utf8();
	// A null data pointer is replaced by "", since a std::string must not be built from null.
	return std::string(cs.get_data() ? cs.get_data() : "", cs.length());
}

String S(const std::string &p_s) {
	return String::utf8(p_s.c_str(), (int)p_s.size());
}

std::string bytes_text(const DVector<uint8_t> &p_bytes) {
	DVector<uint8_t>::Read r = p_bytes.read();
	// The size is passed along, so zero bytes inside a binary body are kept.
	return std::string((const char *)r.ptr(), p_bytes.size());
}

DVector<uint8_t> raw(const std::string &p_text) {
	DVector<uint8_t> d;
	d.resize((int)p_text.size());
	DVector<uint8_t>::Write w = d.write();
	for (size_t i = 0; i < p_text.size(); i++)
		w[i] = (uint8_t)p_text[i];
	return d;
}

// Empty until temp_dir() has made a folder, then the same path until the process ends.
static std::string g_temp;

static void _remove_temp() {
	if (!g_temp.empty()) {
		// Errors go into ec, so a file that cannot be removed does not throw while the process
		// exits.
		std::error_code ec;
		std::filesystem::remove_all(g_temp, ec);
	}
}

std::string temp_dir() {
	if (g_temp.empty()) {
		std::filesystem::path base = std::filesystem::temp_directory_path();
#ifdef _WIN32
		// under wine: a folder the host's servers see under the same name
		std::error_code tec;
		if (std::filesystem::is_directory("Z:\\tmp", tec))
			base = "Z:\\tmp";
#endif
		for (int i = 0; i < 1000; i++) {
			std::filesystem::path p = base / ("vx_net_" + std::to_string(std::rand()) + "_" + std::to_string(now_msec() % 100000) + "_" + std::to_string(i));
			std::error_code ec;
			// create_directory() returns false for a folder that already exists, so one belonging
			// to another run is not taken over; the next name is tried. If no name works, g_temp
			// stays empty and callers get an empty path.
			if (std::filesystem::create_directory(p, ec)) {
				g_temp = p.string();
				break;
			}
		}
		std::atexit(_remove_temp);
	}
	return g_temp;
}

bool write_text(const std::string &p_path, const std::string &p_text) {
	// Binary mode, so that line ends are not converted on Windows and the file holds exactly the
	// given bytes.
	FILE *f = fopen(p_path.c_str(), "wb");
	if (!f)
		return false;
	fwrite(p_text.data(), 1, p_text.size(), f);
	fclose(f);
	return true;
}

// Returns an empty string for a file that cannot be opened, so a caller cannot tell a missing file
// from an empty one.
std::string read_text(const std::string &p_path) {
	std::string out;
	FILE *f = fopen(p_path.c_str(), "rb");
	if (!f)
		return out;
	char buf[65536];
	size_t n;
	while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
		out.append(buf, n);
	fclose(f);
	return out;
}

uint64_t now_msec() {
	// The steady clock is not moved by changes of the system time. Its values only make sense
	// compared with each other, not as a date.
	return (uint64_t)std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// --- ScriptedServer -----------------------------------------------------------

bool ScriptedServer::start(const Handler &p_handler) {
	handler = p_handler;
	server = TCP_Server::create_ref();
	// Port 0 lets the system choose a free port; the chosen number is read back below.
	if (server.is_null() || server->listen(0, IP_Address::TYPE_IPV4) != OK)
		return false;
	port = server->get_listening_port();
	// Has to be cleared before the thread starts, as _run() leaves its loop at once when it is
	// set. That also lets a stopped server be started again.
	stopping = false;
	thread = std::thread(&ScriptedServer::_run, this);
	return port > 0;
}

// Runs on the server's thread and serves one connection at a time: the next client waits until the
// handler returns and its peer is closed. The count goes up before the handler is called, so a
// handler can answer by the number of the connection.
void ScriptedServer::_run() {
	while (!stopping) {
		if (!server->is_connection_available()) {
			std::this_thread::sleep_for(std::chrono::milliseconds(2));
			continue;
		}
		Ref<StreamPeerTCP> peer = server->take_connection();
		if (peer.is_null())
			continue;
		connections++;
		handler(*this, peer);
		peer->disconnect();
	}
}

void ScriptedServer::stop() {
	// The flag comes first, since the join would otherwise wait forever; the loops of read_head(),
	// read_more() and pause() watch it too, so a handler inside them returns early. The listener
	// is released only after the join because _run() uses it. A second call does nothing harmful:
	// each step checks its state.
	stopping = true;
	if (thread.joinable())
		thread.join();
	if (server.is_valid())
		server->stop();
	server = Ref<TCP_Server>();
}

std::string ScriptedServer::read_head(Ref<StreamPeerTCP> p_peer, int p_timeout_ms) {
	std::string head;
	uint64_t end = now_msec() + p_timeout_ms;
	while (!stopping && now_msec() < end) {
		uint8_t b;
		int got = 0;
		// One byte at a time, so nothing behind the blank line is taken from the stream; a request
		// body stays there for read_more(). For "GET / HTTP/1.1" and an empty line the loop ends
		// after 18 bytes. On a timeout or a closed peer the part read so far is returned.
		if (p_peer->get_partial_data(&b, 1, got) != OK)
			break;
		if (got == 0) {
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
			continue;
		}
		head.push_back((char)b);
		if (head.size() >= 4 && head.compare(head.size() - 4, 4, "\r\n\r\n") == 0)
			break;
	}
	last_request = head;
	return head;
}

// Appends to last_request, so it belongs after read_head(), which overwrites it. It keeps reading
// for the whole of p_ms, even when data has arrived, unless the connection fails or the server is
// stopping.
void ScriptedServer::read_more(Ref<StreamPeerTCP> p_peer, int p_ms) {
	uint64_t end = now_msec() + p_ms;
	while (!stopping && now_msec() < end) {
		uint8_t buf[4096];
		int got = 0;
		if (p_peer->get_partial_data(buf, sizeof(buf), got) != OK)
			break;
		if (got == 0)
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		last_request.append((const char *)buf, got);
	}
}

void ScriptedServer::send(Ref<StreamPeerTCP> p_peer, const std::string &p_text) {
	if (!p_text.empty())
		p_peer->put_data((const uint8_t *)p_text.data(), (int)p_text.size());
}

void ScriptedServer::pause(int p_ms) {
	uint64_t end = now_msec() + p_ms;
	// Sleeps in short steps, so that stop() need not wait for the whole pause.
	while (!stopping && now_msec() < end)
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// --- fetch --------------------------------------------------------------------

Response fetch(Ref<HTTPClient> p_client, const std::string &p_host, int p_port, const std::string &p_url,
		HTTPClient::Method p_method, const Vector<String> &p_headers, bool p_ssl, int p_timeout_ms) {
	Response r;
	// One deadline for all phases: time spent connecting is missing for the body.
	uint64_t end = now_msec() + p_timeout_ms;
	// A client that is still connected is used again as it is, which lets a test send several
	// requests over one connection; host, port and p_ssl are then ignored.
	if (p_client->get_status() != HTTPClient::STATUS_CONNECTED) {
		r.err = p_client->connect(S(p_host), p_port, p_ssl, true);
		if (r.err != OK) {
			r.status = p_client->get_status();
			return r;
		}
		while ((p_client->get_status() == HTTPClient::STATUS_RESOLVING || p_client->get_status() == HTTPClient::STATUS_CONNECTING) && now_msec() < end) {
			p_client->poll();
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		// err is still OK here, because connect() itself was accepted; the failure shows only in
		// status and timed_out.
		if (p_client->get_status() != HTTPClient::STATUS_CONNECTED) {
			r.status = p_client->get_status();
			r.timed_out = now_msec() >= end;
			return r;
		}
	}
	r.err = p_client->request(p_method, S(p_url), p_headers);
	if (r.err != OK) {
		r.status = p_client->get_status();
		return r;
	}
	while (p_client->get_status() == HTTPClient::STATUS_REQUESTING && now_msec() < end) {
		p_client->poll();
		if (p_client->get_status() == HTTPClient::STATUS_REQUESTING)
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	r.code = p_client->get_response_code();
	r.chunked = p_client->is_response_chunked();
	List<String> headers;
	if (p_client->has_response())
		p_client->get_response_headers(&headers);
	for (List<String>::Element *E = headers.front(); E; E = E->next())
		r.headers.push_back(s(E->get()));
	while (p_client->get_status() == HTTPClient::STATUS_BODY && now_msec() < end) {
		p_client->poll();
		DVector<uint8_t> chunk = p_client->read_response_body_chunk();
		// An empty chunk only means that nothing has arrived yet; the end of the body is seen by
		// the status leaving STATUS_BODY.
		if (chunk.size() == 0)
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		else
			r.body += bytes_text(chunk);
	}
	r.status = p_client->get_status();
	r.timed_out = now_msec() >= end;
	return r;
}

bool has_header(const Response &p_response, const std::string &p_prefix) {
	for (const std::string &h : p_response.headers) {
		// Compares from the start of the line and with case, so the prefix must be spelt as the
		// server sent it.
		if (h.compare(0, p_prefix.size(), p_prefix) == 0)
			return true;
	}
	return false;
}

// --- HTTPRequest in a tree ---------------------------------------------------

void RequestReceiver::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("on_completed", "result", "code", "headers", "body"), &RequestReceiver::on_completed);
}

void RequestReceiver::on_completed(int p_result, int p_code, const DVector<String> &p_headers, const DVector<uint8_t> &p_body) {
	// run() watches this counter to notice a completion; the other fields hold the last result
	// only.
	calls++;
	result = p_result;
	code = p_code;
	headers.clear();
	for (int i = 0; i < p_headers.size(); i++)
		headers.push_back(s(p_headers.get(i)));
	body = bytes_text(p_body);
}

RequestTree::RequestTree() {
	tree = memnew(SceneTree);
	tree->init();
	request = memnew(HTTPRequest);
	tree->get_root()->add_child(request);
	receiver = memnew(RequestReceiver);
	request->connect("request_completed", receiver, "on_completed");
}

RequestTree::~RequestTree() {
	tree->finish();
	memdelete(tree);
	// Calls still queued are delivered while the receiver exists, as they may be aimed at it; that
	// is why it is deleted last.
	MessageQueue::get_singleton()->flush();
	memdelete(receiver);
}

bool RequestTree::run(int p_timeout_ms) {
	int before = receiver->calls;
	uint64_t end = now_msec() + p_timeout_ms;
	while (receiver->calls == before && now_msec() < end) {
		// The tree is told that 16 ms have passed, while the loop sleeps only 0.2 ms. Tree time
		// can therefore run far ahead of the clock: 100 rounds are 1.6 s to the nodes.
		// p_timeout_ms is measured in real time.
		tree->idle(0.016f);
		MessageQueue::get_singleton()->flush();
		if (receiver->calls == before)
			std::this_thread::sleep_for(std::chrono::microseconds(200));
	}
	return receiver->calls > before;
}

// False means either that the request was refused at once or that no completion came in time. True
// only says that it completed; the outcome is in the receiver.
bool RequestTree::fetch(const std::string &p_url, int p_timeout_ms) {
	if (request->request(S(p_url)) != OK)
		return false;
	return run(p_timeout_ms);
}

} // namespace net_test
