#include "scene/resources/tile_set.h"

#include "core/object_type_db.h"

// "<id>/<what>" names a tile property when id is a plain non-negative
// decimal within the id range.
static bool _split_tile_property(const String &p_name, int &r_id, String &r_what) {
	int slash = p_name.find("/");
	if (slash <= 0 || slash > 9)
		return false;
	String id = p_name.substr(0, slash);
	for (int i = 0; i < id.length(); i++) {
		if (id[i] < '0' || id[i] > '9')
			return false;
	}
	int64_t v = id.to_int();
	if (v < 0 || v > TileSet::MAX_TILE_ID)
		return false;
	r_id = int(v);
	r_what = p_name.substr(slash + 1, p_name.length() - slash - 1);
	return true;
}

bool TileSet::_set(const StringName &p_name, const Variant &p_value) {
	int id;
	String what;
	if (!_split_tile_property(p_name, id, what))
		return false;
	if (!tiles.has(id))
		create_tile(id);
	if (what == "name")
		tile_set_name(id, p_value);
	else if (what == "texture")
		tile_set_texture(id, p_value);
	else if (what == "tex_offset")
		tile_set_texture_offset(id, p_value);
	else if (what == "modulate")
		tile_set_modulate(id, p_value);
	else if (what == "region")
		tile_set_region(id, p_value);
	else if (what == "shape_offset")
		tile_set_shape_offset(id, p_value);
	else if (what == "shapes")
		_tile_set_shapes(id, p_value);
	else if (what == "occluder_offset")
		tile_set_occluder_offset(id, p_value);
	else if (what == "occluder")
		tile_set_light_occluder(id, p_value);
	else
		return false;
	return true;
}

bool TileSet::_get(const StringName &p_name, Variant &r_ret) const {
	int id;
	String what;
	if (!_split_tile_property(p_name, id, what))
		return false;
	const Map<int, Data>::Element *E = tiles.find(id);
	if (!E)
		return false;
	const Data &d = E->get();
	if (what == "name")
		r_ret = d.name;
	else if (what == "texture")
		r_ret = d.texture;
	else if (what == "tex_offset")
		r_ret = d.tex_offset;
	else if (what == "modulate")
		r_ret = d.modulate;
	else if (what == "region")
		r_ret = d.region;
	else if (what == "shape_offset")
		r_ret = d.shape_offset;
	else if (what == "shapes")
		r_ret = _tile_get_shapes(id);
	else if (what == "occluder_offset")
		r_ret = d.occluder_offset;
	else if (what == "occluder")
		r_ret = d.occluder;
	else
		return false;
	return true;
}

void TileSet::_get_property_list(List<PropertyInfo> *p_list) const {
	for (const Map<int, Data>::Element *E = tiles.front(); E; E = E->next()) {
		String pre = itos(E->key()) + "/";
		p_list->push_back(PropertyInfo(Variant::STRING, pre + "name"));
		p_list->push_back(PropertyInfo(Variant::OBJECT, pre + "texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture"));
		p_list->push_back(PropertyInfo(Variant::VECTOR2, pre + "tex_offset"));
		p_list->push_back(PropertyInfo(Variant::COLOR, pre + "modulate"));
		p_list->push_back(PropertyInfo(Variant::RECT2, pre + "region"));
		p_list->push_back(PropertyInfo(Variant::VECTOR2, pre + "shape_offset"));
		p_list->push_back(PropertyInfo(Variant::ARRAY, pre + "shapes"));
		p_list->push_back(PropertyInfo(Variant::VECTOR2, pre + "occluder_offset"));
		p_list->push_back(PropertyInfo(Variant::OBJECT, pre + "occluder", PROPERTY_HINT_RESOURCE_TYPE, "OccluderPolygon2D"));
	}
}

void TileSet::create_tile(int p_id) {
	ERR_FAIL_COND(p_id < 0 || p_id > MAX_TILE_ID);
	ERR_FAIL_COND(tiles.has(p_id));
	tiles[p_id] = Data();
	emit_changed();
}

void TileSet::remove_tile(int p_id) {
	ERR_FAIL_COND(!tiles.has(p_id));
	tiles.erase(p_id);
	emit_changed();
}

