#include "core/io/file_access_network.h"

#include <string.h>

#include "core/globals.h"
#include "core/io/crypto_core.h"
#include "core/os/mutex.h"
#include "core/os/os.h"
#include "core/os/semaphore.h"
#include "core/os/thread.h"

RemoteFSStream::CreateFunc RemoteFSStream::create_func = nullptr;

// Gives null until an implementation has set create_func; connect() turns that into
// ERR_UNAVAILABLE.
RemoteFSStream *RemoteFSStream::create() {
	return create_func ? create_func() : nullptr;
}

FileAccessNetworkClient *FileAccessNetworkClient::singleton = nullptr;

// Wire helpers.

void rfs_put_32(Vector<uint8_t> &r_buf, uint32_t p_v) {
	// Low byte first whatever the host's byte order: 0x01020304 goes out as 04 03 02 01.
	for (int i = 0; i < 4; i++)
		r_buf.push_back((uint8_t)(p_v >> (8 * i)));
}

void rfs_put_64(Vector<uint8_t> &r_buf, uint64_t p_v) {
	for (int i = 0; i < 8; i++)
		r_buf.push_back((uint8_t)(p_v >> (8 * i)));
}

// The length prefix counts UTF-8 bytes, not characters, and no terminator is sent: a single "é" is
// written as length 2 and two bytes.
void rfs_put_string(Vector<uint8_t> &r_buf, const String &p_s) {
	CharString cs = p_s.utf8();
	rfs_put_32(r_buf, cs.length());
	for (int i = 0; i < cs.length(); i++)
		r_buf.push_back((uint8_t)cs[i]);
}

uint32_t rfs_get_32(const uint8_t *p_buf) {
	return (uint32_t)p_buf[0] | ((uint32_t)p_buf[1] << 8) | ((uint32_t)p_buf[2] << 16) | ((uint32_t)p_buf[3] << 24);
}

uint64_t rfs_get_64(const uint8_t *p_buf) {
	return (uint64_t)rfs_get_32(p_buf) | ((uint64_t)rfs_get_32(p_buf + 4) << 32);
}

bool rfs_resource_path(const String &p_path, String *r_path) {
	String p = p_path.replace("\\", "/");
	if (!p.begins_with("res://"))
		p = "res://" + p;
	return FileAccess::simplify_rooted_path(p, r_path);
}

// Authenticates label, first nonce and second nonce under the password. The label differs by
// direction, so one side's proof cannot be returned as the other's. The message buffer leaves 16
// bytes for the label; the two used here take 11.
Error rfs_mac(const String &p_password, const char *p_label, const uint8_t *p_nonce_a, const uint8_t *p_nonce_b, uint8_t r_mac[32]) {
	CharString key = p_password.utf8();
	uint8_t msg[16 + 2 * RFS_NONCE_SIZE];
	size_t ll = strlen(p_label);
	ERR_FAIL_COND_V(ll > 16, ERR_INVALID_PARAMETER);
	memcpy(msg, p_label, ll);
	memcpy(msg + ll, p_nonce_a, RFS_NONCE_SIZE);
	memcpy(msg + ll + RFS_NONCE_SIZE, p_nonce_b, RFS_NONCE_SIZE);
	Error err = CryptoCore::hmac_sha256((const uint8_t *)key.get_data(), key.length(), msg, ll + 2 * RFS_NONCE_SIZE, r_mac);
	if (key.length())
		CryptoCore::secure_zero(key.ptrw(), key.length());
	return err;
}

// Client.

