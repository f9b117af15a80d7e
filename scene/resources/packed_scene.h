#ifndef VX_PACKED_SCENE_H
#define VX_PACKED_SCENE_H

#include "core/hash_map.h"
#include "core/map.h"
#include "core/node_path.h"
#include "core/resource.h"
#include "core/string_name.h"

class Node;

// The stored form of a node tree: flat tables of names, values and node
// paths, and node and connection records that refer to them by index.
// Filled by pack() or set_bundled_scene(), read-only while instancing.
// Every index of a state is checked once when the state is set, so that
// instancing never reads outside the tables.
class SceneState : public Reference {
	OBJ_TYPE(SceneState, Reference);

public:
	enum {
		FLAG_ID_IS_PATH = (1 << 30),
		TYPE_INSTANCED = 0x7FFFFFFF,
		FLAG_INSTANCE_IS_PLACEHOLDER = (1 << 30),
		FLAG_MASK = (1 << 24) - 1,
	};

private:
	enum {
		NO_PARENT_SAVED = 0x7FFFFFFF,
		// Scenes instancing scenes nest at most this deep.
		MAX_INSTANCE_DEPTH = 64,
	};

	struct NodeData {
		int parent = -1;
		int owner = -1;
		int type = -1;
		int name = -1;
		int instance = -1;

		struct Property {
			int name = -1;
			int value = -1;
		};

		Vector<Property> properties;
		Vector<int> groups;
	};

	struct ConnectionData {
		int from = -1;
		int to = -1;
		int signal = -1;
		int method = -1;
		int flags = 0;
		Vector<int> binds;
	};

	struct PackState {
		Ref<SceneState> state;
		int node = -1;
	};

	// Values share one entry only when they have the same type and compare equal.
	struct VariantStrictComparator {
		static bool compare(const Variant &p_lhs, const Variant &p_rhs);
	};
	typedef HashMap<Variant, int, VariantHasher, VariantStrictComparator> VariantMap;
	typedef HashMap<StringName, int, StringNameHasher> NameMap;
	typedef HashMap<Node *, int> NodeMap;

	Vector<StringName> names;
	Vector<Variant> variants;
	Vector<NodePath> node_paths;
	Vector<NodePath> editable_instances;
	Vector<NodeData> nodes;
	Vector<ConnectionData> connections;
	int base_scene_idx = -1;
	String path;

	mutable HashMap<NodePath, int, NodePathHasher> node_path_cache;
	mutable Map<int, int> base_scene_node_remap;

	static bool disable_placeholders;

	Error _parse_node(Node *p_owner, Node *p_node, int p_parent_idx, NameMap &name_map, VariantMap &variant_map, NodeMap &node_map, NodeMap &nodepath_map);
	Error _parse_connections(Node *p_owner, Node *p_node, NameMap &name_map, VariantMap &variant_map, NodeMap &node_map, NodeMap &nodepath_map);
	// Checks every index of the tables; the first fault is reported and the state refused.
	bool _validate() const;
	int _node_ref_ok(int p_ref, int p_before) const;

	DVector<String> _get_node_groups(int p_idx) const;

protected:
	static void _bind_methods();

public:
	static void set_disable_placeholders(bool p_disable);

	int find_node_by_path(const NodePath &p_node) const;
	Variant get_property_value(int p_node, const StringName &p_property, bool &found) const;
	bool is_node_in_group(int p_node, const StringName &p_group) const;
	bool is_connection(int p_node, const StringName &p_signal, int p_to_node, const StringName &p_to_method) const;
	bool has_connection(const NodePath &p_node_from, const StringName &p_signal, const NodePath &p_node_to, const StringName &p_method) const;

	void set_bundled_scene(const Dictionary &p_dictionary);
	Dictionary get_bundled_scene() const;

	Error pack(Node *p_scene);

	void set_path(const String &p_path);
	String get_path() const;

	void clear();

	bool can_instance() const;
	Node *instance(bool p_edit_state) const;

	int get_node_count() const;
	StringName get_node_type(int p_idx) const;
	StringName get_node_name(int p_idx) const;
	NodePath get_node_path(int p_idx, bool p_for_parent = false) const;
	NodePath get_node_owner_path(int p_idx) const;
	// The index of the node's parent when the parent is a node of this
	// state; -1 for the root and for a parent named by a path.
	int get_node_parent(int p_idx) const;
	Ref<class PackedScene> get_node_instance(int p_idx) const;
	String get_node_instance_placeholder(int p_idx) const;
	bool is_node_instance_placeholder(int p_idx) const;
	Vector<StringName> get_node_groups(int p_idx) const;

	int get_node_property_count(int p_idx) const;
	StringName get_node_property_name(int p_idx, int p_prop) const;
	Variant get_node_property_value(int p_idx, int p_prop) const;

	int get_connection_count() const;
	NodePath get_connection_source(int p_idx) const;
	StringName get_connection_signal(int p_idx) const;
	NodePath get_connection_target(int p_idx) const;
	StringName get_connection_method(int p_idx) const;
	int get_connection_flags(int p_idx) const;
	Array get_connection_binds(int p_idx) const;

	Vector<NodePath> get_editable_instances() const;

	void set_base_scene(int p_idx);
	int get_base_scene_idx() const { return base_scene_idx; }

	// Building a state entry by entry (as the text format reads it). Each
	// returns the index of what it appended; equal entries are not merged.
	// Bad indices are reported and nothing is added. A state built this way
	// is checked with is_valid() before it is instanced.
	int add_name(const StringName &p_name);
	int add_value(const Variant &p_value);
	// Stored with the node-reference-is-path flag set.
	int add_node_path(const NodePath &p_path);
	int add_node(int p_parent, int p_owner, int p_type, int p_name, int p_instance);
	void add_node_property(int p_node, int p_name, int p_value);
	void add_node_group(int p_node, int p_group);
	void add_connection(int p_from, int p_to, int p_signal, int p_method, int p_flags, const Vector<int> &p_binds);
	void add_editable_instance(const NodePath &p_path);
	// Whether every index of the tables is in range (reports the first fault).
	bool is_valid() const { return _validate(); }

	SceneState() {}
};

// A resource holding a SceneState; its one stored property "_bundled"
// carries the whole state as a Dictionary.
class PackedScene : public Resource {
	OBJ_TYPE(PackedScene, Resource);
	RES_BASE_EXTENSION("scn");

	Ref<SceneState> state;

	void _set_bundled_scene(const Dictionary &p_scene);
	Dictionary _get_bundled_scene() const;
	Object *_instance_bind(bool p_gen_edit_state) const;

protected:
	virtual bool editor_can_reload_from_file() override { return false; }
	static void _bind_methods();

public:
	Error pack(Node *p_scene);

	void clear();

	bool can_instance() const;
	Node *instance(bool p_gen_edit_state = false) const;

	void recreate_state();
	void replace_state(Ref<SceneState> p_by);

	virtual void set_path(const String &p_path, bool p_take_over = false) override;

	Ref<SceneState> get_state() const;

	PackedScene();
};

#endif
