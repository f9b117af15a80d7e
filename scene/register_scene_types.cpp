#include "scene/register_scene_types.h"

#include "core/globals.h"
#include "core/os/os.h"
#include "core/io/resource_loader.h"
#include "scene/audio/sample_player.h"
#include "scene/audio/stream_player.h"
#include "scene/io/image_packers.h"
#include "scene/io/resource_format_wav.h"
#include "scene/resources/audio_stream.h"
#include "scene/resources/sample.h"
#include "scene/main/instance_placeholder.h"
#include "scene/main/node.h"
#include "scene/resources/packed_scene.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"

static ResourceFormatLoaderWAV *resource_loader_wav = nullptr;

// The scene classes register here as they are added to the engine.
void register_scene_types() {
	OS::get_singleton()->yield_hook();

	Node::init_node_hrcr();

	GLOBAL_DEF("node/name_num_separator", 0);
	Globals::get_singleton()->set_custom_property_info("node/name_num_separator", PropertyInfo(Variant::INT, "node/name_num_separator", PROPERTY_HINT_ENUM, "None,Space,Underscore,Dash"));

	ObjectTypeDB::register_type<Node>();
	ObjectTypeDB::register_type<InstancePlaceholder>();
	ObjectTypeDB::register_type<SceneState>();
	ObjectTypeDB::register_type<PackedScene>();
	PackedScene::register_custom_data_to_otdb();
	ImagePackers::install();
	ObjectTypeDB::register_type<Viewport>();
	ObjectTypeDB::register_type<SceneTree>();
	ObjectTypeDB::register_type<SceneTreeTimer>();

	ObjectTypeDB::register_type<Sample>();
	Sample::register_custom_data_to_otdb();
	ObjectTypeDB::register_virtual_type<AudioStream>();
	ObjectTypeDB::register_virtual_type<AudioStreamPlayback>();
	ObjectTypeDB::register_virtual_type<AudioStreamPlaybackFile>();
	ObjectTypeDB::register_virtual_type<AudioStreamFile>();
	ObjectTypeDB::register_type<SamplePlayer>();
	ObjectTypeDB::register_type<StreamPlayer>();
	resource_loader_wav = memnew(ResourceFormatLoaderWAV);
	ResourceLoader::add_resource_format_loader(resource_loader_wav);
}

void unregister_scene_types() {
	ImagePackers::uninstall();
	if (resource_loader_wav) {
		ResourceLoader::remove_resource_format_loader(resource_loader_wav);
		memdelete(resource_loader_wav);
		resource_loader_wav = nullptr;
	}
}
