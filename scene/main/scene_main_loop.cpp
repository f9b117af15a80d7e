/*
 * Keeps node groups and runs the per-frame and input steps over them; also handles scene changes,
 * window layout, queued deletion and remote calls for one tree under a root viewport. iteration()
 * and idle() fix the order of a step: transform notifications, group notifications, unique calls,
 * viewport updates, then deletions once root_lock has dropped. Group walks run on a copy of the
 * members and raise call_lock, so node_removed() can record nodes the walk must skip. Both locks
 * also make _change_scene() put itself off. Remote calls leave through _rpc() and arrive through
 * _network_poll(), with two caches that replace node paths by numbers.
 */
#include "scene/main/scene_main_loop.h"
#include "scene/main/scene_tree_live_edit.h"

#include "core/array.h"
#include "core/globals.h"
#include "core/io/marshalls.h"
#include "core/io/resource_loader.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "core/os/keyboard.h"
#include "core/os/mutex.h"
#include "core/os/os.h"
#include "core/print_string.h"
#include "core/script_language.h"
#include "scene/main/node.h"
#include "scene/main/viewport.h"
#include "servers/visual_server.h"
#include "scene/resources/packed_scene.h"
#include "servers/physics_2d_server.h"
#include "servers/physics_server.h"

enum {
	// Sent to objects whose transform changed since the last flush.
	TREE_NOTIFICATION_TRANSFORM_CHANGED = 29,
};

// --- SceneTreeTimer -------------------------------------------------------

void SceneTreeTimer::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_time_left", "time"), &SceneTreeTimer::set_time_left);
	ObjectTypeDB::bind_method(_MD("get_time_left"), &SceneTreeTimer::get_time_left);
	// Emitted by SceneTree::_process_timers(), by the same name, after the timer has left the
	// tree's list.
	ADD_SIGNAL(MethodInfo("timeout"));
}

// --- Groups ---------------------------------------------------------------

SceneTree::Group *SceneTree::add_to_group(const StringName &p_group, Node *p_node) {
	// The pointer returned refers to the record inside group_map. It holds until
	// remove_from_group() erases the group along with its last member; a later join makes a new
	// record.
	Map<StringName, Group>::Element *E = group_map.find(p_group);
	if (!E)
		E = group_map.insert(p_group, Group());

	// A node records the group record it joined, so a second join is found
	// without searching the members (groups can be large). A node that has
	// no entry for the group yet is joining it for the first time.
	const Map<StringName, Node::GroupData>::Element *G = p_node->data.grouped.find(p_group);
	if (G && G->get().group == &E->get()) {
		// A repeated join reports an error but still hands back the group, and the node is not
		// listed twice.
		ERR_FAIL_V(&E->get());
	}
	E->get().nodes.push_back(p_node);
	// Appending may break tree order. Sorting waits until the list is next read, so a thousand
	// joins in a row cost one sort.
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
			// remove() closes the gap and keeps the others in order, so the group needs no new
			// sort. The vector copies on write, so a walk in progress keeps its own list.
			nodes.remove(i);
			break;
		}
	}
	// Empty groups are not kept. The record is freed here, so neither E nor a pointer that
	// add_to_group() gave out for this group may be used afterwards.
	if (nodes.empty())
		group_map.erase(E);
}

bool SceneTree::has_group(const StringName &p_identifier) const {
	const Map<StringName, Group>::Element *E = group_map.find(p_identifier);
	return E && !E->get().nodes.empty();
}

// Brings the members into tree order on demand. If a walk still shares the member block, the sort
// works on a fresh copy and the order of that walk stays as it was.
void SceneTree::_update_group_order(Group &g) {
	if (!g.changed)
		return;
	if (!g.nodes.empty())
		g.nodes.sort_custom<Node::Comparator>();
	g.changed = false;
}

// Closes a walk opened with call_lock++. Walks nest when a handler starts another one, and they
// share call_skip, so the set may be emptied only when the outermost walk ends. With call_lock at
// 2, the inner end leaves 1 and the outer walk still sees which nodes were removed meanwhile.
void SceneTree::_end_walk() {
	call_lock--;
	if (call_lock == 0)
		call_skip.clear();
}

// Appends to p_list without clearing it first. An unknown group adds nothing.
void SceneTree::get_nodes_in_group(const StringName &p_group, List<Node *> *p_list) {
	Map<StringName, Group>::Element *E = group_map.find(p_group);
	if (!E)
		return;
	_update_group_order(E->get());
	const Vector<Node *> &nodes = E->get().nodes;
	for (int i = 0; i < nodes.size(); i++)
		p_list->push_back(nodes[i]);
}

Array SceneTree::_get_nodes_in_group(const StringName &p_group) {
	Array ret;
	List<Node *> nodes;
	get_nodes_in_group(p_group, &nodes);
	for (List<Node *>::Element *E = nodes.front(); E; E = E->next())
		ret.push_back((Object *)E->get());
	return ret;
}

// A group's members in tree order, as the copy a walk runs on: members may
// join or leave while it runs. The copy shares the member block, so nothing
// is allocated unless the group changes during the walk.
Vector<Node *> SceneTree::_members_for_walk(Group &g) {
	_update_group_order(g);
	return g.nodes;
}

// The same for a group named by the caller; empty when it has no members.
Vector<Node *> SceneTree::_members_for_walk(const StringName &p_group) {
	Map<StringName, Group>::Element *E = group_map.find(p_group);
	if (!E || E->get().nodes.empty())
		return Vector<Node *>();
	return _members_for_walk(E->get());
}

// The flags choose between three ways. GROUP_CALL_UNIQUE without GROUP_CALL_REALTIME stores the
// call for _flush_ugc(); GROUP_CALL_REALTIME calls the members right here; otherwise one message
// per member goes to the message queue. GROUP_CALL_MULTILEVEL counts on the realtime path only. A
// stored call also loses GROUP_CALL_REVERSE, as the flush passes GROUP_CALL_REALTIME alone.
void SceneTree::call_group(uint32_t p_call_flags, const StringName &p_group, const StringName &p_function, VARIANT_ARG_DECLARE) {
	Map<StringName, Group>::Element *E = group_map.find(p_group);
	if (!E)
		return;
	Group &g = E->get();
	if (g.nodes.empty())
		return;

	if ((p_call_flags & GROUP_CALL_UNIQUE) && !(p_call_flags & GROUP_CALL_REALTIME)) {
		// _flush_ugc() loops until the table is empty, so a unique call that queued itself again
		// from there would keep it going without end. Such requests are refused with an error.
		ERR_FAIL_COND(ugc_locked);

		UGCall ug;
		ug.call = p_function;
		ug.group = p_group;
		// The first request wins: another one for the same group and method before the flush is
		// dropped, even when its arguments differ.
		if (unique_group_calls.has(ug))
			return;

		VARIANT_ARGPTRS;
		Vector<Variant> args;
		// Unused argument slots are nil, so the first nil ends the list: 1, nil, 3 is stored as
		// the single argument 1. The realtime and queued paths below count their arguments the
		// same way.
		for (int i = 0; i < VARIANT_ARG_MAX; i++) {
			if (argptr[i]->get_type() == Variant::NIL)
				break;
			args.push_back(*argptr[i]);
		}
		unique_group_calls[ug] = args;
		return;
	}

	// nodes points into the block held by nodes_copy, which therefore has to live until the walk
	// ends. g must not be touched during the walk, because a handler may empty the group and so
	// have its record erased.
	Vector<Node *> nodes_copy = _members_for_walk(g);
	Node *const *nodes = nodes_copy.ptr();
	int node_count_copy = nodes_copy.size();

	VARIANT_ARGPTRS;
	int argc = 0;
	while (argc < VARIANT_ARG_MAX && argptr[argc]->get_type() != Variant::NIL)
		argc++;

	call_lock++;
	for (int k = 0; k < node_count_copy; k++) {
		// With three members, GROUP_CALL_REVERSE turns k = 0, 1, 2 into the indices 2, 1, 0.
		int i = (p_call_flags & GROUP_CALL_REVERSE) ? node_count_copy - 1 - k : k;
		Node *n = nodes[i];
		// A node in call_skip may already have been freed, so its address is compared and not
		// followed. Testing for an empty set first spares the lookup in the usual case.
		if (!call_skip.empty() && call_skip.has(n))
			continue;

		if (p_call_flags & GROUP_CALL_REALTIME) {
			if (p_call_flags & GROUP_CALL_MULTILEVEL) {
				n->call_multilevel(p_function, argptr, argc);
			} else {
				Variant::CallError err;
				n->call(p_function, argptr, argc, err);
			}
		} else {
			// Queued by instance ID and not by pointer, since the node may be freed before the
			// queue is flushed.
			MessageQueue::get_singleton()->push_call(n->get_instance_ID(), p_function, argptr, argc);
		}
	}
	_end_walk();
}

