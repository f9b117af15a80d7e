/*
 * Lays out and draws text one character at a time, and holds the image-based font. Font::draw
 * walks the string, hands each character and its successor to the virtual draw_char_clipped and
 * moves the pen by the advance that comes back; BitmapFont puts its glyph rectangles on the canvas
 * through font_draw_glyph. BitmapFont keeps its source images and, beside them under the same
 * indices, the server textures made from them on demand, so code that replaces the images has to
 * free the textures too. Its characters and kerning pairs are saved as flat integer arrays.
 */
#include "scene/resources/font.h"

#include <math.h>

#include "core/object_type_db.h"
#include "servers/visual_server.h"

// --- Font --------------------------------------------------------------------

Size2 Font::get_string_size(const String &p_string) const {
	// Each character is measured together with its successor so that kerning counts; the last one
	// is paired with 0. An empty string has width 0 but still the full line height.
	float w = 0;
	int len = p_string.length();
	for (int i = 0; i < len; i++)
		w += get_char_size(p_string[i], i + 1 < len ? p_string[i + 1] : 0).width;
	return Size2(w, get_height());
}

void Font::draw(RID p_canvas_item, const Point2 &p_pos, const String &p_text, const Color &p_modulate, int p_clip_w) const {
	// A negative p_clip_w turns clipping off by moving the edge to infinity, which the pen does
	// not reach. With p_pos.x = 10 and p_clip_w = 50 the edge lies at x = 60.
	float clip_x = p_clip_w < 0 ? INFINITY : p_pos.x + p_clip_w;
	Point2 pos = p_pos;
	int len = p_text.length();
	for (int i = 0; i < len; i++) {
		// Once the pen has reached the edge the rest of the text is skipped, so a long clipped
		// text costs only the characters in front of it.
		if (pos.x >= clip_x)
			break;
		// The pen moves by the returned advance, which in BitmapFont is the full one even when the
		// glyph was cut or had nothing to draw.
		pos.x += draw_char_clipped(p_canvas_item, pos, p_text[i], i + 1 < len ? p_text[i + 1] : 0, p_modulate, clip_x);
	}
}

float Font::draw_char(RID p_canvas_item, const Point2 &p_pos, CharType p_char, CharType p_next, const Color &p_modulate) const {
	return draw_char_clipped(p_canvas_item, p_pos, p_char, p_next, p_modulate, INFINITY);
}

void font_draw_glyph(RID p_canvas_item, const Rect2 &p_rect, RID p_texture, const Rect2 &p_src, const Color &p_modulate, float p_clip_x) {
	// Without a rendering server or a valid texture the glyph is dropped quietly, and the caller
	// still gets to advance its pen.
	if (!VisualServer::get_singleton() || !p_texture.is_valid())
		return;
	Rect2 rect = p_rect;
	Rect2 src = p_src;
	// A glyph at x = 90 that is 20 wide, with the edge at 100, keeps w = 10: the source region and
	// the rectangle are both halved. A glyph that starts at or beyond the edge is not drawn.
	if (rect.pos.x + rect.size.width > p_clip_x) {
		float w = p_clip_x - rect.pos.x;
		if (w <= 0)
			return;
		// the region keeps the glyph's scale
		src.size.width *= w / rect.size.width;
		// This has to follow the scaling of the source region, which divides by the uncut width.
		rect.size.width = w;
	}
	VisualServer::get_singleton()->canvas_item_add_texture_rect_region(p_canvas_item, rect, p_texture, src, p_modulate);
}

void Font::_draw_bind(RID p_canvas_item, const Point2 &p_pos, const String &p_text, const Color &p_modulate, int p_clip_w) const {
	draw(p_canvas_item, p_pos, p_text, p_modulate, p_clip_w);
}

float Font::_draw_char_bind(RID p_canvas_item, const Point2 &p_pos, int p_char, int p_next, const Color &p_modulate) const {
	// Scripts pass plain integers, so the range is tested before the cast to CharType, which could
	// turn a bad code into some other character.
	ERR_FAIL_COND_V(p_char < 0 || p_char > 0xFFFF || p_next < 0 || p_next > 0xFFFF, 0);
	return draw_char(p_canvas_item, p_pos, (CharType)p_char, (CharType)p_next, p_modulate);
}

Size2 Font::_get_char_size_bind(int p_char, int p_next) const {
	ERR_FAIL_COND_V(p_char < 0 || p_char > 0xFFFF || p_next < 0 || p_next > 0xFFFF, Size2());
	return get_char_size((CharType)p_char, (CharType)p_next);
}

