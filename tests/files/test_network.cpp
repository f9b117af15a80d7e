/*
 * Runs the remote file system client against a server on the loopback port, all inside the test
 * process. Served builds a small project directory and starts the server, a
 * FileAccessNetworkClient connects with the password, and FileAccessNetwork objects then open
 * files without being handed the client. The client therefore has to be connected before a file is
 * opened and stay alive while it is used. Failure tests switch the server's behaviour through its
 * public fields after connecting.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "core/io/file_access_network.h"
#include "tests/files/files_test_env.h"
#include "tests/files/rfs_test_server.h"
#include "tests/harness/error_capture.h"

using namespace files_test;

namespace {

// i * 7 repeats every 256 bytes; the second term changes every 512, so the same offset in two
// pages of the blob holds different bytes and a mixed-up page is noticed.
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
	// Files are written before the server starts, so a client can ask for them at once. A
	// constructor cannot use ASSERT macros, hence EXPECT_TRUE.
	Served(const std::string &p_password = "swordfish") {
		root = make_temp_dir();
		write_text(root + "/engine.cfg", "[application]\nname=\"remote\"\n");
		mkdir((root + "/data").c_str(), 0700);
		write_file(root + "/data/blob.bin", pattern(10000));
		EXPECT_TRUE(server.start(root, p_password));
	}
};

// Calls _open directly, so the result does not depend on which class FileAccess::open would
// create. On failure the object is deleted and the error goes to r_err; on success the caller owns
// it.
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
	// Asks for 10 bytes more than the file has, so the read must stop at 10000 and set the end
	// flag. The tenth page is short: 10000 - 9 * 1024 = 784 bytes.
	std::vector<uint8_t> got(10010);
	EXPECT_EQ(f->get_buffer(got.data(), 10010), 10000);
	EXPECT_TRUE(f->eof_reached());
	got.resize(10000);
	EXPECT_EQ(got, expected);

	// back to the start: the first pages were evicted (at most 4 kept)
	int before = srv.server.read_requests;
	// Seeking has to clear the end flag, and the higher request count proves that page 0 was
	// fetched again.
	f->seek(5);
	EXPECT_FALSE(f->eof_reached());
	EXPECT_EQ(f->get_8(), expected[5]);
	EXPECT_GT(srv.server.read_requests, before);
	f->seek(9999);
	EXPECT_EQ(f->get_8(), expected[9999]);
	EXPECT_EQ(f->get_8(), 0);
	EXPECT_TRUE(f->eof_reached());
	// Bytes 1020 to 1023 come from page 0 and the other six from page 1.
	f->seek(1020);
	uint8_t across[10];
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
	EXPECT_EQ(open_remote("res://../etc/passwd", &err), nullptr);
	EXPECT_EQ(err, ERR_FILE_BAD_PATH);

	FileAccessNetwork f;
	{
		ErrorCapture ec;
		EXPECT_EQ(f._open("res://engine.cfg", FileAccess::WRITE), ERR_UNAVAILABLE);
		EXPECT_EQ(ec.last(), "Condition ' p_mode_flags!=READ ' is true. returned: ERR_UNAVAILABLE");
	}
	EXPECT_TRUE(f.file_exists("res://data/blob.bin"));
	// A directory on the server does not count as a file.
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
	// The whole read needs ten pages, so it must end short with an error set.
	srv.server.hang_up_after_replies = 2; // the open, and one page
	std::vector<uint8_t> got(10000);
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
	// Set after connecting, so the login itself gets normal frames.
	srv.server.send_oversized = true;
	ErrorCapture ec;
	Error err = OK;
	EXPECT_EQ(open_remote("res://engine.cfg", &err), nullptr);
	EXPECT_FALSE(client.is_connected());
	EXPECT_TRUE(ec.has("bad frame length"));
}
