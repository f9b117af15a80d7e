// Binary value encoding: structured payloads (an Array of Dictionaries, 17 MB
// encoded) and large packed arrays, interleaved with msgpack-c on the same
// data (decoding into values that own their texts, as the engine's do), and
// memcpy as the floor for packed arrays.

#include <benchmark/benchmark.h>

#include "bench/bench_pair.h"

#include "core/array.h"
#include "core/dictionary.h"
#include "core/dvector.h"
#include "core/io/marshalls.h"
#include "core/object_type_db.h"
#include "core/register_core_types.h"
#include "core/string_name.h"
#include "core/variant.h"
#include "platform/linux/os_linux.h"

#ifdef VX_BENCH_HAS_MSGPACK
#include <msgpack.h>
#endif

#include <string.h>

#include <string>
#include <vector>

namespace {

const int RECORDS = 100000; // 17 MB in this encoding, 8 MB in msgpack's
const int PACKED_BYTES = 64 * 1024 * 1024;

struct Setup {
	OS_Linux *os;
	Setup() {
		os = new OS_Linux;
		os->initialize_core();
		ObjectTypeDB::init();
		register_core_types();
	}
};

void ensure_setup() {
	static Setup setup;
	(void)setup;
}

// Each record: {"name": "item_<i>", "id": i, "value": i * 0.5,
// "tags": ["alpha", "beta"], "flag": i odd}.
Array make_payload() {
	Array arr;
	arr.resize(RECORDS);
	for (int i = 0; i < RECORDS; i++) {
		Dictionary d;
		d["name"] = "item_" + itos(i) + "_with_a_longer_name";
		d["id"] = i;
		d["value"] = i * 0.5;
		Array tags;
		tags.push_back("alpha");
		tags.push_back("beta");
		d["tags"] = tags;
		d["flag"] = (i & 1) != 0;
		arr[i] = d;
	}
	return arr;
}

std::vector<uint8_t> encode_to_vector(const Variant &p_v) {
	int len = 0;
	encode_variant(p_v, nullptr, len);
	std::vector<uint8_t> buf(len);
	encode_variant(p_v, buf.data(), len);
	return buf;
}

// The engine's side of an encoding pair: p_value into a buffer made once,
// after the sizing pass of the two-call form when p_sizing_pass is set.
struct EngineEncoder {
	Variant value;
	bool sizing_pass;
	std::vector<uint8_t> buf;
	explicit EngineEncoder(const Variant &p_value, bool p_sizing_pass = false) :
			value(p_value), sizing_pass(p_sizing_pass) {
		int len = 0;
		encode_variant(value, nullptr, len);
		buf.resize(len);
	}
	void operator()() {
		int l = 0;
		if (sizing_pass)
			encode_variant(value, nullptr, l);
		encode_variant(value, buf.data(), l);
		benchmark::DoNotOptimize(buf.data());
	}
};

// The engine's side of a decoding pair: a new value from p_bytes, freed.
void decode_and_free(const std::vector<uint8_t> &p_bytes) {
	Variant v;
	decode_variant(v, p_bytes.data(), (int)p_bytes.size());
	benchmark::DoNotOptimize(v);
}

const Array &payload() {
	static Array arr = make_payload();
	return arr;
}

void BM_EncodeStructured(benchmark::State &state) {
	ensure_setup();
	const Array &arr = payload();
	int len = 0;
	encode_variant(arr, nullptr, len);
	std::vector<uint8_t> buf(len);
	for (auto _ : state) {
		int l = 0;
		encode_variant(arr, nullptr, l);
		encode_variant(arr, buf.data(), l);
		benchmark::DoNotOptimize(buf.data());
	}
	state.SetBytesProcessed(state.iterations() * (int64_t)len);
	state.counters["encoded_MB"] = len / 1e6;
}
BENCHMARK(BM_EncodeStructured)->Unit(benchmark::kMillisecond);

// The one-pass form into a growing Vector, as a packet is built: a length
// word, then the value. The Vector keeps its storage from one round to the
// next, as a peer keeps its buffer.
void BM_EncodeStructuredOnePass(benchmark::State &state) {
	ensure_setup();
	const Array &arr = payload();
	Vector<uint8_t> buf;
	buf.resize(4);
	encode_variant(arr, buf); // the storage, made once
	for (auto _ : state) {
		buf.resize(4);
		encode_variant(arr, buf);
		encode_uint32((uint32_t)(buf.size() - 4), buf.ptrw());
		benchmark::DoNotOptimize(buf.ptr());
	}
	state.SetBytesProcessed(state.iterations() * (int64_t)(buf.size() - 4));
}
BENCHMARK(BM_EncodeStructuredOnePass)->Unit(benchmark::kMillisecond);

// Which part of a decode is timed: all of it, building the tree alone, or
// freeing it alone.
enum DecodePart {
	DECODE_ALL,
	DECODE_BUILD,
	DECODE_FREE,
};

void decode_structured(benchmark::State &state, DecodePart p_part) {
	ensure_setup();
	std::vector<uint8_t> buf = encode_to_vector(payload());
	for (auto _ : state) {
		if (p_part == DECODE_FREE)
			state.PauseTiming();
		Variant v;
		decode_variant(v, buf.data(), (int)buf.size());
		benchmark::DoNotOptimize(v);
		if (p_part == DECODE_FREE)
			state.ResumeTiming();
		if (p_part == DECODE_BUILD)
			state.PauseTiming();
		v = Variant();
		benchmark::DoNotOptimize(v);
		if (p_part == DECODE_BUILD)
			state.ResumeTiming();
	}
	if (p_part != DECODE_FREE)
		state.SetBytesProcessed(state.iterations() * (int64_t)buf.size());
}

void BM_DecodeStructured(benchmark::State &state) {
	decode_structured(state, DECODE_ALL);
}
BENCHMARK(BM_DecodeStructured)->Unit(benchmark::kMillisecond);

// The two halves of the above, each timed alone.
void BM_DecodeStructuredBuildOnly(benchmark::State &state) {
	decode_structured(state, DECODE_BUILD);
}
BENCHMARK(BM_DecodeStructuredBuildOnly)->Unit(benchmark::kMillisecond);

void BM_DecodeStructuredFreeOnly(benchmark::State &state) {
	decode_structured(state, DECODE_FREE);
}
BENCHMARK(BM_DecodeStructuredFreeOnly)->Unit(benchmark::kMillisecond);

template <class T>
Variant make_packed() {
	DVector<T> arr;
	int count = PACKED_BYTES / (int)sizeof(T);
	arr.resize(count);
	typename DVector<T>::Write w = arr.write();
	for (int i = 0; i < count; i++)
		w[i] = (T)(i * 3);
	return arr;
}

// Packed arrays of 64 MB, interleaved with a memcpy of as many bytes (the
// floor: on this host their memory already is the encoding); per array.
template <class T>
void BM_EncodePacked_VsMemcpy(benchmark::State &state) {
	ensure_setup();
	EngineEncoder engine(make_packed<T>());
	std::vector<uint8_t> src(engine.buf.size(), 1), dst(engine.buf.size());
	vx_bench_pair(
			state, 1, engine, [&]() {
				memcpy(dst.data(), src.data(), src.size());
				benchmark::DoNotOptimize(dst.data()); });
}

// Decoding makes a new array each time; the floor copies into a buffer it
// keeps (less work: no allocation, no fresh pages).
template <class T>
void BM_DecodePacked_VsMemcpy(benchmark::State &state) {
	ensure_setup();
	std::vector<uint8_t> buf = encode_to_vector(make_packed<T>());
	std::vector<uint8_t> dst(buf.size());
	vx_bench_pair(
			state, 1, [&]() { decode_and_free(buf); },
			[&]() {
				memcpy(dst.data(), buf.data(), buf.size());
				benchmark::DoNotOptimize(dst.data()); });
}

BENCHMARK_TEMPLATE(BM_EncodePacked_VsMemcpy, uint8_t)->Name("BM_EncodeRawArray_VsMemcpy")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_DecodePacked_VsMemcpy, uint8_t)->Name("BM_DecodeRawArray_VsMemcpy")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_EncodePacked_VsMemcpy, int)->Name("BM_EncodeIntArray_VsMemcpy")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_DecodePacked_VsMemcpy, int)->Name("BM_DecodeIntArray_VsMemcpy")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_EncodePacked_VsMemcpy, float)->Name("BM_EncodeRealArray_VsMemcpy")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_DecodePacked_VsMemcpy, float)->Name("BM_DecodeRealArray_VsMemcpy")->Unit(benchmark::kMillisecond);

