/*
 * Checks labels, ranges, sliders, line edits and focus movement through their public calls and
 * synthetic input. Widgets that need layout, a theme or input are placed in a GuiTree and the
 * queue is flushed; the Range tests use widgets outside any tree and free them themselves.
 * Expected sizes and mouse positions are mostly computed from the font, grabber icon or style box
 * in use. The clipboard belongs to the OS singleton, so tests put their own content there before
 * reading it.
 */
#include <gtest/gtest.h>

#include "scene/gui/button.h"
#include "scene/gui/label.h"
#include "scene/gui/line_edit.h"
#include "scene/gui/progress_bar.h"
#include "scene/gui/slider.h"
#include "tests/harness/gui/gui_test.h"

// With p_parent the rectangle is relative to that control; the focus test uses this to put its
// widgets under one root.
template <class T>
static T *place(GuiTree &p_tree, const Rect2 &p_rect, Control *p_parent = nullptr) {
	T *c = memnew(T);
	c->set_begin(p_rect.pos);
	c->set_end(p_rect.pos + p_rect.size);
	if (p_parent)
		p_parent->add_child(c);
	else
		p_tree.add(c);
	flush_queue();
	return c;
}

// --- Label -----------------------------------------------------------------

TEST(WidgetsLabel, LinesBreakAtNewlinesAndWrapAtWords) {
	GuiTree t;
	Label *l = place<Label>(t, Rect2(0, 0, 10, 10));
	Ref<Font> f = l->get_font("font");
	ASSERT_TRUE(f.is_valid());
	float word = f->get_string_size("word").width;
	float space = f->get_string_size(" ").width;
	struct Case {
		const char *text;
		bool autowrap;
		float width; // in "word" widths
		int lines;
	} cases[] = {
		{ "word", false, 1.5, 1 },
		{ "word\nword", false, 10, 2 },
		{ "word word word", false, 1.5, 1 },
		{ "word word word", true, 1.5, 3 },
		{ "word word word", true, 2.5, 2 },
		{ "word word word", true, 10, 1 },
		{ "wordwordword", true, 1.5, 3 }, // a long word is cut
		{ "", true, 2, 1 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		l->set_autowrap(c.autowrap);
		l->set_text(c.text);
		// Widths above two words get one space extra: 2.5 words plus a space holds "word word" but
		// not a third word, which gives 2 lines. At 1.5 each word needs its own line.
		l->set_size(Size2(c.width * word + space * (c.width > 2 ? 1 : 0), 10));
		flush_queue();
		EXPECT_EQ(l->get_line_count(), c.lines);
	}
}

TEST(WidgetsLabel, MinimumSizeVisibleCharactersAndClipping) {
	GuiTree t;
	Label *l = place<Label>(t, Rect2(0, 0, 1, 1));
	l->set_text("Hello\nWorld");
	flush_queue();
	Ref<Font> f = l->get_font("font");
	Size2 ms = l->get_minimum_size();
	// Line spacing counts once, between the two lines, not after the last.
	EXPECT_EQ(ms.height, 2 * f->get_height() + l->get_constant("line_spacing"));
	EXPECT_GE(ms.width, f->get_string_size("World").width);
	EXPECT_GE(l->get_size().width, ms.width); // grown to fit
	l->set_clip_text(true);
	EXPECT_EQ(l->get_minimum_size().height, f->get_height());
	EXPECT_LT(l->get_minimum_size().width, 5);
	// The newline is not counted: 5 + 5 characters, so half of them is 5.
	EXPECT_EQ(l->get_total_character_count(), 10);
	l->set_percent_visible(0.5);
	EXPECT_EQ(l->get_visible_characters(), 5);
	// Any negative count here is expected to read back as -1, which means all characters show,
	// hence the 1.0 below.
	l->set_visible_characters(-7);
	EXPECT_EQ(l->get_visible_characters(), -1);
	EXPECT_FLOAT_EQ(l->get_percent_visible(), 1.0);
	l->set_max_lines_visible(1);
	EXPECT_EQ(l->get_visible_line_count(), 1);
	// Skipping more lines than the two there are must give 0, not a negative count.
	l->set_lines_skipped(5);
	EXPECT_EQ(l->get_visible_line_count(), 0);
}

TEST(WidgetsLabel, HugeTextDoesNotBreakIt) {
	GuiTree t;
	Label *l = place<Label>(t, Rect2(0, 0, 200, 100));
	String big;
	for (int i = 0; i < 20000; i++)
		big += "abc ";
	l->set_autowrap(true);
	l->set_text(big);
	flush_queue();
	t.frame();
	EXPECT_GT(l->get_line_count(), 100);
}

// --- Range -----------------------------------------------------------------

TEST(WidgetsRange, ValuesAreSnappedAndClamped) {
	// Snapping counts from min, so 14 in 10..20 by 3 goes to 13 (10, 13, 16). The page is taken
	// off the top: 95 with page 20 stops at 100 - 20 = 80. A step of 0 leaves 42.4 as it is, and
	// NAN must end up at 0.
	struct Case {
		double min, max, step, page;
		bool rounded;
		double set, expect;
	} cases[] = {
		{ 0, 100, 1, 0, false, 42.4, 42 },
		{ 0, 100, 1, 0, false, 150, 100 },
		{ 0, 100, 1, 0, false, -5, 0 },
		{ 0, 100, 0, 0, false, 42.4, 42.4 },
		{ 0, 100, 0.5, 0, false, 42.3, 42.5 },
		{ 0, 100, 10, 20, false, 95, 80 },
		{ 0, 1, 0, 0, true, 0.6, 1 },
		{ 10, 20, 3, 0, false, 14, 13 },
		{ 0, 100, 1, 0, false, NAN, 0 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << c.set << " in " << c.min << ".." << c.max);
		HSlider *s = memnew(HSlider);
		// The limits, step and rounding are set before the value, so that set_val() is what
		// applies them.
		s->set_min(c.min);
		s->set_max(c.max);
		s->set_step(c.step);
		s->set_page(c.page);
		s->set_rounded_values(c.rounded);
		s->set_val(c.set);
		EXPECT_DOUBLE_EQ(s->get_val(), c.expect);
		memdelete(s);
	}
}

TEST(WidgetsRange, SignalsAndUnitValue) {
	ProgressBar *p = memnew(ProgressBar);
	SignalLog log;
	log.watch(p, "value_changed", 1);
	log.watch(p, "changed");
	p->set_val(25);
	// Setting the same value again must not emit a second "value_changed".
	p->set_val(25);
	EXPECT_EQ(log.count("value_changed"), 1);
	EXPECT_EQ(log.args[0], Variant(25.0));
	EXPECT_DOUBLE_EQ(p->get_unit_value(), 0.25);
	p->set_max(50);
	EXPECT_EQ(log.count("changed"), 1);
	EXPECT_DOUBLE_EQ(p->get_unit_value(), 0.5);
	// Without a step the result is not snapped. On the exponential scale the middle of 1..1000 is
	// the geometric mean, sqrt(1 * 1000), about 31.62; the minimum is moved off 0 because a
	// logarithm needs a positive number.
	p->set_step(0);
	p->set_min(1);
	p->set_max(1000);
	p->set_exp_unit_value(true);
	p->set_unit_value(0.5);
	EXPECT_NEAR(p->get_val(), Math::sqrt(1000.0), 1e-6);
	memdelete(p);
}

// --- Slider ------------------------------------------------------------------

TEST(WidgetsSlider, DraggingTheGrabberAndKeys) {
	GuiTree t;
	HSlider *s = place<HSlider>(t, Rect2(0, 0, 212, 20));
	// The grabber's centre travels from gw / 2 to 212 - gw / 2. With a 12 pixel grabber that is 6
	// to 206, and the move to 106 gives 50.
	float gw = s->get_icon("grabber")->get_width();
	SignalLog log;
	log.watch(s, "value_changed", 1);
	t.press(gw / 2, 10);
	EXPECT_DOUBLE_EQ(s->get_val(), 0);
	t.move(gw / 2 + (212 - gw) / 2, 10, 1);
	EXPECT_DOUBLE_EQ(s->get_val(), 50);
	t.move(500, 10, 1); // beyond the end
	EXPECT_DOUBLE_EQ(s->get_val(), 100);
	t.release(500, 10);
	t.move(gw / 2, 10, 0); // no longer dragging
	EXPECT_DOUBLE_EQ(s->get_val(), 100);
	EXPECT_TRUE(s->has_focus());
	t.key(KEY_LEFT);
	EXPECT_DOUBLE_EQ(s->get_val(), 99);
	t.key(KEY_HOME);
	EXPECT_DOUBLE_EQ(s->get_val(), 0);
	// The changes to 50, 100, 99 and 0 make at least four signals.
	EXPECT_GE(log.count("value_changed"), 4);

	VSlider *v = place<VSlider>(t, Rect2(300, 0, 20, 212));
	v->grab_focus();
	t.key(KEY_UP);
	EXPECT_DOUBLE_EQ(v->get_val(), 1);
	// The slider spans y 0 to 212, so 211 is its last row of pixels.
	t.press(310, 211); // the bottom is the minimum
	EXPECT_DOUBLE_EQ(v->get_val(), 0);
	t.release(310, 211);
}

// --- LineEdit --------------------------------------------------------------

TEST(WidgetsLineEdit, TypingEditingAndTheCaret) {
	GuiTree t;
	LineEdit *e = place<LineEdit>(t, Rect2(10, 10, 300, 30));
	SignalLog log;
	log.watch(e, "text_changed", 1);
	log.watch(e, "text_entered", 1);
	t.press(20, 20);
	t.release(20, 20);
	// Everything typed below goes to the focused control, so the test stops here if the click did
	// not focus the field.
	ASSERT_TRUE(e->has_focus());
	t.type("hello world");
	EXPECT_EQ(to_std(e->get_text()), "hello world");
	EXPECT_EQ(e->get_cursor_pos(), 11);
	EXPECT_EQ(log.count("text_changed"), 11);
	// Backspace leaves "hello worl" with the caret at 10; two steps left put it at 8, so X goes in
	// after "wo" and the caret ends at 9.
	t.key(KEY_BACKSPACE);
	t.key(KEY_LEFT);
	t.key(KEY_LEFT);
	t.type("X");
	EXPECT_EQ(to_std(e->get_text()), "hello woXrl");
	EXPECT_EQ(e->get_cursor_pos(), 9);
	t.key(KEY_HOME);
	t.key(KEY_DELETE);
	EXPECT_EQ(to_std(e->get_text()), "ello woXrl");
	t.key(KEY_END);
	// The third argument holds control, the second shift. From 10 the caret jumps to 5, just after
	// the space in "ello woXrl".
	t.key(KEY_LEFT, false, true); // a word back
	EXPECT_EQ(e->get_cursor_pos(), 5);
	t.key(KEY_RETURN);
	ASSERT_EQ(log.count("text_entered"), 1);
	EXPECT_EQ(log.args.back(), Variant("ello woXrl"));
	// Undo brings back the deleted "h"; the caret moves and Return in between don't count as steps
	// to undo.
	t.key(KEY_Z, false, true);
	EXPECT_EQ(to_std(e->get_text()), "hello woXrl");
}

TEST(WidgetsLineEdit, SelectionAndClipboardThroughTheOS) {
	GuiTree t;
	LineEdit *e = place<LineEdit>(t, Rect2(10, 10, 300, 30));
	e->grab_focus();
	t.type("abcdef");
	t.key(KEY_LEFT, true);
	t.key(KEY_LEFT, true);
	EXPECT_TRUE(e->has_selection());
	EXPECT_EQ(to_std(e->get_selected_text()), "ef");
	t.key(KEY_C, false, true);
	EXPECT_EQ(to_std(OS::get_singleton()->get_clipboard()), "ef");
	// Moving without shift drops the selection, so the paste inserts at the start instead of
	// replacing "ef".
	t.key(KEY_HOME);
	t.key(KEY_V, false, true);
	EXPECT_EQ(to_std(e->get_text()), "efabcdef");
	t.key(KEY_A, false, true);
	t.key(KEY_X, false, true);
	EXPECT_EQ(to_std(e->get_text()), "");
	EXPECT_EQ(to_std(OS::get_singleton()->get_clipboard()), "efabcdef");
	// The field has one line, so a pasted newline becomes a space.
	OS::get_singleton()->set_clipboard("one\ntwo");
	t.key(KEY_V, false, true);
	EXPECT_EQ(to_std(e->get_text()), "one two");
	t.type("Z"); // typing replaces a selection
	t.key(KEY_A, false, true);
	t.type("Q");
	EXPECT_EQ(to_std(e->get_text()), "Q");

	// mouse: a drag selects
	e->set_text("abcdefghij");
	Ref<Font> f = e->get_font("font");
	// Left edge of the text in tree coordinates: the field's own x of 10 plus the style box's
	// inset. The extra pixel below puts the press just inside "a" and the release just past "c".
	float x0 = 10 + e->get_stylebox("normal")->get_offset().x;
	float w = f->get_string_size("abc").width;
	t.press(x0 + 1, 20);
	t.move(x0 + w + 1, 20, 1);
	t.release(x0 + w + 1, 20);
	EXPECT_EQ(to_std(e->get_selected_text()), "abc");
}

TEST(WidgetsLineEdit, SecretMaxLengthAndReadOnly) {
	GuiTree t;
	LineEdit *e = place<LineEdit>(t, Rect2(10, 10, 300, 30));
	e->grab_focus();
	e->set_secret(true);
	// A known clipboard content shows that copy and cut were both refused in secret mode; cut must
	// leave the text too.
	OS::get_singleton()->set_clipboard("before");
	t.type("pw");
	t.key(KEY_A, false, true);
	t.key(KEY_C, false, true);
	t.key(KEY_X, false, true);
	EXPECT_EQ(to_std(OS::get_singleton()->get_clipboard()), "before");
	EXPECT_EQ(to_std(e->get_text()), "pw");
	e->set_secret(false);
	e->set_text("");
	e->set_max_length(3);
	// Input past the third character is dropped, so the first three stay.
	t.type("abcdef");
	EXPECT_EQ(to_std(e->get_text()), "abc");
	e->set_editable(false);
	t.key(KEY_BACKSPACE);
	t.type("z");
	EXPECT_EQ(to_std(e->get_text()), "abc");
}

TEST(WidgetsLineEdit, HugeTextKeepsTheCaretInView) {
	GuiTree t;
	LineEdit *e = place<LineEdit>(t, Rect2(10, 10, 100, 30));
	String big;
	for (int i = 0; i < 100000; i++)
		big += "x";
	e->set_text(big);
	e->grab_focus();
	t.key(KEY_END);
	EXPECT_EQ(e->get_cursor_pos(), 100000);
	t.type("y");
	EXPECT_EQ(e->get_text().length(), 100001);
	t.frame();
	// Both ends are out of range; the upper one must be clamped to the text length, 100000 plus
	// the typed "y".
	e->select(-5, 1 << 30);
	EXPECT_EQ(e->get_selection_to(), 100001);
}

// --- Focus navigation ------------------------------------------------------

TEST(WidgetsFocus, TabAndArrowsMoveAmongWidgets) {
	GuiTree t;
	// one window: Tab cycles among the controls of one root
	Control *w = make_control(Rect2(0, 0, 800, 600));
	t.add(w);
	Button *b1 = place<Button>(t, Rect2(10, 10, 100, 30), w);
	LineEdit *e = place<LineEdit>(t, Rect2(10, 60, 200, 30), w);
	HSlider *s = place<HSlider>(t, Rect2(10, 110, 200, 20), w);
	Button *b2 = place<Button>(t, Rect2(10, 150, 100, 30), w);
	b1->grab_focus();
	t.key(KEY_TAB);
	EXPECT_TRUE(e->has_focus());
	t.type("a b"); // typing a space does not press anything
	EXPECT_EQ(to_std(e->get_text()), "a b");
	t.key(KEY_TAB);
	EXPECT_TRUE(s->has_focus());
	t.key(KEY_TAB);
	EXPECT_TRUE(b2->has_focus());
	t.key(KEY_TAB, true);
	EXPECT_TRUE(s->has_focus());
	// A horizontal slider uses Left and Right for its value, so Up is free to move the focus to
	// the control above.
	t.key(KEY_UP);
	EXPECT_TRUE(e->has_focus());
	t.key(KEY_LEFT); // moves the caret, not the focus
	EXPECT_TRUE(e->has_focus());
	t.key(KEY_UP);
	EXPECT_TRUE(b1->has_focus());
	// Three steps down pass through the field and the slider to reach the last button.
	t.key(KEY_DOWN);
	t.key(KEY_DOWN);
	t.key(KEY_DOWN);
	EXPECT_TRUE(b2->has_focus());
}
