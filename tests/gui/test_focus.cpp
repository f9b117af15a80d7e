/*
 * These tests check how keyboard focus moves between controls and who holds it. Controls are
 * built, added to a GuiTree, and then either asked directly for their next, previous or side
 * neighbour, or driven with simulated keys. The direct queries leave the focus where it is, while
 * the key tests build on the focus left by the step before, so their order matters. Expected
 * answers are compared by control name, which keeps the tables short and the failure messages
 * readable.
 */
#include <gtest/gtest.h>

#include "core/input_map.h"
#include "tests/harness/gui/gui_test.h"
#include "tests/harness/error_capture.h"

// A 3 x 3 grid of focusable 100 x 50 controls at x 100/300/500, y
// 100/250/400, added row by row: "c<row><col>".
struct FocusGrid {
	GuiTree t;
	Control *panel;
	Control *cell[3][3];
	// The order of add_child sets the Tab order, while the rectangles set the arrow order, so
	// changing either loop breaks different tests. The cells are siblings under panel, which is
	// why paths such as "../c22" resolve from one cell to another.
	FocusGrid() {
		panel = make_control(Rect2(0, 0, 800, 600), Control::FOCUS_NONE, "panel");
		for (int r = 0; r < 3; r++)
			for (int c = 0; c < 3; c++) {
				cell[r][c] = make_control(Rect2(100 + c * 200, 100 + r * 150, 100, 50), Control::FOCUS_ALL, "c" + itos(r) + itos(c));
				panel->add_child(cell[r][c]);
			}
		t.add(panel);
	}
};

// A null control becomes "none", so a table can expect the absence of a neighbour, and a failed
// comparison prints names instead of pointers.
static std::string _name(Control *c) {
	return c ? to_std(c->get_name()) : std::string("none");
}

// The walk follows the order in which the cells were added: c02 ends the first row, so its
// successor is c10, and c22 is followed by c00 again.
TEST(GuiFocus, NextAndPreviousTable) {
	FocusGrid g;
	struct {
		int r, c;
		const char *next, *prev;
	} cases[] = {
		{ 0, 0, "c01", "c22" }, // wraps both ways
		{ 0, 2, "c10", "c01" },
		{ 1, 1, "c12", "c10" },
		{ 2, 2, "c00", "c21" },
	};
	for (auto &k : cases) {
		EXPECT_EQ(_name(g.cell[k.r][k.c]->find_next_valid_focus()), k.next) << k.r << k.c;
		EXPECT_EQ(_name(g.cell[k.r][k.c]->find_prev_valid_focus()), k.prev) << k.r << k.c;
	}
}

TEST(GuiFocus, NextSkipsHiddenClickOnlyAndDescendsIntoChildren) {
	FocusGrid g;
	// Three different reasons to be passed over stand between c00 and inner: hidden, focusable by
	// click alone, and not focusable at all. Unlike hiding, FOCUS_NONE on c10 does not shut out
	// its child.
	g.cell[0][1]->hide();
	g.cell[0][2]->set_focus_mode(Control::FOCUS_CLICK);
	Control *inner = make_control(Rect2(0, 0, 10, 10), Control::FOCUS_ALL, "inner");
	g.cell[1][0]->set_focus_mode(Control::FOCUS_NONE);
	g.cell[1][0]->add_child(inner);
	EXPECT_EQ(_name(g.cell[0][0]->find_next_valid_focus()), "inner");
	// Going back has to skip c10, c02 and c01 for the same reasons, so both directions apply the
	// same filter.
	EXPECT_EQ(_name(inner->find_prev_valid_focus()), "c00");
	EXPECT_EQ(_name(inner->find_next_valid_focus()), "c11");
}

TEST(GuiFocus, LoneControlAndUnreachableStart) {
	GuiTree t;
	Control *a = make_control(Rect2(0, 0, 10, 10), Control::FOCUS_ALL, "a");
	Control *b = make_control(Rect2(0, 0, 10, 10), Control::FOCUS_NONE, "b");
	t.add(a);
	t.add(b);
	// With no other candidate the walk comes round to its start, which may take focus and is
	// therefore its own successor.
	EXPECT_EQ(a->find_next_valid_focus(), a);
	// The focusable a is not offered to b: the two were added to the tree separately, and the walk
	// does not cross from one to the other.
	EXPECT_EQ(b->find_next_valid_focus(), nullptr);
	// a hidden start is never met again by the walk: it ends, answering nothing
	Control *p = make_control(Rect2(0, 0, 100, 100), Control::FOCUS_NONE, "p");
	Control *h = make_control(Rect2(0, 0, 10, 10), Control::FOCUS_ALL, "h");
	p->add_child(h);
	t.add(p);
	h->hide();
	EXPECT_EQ(h->find_next_valid_focus(), nullptr);
	EXPECT_EQ(h->find_prev_valid_focus(), nullptr);
}