Error FileAccessNetworkClient::_handshake(const String &p_password) {
	// The greeting is 4 bytes of magic, 4 of version, then the server's nonce, which is why the
	// nonce starts at offset 8.
	uint8_t hello[4 + 4 + RFS_NONCE_SIZE];
	Error err = stream->get_data(hello, sizeof(hello));
	if (err != OK)
		return err == ERR_TIMEOUT ? ERR_TIMEOUT : ERR_CANT_CONNECT;
	if (memcmp(hello, "VXRF", 4) != 0 || rfs_get_32(hello + 4) != RFS_PROTOCOL_VERSION) {
		ERR_PRINT("The remote file server speaks another protocol or version");
		return ERR_FILE_UNRECOGNIZED;
	}
	const uint8_t *server_nonce = hello + 8;

	uint8_t reply[4 + 4 + RFS_NONCE_SIZE + RFS_MAC_SIZE];
	memcpy(reply, "VXRF", 4);
	for (int i = 0; i < 4; i++)
		reply[4 + i] = (uint8_t)(RFS_PROTOCOL_VERSION >> (8 * i));
	uint8_t *client_nonce = reply + 8;
	// A fresh nonce for each connection means a server proof recorded earlier will not match this
	// one.
	err = CryptoCore::random_bytes(client_nonce, RFS_NONCE_SIZE);
	ERR_FAIL_COND_V(err != OK, err);
	err = rfs_mac(p_password, "VXRF-client", server_nonce, client_nonce, reply + 8 + RFS_NONCE_SIZE);
	ERR_FAIL_COND_V(err != OK, err);
	err = stream->put_data(reply, sizeof(reply));
	if (err != OK)
		return err == ERR_TIMEOUT ? ERR_TIMEOUT : ERR_CONNECTION_ERROR;

	uint8_t status[4];
	err = stream->get_data(status, 4);
	if (err != OK)
		return err == ERR_TIMEOUT ? ERR_TIMEOUT : ERR_UNAUTHORIZED; // refused: the server hung up
	if (rfs_get_32(status) != 0)
		return ERR_UNAUTHORIZED;
	uint8_t proof[RFS_MAC_SIZE], expected[RFS_MAC_SIZE];
	err = stream->get_data(proof, RFS_MAC_SIZE);
	if (err != OK)
		return err == ERR_TIMEOUT ? ERR_TIMEOUT : ERR_CONNECTION_ERROR;
	// The server proves itself with its own label and the nonces in the opposite order from the
	// client's proof. Without this check, a server that accepts any password would be taken for
	// the right one.
	err = rfs_mac(p_password, "VXRF-server", client_nonce, server_nonce, expected);
	ERR_FAIL_COND_V(err != OK, err);
	if (!CryptoCore::constant_time_equal(proof, expected, RFS_MAC_SIZE)) {
		ERR_PRINT("The remote file server could not prove it knows the password");
		return ERR_UNAUTHORIZED;
	}
	return OK;
}

Error FileAccessNetworkClient::connect(const String &p_host, int p_port, const String &p_password) {
	// After a successful connect the stream stays set until destruction, even when the connection
	// drops, so reconnecting takes a new client object.
	ERR_FAIL_COND_V(stream != nullptr, ERR_ALREADY_IN_USE);
	ERR_FAIL_COND_V(p_port <= 0 || p_port > 65535, ERR_INVALID_PARAMETER);

	String password = p_password;
	if (password.empty() && OS::get_singleton() && OS::get_singleton()->has_environment("VEXEL_RFS_PASSWORD"))
		password = OS::get_singleton()->get_environment("VEXEL_RFS_PASSWORD");

	// Read before the stream is made, since connecting and the handshake already use the timeout.
	// With Globals present, these settings replace values set by hand earlier.
	if (Globals::get_singleton()) {
		set_page_settings(GLOBAL_DEF("remote_fs/page_size", 65536), GLOBAL_DEF("remote_fs/page_read_ahead", 4), GLOBAL_DEF("remote_fs/max_pages", 20));
		set_timeout(GLOBAL_DEF("remote_fs/timeout_msec", RFS_DEFAULT_TIMEOUT_MSEC));
	}

	stream = RemoteFSStream::create();
	if (!stream) {
		ERR_PRINT("No network stream implementation is installed for the remote file system");
		return ERR_UNAVAILABLE;
	}
	Error err = stream->connect_to_host(p_host, p_port, timeout_msec);
	if (err == OK) {
		stream->set_timeouts(timeout_msec, timeout_msec);
		// Runs before the receiver thread exists, so it can read the stream directly without
		// competing for bytes.
		err = _handshake(password);
		// Between replies the connection may rest as long as it likes: the
		// callers waiting for replies keep their own time.
		stream->set_timeouts(0, timeout_msec);
	}
	if (password.length())
		CryptoCore::secure_zero(password.ptrw(), password.length() * sizeof(CharType));
	if (err != OK) {
		stream->disconnect();
		memdelete(stream);
		stream = nullptr;
		return err;
	}

	// Set before the thread starts, because its loop tests quit at once and may reach _fail_all()
	// right away.
	connected = true;
	quit = false;
	drop_error = ERR_CONNECTION_ERROR;
	thread = Thread::create(_thread_func, this);
	if (!thread) {
		connected = false;
		stream->disconnect();
		memdelete(stream);
		stream = nullptr;
		ERR_FAIL_V(ERR_CANT_CREATE);
	}
	return OK;
}

