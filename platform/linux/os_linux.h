#ifndef VX_OS_LINUX_H
#define VX_OS_LINUX_H

#include "drivers/unix/os_unix.h"

class InputDefault;
class VisualServer;
class PhysicsServer;
class Physics2DServer;
class AudioServer;
class SpatialSoundServer;
class SpatialSound2DServer;

// The Linux platform. This build has no window implementation yet, so it
// always runs in no-window mode: frames are stepped at full speed (nothing
// is minimised, so nothing is slept), the rendering server draws nothing and
// the audio server mixes nothing.
class OS_Linux : public OS_Unix {
	MainLoop *main_loop = nullptr;
	InputDefault *input = nullptr;
	VideoMode current_videomode;
	bool force_quit = false;

protected:
	VisualServer *visual_server = nullptr;
	PhysicsServer *physics_server = nullptr;
	Physics2DServer *physics_2d_server = nullptr;
	AudioServer *audio_server = nullptr;
	SpatialSoundServer *spatial_sound_server = nullptr;
	SpatialSound2DServer *spatial_sound_2d_server = nullptr;

	// Creation of the servers, so that tests can put recording servers in.
	virtual void create_servers();

public:
	virtual int get_video_driver_count() const override;
	virtual const char *get_video_driver_name(int p_driver) const override;
	virtual VideoMode get_default_video_mode() const override;
	virtual int get_audio_driver_count() const override;
	virtual const char *get_audio_driver_name(int p_driver) const override;

	virtual void initialize(const VideoMode &p_desired, int p_video_driver, int p_audio_driver) override;
	virtual void set_main_loop(MainLoop *p_main_loop) override;
	virtual void delete_main_loop() override;
	virtual void finalize() override;
	virtual MainLoop *get_main_loop() const override;
	virtual bool is_joy_known(int p_device) override;
	virtual String get_joy_guid(int p_device) const override;

	virtual void set_video_mode(const VideoMode &p_video_mode, int p_screen = 0) override;
	virtual VideoMode get_video_mode(int p_screen = 0) const override;
	virtual Size2 get_window_size() const override;

	virtual bool can_draw() const override;
	virtual String get_name() override;

	// Runs the frame loop until the main loop asks to quit, or the process
	// is asked to stop (SIGINT, SIGTERM: the main loop is sent the quit
	// request and runs one more frame), then finishes the main loop.
	void run();
	void request_quit() { force_quit = true; }

	OS_Linux();
};

#endif
