#ifndef VX_SCRIPT_DEBUGGER_LOCAL_H
#define VX_SCRIPT_DEBUGGER_LOCAL_H

#include "core/list.h"
#include "core/script_language.h"

// The console debugger ("-d"): a break prints where the script stopped and
// reads commands from standard input until one resumes it.
class ScriptDebuggerLocal : public ScriptDebugger {
	bool profiling = false;
	bool input_closed = false; // standard input ended: breaks no longer stop
	float frame_time = 0, idle_time = 0, fixed_time = 0, fixed_frame_time = 0;
	uint64_t idle_accum = 0;
	Vector<ScriptLanguage::ProfilingInfo> pinfo;

	void _print_frame(ScriptLanguage *p_script, int p_level, bool p_current) const;
	void _print_variables(const List<String> &p_names, const List<Variant> &p_values) const;
	void _print_profile(bool p_total);

public:
	virtual void debug(ScriptLanguage *p_script, bool p_can_continue = true) override;
	virtual void idle_poll() override;
	virtual void line_poll() override {}
	virtual void send_message(const String &p_message, const Array &p_args) override;

	virtual bool is_profiling() const override { return profiling; }
	virtual void add_profiling_frame_data(const StringName &p_name, const Array &p_data) override {}
	virtual void profiling_start() override;
	virtual void profiling_end() override;
	virtual void profiling_set_frame_times(float p_frame_time, float p_idle_time, float p_fixed_time, float p_fixed_frame_time) override;

	ScriptDebuggerLocal();
};

#endif
