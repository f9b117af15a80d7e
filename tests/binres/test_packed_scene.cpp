/*
 * Packs node trees into PackedScene objects, instances them again, directly or after a trip
 * through a file, and checks what was stored and what comes back. States come from two sources:
 * live trees given to pack, and integer lists written by hand and set as "_bundled", which can
 * also describe scenes that are broken or contain themselves. The packed tree is freed right after
 * packing, so later checks rest on the stored state. Placeholders are governed by a global switch,
 * which the tests turn back off after use.
 */
#include <gtest/gtest.h>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/message_queue.h"
#include "scene/main/instance_placeholder.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/packed_scene.h"
#include "tests/harness/error_capture.h"

#include "tests/binres/binres_test.h"

namespace {

// The owner decides what is saved: pack leaves out a node below the root that has none. The node
// is added to its parent before the owner is set, since the owner is expected above it in the
// tree. Freeing the root frees the nodes added here with it.
BinTestNode *make_node(const char *p_name, Node *p_parent = nullptr, Node *p_owner = nullptr) {
	BinTestNode *n = memnew(BinTestNode);
	n->set_name(p_name);
	if (p_parent)
		p_parent->add_child(n);
	if (p_owner)
		n->set_owner(p_owner);
	return n;
}

// The tree stays with the caller, who still has to free it. EXPECT is used because the fatal
// ASSERT macros need a function that returns void.
Ref<PackedScene> pack(Node *p_root) {
	Ref<PackedScene> ps = memnew(PackedScene);
	EXPECT_EQ(ps->pack(p_root), OK);
	return ps;
}

// Saves the scene and loads it back from the file (bypassing the cache).
Ref<PackedScene> save_and_reload(const Ref<PackedScene> &p_scene, const String &p_path) {
	EXPECT_EQ(ResourceSaver::save(p_path, p_scene), OK);
	Error err = FAILED;
	Ref<PackedScene> back = ResourceLoader::load(p_path, "PackedScene", true, &err);
	EXPECT_EQ(err, OK);
	return back;
}

// A scene saved at p_path: a root "Sub" (value 3) with one child "Inner"
// (label "in"), loaded back from the file so that it has its path.
Ref<PackedScene> make_sub_scene(const String &p_path) {
	BinTestNode *root = make_node("Sub");
	root->set_value(3);
	BinTestNode *inner = make_node("Inner", root, root);
	inner->set_label("in");
	Ref<PackedScene> ps = pack(root);
	memdelete(root);
	EXPECT_EQ(ResourceSaver::save(p_path, ps), OK);
	// Goes through the cache, unlike save_and_reload, so the result is the live scene of that
	// path. A scene that instances it can then refer to the file.
	Ref<PackedScene> loaded = ResourceLoader::load(p_path, "PackedScene");
	return loaded;
}

// Returns the place of the property among those stored for the node, or -1 if it is not stored,
// which is how tests check that a value was left out.
int property_index(const Ref<SceneState> &p_state, int p_node, const char *p_name) {
	for (int i = 0; i < p_state->get_node_property_count(p_node); i++) {
		if (p_state->get_node_property_name(p_node, i) == StringName(p_name))
			return i;
	}
	return -1;
}

} // namespace

TEST(PackedScene, SingleNodeStoresOnlyChangedStoredProperties) {
	BinTestNode *root = make_node("Root");
	root->set_label("hello");
	Ref<PackedScene> ps = pack(root);
	memdelete(root);

	Ref<SceneState> st = ps->get_state();
	ASSERT_EQ(st->get_node_count(), 1);
	EXPECT_EQ(String(st->get_node_type(0)), "BinTestNode");
	EXPECT_EQ(String(st->get_node_name(0)), "Root");
	EXPECT_EQ(to_std(String(st->get_node_path(0))), ".");
	EXPECT_EQ(to_std(String(st->get_node_owner_path(0))), "");
	// "value" is 0 (stored only when not zero); "label" is always stored.
	EXPECT_EQ(property_index(st, 0, "value"), -1);
	int li = property_index(st, 0, "label");
	ASSERT_GE(li, 0);
	EXPECT_EQ(to_std(String(st->get_node_property_value(0, li))), "hello");
	Dictionary d = ps->get("_bundled");
	EXPECT_EQ(int(d["version"]), 2);
	EXPECT_EQ(int(d["node_count"]), 1);
	DVector<int> nodes = d["nodes"];
	// The node list is flat, and the first record is the root's. It has neither parent nor owner,
	// and both are written as -1.
	ASSERT_GE(nodes.size(), 5);
	EXPECT_EQ(nodes[0], -1); // parent
	EXPECT_EQ(nodes[1], -1); // owner
}

