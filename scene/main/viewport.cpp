/*
 * Keeps a rendering-server viewport in step with the node's rectangle, worlds, camera and
 * render-target state, and passes input on to the nodes and controls below. Setters store the
 * value on the node and send it to the server if there is one, so the state can be read back
 * without a server. The constructor creates the server viewport first, because the world setters
 * attach a canvas and a scenario to it. Input comes in through _vp_input and _vp_unhandled_input,
 * is turned into local coordinates, and goes from one group of receivers to the next until the
 * tree's input_handled is set.
 */
#include "scene/main/viewport.h"

#include "core/globals.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "core/os/os.h"
#include "core/script_language.h"
#include "scene/2d/canvas_layer.h"
#include "scene/3d/camera.h"
#include "scene/gui/control.h"
#include "scene/gui/tooltip.h"
#include "scene/main/scene_main_loop.h"
#include "servers/visual_server.h"

void Viewport::_update_server_rect() {
	VisualServer *vs = VisualServer::get_singleton();
	if (!vs || !viewport.is_valid())
		return;
	VisualServer::ViewportRect vr((int)rect.pos.x, (int)rect.pos.y, (int)rect.size.x, (int)rect.size.y);
	vs->viewport_set_rect(viewport, vr);
	// A stretched size override draws the override size into the rectangle.
	Matrix32 xf;
	// With a rectangle of 1280 by 720 and an override of 640 by 360 the scale is 2 on both axes.
	// Without a positive override size the transform stays the identity.
	if (size_override && size_override_stretch && size_override_size.x > 0 && size_override_size.y > 0)
		xf.scale(Size2(rect.size.x / size_override_size.x, rect.size.y / size_override_size.y));
	global_canvas_transform = xf;
	vs->viewport_set_global_canvas_transform(viewport, xf);
	if (render_target_to_screen)
		vs->viewport_set_render_target_to_screen_rect(viewport, render_target_to_screen_rect);
}

// The root viewport shows on the screen, unless it renders into a target
// (which the server then copies to the screen rectangle). Another viewport
// in the tree that is no render target shows in its rectangle of the
// screen, drawn after the root; with an empty rectangle it shows nowhere.
void Viewport::_update_screen_attachment() {
	VisualServer *vs = VisualServer::get_singleton();
	if (!vs || !viewport.is_valid())
		return;
	bool attach = is_inside_tree() && !render_target && (!get_parent() || (rect.size.x > 0 && rect.size.y > 0));
	// attached_to_screen holds what the server was last told, so this can be called after each
	// change and reaches the server only when the answer differs.
	if (attach == attached_to_screen)
		return;
	if (attach)
		vs->viewport_attach_to_screen(viewport, 0);
	else
		vs->viewport_detach(viewport);
	attached_to_screen = attach;
}

RID Viewport::get_render_target_texture() const {
	VisualServer *vs = VisualServer::get_singleton();
	if (!vs || !viewport.is_valid())
		return RID();
	return vs->viewport_get_render_target_texture(viewport);
}

void Viewport::set_as_render_target(bool p_enable) {
	render_target = p_enable;
	VisualServer *vs = VisualServer::get_singleton();
	if (vs && viewport.is_valid()) {
		vs->viewport_set_as_render_target(viewport, p_enable);
		vs->viewport_set_render_target_update_mode(viewport, (VisualServer::RenderTargetUpdateMode)render_target_update_mode);
	}
	_update_screen_attachment();
}

void Viewport::set_render_target_update_mode(RenderTargetUpdateMode p_mode) {
	render_target_update_mode = p_mode;
	VisualServer *vs = VisualServer::get_singleton();
	// The mode is passed by its number, so this enum and the server's have to keep the same order.
	if (vs && viewport.is_valid())
		vs->viewport_set_render_target_update_mode(viewport, (VisualServer::RenderTargetUpdateMode)p_mode);
}