#ifdef VX_BENCH_HAS_MSGPACK

// The baseline: msgpack-c on the same records, with values that own their
// data as the engine's do (std::string, std::vector), not references into
// the buffer, so that both sides make and free the same tree.
struct Owned {
	enum Type {
		NIL,
		BOOL,
		INT,
		REAL,
		STR,
		BIN,
		ARRAY,
		MAP,
	} type = NIL;
	int64_t i = 0;
	double r = 0;
	std::string str;
	std::vector<uint8_t> bin;
	std::vector<Owned> items; // an array's elements, or a map's keys and values in turn
};

void to_owned(const msgpack_object &p_o, Owned &r_v) {
	switch (p_o.type) {
		case MSGPACK_OBJECT_BOOLEAN:
			r_v.type = Owned::BOOL;
			r_v.i = p_o.via.boolean;
			break;
		case MSGPACK_OBJECT_POSITIVE_INTEGER:
			r_v.type = Owned::INT;
			r_v.i = (int64_t)p_o.via.u64;
			break;
		case MSGPACK_OBJECT_NEGATIVE_INTEGER:
			r_v.type = Owned::INT;
			r_v.i = p_o.via.i64;
			break;
		case MSGPACK_OBJECT_FLOAT32:
		case MSGPACK_OBJECT_FLOAT64:
			r_v.type = Owned::REAL;
			r_v.r = p_o.via.f64;
			break;
		case MSGPACK_OBJECT_STR:
			r_v.type = Owned::STR;
			r_v.str.assign(p_o.via.str.ptr, p_o.via.str.size);
			break;
		case MSGPACK_OBJECT_BIN:
			r_v.type = Owned::BIN;
			r_v.bin.assign((const uint8_t *)p_o.via.bin.ptr, (const uint8_t *)p_o.via.bin.ptr + p_o.via.bin.size);
			break;
		case MSGPACK_OBJECT_ARRAY:
			r_v.type = Owned::ARRAY;
			r_v.items.resize(p_o.via.array.size);
			for (uint32_t k = 0; k < p_o.via.array.size; k++)
				to_owned(p_o.via.array.ptr[k], r_v.items[k]);
			break;
		case MSGPACK_OBJECT_MAP:
			r_v.type = Owned::MAP;
			r_v.items.resize(p_o.via.map.size * 2);
			for (uint32_t k = 0; k < p_o.via.map.size; k++) {
				to_owned(p_o.via.map.ptr[k].key, r_v.items[k * 2]);
				to_owned(p_o.via.map.ptr[k].val, r_v.items[k * 2 + 1]);
			}
			break;
		default:
			r_v.type = Owned::NIL;
	}
}

