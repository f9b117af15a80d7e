/*
 * Finds overlapping element boxes by hashing them into a grid of square cells, and reports each
 * start and end of an overlap through callbacks. Entering a box lists it in the cells it covers,
 * or in large_elements when it is too big to walk. Elements that share a cell, or of which one is
 * large, get a reference-counted PairData, but only as candidates: _check_motion compares the
 * actual boxes and calls back on a change. Two static elements, or two of one owner, are not
 * paired. Queries walk the same cells, or the whole element list when that is less work.
 */
#include "servers/physics_2d/broad_phase_2d_hash_grid.h"

#include "core/globals.h"
#include "servers/physics_2d/shape_2d_sw.h"

#define LARGE_ELEMENT_FI 1.01239812

// No box is walked cell by cell when it covers more cells than this; it
// becomes a large element instead.
static const int64_t MAX_GRID_CELLS_PER_ELEMENT = 65536;

BroadPhase2DSW::CreateFunction BroadPhase2DSW::create_func = nullptr;

// Gives the inclusive range of cells a box covers. With 128-unit cells, a box at x = 100 that is
// 60 wide runs from floor(100/128) = 0 to floor(160/128) = 1, so two columns; an edge exactly on a
// boundary takes in the next cell too. When valid stays false, _is_large treats the box as large
// and cull_aabb scans the element list.
BroadPhase2DHashGrid::CellRange BroadPhase2DHashGrid::_cell_range(const Rect2 &p_rect) const {
	CellRange r;
	r.valid = false;
	r.from_x = r.from_y = r.to_x = r.to_y = 0;

	double fx = Math::floor((double)p_rect.pos.x / cell_size);
	double fy = Math::floor((double)p_rect.pos.y / cell_size);
	double tx = Math::floor(((double)p_rect.pos.x + p_rect.size.x) / cell_size);
	double ty = Math::floor(((double)p_rect.pos.y + p_rect.size.y) / cell_size);

	const double lim = 2147483647.0;
	// Written as a negated conjunction because comparisons with NaN are false, so NaN is refused
	// here as well. Past this test the casts to int32_t below fit.
	if (!(fx >= -lim && fx <= lim && fy >= -lim && fy <= lim && tx >= -lim && tx <= lim && ty >= -lim && ty <= lim))
		return r; // too far away to be keyed (or not a number)
	if (tx < fx || ty < fy)
		return r;

	// Each side is compared with the limit before the product is formed: a side can be near 2^32,
	// and the product of two such sides does not fit in int64_t.
	int64_t w = (int64_t)tx - (int64_t)fx + 1;
	int64_t h = (int64_t)ty - (int64_t)fy + 1;
	if (w > MAX_GRID_CELLS_PER_ELEMENT || h > MAX_GRID_CELLS_PER_ELEMENT || w * h > MAX_GRID_CELLS_PER_ELEMENT)
		return r;

	r.from_x = (int32_t)fx;
	r.from_y = (int32_t)fy;
	r.to_x = (int32_t)tx;
	r.to_y = (int32_t)ty;
	r.valid = true;
	return r;
}

// The answer depends only on the box and the grid's settings, so _exit_grid takes the same branch
// that _enter_grid took for that box.
bool BroadPhase2DHashGrid::_is_large(const Rect2 &p_rect, const CellRange &p_range) const {
	if (!p_range.valid)
		return true;
	// The size in cells, slightly enlarged on both axes. With a cell size of 128 and a threshold
	// of 512, a box of 3200 by 2560 is 25 by 20 = 500 cells, but the factor applied twice makes it
	// about 512.5, so it counts as large.
	Vector2 sz = (p_rect.size / cell_size * LARGE_ELEMENT_FI);
	return (double)sz.x * sz.y > large_object_min_surface;
}

// Turns _find_pair into a direct array read for one element while its cells change: each of its
// pairs is written at the partner's slot. Raising the stamp outdates the entries of earlier
// lookups, so the array needs no clearing.
void BroadPhase2DHashGrid::_begin_lookup(Element *p_elem) {
	lookup_stamp++;
	lookup_elem = p_elem;
	PairLookup *lk = pair_lookup.size() ? &pair_lookup[0] : nullptr;
	for (int i = 0; i < p_elem->paired_slots.size(); i++)
		lk[p_elem->paired_slots[i] & REF_MASK] = { lookup_stamp, p_elem->paired_ids[i] & REF_MASK };
}

// Takes a record from the free list, which is threaded through next_free inside pairs. When the
// list is empty, the array grows by one record. Growing may move the array, so pointers into pairs
// have to be taken after this call, as _pair_attempt does.
uint32_t BroadPhase2DHashGrid::_alloc_pair() {
	if (free_pair == NO_PAIR) {
		free_pair = pairs.size();
		pairs.resize(pairs.size() + 1);
		pairs[free_pair].next_free = NO_PAIR;
	}
	uint32_t p = free_pair;
	free_pair = pairs[p].next_free;
	return p;
}

