#ifndef VX_TESTS_MULTIPLAYER_MP_TEST_H
#define VX_TESTS_MULTIPLAYER_MP_TEST_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/globals.h"
#include "core/io/networked_multiplayer_peer.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "core/register_core_types.h"
#include "core/script_language.h"
#include "modules/register_module_types.h"
#include "scene/main/node.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"

namespace mp_test {

std::string to_std(const String &p_str);

// One remote call or set as the node saw it.
struct Call {
	int tree = 0; // the unique id of the tree it ran in (0 without a peer)
	int sender = 0; // the tree's rpc sender while it ran
	std::string what; // method or "set:<property>"
	std::string args; // the arguments joined by ","
	bool operator==(const Call &p_o) const { return tree == p_o.tree && sender == p_o.sender && what == p_o.what && args == p_o.args; }
};
std::ostream &operator<<(std::ostream &p_os, const Call &p_call);

extern std::vector<Call> g_calls;

// A node whose methods and properties record who ran them; their modes
// are set per test with rpc_config and rset_config.
class MPNode : public Node {
	OBJ_TYPE(MPNode, Node);

	void _record(const std::string &p_what, const std::string &p_args);

protected:
	static void _bind_methods();

public:
	Variant value_a;
	Variant value_b;

	void fn_a(const Variant &p_v) { _record("fn_a", to_std(p_v)); }
	void fn_b(const Variant &p_v) { _record("fn_b", to_std(p_v)); }
	void fn_two(const Variant &p_x, const Variant &p_y) { _record("fn_two", to_std(p_x) + "," + to_std(p_y)); }
	void fn_none() { _record("fn_none", ""); }
	void set_value_a(const Variant &p_v);
	Variant get_value_a() const { return value_a; }
	void set_value_b(const Variant &p_v);
	Variant get_value_b() const { return value_b; }
};

// A peer that records what the tree sends and hands it injected packets:
// enough to check the layer's packets byte by byte.
class RecordingPeer : public NetworkedMultiplayerPeer {
	OBJ_TYPE(RecordingPeer, NetworkedMultiplayerPeer);

public:
	struct Sent {
		int target;
		TransferMode mode;
		std::vector<uint8_t> data;
	};
	struct In {
		int from;
		std::vector<uint8_t> data;
	};

	std::vector<Sent> sent;
	mutable std::vector<In> incoming;
	mutable std::vector<uint8_t> current;
	int target = 0;
	TransferMode mode = TRANSFER_MODE_RELIABLE;
	int id = 1;
	bool refusing = false;
	ConnectionStatus status = CONNECTION_CONNECTED;

	void set_transfer_mode(TransferMode p_mode) override { mode = p_mode; }
	void set_target_peer(int p_peer_id) override { target = p_peer_id; }
	int get_packet_peer() const override { return incoming.empty() ? 1 : incoming.front().from; }
	bool is_server() const override { return id == 1; }
	void poll() override {}
	int get_unique_id() const override { return id; }
	void set_refuse_new_connections(bool p_enable) override { refusing = p_enable; }
	bool is_refusing_new_connections() const override { return refusing; }
	ConnectionStatus get_connection_status() const override { return status; }

	int get_available_packet_count() const override { return (int)incoming.size(); }
	Error get_packet(const uint8_t **r_buffer, int &r_buffer_size) const override;
	Error put_packet(const uint8_t *p_buffer, int p_buffer_size) override;
	int get_max_packet_size() const override { return 1 << 24; }

	void inject(int p_from, const std::vector<uint8_t> &p_data) { incoming.push_back({ p_from, p_data }); }
};

// A tree with a root, started; finished and freed at the end.
struct Tree {
	SceneTree *tree;
	Viewport *root;
	Tree();
	~Tree();
	void step() { tree->idle(0.016f); }
};

// Records the tree's network signals as "<signal>" or "<signal>:<id>".
class SignalLog : public Object {
	OBJ_TYPE(SignalLog, Object);

protected:
	static void _bind_methods();

public:
	std::vector<std::string> log;
	void _on_id(int p_id, const String &p_signal) { log.push_back(to_std(p_signal) + ":" + std::to_string(p_id)); }
	void _on(const String &p_signal) { log.push_back(to_std(p_signal)); }
	void watch(SceneTree *p_tree);
	bool has(const std::string &p_entry) const;
};

MPNode *add_game_node(Tree &p_tree, const char *p_name = "game");

// Packet building, little-endian.
void put_u32(std::vector<uint8_t> &r_buf, uint32_t p_v);
void put_cstr(std::vector<uint8_t> &r_buf, const std::string &p_s);
void put_var(std::vector<uint8_t> &r_buf, const Variant &p_v);
uint32_t get_u32(const std::vector<uint8_t> &p_buf, int p_ofs);

void register_test_types();

template <class T_OS>
class MPEnvironment : public ::testing::Environment {
	T_OS *os = nullptr;
	Globals *globals = nullptr;
	MessageQueue *queue = nullptr;

public:
	void SetUp() override {
		os = new T_OS;
		os->initialize_core();
		ObjectTypeDB::init();
		register_core_types();
		globals = memnew(Globals);
		queue = memnew(MessageQueue);
		register_scene_types();
		register_module_types();
		register_test_types();
		ObjectTypeDB::set_current_api(ObjectTypeDB::API_NONE);
		// The script languages see the classes registered by now.
		ScriptServer::init_languages();
	}
	void TearDown() override {
		unregister_module_types();
		unregister_scene_types();
		memdelete(queue);
		memdelete(globals);
		unregister_core_types();
		os->finalize_core();
		delete os;
	}
};

} // namespace mp_test

#endif
