/*
 * Keeps boxes in a loose octree, reports overlapping pairs through callbacks and collects the
 * elements touched by a convex shape, box, segment or point. create() and move() put an element in
 * the smallest cell that fits it, growing the root if it lies outside, and then bring its pairs up
 * to date; erase() undoes both. The counts kept by _count() let the walks pass over empty branches
 * and those without pairers. Pair updates share query_scratch and the stamps, so a callback must
 * not call create(), move() or set_pairable() on the same tree.
 */
#include "servers/visual/scene_octree.h"

#include "core/error_macros.h"
#include "core/os/memory.h"

// Octants are not split below this half size: elements smaller than that
// (points, flat portals) share the smallest cells.
static const real_t MIN_OCTANT_HALF = 0.01f;

// A NaN fails the comparison with itself, and infinities fall outside the limits. No cell could
// hold such a box, so _grow_root() would double the root in vain.
static bool _is_finite(const AABB &p_aabb) {
	const real_t v[6] = { p_aabb.pos.x, p_aabb.pos.y, p_aabb.pos.z, p_aabb.size.x, p_aabb.size.y, p_aabb.size.z };
	for (int i = 0; i < 6; i++) {
		if (!(v[i] == v[i]) || v[i] > 1e30f || v[i] < -1e30f)
			return false;
	}
	return true;
}

// Bits 0, 1 and 2 stand for the upper side in x, y and z: above the centre in x and z but below it
// in y gives 1 + 4 = 5. A point exactly on the centre counts as upper. _new_octant() decodes the
// same bits.
static _FORCE_INLINE_ int _child_index(const Vector3 &p_center, const Vector3 &p_point) {
	return (p_point.x >= p_center.x ? 1 : 0) | (p_point.y >= p_center.y ? 2 : 0) | (p_point.z >= p_center.z ? 4 : 0);
}

// In a cell of half size 1 at the origin a centre may lie at 1 with an extent of 1 and so reach 2:
// the box starts at -2 and is 4 wide.
static _FORCE_INLINE_ AABB _loose_box(const Vector3 &p_center, real_t p_half) {
	return AABB(p_center - Vector3(2 * p_half, 2 * p_half, 2 * p_half), Vector3(4 * p_half, 4 * p_half, 4 * p_half));
}

bool SceneOctree::_cell_has(const Octant *p_o, const Vector3 &p_point, real_t p_extent) {
	const real_t h = p_o->half;
	return p_extent <= h && Math::abs(p_point.x - p_o->center.x) <= h && Math::abs(p_point.y - p_o->center.y) <= h && Math::abs(p_point.z - p_o->center.z) <= h;
}

// The child's half size is also the distance of its centre from the parent's on each axis: under
// half 4 at the origin, child 5 gets half 2 and centre (2, -2, 2).
SceneOctree::Octant *SceneOctree::_new_octant(Octant *p_parent, int p_child) {
	Octant *o = memnew(Octant);
	o->parent = p_parent;
	o->half = p_parent->half * 0.5f;
	o->center = p_parent->center + Vector3((p_child & 1) ? o->half : -o->half, (p_child & 2) ? o->half : -o->half, (p_child & 4) ? o->half : -o->half);
	p_parent->children[p_child] = o;
	octant_count++;
	return o;
}

// Growth goes upwards: the old root becomes one child of a root twice its size, so existing
// octants and their elements stay as they are.
void SceneOctree::_grow_root(const Vector3 &p_point, real_t p_extent) {
	if (!root) {
		root = memnew(Octant);
		real_t h = 1;
		while (h < p_extent)
			h *= 2;
		root->half = h;
		// For h 1 and x 5.3 the centre is 5.5, and the cell covers 4.5 to 6.5.
		root->center = Vector3(Math::floor(p_point.x / h) * h + h * 0.5f, Math::floor(p_point.y / h) * h + h * 0.5f, Math::floor(p_point.z / h) * h + h * 0.5f);
		octant_count++;
	}
	for (int guard = 0; guard < 128 && !_cell_has(root, p_point, p_extent); guard++) {
		Octant *old = root;
		Octant *nr = memnew(Octant);
		nr->half = old->half * 2;
		// Moving by the old half size towards the point makes the old cell exactly one eighth of
		// the new one. From half 1 at 0, a point at 5 leads to half 2 at 1, then half 4 at 3,
		// which covers -1 to 7.
		nr->center = old->center + Vector3(p_point.x >= old->center.x ? old->half : -old->half, p_point.y >= old->center.y ? old->half : -old->half, p_point.z >= old->center.z ? old->half : -old->half);
		nr->children[_child_index(nr->center, old->center)] = old;
		nr->subtree_count = old->subtree_count;
		nr->pairer_count = old->pairer_count;
		old->parent = nr;
		root = nr;
		octant_count++;
	}
}

