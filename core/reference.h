#ifndef VX_REFERENCE_H
#define VX_REFERENCE_H

#include "core/object.h"
#include "core/ref_ptr.h"

// Base of the objects whose lifetime is counted by Ref handles. Counts are
// atomic: handles may be copied and released on different threads, and the
// last release deletes the object on the releasing thread.
class Reference : public Object {
	OBJ_TYPE(Reference, Object);
	friend class RefBase;

	uint32_t refcount = 1;
	uint32_t refcount_init = 1;

protected:
	static void _bind_methods();

public:
	_FORCE_INLINE_ bool is_referenced() const { return __atomic_load_n(&refcount_init, __ATOMIC_ACQUIRE) != 1; }
	// Takes over the construction count on the first call; false once the count reached zero.
	bool init_ref();
	// Adds a reference; false (and no change) when the count already reached zero.
	bool reference();
	// Drops a reference; true when the object may now be deleted.
	bool unreference();
	int reference_get_count() const;

	Reference();
	~Reference();
};

// A typed counted handle.
template <class T>
class Ref {
	T *reference = nullptr;

	void ref(const Ref &p_from) {
		if (p_from.reference == reference)
			return;
		unref();
		reference = p_from.reference;
		if (reference && !reference->reference())
			reference = nullptr;
	}

	void ref_pointer(T *p_ref) {
		ERR_FAIL_COND(!p_ref);
		if (p_ref->init_ref())
			reference = p_ref;
	}

public:
	_FORCE_INLINE_ bool operator<(const Ref<T> &p_r) const { return reference < p_r.reference; }
	_FORCE_INLINE_ bool operator==(const Ref<T> &p_r) const { return reference == p_r.reference; }
	_FORCE_INLINE_ bool operator!=(const Ref<T> &p_r) const { return reference != p_r.reference; }

	_FORCE_INLINE_ T *operator->() { return reference; }
	_FORCE_INLINE_ T *operator*() { return reference; }
	_FORCE_INLINE_ const T *operator->() const { return reference; }
	_FORCE_INLINE_ const T *ptr() const { return reference; }
	_FORCE_INLINE_ T *ptr() { return reference; }
	_FORCE_INLINE_ const T *operator*() const { return reference; }

	RefPtr get_ref_ptr() const {
		RefPtr refptr;
		refptr.set_reference(reference);
		return refptr;
	}

	operator Variant() const { return Variant(get_ref_ptr()); }

	void operator=(const Ref &p_from) { ref(p_from); }

	template <class T_Other>
	void operator=(const Ref<T_Other> &p_from) {
		Reference *refb = const_cast<Reference *>(static_cast<const Reference *>(p_from.ptr()));
		if (!refb) {
			unref();
			return;
		}
		Ref r;
		r.reference = Object::cast_to<T>(refb);
		ref(r);
		r.reference = nullptr;
	}

	void operator=(const RefPtr &p_refptr) {
		Reference *refb = p_refptr.get_reference();
		if (!refb) {
			unref();
			return;
		}
		Ref r;
		r.reference = Object::cast_to<T>(refb);
		ref(r);
		r.reference = nullptr;
	}

	void operator=(const Variant &p_variant) {
		RefPtr refptr = p_variant;
		*this = refptr;
	}

	Ref(const Ref &p_from) { ref(p_from); }

	template <class T_Other>
	Ref(const Ref<T_Other> &p_from) { *this = p_from; }

	// From a raw pointer: takes over the construction count of a new object.
	Ref(T *p_reference) {
		if (p_reference)
			ref_pointer(p_reference);
	}

	Ref(const Variant &p_variant) {
		RefPtr refptr = p_variant;
		*this = refptr;
	}

	Ref(const RefPtr &p_refptr) { *this = p_refptr; }

	_FORCE_INLINE_ bool is_valid() const { return reference != nullptr; }
	_FORCE_INLINE_ bool is_null() const { return reference == nullptr; }

	void unref() {
		if (reference && reference->unreference())
			memdelete(reference);
		reference = nullptr;
	}

	void instance() { ref(memnew(T)); }

	Ref() {}
	~Ref() { unref(); }
};

typedef Ref<Reference> REF;

// Holds an instance id instead of a count.
class WeakRef : public Reference {
	OBJ_TYPE(WeakRef, Reference);

	ObjectID ref = 0;

protected:
	static void _bind_methods();

public:
	// NIL when the object is gone; a new Ref for a Reference (a null one when
	// its count already reached zero); the plain object otherwise.
	Variant get_ref() const;
	void set_obj(Object *p_object);
	void set_ref(const REF &p_ref);

	WeakRef() {}
};

#endif
