#ifndef VX_SCENE_MAIN_LOOP_H
#define VX_SCENE_MAIN_LOOP_H

#include "core/map.h"
#include "core/os/main_loop.h"
#include "core/set.h"
#include "core/vector.h"

class Node;
class Mutex;

// The tree's record of one group: its members (in insertion order until
// sorted) and whether the order must be re-sorted before the next walk.
struct SceneTreeGroup {
	Vector<Node *> nodes;
	bool changed = false;
};

// The main loop that owns the node tree: it keeps the groups, the node
// count, the pause state, the process times and the deletion queue that the
// nodes rely on.
//
// This holds the parts of the tree that nodes cannot live without; the root
// viewport, the frame steps, input routing, screen stretch, scene changes,
// timers and the network peer are not part of it yet.
class SceneTree : public MainLoop {
	OBJ_TYPE(SceneTree, MainLoop);

public:
	typedef SceneTreeGroup Group;

	enum GroupCallFlags {
		GROUP_CALL_DEFAULT = 0,
		GROUP_CALL_REVERSE = 1,
		GROUP_CALL_REALTIME = 2,
		GROUP_CALL_UNIQUE = 4,
		GROUP_CALL_MULTILEVEL = 8,
	};

private:
	friend class Node;

	Node *root = nullptr;
	bool pause = false;
	float fixed_process_time = 1;
	float idle_process_time = 1;
	uint64_t tree_version = 1;
	int node_count = 0;
	int call_lock = 0;
	Set<Node *> call_skip;
	Map<StringName, Group> group_map;
	List<ObjectID> delete_queue;
	Mutex *tree_lock = nullptr;
	Ref<Reference> network_peer; // no peer can be installed yet

	void _update_group_order(Group &g);
	Array _get_nodes_in_group(const StringName &p_group);
	void _flush_delete_queue();

protected:
	static void _bind_methods();

public:
	// Group membership, called by nodes entering the tree or joining a group
	// while inside it.
	Group *add_to_group(const StringName &p_group, Node *p_node);
	void remove_from_group(const StringName &p_group, Node *p_node);
	bool has_group(const StringName &p_identifier) const;
	void get_nodes_in_group(const StringName &p_group, List<Node *> *p_list);

	// Sends a notification to the members that can process, in tree order.
	void _notify_group_pause(const StringName &p_group, int p_notification);
	void notify_group(uint32_t p_call_flags, const StringName &p_group, int p_notification);

	void node_removed(Node *p_node);
	void tree_changed();
	uint64_t get_tree_version() const { return tree_version; }

	void queue_delete(Object *p_object);
	void flush_delete_queue() { _flush_delete_queue(); }

	void set_pause(bool p_enabled);
	bool is_paused() const;

	float get_fixed_process_time() const { return fixed_process_time; }
	float get_idle_process_time() const { return idle_process_time; }
	int get_node_count() const;

	bool is_network_server() const;
	int get_network_unique_id() const;
	void _rpc(Node *p_from, int p_to, bool p_unreliable, bool p_set, const StringName &p_name, const Variant **p_arg, int p_argcount);

	// The node at the top of the tree (entered on init, taken away on finish).
	void set_root(Node *p_root);
	Node *get_root() const { return root; }

	virtual void init() override;
	virtual bool iteration(float p_time) override;
	virtual bool idle(float p_time) override;
	virtual void finish() override;

	SceneTree();
	~SceneTree();
};

#endif
