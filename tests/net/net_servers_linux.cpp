/*
 * Runs nginx and openssl s_server as child processes and makes the certificates the TLS server
 * presents. Both servers start the same way: take a free port, spawn the program, wait until the
 * port accepts, check that the child still lives, and try another port if not. ChildProcess keeps
 * the child's pid, -1 when there is nothing to stop. Nginx::prepare() must come before
 * Nginx::start(), which writes its configuration into the directories made there, and
 * TestCerts::make() before TLSServer::start(), which passes on the PEM paths.
 */
#include "tests/net/net_servers.h"

#include <chrono>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include "tests/net/net_test.h"

extern char **environ;

namespace net_test {

// The zeroed sin_port asks the kernel to choose, and getsockname() reads the choice back. Returns
// 0 on failure. The port is free again on return, so another process may take it before the server
// binds; the retry loops in the start() methods cover that.
int free_port() {
	int fd = socket(AF_INET, SOCK_STREAM, 0);
	if (fd < 0)
		return 0;
	struct sockaddr_in a;
	memset(&a, 0, sizeof(a));
	a.sin_family = AF_INET;
	a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t len = sizeof(a);
	int port = 0;
	if (bind(fd, (struct sockaddr *)&a, sizeof(a)) == 0 && getsockname(fd, (struct sockaddr *)&a, &len) == 0)
		port = ntohs(a.sin_port);
	close(fd);
	return port;
}

// True only says that something accepts on the port, not that it is our child, so callers also ask
// running(). A timeout of 0 returns false without one attempt.
bool wait_for_port(int p_port, int p_timeout_ms) {
	uint64_t end = now_msec() + p_timeout_ms;
	while (now_msec() < end) {
		int fd = socket(AF_INET, SOCK_STREAM, 0);
		struct sockaddr_in a;
		memset(&a, 0, sizeof(a));
		a.sin_family = AF_INET;
		a.sin_port = htons(p_port);
		a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		bool ok = connect(fd, (struct sockaddr *)&a, sizeof(a)) == 0;
		close(fd);
		if (ok)
			return true;
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	return false;
}

bool have_program(const char *p_name) {
	std::string path = getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin";
	path += ":/usr/sbin:/sbin";
	size_t start = 0;
	// With "/bin:/sbin" (10 characters) the first colon is at 4, so start becomes 5; the second
	// search finds none, end is 10, and start becomes 11, which ends the loop.
	while (start <= path.size()) {
		size_t end = path.find(':', start);
		if (end == std::string::npos)
			end = path.size();
		std::string p = path.substr(start, end - start) + "/" + p_name;
		if (access(p.c_str(), X_OK) == 0)
			return true;
		start = end + 1;
	}
	return false;
}

bool ChildProcess::start(const std::vector<std::string> &p_argv, const std::string &p_log) {
	std::vector<char *> argv;
	// The pointers borrow from p_argv, which outlives the spawn call; the array must end in a null
	// pointer.
	for (const std::string &a : p_argv)
		argv.push_back(const_cast<char *>(a.c_str()));
	argv.push_back(nullptr);
	posix_spawn_file_actions_t fa;
	posix_spawn_file_actions_init(&fa);
	posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
	posix_spawn_file_actions_addopen(&fa, 1, p_log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
	// File actions run in the order they were added, so stdout has to be open before stderr is
	// made a copy of it. Appending keeps the output of earlier attempts in the log.
	posix_spawn_file_actions_adddup2(&fa, 1, 2);
	// nginx lives in sbin, which a normal user's PATH may lack
	std::string prog = p_argv[0];
	// posix_spawn() does not search PATH, so the full path is put together here. The first
	// directory that has the program wins, and argv[0] stays the bare name.
	for (const char *d : { "/usr/sbin/", "/usr/bin/", "/sbin/", "/bin/" }) {
		if (access((d + p_argv[0]).c_str(), X_OK) == 0) {
			prog = d + p_argv[0];
			break;
		}
	}
	pid_t p;
	int r = posix_spawn(&p, prog.c_str(), &fa, nullptr, argv.data(), environ);
	posix_spawn_file_actions_destroy(&fa);
	if (r != 0)
		return false;
	pid = p;
	return true;
}

bool ChildProcess::running() {
	if (pid <= 0)
		return false;
	int status;
	// waitpid() gives 0 while the child runs. Once it gives the pid the child is reaped and the
	// system may reuse the number, so it is forgotten at once.
	if (waitpid(pid, &status, WNOHANG) == pid) {
		pid = -1;
		return false;
	}
	return true;
}

// Asks with SIGTERM, polls for up to three seconds, then kills. SIGKILL cannot be caught, so the
// last wait may block. Every path leaves pid at -1, which makes a second call, such as the
// destructor's, do nothing.
void ChildProcess::stop() {
	if (pid <= 0)
		return;
	kill(pid, SIGTERM);
	uint64_t end = now_msec() + 3000;
	int status;
	while (now_msec() < end) {
		if (waitpid(pid, &status, WNOHANG) == pid) {
			pid = -1;
			return;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	kill(pid, SIGKILL);
	waitpid(pid, &status, 0);
	pid = -1;
}

// --- nginx ----------------------------------------------------------------------

void Nginx::prepare() {
	dir = temp_dir() + "/nginx";
	www = dir + "/www";
	// mkdir() makes one level at a time, so the parent comes first. tmp/ holds the temporary paths
	// named in the configuration.
	mkdir(dir.c_str(), 0755);
	mkdir(www.c_str(), 0755);
	mkdir((dir + "/tmp").c_str(), 0755);
	// the files may be read by whatever user nginx runs as
	chmod(temp_dir().c_str(), 0755);
}

bool Nginx::start() {
	for (int attempt = 0; attempt < 5; attempt++) {
		// The configuration is written anew for each attempt, because the port appears in both the
		// listen line and the /found redirect.
		port = free_port();
		std::string p = std::to_string(port);
		// Without daemon and master process, nginx stays the very process that was spawned, so
		// running() and stop() act on the server itself.
		std::string conf = "daemon off;\nmaster_process off;\nworker_processes 1;\n"
						   "pid " + dir + "/nginx.pid;\nerror_log " + dir + "/error.log warn;\n"
						   "events { worker_connections 64; }\n"
						   "http {\n access_log off;\n"
						   " client_body_temp_path " + dir + "/tmp/body;\n proxy_temp_path " + dir + "/tmp/proxy;\n"
						   " fastcgi_temp_path " + dir + "/tmp/fastcgi;\n uwsgi_temp_path " + dir + "/tmp/uwsgi;\n scgi_temp_path " + dir + "/tmp/scgi;\n"
						   " types { text/plain txt; application/octet-stream bin; }\n default_type application/octet-stream;\n"
						   " keepalive_requests 10000;\n"
						   " server {\n  listen 127.0.0.1:" + p + ";\n  root " + www + ";\n"
						   // a filter that changes nothing, so the length is not known: chunked
						   "  location /chunked/ { alias " + www + "/; sub_filter_types *; sub_filter 'NEVER-MATCHES' 'x'; }\n"
						   "  location = /redirect { return 301 /plain.txt; }\n"
						   "  location = /found { return 302 http://127.0.0.1:" + p + "/plain.txt; }\n"
						   "  location = /nocontent { return 204; }\n"
						   "  location = /xlocation { add_header X-Location /plain.txt; return 301 'body'; }\n";
		// With redirect_chain 10, /r1 to /r9 each lead to the next and /r10 leads to /plain.txt:
		// ten redirects from /r1. A change to redirect_chain counts only if made before start().
		for (int i = 1; i <= redirect_chain; i++)
			conf += "  location = /r" + std::to_string(i) + " { return 301 " + (i < redirect_chain ? "/r" + std::to_string(i + 1) : std::string("/plain.txt")) + "; }\n";
		conf += " }\n}\n";
		write_text(dir + "/nginx.conf", conf);
		// A program that cannot be spawned will not do better on another port, so this gives up at
		// once.
		if (!process.start({ "nginx", "-p", dir, "-c", dir + "/nginx.conf", "-e", dir + "/error.log" }, dir + "/stdout.log"))
			return false;
		if (wait_for_port(port, 10000) && process.running())
			return true;
		process.stop();
	}
	return false;
}

// --- certificates ---------------------------------------------------------------

static EVP_PKEY *_make_key() {
	return EVP_EC_gen("P-256");
}

// Without an issuer the certificate is self-signed, and without p_san it becomes a CA. The two
// times are seconds from now, negative for the past. The caller frees the result.
static X509 *_make_cert(EVP_PKEY *p_key, const char *p_cn, const char *p_san, EVP_PKEY *p_issuer_key, X509 *p_issuer, long p_not_before, long p_not_after) {
	static long serial = 1;
	X509 *x = X509_new();
	// Versions count from 0, so 2 means X.509 v3, the version that allows extensions.
	X509_set_version(x, 2);
	ASN1_INTEGER_set(X509_get_serialNumber(x), serial++);
	X509_gmtime_adj(X509_getm_notBefore(x), p_not_before);
	X509_gmtime_adj(X509_getm_notAfter(x), p_not_after);
	X509_set_pubkey(x, p_key);
	X509_NAME *name = X509_get_subject_name(x);
	X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, (const unsigned char *)p_cn, -1, -1, 0);
	X509_set_issuer_name(x, p_issuer ? X509_get_subject_name(p_issuer) : name);
	X509V3_CTX ctx;
	X509V3_set_ctx(&ctx, p_issuer ? p_issuer : x, x, nullptr, nullptr, 0);
	const char *exts[][2] = {
		{ "basicConstraints", p_san ? "critical,CA:FALSE" : "critical,CA:TRUE" },
		{ "keyUsage", p_san ? "critical,digitalSignature,keyEncipherment" : "critical,keyCertSign,cRLSign" },
		{ "subjectAltName", p_san },
	};
	for (auto &e : exts) {
		if (!e[1])
			continue;
		X509_EXTENSION *ext = X509V3_EXT_conf(nullptr, &ctx, e[0], e[1]);
		if (ext) {
			X509_add_ext(x, ext, -1);
			X509_EXTENSION_free(ext);
		}
	}
	// Signing comes last, because the signature covers all the fields and extensions set above.
	X509_sign(x, p_issuer_key ? p_issuer_key : p_key, EVP_sha256());
	return x;
}

static bool _write_pem(const std::string &p_path, X509 *p_cert, EVP_PKEY *p_key) {
	FILE *f = fopen(p_path.c_str(), "wb");
	if (!f)
		return false;
	// The certificate is written if there is one, otherwise the key, unencrypted, so that no
	// server asks for a passphrase.
	bool ok = p_cert ? PEM_write_X509(f, p_cert) == 1 : PEM_write_PrivateKey(f, p_key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
	fclose(f);
	return ok;
}

bool TestCerts::make(const std::string &p_dir) {
	dir = p_dir;
	mkdir(dir.c_str(), 0755);
	const long day = 86400;
	EVP_PKEY *ca_key = _make_key();
	X509 *ca_cert = _make_cert(ca_key, "Vexel Test CA", nullptr, nullptr, nullptr, -day, day);
	EVP_PKEY *other_key = _make_key();
	X509 *other_ca = _make_cert(other_key, "Untrusted Test CA", nullptr, nullptr, nullptr, -day, day);
	ca = dir + "/ca.pem";
	bool ok = ca_key && ca_cert && _write_pem(ca, ca_cert, nullptr);

	struct Spec {
		Leaf *leaf;
		const char *name;
		const char *san;
		bool trusted;
		long from, to;
	} specs[] = {
		{ &good, "good", "DNS:localhost,IP:127.0.0.1", true, -day, day },
		{ &wrong_host, "wrong_host", "DNS:other.example", true, -day, day },
		{ &untrusted, "untrusted", "DNS:localhost,IP:127.0.0.1", false, -day, day },
		{ &expired, "expired", "DNS:localhost,IP:127.0.0.1", true, -2 * day, -3600 },
	};
	for (Spec &s : specs) {
		EVP_PKEY *key = _make_key();
		// Every leaf has the common name "localhost", wrong_host too: only its alternative name
		// differs, so a client that fell back to the common name would wrongly accept it. The CA
		// behind untrusted is never written to a file.
		X509 *cert = _make_cert(key, "localhost", s.san, s.trusted ? ca_key : other_key, s.trusted ? ca_cert : other_ca, s.from, s.to);
		s.leaf->cert = dir + "/" + s.name + ".pem";
		s.leaf->key = dir + "/" + s.name + ".key";
		// After a failure ok stays false and nothing more is written, but the loop goes on so that
		// every key and certificate is freed.
		ok = ok && key && cert && _write_pem(s.leaf->cert, cert, nullptr) && _write_pem(s.leaf->key, nullptr, key);
		X509_free(cert);
		EVP_PKEY_free(key);
	}
	X509_free(ca_cert);
	X509_free(other_ca);
	EVP_PKEY_free(ca_key);
	EVP_PKEY_free(other_key);
	return ok;
}

bool TLSServer::start(const TestCerts::Leaf &p_leaf, const std::string &p_log_dir) {
	for (int attempt = 0; attempt < 5; attempt++) {
		port = free_port();
		if (!process.start({ "openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(port), "-cert", p_leaf.cert, "-key", p_leaf.key, "-www", "-quiet" }, p_log_dir + "/s_server.log"))
			return false;
		if (wait_for_port(port, 10000) && process.running())
			return true;
		process.stop();
	}
	return false;
}

} // namespace net_test
