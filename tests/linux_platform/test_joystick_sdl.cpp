#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <string>

#include "main/input_default.h"
#include "platform/linux/input_translator_sdl.h"
#include "platform/linux/joystick_sdl.h"
#include "tests/linux_platform/linux_test.h"

// Pads made with SDL's virtual joysticks, read through the raw joystick API
// and translated by InputDefault with a mapping line for their GUID.

struct Rumble {
	int calls = 0;
	Uint16 low = 0, high = 0;
};

static int _rumble(void *p_userdata, Uint16 p_low, Uint16 p_high) {
	Rumble *r = (Rumble *)p_userdata;
	r->calls++;
	r->low = p_low;
	r->high = p_high;
	return 0;
}

class JoystickTest : public ::testing::Test {
protected:
	InputTranslatorSDL tr;
	JoystickSDL *joy = nullptr;
	LogLoop *loop = nullptr;
	Rumble rumble;

	void SetUp() override {
		ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
		loop = memnew(LogLoop);
		joy = new JoystickSDL(test_input());
		tr.set_input(test_input());
		tr.set_joysticks(joy);
		tr.set_main_loop(loop);
		test_input()->set_main_loop(loop);
		pump(); // pads of the machine, if any
		loop->log.clear();
	}
	void TearDown() override {
		delete joy;
		test_input()->set_main_loop(nullptr);
		memdelete(loop);
		SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
	}
	void pump() {
		SDL_Event ev;
		SDL_JoystickUpdate();
		while (SDL_PollEvent(&ev))
			tr.process_event(ev);
	}
	// Attaches a virtual pad (4 axes, 8 buttons, 1 hat); returns its SDL device index.
	int attach(Uint16 p_product, const char *p_name) {
		SDL_VirtualJoystickDesc desc;
		SDL_zero(desc);
		desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
		desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
		desc.naxes = 4;
		desc.nbuttons = 8;
		desc.nhats = 1;
		desc.vendor_id = 0x1234;
		desc.product_id = p_product;
		desc.name = p_name;
		desc.userdata = &rumble;
		desc.Rumble = _rumble;
		return SDL_JoystickAttachVirtualEx(&desc);
	}
	std::string guid_of(int p_index) {
		char guid[33];
		SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(p_index), guid, sizeof(guid));
		return guid;
	}
	int device_of(int p_index) {
		return joy->get_device_for_instance(SDL_JoystickGetDeviceInstanceID(p_index));
	}
};

TEST_F(JoystickTest, AMappedVirtualPadDrivesInputDefault) {
	int index = attach(0x0001, "Virtual Test Pad");
	ASSERT_GE(index, 0) << SDL_GetError();
	std::string guid = guid_of(index);
	ASSERT_EQ(guid.size(), 32u);
	for (char c : guid)
		EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << guid;

	InputDefault *in = test_input();
	in->add_joy_mapping(String(guid.c_str()) + ",Mapped Test Pad,a:b3,b:b2,start:b7,leftx:a1,lefty:a0,dpup:h0.1,dpright:h0.2,dpdown:h0.4,dpleft:h0.8,");
	pump();
	int d = device_of(index);
	ASSERT_GE(d, 0);
	EXPECT_TRUE(in->is_joy_known(d));
	EXPECT_EQ(in->get_joy_name(d), "Mapped Test Pad");
	EXPECT_EQ(in->get_joy_guid(d), String(guid.c_str()));

	SDL_Joystick *pad = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
	ASSERT_TRUE(pad);
	loop->log.clear();
	uint32_t first_id = tr.get_last_id() + 1;

	SDL_JoystickSetVirtualButton(pad, 3, SDL_PRESSED); // raw 3 is the bottom face button
	pump();
	SDL_JoystickSetVirtualAxis(pad, 1, 32767); // raw axis 1 is the left stick's x
	pump();
	SDL_JoystickSetVirtualAxis(pad, 0, -32768);
	pump();
	SDL_JoystickSetVirtualHat(pad, 0, SDL_HAT_UP);
	pump();
	SDL_JoystickSetVirtualHat(pad, 0, SDL_HAT_RIGHTUP); // only the right button changes
	pump();
	SDL_JoystickSetVirtualButton(pad, 3, SDL_RELEASED);
	pump();
	SDL_JoystickSetVirtualButton(pad, 5, SDL_PRESSED); // not in the mapping: nothing
	pump();

	struct Want {
		int type;
		int index;
		float value; // pressed as 1/0 for buttons
	};
	const Want want[] = {
		{ InputEvent::JOYSTICK_BUTTON, JOY_BUTTON_0, 1 },
		{ InputEvent::JOYSTICK_MOTION, JOY_ANALOG_0_X, 1.0f },
		{ InputEvent::JOYSTICK_MOTION, JOY_ANALOG_0_Y, -1.0f },
		{ InputEvent::JOYSTICK_BUTTON, JOY_DPAD_UP, 1 },
		{ InputEvent::JOYSTICK_BUTTON, JOY_DPAD_RIGHT, 1 },
		{ InputEvent::JOYSTICK_BUTTON, JOY_BUTTON_0, 0 },
	};
	std::vector<InputEvent> ev = loop->events();
	ASSERT_EQ(ev.size(), sizeof(want) / sizeof(want[0]));
	for (size_t i = 0; i < ev.size(); i++) {
		SCOPED_TRACE(i);
		EXPECT_EQ(ev[i].type, want[i].type);
		EXPECT_EQ(ev[i].device, d);
		EXPECT_EQ(ev[i].ID, first_id + i); // one running id with keys and mouse
		if (want[i].type == InputEvent::JOYSTICK_BUTTON) {
			EXPECT_EQ(ev[i].joystick_button.button_index, want[i].index);
			EXPECT_EQ(ev[i].joystick_button.pressed, want[i].value != 0);
		} else {
			EXPECT_EQ(ev[i].joystick_motion.axis, want[i].index);
			EXPECT_FLOAT_EQ(ev[i].joystick_motion.value, want[i].value);
		}
	}
	EXPECT_TRUE(in->is_joy_button_pressed(d, JOY_DPAD_UP));
	EXPECT_FLOAT_EQ(in->get_joy_axis(d, JOY_ANALOG_0_Y), -1.0f);

	// The next id after the pad's events goes to the next key.
	SDL_Event k;
	SDL_zero(k);
	k.type = SDL_KEYDOWN;
	k.key.keysym.sym = SDLK_a;
	tr.process_event(k);
	tr.process_key_events();
	EXPECT_EQ(loop->events().back().ID, first_id + 6);

	SDL_JoystickDetachVirtual(index);
	pump();
	EXPECT_FALSE(joy->is_open(d));
	EXPECT_FALSE(in->is_joy_button_pressed(d, JOY_DPAD_UP)); // released on disconnection
}

