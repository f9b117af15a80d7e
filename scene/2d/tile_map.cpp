/*
 * Keeps the painted cells in one map and mirrors them in visual and physics server objects,
 * grouped by quadrant. An edit changes tile_map at once, files the cell under its quadrant and
 * marks that quadrant dirty; one deferred call then rebuilds the dirty quadrants from the cells
 * and the tile set. Changes to the grid's shape discard the quadrants and regroup the cells, while
 * changes to how tiles look only mark them dirty. Collision settings and node movement skip the
 * rebuild and go straight to the existing server objects. Quadrants are derived data and can be
 * remade from tile_map at any time.
 */
#include "scene/2d/tile_map.h"

#include "core/object_type_db.h"
#include "scene/main/viewport.h"
#include "servers/physics_2d_server.h"
#include "servers/visual_server.h"

// --- geometry -------------------------------------------------------------

Matrix32 TileMap::_cell_xform() const {
	// One step along map x goes half a cell right and half a cell down, one step along map y half
	// a cell left and half a cell down. With 64x32 cells, cell (1, 0) is at (32, 16) and cell (0,
	// 1) at (-32, 16).
	if (mode == MODE_ISOMETRIC)
		return Matrix32(cell_size.x / 2, cell_size.y / 2, -cell_size.x / 2, cell_size.y / 2, 0, 0);
	return Matrix32(cell_size.x, 0, 0, cell_size.y, 0, 0);
}

// The top-left corner of the cell's bounding box: the cell itself for
// squares, the box around the diamond for isometric cells.
Vector2 TileMap::_cell_corner(const PosKey &p_cell) const {
	Vector2 p = _cell_xform().xform(Vector2(p_cell.x, p_cell.y));
	// The transform gives the top point of the diamond, which is the middle of the box's upper
	// edge, so the corner is half a cell to the left.
	if (mode == MODE_ISOMETRIC)
		p.x -= cell_size.x / 2;
	return p;
}

// Maps a point of the unflipped tile box to its place after the cell's flips. A negative axis
// would move the box out of its place, so the origin is shifted by the drawn size. For a 10x20
// tile with transpose and flip_h, the drawn size is 20x10: point (0, 0) goes to (20, 0) and (10,
// 20) goes to (0, 10).
Matrix32 TileMap::_flip_xform(const Cell &p_cell, const Size2 &p_size) {
	Size2 s = p_cell.transpose ? Size2(p_size.y, p_size.x) : p_size;
	float fx = p_cell.flip_h ? -1 : 1;
	float fy = p_cell.flip_v ? -1 : 1;
	Matrix32 m;
	// Swapped axes: the tile's x runs down the result and its y runs across it. The flip signs
	// belong to the result's axes, hence fy on the first and fx on the second.
	if (p_cell.transpose) {
		m.elements[0] = Vector2(0, fy);
		m.elements[1] = Vector2(fx, 0);
	} else {
		m.elements[0] = Vector2(fx, 0);
		m.elements[1] = Vector2(0, fy);
	}
	m.elements[2] = Vector2(p_cell.flip_h ? s.x : 0, p_cell.flip_v ? s.y : 0);
	return m;
}

// Fractional map positions are allowed. The result is the cell's corner for squares and the
// diamond's top point for isometric cells, in the node's own space.
Vector2 TileMap::map_to_world(const Vector2 &p_pos) const {
	return _cell_xform().xform(p_pos);
}

// The inverse exists because set_cell_size keeps both sides at 1 or more. The result is not
// limited to the 16-bit cell range; set_cell and get_cell check that.
Vector2 TileMap::world_to_map(const Vector2 &p_pos) const {
	Vector2 m = _cell_xform().affine_inverse().xform(p_pos);
	// A hair of tolerance so that a cell's own corner maps back to it.
	return Vector2(Math::floor(m.x + 0.00001), Math::floor(m.y + 0.00001));
}

// With quadrants of 16 cells, 0 to 15 give 0, -1 to -16 give -1 and -17 gives -2. Plain division
// would put -15 to 15 together in quadrant 0.
TileMap::PosKey TileMap::_quadrant_of(const PosKey &p_cell) const {
	// Floor division, so that negative cells group like positive ones.
	int qx = p_cell.x >= 0 ? p_cell.x / quadrant_size : -((-p_cell.x - 1) / quadrant_size) - 1;
	int qy = p_cell.y >= 0 ? p_cell.y / quadrant_size : -((-p_cell.y - 1) / quadrant_size) - 1;
	return PosKey(int16_t(qx), int16_t(qy));
}

