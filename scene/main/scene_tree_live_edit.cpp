/*
 * Applies edits sent by a debugger host to the running scene tree, and reports texture memory to
 * it. The constructor hands the script debugger a table of static callbacks, each of which gets
 * the live-edit object back as p_self. The root command picks the scene file being edited, and the
 * path commands bind small integer ids to node and resource paths; set and call commands then
 * refer to those ids, so the ids must be announced first. Node and tree edits are repeated in
 * every instance that _instances finds, with paths taken relative to that instance. Nodes removed
 * but kept wait in a map shared by the keep, restore and destructor code.
 */
#include "scene/main/scene_tree_live_edit.h"

#include "core/io/resource_loader.h"
#include "core/object_type_db.h"
#include "core/resource.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/texture.h"

SceneTreeLiveEdit::SceneTreeLiveEdit(SceneTree *p_tree) :
		tree(p_tree) {
	// The debugger is given the address of this member table, and udata comes back as p_self, so
	// this object must stay at one address until the destructor withdraws the table.
	funcs.udata = this;
	funcs.node_path_func = _node_path_func;
	funcs.res_path_func = _res_path_func;
	funcs.node_set_func = _node_set_func;
	funcs.node_set_res_func = _node_set_res_func;
	funcs.node_call_func = _node_call_func;
	funcs.res_set_func = _res_set_func;
	funcs.res_set_res_func = _res_set_res_func;
	funcs.res_call_func = _res_call_func;
	funcs.root_func = _root_func;
	funcs.tree_create_node_func = _create_node_func;
	funcs.tree_instance_node_func = _instance_node_func;
	funcs.tree_remove_node_func = _remove_node_func;
	funcs.tree_remove_and_keep_node_func = _remove_and_keep_node_func;
	funcs.tree_restore_node_func = _restore_node_func;
	funcs.tree_duplicate_node_func = _duplicate_node_func;
	funcs.tree_reparent_node_func = _reparent_node_func;
	if (ScriptDebugger::get_singleton())
		ScriptDebugger::get_singleton()->set_live_edit_funcs(&funcs);
	ScriptDebuggerRemote::resource_usage_func = _resource_usage;
}

SceneTreeLiveEdit::~SceneTreeLiveEdit() {
	// Withdrawn first, because the table is part of this object and its callbacks would otherwise
	// run on freed memory.
	if (ScriptDebugger::get_singleton())
		ScriptDebugger::get_singleton()->set_live_edit_funcs(nullptr);
	// The hook is a static shared by the whole process, so it is cleared just when it still points
	// here; one installed later by other code stays.
	if (ScriptDebuggerRemote::resource_usage_func == _resource_usage)
		ScriptDebuggerRemote::resource_usage_func = nullptr;
	// Kept nodes are outside the tree: nobody else frees them.
	for (Map<ObjectID, Map<ObjectID, Node *>>::Element *E = kept.front(); E; E = E->next()) {
		for (Map<ObjectID, Node *>::Element *F = E->get().front(); F; F = F->next()) {
			if (ObjectDB::get_instance(F->key()) == F->get() && !F->get()->get_parent())
				memdelete(F->get());
		}
	}
}

// A path inside an instance: relative, and never up out of it.
bool SceneTreeLiveEdit::_valid_rel_path(const NodePath &p_path) {
	if (p_path.is_absolute())
		return false;
	// Whole names are compared, so "A/../B" is refused while a node called "a..b" is accepted.
	for (int i = 0; i < p_path.get_name_count(); i++) {
		if (String(p_path.get_name(i)) == "..")
			return false;
	}
	return true;
}

bool SceneTreeLiveEdit::_valid_res_path(const String &p_path) {
	return p_path.begins_with("res://") && p_path.find("..") == -1;
}

