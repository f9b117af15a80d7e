/*
 * Implements file access on the C runtime's wide-character stdio, together with the Winsock stream
 * for the remote file system. With backup saving on, a file opened for WRITE goes to a temporary
 * name, and close() swaps it into place only if no write, flush or close failed. The stream
 * resolves a host, connects with an optional time limit and then moves whole buffers over a
 * blocking socket. A static object at the end installs the stream's factory. The define must
 * precede stdlib.h, which declares rand_s only when it is set.
 */
#define _CRT_RAND_S // rand_s: the system's secure random source
#include <stdlib.h>

#include "drivers/windows/file_access_windows.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <wchar.h>

#include "core/io/crypto_core.h"
#include "core/io/file_access_network.h"

// Relies on String storing characters as wide as the 16-bit wchar_t of Windows.
static const wchar_t *_w(const String &p_s) {
	return (const wchar_t *)p_s.c_str();
}

void FileAccessWindows::check_errors() const {
	ERR_FAIL_COND(!f);
	if (feof(f))
		last_error = ERR_FILE_EOF;
}

Error FileAccessWindows::_open(const String &p_path, int p_mode_flags) {
	Error perr;
	String fixed = fix_path(p_path, &perr);
	// A bad path is turned down before close(), so a file already open stays open.
	if (perr != OK) {
		last_error = perr;
		return perr;
	}
	// Must run before path and save_path change, as close() uses both to move the previous file's
	// temporary into place.
	if (f)
		close();
	path = fixed;
	save_path = "";
	write_failed = false;

	const wchar_t *mode_string;
	if (p_mode_flags == READ)
		mode_string = L"rb";
	else if (p_mode_flags == WRITE)
		mode_string = L"wb";
	else if (p_mode_flags == READ_WRITE)
		mode_string = L"rb+";
	else if (p_mode_flags == WRITE_READ)
		mode_string = L"wb+";
	else
		return ERR_INVALID_PARAMETER;

	// An existing path that is not a regular file cannot be opened.
	struct _stat st;
	if (_wstat(_w(path), &st) == 0 && !(st.st_mode & _S_IFREG))
		return ERR_FILE_CANT_OPEN;

	// "save.dat" is written as "save.dat.tmp" while save_path keeps the real name; the other modes
	// work on the file itself.
	if (is_backup_save_enabled() && p_mode_flags == WRITE) {
		save_path = path;
		path = path + ".tmp";
	}

	f = _wfopen(_w(path), mode_string);
	if (f == nullptr) {
		last_error = ERR_FILE_CANT_OPEN;
		save_path = "";
		return ERR_FILE_CANT_OPEN;
	}
	flags = p_mode_flags;
	last_error = OK;
	return OK;
}

void FileAccessWindows::close() {
	if (!f)
		return;
	// Buffered data may be written only now, so a full disk can first show up in fflush or fclose.
	bool flush_failed = fflush(f) != 0;
	bool close_failed = fclose(f) != 0;
	f = nullptr;
	bool failed = write_failed || flush_failed || close_failed;
	if (failed && (flags & WRITE))
		last_error = ERR_FILE_CANT_WRITE;

	if (save_path != "") {
		String tmp = path;
		path = save_path;
		save_path = "";
		if (failed) {
			// Never replace a good file with a partly written one.
			_wremove(_w(tmp));
			ERR_PRINTS("Could not write '" + path + "': the previous contents were kept");
			return;
		}
		bool rename_error;
		// ReplaceFileW needs an existing target, while MoveFileW refuses one.
		if (GetFileAttributesW(_w(path)) != INVALID_FILE_ATTRIBUTES)
			rename_error = !ReplaceFileW(_w(path), _w(tmp), nullptr, 0, nullptr, nullptr);
		else
			rename_error = !MoveFileW(_w(tmp), _w(path));
		if (rename_error)
			_wremove(_w(tmp));
		ERR_FAIL_COND(rename_error);
	} else if (failed && (flags & WRITE)) {
		ERR_PRINTS("Could not write '" + path + "' completely");
	}
}

bool FileAccessWindows::is_open() const {
	return f != nullptr;
}

void FileAccessWindows::seek(uint64_t p_position) {
	ERR_FAIL_COND(!f);
	// Clears an earlier end of file, so eof_reached() can turn false again after moving back.
	last_error = OK;
	if (_fseeki64(f, (__int64)p_position, SEEK_SET))
		check_errors();
}

void FileAccessWindows::seek_end(int64_t p_position) {
	ERR_FAIL_COND(!f);
	last_error = OK;
	if (_fseeki64(f, p_position, SEEK_END))
		check_errors();
}

uint64_t FileAccessWindows::get_pos() const {
	ERR_FAIL_COND_V(!f, 0);
	__int64 aux_position = _ftelli64(f);
	if (aux_position < 0) {
		check_errors();
		ERR_FAIL_V(0);
	}
	return (uint64_t)aux_position;
}

