#ifndef VX_VIEWPORT_H
#define VX_VIEWPORT_H

#include "core/list.h"
#include "core/math/math_2d.h"
#include "core/os/input_event.h"
#include "scene/main/node.h"
#include "core/set.h"
#include "scene/resources/world.h"
#include "scene/resources/world_2d.h"

class Camera;
class CanvasItem;
class Control;

// A node that shows the world of its subtree in a rectangle of the screen
// (or of a render target) and delivers input to the nodes under it: first
// "_input", then (unless handled) "_unhandled_input" and, for key events,
// "_unhandled_key_input", each to the nodes of its input groups in reverse
// tree order. The root of every SceneTree is a Viewport named "root".
//
// It owns a rendering-server viewport with one canvas attached (the root
// viewport is attached to the screen unless it renders into a target), and
// shows the scenario of its 3D World through its current Camera.
//
// The viewport also routes input to the GUI controls under it (after the
// nodes' "_input" and before "_unhandled_input"): it hit-tests the mouse,
// keeps the mouse capture, the key focus, the control under the mouse, the
// stack of modal popups, a running drag and drop and the pending tooltip.
// A control that is hidden or leaves the tree is dropped from all of them.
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
	Ref<World> world;
	// The cameras in this viewport's world, and the one it shows through.
	Set<Camera *> cameras;
	Camera *camera = nullptr;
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

	// The GUI's state.
	struct GUI {
		bool key_event_accepted = false;
		Control *mouse_focus = nullptr; // the mouse capture
		int mouse_focus_button = -1;
		Control *key_focus = nullptr;
		Control *mouse_over = nullptr; // the hovered control
		Control *tooltip = nullptr; // whose tooltip is pending
		Control *tooltip_popup = nullptr;
		Control *tooltip_label = nullptr;
		Point2 tooltip_pos;
		Point2 last_mouse_pos;
		Point2 drag_accum;
		bool drag_attempted = false;
		Variant drag_data;
		Control *drag_preview = nullptr;
		float tooltip_timer = -1;
		float tooltip_delay = 0.7;
		List<Control *> modal_stack;
		Matrix32 focus_inv_xform;
		bool subwindow_order_dirty = false;
		List<Control *> subwindows;
		bool roots_order_dirty = false;
		List<Control *> roots;
		unsigned int cancelled_input_ID = 0;
	} gui;

	void _gui_sort_subwindows();
	void _gui_sort_roots();
	void _gui_sort_modal_stack();
	Control *_gui_find_control(const Point2 &p_global);
	Control *_gui_find_control_at_pos(CanvasItem *p_node, const Point2 &p_global, const Matrix32 &p_xform, Matrix32 &r_inv_xform);
	void _gui_input_event(InputEvent p_event);
	void _gui_call_input(Control *p_control, const InputEvent &p_input);
	void _gui_show_tooltip();
	void _gui_cancel_tooltip();
	void _gui_prepare_subwindows();
	void _gui_remove_from_modal_stack(List<Control *>::Element *MI, ObjectID p_prev_focus_owner);
	void _gui_close_modal(Control *p_control);
	void _gui_end_drag();

	List<Control *>::Element *_gui_add_root_control(Control *p_control);
	List<Control *>::Element *_gui_add_subwindow_control(Control *p_control);
	void _gui_set_subwindow_order_dirty();
	void _gui_set_root_order_dirty();
	void _gui_remove_modal_control(List<Control *>::Element *MI);
	void _gui_remove_root_control(List<Control *>::Element *RI);
	void _gui_remove_subwindow_control(List<Control *>::Element *SI);
	void _gui_hid_control(Control *p_control);
	void _gui_remove_control(Control *p_control);
	void _gui_remove_focus();
	void _gui_unfocus_control(Control *p_control);
	bool _gui_control_has_focus(const Control *p_control) const;
	void _gui_control_grab_focus(Control *p_control);
	void _gui_grab_click_focus(Control *p_control);
	void _gui_accept_event();
	void _gui_show_modal(Control *p_control);
	void _gui_force_drag(Control *p_base, const Variant &p_data, Control *p_control);
	void _gui_set_drag_preview(Control *p_base, Object *p_control);
	Control *_gui_get_focus_owner() const { return gui.key_focus; }
	void _cancel_input_ID(int p_id);

	friend class Control;
	friend class Camera;
	void _camera_add(Camera *p_camera);
	void _camera_remove(Camera *p_camera);
	void _camera_set(Camera *p_camera);
	// After the current camera let go: the first other camera, if any.
	void _camera_pick_other(Camera *p_except);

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
	// The 3D world shown here (its own unless one is set to share another
	// viewport's). Setting one moves the 3D nodes under the viewport into it.
	void set_world(const Ref<World> &p_world);
	Ref<World> get_world() const { return world; }
	Ref<World> find_world() const { return world; }
	// The camera the 3D world is seen through (null: nothing is drawn).
	Camera *get_camera() const { return camera; }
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

	// The GUI state, for inspection.
	Control *get_gui_focus_owner() const { return gui.key_focus; }
	Control *get_gui_mouse_capture() const { return gui.mouse_focus; }
	Control *get_gui_hovered() const { return gui.mouse_over; }
	Control *get_gui_modal_top() const { return gui.modal_stack.size() ? gui.modal_stack.back()->get() : nullptr; }
	int get_gui_modal_stack_size() const { return gui.modal_stack.size(); }
	bool gui_has_drag_data() const { return gui.drag_data.get_type() != Variant::NIL; }
	Variant gui_get_drag_data() const { return gui.drag_data; }
	Control *get_gui_tooltip_popup() const;
	// The control under a point of the viewport (what a click would hit).
	Control *gui_find_control(const Point2 &p_pos) { return _gui_find_control(p_pos); }

	// Called by the tree on the group "_viewports".
	void _vp_input(const InputEvent &p_event);
	void _vp_unhandled_input(const InputEvent &p_event);
	void _vp_input_text(const String &p_text);
	void update_worlds();

	Viewport();
	~Viewport();
};

#endif