void Font::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("get_height"), &Font::get_height);
	ObjectTypeDB::bind_method(_MD("get_ascent"), &Font::get_ascent);
	ObjectTypeDB::bind_method(_MD("get_descent"), &Font::get_descent);
	ObjectTypeDB::bind_method(_MD("get_char_size", "char", "next"), &Font::_get_char_size_bind, DEFVAL(0));
	ObjectTypeDB::bind_method(_MD("get_string_size", "string"), &Font::get_string_size);
	// The defaults belong to the last arguments: white for modulate and -1, meaning no clipping,
	// for clip_w.
	ObjectTypeDB::bind_method(_MD("draw", "canvas_item", "pos", "string", "modulate", "clip_w"), &Font::_draw_bind, DEFVAL(Color(1, 1, 1)), DEFVAL(-1));
	ObjectTypeDB::bind_method(_MD("draw_char", "canvas_item", "pos", "char", "next", "modulate"), &Font::_draw_char_bind, DEFVAL(0), DEFVAL(Color(1, 1, 1)));
}

// --- BitmapFont --------------------------------------------------------------

void BitmapFont::_free_textures() {
	VisualServer *vs = VisualServer::get_singleton();
	for (int i = 0; i < page_textures.size(); i++) {
		// The server may already be gone when a font is destroyed, and a page that was not drawn
		// yet has an invalid RID in its slot; both cases are passed over.
		if (vs && page_textures[i].is_valid())
			vs->free(page_textures[i]);
	}
	// With the list empty, get_page_texture uploads the pages again when they are next asked for.
	page_textures.clear();
}

void BitmapFont::set_height(float p_height) {
	// The range test is written as a negation so that NaN, for which every comparison is false, is
	// refused as well.
	ERR_FAIL_COND(!(p_height > 0 && p_height <= 65536));
	height = p_height;
	emit_changed();
}

void BitmapFont::set_ascent(float p_ascent) {
	// Zero is accepted here, unlike for the height; NaN is refused by the same negated form.
	ERR_FAIL_COND(!(p_ascent >= 0 && p_ascent <= 65536));
	ascent = p_ascent;
	emit_changed();
}

// Returns the index that add_char expects for the page, or -1 for an empty image. Pages are
// appended, so indices handed out earlier stay valid.
int BitmapFont::add_page(const Image &p_image) {
	ERR_FAIL_COND_V(p_image.empty(), -1);
	pages.push_back(p_image);
	emit_changed();
	return pages.size() - 1;
}

Image BitmapFont::get_page(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, pages.size(), Image());
	return pages[p_idx];
}

RID BitmapFont::get_page_texture(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, pages.size(), RID());
	VisualServer *vs = VisualServer::get_singleton();
	ERR_FAIL_COND_V(!vs, RID());
	// The texture list may be shorter than the page list, since add_page does not touch it. It is
	// filled up with invalid RIDs, which stand for "not uploaded yet".
	while (page_textures.size() < pages.size())
		page_textures.push_back(RID());
	if (!page_textures[p_idx].is_valid())
		page_textures.set(p_idx, vs->texture_create_from_image(pages[p_idx], 0));
	return page_textures[p_idx];
}

void BitmapFont::add_char(CharType p_char, int p_page, const Rect2 &p_rect, const Vector2 &p_align, float p_advance) {
	// Page -1 is allowed and marks a character that has an advance but no picture, such as a
	// space. The index is not compared with the number of pages, so characters can be added before
	// their pages; draw_char_clipped tests it when drawing.
	ERR_FAIL_COND(p_page < -1);
	ERR_FAIL_COND(p_rect.size.width < 0 || p_rect.size.height < 0);
	Character c;
	c.page = p_page;
	c.rect = p_rect;
	c.align = p_align;
	// For a region 12 wide, -1 gives an advance of 12, while 0 stays 0 because only negative
	// values ask for the width.
	c.advance = p_advance < 0 ? p_rect.size.width : p_advance;
	chars[p_char] = c;
	emit_changed();
}

// An unknown character gives a default Character, with page -1 and advance 0; has_char tells it
// from a real entry with the same values.
BitmapFont::Character BitmapFont::get_char(CharType p_char) const {
	const Character *c = chars.getptr(p_char);
	return c ? *c : Character();
}

