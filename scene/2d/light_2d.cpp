/*
 * Mirrors 2D lights and light occluders into the visual server. Each object here creates its
 * server object in its constructor, keeps the RID for life and frees it in its destructor;
 * entering and leaving the tree only attaches that object to a canvas or detaches it. Setters
 * store the value in a field and then push it, so the getters never need to ask the server.
 * OccluderPolygon2D is a resource with a server object of its own, and LightOccluder2D places it
 * on a canvas by passing on its RID.
 */
#include "scene/2d/light_2d.h"

#include "core/object_type_db.h"
#include "servers/visual_server.h"

// Fetched anew on each use and null when there is no visual server, so callers test the result
// before using it. Values set without a server stay in the fields.
static VisualServer *_vs() {
	return VisualServer::get_singleton();
}

// --- Light2D --------------------------------------------------------------

void Light2D::_update_light_visibility() {
	// The user's switch and the node's visibility are joined here, so a light with enabled set but
	// a hidden parent is sent as off. Anything that changes either of the two has to call this.
	if (_vs())
		_vs()->canvas_light_set_enabled(canvas_light, enabled && is_visible_in_tree());
}

void Light2D::_notification(int p_what) {
	VisualServer *vs = _vs();
	if (!vs)
		return;
	switch (p_what) {
		// The canvas, the global transform and the visibility all depend on where the node sits in
		// the tree, so they are sent afresh on each entry.
		case NOTIFICATION_ENTER_TREE: {
			vs->canvas_light_attach_to_canvas(canvas_light, get_canvas());
			vs->canvas_light_set_transform(canvas_light, get_global_transform());
			_update_light_visibility();
		} break;
		case NOTIFICATION_EXIT_TREE: {
			// An empty RID detaches the light. The server object itself is kept, with its
			// settings, for the next entry.
			vs->canvas_light_attach_to_canvas(canvas_light, RID());
			_update_light_visibility();
		} break;
		// Arrives because the constructor asks for transform notifications.
		case NOTIFICATION_TRANSFORM_CHANGED: {
			vs->canvas_light_set_transform(canvas_light, get_global_transform());
		} break;
		case NOTIFICATION_VISIBILITY_CHANGED: {
			_update_light_visibility();
		} break;
	}
}

// Stores p_value in the field, then makes the server call if there is a server. The setter's
// parameter must be named p_value, and m_call is evaluated after the assignment, so it may read
// the field's new value. It expands to several statements without braces, so it belongs directly
// in a function body and not under a bare if.
#define LIGHT_SET(m_field, m_call)   \
	m_field = p_value;               \
	if (_vs())                       \
		_vs()->m_call;

// Does not use LIGHT_SET, because the value sent is not the field alone but the field combined
// with visibility.
void Light2D::set_enabled(bool p_enabled) {
	enabled = p_enabled;
	_update_light_visibility();
}

void Light2D::set_texture(const Ref<Texture> &p_value) {
	// With no texture an empty RID is sent, which takes the old texture off the light.
	LIGHT_SET(texture, canvas_light_set_texture(canvas_light, texture.is_valid() ? texture->get_rid() : RID()));
	update();
}

void Light2D::set_texture_offset(const Vector2 &p_value) {
	LIGHT_SET(texture_offset, canvas_light_set_texture_offset(canvas_light, texture_offset));
}

void Light2D::set_texture_scale(float p_value) {
	LIGHT_SET(texture_scale, canvas_light_set_scale(canvas_light, texture_scale));
}

void Light2D::set_color(const Color &p_value) {
	LIGHT_SET(color, canvas_light_set_color(canvas_light, color));
}

void Light2D::set_height(float p_value) {
	LIGHT_SET(height, canvas_light_set_height(canvas_light, height));
}

void Light2D::set_energy(float p_value) {
	LIGHT_SET(energy, canvas_light_set_energy(canvas_light, energy));
}

void Light2D::set_z_range_min(int p_value) {
	// The server takes both ends of the range in one call, so each setter sends its new end with
	// the stored other one. Setting the minimum to -10 while z_max is 100 sends -10 and 100.
	LIGHT_SET(z_min, canvas_light_set_z_range(canvas_light, z_min, z_max));
}

void Light2D::set_z_range_max(int p_value) {
	LIGHT_SET(z_max, canvas_light_set_z_range(canvas_light, z_min, z_max));
}

void Light2D::set_layer_range_min(int p_value) {
	// Same pairing as the z range: the end that did not change is sent again from its field.
	LIGHT_SET(layer_min, canvas_light_set_layer_range(canvas_light, layer_min, layer_max));
}

