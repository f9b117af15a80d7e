/*
 * Turns TrueType and OpenType files into measured and drawn text through FreeType. DynamicFontData
 * reads a file once and keeps one DynamicFontAtSize per pixel size, which rasterises a character
 * on first use and packs it into atlas pages. DynamicFont adds a size and extra spacing and asks
 * its data for the cache on each call, so fonts with the same data and size share glyphs. Failures
 * of a file, a size or a glyph are remembered, and the text then measures or draws as nothing.
 * FreeType reads from the file bytes held in memory, so they must outlive the caches.
 */
#include "scene/resources/dynamic_font.h"

#include <math.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "core/globals.h"
#include "core/object_type_db.h"
#include "core/os/file_access.h"
#include "core/os/os.h"
#include "servers/visual_server.h"

// --- The glyph cache of one size ---------------------------------------------

// Atlas pages are this size, or larger (up to MAX_PAGE_SIZE) for a glyph
// that does not fit in one.
static const int PAGE_SIZE = 256;
// The limit includes the padding, so the largest glyph that can be stored is 4095 pixels wide or
// high.
static const int MAX_PAGE_SIZE = 4096;
// Free pixels right of and below every glyph in a page.
static const int GLYPH_PADDING = 1;

// One font face at one pixel size, with its glyphs and atlas. It owns the FreeType handles and the
// textures and frees them in its destructor, so it is held by pointer and not copied.
class DynamicFontAtSize {
public:
	struct Glyph {
		int page = -1; // -1: nothing to draw (a space, or a glyph that failed)
		// The glyph's pixels within its page, without the padding.
		Rect2 rect;
		// Offset from the pen position on the baseline to the top left corner of the bitmap; y is
		// negative for a glyph that rises above the baseline.
		Vector2 align;
		float advance = 0;
	};

private:
	struct Page {
		int width = 0, height = 0;
		// Two bytes per pixel. This copy in memory lets get_page_image() work without reading a
		// texture back.
		Vector<uint8_t> pixels; // luminance and alpha
		RID texture;
		// Glyphs are packed in rows: shelf_x is the next free column, shelf_y the top of the
		// current row and shelf_h its tallest glyph so far, which decides where the next row
		// begins.
		int shelf_x = 0, shelf_y = 0, shelf_h = 0;
	};

	FT_Library library = nullptr;
	FT_Face face = nullptr;
	Map<CharType, Glyph> glyphs;
	Vector<Page> pages;

	bool _place(int p_w, int p_h, int *r_page, int *r_x, int *r_y);
	Glyph _rasterize(CharType p_char);

public:
	int size = 0;
	float ascent = 0, descent = 0;
	// Counts attempts, failed ones included; control characters are left out.
	uint64_t rasterizations = 0;

	Error init(const Vector<uint8_t> &p_data, int p_size, const String &p_path);
	const Glyph &get_glyph(CharType p_char);
	int get_kerning(CharType p_a, CharType p_b) const;
	int get_glyph_count() const { return glyphs.size(); }
	int get_page_count() const { return pages.size(); }
	RID get_page_texture(int p_page) const {
		ERR_FAIL_INDEX_V(p_page, pages.size(), RID());
		return pages[p_page].texture;
	}
	Image get_page_image(int p_page) const;

	~DynamicFontAtSize();
};

