/*
 * Drives TabContainer and ItemList in a GuiTree with synthetic mouse and key input, then checks
 * the widgets' getters and the signals a SignalLog recorded. Each test builds its own tree:
 * place() adds a widget and flushes the queue, and make_tabs() and make_list() fill it. Where to
 * click is found by asking the widget which tab or item lies at a point, so the tests don't depend
 * on font or theme metrics.
 */
#include <gtest/gtest.h>

#include "scene/gui/item_list.h"
#include "scene/gui/tab_container.h"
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

// Appends to r_pages without clearing it, so an index there equals the tab index only if the
// caller passes an empty vector.
static TabContainer *make_tabs(GuiTree &p_tree, std::vector<Control *> &r_pages) {
	TabContainer *tc = place<TabContainer>(p_tree, Rect2(0, 0, 400, 300));
	for (const char *name : { "General", "Audio", "Video" }) {
		Control *page = make_control(Rect2(), Control::FOCUS_NONE, name);
		tc->add_child(page);
		r_pages.push_back(page);
	}
	flush_queue();
	return tc;
}

TEST(WidgetsTabContainer, OnlyTheCurrentChildShowsAndTabsAreTitledByName) {
	GuiTree t;
	std::vector<Control *> pages;
	TabContainer *tc = make_tabs(t, pages);
	EXPECT_EQ(tc->get_tab_count(), 3);
	EXPECT_EQ(tc->get_tab_title(1), String("Audio"));
	EXPECT_EQ(tc->get_current_tab_control(), pages[0]);
	EXPECT_TRUE(pages[0]->is_visible());
	EXPECT_FALSE(pages[1]->is_visible());
	EXPECT_FALSE(pages[2]->is_visible());
	// The page fills the panel below the tabs.
	EXPECT_GT(pages[0]->get_pos().y, 0);
	// The pages were made with an empty rectangle, so this width can only come from the container
	// laying them out in its 400 pixels.
	EXPECT_GT(pages[0]->get_size().x, 300);
	EXPECT_EQ(tc->get_tab_title(7), String());
}

TEST(WidgetsTabContainer, ClicksAndArrowKeysChangeTheTab) {
	// signals is how often "tab_changed" must fire, not how many inputs are sent:
	// "right_right_right" goes 0, 1, 2 and the third press has nowhere to go, hence 2.
	struct Case {
		const char *how;
		int tab_after;
		int signals;
	} cases[] = {
		{ "click_second", 1, 1 },
		{ "click_current", 0, 0 },
		{ "click_below_tabs", 0, 0 },
		{ "right", 1, 1 },
		{ "right_right_right", 2, 2 },
		{ "left", 0, 0 },
		{ "set_current_tab_3", 0, 0 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.how);
		GuiTree t;
		std::vector<Control *> pages;
		TabContainer *tc = make_tabs(t, pages);
		SignalLog log;
		// Watching starts after the pages are in, so anything emitted while they were added is not
		// counted.
		log.watch(tc, "tab_changed", 1);
		std::string how = c.how;
		// Find the tabs along the row by probing.
		std::vector<int> starts;
		int last = -1;
		for (int x = 0; x < 400; x++) {
			int at = tc->get_tab_at(Point2(x, 5));
			// A start is where the index changes to a real tab. Results of -1, -1, 0, 0, 1 record
			// the x of the first 0 and of the 1; a gap between tabs resets last without being
			// recorded.
			if (at != last && at >= 0)
				starts.push_back(x);
			last = at;
		}
		ASSERT_EQ(starts.size(), 3u);
		if (how == "click_second") {
			t.press(starts[1] + 3, 5);
			t.release(starts[1] + 3, 5);
		} else if (how == "click_current") {
			t.press(starts[0] + 3, 5);
		} else if (how == "click_below_tabs") {
			// Same x as the second tab but far down in the page, so just the height decides that
			// no tab is hit.
			t.press(starts[1] + 3, 200);
		} else if (how == "set_current_tab_3") {
			tc->set_current_tab(3);
		} else {
			// Sends one key per word, chosen by its first letter: "right_right_right" presses
			// KEY_RIGHT at i = 0, 6 and 12.
			tc->grab_focus();
			for (size_t i = 0; i < how.size(); i++)
				if (i == 0 || how[i - 1] == '_')
					t.key(how[i] == 'r' ? KEY_RIGHT : KEY_LEFT);
		}
		EXPECT_EQ(tc->get_current_tab(), c.tab_after);
		EXPECT_EQ(log.count("tab_changed"), c.signals);
		if (c.signals)
			EXPECT_EQ((int)log.args.back(), c.tab_after);
		flush_queue();
		for (int i = 0; i < 3; i++)
			EXPECT_EQ(pages[i]->is_visible(), i == c.tab_after);
	}
}