void Light2D::set_layer_range_max(int p_value) {
	LIGHT_SET(layer_max, canvas_light_set_layer_range(canvas_light, layer_min, layer_max));
}

void Light2D::set_item_mask(int p_value) {
	LIGHT_SET(item_mask, canvas_light_set_item_mask(canvas_light, item_mask));
}

void Light2D::set_item_shadow_mask(int p_value) {
	LIGHT_SET(item_shadow_mask, canvas_light_set_item_shadow_mask(canvas_light, item_shadow_mask));
}

void Light2D::set_mode(Mode p_value) {
	// The bound relies on MODE_MASK being the last mode. A value outside it leaves the mode as it
	// was and sends nothing.
	ERR_FAIL_INDEX(p_value, MODE_MASK + 1);
	// The value is cast straight to the server's enum, so the two enums must keep the same
	// numbering.
	LIGHT_SET(mode, canvas_light_set_mode(canvas_light, (VisualServer::CanvasLightMode)mode));
}

void Light2D::set_shadow_enabled(bool p_value) {
	LIGHT_SET(shadow, canvas_light_set_shadow_enabled(canvas_light, shadow));
}

void Light2D::set_shadow_color(const Color &p_value) {
	LIGHT_SET(shadow_color, canvas_light_set_shadow_color(canvas_light, shadow_color));
}

// The server keeps powers of two: the size read back is the one it uses.
void Light2D::set_shadow_buffer_size(int p_size) {
	// A size outside the limits is refused and the old one stays. Both limits are powers of two,
	// so rounding up inside them never passes 16384.
	ERR_FAIL_COND(p_size < 32 || p_size > 16384);
	// Doubles from 1 until it reaches the request: 100 becomes 128, while 128 stays 128.
	int size = 1;
	while (size < p_size)
		size <<= 1;
	// Keeps the rounded size rather than the request, which is why p_size is not handed to
	// LIGHT_SET: the getter must return what the server was sent.
	shadow_buffer_size = size;
	if (_vs())
		_vs()->canvas_light_set_shadow_buffer_size(canvas_light, size);
}

void Light2D::set_shadow_esm_multiplier(float p_value) {
	LIGHT_SET(shadow_esm_multiplier, canvas_light_set_shadow_esm_multiplier(canvas_light, shadow_esm_multiplier));
}

#undef LIGHT_SET

Rect2 Light2D::get_item_rect() const {
	// Without a texture there is no size to go by, so a rect of 1 by 1 stands in for it.
	if (texture.is_null())
		return Rect2(0, 0, 1, 1);
	Size2 s = texture->get_size() * texture_scale;
	// The texture is centred on its offset. A 64 by 32 texture at scale 2 with offset (10,0) has
	// size (128,64) and starts at (-54,-32).
	return Rect2(texture_offset - s / 2.0, s);
}

