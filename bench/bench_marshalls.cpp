// Binary value encoding: structured payloads (an Array of Dictionaries, 8 to
// 17 MB encoded) and large packed arrays, next to msgpack-c on the same data.

#include <benchmark/benchmark.h>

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

template <class T>
void BM_EncodePacked(benchmark::State &state) {
	ensure_setup();
	Variant v = make_packed<T>();
	int len = 0;
	encode_variant(v, nullptr, len);
	std::vector<uint8_t> buf(len);
	for (auto _ : state) {
		int l = 0;
		encode_variant(v, buf.data(), l);
		benchmark::DoNotOptimize(buf.data());
	}
	state.SetBytesProcessed(state.iterations() * (int64_t)len);
}

template <class T>
void BM_DecodePacked(benchmark::State &state) {
	ensure_setup();
	std::vector<uint8_t> buf = encode_to_vector(make_packed<T>());
	for (auto _ : state) {
		Variant v;
		decode_variant(v, buf.data(), (int)buf.size());
		benchmark::DoNotOptimize(v);
	}
	state.SetBytesProcessed(state.iterations() * (int64_t)buf.size());
}

BENCHMARK_TEMPLATE(BM_EncodePacked, uint8_t)->Name("BM_EncodeRawArray")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_DecodePacked, uint8_t)->Name("BM_DecodeRawArray")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_EncodePacked, int)->Name("BM_EncodeIntArray")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_DecodePacked, int)->Name("BM_DecodeIntArray")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_EncodePacked, float)->Name("BM_EncodeRealArray")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_DecodePacked, float)->Name("BM_DecodeRealArray")->Unit(benchmark::kMillisecond);

