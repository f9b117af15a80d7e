#ifndef VX_VOICE_RB_SW_H
#define VX_VOICE_RB_SW_H

#include "core/rid.h"
#include "servers/audio_server.h"

#include <atomic>

// The voice command ring: one writer (the main thread) and one reader (the
// mixing thread), no locks. Each side advances only its own index, after
// the slot is written or read.
class VoiceRBSW {
public:
	enum {
		VOICE_RB_SIZE = 1024
	};

	struct Command {
		enum Type {
			CMD_NONE,
			CMD_PLAY,
			CMD_STOP,
			CMD_SET_VOLUME,
			CMD_SET_PAN,
			CMD_SET_FILTER,
			CMD_SET_CHORUS,
			CMD_SET_REVERB,
			CMD_SET_MIX_RATE,
			CMD_SET_POSITIONAL,
			CMD_CHANGE_ALL_FX_VOLUMES
		};

		Type type = CMD_NONE;
		RID voice;
		RID sample; // play
		// Parameters: volume; pan, depth, height; filter type, cutoff,
		// resonance, gain; chorus send; reverb room, send; mix rate;
		// positional flag.
		int ivalue = 0;
		float fvalue[4] = { 0, 0, 0, 0 };
	};

private:
	Command commands[VOICE_RB_SIZE];
	std::atomic<uint32_t> read_pos;
	std::atomic<uint32_t> write_pos;

public:
	_FORCE_INLINE_ bool commands_left() const {
		return read_pos.load(std::memory_order_relaxed) != write_pos.load(std::memory_order_acquire);
	}

	// Reader side. Reading an empty ring reports and gives an empty command.
	_FORCE_INLINE_ Command pop_command() {
		uint32_t r = read_pos.load(std::memory_order_relaxed);
		ERR_FAIL_COND_V(r == write_pos.load(std::memory_order_acquire), Command());
		Command cmd = commands[r];
		read_pos.store((r + 1) % VOICE_RB_SIZE, std::memory_order_release);
		return cmd;
	}

	// Writer side. False when the ring is full (the command is not queued).
	_FORCE_INLINE_ bool push_command(const Command &p_command) {
		uint32_t w = write_pos.load(std::memory_order_relaxed);
		uint32_t next = (w + 1) % VOICE_RB_SIZE;
		if (next == read_pos.load(std::memory_order_acquire))
			return false;
		commands[w] = p_command;
		write_pos.store(next, std::memory_order_release);
		return true;
	}

	VoiceRBSW() :
			read_pos(0), write_pos(0) {}
};

#endif