// The same walk as in call_group(), with a notification in place of a method. Of the flags, only
// GROUP_CALL_REVERSE and GROUP_CALL_REALTIME are looked at here; without the latter the
// notification goes through the message queue.
void SceneTree::notify_group(uint32_t p_call_flags, const StringName &p_group, int p_notification) {
	Vector<Node *> nodes_copy = _members_for_walk(p_group);
	if (nodes_copy.empty())
		return;
	Node *const *nodes = nodes_copy.ptr();
	int count = nodes_copy.size();

	call_lock++;
	for (int k = 0; k < count; k++) {
		int i = (p_call_flags & GROUP_CALL_REVERSE) ? count - 1 - k : k;
		Node *n = nodes[i];
		if (!call_skip.empty() && call_skip.has(n))
			continue;
		if (p_call_flags & GROUP_CALL_REALTIME)
			n->notification(p_notification);
		else
			MessageQueue::get_singleton()->push_notification(n->get_instance_ID(), p_notification);
	}
	_end_walk();
}

void SceneTree::set_group(uint32_t p_call_flags, const StringName &p_group, const String &p_name, const Variant &p_value) {
	Vector<Node *> nodes_copy = _members_for_walk(p_group);
	if (nodes_copy.empty())
		return;
	Node *const *nodes = nodes_copy.ptr();
	int count = nodes_copy.size();
	// Converted once before the walk, so the members share one name instead of each conversion
	// looking the text up again.
	StringName prop = p_name;

	call_lock++;
	for (int k = 0; k < count; k++) {
		int i = (p_call_flags & GROUP_CALL_REVERSE) ? count - 1 - k : k;
		Node *n = nodes[i];
		if (!call_skip.empty() && call_skip.has(n))
			continue;
		if (p_call_flags & GROUP_CALL_REALTIME)
			n->set(prop, p_value);
		else
			MessageQueue::get_singleton()->push_set(n->get_instance_ID(), prop, p_value);
	}
	_end_walk();
}

// A frame notifies every member of the processing groups, objects spread
// over the heap: on a tree larger than the caches each one would be a wait
// on memory. So the walk starts fetching the member NOTIFY_AHEAD places on:
// its object header and tree fields (the first line) and the first fields of
// its class past the Node part, which its handler reads. An idle frame of
// 100,000 processing nodes takes about 280 us instead of 340 (Release,
// medians of interleaved runs); on 10,000 nodes, which fit in the caches,
// it makes no difference.
enum {
	NOTIFY_AHEAD = 12,
};

// A prefetch is a hint that does not fault, so it may be given a node that an earlier handler has
// freed: addresses are computed here, but no field is read.
static _FORCE_INLINE_ void _prefetch_member(const Node *p_node) {
#if defined(__GNUC__)
	const char *p = (const char *)p_node;
	__builtin_prefetch(p);
	__builtin_prefetch(p + sizeof(Node));
#else
	(void)p_node;
#endif
}

void SceneTree::_notify_group_pause(const StringName &p_group, int p_notification) {
	Vector<Node *> nodes_copy = _members_for_walk(p_group);
	if (nodes_copy.empty())
		return;
	Node *const *nodes = nodes_copy.ptr();
	int count = nodes_copy.size();

	// Members of the tree's groups are inside the tree, so while the tree
	// runs every one of them can process; only a paused tree asks each.
	call_lock++;
	for (int i = 0; i < count; i++) {
		// The test keeps the index inside the copy. With 20 members, steps 0 to 7 fetch members 12
		// to 19 and steps 8 to 19 fetch nothing.
		if (i + NOTIFY_AHEAD < count)
			_prefetch_member(nodes[i + NOTIFY_AHEAD]);
		Node *n = nodes[i];
		if (!call_skip.empty() && call_skip.has(n))
			continue;
		// pause is read again for each member, so a handler that pauses the tree already affects
		// the rest of this walk.
		if (pause && !n->can_process())
			continue;
		n->notification(p_notification);
	}
	_end_walk();
}

// Offers the event to the members in reverse tree order, so a node later in the tree is asked
// before those ahead of it. The walk stops as soon as input_handled is set, and members that
// cannot process at the moment are passed over.
void SceneTree::_call_input_pause(const StringName &p_group, const StringName &p_method, const InputEvent &p_input) {
	Vector<Node *> nodes_copy = _members_for_walk(p_group);
	if (nodes_copy.empty())
		return;
	Node *const *nodes = nodes_copy.ptr();
	int count = nodes_copy.size();

	Variant ev = p_input;
	const Variant *v[1] = { &ev };

	call_lock++;
	for (int i = count - 1; i >= 0; i--) {
		if (input_handled)
			break;
		Node *n = nodes[i];
		if (!call_skip.empty() && call_skip.has(n))
			continue;
		if (!n->can_process())
			continue;
		n->call_multilevel(p_method, v, 1);
	}
	_end_walk();
}

void SceneTree::_flush_ugc() {
	ugc_locked = true;
	while (unique_group_calls.size()) {
		Map<UGCall, Vector<Variant>>::Element *E = unique_group_calls.front();
		// The key and the arguments are copied out first, because erasing E frees them before the
		// call is made.
		UGCall key = E->key();
		Variant v[VARIANT_ARG_MAX];
		for (int i = 0; i < E->get().size() && i < VARIANT_ARG_MAX; i++)
			v[i] = E->get()[i];
		// Erased before the call: the call itself may queue new unique calls
		// only after the flush, and the entry must not be run twice.
		unique_group_calls.erase(E);
		// Slots without a stored argument are still nil, which call_group() reads as the end of
		// the arguments.
		call_group(GROUP_CALL_REALTIME, key.group, key.call, v[0], v[1], v[2], v[3], v[4]);
	}
	ugc_locked = false;
}

// Script entry for call_group(): flags, group and method, then the arguments to pass on. With five
// values in all, MIN(5 - 3, VARIANT_ARG_MAX) copies two; values beyond VARIANT_ARG_MAX are not
// passed on. The result is nil, since the members' return values are not collected.
Variant SceneTree::_call_group(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	r_error.error = Variant::CallError::CALL_OK;

	ERR_FAIL_COND_V(p_argcount<3, Variant());
	ERR_FAIL_COND_V(!p_args[0]->is_num(), Variant());
	ERR_FAIL_COND_V(p_args[1]->get_type()!=Variant::STRING, Variant());
	ERR_FAIL_COND_V(p_args[2]->get_type()!=Variant::STRING, Variant());

	int flags = *p_args[0];
	StringName group = *p_args[1];
	StringName method = *p_args[2];
	Variant v[VARIANT_ARG_MAX];
	for (int i = 0; i < MIN(p_argcount - 3, VARIANT_ARG_MAX); i++)
		v[i] = *p_args[i + 3];

	call_group(flags, group, method, v[0], v[1], v[2], v[3], v[4]);
	return Variant();
}

// --- Tree changes ---------------------------------------------------------

void SceneTree::node_removed(Node *p_node) {
	// Cleared before the signal goes out, so its handlers do not find the leaving node as the
	// current scene.
	if (current_scene == p_node)
		current_scene = nullptr;
	emit_signal(sn_node_removed, (Object *)p_node);
	// Recorded only while a walk is open, because the end of the outermost walk is what clears the
	// set. An address left in it could match a later node allocated at the same place.
	if (call_lock > 0)
		call_skip.insert(p_node);
}

void SceneTree::tree_changed() {
	tree_version++;
	emit_signal(sn_tree_changed);
}

int SceneTree::get_node_count() const {
	return node_count;
}

// --- Deletion queue -------------------------------------------------------

