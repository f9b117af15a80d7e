/*
 * Turns a tree of nodes into flat tables and builds the tree again from them. SceneState keeps
 * tables of names, values and paths; nodes and connections refer to them by index, and a flag bit
 * tells an index into the path table from the index of a node. pack fills the tables in two walks,
 * first nodes and then connections, and instance reads them in that order. A scene can rest on a
 * base scene and hold instanced ones, so packing stores what differs from those, and several
 * lookups go on into the base. PackedScene owns a state, saves it as a dictionary and marks the
 * roots it builds.
 */
#include "scene/resources/packed_scene.h"

#include "core/io/resource_loader.h"
#include "core/object_type_db.h"
#include "core/print_string.h"
#include "core/script_language.h"
#include "scene/main/instance_placeholder.h"
#include "scene/main/node.h"

#include <math.h>

bool SceneState::disable_placeholders = false;

// The states being instanced on this thread, innermost last: a state that
// is asked to instance while it is already on the list instances itself.
static thread_local const SceneState *instance_stack[64 + 1];
// The stack is kept per thread, so two threads may instance the same state at once without taking
// each other for a recursion.
static thread_local int instance_stack_size = 0;

namespace {
// Keeps a state on the stack for the length of a scope. The destructor takes it off on each return
// path of instance, errors included. The constructor writes without a bounds check, so the depth
// has to be tested before one is made.
struct InstanceStackEntry {
	InstanceStackEntry(const SceneState *p_state) { instance_stack[instance_stack_size++] = p_state; }
	~InstanceStackEntry() { instance_stack_size--; }
};

Node *find_under(Node *p_root, const NodePath &p_path) {
	// has_node is asked first so that a path that leads nowhere gives null, which callers treat as
	// an ordinary case, for instance when a node was removed from an instanced scene.
	if (!p_root || !p_root->has_node(p_path))
		return nullptr;
	return p_root->get_node(p_path);
}

// Whether p_root has opened the instanced scene p_node for editing.
bool is_editable_under(const Node *p_root, Node *p_node) {
	// Callers pass the result of get_owner directly, so null is expected here. A node outside
	// p_root's subtree does not count either.
	if (!p_node || !p_root->is_a_parent_of(p_node))
		return false;
	return p_root->is_editable_instance(p_node);
}

// "./A/B" and "A/B" name the same node: lookups compare paths without the
// "." names.
NodePath simplified(const NodePath &p_path) {
	bool has_dot = false;
	for (int i = 0; i < p_path.get_name_count(); i++) {
		if (p_path.get_name(i) == StringName(".")) {
			has_dot = true;
			break;
		}
	}
	// A path without "." names is handed back unchanged; only the others are rebuilt.
	if (!has_dot)
		return p_path;
	Vector<StringName> names;
	for (int i = 0; i < p_path.get_name_count(); i++) {
		if (p_path.get_name(i) != StringName("."))
			names.push_back(p_path.get_name(i));
	}
	// A relative path made of nothing but "." would be left with no names. It becomes "." again,
	// so that the root has a single spelling in lookups.
	if (names.empty() && !p_path.is_absolute() && p_path.get_subname_count() == 0)
		return NodePath(".");
	return NodePath(names, p_path.get_subnames(), p_path.is_absolute(), p_path.get_property());
}

// Orders signals by their text, so the order in which their connections are saved does not depend
// on how StringName compares internally.
struct SignalNameLess {
	bool operator()(const MethodInfo &p_a, const MethodInfo &p_b) const { return String(p_a.name) < String(p_b.name); }
};
} // namespace

// The types must match as well as the values. With == alone an integer 1 and a real 1.0 could
// share one slot of the value table, and one of the two properties would come back with the wrong
// type.
bool SceneState::VariantStrictComparator::compare(const Variant &p_lhs, const Variant &p_rhs) {
	return p_lhs.get_type() == p_rhs.get_type() && p_lhs == p_rhs;
}

// The switch is static and so applies to all states: while it is on, instance loads the scenes
// that were packed as placeholders instead of making InstancePlaceholder nodes.
void SceneState::set_disable_placeholders(bool p_disable) {
	disable_placeholders = p_disable;
}

// ---------------------------------------------------------------------------
// Instancing

bool SceneState::can_instance() const {
	return nodes.size() > 0;
}

