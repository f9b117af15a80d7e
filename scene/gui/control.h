#ifndef VX_CONTROL_H
#define VX_CONTROL_H

#include "core/math/math_2d.h"
#include "core/os/os.h"
#include "scene/2d/canvas_item.h"
#include "scene/main/viewport.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"
#include "scene/resources/theme.h"

// The base of every GUI widget: a canvas item that owns a rectangle.
//
// Layout. Each edge of the rectangle is a margin measured from an anchor
// on the parent's area (the parent control's size, or the viewport's
// visible rectangle for a control without a parent control): BEGIN from
// the parent's left/top, END from its right/bottom (positive inwards),
// RATIO as a fraction of the parent's extent, CENTER from the parent's
// middle (positive towards the begin side). The rectangle is recomputed
// whenever a margin, an anchor, the minimum size or the parent's rectangle
// changes, and is never smaller than get_combined_minimum_size(): the
// larger of custom_minimum_size and what the widget itself needs
// (get_minimum_size(), which widgets override). A widget whose minimum
// size changes calls minimum_size_changed(); the update is deferred to the
// next message-queue flush and climbs to the parent controls, so
// containers re-lay their children once per flush.
//
// Size flags (SIZE_EXPAND, SIZE_FILL) and the stretch ratio are read by
// the containers.
//
// Theme. get_icon / get_stylebox / get_font / get_color / get_constant /
// get_shader look up, in order: the control's own override (when no type
// is given), the themes of the control and its ancestor controls (nearest
// first, under the control's class name or the given type), and lastly
// the default theme.
//
// Focus. A control with FOCUS_CLICK takes the keyboard focus when clicked,
// one with FOCUS_ALL also from "ui_focus_next"/"ui_focus_prev" (Tab) and
// the direction actions ("ui_left" ...): those follow the focus_neighbour
// paths when set, else the nearest control lying wholly in that direction.
//
// Input. The viewport hit-tests the mouse against the controls (last child
// on top), delivers events through "_input_event" and the "input_event"
// signal, and lets them travel up to the parents unless a control stops
// the mouse or accepts the event (accept_event()).
class Control : public CanvasItem {
	OBJ_TYPE(Control, CanvasItem);

public:
	enum AnchorType {
		ANCHOR_BEGIN,
		ANCHOR_END,
		ANCHOR_RATIO,
		ANCHOR_CENTER,
	};

	enum FocusMode {
		FOCUS_NONE,
		FOCUS_CLICK,
		FOCUS_ALL,
	};

	enum SizeFlags {
		SIZE_EXPAND = 1,
		SIZE_FILL = 2,
		SIZE_EXPAND_FILL = SIZE_EXPAND | SIZE_FILL,
	};

	enum CursorShape {
		CURSOR_ARROW,
		CURSOR_IBEAM,
		CURSOR_POINTING_HAND,
		CURSOR_CROSS,
		CURSOR_WAIT,
		CURSOR_BUSY,
		CURSOR_DRAG,
		CURSOR_CAN_DROP,
		CURSOR_FORBIDDEN,
		CURSOR_VSIZE,
		CURSOR_HSIZE,
		CURSOR_BDIAGSIZE,
		CURSOR_FDIAGSIZE,
		CURSOR_MOVE,
		CURSOR_VSPLIT,
		CURSOR_HSPLIT,
		CURSOR_HELP,
		CURSOR_MAX
	};

	enum {
		NOTIFICATION_RESIZED = 40,
		NOTIFICATION_MOUSE_ENTER = 41,
		NOTIFICATION_MOUSE_EXIT = 42,
		NOTIFICATION_FOCUS_ENTER = 43,
		NOTIFICATION_FOCUS_EXIT = 44,
		NOTIFICATION_THEME_CHANGED = 45,
		NOTIFICATION_MODAL_CLOSE = 46,
	};

private:
	struct Data {
		Point2 pos_cache;
		Size2 size_cache;

		float margin[4];
		AnchorType anchor[4];
		FocusMode focus_mode = FOCUS_NONE;

		float rotation = 0;
		Vector2 scale = Vector2(1, 1);

