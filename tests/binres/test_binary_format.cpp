/*
 * Saves small BinTestRes objects into a temporary directory with ResourceSaver, reads them back
 * with ResourceLoader, and compares the objects and, where the layout matters, the bytes of the
 * file. The helpers wrap a value in a resource and load a file past the cache, so that the result
 * comes from the file and not from an object loaded before. Several damaged files are made by
 * editing or cutting the bytes of a good one. Some tests switch state shared by the whole process,
 * such as the image packer or the rule for missing dependencies, and put it back for the tests
 * that follow.
 */
#include <gtest/gtest.h>

#include "core/globals.h"
#include "core/image.h"
#include "core/io/resource_format_binary.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/math/math_2d.h"
#include "core/math/transform.h"
#include "tests/harness/error_capture.h"

#include "tests/binres/binres_test.h"

namespace {

Ref<BinTestRes> make_res(const Variant &p_data) {
	Ref<BinTestRes> r = memnew(BinTestRes);
	r->set_data(p_data);
	return r;
}

// The true argument bypasses the resource cache, so the file is read again and gives an object of
// its own. Tests that write one path several times depend on this: through the cache, a round
// could get the object of an earlier one.
Ref<BinTestRes> load_res(const String &p_path, Error *r_err = nullptr) {
	RES res = ResourceLoader::load(p_path, "", true, r_err);
	return res;
}

struct ValueCase {
	const char *name;
	Variant value;
};

std::vector<ValueCase> value_cases() {
	std::vector<ValueCase> c;
	c.push_back({ "nil", Variant() });
	c.push_back({ "bool", true });
	c.push_back({ "int", -123456 });
	c.push_back({ "real", 2.5f });
	// The bytes c3 a9 are one character in UTF-8, so this string has five characters but six
	// bytes; a length counted in the wrong unit would cut it short or run past its end.
	c.push_back({ "string", String::utf8("h\xc3\xa9llo") });
	c.push_back({ "empty string", String() });
	c.push_back({ "vector2", Vector2(1.5, -2) });
	c.push_back({ "rect2", Rect2(1, 2, 3, 4) });
	c.push_back({ "vector3", Vector3(1, 2, 3) });
	c.push_back({ "plane", Plane(Vector3(0, 1, 0), 4) });
	c.push_back({ "quat", Quat(0.1, 0.2, 0.3, 0.9) });
	c.push_back({ "aabb", ::AABB(Vector3(1, 2, 3), Vector3(4, 5, 6)) });
	Matrix3 m;
	// The two changed cells are not mirror images of each other, so a reader that swaps rows and
	// columns is noticed: it would put the 7 at [1][0] and the -3 at [0][2].
	m.elements[0][1] = 7;
	m.elements[2][0] = -3;
	c.push_back({ "matrix3", m });
	c.push_back({ "transform", Transform(m, Vector3(9, 8, 7)) });
	Matrix32 m2;
	m2.elements[2] = Vector2(5, 6);
	m2.elements[0].y = 0.5;
	c.push_back({ "matrix32", m2 });
	c.push_back({ "color", Color(0.1, 0.2, 0.3, 0.4) });
	c.push_back({ "node path", NodePath("a/b:c:d") });
	c.push_back({ "absolute node path", NodePath("/root/x") });
	Dictionary d;
	d["k"] = 1;
	d[2] = String("two");
	c.push_back({ "dictionary", d });
	Array a;
	a.push_back(1);
	a.push_back(String("x"));
	Array inner;
	inner.push_back(Vector2(1, 1));
	a.push_back(inner);
	c.push_back({ "array", a });
	// Three bytes do not fill a four-byte word, which brings in the padding after a raw array; a
	// reader that did not skip it would start the next item at the wrong place.
	DVector<uint8_t> raw;
	raw.push_back(1);
	raw.push_back(2);
	raw.push_back(3);
	c.push_back({ "raw array (padded)", raw });
	DVector<int> ia;
	ia.push_back(-1);
	// Four different bytes make a wrong byte order visible. The -1 before it cannot do that, as it
	// reads the same in both orders; it covers the sign.
	ia.push_back(0x12345678);
	c.push_back({ "int array", ia });
	DVector<float> ra;
	ra.push_back(0.25);
	ra.push_back(-8);
	c.push_back({ "real array", ra });
	DVector<String> sa;
	sa.push_back("one");
	sa.push_back("");
	c.push_back({ "string array", sa });
	DVector<Vector2> v2a;
	v2a.push_back(Vector2(1, 2));
	c.push_back({ "vector2 array", v2a });
	DVector<Vector3> v3a;
	v3a.push_back(Vector3(1, 2, 3));
	v3a.push_back(Vector3(-1, -2, -3));
	c.push_back({ "vector3 array", v3a });
	DVector<Color> ca;
	ca.push_back(Color(1, 0, 0, 1));
	c.push_back({ "color array", ca });
	return c;
}

struct FlagCase {
	const char *name;
	uint32_t flags;
};

// The byte order and the compression are independent flags, so these are their four combinations;
// 0 means little-endian and not compressed.
const FlagCase flag_cases[] = {
	{ "plain", 0 },
	{ "big-endian", ResourceSaver::FLAG_SAVE_BIG_ENDIAN },
	{ "compressed", ResourceSaver::FLAG_COMPRESS },
	{ "compressed big-endian", ResourceSaver::FLAG_COMPRESS | ResourceSaver::FLAG_SAVE_BIG_ENDIAN },
};

} // namespace

