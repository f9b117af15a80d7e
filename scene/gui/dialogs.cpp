/*
 * Runs titled popup windows: draws the panel and title, moves the window by its title bar, and
 * lays out the dialogs' content above a row of buttons. The content children overlap in one shared
 * area, so the minimum size takes their maximum, and the layout gives them all the same rectangle.
 * Button presses come back through methods connected by name, which hide the dialog first and only
 * then call the virtual hook and emit. Hiding may destroy the dialog, so those handlers check that
 * it still exists before going on.
 */
#include "scene/gui/dialogs.h"

#include "core/object_type_db.h"

void WindowDialog::_notification(int p_what) {
	Popup::_notification(p_what);
	// Hiding in mid-drag must end the drag here: the button release may never reach a hidden
	// window, and it would then follow the mouse when shown again.
	if (p_what == NOTIFICATION_VISIBILITY_CHANGED && !is_visible())
		dragging = false;
	if (p_what != NOTIFICATION_DRAW)
		return;
	RID ci = get_canvas_item();
	Size2 size = get_size();
	get_stylebox("panel")->draw(ci, Rect2(Point2(), size));
	Ref<Font> font = get_font("title_font");
	if (font.is_null() || title == String())
		return;
	int th = get_constant("title_height");
	float tw = font->get_string_size(title).width;
	// Centres the title on whole pixels: 100 wide in a 300 wide window starts at x = 100. A title
	// wider than the window would give a negative x, so it starts at 0, with the window's width as
	// its limit.
	float x = MAX(0.0f, Math::floor((size.width - tw) / 2));
	// Centres the line of text in the title strip, then adds the ascent to get down to the
	// baseline. With a title height of 20, font height 14 and ascent 11, y is 3 + 11 = 14.
	float y = Math::floor((th - font->get_height()) / 2) + font->get_ascent();
	font->draw(ci, Point2(x, y), title, get_color("title_color"), (int)MAX(0.0f, size.width - x));
}

void WindowDialog::_input_event(const InputEvent &p_event) {
	if (p_event.type == InputEvent::MOUSE_BUTTON && p_event.mouse_button.button_index == BUTTON_LEFT) {
		Point2 pos(p_event.mouse_button.x, p_event.mouse_button.y);
		// Only a press inside the strip from 0 up to, but not including, title_height starts a
		// drag. The release below has no such test, so a drag ends wherever the pointer is.
		if (p_event.mouse_button.pressed && pos.y >= 0 && pos.y < get_constant("title_height")) {
			dragging = true;
			drag_ofs = pos;
			accept_event();
		} else if (!p_event.mouse_button.pressed && dragging) {
			dragging = false;
			accept_event();
		}
		return;
	}
	if (p_event.type == InputEvent::MOUSE_MOTION && dragging) {
		Point2 global(p_event.mouse_motion.global_x, p_event.mouse_motion.global_y);
		// Keeps the grabbed point under the pointer: grabbed at (30, 5) with the pointer now at
		// (230, 105), the window goes to (200, 100).
		Point2 np = global - drag_ofs;
		if (is_inside_tree()) {
			// The inner MAX keeps the upper limit from going negative when the window is larger
			// than the viewport: 800 - 1000 becomes 0, which pins the window to the left or top
			// edge.
			Size2 vs = get_viewport()->get_visible_rect().size;
			np.x = CLAMP(np.x, 0.0f, MAX(0.0f, vs.x - get_size().x));
			np.y = CLAMP(np.y, 0.0f, MAX(0.0f, vs.y - get_size().y));
		}
		set_global_pos(np);
		accept_event();
	}
}

void WindowDialog::set_title(const String &p_title) {
	title = p_title;
	update();
}

void WindowDialog::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("_input_event", "event"), &WindowDialog::_input_event);
	ObjectTypeDB::bind_method(_MD("set_title", "title"), &WindowDialog::set_title);
	ObjectTypeDB::bind_method(_MD("get_title"), &WindowDialog::get_title);
	ADD_PROPERTY(PropertyInfo(Variant::STRING, "window/title"), "set_title", "get_title");
}

WindowDialog::WindowDialog() {
	set_stop_mouse(true);
}

// AcceptDialog

