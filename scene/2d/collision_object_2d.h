#ifndef VX_COLLISION_OBJECT_2D_H
#define VX_COLLISION_OBJECT_2D_H

#include "scene/2d/node_2d.h"
#include "scene/resources/shape_2d.h"

// A node that owns one object of the 2D physics server (a body or an area)
// and keeps it in the space of its 2D world, at its global transform.
// Its shapes come from two places: the ones added with add_shape (saved
// with the node as "shapes") and the ones its CollisionShape2D and
// CollisionPolygon2D children feed it while they are in the tree (not
// saved: the children are). The server object gets them in that order.
class CollisionObject2D : public Node2D {
	OBJ_TYPE(CollisionObject2D, Node2D);

	bool area = false;
	RID rid;
	bool pickable = true;

	struct ShapeData {
		Ref<Shape2D> shape;
		Matrix32 xform;
		bool trigger = false;
		ObjectID owner = 0; // the child node feeding it, 0 for own shapes
	};
	Vector<ShapeData> shapes;
	Matrix32 server_xform;
	bool server_xform_set = false;

	void _update_shapes();
	void _update_pickable();

	void _set_shapes(const Array &p_shapes);
	Array _get_shapes() const;
	int _own_index(int p_shape_idx) const;

protected:
	CollisionObject2D(RID p_rid, bool p_area);

	void _notification(int p_what);
	static void _bind_methods();
	// Sends the global transform to the server object.
	void _update_xform();
	// The transform the server itself gave the node (a rigid body's state
	// report): its notification is not sent back.
	void _set_server_transform(const Matrix32 &p_xform) {
		server_xform = p_xform;
		server_xform_set = true;
	}
	// The space of the node's 2D world (invalid outside a tree).
	RID _get_space() const;

public:
	// The node's own shapes, indexed 0 .. get_shape_count() - 1.
	void add_shape(const Ref<Shape2D> &p_shape, const Matrix32 &p_transform = Matrix32());
	int get_shape_count() const;
	void set_shape(int p_shape_idx, const Ref<Shape2D> &p_shape);
	void set_shape_transform(int p_shape_idx, const Matrix32 &p_transform);
	void set_shape_as_trigger(int p_shape_idx, bool p_trigger);
	Ref<Shape2D> get_shape(int p_shape_idx) const;
	Matrix32 get_shape_transform(int p_shape_idx) const;
	bool is_shape_set_as_trigger(int p_shape_idx) const;
	void remove_shape(int p_shape_idx);
	void clear_shapes();

	// Every shape the server object has, own and fed by children.
	int get_total_shape_count() const { return shapes.size(); }

	// The shapes a child node feeds; replaced as a whole.
	void _set_owner_shapes(ObjectID p_owner, const Vector<Ref<Shape2D> > &p_shapes, const Matrix32 &p_xform, bool p_trigger);
	void _clear_owner_shapes(ObjectID p_owner);

	// Whether the server object takes part in the viewport's physics picking.
	void set_pickable(bool p_enabled);
	bool is_pickable() const { return pickable; }

	RID get_rid() const { return rid; }
	bool is_area() const { return area; }

	CollisionObject2D();
	~CollisionObject2D();
};

#endif
