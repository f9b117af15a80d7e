#ifndef VX_MESH_INSTANCE_H
#define VX_MESH_INSTANCE_H

#include "scene/3d/visual_instance.h"
#include "scene/resources/mesh.h"

// Shows a Mesh: the server instance's base is the mesh, culled by its
// bounds.
class MeshInstance : public GeometryInstance {
	OBJ_TYPE(MeshInstance, GeometryInstance);

	Ref<Mesh> mesh;

protected:
	static void _bind_methods();

public:
	void set_mesh(const Ref<Mesh> &p_mesh);
	Ref<Mesh> get_mesh() const { return mesh; }
	AABB get_aabb() const override;

	MeshInstance() {}
};

#endif
