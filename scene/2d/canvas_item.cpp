/*
 * Keeps the rendering server's picture of 2D nodes in step with the scene tree, along with the
 * shaders and materials they use. Each object owns a server handle, and setters store a value
 * locally before passing it on. Entering the tree hangs the item under its parent item or a
 * canvas, and update() queues one deferred redraw, during which alone the draw calls are accepted.
 * Global transforms are cached and invalidated down the tree, while visibility and colour changes
 * travel to the children. A toplevel item cuts itself off from its parent in all of these.
 */
#include "scene/2d/canvas_item.h"

#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "core/script_language.h"
#include "scene/2d/canvas_layer.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "servers/visual_server.h"

// May return null, so callers test it first. Without a server the objects still work as plain
// holders of their values.
static VisualServer *_vs() {
	return VisualServer::get_singleton();
}

// --- CanvasItemShader -----------------------------------------------------

void CanvasItemShader::_update() {
	// Both sources go together, so changing one sends the other again as it stands.
	if (_vs())
		_vs()->canvas_item_shader_set_code(shader, fragment_code, light_code);
}

void CanvasItemShader::set_fragment_code(const String &p_code) {
	fragment_code = p_code;
	_update();
}

void CanvasItemShader::set_light_code(const String &p_code) {
	light_code = p_code;
	_update();
}

void CanvasItemShader::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_fragment_code", "code"), &CanvasItemShader::set_fragment_code);
	ObjectTypeDB::bind_method(_MD("get_fragment_code"), &CanvasItemShader::get_fragment_code);
	ObjectTypeDB::bind_method(_MD("set_light_code", "code"), &CanvasItemShader::set_light_code);
	ObjectTypeDB::bind_method(_MD("get_light_code"), &CanvasItemShader::get_light_code);
	ADD_PROPERTY(PropertyInfo(Variant::STRING, "fragment_code", PROPERTY_HINT_MULTILINE_TEXT), "set_fragment_code", "get_fragment_code");
	ADD_PROPERTY(PropertyInfo(Variant::STRING, "light_code", PROPERTY_HINT_MULTILINE_TEXT), "set_light_code", "get_light_code");
}

CanvasItemShader::CanvasItemShader() {
	if (_vs())
		shader = _vs()->canvas_item_shader_create();
}

CanvasItemShader::~CanvasItemShader() {
	if (_vs() && shader.is_valid())
		_vs()->free(shader);
}

// --- CanvasItemMaterial ---------------------------------------------------

void CanvasItemMaterial::set_shader(const Ref<CanvasItemShader> &p_shader) {
	shader = p_shader;
	// An empty handle detaches the shader that was set before.
	if (_vs())
		_vs()->canvas_item_material_set_shader(material, shader.is_valid() ? shader->get_rid() : RID());
}

void CanvasItemMaterial::set_shader_param(const StringName &p_param, const Variant &p_value) {
	// Nil means unset: the entry is dropped and so disappears from the property list, while the
	// nil still goes to the server below.
	if (p_value.get_type() == Variant::NIL)
		shader_params.erase(p_param);
	else
		shader_params[p_param] = p_value;
	if (!_vs())
		return;
	// Textures go to the server as their handles.
	Variant v = p_value;
	// The map keeps the object itself, so reading the parameter back gives the texture and not a
	// handle. An object that yields no Texture is sent as nil.
	if (p_value.get_type() == Variant::OBJECT) {
		Ref<Texture> tex = p_value;
		v = tex.is_valid() ? Variant(tex->get_rid()) : Variant();
	}
	_vs()->canvas_item_material_set_shader_param(material, p_param, v);
}

Variant CanvasItemMaterial::get_shader_param(const StringName &p_param) const {
	const Map<StringName, Variant>::Element *E = shader_params.find(p_param);
	return E ? E->get() : Variant();
}

// Exposes each parameter as a property of its own. The prefix is 13 characters long, so
// "shader_param/glow" leaves "glow". False tells the caller that the name is not handled here.
bool CanvasItemMaterial::_set(const StringName &p_name, const Variant &p_value) {
	String n = p_name;
	if (!n.begins_with("shader_param/"))
		return false;
	set_shader_param(StringName(n.substr(13, n.length() - 13)), p_value);
	return true;
}

bool CanvasItemMaterial::_get(const StringName &p_name, Variant &r_ret) const {
	String n = p_name;
	if (!n.begins_with("shader_param/"))
		return false;
	const Map<StringName, Variant>::Element *E = shader_params.find(StringName(n.substr(13, n.length() - 13)));
	// An unset parameter counts as not found here, whereas get_shader_param answers nil for it.
	if (!E)
		return false;
	r_ret = E->get();
	return true;
}

void CanvasItemMaterial::_get_property_list(List<PropertyInfo> *p_list) const {
	// Only parameters that have been given a value are listed; the shader's source is not
	// consulted.
	for (const Map<StringName, Variant>::Element *E = shader_params.front(); E; E = E->next())
		p_list->push_back(PropertyInfo(E->get().get_type(), "shader_param/" + String(E->key())));
}

void CanvasItemMaterial::set_shading_mode(ShadingMode p_mode) {
	shading_mode = p_mode;
	// The plain cast requires both enums to keep the same numbering.
	if (_vs())
		_vs()->canvas_item_material_set_shading_mode(material, (VisualServer::CanvasItemShadingMode)p_mode);
}