void SceneTree::queue_delete(Object *p_object) {
	ERR_FAIL_NULL(p_object);
	// A counted object belongs to its references: freeing it here would
	// leave them pointing at freed memory.
	Reference *ref = Object::cast_to<Reference>(p_object);
	if (ref && ref->reference_get_count() > 0) {
		ERR_EXPLAIN("Can't queue a Reference for deletion while it is still referenced; it is freed when its last reference goes.");
		ERR_FAIL();
	}

	// The lock covers the flag and the queue together, so other threads may queue deletions too.
	// The ID is stored instead of the pointer: an object queued twice, or freed by other means in
	// between, no longer resolves when the flush reaches it and is passed over.
	MutexLock lock(tree_lock);
	p_object->_set_queued_for_deletion(true);
	delete_queue.push_back(p_object->get_instance_ID());
}

void SceneTree::_flush_delete_queue() {
	// The lock covers the queue, not the deletions: an object's clean-up may
	// wait for a thread that is queueing a deletion itself.
	while (true) {
		ObjectID id;
		{
			MutexLock lock(tree_lock);
			// The break leaves the outer loop, and the lock is released with its scope. As the
			// queue is examined afresh on each pass, objects queued by a destructor during the
			// flush are freed in the same flush.
			if (delete_queue.empty())
				break;
			id = delete_queue.front()->get();
			delete_queue.pop_front();
		}
		Object *obj = ObjectDB::get_instance(id);
		if (obj)
			memdelete(obj);
	}
}

// --- Transform notifications ----------------------------------------------

List<Object *>::Element *SceneTree::xform_change_list_add(Object *p_object) {
	// The element is returned so that the object can take itself out again without a search. It is
	// valid until it is removed or the flush pops it.
	return xform_change_list.push_back(p_object);
}

void SceneTree::xform_change_list_remove(List<Object *>::Element *p_element) {
	if (p_element)
		xform_change_list.erase(p_element);
}

void SceneTree::_flush_transform_notifications() {
	while (xform_change_list.size()) {
		Object *obj = xform_change_list.front()->get();
		// Popped before the notification, so a handler may add objects again, this one included.
		// Such entries are handled by the same loop, which goes on until the list is empty. The
		// element from xform_change_list_add() no longer exists when the handler runs.
		xform_change_list.pop_front();
		obj->notification(TREE_NOTIFICATION_TRANSFORM_CHANGED);
	}
}

// --- Frame steps ----------------------------------------------------------

// The quit behaviour stays as configured: start-up applies
// "application/auto_accept_quit" before the tree is initialised.
void SceneTree::init() {
	initialized = true;
	input_handled = false;
	pause = false;

	// Attaching the root brings its nodes into the tree, which can run their code, so the flags
	// above have their starting values by then.
	root->_set_tree(this);
	MainLoop::init();
}

// One fixed step. Transform changes still pending are reported before the fixed-process code runs;
// unique calls queued by that code run next; and the transforms both have changed are reported
// before the viewports update their worlds. The result is true once the main loop should stop.
bool SceneTree::iteration(float p_time) {
	// While root_lock is above zero, _change_scene() queues itself again instead of swapping the
	// scene, so the current scene is not taken away under a running handler.
	root_lock++;
	current_frame++;

	_flush_transform_notifications();

	MainLoop::iteration(p_time);
	fixed_process_time = p_time;

	emit_signal(sn_fixed_frame);

	_notify_group_pause(sn_fixed_process, Node::NOTIFICATION_FIXED_PROCESS);
	_flush_ugc();
	_flush_transform_notifications();
	call_group(GROUP_CALL_REALTIME, sn_viewports, sn_update_worlds);
	root_lock--;

	// Deletions wait until the walks and flushes of this step are over, so a node can queue itself
	// from its own handler and still return normally.
	_flush_delete_queue();

	return _quit;
}

bool SceneTree::idle(float p_time) {
	root_lock++;
	MainLoop::idle(p_time);
	idle_process_time = p_time;

	// Packets are handled ahead of the idle signal and the process walk, so remote calls and
	// values already take effect for this frame's processing.
	_network_poll();

	emit_signal(sn_idle_frame);
	_flush_transform_notifications();

	_notify_group_pause(sn_idle_process, Node::NOTIFICATION_PROCESS);

	// The window size is polled here, after the process walk, so nodes learn of a new size through
	// "screen_resized" at the end of their frame. last_screen_size is stored before the signal, so
	// each change is reported once. Without an OS singleton the size counts as 0x0.
	Size2 win_size = OS::get_singleton() ? OS::get_singleton()->get_window_size() : Size2();
	if (win_size != last_screen_size) {
		last_screen_size = win_size;
		_update_root_rect();
		emit_signal("screen_resized");
	}

	_flush_ugc();
	_flush_transform_notifications();
	call_group(GROUP_CALL_REALTIME, sn_viewports, sn_update_worlds);

	root_lock--;
	_flush_delete_queue();

	// Timers run outside root_lock and after the deletion flush, so an object that a "timeout"
	// handler queues for deletion lives on until a later flush.
	_process_timers(p_time);

	return _quit;
}

void SceneTree::_process_timers(float p_time) {
	if (timers.empty())
		return;
	// Only the timers present now are stepped: a "timeout" handler may
	// create timers, which join the list after this walk's last entry and
	// start counting next frame.
	List<Ref<SceneTreeTimer>>::Element *last = timers.back();
	List<Ref<SceneTreeTimer>>::Element *E = timers.front();
	while (E) {
		// The next entry is read first, because E may be erased and freed below.
		List<Ref<SceneTreeTimer>>::Element *next = (E == last) ? nullptr : E->next();
		// Holds a reference of its own: erasing the entry may drop the last other one, and the
		// signal is emitted after that.
		Ref<SceneTreeTimer> timer = E->get();
		float time_left = timer->get_time_left() - p_time;
		timer->set_time_left(time_left);
		// Strictly below zero: a timer of 0.5 s stepped by 0.25 s goes to 0.25, then to 0, and
		// fires on the third step at -0.25.
		if (time_left < 0) {
			timers.erase(E);
			timer->emit_signal("timeout");
		}
		E = next;
	}
}

// The list keeps its own reference, so the countdown goes on and "timeout" is emitted even if the
// caller drops the one returned.
Ref<SceneTreeTimer> SceneTree::create_timer(float p_delay_sec) {
	Ref<SceneTreeTimer> stt;
	stt.instance();
	stt->set_time_left(p_delay_sec);
	timers.push_back(stt);
	return stt;
}

void SceneTree::finish() {
	// Queued deletions and unique calls are settled while the root and its groups are still in
	// place.
	_flush_delete_queue();
	_flush_ugc();

	initialized = false;
	MainLoop::finish();

	// The root leaves the tree before it is freed, so its nodes go through their exit while the
	// tree object still exists. The pointer is set to null because the destructor frees the root
	// too if it is still set.
	if (root) {
		root->_set_tree(nullptr);
		memdelete(root);
		root = nullptr;
	}
	// Nodes queued while the tree was taken away are freed with it.
	_flush_delete_queue();
	timers.clear();
}

// --- Input ----------------------------------------------------------------

void SceneTree::input_text(const String &p_text) {
	root_lock++;
	call_group(GROUP_CALL_REALTIME, sn_viewports, "_vp_input_text", p_text);
	root_lock--;
}

// Delivers an event to the viewports in up to two rounds: "_vp_input" first, then
// "_vp_unhandled_input" if nothing has set input_handled. Unique calls and the message queue are
// flushed after each round, so a deferred handler of the first round can still mark the event as
// handled before the second one is decided.
void SceneTree::input_event(const InputEvent &p_event) {
	if (editor_hint && (p_event.type == InputEvent::JOYSTICK_MOTION || p_event.type == InputEvent::JOYSTICK_BUTTON))
		return;

	root_lock++;
	input_handled = false;

	InputEvent ev = p_event;
	// The count rises by one for each event delivered, and both rounds carry the same number, so
	// receivers can tell whether they have seen an event before.
	ev.ID = ++last_event_id;

	MainLoop::input_event(ev);

	// Built once, on the first event, and reused for the later ones.
	static const StaticStringName vp_input("_vp_input");
	static const StaticStringName vp_unhandled_input("_vp_unhandled_input");
	call_group(GROUP_CALL_REALTIME, sn_viewports, vp_input, ev);

	ScriptDebugger *sd = ScriptDebugger::get_singleton();
	// Under a remote debugger, a fresh press of F8 asks it to quit. Releases and key repeats do
	// not count.
	if (sd && sd->is_remote() && ev.type == InputEvent::KEY && ev.key.pressed && !ev.key.echo && ev.key.scancode == KEY_F8)
		sd->request_quit();

	_flush_ugc();
	// Lowered before the messages are flushed: a scene change queued by a handler would otherwise
	// find the lock raised and merely queue itself again.
	root_lock--;
	if (MessageQueue::get_singleton())
		MessageQueue::get_singleton()->flush();

	if (input_handled)
		return;

	root_lock++;
	call_group(GROUP_CALL_REALTIME, sn_viewports, vp_unhandled_input, ev);
	input_handled = true;
	_flush_ugc();
	root_lock--;
	if (MessageQueue::get_singleton())
		MessageQueue::get_singleton()->flush();
}

