/*
 * Builds GUI objects with known values and checks what comes back from a scene file, from the
 * property list and from theme lookup. The round trip takes rows from a table, sets each value on
 * a fresh node, packs, saves, loads and instances it, and compares the two values as text. The
 * text form is needed because a loaded resource is a different object from the one saved, so only
 * its contents can match. The theme tests compare references instead, since there the point is
 * which object the lookup found.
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
#include "tests/harness/gui/gui_test.h"

// Every stored property of the GUI classes, set to a value that is not its
// default, survives a scene file in both scene formats.

static std::string describe(const Variant &p_value);

// Goes through the stored properties and hands each value back to describe(), so a theme is
// written out together with the style boxes inside it. Names starting with "resource_" and the
// script are left out and never cause a difference. The recursion has no cycle check: values given
// to it must not refer back to themselves.
static std::string describe_object(Object *o) {
	std::string s = to_std(o->get_type());
	List<PropertyInfo> plist;
	o->get_property_list(&plist);
	for (const List<PropertyInfo>::Element *e = plist.front(); e; e = e->next()) {
		const PropertyInfo &pi = e->get();
		if (!(pi.usage & PROPERTY_USAGE_STORAGE) || pi.name.begins_with("resource_") || pi.name == "script")
			continue;
		s += " " + to_std(pi.name) + "=" + describe(o->get(pi.name));
	}
	return s;
}

// Values that are not objects use their construct string. An object is described by its contents,
// and a null object gives "null", so a lost resource shows up as a plain text difference.
static std::string describe(const Variant &p_value) {
	if (p_value.get_type() != Variant::OBJECT)
		return to_std(p_value.get_construct_string());
	Object *o = p_value;
	return o ? describe_object(o) : "null";
}

// Makes a new box on each call, so callers share no state and can tell two boxes apart by
// reference.
static Ref<StyleBoxFlat> flat() {
	Ref<StyleBoxFlat> sb = memnew(StyleBoxFlat);
	sb->set_bg_color(Color(0.1, 0.2, 0.3));
	sb->set_light_color(Color(1, 0, 0));
	sb->set_dark_color(Color(0, 0, 1));
	sb->set_border_size(3);
	sb->set_border_blend(true);
	// Only the top side gets its own margin. The other three keep the default, so a format that
	// mixes up the sides would change the text.
	sb->set_default_margin(MARGIN_TOP, 7);
	return sb;
}

// Holds both kinds of style box, a color and a constant. The lookup test also depends on two
// entries here: the "panel" box of Panel and the separation of 11 for HBoxContainer.
static Ref<Theme> theme() {
	Ref<Theme> t = memnew(Theme);
	t->set_stylebox("panel", "Panel", flat());
	t->set_color("font_color", "Label", Color(0.5, 0.6, 0.7));
	t->set_constant("separation", "HBoxContainer", 11);
	Ref<StyleBoxTexture> tex = memnew(StyleBoxTexture);
	tex->set_margin_size(MARGIN_LEFT, 3);
	tex->set_expand_margin_size(MARGIN_BOTTOM, 2);
	tex->set_draw_center(false);
	t->set_stylebox("normal", "Button", tex);
	return t;
}

struct PropertyCase {
	const char *type;
	const char *property;
	Variant value;
};

// Each row names a class, one of its properties and a value that must differ from what a new node
// answers; the test fails on a row that does not. Enum values are cast to int so that the Variant
// holds an integer.
static std::vector<PropertyCase> cases() {
	std::vector<PropertyCase> c;
	c.push_back({ "Control", "anchor/left", (int)Control::ANCHOR_END });
	c.push_back({ "Control", "anchor/top", (int)Control::ANCHOR_CENTER });
	c.push_back({ "Control", "anchor/right", (int)Control::ANCHOR_RATIO });
	c.push_back({ "Control", "anchor/bottom", (int)Control::ANCHOR_END });
	// Every row runs on its own new node, so the anchor modes set by the rows above have no effect
	// on these margins.
	c.push_back({ "Control", "margin/left", 12.0 });
	c.push_back({ "Control", "margin/top", -30.0 });
	c.push_back({ "Control", "margin/right", 140.0 });
	c.push_back({ "Control", "margin/bottom", 50.0 });
	c.push_back({ "Control", "rect/min_size", Vector2(30, 40) });
	c.push_back({ "Control", "rect/rotation", 45.0 });
	c.push_back({ "Control", "rect/scale", Vector2(2, 0.5) });
	c.push_back({ "Control", "hint/tooltip", "Tip" });
	// The saved scene has a single node, so these paths lead nowhere. Only the path itself has to
	// survive.
	c.push_back({ "Control", "focus_neighbour/left", NodePath("../a") });
	c.push_back({ "Control", "focus_neighbour/top", NodePath("../b") });
	c.push_back({ "Control", "focus_neighbour/right", NodePath("../c") });
	c.push_back({ "Control", "focus_neighbour/bottom", NodePath("../d") });
	c.push_back({ "Control", "focus/mode", (int)Control::FOCUS_ALL });
	c.push_back({ "Control", "focus/ignore_mouse", true });
	c.push_back({ "Control", "focus/stop_mouse", false });
	c.push_back({ "Control", "mouse/default_cursor_shape", (int)Control::CURSOR_IBEAM });
	c.push_back({ "Control", "size_flags/horizontal", (int)Control::SIZE_EXPAND_FILL });
	c.push_back({ "Control", "size_flags/vertical", (int)Control::SIZE_EXPAND });
	c.push_back({ "Control", "size_flags/stretch_ratio", 2.5 });
	c.push_back({ "Control", "theme/theme", theme() });
	c.push_back({ "Control", "visibility/disable_clip", true });
	c.push_back({ "Panel", "custom_styles/panel", flat() });
	c.push_back({ "HBoxContainer", "custom_constants/separation", 9 });
	c.push_back({ "HBoxContainer", "alignment", (int)BoxContainer::ALIGN_END });
	c.push_back({ "VBoxContainer", "alignment", (int)BoxContainer::ALIGN_CENTER });
	c.push_back({ "GridContainer", "columns", 3 });
	c.push_back({ "GridContainer", "custom_constants/hseparation", 7 });
	c.push_back({ "CenterContainer", "use_top_left", true });
	c.push_back({ "MarginContainer", "custom_constants/margin_left", 13 });
	c.push_back({ "MarginContainer", "custom_constants/margin_bottom", 2 });
	c.push_back({ "PanelContainer", "custom_styles/panel", flat() });
	c.push_back({ "PopupPanel", "popup/exclusive", true });
	c.push_back({ "Popup", "popup/exclusive", true });
	return c;
}

TEST(GuiSaveLoad, EveryPropertyWithANonDefaultValueComesBackInBothSceneFormats) {
	char tmpl[] = "/tmp/vx_gui_XXXXXX";
	// mkdtemp() writes the final name over the X characters, so tmpl has to be a writable array,
	// and it is the real directory name that rmdir() gets at the end.
	ASSERT_NE(mkdtemp(tmpl), nullptr);
	String dir = String::utf8(tmpl);
	int n = 0;
	for (const PropertyCase &c : cases()) {
		for (const char *fmt : { "scn", "tscn" }) {
			SCOPED_TRACE(std::string(c.type) + "." + c.property + " in ." + fmt);
			Node *node = Object::cast_to<Node>(ObjectTypeDB::instance(c.type));
			ASSERT_NE(node, nullptr);
			node->set_name("Saved");
			// A value equal to the default would pass even if the property were never written to
			// the file.
			ASSERT_NE(describe(node->get(c.property)), describe(c.value)) << "the case must change the value";
			node->set(c.property, c.value);
			// Catches a setter that ignores or changes the value, so that a difference found after
			// loading can be blamed on the scene file.
			ASSERT_EQ(describe(node->get(c.property)), describe(c.value)) << "the value must stick";

			Ref<PackedScene> scene = memnew(PackedScene);
			ASSERT_EQ(scene->pack(node), OK);
			// The node goes before the save, so the file can be written only from what the packed
			// scene holds.
			memdelete(node);
			// The number grows with each format, not each case: the first case writes case0.scn
			// and case1.tscn, the second case2.scn and case3.tscn. No path is used twice.
			String path = dir.plus_file("case" + itos(n++) + "." + fmt);
			ASSERT_EQ(ResourceSaver::save(path, scene), OK);
			Ref<PackedScene> loaded = ResourceLoader::load(path, "", true);
			ASSERT_TRUE(loaded.is_valid());
			Node *back = loaded->instance();
			ASSERT_NE(back, nullptr);
			EXPECT_EQ(to_std(back->get_type()), c.type);
			EXPECT_EQ(describe(back->get(c.property)), describe(c.value));
			memdelete(back);
			// rmdir() removes only an empty directory, so each file is deleted as soon as it has
			// been checked.
			unlink(path.utf8().get_data());
		}
	}
	rmdir(tmpl);
}

// An override that is not set still appears in the property list, but without the storage flag,
// which keeps it out of saved scenes.
TEST(GuiSaveLoad, OverridesAreStoredOnlyWhenSet) {
	Control *c = memnew(Panel);
	List<PropertyInfo> plist;
	c->get_property_list(&plist);
	bool listed = false, stored = false;
	for (const List<PropertyInfo>::Element *e = plist.front(); e; e = e->next()) {
		if (e->get().name == "custom_styles/panel") {
			listed = true;
			stored = e->get().usage & PROPERTY_USAGE_STORAGE;
		}
	}
	EXPECT_TRUE(listed);
	EXPECT_FALSE(stored);
	c->set("custom_styles/panel", flat());
	EXPECT_TRUE(c->has_stylebox_override("panel"));
	// Setting an empty Variant removes the override instead of storing a null style box.
	c->set("custom_styles/panel", Variant());
	EXPECT_FALSE(c->has_stylebox_override("panel"));
	memdelete(c);
}

TEST(GuiTheme, LookupOrderOverrideThenThemesThenDefault) {
	GuiTree t;
	Control *outer = make_control(Rect2(0, 0, 100, 100));
	Control *mid = make_control(Rect2(0, 0, 100, 100));
	Panel *inner = memnew(Panel);
	outer->add_child(mid);
	mid->add_child(inner);
	t.add(outer);
	Ref<StyleBox> def = inner->get_stylebox("panel");
	// No theme is set anywhere in the tree yet, so the lookup ends at the default theme and
	// returns the very same object.
	EXPECT_TRUE(def == Theme::get_default()->get_stylebox("panel", "Panel"));

	Ref<Theme> th = theme();
	outer->set_theme(th);
	EXPECT_EQ(inner->get_theme_owner(), outer);
	EXPECT_TRUE(inner->get_stylebox("panel") == th->get_stylebox("panel", "Panel"));
	// an item the nearer theme lacks comes from further up
	Ref<Theme> near_theme = memnew(Theme);
	// This theme has a constant but no style box. The theme owner therefore becomes mid, while the
	// "panel" box is still found in the theme of outer.
	near_theme->set_constant("x", "Panel", 3);
	mid->set_theme(near_theme);
	EXPECT_EQ(inner->get_theme_owner(), mid);
	EXPECT_EQ(inner->get_constant("x"), 3);
	EXPECT_TRUE(inner->get_stylebox("panel") == th->get_stylebox("panel", "Panel"));
	// the override wins, but not when a type is named
	Ref<StyleBoxFlat> own = flat();
	inner->add_style_override("panel", own);
	EXPECT_TRUE(inner->get_stylebox("panel") == own);
	EXPECT_TRUE(inner->get_stylebox("panel", "Panel") == th->get_stylebox("panel", "Panel"));
	// a lookup under another type name
	EXPECT_EQ(inner->get_constant("separation", "HBoxContainer"), 11);
	// removing the theme gives the owner of the parent back
	mid->set_theme(Ref<Theme>());
	EXPECT_EQ(inner->get_theme_owner(), outer);
	// a child moved out of the themed tree loses the theme
	mid->remove_child(inner);
	// The node now hangs directly below the root, which has no theme, so there is no owner and
	// nothing defines "x".
	t.add(inner);
	EXPECT_EQ(inner->get_theme_owner(), nullptr);
	EXPECT_FALSE(inner->has_constant("x"));
}

// Getters on a theme without the item return an empty color, zero or a usable style box, never a
// null one. An item that was cleared counts as missing again.
TEST(GuiTheme, MissingItemsAnswerNeutralValues) {
	Ref<Theme> t = memnew(Theme);
	EXPECT_FALSE(t->has_color("nothing", "Nobody"));
	EXPECT_EQ(t->get_color("nothing", "Nobody"), Color());
	EXPECT_EQ(t->get_constant("nothing", "Nobody"), 0);
	EXPECT_TRUE(t->get_stylebox("nothing", "Nobody").is_valid());
	t->set_constant("a", "T", 1);
	t->clear_constant("a", "T");
	EXPECT_FALSE(t->has_constant("a", "T"));
}

TEST(GuiTheme, StyleBoxMargins) {
	Ref<StyleBoxFlat> f = memnew(StyleBoxFlat);
	f->set_border_size(2);
	EXPECT_EQ(f->get_minimum_size(), Size2(4, 4)); // the border by default
	f->set_default_margin(MARGIN_LEFT, 10);
	// The left margin of 10 replaces the border on that side only: 10 + 2 wide and 2 + 2 high. The
	// offset below is the left and top part of it, 10 and 2.
	EXPECT_EQ(f->get_minimum_size(), Size2(12, 4));
	EXPECT_EQ(f->get_offset(), Point2(10, 2));
	// The center is the size less the margins, and never negative: 5 - 12 is raised to 0, and 50 -
	// 4 gives 46.
	EXPECT_EQ(f->get_center_size(Size2(5, 50)), Size2(0, 46));
	Ref<StyleBoxTexture> tx = memnew(StyleBoxTexture);
	tx->set_margin_size(MARGIN_TOP, 6);
	tx->set_margin_size(MARGIN_RIGHT, 3);
	EXPECT_EQ(tx->get_minimum_size(), Size2(3, 6)); // the nine-patch margins
	Ref<StyleBoxEmpty> e = memnew(StyleBoxEmpty);
	EXPECT_EQ(e->get_minimum_size(), Size2());
}