void SceneOctree::_count(Octant *p_octant, int p_elements, int p_pairers) {
	for (Octant *o = p_octant; o; o = o->parent) {
		o->subtree_count += p_elements;
		o->pairer_count += p_pairers;
	}
}

// Descends while the next smaller cell still fits the extent: from half 8 an extent of 1.5 goes to
// 4, then 2, and stops because 1 is too small. The cell of p_from must hold the centre, since
// children are chosen by the centre alone.
void SceneOctree::_insert(ID p_id, Element *p_e, Octant *p_from) {
	Octant *o = p_from;
	while (o->half * 0.5f >= p_e->extent && o->half > MIN_OCTANT_HALF) {
		int idx = _child_index(o->center, p_e->center);
		o = o->children[idx] ? o->children[idx] : _new_octant(o, idx);
	}
	p_e->octant = o;
	p_e->octant_index = o->elements.size();
	o->elements.push_back(p_id);
	_count(o, 1, p_e->mask ? 1 : 0);
}

// The last ID of the octant fills the gap, so its octant_index has to follow. The mask must still
// be the one that was counted, or pairer_count would drift.
void SceneOctree::_remove_from_octant(ID p_id, Element *p_e) {
	Octant *o = p_e->octant;
	ERR_FAIL_COND(!o);
	int idx = p_e->octant_index;
	int last = o->elements.size() - 1;
	if (idx != last) {
		ID moved = o->elements[last];
		o->elements[idx] = moved;
		elements[moved - 1]->octant_index = idx;
	}
	o->elements.resize(last);
	_count(o, -1, p_e->mask ? -1 : 0);
	p_e->octant = nullptr;
	p_e->octant_index = -1;
}

// Deletes empty octants from p_octant up (never the root).
void SceneOctree::_delete_octant(Octant *p_octant) {
	Octant *o = p_octant;
	while (o && o != root && o->subtree_count == 0) {
		Octant *parent = o->parent;
		for (int i = 0; i < 8; i++) {
			if (parent->children[i] == o)
				parent->children[i] = nullptr;
		}
		memdelete(o);
		octant_count--;
		o = parent;
	}
}

// Both elements record the pair with the same data. If each accepts the other, p_a goes first; the
// accepting flags keep that order for the unpair callback.
void SceneOctree::_pair(ID p_a, Element *p_ea, ID p_b, Element *p_eb) {
	bool a_accepts = _accepts(p_ea, p_eb);
	void *data = nullptr;
	if (pair_callback)
		data = a_accepts ? pair_callback(callback_userdata, p_ea->userdata, p_eb->userdata) : pair_callback(callback_userdata, p_eb->userdata, p_ea->userdata);
	Pair pa = { p_b, a_accepts, data };
	Pair pb = { p_a, !a_accepts, data };
	p_ea->pairs.push_back(pa);
	p_eb->pairs.push_back(pb);
}

// The entry leaves both lists before the callback runs. The last entry of p_e takes its place.
void SceneOctree::_unpair_index(Element *p_e, int p_index) {
	Pair p = p_e->pairs[p_index];
	int last = p_e->pairs.size() - 1;
	p_e->pairs[p_index] = p_e->pairs[last];
	p_e->pairs.resize(last);
	Element *other = _get(p.other);
	ERR_FAIL_COND(!other);
	for (int i = 0; i < other->pairs.size(); i++) {
		if (elements[other->pairs[i].other - 1] == p_e) {
			int ol = other->pairs.size() - 1;
			other->pairs[i] = other->pairs[ol];
			other->pairs.resize(ol);
			break;
		}
	}
	if (unpair_callback) {
		if (p.accepting)
			unpair_callback(callback_userdata, p_e->userdata, other->userdata, p.data);
		else
			unpair_callback(callback_userdata, other->userdata, p_e->userdata, p.data);
	}
}

