/*
 * Mirrors a node's state into its instance on the rendering server. The constructor creates that
 * instance and the destructor frees it; in between, each setter stores its value in the node and
 * then forwards it, so getters answer without asking the server. Entering a World sends the
 * transform and visibility before the scenario, later notifications send just what changed, and
 * leaving takes the instance out of its scenario. GeometryInstance adds a visible flag, a draw
 * range and a shadow setting in the same way.
 */
#include "scene/3d/visual_instance.h"

#include "core/object_type_db.h"
#include "scene/3d/finite_3d.h"
#include "servers/visual_server.h"

// Can be null, so callers test it first and nodes still keep their values without a server.
static VisualServer *_vs() {
	return VisualServer::get_singleton();
}

// --- VisualInstance -------------------------------------------------------

void VisualInstance::set_base(const RID &p_base) {
	base = p_base;
	if (_vs() && instance.is_valid())
		_vs()->instance_set_base(instance, p_base);
}

void VisualInstance::set_layer_mask(uint32_t p_mask) {
	layers = p_mask;
	if (_vs() && instance.is_valid())
		_vs()->instance_set_layer_mask(instance, p_mask);
}

// Builds the new mask from `layers` and leaves storing and sending to set_layer_mask(). From the
// default mask 1, enabling bit 2 gives 5 (binary 101); disabling bit 0 then gives 4.
void VisualInstance::set_layer_mask_bit(int p_layer, bool p_enable) {
	ERR_FAIL_INDEX(p_layer, 32);
	uint32_t m = layers;
	if (p_enable)
		m |= 1u << p_layer;
	else
		m &= ~(1u << p_layer);
	set_layer_mask(m);
}

bool VisualInstance::get_layer_mask_bit(int p_layer) const {
	ERR_FAIL_INDEX_V(p_layer, 32, false);
	return (layers & (1u << p_layer)) != 0;
}

void VisualInstance::_notification(int p_what) {
	if (!_vs() || !instance.is_valid())
		return;
	switch (p_what) {
		// The node may have been moved or hidden while outside, so both are sent again. The
		// scenario goes last, so the instance is placed in it with its transform and visibility
		// already current.
		case NOTIFICATION_ENTER_WORLD: {
			Ref<World> w = get_world();
			_vs()->instance_set_transform(instance, get_global_transform());
			_update_visibility();
			_vs()->instance_set_scenario(instance, w.is_valid() ? w->get_scenario() : RID());
		} break;
		case NOTIFICATION_TRANSFORM_CHANGED: {
			_vs()->instance_set_transform(instance, get_global_transform());
		} break;
		case NOTIFICATION_VISIBILITY_CHANGED: {
			_update_visibility();
		} break;
		// The empty RID detaches the instance, which stays allocated with its base and layers for
		// the next world the node enters.
		case NOTIFICATION_EXIT_WORLD: {
			_vs()->instance_set_scenario(instance, RID());
		} break;
	}
}

void VisualInstance::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("get_instance"), &VisualInstance::get_instance);
	ObjectTypeDB::bind_method(_MD("set_base", "base"), &VisualInstance::set_base);
	ObjectTypeDB::bind_method(_MD("get_base"), &VisualInstance::get_base);
	ObjectTypeDB::bind_method(_MD("set_layer_mask", "mask"), &VisualInstance::set_layer_mask);
	ObjectTypeDB::bind_method(_MD("get_layer_mask"), &VisualInstance::get_layer_mask);
	ObjectTypeDB::bind_method(_MD("set_layer_mask_bit", "layer", "enabled"), &VisualInstance::set_layer_mask_bit);
	ObjectTypeDB::bind_method(_MD("get_layer_mask_bit", "layer"), &VisualInstance::get_layer_mask_bit);
	ObjectTypeDB::bind_method(_MD("get_aabb"), &VisualInstance::get_aabb);
	ObjectTypeDB::bind_method(_MD("get_transformed_aabb"), &VisualInstance::get_transformed_aabb);

	ADD_PROPERTY(PropertyInfo(Variant::INT, "layers", PROPERTY_HINT_ALL_FLAGS), "set_layer_mask", "get_layer_mask");
}

