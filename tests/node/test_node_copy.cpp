/*
 * Exercises operations that copy or rearrange a node tree: duplicate, replace_by, remove_and_skip,
 * and adding, moving and removing children. Each test starts from the same small scene inside a
 * live tree and checks parents, child order and owners afterwards. Nodes that end up detached are
 * deleted by the test itself, while attached ones are left to the tree. Refused operations are
 * recognised by their captured error text and by the structure staying as it was.
 */
#include <gtest/gtest.h>

#include "tests/harness/error_capture.h"
#include "tests/node/node_test.h"

// scene(A(A1), B): A, A1 and B owned by scene.
class NodeCopyTest : public ::testing::Test {
protected:
	TestTree t;
	LogNode *scene = nullptr, *a = nullptr, *a1 = nullptr, *b = nullptr;

	void SetUp() override {
		scene = make_node("scene");
		a = make_node("A");
		a1 = make_node("A1");
		b = make_node("B");
		scene->add_child(a);
		scene->add_child(b);
		a->add_child(a1);
		// An owner has to be an ancestor, so ownership is set only once the nodes are attached.
		a->set_owner(scene);
		a1->set_owner(scene);
		b->set_owner(scene);
		t.root->add_child(scene);
	}
	void TearDown() override {
		// The flag is static; left on, it would give each LogNode of a later test an extra child.
		LogNode::make_constructor_child = false;
	}
};

TEST_F(NodeCopyTest, DuplicateCopiesStoredPropertiesGroupsAndChildren) {
	a->set_value(42);
	a->set_pause_mode(Node::PAUSE_MODE_STOP);
	a->add_to_group("keep", true);
	a->set_filename("res://a.tscn");
	a1->set_value(7);

	Node *copy = a->duplicate();
	ASSERT_NE(copy, nullptr);
	// The cast fails if duplicate made a plain Node, so this also checks that the class is kept.
	LogNode *lc = Object::cast_to<LogNode>(copy);
	ASSERT_NE(lc, nullptr);
	EXPECT_EQ(name_of(copy), "A");
	EXPECT_EQ(lc->get_value(), 42);
	EXPECT_EQ(copy->get_pause_mode(), Node::PAUSE_MODE_STOP);
	EXPECT_TRUE(copy->is_in_group("keep"));
	EXPECT_EQ(to_std(copy->get_filename()), "res://a.tscn");
	// The source is inside the tree but its copy is not, so the test has to delete it.
	EXPECT_FALSE(copy->is_inside_tree());
	ASSERT_EQ(copy->get_child_count(), 1);
	LogNode *c1 = Object::cast_to<LogNode>(copy->get_child(0));
	ASSERT_NE(c1, nullptr);
	EXPECT_EQ(name_of(c1), "A1");
	EXPECT_EQ(c1->get_value(), 7);
	memdelete(copy);
}

TEST_F(NodeCopyTest, DuplicateOwnsTheCopiesLikeTheSource) {
	Node *copy = scene->duplicate();
	ASSERT_NE(copy, nullptr);
	Node *ca = copy->get_node(NodePath("A"));
	Node *ca1 = copy->get_node(NodePath("A/A1"));
	ASSERT_NE(ca, nullptr);
	ASSERT_NE(ca1, nullptr);
	// Ownership is mapped from the source to the copy: what scene owned now belongs to the new top
	// node, which itself has no owner.
	EXPECT_EQ(ca->get_owner(), copy);
	EXPECT_EQ(ca1->get_owner(), copy);
	EXPECT_EQ(copy->get_owner(), nullptr);
	EXPECT_EQ(copy->find_node("A1"), ca1); // owned search works on the copy
	memdelete(copy);
}

TEST_F(NodeCopyTest, DuplicateSkipsChildrenMadeByTheConstructor) {
	LogNode::make_constructor_child = true;
	LogNode *built = memnew(LogNode);
	// Switched off again so that "extra" is created without a child of its own.
	LogNode::make_constructor_child = false;
	built->add_child(make_node("extra"));
	ASSERT_EQ(built->get_child_count(), 2);

	LogNode::make_constructor_child = true; // the copy makes its own
	Node *copy = built->duplicate();
	LogNode::make_constructor_child = false;
	ASSERT_NE(copy, nullptr);
	// One child comes from the copy's constructor and one from copying. Copying "built_in" as well
	// would have made three.
	ASSERT_EQ(copy->get_child_count(), 2);
	EXPECT_EQ(name_of(copy->get_child(0)), "built_in");
	EXPECT_EQ(name_of(copy->get_child(1)), "extra");
	memdelete(copy);
	memdelete(built);
}