uint32_t BroadPhase2DHashGrid::_find_pair(Element *p_a, Element *p_b) const {
	// With a lookup running for either element, an entry with another stamp means that the two
	// have no pair.
	if (lookup_elem == p_a || lookup_elem == p_b) {
		const PairLookup &lk = pair_lookup[(lookup_elem == p_a ? p_b : p_a)->slot];
		return lk.stamp == lookup_stamp ? lk.pair : NO_PAIR;
	}
	// Scan the shorter list.
	Element *scan = p_a;
	Element *other = p_b;
	if (p_b->paired_slots.size() < p_a->paired_slots.size()) {
		scan = p_b;
		other = p_a;
	}
	uint32_t other_slot = other->slot;
	// paired_slots and paired_ids run in parallel: the same index gives the partner's slot in one
	// and the pair's index in the other, both with flags that REF_MASK strips.
	for (int i = 0; i < scan->paired_slots.size(); i++) {
		if ((scan->paired_slots[i] & REF_MASK) == other_slot)
			return scan->paired_ids[i] & REF_MASK;
	}
	return NO_PAIR;
}

// Adds one reason for the two to be candidates. Boxes that share three cells reach rc 3, and the
// pair then lasts until _unpair_attempt has run three times. Nothing is reported here: a new pair
// starts as not colliding and _check_motion finds out the rest.
void BroadPhase2DHashGrid::_pair_attempt(Element *p_elem, Element *p_with) {
	uint32_t p = _find_pair(p_elem, p_with);
	if (p != NO_PAIR) {
		pairs[p].rc++;
		return;
	}

	p = _alloc_pair();
	PairData *pd = &pairs[p];
	// The lower id comes first, whichever element moved.
	if (p_elem->self < p_with->self) {
		pd->a = p_elem;
		pd->b = p_with;
	} else {
		pd->a = p_with;
		pd->b = p_elem;
	}
	pd->colliding = false;
	pd->rc = 1;
	pd->ud = nullptr;
	// The positions in both lists are stored so that _remove_pair needs no search. The slots go in
	// without REF_COLLIDING, in agreement with colliding being false.
	pd->idx_a = pd->a->paired_slots.size();
	pd->a->paired_slots.push_back(pd->b->slot);
	pd->a->paired_ids.push_back(p);
	pd->idx_b = pd->b->paired_slots.size();
	pd->b->paired_slots.push_back(pd->a->slot);
	pd->b->paired_ids.push_back(p | REF_SIDE_B);
	// The running lookup has to learn of the new pair, or the next shared cell would create a
	// second one for the same two elements.
	if (lookup_elem == p_elem)
		pair_lookup[p_with->slot] = { lookup_stamp, p };
	else if (lookup_elem == p_with)
		pair_lookup[p_elem->slot] = { lookup_stamp, p };
}

// Unlinks a pair from both elements and recycles its record. It calls no callback; a caller that
// has to report the end of an overlap does so first, while the record is still linked.
void BroadPhase2DHashGrid::_remove_pair(uint32_t p_pair) {
	PairData &pd = pairs[p_pair];
	for (int side = 0; side < 2; side++) {
		Element *e = side == 0 ? pd.a : pd.b;
		int idx = side == 0 ? pd.idx_a : pd.idx_b;
		e->paired_slots.remove_swap(idx);
		e->paired_ids.remove_swap(idx);
		// remove_swap fills the gap with the last entry, so the pair that moved needs its new
		// index. Removing entry 0 of three brings entry 2 to position 0, and that pair's index
		// goes from 2 to 0. REF_SIDE_B tells whether idx_a or idx_b refers to this list. If the
		// removed entry was the last, nothing moved.
		if (idx < e->paired_ids.size()) {
			uint32_t moved = e->paired_ids[idx];
			if (moved & REF_SIDE_B)
				pairs[moved & REF_MASK].idx_b = idx;
			else
				pairs[moved & REF_MASK].idx_a = idx;
		}
	}
	// Keeps a running lookup from handing out the recycled record. Stamp 0 means no pair, which
	// relies on the running stamp not being 0.
	if (lookup_elem == pd.a)
		pair_lookup[pd.b->slot].stamp = 0;
	else if (lookup_elem == pd.b)
		pair_lookup[pd.a->slot].stamp = 0;
	pd.next_free = free_pair;
	free_pair = p_pair;
}

