#ifndef VX_TILE_SET_H
#define VX_TILE_SET_H

#include "core/resource.h"
#include "scene/2d/light_2d.h"
#include "scene/resources/shape_2d.h"
#include "scene/resources/texture.h"

// The tiles a TileMap paints with, by id: each one is a region of a
// texture (the whole texture when the region is empty), drawn moved by
// texture_offset and tinted by modulate, with the collision shapes of the
// cell (placed at shape_offset from the cell's corner) and an optional
// light occluder. Saved as indexed properties: "<id>/name",
// "<id>/texture", "<id>/tex_offset", "<id>/modulate", "<id>/region",
// "<id>/shape_offset", "<id>/shapes", "<id>/occluder_offset",
// "<id>/occluder".
class TileSet : public Resource {
	OBJ_TYPE(TileSet, Resource);

public:
	// Ids are limited so that a cell's packed value keeps its flag bits.
	enum { MAX_TILE_ID = (1 << 29) - 1 };

private:
	struct Data {
		String name;
		Ref<Texture> texture;
		Vector2 tex_offset;
		Color modulate = Color(1, 1, 1, 1);
		Rect2 region;
		Vector2 shape_offset;
		Vector<Ref<Shape2D> > shapes;
		Vector2 occluder_offset;
		Ref<OccluderPolygon2D> occluder;
	};

	Map<int, Data> tiles;

	Array _tile_get_shapes(int p_id) const;
	void _tile_set_shapes(int p_id, const Array &p_shapes);
	Array _get_tiles_ids() const;

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	static void _bind_methods();

public:
	void create_tile(int p_id);
	void remove_tile(int p_id);
	bool has_tile(int p_id) const { return tiles.has(p_id); }
	void clear();
	int find_tile_by_name(const String &p_name) const;
	int get_last_unused_tile_id() const;
	void get_tile_list(List<int> *r_list) const;

	void tile_set_name(int p_id, const String &p_name);
	String tile_get_name(int p_id) const;
	void tile_set_texture(int p_id, const Ref<Texture> &p_texture);
	Ref<Texture> tile_get_texture(int p_id) const;
	void tile_set_texture_offset(int p_id, const Vector2 &p_offset);
	Vector2 tile_get_texture_offset(int p_id) const;
	void tile_set_modulate(int p_id, const Color &p_modulate);
	Color tile_get_modulate(int p_id) const;
	void tile_set_region(int p_id, const Rect2 &p_region);
	Rect2 tile_get_region(int p_id) const;
	void tile_set_shape_offset(int p_id, const Vector2 &p_offset);
	Vector2 tile_get_shape_offset(int p_id) const;
	void tile_set_shape(int p_id, const Ref<Shape2D> &p_shape);
	Ref<Shape2D> tile_get_shape(int p_id) const;
	void tile_set_shapes(int p_id, const Vector<Ref<Shape2D> > &p_shapes);
	Vector<Ref<Shape2D> > tile_get_shapes(int p_id) const;
	void tile_set_occluder_offset(int p_id, const Vector2 &p_offset);
	Vector2 tile_get_occluder_offset(int p_id) const;
	void tile_set_light_occluder(int p_id, const Ref<OccluderPolygon2D> &p_occluder);
	Ref<OccluderPolygon2D> tile_get_light_occluder(int p_id) const;

	// The size the tile is drawn at: its region's, else its texture's.
	Size2 tile_get_draw_size(int p_id) const;

	TileSet() {}
};

#endif
