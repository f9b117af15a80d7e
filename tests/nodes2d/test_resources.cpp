/*
 * Checks image files loaded as textures through ResourceLoader, and the screen signals of
 * VisibilityNotifier2D. The file test writes pictures into a temporary directory, loads them by
 * path and removes them again. The notifier test moves a node and then the view, running a frame
 * after each change, and a ScreenWatcher object records the signals in order.
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "core/io/resource_loader.h"
#include "scene/2d/misc_2d.h"
#include "scene/io/image_packers.h"
#include "scene/resources/texture.h"

#include "tests/nodes2d/nodes2d_test.h"

// Alpha switches between 128 and 255, so the image really needs its alpha channel. Red wraps at
// 256: pixel 29 gets 261 - 256 = 5.
static Image rgba_image(int p_w, int p_h) {
	DVector<uint8_t> data;
	data.resize(p_w * p_h * 4);
	{
		// The inner block ends the write access before the data is handed to the Image.
		DVector<uint8_t>::Write w = data.write();
		for (int i = 0; i < p_w * p_h; i++) {
			w[i * 4 + 0] = (uint8_t)(i * 9);
			w[i * 4 + 1] = (uint8_t)(255 - i);
			w[i * 4 + 2] = 40;
			w[i * 4 + 3] = (uint8_t)(i % 2 ? 255 : 128);
		}
	}
	return Image(p_w, p_h, 0, Image::FORMAT_RGBA, data);
}

TEST(ImageTextureFiles, PngAndWebpFilesLoadAsImageTexturesByPath) {
	// mkdtemp writes the final name into this array, so it must be writable, and rmdir uses it at
	// the end.
	char tmpl[] = "/tmp/vx_nodes2d_tex_XXXXXX";
	ASSERT_NE(mkdtemp(tmpl), nullptr);
	String dir = String::utf8(tmpl);
	Image img = rgba_image(6, 5);

	String png = dir.plus_file("hero.png");
	ASSERT_EQ(img.save_png(png), OK);
	Ref<Texture> t = ResourceLoader::load(png);
	ASSERT_TRUE(t.is_valid());
	EXPECT_EQ(to_std(t->get_type()), "ImageTexture");
	EXPECT_EQ(t->get_width(), 6);
	EXPECT_EQ(t->get_height(), 5);
	EXPECT_TRUE(t->has_alpha());
	EXPECT_TRUE(t->get_rid().is_valid());
	Ref<ImageTexture> it = t;
	EXPECT_TRUE(it->get_data() == img);
	EXPECT_EQ(t->get_flags(), (uint32_t)Texture::FLAGS_DEFAULT);
	unlink(png.utf8().get_data());

	if (ImagePackers::has_webp()) {
		// Type and size are compared for this format, not pixels.
		DVector<uint8_t> bytes = ImagePackers::pack_webp(img, 1.0);
		ASSERT_GT(bytes.size(), 0);
		String webp = dir.plus_file("hero.webp");
		FILE *f = fopen(webp.utf8().get_data(), "wb");
		ASSERT_NE(f, nullptr);
		DVector<uint8_t>::Read r = bytes.read();
		fwrite(r.ptr(), 1, bytes.size(), f);
		fclose(f);
		Ref<Texture> w = ResourceLoader::load(webp);
		ASSERT_TRUE(w.is_valid());
		EXPECT_EQ(to_std(w->get_type()), "ImageTexture");
		EXPECT_EQ(w->get_width(), 6);
		EXPECT_EQ(w->get_height(), 5);
		unlink(webp.utf8().get_data());
	}

	// A file that is not an image loads nothing.
	String bad = dir.plus_file("broken.png");
	FILE *f = fopen(bad.utf8().get_data(), "wb");
	ASSERT_NE(f, nullptr);
	fputs("not a picture", f);
	fclose(f);
	// Starts as OK so that the check below proves the loader changed it.
	Error err = OK;
	Ref<Resource> none = ResourceLoader::load(bad, "", true, &err);
	EXPECT_TRUE(none.is_null());
	EXPECT_NE(err, OK);
	unlink(bad.utf8().get_data());
	rmdir(tmpl);
}

class ScreenWatcher : public Object {
	OBJ_TYPE(ScreenWatcher, Object);

public:
	std::vector<std::string> events;
	void entered() { events.push_back("enter"); }
	void exited() { events.push_back("exit"); }
	static void _bind_methods() {
		ObjectTypeDB::bind_method(_MD("entered"), &ScreenWatcher::entered);
		ObjectTypeDB::bind_method(_MD("exited"), &ScreenWatcher::exited);
	}
};

TEST(VisibilityNotifier, TellsWhenItsRectangleEntersAndLeavesTheScreen) {
	// Registering binds the methods that connect() finds by name. The check avoids a second
	// registration when the test repeats in one process.
	if (!ObjectTypeDB::type_exists("ScreenWatcher"))
		ObjectTypeDB::register_type<ScreenWatcher>();
	TestTree t(Size2(320, 240));
	VisibilityNotifier2D *n = memnew(VisibilityNotifier2D);
	ScreenWatcher w;
	n->connect("enter_screen", &w, "entered");
	n->connect("exit_screen", &w, "exited");
	n->set_position(Vector2(-100, 100));
	t.root->add_child(n);
	t.frame();
	EXPECT_FALSE(n->is_on_screen());
	n->set_position(Vector2(-5, 100)); // the 20x20 rectangle reaches in
	t.frame();
	EXPECT_TRUE(n->is_on_screen());
	// The node's x goes from -5 to 395, past the 320 wide screen.
	t.root->set_canvas_transform(Matrix32(0, Vector2(400, 0))); // the view moves away
	t.frame();
	EXPECT_FALSE(n->is_on_screen());
	// Starting off screen must not count as an exit.
	EXPECT_EQ(w.events, (std::vector<std::string>{ "enter", "exit" }));
	memdelete(n);
}
