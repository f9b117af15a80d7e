#ifndef VX_FILE_ACCESS_NETWORK_H
#define VX_FILE_ACCESS_NETWORK_H

#include "core/map.h"
#include "core/os/file_access.h"

class Mutex;
class Semaphore;
class Thread;

// The remote file system: "res://" files read from a file server over TCP
// (the development tool serves the project; "-rfs host[:port]", default port
// 6010, password from "-rfs_pass" or the VEXEL_RFS_PASSWORD environment
// variable). Read only, page by page, with read-ahead.
//
// Protocol (all integers little-endian; strings are a 32-bit byte length and
// UTF-8 bytes):
//
//   Handshake. The server speaks first:
//     server: "VXRF", version (32 bits, 1), server nonce (32 random bytes)
//     client: "VXRF", version, client nonce (32 random bytes),
//             HMAC-SHA-256(password, "VXRF-client" + server nonce + client nonce)
//     server: status (32 bits: 0 accepted, anything else refused; the
//             server closes the connection after a refusal), then when
//             accepted HMAC-SHA-256(password, "VXRF-server" + client nonce +
//             server nonce)
//   The client checks the server's proof too, so both ends know the
//   password; it never crosses the wire. An empty password is an empty key.
//
//   Requests, any number in flight, each framed as
//     length of the rest (32 bits), command (32 bits), request id (32 bits),
//     arguments
//   and answered, in any order, by
//     length of the rest (32 bits), request id (32 bits), status (32 bits,
//     an Error code), results
//   A frame longer than 16 MiB + 64 bytes is a protocol error and ends the
//   connection.
//
//   Commands:
//     1 OPEN    path                 -> length (64 bits), modified time (64)
//     2 READ    path, offset (64), size (32, at most 16 MiB)
//                                    -> byte count (32), bytes
//     3 EXISTS  path                 -> nothing (status OK or not found)
//     4 MODTIME path                 -> modified time (64)
//   Paths are "res://" paths; the server resolves them below its root and
//   refuses any that would leave it (ERR_FILE_BAD_PATH).
//
// The client runs one receiving thread; the callers' pending requests are
// guarded by a mutex and each is woken by its own semaphore. When the
// connection drops every pending request completes with ERR_CONNECTION_ERROR.

enum {
	RFS_PROTOCOL_VERSION = 1,
	RFS_MAX_DATA = 16 * 1024 * 1024,
	RFS_MAX_FRAME = RFS_MAX_DATA + 64,
	RFS_NONCE_SIZE = 32,
	RFS_MAC_SIZE = 32,
};

enum RemoteFSCommand {
	RFS_COMMAND_OPEN = 1,
	RFS_COMMAND_READ = 2,
	RFS_COMMAND_EXISTS = 3,
	RFS_COMMAND_MODTIME = 4,
};

// A connected byte stream. The platform's file driver installs the factory
// (TCP sockets); tests may install their own.
class RemoteFSStream {
public:
	virtual Error connect_to_host(const String &p_host, int p_port) = 0;
	// Writes or reads exactly p_len bytes; an error once the peer is gone.
	virtual Error put_data(const uint8_t *p_data, int p_len) = 0;
	virtual Error get_data(uint8_t *p_data, int p_len) = 0;
	// Wakes a reader blocked in get_data (it then fails).
	virtual void disconnect() = 0;
	virtual ~RemoteFSStream() {}

	typedef RemoteFSStream *(*CreateFunc)();
	static CreateFunc create_func;
	static RemoteFSStream *create();
};

class FileAccessNetworkClient {
public:
	struct Request {
		uint32_t id = 0;
		Error status = OK;
		Vector<uint8_t> data; // the reply's results
		Semaphore *done = nullptr;
		bool abandoned = false; // the caller left: the receiver frees it
		bool completed = false;
	};

private:
	RemoteFSStream *stream = nullptr;
	Thread *thread = nullptr;
	Mutex *mutex = nullptr; // guards requests, last_id and connected
	Mutex *send_mutex = nullptr;
	Map<uint32_t, Request *> requests;
	uint32_t last_id = 0;
	bool connected = false;
	bool quit = false;

	int page_size = 65536;
	int read_ahead = 4;
	int max_pages = 20;

	static FileAccessNetworkClient *singleton;

	static void _thread_func(void *s);
	void _thread_loop();
	void _fail_all(Error p_error);
	Error _handshake(const String &p_password);

public:
	// Connects and authenticates. An empty password falls back to the
	// VEXEL_RFS_PASSWORD environment variable. The password is never
	// printed or kept.
	Error connect(const String &p_host, int p_port, const String &p_password = "");
	bool is_connected() const;

	// Sends a request; the reply arrives on the receiving thread. Returns
	// null when the connection is gone.
	Request *send_request(RemoteFSCommand p_command, const Vector<uint8_t> &p_args);
	// Waits for the reply; the request stays owned by the caller.
	void wait(Request *p_request);
	// Frees a request (waiting is not needed: a request still in flight is
	// freed by the receiving thread when its reply comes).
	void release(Request *p_request);
	// Sends, waits and returns the status; r_data gets the results.
	Error request(RemoteFSCommand p_command, const Vector<uint8_t> &p_args, Vector<uint8_t> *r_data = nullptr);

	void set_page_settings(int p_page_size, int p_read_ahead, int p_max_pages);
	int get_page_size() const { return page_size; }
	int get_read_ahead() const { return read_ahead; }
	int get_max_pages() const { return max_pages; }

	static FileAccessNetworkClient *get_singleton() { return singleton; }

	FileAccessNetworkClient();
	~FileAccessNetworkClient();
};

// One remote file. Pages are fetched on demand with read-ahead and kept up
// to the configured page count.
class FileAccessNetwork : public FileAccess {
	struct Page {
		FileAccessNetworkClient::Request *req = nullptr;
		uint64_t last_used = 0;
	};

	String path;
	uint64_t total_size = 0;
	uint64_t pos = 0;
	uint64_t use_counter = 0;
	bool eof_flag = false;
	bool opened = false;
	Error error = OK;
	Map<int, Page> pages;

	const uint8_t *_get_page(int p_page, int *r_len);
	void _request_page(int p_page);
	void _evict();
	void _clear_pages();

public:
	virtual Error _open(const String &p_path, int p_mode_flags);
	virtual void close();
	virtual bool is_open() const;

	virtual void seek(uint64_t p_position);
	virtual void seek_end(int64_t p_position = 0);
	virtual uint64_t get_pos() const;
	virtual uint64_t get_len() const;
	virtual bool eof_reached() const;

	virtual uint8_t get_8();
	virtual int get_buffer(uint8_t *p_dst, int p_length);

	virtual Error get_error() const;

	virtual void store_8(uint8_t p_dest);

	virtual bool file_exists(const String &p_path);
	virtual uint64_t _get_modified_time(const String &p_file);

	FileAccessNetwork() {}
	~FileAccessNetwork();
};

// Little-endian helpers shared by the client and servers of this protocol.
void rfs_put_32(Vector<uint8_t> &r_buf, uint32_t p_v);
void rfs_put_64(Vector<uint8_t> &r_buf, uint64_t p_v);
void rfs_put_string(Vector<uint8_t> &r_buf, const String &p_s);
uint32_t rfs_get_32(const uint8_t *p_buf);
uint64_t rfs_get_64(const uint8_t *p_buf);
// The handshake MAC of one side.
Error rfs_mac(const String &p_password, const char *p_label, const uint8_t *p_nonce_a, const uint8_t *p_nonce_b, uint8_t r_mac[32]);

#endif
