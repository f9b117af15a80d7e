/*
 * Reads and writes files through stdio streams, and carries the remote file system's TCP stream
 * over POSIX sockets. A plain write with backup saving on goes to a temporary file, and close
 * renames it over the target only if no store, flush or close failed. Reads, stores and seeks
 * leave their outcome in last_error, while write_failed remembers a failed store until close. The
 * TCP stream has to be connected before timeouts or transfers have any effect, and its factory is
 * registered during static initialisation.
 */
#include "drivers/unix/file_access_unix.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <errno.h>
#include <string.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "core/io/file_access_network.h"

// Turns the stream's end-of-file flag into last_error. Const methods such as get_pos call it,
// which is why last_error is mutable.
void FileAccessUnix::check_errors() const {
	ERR_FAIL_COND(!f);
	if (feof(f))
		last_error = ERR_FILE_EOF;
}

Error FileAccessUnix::_open(const String &p_path, int p_mode_flags) {
	close(); // finishes a save-and-swap of the file open before
	save_path = "";
	write_failed = false;

	Error perr;
	String fixed = fix_path(p_path, &perr);
	if (perr != OK) {
		last_error = perr;
		return perr;
	}
	path_src = p_path;
	path = fixed;

	const char *mode_string;
	// "e": the descriptor is not inherited by child processes
	if (p_mode_flags == READ)
		mode_string = "rbe";
	else if (p_mode_flags == WRITE)
		mode_string = "wbe";
	else if (p_mode_flags == READ_WRITE)
		mode_string = "rb+e";
	else if (p_mode_flags == WRITE_READ)
		mode_string = "wb+e";
	else
		return ERR_INVALID_PARAMETER;

	// An existing path that is not a regular file cannot be opened.
	struct stat st;
	// A missing path fails stat and goes on to fopen, which creates it in the two "w" modes. stat
	// follows symbolic links, so a link to a regular file passes.
	if (stat(path.utf8().get_data(), &st) == 0 && !S_ISREG(st.st_mode))
		return ERR_FILE_CANT_OPEN;

	// Only plain WRITE is swapped; the other modes work on the target itself. "a.cfg" is written
	// as "a.cfg.tmp" in the same directory, so the later rename does not have to cross
	// directories.
	if (is_backup_save_enabled() && p_mode_flags == WRITE) {
		save_path = path;
		path = path + ".tmp";
	}

	f = fopen(path.utf8().get_data(), mode_string);
	if (f == nullptr) {
		last_error = ERR_FILE_CANT_OPEN;
		// The finer cause goes into last_error only; the caller gets ERR_FILE_CANT_OPEN for each
		// of them.
		switch (errno) {
			case ENOENT:
				last_error = ERR_FILE_NOT_FOUND;
				break;
			case EACCES:
				last_error = ERR_FILE_NO_PERMISSION;
				break;
			default:
				break;
		}
		save_path = "";
		return ERR_FILE_CANT_OPEN;
	}
	flags = p_mode_flags;
	last_error = OK;
	return OK;
}

void FileAccessUnix::close() {
	if (!f)
		return;
	// Stdio may hold stored bytes until now, so a full disk can show up here for the first time.
	// fclose runs even after a failed flush, because it also releases the stream.
	bool flush_failed = fflush(f) != 0;
	bool close_failed = fclose(f) != 0;
	f = nullptr;
	bool failed = write_failed || flush_failed || close_failed;
	if (failed && (flags & WRITE))
		last_error = ERR_FILE_CANT_WRITE; // still visible after close

	if (save_path != "") {
		// While writing, path names the temporary file. It is set back to the target first, so the
		// messages below name the file the caller asked for.
		String tmp = path;
		path = save_path;
		save_path = "";
		if (failed) {
			// Never replace a good file with a partly written one.
			::unlink(tmp.utf8().get_data());
			ERR_PRINTS("Could not write '" + path + "': the previous contents were kept");
			return;
		}
		// rename replaces the target in one step, so other programs see either the old contents or
		// the new ones, not a mixture.
		bool rename_error = ::rename(tmp.utf8().get_data(), path.utf8().get_data()) != 0;
		if (rename_error)
			::unlink(tmp.utf8().get_data());
		// Checked after the unlink because the macro returns from the method.
		ERR_FAIL_COND(rename_error);
	} else if (failed && (flags & WRITE)) {
		ERR_PRINTS("Could not write '" + path + "' completely");
	}
}

bool FileAccessUnix::is_open() const {
	return f != nullptr;
}

void FileAccessUnix::seek(uint64_t p_position) {
	ERR_FAIL_COND(!f);
	// Clears an earlier end of file, so eof_reached is false again after a successful seek.
	last_error = OK;
	if (fseeko(f, (off_t)p_position, SEEK_SET))
		check_errors();
}