void Light2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_enabled", "enabled"), &Light2D::set_enabled);
	ObjectTypeDB::bind_method(_MD("is_enabled"), &Light2D::is_enabled);
	ObjectTypeDB::bind_method(_MD("set_texture", "texture:Texture"), &Light2D::set_texture);
	ObjectTypeDB::bind_method(_MD("get_texture:Texture"), &Light2D::get_texture);
	ObjectTypeDB::bind_method(_MD("set_texture_offset", "texture_offset"), &Light2D::set_texture_offset);
	ObjectTypeDB::bind_method(_MD("get_texture_offset"), &Light2D::get_texture_offset);
	ObjectTypeDB::bind_method(_MD("set_texture_scale", "texture_scale"), &Light2D::set_texture_scale);
	ObjectTypeDB::bind_method(_MD("get_texture_scale"), &Light2D::get_texture_scale);
	ObjectTypeDB::bind_method(_MD("set_color", "color"), &Light2D::set_color);
	ObjectTypeDB::bind_method(_MD("get_color"), &Light2D::get_color);
	ObjectTypeDB::bind_method(_MD("set_height", "height"), &Light2D::set_height);
	ObjectTypeDB::bind_method(_MD("get_height"), &Light2D::get_height);
	ObjectTypeDB::bind_method(_MD("set_energy", "energy"), &Light2D::set_energy);
	ObjectTypeDB::bind_method(_MD("get_energy"), &Light2D::get_energy);
	ObjectTypeDB::bind_method(_MD("set_z_range_min", "z"), &Light2D::set_z_range_min);
	ObjectTypeDB::bind_method(_MD("get_z_range_min"), &Light2D::get_z_range_min);
	ObjectTypeDB::bind_method(_MD("set_z_range_max", "z"), &Light2D::set_z_range_max);
	ObjectTypeDB::bind_method(_MD("get_z_range_max"), &Light2D::get_z_range_max);
	ObjectTypeDB::bind_method(_MD("set_layer_range_min", "layer"), &Light2D::set_layer_range_min);
	ObjectTypeDB::bind_method(_MD("get_layer_range_min"), &Light2D::get_layer_range_min);
	ObjectTypeDB::bind_method(_MD("set_layer_range_max", "layer"), &Light2D::set_layer_range_max);
	ObjectTypeDB::bind_method(_MD("get_layer_range_max"), &Light2D::get_layer_range_max);
	ObjectTypeDB::bind_method(_MD("set_item_mask", "item_mask"), &Light2D::set_item_mask);
	ObjectTypeDB::bind_method(_MD("get_item_mask"), &Light2D::get_item_mask);
	ObjectTypeDB::bind_method(_MD("set_item_shadow_mask", "item_shadow_mask"), &Light2D::set_item_shadow_mask);
	ObjectTypeDB::bind_method(_MD("get_item_shadow_mask"), &Light2D::get_item_shadow_mask);
	ObjectTypeDB::bind_method(_MD("set_mode", "mode"), &Light2D::set_mode);
	ObjectTypeDB::bind_method(_MD("get_mode"), &Light2D::get_mode);
	ObjectTypeDB::bind_method(_MD("set_shadow_enabled", "enabled"), &Light2D::set_shadow_enabled);
	ObjectTypeDB::bind_method(_MD("is_shadow_enabled"), &Light2D::is_shadow_enabled);
	ObjectTypeDB::bind_method(_MD("set_shadow_color", "shadow_color"), &Light2D::set_shadow_color);
	ObjectTypeDB::bind_method(_MD("get_shadow_color"), &Light2D::get_shadow_color);
	ObjectTypeDB::bind_method(_MD("set_shadow_buffer_size", "size"), &Light2D::set_shadow_buffer_size);
	ObjectTypeDB::bind_method(_MD("get_shadow_buffer_size"), &Light2D::get_shadow_buffer_size);
	ObjectTypeDB::bind_method(_MD("set_shadow_esm_multiplier", "multiplier"), &Light2D::set_shadow_esm_multiplier);
	ObjectTypeDB::bind_method(_MD("get_shadow_esm_multiplier"), &Light2D::get_shadow_esm_multiplier);

	// Each property names its setter and getter by the strings bound above, so renaming a method
	// means changing both places.
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "enabled"), "set_enabled", "is_enabled");
	ADD_PROPERTY(PropertyInfo(Variant::OBJECT, "texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture"), "set_texture", "get_texture");
	ADD_PROPERTY(PropertyInfo(Variant::VECTOR2, "texture_offset"), "set_texture_offset", "get_texture_offset");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "texture_scale", PROPERTY_HINT_RANGE, "0.01,50,0.01"), "set_texture_scale", "get_texture_scale");
	ADD_PROPERTY(PropertyInfo(Variant::COLOR, "color"), "set_color", "get_color");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "energy", PROPERTY_HINT_RANGE, "0.01,100,0.01"), "set_energy", "get_energy");
	// The names are matched to Mode by position and must follow its order.
	ADD_PROPERTY(PropertyInfo(Variant::INT, "mode", PROPERTY_HINT_ENUM, "Add,Sub,Mix,Mask"), "set_mode", "get_mode");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "height"), "set_height", "get_height");
	ADD_PROPERTY(PropertyInfo(Variant::INT, "range_z_min", PROPERTY_HINT_RANGE, "-4096,4096,1"), "set_z_range_min", "get_z_range_min");
	ADD_PROPERTY(PropertyInfo(Variant::INT, "range_z_max", PROPERTY_HINT_RANGE, "-4096,4096,1"), "set_z_range_max", "get_z_range_max");
	ADD_PROPERTY(PropertyInfo(Variant::INT, "range_layer_min", PROPERTY_HINT_RANGE, "-512,512,1"), "set_layer_range_min", "get_layer_range_min");
	ADD_PROPERTY(PropertyInfo(Variant::INT, "range_layer_max", PROPERTY_HINT_RANGE, "-512,512,1"), "set_layer_range_max", "get_layer_range_max");
	// Some property names differ from their methods: range_item_cull_mask is backed by the item
	// mask and shadow_item_cull_mask by the item shadow mask.
	ADD_PROPERTY(PropertyInfo(Variant::INT, "range_item_cull_mask", PROPERTY_HINT_ALL_FLAGS), "set_item_mask", "get_item_mask");
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "shadow_enabled"), "set_shadow_enabled", "is_shadow_enabled");
	ADD_PROPERTY(PropertyInfo(Variant::COLOR, "shadow_color"), "set_shadow_color", "get_shadow_color");
	ADD_PROPERTY(PropertyInfo(Variant::INT, "shadow_buffer_size", PROPERTY_HINT_RANGE, "32,16384,1"), "set_shadow_buffer_size", "get_shadow_buffer_size");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "shadow_esm_multiplier", PROPERTY_HINT_RANGE, "1,4096,0.1"), "set_shadow_esm_multiplier", "get_shadow_esm_multiplier");
	ADD_PROPERTY(PropertyInfo(Variant::INT, "shadow_item_cull_mask", PROPERTY_HINT_ALL_FLAGS), "set_item_shadow_mask", "get_item_shadow_mask");

	BIND_CONSTANT(MODE_ADD);
	BIND_CONSTANT(MODE_SUB);
	BIND_CONSTANT(MODE_MIX);
	BIND_CONSTANT(MODE_MASK);
}