bool FileAccessNetworkClient::is_connected() const {
	MutexLock lock(mutex);
	return connected;
}

void FileAccessNetworkClient::set_page_settings(int p_page_size, int p_read_ahead, int p_max_pages) {
	// Open files number their cached pages in units of page_size, so it must not change while they
	// hold pages: the lengths expected of those pages would no longer match.
	page_size = CLAMP(p_page_size, 512, (int)RFS_MAX_DATA);
	read_ahead = CLAMP(p_read_ahead, 0, 64);
	max_pages = CLAMP(p_max_pages, 1, 4096);
	// The cache must have room for the page being read plus its read-ahead. With read_ahead 64 and
	// max_pages 20, the limit becomes 65.
	if (max_pages < read_ahead + 1)
		max_pages = read_ahead + 1;
}

void FileAccessNetworkClient::set_timeout(int p_msec) {
	// Kept at 1 or more, as 0 is the value connect() passes to the stream for no time limit.
	timeout_msec = MAX(p_msec, 1);
}

void FileAccessNetworkClient::_thread_func(void *s) {
	((FileAccessNetworkClient *)s)->_thread_loop();
}

// Hands a finished request to its caller, or frees it when the caller left.
// Called with the mutex held.
void FileAccessNetworkClient::_complete(Request *p_request) {
	// Set under the mutex, this flag decides who frees the request: a release() that comes earlier
	// leaves it to this method, a later one frees it itself.
	p_request->completed = true;
	if (p_request->abandoned) {
		memdelete(p_request->done);
		memdelete(p_request);
	} else {
		// Once the mutex is let go the woken caller may free the request, so it must not be
		// touched after this call.
		p_request->done->post();
	}
}

void FileAccessNetworkClient::_fail_all() {
	MutexLock lock(mutex);
	// Cleared under the same lock that covers the walk, so send_request() cannot add a request
	// that nobody would ever complete.
	connected = false;
	for (Map<uint32_t, Request *>::Element *E = requests.front(); E; E = E->next()) {
		Request *r = E->get();
		r->status = drop_error;
		r->data.clear();
		_complete(r);
	}
	requests.clear();
}

void FileAccessNetworkClient::_thread_loop() {
	Vector<uint8_t> frame;
	while (!quit) {
		uint8_t head[4];
		if (stream->get_data(head, 4) != OK)
			break;
		// The length counts what follows it: a 4-byte id, a 4-byte status and the data. A frame of
		// length 8 is a reply without data, one of 12 carries 4 bytes. The upper bound is tested
		// before the buffer is resized to a size the server chose.
		uint32_t len = rfs_get_32(head);
		if (len < 8 || len > (uint32_t)RFS_MAX_FRAME) {
			ERR_PRINT("Protocol error from the remote file server: bad frame length");
			break;
		}
		frame.resize(len);
		if (stream->get_data(frame.ptrw(), len) != OK)
			break;
		uint32_t id = rfs_get_32(frame.ptr());
		uint32_t status = rfs_get_32(frame.ptr() + 4);

		// Taken after the blocking reads, so callers can send and release requests while the
		// thread waits for data.
		MutexLock lock(mutex);
		Map<uint32_t, Request *>::Element *E = requests.find(id);
		if (!E)
			continue; // a reply nobody waits for
		Request *r = E->get();
		requests.erase(E);
		// Statuses are error codes sent as numbers; one above the last accepted code becomes
		// ERR_BUG instead of an invalid enum value.
		r->status = status <= (uint32_t)ERR_WTF ? (Error)status : ERR_BUG;
		r->data.resize(len - 8);
		if (len > 8)
			memcpy(r->data.ptrw(), frame.ptr() + 8, len - 8);
		_complete(r);
	}
	_fail_all();
}

