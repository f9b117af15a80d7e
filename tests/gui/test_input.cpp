/*
 * These tests send simulated mouse and key events through a GuiTree and check which control the
 * root viewport picks and what it does with the event. Probe controls record what reaches them and
 * can be told to accept an event, free themselves, offer drag data or take a drop. The viewport
 * keeps state between events, such as the mouse capture, the focus, the modal stack and the
 * current drag, so presses are paired with releases and the order of calls is part of each
 * scenario. Popups also depend on the drawn frame, which next_drawn_frame moves on.
 */
#include <gtest/gtest.h>

#include "scene/2d/canvas_layer.h"
#include "scene/gui/popup.h"
#include "scene/gui/tooltip.h"
#include "tests/harness/gui/gui_test.h"
#include "tests/harness/error_capture.h"

TEST(GuiInput, HitTestPicksTheTopmostAndSkipsIgnoredAndHidden) {
	GuiTree t;
	Control *a = make_control(Rect2(0, 0, 200, 200), Control::FOCUS_NONE, "a");
	Control *b = make_control(Rect2(50, 50, 100, 100), Control::FOCUS_NONE, "b");
	// Its position is relative to b, so it covers 60 to 80 on both axes of the viewport, and (65,
	// 65) hits it while (55, 55) hits b beside it.
	Control *c = make_control(Rect2(10, 10, 20, 20), Control::FOCUS_NONE, "c"); // in b
	b->add_child(c);
	a->add_child(b);
	t.add(a);
	Control *later = make_control(Rect2(180, 180, 50, 50), Control::FOCUS_NONE, "later");
	t.add(later);
	EXPECT_EQ(t.root->gui_find_control(Point2(5, 5)), a);
	EXPECT_EQ(t.root->gui_find_control(Point2(55, 55)), b);
	EXPECT_EQ(t.root->gui_find_control(Point2(65, 65)), c);
	EXPECT_EQ(t.root->gui_find_control(Point2(190, 190)), later); // later in the tree wins
	EXPECT_EQ(t.root->gui_find_control(Point2(300, 300)), nullptr);
	// An ignored control lets the point through to what lies beneath it, here its own parent.
	c->set_ignore_mouse(true);
	EXPECT_EQ(t.root->gui_find_control(Point2(65, 65)), b);
	b->hide();
	EXPECT_EQ(t.root->gui_find_control(Point2(65, 65)), a);
	// b is shown again first, so that the zero scale alone accounts for the next miss.
	b->show();
	b->set_scale(Vector2(0, 1)); // squashed: nothing in it can be hit
	EXPECT_EQ(t.root->gui_find_control(Point2(65, 65)), a);
}

TEST(GuiInput, HigherCanvasLayerIsOnTop) {
	GuiTree t;
	CanvasLayer *layer = memnew(CanvasLayer);
	layer->set_layer(5);
	Control *top = make_control(Rect2(0, 0, 100, 100), Control::FOCUS_NONE, "top");
	layer->add_child(top);
	t.add(layer);
	Control *below = make_control(Rect2(0, 0, 100, 100), Control::FOCUS_NONE, "below");
	t.add(below); // later in the tree, but on layer 0
	// Both controls cover the point and tree order would favour below, so the layer number must be
	// compared before the order in the tree.
	EXPECT_EQ(t.root->gui_find_control(Point2(10, 10)), top);
}

TEST(GuiInput, PressCapturesAndReleaseGoesToTheCapture) {
	GuiTree t;
	Probe *a = memnew(Probe);
	a->set_end(Point2(100, 100));
	// Focus by click is enough for the press below to give a the focus.
	a->set_focus_mode(Control::FOCUS_CLICK);
	Probe *b = memnew(Probe);
	b->set_begin(Point2(200, 0));
	b->set_end(Point2(300, 100));
	t.add(a);
	t.add(b);
	t.press(10, 20);
	EXPECT_EQ(t.root->get_gui_mouse_capture(), a);
	EXPECT_TRUE(a->has_focus());
	// The pointer is now over b with the left button still held, as the mask says.
	t.move(250, 50, BUTTON_MASK_LEFT);
	EXPECT_FALSE(b->saw("motion")); // the capture gets the motion
	EXPECT_TRUE(a->saw("motion"));
	t.release(250, 50);
	EXPECT_TRUE(a->saw("release"));
	EXPECT_FALSE(b->saw("release"));
	EXPECT_EQ(t.root->get_gui_mouse_capture(), nullptr);
	// a press at a local position
	t.press(220, 30);
	// The count is asserted before the first entry is read. It also shows that the earlier release
	// over b was not recorded there as a press.
	ASSERT_EQ(b->presses.size(), 1u);
	// Positions arrive in the control's own coordinates: 220 - 200 = 20, and y is unchanged
	// because b starts at 0.
	EXPECT_EQ(b->presses[0], Point2(20, 30));
	t.release(220, 30);
}

