#include <gtest/gtest.h>

#include <vector>

#include "tests/harness/error_capture.h"
#include "tests/variant/variant_test.h"

// A small model of the dictionary's table: 2^p chains (8 at first), new
// entries at the head of their chain, growth once the count exceeds 8 per
// bucket, shrinking (never below 8 buckets) once it drops under 8 per bucket
// of the half table; every resize moves the entries bucket by bucket, each
// chain from its head, to the head of their new chain.
struct TableModel {
	struct E {
		Variant key;
		uint32_t hash;
	};
	int power = 3;
	int count = 0;
	std::vector<std::vector<E>> buckets = std::vector<std::vector<E>>(8); // each chain head first

	int find(const std::vector<E> &chain, const Variant &key) const {
		for (size_t i = 0; i < chain.size(); i++) {
			if (chain[i].key.get_type() == key.get_type() && chain[i].key == key)
				return (int)i;
		}
		return -1;
	}

	void relink(int p_power) {
		std::vector<std::vector<E>> nb(1u << p_power);
		for (auto &chain : buckets) {
			for (auto &e : chain) {
				auto &dst = nb[e.hash & ((1u << p_power) - 1)];
				dst.insert(dst.begin(), e);
			}
		}
		buckets = nb;
		power = p_power;
	}

	void insert(const Variant &key) {
		uint32_t h = key.hash();
		auto &chain = buckets[h & ((1u << power) - 1)];
		if (find(chain, key) >= 0)
			return;
		chain.insert(chain.begin(), E{ key, h });
		count++;
		if (count > 8 * (1 << power)) {
			int p = power + 1;
			while (count > 8 * (1 << p))
				p++;
			relink(p);
		}
	}

	void erase(const Variant &key) {
		uint32_t h = key.hash();
		auto &chain = buckets[h & ((1u << power) - 1)];
		int i = find(chain, key);
		if (i < 0)
			return;
		chain.erase(chain.begin() + i);
		count--;
		if (power >= 4 && count < 8 * (1 << (power - 1))) {
			int p = power - 1;
			while (p > 3 && count < 8 * (1 << (p - 1)))
				p--;
			relink(p);
		}
	}

	std::vector<Variant> order() const {
		std::vector<Variant> keys;
		for (auto &chain : buckets)
			for (auto &e : chain)
				keys.push_back(e.key);
		return keys;
	}
};

TEST(VariantDictionary, IterationOrderMatchesTheTable) {
	Dictionary d;
	TableModel model;
	uint32_t seed = 12345;
	auto rnd = [&seed]() {
		seed = seed * 1103515245u + 12345u;
		return (seed >> 8) & 0xFFFF;
	};
	for (int step = 0; step < 1000; step++) {
		uint32_t r = rnd();
		// mixed key types: ints, reals, strings and vectors over a small range
		// so that erases hit
		Variant key;
		switch (r % 4) {
			case 0:
				key = (int)(r % 300);
				break;
			case 1:
				key = (double)(r % 50) + 0.5;
				break;
			case 2:
				key = "k" + itos(r % 300);
				break;
			default:
				key = Vector2((real_t)(r % 20), 1);
				break;
		}
		if (step < 400 || rnd() % 3 != 0) {
			d[key] = step;
			model.insert(key);
		} else {
			d.erase(key);
			model.erase(key);
		}
		if (step % 50 == 0 || step == 999) {
			std::vector<Variant> want = model.order();
			Array got = d.keys();
			ASSERT_EQ(got.size(), (int)want.size()) << step;
			for (size_t i = 0; i < want.size(); i++)
				ASSERT_TRUE(got[i] == want[i]) << "step " << step << " index " << i;
			// next() walks the same order
			const Variant *k = d.next(nullptr);
			for (size_t i = 0; i < want.size(); i++, k = d.next(k))
				ASSERT_TRUE(k && *k == want[i]);
			EXPECT_EQ(k, nullptr);
			// and so does next_entry(), handing out the stored key and value
			uint64_t pos = 0;
			const Variant *ek = nullptr;
			const Variant *ev = nullptr;
			for (size_t i = 0; i < want.size(); i++) {
				ASSERT_TRUE(d.next_entry(pos, ek, ev)) << "step " << step << " index " << i;
				ASSERT_TRUE(*ek == want[i]);
				ASSERT_EQ(ev, d.getptr(*ek));
			}
			EXPECT_FALSE(d.next_entry(pos, ek, ev));
		}
	}
	// erase everything: the table shrinks back step by step
	std::vector<Variant> all = model.order();
	for (const Variant &k : all) {
		d.erase(k);
		model.erase(k);
		std::vector<Variant> want = model.order();
		Array got = d.keys();
		ASSERT_EQ(got.size(), (int)want.size());
		for (size_t i = 0; i < want.size(); i++)
			ASSERT_TRUE(got[i] == want[i]);
	}
	EXPECT_TRUE(d.empty());
}

