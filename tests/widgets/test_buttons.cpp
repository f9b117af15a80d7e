/*
 * Drives push, check, link and texture buttons with simulated mouse and key input and checks the
 * signals, focus, draw modes and minimum sizes that follow. All tests but the texture one build a
 * GuiTree, let place() add a widget at a known rectangle and then act on it there, with input
 * points chosen to fall inside or outside. Counts in a SignalLog accumulate over a test, so each
 * expectation includes the emissions of earlier steps.
 */
#include <gtest/gtest.h>

#include "scene/gui/button.h"
#include "scene/gui/link_button.h"
#include "tests/harness/gui/gui_test.h"

// The queue is flushed before returning, so the widget has settled in the tree when the first
// event or measurement comes. An empty p_name leaves the name alone.
template <class T>
static T *place(GuiTree &p_tree, const Rect2 &p_rect, const String &p_name = String()) {
	T *c = memnew(T);
	c->set_begin(p_rect.pos);
	c->set_end(p_rect.pos + p_rect.size);
	if (p_name != String())
		c->set_name(p_name);
	p_tree.add(c);
	flush_queue();
	return c;
}

TEST(WidgetsButton, ClickInsideFiresPressedOnceOnRelease) {
	GuiTree t;
	Button *b = place<Button>(t, Rect2(10, 10, 100, 30));
	b->set_text("OK");
	SignalLog log;
	log.watch(b, "pressed");
	log.watch(b, "button_down");
	log.watch(b, "button_up");
	t.move(50, 20);
	EXPECT_EQ(b->get_draw_mode(), BaseButton::DRAW_HOVER);
	t.press(50, 20);
	EXPECT_EQ(log.count("pressed"), 0);
	EXPECT_EQ(log.count("button_down"), 1);
	EXPECT_EQ(b->get_draw_mode(), BaseButton::DRAW_PRESSED);
	t.release(50, 20);
	EXPECT_EQ(log.count("pressed"), 1);
	EXPECT_EQ(log.count("button_up"), 1);
	EXPECT_TRUE(b->has_focus());
}

// The button spans x 10 to 110, so a release at 300 is outside and one at 60 inside. By default
// only the inside release counts; with click_on_press the press has already counted and neither
// release may add a second emission.
TEST(WidgetsButton, ReleaseOutsideCancelsAndClickOnPressActsOnPress) {
	struct Case {
		bool click_on_press;
		int release_x;
		int pressed_after_press;
		int pressed_after_release;
	} cases[] = {
		{ false, 300, 0, 0 },
		{ false, 60, 0, 1 },
		{ true, 300, 1, 1 },
		{ true, 60, 1, 1 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << c.click_on_press << " " << c.release_x);
		GuiTree t;
		Button *b = place<Button>(t, Rect2(10, 10, 100, 30));
		b->set_click_on_press(c.click_on_press);
		SignalLog log;
		log.watch(b, "pressed");
		t.press(50, 20);
		EXPECT_EQ(log.count("pressed"), c.pressed_after_press);
		t.move(c.release_x, 20, 1);
		t.release(c.release_x, 20);
		EXPECT_EQ(log.count("pressed"), c.pressed_after_release);
	}
}

TEST(WidgetsButton, ToggleModeAndGroups) {
	GuiTree t;
	Button *a = place<Button>(t, Rect2(0, 0, 50, 30));
	Button *b = place<Button>(t, Rect2(60, 0, 50, 30));
	a->set_toggle_mode(true);
	b->set_toggle_mode(true);
	SignalLog log;
	log.watch(a, "toggled", 1);
	t.press(10, 10);
	t.release(10, 10);
	EXPECT_TRUE(a->is_pressed());
	ASSERT_EQ(log.count("toggled"), 1);
	// Each emission appends its one watched argument, so args[0] belongs to the first click and
	// args[1] to the second.
	EXPECT_EQ(log.args[0], Variant(true));
	t.press(10, 10);
	t.release(10, 10);
	EXPECT_FALSE(a->is_pressed());
	EXPECT_EQ(log.args[1], Variant(false));

	// Both buttons are up at this point, a after its second click, so the group starts with
	// nothing pressed.
	Ref<ButtonGroup> g = memnew(ButtonGroup);
	a->set_button_group(g);
	b->set_button_group(g);
	t.press(10, 10);
	t.release(10, 10);
	EXPECT_EQ(g->get_pressed_button(), a);
	t.press(70, 10);
	t.release(70, 10);
	EXPECT_TRUE(b->is_pressed());
	EXPECT_FALSE(a->is_pressed());
	EXPECT_EQ(g->get_pressed_button(), b);
	t.press(70, 10); // a pressed radio button stays pressed
	t.release(70, 10);
	EXPECT_TRUE(b->is_pressed());
	memdelete(a); // leaves the group
	EXPECT_EQ(g->get_button_count(), 1);
}

