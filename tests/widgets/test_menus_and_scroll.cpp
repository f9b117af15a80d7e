/*
 * Exercises scroll bars, scroll containers, popup menus, option buttons and dialogs by sending
 * mouse, wheel, key, joystick and touch events into a GuiTree and reading back values, visibility,
 * focus and logged signals. Table-driven tests build a fresh tree for each row, so no highlight,
 * focus or scroll position carries over. Layout changes can wait in a queue, so tests that add or
 * move content flush it before measuring. The joystick test also swaps the shared input map and
 * puts the default back at its end.
 */
#include <gtest/gtest.h>

#include "core/input_map.h"
#include "scene/gui/button.h"
#include "scene/gui/dialogs.h"
#include "scene/gui/option_button.h"
#include "scene/gui/popup_menu.h"
#include "scene/gui/scroll_bar.h"
#include "scene/gui/scroll_container.h"
#include "tests/harness/gui/gui_test.h"

template <class T>
static T *place(GuiTree &p_tree, const Rect2 &p_rect) {
	T *c = memnew(T);
	c->set_begin(p_rect.pos);
	c->set_end(p_rect.pos + p_rect.size);
	p_tree.add(c);
	flush_queue();
	return c;
}

// Scroll bars.

TEST(WidgetsScrollBar, GrabberIsThePagesShareOfTheTrackAtTheValue) {
	// Length is page / max and offset is val / max, both as shares of the track. In the last row
	// 100 / 400 gives 0.25 and 150 / 400 gives 0.375. At max less page the grabber touches the end
	// of the track, as in the second row, where 0.5 + 0.5 = 1.
	struct Case {
		double max, page, val;
		float length, ofs; // along the track, which is 200 less the style's margins
	} cases[] = {
		{ 100, 50, 0, 0.5f, 0 },
		{ 100, 50, 50, 0.5f, 0.5f },
		{ 100, 25, 75, 0.25f, 0.75f },
		{ 100, 100, 0, 1, 0 },
		{ 400, 100, 150, 0.25f, 0.375f },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << c.max << " " << c.page << " " << c.val);
		GuiTree t;
		VScrollBar *sb = place<VScrollBar>(t, Rect2(0, 0, 16, 200));
		sb->set_max(c.max);
		sb->set_page(c.page);
		sb->set_val(c.val);
		Ref<StyleBox> bg = sb->get_stylebox("scroll");
		float track = 200 - bg->get_minimum_size().height;
		Rect2 g = sb->get_grabber_rect();
		EXPECT_NEAR(g.size.height, track * c.length, 0.5);
		// The style's offset is taken off so that the position is measured from the start of the
		// track and not from the edge of the bar.
		EXPECT_NEAR(g.pos.y - bg->get_offset().y, track * c.ofs, 0.5);
	}
}

TEST(WidgetsScrollBar, PressOnTheTrackPagesPressOnTheGrabberDrags) {
	GuiTree t;
	HScrollBar *sb = place<HScrollBar>(t, Rect2(0, 0, 400, 16));
	sb->set_max(400);
	sb->set_page(100);
	SignalLog log;
	log.watch(sb, "value_changed", 1);
	// The grabber covers the first quarter; a press behind it pages on.
	t.press(300, 8);
	t.release(300, 8);
	EXPECT_DOUBLE_EQ(sb->get_val(), 100);
	// After paging to 100 the grabber starts a quarter of the way along, so a press at x = 5 lies
	// before it and pages back by 100.
	t.press(5, 8);
	t.release(5, 8);
	EXPECT_DOUBLE_EQ(sb->get_val(), 0);
	// Drag the grabber by a third of the free travel: a third of the range.
	Rect2 g = sb->get_grabber_rect();
	// The grabber can travel the track less its own length, and that distance covers the values 0
	// to 300 (max less page). A third of it is therefore 100; the tolerance of 1.5 covers rounding
	// to whole pixels, each worth about one unit here.
	float travel = (400 - sb->get_stylebox("scroll")->get_minimum_size().width) - g.size.width;
	int x0 = (int)(g.pos.x + g.size.width / 2);
	t.press(x0, 8);
	EXPECT_TRUE(sb->is_dragging());
	t.move(x0 + (int)Math::round(travel / 3), 8, 1);
	t.release(x0 + (int)Math::round(travel / 3), 8);
	EXPECT_NEAR(sb->get_val(), 100, 1.5);
	EXPECT_FALSE(sb->is_dragging());
	// Two pages and one drag: the release at the point already reached must not emit again.
	EXPECT_EQ(log.count("value_changed"), 3);
}

