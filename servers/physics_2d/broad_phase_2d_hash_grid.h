#ifndef VX_BROAD_PHASE_2D_HASH_GRID_H
#define VX_BROAD_PHASE_2D_HASH_GRID_H

#include "core/hash_map.h"
#include "core/os/memory.h"
#include "servers/physics_2d/broad_phase_2d_sw.h"

// A growable array of plain values, for the broad phase's own bookkeeping
// (no copy-on-write, no reference count).
template <class T>
class BPArray2DSW {
	T *data = nullptr;
	int count = 0;
	int capacity = 0;

	BPArray2DSW(const BPArray2DSW &);
	void operator=(const BPArray2DSW &);

public:
	_FORCE_INLINE_ int size() const { return count; }
	_FORCE_INLINE_ bool empty() const { return count == 0; }
	_FORCE_INLINE_ T &operator[](int p_idx) { return data[p_idx]; }
	_FORCE_INLINE_ const T &operator[](int p_idx) const { return data[p_idx]; }

	_FORCE_INLINE_ void push_back(const T &p_value) {
		if (count == capacity) {
			capacity = capacity ? capacity * 2 : 4;
			data = (T *)memrealloc(data, sizeof(T) * capacity);
		}
		data[count++] = p_value;
	}
	// Removes by moving the last entry into the slot.
	_FORCE_INLINE_ void remove_swap(int p_idx) {
		count--;
		if (p_idx != count)
			data[p_idx] = data[count];
	}
	_FORCE_INLINE_ void clear() { count = 0; }
	// Grows (new entries are left uninitialised) or shrinks.
	void resize(int p_count) {
		if (p_count > capacity) {
			capacity = MAX(p_count, capacity * 2);
			data = (T *)memrealloc(data, sizeof(T) * capacity);
		}
		count = p_count;
	}

	BPArray2DSW() {}
	~BPArray2DSW() {
		if (data)
			memfree(data);
	}
};

// The hash-grid broad phase: boxes are registered in every grid cell they
// cover, two elements pair while they share a cell (counted), and a pair is
// reported once their boxes overlap. Boxes covering many cells are kept
// aside as large elements that pair with everything.
class BroadPhase2DHashGrid : public BroadPhase2DSW {
	struct PairData;

	// A cell range; invalid when the box is too far away or covers too many
	// cells to be walked (the element is then large).
	struct CellRange {
		int32_t from_x, from_y, to_x, to_y;
		bool valid;
	};


	// An element's pairs are two parallel lists in the same order. The first
	// holds the other element's slot (its box is read from the packed box
	// array) with whether the boxes overlap in the top bit: that is all
	// checking a moved element's pairs reads, 4 bytes a pair (10,000 circles in
	// 128 px cells have about 400 pairs each; at 16 bytes a pair the check was
	// bound by memory, 64 MB a step). The second holds the pair record's index
	// with whether this element is the record's b in the top bit.
	enum : uint32_t {
		REF_COLLIDING = 0x80000000u,
		REF_SIDE_B = 0x80000000u,
		REF_MASK = 0x7fffffffu,
	};

	struct Element {
		ID self;
		uint32_t slot; // index into the packed box array
		CollisionObject2DSW *owner;
		bool _static;
		Rect2 aabb;
		int subindex;
		uint64_t pass;
		BPArray2DSW<uint32_t> paired_slots; // other slot | REF_COLLIDING
		BPArray2DSW<uint32_t> paired_ids; // pair index | REF_SIDE_B
		CellRange range; // the cells of aabb (when it is in the grid)
		bool large;
		Element *prev_all; // all elements, in creation order
		Element *next_all;
	};

	struct PairData {
		Element *a;
		Element *b;
		int idx_a; // the pair's slot in a's and b's lists
		int idx_b;
		bool colliding;
		int rc; // shared cells (and large-element links)
		void *ud;
		uint32_t next_free;
	};

	struct Entry {
		Element *element;
		int rc;
	};

	struct LargeEntry {
		Element *element;
		int rc;
	};

	struct PosBin {
		int32_t x, y;
		BPArray2DSW<Entry> object_set;
		BPArray2DSW<Entry> static_object_set;
		PosBin *next;
	};

	HashMap<ID, Element *> element_map;
	// The boxes of the elements by slot, as their two corners (the far one
	// computed as the box's pos + size, like Rect2::intersects does).
	struct Bounds {
		real_t x0, y0, x1, y1;
	};
	BPArray2DSW<Bounds> slot_aabbs;
	BPArray2DSW<uint32_t> free_slots;
	Element *first_all = nullptr;
	Element *last_all = nullptr;
	int element_count = 0;

	BPArray2DSW<LargeEntry> large_elements;

	// While one element enters or leaves cells, its pairs indexed by the
	// other element's slot: every pair attempt in a crowded cell is then one
	// load instead of a scan of a pair list of hundreds (10,000 circles in
	// 128 px cells: 37.2 -> 27.0 ms a step, with the pooled records below).
	struct PairLookup {
		uint64_t stamp;
		uint32_t pair;
	};
	BPArray2DSW<PairLookup> pair_lookup; // by slot
	uint64_t lookup_stamp = 0;
	Element *lookup_elem = nullptr;

