/*
 * Keeps a tree of named nodes and carries notifications, paths, owners, groups, pausing and remote
 * calls through it. add_child() gives the child a unique name, links it and, inside a tree, runs
 * the enter and then the ready pass over its subtree; remove_child() runs the exit pass before
 * unlinking. What follows from a node's place (tree, depth, viewport, pause and network owner) is
 * set on entering and dropped on leaving. While data.blocked is above zero, as during most walks
 * over the children, adding, removing and moving children of that node is refused. Remote calls
 * first run locally where this peer is meant, then go to the scene tree.
 */
#include "scene/main/node.h"

#include "core/globals.h"
#include "core/io/resource_loader.h"
#include "core/message_queue.h"
#include "core/print_string.h"
#include "core/script_language.h"
#include "core/set.h"
#include "scene/main/scene_main_loop.h"

// When set, _validate_child_name() gives readable serial names such as "Enemy2" even where the
// caller did not ask for them.
bool Node::node_hrcr = false;
// Last number handed out for names of the form "@name@number", shared by the whole program.
uint32_t Node::node_hrcr_count = 0;

namespace {

// Names used on every enter, exit and frame, interned once.
struct NodeNames {
	StaticStringName _enter_tree{ "_enter_tree" };
	StaticStringName _exit_tree{ "_exit_tree" };
	StaticStringName _ready{ "_ready" };
	StaticStringName _process{ "_process" };
	StaticStringName _fixed_process{ "_fixed_process" };
	StaticStringName enter_tree{ "enter_tree" };
	StaticStringName exit_tree{ "exit_tree" };
	StaticStringName renamed{ "renamed" };
	StaticStringName fixed_process{ "fixed_process" };
	StaticStringName idle_process{ "idle_process" };
	StaticStringName dot{ "." };
	StaticStringName doubledot{ ".." };
};

// A local static is built on the first call, so the names are interned then and not during static
// initialisation, and C++ builds it once even if threads race here.
const NodeNames &_names() {
	static const NodeNames names;
	return names;
}

// An increment that never moves the counter off 0 (the counter is 0 until
// scene-type registration starts it at 1).
uint32_t _conditional_increment(uint32_t *p_counter) {
	uint32_t v = __atomic_load_n(p_counter, __ATOMIC_ACQUIRE);
	while (v != 0) {
		// A failed exchange loads the present value into v, so the loop tests it for 0 again and
		// retries. With the counter at 5 this stores and returns 6.
		if (__atomic_compare_exchange_n(p_counter, &v, v + 1, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
			return v + 1;
	}
	return 0;
}

// Text put between a name and its serial number. Without the setting there is none, giving
// "Enemy2"; 2 gives "Enemy_2", 3 gives "Enemy-2", and a value not listed gives a space.
String _get_name_num_separator() {
	int sep = 0;
	Globals *g = Globals::get_singleton();
	if (g && g->has("node/name_num_separator"))
		sep = g->get("node/name_num_separator");
	switch (sep) {
		case 0:
			return String();
		case 2:
			return "_";
		case 3:
			return "-";
		default:
			return " ";
	}
}

} // namespace

// Child lists above this size keep an index of their names, so adding a
// child costs one lookup per candidate name instead of a scan of the list.
enum {
	// _index_add() builds the index when the list, with the new child counted, reaches 16. It is
	// kept from then on, even if the list shrinks again.
	CHILD_INDEX_THRESHOLD = 16,
};

// Held by the parent and kept in step by _index_add() and _index_remove(). The map has one entry
// per name; if two children share a name, the one added last holds it.
struct Node::ChildIndex {
	HashMap<StringName, Node *, StringNameHasher> names;

	// Serial names: for a (base, separator, explicit zero) key, the numbers
	// from `from` to `to` along the numbering sequence are known to be taken.
	// Forgotten whenever a child name is freed (removal or rename).
	struct SerialHint {
		int from = 0;
		int to = 0;
	};
	HashMap<String, SerialHint> hints;
};

// ---------------------------------------------------------------------------
// Notifications

bool Node::is_notifying() const {
	if (Object::is_notifying())
		return true;
	for (int i = 0; i < data.children.size(); i++)
		if (data.children[i]->is_notifying())
			return true;
	return false;
}

// Hands the frame time to the script's _process or _fixed_process. The script instance is used
// without a test, so the caller must have checked that there is one.
void Node::_script_frame_callback(int p_notification) {
	const bool idle = p_notification == NOTIFICATION_PROCESS;
	const NodeNames &names = _names();
	Variant time = idle ? get_process_delta_time() : get_fixed_process_delta_time();
	const Variant *ptr[1] = { &time };
	get_script_instance()->call_multilevel(idle ? names._process : names._fixed_process, ptr, 1);
}

// The node's own share of the lifecycle notifications. The enter and exit branches mirror each
// other: what one joins, counts or resolves, the other must undo.
void Node::_handle_notification(int p_notification) {
	switch (p_notification) {
		case NOTIFICATION_ENTER_TREE: {
			// Parents enter before their children, so an inheriting child copies an owner that is
			// already settled. It stays null when no node up to the root has a mode of its own.
			if (data.pause_mode == PAUSE_MODE_INHERIT)
				data.pause_owner = data.parent ? data.parent->data.pause_owner : nullptr;
			else
				data.pause_owner = this;

			if (data.network_mode == NETWORK_MODE_INHERIT)
				data.network_owner = data.parent ? data.parent->data.network_owner : nullptr;
			else
				data.network_owner = this;

			// The input flags may have been set outside the tree, where no group could be joined;
			// data.viewport is known by now, so it is done here.
			if (data.input)
				_join_viewport_group("_vp_input", true);
			if (data.unhandled_input)
				_join_viewport_group("_vp_unhandled_input", true);
			if (data.unhandled_key_input)
				_join_viewport_group("_vp_unhandled_key_input", true);

			data.tree->node_count++;
		} break;
		case NOTIFICATION_EXIT_TREE: {
			data.tree->node_count--;

			// These groups have to be left now: their names are built from data.viewport, which
			// _propagate_exit_tree() clears right after this notification.
			if (data.input)
				_join_viewport_group("_vp_input", false);
			if (data.unhandled_input)
				_join_viewport_group("_vp_unhandled_input", false);
			if (data.unhandled_key_input)
				_join_viewport_group("_vp_unhandled_key_input", false);

			if (data.path_cache) {
				memdelete(data.path_cache);
				data.path_cache = nullptr;
			}
			data.pause_owner = nullptr;
			data.network_owner = nullptr;
		} break;
		case NOTIFICATION_PATH_CHANGED: {
			if (data.path_cache) {
				memdelete(data.path_cache);
				data.path_cache = nullptr;
			}
		} break;
		case NOTIFICATION_READY: {
			if (get_script_instance())
				get_script_instance()->call_multilevel_reversed(_names()._ready, nullptr, 0);
		} break;
		case NOTIFICATION_POSTINITIALIZE: {
			// Construction is over: children added from here on no longer count as made by the
			// constructor.
			data.in_constructor = false;
			data.is_viewport = is_type("Viewport");
		} break;
		// Cuts the ties in order: its own owner, the nodes it owns, its parent, its children.
		// set_owner(nullptr) takes each owned node off data.owned, which is what ends the loop.
		case NOTIFICATION_PREDELETE: {
			set_owner(nullptr);

			while (data.owned.size())
				data.owned.front()->get()->set_owner(nullptr);

			if (data.parent)
				data.parent->remove_child(this);

			// Children are removed and freed first to last.
			while (data.children.size()) {
				// The first child is taken each time because remove_child() closes the gap and
				// moves the next one to index 0.
				Node *child = data.children[0];
				remove_child(child);
				memdelete(child);
			}
		} break;
	}
}

void Node::_join_viewport_group(const char *p_prefix, bool p_join) {
	// Input reaches nodes through their viewport; outside of one there is
	// nothing to join.
	if (!data.viewport)
		return;
	// Each viewport has its own group, named by prefix and instance id: "_vp_input" and 42 give
	// "_vp_input42". Membership is tested before leaving, as remove_from_group() reports an error
	// for a group that was not joined.
	StringName group = String(p_prefix) + itos(data.viewport->get_instance_ID());
	if (p_join)
		add_to_group(group);
	else if (data.grouped.has(group))
		remove_from_group(group);
}

// Reaches a node before its children, first child to last. A handler cannot add, remove or move
// children of a node this pass is in, since data.blocked is raised there.
void Node::propagate_notification(int p_notification) {
	data.blocked++;
	notification(p_notification);
	// by index: a handler may add or remove children
	for (int i = 0; i < data.children.size(); i++)
		data.children[i]->propagate_notification(p_notification);
	data.blocked--;
}

// The opposite order: last child to first, and a node only after everything below it.
void Node::_propagate_reverse_notification(int p_notification) {
	data.blocked++;
	for (int i = data.children.size() - 1; i >= 0; i--)
		data.children[i]->_propagate_reverse_notification(p_notification);
	notification(p_notification, true);
	data.blocked--;
}

// Queues the notification for each node instead of sending it. A node is queued ahead of its
// children, or behind them with p_reverse; the children themselves are walked first to last either
// way.
void Node::_propagate_deferred_notification(int p_notification, bool p_reverse) {
	ERR_FAIL_COND(!is_inside_tree());

	data.blocked++;
	if (!p_reverse)
		MessageQueue::get_singleton()->push_notification(this, p_notification);
	for (int i = 0; i < data.children.size(); i++)
		data.children[i]->_propagate_deferred_notification(p_notification, p_reverse);
	if (p_reverse)
		MessageQueue::get_singleton()->push_notification(this, p_notification);
	data.blocked--;
}

// ---------------------------------------------------------------------------
// Entering and leaving the tree

void Node::_propagate_enter_tree() {
	// The parent has entered already, so its tree, depth and viewport can be built on. For a root,
	// _set_tree() has set data.tree, and depth counts from 1.
	if (data.parent) {
		data.tree = data.parent->data.tree;
		data.depth = data.parent->data.depth + 1;
	} else {
		data.depth = 1;
	}

	data.viewport = data.is_viewport ? this : (data.parent ? data.parent->data.viewport : nullptr);
	data.inside_tree = true;
	// Cleared on each entry, so a node taken out and added again is made ready again.
	data.ready_notified = false;

	// Groups joined outside the tree are only names until now. They are registered before the
	// notification and the script callback, so both find the node in its groups.
	for (Map<StringName, GroupData>::Element *E = data.grouped.front(); E; E = E->next())
		E->get().group = data.tree->add_to_group(E->key(), this);

	notification(NOTIFICATION_ENTER_TREE);

	if (get_script_instance())
		get_script_instance()->call_multilevel_reversed(_names()._enter_tree, nullptr, 0);

	emit_signal(_names().enter_tree);

	data.blocked++;
	// A child added while its parent entered has entered already.
	for (int i = 0; i < data.children.size(); i++) {
		if (!data.children[i]->is_inside_tree())
			data.children[i]->_propagate_enter_tree();
	}
	data.blocked--;
}

void Node::_propagate_ready() {
	// A subtree added while its parent entered was made ready by its own
	// add_child already: it is not made ready twice.
	data.blocked++;
	// Children are made ready before their parent, so a ready handler can count on everything
	// below it.
	for (int i = 0; i < data.children.size(); i++) {
		if (!data.children[i]->data.ready_notified)
			data.children[i]->_propagate_ready();
	}
	data.blocked--;
	data.ready_notified = true;
	notification(NOTIFICATION_READY);
}

// Leaves bottom up. The script's _exit_tree, the signal and the notification all run while
// data.tree is still set, so handlers can use the tree; groups, viewport and tree are dropped only
// afterwards.
void Node::_propagate_exit_tree() {
	data.blocked++;
	for (int i = data.children.size() - 1; i >= 0; i--)
		data.children[i]->_propagate_exit_tree();
	data.blocked--;

	if (get_script_instance())
		get_script_instance()->call_multilevel(_names()._exit_tree, nullptr, 0);
	emit_signal(_names().exit_tree);

	notification(NOTIFICATION_EXIT_TREE, true);

	if (data.tree) {
		data.tree->node_removed(this);

		for (Map<StringName, GroupData>::Element *E = data.grouped.front(); E; E = E->next()) {
			// The node leaves the tree's group but keeps its own entry, with a null pointer, so
			// that entering a tree again joins the same groups.
			data.tree->remove_from_group(E->key(), this);
			E->get().group = nullptr;
		}

		data.viewport = nullptr;
		data.tree->tree_changed();
	}

	data.inside_tree = false;
	data.tree = nullptr;
	data.depth = -1;
}

// Takes the subtree out of its present tree and into p_tree, or just out when that is null. The
// whole subtree enters before the first node is made ready.
void Node::_set_tree(SceneTree *p_tree) {
	SceneTree *tree_changed_a = nullptr;
	SceneTree *tree_changed_b = nullptr;

	if (data.tree) {
		tree_changed_a = data.tree;
		_propagate_exit_tree();
	}

	data.tree = p_tree;

	if (data.tree) {
		_propagate_enter_tree();
		_propagate_ready();
		// Read again instead of using p_tree: a callback may have taken the node out meanwhile,
		// and then there is no tree left to tell.
		tree_changed_b = data.tree;
	}

	if (tree_changed_a)
		tree_changed_a->tree_changed();
	if (tree_changed_b)
		tree_changed_b->tree_changed();
}

// ---------------------------------------------------------------------------
// Child names

Node *Node::_get_child_by_name_internal(const StringName &p_name, const Node *p_except) const {
	if (data.child_index) {
		Node *const *n = data.child_index->names.getptr(p_name);
		if (n && *n != p_except)
			return *n;
		// Once the index exists each child's name has an entry, so a missing one settles the
		// question without a scan.
		if (!n)
			return nullptr;
		// The index holds one node per name; fall back to a scan in the
		// unlikely case that two children share it.
	}
	Node *const *children = data.children.ptr();
	for (int i = 0; i < data.children.size(); i++) {
		if (children[i] != p_except && children[i]->data.name == p_name)
			return children[i];
	}
	return nullptr;
}

// Tests a candidate name. p_except is the child being named, so that its own present name does not
// count as taken.
bool Node::_has_child_named(const String &p_name, const Node *p_except) const {
	// A name that is not interned is held by no child.
	StringName sn = StringName::search(p_name);
	if (sn == StringName())
		return false;
	return _get_child_by_name_internal(sn, p_except) != nullptr;
}

Node *Node::_get_child_by_name(const StringName &p_name) const {
	return _get_child_by_name_internal(p_name, nullptr);
}

// Expects p_child to be in data.children under its final name. When the index is first built the
// other children are entered before it, so its entry wins if a name is shared.
void Node::_index_add(Node *p_child) {
	if (!data.child_index) {
		if (data.children.size() < CHILD_INDEX_THRESHOLD)
			return;
		data.child_index = memnew(ChildIndex);
		Node *const *children = data.children.ptr();
		for (int i = 0; i < data.children.size(); i++) {
			if (children[i] != p_child)
				data.child_index->names.set(children[i]->data.name, children[i]);
		}
	}
	data.child_index->names.set(p_child->data.name, p_child);
}

// Must run while p_child is still in the list and still has its old name: the name is the key of
// the entry, and the count test below includes the child.
void Node::_index_remove(Node *p_child) {
	if (!data.child_index)
		return;
	Node **n = data.child_index->names.getptr(p_child->data.name);
	if (n && *n == p_child) {
		data.child_index->names.erase(p_child->data.name);
		// Another child with the same name (only after unchecked adds)
		// takes the entry over.
		Node *const *children = data.children.ptr();
		// The size test skips the scan while names are unique. With 20 children, 19 entries are
		// left after the erase, and 19 + 1 is not below 20. Had two shared this name, 18 would be
		// left, and 18 + 1 is below 20.
		for (int i = 0; i < data.children.size() && data.child_index->names.size() + 1 < (unsigned int)data.children.size(); i++) {
			if (children[i] != p_child && children[i]->data.name == p_child->data.name) {
				data.child_index->names.set(children[i]->data.name, children[i]);
				break;
			}
		}
	}
	_index_names_freed();
}

// A freed number may lie inside a range that a hint calls taken. Forgetting the hints only makes
// the next search longer, while a stale one would skip free names.
void Node::_index_names_freed() {
	if (data.child_index)
		data.child_index->hints.clear();
}

// Makes the child's name unique among this node's children. It writes data.name directly, so the
// child must not be in the index under its old name: add_child() indexes it afterwards, and
// set_name() takes the old entry out first.
void Node::_validate_child_name(Node *p_child, bool p_force_human_readable) {
	if (p_force_human_readable || node_hrcr) {
		p_child->data.name = _generate_serial_child_name(p_child);
		return;
	}

	bool unique = true;
	if (p_child->data.name == StringName()) {
		unique = false;
	} else {
		String cname = p_child->data.name;
		// set_name() strips "@", so a name that starts with it was generated here or set
		// unchecked, and it gets a new number.
		if (cname.ord_at(0) == '@')
			unique = false;
		else if (_get_child_by_name_internal(p_child->data.name, p_child))
			unique = false;
	}

	if (!unique) {
		// The counter only grows, so the result needs no search for collisions. With the counter
		// at 7, a second "Enemy" becomes "@Enemy@8" and a child without a name "@@8".
		uint32_t num = _conditional_increment(&node_hrcr_count);
		p_child->data.name = "@" + String(p_child->data.name) + "@" + itos(num);
	}
}

// Takes a trailing number off the name and counts up until a name is free. Without a separator a
// taken "Enemy" leads to "Enemy2", "Enemy7" to "Enemy8" and "Enemy0" to "Enemy1". The number is
// written anew, so "Enemy07" becomes "Enemy7" even when nothing collides.
String Node::_generate_serial_child_name(Node *p_child) {
	String name = p_child->data.name;
	if (name == "")
		name = p_child->get_type();

	// Trailing digits.
	int len = name.length();
	int digits = 0;
	while (digits < len) {
		CharType c = name.ord_at(len - 1 - digits);
		if (c < '0' || c > '9')
			break;
		digits++;
	}

	String nnsep = _get_name_num_separator();
	int num = 0;
	bool explicit_zero = false;
	int sep_at = len - digits - nnsep.length();
	// Digits count as a serial number only behind the separator. With "_" set, "Enemy_7" counts on
	// from 7, but "Enemy7" is a base name as a whole and leads to "Enemy7_2".
	if (digits > 0 && sep_at >= 0 && name.substr(sep_at, nnsep.length()) == nnsep) {
		String nums = name.substr(len - digits, digits);
		num = nums.to_int();
		if (num == 0)
			explicit_zero = true;
		name = name.substr(0, sep_at);
	}

	ChildIndex::SerialHint *hint = nullptr;
	String hint_key;
	int start = num;
	if (data.child_index) {
		// The control character keeps base and separator apart: "a_" without a separator and "a"
		// with "_" would otherwise share a key. The last digit tells a sequence that runs 0, 1, 2
		// from one that starts bare and goes on at 2.
		hint_key = name + String::chr(1) + nnsep + (explicit_zero ? "1" : "0");
		hint = data.child_index->hints.getptr(hint_key);
		// A hint helps only when it starts where this search starts, because it says nothing about
		// the numbers before its own start. With a hint from 0 to 40 the search goes straight to
		// 41.
		if (hint && hint->from == num && hint->to >= num) {
			// Every number up to `to` is taken: continue after it.
			num = hint->to;
			if (num == 0)
				num = explicit_zero ? 1 : 2;
			else
				num++;
		}
	}

	for (;;) {
		// The number is left out for a plain 0, so the first candidate is the bare name unless the
		// name came with a 0 of its own.
		String attempt = (name + (num > 0 || explicit_zero ? nnsep + itos(num) : String())).strip_edges();
		if (!_has_child_named(attempt, p_child)) {
			if (data.child_index) {
				// num is recorded as taken although no child has it yet, because the caller gives
				// this name to p_child at once.
				ChildIndex::SerialHint h;
				h.from = start;
				h.to = num;
				data.child_index->hints.set(hint_key, h);
			}
			return attempt;
		}
		if (num == 0)
			num = explicit_zero ? 1 : 2;
		else
			num++;
	}
}

// Drops the characters that paths and generated names use, so "a/b:c" becomes "abc"; nothing may
// be left empty. The name can still change after that, when a sibling already has it.
void Node::set_name(const String &p_name) {
	String name = p_name.replace(":", "").replace("/", "").replace("@", "");
	ERR_FAIL_COND(name=="");

	// The old entry has to go before the name changes, since it is found by that name.
	if (data.parent)
		data.parent->_index_remove(this);
	data.name = name;
	if (data.parent) {
		data.parent->_validate_child_name(this);
		data.parent->_index_add(this);
	}

	// Goes to the whole subtree, because the cached path of each descendant contains this name.
	propagate_notification(NOTIFICATION_PATH_CHANGED);

	if (is_inside_tree()) {
		emit_signal(_names().renamed);
		data.tree->tree_changed();
	}
}

// Takes the name as it is: the caller answers for its being unique among the siblings. Neither the
// path notification nor "renamed" is sent, so a path already cached keeps the old name.
void Node::_set_name_nocheck(const StringName &p_name) {
	if (data.parent)
		data.parent->_index_remove(this);
	data.name = p_name;
	if (data.parent)
		data.parent->_index_add(this);
}

void Node::set_human_readable_collision_renaming(bool p_enabled) {
	node_hrcr = p_enabled;
}

// Turns the counter on; the first generated name then ends in 2. Before this call the increment
// yields 0 each time.
void Node::init_node_hrcr() {
	__atomic_store_n(&node_hrcr_count, 1, __ATOMIC_RELEASE);
}

// ---------------------------------------------------------------------------
// Children

void Node::_add_child_nocheck(Node *p_child, const StringName &p_name) {
	// Links the child under p_name without checks. The position is the list size before the push,
	// and _index_add() needs name and list to be complete. The child hears that it has a parent
	// before it enters the tree.
	p_child->data.name = p_name;
	p_child->data.pos = data.children.size();
	data.children.push_back(p_child);
	p_child->data.parent = this;
	_index_add(p_child);
	p_child->notification(NOTIFICATION_PARENTED);

	if (data.tree)
		p_child->_set_tree(data.tree);

	// Marks children that this node adds while it is being constructed. _duplicate() leaves them
	// out, because the copy's constructor makes its own.
	p_child->data.parent_owned = data.in_constructor;
	// Runs last, when a child added inside a tree has already entered it and been made ready.
	add_child_notify(p_child);
}

// The child must have no parent: it has to be removed from the old one first. Refused while a walk
// over this node's children is running, since the list would change under it.
void Node::add_child(Node *p_child, bool p_legible_unique_name) {
	ERR_FAIL_NULL(p_child);
	ERR_FAIL_COND(p_child==this);
	ERR_FAIL_COND(p_child->data.parent);
	ERR_FAIL_COND(data.blocked>0);

	_validate_child_name(p_child, p_legible_unique_name);
	_add_child_nocheck(p_child, p_child->data.name);
}

// Adds the child at the end, then moves it right behind p_node: with five children and p_node at
// index 2, it goes in at 5 and ends at 3. If p_node is not below this node, the child stays at the
// end and a warning is printed.
void Node::add_child_below_node(Node *p_node, Node *p_child, bool p_legible_unique_name) {
	add_child(p_child, p_legible_unique_name);

	if (is_a_parent_of(p_node)) {
		move_child(p_child, p_node->get_position_in_parent() + 1);
	} else {
		WARN_PRINTS(String("Cannot move under node " + String(p_node->get_name()) + " as " + String(p_child->get_name()) + " does not share a parent").utf8().get_data());
	}
}

void Node::_add_child_below_node_bind(Node *p_node, Node *p_child, bool p_legible_unique_name) {
	ERR_FAIL_NULL(p_node);
	ERR_FAIL_NULL(p_child);
	add_child_below_node(p_node, p_child, p_legible_unique_name);
}

// Takes the child out without freeing it, so the caller has to free it or add it elsewhere.
void Node::remove_child(Node *p_child) {
	ERR_FAIL_NULL(p_child);
	ERR_FAIL_COND(data.blocked>0);

	int idx = -1;
	// The child stores its own index, which saves a search. Comparing the slot makes sure that the
	// index really leads to this child.
	if (p_child->data.parent == this && p_child->data.pos >= 0 && p_child->data.pos < data.children.size() && data.children[p_child->data.pos] == p_child)
		idx = p_child->data.pos;
	ERR_FAIL_COND(idx==-1);

	// The exit pass runs while the child is still linked, so its callbacks can still reach the
	// parent and build paths.
	if (p_child->data.inside_tree)
		p_child->_set_tree(nullptr);

	remove_child_notify(p_child);
	p_child->notification(NOTIFICATION_UNPARENTED);

	// The child's callbacks may have moved it, or removed it already.
	if (p_child->data.parent != this)
		return;
	idx = p_child->data.pos;
	_index_remove(p_child);
	data.children.remove(idx);
	Node **children = data.children.ptrw();
	for (int i = idx; i < data.children.size(); i++)
		children[i]->data.pos = i;

	p_child->data.parent = nullptr;
	p_child->data.pos = -1;

	// Has to follow the unlinking, because it looks for each owner by climbing through
	// data.parent.
	p_child->_propagate_validate_owner();
}

void Node::move_child(Node *p_child, int p_pos) {
	ERR_FAIL_NULL(p_child);
	ERR_FAIL_INDEX(p_pos, data.children.size()+1);
	ERR_FAIL_COND(p_child->data.parent!=this);
	ERR_FAIL_COND(data.blocked>0);

	// Moving to the end (the child count) is allowed.
	if (p_pos == data.children.size())
		p_pos--;

	// Only the slots between the old and the new place change: moving from 5 to 2 renumbers 2 to 5
	// and leaves the rest alone.
	int motion_from = MIN(p_pos, p_child->data.pos);
	int motion_to = MAX(p_pos, p_child->data.pos);

	// The child is taken out before it is put back, so p_pos is the index it ends up with,
	// whichever way it moves.
	data.children.remove(p_child->data.pos);
	data.children.insert(p_pos, p_child);

	if (data.tree)
		data.tree->tree_changed();

	data.blocked++;
	Node **children = data.children.ptrw();
	for (int i = motion_from; i <= motion_to; i++)
		children[i]->data.pos = i;
	move_child_notify(p_child);
	for (int i = 0; i < data.children.size(); i++)
		data.children[i]->notification(NOTIFICATION_MOVED_IN_PARENT);
	for (Map<StringName, GroupData>::Element *E = p_child->data.grouped.front(); E; E = E->next()) {
		if (E->get().group)
			E->get().group->changed = true;
	}
	data.blocked--;
}

void Node::raise() {
	if (!data.parent)
		return;
	data.parent->move_child(this, data.parent->data.children.size() - 1);
}

// Hands this node's children to its parent and takes the node itself out without freeing it.
// Children without an owner stay with it.
void Node::remove_and_skip() {
	ERR_FAIL_COND(!data.parent);

	Node *new_owner = get_owner();
	List<Node *> children;

	int i = 0;
	while (i < data.children.size()) {
		Node *c_node = data.children[i];
		if (!c_node->get_owner()) {
			i++;
			continue;
		}
		// i is not advanced here, since the removal moves the next child into this slot.
		remove_child(c_node);
		c_node->_propagate_replace_owner(this, nullptr);
		children.push_back(c_node);
	}

	while (!children.empty()) {
		Node *c_node = children.front()->get();
		data.parent->add_child(c_node);
		// Given only after the child is under the new parent, because set_owner() accepts nothing
		// but an ancestor. Passing null as the old owner picks out the nodes of the subtree that
		// have none at this point.
		c_node->_propagate_replace_owner(nullptr, new_owner);
		children.pop_front();
	}

	data.parent->remove_child(this);
}

int Node::get_child_count() const {
	return data.children.size();
}

Node *Node::get_child(int p_index) const {
	ERR_FAIL_INDEX_V(p_index, data.children.size(), NULL);
	return data.children[p_index];
}

Node *Node::get_parent() const {
	return data.parent;
}

Array Node::_get_children() const {
	Array arr;
	int cc = get_child_count();
	arr.resize(cc);
	for (int i = 0; i < cc; i++)
		arr[i] = get_child(i);
	return arr;
}

// Holds for an ancestor at any height, not just the direct parent. A node does not count as its
// own parent.
bool Node::is_a_parent_of(const Node *p_node) const {
	ERR_FAIL_NULL_V(p_node, false);
	Node *p = p_node->data.parent;
	while (p) {
		if (p == this)
			return true;
		p = p->data.parent;
	}
	return false;
}

// Compares places in tree order: true when this node comes after p_node in a walk that visits
// parents before children and siblings by index. Both must be inside a tree.
bool Node::is_greater_than(const Node *p_node) const {
	ERR_FAIL_NULL_V(p_node, false);
	ERR_FAIL_COND_V(!data.inside_tree, false);
	ERR_FAIL_COND_V(!p_node->data.inside_tree, false);
	ERR_FAIL_COND_V(data.depth<0, false);
	ERR_FAIL_COND_V(p_node->data.depth<0, false);

	// The index of each ancestor, from the top of the tree down (on the stack
	// for the usual depths).
	enum {
		STACK_DEPTH = 64,
	};
	int this_local[STACK_DEPTH];
	int that_local[STACK_DEPTH];
	Vector<int> this_heap;
	Vector<int> that_heap;
	int *this_stack = this_local;
	int *that_stack = that_local;
	if (data.depth > STACK_DEPTH) {
		this_heap.resize(data.depth);
		this_stack = this_heap.ptrw();
	}
	if (p_node->data.depth > STACK_DEPTH) {
		that_heap.resize(p_node->data.depth);
		that_stack = that_heap.ptrw();
	}

	const Node *n = this;
	// Depth counts the node and its ancestors, so filling from the last slot down has to stop
	// exactly at -1. The checks on idx catch a depth that does not fit the chain of parents.
	int idx = data.depth - 1;
	while (n) {
		ERR_FAIL_INDEX_V(idx, data.depth, false);
		this_stack[idx--] = n->data.pos;
		n = n->data.parent;
	}
	ERR_FAIL_COND_V(idx != -1, false);
	n = p_node;
	idx = p_node->data.depth - 1;
	while (n) {
		ERR_FAIL_INDEX_V(idx, p_node->data.depth, false);
		that_stack[idx--] = n->data.pos;
		n = n->data.parent;
	}
	ERR_FAIL_COND_V(idx != -1, false);
	idx = 0;

	bool res;
	// -2 is below every stored index, so an ancestor sorts before what is under it: 0, 2 against
	// 0, 2, 1 is decided at the third step by -2 against 1. When both run out together the nodes
	// are the same.
	while (true) {
		// A missing element counts as -2.
		int this_idx = (idx >= data.depth) ? -2 : this_stack[idx];
		int that_idx = (idx >= p_node->data.depth) ? -2 : that_stack[idx];

		if (this_idx > that_idx) {
			res = true;
			break;
		} else if (this_idx < that_idx) {
			res = false;
			break;
		} else if (this_idx == -2) {
			res = false; // equal
			break;
		}
		idx++;
	}
	return res;
}

// Marks this node and its ancestors, then climbs from p_node to the first one marked. Either node
// can be the answer itself when it lies above the other; nodes of separate trees give null.
Node *Node::find_common_parent_with(const Node *p_node) const {
	if (this == p_node)
		return const_cast<Node *>(p_node);

	Set<const Node *> visited;
	const Node *n = this;
	while (n) {
		visited.insert(n);
		n = n->data.parent;
	}

	const Node *common_parent = p_node;
	while (common_parent) {
		if (visited.has(common_parent))
			break;
		common_parent = common_parent->data.parent;
	}
	return const_cast<Node *>(common_parent);
}

void Node::add_child_notify(Node *p_child) {
}

void Node::remove_child_notify(Node *p_child) {
}

void Node::move_child_notify(Node *p_child) {
}

// ---------------------------------------------------------------------------
// Paths

NodePath Node::get_path() const {
	// Collects the names up to the root and reverses them. The result is cached until a rename
	// here or above, or until the node leaves the tree; both free the cache.
	ERR_FAIL_COND_V(!is_inside_tree(), NodePath());
	if (data.path_cache)
		return *data.path_cache;

	const Node *n = this;
	Vector<StringName> path;
	while (n) {
		path.push_back(n->get_name());
		n = n->data.parent;
	}
	path.invert();

	data.path_cache = memnew(NodePath(path, true));
	return *data.path_cache;
}

// Built back to front and then inverted: the names from p_node up to the common parent, then one
// ".." for each step from this node up to it. From a/b/c to a/d this collects d, "..", ".." and
// gives "../../d".
NodePath Node::get_path_to(const Node *p_node) const {
	ERR_FAIL_NULL_V(p_node, NodePath());

	if (this == p_node)
		return NodePath(".");

	Node *common_parent = find_common_parent_with(p_node);
	ERR_FAIL_COND_V(!common_parent, NodePath());

	Vector<StringName> path;
	const Node *n = p_node;
	while (n != common_parent) {
		path.push_back(n->get_name());
		n = n->data.parent;
	}
	n = this;
	StringName up = _names().doubledot;
	while (n != common_parent) {
		path.push_back(up);
		n = n->data.parent;
	}
	path.invert();
	return NodePath(path, false);
}

// Resolves a path without reporting a missing node: has_node() uses it as a test and get_node()
// adds the error. A relative path without names yields this node.
Node *Node::_get_node(const NodePath &p_path) const {
	if (!data.inside_tree && p_path.is_absolute()) {
		ERR_FAIL_V(NULL);
	}

	Node *current = nullptr;
	Node *root = nullptr;

	if (!p_path.is_absolute()) {
		current = const_cast<Node *>(this);
	} else {
		root = const_cast<Node *>(this);
		while (root->data.parent)
			root = root->data.parent;
	}

	const NodeNames &names = _names();
	for (int i = 0; i < p_path.get_name_count(); i++) {
		StringName name = p_path.get_name(i);
		Node *next = nullptr;

		if (name == names.dot) {
			next = current;
		} else if (name == names.doubledot) {
			// Stepping above the root finds nothing, and neither does ".." as the first name of an
			// absolute path.
			if (current == nullptr || !current->data.parent)
				return nullptr;
			next = current->data.parent;
		} else if (current == nullptr) {
			// In an absolute path current is null until the first name, which has to be the name
			// of the root itself.
			if (name == root->get_name())
				next = root;
		} else {
			next = current->_get_child_by_name(name);
		}

		if (next == nullptr)
			return nullptr;
		current = next;
	}
	return current;
}

Node *Node::get_node(const NodePath &p_path) const {
	Node *node = _get_node(p_path);
	ERR_FAIL_COND_V(!node, NULL);
	return node;
}

bool Node::has_node(const NodePath &p_path) const {
	return _get_node(p_path) != nullptr;
}

// Depth first: a child is tested, then everything below it, then the next sibling. With p_owned, a
// child without an owner is passed over together with its whole subtree.
Node *Node::find_node(const String &p_mask, bool p_recursive, bool p_owned) const {
	Node *const *cptr = data.children.ptr();
	int ccount = data.children.size();
	for (int i = 0; i < ccount; i++) {
		if (p_owned && !cptr[i]->data.owner)
			continue;
		if (String(cptr[i]->data.name).match(p_mask))
			return cptr[i];
		if (!p_recursive)
			continue;
		Node *ret = cptr[i]->find_node(p_mask, true, p_owned);
		if (ret)
			return ret;
	}
	return nullptr;
}

// Follows the subnames as a chain: the first is a property of the node, each further one a
// property of the resource before it. If a link holds no resource the result is null, and r_res
// keeps the last one found.
Node *Node::get_node_and_resource(const NodePath &p_path, RES &r_res) const {
	Node *node = get_node(p_path);
	r_res = RES();
	if (!node)
		return nullptr;

	if (p_path.get_subname_count()) {
		for (int j = 0; j < p_path.get_subname_count(); j++) {
			RES new_res = j == 0 ? node->get(p_path.get_subname(j)) : r_res->get(p_path.get_subname(j));
			if (new_res.is_null())
				return nullptr;
			r_res = new_res;
		}
	}
	return node;
}

// The same walk as a plain test. has_node() goes first, so get_node() is not asked for a missing
// node and prints no error.
bool Node::has_node_and_resource(const NodePath &p_path) const {
	if (!has_node(p_path))
		return false;
	Node *node = get_node(p_path);

	if (p_path.get_subname_count()) {
		RES r;
		for (int j = 0; j < p_path.get_subname_count(); j++) {
			r = j == 0 ? node->get(p_path.get_subname(j)) : r->get(p_path.get_subname(j));
			if (r.is_null())
				return false;
		}
	}
	return true;
}

// Scripts have no output argument, so both results come back as an array of two, with an empty
// value for what was not found.
Array Node::_get_node_and_resource_bind(const NodePath &p_path) {
	RES res;
	Node *node = get_node_and_resource(p_path, res);
	Array result;
	result.push_back(node ? Variant(node) : Variant());
	result.push_back(res.is_valid() ? Variant(res) : Variant());
	return result;
}

// ---------------------------------------------------------------------------
// Ownership

void Node::_set_owner_nocheck(Node *p_owner) {
	// Expects a node without an owner and a non-null p_owner above it; the caller answers for the
	// second. The list element just added is kept, so the node can be taken off the owner's list
	// without a search.
	ERR_FAIL_COND(data.owner);
	data.owner = p_owner;
	data.owner->data.owned.push_back(this);
	data.OW = data.owner->data.owned.back();
}

// The present owner is dropped before p_owner is looked at, so a refused owner leaves the node
// with none. Only an ancestor is accepted.
void Node::set_owner(Node *p_owner) {
	if (data.owner) {
		data.owner->data.owned.erase(data.OW);
		data.OW = nullptr;
		data.owner = nullptr;
	}

	ERR_FAIL_COND(p_owner==this);

	if (!p_owner)
		return;

	Node *check = this->get_parent();
	bool owner_valid = false;
	while (check) {
		if (check == p_owner) {
			owner_valid = true;
			break;
		}
		check = check->data.parent;
	}

	ERR_FAIL_COND(!owner_valid);

	_set_owner_nocheck(p_owner);
}

// Appends this node and its descendants that belong to p_by. The walk also goes on below nodes
// that have another owner.
void Node::get_owned_by(Node *p_by, List<Node *> *p_owned) {
	if (data.owner == p_by)
		p_owned->push_back(this);
	for (int i = 0; i < get_child_count(); i++)
		get_child(i)->get_owned_by(p_by, p_owned);
}

// Lets go of owners that are no longer above their nodes after a removal. An owner inside the
// removed subtree is still found and stays.
void Node::_propagate_validate_owner() {
	if (data.owner) {
		bool found = false;
		Node *parent = data.parent;
		while (parent) {
			if (parent == data.owner) {
				found = true;
				break;
			}
			parent = parent->data.parent;
		}
		if (!found) {
			data.owner->data.owned.erase(data.OW);
			data.OW = nullptr;
			data.owner = nullptr;
		}
	}

	for (int i = 0; i < data.children.size(); i++)
		data.children[i]->_propagate_validate_owner();
}

// Exchanges one owner for another throughout the subtree; null as p_owner matches the nodes that
// have none. p_by_owner goes through set_owner(), so it must be an ancestor or null.
void Node::_propagate_replace_owner(Node *p_owner, Node *p_by_owner) {
	if (get_owner() == p_owner)
		set_owner(p_by_owner);

	data.blocked++;
	for (int i = 0; i < data.children.size(); i++)
		data.children[i]->_propagate_replace_owner(p_owner, p_by_owner);
	data.blocked--;
}

// ---------------------------------------------------------------------------
// Groups

void Node::add_to_group(const StringName &p_identifier, bool p_persistent) {
	// Joining a second time changes nothing, so the persistent flag of the first call stands.
	ERR_FAIL_COND(!p_identifier.operator String().length());

	if (data.grouped.has(p_identifier))
		return;

	GroupData gd;
	// Outside a tree only the name is kept; _propagate_enter_tree() registers it later.
	if (data.tree)
		gd.group = data.tree->add_to_group(p_identifier, this);
	gd.persistent = p_persistent;
	data.grouped[p_identifier] = gd;
}

void Node::remove_from_group(const StringName &p_identifier) {
	ERR_FAIL_COND(!data.grouped.has(p_identifier));

	Map<StringName, GroupData>::Element *E = data.grouped.find(p_identifier);
	if (data.tree)
		data.tree->remove_from_group(E->key(), this);
	data.grouped.erase(E);
}

bool Node::is_in_group(const StringName &p_identifier) const {
	return data.grouped.has(p_identifier);
}

void Node::get_groups(List<GroupInfo> *p_groups) const {
	for (const Map<StringName, GroupData>::Element *E = data.grouped.front(); E; E = E->next()) {
		GroupInfo gi;
		gi.name = E->key();
		gi.persistent = E->get().persistent;
		p_groups->push_back(gi);
	}
}

Array Node::_get_groups() const {
	Array groups;
	List<GroupInfo> gi;
	get_groups(&gi);
	for (List<GroupInfo>::Element *E = gi.front(); E; E = E->next())
		groups.push_back(E->get().name);
	return groups;
}

bool Node::has_persistent_groups() const {
	for (const Map<StringName, GroupData>::Element *E = data.grouped.front(); E; E = E->next()) {
		if (E->get().persistent)
			return true;
	}
	return false;
}

// ---------------------------------------------------------------------------
// Processing and pausing

void Node::set_fixed_process(bool p_process) {
	// The early return keeps the flag and the group in step, so the group is joined once. It is
	// tested before leaving because the node may have been taken out of it through
	// remove_from_group().
	if (data.fixed_process == p_process)
		return;
	data.fixed_process = p_process;
	if (p_process)
		add_to_group(_names().fixed_process, false);
	else if (data.grouped.has(_names().fixed_process))
		remove_from_group(_names().fixed_process);
}

float Node::get_fixed_process_delta_time() const {
	if (data.tree)
		return data.tree->get_fixed_process_time();
	return 0;
}

void Node::set_process(bool p_process) {
	if (data.idle_process == p_process)
		return;
	data.idle_process = p_process;
	if (p_process)
		add_to_group(_names().idle_process, false);
	else if (data.grouped.has(_names().idle_process))
		remove_from_group(_names().idle_process);
}

float Node::get_process_delta_time() const {
	if (data.tree)
		return data.tree->get_idle_process_time();
	return 0;
}

// Outside the tree only the flag is stored, and entering the tree joins the group. The two setters
// below work the same way.
void Node::set_process_input(bool p_enable) {
	if (p_enable == data.input)
		return;
	data.input = p_enable;
	if (!is_inside_tree())
		return;
	_join_viewport_group("_vp_input", p_enable);
}

void Node::set_process_unhandled_input(bool p_enable) {
	if (p_enable == data.unhandled_input)
		return;
	data.unhandled_input = p_enable;
	if (!is_inside_tree())
		return;
	_join_viewport_group("_vp_unhandled_input", p_enable);
}

void Node::set_process_unhandled_key_input(bool p_enable) {
	if (p_enable == data.unhandled_key_input)
		return;
	data.unhandled_key_input = p_enable;
	if (!is_inside_tree())
		return;
	_join_viewport_group("_vp_unhandled_key_input", p_enable);
}

void Node::set_pause_mode(PauseMode p_mode) {
	if (data.pause_mode == p_mode)
		return;

	data.pause_mode = p_mode;
	if (!is_inside_tree())
		return;

	// The node and its inheriting descendants follow the new owner at once,
	// in both directions: an inheriting node otherwise keeps deciding by a
	// node that no longer governs it.
	Node *owner = nullptr;
	if (p_mode == PAUSE_MODE_INHERIT) {
		if (data.parent)
			owner = data.parent->data.pause_owner;
	} else {
		owner = this;
	}
	_propagate_pause_owner(owner);
}

// Stops at a descendant with a mode of its own, which governs its part of the tree itself. The
// comparison with p_owner lets the starting node through when it has just become its own owner. A
// change on a node reaches an inheriting child, but not a grandchild set to PROCESS.
void Node::_propagate_pause_owner(Node *p_owner) {
	if (this != p_owner && data.pause_mode != PAUSE_MODE_INHERIT)
		return;
	data.pause_owner = p_owner;
	for (int i = 0; i < data.children.size(); i++)
		data.children[i]->_propagate_pause_owner(p_owner);
}

// The modes matter only while the tree is paused. An inheriting node goes by its pause owner,
// whose own mode is either STOP or PROCESS, so testing for STOP is enough.
bool Node::can_process() const {
	ERR_FAIL_COND_V(!is_inside_tree(), false);

	if (get_tree()->is_paused()) {
		if (data.pause_mode == PAUSE_MODE_STOP)
			return false;
		if (data.pause_mode == PAUSE_MODE_PROCESS)
			return true;
		if (data.pause_mode == PAUSE_MODE_INHERIT) {
			if (!data.pause_owner)
				return false; // the root inherits: it stops
			if (data.pause_owner->data.pause_mode == PAUSE_MODE_STOP)
				return false;
		}
	}
	return true;
}

// ---------------------------------------------------------------------------
// Networking

void Node::set_network_mode(NetworkMode p_mode) {
	// Works as set_pause_mode() does: inside the tree the new owner is passed down at once,
	// outside it is worked out on entering.
	if (data.network_mode == p_mode)
		return;

	data.network_mode = p_mode;
	if (!is_inside_tree())
		return;

	Node *owner = nullptr;
	if (p_mode == NETWORK_MODE_INHERIT) {
		if (data.parent)
			owner = data.parent->data.network_owner;
	} else {
		owner = this;
	}
	_propagate_network_owner(owner);
}

void Node::_propagate_network_owner(Node *p_owner) {
	if (this != p_owner && data.network_mode != NETWORK_MODE_INHERIT)
		return;
	data.network_owner = p_owner;
	for (int i = 0; i < data.children.size(); i++)
		data.children[i]->_propagate_network_owner(p_owner);
}

// An inheriting node asks its network owner, which has a mode of its own, so the recursion ends
// after one step. With no owner up to the root, the server is the master.
bool Node::is_network_master() const {
	ERR_FAIL_COND_V(!is_inside_tree(), false);

	switch (data.network_mode) {
		case NETWORK_MODE_INHERIT: {
			if (data.network_owner)
				return data.network_owner->is_network_master();
			return get_tree()->is_network_server();
		} break;
		case NETWORK_MODE_MASTER:
			return true;
		case NETWORK_MODE_SLAVE:
			return false;
	}
	return false;
}

void Node::rpc_config(const StringName &p_method, RPCMode p_mode) {
	// DISABLED erases the entry instead of storing it. With no entry left, can_call_rpc() goes by
	// the mode the script declares.
	if (p_mode == RPC_MODE_DISABLED)
		data.rpc_methods.erase(p_method);
	else
		data.rpc_methods[p_method] = p_mode;
}

void Node::rset_config(const StringName &p_property, RPCMode p_mode) {
	if (p_mode == RPC_MODE_DISABLED)
		data.rpc_properties.erase(p_property);
	else
		data.rpc_properties[p_property] = p_mode;
}

Node::RPCMode Node::get_rpc_config(const StringName &p_method) const {
	const Map<StringName, RPCMode>::Element *E = data.rpc_methods.find(p_method);
	return E ? E->get() : RPC_MODE_DISABLED;
}

Node::RPCMode Node::get_rset_config(const StringName &p_property) const {
	const Map<StringName, RPCMode>::Element *E = data.rpc_properties.find(p_property);
	return E ? E->get() : RPC_MODE_DISABLED;
}

// Decides whether a call may run on this peer: REMOTE and SYNC anywhere, MASTER only where this
// peer is the node's master, SLAVE only where it is not.
bool Node::_can_call_mode(RPCMode p_mode) const {
	switch (p_mode) {
		case RPC_MODE_DISABLED:
			return false;
		case RPC_MODE_REMOTE:
		case RPC_MODE_SYNC:
			return true;
		case RPC_MODE_MASTER:
			return is_network_master();
		case RPC_MODE_SLAVE:
			return !is_network_master();
	}
	return false;
}

bool Node::can_call_rpc(const StringName &p_method) const {
	const Map<StringName, RPCMode>::Element *E = data.rpc_methods.find(p_method);
	// A mode registered with rpc_config() wins; the script is asked only when there is none.
	if (E)
		return _can_call_mode(E->get());

	// The cast relies on the script interface numbering its modes in the same way as
	// Node::RPCMode.
	if (get_script_instance())
		return _can_call_mode(RPCMode(get_script_instance()->get_rpc_mode(p_method)));

	ERR_PRINTS(String("RPC on unauthorized method attempted: " + String(p_method) + " on base: " + String(Variant(this))).utf8().get_data());
	return false;
}

bool Node::can_call_rset(const StringName &p_property) const {
	const Map<StringName, RPCMode>::Element *E = data.rpc_properties.find(p_property);
	if (E)
		return _can_call_mode(E->get());

	if (get_script_instance())
		return _can_call_mode(RPCMode(get_script_instance()->get_rset_mode(p_property)));

	ERR_PRINTS(String("RSET on unauthorized property attempted: " + String(p_property) + " on base: " + String(Variant(this))).utf8().get_data());
	return false;
}

// Whether a call aimed at p_peer_id includes this peer.
static bool _rpc_targets_self(SceneTree *p_tree, int p_peer_id) {
	// 0 means everyone, a positive id one peer, and a negative id everyone but that peer. For a
	// peer with id 5, the targets 0, 5 and -3 include it, while 3 and -5 do not.
	if (p_peer_id == 0)
		return true;
	int self = p_tree->get_network_unique_id();
	return p_peer_id == self || (p_peer_id < 0 && p_peer_id != -self);
}

// Runs the call here when this peer is a target and the mode asks for it, then hands it to the
// scene tree for the others. The script's mode is looked at only if the registered one led to no
// local call. On the master itself a MASTER call ends here, having reached the peer it is for. If
// the local call fails, nothing is sent.
void Node::rpcp(int p_peer_id, bool p_unreliable, const StringName &p_method, const Variant **p_arg, int p_argcount) {
	ERR_FAIL_COND(!is_inside_tree());

	bool call_local_native = false;
	bool call_local_script = false;
	bool stop_after_local = false;

	if (_rpc_targets_self(data.tree, p_peer_id)) {
		const Map<StringName, RPCMode>::Element *E = data.rpc_methods.find(p_method);
		if (E) {
			switch (E->get()) {
				case RPC_MODE_SYNC:
					call_local_native = true;
					break;
				case RPC_MODE_MASTER:
					if (is_network_master()) {
						call_local_native = true;
						stop_after_local = true;
					}
					break;
				case RPC_MODE_SLAVE:
					if (!is_network_master())
						call_local_native = true;
					break;
				// REMOTE comes here: it is sent, but does not run on the caller.
				default:
					break;
			}
		}

		if (!call_local_native && get_script_instance()) {
			switch (get_script_instance()->get_rpc_mode(p_method)) {
				case ScriptInstance::RPC_MODE_SYNC:
					call_local_script = true;
					break;
				case ScriptInstance::RPC_MODE_MASTER:
					if (is_network_master()) {
						call_local_script = true;
						stop_after_local = true;
					}
					break;
				case ScriptInstance::RPC_MODE_SLAVE:
					if (!is_network_master())
						call_local_script = true;
					break;
				default:
					break;
			}
		}
	}

	if (call_local_native) {
		Variant::CallError ce;
		call(p_method, p_arg, p_argcount, ce);
		if (ce.error != Variant::CallError::CALL_OK) {
			String error = Variant::get_call_error_text(this, p_method, p_arg, p_argcount, ce);
			error = "rpc() aborted in local call:  - " + error;
			ERR_PRINTS(error.utf8().get_data());
			return;
		}
	}

	if (call_local_script) {
		Variant::CallError ce;
		ce.error = Variant::CallError::CALL_OK;
		get_script_instance()->call(p_method, p_arg, p_argcount, ce);
		if (ce.error != Variant::CallError::CALL_OK) {
			String error = Variant::get_call_error_text(this, p_method, p_arg, p_argcount, ce);
			error = "rpc() aborted in script local call:  - " + error;
			ERR_PRINTS(error.utf8().get_data());
			return;
		}
	}

	if (stop_after_local)
		return;

	data.tree->_rpc(this, p_peer_id, p_unreliable, false, p_method, p_arg, p_argcount);
}

// The counterpart of rpcp() for a property, with the same rules on targets, modes and stopping. A
// property that cannot be set locally is reported and not sent.
void Node::rsetp(int p_peer_id, bool p_unreliable, const StringName &p_property, const Variant &p_value) {
	ERR_FAIL_COND(!is_inside_tree());

	bool set_local_native = false;
	bool set_local_script = false;
	bool stop_after_local = false;

	if (_rpc_targets_self(data.tree, p_peer_id)) {
		const Map<StringName, RPCMode>::Element *E = data.rpc_properties.find(p_property);
		if (E) {
			switch (E->get()) {
				case RPC_MODE_SYNC:
					set_local_native = true;
					break;
				case RPC_MODE_MASTER:
					if (is_network_master()) {
						set_local_native = true;
						stop_after_local = true;
					}
					break;
				case RPC_MODE_SLAVE:
					if (!is_network_master())
						set_local_native = true;
					break;
				default:
					break;
			}
		}

		// A placeholder stands in for a script that is not running, so its declared modes are not
		// consulted.
		if (!set_local_native && get_script_instance() && !get_script_instance()->is_placeholder()) {
			switch (get_script_instance()->get_rset_mode(p_property)) {
				case ScriptInstance::RPC_MODE_SYNC:
					set_local_script = true;
					break;
				case ScriptInstance::RPC_MODE_MASTER:
					if (is_network_master()) {
						set_local_script = true;
						stop_after_local = true;
					}
					break;
				case ScriptInstance::RPC_MODE_SLAVE:
					if (!is_network_master())
						set_local_script = true;
					break;
				default:
					break;
			}
		}
	}

	if (set_local_native) {
		bool valid;
		set(p_property, p_value, &valid);
		if (!valid) {
			String error = "rset() aborted in local set, property not found:  - " + String(p_property);
			ERR_PRINTS(error.utf8().get_data());
			return;
		}
	} else if (set_local_script) {
		bool valid = get_script_instance()->set(p_property, p_value);
		if (!valid) {
			String error = "rset() aborted in local script set, property not found:  - " + String(p_property);
			ERR_PRINTS(error.utf8().get_data());
			return;
		}
	}

	if (stop_after_local)
		return;

	// _rpc() takes an array of argument pointers; the address of this one pointer serves as an
	// array of length 1. The true passed along tells a property from a method call.
	const Variant *vptr = &p_value;
	data.tree->_rpc(this, p_peer_id, p_unreliable, true, p_property, &vptr, 1);
}

// Counts up to the first nil value, so a nil ends the list: 1, nil, 3 counts as one argument.
static int _count_args(const Variant **p_args, int p_max) {
	int argc = 0;
	while (argc < p_max && p_args[argc]->get_type() != Variant::NIL)
		argc++;
	return argc;
}

void Node::rpc(const StringName &p_method, VARIANT_ARG_DECLARE) {
	VARIANT_ARGPTRS;
	rpcp(0, false, p_method, argptr, _count_args(argptr, VARIANT_ARG_MAX));
}

void Node::rpc_id(int p_peer_id, const StringName &p_method, VARIANT_ARG_DECLARE) {
	VARIANT_ARGPTRS;
	rpcp(p_peer_id, false, p_method, argptr, _count_args(argptr, VARIANT_ARG_MAX));
}

void Node::rpc_unreliable(const StringName &p_method, VARIANT_ARG_DECLARE) {
	VARIANT_ARGPTRS;
	rpcp(0, true, p_method, argptr, _count_args(argptr, VARIANT_ARG_MAX));
}

void Node::rpc_unreliable_id(int p_peer_id, const StringName &p_method, VARIANT_ARG_DECLARE) {
	VARIANT_ARGPTRS;
	rpcp(p_peer_id, true, p_method, argptr, _count_args(argptr, VARIANT_ARG_MAX));
}

void Node::rset(const StringName &p_property, const Variant &p_value) {
	rsetp(0, false, p_property, p_value);
}

void Node::rset_id(int p_peer_id, const StringName &p_property, const Variant &p_value) {
	rsetp(p_peer_id, false, p_property, p_value);
}

void Node::rset_unreliable(const StringName &p_property, const Variant &p_value) {
	rsetp(0, true, p_property, p_value);
}

void Node::rset_unreliable_id(int p_peer_id, const StringName &p_property, const Variant &p_value) {
	rsetp(p_peer_id, true, p_property, p_value);
}

// The variable-argument forms: method name first (after the peer id for the
// _id forms), then up to five values.
static bool _check_rpc_args(const Variant **p_args, int p_argcount, int p_first, Variant::CallError &r_error) {
	// p_first is the index of the method name: 0, or 1 behind a peer id. The count is tested
	// before an argument is read. With p_first 1 and up to five values, 2 to 7 arguments pass.
	if (p_argcount < p_first + 1) {
		r_error.error = Variant::CallError::CALL_TOO_FEW_ARGUMENTS;
		r_error.argument = p_first + 1;
		return false;
	}
	if (p_first == 1 && !p_args[0]->is_num()) {
		r_error.error = Variant::CallError::CALL_INVALID_ARGUMENT;
		r_error.argument = 0;
		r_error.expected = Variant::INT;
		return false;
	}
	if (p_args[p_first]->get_type() != Variant::STRING) {
		r_error.error = Variant::CallError::CALL_INVALID_ARGUMENT;
		r_error.argument = p_first;
		r_error.expected = Variant::STRING;
		return false;
	}
	if (p_argcount > p_first + 1 + VARIANT_ARG_MAX) {
		r_error.error = Variant::CallError::CALL_TOO_MANY_ARGUMENTS;
		r_error.argument = p_first + 1 + VARIANT_ARG_MAX;
		return false;
	}
	r_error.error = Variant::CallError::CALL_OK;
	return true;
}

// The count comes from the caller here, so nil values among the arguments are passed on, unlike
// with rpc(). With only the method name given, the argument pointer is past the end but the count
// is 0.
Variant Node::_rpc_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	if (!_check_rpc_args(p_args, p_argcount, 0, r_error))
		return Variant();
	StringName method = *p_args[0];
	rpcp(0, false, method, &p_args[1], p_argcount - 1);
	return Variant();
}

Variant Node::_rpc_id_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	if (!_check_rpc_args(p_args, p_argcount, 1, r_error))
		return Variant();
	int peer_id = *p_args[0];
	StringName method = *p_args[1];
	rpcp(peer_id, false, method, &p_args[2], p_argcount - 2);
	return Variant();
}