// The instances of the edited scene under the live-edit root: the root node
// itself when it is one (or when no scene file is set), and every node
// below it loaded from that file.
void SceneTreeLiveEdit::_instances(Vector<Node *> &r_bases) const {
	Viewport *root = tree->get_root();
	if (!root)
		return;
	Node *base = root;
	if (root_path != NodePath("/root")) {
		// "/root/" has 6 characters, so "/root/Game/Level" becomes "Game/Level", which is then
		// looked up from the root viewport.
		NodePath rel = String(root_path).substr(6, String(root_path).length()); // after "/root/"
		base = root->has_node(rel) ? root->get_node(rel) : nullptr;
	}
	if (!base)
		return;
	if (scene_file.empty() || base->get_filename() == scene_file) {
		r_bases.push_back(base);
		return;
	}
	// Depth-first walk with an explicit stack; of several siblings the last one is visited first.
	// Since the walk does not go below a match, no collected node lies under another, and removing
	// a node inside one instance cannot free another entry of r_bases.
	Vector<Node *> stack;
	stack.push_back(base);
	while (stack.size()) {
		Node *n = stack[stack.size() - 1];
		stack.resize(stack.size() - 1);
		if (n->get_filename() == scene_file) {
			r_bases.push_back(n);
			continue; // an instance's own nodes are edited through it
		}
		for (int i = 0; i < n->get_child_count(); i++)
			stack.push_back(n->get_child(i));
	}
}

// Null when the id was never announced or when this instance has no node there; callers then skip
// that instance, as running copies may differ from the scene file.
Node *SceneTreeLiveEdit::_node(int p_id, Node *p_base) const {
	const Map<int, NodePath>::Element *E = node_paths.find(p_id);
	if (!E || !p_base->has_node(E->get()))
		return nullptr;
	return p_base->get_node(E->get());
}

// All checks come before the two assignments, so a refused command leaves the earlier root and
// file in force. "/rootA" is refused: after "/root" there must be nothing or a slash. An empty
// file name is allowed and makes the root path's node the one instance.
void SceneTreeLiveEdit::_root_func(void *p_self, const NodePath &p_scene_path, const String &p_scene_from) {
	SceneTreeLiveEdit *self = static_cast<SceneTreeLiveEdit *>(p_self);
	String path = p_scene_path;
	ERR_FAIL_COND(path != "/root" && !path.begins_with("/root/"));
	ERR_FAIL_COND(path.find("..") != -1);
	ERR_FAIL_COND(!p_scene_from.empty() && !_valid_res_path(p_scene_from));
	self->root_path = p_scene_path;
	self->scene_file = p_scene_from;
}

// Announcing an id again replaces its path, and later commands with that id act on the new one.
void SceneTreeLiveEdit::_node_path_func(void *p_self, const NodePath &p_path, int p_id) {
	ERR_FAIL_COND(!_valid_rel_path(p_path));
	static_cast<SceneTreeLiveEdit *>(p_self)->node_paths[p_id] = p_path;
}

void SceneTreeLiveEdit::_res_path_func(void *p_self, const String &p_path, int p_id) {
	ERR_FAIL_COND(!_valid_res_path(p_path));
	static_cast<SceneTreeLiveEdit *>(p_self)->res_paths[p_id] = p_path;
}

void SceneTreeLiveEdit::_node_set_func(void *p_self, int p_id, const StringName &p_prop, const Variant &p_value) {
	SceneTreeLiveEdit *self = static_cast<SceneTreeLiveEdit *>(p_self);
	// A host cannot hand over live objects: only plain values are set.
	ERR_FAIL_COND(p_value.get_type() == Variant::OBJECT);
	Vector<Node *> bases;
	self->_instances(bases);
	for (int i = 0; i < bases.size(); i++) {
		Node *n = self->_node(p_id, bases[i]);
		if (n)
			n->set(p_prop, p_value);
	}
}

void SceneTreeLiveEdit::_node_set_res_func(void *p_self, int p_id, const StringName &p_prop, const String &p_value) {
	ERR_FAIL_COND(!_valid_res_path(p_value));
	// Loaded once before the loop, so all instances are given the same resource object, and a
	// failed load changes none of them.
	RES r = ResourceLoader::load(p_value);
	ERR_FAIL_COND(r.is_null());
	SceneTreeLiveEdit *self = static_cast<SceneTreeLiveEdit *>(p_self);
	Vector<Node *> bases;
	self->_instances(bases);
	for (int i = 0; i < bases.size(); i++) {
		Node *n = self->_node(p_id, bases[i]);
		if (n)
			n->set(p_prop, r);
	}
}

