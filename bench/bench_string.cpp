// String against std::u16string, interleaved: characters and words appended
// one by one, concatenation, find, split and comparison; UTF-8 decoding and
// encoding, StringName interning and comparison.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/bench_pair.h"
#include "core/string_name.h"
#include "core/ustring.h"

// Times String and std::u16string on the same jobs, and UTF-8 conversion and StringName without a
// baseline. Each pair of bodies does the same work step for step, so a change to one side must be
// made to the other or the comparison loses its meaning. Inputs are built before timing starts,
// and the result of each body goes to DoNotOptimize so the work is not discarded. StringName's
// setup and cleanup in main enclose the whole run.
static const int APPEND_COUNT = 100000;

// Appending characters one by one; the figures are per character.
static void BM_AppendChar_VsU16String(benchmark::State &state) {
	vx_bench_pair_n(
			state, APPEND_COUNT, [](int n) {
				// The string starts empty in every call, so growing the buffer from nothing is
				// part of the measured cost.
				String s;
				for (int i = 0; i < n; i++)
					s += CharType('a' + (i & 15));
				benchmark::DoNotOptimize(s.ptr()); },
			[](int n) {
				std::u16string s;
				for (int i = 0; i < n; i++)
					s += char16_t('a' + (i & 15));
				benchmark::DoNotOptimize(s.data()); });
}
BENCHMARK(BM_AppendChar_VsU16String);

// Building a text from words of different lengths, one word and one space
// at a time, as a message or a path is put together; per word.
static const char *const WORDS[] = { "the", "player", "enters", "a", "dark", "room", "with", "seven", "doors", "and", "one", "window",
	"looking", "out", "over", "the", "harbour" };
// There are 17 words of 74 characters in all, so a full round with its spaces appends 91
// characters.
static const int WORD_COUNT = sizeof(WORDS) / sizeof(WORDS[0]);

static void BM_AppendWords_VsU16String(benchmark::State &state) {
	std::vector<String> words;
	std::vector<std::u16string> u16_words;
	for (const char *w : WORDS) {
		words.push_back(String(w));
		std::string t(w);
		// Copying byte by byte into 16-bit units is correct only because the words are plain
		// ASCII.
		u16_words.push_back(std::u16string(t.begin(), t.end()));
	}
	// This gives 16,666 words, roughly 89,000 characters with the spaces, which keeps the final
	// length near that of the character test.
	const int count = APPEND_COUNT / 6;
	vx_bench_pair_n(
			state, count, [&](int n) {
				String s;
				for (int i = 0; i < n; i++) {
					s += words[i % WORD_COUNT];
					s += CharType(' ');
				}
				benchmark::DoNotOptimize(s.ptr()); },
			[&](int n) {
				std::u16string s;
				for (int i = 0; i < n; i++) {
					s += u16_words[i % WORD_COUNT];
					s += u' ';
				}
				benchmark::DoNotOptimize(s.data()); });
}
BENCHMARK(BM_AppendWords_VsU16String);

static void BM_Concat_VsU16String(benchmark::State &state) {
	String a = "res://scenes/levels", b = "/", c = "level_01.tscn";
	std::u16string ua = u"res://scenes/levels", ub = u"/", uc = u"level_01.tscn";
	vx_bench_pair(
			state, 10000, [&]() {
				// Two additions per pass: a + b makes a temporary of 20 characters, and adding c
				// gives the final 33.
				String r = a + b + c;
				benchmark::DoNotOptimize(r.ptr()); },
			[&]() {
				std::u16string r = ua + ub + uc;
				benchmark::DoNotOptimize(r.data()); });
}
BENCHMARK(BM_Concat_VsU16String);

// Returns the same text on every call because the seed is fixed. Letters come from the top byte of
// the seed; a comma follows when its low four bits are zero. Those bits run through 7, 10, 1, 12,
// 11, 14, 5, 0, so the first comma comes after the seventh letter and then after every sixteenth.
// A comma added last could make the result one longer than p_len.
static std::u16string make_text(int p_len) {
	std::u16string t;
	uint32_t seed = 7;
	while ((int)t.size() < p_len) {
		seed = seed * 1664525u + 1013904223u;
		t += char16_t('a' + (seed >> 24) % 26);
		if ((seed & 0xF) == 0)
			t += u',';
	}
	return t;
}

// A needle at the end of 1 M characters; per search.
static void BM_Find_VsU16String(benchmark::State &state) {
	// make_text yields only lowercase letters and commas, so the underscore keeps the needle from
	// matching early and each search has to run to the end.
	std::u16string base = make_text(1 << 20) + u"needle_xyz";
	String text(base.c_str());
	String needle = "needle_xyz";
	std::u16string u16_needle = u"needle_xyz";
	vx_bench_pair(
			state, 4, [&]() { benchmark::DoNotOptimize(text.find(needle)); },
			[&]() { benchmark::DoNotOptimize(base.find(u16_needle)); });
}
BENCHMARK(BM_Find_VsU16String);

