/*
 * Reads files from a remote server over one connection shared through the client singleton.
 * connect authenticates both sides and then starts a receiver thread, which does all further
 * reading from the stream. send_request registers a request under a new id and sends it; the
 * receiver finds it by that id, fills it in and posts its semaphore. An open file turns reads into
 * requests for fixed-size pages, asks for following pages ahead of need and keeps a limited
 * number. mutex guards the request map and the connected flag, while send_mutex keeps outgoing
 * frames whole.
 */
#include "core/io/file_access_network.h"

#include <string.h>

#include "core/globals.h"
#include "core/io/crypto_core.h"
#include "core/os/mutex.h"
#include "core/os/os.h"
#include "core/os/semaphore.h"
#include "core/os/thread.h"

// The stream class is plugged in through this hook. While it is null, create returns null and
// connect fails with ERR_UNAVAILABLE.
RemoteFSStream::CreateFunc RemoteFSStream::create_func = nullptr;

RemoteFSStream *RemoteFSStream::create() {
	return create_func ? create_func() : nullptr;
}

FileAccessNetworkClient *FileAccessNetworkClient::singleton = nullptr;

// Wire helpers.

void rfs_put_32(Vector<uint8_t> &r_buf, uint32_t p_v) {
	// Lowest byte first, whatever the machine's own order: 0x01020304 goes out as 04 03 02 01.
	for (int i = 0; i < 4; i++)
		r_buf.push_back((uint8_t)(p_v >> (8 * i)));
}

void rfs_put_64(Vector<uint8_t> &r_buf, uint64_t p_v) {
	for (int i = 0; i < 8; i++)
		r_buf.push_back((uint8_t)(p_v >> (8 * i)));
}

void rfs_put_string(Vector<uint8_t> &r_buf, const String &p_s) {
	CharString cs = p_s.utf8();
	// The prefix counts UTF-8 bytes, not characters, and no terminator follows.
	rfs_put_32(r_buf, cs.length());
	for (int i = 0; i < cs.length(); i++)
		r_buf.push_back((uint8_t)cs[i]);
}

uint32_t rfs_get_32(const uint8_t *p_buf) {
	// Each byte is widened to unsigned before the shift; a plain int shifted by 24 could run into
	// the sign bit.
	return (uint32_t)p_buf[0] | ((uint32_t)p_buf[1] << 8) | ((uint32_t)p_buf[2] << 16) | ((uint32_t)p_buf[3] << 24);
}

uint64_t rfs_get_64(const uint8_t *p_buf) {
	return (uint64_t)rfs_get_32(p_buf) | ((uint64_t)rfs_get_32(p_buf + 4) << 32);
}

// HMAC-SHA256 keyed with the password over label, first nonce and second nonce. Both ends must
// agree on that order. The label may take 16 bytes, which is the room msg has beside the nonces.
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
	// The exchange is the server's hello with its nonce, the client's reply with its own nonce and
	// MAC, a 4-byte status, and the server's proof. It reads the stream directly, so it must
	// finish before the receiver thread starts.
	uint8_t hello[4 + 4 + RFS_NONCE_SIZE];
	Error err = stream->get_data(hello, sizeof(hello));
	if (err != OK)
		return ERR_CANT_CONNECT;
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
	// A fresh nonce ties the server's proof to this connection; a proof recorded from an earlier
	// one would not match.
	err = CryptoCore::random_bytes(client_nonce, RFS_NONCE_SIZE);
	ERR_FAIL_COND_V(err != OK, err);
	err = rfs_mac(p_password, "VXRF-client", server_nonce, client_nonce, reply + 8 + RFS_NONCE_SIZE);
	ERR_FAIL_COND_V(err != OK, err);
	err = stream->put_data(reply, sizeof(reply));
	if (err != OK)
		return ERR_CONNECTION_ERROR;

	uint8_t status[4];
	if (stream->get_data(status, 4) != OK)
		return ERR_UNAUTHORIZED; // refused: the server hung up
	if (rfs_get_32(status) != 0)
		return ERR_UNAUTHORIZED;
	uint8_t proof[RFS_MAC_SIZE], expected[RFS_MAC_SIZE];
	if (stream->get_data(proof, RFS_MAC_SIZE) != OK)
		return ERR_CONNECTION_ERROR;
	// The label and the nonce order differ from the client's MAC, so sending that MAC back does
	// not pass as a proof.
	err = rfs_mac(p_password, "VXRF-server", client_nonce, server_nonce, expected);
	ERR_FAIL_COND_V(err != OK, err);
	if (!CryptoCore::constant_time_equal(proof, expected, RFS_MAC_SIZE)) {
		ERR_PRINT("The remote file server could not prove it knows the password");
		return ERR_UNAUTHORIZED;
	}
	return OK;
}