// Returns null when there is no connection; otherwise the caller owns the result and must pass it
// to release(), whatever its status.
FileAccessNetworkClient::Request *FileAccessNetworkClient::send_request(RemoteFSCommand p_command, const Vector<uint8_t> &p_args) {
	Request *r = memnew(Request);
	r->done = Semaphore::create();
	{
		MutexLock lock(mutex);
		if (!connected) {
			memdelete(r->done);
			memdelete(r);
			return nullptr;
		}
		// Registered before anything is sent, since the reply can arrive before put_data() returns
		// and would otherwise find no entry for its id.
		r->id = ++last_id;
		requests[r->id] = r;
	}

	Vector<uint8_t> frame;
	rfs_put_32(frame, 8 + p_args.size());
	rfs_put_32(frame, p_command);
	rfs_put_32(frame, r->id);
	Error err;
	{
		// Header and arguments go out in two writes under one lock; another thread's frame between
		// them would break the framing for the server.
		MutexLock lock(send_mutex);
		err = stream->put_data(frame.ptr(), frame.size());
		if (err == OK && p_args.size())
			err = stream->put_data(p_args.ptr(), p_args.size());
	}
	if (err != OK)
		stream->disconnect(); // the receiver fails every pending request
	return r;
}

// The server let a whole timeout pass without answering this request: it is
// taken for gone. The request ends with ERR_TIMEOUT, and so does every other
// one still pending once the receiver sees the connection close.
void FileAccessNetworkClient::_drop_after_timeout(Request *p_request) {
	{
		MutexLock lock(mutex);
		// The reply may have arrived between the timed wait giving up and this lock, in which case
		// the request is left as completed.
		if (p_request->completed)
			return; // the reply came just in time (and posted the semaphore)
		requests.erase(p_request->id);
		p_request->status = ERR_TIMEOUT;
		p_request->data.clear();
		_complete(p_request);
		if (!connected)
			return;
		// New requests are refused from here on, and drop_error is set before the disconnect so
		// that _fail_all() reports the timeout to the others. A second waiter timing out finds
		// connected false and returns above.
		connected = false;
		drop_error = ERR_TIMEOUT;
	}
	ERR_PRINTS("The remote file server did not answer within " + itos(timeout_msec) + " ms: the connection is closed");
	stream->disconnect();
}

void FileAccessNetworkClient::wait(Request *p_request) {
	if (!p_request)
		return;
	if (p_request->done->wait_msec(timeout_msec) != OK) {
		_drop_after_timeout(p_request);
		p_request->done->wait(); // posted by now, by the reply or by the drop
	}
	// Completion posts the semaphore once and the wait took that post; giving it back keeps the
	// count at 1. A page can thus be waited on at each read.
	p_request->done->post(); // later waits return at once
}

void FileAccessNetworkClient::release(Request *p_request) {
	if (!p_request)
		return;
	MutexLock lock(mutex);
	// The receiver still refers to a pending request, so it is only marked here and _complete()
	// frees it when the reply comes or the connection ends.
	if (!p_request->completed) {
		p_request->abandoned = true;
		return;
	}
	memdelete(p_request->done);
	memdelete(p_request);
}

