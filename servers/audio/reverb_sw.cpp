/*
 * Adds a fixed-point reverb of a stereo signal to an output buffer, with all delays held in one
 * circular buffer. set_mode() and set_mix_rate() lead to adjust_current_params(), which takes a
 * preset, scales its addresses to the mix rate and starts with a cleared buffer. process() then
 * moves one position per frame, so a value written at a high address is met later at a lower one.
 * Nothing here locks, so the setters, which replace the buffer, must not run during process().
 */
#include "servers/audio/reverb_sw.h"

#include "core/error_macros.h"
#include "core/os/memory.h"

#include <string.h>

// Preset indices: 0 work-area size, 1 vIIR, 2-5 vCOMB1..4, 6 vWALL, 7-8 vAPF1
// and vAPF2, 9-10 vLIN and vRIN, 11-14 all-pass reads (L1, R1, L2, R2), 15-16
// same-side writes, 17-20 combs 1 and 2 (L, R), 21-22 same-side reads, 23-24
// cross-side writes, 25-28 combs 3 and 4 (L, R), 29-30 cross-side reads (by
// the right side, by the left side), 31-34 all-pass writes (L1, R1, L2, R2).
// Only the studio and hall rooms have presets; the other modes are refused.
const ReverbSW::ReverbParamsSW ReverbSW::reverb_param_modes[] = {
	// studio small
	{ { 4000, 28912, 20392, -17184, 17424, -16144, -25600, 21120, 20160, -32768, -32768, 129, 77, 39, 1, 996, 795, 932, 687, 882, 614, 796, 605, 604, 398, 559, 309, 466, 183, 399, 181, 180, 128, 76, 38 } },
	// studio medium
	{ { 9248, 28912, 20392, -17184, 17680, -16656, -19264, 21120, 20160, -32768, -32768, 435, 257, 129, 1, 2308, 1899, 2084, 1631, 1954, 1558, 1900, 1517, 1516, 1070, 1295, 773, 1122, 695, 1071, 613, 612, 434, 256, 128 } },
	// studio large
	{ { 14320, 28512, 20392, -17184, 17680, -16656, -22912, 22144, 21184, -32768, -32768, 569, 341, 171, 1, 3579, 2904, 3337, 2620, 3033, 2419, 2905, 2266, 2265, 1513, 2028, 1200, 1775, 978, 1514, 797, 796, 568, 340, 170 } },
	// hall
	{ { 22256, 24576, 20480, 19456, -18432, -17408, -16384, 24576, 23552, -32768, -32768, 1051, 629, 315, 1, 5562, 4539, 5314, 4285, 4540, 3521, 4544, 3523, 3520, 2497, 3012, 1985, 2560, 1741, 2498, 1473, 1472, 1050, 628, 314 } },
};

// The order must match the preset tables. Entries from P_APF_READ_L1 on are buffer addresses and
// get scaled to the mix rate; the ones before it are not.
enum ReverbParams {
	P_SIZE,
	P_IIR,
	P_COMB1,
	P_COMB2,
	P_COMB3,
	P_COMB4,
	P_WALL,
	P_APF1,
	P_APF2,
	P_LIN,
	P_RIN,
	P_APF_READ_L1,
	P_APF_READ_R1,
	P_APF_READ_L2,
	P_APF_READ_R2,
	P_SAME_WRITE_L,
	P_SAME_WRITE_R,
	P_COMB1_L,
	P_COMB1_R,
	P_COMB2_L,
	P_COMB2_R,
	P_SAME_READ_L,
	P_SAME_READ_R,
	P_DIFF_WRITE_L,
	P_DIFF_WRITE_R,
	P_COMB3_L,
	P_COMB3_R,
	P_COMB4_L,
	P_COMB4_R,
	P_DIFF_READ_BY_R,
	P_DIFF_READ_BY_L,
	P_APF_WRITE_L1,
	P_APF_WRITE_R1,
	P_APF_WRITE_L2,
	P_APF_WRITE_R2,
};

// A range test works because the four preset modes are consecutive in ReverbMode, in the order of
// the table.
bool ReverbSW::has_preset(ReverbMode p_mode) {
	return p_mode >= REVERB_MODE_STUDIO_SMALL && p_mode <= REVERB_MODE_HALL;
}

