/*
 * Runs a countdown on the node's process notifications: start() loads time_left and switches on
 * the callback of the chosen step, _notification hands that step's delta to _tick, and stop()
 * switches it off. The processing flag says whether the countdown runs; _set_process sets it
 * together with the callbacks, so every switch has to go through there. The setters store values
 * that take effect at the next start, expiry or ready, except the process mode, which moves a
 * running countdown over at once.
 */
#include "scene/main/timer.h"

#include "core/object_type_db.h"

void Timer::_tick(float p_delta) {
	if (!processing)
		return;
	time_left -= p_delta;
	// The reload or stop comes before the signal, so a start() or stop() made by a handler is not
	// undone. The overshoot is kept: with a wait_time of 1, a time_left of 0.01 and a delta of
	// 0.03 give -0.02, and the next round starts at 0.98.
	if (time_left < 0) {
		if (!one_shot)
			time_left += wait_time;
		else
			stop();
		emit_signal("timeout");
	}
}

void Timer::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_READY: {
			if (autostart)
				start();
		} break;
		case NOTIFICATION_PROCESS: {
			if (timer_process_mode == TIMER_PROCESS_IDLE)
				_tick(get_process_delta_time());
		} break;
		case NOTIFICATION_FIXED_PROCESS: {
			if (timer_process_mode == TIMER_PROCESS_FIXED)
				_tick(get_fixed_process_delta_time());
		} break;
	}
}

void Timer::_set_process(bool p_process) {
	if (timer_process_mode == TIMER_PROCESS_FIXED) {
		set_fixed_process(p_process);
		set_process(false);
	} else {
		set_process(p_process);
		set_fixed_process(false);
	}
	processing = p_process;
}

void Timer::set_wait_time(float p_time) {
	ERR_EXPLAIN("time should be greater than zero.");
	ERR_FAIL_COND(p_time <= 0);
	wait_time = p_time;
}

float Timer::get_wait_time() const {
	return wait_time;
}

void Timer::set_one_shot(bool p_one_shot) {
	one_shot = p_one_shot;
}

bool Timer::is_one_shot() const {
	return one_shot;
}

void Timer::set_autostart(bool p_start) {
	autostart = p_start;
}

bool Timer::has_autostart() const {
	return autostart;
}

void Timer::start() {
	time_left = wait_time;
	_set_process(true);
}

void Timer::stop() {
	// -1 marks that no countdown is left; get_time_left reports it as 0.
	time_left = -1;
	_set_process(false);
}

bool Timer::is_active() const {
	return processing;
}

float Timer::get_time_left() const {
	return time_left > 0 ? (float)time_left : 0.0f;
}

void Timer::set_timer_process_mode(int p_mode) {
	ERR_FAIL_INDEX(p_mode, 2);
	if (timer_process_mode == TimerProcessMode(p_mode))
		return;
	// time_left is kept, so a running countdown goes on in the other step from where it was.
	bool was = processing;
	if (was)
		_set_process(false);
	timer_process_mode = TimerProcessMode(p_mode);
	if (was)
		_set_process(true);
}

int Timer::get_timer_process_mode() const {
	return timer_process_mode;
}

void Timer::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_wait_time", "time_sec"), &Timer::set_wait_time);
	ObjectTypeDB::bind_method(_MD("get_wait_time"), &Timer::get_wait_time);
	ObjectTypeDB::bind_method(_MD("set_one_shot", "enable"), &Timer::set_one_shot);
	ObjectTypeDB::bind_method(_MD("is_one_shot"), &Timer::is_one_shot);
	ObjectTypeDB::bind_method(_MD("set_autostart", "enable"), &Timer::set_autostart);
	ObjectTypeDB::bind_method(_MD("has_autostart"), &Timer::has_autostart);
	ObjectTypeDB::bind_method(_MD("start"), &Timer::start);
	ObjectTypeDB::bind_method(_MD("stop"), &Timer::stop);
	ObjectTypeDB::bind_method(_MD("is_active"), &Timer::is_active);
	ObjectTypeDB::bind_method(_MD("get_time_left"), &Timer::get_time_left);
	ObjectTypeDB::bind_method(_MD("set_timer_process_mode", "mode"), &Timer::set_timer_process_mode);
	ObjectTypeDB::bind_method(_MD("get_timer_process_mode"), &Timer::get_timer_process_mode);

	ADD_SIGNAL(MethodInfo("timeout"));

	// The hint names follow the enum's values: Fixed is 0, Idle is 1.
	ADD_PROPERTY(PropertyInfo(Variant::INT, "process_mode", PROPERTY_HINT_ENUM, "Fixed,Idle"), ("set_timer_process_mode"), ("get_timer_process_mode"));
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "wait_time", PROPERTY_HINT_EXP_RANGE, "0.01,4096,0.01"), ("set_wait_time"), ("get_wait_time"));
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "one_shot"), ("set_one_shot"), ("is_one_shot"));
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "autostart"), ("set_autostart"), ("has_autostart"));

	BIND_CONSTANT(TIMER_PROCESS_FIXED);
	BIND_CONSTANT(TIMER_PROCESS_IDLE);
}
