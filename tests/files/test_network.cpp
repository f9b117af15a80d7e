/*
 * Runs the remote file and directory classes against a server on a loopback port, from connecting
 * and paging to dropped, malformed and silent replies. Files and directories are opened without
 * being handed a client, so a test first connects a FileAccessNetworkClient and keeps it alive
 * while it uses them. The server's faults are switched on through plain fields of RFSTestServer,
 * after connect where the handshake has to succeed first.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "core/io/file_access_network.h"
#include "tests/files/files_test_env.h"
#include "tests/harness/rfs_test_server.h"
#include "tests/harness/error_capture.h"

using namespace files_test;

namespace {

// The term i * 7 alone repeats every 256 bytes, which would make 1024-byte pages look alike; i >>
// 9 makes them differ. Byte 0 is 0 while byte 1024 is 0 ^ 2 = 2, so a page put in the wrong place
// shows up.
std::vector<uint8_t> pattern(size_t p_size) {
	std::vector<uint8_t> d(p_size);
	for (size_t i = 0; i < p_size; i++)
		d[i] = (uint8_t)((i * 7) ^ (i >> 9));
	return d;
}

// A served project directory with a server on a loopback port.
struct Served {
	std::string root;
	RFSTestServer server;
	Served(const std::string &p_password = "swordfish") {
		root = make_temp_dir();
		write_text(root + "/engine.cfg", "[application]\nname=\"remote\"\n");
		mkdir((root + "/data").c_str(), 0700);
		write_file(root + "/data/blob.bin", pattern(10000));
		EXPECT_TRUE(server.start(root, p_password));
	}
};

// The caller owns the returned file and must memdelete it. On failure the object is freed here,
// nullptr comes back and the reason goes to r_err when one is given.
FileAccess *open_remote(const char *p_path, Error *r_err = nullptr) {
	FileAccessNetwork *f = memnew(FileAccessNetwork);
	Error err = f->_open(p_path, FileAccess::READ);
	if (r_err)
		*r_err = err;
	if (err != OK) {
		memdelete(f);
		return nullptr;
	}
	return f;
}

} // namespace

TEST(RemoteFS, ReadsFilesPageByPage) {
	Served srv;
	FileAccessNetworkClient client;
	client.set_page_settings(1024, 2, 4); // small pages: the file spans ten
	ASSERT_EQ(client.connect("127.0.0.1", srv.server.port, "swordfish"), OK);
	ASSERT_TRUE(client.is_connected());

	Error err;
	FileAccess *f = open_remote("res://data/blob.bin", &err);
	ASSERT_NE(f, nullptr) << err;
	std::vector<uint8_t> expected = pattern(10000);
	EXPECT_EQ(f->get_len(), 10000u);
	std::vector<uint8_t> got(10010);
	// Asking for 10 bytes past the end gives the 10000 that exist and sets the end-of-file state,
	// which the seek below clears again.
	EXPECT_EQ(f->get_buffer(got.data(), 10010), 10000);
	EXPECT_TRUE(f->eof_reached());
	got.resize(10000);
	EXPECT_EQ(got, expected);

	// back to the start: the first pages were evicted (at most 4 kept)
	int before = srv.server.read_requests;
	f->seek(5);
	EXPECT_FALSE(f->eof_reached());
	EXPECT_EQ(f->get_8(), expected[5]);
	// A higher request count proves that the page was fetched again and not taken from the ones
	// still held.
	EXPECT_GT(srv.server.read_requests, before);
	f->seek(9999);
	EXPECT_EQ(f->get_8(), expected[9999]);
	// Reading the last byte succeeds; it is this read past it that returns 0 and reaches the end.
	EXPECT_EQ(f->get_8(), 0);
	EXPECT_TRUE(f->eof_reached());
	f->seek(1020);
	uint8_t across[10];
	// Bytes 1020 to 1023 end the first page and 1024 to 1029 begin the second.
	EXPECT_EQ(f->get_buffer(across, 10), 10);
	EXPECT_EQ(memcmp(across, &expected[1020], 10), 0) << "a read across a page border";
	memdelete(f);

	f = open_remote("res://engine.cfg");
	ASSERT_NE(f, nullptr);
	EXPECT_EQ(s(f->get_line()), "[application]");
	memdelete(f);
}

TEST(RemoteFS, OpenErrorsAndQueries) {
	Served srv;
	FileAccessNetworkClient client;
	ASSERT_EQ(client.connect("127.0.0.1", srv.server.port, "swordfish"), OK);
	Error err = OK;
	EXPECT_EQ(open_remote("res://missing.txt", &err), nullptr);
	EXPECT_EQ(err, ERR_FILE_NOT_FOUND);
	// This path climbs above the project root, so it must fail as a bad path, not as a file that
	// was looked up and not found.
	EXPECT_EQ(open_remote("res://../etc/passwd", &err), nullptr);
	EXPECT_EQ(err, ERR_FILE_BAD_PATH);

	FileAccessNetwork f;
	{
		ErrorCapture ec;
		EXPECT_EQ(f._open("res://engine.cfg", FileAccess::WRITE), ERR_UNAVAILABLE);
		EXPECT_EQ(ec.last(), "Condition ' p_mode_flags!=READ ' is true. returned: ERR_UNAVAILABLE");
	}
	EXPECT_TRUE(f.file_exists("res://data/blob.bin"));
	EXPECT_FALSE(f.file_exists("res://data"));
	EXPECT_FALSE(f.file_exists("res://nope"));
	EXPECT_GT(f._get_modified_time("res://engine.cfg"), 0u);
}

TEST(RemoteFS, PasswordsAreChecked) {
	Served srv("right");
	{
		FileAccessNetworkClient client;
		ErrorCapture ec;
		EXPECT_EQ(client.connect("127.0.0.1", srv.server.port, "wrong"), ERR_UNAUTHORIZED);
		EXPECT_FALSE(client.is_connected());
		for (const CapturedError &e : ec.errors)
			EXPECT_EQ(e.error.find("wrong"), std::string::npos) << "the password is never printed";
	}
	{
		FileAccessNetworkClient client;
		EXPECT_EQ(client.connect("127.0.0.1", srv.server.port, "right"), OK);
	}
	// nothing listens on the port any more once the server stops
	int port = srv.server.port;
	srv.server.shutdown();
	FileAccessNetworkClient client;
	EXPECT_EQ(client.connect("127.0.0.1", port, "right"), ERR_CANT_CONNECT);
}

TEST(RemoteFS, ADroppedConnectionFailsReadsInsteadOfHanging) {
	Served srv;
	FileAccessNetworkClient client;
	client.set_page_settings(1024, 1, 2);
	ASSERT_EQ(client.connect("127.0.0.1", srv.server.port, "swordfish"), OK);
	FileAccess *f = open_remote("res://data/blob.bin");
	ASSERT_NE(f, nullptr);
	srv.server.hang_up_after_replies = 2; // the open, and one page
	std::vector<uint8_t> got(10000);
	// The read needs ten pages and the server hangs up before they are all sent, so it comes back
	// short with an error set. The loss also marks the client as disconnected, which makes the
	// later open fail.
	int n = f->get_buffer(got.data(), 10000);
	EXPECT_LT(n, 10000);
	EXPECT_NE(f->get_error(), OK);
	memdelete(f);
	EXPECT_FALSE(client.is_connected());
	Error err = OK;
	EXPECT_EQ(open_remote("res://engine.cfg", &err), nullptr);
}

TEST(RemoteFS, OversizedFramesEndTheConnection) {
	Served srv;
	FileAccessNetworkClient client;
	ASSERT_EQ(client.connect("127.0.0.1", srv.server.port, "swordfish"), OK);
	// Set only after connect, since the handshake must pass for the bad frame to arrive as the
	// reply to the open.
	srv.server.send_oversized = true;
	ErrorCapture ec;
	Error err = OK;
	EXPECT_EQ(open_remote("res://engine.cfg", &err), nullptr);
	EXPECT_FALSE(client.is_connected());
	EXPECT_TRUE(ec.has("bad frame length"));
}

namespace {

// The remote directory access installed for "res://" while it lives, as
// start-up does for a remote project.
struct RemoteDirs {
	DirAccess::CreateFunc saved;
	RemoteDirs() {
		saved = DirAccess::get_create_func(DirAccess::ACCESS_RESOURCES);
		DirAccess::make_default<DirAccessNetwork>(DirAccess::ACCESS_RESOURCES);
	}
	~RemoteDirs() { DirAccess::set_create_func(DirAccess::ACCESS_RESOURCES, saved); }
};

struct Listed {
	std::string name;
	bool dir;
	bool hidden;
	bool operator==(const Listed &p_o) const { return name == p_o.name && dir == p_o.dir && hidden == p_o.hidden; }
};

std::ostream &operator<<(std::ostream &p_os, const Listed &p_l) {
	return p_os << p_l.name << (p_l.dir ? "/" : "") << (p_l.hidden ? " (hidden)" : "");
}

std::vector<Listed> list(DirAccess *p_da) {
	std::vector<Listed> out;
	EXPECT_EQ(p_da->list_dir_begin(), OK);
	// current_is_dir and current_is_hidden describe the entry get_next returned last, so they are
	// read before the next call. An empty name ends the listing.
	for (String n = p_da->get_next(); n != ""; n = p_da->get_next())
		out.push_back({ s(n), p_da->current_is_dir(), p_da->current_is_hidden() });
	p_da->list_dir_end();
	return out;
}

} // namespace

TEST(RemoteFS, DirectoriesAreListedThroughDirAccess) {
	Served srv;
	mkdir((srv.root + "/data/sub").c_str(), 0700);
	write_text(srv.root + "/data/zz.txt", "z");
	write_text(srv.root + "/data/a.txt", "a");
	write_text(srv.root + "/data/.hidden", "h");
	write_text(srv.root + "/data/sub/deep.txt", "d");
	FileAccessNetworkClient client;
	ASSERT_EQ(client.connect("127.0.0.1", srv.server.port, "swordfish"), OK);
	RemoteDirs dirs;

	Error err = OK;
	DirAccess *da = DirAccess::open("res://", &err);
	ASSERT_NE(da, nullptr) << err;
	EXPECT_EQ(s(da->get_current_dir()), "res://");
	EXPECT_EQ(list(da), (std::vector<Listed>{ { "data", true, false }, { "engine.cfg", false, false } }));

	ASSERT_EQ(da->change_dir("data"), OK);
	EXPECT_EQ(s(da->get_current_dir()), "res://data");
	// directories first, then files, each in order; dot names are hidden
	EXPECT_EQ(list(da), (std::vector<Listed>{ { "sub", true, false }, { ".hidden", false, true }, { "a.txt", false, false }, { "blob.bin", false, false }, { "zz.txt", false, false } }));
	EXPECT_TRUE(da->file_exists("a.txt"));
	EXPECT_FALSE(da->file_exists("sub"));
	EXPECT_TRUE(da->dir_exists("sub"));
	EXPECT_FALSE(da->dir_exists("a.txt"));
	EXPECT_TRUE(da->file_exists("res://engine.cfg"));
	EXPECT_TRUE(da->file_exists("/data/sub/deep.txt"));

	struct Change {
		const char *to;
		Error result;
		const char *then;
	};
	const Change changes[] = {
		{ "sub", OK, "res://data/sub" },
		{ "..", OK, "res://data" },
		{ "missing", ERR_INVALID_PARAMETER, "res://data" },
		{ "a.txt", ERR_INVALID_PARAMETER, "res://data" },
		{ "../..", ERR_FILE_BAD_PATH, "res://data" },
		{ "res://../etc", ERR_FILE_BAD_PATH, "res://data" },
		{ "\\data\\sub", OK, "res://data/sub" },
		{ "/", OK, "res://" },
	};
	for (const Change &c : changes) {
		SCOPED_TRACE(c.to);
		EXPECT_EQ(da->change_dir(c.to), c.result);
		EXPECT_EQ(s(da->get_current_dir()), c.then);
	}

	// read only
	EXPECT_EQ(da->make_dir("new"), ERR_UNAVAILABLE);
	EXPECT_EQ(da->remove("engine.cfg"), ERR_UNAVAILABLE);
	EXPECT_EQ(da->rename("engine.cfg", "x.cfg"), ERR_UNAVAILABLE);
	EXPECT_TRUE(path_exists(srv.root + "/engine.cfg"));
	memdelete(da);

	EXPECT_EQ(DirAccess::open("res://missing", &err), nullptr);
	EXPECT_TRUE(DirAccess::exists("res://data/sub"));
	EXPECT_FALSE(DirAccess::exists("res://data/a.txt"));
}

TEST(RemoteFS, BrokenListingsAreRefused) {
	Served srv;
	FileAccessNetworkClient client;
	ASSERT_EQ(client.connect("127.0.0.1", srv.server.port, "swordfish"), OK);
	RemoteDirs dirs;
	for (int bad : { 1, 2 }) {
		SCOPED_TRACE(bad);
		srv.server.bad_listing = bad;
		DirAccess *da = DirAccess::open("res://data");
		ASSERT_NE(da, nullptr);
		// The open still has to succeed; the corrupt reply shows up here, and get_next then gives
		// an empty name, so a loop over the entries would end at once.
		EXPECT_EQ(da->list_dir_begin(), ERR_FILE_CORRUPT);
		EXPECT_EQ(da->get_next(), "");
		memdelete(da);
	}
	EXPECT_TRUE(client.is_connected()) << "a bad reply is refused, the connection stays";
}

// A server that stops answering never hangs the game: whatever it leaves
// unanswered ends with ERR_TIMEOUT, and the connection is closed so that
// later requests fail at once.
TEST(RemoteFS, AServerThatStopsAnsweringTimesOut) {
	{
		SCOPED_TRACE("no greeting");
		Served srv;
		srv.server.mute_greeting = true;
		FileAccessNetworkClient client;
		// Set before connect because the wait for the greeting falls under this limit too.
		client.set_timeout(200);
		EXPECT_EQ(client.connect("127.0.0.1", srv.server.port, "swordfish"), ERR_TIMEOUT);
		EXPECT_FALSE(client.is_connected());
	}
	struct Case {
		const char *name;
		int mute_after; // replies before the server goes silent
		bool stall; // a reply stops half way
	};
	const Case cases[] = {
		{ "no reply to the open", 0, false },
		{ "no reply to a page", 1, false },
		{ "a page stops half way", -1, true },
	};
	for (const Case &k : cases) {
		SCOPED_TRACE(k.name);
		Served srv;
		FileAccessNetworkClient client;
		client.set_timeout(200);
		client.set_page_settings(1024, 0, 4);
		ASSERT_EQ(client.connect("127.0.0.1", srv.server.port, "swordfish"), OK);
		// Set after connect, so that 0 silences the reply to the open, while 1 lets that through
		// and silences the first page.
		srv.server.mute_after_replies = k.mute_after;
		ErrorCapture ec;
		Error err = OK;
		FileAccess *f = open_remote("res://data/blob.bin", &err);
		if (k.mute_after == 0) {
			EXPECT_EQ(f, nullptr);
			EXPECT_EQ(err, ERR_TIMEOUT);
		} else {
			ASSERT_NE(f, nullptr) << err;
			// Switched on only now, so the open is answered whole and the page is the reply that
			// breaks off.
			srv.server.stall_in_reply = k.stall;
			uint8_t buf[16];
			// Even when half a page has arrived, none of it is handed out: the count is 0 and the
			// file keeps the error.
			EXPECT_EQ(f->get_buffer(buf, sizeof(buf)), 0);
			EXPECT_EQ(f->get_error(), ERR_TIMEOUT);
			memdelete(f);
		}
		EXPECT_TRUE(ec.has("did not answer within 200 ms")) << "the closing is reported";
		EXPECT_FALSE(client.is_connected());
		// nothing waits again: the next request fails at once
		EXPECT_EQ(open_remote("res://engine.cfg", &err), nullptr);
		// ERR_CANT_OPEN in place of ERR_TIMEOUT shows that the closed connection was noticed
		// without another wait of 200 ms.
		EXPECT_EQ(err, ERR_CANT_OPEN);
	}
}
