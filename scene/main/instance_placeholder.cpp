/*
 * Records property values under their names while the real scene is not loaded, then replays them
 * on an instance of it. Values are kept in a list in the order they were first set, and the same
 * list answers reads, property listing and get_stored_values(). replace_by_instance() needs the
 * node to be in the tree and uses the path unless a scene is passed in.
 */
#include "scene/main/instance_placeholder.h"

#include "core/io/resource_loader.h"
#include "core/object_type_db.h"
#include "scene/resources/packed_scene.h"

// Accepts any name and reports success, since the real scene's properties are not known here.
bool InstancePlaceholder::_set(const StringName &p_name, const Variant &p_value) {
	PropSet ps;
	ps.name = p_name;
	ps.value = p_value;
	// The last value set for a name wins.
	for (List<PropSet>::Element *E = stored_values.front(); E; E = E->next()) {
		if (E->get().name == p_name) {
			E->get().value = p_value;
			return true;
		}
	}
	stored_values.push_back(ps);
	return true;
}

bool InstancePlaceholder::_get(const StringName &p_name, Variant &r_ret) const {
	for (const List<PropSet>::Element *E = stored_values.front(); E; E = E->next()) {
		if (E->get().name == p_name) {
			r_ret = E->get().value;
			return true;
		}
	}
	return false;
}

void InstancePlaceholder::_get_property_list(List<PropertyInfo> *p_list) const {
	for (const List<PropSet>::Element *E = stored_values.front(); E; E = E->next()) {
		PropertyInfo pi;
		pi.name = E->get().name;
		pi.type = E->get().value.get_type();
		pi.usage = PROPERTY_USAGE_STORAGE;
		p_list->push_back(pi);
	}
}

void InstancePlaceholder::set_instance_path(const String &p_name) {
	path = p_name;
}

String InstancePlaceholder::get_instance_path() const {
	return path;
}

void InstancePlaceholder::replace_by_instance(const Ref<PackedScene> &p_custom_scene) {
	ERR_FAIL_COND(!is_inside_tree());

	Node *base = get_parent();
	if (!base)
		return;

	Ref<PackedScene> ps;
	if (p_custom_scene.is_valid())
		ps = p_custom_scene;
	else
		ps = ResourceLoader::load(path, "PackedScene");

	if (!ps.is_valid())
		return;
	Node *scene = ps->instance();
	ERR_FAIL_COND(!scene);
	scene->set_name(get_name());
	// Read before this node leaves its parent. For child 2 of 5, the new scene is added at the
	// end, index 4, and then moved back to 2.
	int pos = get_position_in_parent();

	// Applied before the scene joins the tree, so its nodes enter with these values already set.
	for (List<PropSet>::Element *E = stored_values.front(); E; E = E->next())
		scene->set(E->get().name, E->get().value);

	// Deletion is queued and not immediate, as the lines below still use this node.
	queue_delete();

	base->remove_child(this);
	base->add_child(scene);
	base->move_child(scene, pos);
}

Dictionary InstancePlaceholder::get_stored_values(bool p_with_order) {
	Dictionary ret;
	DVector<String> order;

	for (List<PropSet>::Element *E = stored_values.front(); E; E = E->next()) {
		ret[E->get().name] = E->get().value;
		if (p_with_order)
			order.push_back(E->get().name);
	}

	// The order travels under its own key, as a list of names beside the values.
	if (p_with_order)
		ret[".order"] = order;

	return ret;
}

void InstancePlaceholder::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("get_stored_values", "with_order"), &InstancePlaceholder::get_stored_values, DEFVAL(false));
	ObjectTypeDB::bind_method(_MD("replace_by_instance", "custom_scene:PackedScene"), &InstancePlaceholder::replace_by_instance, DEFVAL(Variant()));
	ObjectTypeDB::bind_method(_MD("set_instance_path", "path"), &InstancePlaceholder::set_instance_path);
	ObjectTypeDB::bind_method(_MD("get_instance_path"), &InstancePlaceholder::get_instance_path);
}
