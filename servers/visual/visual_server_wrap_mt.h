/*
 * Wraps a VisualServer so that calls can come from a thread other than the one that draws. The
 * forwards have a fixed shape: a setter pushes the call onto command_queue and returns, while the
 * inline getters let the queue run first and then return the server's answer. Create calls need an
 * answer too and go through _create(), which can take a ready handle from a pool instead of
 * waiting. The order of the queue is what keeps results right, so a new forward has to go through
 * it as well.
 */
#ifndef VX_VISUAL_SERVER_WRAP_MT_H
#define VX_VISUAL_SERVER_WRAP_MT_H

#include "core/os/mutex.h"
#include "core/os/thread.h"
#include "servers/visual/command_queue_mt.h"
#include "servers/visual_server.h"

// The rendering server for the thread models 1 and 2. Every state-changing
// call is queued with its arguments copied. Model 1 (single-safe) runs the
// queue on the calling thread at sync(); model 2 runs it on a render thread
// that owns the rendering context, hands out pre-created handles and makes
// getters wait for the thread to reach them.
class VisualServerWrapMT : public VisualServer {
	OBJ_TYPE(VisualServerWrapMT, VisualServer);

public:
	// Indexes pools, refill_pending and pool_prealloc. A new value goes before POOL_MAX, which
	// sizes the three arrays, and needs a case in _create_in_server(); without one that function
	// returns an empty RID for it.
	enum HandlePool {
		POOL_TEXTURE,
		POOL_VIEWPORT,
		POOL_CANVAS,
		POOL_CANVAS_ITEM,
		POOL_CANVAS_LIGHT,
		POOL_CANVAS_LIGHT_OCCLUDER,
		POOL_CANVAS_OCCLUDER_POLYGON,
		POOL_CANVAS_ITEM_MATERIAL,
		POOL_CANVAS_ITEM_SHADER,
		POOL_MAX
	};

private:
	// In model 2 commands reach this object on the render thread, so calling it directly from
	// another thread would race with them.
	VisualServer *server = nullptr;
	// Mutable because getters are const, yet have to flush the queue or push a question onto it.
	mutable CommandQueueMT command_queue;
	// Set by the constructor. It picks the branch in the getters: call the server on this thread,
	// or ask the render thread and wait.
	bool create_thread = false;

	// Null in model 1 and again after finish(), which is how finish() knows whether there is a
	// thread to end.
	Thread *thread = nullptr;
	volatile bool draw_thread_up = false;
	// Set by _thread_exit(), itself a queued command, so the loop tests it again right after the
	// command that changed it.
	volatile bool exit = false;
	// Draw commands still in the queue. draw() raises it on the calling thread and _thread_draw()
	// lowers it on the render thread, hence the atomic operations.
	uint32_t draw_pending = 0; // atomic
	Semaphore *thread_started = nullptr;

	// Guards pools and refill_pending, which callers and the render thread both change.
	// pool_prealloc is filled in before the thread starts and only read afterwards.
	Mutex *pool_mutex = nullptr;
	// Used as stacks: handles are added and taken at the end, so taking one moves no others. They
	// stay empty in model 1, where _create() makes each handle on demand.
	Vector<RID> pools[POOL_MAX];
	// True from the moment a refill is ordered until its handles are in the pool, which keeps a
	// burst of create calls from ordering the same handles twice.
	bool refill_pending[POOL_MAX] = {};
	// Target size of each pool, at least 1 after init(). A refill makes only the difference: with
	// a target of 20 and 8 left it makes 12.
	int pool_prealloc[POOL_MAX] = {};

	// Static, as the thread and the queue call back through a plain function with a void pointer;
	// p_instance is the wrapper.
	static void _thread_callback(void *p_instance);
	static void _drain_queue(void *p_instance);
	void _thread_loop();
	void _thread_draw();
	// Has an empty body: sync() queues it and waits, and only its place behind the earlier
	// commands matters.
	void _thread_flush();
	void _thread_exit();
	void _thread_refill(int p_pool);
	RID _create_in_server(int p_pool);
	RID _create(int p_pool);
	// Takes vectors rather than pointers because a queued command outlives the call that made it.
	void _add_triangle_array_copied(RID p_item, int p_count, const Vector<int> &p_indices, const Vector<Point2> &p_points, const Vector<Color> &p_colors, const Vector<Point2> &p_uvs, RID p_texture);

public:
	// The server this wraps (deleted with the wrapper).
	VisualServer *get_wrapped_server() const { return server; }
	bool is_threaded() const { return create_thread; }

	// With a handle in the pool this returns without waiting in model 2. The object behind the
	// handle already exists in the server, so commands queued next can use it at once.
	RID texture_create() override { return _create(POOL_TEXTURE); }
	RID viewport_create() override { return _create(POOL_VIEWPORT); }
	RID canvas_create() override { return _create(POOL_CANVAS); }
	RID canvas_item_create() override { return _create(POOL_CANVAS_ITEM); }
	RID canvas_light_create() override { return _create(POOL_CANVAS_LIGHT); }
	RID canvas_light_occluder_create() override { return _create(POOL_CANVAS_LIGHT_OCCLUDER); }
	RID canvas_occluder_polygon_create() override { return _create(POOL_CANVAS_OCCLUDER_POLYGON); }
	RID canvas_item_material_create() override { return _create(POOL_CANVAS_ITEM_MATERIAL); }

