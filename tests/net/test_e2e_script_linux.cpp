#include <gtest/gtest.h>

#include "tests/harness/run_process.h"
#include "tests/net/net_servers.h"
#include "tests/net/net_test.h"

using namespace net_test;

// The real binary runs tests/fixtures/projects/http_script: its main
// scene's script asks a polling HTTPRequest of the scene for a file of
// nginx on the loopback, prints the body's size and checksum when
// "request_completed" comes, then makes a threaded HTTPRequest that saves
// the same file to disk and quits when that one completes.

namespace {

// The script's checksum of a body.
long checksum(const std::string &p_bytes) {
	long sum = 0;
	for (unsigned char b : p_bytes)
		sum = (sum * 31 + b) % 1000003;
	return sum;
}

} // namespace

TEST(HTTPRequestEndToEnd, AGameScriptDownloadsIntoMemoryAndIntoAFile) {
	if (!have_program("nginx"))
		GTEST_SKIP() << "nginx is not installed (scripts/setup-deps.sh installs it)";
	Nginx nginx;
	nginx.prepare();
	std::string content;
	for (int i = 0; i < 60000; i++)
		content.push_back((char)((i * 7 + i / 256) % 256));
	ASSERT_TRUE(write_text(nginx.www + "/asset.bin", content));
	ASSERT_TRUE(nginx.start());

	std::string project = temp_dir() + "/http_script";
	std::string target = temp_dir() + "/downloaded.bin";
	ASSERT_EQ(system(("cp -r '" + std::string(VEXEL_TEST_FIXTURES) + "/projects/http_script' '" + project + "'").c_str()), 0);
	ASSERT_TRUE(write_text(project + "/server.cfg", "[server]\n\nurl=\"http://127.0.0.1:" + std::to_string(nginx.port) +
					"/asset.bin\"\nfile=\"" + target + "\"\n"));

	ProcessOptions options;
	options.timeout_ms = 60000;
	options.env_set.push_back("XDG_DATA_HOME=" + temp_dir() + "/data");
	ProcessResult r = run_vexel({ "-nowindow", "-ad", "Dummy", "-path", project }, options);
	ASSERT_TRUE(r.started);
	EXPECT_FALSE(r.timed_out);
	EXPECT_EQ(r.exit_code, 0) << r.err;
	EXPECT_EQ(r.err.find("SCRIPT ERROR"), std::string::npos) << r.err;
	// With a download file the body goes to disk only: the signal's body is
	// empty.
	EXPECT_EQ(r.out, "polling: True\n"
					 "request: 0\n"
					 "memory: result 0 code 200 size 60000 checksum " +
							 std::to_string(checksum(content)) + "\n"
																 "threaded request: 0\n"
																 "file: result 0 code 200 body 0 downloaded 60000\n")
			<< r.err;
	EXPECT_EQ(checksum(content), 57017); // worked out apart from the engine
	EXPECT_TRUE(read_text(target) == content) << "downloaded " << read_text(target).size() << " bytes";
}