void SceneTree::drop_files(const Vector<String> &p_files, int p_from_screen) {
	Array files;
	for (int i = 0; i < p_files.size(); i++)
		files.push_back(p_files[i]);
	emit_signal("files_dropped", files, p_from_screen);
	MainLoop::drop_files(p_files, p_from_screen);
}

void SceneTree::_notification(int p_notification) {
	switch (p_notification) {
		case NOTIFICATION_WM_QUIT_REQUEST: {
			if (root)
				root->propagate_notification(p_notification);
			// The nodes hear of the request first. With accept_quit off it is only passed on to
			// them, and the loop runs until something else sets _quit.
			if (accept_quit)
				_quit = true;
		} break;
		case NOTIFICATION_WM_UNFOCUS_REQUEST: {
			// Goes to the members of the "input" group alone, while the cases below propagate
			// through the whole tree.
			notify_group(GROUP_CALL_REALTIME | GROUP_CALL_MULTILEVEL, "input", NOTIFICATION_WM_UNFOCUS_REQUEST);
		} break;
		case NOTIFICATION_WM_FOCUS_IN:
		case NOTIFICATION_WM_FOCUS_OUT:
		case NOTIFICATION_OS_MEMORY_WARNING: {
			if (root)
				root->propagate_notification(p_notification);
		} break;
		default:
			break;
	}
}

// --- Pause ----------------------------------------------------------------

void SceneTree::set_pause(bool p_enabled) {
	// Repeated requests are dropped, so nodes are told of real changes only.
	if (p_enabled == pause)
		return;
	// Set before the physics servers and the nodes are told, so a handler that asks is_paused()
	// gets the new state.
	pause = p_enabled;
	if (PhysicsServer::get_singleton())
		PhysicsServer::get_singleton()->set_active(!p_enabled);
	if (Physics2DServer::get_singleton())
		Physics2DServer::get_singleton()->set_active(!p_enabled);
	if (root)
		root->propagate_notification(p_enabled ? Node::NOTIFICATION_PAUSED : Node::NOTIFICATION_UNPAUSED);
}

bool SceneTree::is_paused() const {
	return pause;
}

// --- Screen stretch -------------------------------------------------------

void SceneTree::set_screen_stretch(StretchMode p_mode, StretchAspect p_aspect, const Size2 p_minsize) {
	stretch_mode = p_mode;
	stretch_aspect = p_aspect;
	stretch_min = p_minsize;
	_update_root_rect();
}

// black_bars uses a Rect2 as four margins: pos holds left and top, and size holds right and bottom
// instead of an extent.
void SceneTree::get_screen_black_bars(int &r_left, int &r_top, int &r_right, int &r_bottom) const {
	r_left = (int)black_bars.pos.x;
	r_top = (int)black_bars.pos.y;
	r_right = (int)black_bars.size.x;
	r_bottom = (int)black_bars.size.y;
}

// Fits the root viewport to the window. viewport_size is the resolution the content works in,
// screen_size the part of the window it covers, and what remains of the window becomes black bars.
// Runs when the stretch settings are changed and when idle() finds a new window size.
void SceneTree::_update_root_rect() {
	if (!root)
		return;
	Size2 video_mode = OS::get_singleton() ? OS::get_singleton()->get_window_size() : Size2();

	if (stretch_mode == STRETCH_MODE_DISABLED) {
		root->set_rect(Rect2(Point2(), video_mode));
		return;
	}

	Size2 desired_res = stretch_min;
	// A minimised window reports 0x0, and a project may leave the base size
	// unset: there is no aspect to keep then, so the last layout stays.
	if (desired_res.x <= 0 || desired_res.y <= 0 || video_mode.x <= 0 || video_mode.y <= 0)
		return;

	Size2 viewport_size;
	Size2 screen_size;

	float viewport_aspect = desired_res.x / desired_res.y;
	float video_mode_aspect = video_mode.x / video_mode.y;

	// The whole window is covered, without bars. With STRETCH_ASPECT_IGNORE the picture may be
	// distorted: a base of 800x400 in an 800x800 window is scaled by 1 across and by 2 down. The
	// small tolerance lets shapes that differ by float rounding alone count as equal.
	if (stretch_aspect == STRETCH_ASPECT_IGNORE || Math::abs(viewport_aspect - video_mode_aspect) < 0.00001) {
		viewport_size = desired_res;
		screen_size = video_mode;
	} else if (viewport_aspect < video_mode_aspect) {
		// The window is wider than the base size.
		if (stretch_aspect == STRETCH_ASPECT_KEEP_HEIGHT) {
			// Keeps the base height and shows more at the sides: a base of 800x400 (aspect 2) in a
			// 1000x400 window (aspect 2.5) gives 400 * 2.5 = 1000, so a viewport of 1000x400.
			viewport_size = Size2(desired_res.y * video_mode_aspect, desired_res.y);
			screen_size = video_mode;
		} else {
			// Keeps the base size and covers less of the window: in the same 1000x400 window the
			// covered width is 400 * 2 = 800, which leaves 200 for the bars at the sides.
			viewport_size = desired_res;
			screen_size = Size2(video_mode.y * viewport_aspect, video_mode.y);
		}
	} else {
		// The window is taller than the base size.
		if (stretch_aspect == STRETCH_ASPECT_KEEP_WIDTH) {
			// Keeps the base width and shows more in height: a base of 800x400 in an 800x800
			// window (aspect 1) gives 800 / 1 = 800, so a viewport of 800x800.
			viewport_size = Size2(desired_res.x, desired_res.x / video_mode_aspect);
			screen_size = video_mode;
		} else {
			// In the same 800x800 window the covered height is 800 / 2 = 400, which leaves 400 for
			// the bars above and below.
			viewport_size = desired_res;
			screen_size = Size2(video_mode.x, video_mode.x / viewport_aspect);
		}
	}

	// Whole pixels from here on. Rounding down keeps the covered part from growing past the
	// window.
	screen_size = Size2(Math::floor(screen_size.x), Math::floor(screen_size.y));
	viewport_size = Size2(Math::floor(viewport_size.x), Math::floor(viewport_size.y));

	Size2 margin;
	// One dimension of screen_size equals that of the window in each case above, so bars are
	// needed in one direction at most. A window 1000 wide with 800 covered gets round(200 / 2) =
	// 100 on either side.
	if (screen_size.x < video_mode.x) {
		margin.x = Math::round((video_mode.x - screen_size.x) / 2.0);
		black_bars = Rect2(margin.x, 0, margin.x, 0);
	} else if (screen_size.y < video_mode.y) {
		margin.y = Math::round((video_mode.y - screen_size.y) / 2.0);
		black_bars = Rect2(0, margin.y, 0, margin.y);
	} else {
		black_bars = Rect2();
	}
	if (VisualServer::get_singleton())
		VisualServer::get_singleton()->black_bars_set_margins((int)black_bars.pos.x, (int)black_bars.pos.y, (int)black_bars.size.x, (int)black_bars.size.y);

	switch (stretch_mode) {
		case STRETCH_MODE_2D: {
			// The root draws straight into the covered part of the window at the window's
			// resolution, while the size override lets the content go on working in units of
			// viewport_size.
			root->set_as_render_target(false);
			root->set_rect(Rect2(margin, screen_size));
			root->set_size_override_stretch(true);
			root->set_size_override(true, viewport_size);
		} break;
		case STRETCH_MODE_VIEWPORT: {
			// The root renders into a target of viewport_size pixels, and the finished image is
			// then scaled to the covered part of the window.
			root->set_rect(Rect2(Point2(), viewport_size));
			root->set_size_override_stretch(false);
			root->set_size_override(false, Size2());
			root->set_as_render_target(true);
			root->set_render_target_update_mode(Viewport::RENDER_TARGET_UPDATE_ALWAYS);
			root->set_render_target_to_screen_rect(Rect2(margin, screen_size));
		} break;
		default:
			break;
	}
}

