#ifndef VX_POPUP_MENU_H
#define VX_POPUP_MENU_H

#include "scene/gui/popup.h"

// A popup list of items: plain, checkable (a tick box before the text),
// separators, and submenus (an item naming a child PopupMenu, opened to
// its right). The mouse highlights items and a release over an enabled
// item activates it; "ui_up"/"ui_down" move the highlight (skipping
// separators and disabled items), "ui_accept" activates, "ui_right" opens
// a submenu and "ui_left" closes it again. Activating an item toggles it
// when it is checkable, emits "item_pressed" (id) and, unless told
// otherwise, hides the menu and the menus it was opened from.
// Theme: style boxes "panel", "hover", "separator"; font "font"; colors
// "font_color", "font_color_hover", "font_color_disabled"; icons
// "checked", "unchecked", "submenu"; constants "vseparation",
// "hseparation".
class PopupMenu : public Popup {
	OBJ_TYPE(PopupMenu, Popup);

	struct Item {
		String text;
		Ref<Texture> icon;
		int id = 0;
		bool checkable = false;
		bool checked = false;
		bool disabled = false;
		bool separator = false;
		String submenu;
		Variant metadata;
	};

	Vector<Item> items;
	int mouse_over = -1;
	bool hide_on_item_selection = true;
	bool hide_on_checkable_item_selection = true;

	int _item_height(int p_idx) const;
	float _item_y(int p_idx) const;
	int _item_at(const Point2 &p_pos) const;
	bool _selectable(int p_idx) const;
	void _move_highlight(int p_dir);
	PopupMenu *_get_submenu(int p_idx) const;
	bool _open_submenu(int p_idx);
	void _close_chain();

	Array _get_items() const;
	void _set_items(const Array &p_items);

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void _input_event(const InputEvent &p_event);
	virtual Size2 get_minimum_size() const override;

	void add_item(const String &p_label, int p_id = -1);
	void add_icon_item(const Ref<Texture> &p_icon, const String &p_label, int p_id = -1);
	void add_check_item(const String &p_label, int p_id = -1);
	void add_submenu_item(const String &p_label, const String &p_submenu, int p_id = -1);
	void add_separator();
	void remove_item(int p_idx);
	void clear();

	int get_item_count() const { return items.size(); }
	void set_item_text(int p_idx, const String &p_text);
	String get_item_text(int p_idx) const;
	void set_item_icon(int p_idx, const Ref<Texture> &p_icon);
	Ref<Texture> get_item_icon(int p_idx) const;
	void set_item_ID(int p_idx, int p_id);
	int get_item_ID(int p_idx) const;
	// The index of the first item with p_id, -1 when none has it.
	int get_item_index(int p_id) const;
	void set_item_as_checkable(int p_idx, bool p_checkable);
	bool is_item_checkable(int p_idx) const;
	void set_item_checked(int p_idx, bool p_checked);
	bool is_item_checked(int p_idx) const;
	void set_item_disabled(int p_idx, bool p_disabled);
	bool is_item_disabled(int p_idx) const;
	void set_item_as_separator(int p_idx, bool p_separator);
	bool is_item_separator(int p_idx) const;
	void set_item_submenu(int p_idx, const String &p_submenu);
	String get_item_submenu(int p_idx) const;
	void set_item_metadata(int p_idx, const Variant &p_metadata);
	Variant get_item_metadata(int p_idx) const;

	// Activates item p_idx as a click would.
	void activate_item(int p_idx);
	int get_highlighted() const { return mouse_over; }
	void set_highlighted(int p_idx);

	void set_hide_on_item_selection(bool p_hide);
	bool is_hide_on_item_selection() const { return hide_on_item_selection; }
	void set_hide_on_checkable_item_selection(bool p_hide);
	bool is_hide_on_checkable_item_selection() const { return hide_on_checkable_item_selection; }

	PopupMenu();
};

#endif