void CanvasItemMaterial::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_shading_mode", "mode"), &CanvasItemMaterial::set_shading_mode);
	ObjectTypeDB::bind_method(_MD("get_shading_mode"), &CanvasItemMaterial::get_shading_mode);
	ObjectTypeDB::bind_method(_MD("set_shader", "shader:CanvasItemShader"), &CanvasItemMaterial::set_shader);
	ObjectTypeDB::bind_method(_MD("get_shader:CanvasItemShader"), &CanvasItemMaterial::get_shader);
	ObjectTypeDB::bind_method(_MD("set_shader_param", "param", "value"), &CanvasItemMaterial::set_shader_param);
	ObjectTypeDB::bind_method(_MD("get_shader_param", "param"), &CanvasItemMaterial::get_shader_param);
	ADD_PROPERTY(PropertyInfo(Variant::OBJECT, "shader", PROPERTY_HINT_RESOURCE_TYPE, "CanvasItemShader"), "set_shader", "get_shader");
	// The names stand for 0, 1 and 2, so their order has to follow the SHADING_ constants.
	ADD_PROPERTY(PropertyInfo(Variant::INT, "shading_mode", PROPERTY_HINT_ENUM, "Normal,Unshaded,Light Only"), "set_shading_mode", "get_shading_mode");
	BIND_CONSTANT(SHADING_NORMAL);
	BIND_CONSTANT(SHADING_UNSHADED);
	BIND_CONSTANT(SHADING_ONLY_LIGHT);
}

CanvasItemMaterial::CanvasItemMaterial() {
	if (_vs())
		material = _vs()->canvas_item_material_create();
}

CanvasItemMaterial::~CanvasItemMaterial() {
	if (_vs() && material.is_valid())
		_vs()->free(material);
}

// --- CanvasItem: tree and canvas ------------------------------------------

CanvasItem *CanvasItem::get_parent_item() const {
	// Transform, visibility and tint all climb through this method, so a toplevel item inherits
	// none of them. A parent that is no CanvasItem ends the chain as well.
	if (toplevel)
		return nullptr;
	return Object::cast_to<CanvasItem>(get_parent());
}

RID CanvasItem::get_canvas() const {
	// A layer brings its own canvas and takes precedence over the viewport's. With neither, the
	// handle is empty, and _enter_canvas then attaches nothing.
	if (canvas_layer)
		return canvas_layer->get_canvas();
	Viewport *vp = get_viewport();
	return vp ? vp->get_canvas() : RID();
}

// Sibling items are drawn in node order: after an item joins (or moves)
// anywhere but at the end, every item child is moved to the end in turn.
void CanvasItem::_raise_children() {
	VisualServer *vs = _vs();
	if (!vs)
		return;
	for (int i = 0; i < get_child_count(); i++) {
		CanvasItem *c = Object::cast_to<CanvasItem>(get_child(i));
		// Toplevel children hang on the canvas itself and are not ordered among these siblings.
		// Raising A, B and C in turn leaves them in just that order, with C in front.
		if (c && !c->toplevel && c->is_inside_tree())
			vs->canvas_item_raise(c->canvas_item);
	}
}

void CanvasItem::_toplevel_raise_self() {
	// The call arrives deferred through the group, so the item may have left the tree by then.
	if (is_inside_tree() && _vs())
		_vs()->canvas_item_raise(canvas_item);
}

// Attaches the server item either under the parent item or, for a root, on the canvas found above
// it. get_parent_item decides which, so the toplevel flag must have its final value before this
// runs.
void CanvasItem::_enter_canvas() {
	VisualServer *vs = _vs();
	CanvasItem *parent_item = get_parent_item();
	if (parent_item) {
		// Copied rather than searched for, which relies on the parent having entered its canvas
		// first.
		canvas_layer = parent_item->canvas_layer;
		if (vs) {
			vs->canvas_item_set_parent(canvas_item, parent_item->canvas_item);
			if (get_index() != get_parent()->get_child_count() - 1)
				parent_item->_raise_children();
		}
	} else {
		canvas_layer = nullptr;
		// The nearest layer wins. The search stops at a viewport because that has a canvas of its
		// own, and a layer beyond it belongs to another one.
		for (Node *n = get_parent(); n; n = n->get_parent()) {
			if (CanvasLayer *cl = Object::cast_to<CanvasLayer>(n)) {
				canvas_layer = cl;
				break;
			}
			if (Object::cast_to<Viewport>(n))
				break;
		}
		RID canvas = get_canvas();
		if (vs && canvas.is_valid()) {
			vs->canvas_item_set_parent(canvas_item, canvas);
			// The roots of a canvas are drawn in tree order: all of them
			// are raised in that order once the tree settles.
			canvas_group = "root_canvas" + itos(canvas.get_id());
			add_to_group(canvas_group);
			// The unique flag merges repeated requests, so many roots entering together cause one
			// pass over the group.
			get_tree()->call_group(SceneTree::GROUP_CALL_UNIQUE, canvas_group, "_toplevel_raise_self");
		}
	}
	// A flag left over from an earlier stay in the tree would make update() return without
	// queueing the first redraw.
	pending_update = false;
	update();
	notification(NOTIFICATION_ENTER_CANVAS);
}

