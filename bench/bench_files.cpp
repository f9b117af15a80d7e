// File layer benchmarks, each interleaved with its baseline:
//   - reading a 256 MB pack entry through FileAccess against plain read() of
//     the same bytes from the page cache;
//   - FastLZ against zlib level 1 on a mixed corpus (compress, decompress);
//   - opening and reading a 64 MB encrypted file against libcrypto's MD5 of
//     the same bytes.
// The large files live in /tmp and are deleted at the end.

#include <benchmark/benchmark.h>

#include "bench/bench_pair.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <zlib.h>

#include <openssl/evp.h>

#include <vector>

#include "core/io/fastlz.h"
#include "core/io/file_access_encrypted.h"
#include "core/io/file_access_pack.h"
#include "drivers/unix/file_access_unix.h"

// The data sizes are whole multiples of CHUNK, so the writing loop in make_pack() ends exactly at
// PACK_DATA. ENC_DATA also has to fit an int, because store_buffer is given it as one.
static const size_t PACK_DATA = 256u << 20;
static const size_t ENC_DATA = 64u << 20;
static const size_t CHUNK = 1 << 20;
// Where the entry's bytes start in the pack. The header must end before this offset, since
// make_pack() pads up to it and BM_PlainRead seeks straight to it.
static const uint64_t PACK_DATA_OFS = 4096;

// Holds the mkdtemp template, 27 bytes with its terminator, and then the real directory name that
// the file paths are built from.
static char g_dir[64];
static std::string g_pack, g_enc;
// The plain bytes are kept after encryption so that the MD5 baseline hashes the same data.
static std::vector<uint8_t> g_enc_plain;
static Vector<uint8_t> g_key;

static void put32(FILE *f, uint32_t v) {
	fwrite(&v, 4, 1, f); // little-endian host
}

// Writes a pack with a single entry by hand and registers it. The PackedData singleton must
// already exist.
static void make_pack() {
	g_pack = std::string(g_dir) + "/bench.pck";
	FILE *f = fopen(g_pack.c_str(), "wb");
	fwrite("VXPC", 1, 4, f);
	for (int i = 0; i < 20; i++)
		put32(f, 0);
	put32(f, 1);
	const char *name = "res://big.bin";
	put32(f, (uint32_t)strlen(name));
	fwrite(name, 1, strlen(name), f);
	uint64_t ofs = PACK_DATA_OFS, size = PACK_DATA;
	fwrite(&ofs, 8, 1, f);
	fwrite(&size, 8, 1, f);
	uint8_t md5[16] = {};
	fwrite(md5, 1, 16, f);
	long pos = ftell(f);
	// The header written so far is 137 bytes, 13 of them the path, so the padding comes to 3,959
	// bytes. A longer path shrinks it by as much.
	std::vector<uint8_t> pad(PACK_DATA_OFS - pos, 0);
	fwrite(pad.data(), 1, pad.size(), f);
	std::vector<uint8_t> chunk(CHUNK);
	// The low byte of i * 131 repeats every 256 bytes, and the second term shifts it by one for
	// each KB: byte 0 is 0 and byte 1024 is 1. The file is this one chunk written 256 times.
	for (size_t i = 0; i < CHUNK; i++)
		chunk[i] = (uint8_t)(i * 131 + (i >> 10));
	for (size_t done = 0; done < PACK_DATA; done += CHUNK)
		fwrite(chunk.data(), 1, CHUNK, f);
	fclose(f);
	// Comes after fclose, which flushes the buffered tail, so the pack is complete on disk when it
	// is registered.
	PackedData::get_singleton()->add_pack(String::utf8(g_pack.c_str()));
}

static void make_encrypted() {
	g_enc = std::string(g_dir) + "/bench.vxec";
	g_enc_plain.resize(ENC_DATA);
	uint32_t r = 1;
	for (size_t i = 0; i < ENC_DATA; i++) {
		// A linear congruential generator with a fixed seed, so each run encrypts the same bytes.
		// The top byte is taken because the low bits of such a generator repeat quickly. The first
		// byte is 60.
		r = r * 1664525u + 1013904223u;
		g_enc_plain[i] = (uint8_t)(r >> 24);
	}
	// 32 bytes are the 256 bits an AES-256 key needs. BM_EncryptedRead opens the file with this
	// same key.
	g_key.resize(32);
	for (int i = 0; i < 32; i++)
		g_key.set(i, (uint8_t)i);
	FileAccess *base = FileAccess::open(String::utf8(g_enc.c_str()), FileAccess::WRITE);
	FileAccessEncrypted *fae = memnew(FileAccessEncrypted);
	fae->open_and_parse(base, g_key, FileAccessEncrypted::MODE_WRITE_AES256);
	fae->store_buffer(g_enc_plain.data(), (int)ENC_DATA);
	// Only the wrapper is deleted: after a successful open the base file is treated as belonging
	// to it. BM_EncryptedRead deletes both when the open fails.
	memdelete(fae);
}

