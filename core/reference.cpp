#include "core/reference.h"

#include "core/global_lock.h"
#include "core/script_language.h"

void Reference::_script_refcount_incremented() {
	get_script_instance()->refcount_incremented();
}

bool Reference::_script_refcount_decremented() {
	return get_script_instance()->refcount_decremented();
}

void Reference::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("init_ref"), &Reference::init_ref);
	ObjectTypeDB::bind_method(_MD("reference"), &Reference::reference);
	ObjectTypeDB::bind_method(_MD("unreference"), &Reference::unreference);
}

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
