/*
 * Declares the engine's concrete Input object: tables of held keys, joystick buttons, axis values
 * and named actions, together with the database that maps raw controller reports. The platform
 * layer writes into these tables and game code reads them through the overridden Input queries, so
 * both sides meet in the same private state. Raw reports enter by device and index, and
 * JoyDeviceMapping describes what each raw input turns into. Because both sides share the tables,
 * a mutex is kept beside them.
 */
#ifndef VX_INPUT_DEFAULT_H
#define VX_INPUT_DEFAULT_H

#include "core/hash_map.h"
#include "core/map.h"
#include "core/os/input.h"
#include "core/os/input_event.h"
#include "core/set.h"
#include "core/vector.h"

class MainLoop;
class Mutex;

// The input state the platform feeds: events go through parse_input_event,
// raw joystick reports through joy_button, joy_axis and joy_hat, which
// translate them through the controller mapping database first.
class InputDefault : public Input {
	OBJ_TYPE(InputDefault, Input);

public:
	enum {
		// This is also the length of Joystick::last_buttons, so an index has to be within 0..16
		// before it may touch that array.
		JOY_RAW_BUTTONS = 17, // raw buttons a driver may report (0..16)
		JOY_RAW_AXES = 8,
		HAT_MAX = 4,
	};

	// One bit per direction, so diagonals are sums: up and right together are 1 | 2 = 3.
	enum HatMask {
		HAT_MASK_UP = 1,
		HAT_MASK_RIGHT = 2,
		HAT_MASK_DOWN = 4,
		HAT_MASK_LEFT = 8,
	};

	// The lower bound travels with the value because the number alone is ambiguous: 0 is the
	// centre of an axis that starts at -1, but the low end of one that starts at 0.
	struct JoyAxis {
		int min; // -1 for centred axes, 0 for triggers
		float value;
	};

	// Mouse speed from the recent motion, smoothed.
	struct SpeedTrack {
		uint64_t last_tick_usec;
		Vector2 speed;
		Vector2 pending_motion;
		float pending_time;
		float slice_time;
		float smoothing_time;

		void update(const Vector2 &p_delta_p);
		void reset();
		SpeedTrack();
	};

	enum JoyEventType {
		// Not 0, because 0 is TYPE_BUTTON: an entry nobody filled in must not look like button 0.
		TYPE_NONE = -1,
		TYPE_BUTTON = 0,
		TYPE_AXIS = 1,
	};

	// The initialisers matter for arrays such as JoyDeviceMapping::hat and default_hat_map, whose
	// slots start as TYPE_NONE instead of holding indeterminate numbers.
	struct JoyEvent {
		int type = TYPE_NONE;
		int index = 0;
		int value = 0;
	};

	struct JoyDeviceMapping {
		String uid;
		String name;
		Map<int, JoyEvent> buttons;
		Map<int, JoyEvent> axis;
		JoyEvent hat[HAT_MAX];
	};

private:
	// Keeps a stamp for each of two frame counters, because Main::iteration may run no fixed step
	// or several of them in one idle frame, so neither counter can stand in for the other.
	struct ActionState {
		uint64_t fixed_frame = 0;
		uint64_t idle_frame = 0;
		bool pressed = false;
	};

	struct Joystick {
		StringName name;
		StringName uid;
		bool connected = false;
		// The two arrays have no initialiser here, unlike the fields around them, so their
		// starting values are the constructor's job.
		bool last_buttons[JOY_RAW_BUTTONS];
		float last_axis[JOY_RAW_AXES];
		float filter = 0.01f;
		// Starts at -1, which can't be a position in mapping_db; fallback_mapping below does the
		// same.
		int mapping = -1;
		int last_hat_mask = 0;

		Joystick();
	};

	struct VibrationInfo {
		float weak_magnitude = 0;
		float strong_magnitude = 0;
		float duration = 0;
		uint64_t timestamp = 0;
	};

	// Mutable because locking changes the mutex, and const queries such as get_mouse_pos couldn't
	// take it otherwise.
	mutable Mutex *mutex = nullptr;

	// Hash tables with one entry per bucket on average: every event looks
	// these up, however many keys, buttons and actions there are.
	struct KeyHasher { // device-shifted keys differ in their high bits: mix them
		// The cast to uint32_t comes first so that a negative key is widened with zeros: -1 is
		// hashed as 0xFFFFFFFF and not as 64 set bits.
		static _FORCE_INLINE_ uint32_t hash(int p_key) { return HashMapHasherDefault::hash((unsigned long long)(uint32_t)p_key); }
	};
	typedef HashMap<int, bool, KeyHasher, HashMapComparatorDefault<int>, 3, 1> HeldSet;
	HeldSet held_keys; // the set of held scancodes
	// Device 2, button 5 gives 2 * 1048576 + 5 = 2097157. A button number must stay below 1 << 20,
	// or it would spill into the device bits.
	HeldSet held_joy_buttons; // device << 20 | button
	Map<int, float> joy_axis_values;
	int mouse_button_mask = 0;
	Vector2 mouse_pos;
	SpeedTrack mouse_speed_track;
	Vector3 accelerometer;
	Vector3 magnetometer;
	Vector3 gyroscope;

