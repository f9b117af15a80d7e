/*
 * These tests check the rectangles that controls end up with, first from anchors and margins, then
 * from containers that place their children. Inputs are set, the control joins a GuiTree whose
 * default viewport is 800 x 600, and the result is compared in the parent's coordinates. Changes
 * of minimum size and container layout are deferred, so those tests call flush_queue before
 * reading a rectangle. Anchor and margin changes take effect at once and need no flush.
 */
#include <gtest/gtest.h>

#include "scene/gui/box_container.h"
#include "scene/gui/center_container.h"
#include "scene/gui/grid_container.h"
#include "scene/gui/margin_container.h"
#include "scene/gui/panel_container.h"
#include "tests/harness/gui/gui_test.h"

typedef Control::AnchorType A;

// Anchors and margins in an 800 x 600 viewport.
struct AnchorCase {
	// Both arrays are indexed by Margin, in the order left, top, right, bottom.
	A anchor[4];
	// The meaning depends on the anchor: BEGIN counts from the near edge, END inwards from the far
	// edge, RATIO is a fraction of the parent's extent, and CENTER is subtracted from the middle.
	// A left CENTER margin of 50 in 800 gives 400 - 50 = 350, and a right one of -50 gives 450.
	float margin[4];
	Rect2 expected;
};

// Edges are floored one by one and the size is their difference. In the last row the height before
// rounding is 10.5, but 599 - 589 gives 10.
TEST(GuiLayout, AnchorAndMarginTable) {
	const A B = Control::ANCHOR_BEGIN, E = Control::ANCHOR_END, R = Control::ANCHOR_RATIO, C = Control::ANCHOR_CENTER;
	const AnchorCase cases[] = {
		{ { B, B, B, B }, { 10, 20, 110, 70 }, Rect2(10, 20, 100, 50) },
		{ { E, B, E, B }, { 100, 0, 20, 30 }, Rect2(700, 0, 80, 30) }, // right-anchored
		{ { B, B, E, E }, { 5, 5, 5, 5 }, Rect2(5, 5, 790, 590) },
		{ { R, R, R, R }, { 0.25, 0.5, 0.75, 1.0 }, Rect2(200, 300, 400, 300) },
		{ { C, C, C, C }, { 50, 40, -50, -40 }, Rect2(350, 260, 100, 80) },
		{ { R, B, R, B }, { 0.333, 0, 0.5, 10 }, Rect2(266, 0, 134, 10) }, // floor(266.4), floor(400)
		{ { B, E, B, E }, { 0, 10.7, 10, 0.2 }, Rect2(0, 589, 10, 10) }, // floor(589.3), floor(599.8)
	};
	for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
		GuiTree t;
		Control *c = memnew(Control);
		for (int m = 0; m < 4; m++) {
			// The anchor has to come first: changing it rewrites the margin to keep the edge in
			// place, which would spoil a table value stored earlier.
			c->set_anchor((Margin)m, cases[i].anchor[m]);
			c->set_margin((Margin)m, cases[i].margin[m]);
		}
		t.add(c);
		EXPECT_EQ(c->get_rect(), cases[i].expected) << "case " << i;
	}
}

TEST(GuiLayout, RightAnchoredFollowsParentWidth) {
	GuiTree t;
	Control *parent = make_control(Rect2(0, 0, 800, 100));
	Control *c = memnew(Control);
	c->set_anchor(MARGIN_LEFT, Control::ANCHOR_END);
	c->set_anchor(MARGIN_RIGHT, Control::ANCHOR_END);
	c->set_margin(MARGIN_LEFT, 100);
	c->set_margin(MARGIN_RIGHT, 20);
	c->set_margin(MARGIN_BOTTOM, 10);
	parent->add_child(c);
	t.add(parent);
	EXPECT_EQ(c->get_rect(), Rect2(700, 0, 80, 10));
	// Both edges hang on the parent's right side, so they move together: 1000 - 100 = 900 and 1000
	// - 20 = 980, and the width stays 80.
	parent->set_size(Size2(1000, 100));
	EXPECT_EQ(c->get_rect(), Rect2(900, 0, 80, 10));
}

TEST(GuiLayout, MinimumSizeEnlargesAndBeginStays) {
	GuiTree t;
	Control *c = make_control(Rect2(30, 40, 10, 10));
	// The axes are treated separately: the width grows from 10 to 50, while the height of 10
	// already exceeds 5 and stays.
	c->set_custom_minimum_size(Size2(50, 5));
	t.add(c);
	flush_queue();
	EXPECT_EQ(c->get_rect(), Rect2(30, 40, 50, 10));
}

