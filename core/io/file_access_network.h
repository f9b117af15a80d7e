#ifndef VX_FILE_ACCESS_NETWORK_H
#define VX_FILE_ACCESS_NETWORK_H

#include "core/list.h"
#include "core/map.h"
#include "core/os/dir_access.h"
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
//     1 OPEN       path              -> length (64 bits), modified time (64)
//     2 READ       path, offset (64), size (32, at most 16 MiB)
//                                    -> byte count (32), bytes
//     3 EXISTS     path              -> nothing (OK for a regular file, else
//                                       ERR_FILE_NOT_FOUND)
//     4 MODTIME    path              -> modified time (64)
//     5 LIST       path              -> entry count (32), then per entry
//                                       flags (32: bit 0 a directory) and
//                                       name (a string); the directory's
//                                       regular files and directories, in
//                                       any order, without "." and ".."
//                                       (ERR_FILE_NOT_FOUND when the path is
//                                       not a directory)
//     6 DIR_EXISTS path              -> nothing (OK for a directory, else
//                                       ERR_FILE_NOT_FOUND)
//   Paths are "res://" paths; the server resolves them below its root and
//   refuses any that would leave it (ERR_FILE_BAD_PATH). A command the
//   server does not know is answered with an error status.
//
// The client runs one receiving thread; the callers' pending requests are
// guarded by a mutex and each is woken by its own semaphore. When the
// connection drops every pending request completes with ERR_CONNECTION_ERROR.
//
// A server that stops answering never hangs the game: connecting and the
// handshake give up after the timeout ("remote_fs/timeout_msec", default
// 10000), and so does a caller waiting for a reply. A request that times out
// ends with ERR_TIMEOUT and closes the connection (every other pending
// request ends with ERR_TIMEOUT too); later requests fail at once.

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
	RFS_COMMAND_LIST = 5,
	RFS_COMMAND_DIR_EXISTS = 6,
};

enum {
	RFS_ENTRY_DIRECTORY = 1, // LIST entry flag
	RFS_DEFAULT_TIMEOUT_MSEC = 10000,
};

// A connected byte stream. The platform's file driver installs the factory
// (TCP sockets); tests may install their own.
class RemoteFSStream {
public:
	// Gives up after p_timeout_msec milliseconds (ERR_TIMEOUT; 0: no limit
	// of its own).
	virtual Error connect_to_host(const String &p_host, int p_port, int p_timeout_msec) = 0;
	// Limits every later read and write: one that moves no byte for that
	// long fails with ERR_TIMEOUT (0: no limit). After a timeout the stream
	// is only good for disconnecting.
	virtual void set_timeouts(int p_read_msec, int p_write_msec) = 0;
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
	Error drop_error = ERR_CONNECTION_ERROR; // what the pending requests end with

	int page_size = 65536;
	int read_ahead = 4;
	int max_pages = 20;
	int timeout_msec = RFS_DEFAULT_TIMEOUT_MSEC;

	static FileAccessNetworkClient *singleton;

	static void _thread_func(void *s);
	void _thread_loop();
	void _fail_all();
	void _complete(Request *p_request);
	void _drop_after_timeout(Request *p_request);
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
	// Waits for the reply, at most the timeout (then the request ends with
	// ERR_TIMEOUT and the connection is closed); the request stays owned by
	// the caller.
	void wait(Request *p_request);
	// Frees a request (waiting is not needed: a request still in flight is
	// freed by the receiving thread when its reply comes).
	void release(Request *p_request);
	// Sends, waits and returns the status; r_data gets the results.
	Error request(RemoteFSCommand p_command, const Vector<uint8_t> &p_args, Vector<uint8_t> *r_data = nullptr);

	void set_page_settings(int p_page_size, int p_read_ahead, int p_max_pages);
	// Milliseconds that connecting, the handshake and each reply may take
	// (at least 1). Set before connecting.
	void set_timeout(int p_msec);
	int get_timeout() const { return timeout_msec; }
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

// The remote project's directories ("res://" paths), listed by the server.
// Read only: making, renaming and removing give ERR_UNAVAILABLE. A listing
// gives the directories first, then the files, each in ascending order;
// names beginning with "." are hidden.
class DirAccessNetwork : public DirAccess {
	String current = "res://";
	List<String> list_dirs;
	List<String> list_files;
	bool cdir = false;
	bool chidden = false;

	Error _resolve(const String &p_path, String *r_path) const;
	Error _ask(RemoteFSCommand p_command, const String &p_path, Vector<uint8_t> *r_data = nullptr) const;

public:
	using DirAccess::get_next;
	virtual Error list_dir_begin();
	virtual String get_next();
	virtual bool current_is_dir() const;
	virtual bool current_is_hidden() const;
	virtual void list_dir_end();

	virtual int get_drive_count();
	virtual String get_drive(int p_drive);

	virtual Error change_dir(String p_dir);
	virtual String get_current_dir();
	virtual Error make_dir(String p_dir);

	virtual bool file_exists(String p_file);
	virtual bool dir_exists(String p_dir);
	virtual uint64_t get_space_left();

	virtual Error rename(String p_from, String p_to);
	virtual Error remove(String p_name);
};

// Little-endian helpers shared by the client and servers of this protocol.
void rfs_put_32(Vector<uint8_t> &r_buf, uint32_t p_v);
void rfs_put_64(Vector<uint8_t> &r_buf, uint64_t p_v);
void rfs_put_string(Vector<uint8_t> &r_buf, const String &p_s);
uint32_t rfs_get_32(const uint8_t *p_buf);
uint64_t rfs_get_64(const uint8_t *p_buf);
// A path as sent to the server: "res://" first, "\\" as "/", simplified;
// false for one that would leave the project.
bool rfs_resource_path(const String &p_path, String *r_path);
// The handshake MAC of one side.
Error rfs_mac(const String &p_password, const char *p_label, const uint8_t *p_nonce_a, const uint8_t *p_nonce_b, uint8_t r_mac[32]);

#endif