void SceneOctree::_unpair_all(ID p_id, Element *p_e) {
	while (p_e->pairs.size())
		_unpair_index(p_e, p_e->pairs.size() - 1);
}

// An element without a mask can pair only with one that has a mask, so its query sets
// p_pairers_only and skips whole branches by pairer_count.
void SceneOctree::_query_overlap(Octant *p_octant, const AABB &p_aabb, bool p_pairers_only, ScratchArray<ID> *r_out) const {
	if (p_pairers_only ? p_octant->pairer_count == 0 : p_octant->subtree_count == 0)
		return;
	if (!_loose_box(p_octant->center, p_octant->half).intersects_inclusive(p_aabb))
		return;
	for (int i = 0; i < p_octant->elements.size(); i++) {
		ID id = p_octant->elements[i];
		const Element *e = elements[id - 1];
		if (p_pairers_only && !e->mask)
			continue;
		if (e->aabb.intersects_inclusive(p_aabb))
			r_out->push_back(id);
	}
	for (int i = 0; i < 8; i++) {
		if (p_octant->children[i])
			_query_overlap(p_octant->children[i], p_aabb, p_pairers_only, r_out);
	}
}

// Compares overlaps with stored pairs through stamps. Candidates get stamp s; a stored pair whose
// other side lacks it is unpaired, the rest get pair_stamp s, and candidates without that are new
// pairs. A fresh number per call saves clearing old marks.
void SceneOctree::_update_pairs(ID p_id, Element *p_e) {
	// Nothing can pair, and there is nothing to unpair.
	if (!p_e->mask && !root->pairer_count && !p_e->pairs.size())
		return;
	uint64_t s = ++stamp;
	query_scratch.clear();
	_query_overlap(root, p_e->aabb, p_e->mask == 0, &query_scratch);
	int candidates = 0;
	for (int i = 0; i < query_scratch.size(); i++) {
		ID id = query_scratch[i];
		if (id == p_id)
			continue;
		Element *o = elements[id - 1];
		if (_accepts(p_e, o) || _accepts(o, p_e)) {
			o->stamp = s;
			query_scratch[candidates++] = id;
		}
	}
	query_scratch.resize(candidates);
	// From the end, because _unpair_index() moves the last entry into the gap, and that one has
	// been checked already.
	for (int i = p_e->pairs.size() - 1; i >= 0; i--) {
		Element *o = elements[p_e->pairs[i].other - 1];
		if (o->stamp != s)
			_unpair_index(p_e, i);
		else
			o->pair_stamp = s;
	}
	for (int i = 0; i < query_scratch.size(); i++) {
		ID id = query_scratch[i];
		Element *o = elements[id - 1];
		if (o->pair_stamp != s)
			_pair(p_id, p_e, id, o);
	}
}

SceneOctree::ID SceneOctree::create(void *p_userdata, const AABB &p_aabb, uint32_t p_pairable_type, uint32_t p_pairable_mask, uint32_t p_required) {
	ERR_FAIL_COND_V(!_is_finite(p_aabb), 0);
	ID id;
	// Freed IDs are reused, latest first, so an ID kept after erase() may come to name another
	// element.
	if (free_ids.size()) {
		id = free_ids[free_ids.size() - 1];
		free_ids.resize(free_ids.size() - 1);
	} else {
		elements.push_back(memnew(Element));
		id = (ID)elements.size();
	}
	Element *e = elements[id - 1];
	e->used = true;
	e->userdata = p_userdata;
	e->aabb = p_aabb;
	e->center = p_aabb.pos + p_aabb.size * 0.5f;
	e->extent = MAX(p_aabb.size.x, MAX(p_aabb.size.y, p_aabb.size.z)) * 0.5f;
	e->type = p_pairable_type;
	e->mask = p_pairable_mask;
	e->require = p_required;
	e->stamp = 0;
	e->pair_stamp = 0;
	e->pairs.clear();
	_grow_root(e->center, e->extent);
	_insert(id, e, root);
	element_count++;
	_update_pairs(id, e);
	return id;
}

