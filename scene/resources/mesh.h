#ifndef VX_MESH_H
#define VX_MESH_H

#include "core/math/aabb.h"
#include "core/resource.h"

// A mesh as the 3D culling sees it: the rendering server's mesh and the
// bounds it is culled by ("custom_aabb", in the space of the instances
// that show it). Its surfaces are drawn by the rasterizer.
class Mesh : public Resource {
	OBJ_TYPE(Mesh, Resource);
	RES_BASE_EXTENSION("msh");

	RID mesh;
	AABB custom_aabb;

protected:
	static void _bind_methods();

public:
	// Bounds with a non-finite value or a negative size are refused.
	void set_custom_aabb(const AABB &p_aabb);
	AABB get_custom_aabb() const { return custom_aabb; }
	AABB get_aabb() const { return custom_aabb; }
	RID get_rid() const override { return mesh; }

	Mesh();
	~Mesh();
};

#endif
