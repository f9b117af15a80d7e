#ifndef VX_VIEWPORT_H
#define VX_VIEWPORT_H

#include "core/list.h"
#include "core/math/math_2d.h"
#include "core/os/input_event.h"
#include "scene/main/node.h"
#include "scene/resources/world_2d.h"

// A node that shows the world of its subtree in a rectangle of the screen
// (or of a render target) and delivers input to the nodes under it: first
// "_input", then (unless handled) "_unhandled_input" and, for key events,
// "_unhandled_key_input", each to the nodes of its input groups in reverse
// tree order. The root of every SceneTree is a Viewport named "root".
//
// It owns a rendering-server viewport with one canvas attached (the root
// viewport is attached to the screen unless it renders into a target); the
// GUI and the 3D world are not part of it yet.
class Viewport : public Node {
	OBJ_TYPE(Viewport, Node);

public:
	enum RenderTargetUpdateMode {
		RENDER_TARGET_UPDATE_DISABLED,
		RENDER_TARGET_UPDATE_ONCE,
		RENDER_TARGET_UPDATE_WHEN_VISIBLE,
		RENDER_TARGET_UPDATE_ALWAYS,
	};

private:
	Rect2 rect;

	// The rendering server's viewport and the canvas of this viewport's 2D
	// world (none without a rendering server).
	RID viewport;
	Ref<World2D> world_2d;
	RID canvas; // the canvas of world_2d, attached to the server viewport
	Matrix32 canvas_transform;
	Matrix32 global_canvas_transform;
	StringName camera_group;
	bool attached_to_screen = false;

	bool size_override = false;
	bool size_override_stretch = false;
	Size2 size_override_size;
	Size2 size_override_margin;

	bool render_target = false;
	RenderTargetUpdateMode render_target_update_mode = RENDER_TARGET_UPDATE_WHEN_VISIBLE;
	bool render_target_to_screen = false;
	Rect2 render_target_to_screen_rect;

	bool disable_input = false;
	bool physics_object_picking = false;
	bool audio_listener = false;
	bool audio_listener_2d = false;

	List<InputEvent> physics_picking_events;

	// The per-viewport input groups of the nodes under this viewport.
	StringName input_group;
	StringName unhandled_input_group;
	StringName unhandled_key_input_group;

	void _update_server_rect();
	void _update_screen_attachment();
	bool _ignores_input() const;
	InputEvent _make_input_local(const InputEvent &p_event) const;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_rect(const Rect2 &p_rect);
	Rect2 get_rect() const { return rect; }
	// The visible rectangle in the viewport's own coordinates.
	Rect2 get_visible_rect() const;

	void set_size_override(bool p_enable, const Size2 &p_size = Size2(-1, -1), const Vector2 &p_margin = Vector2());
	Size2 get_size_override() const { return size_override_size; }
	bool is_size_override_enabled() const { return size_override; }
	void set_size_override_stretch(bool p_enable) { size_override_stretch = p_enable; }
	bool is_size_override_stretch_enabled() const { return size_override_stretch; }

	// The rendering server's handles: the viewport, and the canvas that 2D
	// items under this viewport draw on.
	RID get_viewport_rid() const { return viewport; }
	RID get_canvas() const { return canvas; }

	// The 2D world drawn and simulated here (its own unless one is set to
	// share another viewport's).
	void set_world_2d(const Ref<World2D> &p_world);
	Ref<World2D> get_world_2d() const { return world_2d; }
	Ref<World2D> find_world_2d() const { return world_2d; }
	// Where the 2D world's canvas shows (the current Camera2D sets it).
	void set_canvas_transform(const Matrix32 &p_transform);
	Matrix32 get_canvas_transform() const { return canvas_transform; }
	// The stretch of the whole viewport's drawing (size override).
	Matrix32 get_global_canvas_transform() const { return global_canvas_transform; }
	// The group of the 2D cameras (and camera followers) of this viewport.
	StringName get_camera_group() const { return camera_group; }
	// The texture this viewport renders into while it is a render target.
	RID get_render_target_texture() const;

	void set_as_render_target(bool p_enable);
	bool is_set_as_render_target() const { return render_target; }
	void set_render_target_update_mode(RenderTargetUpdateMode p_mode);
	RenderTargetUpdateMode get_render_target_update_mode() const { return render_target_update_mode; }
	void set_render_target_to_screen_rect(const Rect2 &p_rect);
	Rect2 get_render_target_to_screen_rect() const { return render_target_to_screen_rect; }

	void set_disable_input(bool p_disable) { disable_input = p_disable; }
	bool is_input_disabled() const { return disable_input; }
	void set_physics_object_picking(bool p_enable);
	bool get_physics_object_picking() const { return physics_object_picking; }
	// Events waiting for physics picking (taken by the physics step).
	int get_physics_picking_event_count() const { return physics_picking_events.size(); }
	void clear_physics_picking_events() { physics_picking_events.clear(); }

	void set_as_audio_listener(bool p_enable) { audio_listener = p_enable; }
	bool is_audio_listener() const { return audio_listener; }
	void set_as_audio_listener_2d(bool p_enable) { audio_listener_2d = p_enable; }
	bool is_audio_listener_2d() const { return audio_listener_2d; }

	// Called by the tree on the group "_viewports".
	void _vp_input(const InputEvent &p_event);
	void _vp_unhandled_input(const InputEvent &p_event);
	void _vp_input_text(const String &p_text);
	void update_worlds();

	Viewport();
	~Viewport();
};

#endif