TEST(GuiLayout, DeferredMinimumSizeReachesParentsOnce) {
	GuiTree t;
	Control *parent = make_control(Rect2(0, 0, 100, 100));
	Probe *child = memnew(Probe);
	parent->add_child(child);
	t.add(parent);
	// Setting the field alone informs nobody; minimum_size_changed is what queues the update.
	child->min_size = Size2(40, 40);
	child->minimum_size_changed();
	child->minimum_size_changed(); // one pending update only
	// nothing changes before the flush
	EXPECT_EQ(child->get_size(), Size2(0, 0));
	flush_queue();
	EXPECT_EQ(child->get_size(), Size2(40, 40));
}

TEST(GuiLayout, AnchorChangeWithoutKeepDoesNotMove) {
	GuiTree t;
	Control *c = make_control(Rect2(100, 50, 200, 100));
	t.add(c);
	c->set_anchor(MARGIN_RIGHT, Control::ANCHOR_END);
	EXPECT_EQ(c->get_rect(), Rect2(100, 50, 200, 100));
	// The right edge stays at 300, so its margin is converted to the distance from the far side.
	EXPECT_FLOAT_EQ(c->get_margin(MARGIN_RIGHT), 500); // 800 - 300
	c->set_anchor(MARGIN_LEFT, Control::ANCHOR_RATIO);
	// The left edge at 100 becomes a fraction of the parent's width: 100 / 800.
	EXPECT_FLOAT_EQ(c->get_margin(MARGIN_LEFT), 0.125);
	EXPECT_EQ(c->get_rect(), Rect2(100, 50, 200, 100));
	// with keep, the stored margin is read with the new anchor: it jumps
	c->set_anchor(MARGIN_TOP, Control::ANCHOR_END, true);
	// The top margin is still 50 but now counts from the bottom: 600 - 50.
	EXPECT_EQ(c->get_pos().y, 550);
}

TEST(GuiLayout, RatioAnchorWithZeroParentExtentKeepsMargin) {
	GuiTree t;
	// With a width of 0 the conversion to a ratio would divide by zero.
	Control *parent = make_control(Rect2(0, 0, 0, 100));
	Control *c = make_control(Rect2(10, 0, 20, 10));
	parent->add_child(c);
	t.add(parent);
	c->set_anchor(MARGIN_LEFT, Control::ANCHOR_RATIO);
	EXPECT_FLOAT_EQ(c->get_margin(MARGIN_LEFT), 10); // kept, not inf
	// Moving the control converts the position back to a margin, so it meets the same division by
	// another way.
	c->set_pos(Point2(5, 0));
	EXPECT_FALSE(Math::is_nan(c->get_margin(MARGIN_LEFT)));
	EXPECT_FALSE(Math::is_inf(c->get_margin(MARGIN_LEFT)));
	// A NaN or infinite margin could stay unnoticed while the parent has no width, so the parent
	// is widened before the position is read.
	parent->set_size(Size2(100, 100));
	EXPECT_FALSE(Math::is_nan(c->get_pos().x));
}

TEST(GuiLayout, SetPosAndSetSizeRewriteMargins) {
	GuiTree t;
	Control *c = memnew(Control);
	c->set_anchor(MARGIN_RIGHT, Control::ANCHOR_END);
	c->set_anchor(MARGIN_BOTTOM, Control::ANCHOR_END);
	t.add(c);
	c->set_pos(Point2(10, 20));
	c->set_size(Size2(100, 50));
	EXPECT_EQ(c->get_rect(), Rect2(10, 20, 100, 50));
	// Rewritten for the END anchors: 800 - 110 = 690 on the right and 600 - 70 = 530 at the
	// bottom.
	EXPECT_FLOAT_EQ(c->get_margin(MARGIN_RIGHT), 690);
	EXPECT_FLOAT_EQ(c->get_margin(MARGIN_BOTTOM), 530);
	c->set_area_as_parent_rect(8);
	// The inset of 8 applies to both sides, which takes 16 from each extent.
	EXPECT_EQ(c->get_rect(), Rect2(8, 8, 784, 584));
}

TEST(GuiLayout, TransformIsTranslateRotateScale) {
	GuiTree t;
	Control *c = make_control(Rect2(10, 20, 30, 30));
	t.add(c);
	c->set_scale(Vector2(2, 3));
	Matrix32 xf = c->get_transform();
	// Scale comes before translation: 1 * 2 + 10 = 12 and 1 * 3 + 20 = 23. The other order would
	// scale the position too and give 22 for x.
	EXPECT_EQ(xf.xform(Point2(1, 1)), Point2(12, 23));
}

// --- containers -------------------------------------------------------------