// Runs the 27 values through the 4 flag sets, which makes 108 saves to files of the same name. The
// trace names the pair that failed, such as "compressed / quat".
TEST(BinaryFormat, EveryValueTypeRoundTripsInEveryByteOrderAndContainer) {
	TempDir dir;
	for (const FlagCase &fc : flag_cases) {
		for (const ValueCase &vc : value_cases()) {
			SCOPED_TRACE(std::string(fc.name) + " / " + vc.name);
			String path = dir.file("value.res");
			Ref<BinTestRes> r = make_res(vc.value);
			ASSERT_EQ(ResourceSaver::save(path, r, fc.flags), OK);
			// Starts as a failure, so the check below passes only if the loader sets it to OK.
			Error err = FAILED;
			Ref<BinTestRes> back = load_res(path, &err);
			ASSERT_EQ(err, OK);
			ASSERT_TRUE(back.is_valid());
			Variant got = back->get_data();
			EXPECT_EQ(got.get_type(), vc.value.get_type());
			// Dictionaries compare by identity: compare their contents.
			bool same = vc.value.get_type() == Variant::DICTIONARY ? String(got) == String(vc.value) && Dictionary(got).size() == Dictionary(vc.value).size() : got == vc.value;
			EXPECT_TRUE(same) << to_std(String(got)) << " != " << to_std(String(vc.value));
		}
	}
}

TEST(BinaryFormat, HeaderFieldsAndByteOrderFlag) {
	TempDir dir;
	String path = dir.file("h.res");
	ASSERT_EQ(ResourceSaver::save(path, make_res(1), ResourceSaver::FLAG_SAVE_BIG_ENDIAN), OK);
	std::vector<uint8_t> b = read_bytes(path);
	ASSERT_GT(b.size(), 24u);
	EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RSRC");
	// The flag word itself is little-endian so that readers can always find it.
	EXPECT_EQ(b[4], 1);
	EXPECT_EQ(b[5], 0);
	EXPECT_EQ(b[6], 0);
	EXPECT_EQ(b[7], 0);
	// Then big-endian: version 2, 2, 1.
	EXPECT_EQ(b[15], 2);
	// The version words start at bytes 12, 16 and 20. In big-endian order the low byte of a word
	// is its last one, hence the checks at 15, 19 and 23.
	EXPECT_EQ(b[19], 2);
	EXPECT_EQ(b[23], 1);
	EXPECT_EQ(std::string(b.end() - 4, b.end()), "RSRC");

	// Compression changes the magic at the start, so a reader can tell the two containers apart
	// before it reads anything else. The type must still be found by path in the compressed file.
	ASSERT_EQ(ResourceSaver::save(path, make_res(1), ResourceSaver::FLAG_COMPRESS), OK);
	b = read_bytes(path);
	EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RSCC");
	EXPECT_EQ(ResourceLoader::get_resource_type(path), "BinTestRes");
}