// Opens the library, then the face, then sets the size. On an error it returns with whatever is
// open and leaves the cleanup to the destructor, so the caller must delete the object.
Error DynamicFontAtSize::init(const Vector<uint8_t> &p_data, int p_size, const String &p_path) {
	size = p_size;
	FT_Error err = FT_Init_FreeType(&library);
	if (err) {
		library = nullptr;
		ERR_PRINTS("Cannot start FreeType (error " + itos(err) + ").");
		return ERR_CANT_CREATE;
	}
	// FreeType does not copy this buffer: it reads glyphs from it later, so the bytes must stay in
	// place until the face is closed.
	err = FT_New_Memory_Face(library, p_data.ptr(), p_data.size(), 0, &face);
	if (err) {
		face = nullptr;
		ERR_PRINTS("Cannot open the font file '" + p_path + "': not a TrueType or OpenType font, or a damaged one (FreeType error " + itos(err) + ").");
		return ERR_FILE_CORRUPT;
	}
	FT_Select_Charmap(face, FT_ENCODING_UNICODE);
	// A width of 0 means the same as the height.
	err = FT_Set_Pixel_Sizes(face, 0, p_size);
	if (err) {
		ERR_PRINTS("The font file '" + p_path + "' has no size " + itos(p_size) + " (FreeType error " + itos(err) + ").");
		return ERR_INVALID_PARAMETER;
	}
	// FreeType gives metrics in 1/64 pixel: an ascender of 950 is 14.8 and becomes 15. The
	// descender is negative below the baseline, so -250 is negated and becomes 4.
	ascent = roundf(face->size->metrics.ascender / 64.0f);
	descent = roundf(-face->size->metrics.descender / 64.0f);
	return OK;
}

DynamicFontAtSize::~DynamicFontAtSize() {
	VisualServer *vs = VisualServer::get_singleton();
	for (int i = 0; i < pages.size(); i++) {
		// At shutdown the rendering server may already be gone, hence the test before freeing.
		if (vs && pages[i].texture.is_valid())
			vs->free(pages[i].texture);
	}
	// The face belongs to the library, so it has to be closed first.
	if (face)
		FT_Done_Face(face);
	if (library)
		FT_Done_FreeType(library);
}

// Smallest power of two not below p_v: 256 stays 256 and 257 gives 512. _place() passes at most
// 4096, so the shift cannot overflow.
static int _next_po2(int p_v) {
	int v = 1;
	while (v < p_v)
		v <<= 1;
	return v;
}

// Finds room for a w x h region: on the current shelf of the last page, on
// a new shelf below it, or on a new page.
bool DynamicFontAtSize::_place(int p_w, int p_h, int *r_page, int *r_x, int *r_y) {
	// The padding keeps neighbouring glyphs from touching in the atlas.
	int w = p_w + GLYPH_PADDING, h = p_h + GLYPH_PADDING;
	if (w > MAX_PAGE_SIZE || h > MAX_PAGE_SIZE)
		return false;
	if (pages.size()) {
		// Only the last page is tried; space left over in earlier pages is not used again.
		Page &p = pages.ptrw()[pages.size() - 1];
		// The row is full, so a new one starts below its tallest glyph. With a width of 256 and
		// shelf_x at 250, a region 11 wide would end at 261 and moves down.
		if (p.shelf_x + w > p.width) {
			p.shelf_y += p.shelf_h;
			p.shelf_x = 0;
			p.shelf_h = 0;
		}
		// Tested again after the move, since the region may be wider than this page or the rows
		// may have reached the bottom. In either case a new page follows.
		if (p.shelf_x + w <= p.width && p.shelf_y + h <= p.height) {
			*r_page = pages.size() - 1;
			*r_x = p.shelf_x;
			*r_y = p.shelf_y;
			p.shelf_x += w;
			// The row may still grow, because nothing has been placed below it yet.
			if (h > p.shelf_h)
				p.shelf_h = h;
			return true;
		}
	}
	Page p;
	// Usually 256 by 256, but a region 301 wide and 40 high gets a page of 512 by 256.
	p.width = MAX(PAGE_SIZE, _next_po2(w));
	p.height = MAX(PAGE_SIZE, _next_po2(h));
	p.pixels.resize(p.width * p.height * 2);
	uint8_t *px = p.pixels.ptrw();
	for (int i = 0; i < p.width * p.height; i++) {
		// White with zero alpha: glyphs later set just the alpha, and the colour comes from the
		// modulation when drawing.
		px[i * 2] = 255;
		px[i * 2 + 1] = 0;
	}
	DVector<uint8_t> d;
	d.resize(p.pixels.size());
	{
		// The inner block ends the write access before the array is handed to the image.
		DVector<uint8_t>::Write wr = d.write();
		memcpy(&wr[0], px, p.pixels.size());
	}
	// nearest filtering: glyphs drawn at whole pixels map texel to pixel
	// (without a rendering server the pages are kept for measuring only)
	if (VisualServer::get_singleton())
		p.texture = VisualServer::get_singleton()->texture_create_from_image(Image(p.width, p.height, 0, Image::FORMAT_GRAYSCALE_ALPHA, d), 0);
	// The region being placed takes the top left corner of the new page.
	p.shelf_x = w;
	p.shelf_h = h;
	pages.push_back(p);
	*r_page = pages.size() - 1;
	*r_x = 0;
	*r_y = 0;
	return true;
}

