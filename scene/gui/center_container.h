#ifndef VX_CENTER_CONTAINER_H
#define VX_CENTER_CONTAINER_H

#include "scene/gui/container.h"

// Keeps each child at its minimum size, centred in the container; with
// `use_top_left` the children are centred on the container's top-left
// corner instead (for centring around a point).
class CenterContainer : public Container {
	OBJ_TYPE(CenterContainer, Container);

	bool use_top_left = false;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_use_top_left(bool p_enable);
	bool is_using_top_left() const { return use_top_left; }

	virtual Size2 get_minimum_size() const override;
};

#endif