// An empty RID means that there is no space to join, either outside the tree or without a world.
RID TileMap::_get_space() const {
	if (!is_inside_tree() || !get_viewport())
		return RID();
	Ref<World2D> world = get_viewport()->find_world_2d();
	return world.is_valid() ? world->get_space() : RID();
}

// --- quadrants ------------------------------------------------------------

Map<TileMap::PosKey, TileMap::Quadrant>::Element *TileMap::_create_quadrant(const PosKey &p_qk) {
	// Makes the server objects of an empty quadrant and files it in the map. The quadrant is not
	// marked dirty here: the caller adds its cells and then calls _make_quadrant_dirty.
	Quadrant q;
	q.pos = _cell_corner(PosKey(int16_t(p_qk.x * quadrant_size), int16_t(p_qk.y * quadrant_size)));
	// Tile positions are taken relative to this origin in _update_quadrant, so whichever origin is
	// chosen here must also be the one given to the canvas item and the body.
	if (mode == MODE_ISOMETRIC)
		q.pos = map_to_world(Vector2(p_qk.x * quadrant_size, p_qk.y * quadrant_size));
	VisualServer *vs = VisualServer::get_singleton();
	if (vs) {
		q.canvas_item = vs->canvas_item_create();
		vs->canvas_item_set_parent(q.canvas_item, get_canvas_item());
		vs->canvas_item_set_transform(q.canvas_item, Matrix32(0, q.pos));
	}
	Physics2DServer *ps = Physics2DServer::get_singleton();
	if (ps) {
		q.body = ps->body_create(Physics2DServer::BODY_MODE_STATIC);
		ps->body_attach_object_instance_ID(q.body, get_instance_ID());
		ps->body_set_layer_mask(q.body, collision_layers);
		ps->body_set_collision_mask(q.body, collision_mask);
		ps->body_set_param(q.body, Physics2DServer::BODY_PARAM_FRICTION, collision_friction);
		ps->body_set_param(q.body, Physics2DServer::BODY_PARAM_BOUNCE, collision_bounce);
		// Outside the tree there is neither a global transform nor a space to use;
		// NOTIFICATION_ENTER_TREE supplies both later. The transform is set first so that the body
		// joins the space at its proper place.
		if (is_inside_tree()) {
			ps->body_set_state(q.body, Physics2DServer::BODY_STATE_TRANSFORM, get_global_transform() * Matrix32(0, q.pos));
			ps->body_set_space(q.body, _get_space());
		}
	}
	return quadrant_map.insert(p_qk, q);
}

// The RIDs are plain handles, so the server objects must be freed before the map entry that holds
// them goes. Q is invalid once this returns.
void TileMap::_erase_quadrant(Map<PosKey, Quadrant>::Element *Q) {
	Quadrant &q = Q->get();
	VisualServer *vs = VisualServer::get_singleton();
	if (vs) {
		if (q.canvas_item.is_valid())
			vs->free(q.canvas_item);
		for (int i = 0; i < q.occluders.size(); i++)
			vs->free(q.occluders[i]);
	}
	Physics2DServer *ps = Physics2DServer::get_singleton();
	if (ps && q.body.is_valid())
		ps->free(q.body);
	// The key is read while the element still exists. Left in the list, it would be there twice if
	// the same quadrant were created again and marked dirty, and the quadrant would be rebuilt
	// twice.
	if (q.dirty)
		dirty_quadrants.erase(Q->key());
	quadrant_map.erase(Q);
}

// The dirty flag keeps a key from being listed twice, and pending_update keeps one deferred call
// in the queue for a whole batch of edits. Painting 1000 cells in one quadrant thus leads to one
// rebuild.
void TileMap::_make_quadrant_dirty(Map<PosKey, Quadrant>::Element *Q) {
	if (!Q->get().dirty) {
		Q->get().dirty = true;
		dirty_quadrants.push_back(Q->key());
	}
	if (pending_update)
		return;
	pending_update = true;
	call_deferred("_update_dirty_quadrants");
}