Size2 AcceptDialog::get_minimum_size() const {
	int margin = get_constant("margin");
	int bmargin = get_constant("button_margin");
	Ref<StyleBox> panel = get_stylebox("panel");
	Size2 content;
	// The text label is measured here like any added child. The button row is skipped because its
	// height is added separately below, and hidden children claim no space.
	for (int i = 0; i < get_child_count(); i++) {
		Control *c = Object::cast_to<Control>(get_child(i));
		if (!c || c == hbc || !c->is_visible() || c->is_set_as_toplevel())
			continue;
		Size2 cms = c->get_combined_minimum_size();
		content.x = MAX(content.x, cms.x);
		content.y = MAX(content.y, cms.y);
	}
	Size2 bs = hbc->get_combined_minimum_size();
	// Content of 200x50 and buttons of 120x24, with margin 8 and button margin 4, give 200 + 16 =
	// 216 by 50 + 24 + 4 + 16 = 94, before the panel's own minimum is added.
	Size2 ms(MAX(content.x, bs.x) + margin * 2, content.y + bs.y + bmargin + margin * 2);
	Ref<Font> tf = get_font("title_font");
	// The title may widen the dialog, but its text counts for at most 4096, so a very long title
	// cannot force an unbounded width.
	if (tf.is_valid())
		ms.x = MAX(ms.x, MIN(tf->get_string_size(get_title()).width, 4096.0f) + margin * 2);
	return ms + panel->get_minimum_size();
}

// Pins the button row to the bottom of the inner area and gives the rest to the other children.
// With an inner height of 100, buttons 24 high and a button margin of 4, the row starts 76 down
// and the content gets 72. Hidden children are placed too, so they are already in position when
// shown.
void AcceptDialog::_layout() {
	int margin = get_constant("margin");
	int bmargin = get_constant("button_margin");
	Ref<StyleBox> panel = get_stylebox("panel");
	Point2 ofs = panel->get_offset() + Point2(margin, margin);
	Size2 inner = get_size() - panel->get_minimum_size() - Size2(margin * 2, margin * 2);
	Size2 bs = hbc->get_combined_minimum_size();
	hbc->set_pos(Point2(ofs.x, ofs.y + inner.y - bs.y));
	hbc->set_size(Size2(inner.x, bs.y));
	Rect2 area(ofs, Size2(inner.x, MAX(0.0f, inner.y - bs.y - bmargin)));
	for (int i = 0; i < get_child_count(); i++) {
		Control *c = Object::cast_to<Control>(get_child(i));
		if (!c || c == hbc || c->is_set_as_toplevel())
			continue;
		c->set_pos(area.pos);
		c->set_size(area.size);
	}
}

void AcceptDialog::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE:
		case NOTIFICATION_RESIZED:
		case NOTIFICATION_THEME_CHANGED:
			_layout();
			break;
		case NOTIFICATION_POST_POPUP:
			_layout();
			// get_ok() lets callers hide the button, so focus moves to it only while it can be
			// seen.
			if (ok->is_visible_in_tree())
				ok->grab_focus();
			break;
	}
}

void AcceptDialog::_input_event(const InputEvent &p_event) {
	WindowDialog::_input_event(p_event);
	// Mouse buttons are excluded so that a click on the dialog's body cannot confirm it. The event
	// is accepted before _ok_pressed(), whose handlers may free the dialog.
	if (p_event.is_pressed() && p_event.is_action("ui_accept") && p_event.type != InputEvent::MOUSE_BUTTON) {
		accept_event();
		_ok_pressed();
	}
}

void AcceptDialog::_ok_pressed() {
	// The ID is taken while the object is surely alive, because code reacting to hide() may free
	// the dialog and no member may be touched after that. Hiding first also means that "confirmed"
	// handlers find the dialog already closed when hide_on_ok is set.
	ObjectID id = get_instance_ID();
	if (hide_on_ok)
		hide();
	if (!ObjectDB::get_instance(id))
		return;
	ok_pressed();
	emit_signal("confirmed");
}

void AcceptDialog::_cancel_pressed() {
	ObjectID id = get_instance_ID();
	// Hides whatever hide_on_ok says, since that flag governs only OK.
	hide();
	if (!ObjectDB::get_instance(id))
		return;
	cancel_pressed();
}

void AcceptDialog::_custom_action(const String &p_action) {
	emit_signal("custom_action", p_action);
}

void AcceptDialog::set_text(const String &p_text) {
	label->set_text(p_text);
	minimum_size_changed();
	// The minimum size update is deferred and may leave the size unchanged, in which case no
	// resize would trigger a layout, so it is done at once.
	_layout();
}

