/*
 * Runs another rendering server behind a command queue that is drained either by the caller or by
 * a render thread. init() starts that thread and waits for it, then orders the first handles;
 * _create() serves handles from these pools and orders more before they run out. What the thread
 * does after its start, drawing and quitting included, reaches it as queued commands, so work
 * keeps the order of the calls. finish() must come before the destructor, because it is what ends
 * and joins the thread.
 */
#include "servers/visual/visual_server_wrap_mt.h"

#include "core/globals.h"
#include "core/os/os.h"
#include "core/print_string.h"

void VisualServerWrapMT::_drain_queue(void *p_instance) {
	static_cast<VisualServerWrapMT *>(p_instance)->command_queue.flush_all();
}

void VisualServerWrapMT::_thread_callback(void *p_instance) {
	static_cast<VisualServerWrapMT *>(p_instance)->_thread_loop();
}

void VisualServerWrapMT::_thread_loop() {
	// A rendering context is current on one thread at a time. It is taken before the server's
	// init() and given back after its finish(), so both run with it.
	OS::get_singleton()->make_rendering_thread();
	server->init();
	exit = false;
	draw_thread_up = true;
	print_line("STARTING RENDER THREAD");
	// Posted only after server->init(), so init() returns to its caller with a server that is
	// ready.
	thread_started->post();
	while (!exit)
		command_queue.wait_and_flush_one();
	command_queue.flush_all();
	server->finish();
	print_line("DONE RENDER THREAD");
	OS::get_singleton()->release_rendering_thread();
	draw_thread_up = false;
}

void VisualServerWrapMT::_thread_exit() {
	exit = true;
}

// Three waiting draws count down 2, 1, 0, and only the third one draws. State changes queued
// between them have all run by then.
void VisualServerWrapMT::_thread_draw() {
	// Draws queued one after another collapse into the last one.
	if (__atomic_sub_fetch(&draw_pending, 1, __ATOMIC_ACQ_REL) == 0)
		server->draw();
}

void VisualServerWrapMT::_thread_flush() {
}

RID VisualServerWrapMT::_create_in_server(int p_pool) {
	switch (p_pool) {
		case POOL_TEXTURE: return server->texture_create();
		case POOL_VIEWPORT: return server->viewport_create();
		case POOL_CANVAS: return server->canvas_create();
		case POOL_CANVAS_ITEM: return server->canvas_item_create();
		case POOL_CANVAS_LIGHT: return server->canvas_light_create();
		case POOL_CANVAS_LIGHT_OCCLUDER: return server->canvas_light_occluder_create();
		case POOL_CANVAS_OCCLUDER_POLYGON: return server->canvas_occluder_polygon_create();
		case POOL_CANVAS_ITEM_MATERIAL: return server->canvas_item_material_create();
		case POOL_CANVAS_ITEM_SHADER: return server->canvas_item_shader_create();
	}
	return RID();
}

void VisualServerWrapMT::_thread_refill(int p_pool) {
	pool_mutex->lock();
	// Handles are made outside the lock, so _create() on another thread can go on taking them. The
	// pool can only shrink meanwhile, as refill_pending allows one refill at a time; a full pool
	// gives 0 and nothing is made.
	int missing = pool_prealloc[p_pool] - pools[p_pool].size();
	pool_mutex->unlock();
	Vector<RID> made;
	for (int i = 0; i < missing; i++)
		made.push_back(_create_in_server(p_pool));
	pool_mutex->lock();
	for (int i = 0; i < made.size(); i++)
		pools[p_pool].push_back(made[i]);
	refill_pending[p_pool] = false;
	pool_mutex->unlock();
}

RID VisualServerWrapMT::_create(int p_pool) {
	if (!create_thread) {
		// Brings the server up to date first, so that a new handle is made after the calls, frees
		// included, that came before it.
		command_queue.flush_all();
		return _create_in_server(p_pool);
	}
	pool_mutex->lock();
	int n = pools[p_pool].size();
	if (n > 0) {
		RID rid = pools[p_pool][n - 1];
		pools[p_pool].resize(n - 1);
		// Orders a refill at half stock: with a target of 20 the call that leaves 10 does it, with
		// a target of 5 (5 / 2 = 2) the call that leaves 2.
		bool refill = !refill_pending[p_pool] && n - 1 <= pool_prealloc[p_pool] / 2;
		if (refill)
			refill_pending[p_pool] = true;
		pool_mutex->unlock();
		if (refill)
			command_queue.push(this, &VisualServerWrapMT::_thread_refill, p_pool);
		return rid;
	}
	// The lock must be released before waiting: a refill queued ahead needs it, and the two
	// threads would block each other.
	pool_mutex->unlock();
	// The pool ran dry: the render thread makes this one now.
	RID rid;
	command_queue.push_and_ret(this, &VisualServerWrapMT::_create_in_server, &rid, p_pool);
	return rid;
}

void VisualServerWrapMT::_add_triangle_array_copied(RID p_item, int p_count, const Vector<int> &p_indices, const Vector<Point2> &p_points, const Vector<Color> &p_colors, const Vector<Point2> &p_uvs, RID p_texture) {
	server->canvas_item_add_triangle_array_ptr(p_item, p_count, p_indices.size() ? p_indices.ptr() : nullptr, p_points.ptr(), p_colors.size() ? p_colors.ptr() : nullptr, p_uvs.size() ? p_uvs.ptr() : nullptr, p_texture);
}

