#include "scene/resources/world_2d.h"

#include "core/globals.h"
#include "core/object_type_db.h"
#include "servers/physics_2d_server.h"
#include "servers/spatial_sound_2d_server.h"
#include "servers/visual_server.h"

void World2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("get_canvas"), &World2D::get_canvas);
	ObjectTypeDB::bind_method(_MD("get_space"), &World2D::get_space);
	ObjectTypeDB::bind_method(_MD("get_sound_space"), &World2D::get_sound_space);
	ObjectTypeDB::bind_method(_MD("get_direct_space_state:Physics2DDirectSpaceState"), &World2D::get_direct_space_state);
}

World2D::World2D() {
	if (VisualServer::get_singleton())
		canvas = VisualServer::get_singleton()->canvas_create();
	if (Physics2DServer *ps = Physics2DServer::get_singleton()) {
		// The space's own area holds the project's default gravity and
		// damping; the space is stepped from the start.
		space = ps->space_create();
		ps->space_set_active(space, true);
		ps->area_set_param(space, Physics2DServer::AREA_PARAM_GRAVITY, GLOBAL_DEF("physics_2d/default_gravity", 98));
		ps->area_set_param(space, Physics2DServer::AREA_PARAM_GRAVITY_VECTOR, GLOBAL_DEF("physics_2d/default_gravity_vector", Vector2(0, 1)));
		ps->area_set_param(space, Physics2DServer::AREA_PARAM_LINEAR_DAMP, GLOBAL_DEF("physics_2d/default_linear_damp", 0.1));
		ps->area_set_param(space, Physics2DServer::AREA_PARAM_ANGULAR_DAMP, GLOBAL_DEF("physics_2d/default_angular_damp", 1));
	}
	// Hook: likewise the 2D sound space, through the 2D spatial sound
	// server's space_create() once it has one.
}

World2D::~World2D() {
	if (VisualServer::get_singleton() && canvas.is_valid())
		VisualServer::get_singleton()->free(canvas);
	if (Physics2DServer::get_singleton() && space.is_valid())
		Physics2DServer::get_singleton()->free(space);
}

Physics2DDirectSpaceState *World2D::get_direct_space_state() {
	if (!Physics2DServer::get_singleton() || !space.is_valid())
		return nullptr;
	return Physics2DServer::get_singleton()->space_get_direct_state(space);
}
