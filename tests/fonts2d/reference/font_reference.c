/*
 * Renders one line of text with FreeType alone, for comparison with the
 * engine's text drawing: white text composited over black, one glyph after
 * the other (coverage a over the image: out = a + out * (1 - a)).
 *
 *   font_reference FONT SIZE PEN_X PEN_Y WIDTH HEIGHT CLIP_W TEXT OUT.pgm
 *
 * The pen starts at (PEN_X, PEN_Y) on the baseline and advances by the
 * hinted advance of every glyph plus the kerning to the next one (both
 * rounded to whole pixels). With CLIP_W >= 0 nothing is drawn from
 * x = PEN_X + CLIP_W on. TEXT is UTF-8. Writes a binary PGM and prints the
 * line metrics: "ascent A descent D width W".
 */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <ft2build.h>
#include FT_FREETYPE_H

static unsigned long next_utf8(const unsigned char **s) {
	const unsigned char *p = *s;
	unsigned long c = *p++;
	int extra = 0;
	if (c >= 0xF0) {
		c &= 0x07;
		extra = 3;
	} else if (c >= 0xE0) {
		c &= 0x0F;
		extra = 2;
	} else if (c >= 0xC0) {
		c &= 0x1F;
		extra = 1;
	}
	while (extra-- > 0 && (*p & 0xC0) == 0x80)
		c = (c << 6) | (*p++ & 0x3F);
	*s = p;
	return c;
}

int main(int argc, char **argv) {
	if (argc != 10) {
		fprintf(stderr, "usage: font_reference FONT SIZE PEN_X PEN_Y WIDTH HEIGHT CLIP_W TEXT OUT.pgm\n");
		return 2;
	}
	int size = atoi(argv[2]);
	int pen_x = atoi(argv[3]), pen_y = atoi(argv[4]);
	int width = atoi(argv[5]), height = atoi(argv[6]);
	int clip_w = atoi(argv[7]);
	const unsigned char *text = (const unsigned char *)argv[8];
	if (size < 1 || width < 1 || height < 1 || width > 8192 || height > 8192) {
		fprintf(stderr, "font_reference: bad size\n");
		return 2;
	}
	int clip_x = clip_w < 0 ? width : pen_x + clip_w;

	FT_Library lib;
	FT_Face face;
	if (FT_Init_FreeType(&lib) || FT_New_Face(lib, argv[1], 0, &face)) {
		fprintf(stderr, "font_reference: cannot open %s\n", argv[1]);
		return 1;
	}
	FT_Select_Charmap(face, FT_ENCODING_UNICODE);
	if (FT_Set_Pixel_Sizes(face, 0, size)) {
		fprintf(stderr, "font_reference: cannot set size %d\n", size);
		return 1;
	}

	float *img = calloc((size_t)width * height, sizeof(float));
	unsigned long chars[1024];
	int n = 0;
	while (*text && n < 1024)
		chars[n++] = next_utf8(&text);

	int x = pen_x;
	for (int i = 0; i < n; i++) {
		FT_UInt index = FT_Get_Char_Index(face, chars[i]);
		if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) || FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL))
			continue;
		FT_GlyphSlot g = face->glyph;
		int left = x + g->bitmap_left, top = pen_y - g->bitmap_top;
		for (unsigned int r = 0; r < g->bitmap.rows; r++) {
			for (unsigned int c = 0; c < g->bitmap.width; c++) {
				int px = left + (int)c, py = top + (int)r;
				if (px < 0 || py < 0 || px >= width || py >= height || px >= clip_x)
					continue;
				float a = g->bitmap.buffer[r * g->bitmap.pitch + c] / 255.0f;
				float *d = &img[py * width + px];
				*d = a + *d * (1.0f - a);
			}
		}
		int advance = (int)lroundf(g->advance.x / 64.0f);
		int kern = 0;
		if (i + 1 < n && FT_HAS_KERNING(face)) {
			FT_Vector k;
			if (!FT_Get_Kerning(face, index, FT_Get_Char_Index(face, chars[i + 1]), FT_KERNING_DEFAULT, &k))
				kern = (int)lroundf(k.x / 64.0f);
		}
		x += advance + kern;
	}

	FILE *f = fopen(argv[9], "wb");
	if (!f) {
		fprintf(stderr, "font_reference: cannot write %s\n", argv[9]);
		return 1;
	}
	fprintf(f, "P5\n%d %d\n255\n", width, height);
	for (int i = 0; i < width * height; i++)
		fputc((int)lroundf(img[i] * 255.0f), f);
	fclose(f);
	printf("ascent %d descent %d width %d\n", (int)lroundf(face->size->metrics.ascender / 64.0f),
			(int)lroundf(-face->size->metrics.descender / 64.0f), x - pen_x);
	free(img);
	FT_Done_Face(face);
	FT_Done_FreeType(lib);
	return 0;
}