void CanvasItem::_exit_canvas() {
	// Sent before anything is undone, so that receivers can still ask for the canvas and layer
	// they are leaving.
	notification(NOTIFICATION_EXIT_CANVAS, true);
	if (_vs())
		_vs()->canvas_item_set_parent(canvas_item, RID());
	canvas_layer = nullptr;
	// Only roots joined a group; for child items the name is empty and there is nothing to leave.
	if (canvas_group != StringName()) {
		remove_from_group(canvas_group);
		canvas_group = StringName();
	}
}

void CanvasItem::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			// The parent may be a different one from last time, so the cached global transform
			// cannot be kept.
			global_invalid = true;
			_enter_canvas();
			if (notify_transform && !xform_change)
				xform_change = get_tree()->xform_change_list_add(this);
		} break;
		case NOTIFICATION_EXIT_TREE: {
			// A pending entry must go while the tree is still reachable, or its list would keep
			// naming a node that has left.
			if (xform_change) {
				get_tree()->xform_change_list_remove(xform_change);
				xform_change = nullptr;
			}
			_exit_canvas();
			global_invalid = true;
		} break;
		case NOTIFICATION_MOVED_IN_PARENT: {
			// The server knows no index, only an order of raising, so the parent's item children
			// are all raised again. A root has its whole canvas group do the same.
			if (CanvasItem *pi = get_parent_item())
				pi->_raise_children();
			else if (canvas_group != StringName() && get_tree())
				get_tree()->call_group(SceneTree::GROUP_CALL_UNIQUE, canvas_group, "_toplevel_raise_self");
		} break;
		case NOTIFICATION_TRANSFORM_CHANGED: {
			// The list entry is used up once this notification arrives. Were the pointer kept,
			// _notify_transform would take it for a pending entry and not register the next move.
			xform_change = nullptr;
		} break;
	}
}

// --- Transforms -----------------------------------------------------------

void CanvasItem::_notify_transform(CanvasItem *p_node) {
	// The early return works because a valid cache implies valid ancestors: get_global_transform
	// refreshes the parents on its way. Below an invalid item there is thus nothing valid left,
	// and three moves in a row without a read walk the subtree once.
	if (p_node->global_invalid)
		return; // the subtree was told already
	p_node->global_invalid = true;
	if (p_node->notify_transform && !p_node->xform_change && p_node->get_tree())
		p_node->xform_change = p_node->get_tree()->xform_change_list_add(p_node);
	for (int i = 0; i < p_node->get_child_count(); i++) {
		CanvasItem *c = Object::cast_to<CanvasItem>(p_node->get_child(i));
		// A toplevel child does not depend on this item's transform, so neither it nor its branch
		// is told.
		if (c && !c->toplevel)
			_notify_transform(c);
	}
}

Matrix32 CanvasItem::get_global_transform() const {
	// Computed on demand, recursing up to the nearest ancestor whose cache is valid. The parent's
	// matrix stands on the left: a parent at (100, 0) and a local offset of (10, 5), both
	// unrotated, give (110, 5).
	if (global_invalid) {
		const CanvasItem *pi = get_parent_item();
		global_transform = pi ? pi->get_global_transform() * get_transform() : get_transform();
		global_invalid = false;
	}
	return global_transform;
}

Matrix32 CanvasItem::get_canvas_transform() const {
	// The layer's transform replaces the viewport's, so a Camera2D, which sets the latter, does
	// not scroll items inside a CanvasLayer.
	if (canvas_layer)
		return canvas_layer->get_transform();
	Viewport *vp = get_viewport();
	return vp ? vp->get_canvas_transform() : Matrix32();
}

Matrix32 CanvasItem::get_global_transform_with_canvas() const {
	return get_canvas_transform() * get_global_transform();
}

Matrix32 CanvasItem::get_viewport_transform() const {
	// Leaves out the item's own transform: this is the map from canvas to viewport, with the
	// viewport's global canvas transform applied last.
	Viewport *vp = get_viewport();
	Matrix32 global = vp ? vp->get_global_canvas_transform() : Matrix32();
	return global * get_canvas_transform();
}

Rect2 CanvasItem::get_viewport_rect() const {
	Viewport *vp = get_viewport();
	return vp ? vp->get_visible_rect() : Rect2();
}

InputEvent CanvasItem::make_input_local(const InputEvent &p_event) const {
	ERR_FAIL_COND_V(!is_inside_tree(), p_event);
	// Takes the event back through canvas and item. For an item at (100, 50) with an untransformed
	// canvas, a press at (110, 55) becomes (10, 5). Outside the tree the event is returned
	// unchanged.
	return p_event.xform_by(get_global_transform_with_canvas().affine_inverse());
}

void CanvasItem::set_notify_transform(bool p_enable) {
	// Switching on registers nothing yet; the next change does. Switching off also withdraws a
	// notification that is still pending.
	notify_transform = p_enable;
	if (!p_enable && xform_change && get_tree()) {
		get_tree()->xform_change_list_remove(xform_change);
		xform_change = nullptr;
	}
}

