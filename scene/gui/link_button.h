#ifndef VX_LINK_BUTTON_H
#define VX_LINK_BUTTON_H

#include "scene/gui/base_button.h"

// A button drawn as a text link, underlined always, on hover or never.
class LinkButton : public BaseButton {
	OBJ_TYPE(LinkButton, BaseButton);

public:
	enum UnderlineMode {
		UNDERLINE_MODE_ALWAYS,
		UNDERLINE_MODE_ON_HOVER,
		UNDERLINE_MODE_NEVER,
	};

private:
	String text;
	UnderlineMode underline_mode = UNDERLINE_MODE_ALWAYS;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	virtual Size2 get_minimum_size() const override;
	void set_text(const String &p_text);
	String get_text() const { return text; }
	void set_underline_mode(UnderlineMode p_mode);
	UnderlineMode get_underline_mode() const { return underline_mode; }

	LinkButton();
};

// A button drawn with a texture per state; "normal" also gives its
// minimum size. A missing state texture falls back to "normal".
class TextureButton : public BaseButton {
	OBJ_TYPE(TextureButton, BaseButton);

	Ref<Texture> normal;
	Ref<Texture> pressed_tex;
	Ref<Texture> hover;
	Ref<Texture> disabled;
	Ref<Texture> focused;
	bool expand = false;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	virtual Size2 get_minimum_size() const override;

	void set_normal_texture(const Ref<Texture> &p_texture);
	Ref<Texture> get_normal_texture() const { return normal; }
	void set_pressed_texture(const Ref<Texture> &p_texture);
	Ref<Texture> get_pressed_texture() const { return pressed_tex; }
	void set_hover_texture(const Ref<Texture> &p_texture);
	Ref<Texture> get_hover_texture() const { return hover; }
	void set_disabled_texture(const Ref<Texture> &p_texture);
	Ref<Texture> get_disabled_texture() const { return disabled; }
	void set_focused_texture(const Ref<Texture> &p_texture);
	Ref<Texture> get_focused_texture() const { return focused; }
	// Stretch the textures over the whole rectangle.
	void set_expand(bool p_expand);
	bool get_expand() const { return expand; }
};

#endif