// Drops one reference, and ends the pair with the last one. If the boxes overlapped, the unpair
// callback receives the ud that the pair callback returned.
void BroadPhase2DHashGrid::_unpair_attempt(Element *p_elem, Element *p_with) {
	uint32_t p = _find_pair(p_elem, p_with);
	ERR_FAIL_COND(p == NO_PAIR);

	PairData *pd = &pairs[p];
	pd->rc--;
	if (pd->rc > 0)
		return;

	if (pd->colliding) {
		if (unpair_callback)
			unpair_callback(pd->a->owner, pd->a->subindex, pd->b->owner, pd->b->subindex, pd->ud, unpair_userdata);
	}
	_remove_pair(p);
}

// Compares the element's box with those of its candidates and reports the changes. It reads
// slot_aabbs rather than Element::aabb, so a new box must be stored there before the call.
void BroadPhase2DHashGrid::_check_motion(Element *p_elem) {
	const Bounds box = slot_aabbs[p_elem->slot];
	const Bounds *aabbs = &slot_aabbs[0];
	const uint32_t *refs = p_elem->paired_slots.size() ? &p_elem->paired_slots[0] : nullptr;
	int count = p_elem->paired_slots.size();

	// In blocks of 32 pairs: first the mask of those whose overlap changed
	// (no branches, so that the box loads overlap), then the changes in list
	// order. The callbacks may not change pairs, and handling one pair only
	// touches that pair's own entries, so the mask stays right.
	for (int from = 0; from < count; from += 32) {
		int n = MIN(32, count - from);
		uint32_t changed = 0;
		for (int k = 0; k < n; k++) {
			uint32_t ref = refs[from + k];
			const Bounds &o = aabbs[ref & REF_MASK];
			// Strict overlap (touching edges do not count).
			uint32_t pairing = (box.x0 < o.x1) & (o.x0 < box.x1) & (box.y0 < o.y1) & (o.y0 < box.y1);
			// The top bit of a slot entry holds the last reported state, so the XOR is 1 exactly
			// where the new state differs.
			changed |= (pairing ^ (ref >> 31)) << k;
		}

		while (changed) {
			// If pairs 2 and 5 changed, the mask is 36: the trailing zeros give 2, clearing the
			// lowest set bit leaves 32, and the next round gives 5. __builtin_ctz is undefined for
			// 0, which the loop condition rules out.
			int i = from + __builtin_ctz(changed);
			changed &= changed - 1;

			PairData *pd = &pairs[p_elem->paired_ids[i] & REF_MASK];
			bool pairing = !pd->colliding;
			if (pairing) {
				if (pair_callback)
					pd->ud = pair_callback(pd->a->owner, pd->a->subindex, pd->b->owner, pd->b->subindex, pair_userdata);
			} else {
				if (unpair_callback)
					unpair_callback(pd->a->owner, pd->a->subindex, pd->b->owner, pd->b->subindex, pd->ud, unpair_userdata);
				pd->ud = nullptr;
			}
			pd->colliding = pairing;
			uint32_t bit = pairing ? (uint32_t)REF_COLLIDING : 0u;
			// The state is stored in the pair and in both elements' lists. If the partner's entry
			// were left alone, its next _check_motion would take the same change for a new one.
			uint32_t &ra = pd->a->paired_slots[pd->idx_a];
			ra = (ra & REF_MASK) | bit;
			uint32_t &rb = pd->b->paired_slots[pd->idx_b];
			rb = (rb & REF_MASK) | bit;
		}
		// The lists are read again all the same.
		refs = &p_elem->paired_slots[0];
		aabbs = &slot_aabbs[0];
	}
}

// Skipping elements of the same owner also skips p_elem itself, which may be in the set.
template <class F>
void BroadPhase2DHashGrid::_for_each_partner_in_set(BPArray2DSW<Entry> &p_set, Element *p_elem, F p_func) {
	for (int i = 0; i < p_set.size(); i++) {
		Element *other = p_set[i].element;
		if (other->owner == p_elem->owner)
			continue;
		p_func(other);
	}
}

