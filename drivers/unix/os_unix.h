#ifndef VX_OS_UNIX_H
#define VX_OS_UNIX_H

#include "core/os/os.h"

// The parts of the OS that every POSIX system shares: console output, the
// monotonic clock, sleeps, the environment, child processes (started from an
// argument vector, never through a shell), dates and times, the user data
// directory. The platform (window, servers, run loop) is added on top.
class OS_Unix : public OS {
	uint64_t ticks_start = 0; // the monotonic clock at initialize_core, in microseconds
	Vector<int64_t> children; // processes started without waiting, which kill() may end

	uint64_t _raw_ticks_usec() const;

protected:
	bool console_colors = false; // colour error reports when standard error is a terminal

public:
	virtual void initialize_core() override;
	virtual void finalize_core() override;

	virtual void print_error(const char *p_function, const char *p_file, int p_line, const char *p_code, const char *p_rationale, ErrorType p_type = ERR_ERROR) override;
	virtual void vprint(const char *p_format, va_list p_list, bool p_stderr = false) override;
	virtual void alert(const String &p_alert, const String &p_title = "ALERT!") override;
	virtual String get_stdin_string(bool p_block = true) override;

	virtual String get_executable_path() const override;
	virtual Error execute(const String &p_path, const List<String> &p_arguments, bool p_blocking, int64_t *r_child_id = nullptr, String *r_pipe = nullptr, int *r_exitcode = nullptr) override;
	virtual Error kill(const int64_t &p_pid) override;
	virtual int get_process_ID() const override;
	virtual Error shell_open(String p_uri) override;
	virtual Error set_cwd(const String &p_cwd) override;
	virtual bool has_environment(const String &p_var) const override;
	virtual String get_environment(const String &p_var) const override;
	virtual String get_name() override;

	virtual Date get_date(bool p_utc = false) const override;
	virtual Time get_time(bool p_utc = false) const override;
	virtual TimeZoneInfo get_time_zone_info() const override;
	virtual uint64_t get_unix_time() const override;
	virtual uint64_t get_system_time_secs() const override;
	virtual void delay_usec(uint32_t p_usec) const override;
	virtual uint64_t get_ticks_usec() const override;

	virtual void set_cursor_shape(CursorShape p_shape) override;

	virtual String get_locale() const override;
	virtual String get_data_dir() const override;
	virtual String get_system_dir(SystemDir p_dir) const override;
	virtual int get_processor_count() const override;

	// The base folder of user data: XDG_DATA_HOME, else $HOME/.local/share
	// (empty when neither is known).
	String get_data_home() const;

	OS_Unix();
};

#endif
