/*
 * Checks how nodes find each other: by path, by wildcard search, by owner and by position in the
 * tree. The tests share one small tree, built detached and then added under the root, and many run
 * a table of cases against it. Absolute paths and order comparisons need the nodes to be inside
 * the tree, while relative paths also work when detached. Owners must be ancestors, so removing or
 * freeing a branch clears the links that no longer satisfy this. Tests that detach main or A put
 * it back before they end.
 */
#include <gtest/gtest.h>

#include "tests/harness/error_capture.h"
#include "tests/node/node_test.h"

// main(A(A1(A11), A2), B) under the root viewport.
class NodePathTest : public ::testing::Test {
protected:
	TestTree t;
	LogNode *main = nullptr, *a = nullptr, *a1 = nullptr, *a11 = nullptr, *a2 = nullptr, *b = nullptr;

	void SetUp() override {
		main = make_node("main");
		a = make_node("A");
		a1 = make_node("A1");
		a11 = make_node("A11");
		a2 = make_node("A2");
		b = make_node("B");
		main->add_child(a);
		main->add_child(b);
		a->add_child(a1);
		a->add_child(a2);
		a1->add_child(a11);
		t.root->add_child(main);
	}
};

// One lookup: the node to start from, the path, and the name of the node it must reach.
struct PathCase {
	const char *from;
	const char *path;
	const char *expected; // null: no node
};

TEST_F(NodePathTest, LookupFollowsNamesDotsAndParents) {
	const PathCase cases[] = {
		{ "main", "A/A1/A11", "A11" },
		{ "main", ".", "main" },
		{ "main", "A/./A2", "A2" },
		{ "A1", "..", "A" },
		{ "A11", "../../../B", "B" },
		{ "A2", "../A1/A11", "A11" },
		{ "main", "A/../B", "B" },
		{ "main", "/root/main/A/A2", "A2" },
		{ "A11", "/root/main", "main" },
		{ "A11", "/root", "root" },
		{ "main", "/main", nullptr }, // must start with the top-most name
		{ "main", "C", nullptr },
		{ "main", "A/A11", nullptr },
		{ "main", "../../..", nullptr }, // above the top
	};
	for (const PathCase &c : cases) {
		// find_node() searches below main, so main itself is handled apart. The last argument is
		// false because no node has an owner in this test.
		Node *from = String(c.from) == "main" ? main : main->find_node(c.from, true, false);
		ASSERT_NE(from, nullptr) << c.from;
		ErrorCapture ec;
		Node *n = from->get_node(NodePath(c.path));
		if (c.expected) {
			ASSERT_NE(n, nullptr) << c.from << " " << c.path;
			// Compared by name, which is enough because every name in this tree is used once.
			EXPECT_EQ(name_of(n), c.expected) << c.from << " " << c.path;
			EXPECT_EQ(ec.count(), 0u);
		} else {
			EXPECT_EQ(n, nullptr) << c.from << " " << c.path;
			EXPECT_EQ(ec.last(), "Condition ' !node ' is true. returned: __null") << c.path;
			// Cleared so that the count below covers has_node() alone and not the failed
			// get_node() before it.
			ec.clear();
			EXPECT_FALSE(from->has_node(NodePath(c.path))) << c.path;
			EXPECT_EQ(ec.count(), 0u); // has_node is silent
		}
	}
}

TEST_F(NodePathTest, DetachedNodesResolveRelativePathsOnly) {
	t.root->remove_child(main);
	ErrorCapture ec;
	EXPECT_EQ(main->get_node(NodePath("A/A1")), a1);
	EXPECT_EQ(main->get_node(NodePath("/root/main")), nullptr);
	// An absolute path on a detached node reports twice: once because there is no tree to start
	// from, and once because the lookup came back with nothing.
	ASSERT_EQ(ec.count(), 2u);
	EXPECT_EQ(ec.errors[0].error, "Method/Function Failed, returning: __null");
	EXPECT_EQ(ec.errors[1].error, "Condition ' !node ' is true. returned: __null");
	// main is the top of the detached branch, so there is no parent to go to.
	EXPECT_EQ(main->get_node(NodePath("..")), nullptr);
	ec.clear();
	EXPECT_EQ(main->get_path(), NodePath());
	EXPECT_EQ(ec.last(), "Condition ' !is_inside_tree() ' is true. returned: NodePath()");
	// Back under the root, so that main is not left without a parent when the test ends.
	t.root->add_child(main);
}

TEST_F(NodePathTest, AbsolutePathsFollowRenamesAndMoves) {
	EXPECT_EQ(to_std(String(a11->get_path())), "/root/main/A/A1/A11");
	a1->set_name("First");
	EXPECT_EQ(to_std(String(a11->get_path())), "/root/main/A/First/A11");
	// A11 is never touched itself; its path changes because an ancestor moves from A to B.
	a->remove_child(a1);
	b->add_child(a1);
	EXPECT_EQ(to_std(String(a11->get_path())), "/root/main/B/First/A11");
}

