#ifndef VX_RID_H
#define VX_RID_H

#include "core/hash_map.h"
#include "core/list.h"
#include "core/typedefs.h"

class RID_OwnerBase;

// Base of every server-side object that is handed out as an RID.
class RID_Data {
	friend class RID_OwnerBase;
	template <class T>
	friend class RID_Owner;

	uint32_t _id = 0;
	RID_OwnerBase *_owner = nullptr;

public:
	_ALWAYS_INLINE_ uint32_t get_id() const { return _id; }

	virtual ~RID_Data();
};

// Opaque handle to a server-owned object. It carries the object's unique id
// (never reused within a run; 0 is the empty handle) and the object's
// address, which only the owner that made the handle dereferences, after
// checking that it still owns that id. Comparison, ordering and hashing use
// the id.
class RID {
	friend class RID_OwnerBase;

	RID_Data *_data = nullptr;
	uint32_t _id = 0;

public:
	_ALWAYS_INLINE_ bool operator==(const RID &p_rid) const { return _id == p_rid._id; }
	_ALWAYS_INLINE_ bool operator<(const RID &p_rid) const { return _id < p_rid._id; }
	_ALWAYS_INLINE_ bool operator<=(const RID &p_rid) const { return _id <= p_rid._id; }
	_ALWAYS_INLINE_ bool operator>(const RID &p_rid) const { return _id > p_rid._id; }
	_ALWAYS_INLINE_ bool operator>=(const RID &p_rid) const { return _id >= p_rid._id; }
	_ALWAYS_INLINE_ bool operator!=(const RID &p_rid) const { return _id != p_rid._id; }
	_ALWAYS_INLINE_ bool is_valid() const { return _id != 0; }

	_ALWAYS_INLINE_ uint32_t get_id() const { return _id; }
	_ALWAYS_INLINE_ uint32_t hash() const { return _id; }

	_ALWAYS_INLINE_ RID() {}
};

// Issues ids and validates handles for one kind of object.
class RID_OwnerBase {
	friend class RID_Data;
	static uint32_t next_id; // atomic

protected:
	HashMap<uint32_t, RID_Data *> id_map;

	// Registers p_data under a fresh id and points p_rid at it.
	void _make_rid(RID &r_rid, RID_Data *p_data);
	// The object of a handle this owner made and still owns, else null.
	RID_Data *_lookup(const RID &p_rid) const;
	_ALWAYS_INLINE_ RID_Data *_get_data(const RID &p_rid) const { return _lookup(p_rid); }
	bool _owns(const RID &p_rid) const { return _get_data(p_rid) != nullptr; }
	void _free(const RID &p_rid);

public:
	// Restarts id generation (start-up, before any RID exists).
	static void init_rid();
	static uint32_t _gen_id();

	void get_owned_list(List<RID> *p_owned) const;
	int get_rid_count() const { return (int)id_map.size(); }

	virtual ~RID_OwnerBase();
};

// The owner table of one object kind (T derives from RID_Data). The owner
// does not delete the objects: whoever frees the RID deletes the object.
template <class T>
class RID_Owner : public RID_OwnerBase {
public:
	RID make_rid(T *p_data) {
		RID rid;
		_make_rid(rid, p_data);
		return rid;
	}

	// The object named by the handle; a handle this owner does not own
	// (empty, freed or another owner's) reports the failure and gives null.
	_ALWAYS_INLINE_ T *get(const RID &p_rid) const {
		RID_Data *d = _get_data(p_rid);
		ERR_FAIL_COND_V(!d, nullptr);
		return static_cast<T *>(d);
	}

	// Like get, without the report.
	_ALWAYS_INLINE_ T *getornull(const RID &p_rid) const { return static_cast<T *>(_get_data(p_rid)); }
	_ALWAYS_INLINE_ T *getptr(const RID &p_rid) const { return get(p_rid); }

	_ALWAYS_INLINE_ bool owns(const RID &p_rid) const { return _owns(p_rid); }

	// Forgets the handle (the object itself is deleted by the caller).
	void free(const RID &p_rid) { _free(p_rid); }
};

#endif