// --- Scenes ---------------------------------------------------------------

void SceneTree::set_current_scene(Node *p_scene) {
	// Null is accepted and leaves the tree without a current scene. Nothing is added, removed or
	// freed here.
	ERR_FAIL_COND(p_scene && p_scene->get_parent()!=root);
	current_scene = p_scene;
}

void SceneTree::_set_current_scene_bind(Object *p_scene) {
	Node *n = Object::cast_to<Node>(p_scene);
	// The cast turns an object of another type into null, which would pass as a request for no
	// scene, so that case is told apart from a real null and refused.
	ERR_FAIL_COND(p_scene && !n);
	set_current_scene(n);
}

void SceneTree::add_current_scene(Node *p_current) {
	ERR_FAIL_NULL(p_current);
	// Set before add_child(), so code that runs as the scene enters the tree already finds it as
	// the current one.
	current_scene = p_current;
	root->add_child(p_current);
}

Error SceneTree::change_scene(const String &p_path) {
	Ref<PackedScene> new_scene = ResourceLoader::load(p_path);
	// A failed load returns before anything has changed, so the current scene stays.
	if (new_scene.is_null())
		return ERR_CANT_OPEN;
	return change_scene_to(new_scene);
}

// Builds the new scene at once, so a failure can be returned to the caller, and leaves the swap to
// a deferred _change_scene(). A null p_scene is no error: the current scene is then removed and
// nothing takes its place.
Error SceneTree::change_scene_to(const Ref<PackedScene> &p_scene) {
	Node *new_scene = nullptr;
	if (p_scene.is_valid()) {
		new_scene = p_scene->instance();
		ERR_FAIL_COND_V(!new_scene, ERR_CANT_CREATE);
	}

	Variant arg = (Object *)new_scene;
	const Variant *args[1] = { &arg };
	MessageQueue::get_singleton()->push_call(get_instance_ID(), "_change_scene", args, 1);
	return OK;
}

Error SceneTree::reload_current_scene() {
	ERR_FAIL_COND_V(!current_scene, ERR_UNCONFIGURED);
	// Reloading starts from the scene's file, so changes made to the running nodes are not carried
	// over.
	String fname = current_scene->get_filename();
	return change_scene(fname);
}

void SceneTree::_change_scene_bind(Object *p_to) {
	Node *n = Object::cast_to<Node>(p_to);
	ERR_FAIL_COND(p_to && !n);
	_change_scene(n);
}

void SceneTree::_change_scene(Node *p_to) {
	// Checked before the old scene is touched, so a refused node leaves the current scene in
	// place.
	if (p_to)
		ERR_FAIL_COND(p_to->get_parent() != nullptr);

	if (current_scene) {
		Node *old = current_scene;
		if (root_lock > 0 || call_lock > 0 || root->data.blocked > 0) {
			// Code of the old scene may be running right now (this was
			// called from inside a frame step, a group walk or a
			// notification): try again once it has returned.
			Variant arg = (Object *)p_to;
			const Variant *args[1] = { &arg };
			MessageQueue::get_singleton()->push_call(get_instance_ID(), "_change_scene", args, 1);
			return;
		}
		// The old scene leaves the tree now and is freed by the deletion
		// queue at the end of the next step: this may run from a deferred
		// call into the old scene's own code, which must be able to return.
		current_scene = nullptr;
		root->remove_child(old);
		queue_delete(old);
	}

	if (p_to) {
		current_scene = p_to;
		root->add_child(p_to);
	}
}

// --- Network --------------------------------------------------------------

// Little-endian integers in packets.
static inline void _mp_encode_uint32(uint32_t p_value, uint8_t *r_dst) {
	// The lowest byte goes first: 258, which is 0x102, is sent as 02 01 00 00.
	r_dst[0] = p_value & 0xFF;
	r_dst[1] = (p_value >> 8) & 0xFF;
	r_dst[2] = (p_value >> 16) & 0xFF;
	r_dst[3] = (p_value >> 24) & 0xFF;
}

static inline uint32_t _mp_decode_uint32(const uint8_t *p_src) {
	// Each byte is widened to unsigned before the shift; a plain int could have its sign bit
	// reached by the shift by 24.
	return uint32_t(p_src[0]) | (uint32_t(p_src[1]) << 8) | (uint32_t(p_src[2]) << 16) | (uint32_t(p_src[3]) << 24);
}

// Appends the UTF-8 of p_str and its 0 byte.
static void _mp_append_cstr(Vector<uint8_t> &r_buf, const String &p_str) {
	// The length counts UTF-8 bytes, not characters: a single "é" adds two bytes and the 0 byte,
	// three in all.
	CharString cs = p_str.utf8();
	int len = cs.length();
	int ofs = r_buf.size();
	r_buf.resize(ofs + len + 1);
	if (len)
		memcpy(r_buf.ptrw() + ofs, cs.get_data(), len);
	r_buf.ptrw()[ofs + len] = 0;
}

// The text from p_ofs up to its 0 byte or the end of the packet, never
// past p_len.
static String _mp_read_cstr(const uint8_t *p_packet, int p_ofs, int p_len) {
	int end = p_ofs;
	while (end < p_len && p_packet[end] != 0)
		end++;
	String s;
	if (end > p_ofs)
		s.parse_utf8((const char *)p_packet + p_ofs, end - p_ofs);
	return s;
}

void SceneTree::_network_poll() {
	if (!network_peer.is_valid() || network_peer->get_connection_status() == NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED)
		return;

	network_peer->poll();

	// The handlers of the signals poll() emitted may have removed the peer.
	while (network_peer.is_valid() && network_peer->get_available_packet_count() > 0) {
		int sender = network_peer->get_packet_peer();
		const uint8_t *packet;
		int len;

		Error err = network_peer->get_packet(&packet, len);
		if (err != OK) {
			ERR_PRINT("Error getting packet!");
			continue;
		}

		// Hold the peer: a remote call may install another one.
		Ref<NetworkedMultiplayerPeer> keep = network_peer;
		// Set around the handling, so a method called through the packet can ask who sent it.
		rpc_sender_id = sender;
		_network_process_packet(sender, packet, len);
		rpc_sender_id = 0;
	}
}

void SceneTree::set_network_peer(const Ref<NetworkedMultiplayerPeer> &p_network_peer) {
	// A null peer is allowed and just drops the present one, while a peer that is already
	// disconnected is refused.
	ERR_FAIL_COND(p_network_peer.is_valid() && p_network_peer->get_connection_status()==NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED);

	if (network_peer.is_valid()) {
		network_peer->disconnect("peer_connected", this, "_network_peer_connected");
		network_peer->disconnect("peer_disconnected", this, "_network_peer_disconnected");
		network_peer->disconnect("connection_succeeded", this, "_connected_to_server");
		network_peer->disconnect("connection_failed", this, "_connection_failed");
		network_peer->disconnect("server_disconnected", this, "_server_disconnected");
		// Peer IDs and path numbers belong to one connection, so they are forgotten together with
		// the old peer and the numbering starts again at 1.
		connected_peers.clear();
		path_get_cache.clear();
		path_send_cache.clear();
		last_send_cache_id = 1;
	}

	network_peer = p_network_peer;

	if (network_peer.is_valid()) {
		network_peer->connect("peer_connected", this, "_network_peer_connected");
		network_peer->connect("peer_disconnected", this, "_network_peer_disconnected");
		network_peer->connect("connection_succeeded", this, "_connected_to_server");
		network_peer->connect("connection_failed", this, "_connection_failed");
		network_peer->connect("server_disconnected", this, "_server_disconnected");
	}
}

bool SceneTree::is_network_server() const {
	ERR_FAIL_COND_V(!network_peer.is_valid(), false);
	return network_peer->is_server();
}

int SceneTree::get_network_unique_id() const {
	ERR_FAIL_COND_V(!network_peer.is_valid(), 0);
	return network_peer->get_unique_id();
}

void SceneTree::set_refuse_new_network_connections(bool p_refuse) {
	ERR_FAIL_COND(!network_peer.is_valid());
	network_peer->set_refuse_new_connections(p_refuse);
}

