#include <gtest/gtest.h>

#include <sys/stat.h>

#include "core/io/pck_packer.h"
#include "tests/files/files_test_env.h"
#include "tests/files/pack_builder.h"
#include "tests/harness/rfs_test_server.h"
#include "tests/harness/run_process.h"

namespace ft = files_test;
using files_test::S;

// End-to-end runs of the vexel binary with the project in a pack, a ZIP
// archive, a pack appended to the executable and on a remote file server.
// Each project names a main loop type that does not exist, so the run ends
// with a message that shows its settings were read from that source.

namespace {

// p_base is the number of bytes that will precede the pack in its final file, and shifts the
// stored offsets by that much. It stays 0 for a pack in a file of its own.
std::vector<uint8_t> pack_with_settings(const std::string &p_loop_type, uint64_t p_base = 0) {
	PackBuilder pb;
	pb.add("res://engine.cfg", "[application]\n\nname=\"Packed\"\nmain_loop_type=\"" + p_loop_type + "\"\n");
	return pb.build(p_base);
}

std::string missing_loop(const std::string &p_type) {
	return "MainLoop type doesn't exist: " + p_type;
}

class PackRunTest : public ::testing::Test {
protected:
	std::string dir;
	ProcessOptions options;
	void SetUp() override {
		dir = ft::make_temp_dir();
		// Pointing user data into the temporary directory keeps the run away from the real user's
		// files, and TearDown() removes whatever it leaves.
		options.env_set.push_back("XDG_DATA_HOME=" + dir);
		options.cwd = dir; // no engine.cfg here or above
		options.timeout_ms = 20000;
	}
	void TearDown() override {
		remove_tree(dir);
	}
};

} // namespace

TEST_F(PackRunTest, MainPackGivenOnTheCommandLine) {
	ft::write_file(dir + "/game.pck", pack_with_settings("FromPackLoop"));
	ProcessResult r = run_vexel({ "-main_pack", dir + "/game.pck" }, options);
	EXPECT_FALSE(r.timed_out);
	// Failure is the wanted outcome: exit code 1 together with the message shows that the engine
	// got as far as looking up the loop type.
	EXPECT_EQ(r.exit_code, 1);
	EXPECT_NE(r.out.find(missing_loop("FromPackLoop")), std::string::npos) << r.out << r.err;
}

TEST_F(PackRunTest, PackWrittenByThePackerNextToTheExecutableName) {
	// "<executable name>.pck" in the working directory is mounted first
	ft::write_text(dir + "/engine_src.cfg", "[application]\nmain_loop_type=\"FromPackerLoop\"\n");
	PCKPacker *pk = memnew(PCKPacker);
	ASSERT_EQ(pk->pck_start(S(dir + "/vexel.pck"), 16), OK);
	ASSERT_EQ(pk->add_file("res://engine.cfg", S(dir + "/engine_src.cfg")), OK);
	ASSERT_EQ(pk->flush(false), OK);
	memdelete(pk);
	// Removing the source file leaves the pack as the only place the settings can come from.
	remove((dir + "/engine_src.cfg").c_str());
	// No arguments are passed, so the pack has to be found by its name alone.
	ProcessResult r = run_vexel({}, options);
	EXPECT_EQ(r.exit_code, 1);
	EXPECT_NE(r.out.find(missing_loop("FromPackerLoop")), std::string::npos) << r.out << r.err;
}

TEST_F(PackRunTest, ZipArchiveAsMainPack) {
	ProcessResult r = run_vexel({ "-main_pack", ft::fixture("project.zip") }, options);
	EXPECT_EQ(r.exit_code, 1);
	EXPECT_NE(r.out.find(missing_loop("FromZipLoop")), std::string::npos) << r.out << r.err;
}