// Measures by seeking to the end and back, so on success the position is unchanged.
uint64_t FileAccessWindows::get_len() const {
	ERR_FAIL_COND_V(!f, 0);
	__int64 pos = _ftelli64(f);
	ERR_FAIL_COND_V(pos < 0, 0);
	ERR_FAIL_COND_V(_fseeki64(f, 0, SEEK_END), 0);
	__int64 size = _ftelli64(f);
	ERR_FAIL_COND_V(_fseeki64(f, pos, SEEK_SET), 0);
	return size < 0 ? 0 : (uint64_t)size;
}

// Turns true only after a read runs into the end: in a 3-byte file, three get_8() calls leave it
// false and the fourth makes it true.
bool FileAccessWindows::eof_reached() const {
	check_errors();
	return last_error == ERR_FILE_EOF;
}

uint8_t FileAccessWindows::get_8() {
	ERR_FAIL_COND_V(!f, 0);
	int c = fgetc(f);
	if (c == EOF) {
		check_errors();
		return 0;
	}
	return (uint8_t)c;
}

int FileAccessWindows::get_buffer(uint8_t *p_dst, int p_length) {
	ERR_FAIL_COND_V(!f, -1);
	if (p_length <= 0)
		return 0;
	int read = (int)fread(p_dst, 1, p_length, f);
	if (read < p_length)
		check_errors();
	return read;
}

Error FileAccessWindows::get_error() const {
	return last_error;
}

void FileAccessWindows::store_8(uint8_t p_dest) {
	ERR_FAIL_COND(!f);
	// write_failed lasts until the next _open, so one lost byte makes close() keep the old file
	// even if a seek has reset last_error since.
	if (fputc(p_dest, f) == EOF) {
		write_failed = true;
		last_error = ERR_FILE_CANT_WRITE;
	}
}

void FileAccessWindows::store_buffer(const uint8_t *p_src, int p_length) {
	ERR_FAIL_COND(!f);
	if (p_length <= 0)
		return;
	if (fwrite(p_src, 1, p_length, f) != (size_t)p_length) {
		write_failed = true;
		last_error = ERR_FILE_CANT_WRITE;
	}
}

bool FileAccessWindows::file_exists(const String &p_name) {
	Error err;
	String filename = fix_path(p_name, &err);
	if (err != OK)
		return false;
	struct _stat st;
	return _wstat(_w(filename), &st) == 0 && (st.st_mode & _S_IFREG);
}

uint64_t FileAccessWindows::_get_modified_time(const String &p_file) {
	Error err;
	String file = fix_path(p_file, &err);
	if (err != OK)
		return 0;
	// _wstat64 does not find a folder whose name ends in a slash, so "data/" is looked up as
	// "data".
	if (file.ends_with("/") && file != "/")
		file = file.substr(0, file.length() - 1);
	struct _stat64 st;
	if (_wstat64(_w(file), &st) != 0)
		return 0;
	return (uint64_t)st.st_mtime;
}

FileAccessWindows::~FileAccessWindows() {
	close();
}

// Connects a blocking socket, giving up after p_msec milliseconds (0: the
// system's own limit).
static Error _connect_socket(SOCKET p_sock, const struct sockaddr *p_addr, int p_len, int p_msec) {
	if (p_msec <= 0)
		return ::connect(p_sock, p_addr, p_len) == 0 ? OK : ERR_CANT_CONNECT;
	// A blocking connect cannot be given a time limit; a non-blocking one returns at once and
	// select does the waiting.
	u_long nonblocking = 1;
	if (ioctlsocket(p_sock, FIONBIO, &nonblocking) != 0)
		return ERR_CANT_CONNECT;
	Error err = OK;
	if (::connect(p_sock, p_addr, p_len) != 0) {
		if (WSAGetLastError() != WSAEWOULDBLOCK) {
			err = ERR_CANT_CONNECT;
		} else {
			fd_set writable, failed;
			FD_ZERO(&writable);
			FD_ZERO(&failed);
			FD_SET(p_sock, &writable);
			FD_SET(p_sock, &failed);
			struct timeval tv;
			// 2500 ms becomes 2 seconds and 500000 microseconds.
			tv.tv_sec = p_msec / 1000;
			tv.tv_usec = (p_msec % 1000) * 1000;
			// Winsock ignores the first argument and reports a failed connect in the except set,
			// so both sets are watched.
			int r = select(0, nullptr, &writable, &failed, &tv);
			if (r == 0)
				err = ERR_TIMEOUT;
			else if (r < 0 || FD_ISSET(p_sock, &failed) || !FD_ISSET(p_sock, &writable))
				err = ERR_CANT_CONNECT;
		}
	}
	// put_data and get_data count on a blocking socket.
	nonblocking = 0;
	ioctlsocket(p_sock, FIONBIO, &nonblocking);
	return err;
}

