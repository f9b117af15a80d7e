#ifndef VX_VISUAL_SCRIPT_REGISTER_TYPES_H
#define VX_VISUAL_SCRIPT_REGISTER_TYPES_H

// The visual script language: its classes, its node library and its entry
// in the script server.
void register_visual_script_types();
void unregister_visual_script_types();

#endif