// Builds the nodes in table order, each under a parent built earlier, then makes the connections
// and finally marks the editable instances. The caller owns the returned root. A null result means
// the table was empty, the nesting was refused or an entry could not be used.
Node *SceneState::instance(bool p_edit_state) const {
	int nc = nodes.size();
	ERR_FAIL_COND_V(nc==0, NULL);

	// Finding this state anywhere on the stack means that the scene contains itself, directly or
	// through other scenes, and building it would not end.
	for (int i = 0; i < instance_stack_size; i++) {
		if (instance_stack[i] == this) {
			ERR_EXPLAIN(("Scene instances itself: " + path).utf8().get_data());
			ERR_FAIL_V(NULL);
		}
	}
	ERR_EXPLAIN("Scenes instance each other too deeply");
	ERR_FAIL_COND_V(instance_stack_size>=MAX_INSTANCE_DEPTH, NULL);
	// Pushed only after both tests have passed, since the entry writes to a fixed array.
	InstanceStackEntry stack_entry(this);

	const StringName *snames = names.ptr();
	int sname_count = names.size();
	const Variant *props = variants.ptr();
	int prop_count = variants.size();

	Vector<Node *> ret_nodes;
	ret_nodes.resize(nc);
	Node **built = ret_nodes.ptrw();
	// A slot stays null when its node could not be made or found. Later entries and connections
	// that refer to it meet the null and cope with it.
	for (int i = 0; i < nc; i++)
		built[i] = nullptr;

	// Nodes whose parent was not found, for example because an instanced scene no longer has it.
	// They are kept apart from the tree and freed before the function returns.
	List<Node *> stray_instances;
	Node *pending = nullptr; // made but not yet placed in the tree

	// Frees everything built so far: the root frees the placed nodes.
	auto abandon = [&]() {
		// The root is freed just below, and a node with a parent is freed along with the tree, so
		// neither may be freed here as well.
		if (pending && pending != built[0] && !pending->get_parent())
			memdelete(pending);
		if (built[0])
			memdelete(built[0]);
		for (List<Node *>::Element *E = stray_instances.front(); E; E = E->next())
			memdelete(E->get());
	};

	const NodeData *nd = nodes.ptr();

	for (int i = 0; i < nc; i++) {
		const NodeData &n = nd[i];
		pending = nullptr;

		Node *parent = nullptr;
		if (i > 0) {
			// A parent without an entry of its own, such as a node inside an instanced scene, is
			// stored as a path and looked up from the root in the part of the tree built so far.
			if (n.parent & FLAG_ID_IS_PATH) {
				int pidx = n.parent & FLAG_MASK;
				if (pidx < 0 || pidx >= node_paths.size()) {
					abandon();
					ERR_FAIL_INDEX_V(n.parent&FLAG_MASK, node_paths.size(), NULL);
				}
				parent = find_under(built[0], node_paths[pidx]);
			} else {
				if ((n.parent & FLAG_MASK) >= i || n.parent < 0) {
					abandon();
					ERR_FAIL_INDEX_V(n.parent&FLAG_MASK, nc, NULL);
				}
				parent = built[n.parent & FLAG_MASK];
			}
		}

		Node *node = nullptr;
		bool instanced_type = false;

		// The root of an inherited scene is not made from its own entry: the whole base scene is
		// instanced, and the entry's properties and groups are then applied on top of it.
		if (i == 0 && base_scene_idx >= 0) {
			Ref<PackedScene> sdata = props[base_scene_idx];
			if (!sdata.is_valid()) {
				abandon();
				ERR_FAIL_COND_V(!sdata.is_valid(), NULL);
			}
			node = sdata->instance(p_edit_state);
			if (!node) {
				abandon();
				ERR_FAIL_COND_V(!node, NULL);
			}
			// pack reads this state to find the base scene again and to leave out what the base
			// already provides.
			node->set_scene_inherited_state(sdata->get_state());
		} else if (n.instance >= 0) {
			// For a placeholder the value table holds the path of the scene as text, not the scene
			// itself, so the scene need not be loaded in order to instance this one.
			if (n.instance & FLAG_INSTANCE_IS_PLACEHOLDER) {
				String ipath = props[n.instance & FLAG_MASK];
				if (disable_placeholders) {
					Ref<PackedScene> sdata = ResourceLoader::load(ipath, "PackedScene");
					if (!sdata.is_valid()) {
						abandon();
						ERR_FAIL_COND_V(!sdata.is_valid(), NULL);
					}
					node = sdata->instance(p_edit_state);
					if (!node) {
						abandon();
						ERR_FAIL_COND_V(!node, NULL);
					}
				} else {
					InstancePlaceholder *ip = memnew(InstancePlaceholder);
					ip->set_instance_path(ipath);
					node = ip;
				}
				// Set even when the scene was really loaded because placeholders are disabled, so
				// that _parse_node writes a placeholder again and not a full instance.
				node->set_scene_instance_load_placeholder(true);
			} else {
				Ref<PackedScene> sdata = props[n.instance & FLAG_MASK];
				if (!sdata.is_valid()) {
					abandon();
					ERR_FAIL_COND_V(!sdata.is_valid(), NULL);
				}
				node = sdata->instance(p_edit_state);
				if (!node) {
					abandon();
					ERR_FAIL_COND_V(!node, NULL);
				}
			}
		} else if (n.type == TYPE_INSTANCED) {
			// An entry of this type makes no node. It carries changes to one that a base or
			// instanced scene has already created, found by name under its parent. If that scene
			// no longer has the node, the entry is skipped.
			if (parent)
				node = parent->_get_child_by_name(snames[n.name]);
			instanced_type = node != nullptr;
		} else if (!ObjectTypeDB::type_exists(snames[n.type]) || ObjectTypeDB::is_type_enabled(snames[n.type])) {
			// An unknown class degrades to a plain node below; only a class
			// switched off in the class database gives no node.
			// Only node classes are made from a scene file.
			Object *obj = nullptr;
			if (ObjectTypeDB::is_type(snames[n.type], "Node"))
				obj = ObjectTypeDB::instance(snames[n.type]);
			node = Object::cast_to<Node>(obj);
			if (!node) {
				if (obj)
					memdelete(obj);
				WARN_PRINT(String("Warning node of type " + String(snames[n.type]) + " does not exist.").utf8().get_data());
				// The substitute follows the kind of the parent: a lost class under a Spatial
				// becomes a Spatial, so its own children still have a parent of that kind. Under
				// other parents, or as the root, it becomes a plain Node.
				if (parent && parent->is_type("Spatial"))
					obj = ObjectTypeDB::instance("Spatial");
				else if (parent && parent->is_type("Control"))
					obj = ObjectTypeDB::instance("Control");
				else if (parent && parent->is_type("Node2D"))
					obj = ObjectTypeDB::instance("Node2D");
				else
					obj = nullptr;
				node = Object::cast_to<Node>(obj);
				if (!node) {
					if (obj)
						memdelete(obj);
					node = memnew(Node);
				}
			}
		}

		if (i == 0 && !node) {
			// Nothing to hang the rest on.
			abandon();
			ERR_EXPLAIN("The root of a scene could not be made");
			ERR_FAIL_V(NULL);
		}

		if (node) {
			// Until it is placed, a new node is known to nobody else, so abandon has to be told
			// about it. A node found in the tree is freed with the root and must not be listed.
			pending = instanced_type ? nullptr : node;

			int nprop_count = n.properties.size();
			const NodeData::Property *nprops = n.properties.ptr();
			for (int j = 0; j < nprop_count; j++) {
				// _validate runs only for states read from a dictionary, not for those built entry
				// by entry, so the indices are tested again before use.
				if (nprops[j].name < 0 || nprops[j].name >= sname_count) {
					abandon();
					ERR_FAIL_INDEX_V(nprops[j].name, sname_count, NULL);
				}
				if (nprops[j].value < 0 || nprops[j].value >= prop_count) {
					abandon();
					ERR_FAIL_INDEX_V(nprops[j].value, prop_count, NULL);
				}

				if (snames[nprops[j].name] == StringName("script/script")) {
					// Keep the values the old script instance had: the new
					// script takes them over once it is in place.
					List<Pair<StringName, Variant>> old_state;
					if (node->get_script_instance())
						node->get_script_instance()->get_property_state(old_state);
					node->set(snames[nprops[j].name], props[nprops[j].value]);
					for (List<Pair<StringName, Variant>>::Element *E = old_state.front(); E; E = E->next())
						node->set(E->get().first, E->get().second);
				} else {
					node->set(snames[nprops[j].name], props[nprops[j].value]);
				}
			}

			for (int j = 0; j < n.groups.size(); j++) {
				if (n.groups[j] < 0 || n.groups[j] >= sname_count) {
					abandon();
					ERR_FAIL_INDEX_V(n.groups[j], sname_count, NULL);
				}
				// The second argument makes the membership persistent; _parse_node leaves out
				// groups that are not, and the group would be lost on the next pack.
				node->add_to_group(snames[n.groups[j]], true);
			}

			// A node that was found by name already has its place and its name. Only nodes made
			// here are added to a parent, and the root is just given its name.
			if (n.instance >= 0 || n.type != TYPE_INSTANCED || i == 0) {
				if (i == 0) {
					node->_set_name_nocheck(snames[n.name]);
				} else if (parent) {
					parent->_add_child_nocheck(node, snames[n.name]);
				} else {
					stray_instances.push_back(node);
				}
			}
			built[i] = node;
			// The tree or the stray list has the node now. A stray has no parent, so abandon would
			// free it twice if it were still pending.
			pending = nullptr;

			// pack writes 0, the scene's root, for nodes this scene owns and -1 for the rest, such
			// as nodes inside an instanced scene, which keep the owner they were built with.
			if (n.owner >= 0) {
				Node *owner = nullptr;
				if (n.owner & FLAG_ID_IS_PATH) {
					int oidx = n.owner & FLAG_MASK;
					if (oidx >= node_paths.size()) {
						abandon();
						ERR_FAIL_INDEX_V(n.owner&FLAG_MASK, node_paths.size(), NULL);
					}
					owner = find_under(built[0], node_paths[oidx]);
				} else {
					if ((n.owner & FLAG_MASK) >= i) {
						abandon();
						ERR_FAIL_INDEX_V(n.owner&FLAG_MASK, nc, NULL);
					}
					owner = built[n.owner & FLAG_MASK];
				}
				// A node of an inherited scene already has the root as its owner.
				if (owner && owner != node && node->get_owner() != owner) {
					// The unchecked setter is used only while there is no earlier owner to
					// replace.
					if (!node->get_owner())
						node->_set_owner_nocheck(owner);
					else
						node->set_owner(owner);
				}
			}
		}
	}

	// Connections wait until all nodes are built, because the source may stand before its target
	// in the table.
	for (int i = 0; i < connections.size(); i++) {
		const ConnectionData &c = connections[i];
		Node *cfrom = nullptr;
		Node *cto = nullptr;

		// An end given as a path may have vanished from an instanced scene. It then stays null and
		// just this connection is dropped, while the rest of the scene is still built.
		if (c.from & FLAG_ID_IS_PATH) {
			int idx = c.from & FLAG_MASK;
			if (idx < node_paths.size())
				cfrom = find_under(built[0], node_paths[idx]);
		} else {
			if (c.from < 0 || c.from >= nc) {
				abandon();
				ERR_FAIL_INDEX_V(c.from&FLAG_MASK, nc, NULL);
			}
			cfrom = built[c.from];
		}
		if (c.to & FLAG_ID_IS_PATH) {
			int idx = c.to & FLAG_MASK;
			if (idx < node_paths.size())
				cto = find_under(built[0], node_paths[idx]);
		} else {
			if (c.to < 0 || c.to >= nc) {
				abandon();
				ERR_FAIL_INDEX_V(c.to&FLAG_MASK, nc, NULL);
			}
			cto = built[c.to];
		}

		if (!cfrom || !cto)
			continue;
		if (c.signal < 0 || c.signal >= sname_count || c.method < 0 || c.method >= sname_count)
			continue;

		Vector<Variant> binds;
		binds.resize(c.binds.size());
		bool binds_ok = true;
		// One bad index drops the whole connection, since the method would otherwise be called
		// with an argument missing.
		for (int j = 0; j < c.binds.size(); j++) {
			if (c.binds[j] < 0 || c.binds[j] >= prop_count) {
				binds_ok = false;
				break;
			}
			binds.ptrw()[j] = props[c.binds[j]];
		}
		if (!binds_ok)
			continue;

		// CONNECT_PERSIST is added because _parse_connections skips connections without it; the
		// connection would be gone after the next pack.
		cfrom->connect(snames[c.signal], cto, snames[c.method], binds, Object::CONNECT_PERSIST | c.flags);
	}

	// Freed only now, because the connection loop reads built, which still points to these nodes.
	for (List<Node *>::Element *E = stray_instances.front(); E; E = E->next())
		memdelete(E->get());
	stray_instances.clear();

	// The paths may lead to any depth, so the tree has to be complete. A path that no longer leads
	// to a node is ignored.
	for (int i = 0; i < editable_instances.size(); i++) {
		Node *ei = find_under(built[0], editable_instances[i]);
		if (ei)
			built[0]->set_editable_instance(ei, true);
	}

	return built[0];
}

// ---------------------------------------------------------------------------
// Packing