TEST(WidgetsScrollBar, WheelAndKeysStep) {
	GuiTree t;
	VScrollBar *sb = place<VScrollBar>(t, Rect2(0, 0, 16, 200));
	sb->set_max(100);
	sb->set_page(10);
	sb->set_custom_step(5);
	// A wheel notch acts on its press event, so no release is sent. Each one moves by the custom
	// step: 0, 5, 10, then back to 5.
	t.press(8, 100, BUTTON_WHEEL_DOWN);
	t.press(8, 100, BUTTON_WHEEL_DOWN);
	EXPECT_DOUBLE_EQ(sb->get_val(), 10);
	t.press(8, 100, BUTTON_WHEEL_UP);
	EXPECT_DOUBLE_EQ(sb->get_val(), 5);
	sb->set_focus_mode(Control::FOCUS_ALL);
	sb->grab_focus();
	t.key(KEY_DOWN);
	EXPECT_DOUBLE_EQ(sb->get_val(), 10);
	t.key(KEY_END);
	EXPECT_DOUBLE_EQ(sb->get_val(), 90); // max less the page
	t.key(KEY_HOME);
	EXPECT_DOUBLE_EQ(sb->get_val(), 0);
}

// Scroll containers.

TEST(WidgetsScrollContainer, BarsAppearWhereTheContentExceeds) {
	// The container is 200 by 200. In the last row 500 exceeds the height, the vertical bar takes
	// part of the width, and the 195 wide content no longer fits in what is left, so the
	// horizontal bar must follow. A disabled direction shows no bar, however large the content is.
	struct Case {
		Size2 content;
		bool h_enabled, v_enabled;
		bool h_visible, v_visible;
	} cases[] = {
		{ Size2(100, 100), true, true, false, false },
		{ Size2(100, 500), true, true, false, true },
		{ Size2(500, 100), true, true, true, false },
		{ Size2(500, 500), true, true, true, true },
		{ Size2(500, 500), false, true, false, true },
		{ Size2(500, 500), false, false, false, false },
		// Just fits until the other bar takes its room.
		{ Size2(195, 500), true, true, true, true },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << c.content.x << "x" << c.content.y << " " << c.h_enabled << c.v_enabled);
		GuiTree t;
		ScrollContainer *sc = place<ScrollContainer>(t, Rect2(0, 0, 200, 200));
		sc->set_enable_h_scroll(c.h_enabled);
		sc->set_enable_v_scroll(c.v_enabled);
		Control *content = make_control(Rect2());
		content->set_custom_minimum_size(c.content);
		sc->add_child(content);
		flush_queue();
		EXPECT_EQ(sc->get_h_scrollbar()->is_visible(), c.h_visible);
		EXPECT_EQ(sc->get_v_scrollbar()->is_visible(), c.v_visible);
		EXPECT_GE(content->get_size().x, c.h_enabled ? c.content.x : 0);
	}
}