TEST(PackedScene, TreeWithConnectionsAndGroupsInstancesIdenticallyAfterReload) {
	TempDir dir;
	BinTestNode *root = make_node("Root");
	BinTestNode *a = make_node("A", root, root);
	BinTestNode *b = make_node("B", a, root);
	Node *loose = make_node("NotOwned", root); // no owner: not saved
	(void)loose;
	a->set_value(5);
	b->set_value(5); // the same value: one entry in the value table
	b->set_label("bee");
	b->add_to_group("enemies", true);
	b->add_to_group("temporary", false);
	Vector<Variant> binds;
	binds.push_back(42);
	// Only connections flagged as persistent are packed. The bound 42 goes into the value table
	// and must reach on_ping after the reload.
	a->connect("pinged", b, "on_ping", binds, Object::CONNECT_PERSIST);
	root->connect("pinged", a, "on_ping", varray(1)); // not persistent: not saved

	Ref<PackedScene> ps = pack(root);
	memdelete(root);
	Ref<SceneState> st = ps->get_state();
	EXPECT_EQ(st->get_node_count(), 3);
	EXPECT_EQ(st->get_connection_count(), 1);
	Dictionary d = ps->get("_bundled");
	// The value table is shared by the nodes of the scene, and equal values take one entry. A and
	// B both hold 5, so a single 5 is expected here.
	Array variants = d["variants"];
	int fives = 0;
	for (int i = 0; i < variants.size(); i++)
		fives += variants[i].get_type() == Variant::INT && int(variants[i]) == 5;
	EXPECT_EQ(fives, 1);

	Ref<PackedScene> back = save_and_reload(ps, dir.file("tree.scn"));
	ASSERT_TRUE(back.is_valid());
	Ref<SceneState> bst = back->get_state();
	EXPECT_EQ(to_std(String(bst->get_connection_source(0))), "./A");
	EXPECT_EQ(to_std(String(bst->get_connection_target(0))), "./A/B");
	EXPECT_EQ(String(bst->get_connection_signal(0)), "pinged");
	EXPECT_EQ(String(bst->get_connection_method(0)), "on_ping");
	EXPECT_EQ(int(bst->get_connection_binds(0)[0]), 42);
	// The records follow the tree, Root 0, A 1, B 2. With true as second argument the path of the
	// parent is given instead.
	EXPECT_EQ(to_std(String(bst->get_node_path(2))), "./A/B");
	EXPECT_EQ(to_std(String(bst->get_node_path(2, true))), "./A");

	Node *inst = back->instance();
	ASSERT_NE(inst, nullptr);
	EXPECT_EQ(String(inst->get_name()), "Root");
	// One child and not two: "NotOwned" was dropped.
	ASSERT_EQ(inst->get_child_count(), 1);
	BinTestNode *ia = Object::cast_to<BinTestNode>(inst->get_node(NodePath("A")));
	BinTestNode *ib = Object::cast_to<BinTestNode>(inst->get_node(NodePath("A/B")));
	ASSERT_TRUE(ia && ib);
	EXPECT_EQ(ia->get_value(), 5);
	EXPECT_EQ(to_std(ib->get_label()), "bee");
	EXPECT_EQ(ia->get_owner(), inst);
	EXPECT_EQ(ib->get_owner(), inst);
	EXPECT_TRUE(ib->is_in_group("enemies"));
	EXPECT_FALSE(ib->is_in_group("temporary"));
	EXPECT_EQ(to_std(inst->get_filename()), to_std(dir.file("tree.scn")));

	// Shows that the connection works and was not merely listed: the signal of the new A has to
	// reach the new B, with its bound value.
	ia->emit_signal("pinged");
	EXPECT_EQ(ib->pings, 1);
	EXPECT_EQ(int(ib->last_bind), 42);
	memdelete(inst);
}

TEST(PackedScene, InstancedSubSceneWithOneChangeStoresExactlyThatChange) {
	TempDir dir;
	Ref<PackedScene> sub = make_sub_scene(dir.file("sub.scn"));
	ASSERT_TRUE(sub.is_valid());

	BinTestNode *root = make_node("Main");
	Node *child = sub->instance();
	ASSERT_NE(child, nullptr);
	root->add_child(child);
	child->set_owner(root);
	Object::cast_to<BinTestNode>(child)->set_label("changed");

	Ref<PackedScene> ps = pack(root);
	memdelete(root);
	Ref<SceneState> st = ps->get_state();
	// The sub-scene's own child is the sub-scene's business.
	ASSERT_EQ(st->get_node_count(), 2);
	// An empty type means that the node is not created by this scene but comes from an instanced
	// or inherited one. The value 3 equals what the sub-scene gives, so the label is the one
	// property left to store.
	EXPECT_EQ(String(st->get_node_type(1)), "");
	EXPECT_EQ(st->get_node_instance(1).ptr(), sub.ptr());
	ASSERT_EQ(st->get_node_property_count(1), 1);
	EXPECT_EQ(String(st->get_node_property_name(1, 0)), "label");
	EXPECT_EQ(to_std(String(st->get_node_property_value(1, 0))), "changed");

	Ref<PackedScene> back = save_and_reload(ps, dir.file("main.scn"));
	ASSERT_TRUE(back.is_valid());
	ASSERT_EQ(back->get_state()->get_node_property_count(1), 1);
	Node *inst = back->instance();
	ASSERT_NE(inst, nullptr);
	BinTestNode *isub = Object::cast_to<BinTestNode>(inst->get_node(NodePath("Sub")));
	ASSERT_NE(isub, nullptr);
	EXPECT_EQ(to_std(isub->get_label()), "changed");
	EXPECT_EQ(isub->get_value(), 3); // from the sub-scene
	BinTestNode *inner = Object::cast_to<BinTestNode>(inst->get_node(NodePath("Sub/Inner")));
	ASSERT_NE(inner, nullptr);
	EXPECT_EQ(to_std(inner->get_label()), "in");
	EXPECT_EQ(to_std(isub->get_filename()), to_std(dir.file("sub.scn")));
	EXPECT_EQ(isub->get_owner(), inst);
	// The inner node belongs to the root of its own scene, not to the outer root. That is why it
	// does not count as a node of the outer scene when this tree is packed again.
	EXPECT_EQ(inner->get_owner(), isub);

	// Packing the reloaded tree again gives the same single change.
	Ref<PackedScene> again = pack(inst);
	EXPECT_EQ(again->get_state()->get_node_count(), 2);
	EXPECT_EQ(again->get_state()->get_node_property_count(1), 1);
	memdelete(inst);
}

