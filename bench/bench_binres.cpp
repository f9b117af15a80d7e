// Binary resources and packed scenes: instancing a 50-node scene (with
// properties, groups and connections) interleaved with building the same
// tree directly through the class database; instancing a 3,000-node scene
// and loading it from its binary file; loading a binary resource holding
// 10 MB of number arrays, interleaved with reading the file's bytes.

#include <benchmark/benchmark.h>

#include "bench/bench_pair.h"

#include <stdlib.h>

#include "core/globals.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "core/os/file_access.h"
#include "core/register_core_types.h"
#include "platform/linux/os_linux.h"
#include "scene/main/node.h"
#include "scene/register_scene_types.h"
#include "scene/resources/packed_scene.h"

// Node type that the test tree is made of. It carries one int and one string property, a signal
// and a handler, so that the tree has properties and connections to restore as well as bare nodes.
class BNode : public Node {
	OBJ_TYPE(BNode, Node);

	int value = 0;
	String label;

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method(_MD("set_value", "value"), &BNode::set_value);
		ObjectTypeDB::bind_method(_MD("get_value"), &BNode::get_value);
		ObjectTypeDB::bind_method(_MD("set_label", "label"), &BNode::set_label);
		ObjectTypeDB::bind_method(_MD("get_label"), &BNode::get_label);
		ObjectTypeDB::bind_method(_MD("on_ping"), &BNode::on_ping);
		ADD_SIGNAL(MethodInfo("pinged"));
		// The properties name their accessors by string, so these strings must match the names
		// bound above.
		ADD_PROPERTYNZ(PropertyInfo(Variant::INT, "value"), "set_value", "get_value");
		ADD_PROPERTY(PropertyInfo(Variant::STRING, "label"), "set_label", "get_label");
	}

public:
	void set_value(int p_value) { value = p_value; }
	int get_value() const { return value; }
	void set_label(const String &p_label) { label = p_label; }
	String get_label() const { return label; }
	// The target of the tree's connections. The benchmarks here make connections but do not emit
	// the signal, so there is nothing to do.
	void on_ping() {}
};

// Resource whose weight is almost wholly its two number arrays. main() saves one with both arrays
// filled and one with reals alone.
class BRes : public Resource {
	OBJ_TYPE(BRes, Resource);

	DVector<float> reals;
	DVector<int> ints;

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method(_MD("set_reals", "reals"), &BRes::set_reals);
		ObjectTypeDB::bind_method(_MD("get_reals"), &BRes::get_reals);
		ObjectTypeDB::bind_method(_MD("set_ints", "ints"), &BRes::set_ints);
		ObjectTypeDB::bind_method(_MD("get_ints"), &BRes::get_ints);
		ADD_PROPERTY(PropertyInfo(Variant::REAL_ARRAY, "reals"), "set_reals", "get_reals");
		ADD_PROPERTY(PropertyInfo(Variant::INT_ARRAY, "ints"), "set_ints", "get_ints");
	}

public:
	void set_reals(const DVector<float> &p_reals) { reals = p_reals; }
	DVector<float> get_reals() const { return reals; }
	void set_ints(const DVector<int> &p_ints) { ints = p_ints; }
	DVector<int> get_ints() const { return ints; }
};

// --- the 50-node tree -------------------------------------------------------

enum {
	TREE_NODES = 50,
	BIG_TREE_NODES = 3000,
};

// Builds the tree through the class database: 50 nodes in 10 branches of
// 5, two properties and one group each, a persistent connection from every
// node to its branch head. This is also what gets packed.
// The names and values are made once, as a scene's tables are.
struct DirectNames {
	StringName type = "BNode";
	StringName value = "value";
	StringName label = "label";
	StringName group = "all";
	StringName signal = "pinged";
	StringName method = "on_ping";
	StringName root = "Root";
	Variant root_label = String("root");
	Variant node_label = String("node");
	StringName names[BIG_TREE_NODES];
	DirectNames() {
		for (int i = 0; i < BIG_TREE_NODES; i++)
			names[i] = StringName("N" + itos(i));
	}
};
// Held by pointer so that main() can make it once the core types are registered and delete it
// before they are unregistered. A static object would be constructed before main() and destroyed
// after it.
static DirectNames *direct_names = nullptr;