TEST_F(JoystickTest, DeviceIndicesAreSmallAndReused) {
	int a = attach(0x0011, "Pad A");
	pump();
	int b = attach(0x0012, "Pad B");
	pump();
	ASSERT_GE(a, 0);
	ASSERT_GE(b, 0);
	int da = device_of(a), db = device_of(b);
	ASSERT_GE(da, 0);
	EXPECT_EQ(db, da + 1);
	EXPECT_EQ(test_input()->get_joy_name(db), "Pad B"); // unmapped: the pad's own name
	EXPECT_FALSE(test_input()->is_joy_known(db));

	SDL_JoystickDetachVirtual(a);
	pump();
	EXPECT_FALSE(joy->is_open(da));
	EXPECT_TRUE(joy->is_open(db));
	int c = attach(0x0013, "Pad C");
	pump();
	ASSERT_GE(c, 0);
	EXPECT_EQ(device_of(c), da); // the freed index is taken again
	EXPECT_EQ(test_input()->get_joy_name(da), "Pad C");

	// Unmapped raw input arrives as it is.
	SDL_Joystick *pad = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(c));
	loop->log.clear();
	SDL_JoystickSetVirtualButton(pad, 5, SDL_PRESSED);
	pump();
	std::vector<InputEvent> ev = loop->events();
	ASSERT_EQ(ev.size(), 1u);
	EXPECT_EQ(ev[0].device, da);
	EXPECT_EQ(ev[0].joystick_button.button_index, 5);
	SDL_JoystickDetachVirtual(b);
	SDL_JoystickDetachVirtual(c);
	pump();
}

TEST_F(JoystickTest, NewerVibrationRequestsReachThePadOnce) {
	int index = attach(0x0021, "Rumble Pad");
	pump();
	int d = device_of(index);
	ASSERT_GE(d, 0);
	joy->process_vibration();
	EXPECT_EQ(rumble.calls, 0); // nothing asked yet

	test_input()->start_joy_vibration(d, 0.5f, 1.0f, 0);
	joy->process_vibration();
	EXPECT_EQ(rumble.calls, 1);
	EXPECT_EQ(rumble.low, 65535); // the strong motor
	EXPECT_EQ(rumble.high, 32767);
	joy->process_vibration();
	EXPECT_EQ(rumble.calls, 1); // applied once

	// The tick clock may not move between two requests of one test: wait
	// for a newer timestamp before stopping.
	uint64_t ts = test_input()->get_joy_vibration_timestamp(d);
	while (OS::get_singleton()->get_ticks_usec() <= ts) {
	}
	test_input()->stop_joy_vibration(d);
	joy->process_vibration();
	EXPECT_EQ(rumble.calls, 2);
	EXPECT_EQ(rumble.low, 0);
	EXPECT_EQ(rumble.high, 0);
	SDL_JoystickDetachVirtual(index);
	pump();
}
