#include <gtest/gtest.h>

#include <stdlib.h>

#include "core/io/resource_saver.h"
#include "scene/2d/animated_sprite.h"
#include "scene/2d/camera_2d.h"
#include "scene/2d/canvas_layer.h"
#include "scene/2d/light_2d.h"
#include "scene/2d/parallax_background.h"
#include "scene/2d/sprite.h"
#include "scene/resources/packed_scene.h"
#include "tests/harness/run_process.h"
#include "tests/harness/x_environment.h"
#include "tests/harness/x_tools.h"

#include "tests/nodes2d/nodes2d_test.h"

// The fixture projects in tests/fixtures/nodes2d: scenes made only of the
// 2D nodes, saved by the engine's binary saver. The generator below writes
// them (VX_REGENERATE_FIXTURES=1 rewrites the committed files); the
// pictures the real binary shows of them are compared with references
// that tests/nodes2d/nodes2d_reference.py computes from the same geometry.
//
//   camera_sprites  sprites (scaled, region + flip, a frame of a sheet),
//                   two AnimatedSprites (one played to its last frame, one
//                   stopped on frame 1), a camera following a moved node,
//                   a HUD sprite on a canvas layer
//   parallax        a camera and a two-layer parallax background, the far
//                   layer at half speed and repeating
//   lights          an adding light casting a shadow from an occluder, a
//                   subtracting light, and a sprite with an unshaded
//                   material whose custom shader inverts its colours

static const char *const fixture_names[] = { "camera_sprites", "parallax", "lights" };

static std::string fixture_dir(const std::string &p_name) {
	return std::string(VEXEL_TEST_FIXTURES) + "/nodes2d/" + p_name;
}

static const uint8_t palettes[9][2][3] = {
	{ { 0, 0, 0 }, { 0, 0, 0 } },
	{ { 230, 40, 40 }, { 250, 220, 30 } },
	{ { 30, 200, 60 }, { 20, 40, 160 } },
	{ { 240, 240, 240 }, { 200, 60, 200 } },
	{ { 255, 0, 0 }, { 255, 0, 0 } },
	{ { 0, 255, 0 }, { 0, 255, 0 } },
	{ { 0, 0, 255 }, { 0, 0, 255 } },
	{ { 60, 160, 220 }, { 20, 90, 140 } },
	{ { 120, 80, 40 }, { 90, 200, 90 } },
};

// Blocks of 4x4 pixels in the two colours of palette p_k, unfiltered
// (texture 7 with a white band on its left).
static Ref<ImageTexture> block_texture(int p_k, int p_w, int p_h) {
	DVector<uint8_t> data;
	data.resize(p_w * p_h * 3);
	{
		DVector<uint8_t>::Write w = data.write();
		for (int y = 0; y < p_h; y++) {
			for (int x = 0; x < p_w; x++) {
				const uint8_t *c = palettes[p_k][((x / 4) + (y / 4)) % 2];
				static const uint8_t marker[3] = { 250, 250, 250 };
				if (p_k == 7 && x < 6)
					c = marker; // where each repetition starts
				for (int i = 0; i < 3; i++)
					w[(y * p_w + x) * 3 + i] = c[i];
			}
		}
	}
	Ref<ImageTexture> t = memnew(ImageTexture);
	t->create_from_image(Image(p_w, p_h, 0, Image::FORMAT_RGB, data), 0);
	return t;
}

template <class T>
static T *add(Node *p_parent, Node *p_owner, const char *p_name) {
	T *n = memnew(T);
	n->set_name(p_name);
	p_parent->add_child(n);
	n->set_owner(p_owner);
	return n;
}

static Sprite *sprite(Node *p_parent, Node *p_owner, const char *p_name, const Ref<Texture> &p_tex, const Vector2 &p_pos, bool p_centered) {
	Sprite *s = add<Sprite>(p_parent, p_owner, p_name);
	s->set_texture(p_tex);
	s->set_position(p_pos);
	s->set_centered(p_centered);
	return s;
}

