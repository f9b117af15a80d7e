#ifndef VX_GRID_CONTAINER_H
#define VX_GRID_CONTAINER_H

#include "scene/gui/container.h"

// Arranges its children in a grid of `columns` columns, filled row by row.
// Each column is as wide as the widest minimum width in it, each row as
// tall as the tallest minimum height in it, with the theme constants
// "hseparation" and "vseparation" between them. A column in which some
// child has SIZE_EXPAND horizontally (a row: vertically) is an expanding
// one: those share the room left over equally, never below their minimum.
class GridContainer : public Container {
	OBJ_TYPE(GridContainer, Container);

	int columns = 1;

	void _resort();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_columns(int p_columns);
	int get_columns() const { return columns; }

	virtual Size2 get_minimum_size() const override;
};

#endif