void Viewport::set_world_2d(const Ref<World2D> &p_world) {
	Ref<World2D> w = p_world;
	// Null asks for a new world of its own, so world_2d is not null once the constructor has run.
	if (w.is_null())
		w = Ref<World2D>(memnew(World2D));
	if (w == world_2d)
		return;
	// The 2D nodes under this viewport move to the new world's canvas.
	Node *tree_root = is_inside_tree() ? this : nullptr;
	Vector<Node *> moved;
	if (tree_root) {
		// The children are listed first, because removing them changes the child list. They go out
		// last to first and come back first to last, which keeps their order.
		for (int i = 0; i < get_child_count(); i++)
			moved.push_back(get_child(i));
		for (int i = moved.size() - 1; i >= 0; i--)
			remove_child(moved[i]);
	}
	VisualServer *vs = VisualServer::get_singleton();
	// The old canvas has to come off before canvas is overwritten, or its handle would be lost
	// while it is still attached.
	if (vs && viewport.is_valid() && canvas.is_valid())
		vs->viewport_remove_canvas(viewport, canvas);
	world_2d = w;
	canvas = world_2d->get_canvas();
	if (vs && viewport.is_valid() && canvas.is_valid()) {
		vs->viewport_attach_canvas(viewport, canvas);
		// The transform is set for a pair of viewport and canvas, so the new canvas needs it
		// again.
		vs->viewport_set_canvas_transform(viewport, canvas, canvas_transform);
	}
	for (int i = 0; i < moved.size(); i++)
		add_child(moved[i]);
}

void Viewport::set_world(const Ref<World> &p_world) {
	Ref<World> w = p_world;
	if (w.is_null())
		w = Ref<World>(memnew(World));
	if (w == world)
		return;
	// The 3D nodes under this viewport leave the old world and enter the
	// new one.
	Vector<Node *> moved;
	if (is_inside_tree()) {
		for (int i = 0; i < get_child_count(); i++)
			moved.push_back(get_child(i));
		for (int i = moved.size() - 1; i >= 0; i--)
			remove_child(moved[i]);
	}
	// The world changes while the children are out of the tree: on leaving they still find the old
	// one, on entering the new one.
	world = w;
	VisualServer *vs = VisualServer::get_singleton();
	if (vs && viewport.is_valid())
		vs->viewport_set_scenario(viewport, world->get_scenario());
	for (int i = 0; i < moved.size(); i++)
		add_child(moved[i]);
}

void Viewport::_camera_add(Camera *p_camera) {
	cameras.insert(p_camera);
}

void Viewport::_camera_remove(Camera *p_camera) {
	cameras.erase(p_camera);
	if (camera == p_camera)
		_camera_pick_other(p_camera);
}

void Viewport::_camera_set(Camera *p_camera) {
	if (camera == p_camera)
		return;
	Camera *old = camera;
	camera = p_camera;
	// camera already points to the new one here, so a call back from the old camera does not find
	// itself current. A null p_camera leaves the viewport with an empty camera handle.
	if (old)
		old->_current_lost();
	VisualServer *vs = VisualServer::get_singleton();
	if (vs && viewport.is_valid())
		vs->viewport_attach_camera(viewport, camera ? camera->get_camera_rid() : RID());
}

void Viewport::_camera_pick_other(Camera *p_except) {
	Camera *next = nullptr;
	// The first of the others in tree order.
	for (Set<Camera *>::Element *E = cameras.front(); E; E = E->next()) {
		if (E->get() == p_except)
			continue;
		// The set is not kept in tree order, so the whole set is scanned: next is replaced
		// whenever it comes later in the tree than the camera at hand.
		if (!next || next->is_greater_than(E->get()))
			next = E->get();
	}
	// Cleared before make_current, so that a _camera_set reached from there finds no old camera
	// and does not call _current_lost on the one that let go. With no other camera it stays null.
	camera = nullptr;
	VisualServer *vs = VisualServer::get_singleton();
	if (vs && viewport.is_valid())
		vs->viewport_attach_camera(viewport, RID());
	if (next)
		next->make_current();
}

void Viewport::set_canvas_transform(const Matrix32 &p_transform) {
	canvas_transform = p_transform;
	VisualServer *vs = VisualServer::get_singleton();
	if (vs && viewport.is_valid() && canvas.is_valid())
		vs->viewport_set_canvas_transform(viewport, canvas, canvas_transform);
}

void Viewport::set_rect(const Rect2 &p_rect) {
	Size2 old_visible = get_visible_rect().size;
	rect = p_rect;
	_update_server_rect();
	_update_screen_attachment();
	// The signal is about the visible size, not the rectangle: a pure move emits nothing, and
	// neither does going from 800 by 600 to 1024 by 768 while an override is on.
	if (get_visible_rect().size != old_visible)
		emit_signal("size_changed");
}