// Renders one character, copies it into the atlas and its texture, and returns where it lies. Each
// early return gives a glyph with page -1, which takes up its advance, if that is known by then,
// but is not drawn.
DynamicFontAtSize::Glyph DynamicFontAtSize::_rasterize(CharType p_char) {
	Glyph g;
	if (p_char < 0x20 || (p_char >= 0x7F && p_char < 0xA0))
		return g; // control characters take no room
	rasterizations++;
	// Gives 0 for a character the font lacks, and glyph 0 is the font's own "missing" sign, so
	// such text still shows something.
	FT_UInt index = FT_Get_Char_Index(face, p_char);
	FT_Error err = FT_Load_Glyph(face, index, FT_LOAD_DEFAULT);
	if (!err)
		err = FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
	// The result is cached by get_glyph() like any other, so this warning appears once per
	// character and size.
	if (err) {
		WARN_PRINTS(String("Cannot rasterise character " + itos(p_char) + " (FreeType error " + itos(err) + ")."));
		return g;
	}
	FT_GlyphSlot slot = face->glyph;
	// Whole-pixel advances keep the pen on whole pixels: 666/64 is 10.4 and becomes 10.
	g.advance = roundf(slot->advance.x / 64.0f);
	const FT_Bitmap &bm = slot->bitmap;
	int w = bm.width, h = bm.rows;
	// A space ends here: it has an advance but no pixels.
	if (w == 0 || h == 0)
		return g;
	if (bm.pixel_mode != FT_PIXEL_MODE_GRAY && bm.pixel_mode != FT_PIXEL_MODE_MONO)
		return g;
	int page, x, y;
	if (!_place(w, h, &page, &x, &y)) {
		WARN_PRINTS(String("Character " + itos(p_char) + " is too large for the glyph atlas (" + itos(w) + "x" + itos(h) + " pixels): not drawn."));
		return g;
	}
	// Taken after _place(), which may add a page and so move the array that holds them.
	Page &p = pages.ptrw()[page];
	// The glyph's pixels alone, for the texture upload; the page's copy in memory is written in
	// the same loop.
	DVector<uint8_t> sub;
	sub.resize(w * h * 2);
	{
		DVector<uint8_t>::Write wr = sub.write();
		uint8_t *px = p.pixels.ptrw();
		for (int j = 0; j < h; j++) {
			// Rows in a FreeType bitmap can be padded, so the step is the pitch, not the width.
			const uint8_t *row = bm.buffer + j * bm.pitch;
			for (int i = 0; i < w; i++) {
				uint8_t a;
				// One bit per pixel, leftmost in the highest bit: pixel 10 is in byte 1 under the
				// mask 0x80 >> 2, which is 0x20.
				if (bm.pixel_mode == FT_PIXEL_MODE_MONO)
					a = (row[i >> 3] & (0x80 >> (i & 7))) ? 255 : 0;
				else
					a = bm.num_grays == 256 ? row[i] : (uint8_t)(row[i] * 255 / MAX(1, bm.num_grays - 1));
				wr[(j * w + i) * 2] = 255;
				wr[(j * w + i) * 2 + 1] = a;
				px[((y + j) * p.width + x + i) * 2 + 1] = a;
			}
		}
	}
	// Sends just the glyph's rectangle, so adding a character does not upload the whole page
	// again.
	if (p.texture.is_valid() && VisualServer::get_singleton())
		VisualServer::get_singleton()->texture_set_data_partial(p.texture, Image(w, h, 0, Image::FORMAT_GRAYSCALE_ALPHA, sub), 0, 0, w, h, x, y);
	g.page = page;
	g.rect = Rect2(x, y, w, h);
	// bitmap_top counts upwards from the baseline while y on the canvas grows downwards, hence the
	// sign: 12 becomes -12.
	g.align = Vector2(slot->bitmap_left, -slot->bitmap_top);
	return g;
}