// Arrow neighbours come from the rectangles and do not wrap, so the outer edges give "none". From
// c11 to the right, c12 is 100 pixels away, while c02 and c22 are 100 away on both axes, about
// 141, and lose.
TEST(GuiFocus, GeometricNeighbourTable) {
	FocusGrid g;
	struct {
		int r, c;
		Margin m;
		const char *expected;
	} cases[] = {
		{ 1, 1, MARGIN_RIGHT, "c12" },
		{ 1, 1, MARGIN_LEFT, "c10" },
		{ 1, 1, MARGIN_TOP, "c01" },
		{ 1, 1, MARGIN_BOTTOM, "c21" },
		{ 0, 0, MARGIN_LEFT, "none" },
		{ 0, 0, MARGIN_TOP, "none" },
		{ 2, 2, MARGIN_BOTTOM, "none" },
		{ 0, 2, MARGIN_BOTTOM, "c12" },
	};
	for (auto &k : cases)
		EXPECT_EQ(_name(g.cell[k.r][k.c]->get_focus_neighbour_control(k.m)), k.expected) << k.r << k.c << " " << k.m;
}

TEST(GuiFocus, GeometricNeighbourPrefersTheClosestEdge) {
	GuiTree t;
	Control *from = make_control(Rect2(100, 100, 100, 50), Control::FOCUS_ALL, "from");
	// It lies exactly on the row of from, but 200 pixels away; being level gives it no preference
	// over a nearer control that is off the row.
	Control *far_ = make_control(Rect2(400, 100, 100, 50), Control::FOCUS_ALL, "far");
	Control *diag = make_control(Rect2(220, 300, 50, 50), Control::FOCUS_ALL, "diag"); // 20 right, 150 down: distance 150.x
	Control *near_ = make_control(Rect2(330, 0, 50, 50), Control::FOCUS_ALL, "near"); // 130 right, 50 up: ~138
	// It begins at x 150, left of the right edge of from at 200, so it is no candidate for
	// MARGIN_RIGHT however near it is.
	Control *overlap = make_control(Rect2(150, 0, 300, 20), Control::FOCUS_ALL, "overlap"); // not wholly right
	Control *window = make_control(Rect2(0, 0, 800, 600));
	window->add_child(from);
	window->add_child(far_);
	window->add_child(diag);
	window->add_child(near_);
	window->add_child(overlap);
	t.add(window);
	// controls in another window are out of reach
	Control *other = make_control(Rect2(210, 100, 10, 10), Control::FOCUS_ALL, "other");
	// At 10 pixels from the edge it would beat the others if it were considered.
	t.add(other);
	EXPECT_EQ(_name(from->get_focus_neighbour_control(MARGIN_RIGHT)), "near");
}

TEST(GuiFocus, NeighbourPathsFollowHiddenAndStopAfterALoop) {
	FocusGrid g;
	// The path starts at the cell itself, so ".." is panel. An explicit path wins over geometry,
	// which would have answered c01.
	g.cell[0][0]->set_focus_neighbour(MARGIN_RIGHT, NodePath("../c22"));
	EXPECT_EQ(_name(g.cell[0][0]->get_focus_neighbour_control(MARGIN_RIGHT)), "c22");
	// a hidden target passes on to its own neighbour on that side
	g.cell[2][2]->hide();
	g.cell[2][2]->set_focus_neighbour(MARGIN_RIGHT, NodePath("../c11"));
	EXPECT_EQ(_name(g.cell[0][0]->get_focus_neighbour_control(MARGIN_RIGHT)), "c11");
	// a loop among hidden controls ends with nothing
	g.cell[1][1]->hide();
	// c22 already points to c11, so this closes the circle c11, c22, c11 with both hidden. Without
	// a stop the lookup would never return.
	g.cell[1][1]->set_focus_neighbour(MARGIN_RIGHT, NodePath("../c22"));
	EXPECT_EQ(g.cell[0][0]->get_focus_neighbour_control(MARGIN_RIGHT), nullptr);
	// a path to something that is not a control is an error
	Node *plain = memnew(Node);
	plain->set_name("plain");
	g.panel->add_child(plain);
	g.cell[0][1]->set_focus_neighbour(MARGIN_LEFT, NodePath("../plain"));
	ErrorCapture errors;
	// c00 lies to the left and would be the geometric answer; a bad path gives null and does not
	// fall back to it.
	EXPECT_EQ(g.cell[0][1]->get_focus_neighbour_control(MARGIN_LEFT), nullptr);
	EXPECT_TRUE(errors.has("Method/Function Failed, returning: __null"));
}