static int _nm_get_string(const StringName &p_string, HashMap<StringName, int, StringNameHasher> &name_map) {
	// Gives each distinct name one index. The first "Player" gets 0, "Sprite" gets 1, and a second
	// "Player" gets 0 again. The indices have no gaps, so pack can take the size of the map as the
	// size of the table.
	int *idx = name_map.getptr(p_string);
	if (idx)
		return *idx;
	// The size is read before the insertion, which would already count the new name.
	int i = name_map.size();
	name_map[p_string] = i;
	return i;
}

// Numbers values as _nm_get_string numbers names. The map type is a parameter, and its comparison
// decides which values share an index.
template <class M>
static int _vm_get_variant(const Variant &p_variant, M &variant_map) {
	int *idx = variant_map.getptr(p_variant);
	if (idx)
		return *idx;
	int i = variant_map.size();
	variant_map[p_variant] = i;
	return i;
}

// Numbers the nodes that have to be referred to but have no entry of their own. Only the pointer
// is noted here; pack turns the pointers into paths at the end.
static int _nodepath_index(Node *p_node, HashMap<Node *, int> &nodepath_map) {
	int *idx = nodepath_map.getptr(p_node);
	if (idx)
		return *idx;
	int i = nodepath_map.size();
	nodepath_map[p_node] = i;
	return i;
}

// Writes an entry for p_node if the scene needs one and then goes on to its children, so parents
// stand before children in the table. p_parent_idx is the parent's entry, -1 for the root, or
// NO_PARENT_SAVED when the parent got no entry. Fails with ERR_CANT_OPEN when the file of an
// instanced scene does not load, which stops the whole pack.
Error SceneState::_parse_node(Node *p_owner, Node *p_node, int p_parent_idx, NameMap &name_map, VariantMap &variant_map, NodeMap &node_map, NodeMap &nodepath_map) {
	// A node that belongs to another scene is that scene's business, unless
	// its insides were opened for editing.
	if (p_node != p_owner && p_node->get_owner() != p_owner && !is_editable_under(p_owner, p_node->get_owner()))
		return OK;

	// Stored as a path from the root, because instance looks these nodes up in the finished tree,
	// where they need not have an entry.
	if (p_node != p_owner && p_node->get_filename() != String() && is_editable_under(p_owner, p_node))
		editable_instances.push_back(p_owner->get_path_to(p_node));

	NodeData nd;
	nd.name = _nm_get_string(p_node->get_name(), name_map);
	nd.instance = -1;

	// Turns false when the base scene already has this node. The base then creates it, and this
	// scene stores its changes at most.
	bool instanced_by_owner = true;

	// The states that would give this node its values when the scene is
	// instanced, nearest first.
	Vector<PackState> pack_state_stack;
	{
		// Climbs the chain of owners. For a changed Gun inside an instanced Car in a Level the
		// walk goes Gun, Car, Level: the instance state of Car is pushed first, then the state
		// Level inherits from, if there is one that knows the node.
		Node *n = p_node;
		while (n) {
			if (n == p_owner) {
				Ref<SceneState> state = n->get_scene_inherited_state();
				if (state.is_valid()) {
					int node = state->find_node_by_path(n->get_path_to(p_node));
					if (node >= 0) {
						PackState ps;
						ps.node = node;
						ps.state = state;
						pack_state_stack.push_back(ps);
						instanced_by_owner = false;
					}
				}

				// Only a scene placed directly by the packed scene gets an instance reference. One
				// that came with the base scene is made there and would otherwise appear twice.
				if (p_node->get_filename() != String() && p_node->get_owner() == p_owner && instanced_by_owner) {
					if (p_node->get_scene_instance_load_placeholder()) {
						// The value stored is the path as text, and the flag tells instance to
						// read it that way instead of as a scene.
						nd.instance = _vm_get_variant(p_node->get_filename(), variant_map);
						nd.instance |= FLAG_INSTANCE_IS_PLACEHOLDER;
					} else {
						Ref<PackedScene> instance = ResourceLoader::load(p_node->get_filename(), "PackedScene");
						if (!instance.is_valid())
							return ERR_CANT_OPEN;
						nd.instance = _vm_get_variant(instance, variant_map);
					}
				}
				// The walk ends at the packed root even if that node has an owner itself; what
				// lies above does not belong to this scene.
				n = nullptr;
			} else {
				if (n->get_filename() != String()) {
					Ref<SceneState> state = n->get_scene_instance_state();
					if (state.is_valid()) {
						int node = state->find_node_by_path(n->get_path_to(p_node));
						if (node >= 0) {
							PackState ps;
							ps.node = node;
							ps.state = state;
							pack_state_stack.push_back(ps);
						}
					}
				}
				n = n->get_owner();
			}
		}
	}

	List<PropertyInfo> plist;
	p_node->get_property_list(&plist);
	for (List<PropertyInfo>::Element *E = plist.front(); E; E = E->next()) {
		const PropertyInfo &pi = E->get();
		if (!(pi.usage & PROPERTY_USAGE_STORAGE))
			continue;

		StringName name = pi.name;
		Variant value = p_node->get(name);

		// The usage flags let a property be left out while it is zero, or while it is one. This
		// holds only as long as no other scene supplies a value, as the tests below show.
		bool isdefault = ((pi.usage & PROPERTY_USAGE_STORE_IF_NONZERO) && value.is_zero()) || ((pi.usage & PROPERTY_USAGE_STORE_IF_NONONE) && value.is_one());

		if (pack_state_stack.size()) {
			// For a node that another scene provides, properties marked this way and the metadata
			// are not stored at all, whether they differ or not.
			if (pi.usage & PROPERTY_USAGE_NO_INSTANCE_STATE)
				continue;
			if (pi.name == "__meta__")
				continue;

			bool found = false;
			Variant original;
			// Searched from the back, because the outermost scene is applied last when instancing
			// and so decides the value. If Car stores a speed of 3 and the base of Level changes
			// it to 5, the value to compare with is 5.
			for (int k = pack_state_stack.size() - 1; k >= 0; k--) {
				original = pack_state_stack[k].state->get_property_value(pack_state_stack[k].node, name, found);
				if (found)
					break;
			}

			// A stored value replaces the default test: a property set back to 0 over a stored 5
			// must be written, or the 5 would return when the scene is instanced.
			if (found) {
				// Reals are compared with a tolerance, so that rounding does not count as a
				// change: 0.5 and 0.500001 are taken as equal.
				if (value.get_type() == Variant::REAL && original.get_type() == Variant::REAL) {
					float a = value;
					float b = original;
					if (fabsf(a - b) < 0.00001f)
						continue;
				} else if (value.get_type() == original.get_type() && value == original) {
					continue;
				}
			} else if (isdefault) {
				continue;
			}
		} else if (isdefault) {
			continue;
		}

		NodeData::Property prop;
		prop.name = _nm_get_string(name, name_map);
		prop.value = _vm_get_variant(value, variant_map);
		nd.properties.push_back(prop);
	}

	List<Node::GroupInfo> groups;
	p_node->get_groups(&groups);
	for (List<Node::GroupInfo>::Element *E = groups.front(); E; E = E->next()) {
		const Node::GroupInfo &gi = E->get();
		if (!gi.persistent)
			continue;
		bool skip = false;
		for (int k = 0; k < pack_state_stack.size(); k++) {
			// The other scene adds this group itself when it is instanced, so storing it here
			// would only repeat it.
			if (pack_state_stack[k].state->is_node_in_group(pack_state_stack[k].node, gi.name)) {
				skip = true;
				break;
			}
		}
		if (skip)
			continue;
		nd.groups.push_back(_nm_get_string(gi.name, name_map));
	}

	// 0 is the entry of the root: the walk starts there, and the root is saved in any case.
	if (p_node != p_owner && p_node->get_owner() == p_owner)
		nd.owner = 0;
	else
		nd.owner = -1;

	// TYPE_INSTANCED tells instance to look for the node instead of creating it. For a scene
	// placed here the instance reference is set as well, and instance looks at that first.
	if (pack_state_stack.size())
		nd.type = TYPE_INSTANCED;
	else
		nd.type = _nm_get_string(p_node->get_type(), name_map);

	// An entry is written for the root, for nodes this scene adds itself, and for nodes of other
	// scenes that carry a changed property or an added group. Untouched nodes of an instanced
	// scene leave no entry.
	bool save_node = nd.properties.size() || nd.groups.size();
	save_node = save_node || p_node == p_owner;
	save_node = save_node || (p_node->get_owner() == p_owner && instanced_by_owner);

	int parent_node = NO_PARENT_SAVED;

	if (save_node) {
		int idx = nodes.size();
		nd.parent = p_parent_idx;
		// The parent is an untouched node of another scene and has no index, so it is named by
		// path. For a changed Gun below an untouched Turret in Car, the path table gets the entry
		// for Car/Turret.
		if (nd.parent == NO_PARENT_SAVED)
			nd.parent = FLAG_ID_IS_PATH | _nodepath_index(p_node->get_parent(), nodepath_map);
		parent_node = idx;
		// _parse_connections reads this map to refer to saved nodes by index.
		node_map[p_node] = idx;
		nodes.push_back(nd);
	}

	// Children are visited even when this node got no entry, since a change may sit deeper down.
	for (int i = 0; i < p_node->get_child_count(); i++) {
		Error err = _parse_node(p_owner, p_node->get_child(i), parent_node, name_map, variant_map, node_map, nodepath_map);
		if (err)
			return err;
	}

	return OK;
}