// Enters a box and adds a reference to each partner it meets. Every entry has to be undone by
// _exit_grid with the same box and static flag. The box comes as a parameter because move calls
// this while p_elem->aabb still holds the old one.
void BroadPhase2DHashGrid::_enter_grid(Element *p_elem, const Rect2 &p_rect, bool p_static) {
	CellRange range = _cell_range(p_rect);

	if (_is_large(p_rect, range)) {
		// Paired with every other element in the grid instead of walking its
		// cells (an element without a box is in no cell, so it pairs with
		// large elements only once it enters).
		for (Element *o = first_all; o; o = o->next_all) {
			if (o == p_elem || o->owner == p_elem->owner || (o->_static && p_static) || o->aabb == Rect2())
				continue;
			_pair_attempt(p_elem, o);
		}

		// An element that moves and stays large is entered again before its old entry is left,
		// hence a count instead of a second entry.
		for (int i = 0; i < large_elements.size(); i++) {
			if (large_elements[i].element == p_elem) {
				large_elements[i].rc++;
				return;
			}
		}
		large_elements.push_back({ p_elem, 1 });
		return;
	}

	for (int32_t j = range.from_y; j <= range.to_y; j++) {
		for (int32_t i = range.from_x; i <= range.to_x; i++) {
			uint32_t idx = _hash(i, j) % hash_table_size;
			// Different cells can fall into the same bucket, so the chain is searched for the
			// exact coordinates.
			PosBin *pb = hash_table[idx];
			while (pb && (pb->x != i || pb->y != j))
				pb = pb->next;

			bool entered = false;

			if (!pb) {
				// A recycled bin needs no clearing: _exit_grid frees a bin only when both of its
				// sets are empty.
				if (free_bins) {
					pb = free_bins;
					free_bins = pb->next;
				} else {
					pb = memnew(PosBin);
				}
				pb->x = i;
				pb->y = j;
				pb->next = hash_table[idx];
				hash_table[idx] = pb;
				bin_count++;
			}

			BPArray2DSW<Entry> &set = p_static ? pb->static_object_set : pb->object_set;
			int found = -1;
			for (int k = 0; k < set.size(); k++) {
				if (set[k].element == p_elem) {
					found = k;
					break;
				}
			}
			// Only the first entry into a cell makes pairs. When a box moves from columns 0-1 to
			// 1-2, column 1 rises to rc 2 here and falls back to 1 in _exit_grid, leaving the
			// pairs made there untouched.
			if (found == -1) {
				set.push_back({ p_elem, 1 });
				entered = true;
			} else {
				set[found].rc++;
			}

			if (entered) {
				_for_each_partner_in_set(pb->object_set, p_elem, [&](Element *o) { _pair_attempt(p_elem, o); });
				if (!p_static)
					_for_each_partner_in_set(pb->static_object_set, p_elem, [&](Element *o) { _pair_attempt(p_elem, o); });
			}
		}
	}

	// Large elements are in no cell, so an element in the cells is paired with them here, once per
	// entry and not once per cell.
	for (int i = 0; i < large_elements.size(); i++) {
		Element *o = large_elements[i].element;
		if (o == p_elem || o->owner == p_elem->owner || (o->_static && p_static))
			continue;
		_pair_attempt(o, p_elem);
	}
}

// Mirrors _enter_grid step by step. A box or static flag other than the one used on entry would
// release the wrong references. A cell entry, and the pairs it made, go only when its own count
// reaches zero.
void BroadPhase2DHashGrid::_exit_grid(Element *p_elem, const Rect2 &p_rect, bool p_static) {
	CellRange range = _cell_range(p_rect);

	if (_is_large(p_rect, range)) {
		// The elements that have a box now are the right partners to release: one that gained its
		// box later paired itself with the large elements on entering, and one that lost its box
		// has already released them.
		for (Element *o = first_all; o; o = o->next_all) {
			if (o == p_elem || o->owner == p_elem->owner || (o->_static && p_static) || o->aabb == Rect2())
				continue;
			_unpair_attempt(p_elem, o);
		}

		for (int i = 0; i < large_elements.size(); i++) {
			if (large_elements[i].element == p_elem) {
				large_elements[i].rc--;
				if (large_elements[i].rc == 0) {
					// Keep the order of the others.
					for (int k = i; k < large_elements.size() - 1; k++)
						large_elements[k] = large_elements[k + 1];
					large_elements.remove_swap(large_elements.size() - 1);
				}
				return;
			}
		}
		ERR_FAIL_COND(true);
	}

	for (int32_t j = range.from_y; j <= range.to_y; j++) {
		for (int32_t i = range.from_x; i <= range.to_x; i++) {
			uint32_t idx = _hash(i, j) % hash_table_size;
			PosBin *pb = hash_table[idx];
			PosBin *prev = nullptr;
			while (pb && (pb->x != i || pb->y != j)) {
				prev = pb;
				pb = pb->next;
			}

			ERR_CONTINUE(!pb); // should exist

			BPArray2DSW<Entry> &set = p_static ? pb->static_object_set : pb->object_set;
			int found = -1;
			for (int k = 0; k < set.size(); k++) {
				if (set[k].element == p_elem) {
					found = k;
					break;
				}
			}
			ERR_CONTINUE(found == -1);

			set[found].rc--;
			if (set[found].rc == 0) {
				set.remove_swap(found);

				_for_each_partner_in_set(pb->object_set, p_elem, [&](Element *o) { _unpair_attempt(p_elem, o); });
				if (!p_static)
					_for_each_partner_in_set(pb->static_object_set, p_elem, [&](Element *o) { _unpair_attempt(p_elem, o); });
			}

			// Unlinking empty bins keeps the bucket chains short, and the free list spares an
			// allocation when a box enters a new cell.
			if (pb->object_set.empty() && pb->static_object_set.empty()) {
				if (prev)
					prev->next = pb->next;
				else
					hash_table[idx] = pb->next;
				pb->next = free_bins;
				free_bins = pb;
				bin_count--;
			}
		}
	}

	for (int i = 0; i < large_elements.size(); i++) {
		Element *o = large_elements[i].element;
		if (o == p_elem || o->owner == p_elem->owner || (o->_static && p_static))
			continue;
		_unpair_attempt(o, p_elem);
	}
}

