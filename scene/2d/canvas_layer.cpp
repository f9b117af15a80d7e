/*
 * Keeps a server canvas attached to the viewport above the node and passes on its transform and
 * layer number. The setters store their value first and then push the state through
 * _update_server, which does nothing while no viewport is recorded. Values set outside the tree
 * therefore wait in the fields until NOTIFICATION_ENTER_TREE records the viewport, attaches the
 * canvas and pushes them.
 */
#include "scene/2d/canvas_layer.h"

#include "core/object_type_db.h"
#include "scene/main/viewport.h"
#include "servers/visual_server.h"

// Rebuilds the matrix from the three stored parts, so offset, rotation and scale must be current
// before the call.
void CanvasLayer::_update_transform() {
	transform.set_rotation_and_scale(rotation, scale);
	transform.set_origin(offset);
	_update_server();
}

void CanvasLayer::_update_server() {
	VisualServer *vs = VisualServer::get_singleton();
	if (!vs || !viewport.is_valid())
		return;
	vs->viewport_set_canvas_transform(viewport, canvas, transform);
	vs->viewport_set_canvas_layer(viewport, canvas, layer);
}

void CanvasLayer::set_layer(int p_layer) {
	layer = p_layer;
	_update_server();
}

void CanvasLayer::set_offset(const Vector2 &p_offset) {
	offset = p_offset;
	_update_transform();
}

void CanvasLayer::set_rotation(float p_radians) {
	rotation = p_radians;
	_update_transform();
}

void CanvasLayer::set_scale(const Vector2 &p_scale) {
	scale = p_scale;
	_update_transform();
}

// The matrix is kept exactly as given and the parts are read back from it, so this pushes directly
// instead of recomposing through _update_transform.
void CanvasLayer::set_transform(const Matrix32 &p_transform) {
	transform = p_transform;
	offset = transform.get_origin();
	rotation = transform.get_rotation();
	scale = transform.get_scale();
	_update_server();
}

void CanvasLayer::_notification(int p_what) {
	VisualServer *vs = VisualServer::get_singleton();
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			Viewport *vp = get_viewport();
			if (vs && vp && vp->get_viewport_rid().is_valid()) {
				// Must be set before _update_server, which returns early on an invalid viewport.
				viewport = vp->get_viewport_rid();
				vs->viewport_attach_canvas(viewport, canvas);
				_update_server();
			}
		} break;
		case NOTIFICATION_EXIT_TREE: {
			if (vs && viewport.is_valid())
				vs->viewport_remove_canvas(viewport, canvas);
			// From here on the setters just store, until the node enters a tree again.
			viewport = RID();
		} break;
	}
}

void CanvasLayer::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_layer", "layer"), &CanvasLayer::set_layer);
	ObjectTypeDB::bind_method(_MD("get_layer"), &CanvasLayer::get_layer);
	ObjectTypeDB::bind_method(_MD("set_offset", "offset"), &CanvasLayer::set_offset);
	ObjectTypeDB::bind_method(_MD("get_offset"), &CanvasLayer::get_offset);
	ObjectTypeDB::bind_method(_MD("set_rotation", "radians"), &CanvasLayer::set_rotation);
	ObjectTypeDB::bind_method(_MD("get_rotation"), &CanvasLayer::get_rotation);
	ObjectTypeDB::bind_method(_MD("set_scale", "scale"), &CanvasLayer::set_scale);
	ObjectTypeDB::bind_method(_MD("get_scale"), &CanvasLayer::get_scale);
	ObjectTypeDB::bind_method(_MD("set_transform", "transform"), &CanvasLayer::set_transform);
	ObjectTypeDB::bind_method(_MD("get_transform"), &CanvasLayer::get_transform);
	ObjectTypeDB::bind_method(_MD("get_canvas"), &CanvasLayer::get_canvas);

	// The range is a hint for the editor; set_layer itself does not clamp.
	ADD_PROPERTY(PropertyInfo(Variant::INT, "layer", PROPERTY_HINT_RANGE, "-128,128,1"), "set_layer", "get_layer");
	ADD_PROPERTY(PropertyInfo(Variant::VECTOR2, "offset"), "set_offset", "get_offset");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "rotation"), "set_rotation", "get_rotation");
	ADD_PROPERTY(PropertyInfo(Variant::VECTOR2, "scale"), "set_scale", "get_scale");
}

CanvasLayer::CanvasLayer() {
	if (VisualServer::get_singleton())
		canvas = VisualServer::get_singleton()->canvas_create();
}

CanvasLayer::~CanvasLayer() {
	if (VisualServer::get_singleton() && canvas.is_valid())
		VisualServer::get_singleton()->free(canvas);
}
