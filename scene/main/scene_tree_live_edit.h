#ifndef VX_SCENE_TREE_LIVE_EDIT_H
#define VX_SCENE_TREE_LIVE_EDIT_H

#include "core/map.h"
#include "core/script_debugger_remote.h"
#include "core/script_language.h"

class SceneTree;
class Node;

// The running tree's side of the remote debugger's live editing: the host
// edits a scene file and sends each change; it is applied to every instance
// of that scene found under the live-edit root of the running tree.
//
// Everything here comes from outside the game and is checked: node paths
// are relative to an instance and may not leave it ("..", absolute paths),
// the root is an absolute path inside the tree, classes must be nodes,
// resources and scenes are loaded only by "res://" path, and only
// resources already loaded are edited. Nothing is read or written
// otherwise.
class SceneTreeLiveEdit {
	SceneTree *tree = nullptr;
	ScriptDebugger::LiveEditFuncs funcs;

	NodePath root_path = NodePath("/root");
	String scene_file;
	Map<int, NodePath> node_paths; // the host's ids of the edited scene's nodes
	Map<int, String> res_paths; // and of its resources
	// Nodes taken out by "remove and keep", by instance root and keep id.
	Map<ObjectID, Map<ObjectID, Node *>> kept;

	void _instances(Vector<Node *> &r_bases) const;
	Node *_node(int p_id, Node *p_base) const;
	static bool _valid_rel_path(const NodePath &p_path);
	static bool _valid_res_path(const String &p_path);

	static void _node_path_func(void *p_self, const NodePath &p_path, int p_id);
	static void _res_path_func(void *p_self, const String &p_path, int p_id);
	static void _node_set_func(void *p_self, int p_id, const StringName &p_prop, const Variant &p_value);
	static void _node_set_res_func(void *p_self, int p_id, const StringName &p_prop, const String &p_value);
	static void _node_call_func(void *p_self, int p_id, const StringName &p_method, VARIANT_ARG_DECLARE);
	static void _res_set_func(void *p_self, int p_id, const StringName &p_prop, const Variant &p_value);
	static void _res_set_res_func(void *p_self, int p_id, const StringName &p_prop, const String &p_value);
	static void _res_call_func(void *p_self, int p_id, const StringName &p_method, VARIANT_ARG_DECLARE);
	static void _root_func(void *p_self, const NodePath &p_scene_path, const String &p_scene_from);
	static void _create_node_func(void *p_self, const NodePath &p_parent, const String &p_type, const String &p_name);
	static void _instance_node_func(void *p_self, const NodePath &p_parent, const String &p_path, const String &p_name);
	static void _remove_node_func(void *p_self, const NodePath &p_at);
	static void _remove_and_keep_node_func(void *p_self, const NodePath &p_at, ObjectID p_keep_id);
	static void _restore_node_func(void *p_self, ObjectID p_id, const NodePath &p_at, int p_at_pos);
	static void _duplicate_node_func(void *p_self, const NodePath &p_at, const String &p_new_name);
	static void _reparent_node_func(void *p_self, const NodePath &p_at, const NodePath &p_new_place, const String &p_new_name, int p_at_pos);

	// The video memory report: the loaded textures with their sizes.
	static void _resource_usage(List<ScriptDebuggerRemote::ResourceUsage> *r_usage);

public:
	// Installs the table in the debugger (when there is one).
	explicit SceneTreeLiveEdit(SceneTree *p_tree);
	// Removes it, and frees the nodes still kept.
	~SceneTreeLiveEdit();
};

#endif
