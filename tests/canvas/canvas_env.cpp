/*
 * Runs the engine's core, platform and visual server inside the test program, feeds them text
 * scenes and produces the images to compare. A CanvasEngine brings the server up, a SceneDriver
 * turns a scene file into server calls, frame() draws, and capture_window takes the screenshot
 * that the Python reference tool judges. Names in a scene file refer to objects made by earlier
 * lines, so the order of lines matters. The driver frees its objects through the server, so it
 * must be destroyed before the engine.
 */
#include "tests/canvas/canvas_env.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "core/image.h"
#include "tests/harness/run_process.h"
#include "tests/harness/x_environment.h"
#include "tests/harness/x_tools.h"

std::string canvas_display() {
	return private_x_display();
}

// One private X server with software GL for the whole program.
static ::testing::Environment *const canvas_x_env = ::testing::AddGlobalTestEnvironment(new PrivateXEnvironment);

// The order matters: the core types are registered before the objects built on them, and the
// thread model, window mode and vsync are chosen before initialize, which starts the platform with
// them.
CanvasEngine::CanvasEngine(int p_width, int p_height, int p_thread_model, bool p_window, const std::string &p_title) {
	os = new CanvasOS;
	os->initialize_core();
	ObjectTypeDB::init();
	register_core_types();
	register_core_driver_types();
	globals = memnew(Globals);
	input_map = memnew(InputMap);
	message_queue = memnew(MessageQueue);
	// Vertical sync off: frames are presented as they are drawn.
	globals->set("display/use_vsync", false);
	os->set_thread_model(p_thread_model);
	if (!p_window)
		os->set_no_window_mode(true);
	os->set_use_vsync(false);
	os->initialize(OS::VideoMode(p_width, p_height, false, false, false), 0, 0);
	os->set_window_title(String::utf8(p_title.c_str()));
}

// Undoes the constructor from the end backwards. The platform is finalized while the message
// queue, input map and globals still exist, and the OS object itself goes last because
// finalize_core is called on it.
CanvasEngine::~CanvasEngine() {
	os->finalize();
	memdelete(message_queue);
	memdelete(input_map);
	memdelete(globals);
	unregister_core_driver_types();
	unregister_core_types();
	os->finalize_core();
	delete os;
}

// Draws a single frame. Nothing runs between calls, so a test that needs several frames, or wants
// window events handled, has to call this repeatedly.
void CanvasEngine::frame() {
	os->process_events();
	vs()->sync();
	vs()->draw();
	vs()->sync();
}

bool capture_window(const std::string &p_title, const std::string &p_png) {
	unsigned long w = 0;
	// A new window may take a moment to appear, so the search is repeated up to 200 times with 20
	// ms between tries, about 4 seconds plus the time of the searches. It stops at the first
	// match.
	for (int i = 0; i < 200 && !w; i++) {
		w = find_window_by_title(p_title);
		if (!w)
			sleep_ms(20);
	}
	if (!w)
		return false;
	char id[32];
	snprintf(id, sizeof(id), "0x%lx", w);
	// Starts as a failure, so the capture counts only if x_tool stores an exit code of 0.
	int code = -1;
	x_tool("import", { "-window", id, p_png }, &code);
	return code == 0;
}

std::string canvas_reference_tool() {
	// An absolute path from the build: __FILE__ may be relative to the build
	// directory (compiler caches rewrite it), and tests run elsewhere.
	return std::string(VEXEL_TEST_SOURCE_DIR) + "/canvas/canvas_reference.py";
}

// Debian's interpreter, which has numpy and Pillow (python3-numpy,
// python3-pil), whatever else is first on PATH.
static const char *python = "/usr/bin/python3";

bool reference_tool_available() {
	// The import fails with a non-zero exit code if either module is absent, so one short run
	// checks the interpreter and both libraries.
	ProcessResult r = run_process(python, { "-c", "import numpy, PIL" });
	return r.exit_code == 0;
}