// The second walk, run once all entries have their indices. It stores the persistent connections
// between nodes that no base or instanced scene makes by itself. Names, values and paths go into
// the same maps that _parse_node used, so the indices continue from there.
Error SceneState::_parse_connections(Node *p_owner, Node *p_node, NameMap &name_map, VariantMap &variant_map, NodeMap &node_map, NodeMap &nodepath_map) {
	if (p_node != p_owner && p_node->get_owner() && p_node->get_owner() != p_owner && !is_editable_under(p_owner, p_node->get_owner()))
		return OK;

	List<MethodInfo> _signals;
	p_node->get_signal_list(&_signals);
	_signals.sort_custom<SignalNameLess>();

	for (List<MethodInfo>::Element *E = _signals.front(); E; E = E->next()) {
		List<Object::Connection> conns;
		p_node->get_signal_connection_list(E->get().name, &conns);
		conns.sort();

		for (List<Object::Connection>::Element *F = conns.front(); F; F = F->next()) {
			const Object::Connection &c = F->get();

			if (!(c.flags & Object::CONNECT_PERSIST))
				continue;

			Node *target = Object::cast_to<Node>(c.target);
			// Both ends are saved as a node index or a path, so a target that is not a node cannot
			// be written.
			if (!target)
				continue;

			// A scene can have made the connection only if it holds both nodes, so the search
			// starts at their common parent and climbs from owner to owner.
			Node *common_parent = target->find_common_parent_with(p_node);
			ERR_CONTINUE(!common_parent);

			// An inner node has no scene state of its own; its owner is the root of the scene it
			// came from.
			if (common_parent != p_owner && common_parent->get_filename() == String())
				common_parent = common_parent->get_owner();

			bool exists = false;

			// Does an instanced or inherited scene make this connection already?
			while (common_parent) {
				Ref<SceneState> ps;
				if (common_parent == p_owner)
					ps = common_parent->get_scene_inherited_state();
				else
					ps = common_parent->get_scene_instance_state();

				if (ps.is_valid()) {
					// The paths are taken from the root of the scene being asked, because
					// has_connection compares them with paths stored relative to that root.
					NodePath signal_from = common_parent->get_path_to(p_node);
					NodePath signal_to = common_parent->get_path_to(target);
					if (ps->has_connection(signal_from, c.signal, signal_to, c.method)) {
						exists = true;
						break;
					}
				}

				if (common_parent == p_owner)
					break;
				common_parent = common_parent->get_owner();
			}

			if (exists)
				continue;

			{
				// A second search climbs from the source node and compares by node index.
				// find_node_by_path and is_connection go on into the base of each state, which
				// has_connection does not do, so connections made further down a chain of base
				// scenes are found here.
				Node *nl = p_node;
				while (nl) {
					Ref<SceneState> state;
					if (nl == p_owner)
						state = nl->get_scene_inherited_state();
					else if (nl->get_filename() != String())
						state = nl->get_scene_instance_state();

					if (state.is_valid()) {
						int from_node = state->find_node_by_path(nl->get_path_to(p_node));
						int to_node = state->find_node_by_path(nl->get_path_to(target));
						if (from_node >= 0 && to_node >= 0 && state->is_connection(from_node, c.signal, to_node, c.method)) {
							exists = true;
							break;
						}
					}
					// Ends after the packed root, in the same way as the walk in _parse_node.
					nl = nl == p_owner ? nullptr : nl->get_owner();
				}
				if (exists)
					continue;
			}

			// A saved node is named by its entry. A node without one, such as an unchanged button
			// in an instanced menu, gets a flagged index into the path table.
			int src_id;
			int *sp = node_map.getptr(p_node);
			if (sp)
				src_id = *sp;
			else
				src_id = FLAG_ID_IS_PATH | _nodepath_index(p_node, nodepath_map);

			int target_id;
			int *tp = node_map.getptr(target);
			if (tp)
				target_id = *tp;
			else
				target_id = FLAG_ID_IS_PATH | _nodepath_index(target, nodepath_map);

			ConnectionData cd;
			cd.from = src_id;
			cd.to = target_id;
			cd.method = _nm_get_string(c.method, name_map);
			cd.signal = _nm_get_string(c.signal, name_map);
			cd.flags = c.flags;
			for (int i = 0; i < c.binds.size(); i++)
				cd.binds.push_back(_vm_get_variant(c.binds[i], variant_map));
			connections.push_back(cd);
		}
	}

	for (int i = 0; i < p_node->get_child_count(); i++) {
		Error err = _parse_connections(p_owner, p_node->get_child(i), name_map, variant_map, node_map, nodepath_map);
		if (err)
			return err;
	}

	return OK;
}

// Replaces the contents of the state with p_scene. The walks only number what they meet, in maps,
// and the tables are filled from the maps afterwards. If a walk fails the state is left empty; a
// null scene is refused earlier and leaves the old contents alone.
Error SceneState::pack(Node *p_scene) {
	ERR_FAIL_NULL_V(p_scene, ERR_INVALID_PARAMETER);

	clear();

	Node *scene = p_scene;

	NameMap name_map;
	VariantMap variant_map;
	NodeMap node_map;
	NodeMap nodepath_map;

	// The scene it inherits from, when it does.
	if (scene->get_scene_inherited_state().is_valid()) {
		// The base scene is the first value to be numbered, so when it loads it gets index 0.
		String spath = scene->get_scene_inherited_state()->get_path();
		Ref<PackedScene> instance = ResourceLoader::load(spath, "PackedScene");
		if (instance.is_valid())
			base_scene_idx = _vm_get_variant(instance, variant_map);
	}

	// -1 is the parent that _validate and the path lookups expect for the root.
	Error err = _parse_node(scene, scene, -1, name_map, variant_map, node_map, nodepath_map);
	if (err) {
		clear();
		ERR_FAIL_V(err);
	}

	err = _parse_connections(scene, scene, name_map, variant_map, node_map, nodepath_map);
	if (err) {
		clear();
		ERR_FAIL_V(err);
	}

	// The map leads from name to index and the table needs the reverse. The indices run from 0
	// without gaps, so each slot is filled once.
	names.resize(name_map.size());
	for (const StringName *K = name_map.next(nullptr); K; K = name_map.next(K))
		names.ptrw()[name_map[*K]] = *K;

	variants.resize(variant_map.size());
	for (const Variant *K = variant_map.next(nullptr); K; K = variant_map.next(K))
		variants.ptrw()[variant_map[*K]] = *K;

	// Paths are resolved here, relative to the root, which is where find_under starts when the
	// scene is instanced.
	node_paths.resize(nodepath_map.size());
	for (Node *const *K = nodepath_map.next(nullptr); K; K = nodepath_map.next(K))
		node_paths.ptrw()[nodepath_map[*K]] = scene->get_path_to(*K);

	return OK;
}

// The path is kept, as it says where the state belongs and not what it holds. The path cache and
// the links to the base go too, since both hold indices into the tables emptied here.
void SceneState::clear() {
	names.clear();
	variants.clear();
	nodes.clear();
	connections.clear();
	node_path_cache.clear();
	node_paths.clear();
	editable_instances.clear();
	base_scene_node_remap.clear();
	base_scene_idx = -1;
}

// ---------------------------------------------------------------------------
// Lookups

// How many base scenes deep the current lookup is: a chain of base scenes
// that leads back to itself ends here instead of recursing.
static thread_local int base_lookup_depth = 0;

namespace {
// Counts one level for each lookup in progress on this thread; the destructor gives the level back
// on each way out.
struct BaseLookup {
	BaseLookup() { base_lookup_depth++; }
	~BaseLookup() { base_lookup_depth--; }
};
} // namespace

static Ref<SceneState> _base_state_of(const Vector<Variant> &p_variants, int p_idx) {
	// A bad index, a chain 64 lookups deep and a value that is not a scene all give a null state,
	// which the lookups treat as having no base.
	if (p_idx < 0 || p_idx >= p_variants.size() || base_lookup_depth >= 64)
		return Ref<SceneState>();
	Ref<PackedScene> ps = p_variants[p_idx];
	if (ps.is_null())
		return Ref<SceneState>();
	return ps->get_state();
}

