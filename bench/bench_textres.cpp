// Text scenes: parsing scene text with the value syntax (bytes per second),
// and loading and saving a 10,000-node scene as ".tscn" against the same
// scene in the binary format.

#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "core/globals.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/io/variant_parser.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "core/os/file_access.h"
#include "core/print_string.h"
#include "core/register_core_types.h"
#include "platform/linux/os_linux.h"
#include "scene/main/node.h"
#include "scene/register_scene_types.h"
#include "scene/resources/packed_scene.h"

// A node with the kind of values scenes hold: an int, a text, a position
// and a colour.
class TNode : public Node {
	OBJ_TYPE(TNode, Node);

	int value = 0;
	String label;
	Vector2 pos;
	Color color;

protected:
	// The setter and getter strings in the property lines must match names bound above them. The
	// property names are separate: "transform/pos" is served by set_pos and get_pos.
	static void _bind_methods() {
		ObjectTypeDB::bind_method(_MD("set_value", "value"), &TNode::set_value);
		ObjectTypeDB::bind_method(_MD("get_value"), &TNode::get_value);
		ObjectTypeDB::bind_method(_MD("set_label", "label"), &TNode::set_label);
		ObjectTypeDB::bind_method(_MD("get_label"), &TNode::get_label);
		ObjectTypeDB::bind_method(_MD("set_pos", "pos"), &TNode::set_pos);
		ObjectTypeDB::bind_method(_MD("get_pos"), &TNode::get_pos);
		ObjectTypeDB::bind_method(_MD("set_color", "color"), &TNode::set_color);
		ObjectTypeDB::bind_method(_MD("get_color"), &TNode::get_color);
		// build_scene connects "pinged" to "on_ping" by name, so both the method and the signal
		// have to be registered here.
		ObjectTypeDB::bind_method(_MD("on_ping"), &TNode::on_ping);
		ADD_SIGNAL(MethodInfo("pinged"));
		ADD_PROPERTYNZ(PropertyInfo(Variant::INT, "value"), "set_value", "get_value");
		ADD_PROPERTY(PropertyInfo(Variant::STRING, "label"), "set_label", "get_label");
		ADD_PROPERTY(PropertyInfo(Variant::VECTOR2, "transform/pos"), "set_pos", "get_pos");
		ADD_PROPERTY(PropertyInfo(Variant::COLOR, "visibility/modulate"), "set_color", "get_color");
	}

public:
	void set_value(int p_value) { value = p_value; }
	int get_value() const { return value; }
	void set_label(const String &p_label) { label = p_label; }
	String get_label() const { return label; }
	void set_pos(const Vector2 &p_pos) { pos = p_pos; }
	Vector2 get_pos() const { return pos; }
	void set_color(const Color &p_color) { color = p_color; }
	Color get_color() const { return color; }
	void on_ping() {}
};

// SCENE_NODES includes the root; BRANCH is the largest number of children a node gets.
enum {
	SCENE_NODES = 10000,
	BRANCH = 10,
};

// main fills these statics before the benchmarks run, and the benchmarks only read them.
static String text_path;
static String binary_path;
static Ref<PackedScene> scene;
static int64_t text_size = 0;
static int64_t binary_size = 0;

// 10,000 nodes, ten children per branch head, four properties each, a
// group on every fifth and a connection from every tenth.
static Node *build_scene() {
	Node *root = memnew(TNode);
	root->set_name("Root");
	Vector<Node *> nodes;
	nodes.push_back(root);
	// Starts at 1 because the root already holds index 0. Node 300, for example, gets the label
	// "label 9", the position (450, -75) and a red of 44/255.
	for (int i = 1; i < SCENE_NODES; i++) {
		TNode *n = memnew(TNode);
		n->set_name("Node" + itos(i));
		n->set_value(i);
		n->set_label("label " + itos(i % 97));
		n->set_pos(Vector2(i * 1.5f, -i * 0.25f));
		n->set_color(Color((i % 256) / 255.0f, 0.5f, 1, 1));
		// Nodes 1 to 10 go under the root, 11 to 20 under node 1, and 9999 under node 999. The
		// index is always below i, so the parent already exists.
		Node *parent = nodes[(i - 1) / BRANCH];
		parent->add_child(n);
		// Set after add_child, when root is already an ancestor of the node.
		n->set_owner(root);
		if (i % 5 == 0)
			n->add_to_group("fifth", true);
		// Nodes 10, 20 and so on up to 9990 connect to their own parent, 999 connections in all.
		if (i % 10 == 0)
			n->connect("pinged", parent, "on_ping", Vector<Variant>(), Object::CONNECT_PERSIST);
		nodes.push_back(n);
	}
	return root;
}