TEST(BinaryFormat, ResourceWithoutSubResourcesListsOnlyItself) {
	TempDir dir;
	String path = dir.file("single.res");
	Ref<BinTestRes> r = make_res(5);
	ASSERT_EQ(ResourceSaver::save(path, r), OK);

	Ref<ResourceInteractiveLoader> ril = ResourceLoader::load_interactive(path, "", true);
	ASSERT_TRUE(ril.is_valid());
	EXPECT_EQ(ril->get_stage_count(), 1);
	// ERR_FILE_EOF is how the loader reports that it has finished, not a failure. With a single
	// stage the first poll already gets there, and the stage then equals the count.
	EXPECT_EQ(ril->poll(), ERR_FILE_EOF);
	EXPECT_EQ(ril->get_stage(), 1);
	ASSERT_TRUE(ril->get_resource().is_valid());
	EXPECT_EQ(int(ril->get_resource()->get("data")), 5);
	List<String> deps;
	ResourceLoader::get_dependencies(path, &deps);
	EXPECT_EQ(deps.size(), 0);
}

TEST(BinaryFormat, InternalAndExternalResources) {
	TempDir dir;
	String ext_path = dir.file("ext.res");
	Ref<BinTestRes> ext = make_res(String("external"));
	ASSERT_EQ(ResourceSaver::save(ext_path, ext), OK);
	// The path decides how the saver treats a held resource: ext has one, so main.res gets a
	// reference to that file, while inner has none and is stored inside main.res. It also makes
	// ext the live resource of that path, which the last check relies on.
	ext->set_path(ext_path); // as if it had been loaded from there

	Ref<BinTestRes> inner = make_res(Vector2(3, 4));
	inner->set_sub(ext);
	Ref<BinTestRes> main = make_res(7);
	main->set_sub(inner);

	String path = dir.file("main.res");
	ASSERT_EQ(ResourceSaver::save(path, main), OK);

	List<String> deps;
	ResourceLoader::get_dependencies(path, &deps, true);
	ASSERT_EQ(deps.size(), 1);
	EXPECT_EQ(to_std(deps.front()->get()), to_std(ext_path + "::BinTestRes"));

	Ref<ResourceInteractiveLoader> ril = ResourceLoader::load_interactive(path, "", true);
	ASSERT_TRUE(ril.is_valid());
	EXPECT_EQ(ril->get_stage_count(), 3); // one external, two internal
	Error err = ril->wait();
	EXPECT_EQ(err, ERR_FILE_EOF);
	Ref<BinTestRes> back = ril->get_resource();
	ASSERT_TRUE(back.is_valid());
	Ref<BinTestRes> back_inner = back->get_sub();
	ASSERT_TRUE(back_inner.is_valid());
	// An internal resource gets the path of its file with its subindex added; inner had no index
	// of its own and was given 1.
	EXPECT_EQ(to_std(back_inner->get_path()), to_std(path + "::1"));
	EXPECT_TRUE(Variant(back_inner->get_data()) == Variant(Vector2(3, 4)));
	// The external one is the live resource of that path.
	EXPECT_EQ(back_inner->get_sub().ptr(), ext.ptr());
}

