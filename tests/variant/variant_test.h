/*
 * Declares what the Variant tests share: helpers that turn engine strings and Variants into
 * std::string, and an object that serves as comparator, iterator and property holder.
 */
#ifndef VX_TESTS_VARIANT_TEST_H
#define VX_TESTS_VARIANT_TEST_H

#include <string>

#include "core/object.h"
#include "core/reference.h"
#include "core/variant.h"

std::string to_std(const String &p_str);

inline std::string text_of(const Variant &p_v) {
	return to_std(p_v.operator String());
}

// A script-like object: a comparator for sort_custom, the iterator protocol
// and one property.
class VTSorter : public Object {
	OBJ_TYPE(VTSorter, Object);

protected:
	static void _bind_methods();

public:
	int calls = 0;
	// Exclusive upper bound of the iterator: 3 gives three steps, 0 or less gives none.
	int limit = 3;
	int value = 0;
	bool less(const Variant &p_a, const Variant &p_b);
	bool always(const Variant &p_a, const Variant &p_b);
	bool free_self(const Variant &p_a, const Variant &p_b);
	bool _iter_init(const Variant &p_arg);
	bool _iter_next(const Variant &p_arg);
	Variant _iter_get(const Variant &p_arg);
	void set_value(int p_v) { value = p_v; }
	int get_value() const { return value; }
};

#endif
