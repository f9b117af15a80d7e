/*
 * Reads a WAV file into memory and builds a Sample from it. load handles the file and its errors,
 * while parse works on the bytes alone: it first walks the chunks and notes the format, the sound
 * data and a loop, and only then checks them, so the chunks may come in any order. PCM data is
 * copied with at most a sign change, and IMA-ADPCM blocks are decoded and encoded anew for Sample.
 */
#include "scene/io/resource_format_wav.h"

#include "core/os/file_access.h"
#include "scene/resources/sample.h"
#include "servers/audio/audio_mixer_sw.h"

#include <string.h>

#include <vector>

// Files above this size are refused before anything is read.
static const uint64_t WAV_MAX_FILE_SIZE = 256ull * 1024 * 1024;

// Puts the value together byte by byte, lowest first, so neither the alignment of p nor the byte
// order of the machine matters.
static uint32_t _u32(const uint8_t *p) {
	return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

static uint16_t _u16(const uint8_t *p) {
	return (uint16_t)(p[0] | (p[1] << 8));
}

// Decodes the blocks of a standard IMA-ADPCM WAV file (each block: per
// channel a 4-byte header with the first sample and the step index, then
// 4-byte groups of eight codes per channel in turn, the lower nibble first).
static Error _decode_wav_ima(const uint8_t *p_data, uint32_t p_size, int p_channels, int p_block_align, std::vector<int16_t> &r_pcm, uint32_t p_max_frames) {
	int header = 4 * p_channels;
	if (p_block_align <= header || (p_block_align - header) % (4 * p_channels) != 0)
		return ERR_FILE_CORRUPT;
	// Each code byte holds two samples and the header adds one frame. A mono block of 256 bytes
	// has (256 - 4) * 2 + 1 = 505 frames; a stereo block of 512 has 504 * 2 / 2 + 1, also 505.
	int frames_per_block = (p_block_align - header) * 2 / p_channels + 1;
	// Rounds down, so an incomplete block at the end is ignored.
	uint32_t blocks = p_size / p_block_align;
	uint64_t total = (uint64_t)blocks * frames_per_block;
	if (total > p_max_frames)
		total = p_max_frames;
	r_pcm.resize((size_t)total * p_channels);

	uint64_t out_frame = 0;
	for (uint32_t b = 0; b < blocks && out_frame < total; b++) {
		const uint8_t *blk = p_data + (size_t)b * p_block_align;
		int32_t pred[2];
		int index[2];
		for (int c = 0; c < p_channels; c++) {
			// The cast through int16_t restores the sign: 0xFFFF becomes -1, not 65535.
			pred[c] = (int16_t)_u16(blk + c * 4);
			index[c] = blk[c * 4 + 2];
			// The IMA step table has 89 entries, so a larger index from the file would read past
			// it.
			if (index[c] > 88)
				return ERR_FILE_CORRUPT;
			r_pcm[(size_t)out_frame * p_channels + c] = (int16_t)pred[c];
		}
		uint64_t frame = out_frame + 1;
		const uint8_t *p = blk + header;
		int groups = (p_block_align - header) / (4 * p_channels);
		for (int g = 0; g < groups; g++) {
			for (int c = 0; c < p_channels; c++) {
				for (int k = 0; k < 8; k++) {
					uint8_t byte = p[c * 4 + k / 2];
					int nibble = (k & 1) ? (byte >> 4) : (byte & 0xF);
					// Moves this channel's predictor and step index on; every code builds on the
					// one before, so none may be skipped.
					ima_adpcm_decode_code(nibble, pred[c], index[c]);
					uint64_t f = frame + g * 8 + k;
					// The frame cap can fall inside a block, so frames past the end are decoded
					// but not stored.
					if (f < total)
						r_pcm[(size_t)f * p_channels + c] = (int16_t)pred[c];
				}
			}
			p += 4 * p_channels;
		}
		out_frame += frames_per_block;
	}
	return OK;
}

Ref<Resource> ResourceFormatLoaderWAV::load(const String &p_path, const String &p_original_path, Error *r_error) {
	if (r_error)
		*r_error = ERR_FILE_CANT_OPEN;

	Error err;
	FileAccess *file = FileAccess::open(p_path, FileAccess::READ, &err);
	if (!file) {
		ERR_PRINTS("Cannot open file '" + p_path + "'.");
		return Ref<Resource>();
	}

	uint64_t size = file->get_len();
	// 12 bytes are the RIFF header with its "WAVE" mark. The upper limit also keeps the casts of
	// size to int and uint32_t below from losing anything.
	if (size < 12 || size > WAV_MAX_FILE_SIZE) {
		memdelete(file);
		if (r_error)
			*r_error = ERR_FILE_CORRUPT;
		ERR_PRINTS("Not a WAV file of a size that can be loaded: '" + p_path + "'.");
		return Ref<Resource>();
	}
	std::vector<uint8_t> bytes((size_t)size);
	uint64_t got = file->get_buffer(bytes.data(), (int)size);
	// Closed right after reading, so the returns that follow have no file to release.
	memdelete(file);
	if (got != size) {
		if (r_error)
			*r_error = ERR_FILE_CANT_READ;
		ERR_PRINTS("Cannot read file '" + p_path + "'.");
		return Ref<Resource>();
	}

	Error parse_err = OK;
	Ref<Sample> sample = parse(bytes.data(), (uint32_t)size, &parse_err);
	if (parse_err != OK) {
		if (r_error)
			*r_error = parse_err;
		ERR_PRINTS("Invalid WAV file '" + p_path + "'.");
		return Ref<Resource>();
	}
	if (r_error)
		*r_error = OK;
	return sample;
}

// r_error must not be null, as it is written without a check. p_data has to stay valid during the
// call, because the chunk pointers point into it.
Ref<Sample> ResourceFormatLoaderWAV::parse(const uint8_t *p_data, uint32_t p_size, Error *r_error) {
	*r_error = ERR_FILE_UNRECOGNIZED;
	if (p_size < 12 || memcmp(p_data, "RIFF", 4) != 0 || memcmp(p_data + 8, "WAVE", 4) != 0)
		return Ref<Sample>();

	*r_error = ERR_FILE_CORRUPT;
	// The RIFF size may not claim more than the file has (a few writers put
	// a smaller one there; the chunks are checked one by one below).
	uint64_t riff_end = MIN((uint64_t)_u32(p_data + 4) + 8, (uint64_t)p_size);

	bool have_fmt = false;
	int format_tag = 0, channels = 0, bits = 0, block_align = 0;
	uint32_t rate = 0;
	const uint8_t *data = nullptr;
	uint32_t data_size = 0;
	bool have_loop = false;
	int loop_type = 0;
	uint32_t loop_start = 0, loop_end_inclusive = 0;

	uint64_t pos = 12;
	while (pos + 8 <= riff_end) {
		const uint8_t *chunk = p_data + pos;
		uint32_t csize = _u32(chunk + 4);
		// Written as a subtraction, which the loop condition keeps from going below zero. Every
		// chunk body is thereby known to lie inside the buffer before it is read.
		if ((uint64_t)csize > riff_end - pos - 8)
			return Ref<Sample>(); // a chunk that runs past the end
		const uint8_t *body = chunk + 8;

		// If a "fmt " or "data" chunk occurs more than once, the last one counts.
		if (memcmp(chunk, "fmt ", 4) == 0) {
			if (csize < 16)
				return Ref<Sample>();
			format_tag = _u16(body);
			channels = _u16(body + 2);
			rate = _u32(body + 4);
			block_align = _u16(body + 12);
			bits = _u16(body + 14);
			have_fmt = true;
		} else if (memcmp(chunk, "data", 4) == 0) {
			data = body;
			data_size = csize;
		} else if (memcmp(chunk, "smpl", 4) == 0) {
			// The loop records follow 36 fixed bytes and take 24 bytes each, with the type at
			// offset 4, the start at 8 and the end at 12. A shorter chunk is passed over without
			// an error.
			if (csize >= 36) {
				uint32_t loops = _u32(body + 28);
				// Only the loops the chunk really holds; the first is used.
				if (loops > 0 && csize >= 36 + 24) {
					const uint8_t *l = body + 36;
					have_loop = true;
					loop_type = (int)_u32(l + 4);
					loop_start = _u32(l + 8);
					loop_end_inclusive = _u32(l + 12);
				}
			}
		}
		// Chunks are padded to an even length that their size does not include: a body of 5 bytes
		// moves pos on by 8 + 5 + 1 = 14.
		pos += 8 + (uint64_t)csize + (csize & 1);
	}

	if (!have_fmt || !data)
		return Ref<Sample>();
	// The IMA decoder keeps its state in arrays of two channels, so this check has to come before
	// it is called.
	if (channels != 1 && channels != 2) {
		*r_error = ERR_FILE_UNRECOGNIZED;
		return Ref<Sample>();
	}
	if (rate == 0 || rate > 384000)
		return Ref<Sample>();

	Ref<Sample> sample;
	sample.instance();

	// Keeps the byte counts within an int: the widest PCM frame here is 4 bytes, and 268435455 * 4
	// still fits.
	const uint32_t max_frames = 0x7FFFFFFF / 8;
	Sample::Format out_format;
	DVector<uint8_t> out;
	int frames = 0;

	if (format_tag == 1 && (bits == 8 || bits == 16)) {
		int frame_bytes = channels * bits / 8;
		// Frames must be packed without gaps, for instance 4 bytes for 16-bit stereo, as the copy
		// below takes them in one run.
		if (block_align != frame_bytes)
			return Ref<Sample>();
		// Leftover bytes are dropped: 10 bytes of 4-byte frames give 2 frames.
		uint32_t n = data_size / frame_bytes;
		if (n == 0 || n > max_frames)
			return Ref<Sample>();
		frames = (int)n;
		out_format = bits == 8 ? Sample::FORMAT_PCM8 : Sample::FORMAT_PCM16;
		out.resize(frames * frame_bytes);
		DVector<uint8_t>::Write w = out.write();
		// Flipping the top bit turns unsigned into signed samples: 0x80, the middle, becomes 0,
		// 0xFF becomes 127 and 0x00 becomes -128.
		if (bits == 8) {
			// WAV stores 8-bit samples unsigned.
			for (int i = 0; i < frames * channels; i++)
				w[i] = data[i] ^ 0x80;
		} else {
			memcpy(w.ptr(), data, (size_t)frames * frame_bytes);
		}
	} else if (format_tag == 0x11 && bits == 4) {
		std::vector<int16_t> pcm;
		// Data shorter than one block would hold no frame at all.
		if (block_align <= 0 || (uint32_t)block_align > data_size)
			return Ref<Sample>();
		Error e = _decode_wav_ima(data, data_size, channels, block_align, pcm, max_frames);
		if (e != OK || pcm.empty())
			return Ref<Sample>();
		frames = (int)(pcm.size() / channels);
		out_format = Sample::FORMAT_IMA_ADPCM;
		// The file's blocks are not passed on; their PCM is encoded again in one run over all
		// frames.
		out = ima_adpcm_encode(pcm.data(), frames, channels == 2);
	} else {
		*r_error = ERR_FILE_UNRECOGNIZED;
		return Ref<Sample>();
	}

	sample->set_mix_rate((int)rate);
	sample->create(out_format, channels == 2, frames);
	// create returns nothing that is looked at here, so a missing RID is the sign that it failed.
	if (!sample->get_rid().is_valid()) {
		*r_error = ERR_OUT_OF_MEMORY;
		return Ref<Sample>();
	}
	sample->set_data(out);

	if (have_loop) {
		// The sampler chunk's end is the last frame of the loop. A loop that
		// is not inside the sound is dropped: the sample plays once.
		uint64_t begin = loop_start, end = (uint64_t)loop_end_inclusive + 1;
		// The end is now one past the last frame: a loop from 100 to 199 becomes 100 and 200,
		// which fits a sound of 200 frames. The 64-bit sum keeps an end of 0xFFFFFFFF from
		// wrapping to 0. Loop types other than 0 and 1 are dropped too.
		if (begin < end && end <= (uint64_t)frames && (loop_type == 0 || loop_type == 1)) {
			sample->set_loop_begin((int)begin);
			sample->set_loop_end((int)end);
			sample->set_loop_format(loop_type == 1 ? Sample::LOOP_PING_PONG : Sample::LOOP_FORWARD);
		}
	}

	*r_error = OK;
	return sample;
}

void ResourceFormatLoaderWAV::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("wav");
}

bool ResourceFormatLoaderWAV::handles_type(const String &p_type) const {
	return p_type == "Sample";
}

// Ignores the case of the extension, so "HIT.WAV" is also a Sample; other files give an empty
// type.
String ResourceFormatLoaderWAV::get_resource_type(const String &p_path) const {
	if (p_path.extension().to_lower() == "wav")
		return "Sample";
	return "";
}
