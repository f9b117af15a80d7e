#ifndef VX_GLOBAL_CONSTANTS_H
#define VX_GLOBAL_CONSTANTS_H

// The engine's integer constants that script languages publish as globals,
// as one table: the Variant types (TYPE_*), margins, orientation and
// alignments, the Error values, then the key codes and modifier masks, the
// mouse buttons, the joystick buttons and axes, the property hints and usage
// flags and the method flags. Entries are only ever appended, so a
// language that gives globals indices in table order keeps them stable.
class GlobalConstants {
public:
	static int get_global_constant_count();
	static const char *get_global_constant_name(int p_idx);
	static int get_global_constant_value(int p_idx);
};

#endif
