#ifndef VX_NODE_H
#define VX_NODE_H

#include "core/hash_map.h"
#include "core/list.h"
#include "core/map.h"
#include "core/node_path.h"
#include "core/object.h"
#include "core/resource.h"

class SceneTree;
class SceneState;
class Viewport;
struct SceneTreeGroup;

// The element of the scene tree. A node has a name that is unique among its
// siblings, an ordered list of children, at most one parent, an optional
// owner (an ancestor: the node it is saved with), group memberships and
// processing switches. Entering and leaving a tree drives a fixed sequence
// of notifications, script callbacks and signals: enter in pre-order, ready
// in post-order, exit in post-order with children visited last to first.
// Nodes are owned by their parent and freed with it.
class Node : public Object {
	OBJ_TYPE(Node, Object);

public:
	enum PauseMode {
		PAUSE_MODE_INHERIT,
		PAUSE_MODE_STOP,
		PAUSE_MODE_PROCESS,
	};

	enum NetworkMode {
		NETWORK_MODE_INHERIT,
		NETWORK_MODE_MASTER,
		NETWORK_MODE_SLAVE,
	};

	enum RPCMode {
		RPC_MODE_DISABLED,
		RPC_MODE_REMOTE,
		RPC_MODE_SYNC,
		RPC_MODE_MASTER,
		RPC_MODE_SLAVE,
	};

	enum {
		NOTIFICATION_ENTER_TREE = 10,
		NOTIFICATION_EXIT_TREE = 11,
		NOTIFICATION_MOVED_IN_PARENT = 12,
		NOTIFICATION_READY = 13,
		NOTIFICATION_PAUSED = 14,
		NOTIFICATION_UNPAUSED = 15,
		NOTIFICATION_FIXED_PROCESS = 16,
		NOTIFICATION_PROCESS = 17,
		NOTIFICATION_PARENTED = 18,
		NOTIFICATION_UNPARENTED = 19,
		NOTIFICATION_INSTANCED = 20,
		NOTIFICATION_DRAG_BEGIN = 21,
		NOTIFICATION_DRAG_END = 22,
		NOTIFICATION_PATH_CHANGED = 23,
	};

	// Orders nodes by tree order (depth-first pre-order).
	struct Comparator {
		bool operator()(const Node *p_a, const Node *p_b) const { return p_b->is_greater_than(p_a); }
	};

	struct GroupInfo {
		StringName name;
		bool persistent = false;
	};

private:
	struct GroupData {
		bool persistent = false;
		SceneTreeGroup *group = nullptr;
	};

	struct ChildIndex;

	struct Data {
		// The fields every propagation reads come first, next to the
		// object's own header.
		Vector<Node *> children;
		int blocked = 0;
		int pos = -1;
		int depth = -1;
		bool inside_tree = false;
		Node *parent = nullptr;
		SceneTree *tree = nullptr;

		String filename;
		RefPtr instance_state; // SceneState
		RefPtr inherited_state; // SceneState

		Node *owner = nullptr;
		bool is_viewport = false; // the class is a Viewport (known after construction)
		Node *viewport = nullptr; // a Viewport

		StringName name;
		Map<StringName, GroupData> grouped;
		List<Node *>::Element *OW = nullptr; // this node's entry in its owner's `owned`
		List<Node *> owned;

		PauseMode pause_mode = PAUSE_MODE_INHERIT;
		Node *pause_owner = nullptr;
		NetworkMode network_mode = NETWORK_MODE_INHERIT;
		Node *network_owner = nullptr;
		Map<StringName, RPCMode> rpc_methods;
		Map<StringName, RPCMode> rpc_properties;

		bool fixed_process = false;
		bool idle_process = false;
		bool input = false;
		bool unhandled_input = false;
		bool unhandled_key_input = false;

		bool parent_owned = false;
		bool in_constructor = true;
		bool ready_notified = false; // ready sent since the node last entered the tree
		bool use_placeholder = false;
		bool display_folded = false;

		mutable NodePath *path_cache = nullptr;
		HashMap<NodePath, int, NodePathHasher> editable_instances;

		// Name lookup for large child lists (created on demand).
		ChildIndex *child_index = nullptr;
	} data;

	// Process-wide: human-readable collision renaming, and the counter of
	// generated unique names.
	static bool node_hrcr;
	static uint32_t node_hrcr_count;

	void _print_tree(const Node *p_node);

	Node *_get_node(const NodePath &p_path) const;
	Node *_get_child_by_name_internal(const StringName &p_name, const Node *p_except) const;
	bool _has_child_named(const String &p_name, const Node *p_except) const;
	void _index_add(Node *p_child);
	void _index_remove(Node *p_child);
	void _index_names_freed();

	void _validate_child_name(Node *p_child, bool p_force_human_readable = false);
	String _generate_serial_child_name(Node *p_child);