TEST(BinaryFormat, SubIndicesKeepTheFirstClaimAndNumberTheRest) {
	TempDir dir;
	Ref<BinTestRes> a = make_res(1);
	Ref<BinTestRes> b = make_res(2);
	a->set_subindex(3);
	b->set_subindex(3);
	Array both;
	both.push_back(a);
	both.push_back(b);
	Ref<BinTestRes> main = make_res(both);
	String path = dir.file("sub.res");
	ASSERT_EQ(ResourceSaver::save(path, main), OK);
	// Both asked for 3. The saver meets a first, since it comes first in the array, so a keeps 3
	// and b moves on to 4. The new number is written back to the object that was saved.
	EXPECT_EQ(a->get_subindex(), 3);
	EXPECT_EQ(b->get_subindex(), 4);

	Ref<BinTestRes> back = load_res(path);
	ASSERT_TRUE(back.is_valid());
	Array got = back->get_data();
	ASSERT_EQ(got.size(), 2);
	Ref<BinTestRes> ga = got[0];
	Ref<BinTestRes> gb = got[1];
	ASSERT_TRUE(ga.is_valid() && gb.is_valid());
	EXPECT_EQ(int(ga->get_data()), 1);
	EXPECT_EQ(int(gb->get_data()), 2);
	EXPECT_EQ(to_std(gb->get_path()), to_std(path + "::4"));
}

TEST(BinaryFormat, AResourceHoldingItselfIsSavedOnce) {
	TempDir dir;
	Ref<BinTestRes> main = make_res(1);
	Ref<BinTestRes> a = make_res(2);
	// From main the saver reaches a, and from a it reaches main again. It has to notice that main
	// is already on its list, or the walk would never end.
	a->set_sub(main); // a -> main -> a
	main->set_sub(a);
	String path = dir.file("cycle.res");
	EXPECT_EQ(ResourceSaver::save(path, main), OK);
	a->set_sub(Ref<Resource>()); // break the cycle so both can be freed
	// The main resource is read last, so the reference back to it from the
	// sub-resource cannot be restored: it reads as null, with the report.
	ErrorCapture ec;
	Ref<BinTestRes> back = load_res(path);
	ASSERT_TRUE(back.is_valid());
	Ref<BinTestRes> ba = back->get_sub();
	ASSERT_TRUE(ba.is_valid());
	EXPECT_EQ(int(ba->get_data()), 2);
	EXPECT_TRUE(ba->get_sub().is_null());
	EXPECT_TRUE(ec.has("Couldn't load resource: "));
}

TEST(BinaryFormat, CachedMainPathLoadsWithoutAPath) {
	TempDir dir;
	String path = dir.file("cached.res");
	ASSERT_EQ(ResourceSaver::save(path, make_res(9)), OK);
	Ref<BinTestRes> first = ResourceLoader::load(path);
	ASSERT_TRUE(first.is_valid());
	EXPECT_EQ(to_std(first->get_path()), to_std(path));
	// first is still alive and holds the path, so the copy read past the cache is a second object
	// and is left without a path. If first were released before this, the case would not be
	// tested.
	Ref<BinTestRes> second = ResourceLoader::load(path, "", true);
	ASSERT_TRUE(second.is_valid());
	EXPECT_NE(first.ptr(), second.ptr());
	EXPECT_EQ(to_std(second->get_path()), "");
	EXPECT_EQ(int(second->get_data()), 9);
}