// Rasterises on the first request and then answers from the map, for failed and undrawn characters
// too. The reference points into the map and is gone once this object is deleted.
const DynamicFontAtSize::Glyph &DynamicFontAtSize::get_glyph(CharType p_char) {
	Glyph *g = glyphs.getptr(p_char);
	if (g)
		return *g;
	return glyphs.insert(p_char, _rasterize(p_char))->get();
}

int DynamicFontAtSize::get_kerning(CharType p_a, CharType p_b) const {
	// A p_b of 0 means that no character follows, so there is no pair to adjust.
	if (!p_b || !FT_HAS_KERNING(face))
		return 0;
	FT_Vector delta;
	if (FT_Get_Kerning(face, FT_Get_Char_Index(face, p_a), FT_Get_Char_Index(face, p_b), FT_KERNING_DEFAULT, &delta))
		return 0;
	// In 1/64 pixel and often negative: -70 becomes -1, moving the next character one pixel
	// closer.
	return (int)roundf(delta.x / 64.0f);
}

Image DynamicFontAtSize::get_page_image(int p_page) const {
	ERR_FAIL_INDEX_V(p_page, pages.size(), Image());
	const Page &p = pages[p_page];
	DVector<uint8_t> d;
	d.resize(p.pixels.size());
	{
		DVector<uint8_t>::Write wr = d.write();
		memcpy(&wr[0], p.pixels.ptr(), p.pixels.size());
	}
	return Image(p.width, p.height, 0, Image::FORMAT_GRAYSCALE_ALPHA, d);
}

// --- DynamicFontData ---------------------------------------------------------

void DynamicFontData::_clear_sizes() {
	// Failed sizes are stored as null, hence the test. Pointers handed out by get_size() are dead
	// after this, which is why DynamicFont asks for its cache on each call instead of keeping it.
	for (Map<int, DynamicFontAtSize *>::Element *E = sizes.front(); E; E = E->next())
		if (E->get())
			delete E->get();
	sizes.clear();
}

void DynamicFontData::set_font_path(const String &p_path) {
	if (p_path == font_path)
		return;
	// The caches must go before file_data is cleared, because their faces still read from it.
	_clear_sizes();
	font_path = p_path;
	file_data.clear();
	// Makes the next load_file() read the new path; nothing is read here.
	file_read = false;
	file_error = OK;
	emit_changed();
}

Error DynamicFontData::load_file() const {
	if (file_read)
		return file_error;
	// Set before anything can fail, so a bad file is tried and reported once and later calls
	// return the stored error. set_font_path() with a different path resets it.
	file_read = true;
	if (font_path.empty()) {
		file_error = ERR_UNCONFIGURED;
		ERR_PRINTS("A DynamicFontData without a font path.");
		return file_error;
	}
	Error err;
	FileAccess *f = FileAccess::open(font_path, FileAccess::READ, &err);
	if (!f) {
		file_error = ERR_FILE_CANT_OPEN;
		ERR_PRINTS("Cannot open the font file '" + font_path + "'.");
		return file_error;
	}
	uint64_t len = f->get_len();
	// Checked before the buffer is allocated, so a huge file costs no memory.
	if (len == 0 || len > MAX_FILE_SIZE) {
		memdelete(f);
		file_error = ERR_FILE_CORRUPT;
		ERR_PRINTS("The font file '" + font_path + "' is " + (len ? "larger than " + itos(MAX_FILE_SIZE / (1024 * 1024)) + " MiB" : String("empty")) + ".");
		return file_error;
	}
	file_data.resize(len);
	int got = f->get_buffer(file_data.ptrw(), len);
	memdelete(f);
	// A short read counts as a failure, so FreeType is not given a partly filled buffer.
	if ((uint64_t)got != len) {
		file_data.clear();
		file_error = ERR_FILE_CANT_READ;
		ERR_PRINTS("Cannot read the font file '" + font_path + "'.");
		return file_error;
	}
	// Opening one size checks the file.
	DynamicFontAtSize *s = new DynamicFontAtSize;
	Error e = s->init(file_data, 16, font_path);
	if (e != OK) {
		delete s;
		file_data.clear();
		file_error = e;
		return e;
	}
	// The size opened for the check is kept, so get_size(16) finds it ready.
	sizes[16] = s;
	return OK;
}

