// String against std::u16string (append, concatenation, find, split), UTF-8
// decoding and StringName interning and comparison.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/string_name.h"
#include "core/ustring.h"

// The word benchmarks divide this by the 6 characters of "word, ": 100000 / 6 = 16666 appends or
// 99996 characters, so both kinds build strings of nearly equal length.
static const int APPEND_COUNT = 100000;

static void BM_Append_String(benchmark::State &state) {
	for (auto _ : state) {
		// The string starts empty in each iteration, so the time covers its growth and release as
		// well as the appends.
		String s;
		for (int i = 0; i < APPEND_COUNT; i++)
			s += CharType('a' + (i & 15));
		benchmark::DoNotOptimize(s.ptr());
	}
	state.SetItemsProcessed(state.iterations() * APPEND_COUNT);
}
BENCHMARK(BM_Append_String);

static void BM_Append_U16String(benchmark::State &state) {
	for (auto _ : state) {
		std::u16string s;
		for (int i = 0; i < APPEND_COUNT; i++)
			s += char16_t('a' + (i & 15));
		benchmark::DoNotOptimize(s.data());
	}
	state.SetItemsProcessed(state.iterations() * APPEND_COUNT);
}
BENCHMARK(BM_Append_U16String);

static void BM_AppendWord_String(benchmark::State &state) {
	String word = "word, ";
	for (auto _ : state) {
		String s;
		for (int i = 0; i < APPEND_COUNT / 6; i++)
			s += word;
		benchmark::DoNotOptimize(s.ptr());
	}
	state.SetItemsProcessed(state.iterations() * (APPEND_COUNT / 6));
}
BENCHMARK(BM_AppendWord_String);

static void BM_AppendWord_U16String(benchmark::State &state) {
	std::u16string word = u"word, ";
	for (auto _ : state) {
		std::u16string s;
		for (int i = 0; i < APPEND_COUNT / 6; i++)
			s += word;
		benchmark::DoNotOptimize(s.data());
	}
	state.SetItemsProcessed(state.iterations() * (APPEND_COUNT / 6));
}
BENCHMARK(BM_AppendWord_U16String);

static void BM_Concat_String(benchmark::State &state) {
	String a = "res://scenes/levels", b = "/", c = "level_01.tscn";
	for (auto _ : state) {
		String r = a + b + c;
		benchmark::DoNotOptimize(r.ptr());
	}
}
BENCHMARK(BM_Concat_String);

static void BM_Concat_U16String(benchmark::State &state) {
	std::u16string a = u"res://scenes/levels", b = u"/", c = u"level_01.tscn";
	for (auto _ : state) {
		std::u16string r = a + b + c;
		benchmark::DoNotOptimize(r.data());
	}
}
BENCHMARK(BM_Concat_U16String);

// Builds the same text on each call from a fixed seed, so both string classes work on equal input.
// The low four bits of seed run through a cycle of 16 values, which puts the first comma after the
// 7th letter and another after each further 16 letters. The result may be one character longer
// than p_len, when a comma follows the last letter.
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

static void BM_Find_String(benchmark::State &state) {
	// The generated text has no underscore, so the needle cannot match before the end and each
	// search covers the whole text.
	std::u16string base = make_text(1 << 20) + u"needle_xyz";
	String text(base.c_str());
	String needle = "needle_xyz";
	for (auto _ : state)
		benchmark::DoNotOptimize(text.find(needle));
	state.SetBytesProcessed(state.iterations() * base.size() * 2);
}
BENCHMARK(BM_Find_String);

static void BM_Find_U16String(benchmark::State &state) {
	std::u16string text = make_text(1 << 20) + u"needle_xyz";
	std::u16string needle = u"needle_xyz";
	for (auto _ : state)
		benchmark::DoNotOptimize(text.find(needle));
	state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(BM_Find_U16String);

static void BM_Split_String(benchmark::State &state) {
	std::u16string base = make_text(1 << 16);
	String text(base.c_str());
	for (auto _ : state) {
		Vector<String> parts = text.split(",");
		benchmark::DoNotOptimize(parts.ptr());
	}
	state.SetBytesProcessed(state.iterations() * base.size() * 2);
}
BENCHMARK(BM_Split_String);

static void BM_Split_U16String(benchmark::State &state) {
	std::u16string text = make_text(1 << 16);
	for (auto _ : state) {
		std::vector<std::u16string> parts;
		size_t from = 0;
		while (true) {
			size_t end = text.find(u',', from);
			// With no comma left, the rest is the last field, possibly empty. The 65536 characters
			// made here hold 3855 commas and so give 3856 parts.
			if (end == std::u16string::npos) {
				parts.push_back(text.substr(from));
				break;
			}
			parts.push_back(text.substr(from, end - from));
			from = end + 1;
		}
		benchmark::DoNotOptimize(parts.data());
	}
	state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(BM_Split_U16String);

static const int DECODE_BYTES = 10 * 1024 * 1024;

static void BM_UTF8Decode_ASCII(benchmark::State &state) {
	std::string bytes(DECODE_BYTES, 'x');
	// Gives bytes 32 to 121, each a complete UTF-8 character; 7 and 90 share no factor, so 90
	// different values pass before the pattern repeats.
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
	// Appending whole pieces keeps the last character uncut: 308405 pieces of 34 bytes make
	// 10485770. Each piece decodes to 26 characters, four from two bytes and two from three. The
	// literal is split before "e" because \xA9e would be read as one hex escape.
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
	// Letters and commas take one byte each in UTF-8, so the character count is the byte count,
	// without the factor 2 used for UTF-16 text.
	state.SetBytesProcessed(state.iterations() * base.size());
}
BENCHMARK(BM_UTF8Encode_ASCII);

static void BM_StringName_InternHit(benchmark::State &state) {
	// Outlives each n below, so the loop constructs a name that already has a live StringName.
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
		// The first comparison flips r and the second leaves it, so r carries over between
		// iterations and depends on both results.
		r ^= (a == b);
		r ^= (a == c);
		benchmark::DoNotOptimize(r);
	}
}
BENCHMARK(BM_StringName_Equal);

static void BM_String_Equal(benchmark::State &state) {
	// c has the same 16 characters as a except the last, so neither the length nor an early
	// character tells them apart.
	String a = "_physics_process", b = "_physics_process", c = "_physics_procesz";
	bool r = false;
	for (auto _ : state) {
		r ^= (a == b);
		r ^= (a == c);
		benchmark::DoNotOptimize(r);
	}
}
BENCHMARK(BM_String_Equal);

int main(int argc, char **argv) {
	// The benchmark bodies create StringNames, so setup has to come before the run and cleanup
	// after it; this is why the program has its own main.
	StringName::setup();
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 1;
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	StringName::cleanup();
	return 0;
}
