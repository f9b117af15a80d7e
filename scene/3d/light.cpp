/*
 * Keeps each light's settings in the node and mirrors them to a light on the rendering server. The
 * constructor creates that light, sends it the starting values and makes it the instance's base;
 * after that a setter stores its value and forwards it while the server and the light exist.
 * Whether the light shines is set on the instance instead, from its own switch and its visibility
 * in the tree.
 */
#include "scene/3d/light.h"

#include "core/object_type_db.h"
#include "scene/3d/finite_3d.h"

static VisualServer *_vs() {
	return VisualServer::get_singleton();
}

// The server gets one flag for both causes, so this has to run again when either `enabled` or the
// visibility in the tree changes. Outside the tree the light counts as off.
void Light::_update_visibility() {
	if (_vs() && get_instance().is_valid())
		_vs()->instance_light_set_enabled(get_instance(), enabled && is_visible_in_tree());
}

void Light::set_energy(float p_energy) {
	ERR_EXPLAIN("A light's energy must be finite.");
	ERR_FAIL_COND(!vx_finite(p_energy));
	energy = p_energy;
	if (_vs() && light.is_valid())
		_vs()->light_set_param(light, VisualServer::LIGHT_PARAM_ENERGY, energy);
}

void Light::set_enabled(bool p_enabled) {
	enabled = p_enabled;
	_update_visibility();
}

void Light::set_shadow(bool p_enabled) {
	shadow = p_enabled;
	if (_vs() && light.is_valid())
		_vs()->light_set_shadow(light, shadow);
}

void Light::set_range(float p_range) {
	ERR_EXPLAIN("A light's range must be finite.");
	ERR_FAIL_COND(!vx_finite(p_range));
	if (p_range < 0) {
		ERR_PRINT("A light's range cannot be negative: 0 is used.");
		p_range = 0;
	}
	range = p_range;
	if (_vs() && light.is_valid())
		_vs()->light_set_param(light, VisualServer::LIGHT_PARAM_RANGE, range);
}

// Bounds in the node's space. A directional light has no box: it falls to the default case and
// returns an empty one.
AABB Light::get_aabb() const {
	if (!_vs() || !light.is_valid())
		return AABB();
	switch (_vs()->light_get_type(light)) {
		case VisualServer::LIGHT_OMNI:
			return AABB(Vector3(-range, -range, -range), Vector3(2 * range, 2 * range, 2 * range));
		case VisualServer::LIGHT_SPOT: {
			// The half width at the cone's far end is range * tan(angle), capped at the range
			// since the light reaches no farther. With range 5 and 30 degrees it is about 2.89, so
			// the box starts at (-2.89, -2.89, -5) and is 5 deep. Near 90 degrees the tangent
			// blows up, so the range is used directly.
			real_t radius = spot_angle >= 89.9f ? range : MIN(range, range * Math::tan(Math::deg2rad(spot_angle)));
			return AABB(Vector3(-radius, -radius, -range), Vector3(2 * radius, 2 * radius, range));
		}
		default:
			return AABB();
	}
}

void Light::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("get_light_rid"), &Light::get_light_rid);
	ObjectTypeDB::bind_method(_MD("set_energy", "energy"), &Light::set_energy);
	ObjectTypeDB::bind_method(_MD("get_energy"), &Light::get_energy);
	ObjectTypeDB::bind_method(_MD("set_enabled", "enabled"), &Light::set_enabled);
	ObjectTypeDB::bind_method(_MD("is_enabled"), &Light::is_enabled);
	ObjectTypeDB::bind_method(_MD("set_shadow", "enabled"), &Light::set_shadow);
	ObjectTypeDB::bind_method(_MD("has_shadow"), &Light::has_shadow);
	ObjectTypeDB::bind_method(_MD("set_range", "range"), &Light::set_range);
	ObjectTypeDB::bind_method(_MD("get_range"), &Light::get_range);

	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "enabled"), "set_enabled", "is_enabled");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "energy", PROPERTY_HINT_RANGE, "0,16,0.01"), "set_energy", "get_energy");
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "shadow"), "set_shadow", "has_shadow");
}

Light::Light(VisualServer::LightType p_type) {
	if (_vs()) {
		light = _vs()->light_create(p_type);
		_vs()->light_set_param(light, VisualServer::LIGHT_PARAM_RANGE, range);
		_vs()->light_set_param(light, VisualServer::LIGHT_PARAM_SPOT_ANGLE, spot_angle);
		_vs()->light_set_param(light, VisualServer::LIGHT_PARAM_ENERGY, energy);
		set_base(light);
	}
}

Light::~Light() {
	if (_vs() && light.is_valid()) {
		// The instance must let go of the light first, or its base would name a freed RID.
		set_base(RID());
		_vs()->free(light);
	}
}

void OmniLight::_bind_methods() {
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "range", PROPERTY_HINT_EXP_RANGE, "0,4096,0.01"), "set_range", "get_range");
}

void SpotLight::set_spot_angle(float p_degrees) {
	ERR_EXPLAIN("A spot light's angle must be finite.");
	// This has to come before the clamp: a NaN fails both comparisons below and would be stored.
	ERR_FAIL_COND(!vx_finite(p_degrees));
	if (p_degrees < 0.1f || p_degrees > 90) {
		ERR_PRINT("A spot light's angle must be within 0.1 and 90 degrees: it is clamped.");
		p_degrees = CLAMP(p_degrees, 0.1f, 90.0f);
	}
	spot_angle = p_degrees;
	VisualServer *vs = VisualServer::get_singleton();
	if (vs && get_light_rid().is_valid())
		vs->light_set_param(get_light_rid(), VisualServer::LIGHT_PARAM_SPOT_ANGLE, spot_angle);
}

void SpotLight::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_spot_angle", "degrees"), &SpotLight::set_spot_angle);
	ObjectTypeDB::bind_method(_MD("get_spot_angle"), &SpotLight::get_spot_angle);
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "range", PROPERTY_HINT_EXP_RANGE, "0,4096,0.01"), "set_range", "get_range");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "spot_angle", PROPERTY_HINT_RANGE, "0.1,90,0.1"), "set_spot_angle", "get_spot_angle");
}
