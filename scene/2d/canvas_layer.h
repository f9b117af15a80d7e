#ifndef VX_CANVAS_LAYER_H
#define VX_CANVAS_LAYER_H

#include "core/math/math_2d.h"
#include "scene/main/node.h"

// A canvas of its own, drawn by the viewport above it at `layer` (the 2D
// world's canvas is layer 0: HUDs go above, backgrounds below) with its
// own transform, untouched by the viewport's camera. Canvas items under
// it draw on its canvas.
class CanvasLayer : public Node {
	OBJ_TYPE(CanvasLayer, Node);

	RID canvas;
	RID viewport;
	int layer = 1;
	Vector2 offset;
	float rotation = 0;
	Vector2 scale = Vector2(1, 1);
	Matrix32 transform;

	void _update_transform();
	void _update_server();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_layer(int p_layer);
	int get_layer() const { return layer; }
	void set_offset(const Vector2 &p_offset);
	Vector2 get_offset() const { return offset; }
	void set_rotation(float p_radians);
	float get_rotation() const { return rotation; }
	void set_scale(const Vector2 &p_scale);
	Vector2 get_scale() const { return scale; }
	void set_transform(const Matrix32 &p_transform);
	Matrix32 get_transform() const { return transform; }

	RID get_canvas() const { return canvas; }

	CanvasLayer();
	~CanvasLayer();
};

#endif