TEST(VariantDictionary, Operations) {
	Dictionary d;
	d[1] = "one";
	d["two"] = 2;
	d[1.0] = "real one"; // a different key: types differ
	EXPECT_EQ(d.size(), 3);
	EXPECT_TRUE(d.has(1));
	EXPECT_TRUE(d.has(1.0));
	EXPECT_EQ(text_of(d.get_valid(1)), "one");
	EXPECT_EQ(d.get_valid("none").get_type(), Variant::NIL);
	Array want;
	want.push_back(1);
	want.push_back("two");
	EXPECT_TRUE(d.has_all(want));
	want.push_back(3);
	EXPECT_FALSE(d.has_all(want));
	EXPECT_EQ(d.next(&want[2]), nullptr); // a key that is not there

	EXPECT_TRUE(d.erase_checked("two"));
	EXPECT_FALSE(d.erase_checked("two"));
	EXPECT_EQ(d.values().size(), 2);

	Dictionary c = d.copy();
	c[5] = 5;
	EXPECT_EQ(d.size(), 2);
	EXPECT_FALSE(c == d);
	Dictionary s(true);
	EXPECT_TRUE(s.copy().is_shared());

	d.clear();
	EXPECT_TRUE(d.empty());
	EXPECT_EQ(d.next(nullptr), nullptr);
}

TEST(VariantDictionary, NextEntryEnds) {
	Dictionary d;
	uint64_t pos = 0;
	const Variant *k = nullptr;
	const Variant *v = nullptr;
	EXPECT_FALSE(d.next_entry(pos, k, v)); // empty
	d["a"] = 1;
	ASSERT_TRUE(d.next_entry(pos, k, v));
	EXPECT_EQ(text_of(*k), "a");
	EXPECT_EQ((int)*v, 1);
	EXPECT_FALSE(d.next_entry(pos, k, v));
	EXPECT_FALSE(d.next_entry(pos, k, v)); // stays at the end
	uint64_t bogus = ((uint64_t)1000 << 32) | 7; // not a position of this map
	EXPECT_FALSE(d.next_entry(bogus, k, v));
	d.clear();
	EXPECT_FALSE(d.next_entry(pos, k, v)); // a stale position of a cleared map
}

// Keys handed over with take_key and room made with reserve give the same
// map, in the same order, as plain operator[] writes; visit walks that order.
TEST(VariantDictionary, TakeKeyReserveAndVisitKeepTheOrder) {
	Dictionary plain;
	Dictionary built;
	Dictionary hashed; // keys handed over with the hash they already have
	built.reserve(300);
	for (int i = 0; i < 400; i++) {
		Variant key = (i % 3) ? Variant("k" + itos(i % 250)) : Variant(i % 250);
		plain[key] = i;
		Variant moved = key;
		built.take_key(moved) = i;
		EXPECT_EQ(moved.get_type(), Variant::NIL);
		Variant with_hash = key;
		hashed.take_key(with_hash, key.hash()) = i;
		EXPECT_EQ(with_hash.get_type(), Variant::NIL);
	}
	ASSERT_EQ(built.size(), plain.size());
	ASSERT_EQ(hashed.size(), plain.size());
	Array want = plain.keys();
	Array got = built.keys();
	Array got_hashed = hashed.keys();
	for (int i = 0; i < want.size(); i++) {
		ASSERT_TRUE(got[i] == want[i]) << i;
		ASSERT_TRUE(got_hashed[i] == want[i]) << i;
		EXPECT_EQ((int)built[got[i]], (int)plain[want[i]]);
		EXPECT_EQ((int)hashed[want[i]], (int)plain[want[i]]);
	}

	struct Walk {
		std::vector<Variant> keys;
		std::vector<int> values;
		size_t stop_after;
		static bool step(void *p_self, const Variant &p_key, const Variant &p_value) {
			Walk *w = (Walk *)p_self;
			w->keys.push_back(p_key);
			w->values.push_back(p_value);
			return w->keys.size() < w->stop_after;
		}
	};
	Walk all{ {}, {}, 100000 };
	EXPECT_TRUE(built.visit(Walk::step, &all));
	ASSERT_EQ((int)all.keys.size(), want.size());
	for (int i = 0; i < want.size(); i++) {
		EXPECT_TRUE(all.keys[i] == want[i]);
		EXPECT_EQ(all.values[i], (int)plain[want[i]]);
	}
	Walk some{ {}, {}, 5 };
	EXPECT_FALSE(built.visit(Walk::step, &some));
	EXPECT_EQ(some.keys.size(), 5u);
	Walk none{ {}, {}, 1 };
	EXPECT_TRUE(Dictionary().visit(Walk::step, &none));
	EXPECT_TRUE(none.keys.empty());
}

