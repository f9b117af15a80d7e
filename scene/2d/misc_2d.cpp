/*
 * Implements three canvas nodes: one asks the visual server to draw its children in y order, one
 * draws a filled or inverted polygon, and one reports when a rectangle comes onto or leaves the
 * screen. The polygon's setters store a value and ask for a redraw; points, texture coordinates
 * and colours are worked out afresh in the draw notification. The notifier polls: while it is in
 * the tree, each process notification compares the rectangle's place on the screen with the
 * viewport and signals a change.
 */
#include "scene/2d/misc_2d.h"

#include "core/math/math_funcs.h"
#include "core/object_type_db.h"
#include "scene/main/viewport.h"
#include "servers/visual_server.h"

// --- YSort ----------------------------------------------------------------

void YSort::set_sort_enabled(bool p_enabled) {
	sort_enabled = p_enabled;
	// The flag is stored even when there is no server, so the getter still answers correctly.
	if (VisualServer::get_singleton())
		VisualServer::get_singleton()->canvas_item_set_sort_children_by_y(get_canvas_item(), p_enabled);
}

void YSort::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_sort_enabled", "enabled"), &YSort::set_sort_enabled);
	ObjectTypeDB::bind_method(_MD("is_sort_enabled"), &YSort::is_sort_enabled);
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "sort_enabled"), "set_sort_enabled", "is_sort_enabled");
}

YSort::YSort() {
	// The field already starts as true, but the server has to be told as well, which only the
	// setter does.
	set_sort_enabled(true);
}

// --- Polygon2D ------------------------------------------------------------

void Polygon2D::_notification(int p_what) {
	// Fewer than three points enclose no area, so nothing is drawn.
	if (p_what != NOTIFICATION_DRAW || polygon.size() < 3)
		return;
	// The offset is added to a copy of the points, so get_polygon returns them as they were set,
	// while the texture mapping below sees the shifted ones.
	Vector<Point2> points;
	for (int i = 0; i < polygon.size(); i++)
		points.push_back(polygon[i] + offset);
	if (invert) {
		// The border rectangle around the polygon with the polygon cut out:
		// the outline joined to the rectangle through its first point.
		Rect2 bounds(points[0], Size2());
		for (int i = 1; i < points.size(); i++)
			bounds.expand_to(points[i]);
		// The border is a margin on every side: an outline from 0 to 10 on an axis, with a border
		// of 100, gives a rectangle from -100 to 110.
		bounds = bounds.grow(invert_border);
		Vector<Point2> outer;
		outer.push_back(bounds.pos);
		outer.push_back(bounds.pos + Vector2(bounds.size.x, 0));
		outer.push_back(bounds.pos + bounds.size);
		outer.push_back(bounds.pos + Vector2(0, bounds.size.y));
		outer.push_back(bounds.pos);
		for (int i = points.size() - 1; i >= 0; i--)
			outer.push_back(points[i]);
		outer.push_back(points[points.size() - 1]);
		outer.push_back(points[0]);
		points = outer;
	}
	Vector<Point2> uvs;
	if (texture.is_valid()) {
		// Explicit uvs need exactly one entry per point. Inverting adds points, so a uv list made
		// for the outline no longer pairs up with them; the invert test also rules out a list
		// whose length happens to match.
		if (uv.size() == points.size() && !invert) {
			uvs = uv;
		} else {
			// This matrix takes a point to texture pixels, and dividing by the texture size gives
			// the uv. With the default placement, (32, 16) on a 64 by 64 texture becomes (0.5,
			// 0.25). A texture scale of 2 doubles that to (1, 0.5), so a larger scale makes the
			// picture look smaller. The offset is added after scaling, so it counts in texture
			// pixels.
			Matrix32 tex_xf;
			tex_xf.set_rotation_and_scale(tex_rot, tex_scale);
			tex_xf.set_origin(tex_ofs);
			Size2 ts = texture->get_size();
			for (int i = 0; i < points.size(); i++) {
				Vector2 p = tex_xf.xform(points[i]);
				uvs.push_back(Vector2(p.x / ts.x, p.y / ts.y));
			}
		}
	}
	Vector<Color> colors;
	// Per-vertex colours follow the same rule as the uvs: one per drawn point and no inversion.
	// Otherwise the list holds the single colour for the whole shape.
	if (vertex_colors.size() == points.size() && !invert) {
		colors = vertex_colors;
	} else {
		colors.push_back(color);
	}
	draw_polygon(points, colors, uvs, texture);
}