	// p_count is a number of triangles. Without p_indices, p_points must hold 3 * p_count entries;
	// with them, as many as the highest index plus 1. p_colors and p_uvs need the same length as
	// p_points. These two and p_indices may be null.
	void canvas_item_add_triangle_array_ptr(RID p_item, int p_count, const int *p_indices, const Point2 *p_points, const Color *p_colors, const Point2 *p_uvs = nullptr, RID p_texture = RID()) override;
	// Queued like a setter, so the object lives until the commands sent before the free have run.
	// The caller must not use the handle after this call.
	void free(RID p_rid) override;

	void draw() override;
	void sync() override;
	// In model 2 this waits for the render thread, so its answer takes the changes queued before
	// it into account.
	bool has_changed() const override;
	// Has to come before the getters: in model 2 one called earlier would wait for a thread that
	// does not exist yet.
	void init() override;
	void finish() override;
	int get_render_info(RenderInfo p_info) override;
	Color get_default_clear_color() const override;

#include "servers/visual/visual_server_wrap_mt_scene.inc"

	// Returns before the server has seen the values. Size and format are not checked here, and an
	// error can appear only when the queue runs.
	void texture_allocate(RID p_texture, int p_width, int p_height, Image::Format p_format, uint32_t p_flags) override {
		command_queue.push(server, &VisualServer::texture_allocate, p_texture, p_width, p_height, p_format, p_flags);
	}

	// The queue keeps calls in order, so data sent after texture_allocate() finds that call
	// already carried out.
	void texture_set_data(RID p_texture, const Image &p_image) override {
		command_queue.push(server, &VisualServer::texture_set_data, p_texture, p_image);
	}

	// Eight ints in a row have no types to tell them apart: first x, y, width and height in the
	// source image, then the same four for the target. Swapped values would still compile.
	void texture_set_data_partial(RID p_texture, const Image &p_image, int p_src_x, int p_src_y, int p_src_w, int p_src_h, int p_dst_x, int p_dst_y) override {
		command_queue.push(server, &VisualServer::texture_set_data_partial, p_texture, p_image, p_src_x, p_src_y, p_src_w, p_src_h, p_dst_x, p_dst_y);
	}

	Image texture_get_data(RID p_texture) const override {
		if (!create_thread) {
			// In model 1 the waiting commands run right here on the calling thread, so the answer
			// comes after texture_set_data() calls made just before.
			command_queue.flush_all();
			return server->texture_get_data(p_texture);
		}
		Image ret;
		// In model 2 the caller blocks until the render thread has worked through the queue up to
		// this point and stored the result in ret. Called in every frame, such a getter stalls the
		// caller each time.
		command_queue.push_and_ret(server, &VisualServer::texture_get_data, &ret, p_texture);
		return ret;
	}

	void texture_set_flags(RID p_texture, uint32_t p_flags) override {
		command_queue.push(server, &VisualServer::texture_set_flags, p_texture, p_flags);
	}

	uint32_t texture_get_flags(RID p_texture) const override {
		if (!create_thread) {
			command_queue.flush_all();
			return server->texture_get_flags(p_texture);
		}
		// Needs no start value: the render thread writes ret before push_and_ret() returns. The
		// same holds for the plain types in the getters below.
		uint32_t ret;
		command_queue.push_and_ret(server, &VisualServer::texture_get_flags, &ret, p_texture);
		return ret;
	}

	Image::Format texture_get_format(RID p_texture) const override {
		if (!create_thread) {
			command_queue.flush_all();
			return server->texture_get_format(p_texture);
		}
		Image::Format ret;
		command_queue.push_and_ret(server, &VisualServer::texture_get_format, &ret, p_texture);
		return ret;
	}

	// Width and height are two separate round trips in model 2, and a command from another thread
	// can fall between them. A caller that needs both often does better to keep its own copy.
	int texture_get_width(RID p_texture) const override {
		if (!create_thread) {
			command_queue.flush_all();
			return server->texture_get_width(p_texture);
		}
		int ret;
		command_queue.push_and_ret(server, &VisualServer::texture_get_width, &ret, p_texture);
		return ret;
	}

	int texture_get_height(RID p_texture) const override {
		if (!create_thread) {
			command_queue.flush_all();
			return server->texture_get_height(p_texture);
		}
		int ret;
		command_queue.push_and_ret(server, &VisualServer::texture_get_height, &ret, p_texture);
		return ret;
	}

	void texture_set_size_override(RID p_texture, int p_width, int p_height) override {
		command_queue.push(server, &VisualServer::texture_set_size_override, p_texture, p_width, p_height);
	}

	void viewport_attach_to_screen(RID p_viewport, int p_screen) override {
		command_queue.push(server, &VisualServer::viewport_attach_to_screen, p_viewport, p_screen);
	}