	// Hashing the address works because equal StringNames share one record, so equal names give
	// equal hashes. Addresses differ from run to run, so nothing may depend on the resulting table
	// order.
	struct NameHasher { // by the interned record's address: no read of the record
		static _FORCE_INLINE_ uint32_t hash(const StringName &p_name) { return HashMapHasherDefault::hash((unsigned long long)(uintptr_t)p_name.data_unique_pointer()); }
	};
	HashMap<StringName, ActionState, NameHasher, HashMapComparatorDefault<StringName>, 3, 1> action_states;
	Map<int, Joystick> joy_names;
	Vector<JoyDeviceMapping> mapping_db;
	int fallback_mapping = -1;
	JoyEvent default_hat_map[HAT_MAX];
	Map<int, VibrationInfo> vibration;

	bool emulate_touch = false;
	RES custom_cursor;
	Vector2 custom_cursor_hotspot;
	// Borrowed, not owned: Main::start hands the loop to OS, and Main::cleanup has OS delete it.
	MainLoop *main_loop = nullptr;

	void _parse_input_event_unlocked(const InputEvent &p_event);
	struct ActionUpdate;
	// Static, so it can be handed over as a plain function pointer; whatever it needs from the
	// instance has to travel through p_update.
	static void _update_action(void *p_update, const StringName &p_action);
	void _set_action_state(const StringName &p_action, bool p_pressed);
	void _release_joystick(int p_device);

	void _button_event(uint32_t p_last_id, int p_device, int p_index, bool p_pressed);
	void _axis_event(uint32_t p_last_id, int p_device, int p_axis, float p_value);
	uint32_t _joy_button_unlocked(uint32_t p_last_id, int p_device, int p_button, bool p_pressed);
	uint32_t _joy_axis_unlocked(uint32_t p_last_id, int p_device, int p_axis, const JoyAxis &p_value);
	uint32_t _joy_hat_unlocked(uint32_t p_last_id, int p_device, int p_val);

	void _parse_mapping_unlocked(const String &p_mapping);
	String _get_joy_guid_unlocked(int p_device) const;
	int _mapping_for_uid(const String &p_uid) const;

public:
	virtual bool is_key_pressed(int p_scancode) override;
	virtual bool is_mouse_button_pressed(int p_button) override;
	virtual bool is_joy_button_pressed(int p_device, int p_button) override;
	virtual bool is_action_pressed(const StringName &p_action) override;
	virtual bool is_action_just_pressed(const StringName &p_action) override;
	virtual bool is_action_just_released(const StringName &p_action) override;

	virtual float get_joy_axis(int p_device, int p_axis) override;
	virtual String get_joy_name(int p_device) override;
	virtual Array get_connected_joysticks() override;
	virtual void joy_connection_changed(int p_device, bool p_connected, String p_name, String p_guid = "") override;
	virtual void add_joy_mapping(String p_mapping, bool p_update_existing = false) override;
	virtual void remove_joy_mapping(String p_guid) override;
	virtual bool is_joy_known(int p_device) override;
	virtual String get_joy_guid(int p_device) const override;
	virtual Vector2 get_joy_vibration_strength(int p_device) override;
	virtual float get_joy_vibration_duration(int p_device) override;
	virtual uint64_t get_joy_vibration_timestamp(int p_device) override;
	virtual void start_joy_vibration(int p_device, float p_weak_magnitude, float p_strong_magnitude, float p_duration = 0) override;
	virtual void stop_joy_vibration(int p_device) override;

	virtual Point2 get_mouse_pos() const override;
	virtual Point2 get_mouse_speed() const override;
	virtual int get_mouse_button_mask() const override;
	virtual void warp_mouse_pos(const Vector2 &p_to) override;

	virtual Vector3 get_accelerometer() override;
	virtual Vector3 get_magnetometer() override;
	virtual Vector3 get_gyroscope() override;

	virtual void action_press(const StringName &p_action) override;
	virtual void action_release(const StringName &p_action) override;

	virtual bool is_emulating_touchscreen() const override;

	virtual void set_custom_mouse_cursor(const RES &p_cursor, const Vector2 &p_hotspot = Vector2()) override;
	virtual void set_mouse_in_window(bool p_in_window) override;

	virtual String get_joy_button_string(int p_button) override;
	virtual String get_joy_axis_string(int p_axis) override;
	virtual int get_joy_button_index_from_string(String p_button) override;
	virtual int get_joy_axis_index_from_string(String p_axis) override;

	// For the platform layer.
	void parse_input_event(const InputEvent &p_event);
	void set_main_loop(MainLoop *p_main_loop);
	void set_mouse_pos(const Point2 &p_pos);
	void set_accelerometer(const Vector3 &p_accel);
	void set_magnetometer(const Vector3 &p_magnetometer);
	void set_gyroscope(const Vector3 &p_gyroscope);
	// Main::setup2 turns this on when display/emulate_touchscreen is set, the platform gives no
	// touchscreen hint and the run is not an editor run.
	void set_emulate_touch(bool p_emulate);
	void set_fallback_mapping(String p_guid);
	void iteration(float p_step);

	// The three raw calls take the last event id and return one, so a driver can thread the
	// numbering through a series of reports.
	uint32_t joy_button(uint32_t p_last_id, int p_device, int p_button, bool p_pressed);
	uint32_t joy_axis(uint32_t p_last_id, int p_device, int p_axis, const JoyAxis &p_value);
	uint32_t joy_hat(uint32_t p_last_id, int p_device, int p_val);

	void parse_mapping(String p_mapping);
	bool is_joy_mapped(int p_device);
	String get_joy_guid_remapped(int p_device) const;
	int get_mapping_count() const;

	InputDefault();
	~InputDefault();
};

#endif
