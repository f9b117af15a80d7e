/*
 * Feeds area settings to the 2D physics server and turns the server's per-shape overlap reports
 * into enter and exit signals. Reports arrive by method name at _body_inout or _area_inout, and
 * both go through _inout, which updates body_map or area_map and then emits. While an object is on
 * record, its enter_tree and exit_tree signals are connected here too, so an overlapping node that
 * leaves or rejoins the scene tree is reported as leaving or entering. _clear_monitoring ends all
 * of this when monitoring is switched off or the area itself leaves the tree.
 */
#include "scene/2d/area_2d.h"

#include "core/object_type_db.h"

// Looked up at each use and possibly null, so the setters store their value first and then test
// this. Without a server the getters still work, but nothing later sends the stored value.
#define PS2D Physics2DServer::get_singleton()

// The value is cast straight to the server's own enum, so both enums must number their modes
// alike.
void Area2D::set_space_override_mode(SpaceOverride p_mode) {
	// Accepts 0 to 4, the five SpaceOverride values; anything else returns before the field or the
	// server is touched.
	ERR_FAIL_INDEX((int)p_mode, 5);
	space_override = p_mode;
	if (PS2D)
		PS2D->area_set_space_override_mode(get_rid(), Physics2DServer::AreaSpaceOverrideMode(p_mode));
}

void Area2D::set_gravity_is_point(bool p_enabled) {
	gravity_is_point = p_enabled;
	if (PS2D)
		PS2D->area_set_param(get_rid(), Physics2DServer::AREA_PARAM_GRAVITY_IS_POINT, p_enabled);
}

void Area2D::set_gravity_distance_scale(real_t p_scale) {
	gravity_distance_scale = p_scale;
	if (PS2D)
		PS2D->area_set_param(get_rid(), Physics2DServer::AREA_PARAM_GRAVITY_DISTANCE_SCALE, p_scale);
}

// The vector goes to the server as given, without being normalised. Strength travels separately
// through set_gravity.
void Area2D::set_gravity_vector(const Vector2 &p_vec) {
	gravity_vec = p_vec;
	if (PS2D)
		PS2D->area_set_param(get_rid(), Physics2DServer::AREA_PARAM_GRAVITY_VECTOR, p_vec);
}

void Area2D::set_gravity(real_t p_gravity) {
	gravity = p_gravity;
	if (PS2D)
		PS2D->area_set_param(get_rid(), Physics2DServer::AREA_PARAM_GRAVITY, p_gravity);
}

void Area2D::set_linear_damp(real_t p_damp) {
	linear_damp = p_damp;
	if (PS2D)
		PS2D->area_set_param(get_rid(), Physics2DServer::AREA_PARAM_LINEAR_DAMP, p_damp);
}

void Area2D::set_angular_damp(real_t p_damp) {
	angular_damp = p_damp;
	if (PS2D)
		PS2D->area_set_param(get_rid(), Physics2DServer::AREA_PARAM_ANGULAR_DAMP, p_damp);
}

void Area2D::set_priority(int p_priority) {
	priority = p_priority;
	if (PS2D)
		PS2D->area_set_param(get_rid(), Physics2DServer::AREA_PARAM_PRIORITY, p_priority);
}

// Extra arguments for the tree signal connections. Their order must match the parameters of
// _object_enter_tree and _object_exit_tree: the id first, then whether it belongs in area_map.
// This lets one pair of handlers serve both maps.
static Vector<Variant> _binds(ObjectID p_id, bool p_area) {
	Vector<Variant> binds;
	binds.push_back(p_id);
	binds.push_back(p_area);
	return binds;
}

// Runs when a recorded object joins the scene tree while still overlapping. The server sends no
// new report for that, so the enter signals are produced here from the stored shape pairs.
void Area2D::_object_enter_tree(ObjectID p_id, bool p_area) {
	Node *node = Object::cast_to<Node>(ObjectDB::get_instance(p_id));
	ERR_FAIL_COND(!node);
	Map<ObjectID, ObjectState> &map = p_area ? area_map : body_map;
	Map<ObjectID, ObjectState>::Element *E = map.find(p_id);
	ERR_FAIL_COND(!E);
	// An object already marked as in the tree has had its enter signals, so a second round is
	// refused.
	ERR_FAIL_COND(E->get().in_tree);
	E->get().in_tree = true;
	// A copy, because a signal handler may change or erase this record while the loop below is
	// still running.
	Vector<ShapePair> shapes = E->get().shapes;
	emit_signal(p_area ? "area_enter" : "body_enter", node);
	for (int i = 0; i < shapes.size(); i++)
		emit_signal(p_area ? "area_enter_shape" : "body_enter_shape", p_id, node, shapes[i].other_shape, shapes[i].area_shape);
}

