#include <gtest/gtest.h>

#include "core/io/resource_saver.h"
#include "scene/resources/packed_scene.h"
#include "tests/harness/run_process.h"
#include "tests/net/net_servers.h"
#include "tests/net/net_test.h"

using namespace net_test;

// The real binary runs a scene (no script in it) whose HTTPRequest node
// starts a download into a file when it enters the tree: a persistent,
// deferred connection of its own "enter_tree" to its "request", with the
// URL bound.
TEST(HTTPRequestEndToEnd, TheEngineDownloadsAFileFromASceneOfItsOwn) {
	if (!have_program("nginx"))
		GTEST_SKIP() << "nginx is not installed (scripts/setup-deps.sh installs it)";
	Nginx nginx;
	nginx.prepare();
	std::string content;
	for (int i = 0; i < 200000; i++)
		content.push_back((char)('a' + (i * 13) % 26));
	ASSERT_TRUE(write_text(nginx.www + "/asset.bin", content));
	ASSERT_TRUE(nginx.start());

	for (bool threads : { false, true }) {
		std::string project = temp_dir() + (threads ? "/project_threads" : "/project_polling");
		std::string target = project + "/downloaded.bin";
		ASSERT_EQ(system(("mkdir -p " + project).c_str()), 0);
		ASSERT_TRUE(write_text(project + "/engine.cfg", "[application]\n\nname=\"Download\"\nmain_scene=\"res://main.scn\"\n"));

		Node *root = memnew(Node);
		root->set_name("Main");
		HTTPRequest *fetch = memnew(HTTPRequest);
		fetch->set_name("Fetch");
		fetch->set_use_threads(threads);
		fetch->set_download_file(S(target));
		root->add_child(fetch);
		fetch->set_owner(root);
		Vector<Variant> binds;
		binds.push_back(S("http://127.0.0.1:" + std::to_string(nginx.port) + "/asset.bin"));
		fetch->connect("enter_tree", fetch, "request", binds, Object::CONNECT_PERSIST | Object::CONNECT_DEFERRED);
		Ref<PackedScene> scene;
		scene.instance();
		ASSERT_EQ(scene->pack(root), OK);
		ASSERT_EQ(ResourceSaver::save(S(project + "/main.scn"), scene), OK);
		memdelete(root);

		ProcessOptions options;
		options.timeout_ms = 60000;
		options.signal_on_output = "FPS: "; // a second of frames has run
		options.env_set.push_back("XDG_DATA_HOME=" + project + "/data"); // the user data folder
		ProcessResult r = run_vexel({ "-v", "-nowindow", "-path", project }, options);
		ASSERT_TRUE(r.started);
		EXPECT_FALSE(r.timed_out);
		EXPECT_EQ(r.exit_code, 0) << r.err;
		EXPECT_EQ(r.err, "");
		EXPECT_TRUE(read_text(target) == content) << "downloaded " << read_text(target).size() << " bytes";
	}
}