void SceneTreeLiveEdit::_node_call_func(void *p_self, int p_id, const StringName &p_method, VARIANT_ARG_DECLARE) {
	// Freeing goes through the remove commands, which keep the tree whole.
	ERR_FAIL_COND(String(p_method) == "free");
	SceneTreeLiveEdit *self = static_cast<SceneTreeLiveEdit *>(p_self);
	Vector<Node *> bases;
	self->_instances(bases);
	for (int i = 0; i < bases.size(); i++) {
		Node *n = self->_node(p_id, bases[i]);
		if (n)
			n->call(p_method, VARIANT_ARG_PASS);
	}
}

// A resource of the edited scene that is loaded already (none is loaded
// for editing).
static RES _loaded_res(const Map<int, String> &p_paths, int p_id) {
	// The cache is asked before the loader, since loading an uncached path would read in a
	// resource the game is not using. The null reference makes callers do nothing.
	const Map<int, String>::Element *E = p_paths.find(p_id);
	if (!E || !ResourceCache::has(E->get()))
		return RES();
	return ResourceLoader::load(E->get());
}

// No walk over instances is needed here: the cached resource is one object, and its users share
// the change.
void SceneTreeLiveEdit::_res_set_func(void *p_self, int p_id, const StringName &p_prop, const Variant &p_value) {
	ERR_FAIL_COND(p_value.get_type() == Variant::OBJECT);
	RES r = _loaded_res(static_cast<SceneTreeLiveEdit *>(p_self)->res_paths, p_id);
	if (r.is_valid())
		r->set(p_prop, p_value);
}

void SceneTreeLiveEdit::_res_set_res_func(void *p_self, int p_id, const StringName &p_prop, const String &p_value) {
	ERR_FAIL_COND(!_valid_res_path(p_value));
	RES r = _loaded_res(static_cast<SceneTreeLiveEdit *>(p_self)->res_paths, p_id);
	// The target is tested before the value is loaded, so nothing is read from disk for a resource
	// that is not in use. Unlike the target, the value may be loaded fresh.
	if (r.is_null())
		return;
	RES v = ResourceLoader::load(p_value);
	ERR_FAIL_COND(v.is_null());
	r->set(p_prop, v);
}

void SceneTreeLiveEdit::_res_call_func(void *p_self, int p_id, const StringName &p_method, VARIANT_ARG_DECLARE) {
	ERR_FAIL_COND(String(p_method) == "free");
	RES r = _loaded_res(static_cast<SceneTreeLiveEdit *>(p_self)->res_paths, p_id);
	if (r.is_valid())
		r->call(p_method, VARIANT_ARG_PASS);
}

void SceneTreeLiveEdit::_create_node_func(void *p_self, const NodePath &p_parent, const String &p_type, const String &p_name) {
	ERR_FAIL_COND(!_valid_rel_path(p_parent));
	// Both tests guard the instancing below: the class must derive from Node, and it must be one
	// that can be created by name.
	ERR_FAIL_COND(!ObjectTypeDB::is_type(p_type, "Node") || !ObjectTypeDB::can_instance(p_type));
	SceneTreeLiveEdit *self = static_cast<SceneTreeLiveEdit *>(p_self);
	Vector<Node *> bases;
	self->_instances(bases);
	for (int i = 0; i < bases.size(); i++) {
		// Tested before creating anything, so an instance without this parent leaves no stray node
		// behind. Each instance needs a node of its own, as a node has one parent.
		if (!bases[i]->has_node(p_parent))
			continue;
		Object *o = ObjectTypeDB::instance(p_type);
		Node *n = o ? Object::cast_to<Node>(o) : nullptr;
		// An object that is not a Node has no owner yet and is freed here. The loop ends, as the
		// same type would fail for the remaining instances too.
		if (!n) {
			if (o)
				memdelete(o);
			return;
		}
		// Named before add_child, so the node enters the tree under its requested name; an empty
		// name keeps the default.
		if (!p_name.empty())
			n->set_name(p_name);
		bases[i]->get_node(p_parent)->add_child(n);
	}
}