// Registers an element without a box; it is in no cell and has no pairs until move gives it one.
// Its slot indexes both slot_aabbs and pair_lookup, so the two arrays must grow together. Slots of
// removed elements are used again, while ids keep counting up.
BroadPhase2DHashGrid::ID BroadPhase2DHashGrid::create(CollisionObject2DSW *p_object, int p_subindex) {
	ID id = current++;

	Element *e = memnew(Element);
	e->self = id;
	if (free_slots.size()) {
		e->slot = free_slots[free_slots.size() - 1];
		free_slots.remove_swap(free_slots.size() - 1);
	} else {
		e->slot = slot_aabbs.size();
		slot_aabbs.push_back(Bounds());
		pair_lookup.push_back({ 0, 0 });
	}
	slot_aabbs[e->slot] = { 0, 0, 0, 0 };
	e->large = false;
	e->range.valid = false;
	e->owner = p_object;
	e->_static = false;
	e->subindex = p_subindex;
	e->pass = 0;
	e->next_all = nullptr;
	e->prev_all = last_all;
	if (last_all)
		last_all->next_all = e;
	else
		first_all = e;
	last_all = e;
	element_count++;

	element_map.set(id, e);
	return id;
}

// Gives an element a new box and reports the overlaps that start or end. Rect2() stands for having
// no box: moving to it takes the element out of the grid and ends its pairs. A box that is not
// finite or has a negative size is refused and the old one stays.
void BroadPhase2DHashGrid::move(ID p_id, const Rect2 &p_aabb) {
	Element **ep = element_map.getptr(p_id);
	Element *E = ep ? *ep : nullptr;
	ERR_FAIL_COND(!E);
	ERR_FAIL_COND(!is_finite_rect(p_aabb) || p_aabb.size.x < 0 || p_aabb.size.y < 0);

	Element &e = *E;

	if (p_aabb == e.aabb)
		return;

	bool has_new = p_aabb != Rect2();
	bool has_old = e.aabb != Rect2();

	bool same_cells = false;
	if (has_new && has_old && !e.large) {
		// Within the same cells nothing changes in the grid.
		CellRange rn = _cell_range(p_aabb);
		const CellRange &ro = e.range;
		// Equal cells are not enough: a box can grow past the surface threshold without reaching a
		// new cell, and must then change over to the large list.
		same_cells = rn.valid && !_is_large(p_aabb, rn) &&
				rn.from_x == ro.from_x && rn.from_y == ro.from_y && rn.to_x == ro.to_x && rn.to_y == ro.to_y;
	}

	if (!same_cells) {
		_begin_lookup(E);
		// Entering before exiting keeps the pairs of cells covered by both.
		if (has_new)
			_enter_grid(E, p_aabb, e._static);
		if (has_old)
			_exit_grid(E, e.aabb, e._static);
		if (has_new) {
			e.range = _cell_range(p_aabb);
			e.large = _is_large(p_aabb, e.range);
		} else {
			e.range.valid = false;
			e.large = false;
		}
		_end_lookup();
	}

	// The old box is overwritten only now because _exit_grid needed it. The copy by slot, kept as
	// minimum and maximum corners, has to be current before _check_motion, which runs even when
	// the cells stayed the same, since overlaps also change within a cell.
	e.aabb = p_aabb;
	slot_aabbs[e.slot] = { p_aabb.pos.x, p_aabb.pos.y, p_aabb.pos.x + p_aabb.size.x, p_aabb.pos.y + p_aabb.size.y };

	_check_motion(E);
}

// Unlike move, this exits before entering, so all pairs of the element end. A partner that
// overlaps it gets an unpair callback and, unless both are static now, a new pair callback from
// _check_motion with a new ud.
void BroadPhase2DHashGrid::set_static(ID p_id, bool p_static) {
	Element **ep = element_map.getptr(p_id);
	Element *E = ep ? *ep : nullptr;
	ERR_FAIL_COND(!E);

	Element &e = *E;

	if (e._static == p_static)
		return;

	_begin_lookup(E);
	if (e.aabb != Rect2())
		_exit_grid(E, e.aabb, e._static);

	e._static = p_static;

	if (e.aabb != Rect2())
		_enter_grid(E, e.aabb, e._static);
	_end_lookup();
	if (e.aabb != Rect2())
		_check_motion(E);
}