// The memcpy of the same number of bytes: the reference for packed arrays.
void BM_Memcpy(benchmark::State &state) {
	std::vector<uint8_t> src(PACKED_BYTES, 1), dst(PACKED_BYTES);
	for (auto _ : state) {
		memcpy(dst.data(), src.data(), src.size());
		benchmark::DoNotOptimize(dst.data());
	}
	state.SetBytesProcessed(state.iterations() * (int64_t)src.size());
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

#ifdef VX_BENCH_HAS_MSGPACK

void pack_str(msgpack_packer *pk, const char *p_str, size_t p_len) {
	msgpack_pack_str(pk, p_len);
	msgpack_pack_str_body(pk, p_str, p_len);
}

// The same records, packed by msgpack-c.
void pack_payload(msgpack_sbuffer *sbuf) {
	msgpack_packer pk;
	msgpack_packer_init(&pk, sbuf, msgpack_sbuffer_write);
	msgpack_pack_array(&pk, RECORDS);
	char name[64];
	for (int i = 0; i < RECORDS; i++) {
		msgpack_pack_map(&pk, 5);
		pack_str(&pk, "name", 4);
		int n = snprintf(name, sizeof(name), "item_%d_with_a_longer_name", i);
		pack_str(&pk, name, n);
		pack_str(&pk, "id", 2);
		msgpack_pack_int(&pk, i);
		pack_str(&pk, "value", 5);
		msgpack_pack_double(&pk, i * 0.5);
		pack_str(&pk, "tags", 4);
		msgpack_pack_array(&pk, 2);
		pack_str(&pk, "alpha", 5);
		pack_str(&pk, "beta", 4);
		pack_str(&pk, "flag", 4);
		if (i & 1)
			msgpack_pack_true(&pk);
		else
			msgpack_pack_false(&pk);
	}
}

void BM_MsgpackEncodeStructured(benchmark::State &state) {
	msgpack_sbuffer sbuf;
	msgpack_sbuffer_init(&sbuf);
	pack_payload(&sbuf);
	size_t len = sbuf.size;
	for (auto _ : state) {
		sbuf.size = 0; // keep the allocation, as the engine keeps its buffer
		pack_payload(&sbuf);
		benchmark::DoNotOptimize(sbuf.data);
	}
	state.SetBytesProcessed(state.iterations() * (int64_t)len);
	state.counters["encoded_MB"] = len / 1e6;
	msgpack_sbuffer_destroy(&sbuf);
}
BENCHMARK(BM_MsgpackEncodeStructured)->Unit(benchmark::kMillisecond);

void BM_MsgpackDecodeStructured(benchmark::State &state) {
	msgpack_sbuffer sbuf;
	msgpack_sbuffer_init(&sbuf);
	pack_payload(&sbuf);
	for (auto _ : state) {
		msgpack_unpacked result;
		msgpack_unpacked_init(&result);
		size_t off = 0;
		msgpack_unpack_next(&result, sbuf.data, sbuf.size, &off);
		benchmark::DoNotOptimize(result.data);
		msgpack_unpacked_destroy(&result);
	}
	state.SetBytesProcessed(state.iterations() * (int64_t)sbuf.size);
	msgpack_sbuffer_destroy(&sbuf);
}
BENCHMARK(BM_MsgpackDecodeStructured)->Unit(benchmark::kMillisecond);

// Packing the same records from msgpack-c's own value tree (as unpacked
// above), the way a structure held in memory is written: like the engine's
// encoder, this walks the values instead of producing them from a loop.
void BM_MsgpackEncodeStructuredTree(benchmark::State &state) {
	msgpack_sbuffer src;
	msgpack_sbuffer_init(&src);
	pack_payload(&src);
	msgpack_unpacked tree;
	msgpack_unpacked_init(&tree);
	size_t off = 0;
	msgpack_unpack_next(&tree, src.data, src.size, &off);
	msgpack_sbuffer sbuf;
	msgpack_sbuffer_init(&sbuf);
	msgpack_packer pk;
	msgpack_packer_init(&pk, &sbuf, msgpack_sbuffer_write);
	msgpack_pack_object(&pk, tree.data);
	size_t len = sbuf.size;
	for (auto _ : state) {
		sbuf.size = 0; // keep the allocation, as the engine keeps its buffer
		msgpack_pack_object(&pk, tree.data);
		benchmark::DoNotOptimize(sbuf.data);
	}
	state.SetBytesProcessed(state.iterations() * (int64_t)len);
	msgpack_sbuffer_destroy(&sbuf);
	msgpack_unpacked_destroy(&tree);
	msgpack_sbuffer_destroy(&src);
}
BENCHMARK(BM_MsgpackEncodeStructuredTree)->Unit(benchmark::kMillisecond);

// msgpack keeps integer arrays as one value per element; raw bytes are a
// single bin value.
void BM_MsgpackEncodeIntArray(benchmark::State &state) {
	int count = PACKED_BYTES / 4;
	std::vector<int> data(count);
	for (int i = 0; i < count; i++)
		data[i] = i * 3;
	msgpack_sbuffer sbuf;
	msgpack_sbuffer_init(&sbuf);
	for (auto _ : state) {
		sbuf.size = 0;
		msgpack_packer pk;
		msgpack_packer_init(&pk, &sbuf, msgpack_sbuffer_write);
		msgpack_pack_array(&pk, count);
		for (int i = 0; i < count; i++)
			msgpack_pack_int32(&pk, data[i]);
		benchmark::DoNotOptimize(sbuf.data);
	}
	state.SetBytesProcessed(state.iterations() * (int64_t)count * 4);
	msgpack_sbuffer_destroy(&sbuf);
}
BENCHMARK(BM_MsgpackEncodeIntArray)->Unit(benchmark::kMillisecond);

void BM_MsgpackDecodeIntArray(benchmark::State &state) {
	int count = PACKED_BYTES / 4;
	msgpack_sbuffer sbuf;
	msgpack_sbuffer_init(&sbuf);
	msgpack_packer pk;
	msgpack_packer_init(&pk, &sbuf, msgpack_sbuffer_write);
	msgpack_pack_array(&pk, count);
	for (int i = 0; i < count; i++)
		msgpack_pack_int32(&pk, i * 3);
	for (auto _ : state) {
		msgpack_unpacked result;
		msgpack_unpacked_init(&result);
		size_t off = 0;
		msgpack_unpack_next(&result, sbuf.data, sbuf.size, &off);
		benchmark::DoNotOptimize(result.data);
		msgpack_unpacked_destroy(&result);
	}
	state.SetBytesProcessed(state.iterations() * (int64_t)count * 4);
	msgpack_sbuffer_destroy(&sbuf);
}
BENCHMARK(BM_MsgpackDecodeIntArray)->Unit(benchmark::kMillisecond);

void BM_MsgpackEncodeRaw(benchmark::State &state) {
	std::vector<uint8_t> data(PACKED_BYTES, 7);
	msgpack_sbuffer sbuf;
	msgpack_sbuffer_init(&sbuf);
	for (auto _ : state) {
		sbuf.size = 0;
		msgpack_packer pk;
		msgpack_packer_init(&pk, &sbuf, msgpack_sbuffer_write);
		msgpack_pack_bin(&pk, data.size());
		msgpack_pack_bin_body(&pk, data.data(), data.size());
		benchmark::DoNotOptimize(sbuf.data);
	}
	state.SetBytesProcessed(state.iterations() * (int64_t)data.size());
	msgpack_sbuffer_destroy(&sbuf);
}
BENCHMARK(BM_MsgpackEncodeRaw)->Unit(benchmark::kMillisecond);

#endif

} // namespace

BENCHMARK_MAIN();