void SceneTreeLiveEdit::_instance_node_func(void *p_self, const NodePath &p_parent, const String &p_path, const String &p_name) {
	ERR_FAIL_COND(!_valid_rel_path(p_parent));
	ERR_FAIL_COND(!_valid_res_path(p_path));
	// The scene is loaded once and instanced anew for each live instance.
	Ref<PackedScene> ps = ResourceLoader::load(p_path, "PackedScene");
	ERR_FAIL_COND(ps.is_null() || !ps->can_instance());
	SceneTreeLiveEdit *self = static_cast<SceneTreeLiveEdit *>(p_self);
	Vector<Node *> bases;
	self->_instances(bases);
	for (int i = 0; i < bases.size(); i++) {
		if (!bases[i]->has_node(p_parent))
			continue;
		Node *n = ps->instance();
		if (!n)
			return;
		if (!p_name.empty())
			n->set_name(p_name);
		bases[i]->get_node(p_parent)->add_child(n);
	}
}

// The node at p_at inside p_base, when it is not the instance's root (which
// the host cannot remove or move).
static Node *_inner_node(Node *p_base, const NodePath &p_at) {
	if (p_at.is_empty() || !p_base->has_node(p_at))
		return nullptr;
	Node *n = p_base->get_node(p_at);
	// A path such as "." leads back to p_base and yields null. Any other result was reached
	// downwards, so it has a parent, and callers use get_parent() without a test.
	return n == p_base ? nullptr : n;
}

void SceneTreeLiveEdit::_remove_node_func(void *p_self, const NodePath &p_at) {
	ERR_FAIL_COND(!_valid_rel_path(p_at));
	SceneTreeLiveEdit *self = static_cast<SceneTreeLiveEdit *>(p_self);
	Vector<Node *> bases;
	self->_instances(bases);
	for (int i = 0; i < bases.size(); i++) {
		Node *n = _inner_node(bases[i], p_at);
		if (!n)
			continue;
		// Detached before deletion so that the parent and the tree let go of it first. The
		// deletion is immediate and does not pass through the tree's delete queue.
		n->get_parent()->remove_child(n);
		memdelete(n);
	}
}

void SceneTreeLiveEdit::_remove_and_keep_node_func(void *p_self, const NodePath &p_at, ObjectID p_keep_id) {
	ERR_FAIL_COND(!_valid_rel_path(p_at));
	SceneTreeLiveEdit *self = static_cast<SceneTreeLiveEdit *>(p_self);
	Vector<Node *> bases;
	self->_instances(bases);
	for (int i = 0; i < bases.size(); i++) {
		Node *n = _inner_node(bases[i], p_at);
		if (!n)
			continue;
		// Keyed by instance first, because one command removes a node from several instances under
		// the same keep id: with instances 10 and 11 and keep id 50, the nodes go to kept[10][50]
		// and kept[11][50].
		Map<ObjectID, Node *> &k = self->kept[bases[i]->get_instance_ID()];
		if (k.has(p_keep_id))
			continue; // that id already holds a node
		// From here the kept map holds the detached node, which is why an occupied id is skipped
		// above: overwriting it would lose the pointer to the earlier node.
		n->get_parent()->remove_child(n);
		k[p_keep_id] = n;
	}
}

void SceneTreeLiveEdit::_restore_node_func(void *p_self, ObjectID p_id, const NodePath &p_at, int p_at_pos) {
	ERR_FAIL_COND(!_valid_rel_path(p_at));
	SceneTreeLiveEdit *self = static_cast<SceneTreeLiveEdit *>(p_self);
	Vector<Node *> bases;
	self->_instances(bases);
	for (int i = 0; i < bases.size(); i++) {
		Map<ObjectID, Map<ObjectID, Node *>>::Element *E = self->kept.find(bases[i]->get_instance_ID());
		// If the parent is missing, the node stays in the map and a later restore can still find
		// it.
		if (!E || !E->get().has(p_id) || !bases[i]->has_node(p_at))
			continue;
		Node *n = E->get()[p_id];
		Node *parent = bases[i]->get_node(p_at);
		// Erased as ownership passes to the new parent, so repeating the command with this id does
		// nothing.
		E->get().erase(p_id);
		parent->add_child(n);
		// The count already includes n, which add_child put last. With 3 earlier children the
		// count is 4 and positions 0 to 3 are accepted; -1 or 4 leaves it at the end.
		if (p_at_pos >= 0 && p_at_pos < parent->get_child_count())
			parent->move_child(n, p_at_pos);
	}
}