Light2D::Light2D() {
	// Made here and not on entering the tree, so that setters called before the node is added
	// already have a server object to write to.
	if (_vs()) {
		canvas_light = _vs()->canvas_light_create();
		// Lights shadow-cast by the occluders of the same first mask bit.
		_vs()->canvas_light_set_item_shadow_mask(canvas_light, item_shadow_mask);
	}
	// Without this the light would not be told of moves, and the server would keep the transform
	// sent on entry.
	set_notify_transform(true);
}

Light2D::~Light2D() {
	// The RID is invalid when there was no server at construction, and the server may be gone by
	// now, so both are tested.
	if (_vs() && canvas_light.is_valid())
		_vs()->free(canvas_light);
}

// --- OccluderPolygon2D ----------------------------------------------------

void OccluderPolygon2D::set_polygon(const DVector<Vector2> &p_polygon) {
	polygon = p_polygon;
	// The points and the closed flag travel in one call, so this setter and set_closed each send
	// both fields.
	if (_vs())
		_vs()->canvas_occluder_polygon_set_shape(occ_polygon, polygon, closed);
	// Tells whatever listens to this resource. The server has been updated by then, so a listener
	// reacts to the new shape.
	emit_changed();
}

void OccluderPolygon2D::set_closed(bool p_closed) {
	closed = p_closed;
	// The points are sent again with the new flag, since the server takes them together.
	if (_vs())
		_vs()->canvas_occluder_polygon_set_shape(occ_polygon, polygon, closed);
	emit_changed();
}

void OccluderPolygon2D::set_cull_mode(CullMode p_mode) {
	// Relies on CULL_COUNTER_CLOCKWISE being the last value. The cast below also needs the
	// numbering to match the server's enum.
	ERR_FAIL_INDEX(p_mode, CULL_COUNTER_CLOCKWISE + 1);
	cull = p_mode;
	if (_vs())
		_vs()->canvas_occluder_polygon_set_cull_mode(occ_polygon, (VisualServer::CanvasOccluderPolygonCullMode)p_mode);
}

void OccluderPolygon2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_closed", "closed"), &OccluderPolygon2D::set_closed);
	ObjectTypeDB::bind_method(_MD("is_closed"), &OccluderPolygon2D::is_closed);
	ObjectTypeDB::bind_method(_MD("set_cull_mode", "cull_mode"), &OccluderPolygon2D::set_cull_mode);
	ObjectTypeDB::bind_method(_MD("get_cull_mode"), &OccluderPolygon2D::get_cull_mode);
	ObjectTypeDB::bind_method(_MD("set_polygon", "polygon"), &OccluderPolygon2D::set_polygon);
	ObjectTypeDB::bind_method(_MD("get_polygon"), &OccluderPolygon2D::get_polygon);

	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "closed"), "set_closed", "is_closed");
	// The order of the names must follow CullMode, from CULL_DISABLED on.
	ADD_PROPERTY(PropertyInfo(Variant::INT, "cull_mode", PROPERTY_HINT_ENUM, "Disabled,ClockWise,CounterClockWise"), "set_cull_mode", "get_cull_mode");
	ADD_PROPERTY(PropertyInfo(Variant::VECTOR2_ARRAY, "polygon"), "set_polygon", "get_polygon");

	BIND_CONSTANT(CULL_DISABLED);
	BIND_CONSTANT(CULL_CLOCKWISE);
	BIND_CONSTANT(CULL_COUNTER_CLOCKWISE);
}