Variant Node::_rpc_unreliable_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	if (!_check_rpc_args(p_args, p_argcount, 0, r_error))
		return Variant();
	StringName method = *p_args[0];
	rpcp(0, true, method, &p_args[1], p_argcount - 1);
	return Variant();
}

Variant Node::_rpc_unreliable_id_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	if (!_check_rpc_args(p_args, p_argcount, 1, r_error))
		return Variant();
	int peer_id = *p_args[0];
	StringName method = *p_args[1];
	rpcp(peer_id, true, method, &p_args[2], p_argcount - 2);
	return Variant();
}

// ---------------------------------------------------------------------------
// Lifetime and copies

void Node::queue_delete() {
	// Leaves the freeing to the scene tree, so the node has to be in one.
	ERR_FAIL_COND(!is_inside_tree());
	get_tree()->queue_delete(this);
}

// Copies the node with its stored properties, groups and children. The new node comes from its
// class, or, with p_use_instancing, from the scene file it was made from; a placeholder is created
// by class and given its path. Owners and connections are left to duplicate(), since they may
// refer to nodes that are not copied yet.
Node *Node::_duplicate(bool p_use_instancing) const {
	Node *node = nullptr;
	bool instanced = false;

	if (is_type("InstancePlaceholder")) {
		Object *obj = ObjectTypeDB::instance("InstancePlaceholder");
		ERR_FAIL_COND_V(!obj, NULL);
		node = Object::cast_to<Node>(obj);
		if (!node)
			memdelete(obj);
		ERR_FAIL_COND_V(!node, NULL);
		Variant path = const_cast<Node *>(this)->call("get_instance_path");
		node->call("set_instance_path", path);
	} else if (p_use_instancing && get_filename() != String()) {
		RES res = ResourceLoader::load(get_filename());
		ERR_FAIL_COND_V(res.is_null(), NULL);
		Object *obj = res->call("instance");
		node = Object::cast_to<Node>(obj);
		// An object that is not a node cannot be returned, so it is freed before the error is
		// reported.
		if (!node && obj)
			memdelete(obj);
		ERR_FAIL_COND_V(!node, NULL);
		instanced = true;
	} else {
		Object *obj = ObjectTypeDB::instance(get_type());
		ERR_FAIL_COND_V(!obj, NULL);
		node = Object::cast_to<Node>(obj);
		if (!node)
			memdelete(obj);
		ERR_FAIL_COND_V(!node, NULL);
	}

	if (get_filename() != "")
		node->set_filename(get_filename());

	List<PropertyInfo> plist;
	get_property_list(&plist);
	for (List<PropertyInfo>::Element *E = plist.front(); E; E = E->next()) {
		// Only the properties that are meant to be stored are carried over.
		if (!(E->get().usage & PROPERTY_USAGE_STORAGE))
			continue;
		String name = E->get().name;
		node->set(name, get(name));
	}

	node->set_name(get_name());

	List<GroupInfo> gi;
	get_groups(&gi);
	for (List<GroupInfo>::Element *E = gi.front(); E; E = E->next())
		node->add_to_group(E->get().name, E->get().persistent);

	for (int i = 0; i < get_child_count(); i++) {
		Node *child = get_child(i);
		// The constructor of the copy has made this child already; copying it would give two.
		if (child->data.parent_owned)
			continue;
		if (instanced && child->data.owner == this)
			continue; // it came with the scene

		Node *dup = child->_duplicate(p_use_instancing);
		if (!dup) {
			// Frees the children copied so far as well, because deleting a node deletes what is
			// below it.
			memdelete(node);
			return nullptr;
		}
		node->add_child(dup);
	}

	return node;
}

