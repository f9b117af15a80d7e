/*
 * Checks how a parent keeps the names of its children unique. On a collision the newcomer gets
 * either a generated name of the form "@base@number" or, with the legible flag or the global
 * switch, the base name with a counted-up suffix. Most tests go through add_all(), which adds
 * named children to one detached parent and returns the names they ended up with. The separator
 * and the renaming switch are global, so the fixture puts them back around each test.
 */
#include <gtest/gtest.h>

#include "tests/harness/error_capture.h"
#include "tests/node/node_test.h"

// The unique-name counter is process-wide: generated names are checked by
// shape and by the counter moving on.
static int generated_number(const std::string &p_name, const std::string &p_base) {
	// For the base "Enemy" the name "@Enemy@12" gives 12, while "Enemy2" gives -1. As -1 is below
	// 2, the tests' EXPECT_GE(..., 2) also fails on a name of the wrong shape.
	std::string prefix = "@" + p_base + "@";
	if (p_name.compare(0, prefix.size(), prefix) != 0)
		return -1;
	std::string digits = p_name.substr(prefix.size());
	// std::stoi throws on an empty string and stops quietly at the first non-digit, so both cases
	// are turned away first.
	if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
		return -1;
	return std::stoi(digits);
}

class NodeNamesTest : public ::testing::Test {
protected:
	Node *parent = nullptr;
	void SetUp() override {
		parent = memnew(Node);
		set_name_separator(0);
	}
	void TearDown() override {
		// Frees the children too, whatever the test has added.
		memdelete(parent);
		set_name_separator(0);
		Node::set_human_readable_collision_renaming(false);
	}
	// Adds to the children already there, so later calls in a test collide with earlier ones. An
	// empty entry leaves the node's name unset. The name is read after add_child(), because that
	// is where it may be changed.
	std::vector<std::string> add_all(const std::vector<const char *> &p_names, bool p_legible) {
		std::vector<std::string> out;
		for (const char *n : p_names) {
			Node *c = memnew(Node);
			if (n[0])
				c->set_name(n);
			parent->add_child(c, p_legible);
			out.push_back(name_of(c));
		}
		return out;
	}
};

TEST_F(NodeNamesTest, CollisionsWithoutLegibleNamesGetGeneratedNames) {
	std::vector<std::string> names = add_all({ "Enemy", "Enemy", "Enemy" }, false);
	EXPECT_EQ(names[0], "Enemy");
	int first = generated_number(names[1], "Enemy");
	int second = generated_number(names[2], "Enemy");
	EXPECT_GE(first, 2) << names[1];
	EXPECT_GT(second, first) << names[2];
}

TEST_F(NodeNamesTest, AnEmptyNameOrOneStartingWithAtIsAlwaysReplaced) {
	std::vector<std::string> names = add_all({ "" }, false);
	EXPECT_GE(generated_number(names[0], ""), 2) << names[0];

	// A generated name begins with "@": moved to another parent it is
	// replaced again even without a collision.
	Node *c = parent->get_child(0);
	parent->remove_child(c);
	Node *other = memnew(Node);
	other->add_child(c);
	std::string moved = name_of(c);
	// The whole old name becomes the new base: "@@5" turns into "@@@5@" plus a new number. rfind
	// with position 0 matches only at the start.
	EXPECT_EQ(moved.rfind("@" + names[0] + "@", 0), 0u) << moved;
	memdelete(other);
}

// One row: the separator setting, the names added in order, and the names they must get. In the
// rows below, 0 puts nothing before the number, 1 a space, 2 an underscore and 3 a dash.
struct LegibleCase {
	int separator;
	std::vector<const char *> names;
	std::vector<std::string> expected;
};

