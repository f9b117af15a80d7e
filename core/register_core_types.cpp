#include "core/register_core_types.h"

#include "core/bind/core_bind.h"
#include "core/func_ref.h"
#include "core/io/http_client.h"
#include "core/io/networked_multiplayer_peer.h"
#include "core/io/ip.h"
#include "core/io/packet_peer.h"
#include "core/io/packet_peer_udp.h"
#include "core/io/stream_peer.h"
#include "core/io/stream_peer_ssl.h"
#include "core/io/stream_peer_tcp.h"
#include "core/io/tcp_server.h"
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
static IP *ip = nullptr;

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
	ObjectTypeDB::register_virtual_type<_OS>();
	ObjectTypeDB::register_virtual_type<_ResourceSaver>();

	resource_loader_binary = memnew(ResourceFormatLoaderBinary);
	ResourceLoader::add_resource_format_loader(resource_loader_binary);
	resource_saver_binary = memnew(ResourceFormatSaverBinary);
	ResourceSaver::add_resource_format_saver(resource_saver_binary);
	ObjectTypeDB::register_virtual_type<Input>();

	ObjectTypeDB::register_virtual_type<StreamPeer>();
	ObjectTypeDB::register_type<StreamPeerBuffer>();
	ObjectTypeDB::register_create_type<StreamPeerTCP>();
	ObjectTypeDB::register_create_type<TCP_Server>();
	ObjectTypeDB::register_create_type<PacketPeerUDP>();
	ObjectTypeDB::register_create_type<StreamPeerSSL>();
	ObjectTypeDB::register_virtual_type<IP>();
	ObjectTypeDB::register_virtual_type<PacketPeer>();
	ObjectTypeDB::register_type<PacketPeerStream>();
	ObjectTypeDB::register_virtual_type<NetworkedMultiplayerPeer>();
	ObjectTypeDB::register_type<HTTPClient>();
	// the resolver the platform installed, if any
	ip = IP::create();
}

void unregister_core_types() {
	if (ip) {
		memdelete(ip);
		ip = nullptr;
	}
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
	_OS::release_singleton();
	_ResourceSaver::release_singleton();
	ResourceCache::clear();

	Variant::unregister_variant_methods();

	ObjectDB::cleanup();
	ObjectTypeDB::cleanup();

	StringName::cleanup();
}
