#ifndef VX_DEFAULT_CONTROLLER_MAPPINGS_H
#define VX_DEFAULT_CONTROLLER_MAPPINGS_H

// The built-in controller mapping lines, ending with a null pointer.
class DefaultControllerMappings {
public:
	static const char *mappings[];
};

#endif
