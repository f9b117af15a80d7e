/*
 * Keeps a Reference's count in step with its holders: storing an object takes a reference, letting
 * go gives it back, and the holder that drops the last one deletes the object.
 */
#include "core/ref_ptr.h"

#include "core/reference.h"
#include "core/rid.h"

void RefPtr::set_reference(Reference *p_ref) {
	if (p_ref == ref)
		return;
	// The old object is released last, since deleting it could otherwise drop the final reference
	// to p_ref.
	Reference *old = ref;
	ref = nullptr;
	if (p_ref && p_ref->reference())
		ref = p_ref;
	if (old && old->unreference())
		memdelete(old);
}

void RefPtr::operator=(const RefPtr &p_other) {
	set_reference(p_other.ref);
}

RefPtr::RefPtr(const RefPtr &p_other) {
	if (p_other.ref && p_other.ref->reference())
		ref = p_other.ref;
}

void RefPtr::unref() {
	Reference *old = ref;
	ref = nullptr;
	if (old && old->unreference())
		memdelete(old);
}

RefPtr::~RefPtr() {
	unref();
}

Object *RefPtr::get_object() const {
	return ref;
}

RID RefPtr::get_rid() const {
	if (!ref || !ref->is_type("Resource"))
		return RID();
	// Resources answer "get_rid"; the resource class is registered later.
	Variant::CallError ce;
	Variant r = ref->call("get_rid", nullptr, 0, ce);
	if (ce.error != Variant::CallError::CALL_OK || r.get_type() != Variant::_RID)
		return RID();
	return r;
}
