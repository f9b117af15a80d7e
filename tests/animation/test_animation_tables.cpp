// The interpolation, key-window and tween-curve tables of
// animation_reference.py, rebuilt through the engine's public interface.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "scene/animation/tween.h"
#include "scene/resources/animation.h"
#include "tests/animation/animation_test.h"
#include "tests/harness/run_process.h"

// Runs the whole Python script afresh on each call and keeps the lines whose first word is p_kind.
// A failed run is only a non-fatal failure here. The callers' checks on the number of lines are
// what stop a test that has nothing to compare.
static std::vector<std::string> reference_lines(const char *p_kind) {
	ProcessOptions opt;
	opt.timeout_ms = 60000;
	ProcessResult r = run_process("/usr/bin/python3", { std::string(VEXEL_TEST_SOURCE_DIR) + "/animation/animation_reference.py" }, opt);
	EXPECT_EQ(r.exit_code, 0) << r.err;
	std::vector<std::string> lines;
	std::istringstream in(r.out);
	std::string line;
	while (std::getline(in, line)) {
		// The space is part of the match, so a longer kind that merely begins with p_kind is not
		// taken.
		if (line.compare(0, strlen(p_kind) + 1, std::string(p_kind) + " ") == 0)
			lines.push_back(line);
	}
	return lines;
}

TEST(AnimationTables, ValueInterpolationMatchesTheReference) {
	std::vector<std::string> lines = reference_lines("interp");
	// Without this lower bound an empty table would skip the loop and the test would pass having
	// compared nothing.
	ASSERT_GT(lines.size(), 1000u);
	int checked = 0;
	for (const std::string &line : lines) {
		std::istringstream in(line);
		std::string kind, expected;
		int loop, interp, update, n;
		double length;
		in >> kind >> loop >> length >> interp >> update >> n;
		Ref<Animation> a = memnew(Animation);
		a->set_length(length);
		a->set_loop(loop);
		int t = a->add_track(Animation::TYPE_VALUE);
		a->track_set_interpolation_type(t, Animation::InterpolationType(interp));
		a->value_track_set_update_mode(t, Animation::UpdateMode(update));
		for (int i = 0; i < n; i++) {
			double kt, kv, ke;
			in >> kt >> kv >> ke;
			a->track_insert_key(t, kt, kv, ke);
		}
		// The result is read as text because it is either the word nil or a number.
		double time;
		in >> time >> expected;
		Variant got = a->value_track_interpolate(t, time);
		if (expected == "nil") {
			EXPECT_EQ(got.get_type(), Variant::NIL) << line;
		} else {
			ASSERT_EQ(got.get_type(), Variant::REAL) << line;
			double e = std::stod(expected);
			// The tolerance is absolute near zero and relative for large values: 1e-4 at e = 0,
			// about 0.0101 at e = 100.
			EXPECT_NEAR((double)got, e, 1e-4 * (1 + std::fabs(e))) << line;
		}
		checked++;
	}
	EXPECT_EQ(checked, (int)lines.size());
}

// Writes the indices as "0,2,3". An empty list becomes "-", because the table is read word by word
// and an empty field could not be told from a missing one.
static std::string join(const List<int> &p_list) {
	std::string s;
	for (const List<int>::Element *E = p_list.front(); E; E = E->next())
		s += (s.empty() ? "" : ",") + std::to_string(E->get());
	return s.empty() ? "-" : s;
}

TEST(AnimationTables, KeyWindowsMatchTheReference) {
	std::vector<std::string> lines = reference_lines("window");
	ASSERT_GT(lines.size(), 100u);
	for (const std::string &line : lines) {
		std::istringstream in(line);
		std::string kind, what, expected;
		int loop, n;
		double length;
		in >> kind >> what >> loop >> length >> n;
		Ref<Animation> a = memnew(Animation);
		a->set_length(length);
		a->set_loop(loop);
		bool method = what == "method";
		int t = a->add_track(method ? Animation::TYPE_METHOD : Animation::TYPE_VALUE);
		for (int i = 0; i < n; i++) {
			double kt;
			in >> kt;
			// Only key indices are compared below, so the content of a key does not affect the
			// result.
			if (method) {
				Dictionary d;
				d["method"] = "mark";
				d["args"] = Array();
				a->track_insert_key(t, kt, d);
			} else {
				a->track_insert_key(t, kt, i);
			}
		}
		double time, delta;
		in >> time >> delta >> expected;
		List<int> got;
		if (method)
			a->method_track_get_key_indices(t, time, delta, &got);
		else
			a->value_track_get_key_indices(t, time, delta, &got);
		EXPECT_EQ(join(got), expected) << line;
	}
}

TEST(AnimationTables, TweenCurvesMatchTheReference) {
	std::vector<std::string> lines = reference_lines("tween");
	// The count must be exactly 484, so a row lost or added in the table fails even when the other
	// rows agree.
	ASSERT_EQ(lines.size(), 11u * 4u * 11u);
	for (const std::string &line : lines) {
		std::istringstream in(line);
		std::string kind;
		int trans, ease;
		double t, expected;
		in >> kind >> trans >> ease >> t >> expected;
		float got = Tween::run_equation(Tween::TransitionType(trans), Tween::EaseType(ease), t);
		EXPECT_NEAR(got, expected, 1e-5 * (1 + std::fabs(expected))) << line;
	}
}