// The element keeps its octant while the cell holds it and no smaller cell would fit. Otherwise it
// climbs to the nearest ancestor that holds it and descends again from there.
void SceneOctree::move(ID p_id, const AABB &p_aabb) {
	Element *e = _get(p_id);
	ERR_FAIL_COND(!e);
	ERR_FAIL_COND(!_is_finite(p_aabb));
	e->aabb = p_aabb;
	e->center = p_aabb.pos + p_aabb.size * 0.5f;
	e->extent = MAX(p_aabb.size.x, MAX(p_aabb.size.y, p_aabb.size.z)) * 0.5f;
	Octant *o = e->octant;
	bool deeper = o->half * 0.5f >= e->extent && o->half > MIN_OCTANT_HALF;
	if (!_cell_has(o, e->center, e->extent) || deeper) {
		Octant *from = o;
		while (from && !_cell_has(from, e->center, e->extent))
			from = from->parent;
		_remove_from_octant(p_id, e);
		if (!from) {
			_grow_root(e->center, e->extent);
			from = root;
		}
		_insert(p_id, e, from);
		// Has to follow the insertion: octants shared by the old and new place then count the
		// element again and are kept.
		_delete_octant(o);
	}
	_update_pairs(p_id, e);
}

void SceneOctree::set_pairable(ID p_id, uint32_t p_pairable_type, uint32_t p_pairable_mask, uint32_t p_required) {
	Element *e = _get(p_id);
	ERR_FAIL_COND(!e);
	int was = e->mask ? 1 : 0, now = p_pairable_mask ? 1 : 0;
	// Zero elements and plus or minus one pairer, passed up to the root; a change from one mask to
	// another counts as nothing.
	if (was != now)
		_count(e->octant, 0, now - was);
	e->type = p_pairable_type;
	e->mask = p_pairable_mask;
	e->require = p_required;
	_update_pairs(p_id, e);
}

void SceneOctree::erase(ID p_id) {
	Element *e = _get(p_id);
	ERR_FAIL_COND(!e);
	// First, while the element still has the userdata the unpair callbacks receive.
	_unpair_all(p_id, e);
	Octant *o = e->octant;
	_remove_from_octant(p_id, e);
	_delete_octant(o);
	e->used = false;
	e->userdata = nullptr;
	e->pairs.clear();
	free_ids.push_back(p_id);
	element_count--;
}

AABB SceneOctree::get_aabb(ID p_id) const {
	const Element *e = _get(p_id);
	ERR_FAIL_COND_V(!e, AABB());
	return e->aabb;
}

int SceneOctree::get_pair_count(ID p_id) const {
	const Element *e = _get(p_id);
	ERR_FAIL_COND_V(!e, 0);
	return e->pairs.size();
}

// For octants known to lie wholly inside the shape, so only the type is checked.
int SceneOctree::_add_subtree(Octant *p_octant, void **r_result, int p_max, int p_count, uint32_t p_mask) const {
	for (int i = 0; i < p_octant->elements.size() && p_count < p_max; i++) {
		const Element *e = elements[p_octant->elements[i] - 1];
		if (e->type & p_mask)
			r_result[p_count++] = e->userdata;
	}
	for (int i = 0; i < 8 && p_count < p_max; i++) {
		if (p_octant->children[i] && p_octant->children[i]->subtree_count)
			p_count = _add_subtree(p_octant->children[i], r_result, p_max, p_count, p_mask);
	}
	return p_count;
}

