#ifndef VX_ITEM_LIST_H
#define VX_ITEM_LIST_H

#include "scene/gui/control.h"
#include "scene/gui/scroll_bar.h"

// A scrolling list of items (a text, an optional icon), laid out in rows
// of up to max_columns cells (0: as many as fit); cells are as wide as
// the widest item, or fixed_column_width when it is above 0.
// A click selects (with SELECT_MULTI, ctrl+click toggles and shift+click
// selects the span from the cursor), "ui_up"/"ui_down" (and "ui_left"/
// "ui_right" across columns) move the cursor and select, "ui_select"
// toggles the cursor's item in SELECT_MULTI; a double click or
// "ui_accept" activates the cursor's item.
// Signals: "item_selected" (index) in SELECT_SINGLE, "multi_selected"
// (index, selected) in SELECT_MULTI, "item_activated" (index).
// Theme: style boxes "bg", "bg_focus", "selected", "selected_focus",
// "cursor"; font "font"; colors "font_color", "font_color_selected";
// constants "hseparation", "vseparation", "icon_margin",
// "line_separation".
class ItemList : public Control {
	OBJ_TYPE(ItemList, Control);

public:
	enum SelectMode {
		SELECT_SINGLE,
		SELECT_MULTI,
	};

private:
	struct Item {
		String text;
		Ref<Texture> icon;
		bool selectable = true;
		bool disabled = false;
		bool selected = false;
		Variant metadata;
		String tooltip;
	};

	Vector<Item> items;
	SelectMode select_mode = SELECT_SINGLE;
	int max_columns = 1;
	int fixed_column_width = 0;
	int cursor = -1;
	VScrollBar *scroll = nullptr;

	// Cell layout, in content coordinates (before scrolling).
	Size2 _cell_size() const;
	int _columns() const;
	Rect2 _content_rect() const;
	Rect2 _item_rect(int p_idx) const;
	void _update_scroll();
	void _scroll_changed(double);
	void _ensure_visible(int p_idx);
	bool _can_select(int p_idx) const;
	void _move_cursor(int p_to, bool p_select_only);
	bool _emit(const char *p_signal, int p_idx, int p_selected = -1);

	Array _get_items() const;
	void _set_items(const Array &p_items);

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void _input_event(const InputEvent &p_event);
	virtual Size2 get_minimum_size() const override;
	virtual String get_tooltip(const Point2 &p_pos) const override;

	void add_item(const String &p_text, const Ref<Texture> &p_icon = Ref<Texture>(), bool p_selectable = true);
	void add_icon_item(const Ref<Texture> &p_icon, bool p_selectable = true);
	void remove_item(int p_idx);
	void clear();
	int get_item_count() const { return items.size(); }

	void set_item_text(int p_idx, const String &p_text);
	String get_item_text(int p_idx) const;
	void set_item_icon(int p_idx, const Ref<Texture> &p_icon);
	Ref<Texture> get_item_icon(int p_idx) const;
	void set_item_selectable(int p_idx, bool p_selectable);
	bool is_item_selectable(int p_idx) const;
	void set_item_disabled(int p_idx, bool p_disabled);
	bool is_item_disabled(int p_idx) const;
	void set_item_metadata(int p_idx, const Variant &p_metadata);
	Variant get_item_metadata(int p_idx) const;
	void set_item_tooltip(int p_idx, const String &p_tooltip);
	String get_item_tooltip(int p_idx) const;

	// Selects p_idx; p_single clears the other selections first. No
	// signal is emitted.
	void select(int p_idx, bool p_single = true);
	void unselect(int p_idx);
	bool is_selected(int p_idx) const;
	Vector<int> get_selected_items() const;
	int get_current() const { return cursor; }
	void ensure_current_is_visible();
	// The item under p_pos (local coordinates), -1 when none.
	int get_item_at_pos(const Point2 &p_pos) const;

	void set_select_mode(SelectMode p_mode);
	SelectMode get_select_mode() const { return select_mode; }
	void set_max_columns(int p_amount);
	int get_max_columns() const { return max_columns; }
	void set_fixed_column_width(int p_width);
	int get_fixed_column_width() const { return fixed_column_width; }
	VScrollBar *get_v_scroll() const { return scroll; }

	ItemList();
};

#endif