TEST(WidgetsScrollContainer, WheelMovesTheContentAndFocusIsFollowed) {
	GuiTree t;
	ScrollContainer *sc = place<ScrollContainer>(t, Rect2(0, 0, 200, 200));
	Control *content = make_control(Rect2());
	content->set_custom_minimum_size(Size2(150, 1000));
	sc->add_child(content);
	Button *far = memnew(Button);
	far->set_pos(Point2(10, 900));
	far->set_custom_minimum_size(Size2(100, 30));
	content->add_child(far);
	flush_queue();
	ASSERT_TRUE(sc->get_v_scrollbar()->is_visible());
	EXPECT_EQ(sc->get_v_scroll(), 0);
	t.press(50, 50, BUTTON_WHEEL_DOWN);
	t.release(50, 50, BUTTON_WHEEL_DOWN);
	EXPECT_GT(sc->get_v_scroll(), 0);
	flush_queue();
	EXPECT_FLOAT_EQ(content->get_pos().y, -sc->get_v_scroll());
	sc->set_v_scroll(0);
	flush_queue();
	far->grab_focus();
	t.frame();
	flush_queue();
	// The focused button is now inside the window.
	float y = far->get_global_rect().pos.y;
	EXPECT_GE(y, 0);
	EXPECT_LE(y + 30, 200);
	// The container scrolls no further than needed: the button's bottom edge at 900 + 30 meets the
	// window's bottom edge at 200, which gives 730.
	EXPECT_EQ(sc->get_v_scroll(), 900 + 30 - 200);
	// A click on the bar's track pages.
	int before = sc->get_v_scroll();
	// At scroll 730 of 1000 the grabber sits far down the bar, so y = 5 is on the track before it
	// and the page goes back.
	Rect2 bar = sc->get_v_scrollbar()->get_global_rect();
	t.press((int)(bar.pos.x + bar.size.x / 2), 5);
	t.release((int)(bar.pos.x + bar.size.x / 2), 5);
	EXPECT_LT(sc->get_v_scroll(), before);
}

// Popup menus.

static PopupMenu *make_menu(GuiTree &p_tree) {
	// Indices and IDs differ: Open is 0 (ID 10), the separator 1, Locked 2 (11), Wrap 3 (12) and
	// Quit 4 (13). Only 0, 3 and 4 can be highlighted. The menu tests below count on this order,
	// so a change to the list means recounting their expectations.
	PopupMenu *m = memnew(PopupMenu);
	p_tree.add(m);
	m->add_item("Open", 10);
	m->add_separator();
	m->add_item("Locked", 11);
	m->set_item_disabled(2, true);
	m->add_check_item("Wrap", 12);
	m->add_item("Quit", 13);
	return m;
}

TEST(WidgetsPopupMenu, KeyboardMovesOverSelectableItemsAndAcceptPresses) {
	// From no highlight, down goes to the first selectable item and up to the last. Further steps
	// skip the separator and the disabled item (0, 3, 4) and wrap from 4 to 0. Accept with nothing
	// highlighted presses nothing and leaves the menu open.
	struct Case {
		std::vector<uint32_t> keys;
		int highlighted;
		int pressed_id; // -1: none
	} cases[] = {
		{ { KEY_DOWN }, 0, -1 },
		{ { KEY_DOWN, KEY_DOWN }, 3, -1 },
		{ { KEY_DOWN, KEY_DOWN, KEY_DOWN }, 4, -1 },
		{ { KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN }, 0, -1 },
		{ { KEY_UP }, 4, -1 },
		{ { KEY_END, KEY_UP }, 3, -1 },
		{ { KEY_DOWN, KEY_RETURN }, -1, 10 },
		{ { KEY_UP, KEY_ENTER }, -1, 13 },
		{ { KEY_RETURN }, -1, -1 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << c.keys.size() << " keys, last " << c.keys.back());
		GuiTree t;
		PopupMenu *m = make_menu(t);
		SignalLog log;
		log.watch(m, "item_pressed", 1);
		m->popup_at(Rect2(10, 10, 0, 0));
		ASSERT_TRUE(m->has_focus());
		for (uint32_t k : c.keys)
			t.key(k);
		if (c.pressed_id < 0) {
			EXPECT_EQ(m->get_highlighted(), c.highlighted);
			EXPECT_EQ(log.count("item_pressed"), 0);
			EXPECT_TRUE(m->is_visible());
		} else {
			ASSERT_EQ(log.count("item_pressed"), 1);
			EXPECT_EQ((int)log.args[0], c.pressed_id);
			EXPECT_FALSE(m->is_visible());
		}
	}
}