TEST(PackedScene, ConnectionsMadeInsideASubSceneAreNotStoredAgain) {
	TempDir dir;
	BinTestNode *sroot = make_node("Sub");
	BinTestNode *sin = make_node("Inner", sroot, sroot);
	sroot->connect("pinged", sin, "on_ping", varray(7), Object::CONNECT_PERSIST);
	Ref<PackedScene> sps = pack(sroot);
	memdelete(sroot);
	ASSERT_EQ(ResourceSaver::save(dir.file("s.scn"), sps), OK);
	Ref<PackedScene> sub = ResourceLoader::load(dir.file("s.scn"));
	ASSERT_TRUE(sub.is_valid());

	BinTestNode *root = make_node("Main");
	Node *child = sub->instance();
	// The sub-scene has already connected its nodes at this point, so the packer finds a
	// persistent connection in the tree. It has to recognise it as the sub-scene's own.
	root->add_child(child);
	child->set_owner(root);
	Ref<PackedScene> ps = pack(root);
	memdelete(root);
	EXPECT_EQ(ps->get_state()->get_connection_count(), 0);

	Node *inst = ps->instance();
	ASSERT_NE(inst, nullptr);
	// If the outer scene had stored the connection too, it would be made a second time on top of
	// the one from the sub-scene.
	inst->get_node(NodePath("Sub"))->emit_signal("pinged");
	BinTestNode *inner = Object::cast_to<BinTestNode>(inst->get_node(NodePath("Sub/Inner")));
	ASSERT_NE(inner, nullptr);
	EXPECT_EQ(inner->pings, 1); // once: the sub-scene's own connection
	memdelete(inst);
}

TEST(PackedScene, BundledDictionaryVersions) {
	BinTestNode *root = make_node("R");
	Ref<PackedScene> ps = pack(root);
	memdelete(root);
	Dictionary good = ps->get("_bundled");

	// The changes are made on copies, because good is the starting point for three variants. A
	// missing version is accepted, version 3 is refused, and so is a state without its connection
	// list.
	Dictionary no_version = good.copy();
	no_version.erase("version");
	Ref<PackedScene> a = memnew(PackedScene);
	a->set("_bundled", no_version);
	EXPECT_TRUE(a->can_instance());

	Dictionary v3 = good.copy();
	v3["version"] = 3;
	Ref<PackedScene> b = memnew(PackedScene);
	ErrorCapture ec;
	b->set("_bundled", v3);
	EXPECT_FALSE(b->can_instance());
	EXPECT_TRUE(ec.has("Method/Function Failed."));

	Dictionary missing = good.copy();
	missing.erase("conns");
	ec.clear();
	b->set("_bundled", missing);
	EXPECT_FALSE(b->can_instance());
	EXPECT_TRUE(ec.has("Condition ' !d.has(\"conns\") ' is true."));
}

// A hand-made state: names, values, nodes and connections as integer lists.
static Dictionary bundled(const std::vector<String> &p_names, const Array &p_variants, int p_node_count, const std::vector<int> &p_nodes, int p_conn_count = 0, const std::vector<int> &p_conns = {}) {
	// A node record is parent, owner, type, name, instance, the property count with its pairs of
	// name and value, then the group count with its names. So { -1, -1, 0, 1, -1, 0, 0 } is a root
	// of type 0 and name 1, without instance, properties or groups. A connection is source,
	// target, signal, method, flags, the bind count and the binds. Names and values are given as
	// indices into the two tables.
	Dictionary d;
	DVector<String> names;
	for (const String &s : p_names)
		names.push_back(s);
	d["names"] = names;
	d["variants"] = p_variants;
	d["node_count"] = p_node_count;
	DVector<int> nodes;
	for (int v : p_nodes)
		nodes.push_back(v);
	d["nodes"] = nodes;
	d["conn_count"] = p_conn_count;
	DVector<int> conns;
	for (int v : p_conns)
		conns.push_back(v);
	d["conns"] = conns;
	return d;
}

