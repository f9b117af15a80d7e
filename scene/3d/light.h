#ifndef VX_LIGHT_H
#define VX_LIGHT_H

#include "scene/3d/visual_instance.h"
#include "servers/visual_server.h"

// The base of the 3D lights: an instance of a rendering-server light. A
// light lights the geometry its volume reaches while it is `enabled` and
// visible; `shadow` asks for its shadows. Non-finite values are refused.
class Light : public VisualInstance {
	OBJ_TYPE(Light, VisualInstance);

	RID light;
	float energy = 1;
	bool enabled = true;
	bool shadow = false;

protected:
	// Only what the subclass keeps: range and spot angle.
	float range = 5;
	float spot_angle = 45;

	void _update_visibility() override;
	static void _bind_methods();
	explicit Light(VisualServer::LightType p_type);

public:
	RID get_light_rid() const { return light; }
	void set_energy(float p_energy);
	float get_energy() const { return energy; }
	void set_enabled(bool p_enabled);
	bool is_enabled() const { return enabled; }
	void set_shadow(bool p_enabled);
	bool has_shadow() const { return shadow; }

	// Omni and spot lights: how far they reach (negative: 0 is used).
	void set_range(float p_range);
	float get_range() const { return range; }

	AABB get_aabb() const override;

	~Light();
};

// Lights everything in its scenario from the direction of its -z axis.
class DirectionalLight : public Light {
	OBJ_TYPE(DirectionalLight, Light);

protected:
	static void _bind_methods() {}

public:
	DirectionalLight() :
			Light(VisualServer::LIGHT_DIRECTIONAL) {}
};

// Lights a sphere of its range around its origin.
class OmniLight : public Light {
	OBJ_TYPE(OmniLight, Light);

protected:
	static void _bind_methods();

public:
	OmniLight() :
			Light(VisualServer::LIGHT_OMNI) {}
};

// Lights a cone of its range along its -z axis, `spot_angle` degrees from
// the axis to the edge (clamped to [0.1, 90] with an error).
class SpotLight : public Light {
	OBJ_TYPE(SpotLight, Light);

protected:
	static void _bind_methods();

public:
	void set_spot_angle(float p_degrees);
	float get_spot_angle() const { return spot_angle; }

	SpotLight() :
			Light(VisualServer::LIGHT_SPOT) {}
};

#endif
