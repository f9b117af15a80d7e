/*
 * Checks the FastLZ codec directly, then the Compression wrapper that offers it beside deflate.
 * Hand-made streams pin the decoder to the block format without the encoder's help, so a mistake
 * shared by both sides can't hide; round trips then cover the encoder on generated data. Failure
 * looks different in the two layers: fastlz_decompress returns 0, Compression returns -1.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "core/io/compression.h"
#include "core/io/fastlz.h"
#include "tests/harness/error_capture.h"

typedef std::vector<uint8_t> Bytes;

// The buffer is one byte longer than the limit passed on, and that last byte must still be 0xEE
// afterwards. A refused stream returns 0, which makes the result empty, so the caller's comparison
// fails.
static Bytes decode(const Bytes &p_in, int p_maxout) {
	Bytes out(p_maxout + 1, 0xEE);
	int n = fastlz_decompress(p_in.data(), (int)p_in.size(), out.data(), p_maxout);
	EXPECT_EQ(out[p_maxout], 0xEE) << "wrote past the output limit";
	out.resize(n);
	return out;
}

static Bytes text(const std::string &p_s) {
	return Bytes(p_s.begin(), p_s.end());
}

// Streams worked out by hand from the block format.
struct HandVector {
	const char *name;
	Bytes stream;
	Bytes expected;
};

TEST(FastLZ, DecodesHandWorkedStreams) {
	// The top three bits of a control byte are 0 for literals, otherwise the match length minus 2,
	// with 7 meaning that more length follows; distances are stored minus 1. So 0x80 0x02 is 4 + 2
	// = 6 bytes at distance 3. In the first byte these bits give the level instead.
	std::vector<HandVector> cases = {
		{ "literal run", { 0x02, 'a', 'b', 'c' }, text("abc") },
		{ "two literal runs", { 0x00, 'x', 0x01, 'y', 'z' }, text("xyz") },
		// "abc", then a match of 6 at distance 3 (overlapping its own output)
		{ "short match", { 0x02, 'a', 'b', 'c', 0x80, 0x02 }, text("abcabcabc") },
		// one 'a', then len 7+91+2 = 100 at distance 1 (level 1 long match)
		{ "level 1 long match", { 0x00, 'a', 0xE0, 91, 0x00 }, Bytes(101, 'a') },
		// level 2: len 7 + 255 + 36 + 2 = 300 at distance 1
		{ "level 2 long match", { 0x20, 'a', 0xE0, 0xFF, 36, 0x00 }, Bytes(301, 'a') },
		// a 3-byte match at distance 2 + 256 = 258 after 258 literal bytes
		{ "match with high distance bits", {}, {} },
	};
	// Build the last case: 258 literals 0..257 (mod 256) in runs of 32, then
	// a match of 3 reaching back 258 bytes: ctrl (1 << 5) | 1, byte 1.
	Bytes &s = cases.back().stream;
	Bytes &e = cases.back().expected;
	for (int i = 0; i < 258; i++)
		e.push_back((uint8_t)i);
	// A literal control byte holds the run length minus 1 in five bits, so 32 is the longest run.
	// This gives eight runs of 32 and a last one of 2, whose control byte is 1.
	for (int i = 0; i < 258; i += 32) {
		int run = std::min(32, 258 - i);
		s.push_back((uint8_t)(run - 1));
		s.insert(s.end(), e.begin() + i, e.begin() + i + run);
	}
	s.push_back((1 << 5) | 1);
	s.push_back(1);
	// The match starts at output position 258 and reaches back to position 0, so it repeats the
	// first three values.
	e.push_back(0);
	e.push_back(1);
	e.push_back(2);

	for (const HandVector &c : cases) {
		EXPECT_EQ(decode(c.stream, (int)c.expected.size()), c.expected) << c.name;
	}
}

TEST(FastLZ, DecodesLevel2FarMatch) {
	// 8203 literal bytes, then a 3-byte far match reaching back 8203 bytes:
	// ctrl (1 << 5) | 31, 255, then 8203 - 8192 = 11 as two bytes.
	Bytes plain, s;
	for (int i = 0; i < 8203; i++)
		plain.push_back((uint8_t)(i * 7 + 3));
	for (int i = 0; i < 8203; i += 32) {
		int run = std::min(32, 8203 - i);
		s.push_back((uint8_t)(run - 1));
		s.insert(s.end(), plain.begin() + i, plain.begin() + i + run);
	}
	// Sets level 2 in the first control byte, 0x1F becoming 0x3F; the low five bits still say 32
	// literals. At level 1 the pair 31, 255 would not announce a far distance.
	s[0] |= 0x20;
	Bytes far = { (1 << 5) | 31, 255, 0, 11 };
	s.insert(s.end(), far.begin(), far.end());
	Bytes expected = plain;
	expected.insert(expected.end(), plain.begin(), plain.begin() + 3);
	EXPECT_EQ(decode(s, (int)expected.size()), expected);
}

TEST(FastLZ, RefusesCorruptStreams) {
	struct Case {
		const char *name;
		Bytes stream;
		int maxout;
	} cases[] = {
		{ "match before the start", { 0x00, 'a', 0x20, 0x05 }, 64 },
		{ "truncated literal run", { 0x05, 'a', 'b' }, 64 },
		{ "missing distance byte", { 0x00, 'a', 0x20 }, 64 },
		{ "missing long length byte", { 0x00, 'a', 0xE0 }, 64 },
		{ "missing far distance", { 0x20, 'a', 0x3F, 0xFF, 0x00 }, 64 },
		{ "output larger than the limit", { 0x00, 'a', 0xE0, 91, 0x00 }, 100 },
		{ "unknown level", { 0x40, 'a' }, 64 },
		{ "endless level 2 length chain", { 0x20, 'a', 0xE0, 0xFF, 0xFF, 0xFF, 0xFF }, 300 },
	};
	// In the limit case the stream asks for 1 + 100 = 101 bytes against 100, and the result must
	// be 0, not the length of the part that fits.
	for (const Case &c : cases) {
		Bytes out(c.maxout);
		EXPECT_EQ(fastlz_decompress(c.stream.data(), (int)c.stream.size(), out.data(), c.maxout), 0) << c.name;
	}
}

// The same size and seed give the same bytes on each run, since the generator is 32-bit unsigned
// arithmetic that wraps. A step can overshoot p_size (a run adds up to 439 bytes), so the final
// resize cuts the end off.
static Bytes mixed_corpus(int p_size, uint32_t p_seed) {
	Bytes out;
	uint32_t r = p_seed;
	const char *words[] = { "resource ", "texture ", "node ", "script ", "\n", "0123456789", "scene " };
	while ((int)out.size() < p_size) {
		r = r * 1103515245u + 12345u;
		switch ((r >> 16) % 4) {
			case 0: { // words
				const char *w = words[(r >> 8) % 7];
				out.insert(out.end(), w, w + strlen(w));
			} break;
			case 1: // noise
				for (int i = 0; i < 16; i++) {
					r = r * 1103515245u + 12345u;
					out.push_back((uint8_t)(r >> 24));
				}
				break;
			case 2: // a run
				out.insert(out.end(), 40 + (r >> 20) % 400, (uint8_t)(r >> 8));
				break;
			case 3: { // a copy from far back
				// With 100 bytes or fewer this round adds nothing and the loop draws again. The
				// piece is copied out before the insert, because a vector must not be given a
				// range of its own elements to insert.
				if (out.size() > 100) {
					size_t from = (r >> 4) % (out.size() - 50);
					Bytes piece(out.begin() + from, out.begin() + from + 50);
					out.insert(out.end(), piece.begin(), piece.end());
				}
			} break;
		}
	}
	out.resize(p_size);
	return out;
}

TEST(FastLZ, RoundTripsAtBothLevels) {
	struct Case {
		const char *name;
		Bytes data;
	} cases[] = {
		{ "one byte", Bytes(1, 'q') },
		{ "three bytes", text("abc") },
		{ "repeated text", text("abcabcabcabcabcabcabcabcabcabc") },
		{ "long run", Bytes(70000, 'z') },
		{ "mixed", mixed_corpus(200000, 7) },
		{ "noise", mixed_corpus(5000, 1) },
	};
	// add pure noise that cannot compress
	Bytes noise(10000);
	uint32_t r = 99;
	for (uint8_t &b : noise) {
		r = r * 1664525u + 1013904223u;
		b = (uint8_t)(r >> 24);
	}
	for (int level = 1; level <= 2; level++) {
		for (const Case &c : cases) {
			Bytes comp(fastlz_max_output((int)c.data.size()));
			int n = fastlz_compress_level(level, c.data.data(), (int)c.data.size(), comp.data());
			ASSERT_GT(n, 0) << c.name;
			ASSERT_LE(n, (int)comp.size()) << c.name;
			comp.resize(n);
			EXPECT_EQ(decode(comp, (int)c.data.size()), c.data) << c.name << " level " << level;
		}
		Bytes comp(fastlz_max_output((int)noise.size()));
		int n = fastlz_compress_level(level, noise.data(), (int)noise.size(), comp.data());
		ASSERT_LE(n, (int)comp.size());
		comp.resize(n);
		EXPECT_EQ(decode(comp, (int)noise.size()), noise);
	}
	Bytes run(70000, 'z');
	Bytes comp(fastlz_max_output(70000));
	// Even at level 1 one match covers up to 7 + 255 + 2 = 264 bytes in three, so 70000 bytes need
	// roughly 800.
	EXPECT_LT(fastlz_compress(run.data(), 70000, comp.data()), 1000) << "a run should compress well";
}

TEST(Compression, RoundTripsBothModes) {
	Bytes corpus = mixed_corpus(50000, 3);
	int sizes[] = { 0, 1, 15, 16, 17, 4096, 50000 };
	Compression::Mode modes[] = { Compression::MODE_FASTLZ, Compression::MODE_DEFLATE };
	for (Compression::Mode m : modes) {
		for (int sz : sizes) {
			Bytes comp(Compression::get_max_compressed_buffer_size(sz, m));
			int n = Compression::compress(comp.data(), corpus.data(), sz, m);
			ASSERT_GT(n, 0) << "mode " << m << " size " << sz;
			ASSERT_LE(n, (int)comp.size());
			// The extra byte keeps the buffer non-empty for size 0, where compress must still
			// produce some bytes and decompress must report 0.
			Bytes out(sz + 1);
			int d = Compression::decompress(out.data(), sz, comp.data(), n, m);
			EXPECT_EQ(d, sz) << "mode " << m << " size " << sz;
			EXPECT_EQ(memcmp(out.data(), corpus.data(), sz), 0);
		}
	}
}

TEST(Compression, ReportsUnknownModesAndCorruptData) {
	uint8_t src[32] = { 1, 2, 3 };
	uint8_t dst[128];
	{
		ErrorCapture ec;
		EXPECT_EQ(Compression::compress(dst, src, 32, (Compression::Mode)5), -1);
		EXPECT_EQ(ec.last(), "Method/Function Failed, returning: -1");
	}
	{
		ErrorCapture ec;
		EXPECT_EQ(Compression::decompress(dst, 32, src, 32, (Compression::Mode)2), -1);
		EXPECT_EQ(ec.last(), "Method/Function Failed, returning: -1");
	}
	// truncated deflate stream and one whose output exceeds the limit
	Bytes plain(1000, 'k');
	Bytes comp(Compression::get_max_compressed_buffer_size(1000, Compression::MODE_DEFLATE));
	int n = Compression::compress(comp.data(), plain.data(), 1000, Compression::MODE_DEFLATE);
	ASSERT_GT(n, 4);
	Bytes out(1000);
	// The check that n is above 4 keeps the shortened length positive. Both calls must give -1
	// instead of the length decoded so far.
	EXPECT_EQ(Compression::decompress(out.data(), 1000, comp.data(), n - 3, Compression::MODE_DEFLATE), -1);
	EXPECT_EQ(Compression::decompress(out.data(), 999, comp.data(), n, Compression::MODE_DEFLATE), -1);
}

TEST(Compression, ABombStopsAtTheOutputLimit) {
	// 8 MiB of zeros: a few KiB compressed in either mode.
	const int big = 8 << 20;
	Bytes zeros(big, 0);
	Compression::Mode modes[] = { Compression::MODE_FASTLZ, Compression::MODE_DEFLATE };
	for (Compression::Mode m : modes) {
		SCOPED_TRACE(testing::Message() << "mode " << m);
		Bytes comp(Compression::get_max_compressed_buffer_size(big, m));
		int n = Compression::compress(comp.data(), zeros.data(), big, m);
		ASSERT_GT(n, 0);
		ASSERT_LT(n, big / 20);
		// Room for 4096 bytes, then a guard that must stay untouched.
		Bytes out(4096 + 4096, 0xA5);
		// Reaching the limit with more output still to come counts as failure, not as 4096 bytes
		// decoded.
		EXPECT_EQ(Compression::decompress(out.data(), 4096, comp.data(), n, m), -1);
		for (int i = 4096; i < (int)out.size(); i++)
			ASSERT_EQ(out[i], 0xA5) << "written past the limit at " << i;
	}
}