Rect2 Polygon2D::get_item_rect() const {
	if (polygon.empty())
		return Rect2();
	// Start from the first point rather than an empty rectangle at the origin, which would pull
	// (0, 0) in. Points (10, 10) and (20, 30) give position (10, 10) and size (10, 20).
	Rect2 r(polygon[0] + offset, Size2());
	for (int i = 1; i < polygon.size(); i++)
		r.expand_to(polygon[i] + offset);
	return r;
}

void Polygon2D::set_polygon(const Vector<Point2> &p_polygon) {
	polygon = p_polygon;
	update();
	// Of the polygon's settings, get_item_rect depends on the points and the offset alone, so
	// these two setters emit this signal and the others just redraw.
	emit_signal("item_rect_changed");
}

void Polygon2D::set_uv(const Vector<Point2> &p_uv) {
	uv = p_uv;
	update();
}

void Polygon2D::set_vertex_colors(const Vector<Color> &p_colors) {
	vertex_colors = p_colors;
	update();
}

void Polygon2D::set_color(const Color &p_color) {
	color = p_color;
	update();
}

void Polygon2D::set_texture(const Ref<Texture> &p_texture) {
	texture = p_texture;
	update();
}

void Polygon2D::set_texture_offset(const Vector2 &p_offset) {
	tex_ofs = p_offset;
	update();
}

void Polygon2D::set_texture_rotation(float p_rot) {
	tex_rot = p_rot;
	update();
}

void Polygon2D::set_texture_scale(const Vector2 &p_scale) {
	tex_scale = p_scale;
	update();
}

void Polygon2D::set_invert(bool p_invert) {
	invert = p_invert;
	update();
}

void Polygon2D::set_invert_border(float p_border) {
	invert_border = p_border;
	update();
}

void Polygon2D::set_offset(const Vector2 &p_offset) {
	offset = p_offset;
	update();
	emit_signal("item_rect_changed");
}

void Polygon2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_polygon", "polygon"), &Polygon2D::set_polygon);
	ObjectTypeDB::bind_method(_MD("get_polygon"), &Polygon2D::get_polygon);
	ObjectTypeDB::bind_method(_MD("set_uv", "uv"), &Polygon2D::set_uv);
	ObjectTypeDB::bind_method(_MD("get_uv"), &Polygon2D::get_uv);
	ObjectTypeDB::bind_method(_MD("set_vertex_colors", "vertex_colors"), &Polygon2D::set_vertex_colors);
	ObjectTypeDB::bind_method(_MD("get_vertex_colors"), &Polygon2D::get_vertex_colors);
	ObjectTypeDB::bind_method(_MD("set_color", "color"), &Polygon2D::set_color);
	ObjectTypeDB::bind_method(_MD("get_color"), &Polygon2D::get_color);
	ObjectTypeDB::bind_method(_MD("set_texture", "texture:Texture"), &Polygon2D::set_texture);
	// The property below refers to this method as get_texture, without the type after the colon.
	ObjectTypeDB::bind_method(_MD("get_texture:Texture"), &Polygon2D::get_texture);
	ObjectTypeDB::bind_method(_MD("set_texture_offset", "texture_offset"), &Polygon2D::set_texture_offset);
	ObjectTypeDB::bind_method(_MD("get_texture_offset"), &Polygon2D::get_texture_offset);
	ObjectTypeDB::bind_method(_MD("set_texture_rotation", "texture_rotation"), &Polygon2D::set_texture_rotation);
	ObjectTypeDB::bind_method(_MD("get_texture_rotation"), &Polygon2D::get_texture_rotation);
	ObjectTypeDB::bind_method(_MD("set_texture_scale", "texture_scale"), &Polygon2D::set_texture_scale);
	ObjectTypeDB::bind_method(_MD("get_texture_scale"), &Polygon2D::get_texture_scale);
	ObjectTypeDB::bind_method(_MD("set_invert", "invert"), &Polygon2D::set_invert);
	ObjectTypeDB::bind_method(_MD("get_invert"), &Polygon2D::get_invert);
	ObjectTypeDB::bind_method(_MD("set_invert_border", "invert_border"), &Polygon2D::set_invert_border);
	ObjectTypeDB::bind_method(_MD("get_invert_border"), &Polygon2D::get_invert_border);
	ObjectTypeDB::bind_method(_MD("set_offset", "offset"), &Polygon2D::set_offset);
	ObjectTypeDB::bind_method(_MD("get_offset"), &Polygon2D::get_offset);

	// Properties find their setters and getters by the names bound above, so a renamed method must
	// be changed in both places.
	ADD_PROPERTY(PropertyInfo(Variant::VECTOR2_ARRAY, "polygon"), "set_polygon", "get_polygon");
	ADD_PROPERTY(PropertyInfo(Variant::VECTOR2_ARRAY, "uv"), "set_uv", "get_uv");
	ADD_PROPERTY(PropertyInfo(Variant::COLOR_ARRAY, "vertex_colors"), "set_vertex_colors", "get_vertex_colors");
	ADD_PROPERTY(PropertyInfo(Variant::COLOR, "color"), "set_color", "get_color");
	ADD_PROPERTY(PropertyInfo(Variant::VECTOR2, "offset"), "set_offset", "get_offset");
	ADD_PROPERTY(PropertyInfo(Variant::OBJECT, "texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture"), "set_texture", "get_texture");
	ADD_PROPERTY(PropertyInfo(Variant::VECTOR2, "texture_offset"), "set_texture_offset", "get_texture_offset");
	ADD_PROPERTY(PropertyInfo(Variant::VECTOR2, "texture_scale"), "set_texture_scale", "get_texture_scale");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "texture_rotation"), "set_texture_rotation", "get_texture_rotation");
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "invert_enable"), "set_invert", "get_invert");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "invert_border", PROPERTY_HINT_RANGE, "0.1,16384,0.1"), "set_invert_border", "get_invert_border");
}