Rect2 Viewport::get_visible_rect() const {
	// The result starts at the origin whatever rect.pos is, and size_override_margin does not
	// enter into it.
	if (size_override)
		return Rect2(Vector2(), size_override_size);
	return Rect2(Vector2(), rect.size);
}

void Viewport::set_size_override(bool p_enable, const Size2 &p_size, const Vector2 &p_margin) {
	Size2 before = get_visible_rect().size;
	size_override = p_enable;
	// The default of (-1, -1) keeps the stored size, so the override can be switched off and on
	// without giving it again. One component of 0 or more is enough to replace both.
	if (p_size.x >= 0 || p_size.y >= 0)
		size_override_size = p_size;
	size_override_margin = p_margin;
	_update_server_rect();
	if (get_visible_rect().size != before)
		emit_signal("size_changed");
}

void Viewport::set_render_target_to_screen_rect(const Rect2 &p_rect) {
	render_target_to_screen = true;
	render_target_to_screen_rect = p_rect;
	_update_server_rect();
}

void Viewport::set_physics_object_picking(bool p_enable) {
	physics_object_picking = p_enable;
	if (!p_enable)
		physics_picking_events.clear();
}

bool Viewport::_ignores_input() const {
	if (disable_input)
		return true;
	// A render target shown nowhere on the screen has no input position.
	if (render_target && render_target_to_screen) {
		const Rect2 &r = render_target_to_screen_rect;
		if (r.pos.x == 0 && r.pos.y == 0 && r.size.x == 0 && r.size.y == 0)
			return true;
	}
	return false;
}

// Screen positions become the viewport's own: the rectangle's offset is
// taken away and, when a stretched size override is on, positions are
// scaled from the rectangle's size to the override size.
InputEvent Viewport::_make_input_local(const InputEvent &p_event) const {
	Vector2 offset = rect.pos;
	Vector2 scale(1, 1);
	if (size_override && size_override_stretch && rect.size.x > 0 && rect.size.y > 0)
		scale = Vector2(size_override_size.x / rect.size.x, size_override_size.y / rect.size.y);
	if (offset == Vector2() && scale == Vector2(1, 1))
		return p_event;

	Matrix32 xf;
	// The offset is scaled too, since the translation applies after the scale. For a rectangle at
	// (100, 50) of 1280 by 720 and an override of 640 by 360, the scale is 0.5 and the translation
	// (-50, -25), so the screen point (300, 250) becomes (100, 100).
	xf.elements[0] = Vector2(scale.x, 0);
	xf.elements[1] = Vector2(0, scale.y);
	xf.elements[2] = Vector2(-offset.x * scale.x, -offset.y * scale.y);
	return p_event.xform_by(xf);
}

void Viewport::_vp_input(const InputEvent &p_event) {
	if (_ignores_input())
		return;
	SceneTree *tree = get_tree();
	if (!tree)
		return;
	InputEvent ev = _make_input_local(p_event);
	static const StaticStringName input_method("_input");
	tree->_call_input_pause(input_group, input_method, ev);
	// Controls get the event only if no node took it in "_input". They see the local event too.
	if (!tree->input_handled)
		_gui_input_event(ev);
}

void Viewport::_vp_unhandled_input(const InputEvent &p_event) {
	if (_ignores_input())
		return;
	SceneTree *tree = get_tree();
	if (!tree)
		return;
	InputEvent ev = _make_input_local(p_event);
	static const StaticStringName unhandled_method("_unhandled_input");
	static const StaticStringName unhandled_key_method("_unhandled_key_input");
	tree->_call_input_pause(unhandled_input_group, unhandled_method, ev);
	if (!tree->input_handled && ev.type == InputEvent::KEY)
		tree->_call_input_pause(unhandled_key_input_group, unhandled_key_method, ev);

	// Picking comes last: events that a node took do not reach it. The queued event is the local
	// one, in the viewport's own coordinates.
	if (physics_object_picking && !tree->input_handled) {
		switch (ev.type) {
			case InputEvent::MOUSE_MOTION:
			case InputEvent::MOUSE_BUTTON:
			case InputEvent::SCREEN_TOUCH:
			case InputEvent::SCREEN_DRAG:
				// Only the latest few matter: the physics step takes them
				// each tick, and a stalled step must not let them pile up.
				if (physics_picking_events.size() >= 64)
					physics_picking_events.pop_front();
				physics_picking_events.push_back(ev);
				break;
			default:
				break;
		}
	}
}

