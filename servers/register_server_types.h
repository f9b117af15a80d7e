/*
 * Declares the server registration pair; construct the servers before registering.
 */
#ifndef VX_REGISTER_SERVER_TYPES_H
#define VX_REGISTER_SERVER_TYPES_H

void register_server_types();
void unregister_server_types();

#endif