// Rebuilds everything the quadrant shows from its cells, after removing what the last rebuild
// left. The canvas item and the body are kept and refilled, so their RIDs stay the same. The
// caller must have cleared occluder_xforms, which is filled again here.
void TileMap::_update_quadrant(Quadrant &q) {
	VisualServer *vs = VisualServer::get_singleton();
	Physics2DServer *ps = Physics2DServer::get_singleton();
	if (vs) {
		vs->canvas_item_clear(q.canvas_item);
		vs->canvas_item_set_light_mask(q.canvas_item, get_light_mask());
		for (int i = 0; i < q.occluders.size(); i++)
			vs->free(q.occluders[i]);
	}
	q.occluders.clear();
	if (ps)
		ps->body_clear_shapes(q.body);
	// Without a tile set the quadrant stays empty on the servers, but its cells are kept and come
	// back when a set is assigned.
	if (tile_set.is_null())
		return;
	// Outside the tree the occluders are attached to no canvas. Entering the tree marks all
	// quadrants dirty, so they are made again with the right one.
	RID canvas = is_inside_tree() ? get_canvas() : RID();
	Matrix32 global = is_inside_tree() ? get_global_transform() : get_transform();
	// The set is walked in PosKey order, which fixes the drawing order of tiles within the canvas
	// item.
	for (Set<PosKey>::Element *E = q.cells.front(); E; E = E->next()) {
		const Map<PosKey, Cell>::Element *C = tile_map.find(E->get());
		// A cell whose id the tile set lacks is skipped, not erased: it still counts as used and
		// is still saved.
		if (!C || !tile_set->has_tile(C->get().id))
			continue;
		const Cell &c = C->get();
		int id = c.id;
		Size2 size = tile_set->tile_get_draw_size(id);
		// A tile without a draw size of its own fills the cell.
		if (size == Size2())
			size = cell_size;
		// The room the tile takes up once transposed. Centring needs this one, while the texture
		// rectangle and _flip_xform take the size before transposing.
		Size2 drawn = c.transpose ? Size2(size.y, size.x) : size;
		// Relative to the quadrant, whose own transform adds q.pos back. With square 64x64 cells
		// and quadrants of 16, cell (17, 0) has its corner at x 1088 and its quadrant at 1024, so
		// the tile starts at 64 plus its texture offset.
		Vector2 pos = _cell_corner(E->get()) - q.pos + tile_set->tile_get_texture_offset(id);
		// A 32x48 tile in a 64x64 cell moves by (16, 8); transposed it is drawn 48x32 and moves by
		// (8, 16). A tile larger than the cell moves by a negative amount and overhangs evenly.
		if (centered_textures)
			pos += (cell_size - drawn) / 2;
		// Rounded before the texture, the shapes and the occluder use it, so that the three stay
		// aligned.
		pos = pos.floor();

		Ref<Texture> tex = tile_set->tile_get_texture(id);
		if (vs && tex.is_valid()) {
			Rect2 src = tile_set->tile_get_region(id);
			// An empty region stands for the whole texture.
			if (src.size == Size2())
				src = Rect2(Point2(), tex->get_size());
			// The server transposes first and flips the result for a
			// negative size; the rectangle keeps its place.
			Rect2 dst(pos, Size2(c.flip_h ? -size.x : size.x, c.flip_v ? -size.y : size.y));
			vs->canvas_item_add_texture_rect_region(q.canvas_item, dst, tex->get_rid(), src, tile_set->tile_get_modulate(id), c.transpose);
		}

		// Read from right to left: flip within the tile's box, then move to the tile's place in
		// the quadrant. Shape and occluder offsets are multiplied in further right, so they are
		// flipped along with the tile.
		Matrix32 tile_xform = Matrix32(0, pos) * _flip_xform(c, size);
		if (ps) {
			Vector<Ref<Shape2D> > shapes = tile_set->tile_get_shapes(id);
			Matrix32 shape_xform = tile_xform * Matrix32(0, tile_set->tile_get_shape_offset(id));
			for (int i = 0; i < shapes.size(); i++) {
				// A tile's shape list may hold null entries, which are passed over.
				if (shapes[i].is_valid())
					ps->body_add_shape(q.body, shapes[i]->get_rid(), shape_xform);
			}
		}
		Ref<OccluderPolygon2D> occluder = tile_set->tile_get_light_occluder(id);
		if (vs && occluder.is_valid()) {
			// Occluders hang directly on the canvas, not below the quadrant's item or body, so
			// q.pos must be part of their own transform and the node's global transform is applied
			// on top.
			Matrix32 local = Matrix32(0, q.pos) * tile_xform * Matrix32(0, tile_set->tile_get_occluder_offset(id));
			RID o = vs->canvas_light_occluder_create();
			vs->canvas_light_occluder_set_polygon(o, occluder->get_rid());
			vs->canvas_light_occluder_set_transform(o, global * local);
			vs->canvas_light_occluder_set_light_mask(o, occluder_light_mask);
			vs->canvas_light_occluder_attach_to_canvas(o, canvas);
			q.occluders.push_back(o);
			// Kept without the global transform, so that moving the node can place the occluder
			// again without a rebuild. Both lists grow together: index i means the same occluder
			// in each.
			q.occluder_xforms.push_back(local);
		}
	}
}

