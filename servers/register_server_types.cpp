/*
 * Publishes the servers to the rest of the engine: their classes go into ObjectTypeDB, then the
 * server objects go into Globals under a full name and a short alias. The pointers come from the
 * get_singleton() calls made at that moment, so the servers have to be created before
 * register_server_types() runs.
 */
#include "servers/register_server_types.h"

#include "core/globals.h"
#include "core/object_type_db.h"
#include "servers/audio_server.h"
#include "servers/physics_2d_server.h"
#include "servers/physics_server.h"
#include "servers/spatial_sound_2d_server.h"
#include "servers/spatial_sound_server.h"
#include "servers/visual_server.h"

void register_server_types() {
	ObjectTypeDB::register_virtual_type<VisualServer>();
	ObjectTypeDB::register_virtual_type<AudioServer>();
	ObjectTypeDB::register_virtual_type<PhysicsServer>();
	ObjectTypeDB::register_virtual_type<Physics2DServer>();
	ObjectTypeDB::register_virtual_type<Physics2DDirectSpaceState>();
	ObjectTypeDB::register_virtual_type<Physics2DDirectBodyState>();
	ObjectTypeDB::register_type<Physics2DShapeQueryParameters>();
	ObjectTypeDB::register_virtual_type<SpatialSoundServer>();
	ObjectTypeDB::register_virtual_type<SpatialSound2DServer>();

	Globals *g = Globals::get_singleton();
	// Both entries of a pair must name the same server: "VisualServer" and "VS" reach one object.
	// A server replaced after this point would need its entries added again, since the pointer is
	// read here once.
	g->add_singleton(Globals::Singleton("VisualServer", VisualServer::get_singleton()));
	g->add_singleton(Globals::Singleton("VS", VisualServer::get_singleton()));
	g->add_singleton(Globals::Singleton("AudioServer", AudioServer::get_singleton()));
	g->add_singleton(Globals::Singleton("AS", AudioServer::get_singleton()));
	g->add_singleton(Globals::Singleton("PhysicsServer", PhysicsServer::get_singleton()));
	g->add_singleton(Globals::Singleton("PS", PhysicsServer::get_singleton()));
	g->add_singleton(Globals::Singleton("Physics2DServer", Physics2DServer::get_singleton()));
	g->add_singleton(Globals::Singleton("PS2D", Physics2DServer::get_singleton()));
	g->add_singleton(Globals::Singleton("SpatialSoundServer", SpatialSoundServer::get_singleton()));
	g->add_singleton(Globals::Singleton("SS", SpatialSoundServer::get_singleton()));
	g->add_singleton(Globals::Singleton("SpatialSound2DServer", SpatialSound2DServer::get_singleton()));
	g->add_singleton(Globals::Singleton("SS2D", SpatialSound2DServer::get_singleton()));
}

// Empty: neither the type registrations nor the Globals entries are taken back here.
void unregister_server_types() {
}
