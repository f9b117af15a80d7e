#ifndef VX_OPTION_BUTTON_H
#define VX_OPTION_BUTTON_H

#include "scene/gui/button.h"
#include "scene/gui/popup_menu.h"

// A button showing the selected one of its items; pressing it opens a
// PopupMenu of all items below it, and choosing one selects it and emits
// "item_selected" (index). With the button focused, "ui_up"/"ui_down"
// step the selection without opening the list. `selected` is -1 when no
// item is selected.
// Theme: those of Button, plus icon "arrow" and constant "arrow_margin".
class OptionButton : public Button {
	OBJ_TYPE(OptionButton, Button);

	PopupMenu *popup = nullptr;
	int current = -1;

	void _selected(int p_id);
	void _select(int p_idx, bool p_emit);
	Array _get_items() const;
	void _set_items(const Array &p_items);

protected:
	virtual void pressed() override;
	void _notification(int p_what);
	static void _bind_methods();

public:
	void _input_event(const InputEvent &p_event);
	virtual Size2 get_minimum_size() const override;

	void add_item(const String &p_label, int p_id = -1);
	void add_icon_item(const Ref<Texture> &p_icon, const String &p_label, int p_id = -1);
	void add_separator();
	void remove_item(int p_idx);
	void clear();
	int get_item_count() const;
	void set_item_text(int p_idx, const String &p_text);
	String get_item_text(int p_idx) const;
	void set_item_icon(int p_idx, const Ref<Texture> &p_icon);
	Ref<Texture> get_item_icon(int p_idx) const;
	void set_item_ID(int p_idx, int p_id);
	int get_item_ID(int p_idx) const;
	void set_item_disabled(int p_idx, bool p_disabled);
	bool is_item_disabled(int p_idx) const;
	void set_item_metadata(int p_idx, const Variant &p_metadata);
	Variant get_item_metadata(int p_idx) const;

	// Selects without emitting "item_selected"; -1 clears the selection.
	void select(int p_idx);
	int get_selected() const { return current; }
	int get_selected_ID() const;
	Variant get_selected_metadata() const;
	PopupMenu *get_popup() const { return popup; }

	OptionButton();
};

#endif
