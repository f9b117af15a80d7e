/*
 * Checks how MainLoop hands its virtual calls to an attached script instance, and what it answers
 * when there is none. The recording instance keeps method names and argument counts in two
 * parallel vectors and returns whatever the test last put in its answer field. A test attaches it,
 * calls the loop's methods in turn, then compares both vectors with the expected sequence, so a
 * missing, extra or reordered forward fails.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/os/main_loop.h"
#include "core/script_language.h"

// A script instance that records the calls it receives and answers with a
// chosen value.
class RecordingInstance : public ScriptInstance {
public:
	std::vector<std::string> calls;
	std::vector<int> argcounts;
	// Handed back by call as it stands, so setting it just before a step decides what that step
	// makes of the script's result.
	Variant answer;

	bool set(const StringName &, const Variant &) override { return false; }
	bool get(const StringName &, Variant &) const override { return false; }
	void get_property_list(List<PropertyInfo> *) const override {}
	Variant::Type get_property_type(const StringName &, bool *r_is_valid) const override {
		if (r_is_valid)
			*r_is_valid = false;
		return Variant::NIL;
	}
	void get_method_list(List<MethodInfo> *) const override {}
	bool has_method(const StringName &) const override { return true; }
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override {
		calls.push_back(String(p_method).utf8().get_data());
		argcounts.push_back(p_argcount);
		// The status is an out parameter, so success has to be written here; the returned value
		// alone does not tell the caller that the call worked.
		r_error.error = Variant::CallError::CALL_OK;
		return answer;
	}
	void notification(int) override {}
	Ref<Script> get_script() const override { return Ref<Script>(); }
	ScriptLanguage *get_language() override { return nullptr; }
};

TEST(MainLoopTest, WithoutAScriptNothingRunsAndStepsDoNotQuit) {
	MainLoop *ml = memnew(MainLoop);
	ml->init();
	EXPECT_FALSE(ml->iteration(0.1f));
	EXPECT_FALSE(ml->idle(0.1f));
	ml->finish();
	memdelete(ml);
}

TEST(MainLoopTest, VirtualsForwardToTheScriptInstance) {
	MainLoop *ml = memnew(MainLoop);
	RecordingInstance *si = memnew(RecordingInstance);
	ml->set_script_instance(si);

	ml->init();
	InputEvent ev;
	ml->input_event(ev);
	ml->input_text("typed");
	si->answer = true;
	EXPECT_TRUE(ml->iteration(0.5f));
	// An integer 0 has to read as "do not quit", since the script's answer is taken as a boolean.
	si->answer = 0;
	EXPECT_FALSE(ml->idle(0.25f));
	si->answer = Variant();
	EXPECT_FALSE(ml->idle(0.25f)); // nil converts to false
	Vector<String> files;
	files.push_back("/a");
	ml->drop_files(files, 1);
	ml->finish();

	const std::vector<std::string> expected = { "_initialize", "_input_event", "_input_text", "_iteration", "_idle", "_idle", "_drop_files", "_finalize" };
	// Only drop_files forwards two arguments, the list and the 1; init and finish forward none.
	const std::vector<int> args = { 0, 1, 1, 1, 1, 1, 2, 0 };
	// The test deletes only the loop and never si itself, so the records are read while both still
	// exist.
	EXPECT_EQ(si->calls, expected);
	EXPECT_EQ(si->argcounts, args);
	memdelete(ml);
}