TEST_F(NodeCopyTest, DuplicateRecreatesPersistentConnectionsInside) {
	// The three connections differ in one respect each: persistent within A's subtree, not
	// persistent within it, and persistent to a node outside. Only the first is expected on the
	// copy.
	a1->connect("renamed", a, "on_signal", varray("persist"), Object::CONNECT_PERSIST);
	a1->connect("enter_tree", a, "on_signal", varray("plain"));
	a->connect("renamed", scene, "on_signal", varray("outside"), Object::CONNECT_PERSIST);

	Node *copy;
	{
		ErrorCapture ec;
		copy = a->duplicate();
		// The connection to the scene root cannot be found from the detached copy.
		EXPECT_TRUE(ec.has("Condition ' !node ' is true. returned: __null"));
	}
	ASSERT_NE(copy, nullptr);
	Node *c1 = copy->get_child(0);
	EXPECT_TRUE(c1->is_connected("renamed", copy, "on_signal"));
	EXPECT_FALSE(c1->is_connected("enter_tree", copy, "on_signal"));
	EXPECT_FALSE(copy->is_connected("renamed", scene, "on_signal"));

	g_log.clear();
	// The source is named A as well, so the log shows that one handler ran but not whose. The
	// is_connected check on the copy settles that.
	c1->emit_signal("renamed");
	EXPECT_EQ(g_log, (std::vector<std::string>{ "A:on_signal:persist" }));
	memdelete(copy);
}

TEST_F(NodeCopyTest, ReplaceByTakesPlaceChildrenOwnersAndConnections) {
	a->add_to_group("team", true);
	a->set_value(5);
	b->connect("renamed", a, "on_signal", varray("to_a"));

	LogNode *r = make_node("R");
	// The second argument asks for data to be kept, which is what carries over the value 5 and the
	// group "team".
	a->replace_by(r, true);

	EXPECT_EQ(a->get_parent(), nullptr);
	EXPECT_EQ(r->get_parent(), scene);
	// R takes A's old slot at the front; simply adding it would have put it after B at index 1.
	EXPECT_EQ(r->get_index(), 0);
	EXPECT_EQ(r->get_owner(), scene);
	ASSERT_EQ(r->get_child_count(), 1);
	EXPECT_EQ(r->get_child(0), a1);
	EXPECT_EQ(a1->get_owner(), scene);
	EXPECT_TRUE(r->is_in_group("team"));
	EXPECT_EQ(r->get_value(), 5);
	EXPECT_EQ(a->get_child_count(), 0);
	EXPECT_TRUE(b->is_connected("renamed", r, "on_signal"));
	// The incoming connection is moved, not doubled, so the replaced node no longer hears from B.
	EXPECT_FALSE(b->is_connected("renamed", a, "on_signal"));
	memdelete(a);
}

TEST_F(NodeCopyTest, ReplaceByHandsOverWhatTheNodeOwned) {
	Node *inner = make_node("inner");
	a1->add_child(inner);
	// Inner sits two levels down and is owned by A, not by scene, so the handover must look beyond
	// A's direct children.
	inner->set_owner(a);
	LogNode *r = make_node("R");
	a->replace_by(r);
	EXPECT_EQ(inner->get_owner(), r);
	EXPECT_EQ(inner->get_parent(), a1);
	EXPECT_EQ(r->get_value(), 0); // data not kept
	memdelete(a);
}

TEST_F(NodeCopyTest, ReplaceByRefusesANodeWithAParent) {
	ErrorCapture ec;
	a->replace_by(b);
	EXPECT_EQ(ec.last(), "Condition ' p_node->data.parent ' is true.");
	a->replace_by(nullptr);
	EXPECT_EQ(ec.last(), "Parameter ' p_node ' is null.");
	// Both refusals come before a change is made, so A still has its place in the scene.
	EXPECT_EQ(a->get_parent(), scene);
}

TEST_F(NodeCopyTest, RemoveAndSkipLiftsOwnedChildren) {
	Node *loose = make_node("loose"); // no owner: stays with A
	a->add_child(loose);
	Node *a2 = make_node("A2");
	a->add_child(a2);
	Node *a21 = make_node("A21");
	a2->add_child(a21);
	a2->set_owner(a);
	a21->set_owner(a);

	a->remove_and_skip();
	EXPECT_EQ(a->get_parent(), nullptr);
	// The scene starts as A, B. A leaves, then its owned children are appended, giving B, A1, A2.
	ASSERT_EQ(scene->get_child_count(), 3);
	EXPECT_EQ(scene->get_child(0), b);
	EXPECT_EQ(scene->get_child(1), a1);
	EXPECT_EQ(scene->get_child(2), a2);
	EXPECT_EQ(a1->get_owner(), scene);
	EXPECT_EQ(a2->get_owner(), scene); // was A: cleared, then A's owner
	// A21 moves along under A2, and its owner has to follow too, since A is no longer its
	// ancestor.
	EXPECT_EQ(a21->get_owner(), scene);
	EXPECT_EQ(loose->get_parent(), a);
	memdelete(a);

	ErrorCapture ec;
	Node *detached = make_node("d");
	detached->remove_and_skip();
	EXPECT_EQ(ec.last(), "Condition ' !data.parent ' is true.");
	memdelete(detached);
}

