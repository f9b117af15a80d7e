/*
 * Saves nodes in scene files, loads them back and compares the result with what was set.
 * property_cases() lists one property and value for each case, and scene_formats() tells which
 * file formats to try. For each pair the first test makes a fresh node, sets the property, packs,
 * saves, loads and instances it, then compares through describe(), which turns values and
 * resources into text. The second test takes a sprite with a shader material along the same path.
 * Both work in a temporary directory that has to be empty again before it is removed.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "scene/2d/animated_sprite.h"
#include "scene/2d/camera_2d.h"
#include "scene/2d/canvas_layer.h"
#include "scene/2d/light_2d.h"
#include "scene/2d/misc_2d.h"
#include "scene/2d/parallax_background.h"
#include "scene/2d/sprite.h"
#include "scene/resources/packed_scene.h"

#include "tests/nodes2d/nodes2d_test.h"

// Every stored property of the 2D nodes, set to a value that is not its
// default, survives saving the node in a scene file and loading it back,
// in each scene format the build can write.

static Image test_image(int p_w, int p_h, int p_seed) {
	DVector<uint8_t> data;
	data.resize(p_w * p_h * 4);
	{
		DVector<uint8_t>::Write w = data.write();
		for (int i = 0; i < p_w * p_h; i++) {
			// The seed shifts red and sets blue, so textures with different seeds never describe
			// alike: seed 1 starts with (1, 0, 31, 255) and seed 2 with (2, 0, 62, 255). Values
			// past 255 wrap, which is harmless as the same bytes are expected back.
			w[i * 4 + 0] = (uint8_t)(i * 13 + p_seed);
			w[i * 4 + 1] = (uint8_t)(i * 7);
			w[i * 4 + 2] = (uint8_t)(p_seed * 31);
			w[i * 4 + 3] = 255;
		}
	}
	return Image(p_w, p_h, 0, Image::FORMAT_RGBA, data);
}

static Ref<ImageTexture> test_texture(int p_seed) {
	Ref<ImageTexture> t = memnew(ImageTexture);
	// The flags are part of the texture's description, so they have to survive the file as well as
	// the pixels.
	t->create_from_image(test_image(8, 4, p_seed), Texture::FLAG_FILTER);
	return t;
}

static Ref<SpriteFrames> test_frames() {
	Ref<SpriteFrames> f = memnew(SpriteFrames);
	f->add_frame("default", test_texture(1));
	f->add_frame("default", test_texture(2));
	f->add_animation("run");
	// Speed and looping are set on the second animation, so a loader that brings back just the
	// frames is noticed.
	f->set_animation_speed("run", 12);
	f->set_animation_loop("run", false);
	f->add_frame("run", test_texture(3));
	return f;
}

// A description of a value that objects are compared by.
static std::string describe(const Variant &p_value) {
	// Plain values are compared by their construct string.
	if (p_value.get_type() != Variant::OBJECT)
		return to_std(p_value.get_construct_string());
	// A loaded resource is a new object, so comparing pointers would fail even for a perfect copy.
	// Objects are described by their content instead.
	Object *o = p_value;
	if (!o)
		return "null";
	if (ImageTexture *t = Object::cast_to<ImageTexture>(o)) {
		Image img = t->get_data();
		std::string s = "ImageTexture " + std::to_string(t->get_width()) + "x" + std::to_string(t->get_height()) + " flags " + std::to_string(t->get_flags()) + " px";
		// Every byte is written out, 8 x 4 x 4 = 128 numbers for a test texture, so a single
		// changed channel makes the texts differ.
		DVector<uint8_t> d = img.get_data();
		DVector<uint8_t>::Read r = d.read();
		for (int i = 0; i < d.size(); i++)
			s += " " + std::to_string(r[i]);
		return s;
	}
	if (SpriteFrames *f = Object::cast_to<SpriteFrames>(o)) {
		std::string s = "SpriteFrames";
		List<StringName> names;
		f->get_animation_list(&names);
		for (const List<StringName>::Element *e = names.front(); e; e = e->next()) {
			s += " [" + to_std(e->get()) + " speed " + std::to_string(f->get_animation_speed(e->get())) + " loop " + std::to_string(f->get_animation_loop(e->get()));
			// Frames go through describe() again, so their textures are compared by pixels too.
			// Animations are written in the order the resource lists them, so that order has to
			// match after loading.
			for (int i = 0; i < f->get_frame_count(e->get()); i++)
				s += " " + describe(f->get_frame(e->get(), i));
			s += "]";
		}
		return s;
	}
	if (OccluderPolygon2D *p = Object::cast_to<OccluderPolygon2D>(o))
		return "OccluderPolygon2D " + to_std(Variant(p->get_polygon()).get_construct_string()) + " closed " + std::to_string(p->is_closed()) + " cull " + std::to_string(p->get_cull_mode());
	// Any other class is described by its type name alone, so two different objects of it look
	// equal. A case with a new kind of resource needs its own branch above, or the comparison
	// proves nothing about its content.
	return to_std(o->get_type());
}

// Names the node class and the property as text, since the test creates and sets both by name. The
// Variant holds a reference to a resource value, which keeps it alive for as long as the case.
struct PropertyCase {
	const char *type;
	const char *property;
	Variant value;
};

// Each case is run on a new node with nothing else set, so a value must be accepted without help
// from other properties. It must also differ from the default, or the test stops at that case.
// When a node gains a stored property, add a line here; nothing finds it by itself.
static std::vector<PropertyCase> property_cases() {
	std::vector<PropertyCase> c;
	// CanvasItem, through Node2D.
	c.push_back({ "Node2D", "visible", false });
	c.push_back({ "Node2D", "modulate", Color(0.5, 0.25, 1, 0.75) });
	// 0.1 and its like have no exact binary form, so this also checks that a format keeps enough
	// digits for the value to print the same.
	c.push_back({ "Node2D", "self_modulate", Color(0.1, 0.2, 0.3, 0.4) });
	c.push_back({ "Node2D", "z", -7 });
	c.push_back({ "Node2D", "z_as_relative", false });
	c.push_back({ "Node2D", "toplevel", true });
	c.push_back({ "Node2D", "light_mask", 6 });
	// Enum values are cast to int, the form in which the property is read back and compared.
	c.push_back({ "Node2D", "blend_mode", (int)CanvasItem::BLEND_MODE_ADD });
	c.push_back({ "Node2D", "use_parent_material", true });
	// Node2D.
	c.push_back({ "Node2D", "position", Vector2(12.5, -3) });
	c.push_back({ "Node2D", "rotation", 0.75 });
	c.push_back({ "Node2D", "scale", Vector2(2, 0.5) });
	// Sprite.
	c.push_back({ "Sprite", "texture", test_texture(9) });
	c.push_back({ "Sprite", "centered", false });
	c.push_back({ "Sprite", "offset", Vector2(4, 5) });
	c.push_back({ "Sprite", "flip_h", true });
	c.push_back({ "Sprite", "flip_v", true });
	c.push_back({ "Sprite", "hframes", 4 });
	c.push_back({ "Sprite", "vframes", 3 });
	c.push_back({ "Sprite", "region_enabled", true });
	c.push_back({ "Sprite", "region_rect", Rect2(1, 2, 30, 40) });
	// AnimatedSprite.
	c.push_back({ "AnimatedSprite", "frames", test_frames() });
	// The node has no SpriteFrames in this case or the next ones, so the animation name and frame
	// 3 must be kept even with no frames to check them against. The same holds while loading,
	// where these may be set before the frames are.
	c.push_back({ "AnimatedSprite", "animation", "run" });
	c.push_back({ "AnimatedSprite", "frame", 3 });
	c.push_back({ "AnimatedSprite", "playing", true });
	c.push_back({ "AnimatedSprite", "speed_scale", 2.5 });
	c.push_back({ "AnimatedSprite", "centered", false });
	c.push_back({ "AnimatedSprite", "offset", Vector2(-1, 7) });
	c.push_back({ "AnimatedSprite", "flip_h", true });
	c.push_back({ "AnimatedSprite", "flip_v", true });
	// Camera2D.
	c.push_back({ "Camera2D", "offset", Vector2(3, -4) });
	c.push_back({ "Camera2D", "anchor_mode", (int)Camera2D::ANCHOR_MODE_FIXED_TOP_LEFT });
	c.push_back({ "Camera2D", "rotating", true });
	// The node never enters a tree in this test, so the camera has to remember the flag without a
	// viewport.
	c.push_back({ "Camera2D", "current", true });
	c.push_back({ "Camera2D", "zoom", Vector2(0.5, 2) });
	c.push_back({ "Camera2D", "limit_left", -100 });
	c.push_back({ "Camera2D", "limit_top", -50 });
	c.push_back({ "Camera2D", "limit_right", 900 });
	c.push_back({ "Camera2D", "limit_bottom", 700 });
	c.push_back({ "Camera2D", "smoothing_enabled", true });
	c.push_back({ "Camera2D", "smoothing_speed", 9.5 });
	// CanvasLayer.
	c.push_back({ "CanvasLayer", "layer", -3 });
	c.push_back({ "CanvasLayer", "offset", Vector2(10, 20) });
	c.push_back({ "CanvasLayer", "rotation", 0.5 });
	c.push_back({ "CanvasLayer", "scale", Vector2(3, 2) });
	// Parallax.
	c.push_back({ "ParallaxBackground", "scroll_offset", Vector2(5, 6) });
	c.push_back({ "ParallaxBackground", "scroll_base_offset", Vector2(-5, 6) });
	c.push_back({ "ParallaxBackground", "scroll_base_scale", Vector2(0.5, 2) });
	c.push_back({ "ParallaxBackground", "scroll_limit_begin", Vector2(-50, -60) });
	c.push_back({ "ParallaxBackground", "scroll_limit_end", Vector2(500, 600) });
	c.push_back({ "ParallaxBackground", "scroll_ignore_camera_zoom", true });
	c.push_back({ "ParallaxBackground", "layer", 3 });
	c.push_back({ "ParallaxLayer", "motion_scale", Vector2(0.25, 0.75) });
	c.push_back({ "ParallaxLayer", "motion_offset", Vector2(7, 8) });
	c.push_back({ "ParallaxLayer", "motion_mirroring", Vector2(320, 0) });
	// The smaller nodes.
	c.push_back({ "YSort", "sort_enabled", false });
	// One triangle serves as polygon, as uv and as the occluder's outline below.
	DVector<Vector2> poly;
	poly.push_back(Vector2(0, 0));
	poly.push_back(Vector2(10, 0));
	poly.push_back(Vector2(5, 8));
	DVector<Color> cols;
	cols.push_back(Color(1, 0, 0));
	cols.push_back(Color(0, 1, 0));
	cols.push_back(Color(0, 0, 1));
	// An array property takes the whole DVector as one Variant, and its construct string includes
	// each element, so order and length are compared too.
	c.push_back({ "Polygon2D", "polygon", poly });
	c.push_back({ "Polygon2D", "uv", poly });
	c.push_back({ "Polygon2D", "vertex_colors", cols });
	c.push_back({ "Polygon2D", "color", Color(0.2, 0.4, 0.6, 0.8) });
	c.push_back({ "Polygon2D", "offset", Vector2(1, 2) });
	c.push_back({ "Polygon2D", "texture", test_texture(4) });
	c.push_back({ "Polygon2D", "texture_offset", Vector2(3, 4) });
	c.push_back({ "Polygon2D", "texture_scale", Vector2(2, 3) });
	c.push_back({ "Polygon2D", "texture_rotation", 1.25 });
	c.push_back({ "Polygon2D", "invert_enable", true });
	c.push_back({ "Polygon2D", "invert_border", 42.5 });
	c.push_back({ "VisibilityNotifier2D", "rect", Rect2(-4, -5, 30, 40) });
	// Lights and occluders.
	c.push_back({ "Light2D", "enabled", false });
	c.push_back({ "Light2D", "texture", test_texture(5) });
	c.push_back({ "Light2D", "texture_offset", Vector2(2, -2) });
	c.push_back({ "Light2D", "texture_scale", 1.5 });
	c.push_back({ "Light2D", "color", Color(1, 0.5, 0.2, 1) });
	c.push_back({ "Light2D", "energy", 2.5 });
	c.push_back({ "Light2D", "mode", (int)Light2D::MODE_MASK });
	c.push_back({ "Light2D", "height", 12.0 });
	c.push_back({ "Light2D", "range_z_min", -10 });
	c.push_back({ "Light2D", "range_z_max", 10 });
	c.push_back({ "Light2D", "range_layer_min", -2 });
	c.push_back({ "Light2D", "range_layer_max", 2 });
	c.push_back({ "Light2D", "range_item_cull_mask", 5 });
	c.push_back({ "Light2D", "shadow_enabled", true });
	c.push_back({ "Light2D", "shadow_color", Color(0.1, 0.1, 0.2, 0.5) });
	c.push_back({ "Light2D", "shadow_buffer_size", 512 });
	c.push_back({ "Light2D", "shadow_esm_multiplier", 40.0 });
	c.push_back({ "Light2D", "shadow_item_cull_mask", 3 });
	// Polygon, closed flag and cull mode are the three things describe() prints for an occluder,
	// so all of them are set here.
	Ref<OccluderPolygon2D> occ = memnew(OccluderPolygon2D);
	occ->set_polygon(poly);
	occ->set_closed(false);
	occ->set_cull_mode(OccluderPolygon2D::CULL_CLOCKWISE);
	c.push_back({ "LightOccluder2D", "occluder", occ });
	c.push_back({ "LightOccluder2D", "light_mask", 4 });
	return c;
}

// The scene formats the build saves (the binary one always).
static std::vector<std::string> scene_formats() {
	std::vector<std::string> formats;
	Ref<PackedScene> probe = memnew(PackedScene);
	List<String> exts;
	// The saver is asked with a real PackedScene, because the extensions it offers depend on the
	// resource to be saved.
	ResourceSaver::get_recognized_extensions(probe, &exts);
	// The loop runs over this fixed list, not over the saver's answer, so the result has "scn"
	// first whatever order the saver uses. The test below relies on that for formats[0].
	for (const char *f : { "scn", "tscn" }) {
		if (exts.find(f))
			formats.push_back(f);
	}
	return formats;
}

TEST(Nodes2DSaveLoad, EveryPropertyWithANonDefaultValueComesBackInEachSceneFormat) {
	std::vector<std::string> formats = scene_formats();
	ASSERT_FALSE(formats.empty());
	ASSERT_EQ(formats[0], "scn");
	char tmpl[] = "/tmp/vx_nodes2d_XXXXXX";
	ASSERT_NE(mkdtemp(tmpl), nullptr);
	String dir = String::utf8(tmpl);

	// Counts up for each case and format, so no two saves use the same path and no load can pick
	// up an earlier case's file.
	int n = 0;
	for (const PropertyCase &c : property_cases()) {
		for (const std::string &fmt : formats) {
			SCOPED_TRACE(std::string(c.type) + "." + c.property + " in ." + fmt);
			Object *obj = ObjectTypeDB::instance(c.type);
			// A class that is not a Node gives null here and stops the test, as only nodes can be
			// packed.
			Node *node = Object::cast_to<Node>(obj);
			ASSERT_NE(node, nullptr);
			node->set_name("Saved");
			// Read before anything is set, so this is the true default of a new node. Were the
			// case's value equal to it, a property lost in saving would still seem to come back.
			Variant def = node->get(c.property);
			ASSERT_NE(describe(def), describe(c.value)) << "the case must change the value";
			// Stored properties are listed with the storage usage.
			List<PropertyInfo> plist;
			node->get_property_list(&plist);
			bool stored = false;
			// The usage is a set of bits, so storage is tested with a mask. A property that can be
			// set but lacks this bit is reported here, which explains the failed round trip that
			// follows.
			for (const List<PropertyInfo>::Element *e = plist.front(); e; e = e->next())
				stored = stored || (e->get().name == c.property && (e->get().usage & PROPERTY_USAGE_STORAGE));
			EXPECT_TRUE(stored);

			node->set(c.property, c.value);
			// Reading the value back before saving separates a setter that changes or refuses it
			// from a loss in the file.
			ASSERT_EQ(describe(node->get(c.property)), describe(c.value)) << "the value must stick";

			Ref<PackedScene> scene = memnew(PackedScene);
			ASSERT_EQ(scene->pack(node), OK);
			// The node is gone before the scene is written, so the packed scene must hold all it
			// needs by itself.
			memdelete(node);
			String path = dir.plus_file("case" + itos(n++) + "." + String::utf8(fmt.c_str()));
			ASSERT_EQ(ResourceSaver::save(path, scene), OK);

			Ref<PackedScene> loaded = ResourceLoader::load(path, "", true);
			ASSERT_TRUE(loaded.is_valid());
			// instance() hands over a new node that belongs to the test, so it is deleted below.
			Node *back = loaded->instance();
			ASSERT_NE(back, nullptr);
			EXPECT_EQ(to_std(back->get_type()), c.type);
			// Compared with the case's value, not with the node that was saved, which no longer
			// exists.
			EXPECT_EQ(describe(back->get(c.property)), describe(c.value));
			memdelete(back);
			// rmdir removes only an empty directory, so each file goes as soon as it has been
			// checked.
			unlink(path.utf8().get_data());
		}
	}
	rmdir(tmpl);
}

// A material with a custom shader and its parameters comes back from each
// scene format with the shader's code and the parameter values.
TEST(Nodes2DSaveLoad, ACustomMaterialComesBackWithItsShaderAndParameters) {
	char tmpl[] = "/tmp/vx_nodes2d_XXXXXX";
	ASSERT_NE(mkdtemp(tmpl), nullptr);
	String dir = String::utf8(tmpl);
	for (const std::string &fmt : scene_formats()) {
		SCOPED_TRACE(fmt);
		Sprite *s = memnew(Sprite);
		s->set_name("Lit");
		Ref<CanvasItemShader> shader = memnew(CanvasItemShader);
		// The line break inside the code is deliberate content: a format that writes text has to
		// bring it back unchanged.
		shader->set_fragment_code("uniform vec4 tint;\ncolor *= tint;");
		shader->set_light_code("light.g = 0.0;");
		Ref<CanvasItemMaterial> m = memnew(CanvasItemMaterial);
		m->set_shader(shader);
		m->set_shading_mode(CanvasItemMaterial::SHADING_ONLY_LIGHT);
		m->set_shader_param("tint", Color(0.5, 1, 1, 1));
		// Sets a parameter by its property path instead of the method. The shader code declares no
		// uniform called amount, so the material must keep the value regardless.
		m->set("shader_param/amount", 0.25);
		s->set_material(m);
		Ref<PackedScene> scene = memnew(PackedScene);
		ASSERT_EQ(scene->pack(s), OK);
		memdelete(s);
		// The extension is the only part of the name that differs, which is enough as each format
		// is written once.
		String path = dir.plus_file("material." + String::utf8(fmt.c_str()));
		ASSERT_EQ(ResourceSaver::save(path, scene), OK);
		Ref<PackedScene> loaded = ResourceLoader::load(path, "", true);
		ASSERT_TRUE(loaded.is_valid());
		Node *back = loaded->instance();
		ASSERT_NE(back, nullptr);
		// The Ref is null if the loaded material is of another class, so the check below covers
		// both a missing and a wrong material.
		Ref<CanvasItemMaterial> bm = Object::cast_to<CanvasItem>(back)->get_material();
		ASSERT_TRUE(bm.is_valid());
		EXPECT_EQ(bm->get_shading_mode(), CanvasItemMaterial::SHADING_ONLY_LIGHT);
		// Checked before the code is read, since the lines below go straight through this
		// reference.
		ASSERT_TRUE(bm->get_shader().is_valid());
		EXPECT_EQ(to_std(bm->get_shader()->get_fragment_code()), "uniform vec4 tint;\ncolor *= tint;");
		EXPECT_EQ(to_std(bm->get_shader()->get_light_code()), "light.g = 0.0;");
		EXPECT_EQ(describe(bm->get_shader_param("tint")), describe(Color(0.5, 1, 1, 1)));
		// Read by the same path it was set with, so both the method and the property route are
		// covered after loading.
		EXPECT_EQ(describe(bm->get("shader_param/amount")), describe(0.25));
		// A parameter that was never set gives an empty Variant, so loading must not invent
		// entries.
		EXPECT_EQ(bm->get_shader_param("missing").get_type(), Variant::NIL);
		memdelete(back);
		unlink(path.utf8().get_data());
	}
	rmdir(tmpl);
}