	void viewport_detach(RID p_viewport) override {
		command_queue.push(server, &VisualServer::viewport_detach, p_viewport);
	}

	void viewport_set_render_target_to_screen_rect(RID p_viewport, const Rect2 &p_rect) override {
		command_queue.push(server, &VisualServer::viewport_set_render_target_to_screen_rect, p_viewport, p_rect);
	}

	void viewport_set_as_render_target(RID p_viewport, bool p_enable) override {
		command_queue.push(server, &VisualServer::viewport_set_as_render_target, p_viewport, p_enable);
	}

	void viewport_set_render_target_update_mode(RID p_viewport, RenderTargetUpdateMode p_mode) override {
		command_queue.push(server, &VisualServer::viewport_set_render_target_update_mode, p_viewport, p_mode);
	}

	// Reads the mode from the server, not from a value cached here. The wrapper keeps no copy of
	// viewport or canvas state, so there is nothing that could fall out of step.
	RenderTargetUpdateMode viewport_get_render_target_update_mode(RID p_viewport) const override {
		if (!create_thread) {
			command_queue.flush_all();
			return server->viewport_get_render_target_update_mode(p_viewport);
		}
		RenderTargetUpdateMode ret;
		command_queue.push_and_ret(server, &VisualServer::viewport_get_render_target_update_mode, &ret, p_viewport);
		return ret;
	}

	// The handle comes from the server and not from POOL_TEXTURE; on this side it is a lookup and
	// creates nothing.
	RID viewport_get_render_target_texture(RID p_viewport) const override {
		if (!create_thread) {
			command_queue.flush_all();
			return server->viewport_get_render_target_texture(p_viewport);
		}
		RID ret;
		command_queue.push_and_ret(server, &VisualServer::viewport_get_render_target_texture, &ret, p_viewport);
		return ret;
	}

	void viewport_set_render_target_vflip(RID p_viewport, bool p_enable) override {
		command_queue.push(server, &VisualServer::viewport_set_render_target_vflip, p_viewport, p_enable);
	}

	bool viewport_get_render_target_vflip(RID p_viewport) const override {
		if (!create_thread) {
			command_queue.flush_all();
			return server->viewport_get_render_target_vflip(p_viewport);
		}
		bool ret;
		command_queue.push_and_ret(server, &VisualServer::viewport_get_render_target_vflip, &ret, p_viewport);
		return ret;
	}

	void viewport_set_render_target_clear_on_new_frame(RID p_viewport, bool p_enable) override {
		command_queue.push(server, &VisualServer::viewport_set_render_target_clear_on_new_frame, p_viewport, p_enable);
	}

	bool viewport_get_render_target_clear_on_new_frame(RID p_viewport) const override {
		if (!create_thread) {
			command_queue.flush_all();
			return server->viewport_get_render_target_clear_on_new_frame(p_viewport);
		}
		bool ret;
		command_queue.push_and_ret(server, &VisualServer::viewport_get_render_target_clear_on_new_frame, &ret, p_viewport);
		return ret;
	}

	// Takes effect at its place in the queue. If a draw before it is skipped because a later one
	// is waiting, the clear still runs and the later draw comes after it.
	void viewport_render_target_clear(RID p_viewport) override {
		command_queue.push(server, &VisualServer::viewport_render_target_clear, p_viewport);
	}

	// Sends the request without waiting for a picture. The image is fetched by a second call,
	// viewport_get_screen_capture(), once a draw has had the chance to make it.
	void viewport_queue_screen_capture(RID p_viewport) override {
		command_queue.push(server, &VisualServer::viewport_queue_screen_capture, p_viewport);
	}

	// Does not queue a draw by itself: it runs or waits for the commands already sent, so a draw()
	// belongs between the request and this call.
	Image viewport_get_screen_capture(RID p_viewport) const override {
		if (!create_thread) {
			command_queue.flush_all();
			return server->viewport_get_screen_capture(p_viewport);
		}
		Image ret;
		command_queue.push_and_ret(server, &VisualServer::viewport_get_screen_capture, &ret, p_viewport);
		return ret;
	}

	void viewport_set_rect(RID p_viewport, const ViewportRect &p_rect) override {
		command_queue.push(server, &VisualServer::viewport_set_rect, p_viewport, p_rect);
	}

	// The whole struct is filled in one round trip, so its fields belong together, unlike values
	// read through separate getters.
	ViewportRect viewport_get_rect(RID p_viewport) const override {
		if (!create_thread) {
			command_queue.flush_all();
			return server->viewport_get_rect(p_viewport);
		}
		ViewportRect ret;
		command_queue.push_and_ret(server, &VisualServer::viewport_get_rect, &ret, p_viewport);
		return ret;
	}

	void viewport_set_hide_scenario(RID p_viewport, bool p_hide) override {
		command_queue.push(server, &VisualServer::viewport_set_hide_scenario, p_viewport, p_hide);
	}

	void viewport_set_hide_canvas(RID p_viewport, bool p_hide) override {
		command_queue.push(server, &VisualServer::viewport_set_hide_canvas, p_viewport, p_hide);
	}

