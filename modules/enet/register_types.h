#ifndef VX_ENET_REGISTER_TYPES_H
#define VX_ENET_REGISTER_TYPES_H

// NetworkedMultiplayerENet, where the build has ENet.
void register_enet_types();
void unregister_enet_types();

#endif