Error FileAccessNetworkClient::connect(const String &p_host, int p_port, const String &p_password) {
	ERR_FAIL_COND_V(stream != nullptr, ERR_ALREADY_IN_USE);
	ERR_FAIL_COND_V(p_port <= 0 || p_port > 65535, ERR_INVALID_PARAMETER);

	String password = p_password;
	// A password passed by the caller wins over the environment variable.
	if (password.empty() && OS::get_singleton() && OS::get_singleton()->has_environment("VEXEL_RFS_PASSWORD"))
		password = OS::get_singleton()->get_environment("VEXEL_RFS_PASSWORD");

	if (Globals::get_singleton()) {
		set_page_settings(GLOBAL_DEF("remote_fs/page_size", 65536), GLOBAL_DEF("remote_fs/page_read_ahead", 4), GLOBAL_DEF("remote_fs/max_pages", 20));
	}

	stream = RemoteFSStream::create();
	if (!stream) {
		ERR_PRINT("No network stream implementation is installed for the remote file system");
		return ERR_UNAVAILABLE;
	}
	Error err = stream->connect_to_host(p_host, p_port);
	if (err == OK)
		err = _handshake(password);
	if (password.length())
		CryptoCore::secure_zero(password.ptrw(), password.length() * sizeof(CharType));
	// Resetting stream to null lets connect be tried again; the check at the top refuses while a
	// stream exists.
	if (err != OK) {
		stream->disconnect();
		memdelete(stream);
		stream = nullptr;
		return err;
	}

	// Both flags are set before the thread exists. If the connection drops at once, _fail_all
	// clears connected, and setting it after the start could turn it back on.
	connected = true;
	quit = false;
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

// Files compute page numbers from page_size, so it must not change while a file holds pages.
void FileAccessNetworkClient::set_page_settings(int p_page_size, int p_read_ahead, int p_max_pages) {
	page_size = CLAMP(p_page_size, 512, (int)RFS_MAX_DATA);
	read_ahead = CLAMP(p_read_ahead, 0, 64);
	max_pages = CLAMP(p_max_pages, 1, 4096);
	// A page and its read-ahead must fit together: a read-ahead of 64 with a limit of 20 raises
	// the limit to 65.
	if (max_pages < read_ahead + 1)
		max_pages = read_ahead + 1;
}

void FileAccessNetworkClient::_thread_func(void *s) {
	((FileAccessNetworkClient *)s)->_thread_loop();
}

void FileAccessNetworkClient::_fail_all(Error p_error) {
	MutexLock lock(mutex);
	// Cleared under the same lock as the walk below, so send_request cannot add a request
	// afterwards that nobody would answer.
	connected = false;
	for (Map<uint32_t, Request *>::Element *E = requests.front(); E; E = E->next()) {
		Request *r = E->get();
		r->status = p_error;
		r->data.clear();
		r->completed = true;
		// An abandoned request has no owner left, so it is deleted here. The others are woken and
		// freed by their owner's release.
		if (r->abandoned) {
			memdelete(r->done);
			memdelete(r);
		} else {
			r->done->post();
		}
	}
	requests.clear();
}

void FileAccessNetworkClient::_thread_loop() {
	Vector<uint8_t> frame;
	while (!quit) {
		uint8_t head[4];
		if (stream->get_data(head, 4) != OK)
			break;
		uint32_t len = rfs_get_32(head);
		// The length covers id, status and payload but not itself, so 8 is a reply without
		// payload. Checking the upper bound before the resize keeps a bad length from demanding a
		// huge buffer.
		if (len < 8 || len > (uint32_t)RFS_MAX_FRAME) {
			ERR_PRINT("Protocol error from the remote file server: bad frame length");
			break;
		}
		frame.resize(len);
		if (stream->get_data(frame.ptrw(), len) != OK)
			break;
		uint32_t id = rfs_get_32(frame.ptr());
		uint32_t status = rfs_get_32(frame.ptr() + 4);

		MutexLock lock(mutex);
		Map<uint32_t, Request *>::Element *E = requests.find(id);
		if (!E)
			continue; // a reply nobody waits for
		Request *r = E->get();
		requests.erase(E);
		// The status is a number from the other side; one beyond ERR_WTF has no matching Error and
		// becomes ERR_BUG.
		r->status = status <= (uint32_t)ERR_WTF ? (Error)status : ERR_BUG;
		r->data.resize(len - 8);
		if (len > 8)
			memcpy(r->data.ptrw(), frame.ptr() + 8, len - 8);
		r->completed = true;
		if (r->abandoned) {
			memdelete(r->done);
			memdelete(r);
		} else {
			// Posted with the mutex still held. The woken owner needs that mutex in release, so it
			// cannot delete the semaphore in the middle of the post.
			r->done->post();
		}
	}
	// Each way out of the loop leads here, so no waiter is left asleep when the receiver ends.
	_fail_all(ERR_CONNECTION_ERROR);
}

// Returns null when not connected. Otherwise the caller owns the request and must release it once,
// even if sending failed.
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
		r->id = ++last_id;
		// Registered before sending, because the reply may arrive before put_data returns.
		requests[r->id] = r;
	}

	Vector<uint8_t> frame;
	// The length counts command, id and arguments: 10 bytes of arguments give 18.
	rfs_put_32(frame, 8 + p_args.size());
	rfs_put_32(frame, p_command);
	rfs_put_32(frame, r->id);
	Error err;
	{
		// Head and arguments go out in two calls, and the lock keeps another thread's frame from
		// landing between them. Using a mutex of its own lets the receiver deliver replies while a
		// send blocks.
		MutexLock lock(send_mutex);
		err = stream->put_data(frame.ptr(), frame.size());
		if (err == OK && p_args.size())
			err = stream->put_data(p_args.ptr(), p_args.size());
	}
	if (err != OK)
		stream->disconnect(); // the receiver fails every pending request
	return r;
}