Error FileAccessNetworkClient::request(RemoteFSCommand p_command, const Vector<uint8_t> &p_args, Vector<uint8_t> *r_data) {
	Request *r = send_request(p_command, p_args);
	if (!r)
		return ERR_CONNECTION_ERROR;
	// After the wait, status and data are final and can be read without the mutex. The data is
	// copied out before release() frees it, also when the status is an error.
	wait(r);
	Error err = r->status;
	if (r_data)
		*r_data = r->data;
	release(r);
	return err;
}

FileAccessNetworkClient::FileAccessNetworkClient() {
	mutex = Mutex::create();
	send_mutex = Mutex::create();
	singleton = this;
}

FileAccessNetworkClient::~FileAccessNetworkClient() {
	// The order matters: disconnecting ends a read the thread may be blocked in, joining it
	// ensures nothing else uses the stream, and only then are the leftover requests failed and the
	// stream and mutexes freed.
	quit = true;
	if (stream)
		stream->disconnect();
	if (thread) {
		Thread::wait_to_finish(thread);
		memdelete(thread);
		thread = nullptr;
	}
	_fail_all();
	if (stream)
		memdelete(stream);
	stream = nullptr;
	memdelete(mutex);
	memdelete(send_mutex);
	if (singleton == this)
		singleton = nullptr;
}

// FileAccessNetwork

static Vector<uint8_t> _path_args(const String &p_path) {
	Vector<uint8_t> a;
	rfs_put_string(a, p_path);
	return a;
}

Error FileAccessNetwork::_open(const String &p_path, int p_mode_flags) {
	ERR_FAIL_COND_V(p_mode_flags!=READ, ERR_UNAVAILABLE);
	// Pages of the previous file are let go first, so a failed open leaves this object closed.
	close();

	FileAccessNetworkClient *nc = FileAccessNetworkClient::get_singleton();
	if (!nc || !nc->is_connected())
		return ERR_CANT_OPEN;

	String p;
	if (!rfs_resource_path(p_path, &p))
		return ERR_FILE_BAD_PATH;

	Vector<uint8_t> res;
	Error err = nc->request(RFS_COMMAND_OPEN, _path_args(p), &res);
	if (err != OK)
		return err == ERR_CONNECTION_ERROR ? ERR_CANT_OPEN : err;
	// At least 16 bytes are required, of which the first 8 give the file's length. No handle is
	// kept: each later read names the path again, so closing sends nothing to the server.
	if (res.size() < 16)
		return ERR_FILE_CORRUPT;
	total_size = rfs_get_64(res.ptr());
	path = p;
	pos = 0;
	eof_flag = false;
	error = OK;
	opened = true;
	return OK;
}

void FileAccessNetwork::_clear_pages() {
	FileAccessNetworkClient *nc = FileAccessNetworkClient::get_singleton();
	for (Map<int, Page>::Element *E = pages.front(); E; E = E->next()) {
		// Pages still in flight can be released too; their replies are discarded on arrival.
		if (nc)
			nc->release(E->get().req);
	}
	pages.clear();
}

void FileAccessNetwork::close() {
	_clear_pages();
	opened = false;
}

bool FileAccessNetwork::is_open() const {
	return opened;
}

void FileAccessNetwork::_request_page(int p_page) {
	if (pages.has(p_page))
		return;
	FileAccessNetworkClient *nc = FileAccessNetworkClient::get_singleton();
	uint64_t ps = nc->get_page_size();
	uint64_t ofs = (uint64_t)p_page * ps;
	// Read-ahead may ask for pages past the end, which are skipped. For a file of 150000 bytes and
	// pages of 65536, page 2 starts at 131072 and asks for the remaining 18928 bytes, while page 3
	// requests nothing.
	if (ofs >= total_size)
		return;
	Vector<uint8_t> a;
	rfs_put_string(a, path);
	rfs_put_64(a, ofs);
	rfs_put_32(a, (uint32_t)MIN(ps, total_size - ofs));
	Page pg;
	pg.req = nc->send_request(RFS_COMMAND_READ, a);
	pg.last_used = ++use_counter;
	// A request that could not be sent leaves no entry, which _get_page() reports as a connection
	// error.
	if (pg.req)
		pages[p_page] = pg;
}

