#ifndef VX_INSTANCE_PLACEHOLDER_H
#define VX_INSTANCE_PLACEHOLDER_H

#include "scene/main/node.h"

class PackedScene;

// Stands in for a sub-scene that is loaded on demand: it keeps the scene's
// path and every property set on it, and replace_by_instance() swaps it for
// the real scene with those properties applied.
class InstancePlaceholder : public Node {
	OBJ_TYPE(InstancePlaceholder, Node);

	String path;
	struct PropSet {
		StringName name;
		Variant value;
	};
	List<PropSet> stored_values;

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;

	static void _bind_methods();

public:
	void set_instance_path(const String &p_name);
	String get_instance_path() const;

	Dictionary get_stored_values(bool p_with_order = false);

	// Loads the scene (p_custom_scene when given), instances it, copies the
	// stored properties, puts it in this node's place and frees this node.
	void replace_by_instance(const Ref<PackedScene> &p_custom_scene = Ref<PackedScene>());

	InstancePlaceholder() {}
};

#endif
