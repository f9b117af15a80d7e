/*
 * Any visual server, derived ones included, becomes the singleton through this base constructor,
 * replacing the previous.
 */
#include "servers/visual_server.h"

VisualServer *VisualServer::singleton = nullptr;

VisualServer *VisualServer::get_singleton() {
	return singleton;
}

void VisualServer::_bind_methods() {
}

VisualServer::VisualServer() {
	singleton = this;
}

VisualServer::~VisualServer() {
	if (singleton == this)
		singleton = nullptr;
}