// The script path goes first, then the caller's arguments. The report receives standard output
// followed by standard error on success and failure alike, and may be null when the caller wants
// only the verdict.
bool reference_run(const std::vector<std::string> &p_args, std::string *r_report) {
	std::vector<std::string> args = { canvas_reference_tool() };
	args.insert(args.end(), p_args.begin(), p_args.end());
	ProcessOptions opt;
	opt.timeout_ms = 60000;
	ProcessResult r = run_process(python, args, opt);
	if (r_report)
		*r_report = r.out + r.err;
	return r.exit_code == 0;
}

bool reference_render(const std::string &p_scene, const std::string &p_png, std::string *r_report) {
	return reference_run({ "render", p_scene, p_png }, r_report);
}

bool reference_compare(const std::string &p_shot, const std::string &p_ref, std::string *r_report) {
	// The last argument is a path derived from the screenshot, so shot.png is paired with
	// shot.png.diff.png in the same directory.
	return reference_run({ "compare", p_shot, p_ref, p_shot + ".diff.png" }, r_report);
}

std::string canvas_fixture(const std::string &p_name) {
	return std::string(VEXEL_TEST_FIXTURES) + "/canvas/" + p_name;
}

// --- Scenes ------------------------------------------------------------------

static std::vector<std::string> _split(const std::string &p_line) {
	// Any run of whitespace separates words and a blank line gives an empty list. Quotes have no
	// meaning, so names in a scene cannot contain spaces.
	std::vector<std::string> out;
	std::istringstream in(p_line);
	std::string w;
	while (in >> w)
		out.push_back(w);
	return out;
}

// Takes four words, red, green, blue and alpha, starting at index i. The line must reach at least
// word i + 3.
static Color _color(const std::vector<std::string> &p, size_t i) {
	return Color(atof(p[i].c_str()), atof(p[i + 1].c_str()), atof(p[i + 2].c_str()), atof(p[i + 3].c_str()));
}

static VisualServer::MaterialBlendMode _blend(const std::string &p_name) {
	if (p_name == "add")
		return VisualServer::MATERIAL_BLEND_MODE_ADD;
	if (p_name == "sub")
		return VisualServer::MATERIAL_BLEND_MODE_SUB;
	if (p_name == "mul")
		return VisualServer::MATERIAL_BLEND_MODE_MUL;
	if (p_name == "premult")
		return VisualServer::MATERIAL_BLEND_MODE_PREMULT_ALPHA;
	// Mix is both the default and the answer for a name not listed above.
	return VisualServer::MATERIAL_BLEND_MODE_MIX;
}

// Static and independent of the server, so the size can be known before an engine is created. An
// unreadable file or one without a complete size line returns false and leaves the outputs
// untouched.
bool SceneDriver::read_size(const std::string &p_path, int *r_width, int *r_height) {
	std::ifstream in(p_path);
	std::string line;
	while (std::getline(in, line)) {
		std::vector<std::string> p = _split(line);
		if (p.size() == 3 && p[0] == "size") {
			*r_width = atoi(p[1].c_str());
			*r_height = atoi(p[2].c_str());
			return true;
		}
	}
	return false;
}

