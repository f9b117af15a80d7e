#ifndef VX_SCENE_OCTREE_H
#define VX_SCENE_OCTREE_H

#include "core/math/aabb.h"
#include "servers/visual/scratch_array.h"

// A loose octree of boxes with automatic pairing. Each octant holds the
// elements whose centre lies in its cell and whose largest half extent is
// at most the cell's half size, so an element never leaves a box twice the
// cell's size (the octant's loose bounds). The root grows towards elements
// placed outside it.
//
// Every element has a pairable type (bits) and a pairable mask; element A
// pairs with an overlapping element B when A's mask has a bit of B's type
// and B's type carries all the bits of A's required mask. The pair callback
// runs with the accepting element first and returns a value the unpair
// callback receives back.
class SceneOctree {
public:
	typedef uint32_t ID; // 0 names no element
	typedef void *(*PairCallback)(void *p_userdata, void *p_a, void *p_b);
	typedef void (*UnpairCallback)(void *p_userdata, void *p_a, void *p_b, void *p_pair_data);

	enum {
		MAX_DEPTH = 20,
	};

private:
	struct Octant;

	struct Pair {
		ID other;
		bool accepting; // this element's mask accepted the other
		void *data;
	};

	struct Element {
		void *userdata = nullptr;
		AABB aabb;
		Vector3 center;
		real_t extent = 0; // the largest half extent
		uint32_t type = 0;
		uint32_t mask = 0;
		uint32_t require = 0;
		Octant *octant = nullptr;
		int octant_index = -1;
		uint64_t stamp = 0;
		uint64_t pair_stamp = 0;
		ScratchArray<Pair> pairs;
		bool used = false;
	};

	struct Octant {
		Vector3 center;
		real_t half = 1;
		Octant *parent = nullptr;
		Octant *children[8] = {};
		ScratchArray<ID> elements;
		int subtree_count = 0; // elements here and below
		int pairer_count = 0; // of those, elements with a pairable mask
	};

	ScratchArray<Element *> elements; // by ID - 1
	ScratchArray<ID> free_ids;
	Octant *root = nullptr;
	int element_count = 0;
	int octant_count = 0;
	uint64_t stamp = 0;

	PairCallback pair_callback = nullptr;
	UnpairCallback unpair_callback = nullptr;
	void *callback_userdata = nullptr;

	ScratchArray<ID> query_scratch;

	_FORCE_INLINE_ Element *_get(ID p_id) const {
		if (p_id == 0 || (int)p_id > elements.size())
			return nullptr;
		Element *e = elements[p_id - 1];
		return e->used ? e : nullptr;
	}
	static bool _accepts(const Element *p_a, const Element *p_b) {
		return (p_a->mask & p_b->type) != 0 && (p_b->type & p_a->require) == p_a->require;
	}
	static bool _cell_has(const Octant *p_o, const Vector3 &p_point, real_t p_extent);
	Octant *_new_octant(Octant *p_parent, int p_child);
	void _grow_root(const Vector3 &p_point, real_t p_extent);
	void _insert(ID p_id, Element *p_e, Octant *p_from);
	void _remove_from_octant(ID p_id, Element *p_e);
	void _delete_octant(Octant *p_octant);
	void _count(Octant *p_octant, int p_elements, int p_pairers);

	void _pair(ID p_a, Element *p_ea, ID p_b, Element *p_eb);
	void _unpair_index(Element *p_e, int p_index);
	void _unpair_all(ID p_id, Element *p_e);
	void _update_pairs(ID p_id, Element *p_e);
	void _query_overlap(Octant *p_octant, const AABB &p_aabb, bool p_pairers_only, ScratchArray<ID> *r_out) const;

	template <class T>
	int _cull(Octant *p_octant, const T &p_test, void **r_result, int p_max, int p_count, uint32_t p_mask) const;
	int _add_subtree(Octant *p_octant, void **r_result, int p_max, int p_count, uint32_t p_mask) const;
	int _cull_convex(Octant *p_octant, const Plane *p_planes, int p_plane_count, uint32_t p_active, void **r_result, int p_max, int p_count, uint32_t p_mask) const;

public:
	void set_pair_callback(PairCallback p_callback, void *p_userdata) {
		pair_callback = p_callback;
		callback_userdata = p_userdata;
	}
	void set_unpair_callback(UnpairCallback p_callback, void *p_userdata) {
		unpair_callback = p_callback;
		callback_userdata = p_userdata;
	}

	// The bounds must be finite; the new element pairs at once.
	ID create(void *p_userdata, const AABB &p_aabb, uint32_t p_pairable_type, uint32_t p_pairable_mask, uint32_t p_required = 0);
	void move(ID p_id, const AABB &p_aabb);
	void set_pairable(ID p_id, uint32_t p_pairable_type, uint32_t p_pairable_mask, uint32_t p_required = 0);
	// Unpairs, then forgets the element.
	void erase(ID p_id);
	bool is_valid(ID p_id) const { return _get(p_id) != nullptr; }
	AABB get_aabb(ID p_id) const;
	int get_element_count() const { return element_count; }
	int get_octant_count() const { return octant_count; }
	int get_pair_count(ID p_id) const;

	// Each writes at most p_max userdata pointers of elements whose pairable
	// type has a bit of p_mask and answers how many it wrote.
	int cull_convex(const Plane *p_planes, int p_plane_count, void **r_result, int p_max, uint32_t p_mask = 0xFFFFFFFF) const;
	int cull_aabb(const AABB &p_aabb, void **r_result, int p_max, uint32_t p_mask = 0xFFFFFFFF) const;
	int cull_segment(const Vector3 &p_from, const Vector3 &p_to, void **r_result, int p_max, uint32_t p_mask = 0xFFFFFFFF) const;
	int cull_point(const Vector3 &p_point, void **r_result, int p_max, uint32_t p_mask = 0xFFFFFFFF) const;

	SceneOctree() {}
	SceneOctree(const SceneOctree &) = delete;
	SceneOctree &operator=(const SceneOctree &) = delete;
	~SceneOctree();
};

#endif