void BitmapFont::add_kerning_pair(CharType p_a, CharType p_b, int p_kerning) {
	KerningPair kp = { p_a, p_b };
	// A missing pair already reads as 0, so setting 0 removes the entry instead of storing it. The
	// order matters: (A, V) and (V, A) are separate pairs.
	if (p_kerning == 0)
		kerning.erase(kp);
	else
		kerning[kp] = p_kerning;
	emit_changed();
}

int BitmapFont::get_kerning_pair(CharType p_a, CharType p_b) const {
	KerningPair kp = { p_a, p_b };
	const int *k = kerning.getptr(kp);
	return k ? *k : 0;
}

// Puts the font back to the state of a new one, including the initial height of 1 and ascent of 0.
void BitmapFont::clear() {
	_free_textures();
	pages.clear();
	chars.clear();
	kerning.clear();
	height = 1;
	ascent = 0;
	emit_changed();
}

Size2 BitmapFont::get_char_size(CharType p_char, CharType p_next) const {
	const Character *c = chars.getptr(p_char);
	// An unknown character takes no width and gets no kerning, but keeps the line height, in step
	// with draw_char_clipped, which returns 0 for it.
	if (!c)
		return Size2(0, height);
	return Size2(c->advance + get_kerning_pair(p_char, p_next), height);
}

float BitmapFont::draw_char_clipped(RID p_canvas_item, const Point2 &p_pos, CharType p_char, CharType p_next, const Color &p_modulate, float p_clip_x) const {
	const Character *c = chars.getptr(p_char);
	if (!c)
		return 0;
	// The page index is tested here because add_char and _set_chars accept pages that do not
	// exist. A character that fails the test draws nothing but still advances the pen below.
	if (c->page >= 0 && c->page < pages.size() && c->rect.size.width > 0 && c->rect.size.height > 0) {
		RID tex = get_page_texture(c->page);
		if (tex.is_valid())
			font_draw_glyph(p_canvas_item, Rect2(p_pos + c->align, c->rect.size), tex, c->rect, p_modulate, p_clip_x);
	}
	return c->advance + get_kerning_pair(p_char, p_next);
}

// Stored as: "pages" an array of images; "chars" nine integers a character
// (code, page, region x, y, w, h, align x, y, advance); "kernings" three a
// pair (first, second, kerning).

void BitmapFont::_set_pages(const Array &p_pages) {
	// The textures match the pages by index, so the old ones must go; otherwise a new page 0 would
	// be drawn with the texture of the old page 0.
	_free_textures();
	pages.clear();
	for (int i = 0; i < p_pages.size(); i++) {
		Variant v = p_pages[i];
		ERR_CONTINUE(v.get_type() != Variant::IMAGE);
		pages.push_back(v);
	}
	emit_changed();
}

Array BitmapFont::_get_pages() const {
	Array a;
	for (int i = 0; i < pages.size(); i++)
		a.push_back(pages[i]);
	return a;
}

void BitmapFont::_set_chars(const DVector<int> &p_data) {
	// A length that is not a multiple of nine is refused before the old table is cleared. A single
	// bad record further down is only skipped.
	ERR_FAIL_COND(p_data.size() % 9 != 0);
	chars.clear();
	DVector<int>::Read r = p_data.read();
	for (int i = 0; i < p_data.size(); i += 9) {
		ERR_CONTINUE(r[i] < 0 || r[i] > 0xFFFF || r[i + 1] < -1 || r[i + 4] < 0 || r[i + 5] < 0);
		Character c;
		// For example 65, 0, 10, 0, 8, 12, 0, -12, 9 is character 65 on page 0, with a region of 8
		// by 12 at (10, 0) whose top edge is drawn 12 above the baseline, and an advance of 9.
		c.page = r[i + 1];
		c.rect = Rect2(r[i + 2], r[i + 3], r[i + 4], r[i + 5]);
		c.align = Vector2(r[i + 6], r[i + 7]);
		// The advance is taken as stored; a negative one is not replaced by the width as it is in
		// add_char.
		c.advance = r[i + 8];
		chars[(CharType)r[i]] = c;
	}
	emit_changed();
}

DVector<int> BitmapFont::_get_chars() const {
	DVector<int> d;
	for (const Map<CharType, Character>::Element *E = chars.front(); E; E = E->next()) {
		const Character &c = E->get();
		// The stored form holds whole numbers, so an advance of 7.5 is written as 7.
		int v[9] = { (int)E->key(), c.page, (int)c.rect.pos.x, (int)c.rect.pos.y, (int)c.rect.size.width, (int)c.rect.size.height, (int)c.align.x, (int)c.align.y, (int)c.advance };
		for (int i = 0; i < 9; i++)
			d.push_back(v[i]);
	}
	return d;
}