String AcceptDialog::get_text() const {
	return label->get_text();
}

void AcceptDialog::set_hide_on_ok(bool p_hide) {
	hide_on_ok = p_hide;
}

Button *AcceptDialog::add_button(const String &p_text, bool p_right, const String &p_action) {
	Button *b = memnew(Button);
	b->set_text(p_text);
	hbc->add_child(b);
	// Index 0 puts the button ahead of all the others, OK included; otherwise it stays last.
	if (p_right)
		hbc->move_child(b, 0);
	// The action is bound as the handler's argument, so one method serves every such button.
	// Without an action nothing is connected, and the caller connects "pressed" itself, as
	// add_cancel() does.
	if (p_action != String()) {
		Vector<Variant> binds;
		binds.push_back(p_action);
		b->connect("pressed", this, "_custom_action", binds);
	}
	minimum_size_changed();
	return b;
}

Button *AcceptDialog::add_cancel(const String &p_cancel) {
	Button *b = add_button(p_cancel == String() ? String("Cancel") : p_cancel);
	b->connect("pressed", this, "_cancel_pressed");
	return b;
}

void AcceptDialog::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("_input_event", "event"), &AcceptDialog::_input_event);
	// The connect() calls find these methods by their bound names, so "_ok", "_cancel_pressed" and
	// "_custom_action" must match the strings used there.
	ObjectTypeDB::bind_method(_MD("_ok"), &AcceptDialog::_ok_pressed);
	ObjectTypeDB::bind_method(_MD("_cancel_pressed"), &AcceptDialog::_cancel_pressed);
	ObjectTypeDB::bind_method(_MD("_custom_action", "action"), &AcceptDialog::_custom_action);
	ObjectTypeDB::bind_method(_MD("get_ok"), &AcceptDialog::get_ok);
	ObjectTypeDB::bind_method(_MD("get_label"), &AcceptDialog::get_label);
	ObjectTypeDB::bind_method(_MD("set_text", "text"), &AcceptDialog::set_text);
	ObjectTypeDB::bind_method(_MD("get_text"), &AcceptDialog::get_text);
	ObjectTypeDB::bind_method(_MD("set_hide_on_ok", "enabled"), &AcceptDialog::set_hide_on_ok);
	ObjectTypeDB::bind_method(_MD("get_hide_on_ok"), &AcceptDialog::get_hide_on_ok);
	ObjectTypeDB::bind_method(_MD("add_button", "text", "right", "action"), &AcceptDialog::add_button, DEFVAL(false), DEFVAL(String()));
	ObjectTypeDB::bind_method(_MD("add_cancel", "name"), &AcceptDialog::add_cancel, DEFVAL(String()));
	ADD_SIGNAL(MethodInfo("confirmed"));
	ADD_SIGNAL(MethodInfo("custom_action", PropertyInfo(Variant::STRING, "action")));
	ADD_PROPERTYNZ(PropertyInfo(Variant::STRING, "dialog/text", PROPERTY_HINT_MULTILINE_TEXT), "set_text", "get_text");
	ADD_PROPERTYNO(PropertyInfo(Variant::BOOL, "dialog/hide_on_ok"), "set_hide_on_ok", "get_hide_on_ok");
}

AcceptDialog::AcceptDialog() {
	set_focus_mode(FOCUS_ALL);
	label = memnew(Label);
	label->set_name("_label");
	label->set_autowrap(true);
	label->set_valign(Label::VALIGN_TOP);
	add_child(label);
	// _layout() and get_minimum_size() use this row directly, so it has to exist before either
	// runs.
	hbc = memnew(HBoxContainer);
	hbc->set_name("_buttons");
	hbc->set_alignment(BoxContainer::ALIGN_END);
	add_child(hbc);
	ok = memnew(Button);
	ok->set_text("OK");
	ok->set_name("_ok");
	hbc->add_child(ok);
	ok->connect("pressed", this, "_ok");
	set_title("Alert!");
}

void ConfirmationDialog::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("get_cancel"), &ConfirmationDialog::get_cancel);
}

ConfirmationDialog::ConfirmationDialog() {
	set_title("Please Confirm...");
	// The AcceptDialog constructor has already built the button row with OK in it, so Cancel lands
	// after OK.
	cancel = add_cancel();
}