TEST(GuiInput, EventsTravelUpUnlessStoppedOrAccepted) {
	GuiTree t;
	Probe *parent = memnew(Probe);
	parent->set_end(Point2(200, 200));
	Probe *child = memnew(Probe);
	child->set_end(Point2(50, 50));
	parent->add_child(child);
	t.add(parent);

	child->set_stop_mouse(false);
	t.press(10, 10);
	t.release(10, 10);
	EXPECT_TRUE(child->saw("press"));
	EXPECT_TRUE(parent->saw("press"));

	// The log still holds the press from the first part, which would make the next check fail.
	parent->log.clear();
	child->set_stop_mouse(true);
	t.press(10, 10);
	t.release(10, 10);
	EXPECT_FALSE(parent->saw("press"));

	// the wheel always climbs (a scroll container behind a button)
	t.press(10, 10, BUTTON_WHEEL_DOWN);
	// child still has stop_mouse set from the step before, so the wheel passes a control that has
	// just held back a left press.
	EXPECT_TRUE(parent->saw("press"));
	t.release(10, 10, BUTTON_WHEEL_DOWN);

	parent->log.clear();
	child->set_stop_mouse(false);
	// stop_mouse is off again, so acceptance by itself must end the climb.
	child->accept = true;
	t.press(10, 10);
	t.release(10, 10);
	EXPECT_FALSE(parent->saw("press"));
}

TEST(GuiInput, KeysGoToTheFocusOwnerAndAcceptedOnesStopThere) {
	GuiTree t;
	Control *window = make_control(Rect2(0, 0, 100, 100));
	Probe *a = memnew(Probe);
	a->set_focus_mode(Control::FOCUS_ALL);
	Control *b = make_control(Rect2(0, 0, 10, 10), Control::FOCUS_ALL, "b");
	window->add_child(a);
	window->add_child(b);
	t.add(window);
	a->grab_focus();
	a->accept = true;
	t.key(KEY_TAB);
	EXPECT_TRUE(a->saw("key"));
	EXPECT_TRUE(a->has_focus()); // accepted: no navigation
	a->accept = false;
	// The same key now moves the focus, which shows that acceptance, and not a lack of candidates,
	// kept it on a before.
	t.key(KEY_TAB);
	EXPECT_TRUE(b->has_focus());
}

TEST(GuiInput, MouseEnterAndExitAndCursorShape) {
	GuiTree t;
	Probe *a = memnew(Probe);
	a->set_end(Point2(100, 100));
	a->set_default_cursor_shape(Control::CURSOR_POINTING_HAND);
	t.add(a);
	t.move(10, 10);
	EXPECT_TRUE(a->saw("mouse_enter"));
	EXPECT_EQ(t.root->get_gui_hovered(), a);
	EXPECT_EQ(last_cursor_shape(), (int)Control::CURSOR_POINTING_HAND);
	// No control lies here, so leaving a also has to bring the arrow back; nothing else would set
	// a shape.
	t.move(300, 300);
	EXPECT_TRUE(a->saw("mouse_exit"));
	EXPECT_EQ(last_cursor_shape(), (int)Control::CURSOR_ARROW);
}

TEST(GuiInput, ControlFreedInItsOwnInputEventIsNotTouched) {
	GuiTree t;
	Probe *parent = memnew(Probe);
	parent->set_end(Point2(200, 200));
	Probe *child = memnew(Probe);
	child->set_end(Point2(50, 50));
	// Without this the parent would miss the press anyway, and the check below would prove nothing
	// about the freed child.
	child->set_stop_mouse(false);
	child->free_self = true;
	parent->add_child(child);
	t.add(parent);
	t.press(10, 10);
	// child is a dangling pointer from here on, so the checks go through parent and the root.
	EXPECT_EQ(parent->get_child_count(), 0);
	EXPECT_FALSE(parent->saw("press")); // the walk ended with the freed control
	EXPECT_EQ(t.root->get_gui_mouse_capture(), nullptr);
	// The release arrives with no capture left and has to be harmless.
	t.release(10, 10);
	// the same for key focus
	Probe *k = memnew(Probe);
	k->set_focus_mode(Control::FOCUS_ALL);
	t.add(k);
	k->grab_focus();
	k->free_self = true;
	t.key(KEY_A);
	EXPECT_EQ(t.root->get_gui_focus_owner(), nullptr);
}

// Adds a 200 x 100 popup at (100, 100) to the tree without opening it; the caller does that with
// popup().
static Popup *_popup(GuiTree &t, bool p_exclusive) {
	Popup *p = memnew(Popup);
	p->set_exclusive(p_exclusive);
	p->set_begin(Point2(100, 100));
	p->set_end(Point2(300, 200));
	t.add(p);
	return p;
}

