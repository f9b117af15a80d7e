/*
 * Holds the current 2D spatial sound server: construction takes the slot, and destruction empties
 * it only if still held.
 */
#include "servers/spatial_sound_2d_server.h"

SpatialSound2DServer *SpatialSound2DServer::singleton = nullptr;

SpatialSound2DServer *SpatialSound2DServer::get_singleton() {
	return singleton;
}

void SpatialSound2DServer::_bind_methods() {
}

SpatialSound2DServer::SpatialSound2DServer() {
	singleton = this;
}

SpatialSound2DServer::~SpatialSound2DServer() {
	if (singleton == this)
		singleton = nullptr;
}