static Node *build_direct(int p_nodes = TREE_NODES) {
	const DirectNames &dn = *direct_names;
	Object *obj = ObjectTypeDB::instance(dn.type);
	Node *root = Object::cast_to<Node>(obj);
	root->set(dn.label, dn.root_label);
	root->_set_name_nocheck(dn.root);
	Node *head = nullptr;
	for (int i = 1; i < p_nodes; i++) {
		Node *n = Object::cast_to<Node>(ObjectTypeDB::instance(dn.type));
		n->set(dn.value, i);
		n->set(dn.label, dn.node_label);
		n->add_to_group(dn.group, true);
		Node *parent = (i % 5 == 1) ? root : head;
		parent->_add_child_nocheck(n, dn.names[i]);
		n->_set_owner_nocheck(root);
		if (i % 5 == 1)
			head = n;
		else
			n->connect(dn.signal, head, dn.method, Vector<Variant>(), Object::CONNECT_PERSIST);
	}
	return root;
}

// Filled by main() before the benchmarks run, and released there by hand: left to static
// destruction, the scene would be freed after the engine had shut down.
static Ref<PackedScene> packed_tree;

// Instancing the packed 50-node scene and freeing it, interleaved with
// building the same tree directly; per scene.
static void BM_InstanceScene50_VsBuildDirect(benchmark::State &state) {
	vx_bench_pair(
			state, 100, []() {
				Node *n = packed_tree->instance();
				benchmark::DoNotOptimize(n);
				memdelete(n); },
			[]() {
				Node *n = build_direct();
				benchmark::DoNotOptimize(n);
				memdelete(n); });
}
BENCHMARK(BM_InstanceScene50_VsBuildDirect);

// --- a scene of 3,000 nodes -------------------------------------------------
// What a level load does: instancing a large packed scene and freeing it,
// and reading the same scene from its binary file through the loader.

static Ref<PackedScene> packed_big_tree;
static String big_scene_path;
static int64_t big_scene_file_size = 0;

static void BM_InstanceScene3000(benchmark::State &state) {
	for (auto _ : state) {
		Node *n = packed_big_tree->instance();
		benchmark::DoNotOptimize(n);
		memdelete(n);
	}
	state.SetItemsProcessed(state.iterations() * BIG_TREE_NODES);
}
BENCHMARK(BM_InstanceScene3000)->Unit(benchmark::kMillisecond)->MinTime(0.5);

static void BM_LoadScene3000(benchmark::State &state) {
	for (auto _ : state) {
		RES r = ResourceLoader::load(big_scene_path, "", true);
		benchmark::DoNotOptimize(r.ptr());
		if (r.is_null())
			state.SkipWithError("load failed");
	}
	state.SetBytesProcessed(state.iterations() * big_scene_file_size);
}
BENCHMARK(BM_LoadScene3000)->Unit(benchmark::kMillisecond)->MinTime(0.5);

// --- 10 MB of number arrays ---------------------------------------------------

static String array_path; // 5 MB of reals and 5 MB of ints
// Taken from the saved file's length, so it includes whatever the format adds to the raw arrays.
static int64_t array_file_size = 0;
static String single_array_path; // one array of 10 MB of reals
static int64_t single_array_file_size = 0;

static void BM_LoadNumberArrays10MB(benchmark::State &state) {
	for (auto _ : state) {
		RES r = ResourceLoader::load(array_path, "", true);
		benchmark::DoNotOptimize(r.ptr());
		if (r.is_null())
			state.SkipWithError("load failed");
	}
	// Counted in file bytes, not array bytes, so the rate compares directly with the plain reads
	// of the same file below.
	state.SetBytesProcessed(state.iterations() * array_file_size);
}
BENCHMARK(BM_LoadNumberArrays10MB)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The same amount in one array: the allocator then keeps reusing one block
// instead of faulting fresh pages in for two.
static void BM_LoadOneNumberArray10MB(benchmark::State &state) {
	for (auto _ : state) {
		RES r = ResourceLoader::load(single_array_path, "", true);
		benchmark::DoNotOptimize(r.ptr());
		if (r.is_null())
			state.SkipWithError("load failed");
	}
	state.SetBytesProcessed(state.iterations() * single_array_file_size);
}
BENCHMARK(BM_LoadOneNumberArray10MB)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Loading the 10 MB of arrays interleaved with reading the file's bytes
// into a new engine array, as a load must at least do; per load.
static void BM_LoadNumberArrays10MB_VsReadFile(benchmark::State &state) {
	bool failed = false;
	vx_bench_pair(
			state, 1, [&]() {
				RES r = ResourceLoader::load(array_path, "", true);
				benchmark::DoNotOptimize(r.ptr());
				failed |= r.is_null(); },
			[&]() {
				DVector<uint8_t> buf;
				buf.resize(array_file_size);
				DVector<uint8_t>::Write w = buf.write();
				FileAccess *f = FileAccess::open(array_path, FileAccess::READ);
				int got = f->get_buffer(w.ptr(), array_file_size);
				benchmark::DoNotOptimize(got);
				memdelete(f); });
	if (failed)
		state.SkipWithError("load failed");
}
BENCHMARK(BM_LoadNumberArrays10MB_VsReadFile)->Unit(benchmark::kMillisecond);