	void _propagate_reverse_notification(int p_notification);
	void _propagate_deferred_notification(int p_notification, bool p_reverse);
	void _propagate_enter_tree();
	void _propagate_ready();
	void _propagate_exit_tree();
	void _propagate_validate_owner();
	void _propagate_pause_owner(Node *p_owner);
	void _propagate_network_owner(Node *p_owner);
	void _propagate_replace_owner(Node *p_owner, Node *p_by_owner);
	void _join_viewport_group(const char *p_prefix, bool p_join);

	Array _get_children() const;
	Array _get_groups() const;
	Array _get_node_and_resource_bind(const NodePath &p_path);
	Object *_get_viewport_bind() const;
	Object *_get_tree_bind() const;
	void _add_child_below_node_bind(Node *p_node, Node *p_child, bool p_legible_unique_name);

	Variant _rpc_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	Variant _rpc_unreliable_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	Variant _rpc_id_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	Variant _rpc_unreliable_id_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	bool _can_call_mode(RPCMode p_mode) const;

	Node *_duplicate(bool p_use_instancing) const;
	void _duplicate_signals(const Node *p_original, Node *p_copy) const;
	void _duplicate_owners(const Node *p_original, Node *p_copy) const;
	void _replace_connections_target(Node *p_new_target);

	friend class SceneTree;

protected:
	virtual bool _use_builtin_script() const override { return true; }

	void _block() { data.blocked++; }
	void _unblock() { data.blocked--; }

	// Most notifications pass through a node untouched, and the process
	// ones only matter to a script: both cases return here, without a call.
	_FORCE_INLINE_ void _notification(int p_notification) {
		enum : uint32_t {
			HANDLED = (1u << NOTIFICATION_POSTINITIALIZE) | (1u << NOTIFICATION_PREDELETE) | (1u << NOTIFICATION_ENTER_TREE) |
					(1u << NOTIFICATION_EXIT_TREE) | (1u << NOTIFICATION_READY) | (1u << NOTIFICATION_FIXED_PROCESS) |
					(1u << NOTIFICATION_PROCESS) | (1u << NOTIFICATION_PATH_CHANGED),
		};
		if (p_notification == NOTIFICATION_PROCESS || p_notification == NOTIFICATION_FIXED_PROCESS) {
			if (get_script_instance())
				_script_frame_callback(p_notification);
			return;
		}
		if ((uint32_t)p_notification >= 32 || !((1u << p_notification) & HANDLED))
			return;
		_handle_notification(p_notification);
	}
	void _handle_notification(int p_notification);
	// The script's `_process` or `_fixed_process`, apart from the other
	// notifications: the one a frame sends to every processing node.
	void _script_frame_callback(int p_notification);

	virtual void add_child_notify(Node *p_child);
	virtual void remove_child_notify(Node *p_child);
	virtual void move_child_notify(Node *p_child);

	static void _bind_methods();

public:
	// Tree structure.
	void add_child(Node *p_child, bool p_legible_unique_name = false);
	void add_child_below_node(Node *p_node, Node *p_child, bool p_legible_unique_name = false);
	void remove_child(Node *p_child);
	void move_child(Node *p_child, int p_pos);
	void raise();
	void remove_and_skip();
	int get_child_count() const;
	Node *get_child(int p_index) const;
	Node *get_parent() const;
	int get_index() const { return data.pos; }
	int get_position_in_parent() const { return data.pos; }
	bool is_a_parent_of(const Node *p_node) const;
	bool is_greater_than(const Node *p_node) const;
	Node *find_common_parent_with(const Node *p_node) const;
	bool is_notifying() const override; // this node or one below it
	_FORCE_INLINE_ bool is_inside_tree() const { return data.inside_tree; }
	_FORCE_INLINE_ SceneTree *get_tree() const { return data.tree; }
	// The Viewport this node is under (the node itself for a Viewport).
	template <class T = Viewport>
	T *get_viewport() const { return static_cast<T *>(data.viewport); }

	// Gives this subtree a tree: exit from the old one, then enter and ready
	// in the new one. Used by add_child and by the tree for its root.
	void _set_tree(SceneTree *p_tree);
	// Adds without validating the name (the caller knows it is unique).
	void _add_child_nocheck(Node *p_child, const StringName &p_name);
	void _set_name_nocheck(const StringName &p_name);
	void _set_owner_nocheck(Node *p_owner);
	Node *_get_child_by_name(const StringName &p_name) const;

	// Naming and paths.
	void set_name(const String &p_name);
	StringName get_name() const { return data.name; }
	NodePath get_path() const;
	NodePath get_path_to(const Node *p_node) const;
	Node *get_node(const NodePath &p_path) const;
	bool has_node(const NodePath &p_path) const;
	Node *find_node(const String &p_mask, bool p_recursive = true, bool p_owned = true) const;
	Node *get_node_and_resource(const NodePath &p_path, RES &r_res) const;
	bool has_node_and_resource(const NodePath &p_path) const;