void pack_owned(msgpack_packer *pk, const Owned &p_v) {
	switch (p_v.type) {
		case Owned::NIL:
			msgpack_pack_nil(pk);
			break;
		case Owned::BOOL:
			if (p_v.i)
				msgpack_pack_true(pk);
			else
				msgpack_pack_false(pk);
			break;
		case Owned::INT:
			msgpack_pack_int64(pk, p_v.i);
			break;
		case Owned::REAL:
			msgpack_pack_double(pk, p_v.r);
			break;
		case Owned::STR:
			msgpack_pack_str(pk, p_v.str.size());
			msgpack_pack_str_body(pk, p_v.str.data(), p_v.str.size());
			break;
		case Owned::BIN:
			msgpack_pack_bin(pk, p_v.bin.size());
			msgpack_pack_bin_body(pk, p_v.bin.data(), p_v.bin.size());
			break;
		case Owned::ARRAY:
			msgpack_pack_array(pk, p_v.items.size());
			for (const Owned &e : p_v.items)
				pack_owned(pk, e);
			break;
		case Owned::MAP:
			msgpack_pack_map(pk, p_v.items.size() / 2);
			for (const Owned &e : p_v.items)
				pack_owned(pk, e);
			break;
	}
}

// An empty buffer (its storage kept, as the engine keeps its buffer) and a
// packer writing into it.
msgpack_packer restart(msgpack_sbuffer &r_buffer) {
	r_buffer.size = 0;
	msgpack_packer pk;
	msgpack_packer_init(&pk, &r_buffer, msgpack_sbuffer_write);
	return pk;
}

