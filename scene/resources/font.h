#ifndef VX_FONT_H
#define VX_FONT_H

#include "core/image.h"
#include "core/map.h"
#include "core/math/math_2d.h"
#include "core/resource.h"
#include "core/vector.h"

// A typeface at one size: line metrics, character sizes, and drawing onto a
// canvas item of the rendering server. Positions given to the drawing
// methods are on the baseline (the top of the text is p_pos.y - ascent).
// Every glyph becomes one textured rectangle drawn from the font's atlas
// textures, so consecutive glyphs of one atlas page are drawn together.
class Font : public Resource {
	OBJ_TYPE(Font, Resource);

	void _draw_bind(RID p_canvas_item, const Point2 &p_pos, const String &p_text, const Color &p_modulate, int p_clip_w) const;
	float _draw_char_bind(RID p_canvas_item, const Point2 &p_pos, int p_char, int p_next, const Color &p_modulate) const;
	Size2 _get_char_size_bind(int p_char, int p_next) const;

protected:
	static void _bind_methods();

public:
	virtual float get_height() const = 0;
	virtual float get_ascent() const = 0;
	virtual float get_descent() const = 0;

	// Width: the advance from this character to p_next (kerning included);
	// height: the line height.
	virtual Size2 get_char_size(CharType p_char, CharType p_next = 0) const = 0;
	// Width: the sum of the advances; height: the line height.
	Size2 get_string_size(const String &p_string) const;

	// Draws the text with its baseline at p_pos; with p_clip_w >= 0 nothing
	// is drawn right of p_pos.x + p_clip_w (a glyph across that edge is cut).
	void draw(RID p_canvas_item, const Point2 &p_pos, const String &p_text, const Color &p_modulate = Color(1, 1, 1), int p_clip_w = -1) const;
	// Draws one character (p_next for kerning) and returns its advance.
	float draw_char(RID p_canvas_item, const Point2 &p_pos, CharType p_char, CharType p_next = 0, const Color &p_modulate = Color(1, 1, 1)) const;

	// The same with a clip edge at x = p_clip_x (canvas item coordinates; no
	// clipping when p_clip_x is infinite): what fonts implement.
	virtual float draw_char_clipped(RID p_canvas_item, const Point2 &p_pos, CharType p_char, CharType p_next, const Color &p_modulate, float p_clip_x) const = 0;

	// The engine's default font (a dynamic font from "gui/default_font",
	// or the platform's DejaVu Sans, at "gui/default_font_size"); null, with
	// an error naming the file, when the file is missing or unreadable.
	static Ref<Font> get_default();
	static void clear_default();

	Font() {}
};

// Helper for the fonts: adds the glyph rectangle p_rect (texture region
// p_src of p_texture) to the item, cut at x = p_clip_x.
void font_draw_glyph(RID p_canvas_item, const Rect2 &p_rect, RID p_texture, const Rect2 &p_src, const Color &p_modulate, float p_clip_x);

// A font drawn from prepared images: atlas pages, a character table (the
// page and region of every character, its offset from the pen position to
// the top-left corner of the region, and its advance) and kerning pairs.
// Built from code or loaded from a saved resource.
class BitmapFont : public Font {
	OBJ_TYPE(BitmapFont, Font);

public:
	struct Character {
		int page = -1;
		Rect2 rect; // region in the page
		Vector2 align; // from the pen position on the baseline to the region's top-left corner
		float advance = 0;
	};

private:
	struct KerningPair {
		CharType a, b;
		bool operator<(const KerningPair &p) const { return a == p.a ? b < p.b : a < p.a; }
	};

	float height = 1;
	float ascent = 0;
	Vector<Image> pages;
	mutable Vector<RID> page_textures; // made on first draw
	Map<CharType, Character> chars;
	Map<KerningPair, int> kerning;

	void _free_textures();
	void _set_pages(const Array &p_pages);
	Array _get_pages() const;
	void _set_chars(const DVector<int> &p_data);
	DVector<int> _get_chars() const;
	void _set_kernings(const DVector<int> &p_data);
	DVector<int> _get_kernings() const;
	void _add_char_bind(int p_char, int p_page, const Rect2 &p_rect, const Vector2 &p_align, float p_advance);

protected:
	static void _bind_methods();

public:
	void set_height(float p_height);
	virtual float get_height() const override { return height; }
	void set_ascent(float p_ascent);
	virtual float get_ascent() const override { return ascent; }
	virtual float get_descent() const override { return height - ascent; }

	// Pages are images of any format the canvas draws (usually white with
	// alpha); returns the page index.
	int add_page(const Image &p_image);
	Image get_page(int p_idx) const;
	int get_page_count() const { return pages.size(); }
	// The rendering server's texture of a page (made on first use).
	RID get_page_texture(int p_idx) const;

	// p_advance < 0: the region's width.
	void add_char(CharType p_char, int p_page, const Rect2 &p_rect, const Vector2 &p_align = Vector2(), float p_advance = -1);
	bool has_char(CharType p_char) const { return chars.has(p_char); }
	Character get_char(CharType p_char) const;
	int get_char_count() const { return chars.size(); }

	void add_kerning_pair(CharType p_a, CharType p_b, int p_kerning);
	int get_kerning_pair(CharType p_a, CharType p_b) const;

	void clear();

	virtual Size2 get_char_size(CharType p_char, CharType p_next = 0) const override;
	virtual float draw_char_clipped(RID p_canvas_item, const Point2 &p_pos, CharType p_char, CharType p_next, const Color &p_modulate, float p_clip_x) const override;

	BitmapFont() {}
	~BitmapFont();
};

#endif