// Reading the large entry out of a pack through the engine, interleaved with
// read(2) on the same bytes of the pack file; per read of the whole file.
static void BM_PackRead_VsPlainRead(benchmark::State &state) {
	std::vector<uint8_t> buf(CHUNK);
	bool short_read = false;
	vx_bench_pair(
			state, 1, [&]() {
				FileAccess *f = FileAccess::open("res://big.bin", FileAccess::READ);
				size_t total = 0;
				int n;
				while ((n = f->get_buffer(buf.data(), (int)CHUNK)) > 0)
					total += n;
				memdelete(f);
				benchmark::DoNotOptimize(total);
				short_read |= total != PACK_DATA; },
			[&]() {
				int fd = open(g_pack.c_str(), O_RDONLY);
				lseek(fd, PACK_DATA_OFS, SEEK_SET);
				size_t total = 0;
				while (total < PACK_DATA) {
					ssize_t n = read(fd, buf.data(), CHUNK);
					if (n <= 0)
						break;
					total += n;
				}
				close(fd);
				benchmark::DoNotOptimize(total); });
	if (short_read)
		state.SkipWithError("short pack read");
}
BENCHMARK(BM_PackRead_VsPlainRead)->Unit(benchmark::kMillisecond);

// Built on the first call and kept, so the four compression benchmarks work on identical data.
// Each caller receives its own copy.
static std::vector<uint8_t> corpus() {
	static std::vector<uint8_t> c;
	if (!c.empty())
		return c;
	const char *words[] = { "extends Node2D\n", "func _ready():\n", "\tvar speed = 10\n", "[node name=\"Sprite\" type=\"Sprite\"]\n",
		"texture = ExtResource( 1 )\n", "position = Vector2( 120, 64 )\n" };
	uint32_t r = 7;
	// A piece is appended whole, so the result can pass 8 MB by up to 63 bytes. The block loops
	// ignore that tail and see 128 full blocks.
	while (c.size() < (8u << 20)) {
		r = r * 1103515245u + 12345u;
		// The kinds are equally likely by draw, not by bytes, as text lines are shorter than the
		// 64-byte pieces. The first draw gives 0 and picks words[1].
		switch ((r >> 16) % 3) {
			case 0: { // text
				const char *w = words[(r >> 8) % 6];
				c.insert(c.end(), w, w + strlen(w));
			} break;
			case 1: // binary noise (vertex data, compressed textures)
				for (int i = 0; i < 64; i++) {
					r = r * 1103515245u + 12345u;
					c.push_back((uint8_t)(r >> 24));
				}
				break;
			case 2: // slowly varying values (image rows, audio)
				// A ramp from 128 whose slope is r % 7 quarters per step. A slope of 3 ends at
				// 175, 0 stays flat, and the steepest, 6, ends at 222, so the byte does not wrap.
				for (int i = 0; i < 64; i++)
					c.push_back((uint8_t)(128 + ((i * (int)(r % 7)) >> 2)));
				break;
		}
	}
	return c;
}

static const int BLOCK = 65536;