// Unpacks p_bytes into an owned tree.
void unpack_owned(const msgpack_sbuffer &p_bytes, Owned &r_tree) {
	msgpack_unpacked result;
	msgpack_unpacked_init(&result);
	size_t off = 0;
	msgpack_unpack_next(&result, p_bytes.data, p_bytes.size, &off);
	to_owned(result.data, r_tree);
	msgpack_unpacked_destroy(&result);
}

// The engine's payload, as msgpack bytes.
void pack_variant(msgpack_packer *pk, const Variant &p_v) {
	switch (p_v.get_type()) {
		case Variant::BOOL:
			if ((bool)p_v)
				msgpack_pack_true(pk);
			else
				msgpack_pack_false(pk);
			break;
		case Variant::INT:
			msgpack_pack_int(pk, (int)p_v);
			break;
		case Variant::REAL:
			msgpack_pack_double(pk, (double)p_v);
			break;
		case Variant::STRING: {
			CharString u = String(p_v).utf8();
			msgpack_pack_str(pk, u.length());
			msgpack_pack_str_body(pk, u.get_data(), u.length());
		} break;
		case Variant::ARRAY: {
			Array a = p_v;
			msgpack_pack_array(pk, a.size());
			for (int i = 0; i < a.size(); i++)
				pack_variant(pk, a[i]);
		} break;
		case Variant::DICTIONARY: {
			Dictionary d = p_v;
			Array keys = d.keys();
			msgpack_pack_map(pk, keys.size());
			for (int i = 0; i < keys.size(); i++) {
				pack_variant(pk, keys[i]);
				pack_variant(pk, d[keys[i]]);
			}
		} break;
		default:
			msgpack_pack_nil(pk);
	}
}

struct MsgpackPayload {
	msgpack_sbuffer bytes;
	Owned tree;
	MsgpackPayload() {
		ensure_setup();
		msgpack_sbuffer_init(&bytes);
		msgpack_packer pk;
		msgpack_packer_init(&pk, &bytes, msgpack_sbuffer_write);
		pack_variant(&pk, payload());
		unpack_owned(bytes, tree);
	}
};

MsgpackPayload &msgpack_payload() {
	static MsgpackPayload p;
	return p;
}

// Decoding the records into a tree of values that own their texts, then
// freeing the tree; per decode.
void BM_DecodeStructured_VsMsgpack(benchmark::State &state) {
	std::vector<uint8_t> buf = encode_to_vector(payload());
	MsgpackPayload &mp = msgpack_payload();
	vx_bench_pair(
			state, 1, [&]() { decode_and_free(buf); },
			[&]() {
				Owned tree;
				unpack_owned(mp.bytes, tree);
				benchmark::DoNotOptimize(tree.items.data()); });
	state.counters["engine_MB"] = buf.size() / 1e6;
	state.counters["msgpack_MB"] = mp.bytes.size / 1e6;
}
BENCHMARK(BM_DecodeStructured_VsMsgpack)->Unit(benchmark::kMillisecond);