// Counterpart of _object_enter_tree: the object leaves the scene tree while the server still
// counts it as overlapping. The record and its shapes stay and only in_tree is cleared, so a later
// removal report finds its entry but emits no second exit.
void Area2D::_object_exit_tree(ObjectID p_id, bool p_area) {
	Node *node = Object::cast_to<Node>(ObjectDB::get_instance(p_id));
	ERR_FAIL_COND(!node);
	Map<ObjectID, ObjectState> &map = p_area ? area_map : body_map;
	Map<ObjectID, ObjectState>::Element *E = map.find(p_id);
	ERR_FAIL_COND(!E);
	ERR_FAIL_COND(!E->get().in_tree);
	E->get().in_tree = false;
	Vector<ShapePair> shapes = E->get().shapes;
	emit_signal(p_area ? "area_exit" : "body_exit", node);
	for (int i = 0; i < shapes.size(); i++)
		emit_signal(p_area ? "area_exit_shape" : "body_exit_shape", p_id, node, shapes[i].other_shape, shapes[i].area_shape);
}

// Handles one shape pair starting or ceasing to overlap. Take a body whose shapes 0 and 1 touch
// area shape 0. Adding (0,0) emits body_enter and body_enter_shape; adding (1,0) emits only
// body_enter_shape. Removing (0,0) emits body_exit_shape; removing (1,0) empties the list, so the
// record is erased and body_exit_shape is followed by body_exit. Any status other than
// AREA_BODY_ADDED counts as a removal.
void Area2D::_inout(bool p_area, int p_status, ObjectID p_instance, int p_other_shape, int p_area_shape) {
	bool in = p_status == Physics2DServer::AREA_BODY_ADDED;
	Map<ObjectID, ObjectState> &map = p_area ? area_map : body_map;
	Node *node = Object::cast_to<Node>(ObjectDB::get_instance(p_instance));
	Map<ObjectID, ObjectState>::Element *E = map.find(p_instance);

	// A removal needs an existing record, since the code below dereferences E. A missing record is
	// normal for an addition, where it marks the object's first shape.
	ERR_FAIL_COND(!in && !E);

	const char *enter = p_area ? "area_enter" : "body_enter";
	const char *exit = p_area ? "area_exit" : "body_exit";
	const char *enter_shape = p_area ? "area_enter_shape" : "body_enter_shape";
	const char *exit_shape = p_area ? "area_exit_shape" : "body_exit_shape";

	if (in) {
		bool first = !E;
		if (first) {
			E = map.insert(p_instance, ObjectState());
			// False for an object outside the tree or one that is not a live Node. It is still
			// recorded, but its signals are held back; a Node gets them later through
			// _object_enter_tree.
			E->get().in_tree = node && node->is_inside_tree();
			if (node) {
				node->connect("enter_tree", this, "_object_enter_tree", _binds(p_instance, p_area));
				node->connect("exit_tree", this, "_object_exit_tree", _binds(p_instance, p_area));
			}
		}
		E->get().shapes.push_back(ShapePair{ p_other_shape, p_area_shape });
		// Read before emitting, because a handler may alter the map and leave E dangling. E is not
		// touched after the first signal.
		bool in_tree = E->get().in_tree;
		if (node && in_tree) {
			if (first)
				emit_signal(enter, node);
			emit_signal(enter_shape, p_instance, node, p_other_shape, p_area_shape);
		}
	} else {
		Vector<ShapePair> &shapes = E->get().shapes;
		// Drops one matching pair. Leaving the loop at once matters, as remove shifts the later
		// elements down.
		for (int i = 0; i < shapes.size(); i++) {
			if (shapes[i].other_shape == p_other_shape && shapes[i].area_shape == p_area_shape) {
				shapes.remove(i);
				break;
			}
		}
		// Copied out now, because E and the shapes reference are invalid once the record is erased
		// below.
		bool in_tree = E->get().in_tree;
		bool last = shapes.empty();
		if (last) {
			// The node is null if the object was freed before the server reported its removal.
			// Then there is nothing to disconnect, but the record must still go.
			if (node) {
				node->disconnect("enter_tree", this, "_object_enter_tree");
				node->disconnect("exit_tree", this, "_object_exit_tree");
			}
			map.erase(E);
		}
		// Emitted after the map is up to date, so a handler asking overlaps_body on the last exit
		// gets false. An object outside the tree had its exit signals from _object_exit_tree
		// already.
		if (node && in_tree) {
			emit_signal(exit_shape, p_instance, node, p_other_shape, p_area_shape);
			if (last)
				emit_signal(exit, node);
		}
	}
}