// Returns the index of an entry or, for a node that only the base scene has, a number beyond the
// entries that stands for it in this state. -1 means that neither knows the path. Such numbers are
// meant for get_property_value, is_node_in_group and is_connection; the queries that take an entry
// index refuse them.
int SceneState::find_node_by_path(const NodePath &p_node) const {
	BaseLookup lookup;
	if (node_path_cache.empty() && nodes.size()) {
		// The paths of the stored nodes, relative to the root.
		for (int i = 0; i < nodes.size(); i++)
			node_path_cache[simplified(get_node_path(i))] = i;
	}

	Ref<SceneState> base = _base_state_of(variants, base_scene_idx);

	const int *cached = node_path_cache.getptr(simplified(p_node));
	if (!cached) {
		if (base.is_valid()) {
			int idx = base->find_node_by_path(p_node);
			if (idx >= 0) {
				// The map goes from this state's number to the base's, so it is searched by value.
				// A base node asked for twice thus keeps the number it got the first time.
				for (Map<int, int>::Element *E = base_scene_node_remap.front(); E; E = E->next()) {
					if (E->value() == idx)
						return E->key();
				}
				// With 5 entries and 2 links noted so far, the new number is 7. Numbers of entries
				// lie below 5 and each link raises the next number, so none is given out twice.
				int rkey = nodes.size() + base_scene_node_remap.size();
				base_scene_node_remap[rkey] = idx;
				return rkey;
			}
		}
		return -1;
	}

	int nid = *cached;
	// The link is noted even if the base lacks the node. It is then -1, which the lookups test for
	// before they go on.
	if (base.is_valid() && !base_scene_node_remap.has(nid)) {
		// A node of this scene may still take properties from the base.
		base_scene_node_remap[nid] = base->find_node_by_path(p_node);
	}
	return nid;
}

// Looks at the entry of this scene first and then in the base, because the nearer value overrides.
// found tells a missing property from a stored null value. The way into the base leads through the
// link that find_node_by_path makes, so p_node should come from that call.
Variant SceneState::get_property_value(int p_node, const StringName &p_property, bool &found) const {
	BaseLookup lookup;
	found = false;
	ERR_FAIL_COND_V(p_node<0, Variant());

	if (p_node < nodes.size()) {
		const NodeData &nd = nodes[p_node];
		for (int i = 0; i < nd.properties.size(); i++) {
			if (names[nd.properties[i].name] == p_property) {
				found = true;
				return variants[nd.properties[i].value];
			}
		}
	}

	const Map<int, int>::Element *E = base_scene_node_remap.find(p_node);
	if (E && E->value() >= 0) {
		Ref<SceneState> base = _base_state_of(variants, base_scene_idx);
		if (base.is_valid())
			return base->get_property_value(E->value(), p_property, found);
	}
	return Variant();
}

// Memberships add up along the base scenes: it is enough that one level lists the group. As with
// properties, the base is reached through the link made by find_node_by_path.
bool SceneState::is_node_in_group(int p_node, const StringName &p_group) const {
	BaseLookup lookup;
	ERR_FAIL_COND_V(p_node<0, false);

	if (p_node < nodes.size()) {
		const NodeData &nd = nodes[p_node];
		for (int i = 0; i < nd.groups.size(); i++) {
			if (names[nd.groups[i]] == p_group)
				return true;
		}
	}

	const Map<int, int>::Element *E = base_scene_node_remap.find(p_node);
	if (E && E->value() >= 0) {
		Ref<SceneState> base = _base_state_of(variants, base_scene_idx);
		if (base.is_valid())
			return base->is_node_in_group(E->value(), p_group);
	}
	return false;
}

// Compares entry indices, so a connection with an end stored as a path does not match at this
// level; has_connection handles those.
bool SceneState::is_connection(int p_node, const StringName &p_signal, int p_to_node, const StringName &p_to_method) const {
	BaseLookup lookup;
	ERR_FAIL_COND_V(p_node<0, false);
	ERR_FAIL_COND_V(p_to_node<0, false);

	if (p_node < nodes.size() && p_to_node < nodes.size()) {
		for (int i = 0; i < connections.size(); i++) {
			const ConnectionData &cd = connections[i];
			if (cd.from == p_node && cd.to == p_to_node && names[cd.signal] == p_signal && names[cd.method] == p_to_method)
				return true;
		}
	}

	const Map<int, int>::Element *F = base_scene_node_remap.find(p_node);
	const Map<int, int>::Element *T = base_scene_node_remap.find(p_to_node);
	// The base can hold the connection only if it has both nodes, so a missing link at either end
	// finishes the search.
	if (F && T && F->value() >= 0 && T->value() >= 0) {
		Ref<SceneState> base = _base_state_of(variants, base_scene_idx);
		if (base.is_valid())
			return base->is_connection(F->value(), p_signal, T->value(), p_to_method);
	}
	return false;
}

// Turns both ends into paths from the root, whether they are stored as an index or as a path, and
// compares them without "." names. It looks at the connections of this state alone and does not
// ask the base.
bool SceneState::has_connection(const NodePath &p_node_from, const StringName &p_signal, const NodePath &p_node_to, const StringName &p_method) const {
	for (int i = 0; i < connections.size(); i++) {
		const ConnectionData &c = connections[i];

		NodePath np_from;
		if (c.from & FLAG_ID_IS_PATH)
			np_from = node_paths[c.from & FLAG_MASK];
		else
			np_from = get_node_path(c.from);

		NodePath np_to;
		if (c.to & FLAG_ID_IS_PATH)
			np_to = node_paths[c.to & FLAG_MASK];
		else
			np_to = get_node_path(c.to);

		StringName sn_signal = names[c.signal];
		StringName sn_method = names[c.method];

		if (sn_signal == p_signal && sn_method == p_method && simplified(np_from) == simplified(p_node_from) && simplified(np_to) == simplified(p_node_to))
			return true;
	}
	return false;
}

// ---------------------------------------------------------------------------
// The "_bundled" dictionary

int SceneState::_node_ref_ok(int p_ref, int p_before) const {
	// p_before is the first index that is not allowed: the entry's own index for parents and
	// owners, the number of nodes for connection ends. For entry 3 the references 0 to 2 pass, and
	// a flagged one passes when its path exists.
	if (p_ref < 0)
		return false;
	if (p_ref & FLAG_ID_IS_PATH)
		return (p_ref & ~FLAG_ID_IS_PATH) < node_paths.size();
	return p_ref < p_before;
}

// The messages are made only for the fault found.
bool SceneState::_validate() const {
	// Checks the indices once after loading; the read-only queries rely on this when they use
	// stored indices on the tables directly.
	int nc = nodes.size();
	int sc = names.size();
	int vc = variants.size();

	if (base_scene_idx<-1 || base_scene_idx>=vc) {
		ERR_EXPLAIN("Scene: the base scene is not in the value table");
		ERR_FAIL_COND_V(base_scene_idx<-1 || base_scene_idx>=vc, false);
	}

	for (int i = 0; i < nc; i++) {
		const NodeData &n = nodes[i];
		if (i == 0) {
			if (n.parent!=-1) {
				ERR_EXPLAIN("Scene: the root has a parent");
				ERR_FAIL_COND_V(n.parent!=-1, false);
			}
			if (n.owner!=-1) {
				ERR_EXPLAIN("Scene: the root has an owner");
				ERR_FAIL_COND_V(n.owner!=-1, false);
			}
			// A root marked as made elsewhere needs an instance reference or a base scene to come
			// from, or there would be nothing to build on.
			if (n.type==TYPE_INSTANCED && n.instance<0 && base_scene_idx<0) {
				ERR_EXPLAIN("Scene: the root is not made by this scene");
				ERR_FAIL_COND_V(n.type==TYPE_INSTANCED && n.instance<0 && base_scene_idx<0, false);
			}
		} else {
			// A parent comes before its children.
			if (!_node_ref_ok(n.parent, i)) {
				ERR_EXPLAIN(("Scene: node " + itos(i) + " has a bad parent").utf8().get_data());
				ERR_FAIL_COND_V(!_node_ref_ok(n.parent, i), false);
			}
			if (n.owner!=-1 && !_node_ref_ok(n.owner, i)) {
				ERR_EXPLAIN(("Scene: node " + itos(i) + " has a bad owner").utf8().get_data());
				ERR_FAIL_COND_V(n.owner!=-1 && !_node_ref_ok(n.owner, i), false);
			}
		}
		if (n.name<0 || n.name>=sc) {
			ERR_EXPLAIN(("Scene: node " + itos(i) + " has a bad name").utf8().get_data());
			ERR_FAIL_COND_V(n.name<0 || n.name>=sc, false);
		}
		if (n.type!=TYPE_INSTANCED && (n.type<0 || n.type>=sc)) {
			ERR_EXPLAIN(("Scene: node " + itos(i) + " has a bad type").utf8().get_data());
			ERR_FAIL_COND_V(n.type!=TYPE_INSTANCED && (n.type<0 || n.type>=sc), false);
		}
		if (n.instance != -1) {
			// The placeholder flag is masked out before the comparison, because it is not part of
			// the index.
			if (n.instance<0 || (n.instance&~FLAG_INSTANCE_IS_PLACEHOLDER)>=vc) {
				ERR_EXPLAIN(("Scene: node " + itos(i) + " has a bad instance").utf8().get_data());
				ERR_FAIL_COND_V(n.instance<0 || (n.instance&~FLAG_INSTANCE_IS_PLACEHOLDER)>=vc, false);
			}
		}
		for (int j = 0; j < n.properties.size(); j++) {
			if (n.properties[j].name<0 || n.properties[j].name>=sc || n.properties[j].value<0 || n.properties[j].value>=vc) {
				ERR_EXPLAIN(("Scene: node " + itos(i) + " has a bad property").utf8().get_data());
				ERR_FAIL_COND_V(n.properties[j].name<0 || n.properties[j].name>=sc || n.properties[j].value<0 || n.properties[j].value>=vc, false);
			}
		}
		for (int j = 0; j < n.groups.size(); j++) {
			if (n.groups[j]<0 || n.groups[j]>=sc) {
				ERR_EXPLAIN(("Scene: node " + itos(i) + " has a bad group").utf8().get_data());
				ERR_FAIL_COND_V(n.groups[j]<0 || n.groups[j]>=sc, false);
			}
		}
	}

	for (int i = 0; i < connections.size(); i++) {
		const ConnectionData &c = connections[i];
		// A connection may join any two nodes, so the limit is the number of nodes and not a
		// position in the table.
		if (!_node_ref_ok(c.from, nc) || !_node_ref_ok(c.to, nc)) {
			ERR_EXPLAIN(("Scene: connection " + itos(i) + " has a bad end").utf8().get_data());
			ERR_FAIL_COND_V(!_node_ref_ok(c.from, nc) || !_node_ref_ok(c.to, nc), false);
		}
		if (c.signal<0 || c.signal>=sc || c.method<0 || c.method>=sc) {
			ERR_EXPLAIN(("Scene: connection " + itos(i) + " has a bad name").utf8().get_data());
			ERR_FAIL_COND_V(c.signal<0 || c.signal>=sc || c.method<0 || c.method>=sc, false);
		}
		for (int j = 0; j < c.binds.size(); j++) {
			if (c.binds[j]<0 || c.binds[j]>=vc) {
				ERR_EXPLAIN(("Scene: connection " + itos(i) + " has a bad bound value").utf8().get_data());
				ERR_FAIL_COND_V(c.binds[j]<0 || c.binds[j]>=vc, false);
			}
		}
	}
	return true;
}

