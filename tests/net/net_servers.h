#ifndef VX_TESTS_NET_SERVERS_H
#define VX_TESTS_NET_SERVERS_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Real servers on loopback for the network tests, each in a temporary
// directory of its own on a port that was free: nginx (plain files, chunked
// bodies, redirects, HEAD) and openssl s_server with certificates made for
// the run.
namespace net_test {

// A free loopback port (bound, read back, released).
int free_port();

// A path as the servers (programs of the host system) see it: the same on
// Linux; "Z:\\x\\y" becomes "/x/y" under wine.
std::string host_path(const std::string &p_path);
// Lets the servers' user read the directory.
void allow_reading(const std::string &p_path);

// A program of the host system, started with its output in a log file
// (a path of ours) and ended by stop().
class ChildProcess {
	int pid = -1;
	std::string pid_file; // where the host program's id is kept (wine)

public:
	bool start(const std::vector<std::string> &p_argv, const std::string &p_log);
	bool running();
	void stop();
	~ChildProcess() { stop(); }
};

// Waits until something accepts connections on the port.
bool wait_for_port(int p_port, int p_timeout_ms);

bool have_program(const char *p_name);

class Nginx {
	ChildProcess process;

public:
	std::string dir; // the server's own directory; its files are below www/
	std::string www;
	int port = 0;
	int redirect_chain = 10; // /r1 -> /r2 -> ... -> /r<chain> -> /plain.txt

	// Starts nginx serving the files below www/ (write them first with
	// prepare()).
	void prepare();
	bool start();
	void stop() { process.stop(); }
};

// Tests against nginx serving "plain.txt" (plain) and "data.bin" (binary,
// made of the given size); skipped where nginx is not installed.
class NginxFixture : public ::testing::Test {
protected:
	Nginx nginx;
	std::string plain, binary;
	void serve(const std::string &p_plain, int p_binary_size);
	std::string url(const std::string &p_path) const { return "http://127.0.0.1:" + std::to_string(nginx.port) + p_path; }
};

// A test certificate authority and certificates signed by it (PEM files).
struct TestCerts {
	std::string dir;
	std::string ca; // the trusted CA's certificate
	struct Leaf {
		std::string cert, key;
	};
	Leaf good; // localhost and 127.0.0.1, valid now
	Leaf wrong_host; // valid, for another name only
	Leaf untrusted; // signed by a CA nobody trusts
	Leaf expired; // ended an hour ago
	bool make(const std::string &p_dir);
};

class TLSServer {
	ChildProcess process;

public:
	int port = 0;
	// openssl s_server answering HTTP requests ("-www") with the certificate.
	bool start(const TestCerts::Leaf &p_leaf, const std::string &p_log_dir);
	void stop() { process.stop(); }
};

} // namespace net_test

#endif
