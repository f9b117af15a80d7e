/*
 * Measures what parse_input_event costs per event with few or many actions mapped. The first call
 * to core() starts the engine core, _fill_map() replaces the actions in the shared InputMap, and
 * _stream() prepares events using the same scancode, device and button formulas, so that they hit
 * those actions. The timed loop replays that stream into an InputDefault whose main loop merely
 * counts.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "core/globals.h"
#include "core/input_map.h"
#include "core/object_type_db.h"
#include "core/os/keyboard.h"
#include "core/os/main_loop.h"
#include "core/register_core_types.h"
#include "main/input_default.h"
#include "platform/linux/os_linux.h"

// parse_input_event over a stream of 1 million key, joystick and mouse
// events, with 10 and with 1,000 actions in the map. Each action is bound to
// one key and one joystick button of its own; the stream presses and releases keys and
// buttons spread over all actions, with some unbound events and motion.

struct Core {
	// The first member, so it is destroyed last, after the destructor body has used it to finalize
	// the core.
	OS_Linux os;
	Globals *globals = nullptr;
	InputMap *map = nullptr;

	Core() {
		os.initialize_core();
		ObjectTypeDB::init();
		register_core_types();
		globals = memnew(Globals);
		map = memnew(InputMap);
	}
	~Core() {
		memdelete(map);
		memdelete(globals);
		unregister_core_types();
		os.finalize_core();
	}
};

// Built on first use, because BENCHMARK_MAIN leaves no place for set-up, and torn down at process
// exit.
static Core *core() {
	static Core c;
	return &c;
}

class CountingLoop : public MainLoop {
	OBJ_TYPE(CountingLoop, MainLoop);

public:
	uint64_t count = 0;
	void input_event(const InputEvent &) override { count++; }
};

static const int EVENTS = 1000000;

static void _fill_map(int p_actions) {
	InputMap *map = core()->map;
	// Walks a separate list, so erasing from the map does not disturb the iteration. This clears
	// the actions left by the previous run.
	List<StringName> old = map->get_actions();
	for (List<StringName>::Element *E = old.front(); E; E = E->next())
		map->erase_action(E->get());
	for (int i = 0; i < p_actions; i++) {
		StringName name = String("action_") + itos(i);
		map->add_action(name);
		InputEvent key;
		key.type = InputEvent::KEY;
		key.key.scancode = 0x1000 + i;
		map->action_add_event(name, key);
		InputEvent button;
		button.type = InputEvent::JOYSTICK_BUTTON;
		// Action 37 gets device 2, button 5, so no two actions share a pair.
		button.device = i / 16; // every action its own device and button
		button.joystick_button.button_index = i % 16;
		map->action_add_event(name, button);
	}
}

static std::vector<InputEvent> _stream(int p_actions) {
	std::vector<InputEvent> events;
	uint32_t seed = 7;
	// 4,096 is a power of two, which lets the timed loop wrap its index with a mask.
	for (int i = 0; i < 4096; i++) {
		seed = seed * 1103515245u + 12345u;
		int pick = (int)((seed >> 8) % (uint32_t)p_actions);
		bool pressed = (i & 2) == 0;
		InputEvent ev;
		switch (i % 8) {
			case 0:
			case 1:
			case 2:
			case 3:
				ev.type = InputEvent::KEY;
				ev.key.scancode = 0x1000 + pick;
				ev.key.pressed = pressed;
				break;
			case 4:
			case 5:
				ev.type = InputEvent::JOYSTICK_BUTTON;
				ev.device = pick / 16;
				ev.joystick_button.button_index = pick % 16;
				ev.joystick_button.pressed = pressed;
				break;
			case 6:
				ev.type = InputEvent::KEY; // bound to nothing
				ev.key.scancode = KEY_F12;
				ev.key.pressed = pressed;
				break;
			default:
				ev.type = InputEvent::MOUSE_MOTION;
				ev.mouse_motion.x = i;
				ev.mouse_motion.y = i / 2;
				break;
		}
		ev.ID = i + 1;
		events.push_back(ev);
	}
	return events;
}

static void BM_ParseInputEvent(benchmark::State &state) {
	int actions = (int)state.range(0);
	core();
	_fill_map(actions);
	std::vector<InputEvent> stream = _stream(actions);
	InputDefault *input = memnew(InputDefault);
	CountingLoop *loop = memnew(CountingLoop);
	input->set_main_loop(loop);

	for (auto _ : state) {
		// One million events are 244 full rounds of the stream and 576 more.
		for (int i = 0; i < EVENTS; i++)
			input->parse_input_event(stream[i & 4095]);
	}
	benchmark::DoNotOptimize(loop->count);
	state.SetItemsProcessed(state.iterations() * EVENTS);
	// An inverted rate is seconds per event, which the library prints with an n suffix for
	// nanoseconds.
	state.counters["ns_per_event"] = benchmark::Counter((double)state.iterations() * EVENTS, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
	// The input object goes first, as it was given the loop.
	memdelete(input);
	memdelete(loop);
}
BENCHMARK(BM_ParseInputEvent)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
