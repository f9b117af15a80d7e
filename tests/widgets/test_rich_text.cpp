/*
 * Checks how a rich text label turns tagged source into plain text, wraps it into lines and
 * reports clicks on links. The tests place a label, feed it through parse_bbcode(), the bbcode
 * properties or the push and pop calls, then read back text, counts and lines. click_along() finds
 * links by clicking across a row, since their positions depend on the font.
 */
#include <gtest/gtest.h>

#include "scene/gui/rich_text_label.h"
#include "tests/harness/gui/gui_test.h"

static RichTextLabel *place_rtl(GuiTree &p_tree, const Rect2 &p_rect) {
	RichTextLabel *r = memnew(RichTextLabel);
	r->set_begin(p_rect.pos);
	r->set_end(p_rect.pos + p_rect.size);
	p_tree.add(r);
	flush_queue();
	return r;
}

TEST(WidgetsRichText, BbcodeTagsAreStylesAndEverythingElseStaysText) {
	String deep;
	for (int i = 0; i < 300; i++)
		deep += "[b]";
	// A refused tag stays in the text as written and turns the result into an error, while parsing
	// goes on. In the crossed row, [/b] also closes the [i] inside it, so the later [/i] has
	// nothing to close and stays as text.
	struct Case {
		String bbcode;
		String text;
		Error err;
	} cases[] = {
		{ "plain", "plain", OK },
		{ "", "", OK },
		{ "[b]bold[/b] and [i]it[/i] [u]u[/u]", "bold and it u", OK },
		{ "[color=red]r[/color][color=#00ff00]g[/color][color=#abc]x[/color][color=#80ff0000]y[/color]", "rgxy", OK },
		{ "[color=nope]x[/color]", "[color=nope]x[/color]", ERR_PARSE_ERROR },
		{ "[color=#12]x", "[color=#12]x", ERR_PARSE_ERROR },
		{ "[b]left open", "left open", OK },
		{ "[/b]x", "[/b]x", ERR_PARSE_ERROR },
		{ "[zzz]x[/zzz]", "[zzz]x[/zzz]", ERR_PARSE_ERROR },
		{ "a [lb]b[rb]", "a [b]", OK },
		{ "[b][i]x[/b]y[/i]", "xy[/i]", ERR_PARSE_ERROR },
		{ "cut [b", "cut [b", ERR_PARSE_ERROR },
		{ "[url=http://x]link[/url] [url]here[/url]", "link here", OK },
		{ "[]x[", "[]x[", ERR_PARSE_ERROR },
		{ deep + "x", String(), ERR_PARSE_ERROR },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(to_std(c.bbcode.substr(0, 60)));
		GuiTree t;
		RichTextLabel *r = place_rtl(t, Rect2(0, 0, 300, 200));
		EXPECT_EQ(r->parse_bbcode(c.bbcode), c.err);
		if (c.bbcode.begins_with(deep)) {
			// 128 nest; the rest are text.
			String expect;
			// 300 tags less the 128 accepted leaves 172 literal ones before the x.
			for (int i = 128; i < 300; i++)
				expect += "[b]";
			EXPECT_EQ(to_std(r->get_text()), to_std(expect + "x"));
		} else {
			EXPECT_EQ(to_std(r->get_text()), to_std(c.text));
		}
		t.frame(); // draws
	}
}

TEST(WidgetsRichText, PropertiesSwitchBetweenBbcodeAndLiteralText) {
	GuiTree t;
	RichTextLabel *r = place_rtl(t, Rect2(0, 0, 300, 200));
	r->set_bbcode("[b]x[/b]");
	EXPECT_EQ(r->get_text(), String("[b]x[/b]"));
	r->set_use_bbcode(true);
	EXPECT_EQ(r->get_text(), String("x"));
	r->append_bbcode(" [i]more[/i]");
	EXPECT_EQ(r->get_text(), String("x more"));
	EXPECT_EQ(r->get_total_character_count(), 6);
	r->push_bold();
	r->add_text("!");
	r->pop();
	r->pop(); // nothing open: refused
	EXPECT_EQ(r->get_text(), String("x more!"));
}

