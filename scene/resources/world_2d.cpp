#include "scene/resources/world_2d.h"

#include "core/object_type_db.h"
#include "servers/physics_2d_server.h"
#include "servers/spatial_sound_2d_server.h"
#include "servers/visual_server.h"

void World2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("get_canvas"), &World2D::get_canvas);
	ObjectTypeDB::bind_method(_MD("get_space"), &World2D::get_space);
	ObjectTypeDB::bind_method(_MD("get_sound_space"), &World2D::get_sound_space);
}

World2D::World2D() {
	if (VisualServer::get_singleton())
		canvas = VisualServer::get_singleton()->canvas_create();
	// Hook: the 2D physics server does not create spaces yet. Once it has
	// space_create(), the world's space is made (and activated) here, with
	// the project's default gravity and damping, and freed below.
	// Hook: likewise the 2D sound space, through the 2D spatial sound
	// server's space_create() once it has one.
}

World2D::~World2D() {
	if (VisualServer::get_singleton() && canvas.is_valid())
		VisualServer::get_singleton()->free(canvas);
}
