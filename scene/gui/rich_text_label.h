#ifndef VX_RICH_TEXT_LABEL_H
#define VX_RICH_TEXT_LABEL_H

#include "scene/gui/control.h"

// Text in several styles, wrapped at the control's width. Styles nest:
// push_bold(), push_italics(), push_underline(), push_color(), push_meta()
// each start one, pop() ends the innermost. With bbcode_enabled,
// bbcode_text is parsed as tags: [b], [i], [u], [color=name or #hex],
// [url] or [url=meta], each closed by [/tag]; [lb] and [rb] stand for the
// brackets. Anything that is not a well-formed tag (an unknown name, a
// closing tag that closes nothing, a colour that does not parse) stays as
// literal text, and tags left open end with the text.
// A click on text inside [url] emits "meta_clicked" (meta): the url's
// value, or the enclosed text when it has none.
// visible_characters (-1: all) shows only the first characters, counting
// every character but line breaks.
// Theme: fonts "normal_font", "bold_font", "italics_font",
// "bold_italics_font" (each missing one falls back to the next plainer
// one); colors "default_color", "url_color"; style boxes "normal",
// "focus"; constant "line_separation".
class RichTextLabel : public Control {
	OBJ_TYPE(RichTextLabel, Control);

public:
	enum {
		STYLE_BOLD = 1,
		STYLE_ITALICS = 2,
		STYLE_UNDERLINE = 4,
	};

private:
	// A run of text in one style.
	struct Run {
		String text;
		int style = 0;
		bool has_color = false;
		Color color;
		bool has_meta = false;
		Variant meta;
	};
	// A style pushed and not yet popped.
	struct Open {
		int kind; // 0 bold, 1 italics, 2 underline, 3 color, 4 meta
		int first_run; // for [url] without a value: its text is the meta
		bool meta_from_text;
	};
	// A piece of a run placed on a line.
	struct Piece {
		int run;
		int line;
		float x;
		float width;
		String text;
		int first_char; // among the visible characters
	};
	struct Line {
		float y;
		float height;
		float ascent;
	};

	Vector<Run> runs;
	Vector<Open> stack;
	// Current style, from the stack.
	int cur_style = 0;
	Vector<Color> colors;
	Vector<Variant> metas;

	bool use_bbcode = false;
	String bbcode;
	int visible_characters = -1;
	bool meta_underlined = true;

	bool layout_dirty = true;
	float layout_width = -1;
	Vector<Piece> pieces;
	Vector<Line> lines;
	int total_chars = 0;

	void _add_run(const String &p_text);
	void _push(int p_kind, bool p_meta_from_text = false);
	Ref<Font> _font_for(int p_style) const;
	void _invalidate();
	void _layout();
	int _piece_at(const Point2 &p_pos) const;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void _input_event(const InputEvent &p_event);
	virtual CursorShape get_cursor_shape(const Point2 &p_pos = Point2()) const override;

	void add_text(const String &p_text);
	void newline();
	void push_bold();
	void push_italics();
	void push_underline();
	void push_color(const Color &p_color);
	void push_meta(const Variant &p_meta);
	void pop();
	void clear();

	// Clears and adds p_bbcode; append_bbcode() adds to what is there.
	// Both return ERR_PARSE_ERROR when some of the text was not a
	// well-formed tag (it is shown as it was written) and OK otherwise.
	Error parse_bbcode(const String &p_bbcode);
	Error append_bbcode(const String &p_bbcode);

	void set_use_bbcode(bool p_enable);
	bool is_using_bbcode() const { return use_bbcode; }
	void set_bbcode(const String &p_bbcode);
	String get_bbcode() const { return bbcode; }
	// The text without its styles.
	String get_text() const;

	void set_visible_characters(int p_count);
	int get_visible_characters() const { return visible_characters; }
	int get_total_character_count() const;
	void set_meta_underline(bool p_underline);
	bool is_meta_underlined() const { return meta_underlined; }

	int get_line_count();
	// The height of the laid-out text at the current width.
	int get_content_height();

	RichTextLabel();
};

#endif
