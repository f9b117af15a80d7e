#ifndef VX_TIMER_H
#define VX_TIMER_H

#include "scene/main/node.h"

// Counts down wait_time seconds in the idle or the fixed step and emits
// "timeout"; a one-shot timer then stops, another starts over.
class Timer : public Node {
	OBJ_TYPE(Timer, Node);

public:
	enum TimerProcessMode {
		TIMER_PROCESS_FIXED,
		TIMER_PROCESS_IDLE,
	};

private:
	float wait_time = 1.0f;
	bool one_shot = false;
	bool autostart = false;
	bool processing = false;
	double time_left = -1.0;
	TimerProcessMode timer_process_mode = TIMER_PROCESS_IDLE;

	void _set_process(bool p_process);
	void _tick(float p_delta);

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_wait_time(float p_time);
	float get_wait_time() const;
	void set_one_shot(bool p_one_shot);
	bool is_one_shot() const;
	void set_autostart(bool p_start);
	bool has_autostart() const;
	void start();
	void stop();
	bool is_active() const;
	float get_time_left() const;
	void set_timer_process_mode(int p_mode);
	int get_timer_process_mode() const;

	Timer() {}
};

#endif
