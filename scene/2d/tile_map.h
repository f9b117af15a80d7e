#ifndef VX_TILE_MAP_H
#define VX_TILE_MAP_H

#include "scene/2d/node_2d.h"
#include "scene/resources/tile_set.h"

// A grid of cells painted with the tiles of a TileSet. Cells are batched
// into quadrants of cell_quadrant_size x cell_quadrant_size cells: each
// quadrant is one canvas item below the node's own, one static body in
// the world's 2D space holding the shapes of its tiles, and the light
// occluders of its tiles. Changes are gathered and applied once, at the
// next message-queue flush.
//
// A cell's coordinates are 16-bit signed integers. "tile_data" stores the
// cells as pairs of ints: the key (x in the low 16 bits, y in the high 16)
// and the value (the tile id in the low 29 bits, then flip_x, flip_y and
// transpose).
class TileMap : public Node2D {
	OBJ_TYPE(TileMap, Node2D);

public:
	enum Mode {
		MODE_SQUARE,
		MODE_ISOMETRIC,
	};

	enum {
		INVALID_CELL = -1,
		// Cells a scene may hold; more is refused on load.
		MAX_CELLS = 1 << 22,
		MAX_QUADRANT_SIZE = 128,
	};

private:
	struct PosKey {
		int16_t x = 0;
		int16_t y = 0;
		PosKey() {}
		PosKey(int16_t p_x, int16_t p_y) :
				x(p_x), y(p_y) {}
		// Row by row, so that later rows draw over earlier ones.
		bool operator<(const PosKey &p_other) const { return y == p_other.y ? x < p_other.x : y < p_other.y; }
		bool operator==(const PosKey &p_other) const { return x == p_other.x && y == p_other.y; }
		uint32_t packed() const { return uint32_t(uint16_t(x)) | (uint32_t(uint16_t(y)) << 16); }
	};

	struct Cell {
		int id = INVALID_CELL;
		bool flip_h = false;
		bool flip_v = false;
		bool transpose = false;
	};

	struct Quadrant {
		Vector2 pos; // of its first cell, in the node's space
		RID canvas_item;
		RID body;
		Vector<RID> occluders;
		Vector<Matrix32> occluder_xforms; // in the node's space
		Set<PosKey> cells;
		bool dirty = false;
	};

	Ref<TileSet> tile_set;
	Size2 cell_size = Size2(64, 64);
	int quadrant_size = 16;
	Mode mode = MODE_SQUARE;
	bool centered_textures = false;
	uint32_t collision_layers = 1;
	uint32_t collision_mask = 1;
	float collision_friction = 1;
	float collision_bounce = 0;
	int occluder_light_mask = 1;

	Map<PosKey, Cell> tile_map;
	Map<PosKey, Quadrant> quadrant_map;
	List<PosKey> dirty_quadrants;
	bool pending_update = false;

	Matrix32 _cell_xform() const;
	Vector2 _cell_corner(const PosKey &p_cell) const;
	// The tile's box transformed by the cell's flips (transpose first,
	// then the flips, both within the drawn size).
	static Matrix32 _flip_xform(const Cell &p_cell, const Size2 &p_size);
	PosKey _quadrant_of(const PosKey &p_cell) const;
	Map<PosKey, Quadrant>::Element *_create_quadrant(const PosKey &p_qk);
	void _erase_quadrant(Map<PosKey, Quadrant>::Element *Q);
	void _make_quadrant_dirty(Map<PosKey, Quadrant>::Element *Q);
	void _update_quadrant(Quadrant &q);
	void _update_dirty_quadrants();
	void _update_quadrant_space(RID p_space);
	void _update_quadrant_transforms();
	void _recreate_quadrants();
	void _clear_quadrants();
	void _tile_set_changed();
	RID _get_space() const;

	void _set_tile_data(const DVector<int> &p_data);
	DVector<int> _get_tile_data() const;
	Array _get_used_cells() const;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_tileset(const Ref<TileSet> &p_tileset);
	Ref<TileSet> get_tileset() const { return tile_set; }
	void set_cell_size(const Size2 &p_size);
	Size2 get_cell_size() const { return cell_size; }
	void set_quadrant_size(int p_size);
	int get_quadrant_size() const { return quadrant_size; }
	void set_mode(Mode p_mode);
	Mode get_mode() const { return mode; }
	void set_centered_textures(bool p_enable);
	bool is_centered_textures_enabled() const { return centered_textures; }
	void set_collision_layers(uint32_t p_layers);
	uint32_t get_collision_layers() const { return collision_layers; }
	void set_collision_mask(uint32_t p_mask);
	uint32_t get_collision_mask() const { return collision_mask; }
	void set_collision_friction(float p_friction);
	float get_collision_friction() const { return collision_friction; }
	void set_collision_bounce(float p_bounce);
	float get_collision_bounce() const { return collision_bounce; }
	void set_occluder_light_mask(int p_mask);
	int get_occluder_light_mask() const { return occluder_light_mask; }

	void set_cell(int p_x, int p_y, int p_tile, bool p_flip_x = false, bool p_flip_y = false, bool p_transpose = false);
	int get_cell(int p_x, int p_y) const;
	void set_cellv(const Vector2 &p_pos, int p_tile, bool p_flip_x = false, bool p_flip_y = false, bool p_transpose = false);
	int get_cellv(const Vector2 &p_pos) const;
	bool is_cell_x_flipped(int p_x, int p_y) const;
	bool is_cell_y_flipped(int p_x, int p_y) const;
	bool is_cell_transposed(int p_x, int p_y) const;
	void clear();
	void get_used_cells(List<Vector2> *r_cells) const;
	int get_used_cell_count() const { return tile_map.size(); }

	Vector2 map_to_world(const Vector2 &p_pos) const;
	Vector2 world_to_map(const Vector2 &p_pos) const;

	// What the quadrants are now (tests and tools look at them).
	int get_quadrant_count() const { return quadrant_map.size(); }
	void get_quadrant_canvas_items(List<RID> *r_items) const;
	void get_quadrant_bodies(List<RID> *r_bodies) const;
	// Applies pending changes now instead of at the next flush.
	void update_dirty_quadrants() { _update_dirty_quadrants(); }

	TileMap() {}
	~TileMap();
};


#endif