TEST_F(NodeNamesTest, LegibleNamesCountUpWithTheSeparator) {
	const LegibleCase cases[] = {
		{ 0, { "Item", "Item", "Item" }, { "Item", "Item2", "Item3" } },
		{ 0, { "Item0", "Item0", "Item0" }, { "Item0", "Item1", "Item2" } },
		{ 0, { "Item5", "Item5" }, { "Item5", "Item6" } },
		{ 1, { "Sprite", "Sprite", "Sprite" }, { "Sprite", "Sprite 2", "Sprite 3" } },
		{ 2, { "Sprite", "Sprite" }, { "Sprite", "Sprite_2" } },
		{ 3, { "Sprite", "Sprite" }, { "Sprite", "Sprite-2" } },
		// The digits count only after the separator.
		{ 2, { "Item_7", "Item_7", "Item7", "Item7" }, { "Item_7", "Item_8", "Item7", "Item7_2" } },
		// No name: the class name.
		{ 0, { "", "" }, { "Node", "Node2" } },
		// Taken numbers are skipped.
		{ 0, { "Box", "Box2", "Box" }, { "Box", "Box2", "Box3" } },
	};
	for (const LegibleCase &c : cases) {
		// Each row needs a parent without children, or names from earlier rows would collide. The
		// member is replaced rather than a local used, so TearDown frees the last one.
		memdelete(parent);
		parent = memnew(Node);
		set_name_separator(c.separator);
		EXPECT_EQ(add_all(c.names, true), c.expected) << "separator " << c.separator << ", first " << c.names[0];
	}
}

TEST_F(NodeNamesTest, HumanReadableRenamingAppliesWithoutTheFlag) {
	Node::set_human_readable_collision_renaming(true);
	EXPECT_EQ(add_all({ "Item", "Item" }, false), (std::vector<std::string>{ "Item", "Item2" }));
}

TEST_F(NodeNamesTest, LargeChildListsNameLikeSmallOnes) {
	// Past the size where the parent indexes its child names.
	std::vector<const char *> bullets(60, "Bullet");
	std::vector<std::string> names = add_all(bullets, true);
	EXPECT_EQ(names[0], "Bullet");
	// The first child keeps the bare name and counting starts at 2, so index i carries the number
	// i + 1.
	for (int i = 1; i < 60; i++)
		EXPECT_EQ(names[i], "Bullet" + std::to_string(i + 1));

	// A freed name is found again.
	Node *b7 = parent->get_node(NodePath("Bullet7"));
	ASSERT_NE(b7, nullptr);
	parent->remove_child(b7);
	memdelete(b7);
	// 2 to 6 are taken and 7 is the first gap, so the search must notice that the name was freed.
	EXPECT_EQ(add_all({ "Bullet" }, true), (std::vector<std::string>{ "Bullet7" }));
	// With 7 filled again, 2 to 60 are all taken.
	EXPECT_EQ(add_all({ "Bullet" }, true), (std::vector<std::string>{ "Bullet61" }));

	// Renaming frees the old name and takes the new one.
	Node *b3 = parent->get_node(NodePath("Bullet3"));
	b3->set_name("Shell");
	EXPECT_EQ(parent->get_node(NodePath("Shell")), b3);
	EXPECT_FALSE(parent->has_node(NodePath("Bullet3")));
	EXPECT_EQ(add_all({ "Bullet" }, true), (std::vector<std::string>{ "Bullet3" }));

	// Collisions in a large list without the flag.
	std::vector<std::string> dup = add_all({ "Shell" }, false);
	EXPECT_GE(generated_number(dup[0], "Shell"), 2) << dup[0];
	// The newcomer was renamed, so the name still leads to the node that had it first.
	EXPECT_EQ(parent->get_node(NodePath("Shell")), b3);
}

TEST_F(NodeNamesTest, SetNameStripsReservedCharacters) {
	Node *n = memnew(Node);
	n->set_name("a/b:c@");
	EXPECT_EQ(name_of(n), "abc");
	{
		ErrorCapture ec;
		// Nothing is left once the reserved characters are gone, so the call is refused and the
		// node keeps the name it had.
		n->set_name("@:/");
		EXPECT_EQ(ec.last(), "Condition ' name==\"\" ' is true.");
	}
	EXPECT_EQ(name_of(n), "abc");
	memdelete(n);
}

TEST_F(NodeNamesTest, RenamingToASiblingsNameGeneratesAName) {
	add_all({ "A", "B" }, false);
	Node *b = parent->get_child(1);
	// The node being renamed has to give way; its sibling keeps "A".
	b->set_name("A");
	EXPECT_GE(generated_number(name_of(b), "A"), 2) << name_of(b);
	EXPECT_EQ(parent->get_node(NodePath("A")), parent->get_child(0));
	// The parent must find the node under its generated name too, not just under names that were
	// set by hand.
	EXPECT_EQ(parent->get_node(NodePath(String(b->get_name()))), b);
}
