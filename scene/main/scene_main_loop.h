#ifndef VX_SCENE_MAIN_LOOP_H
#define VX_SCENE_MAIN_LOOP_H

#include "core/hash_map.h"
#include "core/io/networked_multiplayer_peer.h"
#include "core/list.h"
#include "core/map.h"
#include "core/math/color.h"
#include "core/math/math_2d.h"
#include "core/node_path.h"
#include "core/os/main_loop.h"
#include "core/reference.h"
#include "core/resource.h"
#include "core/set.h"
#include "core/vector.h"

class Node;
class PackedScene;
class Viewport;
class Mutex;

// A one-shot countdown made by SceneTree::create_timer: the tree counts it
// down every idle frame (paused or not) and emits "timeout" once its time
// drops below zero, then forgets it.
class SceneTreeTimer : public Reference {
	OBJ_TYPE(SceneTreeTimer, Reference);

	float time_left = 0;

protected:
	static void _bind_methods();

public:
	void set_time_left(float p_time) { time_left = p_time; }
	float get_time_left() const { return time_left; }

	SceneTreeTimer() {}
};

// The tree's record of one group: its members (in insertion order until
// sorted) and whether the order must be re-sorted before the next walk.
struct SceneTreeGroup {
	Vector<Node *> nodes;
	bool changed = false;
};

// The main loop that owns the node tree. Each physics tick it sends the
// fixed-process notifications, each idle frame the process notifications;
// it fires timers, applies the screen stretch, frees queued nodes, routes
// input through the root viewport, keeps the groups with their group-wide
// calls, notifications and property sets, pauses and resumes the tree and
// switches the current scene.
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

	enum StretchMode {
		STRETCH_MODE_DISABLED,
		STRETCH_MODE_2D,
		STRETCH_MODE_VIEWPORT,
	};

	enum StretchAspect {
		STRETCH_ASPECT_IGNORE,
		STRETCH_ASPECT_KEEP,
		STRETCH_ASPECT_KEEP_WIDTH,
		STRETCH_ASPECT_KEEP_HEIGHT,
	};