static ItemList *make_list(GuiTree &p_tree, ItemList::SelectMode p_mode) {
	ItemList *il = place<ItemList>(p_tree, Rect2(0, 0, 200, 200));
	il->set_select_mode(p_mode);
	for (int i = 0; i < 20; i++)
		il->add_item("item " + itos(i));
	il->set_item_disabled(3, true);
	return il;
}

// Returns a point 2 pixels below the item's first hit, away from its edge, or (-1, -1) if the item
// is not showing at the current scroll position. Callers check y before clicking.
static Point2 item_point(ItemList *p_list, int p_idx) {
	for (int y = 0; y < p_list->get_size().y; y++)
		if (p_list->get_item_at_pos(Point2(20, y)) == p_idx)
			return Point2(20, y + 2);
	return Point2(-1, -1);
}

TEST(WidgetsItemList, SingleSelectionByClickAndKeys) {
	GuiTree t;
	ItemList *il = make_list(t, ItemList::SELECT_SINGLE);
	SignalLog log;
	log.watch(il, "item_selected", 1);
	log.watch(il, "item_activated", 1);
	// The list is never given focus explicitly here, so the keys below depend on this click.
	Point2 p = item_point(il, 1);
	ASSERT_GE(p.y, 0);
	t.press(p.x, p.y);
	t.release(p.x, p.y);
	EXPECT_TRUE(il->is_selected(1));
	EXPECT_EQ(log.count("item_selected"), 1);
	t.key(KEY_DOWN);
	EXPECT_TRUE(il->is_selected(2));
	EXPECT_FALSE(il->is_selected(1));
	t.key(KEY_DOWN); // onto the disabled item: the cursor moves, nothing is selected
	EXPECT_EQ(il->get_current(), 3);
	// Item 2 stays selected while the cursor is on 3. The two signals are the click on 1 and the
	// first Down.
	EXPECT_EQ(il->get_selected_items().size(), 1);
	EXPECT_EQ(log.count("item_selected"), 2);
	t.key(KEY_END);
	EXPECT_TRUE(il->is_selected(19));
	// The list scrolled to keep the cursor in view.
	EXPECT_GT(il->get_v_scroll()->get_val(), 0);
	EXPECT_GE(item_point(il, 19).y, 0);
	t.key(KEY_RETURN);
	EXPECT_EQ(log.count("item_activated"), 1);
	EXPECT_EQ((int)log.args.back(), 19);
}

