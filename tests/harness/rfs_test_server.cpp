/*
 * Serves files to one client at a time from a background thread, with faults that tests can switch
 * on. A connection starts with a handshake in which both sides prove they know the password, then
 * carries frames with a length in front: each request is read whole, its path is mapped below the
 * root, and the reply repeats the request's id with a status and results. The public atomic fields
 * are read while serving, so a test can change the behavior of a running server. Stopping works by
 * shutting the sockets down, which wakes the thread from its blocking calls.
 */
#include "tests/harness/rfs_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string.h>
#include <sys/socket.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "core/io/crypto_core.h"
#include "core/io/file_access_network.h"
#include "core/os/file_access.h"

namespace {

// recv() may return fewer bytes than asked for, so this loops until n bytes are in. It fails on an
// error or when the peer closes, and the buffer may then be partly filled.
bool recv_all(int fd, uint8_t *p, size_t n) {
	while (n) {
		ssize_t r = recv(fd, p, n, 0);
		if (r <= 0)
			return false;
		p += r;
		n -= r;
	}
	return true;
}

bool send_all(int fd, const uint8_t *p, size_t n) {
	while (n) {
		// MSG_NOSIGNAL turns a write to a closed connection into an error return; the SIGPIPE sent
		// otherwise would end the test program.
		ssize_t r = send(fd, p, n, MSG_NOSIGNAL);
		if (r <= 0)
			return false;
		p += r;
		n -= r;
	}
	return true;
}

void put32(std::vector<uint8_t> &o, uint32_t v) {
	// Lowest byte first: 0x01020304 is written as 04 03 02 01.
	for (int i = 0; i < 4; i++)
		o.push_back((uint8_t)(v >> (8 * i)));
}

void put64(std::vector<uint8_t> &o, uint64_t v) {
	for (int i = 0; i < 8; i++)
		o.push_back((uint8_t)(v >> (8 * i)));
}

void put_string(std::vector<uint8_t> &o, const std::string &s) {
	put32(o, (uint32_t)s.size());
	o.insert(o.end(), s.begin(), s.end());
}

// Reads (and drops) whatever the client sends until it or the test hangs up.
void drain(int fd) {
	uint8_t buf[256];
	while (recv(fd, buf, sizeof(buf), 0) > 0) {
	}
}

// The regular files and directories of a directory, without "." and "..".
bool list_directory(const std::string &p_dir, std::vector<uint8_t> &r_out) {
	DIR *d = opendir(p_dir.c_str());
	if (!d)
		return false;
	// Collected first because the count is written ahead of the entries.
	std::vector<std::pair<std::string, uint32_t>> entries;
	while (dirent *e = readdir(d)) {
		std::string name = e->d_name;
		if (name == "." || name == "..")
			continue;
		struct stat st;
		// stat() follows links, so a link is listed as what it points to, and a broken one is
		// skipped.
		if (stat((p_dir + "/" + name).c_str(), &st) != 0)
			continue;
		if (S_ISDIR(st.st_mode))
			entries.push_back({ name, (uint32_t)RFS_ENTRY_DIRECTORY });
		else if (S_ISREG(st.st_mode))
			entries.push_back({ name, 0u });
	}
	closedir(d);
	put32(r_out, (uint32_t)entries.size());
	for (const auto &e : entries) {
		put32(r_out, e.second);
		put_string(r_out, e.first);
	}
	return true;
}

} // namespace

bool RFSTestServer::start(const std::string &p_root, const std::string &p_password) {
	root = p_root;
	password = p_password;
	listen_fd = socket(AF_INET, SOCK_STREAM, 0);
	if (listen_fd < 0)
		return false;
	sockaddr_in addr;
	memset(&addr, 0, sizeof(addr));
	addr.sin_family = AF_INET;
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	addr.sin_port = 0; // the system picks a free port
	if (bind(listen_fd, (sockaddr *)&addr, sizeof(addr)) != 0 || listen(listen_fd, 4) != 0)
		return false;
	socklen_t len = sizeof(addr);
	// Reads back the port the system chose, so that port is valid once start() returns.
	getsockname(listen_fd, (sockaddr *)&addr, &len);
	port = ntohs(addr.sin_port);
	// Started last, when the root, the password and the socket that the thread uses are all set.
	thread = std::thread([this]() { run(); });
	return true;
}