void FileAccessNetwork::_evict() {
	FileAccessNetworkClient *nc = FileAccessNetworkClient::get_singleton();
	// Drops the page with the lowest use stamp until the limit holds. The scan is linear in the
	// number of cached pages.
	while (pages.size() > nc->get_max_pages()) {
		Map<int, Page>::Element *oldest = nullptr;
		for (Map<int, Page>::Element *E = pages.front(); E; E = E->next()) {
			if (!oldest || E->get().last_used < oldest->get().last_used)
				oldest = E;
		}
		nc->release(oldest->get().req);
		pages.erase(oldest);
	}
}

// The returned pointer refers to the request's own buffer, so it is good until a later call evicts
// the page or the file is closed.
const uint8_t *FileAccessNetwork::_get_page(int p_page, int *r_len) {
	FileAccessNetworkClient *nc = FileAccessNetworkClient::get_singleton();
	if (!nc) {
		error = ERR_CONNECTION_ERROR;
		return nullptr;
	}
	// The wanted page and the ones after it are all requested before waiting, so a sequential read
	// finds the next pages already on their way.
	_request_page(p_page);
	for (int i = 1; i <= nc->get_read_ahead(); i++)
		_request_page(p_page + i);
	Map<int, Page>::Element *E = pages.find(p_page);
	if (!E) {
		error = ERR_CONNECTION_ERROR;
		return nullptr;
	}
	E->get().last_used = ++use_counter;
	FileAccessNetworkClient::Request *r = E->get().req;
	nc->wait(r);
	// A page reply is a 4-byte count and then the bytes. Both must match the length worked out
	// from the file size, so a file that shrank on the server shows up as ERR_FILE_CORRUPT.
	uint64_t expected = MIN((uint64_t)nc->get_page_size(), total_size - (uint64_t)p_page * nc->get_page_size());
	if (r->status != OK || r->data.size() < 4 || rfs_get_32(r->data.ptr()) != expected || (uint64_t)r->data.size() != 4 + expected) {
		error = r->status != OK ? r->status : ERR_FILE_CORRUPT;
		nc->release(r);
		// The failed page is forgotten, so another read of it sends a new request instead of
		// meeting the same failure.
		pages.erase(E);
		return nullptr;
	}
	const uint8_t *data = r->data.ptr() + 4;
	*r_len = (int)expected;
	_evict(); // never evicts the page just used: it is the newest
	return data;
}

void FileAccessNetwork::seek(uint64_t p_position) {
	ERR_FAIL_COND(!opened);
	// Seeking exactly to the end is not end-of-file. With a length of 100, seek(100) leaves the
	// flag clear, while seek(101) sets it and stops at 100.
	eof_flag = p_position > total_size;
	if (p_position > total_size)
		p_position = total_size;
	pos = p_position;
}

void FileAccessNetwork::seek_end(int64_t p_position) {
	// Computed as signed, so an offset reaching before the start ends at 0 rather than wrapping to
	// a huge position.
	int64_t p = (int64_t)total_size + p_position;
	seek(p < 0 ? 0 : (uint64_t)p);
}

uint64_t FileAccessNetwork::get_pos() const {
	ERR_FAIL_COND_V(!opened, 0);
	return pos;
}

uint64_t FileAccessNetwork::get_len() const {
	ERR_FAIL_COND_V(!opened, 0);
	return total_size;
}

bool FileAccessNetwork::eof_reached() const {
	return eof_flag;
}

uint8_t FileAccessNetwork::get_8() {
	uint8_t b = 0;
	get_buffer(&b, 1);
	return b;
}

