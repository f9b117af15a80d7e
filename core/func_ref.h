#ifndef VX_FUNC_REF_H
#define VX_FUNC_REF_H

#include "core/reference.h"

// A reference to a method of an object, held by instance id so that it never
// keeps the object alive or touches it after it is gone.
class FuncRef : public Reference {
	OBJ_TYPE(FuncRef, Reference);

	ObjectID id = 0;
	StringName function;

protected:
	static void _bind_methods();

public:
	Variant call_func(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	void set_instance(Object *p_obj);
	void set_function(const StringName &p_func);
	Object *get_instance() const;
	StringName get_function() const { return function; }

	FuncRef() {}
};

#endif