void SceneTreeLiveEdit::_duplicate_node_func(void *p_self, const NodePath &p_at, const String &p_new_name) {
	ERR_FAIL_COND(!_valid_rel_path(p_at));
	SceneTreeLiveEdit *self = static_cast<SceneTreeLiveEdit *>(p_self);
	Vector<Node *> bases;
	self->_instances(bases);
	for (int i = 0; i < bases.size(); i++) {
		Node *n = _inner_node(bases[i], p_at);
		if (!n)
			continue;
		Node *dup = n->duplicate();
		if (!dup)
			continue;
		if (!p_new_name.empty())
			dup->set_name(p_new_name);
		// The copy becomes a sibling of the source, placed after the existing children.
		n->get_parent()->add_child(dup);
	}
}

void SceneTreeLiveEdit::_reparent_node_func(void *p_self, const NodePath &p_at, const NodePath &p_new_place, const String &p_new_name, int p_at_pos) {
	ERR_FAIL_COND(!_valid_rel_path(p_at) || !_valid_rel_path(p_new_place));
	SceneTreeLiveEdit *self = static_cast<SceneTreeLiveEdit *>(p_self);
	Vector<Node *> bases;
	self->_instances(bases);
	for (int i = 0; i < bases.size(); i++) {
		Node *n = _inner_node(bases[i], p_at);
		if (!n || !bases[i]->has_node(p_new_place))
			continue;
		// Both ends are resolved in the same instance before anything moves, so a failed lookup
		// leaves the node where it was.
		Node *to = bases[i]->get_node(p_new_place);
		if (to == n || n->is_a_parent_of(to))
			continue; // a node cannot go inside itself
		// A node must leave its old parent before it can be added elsewhere. Renaming in between
		// happens while it has no siblings to clash with.
		n->get_parent()->remove_child(n);
		if (!p_new_name.empty())
			n->set_name(p_new_name);
		to->add_child(n);
		// Counted after the node was added, so when it moves within the same parent the range is
		// that parent's full child count.
		if (p_at_pos >= 0 && p_at_pos < to->get_child_count())
			to->move_child(n, p_at_pos);
	}
}

// Walks the global resource cache, so it needs no live-edit object, and appends to r_usage without
// clearing it.
void SceneTreeLiveEdit::_resource_usage(List<ScriptDebuggerRemote::ResourceUsage> *r_usage) {
	List<Ref<Resource>> resources;
	ResourceCache::get_cached_resources(&resources);
	for (List<Ref<Resource>>::Element *E = resources.front(); E; E = E->next()) {
		// The assignment casts, giving null for resources that are not textures; those are left
		// out.
		Ref<Texture> tex = E->get();
		if (tex.is_null())
			continue;
		ScriptDebuggerRemote::ResourceUsage u;
		u.path = tex->get_path();
		u.type = tex->get_type();
		u.id = tex->get_rid();
		int w = tex->get_width();
		int h = tex->get_height();
		Ref<ImageTexture> it = tex;
		if (it.is_valid()) {
			Image::Format format = it->get_data().get_format();
			u.format = Image::get_format_name(format);
			u.vram = Image::get_image_data_size(w, h, format);
		} else {
			u.format = "RGBA";
			// Other texture kinds are not asked for their pixel format, so the size is an estimate
			// at 4 bytes a pixel: 256 by 256 counts as 262144 bytes.
			u.vram = Image::get_image_data_size(w, h, Image::FORMAT_RGBA);
		}
		r_usage->push_back(u);
	}
}
