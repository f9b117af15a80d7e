/*
 * Arranges the visible child controls in rows of a fixed number of columns, filling each row from
 * left to right. One measuring pass finds the minimum and the expand flag of every column and row.
 * The minimum size sums those figures, while sorting first spreads the real size over them and
 * then places the children. Both use the same pass, so they agree on which child sits in which
 * cell.
 */
#include "scene/gui/grid_container.h"

#include "core/object_type_db.h"

namespace {
// The minimum and expand arrays of an axis grow together and share an index. They cover only cells
// in use: two children in a five-column grid give two columns.
struct GridMeasure {
	Vector<float> col_min, row_min;
	Vector<bool> col_expand, row_expand;
	Vector<Control *> children;
};

void _measure(const GridContainer *p_grid, int p_columns, GridMeasure &r_m) {
	for (int i = 0; i < p_grid->get_child_count(); i++) {
		Control *c = Object::cast_to<Control>(p_grid->get_child(i));
		if (!c || !c->is_visible() || c->is_set_as_toplevel())
			continue;
		// Counts only the children taken so far, so hidden ones leave no gap. With 3 columns,
		// index 4 falls in column 1 of row 1. p_columns must be at least 1 for the division.
		int idx = r_m.children.size();
		int col = idx % p_columns;
		int row = idx / p_columns;
		r_m.children.push_back(c);
		while (r_m.col_min.size() <= col) {
			r_m.col_min.push_back(0);
			r_m.col_expand.push_back(false);
		}
		while (r_m.row_min.size() <= row) {
			r_m.row_min.push_back(0);
			r_m.row_expand.push_back(false);
		}
		Size2 ms = c->get_combined_minimum_size();
		r_m.col_min.ptrw()[col] = MAX(r_m.col_min[col], ms.x);
		r_m.row_min.ptrw()[row] = MAX(r_m.row_min[row], ms.y);
		// One expanding child is enough to make its whole column, or row, expand.
		if (c->get_h_size_flags() & Control::SIZE_EXPAND)
			r_m.col_expand.ptrw()[col] = true;
		if (c->get_v_size_flags() & Control::SIZE_EXPAND)
			r_m.row_expand.ptrw()[row] = true;
	}
}

// Final extents of the columns (or rows): the expanding ones share what
// the fixed ones and the separations leave, equally, a share below an
// expanding one's minimum pinning it at its minimum.
Vector<float> _distribute(const Vector<float> &p_min, const Vector<bool> &p_expand, float p_extent, int p_sep) {
	Vector<float> out = p_min;
	int n = p_min.size();
	if (n == 0)
		return out;
	Vector<bool> stretch = p_expand;
	float room = p_extent - p_sep * (n - 1);
	int stretching = 0;
	for (int i = 0; i < n; i++) {
		if (stretch[i])
			stretching++;
		else
			room -= p_min[i];
	}
	// Each pass pins one entry or finishes, so the loop ends. Pinning shrinks the share for the
	// rest, hence the fresh start. Minimums 50 (fixed), 20 and 100 (expanding) in 250 with
	// separation 10 leave 180: a share of 90 is below 100, so that one is pinned, and the other
	// gets 80. If room runs out, all stay at their minimums and overflow the extent.
	while (stretching > 0) {
		float share = room / stretching;
		bool refit = false;
		for (int i = 0; i < n; i++) {
			if (stretch[i] && share < p_min[i]) {
				stretch.ptrw()[i] = false;
				stretching--;
				room -= p_min[i];
				refit = true;
				break;
			}
		}
		if (refit)
			continue;
		for (int i = 0; i < n; i++) {
			if (stretch[i])
				out.ptrw()[i] = share;
		}
		break;
	}
	return out;
}
} // namespace

void GridContainer::_resort() {
	GridMeasure m;
	_measure(this, columns, m);
	if (m.children.empty())
		return;
	int hsep = get_constant("hseparation");
	int vsep = get_constant("vseparation");
	Vector<float> widths = _distribute(m.col_min, m.col_expand, get_size().x, hsep);
	Vector<float> heights = _distribute(m.row_min, m.row_expand, get_size().y, vsep);

	float y = 0;
	for (int row = 0; row < heights.size(); row++) {
		float x = 0;
		for (int col = 0; col < widths.size(); col++) {
			int idx = row * columns + col;
			// The last row may be short. Fewer widths than columns occur only with a single row,
			// so the index formula still holds.
			if (idx >= m.children.size())
				break;
			fit_child_in_rect(m.children[idx], Rect2(x, y, widths[col], heights[row]));
			x += widths[col] + hsep;
		}
		y += heights[row] + vsep;
	}
}

Size2 GridContainer::get_minimum_size() const {
	GridMeasure m;
	_measure(this, columns, m);
	Size2 ms;
	for (int i = 0; i < m.col_min.size(); i++)
		ms.x += m.col_min[i];
	for (int i = 0; i < m.row_min.size(); i++)
		ms.y += m.row_min[i];
	// Separations lie only between entries; without this test an empty grid would subtract one.
	if (m.col_min.size() > 1)
		ms.x += get_constant("hseparation") * (m.col_min.size() - 1);
	if (m.row_min.size() > 1)
		ms.y += get_constant("vseparation") * (m.row_min.size() - 1);
	return ms;
}

void GridContainer::_notification(int p_what) {
	if (p_what == NOTIFICATION_SORT_CHILDREN)
		_resort();
}

void GridContainer::set_columns(int p_columns) {
	// A count below 1 is refused and the old one kept, because _measure() divides by it.
	ERR_FAIL_COND(p_columns < 1);
	columns = p_columns;
	// A new count moves children to other cells even when the grid's size stays the same, so a
	// sort is queued as well as the size update.
	queue_sort();
	minimum_size_changed();
}

void GridContainer::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_columns", "columns"), &GridContainer::set_columns);
	ObjectTypeDB::bind_method(_MD("get_columns"), &GridContainer::get_columns);
	ADD_PROPERTY(PropertyInfo(Variant::INT, "columns", PROPERTY_HINT_RANGE, "1,1024,1"), "set_columns", "get_columns");
}