	void viewport_set_disable_environment(RID p_viewport, bool p_disable) override {
		command_queue.push(server, &VisualServer::viewport_set_disable_environment, p_viewport, p_disable);
	}

	// Viewport first, then camera. Both are plain RIDs, so swapping them compiles and only the
	// server could notice.
	void viewport_attach_camera(RID p_viewport, RID p_camera) override {
		command_queue.push(server, &VisualServer::viewport_attach_camera, p_viewport, p_camera);
	}

	void viewport_set_scenario(RID p_viewport, RID p_scenario) override {
		command_queue.push(server, &VisualServer::viewport_set_scenario, p_viewport, p_scenario);
	}

	// The answer reflects the last viewport_attach_camera() queued before this call, even if no
	// frame has been drawn since.
	RID viewport_get_attached_camera(RID p_viewport) const override {
		if (!create_thread) {
			command_queue.flush_all();
			return server->viewport_get_attached_camera(p_viewport);
		}
		RID ret;
		command_queue.push_and_ret(server, &VisualServer::viewport_get_attached_camera, &ret, p_viewport);
		return ret;
	}

	RID viewport_get_scenario(RID p_viewport) const override {
		if (!create_thread) {
			command_queue.flush_all();
			return server->viewport_get_scenario(p_viewport);
		}
		RID ret;
		command_queue.push_and_ret(server, &VisualServer::viewport_get_scenario, &ret, p_viewport);
		return ret;
	}

	// Attach, transform and layer are separate commands about the same viewport and canvas. The
	// queue delivers them in calling order, so send the attach first.
	void viewport_attach_canvas(RID p_viewport, RID p_canvas) override {
		command_queue.push(server, &VisualServer::viewport_attach_canvas, p_viewport, p_canvas);
	}

	void viewport_remove_canvas(RID p_viewport, RID p_canvas) override {
		command_queue.push(server, &VisualServer::viewport_remove_canvas, p_viewport, p_canvas);
	}

	void viewport_set_canvas_transform(RID p_viewport, RID p_canvas, const Matrix32 &p_offset) override {
		command_queue.push(server, &VisualServer::viewport_set_canvas_transform, p_viewport, p_canvas, p_offset);
	}

	// Needs both handles, as the offset belongs to the pair: one canvas can be placed differently
	// in two viewports.
	Matrix32 viewport_get_canvas_transform(RID p_viewport, RID p_canvas) const override {
		if (!create_thread) {
			command_queue.flush_all();
			return server->viewport_get_canvas_transform(p_viewport, p_canvas);
		}
		Matrix32 ret;
		command_queue.push_and_ret(server, &VisualServer::viewport_get_canvas_transform, &ret, p_viewport, p_canvas);
		return ret;
	}

	void viewport_set_transparent_background(RID p_viewport, bool p_enabled) override {
		command_queue.push(server, &VisualServer::viewport_set_transparent_background, p_viewport, p_enabled);
	}

	bool viewport_has_transparent_background(RID p_viewport) const override {
		if (!create_thread) {
			command_queue.flush_all();
			return server->viewport_has_transparent_background(p_viewport);
		}
		bool ret;
		command_queue.push_and_ret(server, &VisualServer::viewport_has_transparent_background, &ret, p_viewport);
		return ret;
	}

	// Applies to the viewport as a whole: no canvas handle is taken, unlike in
	// viewport_set_canvas_transform().
	void viewport_set_global_canvas_transform(RID p_viewport, const Matrix32 &p_transform) override {
		command_queue.push(server, &VisualServer::viewport_set_global_canvas_transform, p_viewport, p_transform);
	}

	Matrix32 viewport_get_global_canvas_transform(RID p_viewport) const override {
		if (!create_thread) {
			command_queue.flush_all();
			return server->viewport_get_global_canvas_transform(p_viewport);
		}
		Matrix32 ret;
		command_queue.push_and_ret(server, &VisualServer::viewport_get_global_canvas_transform, &ret, p_viewport);
		return ret;
	}

	void viewport_set_canvas_layer(RID p_viewport, RID p_canvas, int p_layer) override {
		command_queue.push(server, &VisualServer::viewport_set_canvas_layer, p_viewport, p_canvas, p_layer);
	}

	void canvas_set_item_mirroring(RID p_canvas, RID p_item, const Point2 &p_mirroring) override {
		command_queue.push(server, &VisualServer::canvas_set_item_mirroring, p_canvas, p_item, p_mirroring);
	}

	Point2 canvas_get_item_mirroring(RID p_canvas, RID p_item) const override {
		if (!create_thread) {
			command_queue.flush_all();
			return server->canvas_get_item_mirroring(p_canvas, p_item);
		}
		Point2 ret;
		command_queue.push_and_ret(server, &VisualServer::canvas_get_item_mirroring, &ret, p_canvas, p_item);
		return ret;
	}

	void canvas_set_modulate(RID p_canvas, const Color &p_color) override {
		command_queue.push(server, &VisualServer::canvas_set_modulate, p_canvas, p_color);
	}