void CanvasItem::set_as_toplevel(bool p_toplevel) {
	if (toplevel == p_toplevel)
		return;
	// Outside the tree the flag is enough, since entering the tree attaches the item accordingly.
	if (!is_inside_tree()) {
		toplevel = p_toplevel;
		return;
	}
	// The old attachment is undone before the flag changes, so that exit receivers see the old
	// state and _enter_canvas the new one.
	_exit_canvas();
	toplevel = p_toplevel;
	_enter_canvas();
	global_invalid = false; // so that the whole subtree is told
	_notify_transform();
	// The chain of inherited colours has changed too, and tints are recorded in the draw commands.
	_propagate_modulate_changed();
}

// --- Visibility and modulation --------------------------------------------

bool CanvasItem::is_visible_in_tree() const {
	if (!is_inside_tree())
		return false;
	// One hidden ancestor suffices for false. The walk ends at a toplevel item, so a hidden node
	// above that has no influence.
	for (const CanvasItem *c = this; c; c = c->get_parent_item()) {
		if (!c->visible)
			return false;
	}
	return true;
}

void CanvasItem::_propagate_visibility_changed(bool p_visible) {
	notification(NOTIFICATION_VISIBILITY_CHANGED);
	if (p_visible)
		update(); // what was skipped while hidden
	else
		emit_signal("hide");
	emit_signal("visibility_changed");
	for (int i = 0; i < get_child_count(); i++) {
		CanvasItem *c = Object::cast_to<CanvasItem>(get_child(i));
		// Children with their own flag off were not showing and still are not, so neither they nor
		// their branches are told.
		if (c && c->visible && !c->toplevel)
			c->_propagate_visibility_changed(p_visible);
	}
}

void CanvasItem::set_visible(bool p_visible) {
	if (visible == p_visible)
		return;
	visible = p_visible;
	// The server gets the flag even outside the tree, so it is already right when the item enters.
	if (_vs())
		_vs()->canvas_item_set_visible(canvas_item, p_visible);
	if (!is_inside_tree())
		return;
	CanvasItem *pi = get_parent_item();
	if (pi && !pi->is_visible_in_tree())
		return; // nothing shows either way
	_propagate_visibility_changed(p_visible);
}

// Multiplies the colours of all ancestors up to the first toplevel one. Ancestors of (0.5, 1, 1)
// and (0.5, 0.5, 1) give (0.25, 0.5, 1). Alpha stays 1, as the server receives it separately as
// opacity, and the ancestors' self_modulate is left out because it is not inherited.
Color CanvasItem::_inherited_tint() const {
	Color c(1, 1, 1, 1);
	for (const CanvasItem *p = get_parent_item(); p; p = p->get_parent_item()) {
		c.r *= p->modulate.r;
		c.g *= p->modulate.g;
		c.b *= p->modulate.b;
	}
	return c;
}

Color CanvasItem::_draw_tint() const {
	// Adds the item's own two colours, self_modulate taking effect in this place alone.
	Color c = _inherited_tint();
	c.r *= modulate.r * self_modulate.r;
	c.g *= modulate.g * self_modulate.g;
	c.b *= modulate.b * self_modulate.b;
	return c;
}

Color CanvasItem::_tinted(const Color &p_color) const {
	Color t = _draw_tint();
	// Alpha passes through untouched: modulate's share already reaches the server as opacity and
	// would otherwise count twice.
	return Color(p_color.r * t.r, p_color.g * t.g, p_color.b * t.b, p_color.a);
}

void CanvasItem::_propagate_modulate_changed() {
	// Tints are multiplied into the commands while drawing, so a new colour shows only after the
	// items below have drawn again.
	update();
	for (int i = 0; i < get_child_count(); i++) {
		CanvasItem *c = Object::cast_to<CanvasItem>(get_child(i));
		if (c && !c->toplevel)
			c->_propagate_modulate_changed();
	}
}

void CanvasItem::set_modulate(const Color &p_modulate) {
	// Alpha is left out of the comparison on purpose: a fade needs just the opacity call and no
	// redraw of the subtree.
	bool tint_changed = p_modulate.r != modulate.r || p_modulate.g != modulate.g || p_modulate.b != modulate.b;
	modulate = p_modulate;
	if (_vs())
		_vs()->canvas_item_set_opacity(canvas_item, modulate.a);
	if (tint_changed)
		_propagate_modulate_changed();
}

void CanvasItem::set_self_modulate(const Color &p_self_modulate) {
	bool tint_changed = p_self_modulate.r != self_modulate.r || p_self_modulate.g != self_modulate.g || p_self_modulate.b != self_modulate.b;
	self_modulate = p_self_modulate;
	if (_vs())
		_vs()->canvas_item_set_self_opacity(canvas_item, self_modulate.a);
	// Children do not inherit this colour, so redrawing the item itself is enough.
	if (tint_changed)
		update();
}

void CanvasItem::set_z(int p_z) {
	// Both ends of the range are allowed; a value outside it leaves the old z in place.
	ERR_FAIL_COND(p_z < VisualServer::CANVAS_ITEM_Z_MIN || p_z > VisualServer::CANVAS_ITEM_Z_MAX);
	z = p_z;
	if (_vs())
		_vs()->canvas_item_set_z(canvas_item, z);
}

void CanvasItem::set_z_as_relative(bool p_enable) {
	z_relative = p_enable;
	if (_vs())
		_vs()->canvas_item_set_z_as_relative_to_parent(canvas_item, p_enable);
}