void BroadPhase2DHashGrid::remove(ID p_id) {
	Element **ep = element_map.getptr(p_id);
	Element *E = ep ? *ep : nullptr;
	ERR_FAIL_COND(!E);

	Element &e = *E;

	if (e.aabb != Rect2()) {
		_begin_lookup(E);
		_exit_grid(E, e.aabb, e._static);
		_end_lookup();
	}

	// Every pair went with the cells.
	while (e.paired_ids.size()) {
		// Entry 0 is taken each time because _remove_pair shrinks the list and may put another
		// pair in that place.
		uint32_t p = e.paired_ids[0] & REF_MASK;
		PairData *pd = &pairs[p];
		if (pd->colliding && unpair_callback)
			unpair_callback(pd->a->owner, pd->a->subindex, pd->b->owner, pd->b->subindex, pd->ud, unpair_userdata);
		_remove_pair(p);
	}

	if (e.prev_all)
		e.prev_all->next_all = e.next_all;
	else
		first_all = e.next_all;
	if (e.next_all)
		e.next_all->prev_all = e.prev_all;
	else
		last_all = e.prev_all;
	element_count--;

	free_slots.push_back(e.slot);
	element_map.erase(p_id);
	memdelete(E);
}

// An unknown id raises an error and gives nullptr; is_static and get_subindex then answer false
// and -1.
CollisionObject2DSW *BroadPhase2DHashGrid::get_object(ID p_id) const {
	Element *const *ep = element_map.getptr(p_id);
	ERR_FAIL_COND_V(!ep, nullptr);
	return (*ep)->owner;
}

bool BroadPhase2DHashGrid::is_static(ID p_id) const {
	Element *const *ep = element_map.getptr(p_id);
	ERR_FAIL_COND_V(!ep, false);
	return (*ep)->_static;
}

int BroadPhase2DHashGrid::get_subindex(ID p_id) const {
	Element *const *ep = element_map.getptr(p_id);
	ERR_FAIL_COND_V(!ep, -1);
	return (*ep)->subindex;
}