// Nodes of the copy owned, in the source, by a node of the source subtree
// are owned by that node's copy (owners outside the copy cannot apply: the
// copy is detached).
void Node::_duplicate_owners(const Node *p_original, Node *p_copy) const {
	// The owner has to be p_original or a node below it. Both paths are taken from p_original and
	// looked up from p_copy, which gives the counterparts. A copy that already has an owner, as
	// nodes of an instanced scene do, keeps it.
	if (data.owner && data.owner != this && (data.owner == p_original || p_original->is_a_parent_of(data.owner))) {
		NodePath self = p_original->get_path_to(this);
		NodePath owner = p_original->get_path_to(data.owner);
		Node *copy = p_copy->_get_node(self);
		Node *copy_owner = p_copy->_get_node(owner);
		if (copy && copy_owner && !copy->data.owner && copy_owner->is_a_parent_of(copy))
			copy->_set_owner_nocheck(copy_owner);
	}
	for (int i = 0; i < data.children.size(); i++)
		data.children[i]->_duplicate_owners(p_original, p_copy);
}

void Node::_duplicate_signals(const Node *p_original, Node *p_copy) const {
	// Goes only through nodes owned by p_original or sharing its owner; a node of another owner is
	// skipped together with what is below it.
	if (this != p_original && (get_owner() != p_original && get_owner() != p_original->get_owner()))
		return;

	List<Connection> conns;
	get_all_signal_connections(&conns);

	for (List<Connection>::Element *E = conns.front(); E; E = E->next()) {
		if (!(E->get().flags & CONNECT_PERSIST))
			continue;
		Node *target = Object::cast_to<Node>(E->get().target);
		if (!target)
			continue;

		// Paths are taken relative to p_original and resolved from p_copy, so a connection inside
		// the source becomes one inside the copy. A target with no counterpart is left
		// unconnected.
		NodePath ptarget = p_original->get_path_to(target);
		Node *copytarget = p_copy->get_node(ptarget);
		NodePath p = p_original->get_path_to(this);
		Node *copy = p_copy->get_node(p);

		if (copy && copytarget)
			copy->connect(E->get().signal, copytarget, E->get().method, E->get().binds, E->get().flags | CONNECT_PERSIST);
	}

	for (int i = 0; i < get_child_count(); i++)
		get_child(i)->_duplicate_signals(p_original, p_copy);
}