// Server callback for bodies. The reported body's shape comes before this area's own shape, which
// is the order _inout expects.
void Area2D::_body_inout(int p_status, const RID &p_body, int p_instance, int p_body_shape, int p_area_shape) {
	_inout(false, p_status, p_instance, p_body_shape, p_area_shape);
}

// Server callback for other areas. Here p_area_shape belongs to the other area and p_self_shape to
// this one.
void Area2D::_area_inout(int p_status, const RID &p_area, int p_instance, int p_area_shape, int p_self_shape) {
	_inout(true, p_status, p_instance, p_area_shape, p_self_shape);
}

// Everything inside leaves: exits are reported for the live objects in
// the tree, then the record is dropped.
void Area2D::_clear_monitoring() {
	for (int a = 0; a < 2; a++) {
		bool is_area = a == 1;
		// Works on a copy with the member already emptied, so handlers see no overlaps and can
		// change the member map without disturbing this loop.
		Map<ObjectID, ObjectState> map = is_area ? area_map : body_map;
		(is_area ? area_map : body_map).clear();
		for (Map<ObjectID, ObjectState>::Element *E = map.front(); E; E = E->next()) {
			Node *node = Object::cast_to<Node>(ObjectDB::get_instance(E->key()));
			if (!node)
				continue;
			// Done even for objects outside the tree, since they were connected when recorded. A
			// leftover connection would call back for an id that no longer has a record.
			node->disconnect("enter_tree", this, "_object_enter_tree");
			node->disconnect("exit_tree", this, "_object_exit_tree");
			if (!E->get().in_tree)
				continue;
			for (int i = 0; i < E->get().shapes.size(); i++)
				emit_signal(is_area ? "area_exit_shape" : "body_exit_shape", E->key(), node, E->get().shapes[i].other_shape, E->get().shapes[i].area_shape);
			emit_signal(is_area ? "area_exit" : "body_exit", node);
		}
	}
}

// The server calls back by method name, so the two names here must stay bound in _bind_methods.
// With monitoring off, a null receiver replaces this area.
void Area2D::_update_monitor_callbacks() {
	if (!PS2D)
		return;
	if (monitoring) {
		PS2D->area_set_monitor_callback(get_rid(), this, "_body_inout");
		PS2D->area_set_area_monitor_callback(get_rid(), this, "_area_inout");
	} else {
		PS2D->area_set_monitor_callback(get_rid(), nullptr, StringName());
		PS2D->area_set_area_monitor_callback(get_rid(), nullptr, StringName());
	}
}

// Empties the record but leaves the monitoring flag and server callbacks as they are, so later
// reports can fill it again.
void Area2D::_notification(int p_what) {
	if (p_what == NOTIFICATION_EXIT_TREE)
		_clear_monitoring();
}

// Setting the current value again does nothing, so existing records survive it.
void Area2D::set_enable_monitoring(bool p_enable) {
	if (p_enable == monitoring)
		return;
	monitoring = p_enable;
	// Callbacks are withdrawn before the record is cleared, so that no further reports are
	// directed at this area while the exit signals go out.
	_update_monitor_callbacks();
	if (!monitoring)
		_clear_monitoring();
}