int FileAccessNetwork::get_buffer(uint8_t *p_dst, int p_length) {
	ERR_FAIL_COND_V(!opened, 0);
	if (p_length <= 0)
		return 0;
	if (pos >= total_size) {
		eof_flag = true;
		return 0;
	}
	FileAccessNetworkClient *nc = FileAccessNetworkClient::get_singleton();
	ERR_FAIL_COND_V(!nc, 0);
	const uint64_t ps = nc->get_page_size();
	int done = 0;
	while (done < p_length && pos < total_size) {
		// Each round copies up to the end of one page. With pages of 65536, a 10-byte read at
		// 65530 takes 6 bytes from page 0 and 4 from page 1, if the file is that long.
		int page = (int)(pos / ps);
		int plen = 0;
		const uint8_t *data = _get_page(page, &plen);
		if (!data) {
			// A failed page also ends the read early, with the bytes copied so far; get_error()
			// tells this from a true end of file.
			eof_flag = true;
			return done;
		}
		int in_page = (int)(pos % ps);
		int n = MIN(p_length - done, plen - in_page);
		memcpy(p_dst + done, data + in_page, n);
		done += n;
		pos += n;
	}
	if (done < p_length)
		eof_flag = true;
	return done;
}

Error FileAccessNetwork::get_error() const {
	// A read error comes before end-of-file and stays until the next _open(), so a broken transfer
	// is not mistaken for a complete one.
	if (error != OK)
		return error;
	return eof_flag ? ERR_FILE_EOF : OK;
}

void FileAccessNetwork::store_8(uint8_t p_dest) {
	ERR_FAIL();
}

bool FileAccessNetwork::file_exists(const String &p_path) {
	FileAccessNetworkClient *nc = FileAccessNetworkClient::get_singleton();
	if (!nc)
		return false;
	String p;
	if (!rfs_resource_path(p_path, &p))
		return false;
	// Asks the server each time, with no open file needed. A lost connection or a timeout gives
	// false as well, so false does not prove the file is absent.
	return nc->request(RFS_COMMAND_EXISTS, _path_args(p)) == OK;
}

uint64_t FileAccessNetwork::_get_modified_time(const String &p_file) {
	FileAccessNetworkClient *nc = FileAccessNetworkClient::get_singleton();
	if (!nc)
		return 0;
	String p;
	if (!rfs_resource_path(p_file, &p))
		return 0;
	Vector<uint8_t> res;
	if (nc->request(RFS_COMMAND_MODTIME, _path_args(p), &res) != OK || res.size() < 8)
		return 0;
	return rfs_get_64(res.ptr());
}

FileAccessNetwork::~FileAccessNetwork() {
	close();
}

// DirAccessNetwork

Error DirAccessNetwork::_resolve(const String &p_path, String *r_path) const {
	String p = p_path.replace("\\", "/");
	if (p.begins_with("res://")) {
		// already rooted
	} else if (p.begins_with("/")) {
		p = "res://" + p.substr(1, p.length() - 1);
	} else {
		p = current.ends_with("/") ? current + p : current + "/" + p;
	}
	if (!rfs_resource_path(p, r_path))
		return ERR_FILE_BAD_PATH;
	return OK;
}

Error DirAccessNetwork::_ask(RemoteFSCommand p_command, const String &p_path, Vector<uint8_t> *r_data) const {
	FileAccessNetworkClient *nc = FileAccessNetworkClient::get_singleton();
	if (!nc || !nc->is_connected())
		return ERR_CANT_OPEN;
	return nc->request(p_command, _path_args(p_path), r_data);
}