TEST(WidgetsPopupMenu, ClickOnAnItemPressesItCheckItemsToggle) {
	GuiTree t;
	PopupMenu *m = make_menu(t);
	SignalLog log;
	log.watch(m, "item_pressed", 1);
	m->popup_at(Rect2(10, 10, 0, 0));
	// popup_at() was given an empty size, so the menu is set to its full minimum size and drawn
	// once before its rows are probed.
	m->set_size(m->get_combined_minimum_size());
	next_drawn_frame();
	// Find the rows by probing down the menu's middle.
	Rect2 r = m->get_global_rect();
	int x = (int)(r.pos.x + r.size.x / 2);
	std::vector<int> rows;
	// Differs from every index and from -1, so the first row found counts as a change.
	int last = -2;
	for (int y = (int)r.pos.y; y < r.pos.y + r.size.y; y++) {
		t.move(x, y);
		if (m->get_highlighted() != last && m->get_highlighted() >= 0)
			rows.push_back(y);
		last = m->get_highlighted();
	}
	ASSERT_EQ(rows.size(), 3u); // Open, Wrap, Quit; not the separator or the disabled item
	// rows[1] is the top of Wrap, index 3 and ID 12. The 2 pixels move the click off the row's
	// edge.
	t.press(x, rows[1] + 2);
	t.release(x, rows[1] + 2);
	ASSERT_EQ(log.count("item_pressed"), 1);
	EXPECT_EQ((int)log.args[0], 12);
	EXPECT_TRUE(m->is_item_checked(3));
	EXPECT_FALSE(m->is_visible());
}

TEST(WidgetsPopupMenu, SubmenuOpensToTheRightAndItsItemClosesBoth) {
	GuiTree t;
	PopupMenu *m = make_menu(t);
	PopupMenu *sub = memnew(PopupMenu);
	// The parent's item finds its submenu by node name, so this name must match the one given to
	// add_submenu_item() and sub must be a child of m.
	sub->set_name("Recent");
	m->add_child(sub);
	sub->add_item("a.txt", 50);
	m->add_submenu_item("Recent", "Recent", 14);
	SignalLog log;
	log.watch(sub, "item_pressed", 1);
	m->popup_at(Rect2(10, 10, 0, 0));
	t.key(KEY_UP);
	EXPECT_EQ(m->get_highlighted(), 5);
	t.key(KEY_RIGHT);
	ASSERT_TRUE(sub->is_visible());
	EXPECT_GE(sub->get_global_pos().x, m->get_global_pos().x + m->get_size().x);
	// Opening by key highlights the first entry, so Return can press it with no further step.
	EXPECT_EQ(sub->get_highlighted(), 0);
	t.key(KEY_LEFT);
	EXPECT_FALSE(sub->is_visible());
	EXPECT_TRUE(m->is_visible());
	t.key(KEY_RIGHT);
	t.key(KEY_RETURN);
	EXPECT_EQ(log.count("item_pressed"), 1);
	EXPECT_FALSE(sub->is_visible());
	EXPECT_FALSE(m->is_visible());
}

TEST(WidgetsPopupMenu, BadIndicesAndAHandlerThatFreesTheMenuAreHarmless) {
	GuiTree t;
	PopupMenu *m = make_menu(t);
	// Reads with a bad index give an empty string or -1, and writes with one change nothing; the
	// count of 5 below confirms that no item was lost.
	EXPECT_EQ(m->get_item_text(99), String());
	EXPECT_EQ(m->get_item_ID(-1), -1);
	m->set_item_text(99, "x");
	m->remove_item(-3);
	m->activate_item(1); // a separator: nothing
	m->set_item_submenu(0, "NoSuchNode");
	m->activate_item(0); // a missing submenu: nothing
	EXPECT_EQ(m->get_item_count(), 5);
	// Item 0 becomes an ordinary item again, so that Return presses it instead of looking for a
	// submenu.
	m->set_item_submenu(0, "");
	SignalLog log;
	log.free_on_signal = m;
	log.watch(m, "item_pressed", 1);
	m->popup_at(Rect2(10, 10, 0, 0));
	t.key(KEY_DOWN);
	t.key(KEY_RETURN);
	EXPECT_EQ(log.count("item_pressed"), 1);
}

