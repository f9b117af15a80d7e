#ifndef VX_PARALLAX_BACKGROUND_H
#define VX_PARALLAX_BACKGROUND_H

#include "scene/2d/canvas_layer.h"
#include "scene/2d/node_2d.h"

// A canvas layer (below the world by default) that scrolls with the
// viewport's current camera: its ParallaxLayer children move by the
// camera's scroll times their motion scale, so distant layers move slower.
// The camera's zoom scales the whole background unless
// scroll_ignore_camera_zoom is set. With scroll limits (begin < end on an
// axis) the background stops scrolling at them.
class ParallaxBackground : public CanvasLayer {
	OBJ_TYPE(ParallaxBackground, CanvasLayer);

	Point2 offset;
	float scale = 1.0;
	Point2 base_offset;
	Point2 base_scale = Point2(1, 1);
	Point2 screen_offset;
	Point2 limit_begin;
	Point2 limit_end;
	bool ignore_camera_zoom = false;
	StringName group_name;

	void _update_scroll();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void _camera_moved(const Matrix32 &p_transform);

	void set_scroll_offset(const Point2 &p_offset);
	Point2 get_scroll_offset() const { return offset; }
	void set_scroll_base_offset(const Point2 &p_offset);
	Point2 get_scroll_base_offset() const { return base_offset; }
	void set_scroll_base_scale(const Point2 &p_scale);
	Point2 get_scroll_base_scale() const { return base_scale; }
	void set_limit_begin(const Point2 &p_limit);
	Point2 get_limit_begin() const { return limit_begin; }
	void set_limit_end(const Point2 &p_limit);
	Point2 get_limit_end() const { return limit_end; }
	void set_ignore_camera_zoom(bool p_ignore);
	bool is_ignore_camera_zoom() const { return ignore_camera_zoom; }

	ParallaxBackground();
};

// One layer of a ParallaxBackground: placed at its own position plus the
// background's scroll times motion_scale plus motion_offset. With
// motion_mirroring set on an axis, the layer repeats every that many
// units along it (the drawing of one period must fill the screen).
class ParallaxLayer : public Node2D {
	OBJ_TYPE(ParallaxLayer, Node2D);

	Point2 orig_offset;
	Point2 motion_scale = Point2(1, 1);
	Point2 motion_offset;
	Size2 mirroring;

	void _update_mirroring();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_motion_scale(const Point2 &p_scale);
	Point2 get_motion_scale() const { return motion_scale; }
	void set_motion_offset(const Point2 &p_offset);
	Point2 get_motion_offset() const { return motion_offset; }
	void set_mirroring(const Size2 &p_mirroring);
	Size2 get_mirroring() const { return mirroring; }

	void set_base_offset_and_scale(const Point2 &p_offset, float p_scale);

	ParallaxLayer() {}
};

#endif