void Area2D::set_monitorable(bool p_enable) {
	monitorable = p_enable;
	if (PS2D)
		PS2D->area_set_monitorable(get_rid(), monitorable);
}

// Lists recorded objects whose id still resolves. The in_tree flag is not consulted, so a body
// outside the scene tree can appear although its enter signal was held back. With monitoring off
// this is an error and the array is empty.
Array Area2D::get_overlapping_bodies() const {
	ERR_FAIL_COND_V(!monitoring, Array());
	Array ret;
	for (const Map<ObjectID, ObjectState>::Element *E = body_map.front(); E; E = E->next())
		if (Object *obj = ObjectDB::get_instance(E->key()))
			ret.push_back(obj);
	return ret;
}

Array Area2D::get_overlapping_areas() const {
	ERR_FAIL_COND_V(!monitoring, Array());
	Array ret;
	for (const Map<ObjectID, ObjectState>::Element *E = area_map.front(); E; E = E->next())
		if (Object *obj = ObjectDB::get_instance(E->key()))
			ret.push_back(obj);
	return ret;
}

// Looks up the instance id only. Monitoring is not checked, but switching it off empties the map,
// so the answer is then false.
bool Area2D::overlaps_body(Node *p_body) const {
	ERR_FAIL_NULL_V(p_body, false);
	return body_map.find(p_body->get_instance_ID()) != nullptr;
}

bool Area2D::overlaps_area(Node *p_area) const {
	ERR_FAIL_NULL_V(p_area, false);
	return area_map.find(p_area->get_instance_ID()) != nullptr;
}

void Area2D::set_collision_mask(uint32_t p_mask) {
	collision_mask = p_mask;
	if (PS2D)
		PS2D->area_set_collision_mask(get_rid(), p_mask);
}

void Area2D::set_layer_mask(uint32_t p_mask) {
	layer_mask = p_mask;
	if (PS2D)
		PS2D->area_set_layer_mask(get_rid(), p_mask);
}

// Goes through set_collision_mask so the server is updated too. From mask 1, setting bit 2 gives 1
// | 4 = 5; clearing bit 0 then gives 5 & ~1 = 4. Bits run from 0 to 31, and the unsigned 1u keeps
// the shift by 31 well defined.
void Area2D::set_collision_mask_bit(int p_bit, bool p_value) {
	ERR_FAIL_INDEX(p_bit, 32);
	set_collision_mask(p_value ? (collision_mask | (1u << p_bit)) : (collision_mask & ~(1u << p_bit)));
}

bool Area2D::get_collision_mask_bit(int p_bit) const {
	ERR_FAIL_INDEX_V(p_bit, 32, false);
	return collision_mask & (1u << p_bit);
}

void Area2D::set_layer_mask_bit(int p_bit, bool p_value) {
	ERR_FAIL_INDEX(p_bit, 32);
	set_layer_mask(p_value ? (layer_mask | (1u << p_bit)) : (layer_mask & ~(1u << p_bit)));
}

// An out-of-range bit reports an error and reads as false.
bool Area2D::get_layer_mask_bit(int p_bit) const {
	ERR_FAIL_INDEX_V(p_bit, 32, false);
	return layer_mask & (1u << p_bit);
}

