#ifndef VX_BENCH_PAIR_H
#define VX_BENCH_PAIR_H

// An engine operation and its baseline, timed in alternating batches within
// one run, so that both see the same machine (on a shared host a figure
// moves by up to 2x between runs). Each benchmark iteration is one batch of
// each; the counters are the medians of the per-operation times, their
// ratio (engine / baseline: above 1 the engine is slower) and the range of
// the per-batch ratios between the first and the last quartile.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

// p_engine(n) and p_baseline(n) each do n operations (a script baseline
// runs its own loop of n).
template <class A, class B>
void vx_bench_pair_n(benchmark::State &state, int p_batch, A p_engine, B p_baseline) {
	std::vector<double> ta, tb, ratios;
	bool engine_first = true;
	for (auto _ : state) {
		double t[2];
		for (int side = 0; side < 2; side++) {
			const bool engine = (side == 0) == engine_first;
			auto t0 = std::chrono::steady_clock::now();
			if (engine)
				p_engine(p_batch);
			else
				p_baseline(p_batch);
			auto t1 = std::chrono::steady_clock::now();
			t[engine ? 0 : 1] = std::chrono::duration<double, std::nano>(t1 - t0).count() / p_batch;
		}
		engine_first = !engine_first; // neither side always runs on a warm cache
		ta.push_back(t[0]);
		tb.push_back(t[1]);
		ratios.push_back(t[0] / t[1]);
	}
	if (ta.empty())
		return;
	std::sort(ta.begin(), ta.end());
	std::sort(tb.begin(), tb.end());
	std::sort(ratios.begin(), ratios.end());
	const double ma = ta[ta.size() / 2], mb = tb[tb.size() / 2];
	state.counters["engine_ns"] = ma;
	state.counters["baseline_ns"] = mb;
	state.counters["ratio"] = ma / mb;
	state.counters["ratio_q1"] = ratios[ratios.size() / 4];
	state.counters["ratio_q3"] = ratios[ratios.size() * 3 / 4];
}

// p_engine() and p_baseline() each do one operation.
template <class A, class B>
void vx_bench_pair(benchmark::State &state, int p_batch, A p_engine, B p_baseline) {
	vx_bench_pair_n(
			state, p_batch, [&](int n) { for (int i = 0; i < n; i++) p_engine(); },
			[&](int n) { for (int i = 0; i < n; i++) p_baseline(); });
}

#endif