TEST(BinaryFormat, MissingExternalResource) {
	TempDir dir;
	String ext_path = dir.file("gone.res");
	Ref<BinTestRes> ext = make_res(1);
	ext->set_path(ext_path); // never saved
	Ref<BinTestRes> main = make_res(2);
	main->set_sub(ext);
	String path = dir.file("needs.res");
	// Saving succeeds although gone.res does not exist, because main stores the path of ext and
	// not its contents.
	ASSERT_EQ(ResourceSaver::save(path, main), OK);
	// Without its path, ext is no longer the live resource for gone.res. Otherwise the load would
	// find it in memory and nothing would be missing.
	ext->set_path("");

	{
		ErrorCapture ec;
		Error err = OK;
		Ref<BinTestRes> back = load_res(path, &err);
		EXPECT_TRUE(back.is_null());
		EXPECT_NE(err, OK);
		EXPECT_TRUE(ec.has("Method/Function Failed, returning: error"));
	}
	{
		ErrorCapture ec;
		// This switch is global. It is set back right after the load and before the first ASSERT,
		// which could leave the test early and change how later tests load.
		ResourceLoader::set_abort_on_missing_resources(false);
		Ref<BinTestRes> back = load_res(path);
		ResourceLoader::set_abort_on_missing_resources(true);
		ASSERT_TRUE(back.is_valid());
		EXPECT_EQ(int(back->get_data()), 2);
		EXPECT_TRUE(back->get_sub().is_null());
	}
}

TEST(BinaryFormat, ImageWithLosslessHintAndNoPackerIsStoredRaw) {
	TempDir dir;
	auto saved_packer = Image::lossless_packer;
	Image::lossless_packer = nullptr;
	DVector<uint8_t> px;
	// Twelve bytes for 2 x 2 pixels of three bytes, with values 0, 10, 20 up to 110: a run
	// distinct enough to be searched for in the saved file.
	for (int i = 0; i < 2 * 2 * 3; i++)
		px.push_back(uint8_t(i * 10));
	Image img(2, 2, 0, Image::FORMAT_RGB, px);
	Ref<BinTestRes> r = make_res(Variant());
	r->set_picture(img);
	String path = dir.file("img.res");
	ASSERT_EQ(ResourceSaver::save(path, r), OK);
	Image::lossless_packer = saved_packer;

	std::vector<uint8_t> b = read_bytes(path);
	// Raw encoding: the pixel bytes appear as they are.
	std::vector<uint8_t> needle = { 0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110 };
	EXPECT_NE(std::search(b.begin(), b.end(), needle.begin(), needle.end()), b.end());

	Ref<BinTestRes> back = load_res(path);
	ASSERT_TRUE(back.is_valid());
	Image got = back->get_picture();
	EXPECT_EQ(got.get_width(), 2);
	EXPECT_EQ(got.get_format(), Image::FORMAT_RGB);
	EXPECT_TRUE(got.get_data() == px);
}

TEST(BinaryFormat, ImportMetadataRoundTrips) {
	TempDir dir;
	Ref<BinTestRes> r = make_res(1);
	Ref<ResourceImportMetadata> imd = memnew(ResourceImportMetadata);
	imd->set_editor("texture");
	imd->add_source("res://a.png", "0123abcd");
	imd->set_option("filter", true);
	r->set_import_metadata(imd);
	String path = dir.file("imd.res");
	ASSERT_EQ(ResourceSaver::save(path, r), OK);

	// Asks for the metadata alone, by path; the full load further down must then carry the same
	// metadata on the resource itself.
	Ref<ResourceImportMetadata> got = ResourceLoader::load_import_metadata(path);
	ASSERT_TRUE(got.is_valid());
	EXPECT_EQ(to_std(got->get_editor()), "texture");
	ASSERT_EQ(got->get_source_count(), 1);
	EXPECT_EQ(to_std(got->get_source_path(0)), "res://a.png");
	EXPECT_EQ(to_std(got->get_source_md5(0)), "0123abcd");
	EXPECT_EQ(bool(got->get_option("filter")), true);

	Ref<BinTestRes> back = load_res(path);
	ASSERT_TRUE(back.is_valid());
	ASSERT_TRUE(back->get_import_metadata().is_valid());
	EXPECT_EQ(to_std(back->get_import_metadata()->get_editor()), "texture");
}