TEST(GuiInput, ModalPopupClosesOnOutsideClickButNotInItsOwnFrame) {
	GuiTree t;
	Control *before = make_control(Rect2(0, 0, 50, 50), Control::FOCUS_ALL, "before");
	t.add(before);
	// This is the focus that must come back at the end, so it has to be held before the popup
	// opens.
	before->grab_focus();
	Popup *p = _popup(t, false);
	Control *inside = make_control(Rect2(10, 10, 50, 20), Control::FOCUS_ALL, "inside");
	p->add_child(inside);
	p->popup();
	EXPECT_TRUE(p->is_visible());
	EXPECT_EQ(t.root->get_gui_modal_top(), p);
	// Moving the focus into the popup makes its return to before observable.
	inside->grab_focus();
	// same drawn frame: the click that opened it does not close it
	t.press(5, 5);
	t.release(5, 5);
	EXPECT_TRUE(p->is_visible());
	// Without a new frame the outside click further down would still count as belonging to the
	// opening and leave the popup open.
	next_drawn_frame();
	// This lands on the popup itself, below the child, which ends at y 130.
	t.press(150, 150); // inside
	t.release(150, 150);
	EXPECT_TRUE(p->is_visible());
	t.press(5, 5);
	t.release(5, 5);
	EXPECT_FALSE(p->is_visible());
	EXPECT_EQ(t.root->get_gui_modal_stack_size(), 0);
	EXPECT_TRUE(before->has_focus()); // the focus returns
}

TEST(GuiInput, ExclusivePopupSwallowsOutsideClicksAndIgnoresCancel) {
	GuiTree t;
	Probe *under = memnew(Probe);
	under->set_end(Point2(50, 50));
	t.add(under);
	Popup *p = _popup(t, true);
	p->popup();
	// The frame is moved on so that exclusiveness, and not the rule about the opening frame, keeps
	// the popup open.
	next_drawn_frame();
	t.press(5, 5);
	t.release(5, 5);
	EXPECT_TRUE(p->is_visible());
	EXPECT_FALSE(under->saw("press"));
	t.key(KEY_ESCAPE);
	EXPECT_TRUE(p->is_visible());
	// p could now be cancelled too, so its survival below shows that one Escape closes just the
	// top of the stack.
	p->set_exclusive(false);
	Popup *q = _popup(t, false);
	q->popup();
	t.key(KEY_ESCAPE);
	EXPECT_FALSE(q->is_visible());
	EXPECT_TRUE(p->is_visible());
}

TEST(GuiInput, ShowModalNeedsASubwindow) {
	GuiTree t;
	Control *c = make_control(Rect2(0, 0, 10, 10));
	t.add(c);
	ErrorCapture errors;
	c->show_modal();
	EXPECT_TRUE(errors.has("Condition ' !data.SI ' is true."));
	Popup *p = _popup(t, false);
	p->popup();
	// Drops the error from the plain control, so the count below covers the repeated show_modal
	// alone.
	errors.clear();
	p->show_modal(); // shown again: still one entry, on top
	EXPECT_EQ(errors.count(), 0u);
	EXPECT_EQ(t.root->get_gui_modal_stack_size(), 1);
	EXPECT_EQ(t.root->get_gui_modal_top(), p);
}

TEST(GuiInput, DragStartsAfterTenPixelsAndDropsOnTheHovered) {
	GuiTree t;
	Probe *src = memnew(Probe);
	src->set_end(Point2(100, 100));
	src->drag_payload = 42;
	Probe *dst = memnew(Probe);
	dst->set_begin(Point2(200, 0));
	dst->set_end(Point2(300, 100));
	dst->accept_drop = true;
	t.add(src);
	t.add(dst);
	t.move(10, 10);
	t.press(10, 10);
	t.move(16, 16, BUTTON_MASK_LEFT); // 8.5 pixels
	EXPECT_FALSE(t.root->gui_has_drag_data());
	// Distance is measured from the press at (10, 10). This step is just 5.7 pixels by itself, so
	// comparing neighbouring motions would not start the drag.
	t.move(20, 20, BUTTON_MASK_LEFT); // 14.1
	EXPECT_TRUE(t.root->gui_has_drag_data());
	EXPECT_EQ(t.root->gui_get_drag_data(), Variant(42));
	// The hovered control follows the pointer during a drag, although the press was on src.
	t.move(250, 50, BUTTON_MASK_LEFT);
	EXPECT_EQ(last_cursor_shape(), (int)Control::CURSOR_CAN_DROP);
	t.release(250, 50);
	ASSERT_EQ(dst->drops.size(), 1u);
	// The drop point is local to the target: 250 - 200 = 50.
	EXPECT_EQ(dst->drops[0], Point2(50, 50));
	EXPECT_FALSE(t.root->gui_has_drag_data());
}

