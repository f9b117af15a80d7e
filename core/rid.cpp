#include "core/rid.h"

uint32_t RID_OwnerBase::next_id = 1;

// Owner tables may be used from a server thread and the thread that
// pre-allocates handles: a small spin lock keeps the table consistent.
namespace {
struct _RIDSpin {
	static volatile int lock_word;
	_RIDSpin() {
		while (__atomic_exchange_n(&lock_word, 1, __ATOMIC_ACQUIRE)) {
			while (__atomic_load_n(&lock_word, __ATOMIC_RELAXED)) {
			}
		}
	}
	~_RIDSpin() { __atomic_store_n(&lock_word, 0, __ATOMIC_RELEASE); }
};
volatile int _RIDSpin::lock_word = 0;
} // namespace

RID_Data::~RID_Data() {
	// an object deleted before its handle was freed must not stay reachable
	if (_owner) {
		RID_OwnerBase *owner = _owner;
		_owner = nullptr;
		_RIDSpin lock;
		owner->id_map.erase(_id);
	}
}

void RID_OwnerBase::init_rid() {
	__atomic_store_n(&next_id, 1, __ATOMIC_RELAXED);
}

uint32_t RID_OwnerBase::_gen_id() {
	uint32_t id = __atomic_fetch_add(&next_id, 1, __ATOMIC_RELAXED);
	if (id == 0) // wrapped around: 0 is the empty handle
		id = __atomic_fetch_add(&next_id, 1, __ATOMIC_RELAXED);
	return id;
}

void RID_OwnerBase::_make_rid(RID &r_rid, RID_Data *p_data) {
	ERR_FAIL_NULL(p_data);
	ERR_FAIL_COND(p_data->_owner != nullptr); // already handed out
	p_data->_id = _gen_id();
	p_data->_owner = this;
	{
		_RIDSpin lock;
		id_map.set(p_data->_id, p_data);
	}
	r_rid._data = p_data;
	r_rid._id = p_data->_id;
}

RID_Data *RID_OwnerBase::_lookup(const RID &p_rid) const {
	if (p_rid._id == 0)
		return nullptr;
	_RIDSpin lock;
	RID_Data *const *d = id_map.getptr(p_rid._id);
	if (!d || *d != p_rid._data)
		return nullptr;
	return *d;
}

void RID_OwnerBase::_free(const RID &p_rid) {
	RID_Data *d = _lookup(p_rid);
	ERR_FAIL_COND(!d);
	_RIDSpin lock;
	id_map.erase(p_rid._id);
	d->_owner = nullptr;
}

void RID_OwnerBase::get_owned_list(List<RID> *p_owned) const {
	_RIDSpin lock;
	const uint32_t *k = nullptr;
	while ((k = id_map.next(k))) {
		RID rid;
		rid._id = *k;
		rid._data = *id_map.getptr(*k);
		p_owned->push_back(rid);
	}
}

RID_OwnerBase::~RID_OwnerBase() {
	_RIDSpin lock;
	const uint32_t *k = nullptr;
	while ((k = id_map.next(k)))
		(*id_map.getptr(*k))->_owner = nullptr;
}
