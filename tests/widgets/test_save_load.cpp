/*
 * Checks that widget properties survive being packed into a scene, saved, loaded and instanced, in
 * the scn and tscn formats. cases() lists a type, property and value per row, and the main test
 * takes each row through the whole trip once per format. Loaded objects are different instances
 * from the saved ones, so values are compared as text made by describe(), which writes out an
 * object's stored properties in turn. A second test covers the option button, whose selection
 * depends on its items. Both tests write to a temporary directory and remove each file before the
 * directory.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "scene/gui/box_container.h"
#include "scene/gui/panel.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/style_box.h"
#include "scene/resources/theme.h"
#include "scene/gui/button.h"
#include "scene/gui/dialogs.h"
#include "scene/gui/item_list.h"
#include "scene/gui/rich_text_label.h"
#include "scene/gui/tab_container.h"
#include "scene/gui/option_button.h"
#include "scene/gui/popup_menu.h"
#include "scene/gui/scroll_bar.h"
#include "scene/gui/scroll_container.h"
#include "scene/gui/label.h"
#include "scene/gui/line_edit.h"
#include "scene/gui/link_button.h"
#include "scene/gui/progress_bar.h"
#include "scene/gui/slider.h"
#include "scene/gui/texture_rect.h"
#include "tests/harness/gui/gui_test.h"

// Every stored property of the widgets, set to a value that is not its
// default, survives a scene file in both scene formats.

static std::string describe(const Variant &p_value);

// Calls describe() for each property, and describe() calls this for objects, so nested resources
// are written out in full. The values must not refer back to themselves, as the recursion ends
// only when it runs out of nested objects.
static std::string describe_object(Object *o) {
	std::string s = to_std(o->get_type());
	List<PropertyInfo> plist;
	o->get_property_list(&plist);
	for (const List<PropertyInfo>::Element *e = plist.front(); e; e = e->next()) {
		const PropertyInfo &pi = e->get();
		// Properties that are not stored can't be expected back from a file, and the resource_
		// entries and the script are left out so that the text covers content alone.
		if (!(pi.usage & PROPERTY_USAGE_STORAGE) || pi.name.begins_with("resource_") || pi.name == "script")
			continue;
		s += " " + to_std(pi.name) + "=" + describe(o->get(pi.name));
	}
	return s;
}

static std::string describe(const Variant &p_value) {
	if (p_value.get_type() != Variant::OBJECT)
		return to_std(p_value.get_construct_string());
	Object *o = p_value;
	return o ? describe_object(o) : "null";
}

// The values differ from one another, so that a mixed-up property shows in the text. One margin is
// set and the other three are left alone.
static Ref<StyleBoxFlat> flat() {
	Ref<StyleBoxFlat> sb = memnew(StyleBoxFlat);
	sb->set_bg_color(Color(0.1, 0.2, 0.3));
	sb->set_light_color(Color(1, 0, 0));
	sb->set_dark_color(Color(0, 0, 1));
	sb->set_border_size(3);
	sb->set_border_blend(true);
	sb->set_default_margin(MARGIN_TOP, 7);
	return sb;
}

// The width tells the textures apart: the five TextureButton slots use 6 to 10, so that a texture
// landing in the wrong slot does not pass for the right one.
static Ref<Texture> tex(int p_w) {
	Ref<ImageTexture> t = memnew(ImageTexture);
	t->create_from_image(Image(p_w, 4, false, Image::FORMAT_RGBA));
	return t;
}

struct PropertyCase {
	const char *type;
	const char *property;
	Variant value;
};

// A row must give a value that differs from the default and that the setter keeps unchanged, since
// the test asserts both before saving. Each row gets a new node, so one row's settings never reach
// another. Several rows may name the same property with different values.
static std::vector<PropertyCase> cases() {
	std::vector<PropertyCase> c;
	c.push_back({ "Label", "text", "Two\nlines" });
	c.push_back({ "Label", "align", (int)Label::ALIGN_RIGHT });
	c.push_back({ "Label", "valign", (int)Label::VALIGN_BOTTOM });
	c.push_back({ "Label", "autowrap", true });
	c.push_back({ "Label", "clip_text", true });
	c.push_back({ "Label", "uppercase", true });
	c.push_back({ "Label", "visible_characters", 3 });
	c.push_back({ "Label", "lines_skipped", 2 });
	c.push_back({ "Label", "max_lines_visible", 4 });
	c.push_back({ "Label", "custom_colors/font_color", Color(1, 0, 0) });
	c.push_back({ "Label", "custom_constants/line_spacing", 9 });
	c.push_back({ "Button", "text", "Go" });
	c.push_back({ "Button", "icon", tex(8) });
	c.push_back({ "Button", "flat", true });
	c.push_back({ "Button", "clip_text", true });
	c.push_back({ "Button", "align", (int)Button::ALIGN_RIGHT });
	c.push_back({ "Button", "disabled", true });
	c.push_back({ "Button", "toggle_mode", true });
	c.push_back({ "Button", "click_on_press", true });
	c.push_back({ "Button", "enabled_focus_mode", (int)Control::FOCUS_CLICK });
	c.push_back({ "Button", "custom_styles/normal", flat() });
	c.push_back({ "Button", "custom_colors/font_color_hover", Color(0, 1, 0) });
	c.push_back({ "CheckBox", "is_pressed", true });
	c.push_back({ "CheckBox", "custom_icons/checked", tex(5) });
	c.push_back({ "CheckButton", "is_pressed", true });
	c.push_back({ "CheckButton", "text", "Sound" });
	c.push_back({ "LinkButton", "text", "More" });
	c.push_back({ "LinkButton", "underline", (int)LinkButton::UNDERLINE_MODE_NEVER });
	c.push_back({ "TextureButton", "textures/normal", tex(6) });
	c.push_back({ "TextureButton", "textures/pressed", tex(7) });
	c.push_back({ "TextureButton", "textures/hover", tex(8) });
	c.push_back({ "TextureButton", "textures/disabled", tex(9) });
	c.push_back({ "TextureButton", "textures/focused", tex(10) });
	c.push_back({ "TextureButton", "expand", true });
	c.push_back({ "ColorRect", "color", Color(0.25, 0.5, 0.75, 0.5) });
	c.push_back({ "TextureRect", "texture", tex(3) });
	c.push_back({ "TextureRect", "expand", true });
	c.push_back({ "TextureRect", "stretch_mode", (int)TextureRect::STRETCH_KEEP_ASPECT_CENTERED });
	c.push_back({ "NinePatchRect", "texture", tex(12) });
	c.push_back({ "NinePatchRect", "draw_center", false });
	c.push_back({ "NinePatchRect", "region_rect", Rect2(1, 2, 3, 4) });
	c.push_back({ "NinePatchRect", "patch_margin/left", 3 });
	c.push_back({ "NinePatchRect", "patch_margin/bottom", 5 });
	// The other range settings stay at their defaults in each of these rows, so the value has to
	// fit that default range to be kept.
	c.push_back({ "ProgressBar", "range/value", 42.0 });
	c.push_back({ "ProgressBar", "range/max", 200.0 });
	c.push_back({ "ProgressBar", "range/min", -50.0 });
	c.push_back({ "ProgressBar", "range/step", 0.25 });
	c.push_back({ "ProgressBar", "range/page", 10.0 });
	c.push_back({ "ProgressBar", "range/exp_edit", true });
	c.push_back({ "ProgressBar", "rounded_values", true });
	c.push_back({ "ProgressBar", "percent/visible", false });
	c.push_back({ "ProgressBar", "custom_styles/fg", flat() });
	c.push_back({ "HSlider", "range/value", 70.0 });
	c.push_back({ "HSlider", "tick_count", 5 });
	c.push_back({ "HSlider", "ticks_on_borders", true });
	c.push_back({ "HSlider", "editable", false });
	c.push_back({ "VSlider", "range/value", 30.0 });
	c.push_back({ "VSlider", "custom_icons/grabber", tex(4) });
	c.push_back({ "LineEdit", "text", "typed" });
	c.push_back({ "LineEdit", "placeholder/text", "Name" });
	c.push_back({ "LineEdit", "placeholder/alpha", 0.25 });
	c.push_back({ "LineEdit", "align", (int)LineEdit::ALIGN_CENTER });
	c.push_back({ "LineEdit", "max_length", 12 });
	c.push_back({ "LineEdit", "editable", false });
	c.push_back({ "LineEdit", "secret", true });
	c.push_back({ "LineEdit", "secret_character", "#" });
	c.push_back({ "LineEdit", "expand_to_len", true });
	c.push_back({ "LineEdit", "custom_colors/cursor_color", Color(1, 1, 0) });
	c.push_back({ "HScrollBar", "custom_step", 3.0 });
	c.push_back({ "HScrollBar", "custom_step", 1.0 });
	c.push_back({ "VScrollBar", "range/page", 25.0 });
	c.push_back({ "VScrollBar", "range/value", 20.0 });
	c.push_back({ "ScrollContainer", "scroll/horizontal", false });
	c.push_back({ "ScrollContainer", "scroll/vertical", false });
	c.push_back({ "ScrollContainer", "scroll/follow_focus", false });
	Array menu_items;
	// Three items of eight values each, laid end to end: text, texture, three booleans, a number,
	// a boolean and a string. An item that gave fewer would shift those after it. The third item
	// sets all of its first three booleans.
	const Variant menu_values[] = { "Open", tex(5), false, false, false, 10, false, "", "", Variant(), false, false, false, -1, true, "", "Wrap", Variant(), true, true, true, 12, false, "Sub" };
	for (const Variant &v : menu_values)
		menu_items.push_back(v);
	c.push_back({ "PopupMenu", "items", menu_items });
	c.push_back({ "PopupMenu", "hide_on_item_selection", false });
	c.push_back({ "PopupMenu", "hide_on_checkable_item_selection", false });
	c.push_back({ "PopupMenu", "popup/exclusive", true });
	Array option_items;
	// Two items of five values: text, texture, a boolean, a number and one more value, here null
	// or a string.
	const Variant option_values[] = { "Low", Variant(), false, 5, Variant(), "High", tex(3), true, 7, "meta" };
	for (const Variant &v : option_values)
		option_items.push_back(v);
	c.push_back({ "OptionButton", "items", option_items });
	c.push_back({ "OptionButton", "disabled", true });
	c.push_back({ "WindowDialog", "window/title", "Settings" });
	c.push_back({ "AcceptDialog", "window/title", "" });
	c.push_back({ "AcceptDialog", "dialog/text", "Saved." });
	c.push_back({ "AcceptDialog", "dialog/hide_on_ok", false });
	c.push_back({ "ConfirmationDialog", "dialog/text", "Delete?" });
	c.push_back({ "ConfirmationDialog", "window/title", "Sure" });
	// No page is added to this container, so the index must be kept even though no tab 2 exists
	// yet.
	c.push_back({ "TabContainer", "current_tab", 2 });
	c.push_back({ "TabContainer", "tabs_visible", false });
	Array list_items;
	// Two items of three values: text, texture and a boolean.
	const Variant list_values[] = { "one", Variant(), false, "two", tex(2), true };
	for (const Variant &v : list_values)
		list_items.push_back(v);
	c.push_back({ "ItemList", "items", list_items });
	c.push_back({ "ItemList", "select_mode", (int)ItemList::SELECT_MULTI });
	c.push_back({ "ItemList", "max_columns", 0 });
	c.push_back({ "ItemList", "max_columns", 4 });
	c.push_back({ "ItemList", "fixed_column_width", 64 });
	c.push_back({ "RichTextLabel", "bbcode_enabled", true });
	// This label still has bbcode_enabled off, so the property must give back the source text with
	// its tags.
	c.push_back({ "RichTextLabel", "bbcode_text", "[b]bold[/b] [url=x]link[/url]" });
	c.push_back({ "RichTextLabel", "visible_characters", 5 });
	c.push_back({ "RichTextLabel", "visible_characters", 1 });
	c.push_back({ "RichTextLabel", "meta_underlined", false });
	return c;
}

// The selection of an option button needs its items: both come back.
TEST(WidgetsSaveLoad, OptionButtonSelectionComesBackWithItsItems) {
	// mkdtemp() writes the real name over the X characters, so this must be a writable array;
	// afterwards tmpl is the path that rmdir() needs.
	char tmpl[] = "/tmp/vx_widgets_ob_XXXXXX";
	ASSERT_NE(mkdtemp(tmpl), nullptr);
	String dir = String::utf8(tmpl);
	// 0 is left out because adding the first item selects it anyway, so it would come back even if
	// the selection were not saved.
	for (int selected : { -1, 1, 2 }) {
		for (const char *fmt : { "scn", "tscn" }) {
			SCOPED_TRACE(testing::Message() << selected << " " << fmt);
			OptionButton *ob = memnew(OptionButton);
			ob->add_item("a", 3);
			ob->add_item("b", 4);
			ob->add_item("c", 5);
			ob->select(selected);
			Ref<PackedScene> scene = memnew(PackedScene);
			ASSERT_EQ(scene->pack(ob), OK);
			// The packed scene holds what it needs, so the node can go before the file is written.
			memdelete(ob);
			String path = dir.plus_file(String("ob.") + fmt);
			ASSERT_EQ(ResourceSaver::save(path, scene), OK);
			Ref<PackedScene> loaded = ResourceLoader::load(path, "", true);
			ASSERT_TRUE(loaded.is_valid());
			OptionButton *back = Object::cast_to<OptionButton>(loaded->instance());
			ASSERT_NE(back, nullptr);
			EXPECT_EQ(back->get_item_count(), 3);
			EXPECT_EQ(back->get_selected(), selected);
			EXPECT_EQ(back->get_text(), selected < 0 ? String() : back->get_item_text(selected));
			EXPECT_EQ(back->get_child_count(), 1); // only its own list, nothing saved twice
			memdelete(back);
			// rmdir() removes only empty directories, so each file goes once its checks are done.
			unlink(path.utf8().get_data());
		}
	}
	rmdir(tmpl);
}

TEST(WidgetsSaveLoad, EveryPropertyWithANonDefaultValueComesBackInBothSceneFormats) {
	char tmpl[] = "/tmp/vx_widgets_XXXXXX";
	ASSERT_NE(mkdtemp(tmpl), nullptr);
	String dir = String::utf8(tmpl);
	// Numbers the files across rows and formats, case0.scn, case1.tscn, case2.scn and so on, so
	// that no path is used twice.
	int n = 0;
	for (const PropertyCase &c : cases()) {
		for (const char *fmt : { "scn", "tscn" }) {
			SCOPED_TRACE(std::string(c.type) + "." + c.property + " in ." + fmt);
			Node *node = Object::cast_to<Node>(ObjectTypeDB::instance(c.type));
			ASSERT_NE(node, nullptr);
			node->set_name("Saved");
			// If the value equalled the default, a property lost in saving would come back with
			// the right value and pass unnoticed.
			ASSERT_NE(describe(node->get(c.property)), describe(c.value)) << "the case must change the value";
			node->set(c.property, c.value);
			// A setter that clamps or ignores the value is caught here, so a mismatch after
			// loading points to the save or the load.
			ASSERT_EQ(describe(node->get(c.property)), describe(c.value)) << "the value must stick";

			Ref<PackedScene> scene = memnew(PackedScene);
			ASSERT_EQ(scene->pack(node), OK);
			memdelete(node);
			String path = dir.plus_file("case" + itos(n++) + "." + fmt);
			ASSERT_EQ(ResourceSaver::save(path, scene), OK);
			Ref<PackedScene> loaded = ResourceLoader::load(path, "", true);
			ASSERT_TRUE(loaded.is_valid());
			Node *back = loaded->instance();
			ASSERT_NE(back, nullptr);
			EXPECT_EQ(to_std(back->get_type()), c.type);
			EXPECT_EQ(describe(back->get(c.property)), describe(c.value));
			memdelete(back);
			unlink(path.utf8().get_data());
		}
	}
	rmdir(tmpl);
}