TEST(WidgetsItemList, MultiSelectionWithModifiers) {
	// The steps share one list, so each starts from the selection and cursor the previous one
	// left; reordering them changes the expected sets.
	struct Step {
		int idx;
		bool ctrl, shift;
		std::vector<int> selected;
	} steps[] = {
		{ 0, false, false, { 0 } },
		{ 2, true, false, { 0, 2 } },
		{ 0, true, false, { 2 } },
		{ 5, false, true, { 0, 1, 2, 4, 5 } }, // from the cursor (0) on; 3 is disabled
		{ 1, false, false, { 1 } },
	};
	GuiTree t;
	ItemList *il = make_list(t, ItemList::SELECT_MULTI);
	SignalLog log;
	log.watch(il, "multi_selected", 2);
	for (const Step &s : steps) {
		SCOPED_TRACE(testing::Message() << s.idx << " ctrl " << s.ctrl << " shift " << s.shift);
		Point2 p = item_point(il, s.idx);
		ASSERT_GE(p.y, 0);
		InputEvent ev;
		ev.type = InputEvent::MOUSE_BUTTON;
		ev.mouse_button.button_index = BUTTON_LEFT;
		// Local and global positions can be equal because the list sits at the origin.
		ev.mouse_button.x = ev.mouse_button.global_x = p.x;
		ev.mouse_button.y = ev.mouse_button.global_y = p.y;
		ev.mouse_button.mod.control = s.ctrl;
		ev.mouse_button.mod.shift = s.shift;
		ev.mouse_button.pressed = true;
		ev.mouse_button.button_mask = 1;
		t.tree->input_event(ev);
		ev.mouse_button.pressed = false;
		ev.mouse_button.button_mask = 0;
		t.tree->input_event(ev);
		flush_queue();
		Vector<int> sel = il->get_selected_items();
		std::vector<int> got;
		for (int i = 0; i < sel.size(); i++)
			got.push_back(sel[i]);
		EXPECT_EQ(got, s.selected);
	}
	// ctrl+click 2 (on), ctrl+click 0 (off), shift: the unselected ones of
	// 0..5 on; the plain clicks select exclusively and report their item.
	std::vector<int> idx;
	std::vector<bool> on;
	for (size_t i = 0; i < log.args.size(); i++) {
		idx.push_back(log.args[i]);
		on.push_back(log.second_args[i]);
	}
	// By step: 0; 2; 0 off; then 0, 1, 4, 5, as 2 is already selected and 3 disabled; then 1. The
	// items the last click deselects are not reported.
	EXPECT_EQ(idx, std::vector<int>({ 0, 2, 0, 0, 1, 4, 5, 1 }));
	EXPECT_EQ(on, std::vector<bool>({ true, true, false, true, true, true, true, true }));
}

TEST(WidgetsItemList, ColumnsAndBadInput) {
	GuiTree t;
	ItemList *il = place<ItemList>(t, Rect2(0, 0, 300, 200));
	// Seven items in three columns give the rows 0-2, 3-5 and 6, so Up from 4 lands on 1.
	il->set_max_columns(3);
	il->set_fixed_column_width(60);
	for (int i = 0; i < 7; i++)
		il->add_item("x" + itos(i));
	// Item 4 is right of item 3, in the second row.
	Point2 p1 = Point2(-1, -1);
	for (int y = 0; y < 200 && p1.y < 0; y++)
		if (il->get_item_at_pos(Point2(20, y)) == 3)
			p1 = Point2(20, y);
	ASSERT_GE(p1.y, 0);
	int right = -1;
	for (int x = 20; x < 300 && right < 0; x++) {
		int i = il->get_item_at_pos(Point2(x, p1.y));
		if (i != 3 && i >= 0)
			right = i;
	}
	EXPECT_EQ(right, 4);
	il->grab_focus();
	il->select(4);
	t.key(KEY_UP);
	EXPECT_TRUE(il->is_selected(1));
	t.key(KEY_RIGHT);
	EXPECT_TRUE(il->is_selected(2));
	// Out-of-range indices are refused, not fatal.
	il->select(99);
	il->remove_item(-1);
	EXPECT_EQ(il->get_item_text(1234), String());
	il->set_max_columns(-4);
	EXPECT_EQ(il->get_max_columns(), 3);
	// A handler that frees the list.
	SignalLog log;
	// The list is freed during its own signal, so il must not be used after the key press below.
	// The closing frame checks that the tree runs on without it.
	log.free_on_signal = il;
	log.watch(il, "item_selected", 1);
	t.key(KEY_DOWN);
	EXPECT_EQ(log.count("item_selected"), 1);
	t.frame();
}