bool SceneTree::is_refusing_new_network_connections() const {
	ERR_FAIL_COND_V(!network_peer.is_valid(), false);
	return network_peer->is_refusing_new_connections();
}

Array SceneTree::_get_network_connected_peers_bind() const {
	Array ret;
	for (const Set<int>::Element *E = connected_peers.front(); E; E = E->next())
		ret.push_back(E->get());
	return ret;
}

Vector<int> SceneTree::get_network_connected_peers() const {
	Vector<int> ret;
	for (const Set<int>::Element *E = connected_peers.front(); E; E = E->next())
		ret.push_back(E->get());
	return ret;
}

void SceneTree::_network_peer_connected(int p_id) {
	// Both tables know the peer before the signal goes out, so a handler can already send it
	// remote calls; _rpc() refuses a target missing from connected_peers.
	connected_peers.insert(p_id);
	path_get_cache.insert(p_id, PathGetCache());
	emit_signal("network_peer_connected", p_id);
}

void SceneTree::_network_peer_disconnected(int p_id) {
	connected_peers.erase(p_id);
	path_get_cache.erase(p_id); // the numbers sent to that peer stay valid
	emit_signal("network_peer_disconnected", p_id);
}

void SceneTree::_connected_to_server() {
	emit_signal("connected_to_server");
}

void SceneTree::_connection_failed() {
	emit_signal("connection_failed");
}

void SceneTree::_server_disconnected() {
	emit_signal("server_disconnected");
}

// Sends a method call, or a property value if p_set is true, for the node p_from. p_to is 0 for
// all peers, an ID for one peer, or a negated ID for all but that one: with peers 2, 3 and 4
// connected, -3 reaches 2 and 4. Peers that have confirmed the number of the node's path get the
// number alone; the others get the full path as well.
void SceneTree::_rpc(Node *p_from, int p_to, bool p_unreliable, bool p_set, const StringName &p_name, const Variant **p_arg, int p_argcount) {
	if (network_peer.is_null()) {
		ERR_FAIL();
	}
	if (network_peer->get_connection_status() != NetworkedMultiplayerPeer::CONNECTION_CONNECTED) {
		ERR_FAIL();
	}
	// The packet holds the argument count in a single byte.
	if (p_argcount > 255) {
		ERR_FAIL();
	}
	// A negative target may also exclude this peer itself: everyone else.
	if (p_to != 0 && !connected_peers.has(ABS(p_to)) && p_to != -network_peer->get_unique_id()) {
		ERR_FAIL();
	}

	NodePath from_path = p_from->get_path();
	ERR_FAIL_COND(from_path.is_empty());

	// A path gets its number on first use and keeps it until the peer is replaced. After the
	// insert the record is looked up again, because psc has to point at the stored copy and not at
	// c.
	PathSentCache *psc = path_send_cache.getptr(from_path);
	if (!psc) {
		PathSentCache c;
		c.id = last_send_cache_id++;
		path_send_cache[from_path] = c;
		psc = path_send_cache.getptr(from_path);
	}

	// Command, path id, name and its 0 byte, then the value or the arguments.
	packet_cache.resize(5);
	packet_cache.ptrw()[0] = p_set ? NETWORK_COMMAND_REMOTE_SET : NETWORK_COMMAND_REMOTE_CALL;
	_mp_encode_uint32(psc->id, packet_cache.ptrw() + 1);
	_mp_append_cstr(packet_cache, String(p_name));

	if (p_set) {
		Error err = encode_variant(*p_arg[0], packet_cache);
		ERR_FAIL_COND(err!=OK);
	} else {
		packet_cache.push_back((uint8_t)p_argcount);
		for (int i = 0; i < p_argcount; i++) {
			Error err = encode_variant(*p_arg[i], packet_cache);
			ERR_FAIL_COND(err!=OK);
		}
	}
	// The size without a path. Peers that have confirmed the number are sent exactly this much.
	int ofs = packet_cache.size();

	// Announce the path to the target peers that have not seen it yet.
	bool has_all_peers = true;
	Vector<int> targets;
	for (Set<int>::Element *E = connected_peers.front(); E; E = E->next()) {
		int peer = E->get();
		if (p_to < 0 && peer == -p_to)
			continue;
		if (p_to > 0 && peer != p_to)
			continue;
		targets.push_back(peer);

		// An entry has three states: none means the path has not been announced to this peer,
		// false that it has been but the answer is still due, and true that the peer has confirmed
		// it. The announcement goes out in the first state only, while anything short of true
		// makes the full path necessary.
		Map<int, bool>::Element *F = psc->confirmed_peers.find(peer);
		if (!F || !F->get())
			has_all_peers = false;
		if (F)
			continue;

		Vector<uint8_t> simplify;
		simplify.resize(5);
		simplify.ptrw()[0] = NETWORK_COMMAND_SIMPLIFY_PATH;
		_mp_encode_uint32(psc->id, simplify.ptrw() + 1);
		_mp_append_cstr(simplify, String(from_path));
		_network_send_path_command(peer, simplify.ptr(), simplify.size());
		psc->confirmed_peers.insert(peer, false);
	}

	// Set after the announcements, because _network_send_path_command() switches the peer to
	// reliable mode.
	network_peer->set_transfer_mode(p_unreliable ? NetworkedMultiplayerPeer::TRANSFER_MODE_UNRELIABLE : NetworkedMultiplayerPeer::TRANSFER_MODE_RELIABLE);

	// No target still needs the path, so one packet serves them all and the peer itself applies
	// p_to.
	if (has_all_peers) {
		network_peer->set_target_peer(p_to);
		network_peer->put_packet(packet_cache.ptr(), ofs);
		return;
	}

	// Some peers still need the path: they get it appended at ofs.
	_mp_append_cstr(packet_cache, String(from_path));

	for (int i = 0; i < targets.size(); i++) {
		int peer = targets[i];
		Map<int, bool>::Element *F = psc->confirmed_peers.find(peer);
		ERR_CONTINUE(!F);

		network_peer->set_target_peer(peer);
		if (F->get()) {
			_mp_encode_uint32(psc->id, packet_cache.ptrw() + 1);
			network_peer->put_packet(packet_cache.ptr(), ofs);
		} else {
			// The top bit marks an included path and the other bits give its offset. A call of
			// "hit" without arguments takes 5 bytes of header, 4 of name and 1 of count, so ofs is
			// 10 and the field holds 0x8000000A. The field is rewritten on every pass, as the same
			// buffer serves both kinds of peer.
			_mp_encode_uint32(0x80000000 | uint32_t(ofs), packet_cache.ptrw() + 1);
			network_peer->put_packet(packet_cache.ptr(), packet_cache.size());
		}
	}
}

// Announcements and confirmations are sent once, so they go reliably whatever mode the call itself
// uses. This changes the peer's transfer mode and target, which the caller has to set again for
// its own packet.
void SceneTree::_network_send_path_command(int p_to, const uint8_t *p_data, int p_len) {
	network_peer->set_transfer_mode(NetworkedMultiplayerPeer::TRANSFER_MODE_RELIABLE);
	network_peer->set_target_peer(p_to);
	network_peer->put_packet(p_data, p_len);
}