// A LIST reply, checked entry by entry before anything is used: a count the
// reply cannot hold, a name that is empty or holds a separator make the
// whole listing corrupt.
static Error _parse_listing(const Vector<uint8_t> &p_data, List<String> *r_dirs, List<String> *r_files) {
	const int size = p_data.size();
	if (size < 4)
		return ERR_FILE_CORRUPT;
	const uint8_t *d = p_data.ptr();
	uint32_t count = rfs_get_32(d);
	// Dividing the space left avoids the overflow that multiplying a server-supplied count could
	// cause. A 20-byte reply can hold at most 2 entries.
	if (count > (uint32_t)(size - 4) / 8)
		return ERR_FILE_CORRUPT; // each entry takes at least 8 bytes
	int at = 4;
	for (uint32_t i = 0; i < count; i++) {
		if (size - at < 8)
			return ERR_FILE_CORRUPT;
		uint32_t flags = rfs_get_32(d + at);
		uint32_t len = rfs_get_32(d + at + 4);
		at += 8;
		if (len == 0 || len > (uint32_t)(size - at))
			return ERR_FILE_CORRUPT;
		String name;
		// An embedded zero byte is refused explicitly, since text code that stops at a zero would
		// see a shorter name than the one sent.
		if (memchr(d + at, 0, len) || name.parse_utf8((const char *)d + at, (int)len))
			return ERR_FILE_CORRUPT;
		at += (int)len;
		if (name == "." || name == "..")
			continue;
		if (name.find("/") != -1 || name.find("\\") != -1)
			return ERR_FILE_CORRUPT;
		if (flags & RFS_ENTRY_DIRECTORY)
			r_dirs->push_back(name);
		else
			r_files->push_back(name);
	}
	return OK;
}

Error DirAccessNetwork::list_dir_begin() {
	list_dir_end();
	Vector<uint8_t> res;
	Error err = _ask(RFS_COMMAND_LIST, current, &res);
	if (err == OK)
		err = _parse_listing(res, &list_dirs, &list_files);
	if (err != OK) {
		// Parsing may have filled part of the lists before it found the fault, so they are emptied
		// and no partial listing is seen.
		list_dir_end();
		return err == ERR_CONNECTION_ERROR ? ERR_CANT_OPEN : err;
	}
	list_dirs.sort();
	list_files.sort();
	return OK;
}

String DirAccessNetwork::get_next() {
	// Directories are handed out before files, and each name is removed as it is returned. An
	// empty string marks the end, and parsing refuses empty names, so no entry can be confused
	// with it.
	List<String> *from = list_dirs.size() ? &list_dirs : &list_files;
	if (!from->size()) {
		cdir = false;
		chidden = false;
		return String();
	}
	cdir = from == &list_dirs;
	String name = from->front()->get();
	from->pop_front();
	chidden = name.begins_with(".");
	return name;
}

bool DirAccessNetwork::current_is_dir() const {
	return cdir;
}

bool DirAccessNetwork::current_is_hidden() const {
	return chidden;
}

void DirAccessNetwork::list_dir_end() {
	list_dirs.clear();
	list_files.clear();
	cdir = false;
	chidden = false;
}

int DirAccessNetwork::get_drive_count() {
	return 0;
}

String DirAccessNetwork::get_drive(int p_drive) {
	return String();
}

Error DirAccessNetwork::change_dir(String p_dir) {
	String p;
	Error err = _resolve(p_dir, &p);
	if (err != OK)
		return err;
	// The server must confirm the directory before current changes, so a failed call leaves
	// relative paths resolving as before.
	if (_ask(RFS_COMMAND_DIR_EXISTS, p) != OK)
		return ERR_INVALID_PARAMETER;
	current = p;
	return OK;
}

String DirAccessNetwork::get_current_dir() {
	return current;
}

Error DirAccessNetwork::make_dir(String p_dir) {
	// The remote tree cannot be changed through this class; rename() and remove() give the same
	// answer without contacting the server.
	return ERR_UNAVAILABLE;
}

bool DirAccessNetwork::file_exists(String p_file) {
	String p;
	return _resolve(p_file, &p) == OK && _ask(RFS_COMMAND_EXISTS, p) == OK;
}

bool DirAccessNetwork::dir_exists(String p_dir) {
	String p;
	return _resolve(p_dir, &p) == OK && _ask(RFS_COMMAND_DIR_EXISTS, p) == OK;
}

uint64_t DirAccessNetwork::get_space_left() {
	return 0;
}

Error DirAccessNetwork::rename(String p_from, String p_to) {
	return ERR_UNAVAILABLE;
}

Error DirAccessNetwork::remove(String p_name) {
	return ERR_UNAVAILABLE;
}