// Owners and connections get passes of their own because both need the complete copy. The result
// has no parent, so the caller has to add or free it.
Node *Node::duplicate(bool p_use_instancing) const {
	Node *dupe = _duplicate(p_use_instancing);
	if (dupe) {
		_duplicate_owners(this, dupe);
		_duplicate_signals(this, dupe);
	}
	return dupe;
}

// Moves each incoming connection over to p_new_target with the same method, binds and flags. The
// connections are collected in a separate list first, as disconnecting changes the ones being
// read.
void Node::_replace_connections_target(Node *p_new_target) {
	List<Connection> cl;
	get_signals_connected_to_this(&cl);

	for (List<Connection>::Element *E = cl.front(); E; E = E->next()) {
		Connection &c = E->get();
		c.source->disconnect(c.signal, this, c.method);
		c.source->connect(c.signal, p_new_target, c.method, c.binds, c.flags);
	}
}

// Puts p_node, which must have no parent, in this node's place and gives it the children, the
// owner, the filename and the incoming connections; p_keep_data adds stored properties and groups.
// This node ends up detached and is not freed.
void Node::replace_by(Node *p_node, bool p_keep_data) {
	ERR_FAIL_NULL(p_node);
	ERR_FAIL_COND(p_node->data.parent);

	// Copied before the tree is touched: remove_child() drops owners that are no longer above
	// their nodes, which would empty the original list.
	List<Node *> owned = data.owned;
	List<Node *> owned_by_owner;
	Node *owner = data.owner;

	List<Pair<StringName, Variant>> values;
	if (p_keep_data) {
		List<PropertyInfo> plist;
		get_property_list(&plist);
		for (List<PropertyInfo>::Element *E = plist.front(); E; E = E->next()) {
			if (!(E->get().usage & PROPERTY_USAGE_STORAGE))
				continue;
			values.push_back(Pair<StringName, Variant>(E->get().name, get(E->get().name)));
		}

		List<GroupInfo> groups;
		get_groups(&groups);
		for (List<GroupInfo>::Element *E = groups.front(); E; E = E->next())
			p_node->add_to_group(E->get().name, E->get().persistent);
	}

	_replace_connections_target(p_node);

	if (owner) {
		// The children also lose this outer owner when they are detached, so those that have it
		// are noted for later.
		for (int i = 0; i < get_child_count(); i++)
			get_child(i)->get_owned_by(owner, &owned_by_owner);
	}

	Node *parent = data.parent;
	int pos_in_parent = data.pos;

	if (data.parent) {
		parent->remove_child(this);
		parent->add_child(p_node);
		// add_child() appends, so p_node still has to be moved to the index this node had.
		parent->move_child(p_node, pos_in_parent);
	}

	while (get_child_count()) {
		Node *child = get_child(0);
		remove_child(child);
		p_node->add_child(child);
	}

	// Owners can be set only now, since set_owner() accepts nothing but an ancestor and the new
	// chain of parents is complete at this point.
	p_node->set_owner(owner);
	for (List<Node *>::Element *E = owned.front(); E; E = E->next())
		E->get()->set_owner(p_node);
	for (List<Node *>::Element *E = owned_by_owner.front(); E; E = E->next())
		E->get()->set_owner(owner);

	p_node->set_filename(get_filename());

	// The values were read before the move and are applied last, when p_node has its parent,
	// children and owner.
	for (List<Pair<StringName, Variant>>::Element *E = values.front(); E; E = E->next())
		p_node->set(E->get().first, E->get().second);
}

