#ifndef VX_DYNAMIC_FONT_H
#define VX_DYNAMIC_FONT_H

#include "core/io/resource_loader.h"
#include "scene/resources/font.h"

class DynamicFontAtSize;

// A TrueType or OpenType font file, read through the file system (so
// "res://" paths and packs work). The file is read on first use; its
// rasterised sizes are shared by every DynamicFont that uses it.
class DynamicFontData : public Resource {
	OBJ_TYPE(DynamicFontData, Resource);

	friend class DynamicFont;

	String font_path;
	mutable Vector<uint8_t> file_data;
	mutable bool file_read = false;
	mutable Error file_error = OK;
	mutable Map<int, DynamicFontAtSize *> sizes;

	void _clear_sizes();

protected:
	static void _bind_methods();

public:
	// Files larger than this are refused (the largest CJK fonts are about
	// a third of it).
	enum { MAX_FILE_SIZE = 64 * 1024 * 1024 };

	void set_font_path(const String &p_path);
	String get_font_path() const { return font_path; }

	// Reads the file and checks that it is a font FreeType can open (OK, or
	// an error that was reported with the file's name).
	Error load_file() const;

	// The rasterised glyphs of one pixel size (null when the file is bad).
	DynamicFontAtSize *get_size(int p_size) const;

	DynamicFontData() {}
	~DynamicFontData();
};

// A DynamicFontData at a pixel size, with extra spacing. Glyphs are
// rasterised on first use, once per size, into atlas pages (textures of the
// rendering server, added as they fill up), and kerned with the font's
// kerning table.
class DynamicFont : public Font {
	OBJ_TYPE(DynamicFont, Font);

public:
	enum SpacingType {
		SPACING_TOP,
		SPACING_BOTTOM,
		SPACING_CHAR,
		SPACING_SPACE,
	};

	enum {
		MIN_SIZE = 1,
		MAX_SIZE = 1024,
		MAX_SPACING = 1024,
	};

private:
	Ref<DynamicFontData> data;
	int size = 16;
	int spacing[4] = { 0, 0, 0, 0 };

	DynamicFontAtSize *_size_cache() const;

protected:
	static void _bind_methods();

public:
	void set_font_data(const Ref<DynamicFontData> &p_data);
	Ref<DynamicFontData> get_font_data() const { return data; }
	void set_size(int p_size);
	int get_size() const { return size; }
	void set_spacing(int p_type, int p_value);
	int get_spacing(int p_type) const;

	virtual float get_height() const override;
	virtual float get_ascent() const override;
	virtual float get_descent() const override;
	virtual Size2 get_char_size(CharType p_char, CharType p_next = 0) const override;
	virtual float draw_char_clipped(RID p_canvas_item, const Point2 &p_pos, CharType p_char, CharType p_next, const Color &p_modulate, float p_clip_x) const override;

	// The kerning between two characters at this size (pixels, usually
	// negative).
	int get_kerning(CharType p_a, CharType p_b) const;

	// The glyph cache of this font's data at this size: glyphs rasterised so
	// far, how many rasterisations were made, and the atlas pages.
	int get_cached_glyph_count() const;
	uint64_t get_rasterization_count() const;
	int get_atlas_page_count() const;
	RID get_atlas_page_texture(int p_page) const;
	Image get_atlas_page_image(int p_page) const;

	DynamicFont() {}
};


// ".ttf" and ".otf" files load as DynamicFontData.
class ResourceFormatLoaderDynamicFont : public ResourceFormatLoader {
public:
	virtual Ref<Resource> load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
	virtual void get_recognized_extensions(List<String> *p_extensions) const override;
	virtual bool handles_type(const String &p_type) const override;
	virtual String get_resource_type(const String &p_path) const override;
};

#endif
