#include "core/register_core_types.h"

#include "core/func_ref.h"
#include "core/io/config_file.h"
#include "core/io/resource_format_binary.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/object.h"
#include "core/os/input.h"
#include "core/path_remap.h"
#include "core/reference.h"
#include "core/resource.h"
#include "core/script_language.h"

static ResourceFormatLoaderBinary *resource_loader_binary = nullptr;
static ResourceFormatSaverBinary *resource_saver_binary = nullptr;

void register_core_types() {
	StringName::setup();
	ObjectTypeDB::init(); // start-up calls it first; doing it again is harmless

	Variant::register_variant_methods();

	ObjectTypeDB::register_type<Object>();
	ObjectTypeDB::register_type<Reference>();
	ObjectTypeDB::register_type<WeakRef>();
	ObjectTypeDB::register_type<FuncRef>();
	ObjectTypeDB::register_type<Resource>();
	ObjectTypeDB::add_resource_base_extension("res", "Resource");
	ObjectTypeDB::register_type<ResourceImportMetadata>();
	ObjectTypeDB::register_virtual_type<ResourceInteractiveLoader>();
	ObjectTypeDB::register_virtual_type<Script>();
	ObjectTypeDB::register_type<PathRemap>();
	ObjectTypeDB::register_type<ConfigFile>();
	ObjectTypeDB::register_virtual_type<_ResourceLoader>();
	ObjectTypeDB::register_virtual_type<_ResourceSaver>();

	resource_loader_binary = memnew(ResourceFormatLoaderBinary);
	ResourceLoader::add_resource_format_loader(resource_loader_binary);
	resource_saver_binary = memnew(ResourceFormatSaverBinary);
	ResourceSaver::add_resource_format_saver(resource_saver_binary);
	ObjectTypeDB::register_virtual_type<Input>();
}

void unregister_core_types() {
	if (resource_loader_binary) {
		ResourceLoader::remove_resource_format_loader(resource_loader_binary);
		memdelete(resource_loader_binary);
		resource_loader_binary = nullptr;
	}
	if (resource_saver_binary) {
		ResourceSaver::remove_resource_format_saver(resource_saver_binary);
		memdelete(resource_saver_binary);
		resource_saver_binary = nullptr;
	}
	_ResourceLoader::release_singleton();
	_ResourceSaver::release_singleton();
	ResourceCache::clear();

	Variant::unregister_variant_methods();

	ObjectDB::cleanup();
	ObjectTypeDB::cleanup();

	StringName::cleanup();
}