void Viewport::_vp_input_text(const String &p_text) {
	// Text goes to the focused control (text fields take it).
	if (gui.key_focus && gui.key_focus->has_method("_input_text"))
		gui.key_focus->call("_input_text", p_text);
}

void Viewport::update_worlds() {
	// The 2D and 3D worlds this viewport shows are updated here once they
	// exist.
}

void Viewport::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			// The instance id keeps the groups of different viewports apart: id 42 gives
			// "_vp_input42". The names are made anew on each entry into the tree, with the same
			// result.
			String id = itos(get_instance_ID());
			input_group = "_vp_input" + id;
			unhandled_input_group = "_vp_unhandled_input" + id;
			unhandled_key_input_group = "_vp_unhandled_key_input" + id;
			add_to_group("_viewports");
			add_to_group("windows");
			gui.tooltip_delay = GLOBAL_DEF("display/tooltip_delay", 0.7);
			set_process(true);
			_update_screen_attachment();
		} break;
		case NOTIFICATION_EXIT_TREE: {
			remove_from_group("_viewports");
			remove_from_group("windows");
			if (attached_to_screen && VisualServer::get_singleton()) {
				VisualServer::get_singleton()->viewport_detach(viewport);
				// If the flag stayed set, _update_screen_attachment would see no change on the
				// next entry and would not attach the viewport again.
				attached_to_screen = false;
			}
			physics_picking_events.clear();
		} break;
		case NOTIFICATION_PROCESS: {
			// A negative timer means no tooltip is pending. The timer falls below zero once, for
			// instance from 0.02 to -0.01 with a delta of 0.03, so the tooltip is shown once
			// unless the timer is set again.
			if (gui.tooltip_timer >= 0) {
				gui.tooltip_timer -= get_process_delta_time();
				if (gui.tooltip_timer < 0)
					_gui_show_tooltip();
			}
		} break;
	}
}