// Collects the elements whose boxes meet a segment by stepping from cell to cell along it. A
// segment of zero length has no direction to walk and finds nothing.
int BroadPhase2DHashGrid::cull_segment(const Vector2 &p_from, const Vector2 &p_to, CollisionObject2DSW **p_results, int p_max_results, int *p_result_indices) {
	if (p_max_results <= 0)
		return 0;
	if (p_from == p_to)
		return 0;
	ERR_FAIL_COND_V(!is_finite_vec(p_from) || !is_finite_vec(p_to), 0);

	// Elements marked with the current number are skipped below, so one that lies in several cells
	// is not reported again. A new number makes the marks of earlier queries void.
	pass++;

	int cullcount = 0;

	double sx = Math::floor((double)p_from.x / cell_size);
	double sy = Math::floor((double)p_from.y / cell_size);
	double ex = Math::floor((double)p_to.x / cell_size);
	double ey = Math::floor((double)p_to.y / cell_size);
	const double lim = 2147483647.0;
	bool in_range = Math::abs(sx) < lim && Math::abs(sy) < lim && Math::abs(ex) < lim && Math::abs(ey) < lim;
	// Each step crosses one cell border on one axis, so going from cell (0, 0) to (3, 2) visits 3
	// + 2 + 1 = 6 cells.
	double walk = Math::abs(ex - sx) + Math::abs(ey - sy) + 1;

	if (!in_range || walk > 64.0 + element_count) {
		// Walking would visit more cells than there are elements: test them all.
		for (Element *e = first_all; e; e = e->next_all) {
			if (e->aabb == Rect2() || !e->aabb.intersects_segment(p_from, p_to))
				continue;
			if (_cull_visit(e, p_results, p_max_results, p_result_indices, cullcount))
				return cullcount;
		}
		return cullcount;
	}

	Vector2 dir = (p_to - p_from);
	// The divisions below need nonzero components. Normalizing can round a tiny component to zero,
	// so the check is repeated afterwards.
	if (dir.x == 0.0)
		dir.x = 0.000001;
	if (dir.y == 0.0)
		dir.y = 0.000001;
	dir.normalize();
	if (dir.x == 0.0)
		dir.x = 0.000001;
	if (dir.y == 0.0)
		dir.y = 0.000001;

	// Distances along the segment between two borders of the same axis; max_x and max_y hold the
	// distance to the next border. With 128-unit cells, start (32, 32) and direction (0.8, 0.6),
	// max_x is 96/0.8 = 120 and max_y is 96/0.6 = 160. The walk steps in x first, which raises
	// max_x by 160 to 280, and then in y.
	double delta_x = cell_size / Math::abs((double)dir.x);
	double delta_y = cell_size / Math::abs((double)dir.y);

	int64_t pos_x = (int64_t)sx;
	int64_t pos_y = (int64_t)sy;
	int64_t end_x = (int64_t)ex;
	int64_t end_y = (int64_t)ey;

	int step_x = dir.x < 0 ? -1 : 1;
	int step_y = dir.y < 0 ? -1 : 1;

	double max_x, max_y;
	if (dir.x < 0)
		max_x = ((double)pos_x * cell_size - p_from.x) / dir.x;
	else
		max_x = ((double)(pos_x + 1) * cell_size - p_from.x) / dir.x;

	if (dir.y < 0)
		max_y = ((double)pos_y * cell_size - p_from.y) / dir.y;
	else
		max_y = ((double)(pos_y + 1) * cell_size - p_from.y) / dir.y;

	bool reached_x = false;
	bool reached_y = false;
	// Bounds the loop even if rounding leads the walk past the end cell on one axis before the
	// other arrives.
	int64_t steps_left = (int64_t)walk + 4;

	while (true) {
		// A step can leave the int32_t range near its limits, and the cast for _find_bin must not.
		if (pos_x >= -lim && pos_x <= lim && pos_y >= -lim && pos_y <= lim) {
			PosBin *pb = _find_bin((int32_t)pos_x, (int32_t)pos_y);
			if (pb) {
				for (int i = 0; i < pb->object_set.size(); i++) {
					Element *e = pb->object_set[i].element;
					if (e->pass == pass || !e->aabb.intersects_segment(p_from, p_to))
						continue;
					if (_cull_visit(e, p_results, p_max_results, p_result_indices, cullcount))
						return cullcount;
				}
				for (int i = 0; i < pb->static_object_set.size(); i++) {
					Element *e = pb->static_object_set[i].element;
					if (e->pass == pass || !e->aabb.intersects_segment(p_from, p_to))
						continue;
					if (_cull_visit(e, p_results, p_max_results, p_result_indices, cullcount))
						return cullcount;
				}
			}
		}

		// Tested after the visit, so the end cell is included. The flags are first set after a
		// step, so a segment within one cell also visits a neighbour; the box test drops whatever
		// the segment does not meet.
		if (reached_x && reached_y)
			break;
		if (--steps_left < 0)
			break;

		if (max_x < max_y) {
			max_x += delta_x;
			pos_x += step_x;
		} else {
			max_y += delta_y;
			pos_y += step_y;
		}

		if (step_x > 0) {
			if (pos_x >= end_x)
				reached_x = true;
		} else if (pos_x <= end_x) {
			reached_x = true;
		}

		if (step_y > 0) {
			if (pos_y >= end_y)
				reached_y = true;
		} else if (pos_y <= end_y) {
			reached_y = true;
		}
	}

	for (int i = 0; i < large_elements.size(); i++) {
		Element *e = large_elements[i].element;
		if (e->pass == pass || !e->aabb.intersects_segment(p_from, p_to))
			continue;
		if (_cull_visit(e, p_results, p_max_results, p_result_indices, cullcount))
			return cullcount;
	}

	return cullcount;
}

// Collects the elements whose boxes intersect a rectangle. Results come in creation order when the
// list is scanned, but cell by cell with the large elements last when the grid is walked, so
// callers cannot rely on one order.
int BroadPhase2DHashGrid::cull_aabb(const Rect2 &p_aabb, CollisionObject2DSW **p_results, int p_max_results, int *p_result_indices) {
	if (p_max_results <= 0)
		return 0;
	ERR_FAIL_COND_V(!is_finite_rect(p_aabb), 0);

	pass++;

	int cullcount = 0;

	CellRange range = _cell_range(p_aabb);
	int64_t cells = range.valid ? ((int64_t)range.to_x - range.from_x + 1) * ((int64_t)range.to_y - range.from_y + 1) : -1;

	// With 10 elements, for instance, a query over 9 by 9 = 81 cells exceeds 64 + 10 and scans the
	// list.
	if (!range.valid || cells > 64 + element_count) {
		// Visiting the cells would cost more than testing every element.
		for (Element *e = first_all; e; e = e->next_all) {
			if (e->aabb == Rect2() || !p_aabb.intersects(e->aabb))
				continue;
			if (_cull_visit(e, p_results, p_max_results, p_result_indices, cullcount))
				return cullcount;
		}
		return cullcount;
	}

	for (int32_t j = range.from_y; j <= range.to_y; j++) {
		for (int32_t i = range.from_x; i <= range.to_x; i++) {
			PosBin *pb = _find_bin(i, j);
			if (!pb)
				continue;

			for (int k = 0; k < pb->object_set.size(); k++) {
				Element *e = pb->object_set[k].element;
				if (e->pass == pass || !p_aabb.intersects(e->aabb))
					continue;
				if (_cull_visit(e, p_results, p_max_results, p_result_indices, cullcount))
					return cullcount;
			}

			for (int k = 0; k < pb->static_object_set.size(); k++) {
				Element *e = pb->static_object_set[k].element;
				if (e->pass == pass || !p_aabb.intersects(e->aabb))
					continue;
				if (_cull_visit(e, p_results, p_max_results, p_result_indices, cullcount))
					return cullcount;
			}
		}
	}

	for (int i = 0; i < large_elements.size(); i++) {
		Element *e = large_elements[i].element;
		if (e->pass == pass || !p_aabb.intersects(e->aabb))
			continue;
		if (_cull_visit(e, p_results, p_max_results, p_result_indices, cullcount))
			return cullcount;
	}

	return cullcount;
}