private:
	friend class Node;
	friend class Viewport;

	// Key of a unique group call: ordered by group, then method.
	struct UGCall {
		StringName group;
		StringName call;
		bool operator<(const UGCall &p_with) const {
			return group == p_with.group ? call < p_with.call : group < p_with.group;
		}
	};

	Viewport *root = nullptr;
	Node *current_scene = nullptr;

	bool accept_quit = true;
	bool _quit = false;
	bool initialized = false;
	bool input_handled = false;
	bool pause = false;

	Map<StringName, Group> group_map;
	int call_lock = 0;
	Set<Node *> call_skip;
	bool ugc_locked = false;
	Map<UGCall, Vector<Variant>> unique_group_calls;

	List<ObjectID> delete_queue;
	Mutex *tree_lock = nullptr;
	List<Object *> xform_change_list;
	List<Ref<SceneTreeTimer>> timers;

	int root_lock = 0;
	float fixed_process_time = 1;
	float idle_process_time = 1;
	uint64_t current_frame = 0;
	uint64_t tree_version = 1;
	int node_count = 0;
	uint32_t last_event_id = 1;
	Size2 last_screen_size;

	StretchMode stretch_mode = STRETCH_MODE_DISABLED;
	StretchAspect stretch_aspect = STRETCH_ASPECT_IGNORE;
	Size2 stretch_min;
	Rect2 black_bars; // left, top, right, bottom margins (as pos.x, pos.y, size.x, size.y)

	bool editor_hint = false;
	bool debug_collisions_hint = false;
	bool debug_navigation_hint = false;
	Color debug_collisions_color;
	Color debug_collision_contact_color;
	Color debug_navigation_color;
	Color debug_navigation_disabled_color;
	int collision_debug_contacts = 0;

	// High-level multiplayer: the installed peer, the other peers connected,
	// the numbers this tree gave its node paths (and which peers confirmed
	// them) and the numbers every peer announced for its own.
	struct PathSentCache {
		Map<int, bool> confirmed_peers; // false: announced, true: confirmed
		int id = 0;
	};
	struct PathGetCache {
		struct NodeInfo {
			NodePath path;
			ObjectID instance = 0;
		};
		Map<int, NodeInfo> nodes;
	};

	Ref<NetworkedMultiplayerPeer> network_peer;
	Set<int> connected_peers;
	HashMap<NodePath, PathSentCache> path_send_cache;
	Map<int, PathGetCache> path_get_cache;
	int last_send_cache_id = 1;
	int rpc_sender_id = 0; // the sender of the packet being processed
	Vector<uint8_t> packet_cache;

	enum NetworkCommands {
		NETWORK_COMMAND_REMOTE_CALL,
		NETWORK_COMMAND_REMOTE_SET,
		NETWORK_COMMAND_SIMPLIFY_PATH,
		NETWORK_COMMAND_CONFIRM_PATH,
	};

	void _network_peer_connected(int p_id);
	void _network_peer_disconnected(int p_id);
	void _connected_to_server();
	void _connection_failed();
	void _server_disconnected();
	void _network_process_packet(int p_from, const uint8_t *p_packet, int p_packet_len);
	void _network_send_path_command(int p_to, const uint8_t *p_data, int p_len);
	Array _get_network_connected_peers_bind() const;

	// Names used every frame, made once.
	StringName sn_fixed_process, sn_idle_process, sn_viewports, sn_update_worlds;
	StringName sn_fixed_frame, sn_idle_frame, sn_tree_changed, sn_node_removed;

	void _update_group_order(Group &g);
	Vector<Node *> _members_for_walk(Group &g);
	Vector<Node *> _members_for_walk(const StringName &p_group);
	void _end_walk();
	Array _get_nodes_in_group(const StringName &p_group);
	void _flush_delete_queue();
	void _flush_ugc();
	void _flush_transform_notifications();
	void _update_root_rect();
	void _network_poll();
	void _process_timers(float p_time);
	void _change_scene(Node *p_to);
	Variant _call_group(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	Object *_get_root_bind() const;
	Object *_get_current_scene_bind() const { return (Object *)current_scene; }
	void _set_current_scene_bind(Object *p_scene);
	void _queue_delete_bind(Object *p_object) { queue_delete(p_object); }
	void _change_scene_bind(Object *p_to);
	void _set_network_peer_bind(const Ref<NetworkedMultiplayerPeer> &p_peer) { set_network_peer(p_peer); }

	static void _debugger_request_tree(void *p_self);
	// The remote debugger's live editing of this tree (with a debugger only).
	class SceneTreeLiveEdit *live_edit = nullptr;

protected:
	void _notification(int p_notification);
	static void _bind_methods();

public:
	// Group membership, called by nodes entering the tree or joining a group
	// while inside it.
	Group *add_to_group(const StringName &p_group, Node *p_node);
	void remove_from_group(const StringName &p_group, Node *p_node);
	bool has_group(const StringName &p_identifier) const;
	void get_nodes_in_group(const StringName &p_group, List<Node *> *p_list);

	// Group-wide operations (see GroupCallFlags). Without REALTIME the work
	// is pushed into the message queue; UNIQUE collapses identical deferred
	// calls until the next flush.
	void call_group(uint32_t p_call_flags, const StringName &p_group, const StringName &p_function, VARIANT_ARG_LIST);
	void notify_group(uint32_t p_call_flags, const StringName &p_group, int p_notification);
	void set_group(uint32_t p_call_flags, const StringName &p_group, const String &p_name, const Variant &p_value);

	// Walks used by the frame steps and by viewports: the members that can
	// process, in tree order (input: in reverse, until it is handled).
	void _notify_group_pause(const StringName &p_group, int p_notification);
	void _call_input_pause(const StringName &p_group, const StringName &p_method, const InputEvent &p_input);

	void node_removed(Node *p_node);
	void tree_changed();
	uint64_t get_tree_version() const { return tree_version; }

	// Frees the object at the end of the current step. Safe from any thread.
	void queue_delete(Object *p_object);
	void flush_delete_queue() { _flush_delete_queue(); }

	// Objects whose transform changed: sent NOTIFICATION_TRANSFORM_CHANGED at
	// the next flush (the entry is removed when the object goes away first).
	List<Object *>::Element *xform_change_list_add(Object *p_object);
	void xform_change_list_remove(List<Object *>::Element *p_element);

	void set_pause(bool p_enabled);
	bool is_paused() const;

	void set_auto_accept_quit(bool p_enable) { accept_quit = p_enable; }
	bool is_auto_accept_quit() const { return accept_quit; }
	void quit() { _quit = true; }
	bool is_quitting() const { return _quit; }

	void set_input_as_handled() { input_handled = true; }
	bool is_input_handled() const { return input_handled; }

	void set_editor_hint(bool p_enabled) { editor_hint = p_enabled; }
	bool is_editor_hint() const { return editor_hint; }
	void set_debug_collisions_hint(bool p_enabled) { debug_collisions_hint = p_enabled; }
	bool is_debugging_collisions_hint() const { return debug_collisions_hint; }
	void set_debug_navigation_hint(bool p_enabled) { debug_navigation_hint = p_enabled; }
	bool is_debugging_navigation_hint() const { return debug_navigation_hint; }
	Color get_debug_collisions_color() const { return debug_collisions_color; }
	Color get_debug_collision_contact_color() const { return debug_collision_contact_color; }
	Color get_debug_navigation_color() const { return debug_navigation_color; }
	Color get_debug_navigation_disabled_color() const { return debug_navigation_disabled_color; }
	int get_collision_debug_contacts() const { return collision_debug_contacts; }

	float get_fixed_process_time() const { return fixed_process_time; }
	float get_idle_process_time() const { return idle_process_time; }
	uint64_t get_frame() const { return current_frame; }
	int get_node_count() const;
	uint32_t get_last_event_id() const { return last_event_id; }

	Ref<SceneTreeTimer> create_timer(float p_delay_sec);

	void set_screen_stretch(StretchMode p_mode, StretchAspect p_aspect, const Size2 p_minsize);
	// The black bars around the stretched picture (left, top, right, bottom).
	void get_screen_black_bars(int &r_left, int &r_top, int &r_right, int &r_bottom) const;

	Viewport *get_root() const { return root; }

	void set_current_scene(Node *p_scene);
	Node *get_current_scene() const { return current_scene; }
	void add_current_scene(Node *p_current);
	Error change_scene(const String &p_path);
	Error change_scene_to(const Ref<PackedScene> &p_scene);
	Error reload_current_scene();

	// The debugger's view of the tree: depth, name, class and instance id of
	// every node, in pre-order from the root.
	Array get_tree_dump() const;

	void set_network_peer(const Ref<NetworkedMultiplayerPeer> &p_network_peer);
	Ref<NetworkedMultiplayerPeer> get_network_peer() const { return network_peer; }
	bool has_network_peer() const { return network_peer.is_valid(); }
	// While a remote call or set runs: the id of the peer that sent it; 0
	// otherwise.
	int get_rpc_sender_id() const { return rpc_sender_id; }
	Vector<int> get_network_connected_peers() const;
	bool is_network_server() const;
	int get_network_unique_id() const;
	void set_refuse_new_network_connections(bool p_refuse);
	bool is_refusing_new_network_connections() const;
	void _rpc(Node *p_from, int p_to, bool p_unreliable, bool p_set, const StringName &p_name, const Variant **p_arg, int p_argcount);

	virtual void input_event(const InputEvent &p_event) override;
	virtual void input_text(const String &p_text) override;
	virtual void init() override;
	virtual bool iteration(float p_time) override;
	virtual bool idle(float p_time) override;
	virtual void finish() override;
	virtual void drop_files(const Vector<String> &p_files, int p_from_screen = 0) override;

	SceneTree();
	~SceneTree();
};

#endif