TEST(BinaryFormat, RenameDependenciesRewritesTheExternalTable) {
	for (uint32_t flags : { 0u, (uint32_t)ResourceSaver::FLAG_COMPRESS }) {
		TempDir dir;
		String old_path = dir.file("old.res");
		String new_path = dir.file("new.res");
		Ref<BinTestRes> ext = make_res(String("dep"));
		ASSERT_EQ(ResourceSaver::save(new_path, ext), OK);
		// The contents lie in new.res, but ext claims to come from old.res, so m.res is saved with
		// a reference to a file that does not exist. The load at the end can work only if the
		// rename reached the file.
		ext->set_path(old_path);
		Ref<BinTestRes> inner = make_res(11);
		Ref<BinTestRes> main = make_res(22);
		inner->set_sub(ext);
		main->set_sub(inner);
		String path = dir.file("m.res");
		ASSERT_EQ(ResourceSaver::save(path, main, flags), OK);
		// Takes ext out of the way, so that the dependency has to be read from disk and is not
		// found as a live object.
		ext->set_path("");

		Map<String, String> renames;
		renames[old_path] = new_path;
		ASSERT_EQ(ResourceLoader::rename_dependencies(path, renames), OK);
		List<String> deps;
		ResourceLoader::get_dependencies(path, &deps);
		ASSERT_EQ(deps.size(), 1);
		EXPECT_EQ(to_std(deps.front()->get()), to_std(new_path));

		Ref<BinTestRes> back = load_res(path);
		ASSERT_TRUE(back.is_valid());
		Ref<BinTestRes> bi = back->get_sub();
		ASSERT_TRUE(bi.is_valid());
		EXPECT_EQ(int(bi->get_data()), 11);
		Ref<BinTestRes> be = bi->get_sub();
		ASSERT_TRUE(be.is_valid());
		EXPECT_EQ(to_std(String(be->get_data())), "dep");
	}
}

TEST(BinaryFormat, BadFilesGiveTheirErrors) {
	TempDir dir;
	String good = dir.file("good.res");
	ASSERT_EQ(ResourceSaver::save(good, make_res(1)), OK);
	std::vector<uint8_t> b = read_bytes(good);

	struct Case {
		const char *name;
		std::vector<uint8_t> bytes;
		const char *message;
	};
	std::vector<Case> cases;
	cases.push_back({ "wrong magic", { 'X', 'S', 'R', 'C', 0, 0, 0, 0 }, "Method/Function Failed." });
	std::vector<uint8_t> newer = b;
	// The file is little-endian, so byte 20 is the low byte of the third version word, the one
	// that the header test expects to be 1.
	newer[20] = 2; // format version 2
	cases.push_back({ "format too new", newer, "Method/Function Failed." });
	std::vector<uint8_t> huge_strings = b;
	// The string-table count right after the type, the offset and 14 words.
	size_t st = 24 + 4 + std::string("BinTestRes").size() + 1 + 8 + 56;
	// For this type st is 24 + 4 + 11 + 8 + 56 = 103, the 11 being the ten letters and the closing
	// zero. The four bytes ff ff ff 7f read as 0x7fffffff, about two thousand million strings, a
	// count that the reader has to refuse before it acts on it.
	huge_strings[st] = 0xff;
	huge_strings[st + 1] = 0xff;
	huge_strings[st + 2] = 0xff;
	huge_strings[st + 3] = 0x7f;
	cases.push_back({ "string table longer than the file", huge_strings, "Method/Function Failed." });

	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		String path = dir.file("bad.res");
		write_bytes(path, c.bytes);
		ErrorCapture ec;
		Error err = OK;
		Ref<Resource> r = ResourceLoader::load(path, "", true, &err);
		EXPECT_TRUE(r.is_null());
		EXPECT_NE(err, OK);
		EXPECT_TRUE(ec.has(c.message));
	}
}