void CanvasItem::set_light_mask(int p_mask) {
	light_mask = p_mask;
	if (_vs())
		_vs()->canvas_item_set_light_mask(canvas_item, p_mask);
}

void CanvasItem::set_blend_mode(BlendMode p_mode) {
	// The check treats BLEND_MODE_PREMULT_ALPHA as the last mode, so a mode added after it needs a
	// new bound here.
	ERR_FAIL_INDEX(p_mode, BLEND_MODE_PREMULT_ALPHA + 1);
	blend_mode = p_mode;
	if (_vs())
		_vs()->canvas_item_set_blend_mode(canvas_item, (VisualServer::MaterialBlendMode)p_mode);
}

void CanvasItem::set_material(const Ref<CanvasItemMaterial> &p_material) {
	material = p_material;
	// A null material sends an empty handle, which takes the previous one off the item.
	if (_vs())
		_vs()->canvas_item_set_material(canvas_item, material.is_valid() ? material->get_rid() : RID());
}

void CanvasItem::set_use_parent_material(bool p_enable) {
	use_parent_material = p_enable;
	if (_vs())
		_vs()->canvas_item_set_use_parent_material(canvas_item, p_enable);
}

// --- Drawing --------------------------------------------------------------

void CanvasItem::update() {
	// Repeated calls before the queue is flushed collapse into one redraw. Outside the tree
	// nothing is queued, because _enter_canvas asks for a redraw anyway.
	if (!is_inside_tree() || pending_update)
		return;
	pending_update = true;
	MessageQueue::get_singleton()->push_call(this, "_update_callback");
}

void CanvasItem::_update_callback() {
	// The item may have left between queueing and delivery. The flag is dropped all the same, so
	// that later requests are not blocked.
	if (!is_inside_tree()) {
		pending_update = false;
		return;
	}
	VisualServer *vs = _vs();
	// The clearing comes before the visibility test, so a hidden item keeps no old commands.
	if (vs)
		vs->canvas_item_clear(canvas_item);
	if (is_visible_in_tree()) {
		static const StaticStringName draw_signal("draw");
		static const StaticStringName draw_method("_draw");
		// Opens the draw calls for the three steps below. Commands are recorded in this order, so
		// what the script draws lies over what signal receivers draw, and that over the
		// notification's output.
		drawing = true;
		notification(NOTIFICATION_DRAW);
		emit_signal(draw_signal);
		if (get_script_instance())
			get_script_instance()->call_multilevel(draw_method, nullptr, 0);
		drawing = false;
	}
	// Cleared last: an update() made while drawing still finds the flag set and queues nothing,
	// which keeps a drawing routine from redrawing itself endlessly.
	pending_update = false;
}

// A macro because it has to return from the calling method and leave `vs` declared for the lines
// after it. It fits only methods returning void, and drawing outside _update_callback is reported
// as an error.
#define DRAW_GUARD  \
	if (!drawing) { \
		ERR_FAIL(); \
	}               \
	VisualServer *vs = _vs(); \
	if (!vs)        \
		return;

void CanvasItem::draw_line(const Point2 &p_from, const Point2 &p_to, const Color &p_color, float p_width, bool p_antialiased) {
	DRAW_GUARD
	vs->canvas_item_add_line(canvas_item, p_from, p_to, _tinted(p_color), p_width, p_antialiased);
}

void CanvasItem::draw_rect(const Rect2 &p_rect, const Color &p_color) {
	DRAW_GUARD
	vs->canvas_item_add_rect(canvas_item, p_rect, _tinted(p_color));
}

void CanvasItem::draw_circle(const Point2 &p_pos, float p_radius, const Color &p_color) {
	DRAW_GUARD
	vs->canvas_item_add_circle(canvas_item, p_pos, p_radius, _tinted(p_color));
}

void CanvasItem::draw_texture(const Ref<Texture> &p_texture, const Point2 &p_pos, const Color &p_modulate) {
	DRAW_GUARD
	ERR_FAIL_COND(p_texture.is_null());
	// The texture issues the commands itself, into this item, so each kind of texture can decide
	// how it is drawn.
	p_texture->draw(canvas_item, p_pos, _tinted(p_modulate));
}

void CanvasItem::draw_texture_rect(const Ref<Texture> &p_texture, const Rect2 &p_rect, bool p_tile, const Color &p_modulate, bool p_transpose) {
	DRAW_GUARD
	ERR_FAIL_COND(p_texture.is_null());
	p_texture->draw_rect(canvas_item, p_rect, p_tile, _tinted(p_modulate), p_transpose);
}

void CanvasItem::draw_texture_rect_region(const Ref<Texture> &p_texture, const Rect2 &p_rect, const Rect2 &p_src_rect, const Color &p_modulate, bool p_transpose) {
	DRAW_GUARD
	ERR_FAIL_COND(p_texture.is_null());
	p_texture->draw_rect_region(canvas_item, p_rect, p_src_rect, _tinted(p_modulate), p_transpose);
}