struct Child {
	Size2 min;
	// The flags apply along the direction of the box, and the ratio matters when the child
	// expands.
	int flags;
	float ratio;
};

// Builds a child without a parent, so the caller must add it to a box. The flags across the box
// keep their default, which fills: the expected rectangles span the full cross extent.
static Probe *_child(const Child &p_c, bool p_vertical) {
	Probe *p = memnew(Probe);
	p->min_size = p_c.min;
	if (p_vertical)
		p->set_v_size_flags(p_c.flags);
	else
		p->set_h_size_flags(p_c.flags);
	p->set_stretch_ratio(p_c.ratio);
	return p;
}

struct BoxCase {
	bool vertical;
	// Cast to AlignMode. The cases show 0 packing the children at the start, 1 in the middle and 2
	// at the end.
	int align;
	std::vector<Child> children;
	// Runs parallel to children, so both lists need the same length.
	std::vector<Rect2> expected;
};

TEST(GuiLayout, BoxContainerTable) {
	// Space is shared after separations and non-expanding children are taken off. In the case with
	// the 300 minimum an equal split of 396 would be 198 each; 300 does not fit in that, so it is
	// taken out and the other child gets what remains. In the vertical case 100 - 4 - 20 leaves
	// 76.
	const int F = Control::SIZE_FILL, EF = Control::SIZE_EXPAND_FILL, X = Control::SIZE_EXPAND;
	// A 400 x 100 box; separation 4 (the default theme at scale 1).
	const BoxCase cases[] = {
		{ false, 0, { { Size2(50, 10), F, 1 }, { Size2(30, 20), F, 1 } }, { Rect2(0, 0, 50, 100), Rect2(54, 0, 30, 100) } },
		{ false, 1, { { Size2(50, 10), F, 1 }, { Size2(30, 20), F, 1 } }, { Rect2(158, 0, 50, 100), Rect2(212, 0, 30, 100) } }, // (400-84)/2 = 158
		{ false, 2, { { Size2(50, 10), F, 1 }, { Size2(30, 20), F, 1 } }, { Rect2(316, 0, 50, 100), Rect2(370, 0, 30, 100) } },
		// 400 - 4 - 50 = 346 to the expanding one
		{ false, 0, { { Size2(50, 10), F, 1 }, { Size2(30, 20), EF, 1 } }, { Rect2(0, 0, 50, 100), Rect2(54, 0, 346, 100) } },
		// two expanding, ratio 1:3 over 396: 99 and 297
		{ false, 0, { { Size2(0, 0), EF, 1 }, { Size2(0, 0), EF, 3 } }, { Rect2(0, 0, 99, 100), Rect2(103, 0, 297, 100) } },
		// a share below the minimum pins it: 300 min, the other gets 96
		{ false, 0, { { Size2(300, 0), EF, 1 }, { Size2(0, 0), EF, 1 } }, { Rect2(0, 0, 300, 100), Rect2(304, 0, 96, 100) } },
		// expand without fill: centred at its minimum in its share of 346
		{ false, 0, { { Size2(50, 10), F, 1 }, { Size2(30, 20), X, 1 } }, { Rect2(0, 0, 50, 100), Rect2(212, 0, 30, 100) } }, // 54 + floor(316/2)
		// vertical: 100 tall
		{ true, 0, { { Size2(10, 20), F, 1 }, { Size2(10, 10), EF, 1 } }, { Rect2(0, 0, 400, 20), Rect2(0, 24, 400, 76) } },
	};
	for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
		GuiTree t;
		// Both arms are cast to the base class because a conditional expression needs one common
		// type.
		BoxContainer *box = cases[i].vertical ? (BoxContainer *)memnew(VBoxContainer) : (BoxContainer *)memnew(HBoxContainer);
		box->set_end(Point2(400, 100));
		box->set_alignment((BoxContainer::AlignMode)cases[i].align);
		std::vector<Probe *> kids;
		for (size_t k = 0; k < cases[i].children.size(); k++) {
			kids.push_back(_child(cases[i].children[k], cases[i].vertical));
			box->add_child(kids.back());
		}
		t.add(box);
		// The children have their final rectangles after the queued layout has run.
		flush_queue();
		for (size_t k = 0; k < kids.size(); k++)
			EXPECT_EQ(kids[k]->get_rect(), cases[i].expected[k]) << "case " << i << " child " << k;
	}
}

