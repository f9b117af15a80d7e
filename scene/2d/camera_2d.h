#ifndef VX_CAMERA_2D_H
#define VX_CAMERA_2D_H

#include "scene/2d/node_2d.h"

// The current camera of a viewport sets the canvas transform of its 2D
// world so that the camera's position shows at the centre of the visible
// rectangle (or at its top-left corner with ANCHOR_MODE_FIXED_TOP_LEFT),
// `zoom` world units per pixel, never showing beyond the limits. With
// smoothing the shown position follows the node's, each idle frame, by
// smoothing_speed x delta of the way. `offset` is added last, so a shake
// moves the picture even at a limit.
class Camera2D : public Node2D {
	OBJ_TYPE(Camera2D, Node2D);

public:
	enum AnchorMode {
		ANCHOR_MODE_FIXED_TOP_LEFT,
		ANCHOR_MODE_DRAG_CENTER,
	};

private:
	bool current = false;
	AnchorMode anchor_mode = ANCHOR_MODE_DRAG_CENTER;
	bool rotating = false;
	Vector2 offset;
	Vector2 zoom = Vector2(1, 1);
	int limit[4] = { -10000000, -10000000, 10000000, 10000000 }; // left, top, right, bottom
	bool smoothing_enabled = false;
	float smoothing = 5.0;
	Point2 smoothed_camera_pos;
	bool first = true;
	Viewport *viewport = nullptr;
	StringName group_name;

	Matrix32 _get_camera_transform();
	void _update_scroll();
	void _make_current(Object *p_which);
	void _set_current(bool p_current);

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_offset(const Vector2 &p_offset);
	Vector2 get_offset() const { return offset; }
	void set_anchor_mode(AnchorMode p_mode);
	AnchorMode get_anchor_mode() const { return anchor_mode; }
	void set_rotating(bool p_rotating);
	bool is_rotating() const { return rotating; }
	void set_zoom(const Vector2 &p_zoom);
	Vector2 get_zoom() const { return zoom; }
	void set_limit(Margin p_margin, int p_limit);
	int get_limit(Margin p_margin) const;
	void set_enable_follow_smoothing(bool p_enabled);
	bool is_follow_smoothing_enabled() const { return smoothing_enabled; }
	void set_follow_smoothing(float p_speed);
	float get_follow_smoothing() const { return smoothing; }

	void set_current(bool p_current);
	bool is_current() const;
	void make_current();
	void clear_current();
	// Jumps to the node's position, skipping the smoothing in progress.
	void reset_smoothing();
	// The centre of the visible area, in canvas coordinates.
	Vector2 get_camera_screen_center() const;
	// The position the camera aims at (the smoothed one while smoothing).
	Vector2 get_camera_position() const { return smoothed_camera_pos; }

	Camera2D();
};

#endif
