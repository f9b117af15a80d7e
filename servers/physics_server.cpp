/*
 * Publishes the latest physics server built; its destructor clears the pointer only while still
 * current.
 */
#include "servers/physics_server.h"

PhysicsServer *PhysicsServer::singleton = nullptr;

PhysicsServer *PhysicsServer::get_singleton() {
	return singleton;
}

void PhysicsServer::_bind_methods() {
}

PhysicsServer::PhysicsServer() {
	singleton = this;
}

PhysicsServer::~PhysicsServer() {
	if (singleton == this)
		singleton = nullptr;
}