	// Ownership.
	void set_owner(Node *p_owner);
	Node *get_owner() const { return data.owner; }
	void get_owned_by(Node *p_by, List<Node *> *p_owned);

	// Groups.
	void add_to_group(const StringName &p_identifier, bool p_persistent = false);
	void remove_from_group(const StringName &p_identifier);
	bool is_in_group(const StringName &p_identifier) const;
	void get_groups(List<GroupInfo> *p_groups) const;
	bool has_persistent_groups() const;

	// Processing.
	void set_fixed_process(bool p_process);
	bool is_fixed_processing() const { return data.fixed_process; }
	float get_fixed_process_delta_time() const;
	void set_process(bool p_process);
	bool is_processing() const { return data.idle_process; }
	float get_process_delta_time() const;
	void set_process_input(bool p_enable);
	bool is_processing_input() const { return data.input; }
	void set_process_unhandled_input(bool p_enable);
	bool is_processing_unhandled_input() const { return data.unhandled_input; }
	void set_process_unhandled_key_input(bool p_enable);
	bool is_processing_unhandled_key_input() const { return data.unhandled_key_input; }
	void set_pause_mode(PauseMode p_mode);
	PauseMode get_pause_mode() const { return data.pause_mode; }
	bool can_process() const;

	// Notifications.
	void propagate_notification(int p_notification);

	// Lifetime and copies.
	void queue_delete();
	Node *duplicate(bool p_use_instancing = false) const;
	void replace_by(Node *p_node, bool p_keep_data = false);
	void set_filename(const String &p_filename) { data.filename = p_filename; }
	String get_filename() const { return data.filename; }
	void print_tree();
	void set_scene_instance_load_placeholder(bool p_enable) { data.use_placeholder = p_enable; }
	bool get_scene_instance_load_placeholder() const { return data.use_placeholder; }
	void set_display_folded(bool p_folded) { data.display_folded = p_folded; }
	bool is_displayed_folded() const { return data.display_folded; }
	void set_editable_instance(Node *p_node, bool p_editable);
	bool is_editable_instance(Node *p_node) const;

	// The scene this node is an instance of, and the scene it inherits from.
	template <class T = SceneState>
	void set_scene_instance_state(const Ref<T> &p_state) { data.instance_state = p_state.get_ref_ptr(); }
	template <class T = SceneState>
	Ref<T> get_scene_instance_state() const { return Ref<T>(data.instance_state); }
	template <class T = SceneState>
	void set_scene_inherited_state(const Ref<T> &p_state) { data.inherited_state = p_state.get_ref_ptr(); }
	template <class T = SceneState>
	Ref<T> get_scene_inherited_state() const { return Ref<T>(data.inherited_state); }

	// Networking.
	void set_network_mode(NetworkMode p_mode);
	NetworkMode get_network_mode() const { return data.network_mode; }
	bool is_network_master() const;
	void rpc_config(const StringName &p_method, RPCMode p_mode);
	void rset_config(const StringName &p_property, RPCMode p_mode);
	RPCMode get_rpc_config(const StringName &p_method) const; // disabled when absent
	RPCMode get_rset_config(const StringName &p_property) const;
	bool can_call_rpc(const StringName &p_method) const;
	bool can_call_rset(const StringName &p_property) const;
	void rpcp(int p_peer_id, bool p_unreliable, const StringName &p_method, const Variant **p_arg, int p_argcount);
	void rsetp(int p_peer_id, bool p_unreliable, const StringName &p_property, const Variant &p_value);
	void rpc(const StringName &p_method, VARIANT_ARG_LIST);
	void rpc_id(int p_peer_id, const StringName &p_method, VARIANT_ARG_LIST);
	void rpc_unreliable(const StringName &p_method, VARIANT_ARG_LIST);
	void rpc_unreliable_id(int p_peer_id, const StringName &p_method, VARIANT_ARG_LIST);
	void rset(const StringName &p_property, const Variant &p_value);
	void rset_id(int p_peer_id, const StringName &p_property, const Variant &p_value);
	void rset_unreliable(const StringName &p_property, const Variant &p_value);
	void rset_unreliable_id(int p_peer_id, const StringName &p_property, const Variant &p_value);

	// Editors.
	virtual String get_configuration_warning() const;
	virtual void get_argument_options(const StringName &p_function, int p_idx, List<String> *r_options) const override;

	// Human-readable collision renaming (tools switch it on), and the
	// unique-name counter set up during scene-type registration.
	static void set_human_readable_collision_renaming(bool p_enabled);
	static void init_node_hrcr();

	Node();
	~Node();
};

#endif
