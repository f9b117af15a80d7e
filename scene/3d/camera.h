#ifndef VX_CAMERA_H
#define VX_CAMERA_H

#include "core/math/camera_matrix.h"
#include "scene/3d/spatial.h"

class Viewport;

// A point of view on the 3D world of its viewport, looking along its -z
// axis. The viewport's current camera drives the rendering server's
// camera, so each frame the scenario is culled through it.
//
// The first camera to enter a viewport without one becomes its current
// camera; a camera with `current` set takes over when it enters (or when
// make_current is called). When the current camera leaves or clear_current
// is called, the first other camera of the viewport (in tree order), if
// any, becomes current.
//
// A perspective camera sees `fov` degrees across the height of the
// viewport (`keep_aspect` KEEP_HEIGHT) or its width (KEEP_WIDTH); an
// orthogonal one sees `size` units across the same side. It draws the
// instances whose layers share a bit with `cull_mask`.
//
// Non-finite values are refused; a fov outside [1, 179] and a size below
// 0.001 are clamped with an error. The near and far distances are kept as
// set, but the server is given a perspective near of at least 0.001 and a
// far beyond the near (near + 0.001) with an error while they are not.
class Camera : public Spatial {
	OBJ_TYPE(Camera, Spatial);

public:
	enum Projection {
		PROJECTION_PERSPECTIVE,
		PROJECTION_ORTHOGONAL,
	};

	enum KeepAspect {
		KEEP_WIDTH,
		KEEP_HEIGHT,
	};

private:
	RID camera;
	Projection mode = PROJECTION_PERSPECTIVE;
	float fov = 65;
	float size = 1;
	float znear = 0.1;
	float zfar = 100;
	KeepAspect keep_aspect = KEEP_HEIGHT;
	uint32_t cull_mask = 0xFFFFFFFF;
	bool current = false;
	Viewport *viewport = nullptr; // while in the world

	friend class Viewport;
	void _current_lost() { current = false; }
	void _update_camera_mode();
	void _effective_range(float &r_near, float &r_far, bool p_report) const;
	CameraMatrix _get_projection(const Size2 &p_size) const;
	Size2 _viewport_size() const;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	RID get_camera_rid() const { return camera; }

	void set_perspective(float p_fov_degrees, float p_near, float p_far);
	void set_orthogonal(float p_size, float p_near, float p_far);
	void set_projection(Projection p_mode);
	Projection get_projection() const { return mode; }
	void set_fov(float p_degrees);
	float get_fov() const { return fov; }
	void set_size(float p_size);
	float get_size() const { return size; }
	void set_znear(float p_near);
	float get_znear() const { return znear; }
	void set_zfar(float p_far);
	float get_zfar() const { return zfar; }
	void set_keep_aspect_mode(KeepAspect p_mode);
	KeepAspect get_keep_aspect_mode() const { return keep_aspect; }
	void set_cull_mask(uint32_t p_mask);
	uint32_t get_cull_mask() const { return cull_mask; }

	void make_current();
	void clear_current();
	void set_current(bool p_current);
	bool is_current() const;

	// The camera's transform as the server gets it (without scale).
	Transform get_camera_transform() const { return get_global_transform().orthonormalized(); }
	// Through a point of the viewport (pixels from its top left): where a
	// ray from the camera starts and its direction, in global space; and
	// where a global point shows in the viewport. Outside the tree they
	// work on a 1 x 1 viewport.
	Vector3 project_ray_origin(const Point2 &p_pos) const;
	Vector3 project_ray_normal(const Point2 &p_pos) const;
	Point2 unproject_position(const Vector3 &p_pos) const;
	// Whether a global point is behind the near plane.
	bool is_position_behind(const Vector3 &p_pos) const;

	Camera();
	~Camera();
};

#endif
