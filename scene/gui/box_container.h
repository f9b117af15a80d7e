#ifndef VX_BOX_CONTAINER_H
#define VX_BOX_CONTAINER_H

#include "scene/gui/container.h"

// Lines its children up along one axis (left to right, or top to bottom),
// the theme constant "separation" apart, each as wide (tall) as its minimum
// size; children with SIZE_EXPAND on that axis share the room left over in
// proportion to their stretch ratios (never shrinking below their minimum
// size). Without expanding children the row sits at the begin, centre or
// end as `alignment` says. Across the axis every child gets the container's
// full extent (narrower, centred, without SIZE_FILL).
class BoxContainer : public Container {
	OBJ_TYPE(BoxContainer, Container);

public:
	enum AlignMode {
		ALIGN_BEGIN,
		ALIGN_CENTER,
		ALIGN_END
	};

private:
	bool vertical;
	AlignMode align = ALIGN_BEGIN;

	void _resort();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void add_spacer(bool p_begin = false);
	void set_alignment(AlignMode p_align);
	AlignMode get_alignment() const { return align; }
	bool is_vertical() const { return vertical; }

	virtual Size2 get_minimum_size() const override;

	BoxContainer(bool p_vertical = false);
};

class HBoxContainer : public BoxContainer {
	OBJ_TYPE(HBoxContainer, BoxContainer);

public:
	HBoxContainer() :
			BoxContainer(false) {}
};

class VBoxContainer : public BoxContainer {
	OBJ_TYPE(VBoxContainer, BoxContainer);

public:
	VBoxContainer() :
			BoxContainer(true) {}
};

#endif