	// The parent is not checked here, and with a void return there is no way to report a bad one
	// to the caller.
	void canvas_item_set_parent(RID p_item, RID p_parent) override {
		command_queue.push(server, &VisualServer::canvas_item_set_parent, p_item, p_parent);
	}

	RID canvas_item_get_parent(RID p_item) const override {
		if (!create_thread) {
			command_queue.flush_all();
			return server->canvas_item_get_parent(p_item);
		}
		RID ret;
		command_queue.push_and_ret(server, &VisualServer::canvas_item_get_parent, &ret, p_item);
		return ret;
	}

	void canvas_item_set_visible(RID p_item, bool p_visible) override {
		command_queue.push(server, &VisualServer::canvas_item_set_visible, p_item, p_visible);
	}

	bool canvas_item_is_visible(RID p_item) const override {
		if (!create_thread) {
			command_queue.flush_all();
			return server->canvas_item_is_visible(p_item);
		}
		bool ret;
		command_queue.push_and_ret(server, &VisualServer::canvas_item_is_visible, &ret, p_item);
		return ret;
	}

	void canvas_item_set_light_mask(RID p_item, int p_mask) override {
		command_queue.push(server, &VisualServer::canvas_item_set_light_mask, p_item, p_mask);
	}

	void canvas_item_set_blend_mode(RID p_item, MaterialBlendMode p_blend) override {
		command_queue.push(server, &VisualServer::canvas_item_set_blend_mode, p_item, p_blend);
	}

	void canvas_item_attach_viewport(RID p_item, RID p_viewport) override {
		command_queue.push(server, &VisualServer::canvas_item_attach_viewport, p_item, p_viewport);
	}

	void canvas_item_set_transform(RID p_item, const Matrix32 &p_transform) override {
		command_queue.push(server, &VisualServer::canvas_item_set_transform, p_item, p_transform);
	}

	void canvas_item_set_clip(RID p_item, bool p_clip) override {
		command_queue.push(server, &VisualServer::canvas_item_set_clip, p_item, p_clip);
	}

	void canvas_item_set_distance_field_mode(RID p_item, bool p_distance_field) override {
		command_queue.push(server, &VisualServer::canvas_item_set_distance_field_mode, p_item, p_distance_field);
	}

	// p_rect is sent along even when p_custom_rect is false; what becomes of it then is up to the
	// server.
	void canvas_item_set_custom_rect(RID p_item, bool p_custom_rect, const Rect2 &p_rect) override {
		command_queue.push(server, &VisualServer::canvas_item_set_custom_rect, p_item, p_custom_rect, p_rect);
	}

	void canvas_item_set_opacity(RID p_item, float p_opacity) override {
		command_queue.push(server, &VisualServer::canvas_item_set_opacity, p_item, p_opacity);
	}

	// p_opacity is part of the base class's signature, although this is a getter. It is handed on
	// unchanged, and the result is the return value, not this argument.
	float canvas_item_get_opacity(RID p_item, float p_opacity) const override {
		if (!create_thread) {
			command_queue.flush_all();
			return server->canvas_item_get_opacity(p_item, p_opacity);
		}
		float ret;
		command_queue.push_and_ret(server, &VisualServer::canvas_item_get_opacity, &ret, p_item, p_opacity);
		return ret;
	}

	void canvas_item_set_self_opacity(RID p_item, float p_self_opacity) override {
		command_queue.push(server, &VisualServer::canvas_item_set_self_opacity, p_item, p_self_opacity);
	}

	float canvas_item_get_self_opacity(RID p_item, float p_self_opacity) const override {
		if (!create_thread) {
			command_queue.flush_all();
			return server->canvas_item_get_self_opacity(p_item, p_self_opacity);
		}
		float ret;
		command_queue.push_and_ret(server, &VisualServer::canvas_item_get_self_opacity, &ret, p_item, p_self_opacity);
		return ret;
	}

	void canvas_item_set_on_top(RID p_item, bool p_on_top) override {
		command_queue.push(server, &VisualServer::canvas_item_set_on_top, p_item, p_on_top);
	}

	bool canvas_item_is_on_top(RID p_item) const override {
		if (!create_thread) {
			command_queue.flush_all();
			return server->canvas_item_is_on_top(p_item);
		}
		bool ret;
		command_queue.push_and_ret(server, &VisualServer::canvas_item_is_on_top, &ret, p_item);
		return ret;
	}

	// The add calls build up an item's drawing one command after another. As they share one queue,
	// they arrive in the order in which they were made.
	void canvas_item_add_line(RID p_item, const Point2 &p_from, const Point2 &p_to, const Color &p_color, float p_width, bool p_antialiased) override {
		command_queue.push(server, &VisualServer::canvas_item_add_line, p_item, p_from, p_to, p_color, p_width, p_antialiased);
	}

	void canvas_item_add_rect(RID p_item, const Rect2 &p_rect, const Color &p_color) override {
		command_queue.push(server, &VisualServer::canvas_item_add_rect, p_item, p_rect, p_color);
	}