void Area2D::_bind_methods() {
	// These four are internal, but must be bound because connect and the physics server reach them
	// by name. Renaming one means changing the strings used there as well.
	ObjectTypeDB::bind_method(_MD("_object_enter_tree", "id", "area"), &Area2D::_object_enter_tree);
	ObjectTypeDB::bind_method(_MD("_object_exit_tree", "id", "area"), &Area2D::_object_exit_tree);
	ObjectTypeDB::bind_method(_MD("_body_inout", "status", "body", "instance_id", "body_shape", "area_shape"), &Area2D::_body_inout);
	ObjectTypeDB::bind_method(_MD("_area_inout", "status", "area", "instance_id", "area_shape", "self_shape"), &Area2D::_area_inout);

	ObjectTypeDB::bind_method(_MD("set_space_override_mode", "enable"), &Area2D::set_space_override_mode);
	ObjectTypeDB::bind_method(_MD("get_space_override_mode"), &Area2D::get_space_override_mode);
	ObjectTypeDB::bind_method(_MD("set_gravity_is_point", "enable"), &Area2D::set_gravity_is_point);
	ObjectTypeDB::bind_method(_MD("is_gravity_a_point"), &Area2D::is_gravity_a_point);
	ObjectTypeDB::bind_method(_MD("set_gravity_distance_scale", "distance_scale"), &Area2D::set_gravity_distance_scale);
	ObjectTypeDB::bind_method(_MD("get_gravity_distance_scale"), &Area2D::get_gravity_distance_scale);
	ObjectTypeDB::bind_method(_MD("set_gravity_vector", "vector"), &Area2D::set_gravity_vector);
	ObjectTypeDB::bind_method(_MD("get_gravity_vector"), &Area2D::get_gravity_vector);
	ObjectTypeDB::bind_method(_MD("set_gravity", "gravity"), &Area2D::set_gravity);
	ObjectTypeDB::bind_method(_MD("get_gravity"), &Area2D::get_gravity);
	ObjectTypeDB::bind_method(_MD("set_linear_damp", "linear_damp"), &Area2D::set_linear_damp);
	ObjectTypeDB::bind_method(_MD("get_linear_damp"), &Area2D::get_linear_damp);
	ObjectTypeDB::bind_method(_MD("set_angular_damp", "angular_damp"), &Area2D::set_angular_damp);
	ObjectTypeDB::bind_method(_MD("get_angular_damp"), &Area2D::get_angular_damp);
	ObjectTypeDB::bind_method(_MD("set_priority", "priority"), &Area2D::set_priority);
	ObjectTypeDB::bind_method(_MD("get_priority"), &Area2D::get_priority);
	ObjectTypeDB::bind_method(_MD("set_collision_mask", "collision_mask"), &Area2D::set_collision_mask);
	ObjectTypeDB::bind_method(_MD("get_collision_mask"), &Area2D::get_collision_mask);
	ObjectTypeDB::bind_method(_MD("set_layer_mask", "layer_mask"), &Area2D::set_layer_mask);
	ObjectTypeDB::bind_method(_MD("get_layer_mask"), &Area2D::get_layer_mask);
	ObjectTypeDB::bind_method(_MD("set_collision_mask_bit", "bit", "value"), &Area2D::set_collision_mask_bit);
	ObjectTypeDB::bind_method(_MD("get_collision_mask_bit", "bit"), &Area2D::get_collision_mask_bit);
	ObjectTypeDB::bind_method(_MD("set_layer_mask_bit", "bit", "value"), &Area2D::set_layer_mask_bit);
	ObjectTypeDB::bind_method(_MD("get_layer_mask_bit", "bit"), &Area2D::get_layer_mask_bit);
	ObjectTypeDB::bind_method(_MD("set_enable_monitoring", "enable"), &Area2D::set_enable_monitoring);
	ObjectTypeDB::bind_method(_MD("is_monitoring_enabled"), &Area2D::is_monitoring_enabled);
	ObjectTypeDB::bind_method(_MD("set_monitorable", "enable"), &Area2D::set_monitorable);
	ObjectTypeDB::bind_method(_MD("is_monitorable"), &Area2D::is_monitorable);
	ObjectTypeDB::bind_method(_MD("get_overlapping_bodies"), &Area2D::get_overlapping_bodies);
	ObjectTypeDB::bind_method(_MD("get_overlapping_areas"), &Area2D::get_overlapping_areas);
	ObjectTypeDB::bind_method(_MD("overlaps_body", "body"), &Area2D::overlaps_body);
	ObjectTypeDB::bind_method(_MD("overlaps_area", "area"), &Area2D::overlaps_area);

	// Argument order must match the emit_signal calls above. In the body signals "area_shape" is
	// this area's own shape; in the area signals it is the other area's, and "self_shape" is this
	// one's.
	ADD_SIGNAL(MethodInfo("body_enter_shape", PropertyInfo(Variant::INT, "body_id"), PropertyInfo(Variant::OBJECT, "body"), PropertyInfo(Variant::INT, "body_shape"), PropertyInfo(Variant::INT, "area_shape")));
	ADD_SIGNAL(MethodInfo("body_exit_shape", PropertyInfo(Variant::INT, "body_id"), PropertyInfo(Variant::OBJECT, "body"), PropertyInfo(Variant::INT, "body_shape"), PropertyInfo(Variant::INT, "area_shape")));
	ADD_SIGNAL(MethodInfo("body_enter", PropertyInfo(Variant::OBJECT, "body")));
	ADD_SIGNAL(MethodInfo("body_exit", PropertyInfo(Variant::OBJECT, "body")));
	ADD_SIGNAL(MethodInfo("area_enter_shape", PropertyInfo(Variant::INT, "area_id"), PropertyInfo(Variant::OBJECT, "area"), PropertyInfo(Variant::INT, "area_shape"), PropertyInfo(Variant::INT, "self_shape")));
	ADD_SIGNAL(MethodInfo("area_exit_shape", PropertyInfo(Variant::INT, "area_id"), PropertyInfo(Variant::OBJECT, "area"), PropertyInfo(Variant::INT, "area_shape"), PropertyInfo(Variant::INT, "self_shape")));
	ADD_SIGNAL(MethodInfo("area_enter", PropertyInfo(Variant::OBJECT, "area")));
	ADD_SIGNAL(MethodInfo("area_exit", PropertyInfo(Variant::OBJECT, "area")));

	// The hint names are matched to values by position, so they must follow the order of
	// SpaceOverride.
	ADD_PROPERTY(PropertyInfo(Variant::INT, "space_override", PROPERTY_HINT_ENUM, "Disabled,Combine,Combine-Replace,Replace,Replace-Combine"), "set_space_override_mode", "get_space_override_mode");
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "gravity_point"), "set_gravity_is_point", "is_gravity_a_point");
	// The ranges here and below guide the editor only; the setters store whatever they are given.
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "gravity_distance_scale", PROPERTY_HINT_RANGE, "0,1024,0.001"), "set_gravity_distance_scale", "get_gravity_distance_scale");
	ADD_PROPERTY(PropertyInfo(Variant::VECTOR2, "gravity_vec"), "set_gravity_vector", "get_gravity_vector");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "gravity", PROPERTY_HINT_RANGE, "-1024,1024,0.001"), "set_gravity", "get_gravity");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "linear_damp", PROPERTY_HINT_RANGE, "0,1024,0.001"), "set_linear_damp", "get_linear_damp");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "angular_damp", PROPERTY_HINT_RANGE, "0,1024,0.001"), "set_angular_damp", "get_angular_damp");
	ADD_PROPERTY(PropertyInfo(Variant::INT, "priority", PROPERTY_HINT_RANGE, "0,128,1"), "set_priority", "get_priority");
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "monitoring"), "set_enable_monitoring", "is_monitoring_enabled");
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "monitorable"), "set_monitorable", "is_monitorable");
	ADD_PROPERTY(PropertyInfo(Variant::INT, "collision/layers", PROPERTY_HINT_ALL_FLAGS), "set_layer_mask", "get_layer_mask");
	ADD_PROPERTY(PropertyInfo(Variant::INT, "collision/mask", PROPERTY_HINT_ALL_FLAGS), "set_collision_mask", "get_collision_mask");

	BIND_CONSTANT(SPACE_OVERRIDE_DISABLED);
	BIND_CONSTANT(SPACE_OVERRIDE_COMBINE);
	BIND_CONSTANT(SPACE_OVERRIDE_COMBINE_REPLACE);
	BIND_CONSTANT(SPACE_OVERRIDE_REPLACE);
	BIND_CONSTANT(SPACE_OVERRIDE_REPLACE_COMBINE);
}

// A static function because it runs before the base class is constructed. Without a server it
// yields an empty RID.
static RID _area_create() {
	return Physics2DServer::get_singleton() ? Physics2DServer::get_singleton()->area_create() : RID();
}

// Repeats the defaults from the header through the setters, since the field initialisers alone
// never reach the server.
Area2D::Area2D() :
		CollisionObject2D(_area_create(), true) {
	set_gravity(98);
	set_gravity_vector(Vector2(0, 1));
	set_linear_damp(0.1);
	set_angular_damp(1);
	set_enable_monitoring(true);
	set_monitorable(true);
}

Area2D::~Area2D() {
	// The record is dropped without signals (the node is going).
	body_map.clear();
	area_map.clear();
}