TEST(GuiFocus, TabAndArrowsThroughTheTree) {
	FocusGrid g;
	g.cell[0][0]->grab_focus();
	EXPECT_TRUE(g.cell[0][0]->has_focus());
	g.t.key(KEY_TAB);
	EXPECT_TRUE(g.cell[0][1]->has_focus());
	// The second argument reverses Tab, so this undoes the step before. The whole route is c00,
	// c01, c00, c10, c11, c01, c00.
	g.t.key(KEY_TAB, true);
	EXPECT_TRUE(g.cell[0][0]->has_focus());
	g.t.key(KEY_DOWN);
	EXPECT_TRUE(g.cell[1][0]->has_focus());
	g.t.key(KEY_RIGHT);
	EXPECT_TRUE(g.cell[1][1]->has_focus());
	g.t.key(KEY_UP);
	EXPECT_TRUE(g.cell[0][1]->has_focus());
	g.t.key(KEY_LEFT);
	EXPECT_TRUE(g.cell[0][0]->has_focus());
	EXPECT_EQ(g.cell[0][0]->get_focus_owner(), g.cell[0][0]);
}

TEST(GuiFocus, DownDecidesWhenBoundWithFocusNext) {
	FocusGrid g;
	InputEvent down;
	down.type = InputEvent::KEY;
	down.key.scancode = KEY_DOWN;
	// The InputMap is shared by the whole process, so the extra binding is erased right after the
	// key, before the result is checked, and cannot leak into other tests.
	InputMap::get_singleton()->action_add_event("ui_focus_next", down);
	g.cell[0][0]->grab_focus();
	g.t.key(KEY_DOWN);
	InputMap::get_singleton()->action_erase_event("ui_focus_next", down);
	EXPECT_TRUE(g.cell[1][0]->has_focus()); // not c01
}

TEST(GuiFocus, OnlyOneOwnerAndSignals) {
	GuiTree t;
	Probe *a = memnew(Probe);
	Probe *b = memnew(Probe);
	a->set_focus_mode(Control::FOCUS_ALL);
	b->set_focus_mode(Control::FOCUS_CLICK);
	t.add(a);
	t.add(b);
	a->grab_focus();
	// The second grab takes the focus away from a without an explicit release, which is where its
	// focus_exit comes from.
	b->grab_focus();
	EXPECT_FALSE(a->has_focus());
	EXPECT_TRUE(b->has_focus());
	EXPECT_TRUE(a->saw("focus_enter"));
	EXPECT_TRUE(a->saw("focus_exit"));
	b->release_focus();
	EXPECT_EQ(t.root->get_gui_focus_owner(), nullptr);
	Control *none = memnew(Control);
	t.add(none);
	// The focus was released just before, so a null owner afterwards shows that this call gave it
	// to nobody.
	none->grab_focus(); // focus mode NONE: nothing
	EXPECT_EQ(t.root->get_gui_focus_owner(), nullptr);
	// hiding the owner drops the focus
	a->grab_focus();
	a->hide();
	EXPECT_EQ(t.root->get_gui_focus_owner(), nullptr);
	Control *outside = memnew(Control);
	ErrorCapture errors;
	outside->set_focus_mode(Control::FOCUS_ALL);
	outside->grab_focus();
	EXPECT_TRUE(errors.has("Condition ' !is_inside_tree() ' is true."));
	// This control never joined a tree, so the test deletes it itself.
	memdelete(outside);
}
