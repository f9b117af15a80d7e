/*
 * Checks that a node keeps its own list of groups and that the scene tree mirrors it only while
 * the node is inside. The same mechanism carries processing: switching idle, fixed or input
 * processing on puts the node in named groups, and the input groups depend on the viewport it sits
 * under. The pause tests check which nodes may process, given their own mode and that of their
 * parent. Nodes are made detached, added under the root of the fixture's tree, and freed by the
 * test itself once they are removed again.
 */
#include <gtest/gtest.h>

#include "scene/main/viewport.h"
#include "tests/harness/error_capture.h"
#include "tests/node/node_test.h"

// Keeps the list order, so a comparison with the result also checks the order of the members.
static std::vector<std::string> names(const List<Node *> &p_nodes) {
	std::vector<std::string> out;
	for (const List<Node *>::Element *E = p_nodes.front(); E; E = E->next())
		out.push_back(name_of(E->get()));
	return out;
}

// Sorted, so tests don't depend on the order in which groups are reported. The star is added
// before sorting: a persistent "enemies" and a plain "loot" give { "enemies*", "loot" }.
static std::vector<std::string> group_names(const Node *p_node) {
	List<Node::GroupInfo> groups;
	p_node->get_groups(&groups);
	std::vector<std::string> out;
	for (List<Node::GroupInfo>::Element *E = groups.front(); E; E = E->next())
		out.push_back(to_std(String(E->get().name)) + (E->get().persistent ? "*" : ""));
	std::sort(out.begin(), out.end());
	return out;
}

class NodeGroupsTest : public ::testing::Test {
protected:
	TestTree t;
};

TEST_F(NodeGroupsTest, MembershipIsKeptOutsideAndRegisteredInside) {
	Node *a = make_node("A");
	a->add_to_group("enemies", true);
	a->add_to_group("enemies"); // already in: unchanged
	a->add_to_group("loot");
	EXPECT_TRUE(a->is_in_group("enemies"));
	EXPECT_TRUE(a->has_persistent_groups());
	EXPECT_EQ(group_names(a), (std::vector<std::string>{ "enemies*", "loot" }));
	// Outside the tree the membership is recorded on the node alone; the tree learns of the group
	// when the node enters.
	EXPECT_FALSE(t.tree->has_group("enemies"));

	t.root->add_child(a);
	EXPECT_TRUE(t.tree->has_group("enemies"));
	a->remove_from_group("loot");
	// A was the only member, so the group disappears from the tree with it.
	EXPECT_FALSE(t.tree->has_group("loot"));
	a->add_to_group("late");
	EXPECT_TRUE(t.tree->has_group("late"));

	t.root->remove_child(a);
	EXPECT_FALSE(t.tree->has_group("enemies"));
	EXPECT_FALSE(t.tree->has_group("late"));
	EXPECT_TRUE(a->is_in_group("enemies"));
	// remove_child hands the node back without freeing it.
	memdelete(a);
}

TEST_F(NodeGroupsTest, GroupErrors) {
	Node *a = make_node("A");
	ErrorCapture ec;
	a->add_to_group("");
	EXPECT_EQ(ec.last(), "Condition ' !p_identifier.operator String().length() ' is true.");
	a->remove_from_group("nowhere");
	// last() gives the newest error, so each expectation has to follow its own call directly.
	EXPECT_EQ(ec.last(), "Condition ' !data.grouped.has(p_identifier) ' is true.");
	EXPECT_TRUE(group_names(a).empty());
	memdelete(a);
}

TEST_F(NodeGroupsTest, MembersComeInTreeOrderAfterMoves) {
	Node *a = make_node("A");
	Node *b = make_node("B");
	Node *b1 = make_node("B1");
	b->add_child(b1);
	t.root->add_child(a);
	t.root->add_child(b);
	// Joined in the reverse of tree order, so the expected result can't come from the order of
	// joining.
	b1->add_to_group("g");
	b->add_to_group("g");
	a->add_to_group("g");

	List<Node *> members;
	t.tree->get_nodes_in_group("g", &members);
	EXPECT_EQ(names(members), (std::vector<std::string>{ "A", "B", "B1" }));

	// B takes its subtree along, so B1 also comes before A now.
	t.root->move_child(b, 0);
	members.clear();
	t.tree->get_nodes_in_group("g", &members);
	EXPECT_EQ(names(members), (std::vector<std::string>{ "B", "B1", "A" }));
}

