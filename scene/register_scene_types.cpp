#include "scene/register_scene_types.h"

#include "core/globals.h"
#include "core/os/os.h"
#include "scene/io/image_packers.h"
#include "scene/main/instance_placeholder.h"
#include "scene/main/node.h"
#include "scene/resources/packed_scene.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/timer.h"
#include "scene/main/viewport.h"

// The scene classes register here as they are added to the engine.
void register_scene_types() {
	OS::get_singleton()->yield_hook();

	Node::init_node_hrcr();

	GLOBAL_DEF("node/name_num_separator", 0);
	Globals::get_singleton()->set_custom_property_info("node/name_num_separator", PropertyInfo(Variant::INT, "node/name_num_separator", PROPERTY_HINT_ENUM, "None,Space,Underscore,Dash"));

	ObjectTypeDB::register_type<Node>();
	ObjectTypeDB::register_type<InstancePlaceholder>();
	ObjectTypeDB::register_type<Timer>();
	ObjectTypeDB::register_type<SceneState>();
	ObjectTypeDB::register_type<PackedScene>();
	PackedScene::register_custom_data_to_otdb();
	ImagePackers::install();
	ObjectTypeDB::register_type<Viewport>();
	ObjectTypeDB::register_type<SceneTree>();
	ObjectTypeDB::register_type<SceneTreeTimer>();
}

void unregister_scene_types() {
	ImagePackers::uninstall();
}