static Node *build_camera_sprites() {
	Node2D *root = memnew(Node2D);
	root->set_name("Main");
	Sprite *a = sprite(root, root, "A", block_texture(1, 16, 8), Vector2(60, 50), true);
	a->set_scale(Vector2(2, 2));
	Sprite *b = sprite(root, root, "B", block_texture(2, 16, 16), Vector2(100, 70), false);
	b->set_region(true);
	b->set_region_rect(Rect2(4, 0, 8, 8));
	b->set_flip_h(true);
	Sprite *c = sprite(root, root, "C", block_texture(3, 16, 16), Vector2(10, 80), false);
	c->set_hframes(2);
	c->set_vframes(2);
	c->set_frame(3);
	c->set_scale(Vector2(3, 3));

	Ref<SpriteFrames> frames = memnew(SpriteFrames);
	frames->add_frame("default", block_texture(4, 8, 8));
	frames->add_frame("default", block_texture(5, 8, 8));
	frames->add_frame("default", block_texture(6, 8, 8));
	frames->set_animation_speed("default", 30);
	frames->set_animation_loop("default", false);
	AnimatedSprite *played = add<AnimatedSprite>(root, root, "Played");
	played->set_sprite_frames(frames);
	played->set_centered(false);
	played->set_position(Vector2(110, 10));
	played->play();
	AnimatedSprite *stopped = add<AnimatedSprite>(root, root, "Stopped");
	stopped->set_sprite_frames(frames);
	stopped->set_centered(false);
	stopped->set_position(Vector2(125, 10));
	stopped->set_frame(1);

	// The camera rides on a node that is moved after the camera was made.
	Node2D *player = add<Node2D>(root, root, "Player");
	Camera2D *cam = add<Camera2D>(player, root, "Camera");
	cam->set_current(true);
	player->set_position(Vector2(70, 60));

	CanvasLayer *hud = add<CanvasLayer>(root, root, "HUD");
	sprite(hud, root, "Badge", block_texture(1, 16, 8), Vector2(2, 2), false);
	return root;
}

static Node *build_parallax() {
	Node2D *root = memnew(Node2D);
	root->set_name("Main");
	ParallaxBackground *bg = add<ParallaxBackground>(root, root, "Background");
	ParallaxLayer *far = add<ParallaxLayer>(bg, root, "Far");
	far->set_motion_scale(Vector2(0.5, 0.5));
	far->set_mirroring(Vector2(160, 0));
	sprite(far, root, "Hills", block_texture(7, 160, 32), Vector2(0, 10), false);
	ParallaxLayer *near = add<ParallaxLayer>(bg, root, "Near");
	sprite(near, root, "Rock", block_texture(8, 32, 16), Vector2(150, 80), false);
	Camera2D *cam = add<Camera2D>(root, root, "Camera");
	cam->set_position(Vector2(200, 60));
	cam->set_current(true);
	return root;
}

static Node *build_lights() {
	Node2D *root = memnew(Node2D);
	root->set_name("Main");
	Sprite *floor = sprite(root, root, "Floor", block_texture(3, 16, 16), Vector2(0, 0), false);
	floor->set_scale(Vector2(10, 10));

	Light2D *lamp = add<Light2D>(root, root, "Lamp");
	lamp->set_texture(block_texture(5, 8, 8));
	lamp->set_texture_scale(8);
	lamp->set_position(Vector2(50, 60));
	lamp->set_shadow_enabled(true);
	Ref<OccluderPolygon2D> wall = memnew(OccluderPolygon2D);
	DVector<Vector2> points;
	points.push_back(Vector2(0, -20));
	points.push_back(Vector2(0, 20));
	wall->set_polygon(points);
	wall->set_closed(false);
	LightOccluder2D *occluder = add<LightOccluder2D>(root, root, "Wall");
	occluder->set_occluder_polygon(wall);
	occluder->set_position(Vector2(70, 60));

	Light2D *shade = add<Light2D>(root, root, "Shade");
	shade->set_texture(block_texture(6, 8, 8));
	shade->set_texture_scale(6);
	shade->set_position(Vector2(120, 60));
	shade->set_mode(Light2D::MODE_SUB);

	Ref<CanvasItemShader> invert = memnew(CanvasItemShader);
	invert->set_fragment_code("uniform float amount = 0.0;\ncolor.rgb = mix(color.rgb, vec3(1.0) - color.rgb, amount);");
	Ref<CanvasItemMaterial> flat = memnew(CanvasItemMaterial);
	flat->set_shading_mode(CanvasItemMaterial::SHADING_UNSHADED);
	flat->set_shader(invert);
	flat->set_shader_param("amount", 1.0);
	Sprite *badge = sprite(root, root, "Badge", block_texture(1, 16, 8), Vector2(40, 90), false);
	badge->set_scale(Vector2(2, 2));
	badge->set_material(flat);
	return root;
}