// Option buttons.

TEST(WidgetsOptionButton, ChoosingFromTheListSelectsAndEmitsTheIndex) {
	GuiTree t;
	OptionButton *ob = place<OptionButton>(t, Rect2(10, 10, 150, 30));
	ob->add_item("Low", 5);
	ob->add_item("Medium", 6);
	ob->add_item("High", 7);
	EXPECT_EQ(ob->get_selected(), 0);
	EXPECT_EQ(ob->get_text(), String("Low"));
	SignalLog log;
	log.watch(ob, "item_selected", 1);
	t.press(50, 20);
	t.release(50, 20);
	PopupMenu *pm = ob->get_popup();
	ASSERT_TRUE(pm->is_visible());
	EXPECT_GE(pm->get_global_pos().y, 40);
	// The list opens with the current item 0 highlighted, so two steps reach index 2. From no
	// highlight they would stop at 1.
	t.key(KEY_DOWN);
	t.key(KEY_DOWN);
	t.key(KEY_RETURN);
	EXPECT_FALSE(pm->is_visible());
	ASSERT_EQ(log.count("item_selected"), 1);
	EXPECT_EQ((int)log.args[0], 2);
	EXPECT_EQ(ob->get_selected_ID(), 7);
	EXPECT_EQ(ob->get_text(), String("High"));
	// With the button focused, up steps back without opening the list.
	ob->grab_focus();
	t.key(KEY_UP);
	EXPECT_EQ(ob->get_selected(), 1);
	EXPECT_FALSE(pm->is_visible());
	EXPECT_EQ(log.count("item_selected"), 2);
	// Selecting an index out of range clears the selection, whereas removing one out of range
	// leaves the items as they are.
	ob->select(42);
	EXPECT_EQ(ob->get_selected(), -1);
	ob->remove_item(17);
	EXPECT_EQ(ob->get_item_count(), 3);
}

// Dialogs.

TEST(WidgetsDialogs, OkConfirmsCancelAndCustomButtonsDoWhatTheySay) {
	struct Case {
		const char *press; // "ok", "cancel", "custom", "accept_key", "escape"
		int confirmed;
		int custom;
		bool visible_after;
	} cases[] = {
		{ "ok", 1, 0, false },
		{ "cancel", 0, 0, false },
		{ "custom", 0, 1, true },
		{ "accept_key", 1, 0, false },
		{ "escape", 0, 0, false },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.press);
		GuiTree t;
		ConfirmationDialog *d = memnew(ConfirmationDialog);
		t.add(d);
		d->set_text("Delete the file?");
		Button *extra = d->add_button("Later", false, "later");
		SignalLog log;
		log.watch(d, "confirmed");
		log.watch(d, "custom_action", 1);
		d->popup_centered();
		flush_queue();
		ASSERT_TRUE(d->is_visible());
		// Focus starts on OK, which is why the accept key alone confirms.
		EXPECT_TRUE(d->get_ok()->has_focus());
		Size2 ms = d->get_combined_minimum_size();
		EXPECT_GE(d->get_size().x, ms.x);
		std::string p = c.press;
		// Null for the two keyboard rows, which then send a key instead of a click.
		Button *target = p == "ok" ? d->get_ok() : p == "cancel" ? d->get_cancel() : p == "custom" ? extra : nullptr;
		if (target) {
			Rect2 r = target->get_global_rect();
			ASSERT_GT(r.size.x, 0);
			Point2 mid = r.pos + r.size / 2;
			t.press((int)mid.x, (int)mid.y);
			t.release((int)mid.x, (int)mid.y);
		} else {
			t.key(p == "escape" ? KEY_ESCAPE : KEY_RETURN);
		}
		EXPECT_EQ(log.count("confirmed"), c.confirmed);
		EXPECT_EQ(log.count("custom_action"), c.custom);
		if (c.custom)
			EXPECT_EQ(log.args.back(), Variant("later"));
		EXPECT_EQ(d->is_visible(), c.visible_after);
	}
}