// 32768 stands for 1.0, so a volume of -32768 turns 1000 into -1000. The shift rounds down, not
// towards zero: a tiny negative product gives -1.
static _FORCE_INLINE_ int64_t _q15(int64_t p_a, int64_t p_b) {
	return (p_a * p_b) >> 15;
}

// Clamps instead of wrapping, so 2147483648 becomes 2147483647 and not a large negative value.
static _FORCE_INLINE_ int32_t _sat32(int64_t p_v) {
	return (int32_t)(p_v < -2147483647LL - 1 ? -2147483647LL - 1 : (p_v > 2147483647LL ? 2147483647LL : p_v));
}

// Holds only for positions below twice the length: position 12 in a buffer of 10 gives 2.
static _FORCE_INLINE_ unsigned int _wrap(unsigned int p_pos, unsigned int p_len) {
	return p_pos >= p_len ? p_pos - p_len : p_pos;
}

// Adds to p_output, so the caller must have filled or cleared it. Both pointers step by 1 <<
// p_stereo_stride values; with a shift of 2, the third and fourth value of each frame are left
// alone.
bool ReverbSW::process(int *p_input, int *p_output, int p_frames, int p_stereo_stride) {
	// There is no buffer until a mode has been set.
	if (!reverb_buffer || !reverb_buffer_size)
		return false;
	if (p_frames <= 0)
		return false;

	const int *v = current_params.values;
	const int64_t vIIR = v[P_IIR];
	const int64_t vCOMB1 = v[P_COMB1], vCOMB2 = v[P_COMB2], vCOMB3 = v[P_COMB3], vCOMB4 = v[P_COMB4];
	const int64_t vWALL = v[P_WALL];
	const int64_t vAPF1 = v[P_APF1], vAPF2 = v[P_APF2];
	const int64_t vLIN = v[P_LIN], vRIN = v[P_RIN];

	const unsigned int len = reverb_buffer_size;
	int32_t *buf = reverb_buffer;
	int stride = 1 << p_stereo_stride;

	bool had_output = false;

	// Every address is below the buffer length, and so is the position:
	// one subtraction wraps their sum.
#define RB(m_param) buf[_wrap((unsigned int)index + (unsigned int)v[m_param], len)]

	for (int i = 0; i < p_frames; i++) {
		// Drops 8 bits for the calculation; the factor 256 on the final values restores them.
		int64_t L = p_input[0] >> 8;
		int64_t R = p_input[1] >> 8;

		int64_t Lin = _q15(vLIN, L);
		int64_t Rin = _q15(vRIN, R);

		// Read before this frame's first write, so the right side gets the old value even if two
		// scaled addresses fall on the same slot.
		int64_t same_read_r = RB(P_SAME_READ_R);

		// A one-pole low-pass: the state moves towards the target by vIIR / 32768 of the distance.
		// With 28912, a state of 0 and a target of 1000, it becomes 882.
		sameL += _q15(vIIR, _q15(vWALL, RB(P_SAME_READ_L)) + Lin - sameL);
		RB(P_SAME_WRITE_L) = _sat32(sameL);

		sameR += _q15(vIIR, _q15(vWALL, same_read_r) + Rin - sameR);
		RB(P_SAME_WRITE_R) = _sat32(sameR);

		int64_t diff_read_by_r = RB(P_DIFF_READ_BY_R);
		// The left line takes in what the right cross line wrote earlier, and the other way round,
		// which spreads the echo over both sides.
		diffL += _q15(vIIR, Lin + _q15(vWALL, RB(P_DIFF_READ_BY_L)) - diffL);
		RB(P_DIFF_WRITE_L) = _sat32(diffL);

		diffR += _q15(vIIR, Rin + _q15(vWALL, diff_read_by_r) - diffR);
		RB(P_DIFF_WRITE_R) = _sat32(diffR);

		int64_t comb1_r = RB(P_COMB1_R), comb2_r = RB(P_COMB2_R), comb3_r = RB(P_COMB3_R), comb4_r = RB(P_COMB4_R);
		int64_t apf_read_r1 = RB(P_APF_READ_R1);
		int64_t apf_read_l1 = RB(P_APF_READ_L1);

		// Each comb is a tap on the lines above. In the small studio at 44100 Hz, the left
		// same-side line is written at 996 * 8 = 7968 and comb 1 reads at 932 * 8 = 7456, 512
		// frames later.
		int64_t outL = _q15(vCOMB1, RB(P_COMB1_L)) + _q15(vCOMB2, RB(P_COMB2_L)) + _q15(vCOMB3, RB(P_COMB3_L)) + _q15(vCOMB4, RB(P_COMB4_L)) - _q15(vAPF1, apf_read_l1);
		RB(P_APF_WRITE_L1) = _sat32(outL);

		int64_t outR = _q15(vCOMB1, comb1_r) + _q15(vCOMB2, comb2_r) + _q15(vCOMB3, comb3_r) + _q15(vCOMB4, comb4_r) - _q15(vAPF1, apf_read_r1);
		RB(P_APF_WRITE_R1) = _sat32(outR);

		int64_t apf_read_r2 = RB(P_APF_READ_R2);
		int64_t apf_read_l2 = RB(P_APF_READ_L2);

		// The first all-pass stage ends in the delayed value plus vAPF1 times outL; the second
		// stage starts at once by subtracting its own delayed value.
		int64_t apL = apf_read_l1 + _q15(vAPF1, outL) - _q15(vAPF2, apf_read_l2);
		RB(P_APF_WRITE_L2) = _sat32(apL);
		int64_t apR = apf_read_r1 + _q15(vAPF1, outR) - _q15(vAPF2, apf_read_r2);
		RB(P_APF_WRITE_R2) = _sat32(apR);

		int64_t finalL = (apf_read_l2 + _q15(vAPF2, apL)) * 256;
		int64_t finalR = (apf_read_r2 + _q15(vAPF2, apR)) * 256;

		// The final values are multiples of 256, so this is true for any that is not zero. It
		// looks at the reverb alone, not at what p_output already held.
		if (finalL >= 256 || finalL <= -256 || finalR >= 256 || finalR <= -256)
			had_output = true;

		p_output[0] = _sat32((int64_t)p_output[0] + finalL);
		p_output[1] = _sat32((int64_t)p_output[1] + finalR);

		p_input += stride;
		p_output += stride;
		index = _wrap((unsigned int)index + 1, len);
	}

#undef RB

	return had_output;
}

