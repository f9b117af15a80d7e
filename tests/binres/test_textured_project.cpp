/*
 * Builds a small project archive in memory, compares the data.zip on disk with it entry by entry,
 * then reads that archive in two further ways: in process through the engine's pack layer and
 * scene loader, and by running the real binary on the project folder. The generator, the writer
 * and the reader pass the same list of name and bytes pairs, and the comparison goes by index, so
 * the order of the entries is part of what is checked. The tests share the archive on disk, so
 * when the first test rewrites it the other two read the new one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdlib.h>
#include <string.h>

#include <unzip.h>
#include <zip.h>

#include "core/io/file_access_pack.h"
#include "core/io/file_access_zip.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "scene/resources/packed_scene.h"
#include "tests/harness/run_process.h"
#include "tests/harness/textured_project.h"

#include "tests/binres/binres_test.h"

// The project in tests/fixtures/projects/textured_zip (see
// tests/harness/textured_project.h). This generator writes its data.zip; the
// first test checks that the committed archive holds what it writes (set
// VX_REGENERATE_FIXTURES=1 to rewrite it).

static std::string project_dir() {
	return std::string(VEXEL_TEST_FIXTURES) + "/projects/textured_zip";
}

static const char *const engine_cfg =
		"; A project packed in data.zip, whose main scene carries a PNG texture\n"
		"; (written by tests/binres/test_textured_project.cpp).\n"
		"[application]\n"
		"\n"
		"name=\"Textured Zip\"\n"
		"main_scene=\"res://main.scn\"\n";

// Appends the value low byte first whatever the byte order of the host, so 21 comes out as the
// bytes 21, 0, 0, 0.
static void put32(std::vector<uint8_t> &r_out, uint32_t p_v) {
	for (int i = 0; i < 4; i++)
		r_out.push_back((uint8_t)(p_v >> (i * 8)));
}

// p_len is the length of the payload just written, not the size of r_out: a payload of 5 bytes
// gets three zeros, one of 8 gets none.
static void pad4(std::vector<uint8_t> &r_out, size_t p_len) {
	while (p_len % 4) {
		r_out.push_back(0);
		p_len++;
	}
}

// The saver packs an image as PNG only for a property that asks for it;
// the texture sits in the node's metadata, so its raw block (value type 21,
// encoding 1) is swapped for the PNG block (encoding 2) the loader reads.
// The main resource is the last one in the file: no offset moves.
static bool pack_texture_as_png(std::vector<uint8_t> &r_scene, const Image &p_texture) {
	DVector<uint8_t> raw = p_texture.get_data();
	std::vector<uint8_t> raw_block;
	// The header has to repeat, field for field, what the saver wrote, since the whole block is
	// used as the search pattern. For the 16 x 8 RGBA texture it is seven words (28 bytes) and 512
	// bytes of pixels, which need no padding.
	put32(raw_block, 21);
	put32(raw_block, 1);
	put32(raw_block, p_texture.get_width());
	put32(raw_block, p_texture.get_height());
	put32(raw_block, 0);
	put32(raw_block, Image::FORMAT_RGBA);
	put32(raw_block, raw.size());
	raw_block.insert(raw_block.end(), raw.read().ptr(), raw.read().ptr() + raw.size());
	pad4(raw_block, raw.size());

	// The block must occur exactly once. A second match, looked for from one byte after the first,
	// would leave it open which one to swap, so that counts as a failure too. The scene bytes are
	// not touched until every check has passed.
	auto at = std::search(r_scene.begin(), r_scene.end(), raw_block.begin(), raw_block.end());
	if (at == r_scene.end() || std::search(at + 1, r_scene.end(), raw_block.begin(), raw_block.end()) != r_scene.end())
		return false;

	// The packer is a hook that may be unset; the empty vector used then fails the size test
	// below, just as a packer that returns nothing does.
	DVector<uint8_t> png = Image::lossless_packer ? Image::lossless_packer(p_texture) : DVector<uint8_t>();
	if (png.size() == 0)
		return false;
	std::vector<uint8_t> png_block;
	put32(png_block, 21);
	put32(png_block, 2);
	// The length stored is that of the PNG itself; the padding after it is not counted.
	put32(png_block, png.size());
	png_block.insert(png_block.end(), png.read().ptr(), png.read().ptr() + png.size());
	pad4(png_block, png.size());

	// Kept as an index because the erase invalidates iterators from that point on, and the insert
	// needs the same place again.
	size_t pos = at - r_scene.begin();
	r_scene.erase(r_scene.begin() + pos, r_scene.begin() + pos + raw_block.size());
	r_scene.insert(r_scene.begin() + pos, png_block.begin(), png_block.end());
	return true;
}

// engine.cfg and main.scn, by name.
static std::vector<std::pair<std::string, std::vector<uint8_t>>> generate_files() {
	std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
	Ref<PackedScene> scene = memnew(PackedScene);
	Node *root = memnew(Node);
	root->set_name("Main");
	root->set_meta("texture", textured_project_texture());
	Node *sprite = memnew(Node);
	sprite->set_name("Sprite");
	root->add_child(sprite);
	sprite->set_owner(root);
	// A persistent connection is saved with the scene, so the loaded root calls print_tree when it
	// enters the tree. The end-to-end test waits for the child's line in that output.
	root->connect("enter_tree", root, "print_tree", Vector<Variant>(), Object::CONNECT_PERSIST);
	Error packed = scene->pack(root);
	memdelete(root);
	EXPECT_EQ(packed, OK);

	// The saver writes to a path, so the scene takes a detour through a temporary folder and comes
	// back as bytes that can be patched.
	TempDir dir;
	EXPECT_EQ(ResourceSaver::save(dir.file("main.scn"), scene), OK);
	std::vector<uint8_t> bytes = read_bytes(dir.file("main.scn"));
	// This second call must give the same pixels as the texture set on the node, or the search for
	// the raw block finds nothing.
	EXPECT_TRUE(pack_texture_as_png(bytes, textured_project_texture()));

	// strlen leaves the terminating zero out of the entry.
	files.push_back({ "engine.cfg", std::vector<uint8_t>(engine_cfg, engine_cfg + strlen(engine_cfg)) });
	// Must stay second: the archive test picks the scene as made[1].
	files.push_back({ "main.scn", bytes });
	return files;
}

static bool write_zip(const std::string &p_path, const std::vector<std::pair<std::string, std::vector<uint8_t>>> &p_files) {
	zipFile z = zipOpen(p_path.c_str(), APPEND_STATUS_CREATE);
	if (!z)
		return false;
	bool ok = true;
	for (const auto &f : p_files) {
		zip_fileinfo info;
		memset(&info, 0, sizeof(info));
		// A fixed timestamp keeps the clock out of the archive; the month counts from 0.
		info.tmz_date.tm_year = 2026;
		info.tmz_date.tm_mon = 0;
		info.tmz_date.tm_mday = 1;
		// Once a call fails, the && chain skips the remaining zip calls while the loop runs out.
		ok = ok && zipOpenNewFileInZip(z, f.first.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9) == ZIP_OK;
		ok = ok && zipWriteInFileInZip(z, f.second.data(), (unsigned)f.second.size()) == ZIP_OK;
		ok = ok && zipCloseFileInZip(z) == ZIP_OK;
	}
	// zipClose stands first so that the archive is closed even when an entry failed.
	return zipClose(z, nullptr) == ZIP_OK && ok;
}

static std::vector<std::pair<std::string, std::vector<uint8_t>>> read_zip(const std::string &p_path) {
	std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
	unzFile z = unzOpen(p_path.c_str());
	if (!z)
		return files;
	for (int r = unzGoToFirstFile(z); r == UNZ_OK; r = unzGoToNextFile(z)) {
		char name[256];
		unz_file_info info;
		if (unzGetCurrentFileInfo(z, &info, name, sizeof(name), nullptr, 0, nullptr, 0) != UNZ_OK || unzOpenCurrentFile(z) != UNZ_OK)
			break;
		std::vector<uint8_t> data(info.uncompressed_size);
		// An empty entry is not read at all. For the others a read error gives a negative count
		// and a short read a smaller one, so the single comparison below catches both.
		int n = data.empty() ? 0 : unzReadCurrentFile(z, data.data(), (unsigned)data.size());
		unzCloseCurrentFile(z);
		// Stopping early returns the entries read so far, which the caller notices as a wrong
		// number of files.
		if (n != (int)data.size())
			break;
		files.push_back({ name, data });
	}
	unzClose(z);
	return files;
}

TEST(TexturedProject, CommittedArchiveHoldsWhatTheGeneratorWrites) {
	auto made = generate_files();
	// The EXPECT checks in the generator do not stop the test. Without this return, a scene that
	// failed to build could be written over the archive.
	if (HasFailure())
		return;
	const char *regen = getenv("VX_REGENERATE_FIXTURES");
	if (regen && String(regen) == "1")
		ASSERT_TRUE(write_zip(project_dir() + "/data.zip", made));
	// Read back after a rewrite as well, so new archives pass through the same comparison.
	auto committed = read_zip(project_dir() + "/data.zip");
	ASSERT_EQ(committed.size(), made.size());
	for (size_t i = 0; i < made.size(); i++) {
		SCOPED_TRACE(made[i].first);
		EXPECT_EQ(committed[i].first, made[i].first);
		EXPECT_EQ(committed[i].second, made[i].second);
	}
	// the texture is in the scene file as a PNG
	static const uint8_t png_signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
	const std::vector<uint8_t> &scn = made[1].second;
	EXPECT_NE(std::search(scn.begin(), scn.end(), png_signature, png_signature + 8), scn.end());
}

// Through the engine's ZIP pack and the scene loader, as a run of the
// project does.
TEST(TexturedProject, MainSceneTextureComesBackFromTheZipPack) {
	PackedData *packs = memnew(PackedData);
	packs->add_pack_source(memnew(ZipArchive));
	ASSERT_EQ(packs->add_pack(String::utf8((project_dir() + "/data.zip").c_str())), OK);

	Ref<PackedScene> scene = ResourceLoader::load("res://main.scn");
	ASSERT_TRUE(scene.is_valid());
	Node *main = scene->instance();
	ASSERT_NE(main, nullptr);
	EXPECT_EQ(to_std(main->get_name()), "Main");
	EXPECT_TRUE(main->has_node(NodePath("Sprite")));
	Image texture = main->get_meta("texture");
	Image expected = textured_project_texture();
	EXPECT_EQ(texture.get_width(), 16);
	EXPECT_EQ(texture.get_height(), 8);
	EXPECT_EQ(texture.get_format(), Image::FORMAT_RGBA);
	DVector<uint8_t> got = texture.get_data();
	DVector<uint8_t> want = expected.get_data();
	// Equal sizes are asserted first so that memcmp stays inside both buffers.
	ASSERT_EQ(got.size(), want.size());
	EXPECT_EQ(memcmp(got.read().ptr(), want.read().ptr(), want.size()), 0);
	memdelete(main);
	// The scene reference is dropped before the pack registry it was loaded through is deleted.
	scene = Ref<PackedScene>();
	memdelete(packs);
}

// The real binary, without a window, on the project folder: it finds
// data.zip there and runs the main scene from it until it is asked to stop.
TEST(TexturedProject, RunsFromTheZipPackEndToEnd) {
	ProcessOptions options;
	options.timeout_ms = 60000;
	// The tree print marks the point where the scene is running; the timeout of a minute covers a
	// run that never gets there.
	options.signal_on_output = "Sprite\n";
	ProcessResult r = run_vexel({ "-nowindow", "-path", project_dir() }, options);
	ASSERT_TRUE(r.started);
	EXPECT_FALSE(r.timed_out);
	EXPECT_EQ(r.exit_code, 0) << r.err;
	// Anything on the error stream fails the test, even if the exit code is 0.
	EXPECT_EQ(r.err, "");
	std::string expected;
	for (const char *line : textured_project_output)
		expected += std::string(line) + "\n";
	EXPECT_EQ(r.out, expected);
}