// Runs from the deferred call or directly through update_dirty_quadrants(). After a direct call
// the queued one still arrives and finds an empty list, which is harmless.
void TileMap::_update_dirty_quadrants() {
	pending_update = false;
	while (dirty_quadrants.size()) {
		PosKey k = dirty_quadrants.front()->get();
		dirty_quadrants.pop_front();
		// Looked up by key because a quadrant can be erased after it was queued; a missing one is
		// skipped.
		Map<PosKey, Quadrant>::Element *Q = quadrant_map.find(k);
		if (!Q)
			continue;
		Q->get().dirty = false;
		Q->get().occluder_xforms.clear();
		_update_quadrant(Q->get());
	}
}

// An empty RID takes the bodies out of their space while keeping them and their shapes.
void TileMap::_update_quadrant_space(RID p_space) {
	Physics2DServer *ps = Physics2DServer::get_singleton();
	if (!ps)
		return;
	for (Map<PosKey, Quadrant>::Element *Q = quadrant_map.front(); Q; Q = Q->next())
		ps->body_set_space(Q->get().body, p_space);
}

// Canvas items need nothing here, because they are children of the node's own item and follow it.
// Bodies and occluders know nothing of the node and must be given global transforms.
void TileMap::_update_quadrant_transforms() {
	if (!is_inside_tree())
		return;
	Matrix32 global = get_global_transform();
	Physics2DServer *ps = Physics2DServer::get_singleton();
	VisualServer *vs = VisualServer::get_singleton();
	for (Map<PosKey, Quadrant>::Element *Q = quadrant_map.front(); Q; Q = Q->next()) {
		Quadrant &q = Q->get();
		if (ps)
			ps->body_set_state(q.body, Physics2DServer::BODY_STATE_TRANSFORM, global * Matrix32(0, q.pos));
		if (vs) {
			for (int i = 0; i < q.occluders.size() && i < q.occluder_xforms.size(); i++)
				vs->canvas_light_occluder_set_transform(q.occluders[i], global * q.occluder_xforms[i]);
		}
	}
}

// Erases from the front until none is left, since each erase invalidates the element. The cells in
// tile_map are untouched.
void TileMap::_clear_quadrants() {
	while (quadrant_map.size())
		_erase_quadrant(quadrant_map.front());
	dirty_quadrants.clear();
}

// Needed when the cell size, quadrant size or mode changes, because the quadrants' keys or origins
// no longer fit. The server objects are made anew, so RIDs fetched earlier are no longer valid.
void TileMap::_recreate_quadrants() {
	_clear_quadrants();
	for (Map<PosKey, Cell>::Element *E = tile_map.front(); E; E = E->next()) {
		PosKey qk = _quadrant_of(E->key());
		Map<PosKey, Quadrant>::Element *Q = quadrant_map.find(qk);
		if (!Q)
			Q = _create_quadrant(qk);
		Q->get().cells.insert(E->key());
		_make_quadrant_dirty(Q);
	}
}

// Also used for settings that only affect how tiles are built, such as centring and the occluder
// mask. It keeps the grouping and merely queues each quadrant for a rebuild.
void TileMap::_tile_set_changed() {
	for (Map<PosKey, Quadrant>::Element *Q = quadrant_map.front(); Q; Q = Q->next())
		_make_quadrant_dirty(Q);
}

void TileMap::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			set_notify_transform(true);
			// Transforms come before the space, so that bodies do not join it at an outdated
			// place.
			_update_quadrant_transforms();
			_update_quadrant_space(_get_space());
			// Occluders go on the canvas the node is now on.
			_tile_set_changed();
		} break;
		// Bodies and occluders are only detached, not freed, so a node taken out of the tree can
		// be put back with its quadrants intact.
		case NOTIFICATION_EXIT_TREE: {
			_update_quadrant_space(RID());
			VisualServer *vs = VisualServer::get_singleton();
			for (Map<PosKey, Quadrant>::Element *Q = quadrant_map.front(); Q && vs; Q = Q->next()) {
				for (int i = 0; i < Q->get().occluders.size(); i++)
					vs->canvas_light_occluder_attach_to_canvas(Q->get().occluders[i], RID());
			}
		} break;
		case NOTIFICATION_TRANSFORM_CHANGED: {
			_update_quadrant_transforms();
		} break;
	}
}

