#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "tests/harness/run_process.h"
#include "tests/harness/x_environment.h"
#include "tests/harness/x_tools.h"

// The vexel binary runs a scene of widgets in a window on a private X
// server and xdotool drives it as a user would. The scene wires the
// signals to node methods, so their effect shows in the output without a
// script: the LineEdit's "text_entered" renames the node Marker/Echo to
// the typed text, and the Button's "pressed" prints Marker's tree.

static ::testing::Environment *const widgets_e2e_env = ::testing::AddGlobalTestEnvironment(new PrivateXEnvironment);

static bool can_drive_a_window() {
	return private_x_running() && !find_program("xdotool").empty();
}

static const char *kScene = R"([vx_scene format=1]

[node name="Root" type="Control"]

margin/right = 400.0
margin/bottom = 300.0

[node name="Field" type="LineEdit" parent="."]

margin/left = 20.0
margin/top = 20.0
margin/right = 220.0
margin/bottom = 50.0

[node name="Button" type="Button" parent="."]

margin/left = 20.0
margin/top = 80.0
margin/right = 140.0
margin/bottom = 120.0
text = "Press"

[node name="Marker" type="Node" parent="."]

[node name="Echo" type="Node" parent="Marker"]

[node name="Open" type="Button" parent="."]

margin/left = 200.0
margin/top = 80.0
margin/right = 320.0
margin/bottom = 120.0
text = "Open"

[node name="Popup" type="PopupPanel" parent="."]

visible = false
margin/left = 100.0
margin/top = 150.0
margin/right = 300.0
margin/bottom = 250.0

[node name="PopupMarker" type="Node" parent="."]

[node name="Shown" type="Node" parent="PopupMarker"]

[connection signal="pressed" from="Open" to="Popup" method="popup"]
[connection signal="about_to_show" from="Popup" to="PopupMarker" method="print_tree"]
[connection signal="popup_hide" from="Popup" to="PopupMarker" method="print_tree"]
[connection signal="text_entered" from="Field" to="Marker/Echo" method="set_name"]
[connection signal="pressed" from="Button" to="Marker" method="print_tree"]
)";

// A slider whose script prints every value it reports, and an option
// button that prints the index it selects.
static const char *kSliderScene = R"([vx_scene load_steps=2 format=1]

[ext_resource path="res://watch.vx" type="Script" id=1]

[node name="Root" type="Control"]

margin/right = 400.0
margin/bottom = 300.0

[node name="Slider" type="HSlider" parent="."]

margin/left = 20.0
margin/top = 150.0
margin/right = 220.0
margin/bottom = 180.0
script/script = ExtResource( 1 )

[node name="Options" type="OptionButton" parent="."]

margin/left = 250.0
margin/top = 20.0
margin/right = 380.0
margin/bottom = 50.0
items = [ "Low", null, false, 0, null, "Medium", null, false, 1, null, "High", null, false, 2, null ]
selected = 0
script/script = ExtResource( 1 )

[connection signal="value_changed" from="Slider" to="Slider" method="_changed"]
[connection signal="item_selected" from="Options" to="Options" method="_selected"]
)";

static const char *kWatchScript = R"(extends Control

func _changed(value):
	print("value=", int(value), ";")

func _selected(index):
	print("selected=", index, ";")
)";

// The last "value=N;" printed, -1 when none is.
static int last_value(const std::string &p_text, const std::string &p_key) {
	size_t at = p_text.rfind(p_key);
	if (at == std::string::npos)
		return -1;
	return atoi(p_text.c_str() + at + p_key.size());
}

static int count_of(const std::string &p_text, const std::string &p_what) {
	int n = 0;
	for (size_t at = p_text.find(p_what); at != std::string::npos; at = p_text.find(p_what, at + 1))
		n++;
	return n;
}

static void xdo(const std::vector<std::string> &p_args) {
	int code = 0;
	x_tool("xdotool", p_args, &code);
	EXPECT_EQ(code, 0);
}

