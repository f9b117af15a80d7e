#ifndef VX_AUDIO_SERVER_H
#define VX_AUDIO_SERVER_H

#include "core/object.h"

// The audio server interface. This base mixes nothing.
class AudioServer : public Object {
	OBJ_TYPE(AudioServer, Object);

	static AudioServer *singleton;

protected:
	static void _bind_methods();

public:
	static AudioServer *get_singleton();

	virtual void init() {}
	virtual void update() {}
	virtual void finish() {}

	AudioServer();
	virtual ~AudioServer();
};

#endif