TEST(VariantDictionary, TakeKeyCopiesOnWrite) {
	Dictionary a;
	a["x"] = 1;
	Dictionary b = a;
	Variant k = "y";
	b.take_key(k) = 2;
	EXPECT_FALSE(a.has("y"));
	EXPECT_EQ((int)b["y"], 2);
	Variant again = "x"; // an existing key: the entry keeps its own key
	b.take_key(again) = 3;
	EXPECT_EQ(again.get_type(), Variant::NIL);
	EXPECT_EQ((int)b["x"], 3);
	EXPECT_EQ((int)a["x"], 1);
	EXPECT_EQ(b.size(), 2);
	Dictionary c = b;
	c.reserve(100); // a write: the shared block stays as it was
	c["z"] = 4;
	EXPECT_FALSE(b.has("z"));
}

// A reference to a value stays valid while other entries come and go and the
// table grows and shrinks around it.
TEST(VariantDictionary, ValuesStayInPlace) {
	Dictionary d;
	Variant &first = d["first"];
	first = "kept";
	for (int i = 0; i < 2000; i++)
		d[i] = i;
	for (int i = 0; i < 2000; i += 2)
		d.erase(i);
	for (int i = 0; i < 2000; i++)
		d[String("s") + itos(i)] = i;
	EXPECT_EQ(d.getptr("first"), &first);
	EXPECT_EQ(text_of(first), "kept");
	for (int i = 1; i < 2000; i += 2)
		ASSERT_EQ((int)d[i], i);
	for (int i = 1; i < 2000; i += 2)
		d.erase(i);
	for (int i = 0; i < 2000; i++)
		d.erase(String("s") + itos(i));
	EXPECT_EQ(d.size(), 1);
	EXPECT_EQ(d.getptr("first"), &first);
	d.erase("first");
	EXPECT_TRUE(d.empty());
	d["again"] = 1; // storage given back when the map emptied is made anew
	EXPECT_EQ((int)d["again"], 1);
}

// A map made with room for its entries behaves as any other, also once the
// room is used up, emptied and filled again.
TEST(VariantDictionary, MadeWithRoom) {
	for (int room : { 0, 1, 5, 64 }) {
		SCOPED_TRACE(room);
		Dictionary plain;
		Dictionary roomy(true, room);
		EXPECT_TRUE(roomy.is_shared());
		for (int round = 0; round < 3; round++) {
			for (int i = 0; i < 100; i++) {
				plain["k" + itos(i)] = i + round;
				roomy["k" + itos(i)] = i + round;
			}
			Array want = plain.keys();
			Array got = roomy.keys();
			ASSERT_EQ(got.size(), want.size());
			for (int i = 0; i < want.size(); i++)
				ASSERT_TRUE(got[i] == want[i]);
			EXPECT_EQ((int)roomy["k7"], 7 + round);
			if (round == 0) {
				for (int i = 0; i < 100; i++) {
					plain.erase("k" + itos(i));
					roomy.erase("k" + itos(i));
				}
			} else {
				plain.clear();
				roomy.clear();
			}
			EXPECT_TRUE(roomy.empty());
		}
		Dictionary copy = roomy.copy();
		copy["x"] = 1;
		EXPECT_FALSE(roomy.has("x"));
		EXPECT_EQ(copy.size(), 1);
	}
}

