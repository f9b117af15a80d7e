#include "platform/linux/os_linux.h"

#include <signal.h>

#include "core/os/main_loop.h"
#include "main/input_default.h"
#include "core/print_string.h"
#include "main/main.h"
#include "servers/audio_server.h"
#include "servers/physics_2d_server.h"
#include "servers/physics_server.h"
#include "servers/spatial_sound_2d_server.h"
#include "servers/spatial_sound_server.h"
#include "servers/visual_server.h"

int OS_Linux::get_video_driver_count() const {
	return 1;
}

const char *OS_Linux::get_video_driver_name(int p_driver) const {
	ERR_FAIL_INDEX_V(p_driver, 1, "");
	return "GLES2";
}

OS::VideoMode OS_Linux::get_default_video_mode() const {
	return VideoMode(1024, 600, false, true, false);
}

// No audio device is driven yet: the one driver outputs nothing.
int OS_Linux::get_audio_driver_count() const {
	return 1;
}

const char *OS_Linux::get_audio_driver_name(int p_driver) const {
	bool driver = p_driver == 0;
	ERR_FAIL_COND_V(!driver, "");
	return "Dummy";
}

void OS_Linux::create_servers() {
	visual_server = memnew(VisualServer);
	physics_server = memnew(PhysicsServer);
	physics_2d_server = memnew(Physics2DServer);
	audio_server = memnew(AudioServer);
	spatial_sound_server = memnew(SpatialSoundServer);
	spatial_sound_2d_server = memnew(SpatialSound2DServer);
}

void OS_Linux::initialize(const VideoMode &p_desired, int p_video_driver, int p_audio_driver) {
	current_videomode = p_desired;
	main_loop = nullptr;

	if (!is_no_window_mode_enabled()) {
		// There is no window implementation in this build yet.
		set_no_window_mode(true);
		if (is_stdout_verbose())
			print_line("No window implementation in this build: running in no-window mode.");
	}

	create_servers();

	physics_server->init();
	physics_2d_server->init();
	visual_server->init();
	audio_server->init();
	spatial_sound_server->init();
	spatial_sound_2d_server->init();

	input = memnew(InputDefault);

	_ensure_data_dir();
}

void OS_Linux::set_main_loop(MainLoop *p_main_loop) {
	if (input)
		input->set_main_loop(p_main_loop);
	main_loop = p_main_loop;
}

void OS_Linux::delete_main_loop() {
	if (input)
		input->set_main_loop(nullptr);
	if (main_loop)
		memdelete(main_loop);
	main_loop = nullptr;
}

void OS_Linux::finalize() {
	delete_main_loop();
	if (input) {
		memdelete(input);
		input = nullptr;
	}

	if (visual_server) {
		visual_server->finish();
		memdelete(visual_server);
		visual_server = nullptr;
	}
	if (spatial_sound_server) {
		spatial_sound_server->finish();
		memdelete(spatial_sound_server);
		spatial_sound_server = nullptr;
	}
	if (spatial_sound_2d_server) {
		spatial_sound_2d_server->finish();
		memdelete(spatial_sound_2d_server);
		spatial_sound_2d_server = nullptr;
	}
	if (audio_server) {
		audio_server->finish();
		memdelete(audio_server);
		audio_server = nullptr;
	}
	if (physics_server) {
		physics_server->finish();
		memdelete(physics_server);
		physics_server = nullptr;
	}
	if (physics_2d_server) {
		physics_2d_server->finish();
		memdelete(physics_2d_server);
		physics_2d_server = nullptr;
	}
}

bool OS_Linux::is_joy_known(int p_device) {
	return input ? input->is_joy_mapped(p_device) : false;
}

String OS_Linux::get_joy_guid(int p_device) const {
	return input ? input->get_joy_guid_remapped(p_device) : String();
}

MainLoop *OS_Linux::get_main_loop() const {
	return main_loop;
}

void OS_Linux::set_video_mode(const VideoMode &p_video_mode, int p_screen) {
}

OS::VideoMode OS_Linux::get_video_mode(int p_screen) const {
	return current_videomode;
}

Size2 OS_Linux::get_window_size() const {
	return Size2(current_videomode.width, current_videomode.height);
}

bool OS_Linux::can_draw() const {
	// Without a window nothing is ever minimised: frames are not slept.
	return true;
}

String OS_Linux::get_name() {
	return "Linux";
}

static volatile sig_atomic_t quit_signal = 0;

static void _quit_signal_handler(int) {
	quit_signal = 1;
}

void OS_Linux::run() {
	force_quit = false;
	if (!main_loop)
		return;

	quit_signal = 0;
	struct sigaction sa, old_int, old_term;
	sa.sa_handler = _quit_signal_handler;
	sigemptyset(&sa.sa_mask);
	sa.sa_flags = 0;
	sigaction(SIGINT, &sa, &old_int);
	sigaction(SIGTERM, &sa, &old_term);

	main_loop->init();

	while (!force_quit) {
		if (quit_signal) {
			// Without a window, SIGINT and SIGTERM stand for closing it: the
			// main loop hears the quit request and gets one more frame to act
			// on it (the scene tree ends itself there when it accepts quits).
			// The process stops after that frame either way.
			main_loop->notification(MainLoop::NOTIFICATION_WM_QUIT_REQUEST);
			Main::iteration();
			break;
		}
		if (Main::iteration())
			break;
	}

	main_loop->finish();

	sigaction(SIGINT, &old_int, nullptr);
	sigaction(SIGTERM, &old_term, nullptr);
}

OS_Linux::OS_Linux() {
}