		bool pending_resize = false;
		int h_size_flags = SIZE_FILL;
		int v_size_flags = SIZE_FILL;
		float expand = 1.0; // the stretch ratio
		bool pending_min_size_update = false;
		Point2 custom_minimum_size;

		bool ignore_mouse = false;
		bool stop_mouse = true;
		bool block_minimum_size_adjust = false;
		bool disable_visibility_clip = false;

		Control *parent = nullptr;
		ObjectID drag_owner = 0;
		bool modal_exclusive = false;
		uint64_t modal_frame = 0;
		Ref<Theme> theme;
		Control *theme_owner = nullptr;
		String tooltip;
		CursorShape default_cursor = CURSOR_ARROW;

		List<Control *>::Element *MI = nullptr; // modal stack entry
		List<Control *>::Element *SI = nullptr; // subwindow entry
		List<Control *>::Element *RI = nullptr; // root entry

		CanvasItem *parent_canvas_item = nullptr;
		ObjectID modal_prev_focus_owner = 0;

		NodePath focus_neighbour[4];

		HashMap<StringName, Ref<Texture>, StringNameHasher> icon_override;
		HashMap<StringName, Ref<Resource>, StringNameHasher> shader_override;
		HashMap<StringName, Ref<StyleBox>, StringNameHasher> style_override;
		HashMap<StringName, Ref<Font>, StringNameHasher> font_override;
		HashMap<StringName, Color, StringNameHasher> color_override;
		HashMap<StringName, int, StringNameHasher> constant_override;
	} data;

	friend class Viewport;

	void _size_changed();
	void _update_minimum_size();
	void _theme_changed();
	void _set_anchor(Margin p_margin, AnchorType p_anchor);
	float _get_parent_range(int p_idx) const;
	friend class Container;
	float _s2a(float p_val, AnchorType p_anchor, float p_range) const;
	float _a2s(float p_val, AnchorType p_anchor, float p_range) const;
	void _propagate_theme_changed(CanvasItem *p_at, Control *p_owner);
	void _window_find_focus_neighbour(const Vector2 &p_dir, Node *p_at, const Point2 *p_points, float p_min, float &r_closest_dist, Control **r_closest);
	Control *_get_focus_neighbour(Margin p_margin, int p_count = 0);
	void _modal_stack_remove();
	void _modal_set_prev_focus_owner(ObjectID p_prev);
	void _set_global_pos(const Point2 &p_pos) { set_global_pos(p_pos); }
	void _set_rotation_deg(float p_degrees) { set_rotation_deg(p_degrees); }
	void _set_size(const Size2 &p_size) { set_size(p_size); }
	void _set_pos(const Point2 &p_pos) { set_pos(p_pos); }
	Ref<Texture> _get_icon_bind(const StringName &p_name, const StringName &p_type) const { return get_icon(p_name, p_type); }
	Ref<StyleBox> _get_stylebox_bind(const StringName &p_name, const StringName &p_type) const { return get_stylebox(p_name, p_type); }
	Ref<Font> _get_font_bind(const StringName &p_name, const StringName &p_type) const { return get_font(p_name, p_type); }
	Ref<Resource> _get_shader_bind(const StringName &p_name, const StringName &p_type) const { return get_shader(p_name, p_type); }
	Color _get_color_bind(const StringName &p_name, const StringName &p_type) const { return get_color(p_name, p_type); }
	int _get_constant_bind(const StringName &p_name, const StringName &p_type) const { return get_constant(p_name, p_type); }
	void _set_anchor_bind(Margin p_margin, AnchorType p_anchor, bool p_keep) { set_anchor(p_margin, p_anchor, p_keep); }
	void _set_anchor_and_margin_bind(Margin p_margin, AnchorType p_anchor, float p_pos) { set_anchor_and_margin(p_margin, p_anchor, p_pos); }
	void _add_shader_override_bind(const StringName &p_name, const Ref<Resource> &p_shader) { add_shader_override(p_name, p_shader); }
	Control *_find_next_valid_focus_bind() const { return find_next_valid_focus(); }
	Control *_find_prev_valid_focus_bind() const { return find_prev_valid_focus(); }
	void _set_drag_forwarding_bind(Object *p_target);
	void _set_drag_preview_bind(Object *p_control);
	Control *_get_focus_owner_bind() const { return get_focus_owner(); }
	String _get_tooltip_bind() const { return get_tooltip(Point2()); }
	void _set_tooltip_bind(const String &p_tooltip) { set_tooltip(p_tooltip); }
	Vector2 _get_rect_pos() const { return data.pos_cache; }
	Vector2 _get_rect_size() const { return data.size_cache; }
	void _set_focus_neighbour_bind(Margin p_margin, const NodePath &p_path) { set_focus_neighbour(p_margin, p_path); }
	CursorShape _get_cursor_shape_bind(const Point2 &p_pos) const { return get_cursor_shape(p_pos); }
	void _grab_click_focus_bind() { grab_click_focus(); }
	void _set_h_size_flags_bind(int p_flags) { set_h_size_flags(p_flags); }
	void _set_v_size_flags_bind(int p_flags) { set_v_size_flags(p_flags); }
	void _set_rect_rotation_deg(float p_degrees) { set_rotation_deg(p_degrees); }
	Viewport *_get_gui_viewport() const;

protected:
	virtual void add_child_notify(Node *p_child) override;
	virtual void remove_child_notify(Node *p_child) override;
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	void _notification(int p_what);
	static void _bind_methods();

public:
	// --- Geometry ---------------------------------------------------------