void BitmapFont::_set_kernings(const DVector<int> &p_data) {
	ERR_FAIL_COND(p_data.size() % 3 != 0);
	kerning.clear();
	DVector<int>::Read r = p_data.read();
	for (int i = 0; i < p_data.size(); i += 3) {
		ERR_CONTINUE(r[i] < 0 || r[i] > 0xFFFF || r[i + 1] < 0 || r[i + 1] > 0xFFFF);
		// Zero pairs are left out, in keeping with add_kerning_pair.
		if (r[i + 2] != 0) {
			KerningPair kp = { (CharType)r[i], (CharType)r[i + 1] };
			kerning[kp] = r[i + 2];
		}
	}
	emit_changed();
}

DVector<int> BitmapFont::_get_kernings() const {
	DVector<int> d;
	for (const Map<KerningPair, int>::Element *E = kerning.front(); E; E = E->next()) {
		d.push_back(E->key().a);
		d.push_back(E->key().b);
		d.push_back(E->get());
	}
	return d;
}

void BitmapFont::_add_char_bind(int p_char, int p_page, const Rect2 &p_rect, const Vector2 &p_align, float p_advance) {
	ERR_FAIL_COND(p_char < 0 || p_char > 0xFFFF);
	add_char((CharType)p_char, p_page, p_rect, p_align, p_advance);
}

void BitmapFont::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_height", "px"), &BitmapFont::set_height);
	ObjectTypeDB::bind_method(_MD("set_ascent", "px"), &BitmapFont::set_ascent);
	ObjectTypeDB::bind_method(_MD("add_page", "image"), &BitmapFont::add_page);
	ObjectTypeDB::bind_method(_MD("get_page", "idx"), &BitmapFont::get_page);
	ObjectTypeDB::bind_method(_MD("get_page_count"), &BitmapFont::get_page_count);
	ObjectTypeDB::bind_method(_MD("get_page_texture", "idx"), &BitmapFont::get_page_texture);
	ObjectTypeDB::bind_method(_MD("add_char", "char", "page", "rect", "align", "advance"), &BitmapFont::_add_char_bind, DEFVAL(Vector2()), DEFVAL(-1));
	ObjectTypeDB::bind_method(_MD("get_char_count"), &BitmapFont::get_char_count);
	ObjectTypeDB::bind_method(_MD("add_kerning_pair", "char_a", "char_b", "kerning"), &BitmapFont::add_kerning_pair);
	ObjectTypeDB::bind_method(_MD("get_kerning_pair", "char_a", "char_b"), &BitmapFont::get_kerning_pair);
	ObjectTypeDB::bind_method(_MD("clear"), &BitmapFont::clear);
	ObjectTypeDB::bind_method(_MD("_set_pages"), &BitmapFont::_set_pages);
	ObjectTypeDB::bind_method(_MD("_get_pages"), &BitmapFont::_get_pages);
	ObjectTypeDB::bind_method(_MD("_set_chars"), &BitmapFont::_set_chars);
	ObjectTypeDB::bind_method(_MD("_get_chars"), &BitmapFont::_get_chars);
	ObjectTypeDB::bind_method(_MD("_set_kernings"), &BitmapFont::_set_kernings);
	ObjectTypeDB::bind_method(_MD("_get_kernings"), &BitmapFont::_get_kernings);

	// The range is a hint for the editor; the setter itself accepts heights up to 65536.
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "height", PROPERTY_HINT_RANGE, "1,1024,1"), "set_height", "get_height");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "ascent", PROPERTY_HINT_RANGE, "0,1024,1"), "set_ascent", "get_ascent");
	ADD_PROPERTY(PropertyInfo(Variant::ARRAY, "pages", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR), "_set_pages", "_get_pages");
	ADD_PROPERTY(PropertyInfo(Variant::INT_ARRAY, "chars", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR), "_set_chars", "_get_chars");
	ADD_PROPERTY(PropertyInfo(Variant::INT_ARRAY, "kernings", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR), "_set_kernings", "_get_kernings");
}

// The font owns its server textures, and dropping the RIDs alone would not release them.
BitmapFont::~BitmapFont() {
	_free_textures();
}