TEST(PackedScene, BadStatesAreRefusedWhenSet) {
	// names: 0 "Node", 1 "Root", 2 "Kid", 3 "value"
	std::vector<String> names = { "Node", "Root", "Kid", "value" };
	Array vals;
	// The value table has one entry, so 0 is its only valid index; the 5, 8 and 4 used as value,
	// instance and bind below all lie outside.
	vals.push_back(1);
	struct Case {
		const char *name;
		int node_count;
		std::vector<int> nodes;
		int conn_count;
		std::vector<int> conns;
	};
	// In the place of the type this number says that the node is made by another scene.
	const int I = 0x7FFFFFFF;
	// Each case breaks one rule in records that are otherwise well formed. With a property count
	// of 50, a hundred integers would have to follow and there is one. In "parent after its
	// child", node 1 names node 2 as its parent, though parents must come earlier in the list. Bit
	// 30 in a parent marks an index into the path table, which bundled does not fill, so entry 3
	// does not exist.
	std::vector<Case> cases = {
		{ "node records shorter than the count", 3, { -1, -1, 0, 1, -1, 0, 0 }, 0, {} },
		{ "property count beyond the records", 1, { -1, -1, 0, 1, -1, 50, 0 }, 0, {} },
		{ "group count beyond the records", 1, { -1, -1, 0, 1, -1, 0, 9 }, 0, {} },
		{ "negative node count", -1, { -1, -1, 0, 1, -1, 0, 0 }, 0, {} },
		{ "name index out of the table", 1, { -1, -1, 0, 99, -1, 0, 0 }, 0, {} },
		{ "type index out of the table", 1, { -1, -1, 77, 1, -1, 0, 0 }, 0, {} },
		{ "property value out of the table", 1, { -1, -1, 0, 1, -1, 1, 3, 5, 0 }, 0, {} },
		{ "group name out of the table", 1, { -1, -1, 0, 1, -1, 0, 1, 40 }, 0, {} },
		{ "instance out of the value table", 1, { -1, -1, 0, 1, 8, 0, 0 }, 0, {} },
		{ "parent after its child", 3, { -1, -1, 0, 1, -1, 0, 0, 2, 0, 0, 2, -1, 0, 0, 0, 0, 2, -1, 0, 0 }, 0, {} },
		{ "child of itself", 2, { -1, -1, 0, 1, -1, 0, 0, 1, 0, 0, 2, -1, 0, 0 }, 0, {} },
		{ "second root", 2, { -1, -1, 0, 1, -1, 0, 0, -1, -1, 0, 2, -1, 0, 0 }, 0, {} },
		{ "parent path out of the path table", 2, { -1, -1, 0, 1, -1, 0, 0, (1 << 30) | 3, 0, 0, 2, -1, 0, 0 }, 0, {} },
		{ "owner after the node", 2, { -1, -1, 0, 1, -1, 0, 0, 0, 1, 0, 2, -1, 0, 0 }, 0, {} },
		{ "root made by another scene", 1, { -1, -1, I, 1, -1, 0, 0 }, 0, {} },
		{ "connection end out of range", 1, { -1, -1, 0, 1, -1, 0, 0 }, 1, { 0, 5, 3, 3, 0, 0 } },
		{ "connection name out of range", 1, { -1, -1, 0, 1, -1, 0, 0 }, 1, { 0, 0, 30, 3, 0, 0 } },
		{ "connection bind out of range", 1, { -1, -1, 0, 1, -1, 0, 0 }, 1, { 0, 0, 3, 3, 0, 1, 4 } },
		{ "connection records shorter than the count", 1, { -1, -1, 0, 1, -1, 0, 0 }, 2, { 0, 0, 3, 3, 0, 0 } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Ref<PackedScene> ps = memnew(PackedScene);
		ErrorCapture ec;
		ps->set("_bundled", bundled(names, vals, c.node_count, c.nodes, c.conn_count, c.conns));
		EXPECT_GT(ec.count(), 0u);
		EXPECT_FALSE(ps->can_instance());
		// Cleared so that the message checked below comes from instance and not from setting the
		// state.
		ec.clear();
		Node *n = ps->instance();
		EXPECT_EQ(n, nullptr);
		// A refused state leaves the scene with no nodes at all, and that is what instance then
		// complains about.
		EXPECT_TRUE(ec.has("Condition ' nc==0 ' is true. returned: __null"));
	}

	// The same records, well formed, are accepted.
	names.push_back("renamed");
	names.push_back("print_tree");
	Ref<PackedScene> ok = memnew(PackedScene);
	// Node 1 is "Kid", child of node 0 and owned by it, with name 3, "value", set to entry 0. The
	// connection runs from node 1 to node 0, signal 4 "renamed" to method 5 "print_tree", with
	// flags 0 and one bind.
	ok->set("_bundled", bundled(names, vals, 2, { -1, -1, 0, 1, -1, 0, 0, 0, 0, 0, 2, -1, 1, 3, 0, 0 }, 1, { 1, 0, 4, 5, 0, 1, 0 }));
	ASSERT_TRUE(ok->can_instance());
	Node *n = ok->instance();
	ASSERT_NE(n, nullptr);
	ASSERT_EQ(n->get_child_count(), 1);
	EXPECT_EQ(String(n->get_child(0)->get_name()), "Kid");
	EXPECT_EQ(n->get_child(0)->get_owner(), n);
	List<Object::Connection> conns;
	n->get_child(0)->get_signal_connection_list("renamed", &conns);
	ASSERT_EQ(conns.size(), 1);
	EXPECT_EQ(conns.front()->get().target, n);
	// The record had flags 0; instancing adds the persistent flag, so that the connection is kept
	// when the tree is packed again.
	EXPECT_EQ(conns.front()->get().flags, (uint32_t)Object::CONNECT_PERSIST);
	memdelete(n);
}

TEST(PackedScene, OnlyNodeClassesAreMadeFromAScene) {
	struct Case {
		const char *type;
		const char *made;
	};
	const Case cases[] = {
		{ "BinTestNode", "BinTestNode" },
		{ "NoSuchClass", "Node" },
		{ "BinTestRes", "Node" }, // a resource class, not a node
		{ "Object", "Node" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.type);
		Ref<PackedScene> ps = memnew(PackedScene);
		// The type under test is name 3 and is used for the child, while the root stays a plain
		// Node. A type that cannot be used must cost a warning and not the node, so that the rest
		// of the tree keeps its place.
		ps->set("_bundled", bundled({ "Node", "Root", "Kid", c.type }, Array(), 2, { -1, -1, 0, 1, -1, 0, 0, 0, 0, 3, 2, -1, 0, 0 }));
		ASSERT_TRUE(ps->can_instance());
		ErrorCapture ec;
		Node *n = ps->instance();
		ASSERT_NE(n, nullptr);
		ASSERT_EQ(n->get_child_count(), 1);
		EXPECT_EQ(to_std(n->get_child(0)->get_type()), c.made);
		if (std::string(c.made) != c.type)
			EXPECT_TRUE(ec.has(std::string("Warning node of type ") + c.type + " does not exist."));
		memdelete(n);
	}
}

TEST(PackedScene, ASceneThatInstancesItselfIsRefused) {
	TempDir dir;
	String path = dir.file("self.scn");
	Ref<PackedScene> ps = memnew(PackedScene);
	// No file is ever written here. The path makes this object the live resource of that name, so
	// loading the path gives the scene itself again.
	ps->set_path(path);
	Array vals;
	vals.push_back(ps); // the scene itself
	vals.push_back(path);
	// The child "Me" is made by another scene, and its instance field 0 points at the first value,
	// which is ps. Instancing it without a check would go on without end.
	ps->set("_bundled", bundled({ "Node", "Root", "Me" }, vals, 2, { -1, -1, 0, 1, -1, 0, 0, 0, 0, 0x7FFFFFFF, 2, 0, 0, 0 }));
	ASSERT_TRUE(ps->can_instance());
	{
		ErrorCapture ec;
		Node *n = ps->instance();
		EXPECT_EQ(n, nullptr);
		EXPECT_TRUE(ec.has("Scene instances itself"));
	}

	// Through a placeholder loaded at once: the same refusal.
	Array pvals;
	pvals.push_back(path);
	// Bit 30 in the instance field marks a placeholder, and the bits below it are the index of its
	// path in the value table, here 0.
	ps->set("_bundled", bundled({ "Node", "Root", "Me" }, pvals, 2, { -1, -1, 0, 1, -1, 0, 0, 0, 0, 0x7FFFFFFF, 2, (1 << 30) | 0, 0, 0 }));
	ASSERT_TRUE(ps->can_instance());
	// With placeholders disabled the scene behind the path is loaded and instanced on the spot,
	// which closes the circle once more.
	SceneState::set_disable_placeholders(true);
	{
		ErrorCapture ec;
		Node *n = ps->instance();
		EXPECT_EQ(n, nullptr);
		EXPECT_TRUE(ec.has("Scene instances itself"));
	}
	SceneState::set_disable_placeholders(false);

	// A scene that inherits from itself: lookups end, instancing is refused.
	Dictionary inherits_self = bundled({ "Node", "Root" }, vals, 1, { -1, -1, 0x7FFFFFFF, 1, -1, 0, 0 });
	// Entry 0 of the value table is again ps, so the scene is its own base, and anything not found
	// in it would be looked up in itself.
	inherits_self["base_scene"] = 0;
	ps->set("_bundled", inherits_self);
	ASSERT_TRUE(ps->can_instance());
	EXPECT_EQ(ps->get_state()->find_node_by_path(NodePath("Nowhere")), -1);
	// Starts as true, so the check holds only if the lookup writes false.
	bool found = true;
	ps->get_state()->get_property_value(0, "value", found);
	EXPECT_FALSE(found);
	{
		ErrorCapture ec;
		EXPECT_EQ(ps->instance(), nullptr);
		EXPECT_TRUE(ec.has("Scene instances itself"));
	}

	// With placeholders on, the placeholder stands in for the scene.
	ps->set("_bundled", bundled({ "Node", "Root", "Me" }, pvals, 2, { -1, -1, 0, 1, -1, 0, 0, 0, 0, 0x7FFFFFFF, 2, (1 << 30) | 0, 0, 0 }));
	// The same records that were refused above now work: the placeholder keeps the path and does
	// not load the scene, so nothing is nested.
	Node *n = ps->instance();
	ASSERT_NE(n, nullptr);
	InstancePlaceholder *ip = Object::cast_to<InstancePlaceholder>(n->get_node(NodePath("Me")));
	ASSERT_NE(ip, nullptr);
	EXPECT_EQ(to_std(ip->get_instance_path()), to_std(path));
	EXPECT_TRUE(ip->get_scene_instance_load_placeholder());
	memdelete(n);
	ps->clear();
}

TEST(PackedScene, PlaceholderPacksAsItsPathAndLoadsOnDemand) {
	TempDir dir;
	Ref<PackedScene> sub = make_sub_scene(dir.file("lazy.scn"));
	ASSERT_TRUE(sub.is_valid());

	BinTestNode *root = make_node("Main");
	Node *child = sub->instance();
	// Set before packing, and it makes the packer store the path of the sub-scene in place of a
	// reference to it. Loading ps then does not have to load lazy.scn.
	child->set_scene_instance_load_placeholder(true);
	root->add_child(child);
	child->set_owner(root);
	Ref<PackedScene> ps = pack(root);
	memdelete(root);
	ASSERT_TRUE(ps->get_state()->is_node_instance_placeholder(1));
	EXPECT_EQ(to_std(ps->get_state()->get_node_instance_placeholder(1)), to_std(dir.file("lazy.scn")));
	EXPECT_TRUE(ps->get_state()->get_node_instance(1).is_null());

	Node *inst = ps->instance();
	ASSERT_NE(inst, nullptr);
	EXPECT_TRUE(Object::cast_to<InstancePlaceholder>(inst->get_node(NodePath("Sub"))) != nullptr);
	memdelete(inst);

	SceneState::set_disable_placeholders(true);
	inst = ps->instance();
	// Turned back on before the ASSERT, which could end the test and leave the switch set for
	// others.
	SceneState::set_disable_placeholders(false);
	ASSERT_NE(inst, nullptr);
	EXPECT_TRUE(inst->has_node(NodePath("Sub/Inner")));
	memdelete(inst);
}

TEST(PackedScene, IndexArgumentsOutOfRange) {
	BinTestNode *root = make_node("R");
	Ref<PackedScene> ps = pack(root);
	memdelete(root);
	Ref<SceneState> st = ps->get_state();
	// The getters answer a bad index with an empty value and a report, never with a crash. The
	// messages are compared in full, so a change of their wording has to be made here as well. The
	// scene has one node and no connections, which puts node 5 and connection 0 out of range.
	ErrorCapture ec;
	EXPECT_EQ(String(st->get_node_name(5)), "");
	EXPECT_EQ(ec.last(), "Index p_idx out of size (nodes.size()).");
	EXPECT_EQ(String(st->get_connection_signal(0)), "");
	EXPECT_EQ(ec.last(), "Index p_idx out of size (connections.size()).");
	st->set_base_scene(3);
	EXPECT_EQ(ec.last(), "Index p_idx out of size (variants.size()).");
	EXPECT_EQ(ps->pack(nullptr), ERR_INVALID_PARAMETER);
	EXPECT_EQ(ec.last(), "Parameter ' p_scene ' is null.");
	EXPECT_EQ(ps->instance(true), nullptr);
	EXPECT_EQ(ec.last(), "Condition ' p_gen_edit_state ' is true. returned: __null");
}

TEST(PackedScene, InheritedSceneStoresOnlyWhatItChangesOrAdds) {
	TempDir dir;
	Ref<PackedScene> base = make_sub_scene(dir.file("base.scn"));
	ASSERT_TRUE(base.is_valid());

	// A scene inheriting "base.scn": one base property changed, one node added.
	Node *root = base->instance();
	ASSERT_NE(root, nullptr);
	// Tells the packer what this tree started from. Stored properties are then judged against the
	// base, which is why the root's value of 3 is not written again.
	root->set_scene_inherited_state(base->get_state());
	BinTestNode *inner = Object::cast_to<BinTestNode>(root->get_node(NodePath("Inner")));
	ASSERT_NE(inner, nullptr);
	inner->set_label("mine");
	BinTestNode *added = make_node("Added", root, root);
	added->set_value(8);

	Ref<PackedScene> ps = pack(root);
	memdelete(root);
	Ref<SceneState> st = ps->get_state();
	// Root, Inner and Added. Unlike a node inside a plain instance, Inner has its own record here,
	// because its label differs from the base.
	ASSERT_EQ(st->get_node_count(), 3);
	EXPECT_EQ(st->get_node_instance(0).ptr(), base.ptr()); // the base scene
	EXPECT_EQ(st->get_node_property_count(0), 0); // the root's value 3 comes from the base
	// Inner has no type, as the base scene makes it and this scene merely changes it. Added exists
	// nowhere else, so its record must name its class.
	EXPECT_EQ(String(st->get_node_type(1)), "");
	ASSERT_EQ(st->get_node_property_count(1), 1);
	EXPECT_EQ(to_std(String(st->get_node_property_value(1, 0))), "mine");
	EXPECT_EQ(String(st->get_node_type(2)), "BinTestNode");

	Ref<PackedScene> back = save_and_reload(ps, dir.file("inherits.scn"));
	ASSERT_TRUE(back.is_valid());
	Node *inst = back->instance();
	ASSERT_NE(inst, nullptr);
	EXPECT_EQ(Object::cast_to<BinTestNode>(inst)->get_value(), 3);
	BinTestNode *ii = Object::cast_to<BinTestNode>(inst->get_node(NodePath("Inner")));
	BinTestNode *ia = Object::cast_to<BinTestNode>(inst->get_node(NodePath("Added")));
	ASSERT_TRUE(ii && ia);
	EXPECT_EQ(to_std(ii->get_label()), "mine");
	EXPECT_EQ(ia->get_value(), 8);
	// Two children, so the changed Inner is the one from the base and not a second node beside it.
	EXPECT_EQ(inst->get_child_count(), 2);
	memdelete(inst);
}

TEST(PackedScene, TruncatedSceneFilesFailAtEveryLength) {
	TempDir dir;
	BinTestNode *root = make_node("Root");
	BinTestNode *a = make_node("A", root, root);
	// The scene has a property, a group, nested nodes and a connection with a bind, so the cuts
	// also fall within these parts of the state.
	a->set_value(2);
	a->add_to_group("g", true);
	make_node("B", a, root)->set_label("b");
	a->connect("pinged", root, "on_ping", varray(1), Object::CONNECT_PERSIST);
	Ref<PackedScene> ps = pack(root);
	memdelete(root);
	String path = dir.file("scene.scn");
	ASSERT_EQ(ResourceSaver::save(path, ps), OK);
	std::vector<uint8_t> b = read_bytes(path);
	String cut = dir.file("cut.scn");
	for (size_t len = 0; len + 4 < b.size(); len++) {
		SCOPED_TRACE(len);
		write_bytes(cut, std::vector<uint8_t>(b.begin(), b.begin() + len));
		ErrorCapture ec;
		Error err = OK;
		Ref<Resource> r = ResourceLoader::load(cut, "", true, &err);
		EXPECT_TRUE(r.is_null());
		EXPECT_NE(err, OK);
	}
}

// Uses states that pass the checks made when they are set and fail later, during instancing. In
// the first, node 2 should be an instance, but its value is the number 5; the whole call fails
// after two nodes were built. In the second, "Lost" has a parent path that leads nowhere; just
// that node is given up and the root is returned.
TEST(PackedScene, FailuresWhileInstancingFreeWhatWasBuilt) {
	const int I = 0x7FFFFFFF;
	std::vector<String> names = { "Node", "Root", "Kid", "Lost", "BinTestNode" };
	struct Case {
		const char *name;
		Array variants;
		std::vector<int> nodes;
		Array node_paths;
		bool makes_root;
		const char *message;
	};
	Array not_a_scene;
	not_a_scene.push_back(5);
	Array missing_path;
	missing_path.push_back(NodePath("Nowhere"));
	std::vector<Case> cases = {
		{ "an instance that is not a scene", not_a_scene, { -1, -1, 4, 1, -1, 0, 0, 0, 0, 4, 2, -1, 0, 0, 1, 0, I, 2, 0, 0, 0 }, Array(), false, "Condition ' !sdata.is_valid() ' is true. returned: __null" },
		{ "a parent path that names nothing", Array(), { -1, -1, 4, 1, -1, 0, 0, (1 << 30) | 0, 0, 4, 3, -1, 0, 0 }, missing_path, true, "" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Dictionary d = bundled(names, c.variants, 0, {});
		int count = 0;
		// Counts the records by walking over them: five fixed fields, the property count with two
		// integers for a property, then the group count with its names. In the first case i goes
		// 0, 7, 14, 21 and count ends at 3, so the count always fits the list.
		for (size_t i = 0; i < c.nodes.size(); count++) {
			i += 5;
			int pc = c.nodes[i];
			i += 1 + 2 * pc;
			int gc = c.nodes[i];
			i += 1 + gc;
		}
		d["node_count"] = count;
		DVector<int> nodes;
		for (int v : c.nodes)
			nodes.push_back(v);
		d["nodes"] = nodes;
		// Set by hand because bundled has no argument for the path table. Entry 0 is what the
		// parent (1 << 30) | 0 refers to.
		d["node_paths"] = c.node_paths;
		Ref<PackedScene> ps = memnew(PackedScene);
		ps->set("_bundled", d);
		ASSERT_TRUE(ps->can_instance());
		ErrorCapture ec;
		Node *n = ps->instance();
		if (c.makes_root) {
			ASSERT_NE(n, nullptr);
			EXPECT_EQ(n->get_child_count(), 0); // the lost node was freed
			memdelete(n);
		} else {
			EXPECT_EQ(n, nullptr);
			EXPECT_TRUE(ec.has(c.message));
		}
	}
}

TEST(PackedScene, PlaceholderIsReplacedByTheSceneWithItsStoredValues) {
	TempDir dir;
	Ref<PackedScene> sub = make_sub_scene(dir.file("later.scn"));
	ASSERT_TRUE(sub.is_valid());

	BinTestNode *root = make_node("Main");
	make_node("First", root, root);
	Node *child = sub->instance();
	child->set_scene_instance_load_placeholder(true);
	root->add_child(child);
	child->set_owner(root);
	// The change is made on the instance, yet the packed node will be a placeholder; the value has
	// to travel with it until the scene is really loaded.
	Object::cast_to<BinTestNode>(child)->set_label("kept");
	make_node("Last", root, root);
	Ref<PackedScene> ps = pack(root);
	memdelete(root);

	// The replacement is done in a running tree, as the old placeholder is freed later, in an
	// iteration, and not while it is still executing its own method.
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	Node *inst = ps->instance();
	ASSERT_NE(inst, nullptr);
	tree->get_root()->add_child(inst);
	InstancePlaceholder *ip = Object::cast_to<InstancePlaceholder>(inst->get_node(NodePath("Sub")));
	ASSERT_NE(ip, nullptr);
	EXPECT_EQ(to_std(String(Dictionary(ip->get_stored_values())["label"])), "kept");
	ip->replace_by_instance();
	BinTestNode *real = Object::cast_to<BinTestNode>(inst->get_node(NodePath("Sub")));
	ASSERT_NE(real, nullptr);
	// "First" is 0 and "Last" is 2. Adding the scene at the end would give 2 and change the order
	// of the children.
	EXPECT_EQ(real->get_index(), 1); // in the placeholder's place
	EXPECT_EQ(to_std(real->get_label()), "kept");
	// The value comes from later.scn, the label from the placeholder: stored values are laid over
	// those of the scene.
	EXPECT_EQ(real->get_value(), 3);
	EXPECT_TRUE(real->has_node(NodePath("Inner")));
	tree->iteration(0.1f); // frees the placeholder
	tree->finish();
	memdelete(tree);
	// Calls that are still queued are run now and do not reach into a later test.
	MessageQueue::get_singleton()->flush();
}

TEST(PackedScene, EditableInstanceStoresChangesInsideItAndParentsByPath) {
	TempDir dir;
	Ref<PackedScene> sub;
	{
		BinTestNode *s = make_node("Sub");
		BinTestNode *inner = make_node("Inner", s, s);
		make_node("Deep", inner, s)->set_label("deep");
		Ref<PackedScene> ps = pack(s);
		memdelete(s);
		ASSERT_EQ(ResourceSaver::save(dir.file("ed.scn"), ps), OK);
		sub = ResourceLoader::load(dir.file("ed.scn"));
	}
	ASSERT_TRUE(sub.is_valid());

	BinTestNode *root = make_node("Main");
	Node *child = sub->instance();
	root->add_child(child);
	child->set_owner(root);
	// Opens the sub-scene to the packer: without this mark, changes to nodes inside an instance
	// are the sub-scene's own business and would not be stored.
	root->set_editable_instance(child, true);
	Object::cast_to<BinTestNode>(child->get_node(NodePath("Inner/Deep")))->set_label("changed deep");

	Ref<PackedScene> ps = pack(root);
	memdelete(root);
	Ref<SceneState> st = ps->get_state();
	// Main, Sub and Deep; Inner is unchanged and not stored, so Deep's
	// parent is given by path.
	ASSERT_EQ(st->get_node_count(), 3);
	EXPECT_EQ(to_std(String(st->get_node_path(2))), "Sub/Inner/Deep");
	EXPECT_EQ(String(st->get_node_type(2)), "");
	ASSERT_EQ(st->get_node_property_count(2), 1);
	EXPECT_EQ(to_std(String(st->get_node_property_value(2, 0))), "changed deep");
	Dictionary d = ps->get("_bundled");
	// Holds the parents that have no record in this scene. Deep's parent is an index into this
	// table, not into the node list.
	Array node_paths = d["node_paths"];
	ASSERT_EQ(node_paths.size(), 1);
	EXPECT_EQ(to_std(String(NodePath(node_paths[0]))), "Sub/Inner");
	Array editable = d["editable_instances"];
	ASSERT_EQ(editable.size(), 1);
	EXPECT_EQ(to_std(String(NodePath(editable[0]))), "Sub");

	Ref<PackedScene> back = save_and_reload(ps, dir.file("uses_ed.scn"));
	ASSERT_TRUE(back.is_valid());
	Node *inst = back->instance();
	ASSERT_NE(inst, nullptr);
	BinTestNode *deep = Object::cast_to<BinTestNode>(inst->get_node(NodePath("Sub/Inner/Deep")));
	ASSERT_NE(deep, nullptr);
	EXPECT_EQ(to_std(deep->get_label()), "changed deep");
	// The mark itself is stored and restored too, so packing the reloaded tree can find the change
	// in Deep again.
	EXPECT_TRUE(inst->is_editable_instance(inst->get_node(NodePath("Sub"))));
	memdelete(inst);
}
