#include "tests/multiplayer/mp_test.h"

#include <ostream>

#include "core/io/marshalls.h"

namespace mp_test {

std::vector<Call> g_calls;

std::string to_std(const String &p_str) {
	CharString cs = p_str.utf8();
	return std::string(cs.get_data() ? cs.get_data() : "");
}

std::ostream &operator<<(std::ostream &p_os, const Call &p_call) {
	return p_os << "{tree " << p_call.tree << ", sender " << p_call.sender << ", " << p_call.what << "(" << p_call.args << ")}";
}

void MPNode::_record(const std::string &p_what, const std::string &p_args) {
	SceneTree *t = get_tree();
	Call c;
	c.tree = t && t->has_network_peer() ? t->get_network_peer()->get_unique_id() : 0;
	c.sender = t ? t->get_rpc_sender_id() : 0;
	c.what = p_what;
	c.args = p_args;
	g_calls.push_back(c);
}

void MPNode::set_value_a(const Variant &p_v) {
	value_a = p_v;
	_record("set:value_a", to_std(p_v));
}

void MPNode::set_value_b(const Variant &p_v) {
	value_b = p_v;
	_record("set:value_b", to_std(p_v));
}

void MPNode::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("fn_a", "v"), &MPNode::fn_a);
	ObjectTypeDB::bind_method(_MD("fn_b", "v"), &MPNode::fn_b);
	ObjectTypeDB::bind_method(_MD("fn_two", "x", "y"), &MPNode::fn_two);
	ObjectTypeDB::bind_method(_MD("fn_none"), &MPNode::fn_none);
	ObjectTypeDB::bind_method(_MD("set_value_a", "v"), &MPNode::set_value_a);
	ObjectTypeDB::bind_method(_MD("get_value_a"), &MPNode::get_value_a);
	ObjectTypeDB::bind_method(_MD("set_value_b", "v"), &MPNode::set_value_b);
	ObjectTypeDB::bind_method(_MD("get_value_b"), &MPNode::get_value_b);
	ADD_PROPERTY(PropertyInfo(Variant::NIL, "value_a"), "set_value_a", "get_value_a");
	ADD_PROPERTY(PropertyInfo(Variant::NIL, "value_b"), "set_value_b", "get_value_b");
}

Error RecordingPeer::get_packet(const uint8_t **r_buffer, int &r_buffer_size) const {
	if (incoming.empty())
		return ERR_UNAVAILABLE;
	current = incoming.front().data;
	incoming.erase(incoming.begin());
	*r_buffer = current.data();
	r_buffer_size = (int)current.size();
	return OK;
}

Error RecordingPeer::put_packet(const uint8_t *p_buffer, int p_buffer_size) {
	sent.push_back({ target, mode, std::vector<uint8_t>(p_buffer, p_buffer + p_buffer_size) });
	return OK;
}

Tree::Tree() {
	tree = memnew(SceneTree);
	tree->init();
	root = tree->get_root();
}

Tree::~Tree() {
	tree->set_network_peer(Ref<NetworkedMultiplayerPeer>());
	tree->finish();
	memdelete(tree);
	MessageQueue::get_singleton()->flush();
}

void SignalLog::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("_on_id", "id", "signal"), &SignalLog::_on_id);
	ObjectTypeDB::bind_method(_MD("_on", "signal"), &SignalLog::_on);
}

void SignalLog::watch(SceneTree *p_tree) {
	const char *with_id[] = { "network_peer_connected", "network_peer_disconnected" };
	const char *without[] = { "connected_to_server", "connection_failed", "server_disconnected" };
	for (const char *s : with_id) {
		Vector<Variant> binds;
		binds.push_back(String(s));
		p_tree->connect(s, this, "_on_id", binds);
	}
	for (const char *s : without) {
		Vector<Variant> binds;
		binds.push_back(String(s));
		p_tree->connect(s, this, "_on", binds);
	}
}

bool SignalLog::has(const std::string &p_entry) const {
	for (const std::string &e : log)
		if (e == p_entry)
			return true;
	return false;
}

MPNode *add_game_node(Tree &p_tree, const char *p_name) {
	MPNode *n = memnew(MPNode);
	n->set_name(p_name);
	p_tree.root->add_child(n);
	return n;
}

void put_u32(std::vector<uint8_t> &r_buf, uint32_t p_v) {
	for (int i = 0; i < 4; i++)
		r_buf.push_back((p_v >> (8 * i)) & 0xFF);
}

void put_cstr(std::vector<uint8_t> &r_buf, const std::string &p_s) {
	r_buf.insert(r_buf.end(), p_s.begin(), p_s.end());
	r_buf.push_back(0);
}

void put_var(std::vector<uint8_t> &r_buf, const Variant &p_v) {
	Vector<uint8_t> enc;
	encode_variant(p_v, enc);
	r_buf.insert(r_buf.end(), enc.ptr(), enc.ptr() + enc.size());
}

uint32_t get_u32(const std::vector<uint8_t> &p_buf, int p_ofs) {
	return uint32_t(p_buf[p_ofs]) | (uint32_t(p_buf[p_ofs + 1]) << 8) | (uint32_t(p_buf[p_ofs + 2]) << 16) | (uint32_t(p_buf[p_ofs + 3]) << 24);
}

void register_test_types() {
	ObjectTypeDB::register_type<MPNode>();
	ObjectTypeDB::register_type<RecordingPeer>();
	ObjectTypeDB::register_type<SignalLog>();
}

} // namespace mp_test