// --- cells ----------------------------------------------------------------

void TileMap::set_cell(int p_x, int p_y, int p_tile, bool p_flip_x, bool p_flip_y, bool p_transpose) {
	// Checked before the casts to int16_t, which would otherwise wrap 32768 to -32768 and paint a
	// different cell.
	ERR_FAIL_COND(p_x < -32768 || p_x > 32767 || p_y < -32768 || p_y > 32767);
	ERR_FAIL_COND(p_tile < INVALID_CELL || p_tile > TileSet::MAX_TILE_ID);
	PosKey pk = PosKey(int16_t(p_x), int16_t(p_y));
	Map<PosKey, Cell>::Element *E = tile_map.find(pk);
	// Erasing an empty cell does nothing. Otherwise the cell leaves both tile_map and its
	// quadrant.
	if (p_tile == INVALID_CELL) {
		if (!E)
			return;
		tile_map.erase(E);
		Map<PosKey, Quadrant>::Element *Q = quadrant_map.find(_quadrant_of(pk));
		if (!Q)
			return;
		Q->get().cells.erase(pk);
		// A quadrant exists only as long as it has cells, so the last one takes the canvas item
		// and the body with it at once, without waiting for the flush.
		if (Q->get().cells.size() == 0)
			_erase_quadrant(Q);
		else
			_make_quadrant_dirty(Q);
		return;
	}
	// Painting a cell with what it already holds causes no rebuild.
	if (E) {
		const Cell &c = E->get();
		if (c.id == p_tile && c.flip_h == p_flip_x && c.flip_v == p_flip_y && c.transpose == p_transpose)
			return;
	} else {
		// The limit is tested for new cells only, so existing cells can still be repainted when
		// the map is full.
		ERR_FAIL_COND(tile_map.size() >= MAX_CELLS);
		E = tile_map.insert(pk, Cell());
	}
	Cell &c = E->get();
	c.id = p_tile;
	c.flip_h = p_flip_x;
	c.flip_v = p_flip_y;
	c.transpose = p_transpose;
	PosKey qk = _quadrant_of(pk);
	Map<PosKey, Quadrant>::Element *Q = quadrant_map.find(qk);
	if (!Q)
		Q = _create_quadrant(qk);
	Q->get().cells.insert(pk);
	_make_quadrant_dirty(Q);
}

// Coordinates outside the 16-bit range read as empty instead of wrapping round to some other cell.
int TileMap::get_cell(int p_x, int p_y) const {
	if (p_x < -32768 || p_x > 32767 || p_y < -32768 || p_y > 32767)
		return INVALID_CELL;
	const Map<PosKey, Cell>::Element *E = tile_map.find(PosKey(int16_t(p_x), int16_t(p_y)));
	return E ? E->get().id : int(INVALID_CELL);
}

// Takes map coordinates, not world ones; use world_to_map first for those. Rounding down instead
// of towards zero puts -0.5 in cell -1, not in cell 0.
void TileMap::set_cellv(const Vector2 &p_pos, int p_tile, bool p_flip_x, bool p_flip_y, bool p_transpose) {
	set_cell(Math::floor(p_pos.x), Math::floor(p_pos.y), p_tile, p_flip_x, p_flip_y, p_transpose);
}

int TileMap::get_cellv(const Vector2 &p_pos) const {
	return get_cell(Math::floor(p_pos.x), Math::floor(p_pos.y));
}

// Empty and out-of-range cells answer false, so false alone does not tell whether a cell is
// painted.
#define CELL_FLAG_GETTER(m_name, m_field)                                                         \
	bool TileMap::m_name(int p_x, int p_y) const {                                                \
		if (p_x < -32768 || p_x > 32767 || p_y < -32768 || p_y > 32767)                           \
			return false;                                                                         \
		const Map<PosKey, Cell>::Element *E = tile_map.find(PosKey(int16_t(p_x), int16_t(p_y))); \
		return E && E->get().m_field;                                                             \
	}

CELL_FLAG_GETTER(is_cell_x_flipped, flip_h)
CELL_FLAG_GETTER(is_cell_y_flipped, flip_v)
CELL_FLAG_GETTER(is_cell_transposed, transpose)

#undef CELL_FLAG_GETTER

void TileMap::clear() {
	_clear_quadrants();
	tile_map.clear();
}