TEST(BinaryFormat, UnknownValueTypeCodeIsCorrupt) {
	TempDir dir;
	String path = dir.file("code.res");
	// The value is odd enough that its bytes will hardly occur elsewhere in the file. Searching
	// for the type code alone would not do, since a 3 may stand for many things.
	ASSERT_EQ(ResourceSaver::save(path, make_res(0x0BADC0DE)), OK);
	std::vector<uint8_t> b = read_bytes(path);
	// The int value follows its type code 3; make the code 99.
	std::vector<uint8_t> needle = { 3, 0, 0, 0, 0xDE, 0xC0, 0xAD, 0x0B };
	auto it = std::search(b.begin(), b.end(), needle.begin(), needle.end());
	ASSERT_NE(it, b.end());
	*it = 99;
	write_bytes(path, b);
	ErrorCapture ec;
	Error err = OK;
	Ref<Resource> r = ResourceLoader::load(path, "", true, &err);
	EXPECT_TRUE(r.is_null());
	EXPECT_TRUE(ec.has("Method/Function Failed, returning: ERR_FILE_CORRUPT"));
}

TEST(BinaryFormat, TruncatedFilesFailAtEveryLength) {
	TempDir dir;
	Ref<BinTestRes> inner = make_res(Vector3(1, 2, 3));
	Dictionary d;
	// The values are of different kinds, with counts, text and nested parts, so that the cuts
	// below fall inside many sorts of records.
	d["list"] = Array();
	d["path"] = NodePath("a/b:c");
	DVector<float> ra;
	ra.push_back(1);
	ra.push_back(2);
	d["reals"] = ra;
	DVector<String> sa;
	sa.push_back("text");
	d["strings"] = sa;
	inner->set_sub(Ref<Resource>());
	Ref<BinTestRes> main = make_res(d);
	main->set_sub(inner);
	main->set_count(4);

	for (uint32_t flags : { 0u, (uint32_t)ResourceSaver::FLAG_COMPRESS }) {
		String path = dir.file("full.res");
		ASSERT_EQ(ResourceSaver::save(path, main, flags), OK);
		std::vector<uint8_t> b = read_bytes(path);
		ASSERT_GT(b.size(), 100u);
		String cut = dir.file("cut.res");
		// The end mark is not needed to read the resource: cut before it.
		for (size_t len = 0; len + 4 < b.size(); len++) {
			// The lengths run from 0 to the size minus 5. A file of 104 bytes is tried up to 99;
			// at 100 just the end mark would be gone and the load would succeed. Adding 4 to len
			// also avoids subtracting from an unsigned size.
			SCOPED_TRACE(len);
			write_bytes(cut, std::vector<uint8_t>(b.begin(), b.begin() + len));
			ErrorCapture ec;
			Error err = OK;
			Ref<Resource> r = ResourceLoader::load(cut, "", true, &err);
			EXPECT_TRUE(r.is_null());
			EXPECT_NE(err, OK);
		}
	}
}

TEST(BinaryFormat, AFailedSaveLeavesTheOldFile) {
	TempDir dir;
	String path = dir.file("keep.res");
	ASSERT_EQ(ResourceSaver::save(path, make_res(String("old"))), OK);
	std::vector<uint8_t> before = read_bytes(path);

	// A shared array that holds itself nests without end.
	Array loop(true);
	loop.push_back(1);
	loop.push_back(loop);
	Ref<BinTestRes> bad = make_res(loop);
	{
		ErrorCapture ec;
		EXPECT_NE(ResourceSaver::save(path, bad), OK);
		EXPECT_TRUE(ec.has("Values nest too deeply to be saved"));
	}
	// The array holds a reference to itself, which would keep it alive for good; emptying it ends
	// that.
	loop.clear();
	bad->set_data(Variant());

	EXPECT_EQ(read_bytes(path), before);
	// The new contents must not stay behind under the temporary name either.
	EXPECT_TRUE(read_bytes(path + ".tmpsave").empty());
	Ref<BinTestRes> back = load_res(path);
	ASSERT_TRUE(back.is_valid());
	EXPECT_EQ(to_std(String(back->get_data())), "old");
}