void CanvasItem::draw_style_box(const Ref<Texture> &p_texture, const Rect2 &p_rect, const Rect2 &p_source, const Vector2 &p_topleft, const Vector2 &p_bottomright, bool p_draw_center, const Color &p_modulate) {
	DRAW_GUARD
	ERR_FAIL_COND(p_texture.is_null());
	// Unlike the calls above, this hands the texture's handle straight to the server along with
	// the source area and margins.
	vs->canvas_item_add_style_box(canvas_item, p_rect, p_source, p_texture->get_rid(), p_topleft, p_bottomright, p_draw_center, _tinted(p_modulate));
}

// Applies a tint to a whole list, keeping each alpha. White returns the list as it came; otherwise
// a copy is changed. A colour of (1, 0.5, 0.2, 0.8) under (0.5, 1, 1) becomes (0.5, 0.5, 0.2,
// 0.8).
static Vector<Color> _tint_all(const Vector<Color> &p_colors, const Color &p_tint) {
	if (p_tint == Color(1, 1, 1, 1))
		return p_colors;
	Vector<Color> out = p_colors;
	for (int i = 0; i < out.size(); i++) {
		Color c = out[i];
		out.set(i, Color(c.r * p_tint.r, c.g * p_tint.g, c.b * p_tint.b, c.a));
	}
	return out;
}

void CanvasItem::draw_primitive(const Vector<Point2> &p_points, const Vector<Color> &p_colors, const Vector<Point2> &p_uvs, const Ref<Texture> &p_texture, float p_width) {
	DRAW_GUARD
	Vector<Color> colors = p_colors;
	Color tint = _draw_tint();
	// Without colours the tint would have nothing to multiply and be lost, so white is put in for
	// each point. With a white tint the list stays empty.
	if (colors.empty() && tint != Color(1, 1, 1, 1)) {
		for (int i = 0; i < p_points.size(); i++)
			colors.push_back(Color(1, 1, 1, 1));
	}
	vs->canvas_item_add_primitive(canvas_item, p_points, _tint_all(colors, tint), p_uvs, p_texture.is_valid() ? p_texture->get_rid() : RID(), p_width);
}

void CanvasItem::draw_polygon(const Vector<Point2> &p_points, const Vector<Color> &p_colors, const Vector<Point2> &p_uvs, const Ref<Texture> &p_texture) {
	DRAW_GUARD
	Vector<Color> colors = p_colors;
	Color tint = _draw_tint();
	// As in draw_primitive, but a single white entry serves the whole polygon.
	if (colors.empty() && tint != Color(1, 1, 1, 1))
		colors.push_back(Color(1, 1, 1, 1));
	vs->canvas_item_add_polygon(canvas_item, p_points, _tint_all(colors, tint), p_uvs, p_texture.is_valid() ? p_texture->get_rid() : RID());
}

void CanvasItem::draw_colored_polygon(const Vector<Point2> &p_points, const Color &p_color, const Vector<Point2> &p_uvs, const Ref<Texture> &p_texture) {
	DRAW_GUARD
	Vector<Color> colors;
	// A list of one colour, tinted here already, so _tint_all is not needed.
	colors.push_back(_tinted(p_color));
	vs->canvas_item_add_polygon(canvas_item, p_points, colors, p_uvs, p_texture.is_valid() ? p_texture->get_rid() : RID());
}

void CanvasItem::draw_string(const Ref<Font> &p_font, const Point2 &p_pos, const String &p_text, const Color &p_modulate, int p_clip_w) {
	DRAW_GUARD
	ERR_FAIL_COND(p_font.is_null());
	p_font->draw(canvas_item, p_pos, p_text, _tinted(p_modulate), p_clip_w);
}

float CanvasItem::draw_char(const Ref<Font> &p_font, const Point2 &p_pos, CharType p_char, CharType p_next, const Color &p_modulate) {
	// The guard is written out because this method returns a value, which DRAW_GUARD cannot do.
	// Failures answer 0, and otherwise the font's own result is passed on.
	if (!drawing) {
		ERR_FAIL_V(0);
	}
	ERR_FAIL_COND_V(p_font.is_null(), 0);
	return p_font->draw_char(canvas_item, p_pos, p_char, p_next, _tinted(p_modulate));
}

float CanvasItem::_draw_char_bind(const Ref<Font> &p_font, const Point2 &p_pos, const String &p_char, const String &p_next, const Color &p_modulate) {
	// Scripts pass characters as strings: the first must hold exactly one. An empty p_next becomes
	// 0, and of a longer one only the first character counts.
	ERR_FAIL_COND_V(p_char.length() != 1, 0);
	return draw_char(p_font, p_pos, p_char[0], p_next.length() ? p_next[0] : 0, p_modulate);
}

void CanvasItem::draw_set_transform(const Point2 &p_offset, float p_rot, const Size2 &p_scale) {
	DRAW_GUARD
	Matrix32 xf;
	// The origin is set separately from rotation and scale, so the offset is neither turned nor
	// scaled. The transform is recorded like any other command and applies to those drawn after
	// it.
	xf.set_rotation_and_scale(p_rot, p_scale);
	xf.set_origin(p_offset);
	vs->canvas_item_add_set_transform(canvas_item, xf);
}

void CanvasItem::draw_set_transform_matrix(const Matrix32 &p_matrix) {
	DRAW_GUARD
	vs->canvas_item_add_set_transform(canvas_item, p_matrix);
}

#undef DRAW_GUARD

// --- Binding --------------------------------------------------------------