// Reads what get_bundled_scene writes. A missing key or a version that is too new is refused
// before anything is cleared, so the old contents remain; a fault found later leaves the state
// empty.
void SceneState::set_bundled_scene(const Dictionary &d) {
	ERR_FAIL_COND(!d.has("names"));
	ERR_FAIL_COND(!d.has("variants"));
	ERR_FAIL_COND(!d.has("node_count"));
	ERR_FAIL_COND(!d.has("nodes"));
	ERR_FAIL_COND(!d.has("conn_count"));
	ERR_FAIL_COND(!d.has("conns"));

	// A dictionary without a version counts as version 1. Versions 1 and 2 are read by the same
	// code.
	int version = 1;
	if (d.has("version"))
		version = d["version"];
	if (version > 2) {
		ERR_EXPLAIN("Save format version too new!");
		ERR_FAIL();
	}

	clear();

	DVector<String> snames = d["names"];
	if (snames.size()) {
		int namecount = snames.size();
		names.resize(namecount);
		DVector<String>::Read r = snames.read();
		for (int i = 0; i < names.size(); i++)
			names.ptrw()[i] = r[i];
	}

	Array svariants = d["variants"];
	if (svariants.size()) {
		int varcount = svariants.size();
		variants.resize(varcount);
		for (int i = 0; i < varcount; i++)
			variants.ptrw()[i] = svariants[i];
	}

	// The counts come from the file: every read is checked against the
	// length of the array it reads from.
	int node_count = d["node_count"];
	DVector<int> snodes = d["nodes"];
	int total = snodes.size();
	// A node takes at least seven numbers: six fixed ones and the group count. 21 numbers hold 3
	// nodes at most, and this test lets 4 through. It only keeps a false count from asking for a
	// huge table; the exact tests are in the loop.
	bool ok = node_count >= 0 && node_count <= total / 7 + 1;
	if (ok && node_count) {
		DVector<int>::Read r = snodes.read();
		int idx = 0;
		nodes.resize(node_count);
		for (int i = 0; i < node_count && ok; i++) {
			NodeData &nd = nodes.ptrw()[i];
			// The six fixed numbers, up to the property count, are tested together before they are
			// read.
			if (idx + 6 > total) {
				ok = false;
				break;
			}
			nd.parent = r[idx++];
			nd.owner = r[idx++];
			nd.type = r[idx++];
			nd.name = r[idx++];
			nd.instance = r[idx++];
			int pc = r[idx++];
			// Each property takes two numbers, so with 10 left the count may be 5. Dividing what
			// is left, rather than doubling the count, avoids an overflow for a huge count.
			if (pc < 0 || pc > (total - idx) / 2) {
				ok = false;
				break;
			}
			nd.properties.resize(pc);
			for (int j = 0; j < pc; j++) {
				nd.properties.ptrw()[j].name = r[idx++];
				nd.properties.ptrw()[j].value = r[idx++];
			}
			// The properties may have used up the array, and the group count still has to be read.
			if (idx >= total) {
				ok = false;
				break;
			}
			int gc = r[idx++];
			if (gc < 0 || gc > total - idx) {
				ok = false;
				break;
			}
			nd.groups.resize(gc);
			for (int j = 0; j < gc; j++)
				nd.groups.ptrw()[j] = r[idx++];
		}
	}

	int conn_count = d["conn_count"];
	DVector<int> sconns = d["conns"];
	int ctotal = sconns.size();
	// A connection takes at least six numbers, the last being the count of its bound values; the
	// extra one is allowed for the same reason as above.
	ok = ok && conn_count >= 0 && conn_count <= ctotal / 6 + 1;
	if (ok && conn_count) {
		DVector<int>::Read r = sconns.read();
		int idx = 0;
		connections.resize(conn_count);
		for (int i = 0; i < conn_count && ok; i++) {
			ConnectionData &cd = connections.ptrw()[i];
			if (idx + 6 > ctotal) {
				ok = false;
				break;
			}
			cd.from = r[idx++];
			cd.to = r[idx++];
			cd.signal = r[idx++];
			cd.method = r[idx++];
			cd.flags = r[idx++];
			int bc = r[idx++];
			if (bc < 0 || bc > ctotal - idx) {
				ok = false;
				break;
			}
			cd.binds.resize(bc);
			for (int j = 0; j < bc; j++)
				cd.binds.ptrw()[j] = r[idx++];
		}
	}

	// A record that was cut short may leave entries half filled, so nothing of the state is kept.
	if (!ok) {
		clear();
		ERR_EXPLAIN("Scene: the node or connection records are shorter than their counts");
		ERR_FAIL();
	}

	// These tables and the base scene are optional. When a key is absent, the empty table or the
	// index -1 left by clear stands.
	Array np;
	if (d.has("node_paths"))
		np = d["node_paths"];
	for (int i = 0; i < np.size(); i++)
		node_paths.push_back(np[i]);

	Array ei;
	if (d.has("editable_instances"))
		ei = d["editable_instances"];
	for (int i = 0; i < ei.size(); i++)
		editable_instances.push_back(ei[i]);

	if (d.has("base_scene"))
		base_scene_idx = d["base_scene"];

	// Runs last because references are checked against all tables, the path table read just above
	// included.
	if (!_validate())
		clear();
}

