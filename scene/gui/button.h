#ifndef VX_BUTTON_H
#define VX_BUTTON_H

#include "scene/gui/base_button.h"

// A button with a text and an optional icon, drawn with the style box of
// its state ("normal", "hover", "pressed", "disabled"; "focus" on top when
// focused). A flat button draws no style box.
class Button : public BaseButton {
	OBJ_TYPE(Button, BaseButton);

public:
	enum TextAlign {
		ALIGN_LEFT,
		ALIGN_CENTER,
		ALIGN_RIGHT,
	};

private:
	String text;
	Ref<Texture> icon;
	bool flat = false;
	bool clip_text = false;
	TextAlign align = ALIGN_CENTER;

protected:
	// CheckBox and CheckButton show their state with an icon at a side.
	virtual Ref<Texture> get_check_icon() const { return Ref<Texture>(); }
	virtual bool is_check_icon_right() const { return false; }

	void _notification(int p_what);
	static void _bind_methods();

public:
	virtual Size2 get_minimum_size() const override;

	void set_text(const String &p_text);
	String get_text() const { return text; }
	void set_button_icon(const Ref<Texture> &p_icon);
	Ref<Texture> get_button_icon() const { return icon; }
	void set_flat(bool p_flat);
	bool is_flat() const { return flat; }
	void set_clip_text(bool p_clip);
	bool get_clip_text() const { return clip_text; }
	void set_text_align(TextAlign p_align);
	TextAlign get_text_align() const { return align; }

	Button(const String &p_text = String());
};

// A toggle button that shows a box with a tick ("checked"/"unchecked"
// icons) before its text.
class CheckBox : public Button {
	OBJ_TYPE(CheckBox, Button);

protected:
	virtual Ref<Texture> get_check_icon() const override;

public:
	CheckBox(const String &p_text = String());
};

// A toggle button drawn as a switch ("on"/"off" icons) after its text.
class CheckButton : public Button {
	OBJ_TYPE(CheckButton, Button);

protected:
	virtual Ref<Texture> get_check_icon() const override;
	virtual bool is_check_icon_right() const override { return true; }

public:
	CheckButton(const String &p_text = String());
};

#endif
