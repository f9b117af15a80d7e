#ifndef VX_LIGHT_2D_H
#define VX_LIGHT_2D_H

#include "scene/2d/node_2d.h"

// A canvas light: its texture, centred on the node (moved by
// texture_offset, scaled by texture_scale), lights the canvas items whose
// light mask shares a bit with item_mask, within a z and layer range, by
// adding, subtracting, mixing or masking; occluders cast its shadows when
// shadow_enabled.
class Light2D : public Node2D {
	OBJ_TYPE(Light2D, Node2D);

public:
	enum Mode {
		MODE_ADD,
		MODE_SUB,
		MODE_MIX,
		MODE_MASK,
	};

private:
	RID canvas_light;
	bool enabled = true;
	Ref<Texture> texture;
	Vector2 texture_offset;
	float texture_scale = 1.0;
	Color color = Color(1, 1, 1, 1);
	float height = 0;
	float energy = 1.0;
	int z_min = -1024;
	int z_max = 1024;
	int layer_min = 0;
	int layer_max = 0;
	int item_mask = 1;
	int item_shadow_mask = 1;
	Mode mode = MODE_ADD;
	bool shadow = false;
	Color shadow_color = Color(0, 0, 0, 0);
	int shadow_buffer_size = 2048;
	float shadow_esm_multiplier = 80;

	void _update_light_visibility();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_enabled(bool p_enabled);
	bool is_enabled() const { return enabled; }
	void set_texture(const Ref<Texture> &p_texture);
	Ref<Texture> get_texture() const { return texture; }
	void set_texture_offset(const Vector2 &p_offset);
	Vector2 get_texture_offset() const { return texture_offset; }
	void set_texture_scale(float p_scale);
	float get_texture_scale() const { return texture_scale; }
	void set_color(const Color &p_color);
	Color get_color() const { return color; }
	void set_height(float p_height);
	float get_height() const { return height; }
	void set_energy(float p_energy);
	float get_energy() const { return energy; }
	void set_z_range_min(int p_min);
	int get_z_range_min() const { return z_min; }
	void set_z_range_max(int p_max);
	int get_z_range_max() const { return z_max; }
	void set_layer_range_min(int p_min);
	int get_layer_range_min() const { return layer_min; }
	void set_layer_range_max(int p_max);
	int get_layer_range_max() const { return layer_max; }
	void set_item_mask(int p_mask);
	int get_item_mask() const { return item_mask; }
	void set_item_shadow_mask(int p_mask);
	int get_item_shadow_mask() const { return item_shadow_mask; }
	void set_mode(Mode p_mode);
	Mode get_mode() const { return mode; }
	void set_shadow_enabled(bool p_enabled);
	bool is_shadow_enabled() const { return shadow; }
	void set_shadow_color(const Color &p_color);
	Color get_shadow_color() const { return shadow_color; }
	void set_shadow_buffer_size(int p_size);
	int get_shadow_buffer_size() const { return shadow_buffer_size; }
	void set_shadow_esm_multiplier(float p_multiplier);
	float get_shadow_esm_multiplier() const { return shadow_esm_multiplier; }

	Rect2 get_item_rect() const override;

	Light2D();
	~Light2D();
};

// The outline that blocks canvas lights: a polygon, closed or open, whose
// sides cast shadows from the sides selected by cull_mode.
class OccluderPolygon2D : public Resource {
	OBJ_TYPE(OccluderPolygon2D, Resource);

public:
	enum CullMode {
		CULL_DISABLED,
		CULL_CLOCKWISE,
		CULL_COUNTER_CLOCKWISE,
	};

private:
	RID occ_polygon;
	DVector<Vector2> polygon;
	bool closed = true;
	CullMode cull = CULL_DISABLED;

protected:
	static void _bind_methods();

public:
	void set_polygon(const DVector<Vector2> &p_polygon);
	DVector<Vector2> get_polygon() const { return polygon; }
	void set_closed(bool p_closed);
	bool is_closed() const { return closed; }
	void set_cull_mode(CullMode p_mode);
	CullMode get_cull_mode() const { return cull; }
	RID get_rid() const override { return occ_polygon; }

	OccluderPolygon2D();
	~OccluderPolygon2D();
};

// Places an OccluderPolygon2D on the canvas at the node, for the lights
// whose shadow mask shares a bit with light_mask.
class LightOccluder2D : public Node2D {
	OBJ_TYPE(LightOccluder2D, Node2D);

	RID occluder;
	Ref<OccluderPolygon2D> occluder_polygon;
	int mask = 1;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_occluder_polygon(const Ref<OccluderPolygon2D> &p_polygon);
	Ref<OccluderPolygon2D> get_occluder_polygon() const { return occluder_polygon; }
	void set_occluder_light_mask(int p_mask);
	int get_occluder_light_mask() const { return mask; }

	LightOccluder2D();
	~LightOccluder2D();
};

#endif