// 8 MB of mixed data in 64 KB blocks: the engine's FastLZ level 1 against
// zlib level 1 (the two block codecs of compressed files); per 8 MB.
static void BM_FastLZCompress_VsZlibLevel1(benchmark::State &state) {
	std::vector<uint8_t> in = corpus();
	std::vector<uint8_t> out(fastlz_max_output(BLOCK));
	std::vector<uint8_t> zout(compressBound(BLOCK));
	size_t comp = 0, zcomp = 0;
	vx_bench_pair(
			state, 1, [&]() {
				comp = 0;
				for (size_t o = 0; o + BLOCK <= in.size(); o += BLOCK)
					comp += fastlz_compress_level(1, in.data() + o, BLOCK, out.data());
				benchmark::DoNotOptimize(comp); },
			[&]() {
				zcomp = 0;
				for (size_t o = 0; o + BLOCK <= in.size(); o += BLOCK) {
					uLongf dl = zout.size();
					compress2(zout.data(), &dl, in.data() + o, BLOCK, 1);
					zcomp += dl;
				}
				benchmark::DoNotOptimize(zcomp); });
	state.counters["fastlz_size"] = (double)comp / (in.size() / BLOCK * BLOCK);
	state.counters["zlib_size"] = (double)zcomp / (in.size() / BLOCK * BLOCK);
}
BENCHMARK(BM_FastLZCompress_VsZlibLevel1)->Unit(benchmark::kMillisecond);

static void BM_FastLZDecompress_VsZlibLevel1(benchmark::State &state) {
	std::vector<uint8_t> in = corpus();
	std::vector<std::vector<uint8_t>> blocks, zblocks;
	for (size_t o = 0; o + BLOCK <= in.size(); o += BLOCK) {
		std::vector<uint8_t> b(fastlz_max_output(BLOCK));
		b.resize(fastlz_compress_level(1, in.data() + o, BLOCK, b.data()));
		blocks.push_back(b);
		std::vector<uint8_t> z(compressBound(BLOCK));
		uLongf dl = z.size();
		compress2(z.data(), &dl, in.data() + o, BLOCK, 1);
		z.resize(dl);
		zblocks.push_back(z);
	}
	std::vector<uint8_t> out(BLOCK);
	vx_bench_pair(
			state, 1, [&]() {
				for (const auto &b : blocks)
					benchmark::DoNotOptimize(fastlz_decompress(b.data(), (int)b.size(), out.data(), BLOCK)); },
			[&]() {
				for (const auto &b : zblocks) {
					uLongf dl = BLOCK;
					benchmark::DoNotOptimize(uncompress(out.data(), &dl, b.data(), b.size()));
				} });
}
BENCHMARK(BM_FastLZDecompress_VsZlibLevel1)->Unit(benchmark::kMillisecond);

// Reading an encrypted file (decryption and its MD5 check) against libcrypto
// hashing the same plain bytes once; per file.
static void BM_EncryptedRead_VsLibcryptoMD5(benchmark::State &state) {
	std::vector<uint8_t> buf(CHUNK);
	bool failed = false;
	vx_bench_pair(
			state, 1, [&]() {
				FileAccess *base = FileAccess::open(String::utf8(g_enc.c_str()), FileAccess::READ);
				FileAccessEncrypted *fae = memnew(FileAccessEncrypted);
				if (fae->open_and_parse(base, g_key, FileAccessEncrypted::MODE_READ) != OK) {
					failed = true;
					memdelete(fae);
					memdelete(base);
					return;
				}
				size_t total = 0;
				int n;
				while ((n = fae->get_buffer(buf.data(), (int)CHUNK)) > 0)
					total += n;
				memdelete(fae);
				benchmark::DoNotOptimize(total); },
			[&]() {
				uint8_t h[16];
				unsigned int hl;
				EVP_Digest(g_enc_plain.data(), g_enc_plain.size(), h, &hl, EVP_md5(), nullptr);
				benchmark::DoNotOptimize(h); });
	if (failed)
		state.SkipWithError("cannot open the encrypted file");
}
BENCHMARK(BM_EncryptedRead_VsLibcryptoMD5)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
	benchmark::Initialize(&argc, argv);
	// mkdtemp edits the name in place, so the template is copied into the writable global first.
	strcpy(g_dir, "/tmp/vx_bench_files_XXXXXX");
	if (!mkdtemp(g_dir))
		return 1;
	FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_RESOURCES);
	FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_FILESYSTEM);
	// Needed before make_pack(), which registers the pack through the singleton, and kept until
	// the benchmarks that read from the pack are done.
	PackedData *pd = memnew(PackedData);
	make_pack();
	make_encrypted();
	benchmark::RunSpecifiedBenchmarks();
	memdelete(pd);
	unlink(g_pack.c_str());
	unlink(g_enc.c_str());
	// rmdir works only on an empty directory, so the two files are unlinked first.
	rmdir(g_dir);
	return 0;
}
