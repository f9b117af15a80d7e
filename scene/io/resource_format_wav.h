#ifndef VX_RESOURCE_FORMAT_WAV_H
#define VX_RESOURCE_FORMAT_WAV_H

#include "core/io/resource_loader.h"

class Sample;

// WAV files as Sample resources: PCM 8 and 16 bits and IMA-ADPCM, mono or
// stereo, with the first loop of a "smpl" chunk. Anything truncated, with
// sizes that do not fit the file, or of another kind is refused.
class ResourceFormatLoaderWAV : public ResourceFormatLoader {
public:
	virtual Ref<Resource> load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
	virtual void get_recognized_extensions(List<String> *p_extensions) const override;
	virtual bool handles_type(const String &p_type) const override;
	virtual String get_resource_type(const String &p_path) const override;

	// The sample held by a whole WAV file in memory; r_error tells why not.
	static Ref<Sample> parse(const uint8_t *p_data, uint32_t p_size, Error *r_error);
};

#endif