static std::string engine_cfg(const char *p_name) {
	return std::string("; Made by the generator in tests/nodes2d/test_fixture_scenes.cpp.\n[application]\n\nname=\"Nodes2D ") + p_name +
			"\"\nmain_scene=\"res://main.scn\"\n\n[display]\n\nwidth=160\nheight=120\nresizable=false\n\n"
			"[render]\n\ndefault_clear_color=Color( 0.1, 0.1, 0.1, 1 )\n";
}

static void generate(const std::string &p_dir, const char *p_name) {
	std::string name = p_name;
	Node *root = name == "camera_sprites" ? build_camera_sprites() : name == "lights" ? build_lights() : build_parallax();
	Ref<PackedScene> scene = memnew(PackedScene);
	ASSERT_EQ(scene->pack(root), OK);
	memdelete(root);
	ASSERT_EQ(ResourceSaver::save(String::utf8((p_dir + "/main.scn").c_str()), scene), OK);
	ASSERT_TRUE(write_file(p_dir + "/engine.cfg", engine_cfg(p_name)));
}

static std::vector<uint8_t> read_all(const std::string &p_path) {
	std::vector<uint8_t> out;
	FILE *f = fopen(p_path.c_str(), "rb");
	if (!f)
		return out;
	uint8_t buf[4096];
	size_t n;
	while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
		out.insert(out.end(), buf, buf + n);
	fclose(f);
	return out;
}

TEST(Nodes2DFixtures, CommittedFixturesAreWhatTheGeneratorWrites) {
	const char *regen = getenv("VX_REGENERATE_FIXTURES");
	for (const char *name : fixture_names) {
		SCOPED_TRACE(name);
		if (regen && std::string(regen) == "1") {
			generate(fixture_dir(name), name);
			if (HasFatalFailure())
				return;
		}
		std::string tmp = make_temp_dir("vexel-nodes2d-gen");
		generate(tmp, name);
		for (const char *file : { "main.scn", "engine.cfg" }) {
			std::vector<uint8_t> made = read_all(tmp + "/" + file);
			ASSERT_FALSE(made.empty());
			EXPECT_EQ(made, read_all(fixture_dir(name) + "/" + file)) << file;
		}
		remove_tree(tmp);
	}
}

// --- the real binary on a private X server --------------------------------

static ::testing::Environment *const nodes2d_x_env = ::testing::AddGlobalTestEnvironment(new PrivateXEnvironment);

static std::string reference_tool() {
	return std::string(VEXEL_TEST_SOURCE_DIR) + "/nodes2d/nodes2d_reference.py";
}

static bool capture(unsigned long p_window, const std::string &p_png) {
	char id[32];
	snprintf(id, sizeof(id), "0x%lx", p_window);
	int code = -1;
	x_tool("import", { "-window", id, p_png }, &code);
	return code == 0;
}

