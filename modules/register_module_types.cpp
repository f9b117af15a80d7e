/*
 * Registers the engine's modules at start and takes them down at exit. The Vorbis and Opus parts
 * depend on the build: each registers its stream and playback types and adds a resource loader,
 * whose pointer is kept in a static so that unregister_module_types() can remove it.
 */
#include "modules/register_module_types.h"

#include "modules/enet/register_types.h"
#include "modules/openssl/register_types.h"
#include "modules/visual_script/register_types.h"
#include "modules/vxscript/vx_script.h"

#include "core/io/resource_loader.h"
#include "core/object_type_db.h"
#include "modules/opus/audio_stream_opus.h"
#include "modules/vorbis/audio_stream_ogg_vorbis.h"

#ifdef VEXEL_HAS_VORBIS
static ResourceFormatLoaderAudioStreamFile *vorbis_stream_loader = nullptr;
#endif
#ifdef VEXEL_HAS_OPUS
static ResourceFormatLoaderAudioStreamFile *opus_stream_loader = nullptr;
#endif

// The modules (script languages, media, transports) register here as they
// are added to the engine.
void register_module_types() {
	register_openssl_types();
#ifdef VEXEL_HAS_VORBIS
	ObjectTypeDB::register_type<AudioStreamOGGVorbis>();
	ObjectTypeDB::register_virtual_type<AudioStreamPlaybackOGGVorbis>();
	// The loader gets the file extension, the type name and the function that creates an empty
	// stream of that type.
	vorbis_stream_loader = memnew(ResourceFormatLoaderAudioStreamFile("ogg", "AudioStreamOGGVorbis", AudioStreamOGGVorbis::create));
	ResourceLoader::add_resource_format_loader(vorbis_stream_loader);
#endif
#ifdef VEXEL_HAS_OPUS
	ObjectTypeDB::register_type<AudioStreamOpus>();
	ObjectTypeDB::register_virtual_type<AudioStreamPlaybackOpus>();
	opus_stream_loader = memnew(ResourceFormatLoaderAudioStreamFile("opus", "AudioStreamOpus", AudioStreamOpus::create));
	ResourceLoader::add_resource_format_loader(opus_stream_loader);
#endif
	register_vxscript_types();
	register_visual_script_types();
	register_enet_types();
}

void unregister_module_types() {
	// These four go in the reverse of their registration order, so a later module is gone before
	// the ones registered ahead of it.
	unregister_enet_types();
	unregister_visual_script_types();
	unregister_vxscript_types();
	unregister_openssl_types();
#ifdef VEXEL_HAS_VORBIS
	if (vorbis_stream_loader) {
		// Removed before it is deleted, so ResourceLoader is not left with a dangling pointer.
		ResourceLoader::remove_resource_format_loader(vorbis_stream_loader);
		memdelete(vorbis_stream_loader);
		vorbis_stream_loader = nullptr;
	}
#endif
#ifdef VEXEL_HAS_OPUS
	if (opus_stream_loader) {
		ResourceLoader::remove_resource_format_loader(opus_stream_loader);
		memdelete(opus_stream_loader);
		opus_stream_loader = nullptr;
	}
#endif
}