TEST(WidgetsE2E, TypeIntoALineEditTabToAButtonAndClickIt) {
	if (!can_drive_a_window())
		GTEST_SKIP() << "Xvfb or xdotool is missing";
	std::string dir = make_temp_dir("vexel-widgets-e2e");
	ASSERT_TRUE(write_file(dir + "/engine.cfg", "[application]\n\nname=\"Vexel Widgets\"\nmain_scene=\"res://main.tscn\"\n\n[display]\n\nwidth=400\nheight=300\n"));
	ASSERT_TRUE(write_file(dir + "/main.tscn", kScene));
	BackgroundProcess game;
	game.output_path = dir + "/output.txt";
	ASSERT_TRUE(game.start(VEXEL_BINARY, { "-path", dir }, dir));
	unsigned long window = 0;
	for (int i = 0; i < 500 && !window; i++) {
		window = find_window_by_title("Vexel Widgets");
		if (!window)
			sleep_ms(20);
	}
	ASSERT_NE(window, 0u) << game.output();
	std::string w = std::to_string(window);
	sleep_ms(500); // the first frames

	// click into the field and type
	xdo({ "mousemove", "--window", w, "60", "35", "click", "1" });
	xdo({ "type", "--window", w, "--delay", "30", "typed" });
	xdo({ "key", "--window", w, "Return" });
	// Tab moves the focus to the button, space presses it
	xdo({ "key", "--window", w, "Tab" });
	xdo({ "key", "--window", w, "space" });
	ASSERT_TRUE(game.wait_output("typed", 5000)) << game.output();
	EXPECT_EQ(count_of(game.output(), "typed"), 1) << game.output();

	// a mouse click on the button: "pressed" fires once more
	size_t before = game.output().size();
	xdo({ "mousemove", "--window", w, "80", "100", "click", "1" });
	ASSERT_TRUE(game.wait_output("typed", 5000, before)) << game.output();
	sleep_ms(300);
	EXPECT_EQ(count_of(game.output(), "typed"), 2) << game.output();

	// a modal popup: opened by a button, closed by "ui_cancel"
	before = game.output().size();
	xdo({ "mousemove", "--window", w, "260", "100", "click", "1" });
	ASSERT_TRUE(game.wait_output("Shown", 5000, before)) << game.output();
	EXPECT_EQ(count_of(game.output(), "Shown"), 1) << game.output();
	before = game.output().size();
	xdo({ "key", "--window", w, "Escape" });
	ASSERT_TRUE(game.wait_output("Shown", 5000, before)) << game.output();
	EXPECT_EQ(count_of(game.output(), "Shown"), 2) << game.output();
	game.kill_now();
	remove_tree(dir);
}

TEST(WidgetsE2E, DragASliderAndChooseFromAnOptionButton) {
	if (!can_drive_a_window())
		GTEST_SKIP() << "Xvfb or xdotool is missing";
	std::string dir = make_temp_dir("vexel-widgets-e2e-slider");
	ASSERT_TRUE(write_file(dir + "/engine.cfg", "[application]\n\nname=\"Vexel Slider\"\nmain_scene=\"res://main.tscn\"\n\n[display]\n\nwidth=400\nheight=300\n\n[gui]\n\ntheme_scale=1.0\n"));
	ASSERT_TRUE(write_file(dir + "/main.tscn", kSliderScene));
	ASSERT_TRUE(write_file(dir + "/watch.vx", kWatchScript));
	BackgroundProcess game;
	game.output_path = dir + "/output.txt";
	ASSERT_TRUE(game.start(VEXEL_BINARY, { "-path", dir }, dir));
	unsigned long window = 0;
	for (int i = 0; i < 500 && !window; i++) {
		window = find_window_by_title("Vexel Slider");
		if (!window)
			sleep_ms(20);
	}
	ASSERT_NE(window, 0u) << game.output();
	std::string w = std::to_string(window);
	sleep_ms(500); // the first frames

	// The grabber (12 px wide at scale 1) starts at the left end; dragging
	// its centre to the middle of the 188 px of travel gives half the range.
	xdo({ "mousemove", "--window", w, "26", "165", "mousedown", "1" });
	xdo({ "mousemove", "--window", w, "60", "165" });
	xdo({ "mousemove", "--window", w, "90", "166" });
	xdo({ "mousemove", "--window", w, "120", "165" });
	ASSERT_TRUE(game.wait_output("value=50;", 5000)) << game.output();
	xdo({ "mouseup", "1" });
	EXPECT_GE(count_of(game.output(), "value="), 3) << game.output(); // it moved with the mouse
	// Past the end it stops at the maximum; after the release, motion
	// changes nothing.
	size_t before = game.output().size();
	xdo({ "mousemove", "--window", w, "120", "165", "mousedown", "1" });
	xdo({ "mousemove", "--window", w, "300", "165" });
	ASSERT_TRUE(game.wait_output("value=100;", 5000, before)) << game.output();
	xdo({ "mouseup", "1" });
	sleep_ms(200);
	xdo({ "mousemove", "--window", w, "40", "165" });
	sleep_ms(300);
	EXPECT_EQ(last_value(game.output(), "value="), 100) << game.output();

	// A click opens the option button's list with its selection
	// highlighted; two steps down and Return choose the third item.
	before = game.output().size();
	xdo({ "mousemove", "--window", w, "300", "35", "click", "1" });
	sleep_ms(300);
	xdo({ "key", "--window", w, "Down" });
	xdo({ "key", "--window", w, "Down" });
	xdo({ "key", "--window", w, "Return" });
	ASSERT_TRUE(game.wait_output("selected=", 5000, before)) << game.output();
	sleep_ms(200);
	EXPECT_EQ(last_value(game.output(), "selected="), 2) << game.output();
	EXPECT_EQ(count_of(game.output(), "selected="), 1) << game.output();
	game.kill_now();
	remove_tree(dir);
}

