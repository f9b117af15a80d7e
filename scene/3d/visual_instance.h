#ifndef VX_VISUAL_INSTANCE_H
#define VX_VISUAL_INSTANCE_H

#include "core/math/aabb.h"
#include "scene/3d/spatial.h"

// A Spatial shown by the rendering server: it owns a server instance (of
// the base its subclass sets), placed in the scenario of its World while
// it is in the tree, with the node's global transform. Cameras draw it
// when their cull mask shares a bit with its `layers` (default 1).
class VisualInstance : public Spatial {
	OBJ_TYPE(VisualInstance, Spatial);

	RID instance;
	RID base;
	uint32_t layers = 1;

protected:
	void _notification(int p_what);
	static void _bind_methods();
	// The visibility as the server should see it (called when it changes
	// and when the node enters the world).
	virtual void _update_visibility() {}

public:
	RID get_instance() const { return instance; }
	// What the server instance shows (a mesh, a light, a room or a portal).
	void set_base(const RID &p_base);
	RID get_base() const { return base; }

	void set_layer_mask(uint32_t p_mask);
	uint32_t get_layer_mask() const { return layers; }
	void set_layer_mask_bit(int p_layer, bool p_enable);
	bool get_layer_mask_bit(int p_layer) const;

	// Local bounds (empty for what has none).
	virtual AABB get_aabb() const { return AABB(); }
	AABB get_transformed_aabb() const { return get_global_transform().xform(get_aabb()); }

	VisualInstance();
	~VisualInstance();
};

// A VisualInstance that is drawn: it can be hidden, given a draw range
// (drawn while the distance from the camera's near plane is in
// [`visibility/begin`, `visibility/end`), an end of 0 meaning always) and
// told how it casts shadows.
class GeometryInstance : public VisualInstance {
	OBJ_TYPE(GeometryInstance, VisualInstance);

public:
	enum ShadowCastingSetting {
		SHADOW_CASTING_SETTING_OFF,
		SHADOW_CASTING_SETTING_ON,
		SHADOW_CASTING_SETTING_DOUBLE_SIDED,
		SHADOW_CASTING_SETTING_SHADOWS_ONLY,
	};

private:
	float draw_begin = 0;
	float draw_end = 0;
	ShadowCastingSetting cast_shadow = SHADOW_CASTING_SETTING_ON;

protected:
	void _update_visibility() override;
	static void _bind_methods();

public:
	// Non-finite distances are refused; negative ones become 0.
	void set_draw_range_begin(float p_begin);
	float get_draw_range_begin() const { return draw_begin; }
	void set_draw_range_end(float p_end);
	float get_draw_range_end() const { return draw_end; }
	// Settings outside the enum are refused.
	void set_cast_shadows_setting(ShadowCastingSetting p_setting);
	ShadowCastingSetting get_cast_shadows_setting() const { return cast_shadow; }

	GeometryInstance();
};

#endif