// Splitting 64 K characters at commas; per split.
static void BM_Split_VsU16String(benchmark::State &state) {
	std::u16string base = make_text(1 << 16);
	String text(base.c_str());
	vx_bench_pair(
			state, 4, [&]() {
				Vector<String> parts = text.split(",");
				benchmark::DoNotOptimize(parts.ptr()); },
			[&]() {
				std::vector<std::u16string> parts;
				size_t from = 0;
				// Pushes the piece before each comma and, once none is left, the rest of the text.
				// For "a,b" it pushes "a", moves from to 2, finds no comma and pushes "b". The
				// 65,536 characters here give 3,856 pieces.
				while (true) {
					size_t end = base.find(u',', from);
					if (end == std::u16string::npos) {
						parts.push_back(base.substr(from));
						break;
					}
					parts.push_back(base.substr(from, end - from));
					from = end + 1;
				}
				benchmark::DoNotOptimize(parts.data()); });
}
BENCHMARK(BM_Split_VsU16String);

static const int DECODE_BYTES = 10 * 1024 * 1024;

static void BM_UTF8Decode_ASCII(benchmark::State &state) {
	std::string bytes(DECODE_BYTES, 'x');
	// As 7 and 90 share no factor, the bytes step through all 90 values from the space (32) to 'y'
	// (121), all of them single-byte UTF-8.
	for (int i = 0; i < DECODE_BYTES; i++)
		bytes[i] = ' ' + (i * 7) % 90;
	for (auto _ : state) {
		String s;
		s.parse_utf8(bytes.data(), (int)bytes.size());
		benchmark::DoNotOptimize(s.ptr());
	}
	state.SetBytesProcessed(state.iterations() * (int64_t)bytes.size());
}
BENCHMARK(BM_UTF8Decode_ASCII)->Unit(benchmark::kMillisecond);

static void BM_UTF8Decode_Mixed(benchmark::State &state) {
	// Latin text with accented letters and some CJK
	std::string bytes;
	// Whole phrases are appended, so no multi-byte sequence is cut at the end and the size may
	// pass DECODE_BYTES slightly. The literal is split before "e " because a hex escape takes
	// every hex digit that follows, and would otherwise read that letter as part of \xA9.
	while ((int)bytes.size() < DECODE_BYTES)
		bytes += "Caf\xC3\xA9 cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e \xE4\xB8\xAD\xE6\x96\x87 text ";
	for (auto _ : state) {
		String s;
		s.parse_utf8(bytes.data(), (int)bytes.size());
		benchmark::DoNotOptimize(s.ptr());
	}
	state.SetBytesProcessed(state.iterations() * (int64_t)bytes.size());
}
BENCHMARK(BM_UTF8Decode_Mixed)->Unit(benchmark::kMillisecond);

static void BM_UTF8Encode_ASCII(benchmark::State &state) {
	std::u16string base = make_text(1 << 20);
	String text(base.c_str());
	for (auto _ : state) {
		CharString cs = text.utf8();
		benchmark::DoNotOptimize(cs.ptr());
	}
	// The text is ASCII, so its count of 16-bit units equals the count of bytes encoded.
	state.SetBytesProcessed(state.iterations() * base.size());
}
BENCHMARK(BM_UTF8Encode_ASCII);

static void BM_StringName_InternHit(benchmark::State &state) {
	// Lives through the whole loop, so the name built in each pass is never the only one with this
	// text.
	StringName keep("_physics_process");
	for (auto _ : state) {
		StringName n("_physics_process");
		benchmark::DoNotOptimize(n.data_unique_pointer());
	}
}
BENCHMARK(BM_StringName_InternHit);

static void BM_StringName_InternHitString(benchmark::State &state) {
	StringName keep("_physics_process");
	String text = "_physics_process";
	for (auto _ : state) {
		StringName n(text);
		benchmark::DoNotOptimize(n.data_unique_pointer());
	}
}
BENCHMARK(BM_StringName_InternHitString);

static void BM_StringName_Equal(benchmark::State &state) {
	StringName a("_physics_process"), b("_physics_process"), c("_process");
	bool r = false;
	for (auto _ : state) {
		// The equal pair flips r and the unequal one leaves it, so each pass depends on the one
		// before and neither comparison can be dropped.
		r ^= (a == b);
		r ^= (a == c);
		benchmark::DoNotOptimize(r);
	}
}
BENCHMARK(BM_StringName_Equal);

static void BM_String_Equal_VsU16String(benchmark::State &state) {
	// All three have 16 characters and c differs only in the last, so neither the length nor an
	// early character tells them apart.
	String a = "_physics_process", b = "_physics_process", c = "_physics_procesz";
	std::u16string ua = u"_physics_process", ub = u"_physics_process", uc = u"_physics_procesz";
	bool r = false;
	vx_bench_pair(
			state, 10000, [&]() {
				r ^= (a == b);
				r ^= (a == c);
				benchmark::DoNotOptimize(r); },
			[&]() {
				r ^= (ua == ub);
				r ^= (ua == uc);
				benchmark::DoNotOptimize(r); });
}
BENCHMARK(BM_String_Equal_VsU16String);

int main(int argc, char **argv) {
	// Must come before the first StringName is built; the benchmarks create theirs as locals,
	// which are gone by the time cleanup runs.
	StringName::setup();
	benchmark::Initialize(&argc, argv);
	// Initialize has already taken out the flags it knows, so whatever is left is an unknown
	// argument and ends the program before anything runs.
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 1;
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	StringName::cleanup();
	return 0;
}
