#include "scene/main/scene_main_loop.h"

#include "core/message_queue.h"
#include "core/os/mutex.h"
#include "scene/main/node.h"

// ---------------------------------------------------------------------------
// Groups

void SceneTree::_update_group_order(Group &g) {
	if (!g.changed)
		return;
	if (g.nodes.empty())
		return;
	g.nodes.sort_custom<Node::Comparator>();
	g.changed = false;
}

SceneTree::Group *SceneTree::add_to_group(const StringName &p_group, Node *p_node) {
	Map<StringName, Group>::Element *E = group_map.find(p_group);
	if (!E)
		E = group_map.insert(p_group, Group());

	if (E->get().nodes.find(p_node) != -1) {
		ERR_FAIL_V(&E->get());
	}
	E->get().nodes.push_back(p_node);
	E->get().changed = true;
	return &E->get();
}

void SceneTree::remove_from_group(const StringName &p_group, Node *p_node) {
	Map<StringName, Group>::Element *E = group_map.find(p_group);
	ERR_FAIL_COND(!E);

	// Nodes leave in roughly the reverse of the order they joined in, so the
	// search starts at the end.
	Vector<Node *> &nodes = E->get().nodes;
	for (int i = nodes.size() - 1; i >= 0; i--) {
		if (nodes[i] == p_node) {
			nodes.remove(i);
			break;
		}
	}
	if (nodes.empty())
		group_map.erase(E);
}

bool SceneTree::has_group(const StringName &p_identifier) const {
	return group_map.has(p_identifier);
}

void SceneTree::get_nodes_in_group(const StringName &p_group, List<Node *> *p_list) {
	Map<StringName, Group>::Element *E = group_map.find(p_group);
	if (!E)
		return;
	_update_group_order(E->get());
	int nc = E->get().nodes.size();
	if (nc == 0)
		return;
	Node *const *ptr = E->get().nodes.ptr();
	for (int i = 0; i < nc; i++)
		p_list->push_back(ptr[i]);
}

Array SceneTree::_get_nodes_in_group(const StringName &p_group) {
	Array ret;
	List<Node *> nodes;
	get_nodes_in_group(p_group, &nodes);
	for (List<Node *>::Element *E = nodes.front(); E; E = E->next())
		ret.push_back(E->get());
	return ret;
}

void SceneTree::_notify_group_pause(const StringName &p_group, int p_notification) {
	Map<StringName, Group>::Element *E = group_map.find(p_group);
	if (!E)
		return;
	Group &g = E->get();
	if (g.nodes.empty())
		return;

	_update_group_order(g);

	// Members may leave during the walk: it runs over a copy, and members
	// removed from the tree meanwhile are skipped.
	Vector<Node *> nodes_copy = g.nodes;
	int node_count = nodes_copy.size();
	Node *const *nodes = nodes_copy.ptr();

	call_lock++;
	for (int i = 0; i < node_count; i++) {
		Node *n = nodes[i];
		if (call_lock && call_skip.has(n))
			continue;
		if (!n->can_process())
			continue;
		n->notification(p_notification);
	}
	call_lock--;
	if (call_lock == 0)
		call_skip.clear();
}

void SceneTree::notify_group(uint32_t p_call_flags, const StringName &p_group, int p_notification) {
	Map<StringName, Group>::Element *E = group_map.find(p_group);
	if (!E)
		return;
	Group &g = E->get();
	if (g.nodes.empty())
		return;

	_update_group_order(g);

	Vector<Node *> nodes_copy = g.nodes;
	int node_count = nodes_copy.size();
	Node *const *nodes = nodes_copy.ptr();

	call_lock++;
	for (int i = 0; i < node_count; i++) {
		Node *n = nodes[(p_call_flags & GROUP_CALL_REVERSE) ? node_count - 1 - i : i];
		if (call_lock && call_skip.has(n))
			continue;
		if (p_call_flags & GROUP_CALL_REALTIME)
			n->notification(p_notification);
		else
			MessageQueue::get_singleton()->push_notification(n, p_notification);
	}
	call_lock--;
	if (call_lock == 0)
		call_skip.clear();
}

// ---------------------------------------------------------------------------
// Tree bookkeeping

void SceneTree::node_removed(Node *p_node) {
	emit_signal("node_removed", p_node);
	if (call_lock > 0)
		call_skip.insert(p_node);
}

void SceneTree::tree_changed() {
	tree_version++;
	emit_signal("tree_changed");
}

int SceneTree::get_node_count() const {
	return node_count;
}