// The offset is added to the end of the file: -4 in a 10-byte file gives position 6.
void FileAccessUnix::seek_end(int64_t p_position) {
	ERR_FAIL_COND(!f);
	last_error = OK;
	if (fseeko(f, (off_t)p_position, SEEK_END))
		check_errors();
}

uint64_t FileAccessUnix::get_pos() const {
	ERR_FAIL_COND_V(!f, 0);
	off_t pos = ftello(f);
	// Tested while still signed: the cast below would turn -1 into a huge position.
	if (pos < 0) {
		check_errors();
		ERR_FAIL_V(0);
	}
	return (uint64_t)pos;
}

uint64_t FileAccessUnix::get_len() const {
	ERR_FAIL_COND_V(!f, 0);
	// Buffered writes count: flush them before asking the system.
	if (flags & WRITE)
		fflush(f);
	struct stat st;
	if (fstat(fileno(f), &st) == 0)
		return (uint64_t)st.st_size;
	// Fallback for a failed fstat: measure by seeking to the end, then return to the saved
	// position so the caller's place is kept.
	off_t pos = ftello(f);
	ERR_FAIL_COND_V(pos < 0, 0);
	ERR_FAIL_COND_V(fseeko(f, 0, SEEK_END), 0);
	off_t size = ftello(f);
	ERR_FAIL_COND_V(size < 0, 0);
	ERR_FAIL_COND_V(fseeko(f, pos, SEEK_SET), 0);
	return (uint64_t)size;
}

// Becomes true only once a read has run past the end. In a one-byte file the first get_8 leaves it
// false and the second sets it.
bool FileAccessUnix::eof_reached() const {
	return last_error == ERR_FILE_EOF;
}

uint8_t FileAccessUnix::get_8() {
	ERR_FAIL_COND_V(!f, 0);
	// The unlocked call skips the stream's lock, so one object must not be used from several
	// threads at once. The int keeps EOF distinct from a 0xFF byte.
	int c = getc_unlocked(f);
	if (c == EOF) {
		check_errors();
		return 0;
	}
	return (uint8_t)c;
}

int FileAccessUnix::get_buffer(uint8_t *p_dst, int p_length) {
	ERR_FAIL_COND_V(!f, -1);
	if (p_length <= 0)
		return 0;
	int read = (int)fread(p_dst, 1, p_length, f);
	// Asking for 10 bytes with 4 left returns 4 and records the end of file.
	if (read < p_length)
		check_errors();
	return read;
}

Error FileAccessUnix::get_error() const {
	return last_error;
}

void FileAccessUnix::store_8(uint8_t p_dest) {
	ERR_FAIL_COND(!f);
	if (putc_unlocked(p_dest, f) == EOF) {
		// Kept apart from last_error, which a seek resets, so close still knows that the target
		// must not be replaced.
		write_failed = true;
		last_error = ERR_FILE_CANT_WRITE;
	}
}

void FileAccessUnix::store_buffer(const uint8_t *p_src, int p_length) {
	ERR_FAIL_COND(!f);
	if (p_length <= 0)
		return;
	if (fwrite(p_src, 1, p_length, f) != (size_t)p_length) {
		write_failed = true;
		last_error = ERR_FILE_CANT_WRITE;
	}
}

bool FileAccessUnix::file_exists(const String &p_path) {
	Error err;
	String filename = fix_path(p_path, &err);
	if (err != OK)
		return false;
	struct stat st;
	if (stat(filename.utf8().get_data(), &st) != 0)
		return false;
	return S_ISREG(st.st_mode) && access(filename.utf8().get_data(), R_OK) == 0;
}

uint64_t FileAccessUnix::_get_modified_time(const String &p_file) {
	Error err;
	String file = fix_path(p_file, &err);
	if (err != OK)
		return 0;
	struct stat flags;
	if (stat(file.utf8().get_data(), &flags) != 0)
		return 0;
	return (uint64_t)flags.st_mtime;
}

FileAccessUnix::~FileAccessUnix() {
	// A file left open is flushed here, and a pending save-and-swap is completed.
	close();
}

// Connects a blocking socket, giving up after p_msec milliseconds (0: the
// system's own limit).
static Error _connect_socket(int p_fd, const struct sockaddr *p_addr, socklen_t p_len, int p_msec) {
	if (p_msec <= 0)
		return ::connect(p_fd, p_addr, p_len) == 0 ? OK : ERR_CANT_CONNECT;
	int flags = fcntl(p_fd, F_GETFL, 0);
	// In non-blocking mode connect returns at once and poll can limit the wait. The old flags are
	// restored at the end, so later transfers block again and obey the socket timeouts.
	if (flags < 0 || fcntl(p_fd, F_SETFL, flags | O_NONBLOCK) != 0)
		return ERR_CANT_CONNECT;
	Error err = OK;
	if (::connect(p_fd, p_addr, p_len) != 0) {
		if (errno != EINPROGRESS) {
			err = ERR_CANT_CONNECT;
		} else {
			struct pollfd pfd;
			pfd.fd = p_fd;
			pfd.events = POLLOUT;
			pfd.revents = 0;
			int r;
			do {
				r = poll(&pfd, 1, p_msec);
			} while (r < 0 && errno == EINTR);
			// poll also returns when the attempt has failed; SO_ERROR tells the two outcomes
			// apart.
			int so_error = 0;
			socklen_t so_len = sizeof(so_error);
			if (r == 0)
				err = ERR_TIMEOUT;
			else if (r < 0 || getsockopt(p_fd, SOL_SOCKET, SO_ERROR, &so_error, &so_len) != 0 || so_error != 0)
				err = ERR_CANT_CONNECT;
		}
	}
	fcntl(p_fd, F_SETFL, flags);
	return err;
}