Dictionary SceneState::get_bundled_scene() const {
	DVector<String> rnames;
	rnames.resize(names.size());
	if (names.size()) {
		DVector<String>::Write r = rnames.write();
		for (int i = 0; i < names.size(); i++)
			r[i] = names[i];
	}

	Dictionary d;
	d["names"] = rnames;

	Array rvariants;
	rvariants.resize(variants.size());
	for (int i = 0; i < variants.size(); i++)
		rvariants[i] = variants[i];
	d["variants"] = rvariants;

	// The records have no separators, only counts, so the order must match the reading loop in
	// set_bundled_scene. A root with name 0, type 1, one property (name 2, value 0) and no groups
	// becomes -1, -1, 1, 0, -1, 1, 2, 0, 0.
	Vector<int> rnodes;
	d["node_count"] = nodes.size();
	for (int i = 0; i < nodes.size(); i++) {
		const NodeData &nd = nodes[i];
		rnodes.push_back(nd.parent);
		rnodes.push_back(nd.owner);
		rnodes.push_back(nd.type);
		rnodes.push_back(nd.name);
		rnodes.push_back(nd.instance);
		rnodes.push_back(nd.properties.size());
		for (int j = 0; j < nd.properties.size(); j++) {
			rnodes.push_back(nd.properties[j].name);
			rnodes.push_back(nd.properties[j].value);
		}
		rnodes.push_back(nd.groups.size());
		for (int j = 0; j < nd.groups.size(); j++)
			rnodes.push_back(nd.groups[j]);
	}
	d["nodes"] = rnodes;

	Vector<int> rconns;
	d["conn_count"] = connections.size();
	for (int i = 0; i < connections.size(); i++) {
		const ConnectionData &cd = connections[i];
		rconns.push_back(cd.from);
		rconns.push_back(cd.to);
		rconns.push_back(cd.signal);
		rconns.push_back(cd.method);
		rconns.push_back(cd.flags);
		rconns.push_back(cd.binds.size());
		for (int j = 0; j < cd.binds.size(); j++)
			rconns.push_back(cd.binds[j]);
	}
	d["conns"] = rconns;

	Array rnode_paths;
	rnode_paths.resize(node_paths.size());
	for (int i = 0; i < node_paths.size(); i++)
		rnode_paths[i] = node_paths[i];
	d["node_paths"] = rnode_paths;

	Array reditable_instances;
	reditable_instances.resize(editable_instances.size());
	for (int i = 0; i < editable_instances.size(); i++)
		reditable_instances[i] = editable_instances[i];
	d["editable_instances"] = reditable_instances;

	// Left out when there is no base; the reader then keeps -1.
	if (base_scene_idx >= 0)
		d["base_scene"] = base_scene_idx;

	d["version"] = 2;
	return d;
}

// ---------------------------------------------------------------------------
// Read-only queries

void SceneState::set_path(const String &p_path) {
	path = p_path;
}

String SceneState::get_path() const {
	return path;
}

int SceneState::get_node_count() const {
	return nodes.size();
}

// An empty name means that another scene makes the node, so its class is not recorded here.
StringName SceneState::get_node_type(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, nodes.size(), StringName());
	if (nodes[p_idx].type == TYPE_INSTANCED)
		return StringName();
	return names[nodes[p_idx].type];
}

StringName SceneState::get_node_name(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, nodes.size(), StringName());
	return names[nodes[p_idx].name];
}

bool SceneState::is_node_instance_placeholder(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, nodes.size(), false);
	return nodes[p_idx].instance >= 0 && (nodes[p_idx].instance & FLAG_INSTANCE_IS_PLACEHOLDER);
}

// For the root of an inherited scene this is the base scene. A placeholder gives null because only
// its path is stored; get_node_instance_placeholder returns that.
Ref<PackedScene> SceneState::get_node_instance(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, nodes.size(), Ref<PackedScene>());

	if (nodes[p_idx].instance >= 0) {
		if (nodes[p_idx].instance & FLAG_INSTANCE_IS_PLACEHOLDER)
			return Ref<PackedScene>();
		return variants[nodes[p_idx].instance & FLAG_MASK];
	} else if (nodes[p_idx].parent < 0 || nodes[p_idx].parent == NO_PARENT_SAVED) {
		if (base_scene_idx >= 0)
			return variants[base_scene_idx];
	}
	return Ref<PackedScene>();
}

String SceneState::get_node_instance_placeholder(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, nodes.size(), String());
	if (nodes[p_idx].instance >= 0 && (nodes[p_idx].instance & FLAG_INSTANCE_IS_PLACEHOLDER))
		return variants[nodes[p_idx].instance & FLAG_MASK];
	return String();
}

Vector<StringName> SceneState::get_node_groups(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, nodes.size(), Vector<StringName>());
	Vector<StringName> groups;
	for (int i = 0; i < nodes[p_idx].groups.size(); i++)
		groups.push_back(names[nodes[p_idx].groups[i]]);
	return groups;
}

DVector<String> SceneState::_get_node_groups(int p_idx) const {
	Vector<StringName> groups = get_node_groups(p_idx);
	DVector<String> ret;
	for (int i = 0; i < groups.size(); i++)
		ret.push_back(groups[i]);
	return ret;
}

// Builds the path by climbing from the node to the root. For B under A under the root the names
// collected are B, A and ".", which reversed give "./A/B". With p_for_parent the node's own name
// is left out, giving "./A", and the root gives an empty path.
NodePath SceneState::get_node_path(int p_idx, bool p_for_parent) const {
	ERR_FAIL_INDEX_V(p_idx, nodes.size(), NodePath());

	if (nodes[p_idx].parent < 0 || nodes[p_idx].parent == NO_PARENT_SAVED) {
		if (p_for_parent)
			return NodePath();
		return NodePath(".");
	}

	// Names from the node up to the root (or to a stored path), reversed
	// below.
	Vector<StringName> up;
	NodePath base_path;
	int nidx = p_idx;
	// Parents come before their children, so the walk ends; the step limit
	// guards states that were never checked.
	int steps = 0;
	while (true) {
		if (nodes[nidx].parent == NO_PARENT_SAVED || nodes[nidx].parent < 0) {
			up.push_back(".");
			break;
		}

		if (!p_for_parent || p_idx != nidx)
			up.push_back(names[nodes[nidx].name]);

		// A parent stored as a path ends the climb, and that path becomes the front of the result:
		// Gun with the stored parent Car/Turret gives Car/Turret/Gun, without a leading ".".
		if (nodes[nidx].parent & FLAG_ID_IS_PATH) {
			int pidx = nodes[nidx].parent & FLAG_MASK;
			if (pidx < node_paths.size())
				base_path = node_paths[pidx];
			break;
		}
		int next = nodes[nidx].parent & FLAG_MASK;
		if (next >= nodes.size() || ++steps > nodes.size())
			break;
		nidx = next;
	}

	Vector<StringName> sub_path;
	sub_path.resize(base_path.get_name_count() + up.size());
	StringName *w = sub_path.ptrw();
	int n = 0;
	for (int i = 0; i < base_path.get_name_count(); i++)
		w[n++] = base_path.get_name(i);
	for (int i = up.size() - 1; i >= 0; i--)
		w[n++] = up[i];

	if (sub_path.empty())
		return NodePath(".");

	return NodePath(sub_path, false);
}

// -1 stands both for the root and for a parent that is known only by path; get_node_path with
// p_for_parent covers the second case.
int SceneState::get_node_parent(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, nodes.size(), -1);
	int parent = nodes[p_idx].parent;
	if (parent < 0 || parent == NO_PARENT_SAVED || (parent & FLAG_ID_IS_PATH))
		return -1;
	return parent & FLAG_MASK;
}

// An empty path means that the entry records no owner.
NodePath SceneState::get_node_owner_path(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, nodes.size(), NodePath());
	if (nodes[p_idx].owner < 0 || nodes[p_idx].owner == NO_PARENT_SAVED)
		return NodePath();
	if (nodes[p_idx].owner & FLAG_ID_IS_PATH)
		return node_paths[nodes[p_idx].owner & FLAG_MASK];
	return get_node_path(nodes[p_idx].owner & FLAG_MASK);
}

int SceneState::get_node_property_count(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, nodes.size(), -1);
	return nodes[p_idx].properties.size();
}

StringName SceneState::get_node_property_name(int p_idx, int p_prop) const {
	ERR_FAIL_INDEX_V(p_idx, nodes.size(), StringName());
	ERR_FAIL_INDEX_V(p_prop, nodes[p_idx].properties.size(), StringName());
	return names[nodes[p_idx].properties[p_prop].name];
}

Variant SceneState::get_node_property_value(int p_idx, int p_prop) const {
	ERR_FAIL_INDEX_V(p_idx, nodes.size(), Variant());
	ERR_FAIL_INDEX_V(p_prop, nodes[p_idx].properties.size(), Variant());
	return variants[nodes[p_idx].properties[p_prop].value];
}

int SceneState::get_connection_count() const {
	return connections.size();
}

// An end stored as a path is returned as it is, while one stored as an index comes from
// get_node_path and may start with ".". Compare the two only after removing the "." names, as
// has_connection does.
NodePath SceneState::get_connection_source(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, connections.size(), NodePath());
	if (connections[p_idx].from & FLAG_ID_IS_PATH)
		return node_paths[connections[p_idx].from & FLAG_MASK];
	return get_node_path(connections[p_idx].from & FLAG_MASK);
}

StringName SceneState::get_connection_signal(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, connections.size(), StringName());
	return names[connections[p_idx].signal];
}

NodePath SceneState::get_connection_target(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, connections.size(), NodePath());
	if (connections[p_idx].to & FLAG_ID_IS_PATH)
		return node_paths[connections[p_idx].to & FLAG_MASK];
	return get_node_path(connections[p_idx].to & FLAG_MASK);
}

StringName SceneState::get_connection_method(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, connections.size(), StringName());
	return names[connections[p_idx].method];
}

int SceneState::get_connection_flags(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, connections.size(), -1);
	return connections[p_idx].flags;
}

