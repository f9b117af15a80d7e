#ifndef VX_SERVER_LIFETIME_H
#define VX_SERVER_LIFETIME_H

#include "core/os/memory.h"

// Ends a server the platform created: finish, delete, forget. Does nothing
// for a server that was never made.
template <class T>
void finish_and_delete_server(T *&r_server) {
	if (!r_server)
		return;
	r_server->finish();
	memdelete(r_server);
	r_server = nullptr;
}

#endif