void TileSet::clear() {
	tiles.clear();
	emit_changed();
}

int TileSet::find_tile_by_name(const String &p_name) const {
	for (const Map<int, Data>::Element *E = tiles.front(); E; E = E->next()) {
		if (E->get().name == p_name)
			return E->key();
	}
	return -1;
}

int TileSet::get_last_unused_tile_id() const {
	return tiles.size() ? tiles.back()->key() + 1 : 0;
}

void TileSet::get_tile_list(List<int> *r_list) const {
	for (const Map<int, Data>::Element *E = tiles.front(); E; E = E->next())
		r_list->push_back(E->key());
}

Array TileSet::_get_tiles_ids() const {
	Array a;
	for (const Map<int, Data>::Element *E = tiles.front(); E; E = E->next())
		a.push_back(E->key());
	return a;
}

#define TILE_SETTER(m_name, m_type, m_field)         \
	void TileSet::m_name(int p_id, m_type p_value) { \
		ERR_FAIL_COND(!tiles.has(p_id));             \
		tiles[p_id].m_field = p_value;               \
		emit_changed();                              \
	}

#define TILE_GETTER(m_name, m_type, m_field, m_default) \
	m_type TileSet::m_name(int p_id) const {            \
		const Map<int, Data>::Element *E = tiles.find(p_id); \
		ERR_FAIL_COND_V(!E, m_default);                 \
		return E->get().m_field;                        \
	}

TILE_SETTER(tile_set_name, const String &, name)
TILE_GETTER(tile_get_name, String, name, String())
TILE_SETTER(tile_set_texture, const Ref<Texture> &, texture)
TILE_GETTER(tile_get_texture, Ref<Texture>, texture, Ref<Texture>())
TILE_SETTER(tile_set_texture_offset, const Vector2 &, tex_offset)
TILE_GETTER(tile_get_texture_offset, Vector2, tex_offset, Vector2())
TILE_SETTER(tile_set_modulate, const Color &, modulate)
TILE_GETTER(tile_get_modulate, Color, modulate, Color(1, 1, 1, 1))
TILE_SETTER(tile_set_region, const Rect2 &, region)
TILE_GETTER(tile_get_region, Rect2, region, Rect2())
TILE_SETTER(tile_set_shape_offset, const Vector2 &, shape_offset)
TILE_GETTER(tile_get_shape_offset, Vector2, shape_offset, Vector2())
TILE_SETTER(tile_set_shapes, const Vector<Ref<Shape2D> > &, shapes)
TILE_GETTER(tile_get_shapes, Vector<Ref<Shape2D> >, shapes, Vector<Ref<Shape2D> >())
TILE_SETTER(tile_set_occluder_offset, const Vector2 &, occluder_offset)
TILE_GETTER(tile_get_occluder_offset, Vector2, occluder_offset, Vector2())
TILE_SETTER(tile_set_light_occluder, const Ref<OccluderPolygon2D> &, occluder)
TILE_GETTER(tile_get_light_occluder, Ref<OccluderPolygon2D>, occluder, Ref<OccluderPolygon2D>())

#undef TILE_SETTER
#undef TILE_GETTER

void TileSet::tile_set_shape(int p_id, const Ref<Shape2D> &p_shape) {
	ERR_FAIL_COND(!tiles.has(p_id));
	Vector<Ref<Shape2D> > s;
	if (p_shape.is_valid())
		s.push_back(p_shape);
	tile_set_shapes(p_id, s);
}

Ref<Shape2D> TileSet::tile_get_shape(int p_id) const {
	const Map<int, Data>::Element *E = tiles.find(p_id);
	ERR_FAIL_COND_V(!E, Ref<Shape2D>());
	return E->get().shapes.size() ? E->get().shapes[0] : Ref<Shape2D>();
}

Array TileSet::_tile_get_shapes(int p_id) const {
	Array a;
	const Map<int, Data>::Element *E = tiles.find(p_id);
	ERR_FAIL_COND_V(!E, a);
	for (int i = 0; i < E->get().shapes.size(); i++)
		a.push_back(E->get().shapes[i]);
	return a;
}