// The default theme's pixels at theme scales 1 and 2: the fixture
// project's window, captured, against the numpy drawing of the same
// rectangles from the theme's documented values (no text in the scene).
static void check_theme_pixels(const char *p_scale) {
	if (!can_drive_a_window())
		GTEST_SKIP() << "Xvfb or xdotool is missing";
	if (find_program("import").empty() || run_process("/usr/bin/python3", { "-c", "import numpy, PIL" }).exit_code != 0)
		GTEST_SKIP() << "ImageMagick's import or numpy and Pillow are missing";
	std::string fixture = std::string(VEXEL_TEST_FIXTURES) + "/projects/theme_pixels";
	std::string tool = std::string(VEXEL_TEST_SOURCE_DIR) + "/widgets_e2e/theme_reference.py";
	std::string dir = make_temp_dir("vexel-theme-pixels");
	std::string title = std::string("Vexel Theme ") + p_scale;
	ASSERT_TRUE(write_file(dir + "/engine.cfg", "[application]\n\nname=\"" + title + "\"\nmain_scene=\"res://main.tscn\"\n\n[display]\n\nwidth=480\nheight=400\n\n[gui]\n\ntheme_scale=" + p_scale + "\n"));
	ASSERT_TRUE(write_file(dir + "/main.tscn", read_file(fixture + "/main.tscn")));
	ASSERT_TRUE(write_file(dir + "/focus.vx", read_file(fixture + "/focus.vx")));
	BackgroundProcess game;
	game.output_path = dir + "/output.txt";
	ASSERT_TRUE(game.start(VEXEL_BINARY, { "-path", dir }, dir));
	unsigned long window = 0;
	for (int i = 0; i < 500 && !window; i++) {
		window = find_window_by_title(title);
		if (!window)
			sleep_ms(20);
	}
	ASSERT_NE(window, 0u) << game.output();
	ASSERT_TRUE(game.wait_output("theme fixture ready", 5000)) << game.output();
	// The pointer away from the window: nothing is hovered.
	xdo({ "mousemove", "--window", std::to_string(window), "600", "600" });
	sleep_ms(800);
	char id[32];
	snprintf(id, sizeof(id), "0x%lx", window);
	std::string shot = dir + "/shot.png", ref = dir + "/ref.png";
	int code = -1;
	x_tool("import", { "-window", id, shot }, &code);
	ASSERT_EQ(code, 0);
	ProcessResult r = run_process("/usr/bin/python3", { tool, "render", p_scale, ref });
	ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
	r = run_process("/usr/bin/python3", { tool, "compare", shot, ref, dir + "/diff.png" });
	EXPECT_EQ(r.exit_code, 0) << r.out << r.err << " (kept in " << dir << ")";
	game.kill_now();
	if (r.exit_code == 0 || !getenv("VEXEL_KEEP_SHOTS"))
		remove_tree(dir);
}

TEST(WidgetsE2E, DefaultThemePixelsAtScale1) {
	check_theme_pixels("1");
}

TEST(WidgetsE2E, DefaultThemePixelsAtScale2) {
	check_theme_pixels("2");
}
