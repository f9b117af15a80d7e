#ifndef VX_RFS_TEST_SERVER_H
#define VX_RFS_TEST_SERVER_H

#include <atomic>
#include <string>
#include <thread>

// A small remote file server for the tests: serves the files below a root
// directory over the remote file system protocol, on a loopback port chosen
// by the system.
class RFSTestServer {
	int listen_fd = -1;
	int client_fd = -1;
	std::thread thread;
	std::atomic<bool> stop{ false };
	std::string root;
	std::string password;

	void run();
	bool serve(int fd);

public:
	int port = 0;
	// Hang up after sending this many reply frames (-1: never).
	std::atomic<int> hang_up_after_replies{ -1 };
	std::atomic<int> read_requests{ 0 };
	std::atomic<int> connections{ 0 };
	// Answer every request with a frame longer than the protocol allows.
	std::atomic<bool> send_oversized{ false };
	// Silences, for the timeout tests: never send the greeting; after this
	// many replies read requests but answer none (-1: never); send only the
	// first half of the next reply, then nothing.
	std::atomic<bool> mute_greeting{ false };
	std::atomic<int> mute_after_replies{ -1 };
	std::atomic<bool> stall_in_reply{ false };
	// Answer directory listings with a broken reply: 1 an entry count larger
	// than the reply, 2 a name holding a "/".
	std::atomic<int> bad_listing{ 0 };

	bool start(const std::string &p_root, const std::string &p_password);
	void shutdown();
	~RFSTestServer() { shutdown(); }
};

#endif
