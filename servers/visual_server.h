#ifndef VX_VISUAL_SERVER_H
#define VX_VISUAL_SERVER_H

#include "core/object.h"

struct Color;
class Image;

// The rendering server interface. This base draws nothing: it is the server
// of the no-window mode, and the interface the rasterizer-backed server
// implements. Every query answers for what was really drawn, so the render
// infos of this server are 0.
class VisualServer : public Object {
	OBJ_TYPE(VisualServer, Object);

	static VisualServer *singleton;

protected:
	static void _bind_methods();

public:
	enum RenderInfo {
		INFO_OBJECTS_IN_FRAME,
		INFO_VERTICES_IN_FRAME,
		INFO_MATERIAL_CHANGES_IN_FRAME,
		INFO_SHADER_CHANGES_IN_FRAME,
		INFO_SURFACE_CHANGES_IN_FRAME,
		INFO_DRAW_CALLS_IN_FRAME,
		INFO_USAGE_VIDEO_MEM_TOTAL,
		INFO_VIDEO_MEM_USED,
		INFO_TEXTURE_MEM_USED,
		INFO_VERTEX_MEM_USED,
		INFO_MAX,
	};

	static VisualServer *get_singleton();

	virtual void init() {}
	virtual void sync() {}
	virtual void draw() {}
	virtual bool has_changed() const { return false; }
	virtual void finish() {}
	virtual int get_render_info(RenderInfo p_info) { return 0; }
	virtual void set_default_clear_color(const Color &p_color) {}
	virtual void set_boot_image(const Image &p_image, const Color &p_color, bool p_scale) {}

	VisualServer();
	virtual ~VisualServer();
};

#endif