// Prints one line per node, with its path seen from p_node, which itself shows as ".".
void Node::_print_tree(const Node *p_node) {
	print_line(String(p_node->get_path_to(this)));
	for (int i = 0; i < data.children.size(); i++)
		data.children[i]->_print_tree(p_node);
}

void Node::print_tree() {
	_print_tree(this);
}

// Stored by the path from this node, so an entry stands for a place below it and not for the node
// object.
void Node::set_editable_instance(Node *p_node, bool p_editable) {
	ERR_FAIL_NULL(p_node);
	ERR_FAIL_COND(!is_a_parent_of(p_node));
	NodePath p = get_path_to(p_node);
	if (!p_editable)
		data.editable_instances.erase(p);
	else
		data.editable_instances[p] = true;
}

bool Node::is_editable_instance(Node *p_node) const {
	if (!p_node)
		return false; // easier, null is never editable :)
	ERR_FAIL_COND_V(!is_a_parent_of(p_node), false);
	NodePath p = get_path_to(p_node);
	return data.editable_instances.has(p);
}

String Node::get_configuration_warning() const {
	return String();
}

static void _add_nodes_to_options(const Node *p_base, const Node *p_node, List<String> *r_options) {
	// A node without an owner is left out together with everything below it; p_base itself is
	// exempt. The paths run from p_base and are quoted, ready to stand as an argument.
	if (p_node != p_base && !p_node->get_owner())
		return;
	String n = p_base->get_path_to(p_node);
	r_options->push_back("\"" + n + "\"");
	for (int i = 0; i < p_node->get_child_count(); i++)
		_add_nodes_to_options(p_base, p_node->get_child(i), r_options);
}

