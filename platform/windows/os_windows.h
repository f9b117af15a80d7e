#ifndef VX_OS_WINDOWS_H
#define VX_OS_WINDOWS_H

#include "core/map.h"
#include "core/os/os.h"

class InputDefault;
class VisualServer;
class PhysicsServer;
class Physics2DServer;
class AudioServer;
class SpatialSoundServer;
class SpatialSound2DServer;

// The Windows platform. This build has no window yet: it always runs in
// no-window mode (console output, the high-resolution clock, sleeps, child
// processes, the application-data directory), with servers that draw,
// simulate and mix nothing.
class OS_Windows : public OS {
	MainLoop *main_loop = nullptr;
	InputDefault *input = nullptr;
	VideoMode video_mode;

	VisualServer *visual_server = nullptr;
	PhysicsServer *physics_server = nullptr;
	Physics2DServer *physics_2d_server = nullptr;
	AudioServer *audio_server = nullptr;
	SpatialSoundServer *spatial_sound_server = nullptr;
	SpatialSound2DServer *spatial_sound_2d_server = nullptr;

	uint64_t ticks_per_second = 1000;
	uint64_t ticks_start = 0;
	bool use_qpc = true;

	struct ProcessInfo;
	Map<int64_t, ProcessInfo *> *process_map = nullptr;

	bool force_quit = false;

	uint64_t _raw_ticks() const;

public:
	virtual int get_video_driver_count() const override;
	virtual const char *get_video_driver_name(int p_driver) const override;
	virtual VideoMode get_default_video_mode() const override;
	virtual int get_audio_driver_count() const override;
	virtual const char *get_audio_driver_name(int p_driver) const override;

	virtual void initialize_core() override;
	virtual void initialize(const VideoMode &p_desired, int p_video_driver, int p_audio_driver) override;
	virtual void set_main_loop(MainLoop *p_main_loop) override;
	virtual void delete_main_loop() override;
	virtual void finalize() override;
	virtual void finalize_core() override;

	virtual void print_error(const char *p_function, const char *p_file, int p_line, const char *p_code, const char *p_rationale, ErrorType p_type = ERR_ERROR) override;
	virtual void vprint(const char *p_format, va_list p_list, bool p_stderr = false) override;
	virtual void alert(const String &p_alert, const String &p_title = "ALERT!") override;
	virtual String get_stdin_string(bool p_block = true) override;

	virtual VideoMode get_video_mode(int p_screen = 0) const override;
	virtual Size2 get_window_size() const override;

	virtual String get_executable_path() const override;
	virtual Error execute(const String &p_path, const List<String> &p_arguments, bool p_blocking, int64_t *r_child_id = nullptr, String *r_pipe = nullptr, int *r_exitcode = nullptr) override;
	virtual Error kill(const int64_t &p_pid) override;
	virtual int get_process_ID() const override;
	virtual Error shell_open(String p_uri) override;
	virtual Error set_cwd(const String &p_cwd) override;
	virtual bool has_environment(const String &p_var) const override;
	virtual String get_environment(const String &p_var) const override;
	virtual String get_name() override;
	virtual MainLoop *get_main_loop() const override;
	virtual bool is_joy_known(int p_device) override;
	virtual String get_joy_guid(int p_device) const override;

	virtual Date get_date(bool p_utc = false) const override;
	virtual Time get_time(bool p_utc = false) const override;
	virtual TimeZoneInfo get_time_zone_info() const override;
	virtual uint64_t get_unix_time() const override;
	virtual uint64_t get_system_time_secs() const override;
	virtual void delay_usec(uint32_t p_usec) const override;
	virtual uint64_t get_ticks_usec() const override;

	virtual bool can_draw() const override;
	virtual void set_cursor_shape(CursorShape p_shape) override;
	virtual bool get_swap_ok_cancel() override { return true; }

	virtual String get_locale() const override;
	virtual String get_data_dir() const override;
	virtual int get_processor_count() const override;

	void run();

	OS_Windows();
	~OS_Windows();
};

#endif