void Viewport::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_rect", "rect"), &Viewport::set_rect);
	ObjectTypeDB::bind_method(_MD("get_rect"), &Viewport::get_rect);
	ObjectTypeDB::bind_method(_MD("get_visible_rect"), &Viewport::get_visible_rect);
	ObjectTypeDB::bind_method(_MD("set_size_override", "enable", "size", "margin"), &Viewport::set_size_override, DEFVAL(Size2(-1, -1)), DEFVAL(Vector2()));
	ObjectTypeDB::bind_method(_MD("get_size_override"), &Viewport::get_size_override);
	ObjectTypeDB::bind_method(_MD("is_size_override_enabled"), &Viewport::is_size_override_enabled);
	ObjectTypeDB::bind_method(_MD("set_size_override_stretch", "enabled"), &Viewport::set_size_override_stretch);
	ObjectTypeDB::bind_method(_MD("is_size_override_stretch_enabled"), &Viewport::is_size_override_stretch_enabled);
	ObjectTypeDB::bind_method(_MD("set_as_render_target", "enable"), &Viewport::set_as_render_target);
	ObjectTypeDB::bind_method(_MD("is_set_as_render_target"), &Viewport::is_set_as_render_target);
	ObjectTypeDB::bind_method(_MD("set_render_target_to_screen_rect", "rect"), &Viewport::set_render_target_to_screen_rect);
	ObjectTypeDB::bind_method(_MD("get_viewport_rid"), &Viewport::get_viewport_rid);
	ObjectTypeDB::bind_method(_MD("get_canvas"), &Viewport::get_canvas);
	ObjectTypeDB::bind_method(_MD("set_world_2d", "world_2d:World2D"), &Viewport::set_world_2d);
	ObjectTypeDB::bind_method(_MD("get_world_2d:World2D"), &Viewport::get_world_2d);
	ObjectTypeDB::bind_method(_MD("find_world_2d:World2D"), &Viewport::find_world_2d);
	ObjectTypeDB::bind_method(_MD("set_world", "world:World"), &Viewport::set_world);
	ObjectTypeDB::bind_method(_MD("get_world:World"), &Viewport::get_world);
	ObjectTypeDB::bind_method(_MD("find_world:World"), &Viewport::find_world);
	ObjectTypeDB::bind_method(_MD("get_camera:Camera"), &Viewport::get_camera);
	ObjectTypeDB::bind_method(_MD("set_canvas_transform", "xform"), &Viewport::set_canvas_transform);
	ObjectTypeDB::bind_method(_MD("get_canvas_transform"), &Viewport::get_canvas_transform);
	ObjectTypeDB::bind_method(_MD("get_global_canvas_transform"), &Viewport::get_global_canvas_transform);
	ObjectTypeDB::bind_method(_MD("get_render_target_texture"), &Viewport::get_render_target_texture);
	ObjectTypeDB::bind_method(_MD("set_render_target_update_mode", "mode"), &Viewport::set_render_target_update_mode);
	ObjectTypeDB::bind_method(_MD("get_render_target_update_mode"), &Viewport::get_render_target_update_mode);
	ObjectTypeDB::bind_method(_MD("set_disable_input", "disable"), &Viewport::set_disable_input);
	ObjectTypeDB::bind_method(_MD("is_input_disabled"), &Viewport::is_input_disabled);
	ObjectTypeDB::bind_method(_MD("set_physics_object_picking", "enable"), &Viewport::set_physics_object_picking);
	ObjectTypeDB::bind_method(_MD("get_physics_object_picking"), &Viewport::get_physics_object_picking);
	ObjectTypeDB::bind_method(_MD("set_as_audio_listener", "enable"), &Viewport::set_as_audio_listener);
	ObjectTypeDB::bind_method(_MD("is_audio_listener"), &Viewport::is_audio_listener);
	ObjectTypeDB::bind_method(_MD("set_as_audio_listener_2d", "enable"), &Viewport::set_as_audio_listener_2d);
	ObjectTypeDB::bind_method(_MD("is_audio_listener_2d"), &Viewport::is_audio_listener_2d);

	// Bound by name so that the tree can call them on the group "_viewports"; a rename here has to
	// be made there too.
	ObjectTypeDB::bind_method(_MD("_vp_input", "event"), &Viewport::_vp_input);
	ObjectTypeDB::bind_method(_MD("_vp_unhandled_input", "event"), &Viewport::_vp_unhandled_input);
	ObjectTypeDB::bind_method(_MD("_vp_input_text", "text"), &Viewport::_vp_input_text);
	ObjectTypeDB::bind_method(_MD("update_worlds"), &Viewport::update_worlds);
	ObjectTypeDB::bind_method(_MD("_gui_remove_focus"), &Viewport::_gui_remove_focus);
	ObjectTypeDB::bind_method(_MD("_cancel_input_ID", "id"), &Viewport::_cancel_input_ID);

	ADD_SIGNAL(MethodInfo("size_changed"));

	BIND_CONSTANT(RENDER_TARGET_UPDATE_DISABLED);
	BIND_CONSTANT(RENDER_TARGET_UPDATE_ONCE);
	BIND_CONSTANT(RENDER_TARGET_UPDATE_WHEN_VISIBLE);
	BIND_CONSTANT(RENDER_TARGET_UPDATE_ALWAYS);
}

Viewport::Viewport() {
	VisualServer *vs = VisualServer::get_singleton();
	if (vs) {
		viewport = vs->viewport_create();
		vs->viewport_set_render_target_update_mode(viewport, (VisualServer::RenderTargetUpdateMode)render_target_update_mode);
	}
	camera_group = "_cameras_" + itos(get_instance_ID());
	// Null gives the viewport worlds of its own. Both calls need the server viewport made above,
	// since they attach to it.
	set_world_2d(Ref<World2D>());
	set_world(Ref<World>());
}

Viewport::~Viewport() {
	VisualServer *vs = VisualServer::get_singleton();
	if (vs) {
		// The canvas, camera and scenario are taken off before the viewport is freed. They are not
		// freed here: the canvas and the scenario belong to the worlds, which other viewports may
		// share.
		if (canvas.is_valid())
			vs->viewport_remove_canvas(viewport, canvas);
		vs->viewport_attach_camera(viewport, RID());
		vs->viewport_set_scenario(viewport, RID());
		vs->free(viewport);
	}
}
