#ifndef VX_REVERB_SW_H
#define VX_REVERB_SW_H

#include "core/typedefs.h"

// A fixed-point (Q15) reverberator on a circular buffer: two same-side and
// two cross-side feedback lines, four combs and two all-pass stages per
// side, from a preset of volumes and buffer addresses.
class ReverbSW {
public:
	enum ReverbMode {
		REVERB_MODE_ROOM,
		REVERB_MODE_STUDIO_SMALL,
		REVERB_MODE_STUDIO_MEDIUM,
		REVERB_MODE_STUDIO_LARGE,
		REVERB_MODE_HALL,
		REVERB_MODE_SPACE_ECHO,
		REVERB_MODE_ECHO,
		REVERB_MODE_DELAY,
		REVERB_MODE_HALF_ECHO
	};

	enum {
		PARAM_COUNT = 35
	};

private:
	struct ReverbParamsSW {
		int values[PARAM_COUNT];
	};

	static const ReverbParamsSW reverb_param_modes[];

	int32_t *reverb_buffer = nullptr;
	unsigned int reverb_buffer_size = 0;
	ReverbMode mode = REVERB_MODE_ROOM;
	int mix_rate = 1;
	bool has_mode = false;

	int64_t sameL = 0, sameR = 0, diffL = 0, diffR = 0;
	int index = 0;

	ReverbParamsSW current_params;

	void adjust_current_params();

public:
	// False for a mode without a preset (only the studio and hall presets
	// are defined).
	static bool has_preset(ReverbMode p_mode);

	void set_mode(ReverbMode p_mode);
	// True when any output value of the call reached a magnitude of 256.
	bool process(int *p_input, int *p_output, int p_frames, int p_stereo_stride = 1); // stride shift: 1 stereo, 2 quad
	void set_mix_rate(int p_mix_rate);

	ReverbSW() {}
	~ReverbSW();
};

#endif