// Appends to the list without clearing it, in row order.
void TileMap::get_used_cells(List<Vector2> *r_cells) const {
	for (const Map<PosKey, Cell>::Element *E = tile_map.front(); E; E = E->next())
		r_cells->push_back(Vector2(E->key().x, E->key().y));
}

Array TileMap::_get_used_cells() const {
	Array a;
	for (const Map<PosKey, Cell>::Element *E = tile_map.front(); E; E = E->next())
		a.push_back(Vector2(E->key().x, E->key().y));
	return a;
}

void TileMap::get_quadrant_canvas_items(List<RID> *r_items) const {
	for (const Map<PosKey, Quadrant>::Element *Q = quadrant_map.front(); Q; Q = Q->next())
		r_items->push_back(Q->get().canvas_item);
}

void TileMap::get_quadrant_bodies(List<RID> *r_bodies) const {
	for (const Map<PosKey, Quadrant>::Element *Q = quadrant_map.front(); Q; Q = Q->next())
		r_bodies->push_back(Q->get().body);
}

// --- stored cells ---------------------------------------------------------

enum {
	// Ids up to 536870911 fit below the flag bits.
	CELL_ID_MASK = (1 << 29) - 1,
	CELL_FLIP_H = 1 << 29,
	CELL_FLIP_V = 1 << 30,
	// Bit 31 is the sign bit, so this constant is negative as an int and is cast back to uint32_t
	// where it is used.
	CELL_TRANSPOSE = int(1u << 31),
};

// Loads through set_cell, so quadrants are built as if the cells had been painted one by one. If a
// key occurs twice, the last pair wins.
void TileMap::_set_tile_data(const DVector<int> &p_data) {
	int n = p_data.size();
	// Refused whole: a broken or oversized list changes nothing.
	ERR_FAIL_COND(n % 2 != 0);
	ERR_FAIL_COND(n / 2 > MAX_CELLS);
	clear();
	DVector<int>::Read r = p_data.read();
	for (int i = 0; i < n; i += 2) {
		uint32_t key = uint32_t(r[i]);
		uint32_t v = uint32_t(r[i + 1]);
		// The casts restore the sign: key 0xFFFF0002 gives x = 2 and y = -1.
		int16_t x = int16_t(key & 0xFFFF);
		int16_t y = int16_t(key >> 16);
		set_cell(x, y, int(v & CELL_ID_MASK), v & CELL_FLIP_H, v & CELL_FLIP_V, v & uint32_t(CELL_TRANSPOSE));
	}
}

// The inverse of _set_tile_data, written in row order so that the same cells give the same list.
// Cell (2, -1) with id 5 and flip_h is stored as key 0xFFFF0002 and value 536870917, which is 5 +
// (1 << 29).
DVector<int> TileMap::_get_tile_data() const {
	DVector<int> data;
	data.resize(tile_map.size() * 2);
	DVector<int>::Write w = data.write();
	int i = 0;
	for (const Map<PosKey, Cell>::Element *E = tile_map.front(); E; E = E->next()) {
		const Cell &c = E->get();
		uint32_t v = uint32_t(c.id) & CELL_ID_MASK;
		if (c.flip_h)
			v |= CELL_FLIP_H;
		if (c.flip_v)
			v |= CELL_FLIP_V;
		if (c.transpose)
			v |= uint32_t(CELL_TRANSPOSE);
		w[i++] = int(E->key().packed());
		w[i++] = int(v);
	}
	return data;
}

// --- properties -----------------------------------------------------------

void TileMap::set_tileset(const Ref<TileSet> &p_tileset) {
	if (tile_set == p_tileset)
		return;
	if (tile_set.is_valid())
		tile_set->disconnect("changed", this, "_tile_set_changed");
	tile_set = p_tileset;
	if (tile_set.is_valid())
		tile_set->connect("changed", this, "_tile_set_changed");
	_tile_set_changed();
}

void TileMap::set_cell_size(const Size2 &p_size) {
	// Written as a negated range test so that NaN, which fails every comparison, is refused too.
	ERR_FAIL_COND(!(p_size.x >= 1 && p_size.y >= 1 && p_size.x <= 65536 && p_size.y <= 65536));
	cell_size = p_size;
	_recreate_quadrants();
}

// At least 1, since _quadrant_of divides by it. Only the grouping changes; the cells keep their
// coordinates.
void TileMap::set_quadrant_size(int p_size) {
	ERR_FAIL_COND(p_size < 1 || p_size > MAX_QUADRANT_SIZE);
	quadrant_size = p_size;
	_recreate_quadrants();
}

