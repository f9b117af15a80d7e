/*
 * Shows a mesh by making its RID the base of the server instance; without a mesh the base is
 * cleared and the bounds are empty.
 */
#include "scene/3d/mesh_instance.h"

#include "core/object_type_db.h"

void MeshInstance::set_mesh(const Ref<Mesh> &p_mesh) {
	// The reference held here keeps the mesh alive while the instance uses its RID.
	mesh = p_mesh;
	set_base(mesh.is_valid() ? mesh->get_rid() : RID());
}

AABB MeshInstance::get_aabb() const {
	return mesh.is_valid() ? mesh->get_aabb() : AABB();
}

void MeshInstance::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_mesh", "mesh:Mesh"), &MeshInstance::set_mesh);
	ObjectTypeDB::bind_method(_MD("get_mesh:Mesh"), &MeshInstance::get_mesh);
	ADD_PROPERTY(PropertyInfo(Variant::OBJECT, "mesh", PROPERTY_HINT_RESOURCE_TYPE, "Mesh"), "set_mesh", "get_mesh");
}
