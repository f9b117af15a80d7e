/*
 * Computes a canvas item's bounding rectangle from its recorded commands and caches it in the
 * item. The result is kept until rect_dirty is set again, as clear() does, so code that changes
 * the commands must set that flag or the old rectangle stays in use.
 */
#include "servers/visual/rasterizer.h"

// Starting from the first point keeps the origin out of the bounds: (2,3) and (5,1) give position
// (2,1) and size (3,2). A count of 0 gives a default Rect2.
static Rect2 _points_rect(const Point2 *p_points, int p_count, const int *p_indices) {
	Rect2 r;
	for (int i = 0; i < p_count; i++) {
		const Point2 &p = p_points[p_indices ? p_indices[i] : i];
		if (i == 0)
			r = Rect2(p, Size2());
		else
			r.expand_to(p);
	}
	return r;
}

const Rect2 &Rasterizer::CanvasItem::get_rect() const {
	if (custom_rect || !rect_dirty)
		return rect;

	// Each command gives a rectangle; a transform command applies to the
	// one that follows it.
	Rect2 r;
	bool found = false;
	const Matrix32 *xf = nullptr;
	for (int i = 0; i < commands.size(); i++) {
		const Command *c = commands[i];
		Rect2 cr;
		bool has = true;
		switch (c->type) {
			case Command::TYPE_LINE: {
				const CommandLine *l = static_cast<const CommandLine *>(c);
				cr = Rect2(l->from, Size2());
				cr.expand_to(l->to);
			} break;
			case Command::TYPE_RECT: {
				cr = static_cast<const CommandRect *>(c)->rect;
			} break;
			case Command::TYPE_STYLE: {
				cr = static_cast<const CommandStyle *>(c)->rect;
			} break;
			case Command::TYPE_PRIMITIVE: {
				const CommandPrimitive *p = static_cast<const CommandPrimitive *>(c);
				cr = _points_rect(p->points.ptr(), p->points.size(), nullptr);
			} break;
			case Command::TYPE_POLYGON: {
				const CommandPolygon *p = static_cast<const CommandPolygon *>(c);
				cr = _points_rect(p->points.ptr(), p->points.size(), nullptr);
			} break;
			case Command::TYPE_POLYGON_PTR: {
				const CommandPolygon *p = static_cast<const CommandPolygon *>(c);
				// Here count is the number of indices when there are any, so points that no drawn
				// index uses do not widen the rectangle.
				cr = _points_rect(p->points.ptr(), p->count, p->indices.size() ? p->indices.ptr() : nullptr);
			} break;
			case Command::TYPE_CIRCLE: {
				const CommandCircle *ci = static_cast<const CommandCircle *>(c);
				cr = Rect2(ci->pos - Vector2(ci->radius, ci->radius), Size2(ci->radius * 2, ci->radius * 2));
			} break;
			case Command::TYPE_TRANSFORM: {
				xf = &static_cast<const CommandTransform *>(c)->xform;
				has = false;
			} break;
			default:
				has = false;
				break;
		}
		if (!has)
			continue;
		// A pending transform survives commands without a rectangle, such as a blend mode, and is
		// dropped after one use.
		if (xf) {
			cr = xf->xform(cr);
			xf = nullptr;
		}
		if (!found) {
			r = cr;
			found = true;
		} else {
			r = r.merge(cr);
		}
	}
	rect = r;
	rect_dirty = false;
	return rect;
}