TEST_F(NodeGroupsTest, ProcessSwitchesAreGroups) {
	Node *a = make_node("A");
	a->set_process(true);
	a->set_fixed_process(true);
	a->set_process_input(true);
	a->set_process_unhandled_input(true);
	a->set_process_unhandled_key_input(true);
	// Processing joins at once; input only inside the tree, under a viewport.
	EXPECT_EQ(group_names(a), (std::vector<std::string>{ "fixed_process", "idle_process" }));
	EXPECT_TRUE(a->is_processing());
	EXPECT_TRUE(a->is_processing_input());
	EXPECT_FLOAT_EQ(a->get_process_delta_time(), 0.0f);

	t.root->add_child(a);
	// The input group names end in the viewport's instance ID, which differs between runs, so the
	// expected names are built here.
	std::string vp = std::to_string(t.root->get_instance_ID());
	EXPECT_EQ(Object::cast_to<Node>(a->get_viewport()), t.root);
	EXPECT_EQ(group_names(a), (std::vector<std::string>{ "_vp_input" + vp, "_vp_unhandled_input" + vp, "_vp_unhandled_key_input" + vp, "fixed_process", "idle_process" }));

	a->set_process_input(false);
	a->set_process(false);
	a->set_process(false); // unchanged: nothing happens
	EXPECT_EQ(group_names(a), (std::vector<std::string>{ "_vp_unhandled_input" + vp, "_vp_unhandled_key_input" + vp, "fixed_process" }));

	// Leaving the viewport drops the input groups, but the switch itself stays on, as
	// is_processing_unhandled_input() shows below.
	t.root->remove_child(a);
	EXPECT_EQ(group_names(a), (std::vector<std::string>{ "fixed_process" }));
	EXPECT_EQ(a->get_viewport(), nullptr);
	EXPECT_TRUE(a->is_processing_unhandled_input());
	memdelete(a);
}

// One row: the modes of a parent and its child, the tree's pause state, and whether the child may
// then process.
struct PauseCase {
	Node::PauseMode parent_mode;
	Node::PauseMode child_mode;
	bool paused;
	bool child_can_process;
};

TEST_F(NodeGroupsTest, CanProcessFollowsPauseModes) {
	const PauseCase cases[] = {
		{ Node::PAUSE_MODE_INHERIT, Node::PAUSE_MODE_INHERIT, false, true },
		{ Node::PAUSE_MODE_INHERIT, Node::PAUSE_MODE_INHERIT, true, false }, // no owner: stops
		{ Node::PAUSE_MODE_PROCESS, Node::PAUSE_MODE_INHERIT, true, true },
		{ Node::PAUSE_MODE_STOP, Node::PAUSE_MODE_INHERIT, true, false },
		{ Node::PAUSE_MODE_PROCESS, Node::PAUSE_MODE_STOP, true, false },
		{ Node::PAUSE_MODE_STOP, Node::PAUSE_MODE_PROCESS, true, true },
		{ Node::PAUSE_MODE_STOP, Node::PAUSE_MODE_STOP, false, true },
	};
	for (const PauseCase &c : cases) {
		Node *parent = make_node("P");
		Node *child = make_node("C");
		parent->add_child(child);
		// Modes set before entering, and changed inside the tree.
		parent->set_pause_mode(c.parent_mode);
		child->set_pause_mode(c.child_mode);
		t.root->add_child(parent);
		t.tree->set_pause(c.paused);
		EXPECT_EQ(child->can_process(), c.child_can_process) << c.parent_mode << " " << c.child_mode << " " << c.paused;

		// Goes through INHERIT and back so that the child's result has to be worked out again
		// inside the tree. In rows where the parent already inherits, neither call changes the
		// mode.
		parent->set_pause_mode(Node::PAUSE_MODE_INHERIT);
		parent->set_pause_mode(c.parent_mode);
		EXPECT_EQ(child->can_process(), c.child_can_process) << "changed inside: " << c.parent_mode << " " << c.child_mode;
		// Unpaused here so that the next row's parent enters a running tree.
		t.tree->set_pause(false);
		// Frees the child as well, and takes the parent out of the tree, so the name "P" is free
		// for the next row.
		memdelete(parent);
	}

	Node *loose = make_node("loose");
	ErrorCapture ec;
	EXPECT_FALSE(loose->can_process());
	EXPECT_EQ(ec.last(), "Condition ' !is_inside_tree() ' is true. returned: false");
	memdelete(loose);
}