// Returns the bound values themselves, looked up in the value table, in the order in which they
// were bound.
Array SceneState::get_connection_binds(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, connections.size(), Array());
	Array binds;
	for (int i = 0; i < connections[p_idx].binds.size(); i++)
		binds.push_back(variants[connections[p_idx].binds[i]]);
	return binds;
}

Vector<NodePath> SceneState::get_editable_instances() const {
	return editable_instances;
}

// The base scene has to be in the value table already, so add_value comes first and its result is
// passed here.
void SceneState::set_base_scene(int p_idx) {
	ERR_FAIL_INDEX(p_idx, variants.size());
	base_scene_idx = p_idx;
}

// ---------------------------------------------------------------------------
// Building entry by entry

int SceneState::add_name(const StringName &p_name) {
	// Appends even when the name is already present, unlike the numbering in pack; a caller that
	// wants to share names keeps the returned index.
	names.push_back(p_name);
	return names.size() - 1;
}

int SceneState::add_value(const Variant &p_value) {
	variants.push_back(p_value);
	return variants.size() - 1;
}

// The result already carries the path flag, so it can be passed as it is for a parent, an owner or
// a connection end.
int SceneState::add_node_path(const NodePath &p_path) {
	node_paths.push_back(p_path);
	return (node_paths.size() - 1) | FLAG_ID_IS_PATH;
}

// Takes the references as given, without checking them. A parent has to be added before its
// children, because instance attaches a node to one built earlier.
int SceneState::add_node(int p_parent, int p_owner, int p_type, int p_name, int p_instance) {
	NodeData nd;
	nd.parent = p_parent;
	nd.owner = p_owner;
	nd.type = p_type;
	nd.name = p_name;
	nd.instance = p_instance;
	nodes.push_back(nd);
	return nodes.size() - 1;
}

// The node, the name and the value must all have been added before; a bad index leaves the node
// unchanged.
void SceneState::add_node_property(int p_node, int p_name, int p_value) {
	ERR_FAIL_INDEX(p_node, nodes.size());
	ERR_FAIL_INDEX(p_name, names.size());
	ERR_FAIL_INDEX(p_value, variants.size());
	NodeData::Property prop;
	prop.name = p_name;
	prop.value = p_value;
	nodes.ptrw()[p_node].properties.push_back(prop);
}

void SceneState::add_node_group(int p_node, int p_group) {
	ERR_FAIL_INDEX(p_node, nodes.size());
	ERR_FAIL_INDEX(p_group, names.size());
	nodes.ptrw()[p_node].groups.push_back(p_group);
}

// Names and bound values must exist already. The two ends are not tested here but when the scene
// is instanced.
void SceneState::add_connection(int p_from, int p_to, int p_signal, int p_method, int p_flags, const Vector<int> &p_binds) {
	ERR_FAIL_INDEX(p_signal, names.size());
	ERR_FAIL_INDEX(p_method, names.size());
	for (int i = 0; i < p_binds.size(); i++) {
		ERR_FAIL_INDEX(p_binds[i], variants.size());
	}
	ConnectionData c;
	c.from = p_from;
	c.to = p_to;
	c.signal = p_signal;
	c.method = p_method;
	c.flags = p_flags;
	c.binds = p_binds;
	connections.push_back(c);
}

void SceneState::add_editable_instance(const NodePath &p_path) {
	editable_instances.push_back(p_path);
}

void SceneState::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("get_node_count"), &SceneState::get_node_count);
	ObjectTypeDB::bind_method(_MD("get_node_type", "idx"), &SceneState::get_node_type);
	ObjectTypeDB::bind_method(_MD("get_node_name", "idx"), &SceneState::get_node_name);
	ObjectTypeDB::bind_method(_MD("get_node_path", "idx", "for_parent"), &SceneState::get_node_path, DEFVAL(false));
	ObjectTypeDB::bind_method(_MD("get_node_owner_path", "idx"), &SceneState::get_node_owner_path);
	ObjectTypeDB::bind_method(_MD("is_node_instance_placeholder", "idx"), &SceneState::is_node_instance_placeholder);
	ObjectTypeDB::bind_method(_MD("get_node_instance_placeholder", "idx"), &SceneState::get_node_instance_placeholder);
	ObjectTypeDB::bind_method(_MD("get_node_instance:PackedScene", "idx"), &SceneState::get_node_instance);
	ObjectTypeDB::bind_method(_MD("get_node_groups", "idx"), &SceneState::_get_node_groups);
	ObjectTypeDB::bind_method(_MD("get_node_property_count", "idx"), &SceneState::get_node_property_count);
	ObjectTypeDB::bind_method(_MD("get_node_property_name", "idx", "prop_idx"), &SceneState::get_node_property_name);
	ObjectTypeDB::bind_method(_MD("get_node_property_value", "idx", "prop_idx"), &SceneState::get_node_property_value);
	ObjectTypeDB::bind_method(_MD("get_connection_count"), &SceneState::get_connection_count);
	ObjectTypeDB::bind_method(_MD("get_connection_source", "idx"), &SceneState::get_connection_source);
	ObjectTypeDB::bind_method(_MD("get_connection_signal", "idx"), &SceneState::get_connection_signal);
	ObjectTypeDB::bind_method(_MD("get_connection_target", "idx"), &SceneState::get_connection_target);
	ObjectTypeDB::bind_method(_MD("get_connection_method", "idx"), &SceneState::get_connection_method);
	ObjectTypeDB::bind_method(_MD("get_connection_flags", "idx"), &SceneState::get_connection_flags);
	ObjectTypeDB::bind_method(_MD("get_connection_binds", "idx"), &SceneState::get_connection_binds);
}

// ---------------------------------------------------------------------------
// PackedScene

void PackedScene::_set_bundled_scene(const Dictionary &p_scene) {
	state->set_bundled_scene(p_scene);
}

Dictionary PackedScene::_get_bundled_scene() const {
	return state->get_bundled_scene();
}

Error PackedScene::pack(Node *p_scene) {
	return state->pack(p_scene);
}

void PackedScene::clear() {
	state->clear();
}

bool PackedScene::can_instance() const {
	return state->can_instance();
}

// Builds the tree and marks its root with its state and file name. The notification is sent last,
// so whoever handles it finds a root that already knows its scene.
Node *PackedScene::instance(bool p_gen_edit_state) const {
	// Edit states are built by the editor only.
	ERR_FAIL_COND_V(p_gen_edit_state, NULL);

	Node *s = state->instance(false);
	if (!s)
		return nullptr;

	// The instanced root remembers its scene, so that packing a tree that
	// holds it stores only what was changed on top of the scene.
	s->set_scene_instance_state(state);

	// A path with "::" names a resource stored inside another file and cannot be opened as a scene
	// file, so such a root gets no file name. _parse_node takes a node with a file name for an
	// instanced scene and loads that file.
	if (get_path() != "" && get_path().find("::") == -1)
		s->set_filename(get_path());

	s->notification(Node::NOTIFICATION_INSTANCED);
	return s;
}

Object *PackedScene::_instance_bind(bool p_gen_edit_state) const {
	return instance(p_gen_edit_state);
}

// Makes a new state instead of clearing the old one, which instanced nodes and callers of
// get_state may still be holding.
void PackedScene::recreate_state() {
	state = Ref<SceneState>(memnew(SceneState));
	state->set_path(get_path());
}

// The given state is shared, not copied, and takes over the path of this scene. Null is refused
// because the other methods use the state without testing it.
void PackedScene::replace_state(Ref<SceneState> p_by) {
	ERR_FAIL_COND(p_by.is_null());
	state = p_by;
	state->set_path(get_path());
}

// The state has its own copy of the path, because pack asks the inherited state, not the scene,
// which file to load as the base.
void PackedScene::set_path(const String &p_path, bool p_take_over) {
	state->set_path(p_path);
	Resource::set_path(p_path, p_take_over);
}

Ref<SceneState> PackedScene::get_state() const {
	return state;
}

void PackedScene::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("pack", "node:Node"), &PackedScene::pack);
	ObjectTypeDB::bind_method(_MD("instance:Node", "gen_edit_state"), &PackedScene::_instance_bind, DEFVAL(false));
	ObjectTypeDB::bind_method(_MD("can_instance"), &PackedScene::can_instance);
	ObjectTypeDB::bind_method(_MD("_set_bundled_scene"), &PackedScene::_set_bundled_scene);
	ObjectTypeDB::bind_method(_MD("_get_bundled_scene"), &PackedScene::_get_bundled_scene);
	ObjectTypeDB::bind_method(_MD("get_state:SceneState"), &PackedScene::get_state);

	// The whole scene is saved and loaded through this one dictionary property.
	ADD_PROPERTY(PropertyInfo(Variant::DICTIONARY, "_bundled"), "_set_bundled_scene", "_get_bundled_scene");
}

PackedScene::PackedScene() {
	// The state exists from the start, so the forwarding methods need no null test.
	state = Ref<SceneState>(memnew(SceneState));
}