TEST(VariantDictionary, Json) {
	Dictionary d;
	EXPECT_EQ(d.parse_json(""), OK);
	EXPECT_TRUE(d.empty());
	EXPECT_EQ(d.parse_json(" {\"a\": 1, \"b\": [true, null, 2.5, \"x\\u0041\\n\"], \"c\": {\"d\": -3}} "), OK);
	EXPECT_EQ(d.size(), 3);
	EXPECT_EQ(d["a"].get_type(), Variant::INT);
	Array b = d["b"];
	ASSERT_EQ(b.size(), 4);
	EXPECT_EQ(b[0].get_type(), Variant::BOOL);
	EXPECT_EQ(b[1].get_type(), Variant::NIL);
	EXPECT_DOUBLE_EQ(double(b[2]), 2.5);
	EXPECT_EQ(text_of(b[3]), "xA\n");
	EXPECT_EQ(int(Dictionary(d["c"])["d"]), -3);

	// round trip
	Dictionary back;
	EXPECT_EQ(back.parse_json(d.to_json()), OK);
	EXPECT_EQ(text_of(back), text_of(d));

	const char *bad[] = { "[1]", "{", "{\"a\" 1}", "{\"a\":}", "{\"a\":1,}", "{\"a\":tru}", "{\"a\":\"x}", "{} x", "{\"a\":01x}" };
	for (const char *text : bad) {
		Dictionary e;
		e["keep"] = 1;
		ErrorCapture capture;
		EXPECT_EQ(e.parse_json(text), ERR_PARSE_ERROR) << text;
		EXPECT_EQ(capture.last(), "Condition ' err!=OK ' is true. returned: err") << text;
		EXPECT_EQ(e.size(), 1) << text; // untouched
	}

	// deep nesting is refused, not followed down the stack
	String deep = "{\"a\":";
	for (int i = 0; i < 100000; i++)
		deep += "[";
	Dictionary e;
	ErrorCapture capture;
	EXPECT_EQ(e.parse_json(deep), ERR_PARSE_ERROR);
}

TEST(VariantArray, Operations) {
	Array a;
	EXPECT_EQ(a.pop_back().get_type(), Variant::NIL);
	EXPECT_EQ(a.pop_front().get_type(), Variant::NIL);
	for (int i = 0; i < 5; i++)
		a.push_back(i);
	a.push_front(-1);
	EXPECT_EQ(text_of(a), "[-1, 0, 1, 2, 3, 4]");
	EXPECT_EQ(int(a.pop_front()), -1);
	EXPECT_EQ(int(a.pop_back()), 4);
	a.insert(1, 9);
	EXPECT_EQ(text_of(a), "[0, 9, 1, 2, 3]");
	a.remove(1);
	a.push_back(1);
	EXPECT_EQ(a.find(1), 1);
	EXPECT_EQ(a.find(1, 2), 4);
	EXPECT_EQ(a.find(1, -1), 4);
	EXPECT_EQ(a.find(7), -1);
	EXPECT_EQ(a.rfind(1), 4);
	EXPECT_EQ(a.rfind(1, 3), 1);
	EXPECT_EQ(a.rfind(1, -2), 1);
	EXPECT_EQ(a.rfind(1, 100), 4);
	EXPECT_EQ(a.find_last(1), 4);
	EXPECT_EQ(a.count(1), 2);
	EXPECT_TRUE(a.has(3));
	EXPECT_FALSE(a.has(1.0)); // a REAL is not an INT
	a.erase(1);
	EXPECT_EQ(text_of(a), "[0, 2, 3, 1]");
	a.invert();
	EXPECT_EQ(text_of(a), "[1, 3, 2, 0]");
	a.resize(2);
	EXPECT_EQ(text_of(a), "[1, 3]");

	ErrorCapture capture;
	const Array &ca = a;
	Variant v = ca.get(5);
	EXPECT_EQ(v.get_type(), Variant::NIL);
	EXPECT_GT(capture.count(), 0u);
}

