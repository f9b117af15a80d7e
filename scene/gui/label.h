#ifndef VX_LABEL_H
#define VX_LABEL_H

#include "scene/gui/control.h"

// A text shown in one font. Lines break at '\n' and, with autowrap, at
// word boundaries to fit the width (a word wider than the width is cut
// between characters). clip_text keeps the text inside the rectangle
// instead of growing the minimum size. visible_characters (-1 for all)
// shows only the first characters of the text, counting every character
// that is not a line break; percent_visible is the same as a ratio.
class Label : public Control {
	OBJ_TYPE(Label, Control);

public:
	enum Align {
		ALIGN_LEFT,
		ALIGN_CENTER,
		ALIGN_RIGHT,
		ALIGN_FILL,
	};
	enum VAlign {
		VALIGN_TOP,
		VALIGN_CENTER,
		VALIGN_BOTTOM,
		VALIGN_FILL,
	};

private:
	struct Line {
		int from = 0; // index into the shown text
		int length = 0;
		float width = 0;
		int spaces = 0; // word gaps, for ALIGN_FILL
	};

	String text;
	Align align = ALIGN_LEFT;
	VAlign valign = VALIGN_TOP;
	bool autowrap = false;
	bool clip = false;
	bool uppercase = false;
	int visible_chars = -1;
	int lines_skipped = 0;
	int max_lines_visible = -1;

	mutable bool lines_dirty = true;
	mutable float lines_width = -1;
	mutable Vector<Line> lines;

	String _shown_text() const;
	void _update_lines() const;
	float _wrap_width() const;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	virtual Size2 get_minimum_size() const override;

	void set_text(const String &p_text);
	String get_text() const { return text; }
	void set_align(Align p_align);
	Align get_align() const { return align; }
	void set_valign(VAlign p_align);
	VAlign get_valign() const { return valign; }
	void set_autowrap(bool p_autowrap);
	bool has_autowrap() const { return autowrap; }
	void set_clip_text(bool p_clip);
	bool is_clipping_text() const { return clip; }
	void set_uppercase(bool p_uppercase);
	bool is_uppercase() const { return uppercase; }
	void set_visible_characters(int p_amount);
	int get_visible_characters() const { return visible_chars; }
	void set_percent_visible(float p_percent);
	float get_percent_visible() const;
	void set_lines_skipped(int p_lines);
	int get_lines_skipped() const { return lines_skipped; }
	void set_max_lines_visible(int p_lines);
	int get_max_lines_visible() const { return max_lines_visible; }

	int get_line_height() const;
	int get_line_count() const;
	int get_visible_line_count() const;
	int get_total_character_count() const;

	Label(const String &p_text = String());
};

#endif