TEST_F(NodePathTest, RelativePathsGoThroughTheCommonAncestor) {
	// The common ancestor is main. From A11 it takes three steps up, through A1 and A to main, and
	// then one down to B.
	EXPECT_EQ(to_std(String(a11->get_path_to(b))), "../../../B");
	EXPECT_EQ(to_std(String(b->get_path_to(a11))), "../A/A1/A11");
	EXPECT_EQ(to_std(String(main->get_path_to(a2))), "A/A2");
	// When the target is itself the common ancestor, the path has only steps up.
	EXPECT_EQ(to_std(String(a2->get_path_to(main))), "../..");
	// A path from get_path_to() must lead back to the target when resolved from the same node.
	EXPECT_EQ(a2->get_node(a2->get_path_to(a11)), a11);

	Node *loose = memnew(Node);
	ErrorCapture ec;
	// A node outside this tree shares no ancestor, so the result is an empty path and an error.
	EXPECT_EQ(a2->get_path_to(loose), NodePath());
	EXPECT_EQ(ec.last(), "Condition ' !common_parent ' is true. returned: NodePath()");
	EXPECT_EQ(a2->get_path_to(nullptr), NodePath());
	EXPECT_EQ(ec.last(), "Parameter ' p_node ' is null.");
	memdelete(loose);
}

// One search from main: the wildcard mask, whether to go below direct children, whether to
// consider owned nodes only, and the name of the first match, or null for none.
struct FindCase {
	const char *mask;
	bool recursive;
	bool owned;
	const char *expected;
};

TEST_F(NodePathTest, FindNodeMatchesWildcardsDepthFirst) {
	a->set_owner(main);
	a1->set_owner(main);
	a11->set_owner(main);
	b->set_owner(main); // A2 has no owner
	const FindCase cases[] = {
		{ "A*", true, true, "A" },
		{ "A1?", true, true, "A11" },
		{ "*2", true, false, "A2" },
		{ "*2", true, true, nullptr }, // A2 is skipped: it has no owner
		{ "?", true, true, "A" },
		{ "B", false, true, "B" },
		{ "A11", false, true, nullptr }, // not a direct child
		{ "a*", true, true, nullptr }, // case-sensitive
		{ "*", true, true, "A" },
		{ "*1", true, true, "A1" }, // pre-order: A1 before A11
	};
	for (const FindCase &c : cases) {
		// Several masks fit more than one node, so the rows also fix which match wins. "*1" fits
		// both A1 and A11's parent chain only at A1, which is met first.
		Node *n = main->find_node(c.mask, c.recursive, c.owned);
		if (c.expected) {
			ASSERT_NE(n, nullptr) << c.mask;
			EXPECT_EQ(name_of(n), c.expected) << c.mask;
		} else {
			EXPECT_EQ(n, nullptr) << c.mask;
		}
	}
	// An unowned node hides its subtree from an owned search.
	a1->set_owner(nullptr);
	EXPECT_EQ(main->find_node("A11"), nullptr);
	EXPECT_EQ(main->find_node("A11", true, false), a11);
}

TEST_F(NodePathTest, TreeOrderIsDepthFirstPreOrder) {
	// Listed in pre-order, so a node's index is its rank: order[i] is greater than order[j]
	// exactly when i > j. The pairs with i equal to j check that a node isn't greater than itself.
	std::vector<Node *> order = { main, a, a1, a11, a2, b };
	for (size_t i = 0; i < order.size(); i++) {
		for (size_t j = 0; j < order.size(); j++) {
			EXPECT_EQ(order[i]->is_greater_than(order[j]), i > j) << name_of(order[i]) << " > " << name_of(order[j]);
		}
	}
	Node::Comparator less;
	// A11 lies deeper than A2 but comes first, since A1's whole subtree is visited before A1's
	// next sibling.
	EXPECT_TRUE(less(a11, a2));
	EXPECT_TRUE(a->is_a_parent_of(a11));
	EXPECT_FALSE(a11->is_a_parent_of(a));
	// A node does not count as its own parent.
	EXPECT_FALSE(a->is_a_parent_of(a));

	t.root->remove_child(main);
	ErrorCapture ec;
	// Order is defined only inside the tree, so even two nodes of the same detached branch can't
	// be compared.
	EXPECT_FALSE(a->is_greater_than(b));
	EXPECT_EQ(ec.last(), "Condition ' !data.inside_tree ' is true. returned: false");
	t.root->add_child(main);
}