TEST(WidgetsDialogs, FreeingTheDialogInItsHandlerIsHarmless) {
	GuiTree t;
	AcceptDialog *d = memnew(AcceptDialog);
	t.add(d);
	d->set_title("Note");
	String big;
	for (int i = 0; i < 5000; i++)
		big += "word ";
	d->set_text(big);
	SignalLog log;
	log.free_on_signal = d;
	log.watch(d, "confirmed");
	d->popup_centered(Size2(300, 200));
	t.key(KEY_RETURN);
	EXPECT_EQ(log.count("confirmed"), 1);
	t.frame();
}

// A gamepad drives the GUI through the project's default actions: the
// d-pad moves the focus and through menus, button 0 accepts, button 1
// cancels.
static void joy(GuiTree &p_tree, int p_button) {
	InputEvent ev;
	ev.type = InputEvent::JOYSTICK_BUTTON;
	ev.device = 0;
	ev.joystick_button.button_index = p_button;
	ev.joystick_button.pressure = 1;
	for (bool pressed : { true, false }) {
		ev.joystick_button.pressed = pressed;
		p_tree.tree->input_event(ev);
		flush_queue();
	}
}

TEST(WidgetsJoystick, TheDefaultActionsOfTheProjectSettingsDriveFocusMenusAndDialogs) {
	InputMap::get_singleton()->load_from_globals();
	{
		GuiTree t;
		// One window: the focus moves between the controls under one root.
		Control *window = place<Control>(t, Rect2(0, 0, 400, 300));
		// The two buttons share x 10 to 110 and lie one above the other, so moving down from top
		// leads to ob.
		Button *top = memnew(Button);
		top->set_begin(Point2(10, 10));
		top->set_end(Point2(110, 40));
		window->add_child(top);
		OptionButton *ob = memnew(OptionButton);
		ob->set_begin(Point2(10, 60));
		ob->set_end(Point2(110, 90));
		window->add_child(ob);
		flush_queue();
		ob->add_item("a");
		ob->add_item("b");
		SignalLog log;
		log.watch(ob, "item_selected", 1);
		top->grab_focus();
		joy(t, JOY_DPAD_DOWN);
		ASSERT_TRUE(ob->has_focus());
		joy(t, JOY_BUTTON_0); // opens the list
		ASSERT_TRUE(ob->get_popup()->is_visible());
		joy(t, JOY_DPAD_DOWN);
		joy(t, JOY_BUTTON_0);
		EXPECT_FALSE(ob->get_popup()->is_visible());
		EXPECT_EQ(ob->get_selected(), 1);
		EXPECT_EQ(log.count("item_selected"), 1);

		AcceptDialog *d = memnew(AcceptDialog);
		t.add(d);
		d->popup_centered();
		ASSERT_TRUE(d->is_visible());
		joy(t, JOY_BUTTON_1);
		EXPECT_FALSE(d->is_visible());
	}
	// The input map is a singleton, so tests that run later need the default back. The inner block
	// has already ended the tree by now.
	InputMap::get_singleton()->load_default();
}

// With touch emulation the platform sends a screen touch before each left
// button event; the GUI leaves touches to the game and acts on the mouse
// event, so a tap presses a button exactly once.
TEST(WidgetsTouch, EmulatedTouchesBesideMouseEventsPressAButtonOnce) {
	GuiTree t;
	Button *b = place<Button>(t, Rect2(10, 10, 100, 30));
	SignalLog log;
	log.watch(b, "pressed");
	for (bool pressed : { true, false }) {
		InputEvent touch;
		touch.type = InputEvent::SCREEN_TOUCH;
		touch.screen_touch.index = 0;
		touch.screen_touch.x = 50;
		touch.screen_touch.y = 20;
		touch.screen_touch.pressed = pressed;
		t.tree->input_event(touch);
		flush_queue();
		// Holds in both rounds: the touch comes first, and the mouse release that fires the signal
		// follows only after the second check.
		EXPECT_EQ(log.count("pressed"), 0);
		if (pressed)
			t.press(50, 20);
		else
			t.release(50, 20);
	}
	EXPECT_EQ(log.count("pressed"), 1);
}
