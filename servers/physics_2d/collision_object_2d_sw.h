/*
 * Holds the state shared by areas and bodies and ties it to the space's broad phase. Shapes live
 * by value in an array, each with its local transform, the id of its broad-phase element and the
 * last box sent there. Derived classes drive it through the protected setters: _set_space attaches
 * or detaches the object, while _set_transform and _update_shapes_with_motion refresh the boxes.
 * They also supply _shapes_changed, which runs once the boxes are up to date.
 */
#ifndef VX_COLLISION_OBJECT_2D_SW_H
#define VX_COLLISION_OBJECT_2D_SW_H

#include "core/self_list.h"
#include "servers/physics_2d/broad_phase_2d_sw.h"
#include "servers/physics_2d/shape_2d_sw.h"

class Space2DSW;

// The common base of areas and bodies: an object in a space with shapes,
// a transform, layers and masks.
class CollisionObject2DSW : public RID_Data, public ShapeOwner2DSW {
public:
	enum Type {
		TYPE_AREA,
		TYPE_BODY
	};

private:
	Type type;
	RID self;
	ObjectID instance_id = 0;
	bool pickable = true;

	struct Shape {
		Matrix32 xform;
		Matrix32 xform_inv;
		// 0 means no element; _update_shapes and _update_shapes_with_motion create one when they
		// find it.
		BroadPhase2DSW::ID bpid = 0;
		Rect2 aabb_cache; // world bounds last given to the broad phase
		bool in_broadphase = false; // aabb_cache was given to the current element
		Shape2DSW *shape = nullptr;
		Variant metadata;
		bool trigger = false;
	};

	Vector<Shape> shapes;
	Space2DSW *space = nullptr;
	Matrix32 transform;
	Matrix32 inv_transform;
	uint32_t collision_mask = 1;
	uint32_t layer_mask = 1;
	// Objects start out static, and the hash grid never pairs two static elements, so a moving
	// object has to turn this off through _set_static.
	bool _static = true;

	SelfList<CollisionObject2DSW> space_item; // in the space's object list

	void _update_shapes();

protected:
	void _update_shapes_with_motion(const Vector2 &p_motion);
	void _unregister_shapes();

	// With p_update_shapes false the boxes stay where they were until the next shape update. The
	// inverse is not touched here; it has to be set through _set_inv_transform.
	_FORCE_INLINE_ void _set_transform(const Matrix32 &p_transform, bool p_update_shapes = true) {
		transform = p_transform;
		if (p_update_shapes)
			_update_shapes();
	}
	_FORCE_INLINE_ void _set_inv_transform(const Matrix32 &p_transform) { inv_transform = p_transform; }
	void _set_static(bool p_static);

	// Called after shapes are added, replaced, moved within the object, removed or changed in
	// their data, but not for metadata, trigger flags or a new object transform.
	virtual void _shapes_changed() = 0;
	// Passing null only takes the object out of its current space and drops its elements; the
	// shapes themselves stay in the array.
	void _set_space(Space2DSW *p_space);

	CollisionObject2DSW(Type p_type);

public:
	_FORCE_INLINE_ void set_self(const RID &p_self) { self = p_self; }
	_FORCE_INLINE_ RID get_self() const { return self; }

	_FORCE_INLINE_ void set_instance_id(const ObjectID &p_instance_id) { instance_id = p_instance_id; }
	_FORCE_INLINE_ ObjectID get_instance_id() const { return instance_id; }

	// Re-registers the boxes of every shape after a shape's data changed.
	virtual void _shape_changed() override;

	_FORCE_INLINE_ Type get_type() const { return type; }

	void add_shape(Shape2DSW *p_shape, const Matrix32 &p_transform = Matrix32());
	void set_shape(int p_index, Shape2DSW *p_shape);
	void set_shape_transform(int p_index, const Matrix32 &p_transform);
	void set_shape_metadata(int p_index, const Variant &p_metadata);

	_FORCE_INLINE_ int get_shape_count() const { return shapes.size(); }
	_FORCE_INLINE_ Shape2DSW *get_shape(int p_index) const { return shapes[p_index].shape; }
	_FORCE_INLINE_ const Matrix32 &get_shape_transform(int p_index) const { return shapes[p_index].xform; }
	_FORCE_INLINE_ const Matrix32 &get_shape_inv_transform(int p_index) const { return shapes[p_index].xform_inv; }
	// Not a tight bound: the box includes the growth margin or the last motion sweep, and it stays
	// at its default until the shape is first registered in a space.
	_FORCE_INLINE_ const Rect2 &get_shape_aabb(int p_index) const { return shapes[p_index].aabb_cache; }
	_FORCE_INLINE_ const Variant &get_shape_metadata(int p_index) const { return shapes[p_index].metadata; }

	_FORCE_INLINE_ const Matrix32 &get_transform() const { return transform; }
	_FORCE_INLINE_ const Matrix32 &get_inv_transform() const { return inv_transform; }
	_FORCE_INLINE_ Space2DSW *get_space() const { return space; }

	_FORCE_INLINE_ void set_shape_as_trigger(int p_idx, bool p_enable) { shapes.ptrw()[p_idx].trigger = p_enable; }
	_FORCE_INLINE_ bool is_shape_set_as_trigger(int p_idx) const { return shapes[p_idx].trigger; }

	void set_collision_mask(uint32_t p_mask) { collision_mask = p_mask; }
	_FORCE_INLINE_ uint32_t get_collision_mask() const { return collision_mask; }

	void set_layer_mask(uint32_t p_mask) { layer_mask = p_mask; }
	_FORCE_INLINE_ uint32_t get_layer_mask() const { return layer_mask; }

	void set_pickable(bool p_pickable) { pickable = p_pickable; }
	_FORCE_INLINE_ bool is_pickable() const { return pickable; }

	// Two objects interact when either one's layers meet the other's mask.
	_FORCE_INLINE_ bool test_collision_mask(CollisionObject2DSW *p_other) const {
		// One direction is enough: layers 1 with mask 0 against layers 2 with mask 1 interact,
		// since 1 & 1 is nonzero, although 2 & 0 is zero.
		return (layer_mask & p_other->collision_mask) || (p_other->layer_mask & collision_mask);
	}

	void remove_shape(Shape2DSW *p_shape) override;
	void remove_shape(int p_index);

	virtual void set_space(Space2DSW *p_space) = 0;

	_FORCE_INLINE_ bool is_static() const { return _static; }

	virtual ~CollisionObject2DSW() {}
};

#endif