void SceneTree::_network_process_packet(int p_from, const uint8_t *p_packet, int p_packet_len) {
	ERR_FAIL_COND(p_packet_len<5);

	uint8_t command = p_packet[0];

	switch (command) {
		case NETWORK_COMMAND_REMOTE_CALL:
		case NETWORK_COMMAND_REMOTE_SET: {
			// Two forms: 0x8000000A says that the path starts at byte 10 of this packet, while 7
			// stands for the path the sender announced as number 7.
			uint32_t target = _mp_decode_uint32(&p_packet[1]);
			Node *node = nullptr;

			if (target & 0x80000000) {
				// The path is included.
				int ofs = target & 0x7FFFFFFF;
				ERR_FAIL_COND(ofs>=p_packet_len);
				String paths = _mp_read_cstr(p_packet, ofs, p_packet_len);
				NodePath np = paths;
				node = root ? root->get_node(np) : nullptr;
				ERR_FAIL_COND(node==__null);
			} else {
				// The number the sender announced.
				int id = target;
				// Looked up per sender, because each peer numbers its own paths: 7 from two peers
				// can mean two different nodes.
				Map<int, PathGetCache>::Element *E = path_get_cache.find(p_from);
				ERR_FAIL_COND(!E);
				Map<int, PathGetCache::NodeInfo>::Element *F = E->get().nodes.find(id);
				ERR_FAIL_COND(!F);
				PathGetCache::NodeInfo *ni = &F->get();
				// Resolved anew for each packet instead of keeping a node pointer, so a node that
				// has been replaced under the same path is found and one that is gone is reported.
				node = root ? root->get_node(ni->path) : nullptr;
				ERR_FAIL_COND(node==__null);
			}

			ERR_FAIL_COND(p_packet_len<6);

			// The name and its 0 byte, inside the packet.
			int len_end = 5;
			for (; len_end < p_packet_len; len_end++) {
				if (p_packet[len_end] == 0)
					break;
			}
			ERR_FAIL_COND(len_end>=p_packet_len);

			StringName name = String::utf8((const char *)&p_packet[5], len_end - 5);

			if (command == NETWORK_COMMAND_REMOTE_CALL) {
				// A method the node does not open to remote calls is dropped without an error
				// report.
				if (!node->can_call_rpc(name))
					return;

				int ofs = len_end + 1;
				ERR_FAIL_COND(ofs>=p_packet_len);
				int argc = p_packet[ofs];
				Vector<Variant> args;
				Vector<const Variant *> argp;
				// Both are sized once, before decoding: argp collects pointers into args, and a
				// later resize could move the values away from under them.
				args.resize(argc);
				argp.resize(argc);
				ofs++;

				for (int i = 0; i < argc; i++) {
					ERR_FAIL_COND(ofs>=p_packet_len);
					int vlen;
					// vlen receives the number of bytes this value took and so leads to the next
					// one. A value that fails to decode ends the handling, so the method is not
					// called with part of its arguments.
					Error err = decode_variant(args.ptrw()[i], &p_packet[ofs], p_packet_len - ofs, &vlen);
					ERR_FAIL_COND(err!=OK);
					argp.ptrw()[i] = &args[i];
					ofs += vlen;
				}

				Variant::CallError ce;
				node->call(name, argp.ptrw(), argc, ce);
				if (ce.error != Variant::CallError::CALL_OK) {
					String error = Variant::get_call_error_text(node, name, argp.ptrw(), argc, ce);
					error = "RPC - " + error;
					ERR_PRINTS(error.utf8().get_data());
				}
			} else {
				if (!node->can_call_rset(name))
					return;

				int ofs = len_end + 1;
				ERR_FAIL_COND(ofs>=p_packet_len);

				Variant value;
				Error err = decode_variant(value, &p_packet[ofs], p_packet_len - ofs);
				ERR_FAIL_COND(err!=OK);

				bool valid;
				// valid comes back false if the object has no such property, which is reported on
				// this side; the sender is not told.
				node->set(name, value, &valid);
				if (!valid) {
					String error = "Error setting remote property '" + String(name) + "', not found in object of type " + node->get_type();
					ERR_PRINTS(error.utf8().get_data());
				}
			}
		} break;
		case NETWORK_COMMAND_SIMPLIFY_PATH: {
			int id = _mp_decode_uint32(&p_packet[1]);
			String paths = _mp_read_cstr(p_packet, 5, p_packet_len);
			NodePath path = paths;

			// _network_peer_connected() normally makes this table, but a peer without one gets it
			// here.
			if (!path_get_cache.has(p_from))
				path_get_cache[p_from] = PathGetCache();

			PathGetCache::NodeInfo ni;
			ni.path = path;
			ni.instance = 0;
			path_get_cache[p_from].nodes[id] = ni;

			// Confirm it, so the sender can use the number.
			Vector<uint8_t> confirm;
			// The answer repeats the path and not the number, because the announcing side looks up
			// its record by path.
			confirm.push_back(NETWORK_COMMAND_CONFIRM_PATH);
			_mp_append_cstr(confirm, String(path));
			_network_send_path_command(p_from, confirm.ptr(), confirm.size());
		} break;
		case NETWORK_COMMAND_CONFIRM_PATH: {
			String paths = _mp_read_cstr(p_packet, 1, p_packet_len);
			NodePath path = paths;

			PathSentCache *psc = path_send_cache.getptr(path);
			ERR_FAIL_COND(!psc);

			// _rpc() makes this entry when it announces the path, so a confirmation from a peer
			// that was not sent the announcement is refused.
			Map<int, bool>::Element *E = psc->confirmed_peers.find(p_from);
			ERR_FAIL_COND(!E);
			// From now on _rpc() sends this peer the number without the path.
			E->get() = true;
		} break;
		default:
			break; // unknown commands are ignored
	}
}

// --- Debugger -------------------------------------------------------------

static void _fill_tree_dump(const Node *p_node, int p_depth, Array &r_arr) {
	// Four values per node, parents ahead of their children, in one flat array. The depth is what
	// lets a reader rebuild the tree: a root with one child gives 8 values, with depths 0 and 1.
	r_arr.push_back(p_depth);
	r_arr.push_back(String(p_node->get_name()));
	r_arr.push_back(p_node->get_type());
	r_arr.push_back((int64_t)p_node->get_instance_ID());
	for (int i = 0; i < p_node->get_child_count(); i++)
		_fill_tree_dump(p_node->get_child(i), p_depth + 1, r_arr);
}

Array SceneTree::get_tree_dump() const {
	Array arr;
	if (root)
		_fill_tree_dump(root, 0, arr);
	return arr;
}

// Registered with the debugger by the constructor as a plain function pointer, with the tree
// itself passed as p_self. The dump travels as a single element of the message.
void SceneTree::_debugger_request_tree(void *p_self) {
	SceneTree *self = static_cast<SceneTree *>(p_self);
	ScriptDebugger *sd = ScriptDebugger::get_singleton();
	if (!sd)
		return;
	Array msg;
	msg.push_back(self->get_tree_dump());
	sd->send_message("scene_tree", msg);
}

// --- Bindings -------------------------------------------------------------

Object *SceneTree::_get_root_bind() const {
	return (Object *)root;
}

