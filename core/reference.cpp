#include "core/reference.h"

#include "core/global_lock.h"
#include "core/script_language.h"

// Conditional increment: never raises a count that already reached zero.
static _FORCE_INLINE_ bool _ref_if_alive(uint32_t *p_count) {
	uint32_t c = __atomic_load_n(p_count, __ATOMIC_ACQUIRE);
	while (c != 0) {
		if (__atomic_compare_exchange_n(p_count, &c, c + 1, true, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
			return true;
	}
	return false;
}

bool Reference::init_ref() {
	// The first Ref takes over the count of 1 that construction gave: an
	// increment and a decrement that cancel out, so only the initial count
	// changes (the count itself must still be alive).
	uint32_t first = 1;
	if (__atomic_compare_exchange_n(&refcount_init, &first, 0, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
		return __atomic_load_n(&refcount, __ATOMIC_ACQUIRE) != 0;
	return _ref_if_alive(&refcount);
}

bool Reference::reference() {
	bool success = _ref_if_alive(&refcount);
	if (success && get_script_instance())
		get_script_instance()->refcount_incremented();
	return success;
}

bool Reference::unreference() {
	// A count that reached zero stays there: a surplus release must neither
	// wrap it around (reviving the object) nor delete the object twice.
	uint32_t c = __atomic_load_n(&refcount, __ATOMIC_ACQUIRE);
	do {
		if (c == 0)
			return false;
	} while (!__atomic_compare_exchange_n(&refcount, &c, c - 1, true, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE));
	bool die = c == 1;
	if (die && get_script_instance())
		die = get_script_instance()->refcount_decremented(); // a script may keep the object
	return die;
}

int Reference::reference_get_count() const {
	return (int)__atomic_load_n(&refcount, __ATOMIC_ACQUIRE);
}

void Reference::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("init_ref"), &Reference::init_ref);
	ObjectTypeDB::bind_method(_MD("reference"), &Reference::reference);
	ObjectTypeDB::bind_method(_MD("unreference"), &Reference::unreference);
}

Reference::Reference() {}

Reference::~Reference() {}

// ---------------------------------------------------------------------------

Variant WeakRef::get_ref() const {
	if (ref == 0)
		return Variant();

	// Under the global lock the object cannot be deleted between the lookup
	// and taking the new reference (deletion unregisters under the same lock).
	_GLOBAL_LOCK_
	Object *obj = ObjectDB::get_instance(ref);
	if (!obj)
		return Variant();
	Reference *r = Object::cast_to<Reference>(obj);
	if (r) {
		RefPtr rp;
		rp.set_reference(r); // stays null when the count already reached zero
		return Variant(rp);
	}
	return Variant(obj);
}

void WeakRef::set_obj(Object *p_object) {
	ref = p_object ? p_object->get_instance_ID() : 0;
}

void WeakRef::set_ref(const REF &p_ref) {
	ref = p_ref.is_valid() ? p_ref->get_instance_ID() : 0;
}

void WeakRef::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("get_ref:Object"), &WeakRef::get_ref);
}