TEST(GuiLayout, BoxMinimumSizeAndRelayoutOnChange) {
	GuiTree t;
	HBoxContainer *box = memnew(HBoxContainer);
	Probe *a = memnew(Probe);
	Probe *b = memnew(Probe);
	a->min_size = Size2(20, 5);
	b->min_size = Size2(30, 15);
	box->add_child(a);
	box->add_child(b);
	t.add(box);
	flush_queue();
	// Widths add up with the separation, 20 + 4 + 30, while the height is the larger of the two.
	EXPECT_EQ(box->get_combined_minimum_size(), Size2(54, 15));
	EXPECT_EQ(box->get_size(), Size2(54, 15));
	b->hide();
	flush_queue();
	// A hidden child gives up its separation as well, so the width is 20 and not 24.
	EXPECT_EQ(box->get_combined_minimum_size(), Size2(20, 5));
	b->show();
	a->min_size = Size2(40, 5);
	a->minimum_size_changed();
	flush_queue();
	// b starts after the wider a and the separation: 40 + 4.
	EXPECT_EQ(b->get_rect(), Rect2(44, 0, 30, 15));
}

TEST(GuiLayout, GridContainerTable) {
	GuiTree t;
	GridContainer *g = memnew(GridContainer);
	g->set_columns(2);
	g->set_end(Point2(300, 200));
	// Filled row by row, so column 0 holds children 0, 2 and 4. The largest minimum rules a track:
	// 60 and 20 for the columns, 30, 20 and 5 for the rows.
	Size2 mins[5] = { Size2(50, 10), Size2(20, 30), Size2(60, 20), Size2(10, 10), Size2(5, 5) };
	Probe *kids[5];
	for (int i = 0; i < 5; i++) {
		kids[i] = memnew(Probe);
		kids[i]->min_size = mins[i];
		g->add_child(kids[i]);
	}
	// One expanding child widens its whole column, so child 3 gets 236 as well without any flag of
	// its own.
	kids[1]->set_h_size_flags(Control::SIZE_EXPAND_FILL); // column 1 expands
	kids[4]->set_v_size_flags(Control::SIZE_EXPAND_FILL); // row 2 expands
	t.add(g);
	flush_queue();
	// columns: 60 fixed, 300 - 4 - 60 = 236; rows: 30, 20, 200 - 8 - 50 = 142
	EXPECT_EQ(kids[0]->get_rect(), Rect2(0, 0, 60, 30));
	EXPECT_EQ(kids[1]->get_rect(), Rect2(64, 0, 236, 30));
	EXPECT_EQ(kids[2]->get_rect(), Rect2(0, 34, 60, 20));
	EXPECT_EQ(kids[3]->get_rect(), Rect2(64, 34, 236, 20));
	// The last row starts at 30 + 4 + 20 + 4 = 58 and reaches the bottom at 200.
	EXPECT_EQ(kids[4]->get_rect(), Rect2(0, 58, 60, 142));
	EXPECT_EQ(g->get_combined_minimum_size(), Size2(84, 63)); // 60+4+20, 30+20+5+8
}

TEST(GuiLayout, CenterMarginAndPanelContainers) {
	GuiTree t;
	CenterContainer *cc = memnew(CenterContainer);
	cc->set_end(Point2(200, 100));
	Probe *a = memnew(Probe);
	a->min_size = Size2(51, 20);
	cc->add_child(a);
	t.add(cc);

	MarginContainer *mc = memnew(MarginContainer);
	mc->set_begin(Point2(0, 200));
	mc->set_end(Point2(200, 300));
	mc->add_constant_override("margin_left", 10);
	mc->add_constant_override("margin_top", 5);
	mc->add_constant_override("margin_right", 20);
	mc->add_constant_override("margin_bottom", 15);
	Probe *b = memnew(Probe);
	mc->add_child(b);
	t.add(mc);

	PanelContainer *pc = memnew(PanelContainer);
	pc->set_begin(Point2(300, 0));
	pc->set_end(Point2(400, 50));
	Probe *c = memnew(Probe);
	c->min_size = Size2(10, 10);
	pc->add_child(c);
	t.add(pc);
	// One flush lays out all three containers, so it has to follow the last add.
	flush_queue();

	EXPECT_EQ(a->get_rect(), Rect2(74, 40, 51, 20)); // floor(149/2), 80/2
	// Relative to the container, not the viewport: 200 - 10 - 20 = 170 wide and 100 - 5 - 15 = 80
	// tall.
	EXPECT_EQ(b->get_rect(), Rect2(10, 5, 170, 80));
	// b has no minimum of its own, so the margins are all that is left: 10 + 20 and 5 + 15.
	EXPECT_EQ(mc->get_combined_minimum_size(), Size2(30, 20));
	EXPECT_EQ(c->get_rect(), Rect2(6, 6, 88, 38)); // content margins 6
	// The child's 10 plus a margin of 6 on both sides.
	EXPECT_EQ(pc->get_combined_minimum_size(), Size2(22, 22));
}