// Loads the file if needed, then returns the cache for this size, creating it on first use. The
// result is null for a size out of range, an unusable file or a size the font cannot provide, so
// callers must test it.
DynamicFontAtSize *DynamicFontData::get_size(int p_size) const {
	ERR_FAIL_COND_V(p_size < DynamicFont::MIN_SIZE || p_size > DynamicFont::MAX_SIZE, nullptr);
	if (load_file() != OK)
		return nullptr;
	Map<int, DynamicFontAtSize *>::Element *E = sizes.find(p_size);
	if (E)
		return E->get();
	DynamicFontAtSize *s = new DynamicFontAtSize;
	if (s->init(file_data, p_size, font_path) != OK) {
		delete s;
		s = nullptr;
	}
	// a failed size is remembered (null) and not tried again
	sizes[p_size] = s;
	return s;
}

void DynamicFontData::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_font_path", "path"), &DynamicFontData::set_font_path);
	ObjectTypeDB::bind_method(_MD("get_font_path"), &DynamicFontData::get_font_path);
	ADD_PROPERTY(PropertyInfo(Variant::STRING, "font_path", PROPERTY_HINT_FILE, "*.ttf,*.otf"), "set_font_path", "get_font_path");
}

DynamicFontData::~DynamicFontData() {
	_clear_sizes();
}

// --- DynamicFont -------------------------------------------------------------

DynamicFontAtSize *DynamicFont::_size_cache() const {
	// Null here, or from get_size(), makes the font act as an empty one: zero widths, no drawing,
	// and a height made of the extra spacing alone.
	if (data.is_null())
		return nullptr;
	return data->get_size(size);
}

void DynamicFont::set_font_data(const Ref<DynamicFontData> &p_data) {
	data = p_data;
	emit_changed();
}

void DynamicFont::set_size(int p_size) {
	// A size out of range is refused and the old one stays, with no change signal.
	ERR_FAIL_COND(p_size < MIN_SIZE || p_size > MAX_SIZE);
	size = p_size;
	emit_changed();
}

void DynamicFont::set_spacing(int p_type, int p_value) {
	ERR_FAIL_INDEX(p_type, 4);
	// Negative values are allowed and pull characters or lines together.
	ERR_FAIL_COND(p_value < -MAX_SPACING || p_value > MAX_SPACING);
	spacing[p_type] = p_value;
	emit_changed();
}

int DynamicFont::get_spacing(int p_type) const {
	ERR_FAIL_INDEX_V(p_type, 4, 0);
	return spacing[p_type];
}

float DynamicFont::get_height() const {
	return get_ascent() + get_descent();
}

float DynamicFont::get_ascent() const {
	DynamicFontAtSize *s = _size_cache();
	// With an ascent of 15 and a top spacing of 2 this gives 17, so the extra room lies above the
	// glyphs.
	return (s ? s->ascent : 0) + spacing[SPACING_TOP];
}

float DynamicFont::get_descent() const {
	DynamicFontAtSize *s = _size_cache();
	return (s ? s->descent : 0) + spacing[SPACING_BOTTOM];
}

int DynamicFont::get_kerning(CharType p_a, CharType p_b) const {
	DynamicFontAtSize *s = _size_cache();
	return s ? s->get_kerning(p_a, p_b) : 0;
}

Size2 DynamicFont::get_char_size(CharType p_char, CharType p_next) const {
	DynamicFontAtSize *s = _size_cache();
	if (!s)
		return Size2(0, get_height());
	// Measuring may rasterise the character, since the advance is stored with the glyph. An
	// advance of 10, a kerning of -1 and a spacing of 2 give 11; a space also gets its own extra.
	float w = s->get_glyph(p_char).advance + s->get_kerning(p_char, p_next) + spacing[SPACING_CHAR];
	if (p_char == ' ')
		w += spacing[SPACING_SPACE];
	return Size2(w, get_height());
}

