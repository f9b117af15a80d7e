#ifndef VX_VARIANT_INTERNAL_H
#define VX_VARIANT_INTERNAL_H

// Payload access shared by the Variant sources and the binary encoder (not
// for use elsewhere).

#include "core/array.h"
#include "core/dictionary.h"
#include "core/dvector.h"
#include "core/image.h"
#include "core/math/aabb.h"
#include "core/math/color.h"
#include "core/math/face3.h"
#include "core/math/math_2d.h"
#include "core/math/matrix3.h"
#include "core/math/plane.h"
#include "core/math/quat.h"
#include "core/math/transform.h"
#include "core/math/vector3.h"
#include "core/node_path.h"
#include "core/os/input_event.h"
#include "core/ref_ptr.h"
#include "core/rid.h"
#include "core/string_name.h"
#include "core/variant.h"

// OBJECT payload: the raw pointer and the counted reference (null unless
// the value came from a RefPtr or Ref). The instance id sits beside the tag.
struct VariantObjData {
	Object *obj;
	RefPtr ref;
};

struct _VariantCall;

// Where each type keeps its payload.
template <class T>
struct VariantSlot;

#define VARIANT_INLINE_SLOT(m_type, m_enum)                                            \
	template <>                                                                         \
	struct VariantSlot<m_type> {                                                        \
		static const Variant::Type TYPE = Variant::m_enum;                              \
		static_assert(sizeof(m_type) <= 16, "payload must fit in the Variant");         \
		static _FORCE_INLINE_ m_type &get(void *p_mem) { return *(m_type *)p_mem; }     \
		static _FORCE_INLINE_ const m_type &get(const void *p_mem) { return *(const m_type *)p_mem; } \
	};

#define VARIANT_HEAP_SLOT(m_type, m_enum)                                              \
	template <>                                                                         \
	struct VariantSlot<m_type> {                                                        \
		static const Variant::Type TYPE = Variant::m_enum;                              \
		static _FORCE_INLINE_ m_type &get(void *p_mem) { return **(m_type **)p_mem; }   \
		static _FORCE_INLINE_ const m_type &get(const void *p_mem) { return **(m_type *const *)p_mem; } \
	};

VARIANT_INLINE_SLOT(String, STRING)
VARIANT_INLINE_SLOT(Vector2, VECTOR2)
VARIANT_INLINE_SLOT(Rect2, RECT2)
VARIANT_INLINE_SLOT(Vector3, VECTOR3)
VARIANT_HEAP_SLOT(Matrix32, MATRIX32)
VARIANT_INLINE_SLOT(Plane, PLANE)
VARIANT_INLINE_SLOT(Quat, QUAT)
VARIANT_HEAP_SLOT(AABB, AABB)
VARIANT_HEAP_SLOT(Matrix3, MATRIX3)
VARIANT_HEAP_SLOT(Transform, TRANSFORM)
VARIANT_INLINE_SLOT(Color, COLOR)
VARIANT_HEAP_SLOT(Image, IMAGE)
VARIANT_INLINE_SLOT(NodePath, NODE_PATH)
VARIANT_INLINE_SLOT(RID, RID)
VARIANT_INLINE_SLOT(VariantObjData, OBJECT)
VARIANT_HEAP_SLOT(InputEvent, INPUT_EVENT)
VARIANT_INLINE_SLOT(Dictionary, DICTIONARY)
VARIANT_INLINE_SLOT(Array, ARRAY)
VARIANT_INLINE_SLOT(DVector<uint8_t>, RAW_ARRAY)
VARIANT_INLINE_SLOT(DVector<int>, INT_ARRAY)
VARIANT_INLINE_SLOT(DVector<float>, REAL_ARRAY)
VARIANT_INLINE_SLOT(DVector<String>, STRING_ARRAY)
VARIANT_INLINE_SLOT(DVector<Vector2>, VECTOR2_ARRAY)
VARIANT_INLINE_SLOT(DVector<Vector3>, VECTOR3_ARRAY)
VARIANT_INLINE_SLOT(DVector<Color>, COLOR_ARRAY)

#undef VARIANT_INLINE_SLOT
#undef VARIANT_HEAP_SLOT

struct _VariantOp; // operators (variant_op.cpp)

// Friend of Variant: raw access for the Variant sources.
struct VariantAccess {
	template <class T>
	static _FORCE_INLINE_ T &get(Variant &p_v) { return VariantSlot<T>::get((void *)p_v._data._mem); }
	template <class T>
	static _FORCE_INLINE_ const T &get(const Variant &p_v) { return VariantSlot<T>::get((const void *)p_v._data._mem); }
	static _FORCE_INLINE_ int32_t &as_int(Variant &p_v) { return p_v._data._int; }
	static _FORCE_INLINE_ int32_t as_int(const Variant &p_v) { return p_v._data._int; }
	static _FORCE_INLINE_ double as_real(const Variant &p_v) { return p_v._data._real; }
	static _FORCE_INLINE_ bool as_bool(const Variant &p_v) { return p_v._data._bool; }
	static _FORCE_INLINE_ Object *object(const Variant &p_v) { return p_v._get_obj_ptr(); }
	static _FORCE_INLINE_ uint32_t object_id(const Variant &p_v) { return p_v._object_id; }
	// Overwrite with a plain number or bool without building a temporary
	// Variant to copy from (the interpreter's arithmetic fast paths).
	static _FORCE_INLINE_ void set_int(Variant &r, int32_t v) {
		if (Variant::_needs_deinit(r.type))
			r._clear_internal();
		r.type = Variant::INT;
		r._data._int = v;
	}
	static _FORCE_INLINE_ void set_real(Variant &r, double v) {
		if (Variant::_needs_deinit(r.type))
			r._clear_internal();
		r.type = Variant::REAL;
		r._data._real = v;
	}
	static _FORCE_INLINE_ void set_bool(Variant &r, bool v) {
		if (Variant::_needs_deinit(r.type))
			r._clear_internal();
		r.type = Variant::BOOL;
		r._data._bool = v;
	}
	// Replaces the value with a T built in place from p_args (no temporary
	// copied in) and returns it; for the types whose payload sits inline.
	template <class T, class... A>
	static T &emplace(Variant &p_v, const A &...p_args) {
		p_v.clear();
		p_v._object_id = 0;
		new (p_v._data._mem) T(p_args...);
		p_v.type = VariantSlot<T>::TYPE;
		return VariantSlot<T>::get((void *)p_v._data._mem);
	}
};

// Text of a float inside a math value.
String _variant_num(double p_num);

#endif