void FileAccessNetworkClient::wait(Request *p_request) {
	if (!p_request)
		return;
	p_request->done->wait();
	// Putting the count back matters for pages, where _get_page waits again on the same finished
	// request.
	p_request->done->post(); // later waits return at once
}

// The caller must not touch the request afterwards. If the reply is still due, the receiver or
// _fail_all deletes the request later.
void FileAccessNetworkClient::release(Request *p_request) {
	if (!p_request)
		return;
	MutexLock lock(mutex);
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
	wait(r);
	Error err = r->status;
	// The reply is copied out first, since release frees the request along with its data.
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
	// The order matters: disconnect makes the receiver's blocked read fail, the join waits for the
	// thread to end, and then the stream and mutexes it used can go. _fail_all has work left here
	// just when no receiver did it.
	quit = true;
	if (stream)
		stream->disconnect();
	if (thread) {
		Thread::wait_to_finish(thread);
		memdelete(thread);
		thread = nullptr;
	}
	_fail_all(ERR_CONNECTION_ERROR);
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
	close();

	FileAccessNetworkClient *nc = FileAccessNetworkClient::get_singleton();
	if (!nc || !nc->is_connected())
		return ERR_CANT_OPEN;

	String p = p_path.replace("\\", "/");
	if (!p.begins_with("res://"))
		p = "res://" + p;
	if (!simplify_rooted_path(p, &p))
		return ERR_FILE_BAD_PATH;

	Vector<uint8_t> res;
	Error err = nc->request(RFS_COMMAND_OPEN, _path_args(p), &res);
	// A lost connection is reported as ERR_CANT_OPEN; other errors from the server pass through
	// unchanged.
	if (err != OK)
		return err == ERR_CONNECTION_ERROR ? ERR_CANT_OPEN : err;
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
		// Pages still in flight are released too, without waiting for their replies.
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
	// Read-ahead may ask for pages past the end; they are skipped here.
	if (ofs >= total_size)
		return;
	Vector<uint8_t> a;
	rfs_put_string(a, path);
	rfs_put_64(a, ofs);
	// The last page is shorter: with 100000 bytes and pages of 65536, page 1 starts at 65536 and
	// asks for 34464.
	rfs_put_32(a, (uint32_t)MIN(ps, total_size - ofs));
	Page pg;
	pg.req = nc->send_request(RFS_COMMAND_READ, a);
	pg.last_used = ++use_counter;
	// An unsent request leaves no entry, which _get_page then reports as a connection error.
	if (pg.req)
		pages[p_page] = pg;
}