TEST_F(NodeCopyTest, StructureErrors) {
	Node *other = make_node("other");
	ErrorCapture ec;
	scene->add_child(nullptr);
	EXPECT_EQ(ec.last(), "Parameter ' p_child ' is null.");
	scene->add_child(scene);
	EXPECT_EQ(ec.last(), "Condition ' p_child==this ' is true.");
	scene->add_child(a1);
	EXPECT_EQ(ec.last(), "Condition ' p_child->data.parent ' is true.");
	scene->remove_child(other);
	EXPECT_EQ(ec.last(), "Condition ' idx==-1 ' is true.");
	// A1 is a grandchild of scene, and only direct children can be removed.
	scene->remove_child(a1);
	EXPECT_EQ(ec.last(), "Condition ' idx==-1 ' is true.");
	scene->move_child(a1, 0);
	EXPECT_EQ(ec.last(), "Condition ' p_child->data.parent!=this ' is true.");
	// With two children the allowed positions are 0 to 2, where 2 means the end, so 3 is the first
	// one refused.
	scene->move_child(a, 3);
	EXPECT_EQ(ec.last(), "Index p_pos out of size (data.children.size()+1).");
	// Reading is stricter than moving: index 2 is already out of range for two children and
	// returns null.
	EXPECT_EQ(scene->get_child(2), nullptr);
	EXPECT_EQ(ec.last(), "Index p_index out of size (data.children.size()).");
	EXPECT_EQ(a1->get_parent(), a);
	memdelete(other);
}

TEST_F(NodeCopyTest, MoveToTheEndAndRaise) {
	Node *c = make_node("C");
	scene->add_child(c);
	// The order goes from A, B, C to B, C, A. Raising B then puts it last: C, A, B.
	scene->move_child(a, 3); // the child count: the end
	EXPECT_EQ(scene->get_child(2), a);
	EXPECT_EQ(a->get_index(), 2);
	EXPECT_EQ(b->get_index(), 0);
	b->raise();
	EXPECT_EQ(scene->get_child(2), b);
	EXPECT_EQ(c->get_position_in_parent(), 0);
}

TEST_F(NodeCopyTest, AddChildBelowNode) {
	Node *x = make_node("X");
	scene->add_child_below_node(a, x);
	EXPECT_EQ(x->get_index(), 1);
	EXPECT_EQ(b->get_index(), 2);

	Node *y = make_node("Y");
	ErrorCapture ec(true);
	// B is not a child of A, so Y is still added, but at the end behind A1. The mismatch is
	// reported as a warning, not an error.
	a->add_child_below_node(b, y);
	ASSERT_EQ(ec.count(), 1u);
	EXPECT_EQ(ec.errors[0].error, "Cannot move under node B as Y does not share a parent");
	EXPECT_EQ(ec.errors[0].type, ERR_HANDLER_WARNING);
	EXPECT_EQ(y->get_index(), 1);
}

TEST_F(NodeCopyTest, StructureIsBlockedWhileNotifying) {
	// While the scene enters, its children are visited with the scene
	// blocked: a child's "enter_tree" cannot add to it.
	Node *late = make_node("late");
	ErrorCapture ec;
	// The scene is taken out so that the connection is in place before it enters again.
	t.root->remove_child(scene);
	a->connect("enter_tree", scene, "add_child", varray(late));
	t.root->add_child(scene);
	EXPECT_TRUE(ec.has("Condition ' data.blocked>0 ' is true."));
	EXPECT_EQ(late->get_parent(), nullptr);
	// The connection still carries a pointer to late, so it is cut before late is deleted.
	a->disconnect("enter_tree", scene, "add_child");
	memdelete(late);
}

TEST_F(NodeCopyTest, ANodeRemovingItselfWhileBeingRemovedLeavesTheListIntact) {
	// The name triggers the branch in LogNode::_notification that calls remove_child again from
	// within the removal.
	Node *r = make_node("reentrant");
	scene->add_child(r);
	// At index 0 there are siblings behind it, so an outer removal still using the old index would
	// take out A by mistake.
	scene->move_child(r, 0);
	scene->remove_child(r);
	EXPECT_EQ(r->get_parent(), nullptr);
	// A node without a parent reports -1.
	EXPECT_EQ(r->get_index(), -1);
	ASSERT_EQ(scene->get_child_count(), 2);
	EXPECT_EQ(scene->get_child(0), a);
	// The remaining siblings must be renumbered from 0 once, despite the nested removal.
	EXPECT_EQ(a->get_index(), 0);
	EXPECT_EQ(b->get_index(), 1);
	memdelete(r);
}