// --- set-up -----------------------------------------------------------------

int main(int argc, char **argv) {
	OS_Linux *os = new OS_Linux;
	os->initialize_core();
	ObjectTypeDB::init();
	register_core_types();
	Globals *globals = memnew(Globals);
	MessageQueue *mq = memnew(MessageQueue);
	register_scene_types();
	ObjectTypeDB::register_type<BNode>();
	ObjectTypeDB::register_type<BRes>();
	ObjectTypeDB::set_current_api(ObjectTypeDB::API_NONE);
	direct_names = new DirectNames;

	{
		Node *tree = build_direct();
		packed_tree = Ref<PackedScene>(memnew(PackedScene));
		packed_tree->pack(tree);
		memdelete(tree);
	}

	char tmpl[] = "/tmp/vx_bench_binres_XXXXXX";
	char *dir = mkdtemp(tmpl);
	big_scene_path = String::utf8(dir).plus_file("big.scn");
	{
		Node *tree = build_direct(BIG_TREE_NODES);
		packed_big_tree = Ref<PackedScene>(memnew(PackedScene));
		packed_big_tree->pack(tree);
		memdelete(tree);
		ResourceSaver::save(big_scene_path, packed_big_tree);
		FileAccess *f = FileAccess::open(big_scene_path, FileAccess::READ);
		big_scene_file_size = f ? f->get_len() : 0;
		if (f)
			memdelete(f);
	}
	array_path = String::utf8(dir).plus_file("arrays.res");
	{
		Ref<BRes> r = memnew(BRes);
		const int n = (5 << 20) / 4; // 5 MB of each kind
		DVector<float> reals;
		reals.resize(n);
		DVector<int> ints;
		ints.resize(n);
		{
			DVector<float>::Write wr = reals.write();
			DVector<int>::Write wi = ints.write();
			for (int i = 0; i < n; i++) {
				wr[i] = i * 0.5f;
				wi[i] = i;
			}
		}
		r->set_reals(reals);
		r->set_ints(ints);
		ResourceSaver::save(array_path, r);
		FileAccess *f = FileAccess::open(array_path, FileAccess::READ);
		array_file_size = f ? f->get_len() : 0;
		if (f)
			memdelete(f);
	}
	single_array_path = String::utf8(dir).plus_file("one_array.res");
	{
		Ref<BRes> r = memnew(BRes);
		const int n = (10 << 20) / 4;
		DVector<float> reals;
		reals.resize(n);
		{
			DVector<float>::Write wr = reals.write();
			for (int i = 0; i < n; i++)
				wr[i] = i * 0.25f;
		}
		r->set_reals(reals);
		ResourceSaver::save(single_array_path, r);
		FileAccess *f = FileAccess::open(single_array_path, FileAccess::READ);
		single_array_file_size = f ? f->get_len() : 0;
		if (f)
			memdelete(f);
	}

	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();

	packed_tree.unref();
	packed_big_tree.unref();
	delete direct_names;
	remove(big_scene_path.utf8().get_data());
	remove(array_path.utf8().get_data());
	remove(single_array_path.utf8().get_data());
	remove(dir);
	unregister_scene_types();
	memdelete(mq);
	memdelete(globals);
	unregister_core_types();
	os->finalize_core();
	delete os;
	return 0;
}