void VisualServerWrapMT::canvas_item_add_triangle_array_ptr(RID p_item, int p_count, const int *p_indices, const Point2 *p_points, const Color *p_colors, const Point2 *p_uvs, RID p_texture) {
	ERR_FAIL_COND(p_count <= 0);
	ERR_FAIL_COND(p_points == nullptr);
	// The caller's arrays may be gone by the time the queue runs: the
	// vertices the triangles use are copied now.
	int count = p_count * 3;
	int vertices = count;
	Vector<int> indices;
	if (p_indices) {
		// The highest index gives the vertex count: two triangles with indices 0 1 2 0 2 3 have a
		// count of 6 but need 4 vertices. A negative index drops the whole call before anything is
		// queued.
		vertices = 0;
		for (int i = 0; i < count; i++) {
			ERR_FAIL_COND(p_indices[i] < 0);
			vertices = MAX(vertices, p_indices[i] + 1);
		}
		indices.resize(count);
		memcpy(indices.ptrw(), p_indices, sizeof(int) * count);
	}
	Vector<Point2> points, uvs;
	Vector<Color> colors;
	points.resize(vertices);
	memcpy(points.ptrw(), p_points, sizeof(Point2) * vertices);
	if (p_uvs) {
		uvs.resize(vertices);
		memcpy(uvs.ptrw(), p_uvs, sizeof(Point2) * vertices);
	}
	if (p_colors) {
		colors.resize(vertices);
		for (int i = 0; i < vertices; i++)
			colors.ptrw()[i] = p_colors[i];
	}
	command_queue.push(this, &VisualServerWrapMT::_add_triangle_array_copied, p_item, p_count, indices, points, colors, uvs, p_texture);
}

void VisualServerWrapMT::free(RID p_rid) {
	command_queue.push(server, &VisualServer::free, p_rid);
}

void VisualServerWrapMT::draw() {
	if (create_thread) {
		// Counted before the push. The other way round the thread could subtract first, wrap 0 to
		// the largest uint32_t and skip the draw.
		__atomic_add_fetch(&draw_pending, 1, __ATOMIC_ACQ_REL);
		command_queue.push(this, &VisualServerWrapMT::_thread_draw);
	} else {
		command_queue.flush_all();
		server->draw();
	}
}

void VisualServerWrapMT::sync() {
	if (create_thread) {
		// Waits for the render thread to reach this point (the last frame's
		// draw included), so the caller never runs more than a frame ahead.
		command_queue.push_and_sync(this, &VisualServerWrapMT::_thread_flush);
	} else {
		command_queue.flush_all();
	}
}

bool VisualServerWrapMT::has_changed() const {
	if (!create_thread)
		return server->has_changed();
	bool ret = false;
	command_queue.push_and_ret(server, &VisualServer::has_changed, &ret);
	return ret;
}

int VisualServerWrapMT::get_render_info(RenderInfo p_info) {
	if (!create_thread) {
		command_queue.flush_all();
		return server->get_render_info(p_info);
	}
	int ret = 0;
	command_queue.push_and_ret(server, &VisualServer::get_render_info, &ret, p_info);
	return ret;
}

Color VisualServerWrapMT::get_default_clear_color() const {
	if (!create_thread) {
		command_queue.flush_all();
		return server->get_default_clear_color();
	}
	Color ret;
	command_queue.push_and_ret(server, &VisualServer::get_default_clear_color, &ret);
	return ret;
}

void VisualServerWrapMT::init() {
	int textures = GLOBAL_DEF("render/thread_textures_prealloc", 5);
	int others = GLOBAL_DEF("core/rid_pool_prealloc", 20);
	// The target is at least 1, since a pool with a target of 0 would never be stocked and each
	// create call would have to wait.
	for (int i = 0; i < POOL_MAX; i++)
		pool_prealloc[i] = MAX(i == POOL_TEXTURE ? textures : others, 1);

	if (!create_thread) {
		server->init();
		return;
	}
	print_line("CREATING RENDER THREAD");
	OS::get_singleton()->release_rendering_thread();
	thread = Thread::create(_thread_callback, this);
	thread_started->wait();
	for (int i = 0; i < POOL_MAX; i++) {
		refill_pending[i] = true;
		command_queue.push(this, &VisualServerWrapMT::_thread_refill, i);
	}
}

void VisualServerWrapMT::finish() {
	if (thread) {
		// Queued rather than set directly, so the thread first works through what was sent before
		// it.
		command_queue.push(this, &VisualServerWrapMT::_thread_exit);
		Thread::wait_to_finish(thread);
		memdelete(thread);
		thread = nullptr;
		OS::get_singleton()->make_rendering_thread();
	} else {
		command_queue.flush_all();
		server->finish();
	}
	for (int i = 0; i < POOL_MAX; i++)
		pools[i].clear();
}

VisualServerWrapMT::VisualServerWrapMT(VisualServer *p_server, bool p_create_thread) {
	server = p_server;
	create_thread = p_create_thread;
	pool_mutex = Mutex::create(false);
	thread_started = Semaphore::create();
	if (!create_thread)
		command_queue.set_drain_callback(_drain_queue, this);
}

VisualServerWrapMT::~VisualServerWrapMT() {
	memdelete(server);
	memdelete(thread_started);
	memdelete(pool_mutex);
}