VisualInstance::VisualInstance() {
	if (_vs()) {
		instance = _vs()->instance_create();
		_vs()->instance_attach_object_instance_ID(instance, get_instance_ID());
	}
	// Without these notifications the server would keep the transform the node had when it entered
	// the world.
	set_notify_transform(true);
}

VisualInstance::~VisualInstance() {
	if (_vs() && instance.is_valid())
		_vs()->free(instance);
}

// --- GeometryInstance -----------------------------------------------------

void GeometryInstance::_update_visibility() {
	// Parents count too: a node under a hidden parent is sent as hidden though its own `visible`
	// is still true.
	if (_vs() && get_instance().is_valid())
		_vs()->instance_geometry_set_flag(get_instance(), VisualServer::INSTANCE_FLAG_VISIBLE, is_visible_in_tree());
}

void GeometryInstance::set_draw_range_begin(float p_begin) {
	ERR_EXPLAIN("A draw range must be finite.");
	// Tested before the sign, because NaN compares false with everything and would pass the `< 0`
	// test.
	ERR_FAIL_COND(!vx_finite(p_begin));
	if (p_begin < 0) {
		ERR_PRINT("A draw range cannot start below 0: 0 is used.");
		p_begin = 0;
	}
	draw_begin = p_begin;
	if (_vs() && get_instance().is_valid())
		_vs()->instance_geometry_set_draw_range(get_instance(), draw_begin, draw_end);
}

void GeometryInstance::set_draw_range_end(float p_end) {
	ERR_EXPLAIN("A draw range must be finite.");
	ERR_FAIL_COND(!vx_finite(p_end));
	if (p_end < 0) {
		ERR_PRINT("A draw range cannot end below 0: 0 (no end) is used.");
		p_end = 0;
	}
	draw_end = p_end;
	if (_vs() && get_instance().is_valid())
		_vs()->instance_geometry_set_draw_range(get_instance(), draw_begin, draw_end);
}

void GeometryInstance::set_cast_shadows_setting(ShadowCastingSetting p_setting) {
	// The last enum value plus one is the count, so 0 to 3 pass.
	ERR_FAIL_INDEX((int)p_setting, (int)SHADOW_CASTING_SETTING_SHADOWS_ONLY + 1);
	cast_shadow = p_setting;
	if (_vs() && get_instance().is_valid())
		_vs()->instance_geometry_set_cast_shadows_setting(get_instance(), (VisualServer::ShadowCastingSetting)p_setting);
}

void GeometryInstance::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_draw_range_begin", "distance"), &GeometryInstance::set_draw_range_begin);
	ObjectTypeDB::bind_method(_MD("get_draw_range_begin"), &GeometryInstance::get_draw_range_begin);
	ObjectTypeDB::bind_method(_MD("set_draw_range_end", "distance"), &GeometryInstance::set_draw_range_end);
	ObjectTypeDB::bind_method(_MD("get_draw_range_end"), &GeometryInstance::get_draw_range_end);
	ObjectTypeDB::bind_method(_MD("set_cast_shadows_setting", "setting"), &GeometryInstance::set_cast_shadows_setting);
	ObjectTypeDB::bind_method(_MD("get_cast_shadows_setting"), &GeometryInstance::get_cast_shadows_setting);

	ADD_PROPERTY(PropertyInfo(Variant::REAL, "visibility/begin", PROPERTY_HINT_RANGE, "0,32768,0.01"), "set_draw_range_begin", "get_draw_range_begin");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "visibility/end", PROPERTY_HINT_RANGE, "0,32768,0.01"), "set_draw_range_end", "get_draw_range_end");
	// The hint's entries match the enum by position (Off 0 to Shadows Only 3), so both must keep
	// the same order.
	ADD_PROPERTY(PropertyInfo(Variant::INT, "cast_shadow", PROPERTY_HINT_ENUM, "Off,On,Double-Sided,Shadows Only"), "set_cast_shadows_setting", "get_cast_shadows_setting");

	BIND_CONSTANT(SHADOW_CASTING_SETTING_OFF);
	BIND_CONSTANT(SHADOW_CASTING_SETTING_ON);
	BIND_CONSTANT(SHADOW_CASTING_SETTING_DOUBLE_SIDED);
	BIND_CONSTANT(SHADOW_CASTING_SETTING_SHADOWS_ONLY);
}

GeometryInstance::GeometryInstance() {
}