OccluderPolygon2D::OccluderPolygon2D() {
	// The server polygon exists before it has any points, so get_rid can be handed to occluders at
	// once and stays the same through later edits.
	if (_vs())
		occ_polygon = _vs()->canvas_occluder_polygon_create();
}

OccluderPolygon2D::~OccluderPolygon2D() {
	// Frees the one server polygon that all users of this resource refer to. The occluder nodes
	// hold a Ref, which keeps the resource alive while they use it.
	if (_vs() && occ_polygon.is_valid())
		_vs()->free(occ_polygon);
}

// --- LightOccluder2D ------------------------------------------------------

void LightOccluder2D::_notification(int p_what) {
	VisualServer *vs = _vs();
	if (!vs)
		return;
	switch (p_what) {
		// Position and visibility may have changed while the node was out of the tree, so both are
		// sent again after attaching.
		case NOTIFICATION_ENTER_TREE: {
			vs->canvas_light_occluder_attach_to_canvas(occluder, get_canvas());
			vs->canvas_light_occluder_set_transform(occluder, get_global_transform());
			vs->canvas_light_occluder_set_enabled(occluder, is_visible_in_tree());
		} break;
		case NOTIFICATION_EXIT_TREE: {
			// Detaches with an empty RID and keeps the occluder, which the next entry attaches
			// again.
			vs->canvas_light_occluder_attach_to_canvas(occluder, RID());
		} break;
		case NOTIFICATION_TRANSFORM_CHANGED: {
			vs->canvas_light_occluder_set_transform(occluder, get_global_transform());
		} break;
		case NOTIFICATION_VISIBILITY_CHANGED: {
			// An occluder has no switch of its own here, so visibility in the tree alone decides
			// whether it is enabled.
			vs->canvas_light_occluder_set_enabled(occluder, is_visible_in_tree());
		} break;
	}
}

void LightOccluder2D::set_occluder_polygon(const Ref<OccluderPolygon2D> &p_polygon) {
	occluder_polygon = p_polygon;
	// The server gets the polygon's RID and not its points. Later edits are pushed by the resource
	// itself, so this node listens for no change signal. A null polygon sends an empty RID.
	if (_vs())
		_vs()->canvas_light_occluder_set_polygon(occluder, occluder_polygon.is_valid() ? occluder_polygon->get_rid() : RID());
}

void LightOccluder2D::set_occluder_light_mask(int p_mask) {
	mask = p_mask;
	if (_vs())
		_vs()->canvas_light_occluder_set_light_mask(occluder, mask);
}

void LightOccluder2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_occluder_polygon", "polygon:OccluderPolygon2D"), &LightOccluder2D::set_occluder_polygon);
	ObjectTypeDB::bind_method(_MD("get_occluder_polygon:OccluderPolygon2D"), &LightOccluder2D::get_occluder_polygon);
	ObjectTypeDB::bind_method(_MD("set_occluder_light_mask", "mask"), &LightOccluder2D::set_occluder_light_mask);
	ObjectTypeDB::bind_method(_MD("get_occluder_light_mask"), &LightOccluder2D::get_occluder_light_mask);

	// The property is called "occluder" but holds the polygon resource, not the server object kept
	// in the field of that name.
	ADD_PROPERTY(PropertyInfo(Variant::OBJECT, "occluder", PROPERTY_HINT_RESOURCE_TYPE, "OccluderPolygon2D"), "set_occluder_polygon", "get_occluder_polygon");
	ADD_PROPERTY(PropertyInfo(Variant::INT, "light_mask", PROPERTY_HINT_ALL_FLAGS), "set_occluder_light_mask", "get_occluder_light_mask");
}

LightOccluder2D::LightOccluder2D() {
	if (_vs())
		occluder = _vs()->canvas_light_occluder_create();
	// Needed for the transform case in _notification, which keeps the server's copy in place as
	// the node moves.
	set_notify_transform(true);
}

LightOccluder2D::~LightOccluder2D() {
	// Only the occluder is freed here. The polygon's RID belongs to the OccluderPolygon2D
	// resource, which may be shared with other nodes.
	if (_vs() && occluder.is_valid())
		_vs()->free(occluder);
}
