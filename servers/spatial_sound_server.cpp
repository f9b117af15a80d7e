/*
 * Holds the current 3D spatial sound server: a newer instance takes over, and destroying the older
 * one changes nothing.
 */
#include "servers/spatial_sound_server.h"

SpatialSoundServer *SpatialSoundServer::singleton = nullptr;

SpatialSoundServer *SpatialSoundServer::get_singleton() {
	return singleton;
}

void SpatialSoundServer::_bind_methods() {
}

SpatialSoundServer::SpatialSoundServer() {
	singleton = this;
}

SpatialSoundServer::~SpatialSoundServer() {
	if (singleton == this)
		singleton = nullptr;
}