// Draws one character with p_pos on the baseline and returns how far the pen moves.
float DynamicFont::draw_char_clipped(RID p_canvas_item, const Point2 &p_pos, CharType p_char, CharType p_next, const Color &p_modulate, float p_clip_x) const {
	DynamicFontAtSize *s = _size_cache();
	if (!s)
		return 0;
	const DynamicFontAtSize::Glyph &g = s->get_glyph(p_char);
	// Characters without pixels, or pages made without a rendering server, draw nothing but still
	// advance the pen.
	if (g.page >= 0 && s->get_page_texture(g.page).is_valid())
		font_draw_glyph(p_canvas_item, Rect2(p_pos + g.align, g.rect.size), s->get_page_texture(g.page), g.rect, p_modulate, p_clip_x);
	// The same sum as in get_char_size(); the two must stay equal, or drawn text would drift away
	// from its measured width.
	float w = g.advance + s->get_kerning(p_char, p_next) + spacing[SPACING_CHAR];
	if (p_char == ' ')
		w += spacing[SPACING_SPACE];
	return w;
}

// Counts the glyphs of the shared cache, so it includes characters used by other fonts with the
// same data and size. Like the queries below, it may load the file.
int DynamicFont::get_cached_glyph_count() const {
	DynamicFontAtSize *s = _size_cache();
	return s ? s->get_glyph_count() : 0;
}

uint64_t DynamicFont::get_rasterization_count() const {
	DynamicFontAtSize *s = _size_cache();
	return s ? s->rasterizations : 0;
}

int DynamicFont::get_atlas_page_count() const {
	DynamicFontAtSize *s = _size_cache();
	return s ? s->get_page_count() : 0;
}

RID DynamicFont::get_atlas_page_texture(int p_page) const {
	DynamicFontAtSize *s = _size_cache();
	return s ? s->get_page_texture(p_page) : RID();
}

Image DynamicFont::get_atlas_page_image(int p_page) const {
	DynamicFontAtSize *s = _size_cache();
	return s ? s->get_page_image(p_page) : Image();
}

void DynamicFont::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_font_data", "data:DynamicFontData"), &DynamicFont::set_font_data);
	ObjectTypeDB::bind_method(_MD("get_font_data:DynamicFontData"), &DynamicFont::get_font_data);
	ObjectTypeDB::bind_method(_MD("set_size", "size"), &DynamicFont::set_size);
	ObjectTypeDB::bind_method(_MD("get_size"), &DynamicFont::get_size);
	ObjectTypeDB::bind_method(_MD("set_spacing", "type", "value"), &DynamicFont::set_spacing);
	ObjectTypeDB::bind_method(_MD("get_spacing", "type"), &DynamicFont::get_spacing);
	ObjectTypeDB::bind_method(_MD("get_kerning", "char_a", "char_b"), &DynamicFont::get_kerning);

	ADD_PROPERTY(PropertyInfo(Variant::OBJECT, "font/font", PROPERTY_HINT_RESOURCE_TYPE, "DynamicFontData"), "set_font_data", "get_font_data");
	ADD_PROPERTY(PropertyInfo(Variant::INT, "font/size", PROPERTY_HINT_RANGE, "1,1024,1"), "set_size", "get_size");
	// The index is passed to the setter and getter as their first argument, so one pair of methods
	// serves the four spacing properties.
	ADD_PROPERTYI(PropertyInfo(Variant::INT, "extra_spacing/top", PROPERTY_HINT_RANGE, "-1024,1024,1"), "set_spacing", "get_spacing", SPACING_TOP);
	ADD_PROPERTYI(PropertyInfo(Variant::INT, "extra_spacing/bottom", PROPERTY_HINT_RANGE, "-1024,1024,1"), "set_spacing", "get_spacing", SPACING_BOTTOM);
	ADD_PROPERTYI(PropertyInfo(Variant::INT, "extra_spacing/char", PROPERTY_HINT_RANGE, "-1024,1024,1"), "set_spacing", "get_spacing", SPACING_CHAR);
	ADD_PROPERTYI(PropertyInfo(Variant::INT, "extra_spacing/space", PROPERTY_HINT_RANGE, "-1024,1024,1"), "set_spacing", "get_spacing", SPACING_SPACE);

	BIND_CONSTANT(SPACING_TOP);
	BIND_CONSTANT(SPACING_BOTTOM);
	BIND_CONSTANT(SPACING_CHAR);
	BIND_CONSTANT(SPACING_SPACE);
}

