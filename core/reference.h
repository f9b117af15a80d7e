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

	// Conditional increment: never raises a count that already reached zero.
	static _FORCE_INLINE_ bool _ref_if_alive(uint32_t *p_count) {
		uint32_t c = __atomic_load_n(p_count, __ATOMIC_ACQUIRE);
		while (c != 0) {
			if (__atomic_compare_exchange_n(p_count, &c, c + 1, true, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
				return true;
		}
		return false;
	}
	// The script instance's say in a change of the count (kept out of line).
	void _script_refcount_incremented();
	bool _script_refcount_decremented();

protected:
	static void _bind_methods();

public:
	_FORCE_INLINE_ bool is_referenced() const { return __atomic_load_n(&refcount_init, __ATOMIC_ACQUIRE) != 1; }

	// Takes over the construction count on the first call; false once the count reached zero.
	_FORCE_INLINE_ bool init_ref() {
		// The first Ref takes over the count of 1 that construction gave: an
		// increment and a decrement that cancel out, so only the initial count
		// changes (the count itself must still be alive).
		uint32_t first = 1;
		if (__atomic_compare_exchange_n(&refcount_init, &first, 0, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
			return __atomic_load_n(&refcount, __ATOMIC_ACQUIRE) != 0;
		return _ref_if_alive(&refcount);
	}

	// Adds a reference; false (and no change) when the count already reached zero.
	_FORCE_INLINE_ bool reference() {
		bool success = _ref_if_alive(&refcount);
		if (success && get_script_instance())
			_script_refcount_incremented();
		return success;
	}

	// Drops a reference; true when the object may now be deleted.
	_FORCE_INLINE_ bool unreference() {
		// A count that reached zero stays there: a surplus release must neither
		// wrap it around (reviving the object) nor delete the object twice.
		uint32_t c = __atomic_load_n(&refcount, __ATOMIC_ACQUIRE);
		do {
			if (c == 0)
				return false;
		} while (!__atomic_compare_exchange_n(&refcount, &c, c - 1, true, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE));
		bool die = c == 1;
		if (die && get_script_instance())
			die = _script_refcount_decremented(); // a script may keep the object
		return die;
	}

	int reference_get_count() const { return (int)__atomic_load_n(&refcount, __ATOMIC_ACQUIRE); }

	Reference() {}
	~Reference() {}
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

	_FORCE_INLINE_ void ref_pointer(T *p_ref) {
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