// Entries that are not shapes are dropped.
void TileSet::_tile_set_shapes(int p_id, const Array &p_shapes) {
	ERR_FAIL_COND(!tiles.has(p_id));
	Vector<Ref<Shape2D> > s;
	for (int i = 0; i < p_shapes.size(); i++) {
		Ref<Shape2D> shape = p_shapes[i];
		ERR_CONTINUE(shape.is_null());
		s.push_back(shape);
	}
	tile_set_shapes(p_id, s);
}

Size2 TileSet::tile_get_draw_size(int p_id) const {
	const Map<int, Data>::Element *E = tiles.find(p_id);
	if (!E)
		return Size2();
	if (E->get().region.size != Size2())
		return E->get().region.size;
	return E->get().texture.is_valid() ? E->get().texture->get_size() : Size2();
}

void TileSet::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("create_tile", "id"), &TileSet::create_tile);
	ObjectTypeDB::bind_method(_MD("remove_tile", "id"), &TileSet::remove_tile);
	ObjectTypeDB::bind_method(_MD("has_tile", "id"), &TileSet::has_tile);
	ObjectTypeDB::bind_method(_MD("clear"), &TileSet::clear);
	ObjectTypeDB::bind_method(_MD("find_tile_by_name", "name"), &TileSet::find_tile_by_name);
	ObjectTypeDB::bind_method(_MD("get_last_unused_tile_id"), &TileSet::get_last_unused_tile_id);
	ObjectTypeDB::bind_method(_MD("get_tiles_ids"), &TileSet::_get_tiles_ids);

	ObjectTypeDB::bind_method(_MD("tile_set_name", "id", "name"), &TileSet::tile_set_name);
	ObjectTypeDB::bind_method(_MD("tile_get_name", "id"), &TileSet::tile_get_name);
	ObjectTypeDB::bind_method(_MD("tile_set_texture", "id", "texture:Texture"), &TileSet::tile_set_texture);
	ObjectTypeDB::bind_method(_MD("tile_get_texture:Texture", "id"), &TileSet::tile_get_texture);
	ObjectTypeDB::bind_method(_MD("tile_set_texture_offset", "id", "texture_offset"), &TileSet::tile_set_texture_offset);
	ObjectTypeDB::bind_method(_MD("tile_get_texture_offset", "id"), &TileSet::tile_get_texture_offset);
	ObjectTypeDB::bind_method(_MD("tile_set_modulate", "id", "color"), &TileSet::tile_set_modulate);
	ObjectTypeDB::bind_method(_MD("tile_get_modulate", "id"), &TileSet::tile_get_modulate);
	ObjectTypeDB::bind_method(_MD("tile_set_region", "id", "region"), &TileSet::tile_set_region);
	ObjectTypeDB::bind_method(_MD("tile_get_region", "id"), &TileSet::tile_get_region);
	ObjectTypeDB::bind_method(_MD("tile_set_shape_offset", "id", "shape_offset"), &TileSet::tile_set_shape_offset);
	ObjectTypeDB::bind_method(_MD("tile_get_shape_offset", "id"), &TileSet::tile_get_shape_offset);
	ObjectTypeDB::bind_method(_MD("tile_set_shape", "id", "shape:Shape2D"), &TileSet::tile_set_shape);
	ObjectTypeDB::bind_method(_MD("tile_get_shape:Shape2D", "id"), &TileSet::tile_get_shape);
	ObjectTypeDB::bind_method(_MD("tile_set_shapes", "id", "shapes"), &TileSet::_tile_set_shapes);
	ObjectTypeDB::bind_method(_MD("tile_get_shapes", "id"), &TileSet::_tile_get_shapes);
	ObjectTypeDB::bind_method(_MD("tile_set_occluder_offset", "id", "occluder_offset"), &TileSet::tile_set_occluder_offset);
	ObjectTypeDB::bind_method(_MD("tile_get_occluder_offset", "id"), &TileSet::tile_get_occluder_offset);
	ObjectTypeDB::bind_method(_MD("tile_set_light_occluder", "id", "light_occluder:OccluderPolygon2D"), &TileSet::tile_set_light_occluder);
	ObjectTypeDB::bind_method(_MD("tile_get_light_occluder:OccluderPolygon2D", "id"), &TileSet::tile_get_light_occluder);
}