// Overlaps that were already found are not reported to a callback set later. A null callback is
// skipped, and pairs that start meanwhile keep a null ud.
void BroadPhase2DHashGrid::set_pair_callback(PairCallback p_pair_callback, void *p_userdata) {
	pair_callback = p_pair_callback;
	pair_userdata = p_userdata;
}

void BroadPhase2DHashGrid::set_unpair_callback(UnpairCallback p_unpair_callback, void *p_userdata) {
	unpair_callback = p_unpair_callback;
	unpair_userdata = p_userdata;
}

BroadPhase2DSW *BroadPhase2DHashGrid::_create() {
	return memnew(BroadPhase2DHashGrid);
}

// Brings the settings into a workable range and builds the empty table. A cell size of 0.5 becomes
// 1, while NaN or an infinite one becomes 128.
void BroadPhase2DHashGrid::_init(real_t p_cell_size, int p_hash_table_size, int p_large_object_min_surface) {
	// A cell smaller than a pixel or a table of a handful of buckets would
	// only make every box cover thousands of cells or share one chain.
	if (!is_finite_real(p_cell_size) || p_cell_size < 1)
		p_cell_size = p_cell_size < 1 && is_finite_real(p_cell_size) ? 1 : 128;
	if (p_hash_table_size < 16)
		p_hash_table_size = 16;
	if (p_hash_table_size > (1 << 24))
		p_hash_table_size = 1 << 24;
	if (p_large_object_min_surface < 1)
		p_large_object_min_surface = 1;

	cell_size = p_cell_size;
	// Bucket indices are hashes modulo this size, so it must not change while bins exist. A prime
	// size spreads regular patterns of hashes better.
	hash_table_size = Math::larger_prime(p_hash_table_size);
	large_object_min_surface = p_large_object_min_surface;

	hash_table = memnew_arr(PosBin *, hash_table_size);
	for (uint32_t i = 0; i < hash_table_size; i++)
		hash_table[i] = nullptr;
}

// Uses the project settings if the Globals singleton exists, else the same default values. The
// cell size is read as an integer, so a fraction in the setting is cut off.
BroadPhase2DHashGrid::BroadPhase2DHashGrid() {
	int table = 4096;
	real_t cell = 128;
	int large = 512;
	if (Globals::get_singleton()) {
		table = GLOBAL_DEF("physics_2d/bp_hash_table_size", 4096);
		cell = (int)GLOBAL_DEF("physics_2d/cell_size", 128);
		large = GLOBAL_DEF("physics_2d/large_object_surface_treshold_in_cells", 512);
	}
	_init(cell, table, large);
}

BroadPhase2DHashGrid::BroadPhase2DHashGrid(real_t p_cell_size, int p_hash_table_size, int p_large_object_min_surface) {
	_init(p_cell_size, p_hash_table_size, p_large_object_min_surface);
}

// Ends without unpair callbacks. Each element's pairs are removed before it is freed, because
// _remove_pair also edits the partner's lists and so needs both elements alive. Bins in use and
// recycled bins are in separate chains and are freed separately.
BroadPhase2DHashGrid::~BroadPhase2DHashGrid() {
	while (first_all) {
		Element *e = first_all;
		first_all = e->next_all;
		while (e->paired_ids.size())
			_remove_pair(e->paired_ids[0] & REF_MASK);
		memdelete(e);
	}

	for (uint32_t i = 0; i < hash_table_size; i++) {
		while (hash_table[i]) {
			PosBin *pb = hash_table[i];
			hash_table[i] = pb->next;
			memdelete(pb);
		}
	}
	while (free_bins) {
		PosBin *pb = free_bins;
		free_bins = pb->next;
		memdelete(pb);
	}

	memdelete_arr(hash_table);
}