// Encoding the records from the value tree held in memory; each side keeps
// its buffer from one round to the next.
void BM_EncodeStructured_VsMsgpack(benchmark::State &state) {
	EngineEncoder engine(payload(), true);
	MsgpackPayload &mp = msgpack_payload();
	msgpack_sbuffer sbuf;
	msgpack_sbuffer_init(&sbuf);
	msgpack_packer pk;
	msgpack_packer_init(&pk, &sbuf, msgpack_sbuffer_write);
	vx_bench_pair(
			state, 1, engine, [&]() {
				sbuf.size = 0;
				pack_owned(&pk, mp.tree);
				benchmark::DoNotOptimize(sbuf.data); });
	msgpack_sbuffer_destroy(&sbuf);
}
BENCHMARK(BM_EncodeStructured_VsMsgpack)->Unit(benchmark::kMillisecond);

// Packed ints: one word each in the engine's encoding, one value each in
// msgpack's; decoded into an array of their own.
void BM_EncodeIntArray_VsMsgpack(benchmark::State &state) {
	ensure_setup();
	EngineEncoder engine(make_packed<int>());
	DVector<int> data = engine.value;
	const int count = data.size();
	msgpack_sbuffer sbuf;
	msgpack_sbuffer_init(&sbuf);
	DVector<int>::Read rd = data.read();
	vx_bench_pair(
			state, 1, engine, [&]() {
				msgpack_packer pk = restart(sbuf);
				msgpack_pack_array(&pk, count);
				for (int i = 0; i < count; i++)
					msgpack_pack_int32(&pk, rd[i]);
				benchmark::DoNotOptimize(sbuf.data); });
	msgpack_sbuffer_destroy(&sbuf);
}
BENCHMARK(BM_EncodeIntArray_VsMsgpack)->Unit(benchmark::kMillisecond);

void BM_DecodeIntArray_VsMsgpack(benchmark::State &state) {
	ensure_setup();
	std::vector<uint8_t> buf = encode_to_vector(make_packed<int>());
	const int count = PACKED_BYTES / 4;
	msgpack_sbuffer sbuf;
	msgpack_sbuffer_init(&sbuf);
	msgpack_packer pk;
	msgpack_packer_init(&pk, &sbuf, msgpack_sbuffer_write);
	msgpack_pack_array(&pk, count);
	for (int i = 0; i < count; i++)
		msgpack_pack_int32(&pk, i * 3);
	vx_bench_pair(
			state, 1, [&]() { decode_and_free(buf); },
			[&]() {
				msgpack_unpacked result;
				msgpack_unpacked_init(&result);
				size_t off = 0;
				msgpack_unpack_next(&result, sbuf.data, sbuf.size, &off);
				std::vector<int32_t> out(result.data.via.array.size);
				for (size_t i = 0; i < out.size(); i++)
					out[i] = (int32_t)result.data.via.array.ptr[i].via.i64;
				msgpack_unpacked_destroy(&result);
				benchmark::DoNotOptimize(out.data()); });
	msgpack_sbuffer_destroy(&sbuf);
}
BENCHMARK(BM_DecodeIntArray_VsMsgpack)->Unit(benchmark::kMillisecond);

// Raw bytes: a single bin value in msgpack.
void BM_EncodeRawArray_VsMsgpack(benchmark::State &state) {
	ensure_setup();
	EngineEncoder engine(make_packed<uint8_t>());
	std::vector<uint8_t> data(PACKED_BYTES, 7);
	msgpack_sbuffer sbuf;
	msgpack_sbuffer_init(&sbuf);
	vx_bench_pair(
			state, 1, engine, [&]() {
				msgpack_packer pk = restart(sbuf);
				msgpack_pack_bin(&pk, data.size());
				msgpack_pack_bin_body(&pk, data.data(), data.size());
				benchmark::DoNotOptimize(sbuf.data); });
	msgpack_sbuffer_destroy(&sbuf);
}
BENCHMARK(BM_EncodeRawArray_VsMsgpack)->Unit(benchmark::kMillisecond);

#endif

} // namespace

BENCHMARK_MAIN();