void FileAccessNetwork::_evict() {
	FileAccessNetworkClient *nc = FileAccessNetworkClient::get_singleton();
	// Drops the page with the lowest use counter until the limit holds. An evicted page is
	// requested again if it is needed later.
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

// The returned pointer leads into the page's reply and holds until that page is evicted or the
// file is closed, so the caller must copy before asking for another page.
const uint8_t *FileAccessNetwork::_get_page(int p_page, int *r_len) {
	FileAccessNetworkClient *nc = FileAccessNetworkClient::get_singleton();
	if (!nc) {
		error = ERR_CONNECTION_ERROR;
		return nullptr;
	}
	_request_page(p_page);
	// These requests do not wait, so the following pages travel while the wanted one is awaited.
	for (int i = 1; i <= nc->get_read_ahead(); i++)
		_request_page(p_page + i);
	Map<int, Page>::Element *E = pages.find(p_page);
	if (!E) {
		error = ERR_CONNECTION_ERROR;
		return nullptr;
	}
	// Stamped after the read-ahead requests, which gives this page the highest counter.
	E->get().last_used = ++use_counter;
	FileAccessNetworkClient::Request *r = E->get().req;
	nc->wait(r);
	uint64_t expected = MIN((uint64_t)nc->get_page_size(), total_size - (uint64_t)p_page * nc->get_page_size());
	// A reply is a 4-byte count followed by the data, and both must match the size computed here.
	// A bad page is dropped, so a later read asks for it again.
	if (r->status != OK || r->data.size() < 4 || rfs_get_32(r->data.ptr()) != expected || (uint64_t)r->data.size() != 4 + expected) {
		error = r->status != OK ? r->status : ERR_FILE_CORRUPT;
		nc->release(r);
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
	// Seeking exactly to the end keeps the flag clear; going beyond sets it and stops at the end.
	eof_flag = p_position > total_size;
	if (p_position > total_size)
		p_position = total_size;
	pos = p_position;
}

void FileAccessNetwork::seek_end(int64_t p_position) {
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
	// At the end or on failure b keeps its 0, so a real zero byte is told apart through
	// eof_reached or get_error.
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
		int page = (int)(pos / ps);
		int plen = 0;
		const uint8_t *data = _get_page(page, &plen);
		// pos has moved just past the bytes copied so far, and error holds the reason for the
		// stop.
		if (!data) {
			eof_flag = true;
			return done;
		}
		int in_page = (int)(pos % ps);
		// Copies up to the end of the page or of the request. With pages of 65536, reading 10
		// bytes at 65530 takes 6 from page 0 and 4 from page 1.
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
	// A failure takes precedence over a plain end of file. It survives seeks and is cleared by the
	// next successful _open.
	if (error != OK)
		return error;
	return eof_flag ? ERR_FILE_EOF : OK;
}

void FileAccessNetwork::store_8(uint8_t p_dest) {
	ERR_FAIL();
}

// Asks the server directly and needs no open file. A lost connection also gives false.
bool FileAccessNetwork::file_exists(const String &p_path) {
	FileAccessNetworkClient *nc = FileAccessNetworkClient::get_singleton();
	if (!nc)
		return false;
	String p = p_path;
	if (!p.begins_with("res://"))
		p = "res://" + p;
	if (!simplify_rooted_path(p, &p))
		return false;
	return nc->request(RFS_COMMAND_EXISTS, _path_args(p)) == OK;
}

uint64_t FileAccessNetwork::_get_modified_time(const String &p_file) {
	FileAccessNetworkClient *nc = FileAccessNetworkClient::get_singleton();
	if (!nc)
		return 0;
	String p = p_file;
	if (!p.begins_with("res://"))
		p = "res://" + p;
	if (!simplify_rooted_path(p, &p))
		return 0;
	Vector<uint8_t> res;
	// 0 stands for failure as well: a refused request, a lost connection or a reply too short to
	// hold the time.
	if (nc->request(RFS_COMMAND_MODTIME, _path_args(p), &res) != OK || res.size() < 8)
		return 0;
	return rfs_get_64(res.ptr());
}

FileAccessNetwork::~FileAccessNetwork() {
	close();
}