// --- VisibilityNotifier2D -------------------------------------------------

void VisibilityNotifier2D::_check() {
	// Outside the tree there is no screen to compare with, so the answer stays false.
	bool now = false;
	if (is_inside_tree()) {
		Viewport *vp = get_viewport();
		Rect2 screen = vp ? vp->get_visible_rect() : Rect2();
		Matrix32 xf = get_global_transform_with_canvas();
		// The bounding box of the rectangle's corners on the screen.
		Rect2 r(xf.xform(rect.pos), Size2());
		// All four corners are needed because rotation can make any of them the outermost. The box
		// may be larger than the rectangle itself: a 20 by 20 square turned by 45 degrees gets a
		// box about 28 wide, so it can count as on screen while only an empty corner of the box is
		// visible.
		r.expand_to(xf.xform(rect.pos + Vector2(rect.size.x, 0)));
		r.expand_to(xf.xform(rect.pos + rect.size));
		r.expand_to(xf.xform(rect.pos + Vector2(0, rect.size.y)));
		now = screen.intersects(r);
	}
	// Signals mark changes only; a frame with the same answer as the last one ends here.
	if (now == on_screen)
		return;
	// Store the state before emitting, so that a handler calling is_on_screen gets the new answer.
	on_screen = now;
	emit_signal(now ? "enter_screen" : "exit_screen");
}

void VisibilityNotifier2D::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			// Polling also catches movement of the parents or the canvas, which changes the result
			// without touching this node. The first enter_screen therefore comes with a process
			// notification, not on entering the tree.
			set_process(true);
		} break;
		case NOTIFICATION_PROCESS: {
			_check();
		} break;
		case NOTIFICATION_EXIT_TREE: {
			// A node removed while visible still sends exit_screen, so listeners get an exit for
			// each enter. The flag is cleared directly, without measuring the rectangle again.
			if (on_screen) {
				on_screen = false;
				emit_signal("exit_screen");
			}
		} break;
	}
}

void VisibilityNotifier2D::set_rect(const Rect2 &p_rect) {
	rect = p_rect;
	// The on-screen state is not updated here; the next process notification compares the new
	// rectangle.
	emit_signal("item_rect_changed");
}

void VisibilityNotifier2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_rect", "rect"), &VisibilityNotifier2D::set_rect);
	ObjectTypeDB::bind_method(_MD("get_rect"), &VisibilityNotifier2D::get_rect);
	ObjectTypeDB::bind_method(_MD("is_on_screen"), &VisibilityNotifier2D::is_on_screen);
	ADD_PROPERTY(PropertyInfo(Variant::RECT2, "rect"), "set_rect", "get_rect");
	ADD_SIGNAL(MethodInfo("enter_screen"));
	ADD_SIGNAL(MethodInfo("exit_screen"));
}