void TileMap::set_mode(Mode p_mode) {
	ERR_FAIL_INDEX(int(p_mode), 2);
	mode = p_mode;
	_recreate_quadrants();
}

void TileMap::set_centered_textures(bool p_enable) {
	centered_textures = p_enable;
	_tile_set_changed();
}

// Existing bodies are changed in place; later ones take the stored value in _create_quadrant. The
// other collision setters work the same way.
void TileMap::set_collision_layers(uint32_t p_layers) {
	collision_layers = p_layers;
	Physics2DServer *ps = Physics2DServer::get_singleton();
	for (Map<PosKey, Quadrant>::Element *Q = quadrant_map.front(); Q && ps; Q = Q->next())
		ps->body_set_layer_mask(Q->get().body, p_layers);
}

void TileMap::set_collision_mask(uint32_t p_mask) {
	collision_mask = p_mask;
	Physics2DServer *ps = Physics2DServer::get_singleton();
	for (Map<PosKey, Quadrant>::Element *Q = quadrant_map.front(); Q && ps; Q = Q->next())
		ps->body_set_collision_mask(Q->get().body, p_mask);
}

void TileMap::set_collision_friction(float p_friction) {
	ERR_FAIL_COND(!(p_friction >= 0 && p_friction <= 1));
	collision_friction = p_friction;
	Physics2DServer *ps = Physics2DServer::get_singleton();
	for (Map<PosKey, Quadrant>::Element *Q = quadrant_map.front(); Q && ps; Q = Q->next())
		ps->body_set_param(Q->get().body, Physics2DServer::BODY_PARAM_FRICTION, p_friction);
}

void TileMap::set_collision_bounce(float p_bounce) {
	ERR_FAIL_COND(!(p_bounce >= 0 && p_bounce <= 1));
	collision_bounce = p_bounce;
	Physics2DServer *ps = Physics2DServer::get_singleton();
	for (Map<PosKey, Quadrant>::Element *Q = quadrant_map.front(); Q && ps; Q = Q->next())
		ps->body_set_param(Q->get().body, Physics2DServer::BODY_PARAM_BOUNCE, p_bounce);
}

// The mask is given to an occluder when it is made, so a rebuild is what applies it.
void TileMap::set_occluder_light_mask(int p_mask) {
	occluder_light_mask = p_mask;
	_tile_set_changed();
}

TileMap::~TileMap() {
	if (tile_set.is_valid())
		tile_set->disconnect("changed", this, "_tile_set_changed");
	_clear_quadrants();
}