void RFSTestServer::shutdown() {
	// Set before the sockets are shut down, so that the woken thread sees it and leaves its loops.
	// Calling this twice is fine, as the destructor does after an explicit call: the thread is no
	// longer joinable and listen_fd is -1.
	stop = true;
	if (listen_fd >= 0)
		::shutdown(listen_fd, SHUT_RDWR);
	int c = client_fd;
	if (c >= 0)
		::shutdown(c, SHUT_RDWR);
	if (thread.joinable())
		thread.join();
	// Closed only after the join, since the thread uses this descriptor until it ends.
	if (listen_fd >= 0)
		close(listen_fd);
	listen_fd = -1;
}

void RFSTestServer::run() {
	while (!stop) {
		int fd = accept(listen_fd, nullptr, nullptr);
		if (fd < 0)
			return;
		// Counted before the handshake, so refused clients are included.
		connections++;
		int one = 1;
		// Sends small replies at once instead of holding them back to be joined with later data.
		setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
		client_fd = fd;
		serve(fd);
		client_fd = -1;
		close(fd);
	}
}

bool RFSTestServer::serve(int fd) {
	if (mute_greeting) {
		drain(fd);
		return true;
	}
	// handshake
	uint8_t hello[8 + RFS_NONCE_SIZE];
	// The greeting is a four-byte tag, the version with its lowest byte first, and a random nonce.
	// The client's reply has its own nonce after 8 bytes, followed by its MAC.
	memcpy(hello, "VXRF", 4);
	for (int i = 0; i < 4; i++)
		hello[4 + i] = (uint8_t)(RFS_PROTOCOL_VERSION >> (8 * i));
	CryptoCore::random_bytes(hello + 8, RFS_NONCE_SIZE);
	if (!send_all(fd, hello, sizeof(hello)))
		return false;
	uint8_t reply[8 + RFS_NONCE_SIZE + RFS_MAC_SIZE];
	if (!recv_all(fd, reply, sizeof(reply)))
		return false;
	String pw = String::utf8(password.c_str());
	uint8_t expected[RFS_MAC_SIZE];
	// The MAC covers both nonces, so an answer recorded from an earlier connection does not fit
	// this one.
	rfs_mac(pw, "VXRF-client", hello + 8, reply + 8, expected);
	if (memcmp(reply, "VXRF", 4) != 0 || !CryptoCore::constant_time_equal(expected, reply + 8 + RFS_NONCE_SIZE, RFS_MAC_SIZE)) {
		uint8_t refused[4] = { 1, 0, 0, 0 };
		send_all(fd, refused, 4);
		return false;
	}
	std::vector<uint8_t> ok = { 0, 0, 0, 0 };
	uint8_t proof[RFS_MAC_SIZE];
	// Uses another label and the nonces in swapped order, so the client's own proof cannot be sent
	// back to it as the server's.
	rfs_mac(pw, "VXRF-server", reply + 8, hello + 8, proof);
	ok.insert(ok.end(), proof, proof + RFS_MAC_SIZE);
	if (!send_all(fd, ok.data(), ok.size()))
		return false;

	// Counts complete replies on this connection only; a client that connects again starts from 0.
	int replies = 0;
	while (!stop) {
		uint8_t head[4];
		if (!recv_all(fd, head, 4))
			return true;
		uint32_t len = rfs_get_32(head);
		// The length leaves out its own four bytes but includes the command and id, hence at least
		// 8. The upper limit is checked before the buffer is allocated.
		if (len < 8 || len > (uint32_t)RFS_MAX_FRAME)
			return false;
		std::vector<uint8_t> f(len);
		if (!recv_all(fd, f.data(), len))
			return true;
		uint32_t cmd = rfs_get_32(f.data());
		uint32_t id = rfs_get_32(f.data() + 4);
		const uint8_t *a = f.data() + 8;
		size_t alen = len - 8;

		std::vector<uint8_t> results;
		uint32_t status = OK;
		std::string path;
		// The first test keeps alen - 4 from wrapping below zero. A read of a 9-byte path has alen
		// 25: 4 for the length, 9 for the path, and 12 left over for the offset and size.
		if (alen >= 4 && rfs_get_32(a) <= alen - 4) {
			uint32_t pl = rfs_get_32(a);
			path.assign((const char *)a + 4, pl);
			a += 4 + pl;
			alen -= 4 + pl;
		} else {
			status = ERR_INVALID_PARAMETER;
		}
		// confine to the root
		String simplified;
		std::string local;
		if (status == OK) {
			if (path.rfind("res://", 0) != 0 || !FileAccess::simplify_rooted_path(String::utf8(path.c_str()), &simplified)) {
				status = ERR_FILE_BAD_PATH;
			} else {
				CharString cs = simplified.utf8();
				local = root + "/" + std::string(cs.get_data() + 6);
			}
		}
		struct stat st;
		// st is filled only when found is true, and the cases below read it only then.
		bool found = status == OK && stat(local.c_str(), &st) == 0;
		bool exists = found && S_ISREG(st.st_mode);
		bool is_dir = found && S_ISDIR(st.st_mode);
		if (status == OK) {
			switch (cmd) {
				case RFS_COMMAND_OPEN:
					if (!exists) {
						status = ERR_FILE_NOT_FOUND;
						break;
					}
					// No handle is kept. The client gets the size and time, and each later read
					// names the path again.
					put64(results, st.st_size);
					put64(results, st.st_mtime);
					break;
				case RFS_COMMAND_EXISTS:
					status = exists ? OK : ERR_FILE_NOT_FOUND;
					break;
				case RFS_COMMAND_MODTIME:
					if (!exists) {
						status = ERR_FILE_NOT_FOUND;
						break;
					}
					put64(results, st.st_mtime);
					break;
				case RFS_COMMAND_READ: {
					// Counts every read request that has a valid path, including those that fail
					// or are never answered.
					read_requests++;
					if (!exists || alen < 12) {
						status = exists ? ERR_INVALID_PARAMETER : ERR_FILE_NOT_FOUND;
						break;
					}
					uint64_t ofs = rfs_get_64(a);
					uint32_t size = rfs_get_32(a + 8);
					if (size > (uint32_t)RFS_MAX_DATA) {
						status = ERR_INVALID_PARAMETER;
						break;
					}
					std::vector<uint8_t> data(size);
					FILE *fp = fopen(local.c_str(), "rb");
					size_t n = 0;
					if (fp) {
						fseeko(fp, ofs, SEEK_SET);
						n = fread(data.data(), 1, size, fp);
						fclose(fp);
					}
					// Tells how many bytes really follow: reading 4 bytes at offset 8 of a 10-byte
					// file returns 2.
					put32(results, (uint32_t)n);
					results.insert(results.end(), data.begin(), data.begin() + n);
				} break;
				case RFS_COMMAND_DIR_EXISTS:
					status = is_dir ? OK : ERR_FILE_NOT_FOUND;
					break;
				case RFS_COMMAND_LIST:
					if (!is_dir || !list_directory(local, results)) {
						status = ERR_FILE_NOT_FOUND;
						results.clear();
					} else if (bad_listing == 1) {
						results.clear();
						put32(results, 1000000);
						put32(results, 0);
						put_string(results, "x");
					} else if (bad_listing == 2) {
						results.clear();
						put32(results, 1);
						put32(results, 0);
						put_string(results, "../outside");
					}
					break;
				default:
					status = ERR_INVALID_PARAMETER;
			}
		}
		// Checked after the request has been handled. With a value of 2, two requests are
		// answered, and the third is read and handled but gets no answer.
		if (mute_after_replies >= 0 && replies >= mute_after_replies) {
			drain(fd);
			return true;
		}
		// The connection closes when the next request comes in, not right after the last allowed
		// reply.
		if (hang_up_after_replies >= 0 && replies >= hang_up_after_replies)
			return true;
		std::vector<uint8_t> out;
		// Only the length field is made too large; the bytes that follow are the normal reply.
		put32(out, send_oversized ? (uint32_t)RFS_MAX_FRAME + 1 : (uint32_t)(8 + results.size()));
		put32(out, id);
		put32(out, status);
		out.insert(out.end(), results.begin(), results.end());
		if (stall_in_reply) {
			// A successful open reply has 28 bytes, 12 of header and 16 of results, so 14 are
			// sent. The client is then left waiting inside a frame.
			send_all(fd, out.data(), out.size() / 2);
			drain(fd);
			return true;
		}
		if (!send_all(fd, out.data(), out.size()))
			return true;
		replies++;
	}
	return true;
}
