#include "scene/resources/world.h"

#include "core/object_type_db.h"
#include "servers/visual_server.h"

void World::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("get_scenario"), &World::get_scenario);
}

World::World() {
	if (VisualServer::get_singleton())
		scenario = VisualServer::get_singleton()->scenario_create();
}

World::~World() {
	if (VisualServer::get_singleton() && scenario.is_valid())
		VisualServer::get_singleton()->free(scenario);
}