	void canvas_item_add_circle(RID p_item, const Point2 &p_pos, float p_radius, const Color &p_color) override {
		command_queue.push(server, &VisualServer::canvas_item_add_circle, p_item, p_pos, p_radius, p_color);
	}

	void canvas_item_add_texture_rect(RID p_item, const Rect2 &p_rect, RID p_texture, bool p_tile, const Color &p_modulate, bool p_transpose) override {
		command_queue.push(server, &VisualServer::canvas_item_add_texture_rect, p_item, p_rect, p_texture, p_tile, p_modulate, p_transpose);
	}

	// Here p_src_rect stands where canvas_item_add_texture_rect() has p_tile; the argument lists
	// are otherwise the same.
	void canvas_item_add_texture_rect_region(RID p_item, const Rect2 &p_rect, RID p_texture, const Rect2 &p_src_rect, const Color &p_modulate, bool p_transpose) override {
		command_queue.push(server, &VisualServer::canvas_item_add_texture_rect_region, p_item, p_rect, p_texture, p_src_rect, p_modulate, p_transpose);
	}

	void canvas_item_add_style_box(RID p_item, const Rect2 &p_rect, const Rect2 &p_source, RID p_texture, const Vector2 &p_topleft, const Vector2 &p_bottomright, bool p_draw_center, const Color &p_modulate) override {
		command_queue.push(server, &VisualServer::canvas_item_add_style_box, p_item, p_rect, p_source, p_texture, p_topleft, p_bottomright, p_draw_center, p_modulate);
	}

	// The vectors know their own lengths, so they can be pushed directly.
	// canvas_item_add_triangle_array_ptr() gets bare pointers and has to measure and copy first.
	void canvas_item_add_primitive(RID p_item, const Vector<Point2> &p_points, const Vector<Color> &p_colors, const Vector<Point2> &p_uvs, RID p_texture, float p_width) override {
		command_queue.push(server, &VisualServer::canvas_item_add_primitive, p_item, p_points, p_colors, p_uvs, p_texture, p_width);
	}

	void canvas_item_add_polygon(RID p_item, const Vector<Point2> &p_points, const Vector<Color> &p_colors, const Vector<Point2> &p_uvs, RID p_texture) override {
		command_queue.push(server, &VisualServer::canvas_item_add_polygon, p_item, p_points, p_colors, p_uvs, p_texture);
	}

	// p_count comes last here but second in canvas_item_add_triangle_array_ptr(). The indices go
	// to the server as they are, while the pointer version reads them to find the number of
	// vertices.
	void canvas_item_add_triangle_array(RID p_item, const Vector<int> &p_indices, const Vector<Point2> &p_points, const Vector<Color> &p_colors, const Vector<Point2> &p_uvs, RID p_texture, int p_count) override {
		command_queue.push(server, &VisualServer::canvas_item_add_triangle_array, p_item, p_indices, p_points, p_colors, p_uvs, p_texture, p_count);
	}

	void canvas_item_add_set_transform(RID p_item, const Matrix32 &p_transform) override {
		command_queue.push(server, &VisualServer::canvas_item_add_set_transform, p_item, p_transform);
	}

	void canvas_item_add_set_blend_mode(RID p_item, MaterialBlendMode p_blend) override {
		command_queue.push(server, &VisualServer::canvas_item_add_set_blend_mode, p_item, p_blend);
	}

	void canvas_item_add_clip_ignore(RID p_item, bool p_ignore) override {
		command_queue.push(server, &VisualServer::canvas_item_add_clip_ignore, p_item, p_ignore);
	}

	void canvas_item_set_sort_children_by_y(RID p_item, bool p_enable) override {
		command_queue.push(server, &VisualServer::canvas_item_set_sort_children_by_y, p_item, p_enable);
	}

	void canvas_item_set_z(RID p_item, int p_z) override {
		command_queue.push(server, &VisualServer::canvas_item_set_z, p_item, p_z);
	}

	void canvas_item_set_z_as_relative_to_parent(RID p_item, bool p_enable) override {
		command_queue.push(server, &VisualServer::canvas_item_set_z_as_relative_to_parent, p_item, p_enable);
	}

	void canvas_item_set_copy_to_backbuffer(RID p_item, bool p_enable, const Rect2 &p_rect) override {
		command_queue.push(server, &VisualServer::canvas_item_set_copy_to_backbuffer, p_item, p_enable, p_rect);
	}

	// When an item is drawn anew, the clear has to be queued before the new add calls; in the
	// other order it would remove them.
	void canvas_item_clear(RID p_item) override {
		command_queue.push(server, &VisualServer::canvas_item_clear, p_item);
	}

	void canvas_item_raise(RID p_item) override {
		command_queue.push(server, &VisualServer::canvas_item_raise, p_item);
	}

	void canvas_item_set_material(RID p_item, RID p_material) override {
		command_queue.push(server, &VisualServer::canvas_item_set_material, p_item, p_material);
	}

	void canvas_item_set_use_parent_material(RID p_item, bool p_enable) override {
		command_queue.push(server, &VisualServer::canvas_item_set_use_parent_material, p_item, p_enable);
	}

