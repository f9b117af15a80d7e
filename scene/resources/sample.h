#ifndef VX_SAMPLE_H
#define VX_SAMPLE_H

#include "core/resource.h"
#include "servers/audio_server.h"

// Sound data kept in memory by the audio server (PCM 8 or 16 bits or
// IMA-ADPCM, mono or stereo), with its rate and loop. Scene files store it
// as "data" (a dictionary of "format", "stereo", "length" and the bytes as
// "data"), "mix_rate", "loop_format", "loop_begin" and "loop_end".
class Sample : public Resource {
	OBJ_TYPE(Sample, Resource);
	RES_BASE_EXTENSION("smp");

public:
	enum Format {
		FORMAT_PCM8,
		FORMAT_PCM16,
		FORMAT_IMA_ADPCM
	};

	enum LoopFormat {
		LOOP_NONE,
		LOOP_FORWARD,
		LOOP_PING_PONG
	};

private:
	Format format = FORMAT_PCM16;
	int length = 0;
	bool stereo = false;
	LoopFormat loop_format = LOOP_NONE;
	int loop_begin = 0;
	int loop_end = 0;
	int mix_rate = 44100;
	RID sample;

	void _set_data(const Dictionary &p_data);
	Dictionary _get_data() const;

protected:
	static void _bind_methods();

public:
	// Empty data of p_length frames (made by the audio server).
	void create(Format p_format, bool p_stereo, int p_length);

	Format get_format() const { return format; }
	bool is_stereo() const { return stereo; }
	int get_length() const { return length; }

	// Exactly AudioServer::get_sample_data_size bytes.
	void set_data(const DVector<uint8_t> &p_buffer);
	DVector<uint8_t> get_data() const;

	void set_mix_rate(int p_rate);
	int get_mix_rate() const { return mix_rate; }

	void set_loop_format(LoopFormat p_format);
	LoopFormat get_loop_format() const { return loop_format; }

	void set_loop_begin(int p_pos);
	int get_loop_begin() const { return loop_begin; }

	void set_loop_end(int p_pos);
	int get_loop_end() const { return loop_end; }

	// Seconds at the sample's own rate.
	float get_length_seconds() const;

	virtual RID get_rid() const override { return sample; }

	Sample() {}
	~Sample();
};

#endif