// p_active has a bit for each plane that may still cut the box. Children inherit the reduced set,
// as their loose boxes lie inside the parent's.
int SceneOctree::_cull_convex(Octant *p_octant, const Plane *p_planes, int p_plane_count, uint32_t p_active, void **r_result, int p_max, int p_count, uint32_t p_mask) const {
	// The loose box against the planes still in question: entirely outside
	// one ends the walk, entirely inside one takes it out of question. The
	// margins keep both decisions clear of rounding, so that the result is
	// exactly that of testing every element.
	const real_t h = 2 * p_octant->half;
	for (int i = 0; i < p_plane_count; i++) {
		if (!(p_active & (1u << i)))
			continue;
		const Plane &p = p_planes[i];
		real_t dist = p.normal.dot(p_octant->center) - p.d;
		real_t r = h * (Math::abs(p.normal.x) + Math::abs(p.normal.y) + Math::abs(p.normal.z));
		real_t margin = 1e-4f * (1 + r + Math::abs(dist) + Math::abs(p.d));
		if (dist - r > margin)
			return p_count;
		if (dist + r < -margin)
			p_active &= ~(1u << i);
	}
	if (!p_active)
		return _add_subtree(p_octant, r_result, p_max, p_count, p_mask);
	for (int i = 0; i < p_octant->elements.size() && p_count < p_max; i++) {
		const Element *e = elements[p_octant->elements[i] - 1];
		if ((e->type & p_mask) && e->aabb.intersects_convex_shape(p_planes, p_plane_count))
			r_result[p_count++] = e->userdata;
	}
	for (int i = 0; i < 8 && p_count < p_max; i++) {
		if (p_octant->children[i] && p_octant->children[i]->subtree_count)
			p_count = _cull_convex(p_octant->children[i], p_planes, p_plane_count, p_active, r_result, p_max, p_count, p_mask);
	}
	return p_count;
}

int SceneOctree::cull_convex(const Plane *p_planes, int p_plane_count, void **r_result, int p_max, uint32_t p_mask) const {
	ERR_FAIL_COND_V(p_plane_count > 32, 0);
	if (!root || p_max <= 0)
		return 0;
	// Shifting by 32 is undefined, hence the special case. Six planes give 63; no planes give 0,
	// and then every element of a fitting type is taken.
	uint32_t active = p_plane_count == 32 ? 0xFFFFFFFF : ((1u << p_plane_count) - 1);
	return _cull_convex(root, p_planes, p_plane_count, active, r_result, p_max, 0, p_mask);
}

// p_test decides on whole octants too, so it must accept a box whenever it accepts a smaller one
// inside it.
template <class T>
int SceneOctree::_cull(Octant *p_octant, const T &p_test, void **r_result, int p_max, int p_count, uint32_t p_mask) const {
	if (!p_test(_loose_box(p_octant->center, p_octant->half)))
		return p_count;
	for (int i = 0; i < p_octant->elements.size() && p_count < p_max; i++) {
		const Element *e = elements[p_octant->elements[i] - 1];
		if ((e->type & p_mask) && p_test(e->aabb))
			r_result[p_count++] = e->userdata;
	}
	for (int i = 0; i < 8 && p_count < p_max; i++) {
		if (p_octant->children[i] && p_octant->children[i]->subtree_count)
			p_count = _cull(p_octant->children[i], p_test, r_result, p_max, p_count, p_mask);
	}
	return p_count;
}

int SceneOctree::cull_aabb(const AABB &p_aabb, void **r_result, int p_max, uint32_t p_mask) const {
	if (!root || p_max <= 0)
		return 0;
	return _cull(
			root, [&](const AABB &p_box) { return p_box.intersects_inclusive(p_aabb); }, r_result, p_max, 0, p_mask);
}

int SceneOctree::cull_segment(const Vector3 &p_from, const Vector3 &p_to, void **r_result, int p_max, uint32_t p_mask) const {
	if (!root || p_max <= 0)
		return 0;
	// The start point is tested by itself, so a segment that begins inside a box counts.
	return _cull(
			root, [&](const AABB &p_box) { return p_box.has_point(p_from) || p_box.intersects_segment(p_from, p_to); }, r_result, p_max, 0, p_mask);
}

int SceneOctree::cull_point(const Vector3 &p_point, void **r_result, int p_max, uint32_t p_mask) const {
	if (!root || p_max <= 0)
		return 0;
	return _cull(
			root, [&](const AABB &p_box) { return p_box.has_point(p_point); }, r_result, p_max, 0, p_mask);
}

SceneOctree::~SceneOctree() {
	// Everything left goes without callbacks: the owner tore its side down.
	struct Local {
		static void del(Octant *p_o) {
			for (int i = 0; i < 8; i++) {
				if (p_o->children[i])
					del(p_o->children[i]);
			}
			memdelete(p_o);
		}
	};
	if (root)
		Local::del(root);
	for (int i = 0; i < elements.size(); i++)
		memdelete(elements[i]);
}
