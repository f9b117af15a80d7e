#ifndef VX_REF_PTR_H
#define VX_REF_PTR_H

#include "core/typedefs.h"

class Reference;
class Object;
class RID;

// An untyped, pointer-sized holder of one counted reference to a Reference
// (or of nothing). Variant embeds it, so it must not need the object headers:
// everything that touches the count lives in ref_ptr.cpp.
class RefPtr {
	Reference *ref = nullptr;

public:
	bool is_null() const { return ref == nullptr; }
	bool operator==(const RefPtr &p_other) const { return ref == p_other.ref; }
	bool operator!=(const RefPtr &p_other) const { return ref != p_other.ref; }

	// The resource's RID when the held object is a Resource, else an empty RID.
	RID get_rid() const;

	// The held object (null when empty).
	Reference *get_reference() const { return ref; }
	Object *get_object() const;

	// Releases the held reference (deleting the object when it was the last).
	void unref();

	// Takes a new reference on p_ref (nothing when its count already reached zero).
	void set_reference(Reference *p_ref);

	void operator=(const RefPtr &p_other);
	RefPtr(const RefPtr &p_other);
	RefPtr() {}
	~RefPtr();
};

#endif