TEST_F(PackRunTest, PackAppendedToTheExecutable) {
	std::vector<uint8_t> exe = ft::read_file(VEXEL_BINARY);
	ASSERT_FALSE(exe.empty());
	// Stored offsets count from the start of the whole file. Behind an executable of 1000 bytes,
	// each one is 1000 larger than in a separate pack.
	std::vector<uint8_t> pack = pack_with_settings("FromAppendedLoop", exe.size());
	exe.insert(exe.end(), pack.begin(), pack.end());
	// The trailer is the 8-byte pack size followed by the 4-byte magic. A reader can start from
	// the end of the file and find the pack at file size - 12 - pack size.
	PackBuilder::put64(exe, pack.size());
	exe.insert(exe.end(), { 'V', 'X', 'P', 'C' });
	std::string game = dir + "/mygame";
	ft::write_file(game, exe);
	ASSERT_EQ(chmod(game.c_str(), 0755), 0);
	ProcessResult r = run_process(game, {}, options);
	EXPECT_FALSE(r.timed_out);
	EXPECT_EQ(r.exit_code, 1);
	EXPECT_NE(r.out.find(missing_loop("FromAppendedLoop")), std::string::npos) << r.out << r.err;
}

TEST_F(PackRunTest, HostilePackIsRefused) {
	PackBuilder pb;
	pb.add("res://engine.cfg", "[application]\nmain_loop_type=\"Evil\"\n");
	// The bad path comes second on purpose: a loader that mounted entries as it met them would
	// already have taken the settings. The run must show no trace of them.
	pb.add("res://../escape.cfg", "x");
	ft::write_file(dir + "/evil.pck", pb.build());
	ProcessResult r = run_vexel({ "-main_pack", dir + "/evil.pck" }, options);
	EXPECT_NE(r.exit_code, 0);
	EXPECT_EQ(r.out.find(missing_loop("Evil")), std::string::npos) << "nothing of the pack was mounted";
}

TEST_F(PackRunTest, ProjectOnARemoteFileServer) {
	std::string root = dir + "/served";
	mkdir(root.c_str(), 0700);
	ft::write_text(root + "/engine.cfg", "[application]\nmain_loop_type=\"FromRemoteLoop\"\n");
	RFSTestServer server;
	ASSERT_TRUE(server.start(root, "open sesame"));
	// start() fills in the port, so the address can be formed only after it has succeeded.
	std::string addr = "127.0.0.1:" + std::to_string(server.port);

	ProcessResult r = run_vexel({ "-rfs", addr, "-rfs_pass", "open sesame" }, options);
	EXPECT_EQ(r.exit_code, 1);
	EXPECT_NE(r.out.find(missing_loop("FromRemoteLoop")), std::string::npos) << r.out << r.err;
	// The password given on the command line must not be repeated in either output stream.
	EXPECT_EQ(r.out.find("open sesame"), std::string::npos);
	EXPECT_EQ(r.err.find("open sesame"), std::string::npos);

	// the password can come from the environment instead
	ProcessOptions env = options;
	// The variable goes into a copy, so the last run below still has only the wrong password from
	// its command line.
	env.env_set.push_back("VEXEL_RFS_PASSWORD=open sesame");
	r = run_vexel({ "-rfs", addr }, env);
	EXPECT_NE(r.out.find(missing_loop("FromRemoteLoop")), std::string::npos) << r.out << r.err;

	// The same server accepts this third connection, but the MAC made from the wrong password
	// doesn't match and the client is refused.
	r = run_vexel({ "-rfs", addr, "-rfs_pass", "wrong" }, options);
	EXPECT_NE(r.exit_code, 0);
	EXPECT_NE(r.err.find("Could not connect to remotefs: 127.0.0.1:" + std::to_string(server.port)), std::string::npos) << r.err;
}

// A file server that accepts the connection and then says nothing does not
// hang start-up: after the remote file system's timeout the engine reports
// that it could not connect and ends through the error path.
TEST_F(PackRunTest, ASilentRemoteFileServerEndsStartUp) {
	RFSTestServer server;
	ASSERT_TRUE(server.start(dir, "pw"));
	server.mute_greeting = true;
	std::string addr = "127.0.0.1:" + std::to_string(server.port);
	options.timeout_ms = 90000; // far above the engine's own limit
	ProcessResult r = run_vexel({ "-rfs", addr, "-rfs_pass", "pw" }, options);
	EXPECT_FALSE(r.timed_out);
	EXPECT_EQ(r.exit_code, 255);
	EXPECT_NE(r.err.find("Could not connect to remotefs: " + addr), std::string::npos) << r.err;
}