	void canvas_light_attach_to_canvas(RID p_light, RID p_canvas) override {
		command_queue.push(server, &VisualServer::canvas_light_attach_to_canvas, p_light, p_canvas);
	}

	void canvas_light_set_enabled(RID p_light, bool p_enabled) override {
		command_queue.push(server, &VisualServer::canvas_light_set_enabled, p_light, p_enabled);
	}

	// Each light property travels as a command of its own. Several of them set between two draws
	// are all applied before the second one.
	void canvas_light_set_scale(RID p_light, float p_scale) override {
		command_queue.push(server, &VisualServer::canvas_light_set_scale, p_light, p_scale);
	}

	void canvas_light_set_transform(RID p_light, const Matrix32 &p_transform) override {
		command_queue.push(server, &VisualServer::canvas_light_set_transform, p_light, p_transform);
	}

	void canvas_light_set_texture(RID p_light, RID p_texture) override {
		command_queue.push(server, &VisualServer::canvas_light_set_texture, p_light, p_texture);
	}

	void canvas_light_set_texture_offset(RID p_light, const Vector2 &p_offset) override {
		command_queue.push(server, &VisualServer::canvas_light_set_texture_offset, p_light, p_offset);
	}

	void canvas_light_set_color(RID p_light, const Color &p_color) override {
		command_queue.push(server, &VisualServer::canvas_light_set_color, p_light, p_color);
	}

	void canvas_light_set_height(RID p_light, float p_height) override {
		command_queue.push(server, &VisualServer::canvas_light_set_height, p_light, p_height);
	}

	void canvas_light_set_energy(RID p_light, float p_energy) override {
		command_queue.push(server, &VisualServer::canvas_light_set_energy, p_light, p_energy);
	}

	// The limits are passed on in the order given, with no test here that p_min_z is not above
	// p_max_z.
	void canvas_light_set_z_range(RID p_light, int p_min_z, int p_max_z) override {
		command_queue.push(server, &VisualServer::canvas_light_set_z_range, p_light, p_min_z, p_max_z);
	}

	void canvas_light_set_layer_range(RID p_light, int p_min_layer, int p_max_layer) override {
		command_queue.push(server, &VisualServer::canvas_light_set_layer_range, p_light, p_min_layer, p_max_layer);
	}

	// The mask is an int, so one that uses bit 31 shows as a negative number; its bits pass
	// through unchanged.
	void canvas_light_set_item_mask(RID p_light, int p_mask) override {
		command_queue.push(server, &VisualServer::canvas_light_set_item_mask, p_light, p_mask);
	}

	void canvas_light_set_item_shadow_mask(RID p_light, int p_mask) override {
		command_queue.push(server, &VisualServer::canvas_light_set_item_shadow_mask, p_light, p_mask);
	}

	void canvas_light_set_mode(RID p_light, CanvasLightMode p_mode) override {
		command_queue.push(server, &VisualServer::canvas_light_set_mode, p_light, p_mode);
	}

	void canvas_light_set_shadow_enabled(RID p_light, bool p_enabled) override {
		command_queue.push(server, &VisualServer::canvas_light_set_shadow_enabled, p_light, p_enabled);
	}

	void canvas_light_set_shadow_buffer_size(RID p_light, int p_size) override {
		command_queue.push(server, &VisualServer::canvas_light_set_shadow_buffer_size, p_light, p_size);
	}

	void canvas_light_set_shadow_esm_multiplier(RID p_light, float p_multiplier) override {
		command_queue.push(server, &VisualServer::canvas_light_set_shadow_esm_multiplier, p_light, p_multiplier);
	}

	void canvas_light_set_shadow_color(RID p_light, const Color &p_color) override {
		command_queue.push(server, &VisualServer::canvas_light_set_shadow_color, p_light, p_color);
	}

	// An occluder and its outline are separate objects: this call links the occluder to a canvas,
	// canvas_light_occluder_set_polygon() links it to a polygon.
	void canvas_light_occluder_attach_to_canvas(RID p_occluder, RID p_canvas) override {
		command_queue.push(server, &VisualServer::canvas_light_occluder_attach_to_canvas, p_occluder, p_canvas);
	}

	void canvas_light_occluder_set_enabled(RID p_occluder, bool p_enabled) override {
		command_queue.push(server, &VisualServer::canvas_light_occluder_set_enabled, p_occluder, p_enabled);
	}

	// The polygon goes by handle, not by value; its points are sent separately with
	// canvas_occluder_polygon_set_shape() or its line variant.
	void canvas_light_occluder_set_polygon(RID p_occluder, RID p_polygon) override {
		command_queue.push(server, &VisualServer::canvas_light_occluder_set_polygon, p_occluder, p_polygon);
	}

	void canvas_light_occluder_set_transform(RID p_occluder, const Matrix32 &p_xform) override {
		command_queue.push(server, &VisualServer::canvas_light_occluder_set_transform, p_occluder, p_xform);
	}

	void canvas_light_occluder_set_light_mask(RID p_occluder, int p_mask) override {
		command_queue.push(server, &VisualServer::canvas_light_occluder_set_light_mask, p_occluder, p_mask);
	}