// 1500 ms becomes 1 s and 500000 us. Zero or less gives a zero timeval, which means no limit.
static void _set_socket_timeout(int p_fd, int p_option, int p_msec) {
	struct timeval tv;
	tv.tv_sec = p_msec > 0 ? p_msec / 1000 : 0;
	tv.tv_usec = p_msec > 0 ? (p_msec % 1000) * 1000 : 0;
	setsockopt(p_fd, SOL_SOCKET, p_option, &tv, sizeof(tv));
}

// The remote file system's TCP stream on POSIX sockets.
class RemoteFSStreamUnix : public RemoteFSStream {
	int fd = -1;

public:
	Error connect_to_host(const String &p_host, int p_port, int p_timeout_msec) override {
		ERR_FAIL_COND_V(fd >= 0, ERR_ALREADY_IN_USE);
		struct addrinfo hints;
		memset(&hints, 0, sizeof(hints));
		hints.ai_family = AF_UNSPEC;
		hints.ai_socktype = SOCK_STREAM;
		struct addrinfo *res = nullptr;
		CharString port = itos(p_port).utf8();
		if (getaddrinfo(p_host.utf8().get_data(), port.get_data(), &hints, &res) != 0 || !res)
			return ERR_CANT_RESOLVE;
		Error err = ERR_CANT_CONNECT;
		// Tries the addresses in the resolver's order until one connects. The timeout applies to
		// each attempt, so the whole call can take longer.
		for (struct addrinfo *ai = res; ai; ai = ai->ai_next) {
			int s = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
			if (s < 0)
				continue;
			err = _connect_socket(s, ai->ai_addr, ai->ai_addrlen, p_timeout_msec);
			if (err == OK) {
				int one = 1;
				setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
				fd = s;
				break;
			}
			::close(s);
		}
		freeaddrinfo(res);
		return err;
	}

	void set_timeouts(int p_read_msec, int p_write_msec) override {
		if (fd < 0)
			return;
		_set_socket_timeout(fd, SO_RCVTIMEO, p_read_msec);
		_set_socket_timeout(fd, SO_SNDTIMEO, p_write_msec);
	}

	Error put_data(const uint8_t *p_data, int p_len) override {
		if (fd < 0)
			return ERR_CONNECTION_ERROR;
		// send may take only part of the data: if 4 of 10 bytes go out, the next round sends the
		// other 6. After a timeout some bytes may already have been sent.
		while (p_len > 0) {
			ssize_t n = send(fd, p_data, p_len, MSG_NOSIGNAL);
			if (n < 0 && errno == EINTR)
				continue;
			if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
				return ERR_TIMEOUT;
			if (n <= 0)
				return ERR_CONNECTION_ERROR;
			p_data += n;
			p_len -= (int)n;
		}
		return OK;
	}

	Error get_data(uint8_t *p_data, int p_len) override {
		if (fd < 0)
			return ERR_CONNECTION_ERROR;
		while (p_len > 0) {
			ssize_t n = recv(fd, p_data, p_len, 0);
			if (n < 0 && errno == EINTR)
				continue;
			if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
				return ERR_TIMEOUT;
			// Zero means the other end closed before all the requested bytes had arrived.
			if (n <= 0)
				return ERR_CONNECTION_ERROR;
			p_data += n;
			p_len -= (int)n;
		}
		return OK;
	}

	// Shutting down ends a transfer blocked in another thread. The descriptor stays open until the
	// destructor, so its number cannot be reused in the meantime.
	void disconnect() override {
		if (fd >= 0)
			shutdown(fd, SHUT_RDWR);
	}

	~RemoteFSStreamUnix() override {
		if (fd >= 0)
			::close(fd);
	}
};

static RemoteFSStream *_create_remote_fs_stream() {
	return memnew(RemoteFSStreamUnix);
}

// Installed with the file driver, which every POSIX start-up links in.
static struct RemoteFSStreamInstaller {
	RemoteFSStreamInstaller() {
		if (!RemoteFSStream::create_func)
			RemoteFSStream::create_func = _create_remote_fs_stream;
	}
} _remote_fs_stream_installer;
