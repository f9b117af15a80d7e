#ifndef VX_LINE_EDIT_H
#define VX_LINE_EDIT_H

#include "scene/gui/control.h"

// A one-line text field: typing inserts at the caret (replacing the
// selection), Backspace/Delete erase, Left/Right/Home/End move the caret
// (with Shift they extend the selection, with Control Left/Right jump by
// words), Control+A selects all, Control+C/X/V copy, cut and paste through
// the OS clipboard, Control+Z undoes the last change. Enter emits
// "text_entered" (text); every change of the text emits "text_changed"
// (text). In secret mode every character is shown as secret_character and
// nothing is copied or cut. max_length (0: no limit) caps the text.
class LineEdit : public Control {
	OBJ_TYPE(LineEdit, Control);

public:
	enum Align {
		ALIGN_LEFT,
		ALIGN_CENTER,
		ALIGN_RIGHT,
		ALIGN_FILL,
	};

private:
	String text;
	String undo_text;
	String placeholder;
	float placeholder_alpha = 0.6;
	Align align = ALIGN_LEFT;
	int max_length = 0;
	bool editable = true;
	bool secret = false;
	String secret_character = "*";
	bool expand_to_text_length = false;

	int cursor_pos = 0;
	int window_pos = 0; // first character shown
	struct Selection {
		bool enabled = false;
		int begin = 0;
		int end = 0;
		int anchor = 0; // where a shift or drag selection started
		bool dragging = false;
	} selection;

	String _shown_text() const;
	float _char_width(const String &p_shown, int p_idx) const;
	int _pos_to_index(float p_x) const;
	void _fit_window();
	void _set_text_internal(const String &p_text, int p_cursor);
	void _move_cursor(int p_pos, bool p_select);
	bool _delete_selection();
	void _text_changed();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void _input_event(InputEvent p_event);
	virtual Size2 get_minimum_size() const override;
	virtual CursorShape get_cursor_shape(const Point2 &p_pos = Point2()) const override;
	virtual bool is_text_field() const override { return true; }

	void set_text(const String &p_text);
	String get_text() const { return text; }
	void clear();
	void append_at_cursor(const String &p_text);
	void set_cursor_pos(int p_pos);
	int get_cursor_pos() const { return cursor_pos; }
	void select(int p_from = 0, int p_to = -1);
	void select_all();
	void deselect();
	bool has_selection() const { return selection.enabled; }
	int get_selection_from() const { return selection.begin; }
	int get_selection_to() const { return selection.end; }
	String get_selected_text() const;
	void cut_text();
	void copy_text();
	void paste_text();
	void undo();

	void set_placeholder(const String &p_text);
	String get_placeholder() const { return placeholder; }
	void set_placeholder_alpha(float p_alpha);
	float get_placeholder_alpha() const { return placeholder_alpha; }
	void set_align(Align p_align);
	Align get_align() const { return align; }
	void set_max_length(int p_length);
	int get_max_length() const { return max_length; }
	void set_editable(bool p_editable);
	bool is_editable() const { return editable; }
	void set_secret(bool p_secret);
	bool is_secret() const { return secret; }
	void set_secret_character(const String &p_char);
	String get_secret_character() const { return secret_character; }
	void set_expand_to_text_length(bool p_expand);
	bool get_expand_to_text_length() const { return expand_to_text_length; }

	LineEdit();
};

#endif