	virtual Size2 get_minimum_size() const;
	virtual Size2 get_combined_minimum_size() const;
	virtual bool has_point(const Point2 &p_point) const;
	virtual bool clips_input() const;
	virtual void set_drag_forwarding(Control *p_target);
	virtual Variant get_drag_data(const Point2 &p_point);
	virtual bool can_drop_data(const Point2 &p_point, const Variant &p_data) const;
	virtual void drop_data(const Point2 &p_point, const Variant &p_data);
	virtual String get_tooltip(const Point2 &p_pos) const;
	virtual CursorShape get_cursor_shape(const Point2 &p_pos = Point2()) const;
	virtual bool is_text_field() const;

	virtual Matrix32 get_transform() const override;
	virtual Rect2 get_item_rect() const override;

	// Queues a deferred minimum-size update (see above).
	void minimum_size_changed();

	void set_anchor(Margin p_margin, AnchorType p_anchor, bool p_keep_margin = false);
	AnchorType get_anchor(Margin p_margin) const;
	void set_margin(Margin p_margin, float p_value);
	float get_margin(Margin p_margin) const;
	void set_anchor_and_margin(Margin p_margin, AnchorType p_anchor, float p_pos);
	// (left, top) and (right, bottom) margins, stored as they are.
	void set_begin(const Point2 &p_point);
	void set_end(const Point2 &p_point);
	Point2 get_begin() const;
	Point2 get_end() const;

	void set_pos(const Point2 &p_point);
	void set_size(const Size2 &p_size);
	void set_global_pos(const Point2 &p_point);
	Point2 get_pos() const;
	Point2 get_global_pos() const;
	Size2 get_size() const;
	Rect2 get_rect() const;
	Rect2 get_global_rect() const;
	// The rectangle on the window (with the canvas transform).
	Rect2 get_window_rect() const;
	Size2 get_parent_area_size() const;
	void set_area_as_parent_rect(int p_margin = 0);

	void set_custom_minimum_size(const Size2 &p_custom);
	Size2 get_custom_minimum_size() const;

	void set_rotation(float p_radians);
	float get_rotation() const;
	void set_rotation_deg(float p_degrees);
	float get_rotation_deg() const;
	void set_scale(const Vector2 &p_scale);
	Vector2 get_scale() const;

	void set_block_minimum_size_adjust(bool p_block);
	bool is_minimum_size_adjust_blocked() const;
	void set_disable_visibility_clip(bool p_ignore);
	bool is_visibility_clip_disabled() const;

	// --- Size flags -------------------------------------------------------

