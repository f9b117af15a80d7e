#ifndef VX_NODE_2D_H
#define VX_NODE_2D_H

#include "scene/2d/canvas_item.h"

// A canvas item with a position, a rotation (radians) and a scale; its
// transform is the rotation and scale applied first, then the translation,
// as Matrix32::set_rotation_and_scale with the origin at the position.
class Node2D : public CanvasItem {
	OBJ_TYPE(Node2D, CanvasItem);

	Point2 pos;
	float angle = 0;
	Size2 _scale = Size2(1, 1);
	Matrix32 _mat;

	void _update_transform();

protected:
	static void _bind_methods();

public:
	void set_position(const Point2 &p_pos);
	Point2 get_position() const { return pos; }
	void set_rotation(float p_radians);
	float get_rotation() const { return angle; }
	void set_rotation_deg(float p_degrees);
	float get_rotation_deg() const;
	void set_scale(const Size2 &p_scale);
	Size2 get_scale() const { return _scale; }

	void rotate(float p_radians);
	void translate(const Vector2 &p_amount);
	void move_local_x(float p_delta, bool p_scaled = false);
	void move_local_y(float p_delta, bool p_scaled = false);
	void global_translate(const Vector2 &p_amount);
	void scale(const Size2 &p_amount);

	void set_global_position(const Point2 &p_pos);
	Point2 get_global_position() const;
	void set_global_rotation(float p_radians);
	float get_global_rotation() const;
	void set_global_scale(const Size2 &p_scale);
	Size2 get_global_scale() const;
	void set_global_transform(const Matrix32 &p_transform);

	// Turns the node so that its x axis points at a point (canvas coordinates).
	void look_at(const Point2 &p_point);
	// The angle to turn by for look_at.
	float get_angle_to(const Point2 &p_point) const;
	Point2 to_local(const Point2 &p_global) const;
	Point2 to_global(const Point2 &p_local) const;
	Matrix32 get_relative_transform_to_parent(const Node *p_parent) const;

	void set_transform(const Matrix32 &p_transform);
	Matrix32 get_transform() const override { return _mat; }

	Node2D() {}
};

#endif