TEST(GuiInput, NilDragDataStartsNoDragAndReleaseOverNothingEndsIt) {
	GuiTree t;
	Probe *src = memnew(Probe);
	src->set_end(Point2(100, 100));
	t.add(src);
	t.move(10, 10);
	t.press(10, 10);
	// About 42 pixels is far beyond the threshold, so the empty payload is what prevents the drag.
	t.move(40, 40, BUTTON_MASK_LEFT);
	EXPECT_FALSE(t.root->gui_has_drag_data());
	t.release(40, 40);

	src->drag_payload = "x";
	t.move(10, 10);
	t.press(10, 10);
	t.move(40, 40, BUTTON_MASK_LEFT);
	// The rest has no meaning without a running drag, so the test stops here if none started.
	ASSERT_TRUE(t.root->gui_has_drag_data());
	t.move(500, 500, BUTTON_MASK_LEFT); // over no control
	EXPECT_EQ(t.root->get_gui_hovered(), nullptr);
	t.release(500, 500);
	EXPECT_FALSE(t.root->gui_has_drag_data());
	EXPECT_TRUE(src->drops.empty());
}

TEST(GuiInput, TooltipShowsAfterTheDelayInsideTheViewport) {
	GuiTree t(Size2(400, 300));
	Control *c = make_control(Rect2(300, 250, 100, 50), Control::FOCUS_NONE, "c");
	c->set_tooltip("Hello there");
	t.add(c);
	// The pointer is 10 pixels from the bottom right corner, so a popup placed beside it without
	// correction would leave the viewport.
	t.move(390, 290);
	t.frame(0.5);
	EXPECT_EQ(t.root->get_gui_tooltip_popup(), nullptr);
	// Waiting time adds up over frames: 0.5 is too short, and 0.8 in total is enough.
	t.frame(0.3);
	Control *popup = t.root->get_gui_tooltip_popup();
	ASSERT_NE(popup, nullptr);
	EXPECT_TRUE(Object::cast_to<TooltipPanel>(popup) != nullptr);
	TooltipLabel *label = Object::cast_to<TooltipLabel>(popup->get_child(0));
	ASSERT_NE(label, nullptr);
	EXPECT_EQ(to_std(label->get_text()), "Hello there");
	Rect2 r = popup->get_global_rect();
	EXPECT_LE(r.pos.x + r.size.x, 400);
	EXPECT_LE(r.pos.y + r.size.y, 300);
	// The horizontal margins add 4 + 4 = 8 and the vertical ones 2 + 2 = 4, so the popup is no
	// larger than its text needs.
	EXPECT_EQ(r.size, label->get_combined_minimum_size() + Size2(8, 4)); // content margins 4,2,4,2
	// the tooltip cannot be hit
	Control *hit = t.root->gui_find_control(r.pos + Point2(1, 1));
	EXPECT_NE(hit, popup);
	EXPECT_NE(hit, (Control *)label);
	t.press(390, 290);
	EXPECT_EQ(t.root->get_gui_tooltip_popup(), nullptr);
	t.release(390, 290);
}

TEST(GuiInput, ForceDragAndPreviewChecks) {
	GuiTree t;
	Probe *a = memnew(Probe);
	a->set_end(Point2(100, 100));
	a->accept_drop = true;
	t.add(a);
	ErrorCapture errors;
	a->force_drag(Variant(), nullptr);
	EXPECT_TRUE(errors.has("Condition ' p_data.get_type()==Variant::NIL ' is true."));
	Control *preview = make_control(Rect2(0, 0, 10, 10));
	// No button is held here: a forced drag starts without a press or any movement. The call also
	// puts the preview into the tree, as the next checks show.
	a->force_drag(7, preview);
	EXPECT_TRUE(t.root->gui_has_drag_data());
	EXPECT_TRUE(preview->is_inside_tree());
	EXPECT_TRUE(preview->is_set_as_toplevel());
	// the preview is never hit
	t.move(5, 5);
	// The preview is a visible control in the tree, so it must be left out of hit testing, or it
	// would hide the drop target under it.
	EXPECT_EQ(t.root->get_gui_hovered(), a);
	errors.clear();
	a->set_drag_preview(preview); // already in the tree
	EXPECT_TRUE(errors.has("Condition ' p_control->is_inside_tree() ' is true."));
	// An ordinary drag ends on release, but this one began without a held button, so the press
	// performs the drop.
	t.press(5, 5); // a click drops it
	EXPECT_EQ(a->drops.size(), 1u);
	EXPECT_FALSE(t.root->gui_has_drag_data());
	t.release(5, 5);
}