void SceneTree::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("get_root:Viewport"), &SceneTree::_get_root_bind);
	ObjectTypeDB::bind_method(_MD("has_group", "name"), &SceneTree::has_group);

	ObjectTypeDB::bind_method(_MD("set_auto_accept_quit", "enabled"), &SceneTree::set_auto_accept_quit);

	ObjectTypeDB::bind_method(_MD("set_editor_hint", "enable"), &SceneTree::set_editor_hint);
	ObjectTypeDB::bind_method(_MD("is_editor_hint"), &SceneTree::is_editor_hint);
	ObjectTypeDB::bind_method(_MD("set_debug_collisions_hint", "enable"), &SceneTree::set_debug_collisions_hint);
	ObjectTypeDB::bind_method(_MD("is_debugging_collisions_hint"), &SceneTree::is_debugging_collisions_hint);
	ObjectTypeDB::bind_method(_MD("set_debug_navigation_hint", "enable"), &SceneTree::set_debug_navigation_hint);
	ObjectTypeDB::bind_method(_MD("is_debugging_navigation_hint"), &SceneTree::is_debugging_navigation_hint);

	ObjectTypeDB::bind_method(_MD("set_pause", "enable"), &SceneTree::set_pause);
	ObjectTypeDB::bind_method(_MD("is_paused"), &SceneTree::is_paused);
	ObjectTypeDB::bind_method(_MD("set_input_as_handled"), &SceneTree::set_input_as_handled);

	ObjectTypeDB::bind_method(_MD("create_timer:SceneTreeTimer", "time_sec"), &SceneTree::create_timer);

	ObjectTypeDB::bind_method(_MD("get_node_count"), &SceneTree::get_node_count);
	ObjectTypeDB::bind_method(_MD("get_frame"), &SceneTree::get_frame);
	ObjectTypeDB::bind_method(_MD("quit"), &SceneTree::quit);

	ObjectTypeDB::bind_method(_MD("set_screen_stretch", "mode", "aspect", "minsize"), &SceneTree::set_screen_stretch);

	ObjectTypeDB::bind_method(_MD("queue_delete", "obj"), &SceneTree::_queue_delete_bind);

	{
		// The number of arguments varies, so this goes through the native binding, with the three
		// fixed ones described by hand.
		MethodInfo mi;
		mi.name = "call_group";
		mi.arguments.push_back(PropertyInfo(Variant::INT, "flags"));
		mi.arguments.push_back(PropertyInfo(Variant::STRING, "group"));
		mi.arguments.push_back(PropertyInfo(Variant::STRING, "method"));
		ObjectTypeDB::bind_native_method(METHOD_FLAGS_DEFAULT, "call_group", &SceneTree::_call_group, mi);
	}

	ObjectTypeDB::bind_method(_MD("notify_group", "call_flags", "group", "notification"), &SceneTree::notify_group);
	ObjectTypeDB::bind_method(_MD("set_group", "call_flags", "group", "property", "value"), &SceneTree::set_group);
	ObjectTypeDB::bind_method(_MD("get_nodes_in_group", "group"), &SceneTree::_get_nodes_in_group);

	ObjectTypeDB::bind_method(_MD("set_current_scene", "child_node:Node"), &SceneTree::_set_current_scene_bind);
	ObjectTypeDB::bind_method(_MD("get_current_scene:Node"), &SceneTree::_get_current_scene_bind);

	ObjectTypeDB::bind_method(_MD("change_scene", "path"), &SceneTree::change_scene);
	ObjectTypeDB::bind_method(_MD("change_scene_to", "packed_scene:PackedScene"), &SceneTree::change_scene_to);
	ObjectTypeDB::bind_method(_MD("reload_current_scene"), &SceneTree::reload_current_scene);
	// Bound because change_scene_to() and _change_scene() put it on the message queue by this
	// name.
	ObjectTypeDB::bind_method(_MD("_change_scene"), &SceneTree::_change_scene_bind);

	ObjectTypeDB::bind_method(_MD("set_network_peer", "peer"), &SceneTree::_set_network_peer_bind);
	ObjectTypeDB::bind_method(_MD("is_network_server"), &SceneTree::is_network_server);
	ObjectTypeDB::bind_method(_MD("get_network_unique_id"), &SceneTree::get_network_unique_id);
	ObjectTypeDB::bind_method(_MD("set_refuse_new_network_connections", "refuse"), &SceneTree::set_refuse_new_network_connections);
	ObjectTypeDB::bind_method(_MD("is_refusing_new_network_connections"), &SceneTree::is_refusing_new_network_connections);
	ObjectTypeDB::bind_method(_MD("has_network_peer"), &SceneTree::has_network_peer);
	ObjectTypeDB::bind_method(_MD("get_network_peer"), &SceneTree::get_network_peer);
	ObjectTypeDB::bind_method(_MD("get_network_connected_peers"), &SceneTree::_get_network_connected_peers_bind);
	ObjectTypeDB::bind_method(_MD("get_rpc_sender_id"), &SceneTree::get_rpc_sender_id);

	// set_network_peer() connects the peer's signals to these methods by name, so renaming one
	// means changing it there as well.
	ObjectTypeDB::bind_method(_MD("_network_peer_connected"), &SceneTree::_network_peer_connected);
	ObjectTypeDB::bind_method(_MD("_network_peer_disconnected"), &SceneTree::_network_peer_disconnected);
	ObjectTypeDB::bind_method(_MD("_connected_to_server"), &SceneTree::_connected_to_server);
	ObjectTypeDB::bind_method(_MD("_connection_failed"), &SceneTree::_connection_failed);
	ObjectTypeDB::bind_method(_MD("_server_disconnected"), &SceneTree::_server_disconnected);

	// The code above emits these by text or through the sn_ names set in the constructor, so the
	// spellings have to agree.
	ADD_SIGNAL(MethodInfo("tree_changed"));
	ADD_SIGNAL(MethodInfo("node_removed", PropertyInfo(Variant::OBJECT, "node")));
	ADD_SIGNAL(MethodInfo("screen_resized"));
	ADD_SIGNAL(MethodInfo("node_configuration_warning_changed", PropertyInfo(Variant::OBJECT, "node")));
	ADD_SIGNAL(MethodInfo("idle_frame"));
	ADD_SIGNAL(MethodInfo("fixed_frame"));
	ADD_SIGNAL(MethodInfo("files_dropped", PropertyInfo(Variant::STRING_ARRAY, "files"), PropertyInfo(Variant::INT, "screen")));
	ADD_SIGNAL(MethodInfo("network_peer_connected", PropertyInfo(Variant::INT, "id")));
	ADD_SIGNAL(MethodInfo("network_peer_disconnected", PropertyInfo(Variant::INT, "id")));
	ADD_SIGNAL(MethodInfo("connected_to_server"));
	ADD_SIGNAL(MethodInfo("connection_failed"));
	ADD_SIGNAL(MethodInfo("server_disconnected"));

	BIND_CONSTANT(GROUP_CALL_DEFAULT);
	BIND_CONSTANT(GROUP_CALL_REVERSE);
	BIND_CONSTANT(GROUP_CALL_REALTIME);
	BIND_CONSTANT(GROUP_CALL_UNIQUE);

	BIND_CONSTANT(STRETCH_MODE_DISABLED);
	BIND_CONSTANT(STRETCH_MODE_2D);
	BIND_CONSTANT(STRETCH_MODE_VIEWPORT);
	BIND_CONSTANT(STRETCH_ASPECT_IGNORE);
	BIND_CONSTANT(STRETCH_ASPECT_KEEP);
	BIND_CONSTANT(STRETCH_ASPECT_KEEP_WIDTH);
	BIND_CONSTANT(STRETCH_ASPECT_KEEP_HEIGHT);
}

// --- Construction ---------------------------------------------------------

SceneTree::SceneTree() {
	// Names needed in every frame or on every tree change are built once here.
	sn_fixed_process = "fixed_process";
	sn_idle_process = "idle_process";
	sn_viewports = "_viewports";
	sn_update_worlds = "update_worlds";
	sn_fixed_frame = "fixed_frame";
	sn_idle_frame = "idle_frame";
	sn_tree_changed = "tree_changed";
	sn_node_removed = "node_removed";

	tree_lock = Mutex::create();

	// GLOBAL_DEF registers the default and returns the project's own value if there is one.
	debug_collisions_color = GLOBAL_DEF("debug/collision_shape_color", Color(0.0, 0.6, 0.7, 0.5));
	debug_collision_contact_color = GLOBAL_DEF("debug/collision_contact_color", Color(1.0, 0.2, 0.1, 0.8));
	debug_navigation_color = GLOBAL_DEF("debug/navigation_geometry_color", Color(0.1, 1.0, 0.7, 0.4));
	debug_navigation_disabled_color = GLOBAL_DEF("debug/navigation_disabled_geometry_color", Color(1.0, 0.7, 0.1, 0.4));
	collision_debug_contacts = GLOBAL_DEF("debug/collision_max_contacts_displayed", 10000);

	// The root exists from here on but does not enter the tree until init().
	root = memnew(Viewport);
	root->set_name("root");
	root->set_as_audio_listener(true);
	root->set_as_audio_listener_2d(true);
	last_screen_size = OS::get_singleton() ? OS::get_singleton()->get_window_size() : Size2();
	root->set_rect(Rect2(Point2(), last_screen_size));

	// live_edit is created only when a debugger is present, so code using it has to allow for
	// null.
	if (ScriptDebugger::get_singleton()) {
		ScriptDebugger::get_singleton()->set_request_scene_tree_message_func(_debugger_request_tree, this);
		live_edit = memnew(SceneTreeLiveEdit(this));
	}

	root->set_physics_object_picking(GLOBAL_DEF("physics/enable_object_picking", true));
}

SceneTree::~SceneTree() {
	// The debugger was given a pointer to this tree, so it is withdrawn before anything is taken
	// apart and no request can reach a half-destroyed tree.
	if (ScriptDebugger::get_singleton())
		ScriptDebugger::get_singleton()->set_request_scene_tree_message_func(nullptr, nullptr);
	if (live_edit) {
		memdelete(live_edit);
		live_edit = nullptr;
	}
	// Still set if finish() has not run; otherwise finish() has already freed it and cleared the
	// pointer.
	if (root) {
		if (root->is_inside_tree())
			root->_set_tree(nullptr);
		memdelete(root);
		root = nullptr;
	}
	// Has to come before the mutex is freed, because the flush locks it.
	_flush_delete_queue();
	if (tree_lock)
		memdelete(tree_lock);
}