// Setting the current mode again returns early and keeps the sounding tail.
void ReverbSW::set_mode(ReverbMode p_mode) {
	ERR_FAIL_COND(!has_preset(p_mode));
	if (has_mode && mode == p_mode)
		return;
	mode = p_mode;
	has_mode = true;
	adjust_current_params();
}

// Without a mode only the rate is stored, and set_mode() uses it later.
void ReverbSW::set_mix_rate(int p_mix_rate) {
	ERR_FAIL_COND(p_mix_rate <= 0);
	if (p_mix_rate == mix_rate)
		return;
	mix_rate = p_mix_rate;
	if (has_mode)
		adjust_current_params();
}

void ReverbSW::adjust_current_params() {
	// Starts from the untouched preset each time, since scaling addresses that were already scaled
	// would compound.
	current_params = reverb_param_modes[mode - REVERB_MODE_STUDIO_SMALL];

	int maxofs = 0;
	for (int i = P_APF_READ_L1; i < PARAM_COUNT; i++) {
		// Preset addresses count units of 8 frames at 44100 Hz: 996 becomes 8672 at 48000 Hz. The
		// product needs 64 bits, as 5562 * 8 * 96000 is beyond an int.
		int64_t scaled = (int64_t)current_params.values[i] * 8 * mix_rate / 44100;
		current_params.values[i] = (int)scaled;
		if (current_params.values[i] > maxofs)
			maxofs = current_params.values[i];
	}

	if (reverb_buffer)
		memdelete_arr(reverb_buffer);

	// One more than the largest address, which keeps every address below the length as _wrap()
	// requires.
	reverb_buffer_size = maxofs + 1;
	reverb_buffer = memnew_arr(int32_t, reverb_buffer_size);
	memset(reverb_buffer, 0, sizeof(int32_t) * reverb_buffer_size);
	index = 0;
	sameL = sameR = diffL = diffR = 0;
}

ReverbSW::~ReverbSW() {
	if (reverb_buffer)
		memdelete_arr(reverb_buffer);
}
