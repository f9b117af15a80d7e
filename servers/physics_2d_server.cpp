#include "servers/physics_2d_server.h"

Physics2DServer *Physics2DServer::singleton = nullptr;

Physics2DServer *Physics2DServer::get_singleton() {
	return singleton;
}

void Physics2DServer::_bind_methods() {
}

Physics2DServer::Physics2DServer() {
	singleton = this;
}

Physics2DServer::~Physics2DServer() {
	if (singleton == this)
		singleton = nullptr;
}