// The remote file system's TCP stream on Winsock.
class RemoteFSStreamWindows : public RemoteFSStream {
	SOCKET sock = INVALID_SOCKET;
	bool wsa = false;

public:
	Error connect_to_host(const String &p_host, int p_port, int p_timeout_msec) override {
		ERR_FAIL_COND_V(sock != INVALID_SOCKET, ERR_ALREADY_IN_USE);
		WSADATA data;
		if (!wsa) {
			if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
				return ERR_CANT_CONNECT;
			wsa = true;
		}
		ADDRINFOW hints;
		memset(&hints, 0, sizeof(hints));
		hints.ai_family = AF_UNSPEC;
		hints.ai_socktype = SOCK_STREAM;
		ADDRINFOW *res = nullptr;
		String port = itos(p_port);
		if (GetAddrInfoW(_w(p_host), _w(port), &hints, &res) != 0 || !res)
			return ERR_CANT_RESOLVE;
		Error err = ERR_CANT_CONNECT;
		// Each address gets the full timeout, so two silent ones at 3000 ms can take about 6
		// seconds. The error returned is that of the last connect tried.
		for (ADDRINFOW *ai = res; ai; ai = ai->ai_next) {
			SOCKET s = socket(ai->ai_family, ai->ai_socktype, ai->ai_protocol);
			if (s == INVALID_SOCKET)
				continue;
			err = _connect_socket(s, ai->ai_addr, (int)ai->ai_addrlen, p_timeout_msec);
			if (err == OK) {
				BOOL one = TRUE;
				setsockopt(s, IPPROTO_TCP, TCP_NODELAY, (const char *)&one, sizeof(one));
				sock = s;
				break;
			}
			closesocket(s);
		}
		FreeAddrInfoW(res);
		return err;
	}

	// Winsock reads these options as a DWORD of milliseconds, 0 meaning no limit. Without a
	// connection the call does nothing, so it belongs after connect_to_host.
	void set_timeouts(int p_read_msec, int p_write_msec) override {
		if (sock == INVALID_SOCKET)
			return;
		DWORD r = p_read_msec > 0 ? (DWORD)p_read_msec : 0;
		DWORD w = p_write_msec > 0 ? (DWORD)p_write_msec : 0;
		setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, (const char *)&r, sizeof(r));
		setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, (const char *)&w, sizeof(w));
	}

	Error put_data(const uint8_t *p_data, int p_len) override {
		if (sock == INVALID_SOCKET)
			return ERR_CONNECTION_ERROR;
		while (p_len > 0) {
			int n = send(sock, (const char *)p_data, p_len, 0);
			if (n < 0 && WSAGetLastError() == WSAETIMEDOUT)
				return ERR_TIMEOUT;
			if (n <= 0)
				return ERR_CONNECTION_ERROR;
			p_data += n;
			p_len -= n;
		}
		return OK;
	}

	Error get_data(uint8_t *p_data, int p_len) override {
		if (sock == INVALID_SOCKET)
			return ERR_CONNECTION_ERROR;
		while (p_len > 0) {
			int n = recv(sock, (char *)p_data, p_len, 0);
			if (n < 0 && WSAGetLastError() == WSAETIMEDOUT)
				return ERR_TIMEOUT;
			// A result of 0 means the other end closed; bytes are still wanted here, so that is an
			// error too.
			if (n <= 0)
				return ERR_CONNECTION_ERROR;
			p_data += n;
			p_len -= n;
		}
		return OK;
	}

	// Ends the traffic, which also wakes a blocked send or recv, but leaves the handle for the
	// destructor to close. As sock stays set, connect_to_host refuses to run again on this object.
	void disconnect() override {
		if (sock != INVALID_SOCKET)
			shutdown(sock, SD_BOTH);
	}

	~RemoteFSStreamWindows() override {
		if (sock != INVALID_SOCKET)
			closesocket(sock);
		if (wsa)
			WSACleanup();
	}
};

static RemoteFSStream *_create_remote_fs_stream() {
	return memnew(RemoteFSStreamWindows);
}

#ifndef VEXEL_HAS_OPENSSL
// After FAILED the buffer may be only partly filled. Each rand_s call gives 4 bytes, so a request
// for 10 copies 4, 4 and 2.
static Error _secure_random(uint8_t *p_dst, size_t p_len) {
	while (p_len) {
		unsigned int r;
		if (rand_s(&r) != 0)
			return FAILED;
		size_t n = p_len < sizeof(r) ? p_len : sizeof(r);
		memcpy(p_dst, &r, n);
		p_dst += n;
		p_len -= n;
	}
	return OK;
}
#endif

// Installed with the file driver, which the Windows start-up links in.
static struct RemoteFSStreamInstaller {
	RemoteFSStreamInstaller() {
		// Runs during static initialisation and keeps a factory that is already set.
		if (!RemoteFSStream::create_func)
			RemoteFSStream::create_func = _create_remote_fs_stream;
#ifndef VEXEL_HAS_OPENSSL
		if (!CryptoCore::random_func)
			CryptoCore::random_func = _secure_random;
#endif
	}
} _remote_fs_stream_installer;
