/*
 * Runs real servers for the network tests: nginx for plain HTTP and openssl s_server for TLS, with
 * certificates made afresh through the OpenSSL library. Nginx::prepare() makes the folders, the
 * fixture fills them, and only then does start() write the configuration and launch the program.
 * TestCerts::make() has to come before TLSServer::start(), which takes one of its leaves. Both
 * servers pick a port with free_port(), wait until it answers, and try again on another port if
 * that fails.
 */
#include "tests/net/net_servers.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include "core/io/stream_peer_tcp.h"
#include "core/io/tcp_server.h"
#include "tests/net/net_test.h"

namespace net_test {

// Listens on a port of the system's choice, notes the number and closes it again; 0 means failure.
// The port is free only at that moment, and another process may take it before the server does, so
// the callers make several attempts.
int free_port() {
	Ref<TCP_Server> srv = TCP_Server::create_ref();
	if (srv.is_null() || srv->listen(0, IP_Address::TYPE_IPV4) != OK)
		return 0;
	int port = srv->get_listening_port();
	srv->stop();
	return port;
}

bool wait_for_port(int p_port, int p_timeout_ms) {
	uint64_t end = now_msec() + p_timeout_ms;
	while (now_msec() < end) {
		Ref<StreamPeerTCP> c = StreamPeerTCP::create_ref();
		if (c->connect(IP_Address("127.0.0.1"), (uint16_t)p_port) == OK) {
			// A single attempt may take up to a second, so the whole wait can run somewhat past
			// p_timeout_ms.
			uint64_t until = now_msec() + 1000;
			while (c->get_status() == StreamPeerTCP::STATUS_CONNECTING && now_msec() < until)
				std::this_thread::sleep_for(std::chrono::milliseconds(1));
			if (c->get_status() == StreamPeerTCP::STATUS_CONNECTED)
				return true;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	return false;
}

static void _make_dir(const std::string &p_path) {
	std::error_code ec;
	std::filesystem::create_directories(p_path, ec);
}

// --- nginx ----------------------------------------------------------------------

void Nginx::prepare() {
	dir = temp_dir() + "/nginx";
	www = dir + "/www";
	_make_dir(www);
	_make_dir(dir + "/tmp");
	// The folder above has to be opened too, or a server running as another user could not reach
	// the files inside it.
	allow_reading(temp_dir());
}

bool Nginx::start() {
	for (int attempt = 0; attempt < 5; attempt++) {
		port = free_port();
		std::string p = std::to_string(port);
		const std::string hd = host_path(dir), hw = host_path(www); // as the server sees them
		// With the daemon and the master process off, nginx stays one process in the foreground:
		// the pid that was spawned is the server itself, and stopping it ends the server. The pid
		// file, error log and temporary paths all point into dir, so the system's own nginx
		// folders need not be writable.
		std::string conf = "daemon off;\nmaster_process off;\nworker_processes 1;\n"
						   "pid " + hd + "/nginx.pid;\nerror_log " + hd + "/error.log warn;\n"
						   "events { worker_connections 64; }\n"
						   "http {\n access_log off;\n"
						   " client_body_temp_path " + hd + "/tmp/body;\n proxy_temp_path " + hd + "/tmp/proxy;\n"
						   " fastcgi_temp_path " + hd + "/tmp/fastcgi;\n uwsgi_temp_path " + hd + "/tmp/uwsgi;\n scgi_temp_path " + hd + "/tmp/scgi;\n"
						   " types { text/plain txt; application/octet-stream bin; }\n default_type application/octet-stream;\n"
						   " keepalive_requests 10000;\n"
						   " server {\n  listen 127.0.0.1:" + p + ";\n  root " + hw + ";\n"
						   // a filter that changes nothing, so the length is not known: chunked
						   "  location /chunked/ { alias " + hw + "/; sub_filter_types *; sub_filter 'NEVER-MATCHES' 'x'; }\n"
						   "  location = /redirect { return 301 /plain.txt; }\n"
						   "  location = /found { return 302 http://127.0.0.1:" + p + "/plain.txt; }\n"
						   "  location = /nocontent { return 204; }\n";
		// Each step redirects to the next and the last one to the file: with redirect_chain at 3,
		// /r1 leads to /r2, /r2 to /r3 and /r3 to /plain.txt. With 0 no step is added.
		for (int i = 1; i <= redirect_chain; i++)
			conf += "  location = /r" + std::to_string(i) + " { return 301 " + (i < redirect_chain ? "/r" + std::to_string(i + 1) : std::string("/plain.txt")) + "; }\n";
		conf += " }\n}\n";
		write_text(dir + "/nginx.conf", conf);
		// A program that cannot be spawned at all ends the attempts, since another port would not
		// help.
		if (!process.start({ "nginx", "-p", hd, "-c", hd + "/nginx.conf", "-e", hd + "/error.log" }, dir + "/stdout.log"))
			return false;
		// An open port alone is not enough: another process may have taken it, and nginx would
		// then have exited. So the child must be alive as well.
		if (wait_for_port(port, 10000) && process.running())
			return true;
		process.stop();
	}
	return false;
}

void NginxFixture::serve(const std::string &p_plain, int p_binary_size) {
	// The skip and the assertions below return from this function only, so a caller has to expect
	// that the server may not be running afterwards.
	if (!have_program("nginx"))
		GTEST_SKIP() << "nginx is not installed (scripts/setup-deps.sh installs it)";
	nginx.prepare();
	plain = p_plain;
	binary.clear();
	// Each block of 256 bytes is the one before it shifted by one: byte 0 is 0, byte 1 is 31, and
	// byte 256 is 7936 + 1, which is 1 in its low 8 bits. A lost or swapped block therefore
	// changes the content, which a plain repeating pattern could hide.
	for (int i = 0; i < p_binary_size; i++)
		binary.push_back((char)(i * 31 + (i >> 8)));
	ASSERT_TRUE(write_text(nginx.www + "/plain.txt", plain));
	ASSERT_TRUE(write_text(nginx.www + "/data.bin", binary));
	ASSERT_TRUE(nginx.start()) << nginx.dir << ": " << read_text(nginx.dir + "/error.log") << read_text(nginx.dir + "/stdout.log");
}

// --- certificates ---------------------------------------------------------------

static EVP_PKEY *_make_key() {
	return EVP_EC_gen("P-256");
}

// p_san decides the kind: null makes a CA, a text makes a server certificate for those names.
// Without an issuer the certificate is signed with its own key and names itself as issuer. The two
// times are seconds from now, negative for the past.
static X509 *_make_cert(EVP_PKEY *p_key, const char *p_cn, const char *p_san, EVP_PKEY *p_issuer_key, X509 *p_issuer, long p_not_before, long p_not_after) {
	// Counts up for each certificate in the process, because one issuer must not give the same
	// serial twice.
	static long serial = 1;
	X509 *x = X509_new();
	// The stored number is one less than the version: 2 means version 3, which extensions need.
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
			// The certificate keeps a copy, so ext is still ours to free.
			X509_add_ext(x, ext, -1);
			X509_EXTENSION_free(ext);
		}
	}
	// Signing comes last, since the signature covers everything set above; a later change would
	// make it invalid.
	X509_sign(x, p_issuer_key ? p_issuer_key : p_key, EVP_sha256());
	return x;
}

// PEM text through a memory BIO (no C library FILE crosses into OpenSSL).
static bool _write_pem(const std::string &p_path, X509 *p_cert, EVP_PKEY *p_key) {
	BIO *mem = BIO_new(BIO_s_mem());
	if (!mem)
		return false;
	// Exactly one of the two is written: the certificate if given, else the key. The key is not
	// encrypted, so the server can load it without asking for a passphrase.
	bool ok = p_cert ? PEM_write_bio_X509(mem, p_cert) == 1 : PEM_write_bio_PrivateKey(mem, p_key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
	char *data = nullptr;
	// data points into the BIO's own memory, so it has to be copied before BIO_free().
	long len = BIO_get_mem_data(mem, &data);
	ok = ok && len > 0 && write_text(p_path, std::string(data, len));
	BIO_free(mem);
	return ok;
}

bool TestCerts::make(const std::string &p_dir) {
	dir = p_dir;
	_make_dir(dir);
	const long day = 86400;
	EVP_PKEY *ca_key = _make_key();
	// Valid from a day ago until a day ahead, so the test does not depend on the exact time of
	// day.
	X509 *ca_cert = _make_cert(ca_key, "Vexel Test CA", nullptr, nullptr, nullptr, -day, day);
	EVP_PKEY *other_key = _make_key();
	// This CA is never written to a file, so a client that is given only ca.pem cannot verify a
	// leaf signed by it.
	X509 *other_ca = _make_cert(other_key, "Untrusted Test CA", nullptr, nullptr, nullptr, -day, day);
	ca = dir + "/ca.pem";
	bool ok = ca_key && ca_cert && _write_pem(ca, ca_cert, nullptr);

	// Each leaf but the first has one defect: a name that does not match, an issuer outside
	// ca.pem, or a validity that ended an hour ago (3600 seconds). A refused connection can thus
	// be put down to that one cause.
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
		X509 *cert = _make_cert(key, "localhost", s.san, s.trusted ? ca_key : other_key, s.trusted ? ca_cert : other_ca, s.from, s.to);
		s.leaf->cert = dir + "/" + s.name + ".pem";
		s.leaf->key = dir + "/" + s.name + ".key";
		// After a failure no further files are written, but the loop goes on and still frees what
		// it makes; the free functions accept null.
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
		// -www makes openssl answer a request with a status page, so a client gets a whole HTTP
		// response over TLS.
		if (!process.start({ "openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(port), "-cert", host_path(p_leaf.cert), "-key", host_path(p_leaf.key), "-www", "-quiet" }, p_log_dir + "/s_server.log"))
			return false;
		// As with nginx, the child must be alive too, in case another process answers on the port.
		if (wait_for_port(port, 10000) && process.running())
			return true;
		process.stop();
	}
	return false;
}

} // namespace net_test