void Node::get_argument_options(const StringName &p_function, int p_idx, List<String> *r_options) const {
	String pf = p_function;
	if ((pf == "has_node" || pf == "get_node") && p_idx == 0) {
		const Node *top = this;
		while (top->data.parent)
			top = top->data.parent;
		// Paths to the nodes of the scene this node belongs to.
		const Node *base = data.owner ? data.owner : top;
		_add_nodes_to_options(this, base, r_options);
	}
	Object::get_argument_options(p_function, p_idx, r_options);
}

Object *Node::_get_viewport_bind() const {
	return data.viewport;
}

Object *Node::_get_tree_bind() const {
	return data.tree;
}

// ---------------------------------------------------------------------------
// Bindings

void Node::_bind_methods() {
	// Bound through the wrapper, which refuses null arguments before add_child_below_node() uses
	// them.
	ObjectTypeDB::bind_method(_MD("_add_child_below_node", "node:Node", "child_node:Node", "legible_unique_name"), &Node::_add_child_below_node_bind, DEFVAL(false));

	ObjectTypeDB::bind_method(_MD("set_name", "name"), &Node::set_name);
	ObjectTypeDB::bind_method(_MD("get_name"), &Node::get_name);
	ObjectTypeDB::bind_method(_MD("add_child", "node:Node", "legible_unique_name"), &Node::add_child, DEFVAL(false));
	ObjectTypeDB::bind_method(_MD("remove_child", "node:Node"), &Node::remove_child);
	ObjectTypeDB::bind_method(_MD("get_child_count"), &Node::get_child_count);
	ObjectTypeDB::bind_method(_MD("get_children"), &Node::_get_children);
	ObjectTypeDB::bind_method(_MD("get_child:Node", "idx"), &Node::get_child);
	ObjectTypeDB::bind_method(_MD("has_node", "path"), &Node::has_node);
	ObjectTypeDB::bind_method(_MD("get_node:Node", "path"), &Node::get_node);
	ObjectTypeDB::bind_method(_MD("get_parent:Node"), &Node::get_parent);
	ObjectTypeDB::bind_method(_MD("find_node:Node", "mask", "recursive", "owned"), &Node::find_node, DEFVAL(true), DEFVAL(true));
	ObjectTypeDB::bind_method(_MD("get_node_and_resource", "path"), &Node::_get_node_and_resource_bind);
	ObjectTypeDB::bind_method(_MD("has_node_and_resource", "path"), &Node::has_node_and_resource);

	ObjectTypeDB::bind_method(_MD("is_inside_tree"), &Node::is_inside_tree);
	ObjectTypeDB::bind_method(_MD("is_a_parent_of", "node:Node"), &Node::is_a_parent_of);
	ObjectTypeDB::bind_method(_MD("is_greater_than", "node:Node"), &Node::is_greater_than);
	ObjectTypeDB::bind_method(_MD("get_path"), &Node::get_path);
	ObjectTypeDB::bind_method(_MD("get_path_to", "node:Node"), &Node::get_path_to);
	ObjectTypeDB::bind_method(_MD("add_to_group", "group", "persistent"), &Node::add_to_group, DEFVAL(false));
	ObjectTypeDB::bind_method(_MD("remove_from_group", "group"), &Node::remove_from_group);
	ObjectTypeDB::bind_method(_MD("is_in_group", "group"), &Node::is_in_group);
	ObjectTypeDB::bind_method(_MD("move_child", "child_node:Node", "pos"), &Node::move_child);
	ObjectTypeDB::bind_method(_MD("get_groups"), &Node::_get_groups);
	ObjectTypeDB::bind_method(_MD("has_persistent_groups"), &Node::has_persistent_groups);
	ObjectTypeDB::bind_method(_MD("raise"), &Node::raise);
	ObjectTypeDB::bind_method(_MD("set_owner", "owner:Node"), &Node::set_owner);
	ObjectTypeDB::bind_method(_MD("get_owner:Node"), &Node::get_owner);
	ObjectTypeDB::bind_method(_MD("remove_and_skip"), &Node::remove_and_skip);
	ObjectTypeDB::bind_method(_MD("get_index"), &Node::get_index);
	ObjectTypeDB::bind_method(_MD("get_position_in_parent"), &Node::get_position_in_parent);
	ObjectTypeDB::bind_method(_MD("print_tree"), &Node::print_tree);
	ObjectTypeDB::bind_method(_MD("set_filename", "filename"), &Node::set_filename);
	ObjectTypeDB::bind_method(_MD("get_filename"), &Node::get_filename);
	ObjectTypeDB::bind_method(_MD("propagate_notification", "what"), &Node::propagate_notification);

	ObjectTypeDB::bind_method(_MD("set_fixed_process", "enable"), &Node::set_fixed_process);
	ObjectTypeDB::bind_method(_MD("get_fixed_process_delta_time"), &Node::get_fixed_process_delta_time);
	ObjectTypeDB::bind_method(_MD("is_fixed_processing"), &Node::is_fixed_processing);
	ObjectTypeDB::bind_method(_MD("set_process", "enable"), &Node::set_process);
	ObjectTypeDB::bind_method(_MD("get_process_delta_time"), &Node::get_process_delta_time);
	ObjectTypeDB::bind_method(_MD("is_processing"), &Node::is_processing);
	ObjectTypeDB::bind_method(_MD("set_process_input", "enable"), &Node::set_process_input);
	ObjectTypeDB::bind_method(_MD("is_processing_input"), &Node::is_processing_input);
	ObjectTypeDB::bind_method(_MD("set_process_unhandled_input", "enable"), &Node::set_process_unhandled_input);
	ObjectTypeDB::bind_method(_MD("is_processing_unhandled_input"), &Node::is_processing_unhandled_input);
	ObjectTypeDB::bind_method(_MD("set_process_unhandled_key_input", "enable"), &Node::set_process_unhandled_key_input);
	ObjectTypeDB::bind_method(_MD("is_processing_unhandled_key_input"), &Node::is_processing_unhandled_key_input);
	ObjectTypeDB::bind_method(_MD("set_pause_mode", "mode"), &Node::set_pause_mode);
	ObjectTypeDB::bind_method(_MD("get_pause_mode"), &Node::get_pause_mode);
	ObjectTypeDB::bind_method(_MD("can_process"), &Node::can_process);

	ObjectTypeDB::bind_method(_MD("set_display_folded", "fold"), &Node::set_display_folded);
	ObjectTypeDB::bind_method(_MD("is_displayed_folded"), &Node::is_displayed_folded);
	ObjectTypeDB::bind_method(_MD("set_editable_instance", "node:Node", "is_editable"), &Node::set_editable_instance);
	ObjectTypeDB::bind_method(_MD("is_editable_instance", "node:Node"), &Node::is_editable_instance);
	ObjectTypeDB::bind_method(_MD("set_scene_instance_load_placeholder", "load_placeholder"), &Node::set_scene_instance_load_placeholder);
	ObjectTypeDB::bind_method(_MD("get_scene_instance_load_placeholder"), &Node::get_scene_instance_load_placeholder);

	ObjectTypeDB::bind_method(_MD("get_tree:SceneTree"), &Node::_get_tree_bind);
	ObjectTypeDB::bind_method(_MD("get_viewport:Viewport"), &Node::_get_viewport_bind);

	ObjectTypeDB::bind_method(_MD("duplicate:Node", "use_instancing"), &Node::duplicate, DEFVAL(false));
	ObjectTypeDB::bind_method(_MD("replace_by", "node:Node", "keep_data"), &Node::replace_by, DEFVAL(false));
	ObjectTypeDB::bind_method(_MD("queue_free"), &Node::queue_delete);

	ObjectTypeDB::bind_method(_MD("set_network_mode", "mode"), &Node::set_network_mode);
	ObjectTypeDB::bind_method(_MD("get_network_mode"), &Node::get_network_mode);
	ObjectTypeDB::bind_method(_MD("is_network_master"), &Node::is_network_master);
	ObjectTypeDB::bind_method(_MD("rpc_config", "method", "mode"), &Node::rpc_config);
	ObjectTypeDB::bind_method(_MD("rset_config", "property", "mode"), &Node::rset_config);

	{
		// One description serves four methods. The peer id is put in front only after the first
		// two are bound, so the _id forms list it before the method name. They are bound as native
		// methods because the number of values varies.
		MethodInfo mi;
		mi.arguments.push_back(PropertyInfo(Variant::STRING, "method"));

		mi.name = "rpc";
		ObjectTypeDB::bind_native_method(METHOD_FLAGS_DEFAULT, "rpc", &Node::_rpc_bind, mi);
		mi.name = "rpc_unreliable";
		ObjectTypeDB::bind_native_method(METHOD_FLAGS_DEFAULT, "rpc_unreliable", &Node::_rpc_unreliable_bind, mi);

		mi.arguments.push_front(PropertyInfo(Variant::INT, "peer_id"));

		mi.name = "rpc_id";
		ObjectTypeDB::bind_native_method(METHOD_FLAGS_DEFAULT, "rpc_id", &Node::_rpc_id_bind, mi);
		mi.name = "rpc_unreliable_id";
		ObjectTypeDB::bind_native_method(METHOD_FLAGS_DEFAULT, "rpc_unreliable_id", &Node::_rpc_unreliable_id_bind, mi);
	}

	ObjectTypeDB::bind_method(_MD("rset", "property", "value"), &Node::rset);
	ObjectTypeDB::bind_method(_MD("rset_id", "peer_id", "property", "value"), &Node::rset_id);
	ObjectTypeDB::bind_method(_MD("rset_unreliable", "property", "value"), &Node::rset_unreliable);
	ObjectTypeDB::bind_method(_MD("rset_unreliable_id", "peer_id", "property", "value"), &Node::rset_unreliable_id);

	BIND_CONSTANT(NOTIFICATION_ENTER_TREE);
	BIND_CONSTANT(NOTIFICATION_EXIT_TREE);
	BIND_CONSTANT(NOTIFICATION_MOVED_IN_PARENT);
	BIND_CONSTANT(NOTIFICATION_READY);
	BIND_CONSTANT(NOTIFICATION_PAUSED);
	BIND_CONSTANT(NOTIFICATION_UNPAUSED);
	BIND_CONSTANT(NOTIFICATION_FIXED_PROCESS);
	BIND_CONSTANT(NOTIFICATION_PROCESS);
	BIND_CONSTANT(NOTIFICATION_PARENTED);
	BIND_CONSTANT(NOTIFICATION_UNPARENTED);
	BIND_CONSTANT(NOTIFICATION_INSTANCED);
	BIND_CONSTANT(NOTIFICATION_DRAG_BEGIN);
	BIND_CONSTANT(NOTIFICATION_DRAG_END);
	BIND_CONSTANT(NOTIFICATION_PATH_CHANGED);

	BIND_CONSTANT(PAUSE_MODE_INHERIT);
	BIND_CONSTANT(PAUSE_MODE_STOP);
	BIND_CONSTANT(PAUSE_MODE_PROCESS);

	BIND_CONSTANT(NETWORK_MODE_INHERIT);
	BIND_CONSTANT(NETWORK_MODE_MASTER);
	BIND_CONSTANT(NETWORK_MODE_SLAVE);

	BIND_CONSTANT(RPC_MODE_DISABLED);
	BIND_CONSTANT(RPC_MODE_REMOTE);
	BIND_CONSTANT(RPC_MODE_SYNC);
	BIND_CONSTANT(RPC_MODE_MASTER);
	BIND_CONSTANT(RPC_MODE_SLAVE);

	ADD_SIGNAL(MethodInfo("renamed"));
	ADD_SIGNAL(MethodInfo("enter_tree"));
	ADD_SIGNAL(MethodInfo("exit_tree"));

	ADD_PROPERTYNZ(PropertyInfo(Variant::INT, "process/pause_mode", PROPERTY_HINT_ENUM, "Inherit,Stop,Process"), "set_pause_mode", "get_pause_mode");
	ADD_PROPERTYNZ(PropertyInfo(Variant::BOOL, "editor/display_folded", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR), "set_display_folded", "is_displayed_folded");

	// These only tell scripts which callbacks they may define and with what arguments; no C++
	// method is attached to the names.
	ObjectTypeDB::add_virtual_method("Node", MethodInfo("_process", PropertyInfo(Variant::REAL, "delta")));
	ObjectTypeDB::add_virtual_method("Node", MethodInfo("_fixed_process", PropertyInfo(Variant::REAL, "delta")));
	ObjectTypeDB::add_virtual_method("Node", MethodInfo("_enter_tree"));
	ObjectTypeDB::add_virtual_method("Node", MethodInfo("_exit_tree"));
	ObjectTypeDB::add_virtual_method("Node", MethodInfo("_ready"));
	ObjectTypeDB::add_virtual_method("Node", MethodInfo("_input", PropertyInfo(Variant::INPUT_EVENT, "event")));
	ObjectTypeDB::add_virtual_method("Node", MethodInfo("_unhandled_input", PropertyInfo(Variant::INPUT_EVENT, "event")));
	ObjectTypeDB::add_virtual_method("Node", MethodInfo("_unhandled_key_input", PropertyInfo(Variant::INPUT_EVENT, "key_event")));
}

Node::Node() {
}

// Cache and index are freed first, because a failing check below returns at once. By this time
// NOTIFICATION_PREDELETE should have detached the node from its parent and removed its children,
// and the checks report it if not.
Node::~Node() {
	if (data.path_cache)
		memdelete(data.path_cache);
	data.path_cache = nullptr;
	if (data.child_index)
		memdelete(data.child_index);
	data.child_index = nullptr;

	ERR_FAIL_COND(data.parent);
	ERR_FAIL_COND(data.children.size());
}