TEST_F(NodePathTest, OwnersMustBeAncestors) {
	ErrorCapture ec;
	// B is a sibling of A and not above A1, so the call is refused and the owner stays unset.
	a1->set_owner(b);
	EXPECT_EQ(ec.last(), "Condition ' !owner_valid ' is true.");
	EXPECT_EQ(a1->get_owner(), nullptr);
	a1->set_owner(a1);
	EXPECT_EQ(ec.last(), "Condition ' p_owner==this ' is true.");
	a1->set_owner(main);
	EXPECT_EQ(a1->get_owner(), main);
	// Any ancestor will do, and a new owner replaces the old one.
	a1->set_owner(a);
	EXPECT_EQ(a1->get_owner(), a);

	List<Node *> owned;
	a11->set_owner(a);
	// Searches from A for nodes owned by A. The parent A1 is listed before its child A11.
	a->get_owned_by(a, &owned);
	ASSERT_EQ(owned.size(), 2);
	EXPECT_EQ(owned.front()->get(), a1);
	EXPECT_EQ(owned.back()->get(), a11);
}

TEST_F(NodePathTest, RemovingANodeClearsOwnersAboveIt) {
	a->set_owner(main);
	a1->set_owner(main);
	a11->set_owner(a);
	a2->set_owner(main);
	// main is no longer above these three nodes, so their owner is cleared. A11's owner A left
	// together with it and stays valid.
	main->remove_child(a);
	EXPECT_EQ(a->get_owner(), nullptr);
	EXPECT_EQ(a1->get_owner(), nullptr);
	EXPECT_EQ(a2->get_owner(), nullptr);
	EXPECT_EQ(a11->get_owner(), a); // still an ancestor
	main->add_child(a);
}

TEST_F(NodePathTest, FreeingAnOwnerClearsTheOwnedNodes) {
	Node *x = make_node("X");
	Node *y = make_node("Y");
	b->add_child(x);
	x->add_child(y);
	y->set_owner(x);
	// Y leaves X, which is its owner, so the link must go now; otherwise it would outlive the
	// parent relation.
	x->remove_child(y);
	EXPECT_EQ(y->get_owner(), nullptr);
	x->add_child(y);
	// The owner is now two levels up, so freeing B takes down the owner and the owned node in one
	// go.
	y->set_owner(b);
	memdelete(b); // frees X and Y too
	// The pointer is dead after memdelete, so it is cleared.
	b = nullptr;
	EXPECT_EQ(main->get_child_count(), 1);
}

TEST_F(NodePathTest, NodeAndResourceThroughSubNames) {
	// The sub-names lead to the resource; the last part names a property of it.
	Ref<Resource> inner = Ref<Resource>(memnew(Resource));
	inner->set_name("inner");
	a1->set_res(inner);

	RES r;
	// "A/A1" finds the node, "res" is followed to the resource it holds, and "resource_name" is
	// left as the property.
	EXPECT_EQ(main->get_node_and_resource(NodePath("A/A1:res:resource_name"), r), a1);
	EXPECT_EQ(r, inner);
	EXPECT_TRUE(main->has_node_and_resource(NodePath("A/A1:res:resource_name")));
	EXPECT_TRUE(main->has_node_and_resource(NodePath("A/A1")));
	EXPECT_FALSE(main->has_node_and_resource(NodePath("A/A2:res:resource_name"))); // no resource there
	EXPECT_FALSE(main->has_node_and_resource(NodePath("A/A3:res:resource_name")));
	// r still holds the resource from the first lookup, so this also checks that a failed lookup
	// resets it.
	EXPECT_EQ(main->get_node_and_resource(NodePath("A/A2:res:resource_name"), r), nullptr);
	EXPECT_TRUE(r.is_null());
}

TEST_F(NodePathTest, EditableInstancesAreKeptByRelativePath) {
	EXPECT_FALSE(main->is_editable_instance(a1));
	main->set_editable_instance(a1, true);
	EXPECT_TRUE(main->is_editable_instance(a1));
	EXPECT_FALSE(main->is_editable_instance(a2));
	// A null node gives a plain false.
	EXPECT_FALSE(main->is_editable_instance(nullptr));
	main->set_editable_instance(a1, false);
	EXPECT_FALSE(main->is_editable_instance(a1));
}

TEST_F(NodePathTest, TreeOrderInDeepTrees) {
	// Deeper than the ancestors kept on the stack.
	Node *deep = b;
	std::vector<Node *> chain;
	// A single chain of 100 nodes hanging below B. Each is the only child when added, so the
	// shared name "d" never collides.
	for (int i = 0; i < 100; i++) {
		Node *n = make_node("d");
		deep->add_child(n);
		chain.push_back(n);
		deep = n;
	}
	Node *side = make_node("side");
	chain[80]->add_child(side); // after chain[81] among chain[80]'s children
	EXPECT_TRUE(deep->is_greater_than(chain[50]));
	EXPECT_FALSE(chain[50]->is_greater_than(deep));
	// The two branches part at chain[80], where chain[81] has index 0 and side index 1. So side
	// comes after everything below chain[81], however deep.
	EXPECT_TRUE(side->is_greater_than(deep));
	EXPECT_FALSE(deep->is_greater_than(side));
	// The common ancestor is main: the chain hangs below B, which comes after A.
	EXPECT_TRUE(deep->is_greater_than(a11));
}
