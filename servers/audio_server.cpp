/*
 * Publishes the most recently constructed audio server; destroying an older one leaves the pointer
 * alone.
 */
#include "servers/audio_server.h"

AudioServer *AudioServer::singleton = nullptr;

AudioServer *AudioServer::get_singleton() {
	return singleton;
}

void AudioServer::_bind_methods() {
}

AudioServer::AudioServer() {
	singleton = this;
}

AudioServer::~AudioServer() {
	if (singleton == this)
		singleton = nullptr;
}