// Clicks every 2 pixels along one row and returns the metas in order. A longer args list after a
// click means that the click hit a link. Repeats of the last meta are merged, so a link is listed
// once however many clicks land on it.
static std::vector<std::string> click_along(GuiTree &p_tree, RichTextLabel *p_r, int p_y) {
	SignalLog log;
	log.watch(p_r, "meta_clicked", 1);
	std::vector<std::string> metas;
	for (int x = 0; x < p_r->get_size().x; x += 2) {
		size_t before = log.args.size();
		p_tree.press(x, p_y);
		p_tree.release(x, p_y);
		if (log.args.size() > before) {
			std::string m = to_std(String(log.args.back()));
			if (metas.empty() || metas.back() != m)
				metas.push_back(m);
		}
	}
	return metas;
}

TEST(WidgetsRichText, ClicksOnUrlsEmitTheirMeta) {
	// -1 shows everything. At 12 the second link is not shown, so it must not answer clicks
	// either; at 2 only "Go" is left. A [url] with no value uses its text as the meta.
	struct Case {
		int visible;
		std::vector<std::string> metas;
	} cases[] = {
		{ -1, { "place", "here" } },
		{ 12, { "place" } }, // "Go there or " is 12 characters
		{ 2, {} },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.visible);
		GuiTree t;
		RichTextLabel *r = place_rtl(t, Rect2(0, 0, 400, 100));
		r->set_use_bbcode(true);
		r->set_bbcode("Go [url=place]there[/url] or [url]here[/url].");
		r->set_visible_characters(c.visible);
		t.frame();
		EXPECT_EQ(click_along(t, r, 8), c.metas);
	}
}

TEST(WidgetsRichText, TextWrapsAtTheWidthAndLongWordsBreak) {
	String words;
	for (int i = 0; i < 40; i++)
		words += "word ";
	String long_word;
	for (int i = 0; i < 400; i++)
		long_word += "m";
	// The limits are ranges because the count depends on the font's widths. Width 1 is narrower
	// than a letter, and wrapping must still take one character a line there to come to an end.
	struct Case {
		String text;
		float width;
		int min_lines, max_lines;
	} cases[] = {
		{ "short", 300, 1, 1 },
		{ "two\nlines", 300, 2, 2 },
		{ words, 2000, 1, 1 },
		{ words, 300, 4, 12 },
		{ words, 100, 20, 40 },
		{ long_word, 200, 10, 400 },
		{ long_word, 1, 300, 400 }, // one character a line, never none
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << c.text.length() << " chars at " << c.width);
		GuiTree t;
		RichTextLabel *r = place_rtl(t, Rect2(0, 0, c.width, 100));
		r->add_text(c.text);
		int lines = r->get_line_count();
		EXPECT_GE(lines, c.min_lines);
		EXPECT_LE(lines, c.max_lines);
		t.frame();
	}
}

TEST(WidgetsRichText, HugeTextsAndAHandlerThatFreesTheLabelAreHarmless) {
	GuiTree t;
	RichTextLabel *r = place_rtl(t, Rect2(0, 0, 300, 100));
	String big;
	for (int i = 0; i < 20000; i++)
		big += "[b]w[/b] [url=m]u[/url] ";
	r->set_use_bbcode(true);
	r->set_bbcode(big);
	// Each repeat leaves four characters: w, a space, u and a space.
	EXPECT_EQ(r->get_total_character_count(), 20000 * 4);
	EXPECT_GT(r->get_line_count(), 100);
	t.frame();
	SignalLog log;
	log.free_on_signal = r;
	log.watch(r, "meta_clicked", 1);
	// Stops at the first hit, after which the log has deleted r; the final frame runs without it.
	for (int x = 0; x < 100 && log.count("meta_clicked") == 0; x += 2) {
		t.press(x, 8);
		t.release(x, 8);
	}
	EXPECT_EQ(log.count("meta_clicked"), 1);
	t.frame();
}