	// Pair records by index, unused ones chained from free_pair, instead of
	// one allocation per pair.
	BPArray2DSW<PairData> pairs;
	static const uint32_t NO_PAIR = 0xffffffffu;
	uint32_t free_pair = NO_PAIR;

	PosBin **hash_table = nullptr;
	uint32_t hash_table_size = 0;
	PosBin *free_bins = nullptr;
	int bin_count = 0;

	PairCallback pair_callback = nullptr;
	void *pair_userdata = nullptr;
	UnpairCallback unpair_callback = nullptr;
	void *unpair_userdata = nullptr;

	real_t cell_size = 128;
	int large_object_min_surface = 512;

	ID current = 1;
	uint64_t pass = 1;

	static _FORCE_INLINE_ uint32_t _hash(int32_t p_x, int32_t p_y) {
		uint64_t key = (uint64_t)(uint32_t)p_x | ((uint64_t)(uint32_t)p_y << 32);
		key = (~key) + (key << 18);
		key = key ^ (key >> 31);
		key = key * 21;
		key = key ^ (key >> 11);
		key = key + (key << 6);
		key = key ^ (key >> 22);
		return (uint32_t)key;
	}

	_FORCE_INLINE_ PosBin *_find_bin(int32_t p_x, int32_t p_y) const {
		PosBin *pb = hash_table[_hash(p_x, p_y) % hash_table_size];
		while (pb && (pb->x != p_x || pb->y != p_y))
			pb = pb->next;
		return pb;
	}

	CellRange _cell_range(const Rect2 &p_rect) const;
	bool _is_large(const Rect2 &p_rect, const CellRange &p_range) const;

	void _begin_lookup(Element *p_elem);
	_FORCE_INLINE_ void _end_lookup() { lookup_elem = nullptr; }
	uint32_t _alloc_pair();
	uint32_t _find_pair(Element *p_a, Element *p_b) const;
	void _pair_attempt(Element *p_elem, Element *p_with);
	void _unpair_attempt(Element *p_elem, Element *p_with);
	void _remove_pair(uint32_t p_pair);
	void _check_motion(Element *p_elem);

	void _enter_grid(Element *p_elem, const Rect2 &p_rect, bool p_static);
	void _exit_grid(Element *p_elem, const Rect2 &p_rect, bool p_static);

	template <class F>
	_FORCE_INLINE_ void _for_each_partner_in_set(BPArray2DSW<Entry> &p_set, Element *p_elem, F p_func);

	_FORCE_INLINE_ bool _can_pair(const Element *p_a, const Element *p_b) const {
		return p_a != p_b && p_a->owner != p_b->owner && !(p_a->_static && p_b->_static);
	}

	_FORCE_INLINE_ bool _cull_visit(Element *p_elem, CollisionObject2DSW **p_results, int p_max_results, int *p_result_indices, int &r_index) {
		if (p_elem->pass == pass)
			return false;
		p_elem->pass = pass;
		p_results[r_index] = p_elem->owner;
		if (p_result_indices)
			p_result_indices[r_index] = p_elem->subindex;
		r_index++;
		return r_index >= p_max_results;
	}

public:
	virtual ID create(CollisionObject2DSW *p_object, int p_subindex = 0) override;
	virtual void move(ID p_id, const Rect2 &p_aabb) override;
	virtual void set_static(ID p_id, bool p_static) override;
	virtual void remove(ID p_id) override;

	virtual CollisionObject2DSW *get_object(ID p_id) const override;
	virtual bool is_static(ID p_id) const override;
	virtual int get_subindex(ID p_id) const override;

	virtual int cull_segment(const Vector2 &p_from, const Vector2 &p_to, CollisionObject2DSW **p_results, int p_max_results, int *p_result_indices = nullptr) override;
	virtual int cull_aabb(const Rect2 &p_aabb, CollisionObject2DSW **p_results, int p_max_results, int *p_result_indices = nullptr) override;

	virtual void set_pair_callback(PairCallback p_pair_callback, void *p_userdata) override;
	virtual void set_unpair_callback(UnpairCallback p_unpair_callback, void *p_userdata) override;

	virtual void update() override {}

	// Statistics (for tests and benchmarks).
	int get_element_count() const { return element_count; }
	int get_large_element_count() const { return large_elements.size(); }
	int get_cell_count() const { return bin_count; }
	real_t get_cell_size() const { return cell_size; }
	uint32_t get_hash_table_size() const { return hash_table_size; }

	static BroadPhase2DSW *_create();

	// Reads "physics_2d/cell_size", "physics_2d/bp_hash_table_size" and
	// "physics_2d/large_object_surface_treshold_in_cells" (when the settings
	// store exists).
	BroadPhase2DHashGrid();
	// Explicit parameters, clamped to sane minimums.
	BroadPhase2DHashGrid(real_t p_cell_size, int p_hash_table_size, int p_large_object_min_surface);
	~BroadPhase2DHashGrid();

private:
	void _init(real_t p_cell_size, int p_hash_table_size, int p_large_object_min_surface);
};

#endif