void SceneTree::queue_delete(Object *p_object) {
	ERR_FAIL_NULL(p_object);
	MutexLock lock(tree_lock);
	p_object->_set_queued_for_deletion(true);
	delete_queue.push_back(p_object->get_instance_ID());
}

void SceneTree::_flush_delete_queue() {
	MutexLock lock(tree_lock);
	while (delete_queue.size()) {
		Object *obj = ObjectDB::get_instance(delete_queue.front()->get());
		delete_queue.pop_front();
		if (obj)
			memdelete(obj);
	}
}

void SceneTree::set_pause(bool p_enabled) {
	if (p_enabled == pause)
		return;
	pause = p_enabled;
	if (root)
		root->propagate_notification(p_enabled ? Node::NOTIFICATION_PAUSED : Node::NOTIFICATION_UNPAUSED);
}

bool SceneTree::is_paused() const {
	return pause;
}

// ---------------------------------------------------------------------------
// Network (no peer can be installed yet: the calls report its absence)

bool SceneTree::is_network_server() const {
	ERR_FAIL_COND_V(!network_peer.is_valid(), false);
	return false;
}

int SceneTree::get_network_unique_id() const {
	ERR_FAIL_COND_V(!network_peer.is_valid(), 0);
	return 0;
}

void SceneTree::_rpc(Node *p_from, int p_to, bool p_unreliable, bool p_set, const StringName &p_name, const Variant **p_arg, int p_argcount) {
	if (network_peer.is_null()) {
		ERR_FAIL();
	}
	ERR_PRINT("Remote calls are not implemented yet.");
}

// ---------------------------------------------------------------------------
// Main loop

void SceneTree::set_root(Node *p_root) {
	ERR_FAIL_COND(root && root->is_inside_tree());
	root = p_root;
}

void SceneTree::init() {
	pause = false;
	if (root)
		root->_set_tree(this);
	MainLoop::init();
}

bool SceneTree::iteration(float p_time) {
	MainLoop::iteration(p_time);
	fixed_process_time = p_time;
	emit_signal("fixed_frame");
	_notify_group_pause("fixed_process", Node::NOTIFICATION_FIXED_PROCESS);
	_flush_delete_queue();
	return false;
}

bool SceneTree::idle(float p_time) {
	MainLoop::idle(p_time);
	idle_process_time = p_time;
	emit_signal("idle_frame");
	_notify_group_pause("idle_process", Node::NOTIFICATION_PROCESS);
	_flush_delete_queue();
	return false;
}

void SceneTree::finish() {
	_flush_delete_queue();
	MainLoop::finish();
	if (root) {
		root->_set_tree(nullptr);
		memdelete(root);
		root = nullptr;
	}
}

void SceneTree::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("has_group", "name"), &SceneTree::has_group);
	ObjectTypeDB::bind_method(_MD("notify_group", "call_flags", "group", "notification"), &SceneTree::notify_group);
	ObjectTypeDB::bind_method(_MD("get_nodes_in_group", "group"), &SceneTree::_get_nodes_in_group);
	ObjectTypeDB::bind_method(_MD("set_pause", "enable"), &SceneTree::set_pause);
	ObjectTypeDB::bind_method(_MD("is_paused"), &SceneTree::is_paused);
	ObjectTypeDB::bind_method(_MD("get_node_count"), &SceneTree::get_node_count);
	ObjectTypeDB::bind_method(_MD("queue_delete", "obj"), &SceneTree::queue_delete);
	ObjectTypeDB::bind_method(_MD("is_network_server"), &SceneTree::is_network_server);
	ObjectTypeDB::bind_method(_MD("get_network_unique_id"), &SceneTree::get_network_unique_id);

	ADD_SIGNAL(MethodInfo("tree_changed"));
	ADD_SIGNAL(MethodInfo("node_removed", PropertyInfo(Variant::OBJECT, "node")));
	ADD_SIGNAL(MethodInfo("idle_frame"));
	ADD_SIGNAL(MethodInfo("fixed_frame"));

	BIND_CONSTANT(GROUP_CALL_DEFAULT);
	BIND_CONSTANT(GROUP_CALL_REVERSE);
	BIND_CONSTANT(GROUP_CALL_REALTIME);
	BIND_CONSTANT(GROUP_CALL_UNIQUE);
}

SceneTree::SceneTree() {
	tree_lock = Mutex::create();
}

SceneTree::~SceneTree() {
	if (root) {
		if (root->is_inside_tree())
			root->_set_tree(nullptr);
		memdelete(root);
		root = nullptr;
	}
	if (tree_lock)
		memdelete(tree_lock);
}
