/*
 * Owns one mesh on the rendering server for as long as the resource lives and passes its culling
 * bounds on; without a server the bounds are still kept and the RID stays invalid.
 */
#include "scene/resources/mesh.h"

#include "core/object_type_db.h"
#include "scene/3d/finite_3d.h"
#include "servers/visual_server.h"

void Mesh::set_custom_aabb(const AABB &p_aabb) {
	ERR_EXPLAIN("A mesh's bounds must be finite.");
	// Must come before the size test, because NaN compares false with everything and would pass
	// it.
	ERR_FAIL_COND(!vx_finite(p_aabb));
	ERR_EXPLAIN("A mesh's bounds cannot have a negative size.");
	ERR_FAIL_COND(p_aabb.size.x < 0 || p_aabb.size.y < 0 || p_aabb.size.z < 0);
	custom_aabb = p_aabb;
	if (VisualServer::get_singleton() && mesh.is_valid())
		VisualServer::get_singleton()->mesh_set_custom_aabb(mesh, custom_aabb);
	emit_changed();
}

void Mesh::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_custom_aabb", "aabb"), &Mesh::set_custom_aabb);
	ObjectTypeDB::bind_method(_MD("get_custom_aabb"), &Mesh::get_custom_aabb);
	ObjectTypeDB::bind_method(_MD("get_aabb"), &Mesh::get_aabb);
	ADD_PROPERTY(PropertyInfo(Variant::_AABB, "custom_aabb"), "set_custom_aabb", "get_custom_aabb");
}

Mesh::Mesh() {
	if (VisualServer::get_singleton())
		mesh = VisualServer::get_singleton()->mesh_create();
}

Mesh::~Mesh() {
	if (VisualServer::get_singleton() && mesh.is_valid())
		VisualServer::get_singleton()->free(mesh);
}