static void BM_ParseSceneText(benchmark::State &state) {
	for (auto _ : state) {
		// The file is opened and freed in every pass, so that cost counts towards the parsing
		// figure.
		FileAccess *f = FileAccess::open(text_path, FileAccess::READ);
		VariantParser::StreamFile stream;
		stream.set_file(f);
		VariantParser::Tag tag;
		String assign;
		Variant value;
		String err;
		int line = 1;
		int items = 0;
		// Each OK is one parsed item; the first other result, the end of the file included, stops
		// the loop.
		while (VariantParser::parse_tag_assign_eof(&stream, line, err, tag, assign, value) == OK)
			items++;
		benchmark::DoNotOptimize(items);
		memdelete(f);
	}
	state.SetBytesProcessed(state.iterations() * text_size);
}
BENCHMARK(BM_ParseSceneText)->Unit(benchmark::kMillisecond)->MinTime(2.0);

static void BM_LoadScene10kText(benchmark::State &state) {
	for (auto _ : state) {
		// The reference is dropped at the end of each pass, so releasing the loaded scene is timed
		// along with loading it.
		Ref<PackedScene> s = ResourceLoader::load(text_path, "", true);
		benchmark::DoNotOptimize(s.ptr());
	}
	state.counters["file_bytes"] = text_size;
}
BENCHMARK(BM_LoadScene10kText)->Unit(benchmark::kMillisecond)->MinTime(2.0);

static void BM_LoadScene10kBinary(benchmark::State &state) {
	for (auto _ : state) {
		Ref<PackedScene> s = ResourceLoader::load(binary_path, "", true);
		benchmark::DoNotOptimize(s.ptr());
	}
	state.counters["file_bytes"] = binary_size;
}
BENCHMARK(BM_LoadScene10kBinary)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Overwrites the file that the text parsing and loading benchmarks read. It is written from the
// same scene main saved, so the benchmarks can run in any selection.
static void BM_SaveScene10kText(benchmark::State &state) {
	for (auto _ : state)
		ResourceSaver::save(text_path, scene);
}
BENCHMARK(BM_SaveScene10kText)->Unit(benchmark::kMillisecond)->MinTime(2.0);

static void BM_SaveScene10kBinary(benchmark::State &state) {
	for (auto _ : state)
		ResourceSaver::save(binary_path, scene);
}
BENCHMARK(BM_SaveScene10kBinary)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Returns 0 when the file cannot be opened.
static int64_t file_size(const String &p_path) {
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
	int64_t len = f ? f->get_len() : 0;
	if (f)
		memdelete(f);
	return len;
}

// Brings the engine up in order, prepares the scene and both files, runs the benchmarks and takes
// everything down in reverse. The types have to be registered before build_scene makes its first
// node.
int main(int argc, char **argv) {
	OS_Linux *os = new OS_Linux;
	os->initialize_core();
	ObjectTypeDB::init();
	register_core_types();
	Globals *globals = memnew(Globals);
	MessageQueue *mq = memnew(MessageQueue);
	register_scene_types();
	ObjectTypeDB::register_type<TNode>();
	ObjectTypeDB::set_current_api(ObjectTypeDB::API_NONE);

	// mkdtemp replaces the X's in place, so this must be a writable array, and dir points into it
	// until rmdir at the end.
	char tmpl[] = "/tmp/vx_bench_textres_XXXXXX";
	char *dir = mkdtemp(tmpl);
	text_path = String::utf8(dir).plus_file("scene.tscn");
	binary_path = String::utf8(dir).plus_file("scene.scn");
	{
		Node *tree = build_scene();
		scene = Ref<PackedScene>(memnew(PackedScene));
		scene->pack(tree);
		// Only the packed scene is needed from here on, so the 10,000 live nodes do not stay in
		// memory during the measurements.
		memdelete(tree);
	}
	// the binary saver announces every save
	_print_line_enabled = false;
	// Both files must exist before the run, since a filter may select only the loading benchmarks
	// and their sizes are read next.
	ResourceSaver::save(text_path, scene);
	ResourceSaver::save(binary_path, scene);
	text_size = file_size(text_path);
	binary_size = file_size(binary_path);

	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();

	// The scene is a static reference; left set, it would be released only after main returns,
	// when the types are unregistered and the OS object is deleted.
	scene.unref();
	remove(text_path.utf8().get_data());
	remove(binary_path.utf8().get_data());
	// rmdir removes only an empty directory, so both files are deleted first.
	rmdir(dir);

	unregister_scene_types();
	memdelete(mq);
	memdelete(globals);
	unregister_core_types();
	os->finalize_core();
	delete os;
	return 0;
}
