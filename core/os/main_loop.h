#ifndef VX_MAIN_LOOP_H
#define VX_MAIN_LOOP_H

#include "core/object.h"
#include "core/os/input_event.h"
#include "core/reference.h"
#include "core/script_language.h"

// The object the OS drives every frame (normally the scene tree). Each
// virtual forwards to the attached script instance, when there is one, so a
// main loop can be written as a script.
class MainLoop : public Object {
	OBJ_TYPE(MainLoop, Object);

	Ref<Script> init_script;

protected:
	static void _bind_methods();

public:
	enum {
		NOTIFICATION_WM_MOUSE_ENTER = 3,
		NOTIFICATION_WM_MOUSE_EXIT = 4,
		NOTIFICATION_WM_FOCUS_IN = 5,
		NOTIFICATION_WM_FOCUS_OUT = 6,
		NOTIFICATION_WM_QUIT_REQUEST = 7,
		NOTIFICATION_WM_UNFOCUS_REQUEST = 8,
		NOTIFICATION_OS_MEMORY_WARNING = 9,
	};

	virtual void input_event(const InputEvent &p_event);
	virtual void input_text(const String &p_text);

	virtual void init();
	virtual bool iteration(float p_time);
	virtual bool idle(float p_time);
	virtual void finish();

	virtual void drop_files(const Vector<String> &p_files, int p_from_screen = 0);

	void set_init_script(const Ref<Script> &p_init_script);

	MainLoop();
	virtual ~MainLoop();
};

#endif