// Meant to be called once per driver, since a second call would replace the viewport and canvas
// handles. After an error part of the scene may already exist on the server; those objects stay in
// the maps for the destructor.
bool SceneDriver::load(const std::string &p_path, std::string *r_error) {
	std::ifstream in(p_path);
	if (!in) {
		*r_error = "cannot open " + p_path;
		return false;
	}
	viewport = vs->viewport_create();
	canvas = vs->canvas_create();
	vs->viewport_attach_canvas(viewport, canvas);
	vs->viewport_attach_to_screen(viewport, 0);

	std::string line;
	while (std::getline(in, line)) {
		std::vector<std::string> p = _split(line);
		// A '#' marks a comment only at the start of the first word; later in a line it is an
		// ordinary word.
		if (p.empty() || p[0][0] == '#')
			continue;
		const std::string &c = p[0];
		// Index 0 is the command itself, so f(1) is its first argument. Text that is not a number
		// reads as 0.
		auto f = [&](size_t i) { return (float)atof(p[i].c_str()); };
		if (c == "size") {
			width = atoi(p[1].c_str());
			height = atoi(p[2].c_str());
			// The viewport gets its rectangle only here; the default width and height of the class
			// are not sent to the server.
			vs->viewport_set_rect(viewport, VisualServer::ViewportRect(0, 0, width, height));
		} else if (c == "clear") {
			vs->set_default_clear_color(Color(f(1), f(2), f(3), 1));
		} else if (c == "modulate") {
			vs->canvas_set_modulate(canvas, _color(p, 1));
		} else if (c == "texture") {
			// Words 8 to 11 and 12 to 15 are the two colours of a checkerboard. The cell size is
			// at least 1 because it is a divisor. With a cell of 4, pixel (5, 2) gives 1 + 0, odd,
			// so the second colour; pixel (5, 6) gives 1 + 1, even, so the first.
			int w = atoi(p[2].c_str()), h = atoi(p[3].c_str()), cell = MAX(atoi(p[7].c_str()), 1);
			Color c1 = _color(p, 8), c2 = _color(p, 12);
			Image img(w, h, false, Image::FORMAT_RGBA);
			for (int y = 0; y < h; y++)
				for (int x = 0; x < w; x++)
					img.put_pixel(x, y, ((x / cell + y / cell) % 2) ? c2 : c1);
			uint32_t flags = 0;
			if (p[4] == "1")
				flags |= VisualServer::TEXTURE_FLAG_FILTER;
			if (p[5] == "1")
				flags |= VisualServer::TEXTURE_FLAG_REPEAT;
			textures[p[1]] = vs->texture_create_from_image(img, flags);
		} else if (c == "rtview") {
			// A second viewport that is not attached to the screen: it renders into a texture,
			// which "rtshow" draws later. Items reach its canvas by naming "rt" as their parent.
			rt_viewport = vs->viewport_create();
			rt_canvas = vs->canvas_create();
			vs->viewport_set_rect(rt_viewport, VisualServer::ViewportRect(0, 0, atoi(p[1].c_str()), atoi(p[2].c_str())));
			vs->viewport_set_as_render_target(rt_viewport, true);
			vs->viewport_set_render_target_update_mode(rt_viewport, VisualServer::RENDER_TARGET_UPDATE_ALWAYS);
			vs->viewport_attach_canvas(rt_viewport, rt_canvas);
		} else if (c == "item") {
			RID item = vs->canvas_item_create();
			// "canvas" and "rt" are reserved parent names; any other word must be an item defined
			// earlier in the file.
			RID parent = p[2] == "canvas" ? canvas : p[2] == "rt" ? rt_canvas : items[p[2]];
			vs->canvas_item_set_parent(item, parent);
			vs->canvas_item_set_transform(item, Matrix32(0, Vector2(f(3), f(4))));
			items[p[1]] = item;
		} else if (c == "set") {
			RID item = items[p[1]];
			// A key that matches none of the names below changes nothing and raises no error,
			// unlike "lset", which rejects unknown keys.
			const std::string &key = p[2];
			const std::string &v = p[3];
			if (key == "z")
				vs->canvas_item_set_z(item, atoi(v.c_str()));
			else if (key == "zrel")
				vs->canvas_item_set_z_as_relative_to_parent(item, v == "1");
			else if (key == "sorty")
				vs->canvas_item_set_sort_children_by_y(item, v == "1");
			else if (key == "clip")
				vs->canvas_item_set_clip(item, v == "1");
			else if (key == "opacity")
				vs->canvas_item_set_opacity(item, f(3));
			else if (key == "selfopacity")
				vs->canvas_item_set_self_opacity(item, f(3));
			else if (key == "ontop")
				vs->canvas_item_set_on_top(item, v == "1");
			else if (key == "blend")
				vs->canvas_item_set_blend_mode(item, _blend(v));
			else if (key == "visible")
				vs->canvas_item_set_visible(item, v == "1");
			else if (key == "lightmask")
				vs->canvas_item_set_light_mask(item, atoi(v.c_str()));
			else if (key == "material")
				vs->canvas_item_set_material(item, materials[v]);
			else if (key == "parentmaterial")
				vs->canvas_item_set_use_parent_material(item, v == "1");
		} else if (c == "mirror") {
			vs->canvas_set_item_mirroring(canvas, items[p[1]], Vector2(f(2), f(3)));
		} else if (c == "light") {
			// light NAME TEXTURE X Y
			RID light = vs->canvas_light_create();
			vs->canvas_light_attach_to_canvas(light, canvas);
			vs->canvas_light_set_texture(light, textures[p[2]]);
			vs->canvas_light_set_transform(light, Matrix32(0, Vector2(f(3), f(4))));
			lights[p[1]] = light;
		} else if (c == "lset") {
			RID light = lights[p[1]];
			// Some settings read more than one value: "offset" and "zrange" take two words, the
			// colours four. A "mode" other than sub, mix or mask means add.
			const std::string &key = p[2];
			if (key == "scale")
				vs->canvas_light_set_scale(light, f(3));
			else if (key == "offset")
				vs->canvas_light_set_texture_offset(light, Vector2(f(3), f(4)));
			else if (key == "color")
				vs->canvas_light_set_color(light, _color(p, 3));
			else if (key == "energy")
				vs->canvas_light_set_energy(light, f(3));
			else if (key == "height")
				vs->canvas_light_set_height(light, f(3));
			else if (key == "zrange")
				vs->canvas_light_set_z_range(light, atoi(p[3].c_str()), atoi(p[4].c_str()));
			else if (key == "mask")
				vs->canvas_light_set_item_mask(light, atoi(p[3].c_str()));
			else if (key == "shadowmask")
				vs->canvas_light_set_item_shadow_mask(light, atoi(p[3].c_str()));
			else if (key == "enabled")
				vs->canvas_light_set_enabled(light, p[3] == "1");
			else if (key == "mode")
				vs->canvas_light_set_mode(light, p[3] == "sub" ? VisualServer::CANVAS_LIGHT_MODE_SUB : p[3] == "mix" ? VisualServer::CANVAS_LIGHT_MODE_MIX : p[3] == "mask" ? VisualServer::CANVAS_LIGHT_MODE_MASK : VisualServer::CANVAS_LIGHT_MODE_ADD);
			else if (key == "shadow")
				vs->canvas_light_set_shadow_enabled(light, p[3] == "1");
			else if (key == "shadowsize")
				vs->canvas_light_set_shadow_buffer_size(light, atoi(p[3].c_str()));
			else if (key == "shadowcolor")
				vs->canvas_light_set_shadow_color(light, _color(p, 3));
			else {
				*r_error = "unknown light setting: " + line;
				return false;
			}
		} else if (c == "occluder") {
			// occluder NAME X Y CULL(none|cw|ccw) MASK CLOSED(0|1) x y x y ...
			RID polygon = vs->canvas_occluder_polygon_create();
			DVector<Vector2> points;
			// Coordinates start at word 7 and are taken in pairs, so words 7 to 12 make three
			// points and a single number left over is dropped.
			for (size_t i = 7; i + 1 < p.size(); i += 2)
				points.push_back(Vector2(f(i), f(i + 1)));
			vs->canvas_occluder_polygon_set_shape(polygon, points, p[6] == "1");
			vs->canvas_occluder_polygon_set_cull_mode(polygon, p[4] == "cw" ? VisualServer::CANVAS_OCCLUDER_POLYGON_CULL_CLOCKWISE : p[4] == "ccw" ? VisualServer::CANVAS_OCCLUDER_POLYGON_CULL_COUNTER_CLOCKWISE : VisualServer::CANVAS_OCCLUDER_POLYGON_CULL_DISABLED);
			RID occluder = vs->canvas_light_occluder_create();
			vs->canvas_light_occluder_attach_to_canvas(occluder, canvas);
			vs->canvas_light_occluder_set_polygon(occluder, polygon);
			vs->canvas_light_occluder_set_transform(occluder, Matrix32(0, Vector2(f(2), f(3))));
			vs->canvas_light_occluder_set_light_mask(occluder, atoi(p[5].c_str()));
			occluders[p[1]] = occluder;
			// The polygon and the occluder that uses it are separate server objects, so both
			// handles are kept under the same name to be freed.
			occluder_polygons[p[1]] = polygon;
		} else if (c == "material") {
			// material NAME normal|unshaded|lightonly
			RID material = vs->canvas_item_material_create();
			vs->canvas_item_material_set_shading_mode(material, p[2] == "unshaded" ? VisualServer::CANVAS_ITEM_SHADING_UNSHADED : p[2] == "lightonly" ? VisualServer::CANVAS_ITEM_SHADING_ONLY_LIGHT : VisualServer::CANVAS_ITEM_SHADING_NORMAL);
			materials[p[1]] = material;
		} else if (c == "shader") {
			// shader NAME fragment|light GLSL...: one more line of the snippet
			if (!shaders.count(p[1]))
				shaders[p[1]] = vs->canvas_item_shader_create();
			std::string code;
			// The code is cut from the raw line, not rebuilt from the words, to keep its spacing.
			// In "shader s light X = 1;" the word "light" starts at 9, is 5 long and is followed
			// by one space, so the code begins at 15.
			size_t at = line.find(p[2]) + p[2].size() + 1;
			code = at < line.size() ? line.substr(at) : "";
			// Each line is appended to its half, fragment or light, and both halves are sent again
			// in full. The server therefore has the complete shader after the last line for that
			// name.
			std::pair<std::string, std::string> &sc = shader_code[p[1]];
			(p[2] == "light" ? sc.second : sc.first) += code + "\n";
			vs->canvas_item_shader_set_code(shaders[p[1]], String::utf8(sc.first.c_str()), String::utf8(sc.second.c_str()));
		} else if (c == "pyfrag" || c == "pylight") {
			// The reference's own account of a shader: nothing to send.
		} else if (c == "mset") {
			// mset MATERIAL shader NAME | param NAME v1 [v2 [v3 [v4]]]
			RID material = materials[p[1]];
			if (p[2] == "shader") {
				vs->canvas_item_material_set_shader(material, shaders[p[3]]);
			} else {
				// Four words precede the values, so their number picks the type: "mset m param p 1
				// 0 0" has 7 words, which leaves 3 and makes a Vector3. One value is a float, two
				// a Vector2 and four a colour.
				size_t n = p.size() - 4;
				Variant v = n == 1 ? Variant(f(4)) : n == 2 ? Variant(Vector2(f(4), f(5))) : n == 3 ? Variant(Vector3(f(4), f(5), f(6))) : Variant(_color(p, 4));
				vs->canvas_item_material_set_shader_param(material, StringName(String::utf8(p[3].c_str())), v);
			}
		} else {
			// The remaining commands all draw on an item named in word 1. Checking it once here
			// lets the branches below use the handle directly.
			if (p.size() < 2 || !items.count(p[1])) {
				*r_error = "unknown line: " + line;
				return false;
			}
			RID item = items[p[1]];
			if (c == "rect") {
				vs->canvas_item_add_rect(item, Rect2(f(2), f(3), f(4), f(5)), _color(p, 6));
			} else if (c == "circle") {
				vs->canvas_item_add_circle(item, Vector2(f(2), f(3)), f(4), _color(p, 5));
			} else if (c == "line") {
				// The width is an optional word after the colour and defaults to 1.
				vs->canvas_item_add_line(item, Vector2(f(2), f(3)), Vector2(f(4), f(5)), _color(p, 6), p.size() > 10 ? f(10) : 1.0);
			} else if (c == "poly" || c == "tris" || c == "prim") {
				Vector<Point2> points;
				// The colour fills words 2 to 5, so the points start at 6. Polygons and triangle
				// arrays get this one colour for the whole shape, a primitive gets a copy for each
				// point.
				for (size_t i = 6; i + 1 < p.size(); i += 2)
					points.push_back(Vector2(f(i), f(i + 1)));
				Vector<Color> colors;
				colors.push_back(_color(p, 2));
				if (c == "poly") {
					vs->canvas_item_add_polygon(item, points, colors);
				} else if (c == "tris") {
					vs->canvas_item_add_triangle_array(item, Vector<int>(), points, colors);
				} else {
					Vector<Color> per_point;
					for (int i = 0; i < points.size(); i++)
						per_point.push_back(colors[0]);
					vs->canvas_item_add_primitive(item, points, per_point, Vector<Point2>(), RID());
				}
			} else if (c == "ptrtris") {
				// Recorded from arrays the caller owns, which it then changes
				// and frees: the item must draw what it was given.
				std::vector<Point2> points;
				for (size_t i = 6; i + 1 < p.size(); i += 2)
					points.push_back(Vector2(f(i), f(i + 1)));
				std::vector<Color> colors(points.size(), _color(p, 2));
				std::vector<int> indices(points.size());
				for (size_t i = 0; i < indices.size(); i++)
					indices[i] = (int)i;
				// The indices simply count up, so each three points in order form a triangle: six
				// points give 6 / 3 = 2.
				vs->canvas_item_add_triangle_array_ptr(item, (int)indices.size() / 3, indices.data(), points.data(), colors.data());
				for (size_t i = 0; i < points.size(); i++) {
					// The overwritten data would look clearly different if it were drawn: point
					// (10, 20) becomes (20, 50), the colour is inverted and zero indices collapse
					// the triangles.
					points[i] = Vector2(points[i].y, points[i].x + 40);
					colors[i] = Color(1 - colors[i].r, 1 - colors[i].g, 1 - colors[i].b, 1);
					indices[i] = 0;
				}
			} else if (c == "texrect") {
				bool tile = p.size() > 7 && p[7] == "tile";
				vs->canvas_item_add_texture_rect(item, Rect2(f(2), f(3), f(4), f(5)), textures[p[6]], tile);
			} else if (c == "region") {
				// Words 2 to 5 are the target rectangle and 6 to 9 the part of the texture, so the
				// texture name comes last, in word 10.
				vs->canvas_item_add_texture_rect_region(item, Rect2(f(2), f(3), f(4), f(5)), textures[p[10]], Rect2(f(6), f(7), f(8), f(9)));
			} else if (c == "style") {
				vs->canvas_item_add_style_box(item, Rect2(f(2), f(3), f(4), f(5)), Rect2(), textures[p[6]], Vector2(f(7), f(8)), Vector2(f(9), f(10)));
			} else if (c == "rtshow") {
				vs->canvas_item_add_texture_rect(item, Rect2(f(2), f(3), f(4), f(5)), vs->viewport_get_render_target_texture(rt_viewport));
			} else if (c == "xform") {
				Matrix32 m;
				// The six numbers are the x axis, the y axis and the origin, so "1 0 0 1 20 5" is
				// a plain shift by (20, 5).
				m.elements[0] = Vector2(f(2), f(3));
				m.elements[1] = Vector2(f(4), f(5));
				m.elements[2] = Vector2(f(6), f(7));
				vs->canvas_item_add_set_transform(item, m);
			} else if (c == "blendcmd") {
				vs->canvas_item_add_set_blend_mode(item, _blend(p[2]));
			} else if (c == "clipignore") {
				vs->canvas_item_add_clip_ignore(item, p[2] == "1");
			} else {
				*r_error = "unknown command: " + line;
				return false;
			}
		}
	}
	return true;
}

SceneDriver::~SceneDriver() {
	// Users are freed before what they use: occluders before their polygons, items before textures
	// and materials, materials before shaders, and the canvas after the lights and items on it.
	for (auto &e : lights)
		vs->free(e.second);
	for (auto &e : occluders)
		vs->free(e.second);
	for (auto &e : occluder_polygons)
		vs->free(e.second);
	for (auto &e : items)
		vs->free(e.second);
	for (auto &e : textures)
		vs->free(e.second);
	for (auto &e : materials)
		vs->free(e.second);
	for (auto &e : shaders)
		vs->free(e.second);
	vs->free(canvas);
	vs->free(viewport);
	// These two exist only if the scene had an "rtview" line.
	if (rt_viewport.is_valid()) {
		vs->free(rt_canvas);
		vs->free(rt_viewport);
	}
}
