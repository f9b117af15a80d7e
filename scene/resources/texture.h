#ifndef VX_TEXTURE_H
#define VX_TEXTURE_H

#include "core/image.h"
#include "core/math/math_2d.h"
#include "core/resource.h"
#include "servers/visual_server.h"

// Something a canvas item can draw: a size, a rendering-server texture and
// the three ways of drawing it (at a point, stretched into a rectangle,
// or a region of it into a rectangle). Subclasses that show only part of
// another texture (atlases) translate regions in get_rect_region.
class Texture : public Resource {
	OBJ_TYPE(Texture, Resource);
	RES_BASE_EXTENSION("tex");

protected:
	static void _bind_methods();

public:
	enum Flags {
		FLAG_MIPMAPS = VisualServer::TEXTURE_FLAG_MIPMAPS,
		FLAG_REPEAT = VisualServer::TEXTURE_FLAG_REPEAT,
		FLAG_FILTER = VisualServer::TEXTURE_FLAG_FILTER,
		FLAG_ANISOTROPIC_FILTER = VisualServer::TEXTURE_FLAG_ANISOTROPIC_FILTER,
		FLAG_CONVERT_TO_LINEAR = VisualServer::TEXTURE_FLAG_CONVERT_TO_LINEAR,
		FLAG_MIRRORED_REPEAT = VisualServer::TEXTURE_FLAG_MIRRORED_REPEAT,
		FLAGS_DEFAULT = FLAG_MIPMAPS | FLAG_REPEAT | FLAG_FILTER,
	};

	virtual int get_width() const = 0;
	virtual int get_height() const = 0;
	virtual Size2 get_size() const { return Size2(get_width(), get_height()); }
	virtual RID get_rid() const override = 0;
	virtual bool has_alpha() const = 0;
	virtual void set_flags(uint32_t p_flags) = 0;
	virtual uint32_t get_flags() const = 0;

	virtual void draw(RID p_canvas_item, const Point2 &p_pos, const Color &p_modulate = Color(1, 1, 1), bool p_transpose = false) const;
	virtual void draw_rect(RID p_canvas_item, const Rect2 &p_rect, bool p_tile = false, const Color &p_modulate = Color(1, 1, 1), bool p_transpose = false) const;
	virtual void draw_rect_region(RID p_canvas_item, const Rect2 &p_rect, const Rect2 &p_src_rect, const Color &p_modulate = Color(1, 1, 1), bool p_transpose = false) const;
	// The rectangle and source region to draw on the underlying server
	// texture for p_rect showing p_src of this texture; false when nothing
	// of it is visible.
	virtual bool get_rect_region(const Rect2 &p_rect, const Rect2 &p_src, Rect2 &r_rect, Rect2 &r_src) const;

	Texture() {}
};

// A texture made from an image, uploaded to the rendering server. Saved as
// its image (lossless) and flags; PNG and WebP files load as one by path.
class ImageTexture : public Texture {
	OBJ_TYPE(ImageTexture, Texture);
	RES_BASE_EXTENSION("tex");

	RID texture;
	Image image;
	int w = 0, h = 0;
	uint32_t flags = FLAGS_DEFAULT;
	Size2 size_override;
	bool alpha = false;

	void _upload();

protected:
	static void _bind_methods();

public:
	void create(int p_width, int p_height, Image::Format p_format, uint32_t p_flags = FLAGS_DEFAULT);
	void create_from_image(const Image &p_image, uint32_t p_flags = FLAGS_DEFAULT);
	Error load(const String &p_path);

	void set_data(const Image &p_image);
	Image get_data() const { return image; }

	void set_flags(uint32_t p_flags) override;
	uint32_t get_flags() const override { return flags; }
	int get_width() const override;
	int get_height() const override;
	RID get_rid() const override { return texture; }
	bool has_alpha() const override { return alpha; }
	// Draws the texture at this size instead of its image's (0,0: the image's).
	void set_size_override(const Size2 &p_size);
	Size2 get_size_override() const { return size_override; }

	ImageTexture();
	~ImageTexture();
};

// A region of another texture, drawn as a texture of the region's size.
// `margin` adds transparent space around it (left/top in the position,
// right/bottom through the size), as trimmed sprite sheets need.
class AtlasTexture : public Texture {
	OBJ_TYPE(AtlasTexture, Texture);
	RES_BASE_EXTENSION("atex");

	Ref<Texture> atlas;
	Rect2 region;
	Rect2 margin;

protected:
	static void _bind_methods();

public:
	void set_atlas(const Ref<Texture> &p_atlas);
	Ref<Texture> get_atlas() const { return atlas; }
	void set_region(const Rect2 &p_region);
	Rect2 get_region() const { return region; }
	void set_margin(const Rect2 &p_margin);
	Rect2 get_margin() const { return margin; }

	int get_width() const override;
	int get_height() const override;
	RID get_rid() const override;
	bool has_alpha() const override;
	void set_flags(uint32_t p_flags) override;
	uint32_t get_flags() const override;

	void draw(RID p_canvas_item, const Point2 &p_pos, const Color &p_modulate = Color(1, 1, 1), bool p_transpose = false) const override;
	void draw_rect(RID p_canvas_item, const Rect2 &p_rect, bool p_tile = false, const Color &p_modulate = Color(1, 1, 1), bool p_transpose = false) const override;
	void draw_rect_region(RID p_canvas_item, const Rect2 &p_rect, const Rect2 &p_src_rect, const Color &p_modulate = Color(1, 1, 1), bool p_transpose = false) const override;
	bool get_rect_region(const Rect2 &p_rect, const Rect2 &p_src, Rect2 &r_rect, Rect2 &r_src) const override;

	AtlasTexture() {}
};

#endif