	void canvas_occluder_polygon_set_shape(RID p_polygon, const DVector<Vector2> &p_shape, bool p_closed) override {
		command_queue.push(server, &VisualServer::canvas_occluder_polygon_set_shape, p_polygon, p_shape, p_closed);
	}

	void canvas_occluder_polygon_set_shape_as_lines(RID p_polygon, const DVector<Vector2> &p_shape) override {
		command_queue.push(server, &VisualServer::canvas_occluder_polygon_set_shape_as_lines, p_polygon, p_shape);
	}

	void canvas_occluder_polygon_set_cull_mode(RID p_polygon, CanvasOccluderPolygonCullMode p_mode) override {
		command_queue.push(server, &VisualServer::canvas_occluder_polygon_set_cull_mode, p_polygon, p_mode);
	}

	// Served from a pool like the other create calls, so in model 2 the shader object exists
	// before a later command sets its code.
	RID canvas_item_shader_create() override { return _create(POOL_CANVAS_ITEM_SHADER); }

	// Nothing comes back, so a mistake in the code cannot be returned to the caller; it can only
	// come to light when the command runs.
	void canvas_item_shader_set_code(RID p_shader, const String &p_fragment, const String &p_light) override {
		command_queue.push(server, &VisualServer::canvas_item_shader_set_code, p_shader, p_fragment, p_light);
	}

	void canvas_item_material_set_shader(RID p_material, RID p_shader) override {
		command_queue.push(server, &VisualServer::canvas_item_material_set_shader, p_material, p_shader);
	}

	// A Variant can hold different types, so this one command serves numbers, colors and handles
	// alike. Whether the value fits the shader's parameter is not tested here.
	void canvas_item_material_set_shader_param(RID p_material, const StringName &p_param, const Variant &p_value) override {
		command_queue.push(server, &VisualServer::canvas_item_material_set_shader_param, p_material, p_param, p_value);
	}

	Variant canvas_item_material_get_shader_param(RID p_material, const StringName &p_param) const override {
		if (!create_thread) {
			command_queue.flush_all();
			return server->canvas_item_material_get_shader_param(p_material, p_param);
		}
		Variant ret;
		command_queue.push_and_ret(server, &VisualServer::canvas_item_material_get_shader_param, &ret, p_material, p_param);
		return ret;
	}

	void canvas_item_material_set_shading_mode(RID p_material, CanvasItemShadingMode p_mode) override {
		command_queue.push(server, &VisualServer::canvas_item_material_set_shading_mode, p_material, p_mode);
	}

	// p_cursor is the last argument of the cursor calls, except in cursor_set_texture(), where
	// p_region follows it.
	void cursor_set_rotation(float p_rotation, int p_cursor) override {
		command_queue.push(server, &VisualServer::cursor_set_rotation, p_rotation, p_cursor);
	}

	void cursor_set_texture(RID p_texture, const Point2 &p_center_offset, int p_cursor, const Rect2 &p_region) override {
		command_queue.push(server, &VisualServer::cursor_set_texture, p_texture, p_center_offset, p_cursor, p_region);
	}

	void cursor_set_visible(bool p_visible, int p_cursor) override {
		command_queue.push(server, &VisualServer::cursor_set_visible, p_visible, p_cursor);
	}

	void cursor_set_pos(const Point2 &p_pos, int p_cursor) override {
		command_queue.push(server, &VisualServer::cursor_set_pos, p_pos, p_cursor);
	}

	// The sides go left, top, right, bottom. black_bars_set_images() uses the same order, so
	// margins and images can be listed alike.
	void black_bars_set_margins(int p_left, int p_top, int p_right, int p_bottom) override {
		command_queue.push(server, &VisualServer::black_bars_set_margins, p_left, p_top, p_right, p_bottom);
	}

	void black_bars_set_images(RID p_left, RID p_top, RID p_right, RID p_bottom) override {
		command_queue.push(server, &VisualServer::black_bars_set_images, p_left, p_top, p_right, p_bottom);
	}

	// A later get_default_clear_color() sees this color without a draw in between, as it runs the
	// queue first or waits behind it.
	void set_default_clear_color(const Color &p_color) override {
		command_queue.push(server, &VisualServer::set_default_clear_color, p_color);
	}

	// The splash shows at once, not at the first frame's sync.
	void set_boot_image(const Image &p_image, const Color &p_color, bool p_scale) override {
		// Both branches return with the call done, not just queued: either the render thread is
		// waited for, or the call is made here after the older commands have run.
		if (create_thread) {
			command_queue.push_and_sync(server, &VisualServer::set_boot_image, p_image, p_color, p_scale);
		} else {
			command_queue.flush_all();
			server->set_boot_image(p_image, p_color, p_scale);
		}
	}

	// Takes the server; p_create_thread: model 2.
	VisualServerWrapMT(VisualServer *p_server, bool p_create_thread);
	// Deletes the wrapped server, so a pointer taken from get_wrapped_server() must not be used
	// beyond this point.
	~VisualServerWrapMT();
};

#endif