// Shows the project in a window and compares a screenshot with the
// reference of p_name; the screenshot is left in p_shot.
static void check_project(const std::string &p_project, const char *p_name, const std::string &p_dir, const std::string &p_shot) {
	if (!private_x_running())
		GTEST_SKIP() << "Xvfb is not installed: the pixel tests need it";
	ASSERT_EQ(run_process("/usr/bin/python3", { "-c", "import numpy, PIL" }).exit_code, 0) << "python3-numpy and python3-pil are needed";
	BackgroundProcess game;
	game.output_path = p_dir + "/output.txt";
	setenv("XDG_DATA_HOME", p_dir.c_str(), 1);
	bool started = game.start(VEXEL_BINARY, { "-ad", "Dummy", "-path", p_project }, p_dir);
	unsetenv("XDG_DATA_HOME");
	ASSERT_TRUE(started);
	std::string title = std::string("Nodes2D ") + p_name;
	unsigned long window = 0;
	for (int i = 0; i < 500 && !window; i++) {
		window = find_window_by_title(title);
		if (!window)
			sleep_ms(20);
	}
	ASSERT_NE(window, 0ul) << game.output();
	// The picture is still from the first frames on (the one animation
	// ends after 0.1 s); a later shot must match as well.
	sleep_ms(1500);
	std::string ref = p_shot + ".ref.png";
	ASSERT_TRUE(capture(window, p_shot));
	ProcessResult r = run_process("/usr/bin/python3", { reference_tool(), "render", p_name, ref });
	ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
	r = run_process("/usr/bin/python3", { reference_tool(), "compare", p_shot, ref });
	EXPECT_EQ(r.exit_code, 0) << r.out << r.err << "\nshot: " << p_shot << "\n"
							  << game.output();
	EXPECT_EQ(game.output().find("ERROR"), std::string::npos) << game.output();
	game.kill_now();
}

static void check_fixture(const char *p_name) {
	std::string dir = make_temp_dir("vexel-nodes2d");
	check_project(fixture_dir(p_name), p_name, dir, dir + "/shot.png");
	if (!::testing::Test::HasFailure())
		remove_tree(dir);
}

TEST(Nodes2DPixels, CameraSpritesAnimatedSpritesAndALayerMatchTheReference) {
	check_fixture("camera_sprites");
}

TEST(Nodes2DPixels, ParallaxLayersScrollWithTheCameraAndRepeat) {
	check_fixture("parallax");
}

TEST(Nodes2DPixels, LightsShadowsAndACustomMaterialMatchTheReference) {
	check_fixture("lights");
}

// A scene drawn by VXScript (tests/fixtures/nodes2d/draw_script, a text
// scene): every drawing method of a script, z order, a YSort, modulate and
// blend modes; each thread model of the renderer must give the same
// pixels.
TEST(Nodes2DPixels, AScriptsDrawCommandsMatchTheReferenceInEveryThreadModel) {
	std::string dir = make_temp_dir("vexel-nodes2d-draw");
	std::string shots[3];
	for (int model = 0; model < 3; model++) {
		std::string project = dir + "/model" + std::to_string(model);
		ASSERT_EQ(system(("cp -r '" + fixture_dir("draw_script") + "' '" + project + "'").c_str()), 0);
		// The render section is the file's last.
		FILE *f = fopen((project + "/engine.cfg").c_str(), "a");
		ASSERT_NE(f, nullptr);
		fprintf(f, "thread_model=%d\n", model);
		fclose(f);
		shots[model] = dir + "/shot" + std::to_string(model) + ".png";
		check_project(project, "draw_script", project, shots[model]);
		if (::testing::Test::HasFatalFailure() || ::testing::Test::IsSkipped())
			return;
	}
	for (int model : { 0, 2 }) {
		ProcessResult r = run_process("/usr/bin/python3", { reference_tool(), "identical", shots[1], shots[model] });
		EXPECT_EQ(r.exit_code, 0) << "thread model " << model << ": " << r.out << r.err;
	}
	if (!::testing::Test::HasFailure())
		remove_tree(dir);
}