TEST(WidgetsButton, DisabledIgnoresEverything) {
	GuiTree t;
	Button *b = place<Button>(t, Rect2(10, 10, 100, 30));
	b->set_disabled(true);
	SignalLog log;
	log.watch(b, "pressed");
	t.press(50, 20);
	t.release(50, 20);
	EXPECT_EQ(log.count("pressed"), 0);
	EXPECT_FALSE(b->has_focus());
	EXPECT_EQ(b->get_draw_mode(), BaseButton::DRAW_DISABLED);
	// Enabling the button must leave it able to take focus by every means again.
	b->set_disabled(false);
	EXPECT_EQ(b->get_focus_mode(), Control::FOCUS_ALL);
}

TEST(WidgetsButton, UiAcceptWhileFocusedPresses) {
	GuiTree t;
	Button *b = place<Button>(t, Rect2(10, 10, 100, 30));
	b->grab_focus();
	SignalLog log;
	log.watch(b, "pressed");
	t.key(KEY_RETURN);
	EXPECT_EQ(log.count("pressed"), 1);
	t.key(KEY_SPACE);
	EXPECT_EQ(log.count("pressed"), 2);
	t.key(KEY_A);
	EXPECT_EQ(log.count("pressed"), 2);
}

TEST(WidgetsButton, FreedByItsOwnPressedSignal) {
	GuiTree t;
	Button *b = place<Button>(t, Rect2(10, 10, 100, 30));
	SignalLog log;
	log.watch(b, "pressed");
	// The log deletes b while its signal is being emitted, so b is dangling after the release. The
	// second click at the same spot checks that the tree no longer sends input to it.
	log.free_on_signal = b;
	t.press(50, 20);
	t.release(50, 20);
	EXPECT_EQ(log.count("pressed"), 1);
	t.move(60, 25);
	t.press(50, 20);
	t.release(50, 20);
	EXPECT_EQ(log.count("pressed"), 1);
}

TEST(WidgetsButton, MinimumSizeGrowsWithTextAndIcon) {
	GuiTree t;
	Button *b = place<Button>(t, Rect2(0, 0, 1, 1));
	Size2 empty = b->get_minimum_size();
	b->set_text("A longer caption");
	Size2 with_text = b->get_minimum_size();
	EXPECT_GT(with_text.width, empty.width + 40);
	EXPECT_GE(with_text.height, b->get_font("font")->get_height());
	// The 1 by 1 rectangle is below the minimum, so the button has to grow once the queue has run.
	flush_queue();
	EXPECT_GE(b->get_size().width, with_text.width);
	// Clipped text no longer claims width, so the minimum falls back to that of a button with no
	// caption.
	b->set_clip_text(true);
	EXPECT_EQ(b->get_minimum_size().width, empty.width);
}

TEST(WidgetsCheck, CheckBoxAndCheckButtonToggleAndGrowByTheirIcons) {
	GuiTree t;
	CheckBox *cb = place<CheckBox>(t, Rect2(0, 0, 120, 30));
	CheckButton *cbt = place<CheckButton>(t, Rect2(0, 40, 120, 30));
	EXPECT_TRUE(cb->is_toggle_mode());
	EXPECT_TRUE(cbt->is_toggle_mode());
	t.press(10, 10);
	t.release(10, 10);
	EXPECT_TRUE(cb->is_pressed());
	t.press(10, 50);
	t.release(10, 50);
	EXPECT_TRUE(cbt->is_pressed());
	Button plain;
	EXPECT_GT(cb->get_minimum_size().width, 16);
	EXPECT_GT(cbt->get_minimum_size().width, 32);
	EXPECT_TRUE(cb->has_icon("checked"));
	EXPECT_TRUE(cbt->has_icon("on"));
}

TEST(WidgetsLinkButton, ClickAndPointingCursor) {
	GuiTree t;
	LinkButton *l = place<LinkButton>(t, Rect2(0, 0, 100, 20));
	l->set_text("Open");
	SignalLog log;
	log.watch(l, "pressed");
	t.move(5, 5);
	EXPECT_EQ(last_cursor_shape(), (int)Control::CURSOR_POINTING_HAND);
	t.press(5, 5);
	t.release(5, 5);
	EXPECT_EQ(log.count("pressed"), 1);
}

TEST(WidgetsTextureButton, MinimumSizeFromNormalTexture) {
	Ref<ImageTexture> tex = memnew(ImageTexture);
	tex->create_from_image(Image(24, 12, false, Image::FORMAT_RGBA));
	// This button never enters a tree, so the test deletes it itself.
	TextureButton *b = memnew(TextureButton);
	b->set_normal_texture(tex);
	EXPECT_EQ(b->get_minimum_size(), Size2(24, 12));
	b->set_expand(true);
	EXPECT_EQ(b->get_minimum_size(), Size2());
	memdelete(b);
}