TEST(VariantArray, Sorting) {
	Array a;
	uint32_t seed = 7;
	for (int i = 0; i < 500; i++) {
		seed = seed * 1103515245u + 12345u;
		int r = (seed >> 8) % 100;
		// mixed types sort by type first, then by value
		if (i % 3 == 0)
			a.push_back(r + 0.5);
		else if (i % 3 == 1)
			a.push_back(r);
		else
			a.push_back(itos(r));
	}
	a.sort();
	for (int i = 1; i < a.size(); i++)
		ASSERT_FALSE(a[i] < a[i - 1]) << i;

	VTSorter *obj = memnew(VTSorter);
	Array b;
	for (int i = 0; i < 100; i++)
		b.push_back(i);
	b.sort_custom(obj, "less");
	for (int i = 1; i < b.size(); i++)
		ASSERT_GE(int(b[i - 1]), int(b[i]));
	EXPECT_GT(obj->calls, 0);

	// a comparison that is no order still ends with the same elements
	b.sort_custom(obj, "always");
	ASSERT_EQ(b.size(), 100);
	int sum = 0;
	for (int i = 0; i < b.size(); i++)
		sum += int(b[i]);
	EXPECT_EQ(sum, 4950);

	ErrorCapture capture;
	b.sort_custom(nullptr, "less");
	EXPECT_EQ(capture.last(), "Parameter ' p_obj ' is null.");
	memdelete(obj);

	// the comparator's object goes away in the middle of the sort: the sort
	// stops calling it and keeps every element
	VTSorter *doomed = memnew(VTSorter);
	ObjectID id = doomed->get_instance_ID();
	b.sort_custom(doomed, "free_self");
	EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
	ASSERT_EQ(b.size(), 100);
	sum = 0;
	for (int i = 0; i < b.size(); i++)
		sum += int(b[i]);
	EXPECT_EQ(sum, 4950);
}

TEST(VariantInputEvent, Record) {
	InputEvent key;
	key.type = InputEvent::KEY;
	key.key.scancode = 'A';
	key.key.pressed = true;
	key.key.mod.shift = true;
	key.key.mod.control = true;
	EXPECT_EQ(key.key.get_scancode_with_modifiers(), (uint32_t)('A' | (1 << 25) | (1 << 28)));
	EXPECT_TRUE(key.is_pressed());
	EXPECT_FALSE(key.is_echo());
	key.key.echo = true;
	EXPECT_TRUE(key.is_echo());

	InputEvent other = key;
	other.ID = 99; // not an identifying field
	EXPECT_TRUE(key == other);
	other.key.mod.alt = true;
	EXPECT_FALSE(key == other);

	struct Case {
		int type;
		float value;
		bool pressed;
	} motion[] = {
		{ InputEvent::JOYSTICK_MOTION, 0.6f, true },
		{ InputEvent::JOYSTICK_MOTION, -0.6f, true },
		{ InputEvent::JOYSTICK_MOTION, 0.4f, false },
		{ InputEvent::MOUSE_MOTION, 0, false },
		{ InputEvent::NONE, 0, false },
	};
	for (const Case &c : motion) {
		InputEvent e;
		e.type = c.type;
		if (c.type == InputEvent::JOYSTICK_MOTION)
			e.joystick_motion.value = c.value;
		EXPECT_EQ(e.is_pressed(), c.pressed);
	}

	InputEvent a, b;
	a.type = b.type = 42; // no such type
	ErrorCapture capture;
	EXPECT_FALSE(a == b);
	EXPECT_EQ(capture.last(), "No logic to compare InputEvents of this type, this shouldn't happen.");

	InputEvent drag;
	drag.type = InputEvent::SCREEN_DRAG;
	drag.screen_drag.x = 1;
	drag.screen_drag.y = 2;
	drag.screen_drag.relative_x = 3;
	drag.screen_drag.relative_y = 4;
	InputEvent moved = drag.xform_by(Matrix32(0, Vector2(10, 20)));
	EXPECT_EQ(moved.screen_drag.x, 11);
	EXPECT_EQ(moved.screen_drag.y, 22);
	EXPECT_EQ(moved.screen_drag.relative_x, 3); // the basis only
	EXPECT_EQ(moved.screen_drag.relative_y, 4);

	EXPECT_EQ(to_std(String(InputEvent())), "Event: None");
	EXPECT_EQ(to_std(String(key)).substr(0, 10), "Event: Key");
}