void TileMap::_bind_methods() {
	// These two are called by name, through the signal connection and call_deferred, and would not
	// be found without being bound.
	ObjectTypeDB::bind_method(_MD("_tile_set_changed"), &TileMap::_tile_set_changed);
	ObjectTypeDB::bind_method(_MD("_update_dirty_quadrants"), &TileMap::_update_dirty_quadrants);
	ObjectTypeDB::bind_method(_MD("_set_tile_data"), &TileMap::_set_tile_data);
	ObjectTypeDB::bind_method(_MD("_get_tile_data"), &TileMap::_get_tile_data);

	ObjectTypeDB::bind_method(_MD("set_tileset", "tileset:TileSet"), &TileMap::set_tileset);
	ObjectTypeDB::bind_method(_MD("get_tileset:TileSet"), &TileMap::get_tileset);
	ObjectTypeDB::bind_method(_MD("set_mode", "mode"), &TileMap::set_mode);
	ObjectTypeDB::bind_method(_MD("get_mode"), &TileMap::get_mode);
	ObjectTypeDB::bind_method(_MD("set_cell_size", "size"), &TileMap::set_cell_size);
	ObjectTypeDB::bind_method(_MD("get_cell_size"), &TileMap::get_cell_size);
	ObjectTypeDB::bind_method(_MD("set_quadrant_size", "size"), &TileMap::set_quadrant_size);
	ObjectTypeDB::bind_method(_MD("get_quadrant_size"), &TileMap::get_quadrant_size);
	ObjectTypeDB::bind_method(_MD("set_centered_textures", "enable"), &TileMap::set_centered_textures);
	ObjectTypeDB::bind_method(_MD("is_centered_textures_enabled"), &TileMap::is_centered_textures_enabled);
	ObjectTypeDB::bind_method(_MD("set_collision_layers", "layers"), &TileMap::set_collision_layers);
	ObjectTypeDB::bind_method(_MD("get_collision_layers"), &TileMap::get_collision_layers);
	ObjectTypeDB::bind_method(_MD("set_collision_mask", "mask"), &TileMap::set_collision_mask);
	ObjectTypeDB::bind_method(_MD("get_collision_mask"), &TileMap::get_collision_mask);
	ObjectTypeDB::bind_method(_MD("set_collision_friction", "value"), &TileMap::set_collision_friction);
	ObjectTypeDB::bind_method(_MD("get_collision_friction"), &TileMap::get_collision_friction);
	ObjectTypeDB::bind_method(_MD("set_collision_bounce", "value"), &TileMap::set_collision_bounce);
	ObjectTypeDB::bind_method(_MD("get_collision_bounce"), &TileMap::get_collision_bounce);
	ObjectTypeDB::bind_method(_MD("set_occluder_light_mask", "mask"), &TileMap::set_occluder_light_mask);
	ObjectTypeDB::bind_method(_MD("get_occluder_light_mask"), &TileMap::get_occluder_light_mask);

	// Calls by name take their defaults from here, not from the header, so the two must be kept
	// equal.
	ObjectTypeDB::bind_method(_MD("set_cell", "x", "y", "tile", "flip_x", "flip_y", "transpose"), &TileMap::set_cell, DEFVAL(false), DEFVAL(false), DEFVAL(false));
	ObjectTypeDB::bind_method(_MD("set_cellv", "pos", "tile", "flip_x", "flip_y", "transpose"), &TileMap::set_cellv, DEFVAL(false), DEFVAL(false), DEFVAL(false));
	ObjectTypeDB::bind_method(_MD("get_cell", "x", "y"), &TileMap::get_cell);
	ObjectTypeDB::bind_method(_MD("get_cellv", "pos"), &TileMap::get_cellv);
	ObjectTypeDB::bind_method(_MD("is_cell_x_flipped", "x", "y"), &TileMap::is_cell_x_flipped);
	ObjectTypeDB::bind_method(_MD("is_cell_y_flipped", "x", "y"), &TileMap::is_cell_y_flipped);
	ObjectTypeDB::bind_method(_MD("is_cell_transposed", "x", "y"), &TileMap::is_cell_transposed);
	ObjectTypeDB::bind_method(_MD("clear"), &TileMap::clear);
	// Bound to the variant returning an Array, since the public method fills a List.
	ObjectTypeDB::bind_method(_MD("get_used_cells"), &TileMap::_get_used_cells);
	ObjectTypeDB::bind_method(_MD("map_to_world", "mappos"), &TileMap::map_to_world);
	ObjectTypeDB::bind_method(_MD("world_to_map", "worldpos"), &TileMap::world_to_map);

	// The names are in the order of the Mode values.
	ADD_PROPERTY(PropertyInfo(Variant::INT, "mode", PROPERTY_HINT_ENUM, "Square,Isometric"), "set_mode", "get_mode");
	ADD_PROPERTY(PropertyInfo(Variant::OBJECT, "tile_set", PROPERTY_HINT_RESOURCE_TYPE, "TileSet"), "set_tileset", "get_tileset");
	ADD_PROPERTY(PropertyInfo(Variant::VECTOR2, "cell_size"), "set_cell_size", "get_cell_size");
	ADD_PROPERTY(PropertyInfo(Variant::INT, "cell_quadrant_size", PROPERTY_HINT_RANGE, "1,128,1"), "set_quadrant_size", "get_quadrant_size");
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "centered_textures"), "set_centered_textures", "is_centered_textures_enabled");
	ADD_PROPERTY(PropertyInfo(Variant::INT, "collision_layers"), "set_collision_layers", "get_collision_layers");
	ADD_PROPERTY(PropertyInfo(Variant::INT, "collision_mask"), "set_collision_mask", "get_collision_mask");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "collision_friction", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_collision_friction", "get_collision_friction");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "collision_bounce", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_collision_bounce", "get_collision_bounce");
	ADD_PROPERTY(PropertyInfo(Variant::INT, "occluder_light_mask"), "set_occluder_light_mask", "get_occluder_light_mask");
	// Hidden from the editor's property list; it carries the cells when a scene is saved and
	// loaded.
	ADD_PROPERTY(PropertyInfo(Variant::INT_ARRAY, "tile_data", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR), "_set_tile_data", "_get_tile_data");

	BIND_CONSTANT(INVALID_CELL);
	BIND_CONSTANT(MODE_SQUARE);
	BIND_CONSTANT(MODE_ISOMETRIC);
}