TEST(BinaryFormat, DeeplyNestedValuesInAFileAreRefused) {
	TempDir dir;
	String path = dir.file("deep.res");
	Array top;
	Array cur = top;
	for (int i = 0; i < 100; i++) {
		Array next;
		cur.push_back(next);
		cur = next;
	}
	// This nesting must still be accepted by the saver. The depth that the reader refuses is
	// therefore put in by editing the bytes.
	ASSERT_EQ(ResourceSaver::save(path, make_res(top)), OK);
	std::vector<uint8_t> b = read_bytes(path);
	// Deepen the nesting past the reader's limit: replace the innermost
	// empty array by many more levels of one-element arrays.
	std::vector<uint8_t> empty = { 30, 0, 0, 0, 0, 0, 0, 0 };
	auto it = std::search(b.begin(), b.end(), empty.begin(), empty.end());
	ASSERT_NE(it, b.end());
	size_t at = it - b.begin();
	std::vector<uint8_t> deeper;
	// A level is eight bytes, type code 30 and a count of 1, so its one element is whatever
	// follows. Placed before the empty array, 200 levels add 1600 bytes, and the last of them
	// holds that empty array.
	for (int i = 0; i < 200; i++) {
		uint8_t level[] = { 30, 0, 0, 0, 1, 0, 0, 0 };
		deeper.insert(deeper.end(), level, level + 8);
	}
	b.insert(b.begin() + at, deeper.begin(), deeper.end());
	// Offsets after the bodies do not matter: the main body is the only one.
	write_bytes(path, b);
	ErrorCapture ec;
	Ref<Resource> r = ResourceLoader::load(path, "", true);
	EXPECT_TRUE(r.is_null());
	EXPECT_TRUE(ec.has("Values nest too deeply"));
}

TEST(BinaryFormat, RawImageWithAbsurdSizeGivesAnEmptyImage) {
	TempDir dir;
	auto saved_packer = Image::lossless_packer;
	Image::lossless_packer = nullptr;
	DVector<uint8_t> px;
	for (int i = 0; i < 4; i++)
		px.push_back(0xAB);
	Ref<BinTestRes> r = make_res(Variant());
	r->set_picture(Image(2, 2, 0, Image::FORMAT_GRAYSCALE, px));
	String path = dir.file("big.res");
	ASSERT_EQ(ResourceSaver::save(path, r), OK);
	Image::lossless_packer = saved_packer;
	std::vector<uint8_t> b = read_bytes(path);
	// Raw: width 2, height 2, mipmaps 0, format 0, length 4.
	std::vector<uint8_t> header = { 2, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0 };
	auto it = std::search(b.begin(), b.end(), header.begin(), header.end());
	ASSERT_NE(it, b.end());
	struct Case {
		const char *name;
		size_t at;
		uint8_t value;
	};
	// Offsets count from the start of the found header, with four bytes to a field in
	// little-endian order. Byte 3 is the high byte of the width, so 2 becomes 0x7f000002, over two
	// thousand million pixels; bytes 7 and 11 do the same to the height and the mipmap count. Byte
	// 12 is the low byte of the format.
	const Case cases[] = {
		{ "huge width", 3, 0x7f },
		{ "huge height", 7, 0x7f },
		{ "huge mipmap count", 11, 0x7f },
		{ "unknown format code", 12, 25 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		std::vector<uint8_t> bad = b;
		// The iterator belongs to b and not to the copy, so it is turned into an offset first.
		// Starting from b again keeps the damage of one case out of the next.
		bad[(it - b.begin()) + c.at] = c.value;
		write_bytes(path, bad);
		ErrorCapture ec;
		Ref<BinTestRes> back = ResourceLoader::load(path, "", true);
		// Two outcomes are right: the resource loads with an empty picture, or the whole file is
		// refused as corrupt. A picture with the absurd size is not accepted.
		if (back.is_valid())
			EXPECT_TRUE(back->get_picture().empty());
		else
			EXPECT_TRUE(ec.has("Method/Function Failed, returning: ERR_FILE_CORRUPT"));
	}
}