	void set_h_size_flags(int p_flags);
	int get_h_size_flags() const;
	void set_v_size_flags(int p_flags);
	int get_v_size_flags() const;
	void set_stretch_ratio(float p_ratio);
	float get_stretch_ratio() const;

	// --- Focus ------------------------------------------------------------

	void set_focus_mode(FocusMode p_focus_mode);
	FocusMode get_focus_mode() const;
	bool has_focus() const;
	void grab_focus();
	void release_focus();
	Control *find_next_valid_focus() const;
	Control *find_prev_valid_focus() const;
	void set_focus_neighbour(Margin p_margin, const NodePath &p_neighbour);
	NodePath get_focus_neighbour(Margin p_margin) const;
	// The control focus moves to from here in that direction (may be null).
	Control *get_focus_neighbour_control(Margin p_margin);
	Control *get_focus_owner() const;

	// --- Input ------------------------------------------------------------

	void accept_event();
	void show_modal(bool p_exclusive = false);
	void set_ignore_mouse(bool p_ignore);
	bool is_ignoring_mouse() const;
	void set_stop_mouse(bool p_stop);
	bool is_stopping_mouse() const;
	void grab_click_focus();
	void force_drag(const Variant &p_data, Control *p_control);
	void set_drag_preview(Control *p_control);
	void warp_mouse(const Point2 &p_to_pos);

	void set_tooltip(const String &p_tooltip);
	void set_default_cursor_shape(CursorShape p_shape);
	CursorShape get_default_cursor_shape() const;

	// The nearest ancestor that is a Control (none past a top-level one).
	Control *get_parent_control() const;
	// The outermost control of this control's chain of parent controls.
	Control *get_root_parent_control() const;
	bool is_window() const; // registered as a root or a subwindow

	// --- Theme ------------------------------------------------------------

	void set_theme(const Ref<Theme> &p_theme);
	Ref<Theme> get_theme() const;

	void add_icon_override(const StringName &p_name, const Ref<Texture> &p_icon);
	void add_shader_override(const StringName &p_name, const Ref<Resource> &p_shader);
	void add_style_override(const StringName &p_name, const Ref<StyleBox> &p_style);
	void add_font_override(const StringName &p_name, const Ref<Font> &p_font);
	void add_color_override(const StringName &p_name, const Color &p_color);
	void add_constant_override(const StringName &p_name, int p_constant);
	// Removing an override of a value kind (color, constant).
	void remove_color_override(const StringName &p_name);
	void remove_constant_override(const StringName &p_name);

	Ref<Texture> get_icon(const StringName &p_name, const StringName &p_type = StringName()) const;
	Ref<Resource> get_shader(const StringName &p_name, const StringName &p_type = StringName()) const;
	Ref<StyleBox> get_stylebox(const StringName &p_name, const StringName &p_type = StringName()) const;
	Ref<Font> get_font(const StringName &p_name, const StringName &p_type = StringName()) const;
	Color get_color(const StringName &p_name, const StringName &p_type = StringName()) const;
	int get_constant(const StringName &p_name, const StringName &p_type = StringName()) const;

	bool has_icon_override(const StringName &p_name) const;
	bool has_shader_override(const StringName &p_name) const;
	bool has_stylebox_override(const StringName &p_name) const;
	bool has_font_override(const StringName &p_name) const;
	bool has_color_override(const StringName &p_name) const;
	bool has_constant_override(const StringName &p_name) const;

	bool has_icon(const StringName &p_name, const StringName &p_type = StringName()) const;
	bool has_shader(const StringName &p_name, const StringName &p_type = StringName()) const;
	bool has_stylebox(const StringName &p_name, const StringName &p_type = StringName()) const;
	bool has_font(const StringName &p_name, const StringName &p_type = StringName()) const;
	bool has_color(const StringName &p_name, const StringName &p_type = StringName()) const;
	bool has_constant(const StringName &p_name, const StringName &p_type = StringName()) const;

	// The control whose theme this control uses (itself or an ancestor).
	Control *get_theme_owner() const { return data.theme_owner; }

	Control();
	~Control();
};


#endif