// --- Loading font files ------------------------------------------------------

Ref<Resource> ResourceFormatLoaderDynamicFont::load(const String &p_path, const String &p_original_path, Error *r_error) {
	Ref<DynamicFontData> data;
	data.instance();
	data->set_font_path(p_path);
	// Loading at once makes a bad file fail here, with an error code for the caller, and not when
	// text is first drawn.
	Error err = data->load_file();
	if (r_error)
		*r_error = err;
	if (err != OK)
		return Ref<Resource>();
	return data;
}

void ResourceFormatLoaderDynamicFont::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("ttf");
	p_extensions->push_back("otf");
}

bool ResourceFormatLoaderDynamicFont::handles_type(const String &p_type) const {
	return p_type == "DynamicFontData";
}

String ResourceFormatLoaderDynamicFont::get_resource_type(const String &p_path) const {
	// Lower case first, so "Font.TTF" is recognised as well.
	String ext = p_path.extension().to_lower();
	return (ext == "ttf" || ext == "otf") ? "DynamicFontData" : "";
}

// --- The default font --------------------------------------------------------

static Ref<Font> default_font;
// Tells "not tried yet" from "tried and failed", as default_font is null in both cases.
static bool default_font_tried = false;

Ref<Font> Font::get_default() {
	if (default_font_tried)
		return default_font;
	// Set before loading, so a call made while the font is still loading returns the null font
	// instead of recursing, and a failure is not retried on each call.
	default_font_tried = true;
	String path = GLOBAL_DEF("gui/default_font", "");
	int size = GLOBAL_DEF("gui/default_font_size", 16);
	Globals::get_singleton()->set_custom_property_info("gui/default_font", PropertyInfo(Variant::STRING, "gui/default_font", PROPERTY_HINT_FILE, "*.ttf,*.otf,*.tres,*.res,*.scn,*.tscn"));
	Globals::get_singleton()->set_custom_property_info("gui/default_font_size", PropertyInfo(Variant::INT, "gui/default_font_size", PROPERTY_HINT_RANGE, "1,1024,1"));
	if (path.empty()) {
#ifdef _WIN32
		// the Windows build ships the font beside the executable
		path = OS::get_singleton()->get_executable_path().get_base_dir() + "/DejaVuSans.ttf";
#else
		path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
#endif
	}
	String ext = path.extension().to_lower();
	// Other resources, such as a saved font, go through the resource loader and keep their own
	// size; the size setting applies to plain font files.
	if (ext != "ttf" && ext != "otf") {
		Ref<Font> f = ResourceLoader::load(path, "Font");
		if (f.is_null())
			ERR_PRINTS("Cannot load the default font '" + path + "' (setting \"gui/default_font\").");
		default_font = f;
		return default_font;
	}
	// Checked first to give a message that says how to solve it, where load_file() would merely
	// report that the file cannot be opened.
	if (!FileAccess::exists(path)) {
		ERR_PRINTS("The default font file '" + path + "' is missing: install the DejaVu fonts (Debian package fonts-dejavu-core) or name a font file in the setting \"gui/default_font\".");
		return default_font;
	}
	Ref<DynamicFontData> data;
	data.instance();
	data->set_font_path(path);
	if (data->load_file() != OK)
		return default_font;
	Ref<DynamicFont> font;
	font.instance();
	font->set_font_data(data);
	// A setting out of range is passed over, and the font keeps the size it was created with.
	if (size >= DynamicFont::MIN_SIZE && size <= DynamicFont::MAX_SIZE)
		font->set_size(size);
	default_font = font;
	return default_font;
}

// Drops the static reference, so the font can be freed once nobody else holds it. The next
// get_default() reads the settings and loads again.
void Font::clear_default() {
	default_font = Ref<Font>();
	default_font_tried = false;
}
