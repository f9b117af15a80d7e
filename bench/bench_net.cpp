// Network throughput on loopback: packets framed over TCP (PacketPeerStream
// on StreamPeerTCP) in large and small sizes, and an HTTP download through
// HTTPClient from the server bench/http_download.sh starts (the URL comes in
// VEXEL_BENCH_HTTP_URL; without it that benchmark is skipped).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/globals.h"
#include "core/io/http_client.h"
#include "core/io/packet_peer.h"
#include "core/io/stream_peer_tcp.h"
#include "core/io/tcp_server.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "core/register_core_types.h"
#include "platform/linux/os_linux.h"

// Holds both ends of one TCP connection inside this process. The client and accepted streams are
// ready for use only after open() has returned true.
struct LoopbackPair {
	Ref<TCP_Server> server;
	Ref<StreamPeerTCP> client, accepted;
	bool open() {
		server = TCP_Server::create_ref();
		client = StreamPeerTCP::create_ref();
		// Port 0 lets the system choose a free port, so listening has to succeed before the port
		// can be read back for the client. The || keeps that order and skips the connect when
		// listening fails.
		if (server->listen(0, IP_Address::TYPE_IPV4) != OK || client->connect(IP_Address("127.0.0.1"), server->get_listening_port()) != OK)
			return false;
		// Both ends must be ready: the server side accepted and the client's connect finished.
		// With 1 ms of sleep per round, 5000 rounds give up after roughly five seconds.
		for (int i = 0; i < 5000 && (accepted.is_null() || client->get_status() != StreamPeerTCP::STATUS_CONNECTED); i++) {
			if (accepted.is_null() && server->is_connection_available())
				accepted = server->take_connection();
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		return accepted.is_valid() && accepted->get_status() == StreamPeerTCP::STATUS_CONNECTED;
	}
};

// Packets of range(0) bytes from a sending thread, counted as they arrive.
static void BM_FramedLoopback(benchmark::State &state) {
	const int size = (int)state.range(0);
	// Keeps an iteration long enough to time without making it huge: 64 packets of 65536 bytes are
	// 4 MiB, 4096 packets of 16 bytes are 64 KiB.
	const int batch = size >= 4096 ? 64 : 4096;
	LoopbackPair pair;
	if (!pair.open()) {
		state.SkipWithError("no loopback connection");
		return;
	}
	Ref<PacketPeerStream> out, in;
	out.instance();
	in.instance();
	out->set_input_buffer_max_size(size);
	in->set_input_buffer_max_size(size);
	out->set_stream_peer(pair.client);
	in->set_stream_peer(pair.accepted);
	std::string payload(size, 'p');
	// The sender has to produce exactly what the timed loop will consume, so the count is fixed
	// before the thread starts: 10 iterations of 64 packets make 640.
	const int64_t total = (int64_t)state.max_iterations * batch;
	// Written by the sending thread and read by the receiving one, hence atomic.
	std::atomic<bool> send_failed{ false };
	std::thread sender([&]() {
		for (int64_t i = 0; i < total; i++) {
			if (out->put_packet((const uint8_t *)payload.data(), size) != OK) {
				send_failed = true;
				return;
			}
		}
	});
	bool ok = true;
	for (auto _ : state) {
		int got = 0;
		while (got < batch && ok) {
			// Polls without sleeping. The failure flag is looked at only when nothing is waiting;
			// without that check the loop would spin forever on packets that will not come.
			if (in->get_available_packet_count() == 0) {
				if (send_failed)
					ok = false;
				continue;
			}
			const uint8_t *data;
			int len;
			// A read error or a wrong length clears ok, which ends this batch and makes the
			// remaining iterations fall straight through.
			ok = in->get_packet(&data, len) == OK && len == size;
			got++;
		}
	}
	// The thread uses out, payload and send_failed by reference, so it must end before they go out
	// of scope; destroying a joinable std::thread would also terminate the process.
	sender.join();
	if (!ok)
		state.SkipWithError("transfer failed");
	// Counts payload bytes only, leaving out whatever the framing adds.
	state.SetBytesProcessed((int64_t)state.iterations() * batch * size);
	state.SetItemsProcessed((int64_t)state.iterations() * batch);
}
BENCHMARK(BM_FramedLoopback)->Arg(65536)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

// One GET of the URL's body, read in pieces of range(0) bytes in blocking
// mode, as a download thread would.
static void BM_HTTPGet(benchmark::State &state) {
	const char *url = getenv("VEXEL_BENCH_HTTP_URL"); // http://127.0.0.1:port/path
	if (!url) {
		state.SkipWithError("VEXEL_BENCH_HTTP_URL is not set (bench/http_download.sh sets it)");
		return;
	}
	// Drops the seven characters of the scheme prefix. What remains, say "host:8000/data", is cut
	// at the first slash into "host:8000" and "/data"; starting the path at the host's length
	// keeps its leading slash.
	String u = String(url).substr(7, strlen(url));
	String host = u.get_slice("/", 0);
	String path = u.substr(host.length(), u.length());
	int64_t bytes = 0;
	for (auto _ : state) {
		// A new client is made in each iteration, so connecting is part of the measured time along
		// with the transfer.
		Ref<HTTPClient> c;
		c.instance();
		c->set_blocking_mode(true);
		c->set_read_chunk_size((int)state.range(0));
		if (c->connect(host.get_slice(":", 0), host.get_slice(":", 1).to_int()) != OK) {
			state.SkipWithError("connect failed");
			return;
		}
		// Waits only while resolving or connecting, so a status that reports a failure ends the
		// loop as well.
		while (c->get_status() == HTTPClient::STATUS_CONNECTING || c->get_status() == HTTPClient::STATUS_RESOLVING)
			c->poll();
		if (c->request(HTTPClient::METHOD_GET, path, Vector<String>()) != OK) {
			state.SkipWithError("request failed");
			return;
		}
		while (c->get_status() == HTTPClient::STATUS_REQUESTING)
			c->poll();
		int64_t got = 0;
		while (c->get_status() == HTTPClient::STATUS_BODY)
			got += c->read_response_body_chunk().size();
		// A finished download leaves the connection open and has delivered the announced length.
		// The zero test is needed because an empty body with a length of 0 would pass the
		// comparison.
		if (c->get_status() != HTTPClient::STATUS_CONNECTED || got != c->get_response_body_length() || got == 0) {
			state.SkipWithError("download incomplete");
			return;
		}
		bytes += got;
	}
	state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_HTTPGet)->Arg(65536)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

int main(int argc, char **argv) {
	OS_Linux *os = new OS_Linux;
	os->initialize_core();
	ObjectTypeDB::init();
	register_core_types();
	Globals *globals = memnew(Globals);
	MessageQueue *mq = memnew(MessageQueue);
	ObjectTypeDB::set_current_api(ObjectTypeDB::API_NONE);

	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();

	// Goes back through the set-up in reverse: the queue, the globals, the core types, then the
	// OS, which is deleted last.
	memdelete(mq);
	memdelete(globals);
	unregister_core_types();
	os->finalize_core();
	delete os;
	return 0;
}