void CanvasItem::_bind_methods() {
	// These two are called by name, from the message queue and from the canvas group, and would
	// not be found without being bound.
	ObjectTypeDB::bind_method(_MD("_update_callback"), &CanvasItem::_update_callback);
	ObjectTypeDB::bind_method(_MD("_toplevel_raise_self"), &CanvasItem::_toplevel_raise_self);

	ObjectTypeDB::bind_method(_MD("get_canvas_item"), &CanvasItem::get_canvas_item);
	ObjectTypeDB::bind_method(_MD("get_item_rect"), &CanvasItem::get_item_rect);
	ObjectTypeDB::bind_method(_MD("set_visible", "visible"), &CanvasItem::set_visible);
	ObjectTypeDB::bind_method(_MD("is_visible"), &CanvasItem::is_visible);
	ObjectTypeDB::bind_method(_MD("is_visible_in_tree"), &CanvasItem::is_visible_in_tree);
	ObjectTypeDB::bind_method(_MD("show"), &CanvasItem::show);
	ObjectTypeDB::bind_method(_MD("hide"), &CanvasItem::hide);
	ObjectTypeDB::bind_method(_MD("update"), &CanvasItem::update);
	ObjectTypeDB::bind_method(_MD("set_as_toplevel", "enable"), &CanvasItem::set_as_toplevel);
	ObjectTypeDB::bind_method(_MD("is_set_as_toplevel"), &CanvasItem::is_set_as_toplevel);
	ObjectTypeDB::bind_method(_MD("set_modulate", "modulate"), &CanvasItem::set_modulate);
	ObjectTypeDB::bind_method(_MD("get_modulate"), &CanvasItem::get_modulate);
	ObjectTypeDB::bind_method(_MD("set_self_modulate", "self_modulate"), &CanvasItem::set_self_modulate);
	ObjectTypeDB::bind_method(_MD("get_self_modulate"), &CanvasItem::get_self_modulate);
	ObjectTypeDB::bind_method(_MD("set_z", "z"), &CanvasItem::set_z);
	ObjectTypeDB::bind_method(_MD("get_z"), &CanvasItem::get_z);
	ObjectTypeDB::bind_method(_MD("set_z_as_relative", "enable"), &CanvasItem::set_z_as_relative);
	ObjectTypeDB::bind_method(_MD("is_z_relative"), &CanvasItem::is_z_relative);
	ObjectTypeDB::bind_method(_MD("set_light_mask", "light_mask"), &CanvasItem::set_light_mask);
	ObjectTypeDB::bind_method(_MD("get_light_mask"), &CanvasItem::get_light_mask);
	ObjectTypeDB::bind_method(_MD("set_blend_mode", "blend_mode"), &CanvasItem::set_blend_mode);
	ObjectTypeDB::bind_method(_MD("get_blend_mode"), &CanvasItem::get_blend_mode);
	ObjectTypeDB::bind_method(_MD("set_material", "material:CanvasItemMaterial"), &CanvasItem::set_material);
	ObjectTypeDB::bind_method(_MD("get_material:CanvasItemMaterial"), &CanvasItem::get_material);
	ObjectTypeDB::bind_method(_MD("set_use_parent_material", "enable"), &CanvasItem::set_use_parent_material);
	ObjectTypeDB::bind_method(_MD("get_use_parent_material"), &CanvasItem::get_use_parent_material);

	// Default values fill the arguments from the right, so here they belong to width and
	// antialiased.
	ObjectTypeDB::bind_method(_MD("draw_line", "from", "to", "color", "width", "antialiased"), &CanvasItem::draw_line, DEFVAL(1.0), DEFVAL(false));
	ObjectTypeDB::bind_method(_MD("draw_rect", "rect", "color"), &CanvasItem::draw_rect);
	ObjectTypeDB::bind_method(_MD("draw_circle", "pos", "radius", "color"), &CanvasItem::draw_circle);
	ObjectTypeDB::bind_method(_MD("draw_texture", "texture:Texture", "pos", "modulate"), &CanvasItem::draw_texture, DEFVAL(Color(1, 1, 1, 1)));
	ObjectTypeDB::bind_method(_MD("draw_texture_rect", "texture:Texture", "rect", "tile", "modulate", "transpose"), &CanvasItem::draw_texture_rect, DEFVAL(Color(1, 1, 1)), DEFVAL(false));
	ObjectTypeDB::bind_method(_MD("draw_texture_rect_region", "texture:Texture", "rect", "src_rect", "modulate", "transpose"), &CanvasItem::draw_texture_rect_region, DEFVAL(Color(1, 1, 1)), DEFVAL(false));
	ObjectTypeDB::bind_method(_MD("draw_style_box", "texture:Texture", "rect", "source", "topleft", "bottomright", "draw_center", "modulate"), &CanvasItem::draw_style_box, DEFVAL(true), DEFVAL(Color(1, 1, 1)));
	ObjectTypeDB::bind_method(_MD("draw_primitive", "points", "colors", "uvs", "texture:Texture", "width"), &CanvasItem::draw_primitive, DEFVAL(Ref<Texture>()), DEFVAL(1.0));
	ObjectTypeDB::bind_method(_MD("draw_polygon", "points", "colors", "uvs", "texture:Texture"), &CanvasItem::draw_polygon, DEFVAL(Vector<Point2>()), DEFVAL(Ref<Texture>()));
	ObjectTypeDB::bind_method(_MD("draw_colored_polygon", "points", "color", "uvs", "texture:Texture"), &CanvasItem::draw_colored_polygon, DEFVAL(Vector<Point2>()), DEFVAL(Ref<Texture>()));
	ObjectTypeDB::bind_method(_MD("draw_string", "font:Font", "pos", "text", "modulate", "clip_w"), &CanvasItem::draw_string, DEFVAL(Color(1, 1, 1)), DEFVAL(-1));
	// Scripts see this under the name draw_char, though it leads to the variant taking strings.
	ObjectTypeDB::bind_method(_MD("draw_char:float", "font:Font", "pos", "char", "next", "modulate"), &CanvasItem::_draw_char_bind, DEFVAL(String()), DEFVAL(Color(1, 1, 1)));
	ObjectTypeDB::bind_method(_MD("draw_set_transform", "pos", "rot", "scale"), &CanvasItem::draw_set_transform);
	ObjectTypeDB::bind_method(_MD("draw_set_transform_matrix", "xform"), &CanvasItem::draw_set_transform_matrix);

	ObjectTypeDB::bind_method(_MD("get_global_transform"), &CanvasItem::get_global_transform);
	ObjectTypeDB::bind_method(_MD("get_global_transform_with_canvas"), &CanvasItem::get_global_transform_with_canvas);
	ObjectTypeDB::bind_method(_MD("get_canvas_transform"), &CanvasItem::get_canvas_transform);
	ObjectTypeDB::bind_method(_MD("get_viewport_transform"), &CanvasItem::get_viewport_transform);
	ObjectTypeDB::bind_method(_MD("get_viewport_rect"), &CanvasItem::get_viewport_rect);
	ObjectTypeDB::bind_method(_MD("get_canvas"), &CanvasItem::get_canvas);
	ObjectTypeDB::bind_method(_MD("make_input_local", "event"), &CanvasItem::make_input_local);
	ObjectTypeDB::bind_method(_MD("set_notify_transform", "enable"), &CanvasItem::set_notify_transform);
	ObjectTypeDB::bind_method(_MD("is_transform_notification_enabled"), &CanvasItem::is_transform_notification_enabled);

	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "visible"), "set_visible", "is_visible");
	ADD_PROPERTY(PropertyInfo(Variant::COLOR, "modulate"), "set_modulate", "get_modulate");
	ADD_PROPERTY(PropertyInfo(Variant::COLOR, "self_modulate"), "set_self_modulate", "get_self_modulate");
	// The editor's range is built from the same constants that set_z checks, so the two cannot
	// drift apart.
	ADD_PROPERTY(PropertyInfo(Variant::INT, "z", PROPERTY_HINT_RANGE, itos(VisualServer::CANVAS_ITEM_Z_MIN) + "," + itos(VisualServer::CANVAS_ITEM_Z_MAX) + ",1"), "set_z", "get_z");
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "z_as_relative"), "set_z_as_relative", "is_z_relative");
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "toplevel"), "set_as_toplevel", "is_set_as_toplevel");
	ADD_PROPERTY(PropertyInfo(Variant::INT, "light_mask", PROPERTY_HINT_ALL_FLAGS), "set_light_mask", "get_light_mask");
	// The names stand for 0 to 4 and must keep the order of the blend mode constants.
	ADD_PROPERTY(PropertyInfo(Variant::INT, "blend_mode", PROPERTY_HINT_ENUM, "Mix,Add,Sub,Mul,Premult Alpha"), "set_blend_mode", "get_blend_mode");
	ADD_PROPERTY(PropertyInfo(Variant::OBJECT, "material", PROPERTY_HINT_RESOURCE_TYPE, "CanvasItemMaterial"), "set_material", "get_material");
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "use_parent_material"), "set_use_parent_material", "get_use_parent_material");

	ADD_SIGNAL(MethodInfo("draw"));
	ADD_SIGNAL(MethodInfo("visibility_changed"));
	ADD_SIGNAL(MethodInfo("hide"));
	ADD_SIGNAL(MethodInfo("item_rect_changed"));

	BIND_CONSTANT(NOTIFICATION_TRANSFORM_CHANGED);
	BIND_CONSTANT(NOTIFICATION_DRAW);
	BIND_CONSTANT(NOTIFICATION_VISIBILITY_CHANGED);
	BIND_CONSTANT(NOTIFICATION_ENTER_CANVAS);
	BIND_CONSTANT(NOTIFICATION_EXIT_CANVAS);
	BIND_CONSTANT(BLEND_MODE_MIX);
	BIND_CONSTANT(BLEND_MODE_ADD);
	BIND_CONSTANT(BLEND_MODE_SUB);
	BIND_CONSTANT(BLEND_MODE_MUL);
	BIND_CONSTANT(BLEND_MODE_PREMULT_ALPHA);
}

CanvasItem::CanvasItem() {
	// The handle exists from construction on, which is why setters can reach the server before the
	// node enters a tree.
	if (_vs())
		canvas_item = _vs()->canvas_item_create();
}

CanvasItem::~CanvasItem() {
	// Skipped when the server is already gone or no handle was obtained at construction.
	if (_vs() && canvas_item.is_valid())
		_vs()->free(canvas_item);
}
