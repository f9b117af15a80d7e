#ifndef VX_TESTS_NET_TEST_H
#define VX_TESTS_NET_TEST_H

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/io/http_client.h"
#include "core/io/stream_peer_tcp.h"
#include "core/io/tcp_server.h"
#include "scene/main/http_request.h"
#include "scene/main/scene_main_loop.h"

// Shared helpers of the network tests. Everything runs on loopback, on
// ports the system chooses, and every wait has a deadline.
namespace net_test {

std::string s(const String &p_s);
String S(const std::string &p_s);
std::string bytes_text(const DVector<uint8_t> &p_bytes);
DVector<uint8_t> raw(const std::string &p_text);

// A directory of this test's own, removed at exit.
std::string temp_dir();
bool write_text(const std::string &p_path, const std::string &p_text);
std::string read_text(const std::string &p_path);

uint64_t now_msec();

// Serves each connection on a loopback port with a handler of the test's,
// one at a time, on a thread of its own (engine TCP peers). stop() (and
// the destructor) close everything and wait for the handler to return:
// handlers must end when `stopping` is set.
class ScriptedServer {
public:
	typedef std::function<void(ScriptedServer &, Ref<StreamPeerTCP>)> Handler;

private:
	Ref<TCP_Server> server;
	std::thread thread;
	Handler handler;
	void _run();

public:
	int port = 0;
	std::atomic<bool> stopping{ false };
	std::atomic<int> connections{ 0 };
	std::string last_request; // the head of the last request read with read_head

	bool start(const Handler &p_handler);
	void stop();

	// Reads a request head (up to the empty line) within the deadline.
	std::string read_head(Ref<StreamPeerTCP> p_peer, int p_timeout_ms = 5000);
	// Appends to last_request what else arrives within p_ms.
	void read_more(Ref<StreamPeerTCP> p_peer, int p_ms);
	void send(Ref<StreamPeerTCP> p_peer, const std::string &p_text);
	// Sleeps in small steps, returning early when stopping.
	void pause(int p_ms);

	~ScriptedServer() { stop(); }
};

// What a request through HTTPClient gave.
struct Response {
	Error err = OK; // of connect or request
	int code = 0;
	std::vector<std::string> headers;
	std::string body;
	bool chunked = false;
	HTTPClient::Status status = HTTPClient::STATUS_DISCONNECTED; // at the end
	bool timed_out = false; // the test's own deadline passed
};

// Connects (unless already connected), sends one request and reads the
// whole response by polling, within p_timeout_ms.
Response fetch(Ref<HTTPClient> p_client, const std::string &p_host, int p_port, const std::string &p_url,
		HTTPClient::Method p_method = HTTPClient::METHOD_GET, const Vector<String> &p_headers = Vector<String>(),
		bool p_ssl = false, int p_timeout_ms = 10000);

bool has_header(const Response &p_response, const std::string &p_prefix);

// Records what "request_completed" brought.
class RequestReceiver : public Object {
	OBJ_TYPE(RequestReceiver, Object);

protected:
	static void _bind_methods();

public:
	int calls = 0;
	int result = -1;
	int code = -1;
	std::vector<std::string> headers;
	std::string body;
	void on_completed(int p_result, int p_code, const DVector<String> &p_headers, const DVector<uint8_t> &p_body);
};

// A started scene tree with an HTTPRequest node in it, its signal connected.
struct RequestTree {
	SceneTree *tree = nullptr;
	HTTPRequest *request = nullptr;
	RequestReceiver *receiver = nullptr;
	RequestTree();
	~RequestTree();
	// Runs frames (idle step, message queue) until the signal came or the
	// time is up; true when it came.
	bool run(int p_timeout_ms = 15000);
	// Starts a request and runs it to its end.
	bool fetch(const std::string &p_url, int p_timeout_ms = 15000);
};

} // namespace net_test

#endif
