/*
 * Keeps a number between min and max and converts it to and from a 0..1 ratio. Each new value goes
 * through set_val(), which limits it with _clamped() and notifies only when the result differs
 * from the stored one. Changing min, max or page first emits "changed" and then sends the current
 * value through set_val() again, which may emit "value_changed" too.
 */
#include "scene/gui/range.h"

#include "core/object_type_db.h"

double Range::_clamped(double p_value) const {
	if (Math::is_nan(p_value))
		return val;
	// Steps are counted from min, not from 0: with min 1 and step 3, a value of 6 becomes round(5
	// / 3) * 3 + 1 = 7.
	if (step > 0)
		p_value = Math::round((p_value - min) / step) * step + min;
	if (rounded)
		p_value = Math::round(p_value);
	// Clamping comes after snapping because rounding up can pass the top: with 0..10 and step 3,
	// 11 snaps to 12 and is cut to 10, a value that is off the step grid.
	double top = max - page;
	if (p_value > top)
		p_value = top;
	// Tested last so that min wins when page is larger than max - min, which puts top below min.
	if (p_value < min)
		p_value = min;
	return p_value;
}

void Range::set_val(double p_value) {
	p_value = _clamped(p_value);
	if (p_value == val)
		return;
	val = p_value;
	ObjectID id = get_instance_ID();
	value_changed_notify();
	update();
	if (ObjectDB::get_instance(id))
		emit_signal("value_changed", val);
}

void Range::set_min(double p_min) {
	if (Math::is_nan(p_min))
		return;
	min = p_min;
	if (max < min)
		max = min;
	changed_notify();
	emit_signal("changed");
	set_val(val);
}

void Range::set_max(double p_max) {
	if (Math::is_nan(p_max))
		return;
	max = MAX(p_max, min);
	changed_notify();
	emit_signal("changed");
	set_val(val);
}

void Range::set_step(double p_step) {
	if (Math::is_nan(p_step))
		return;
	step = MAX(0.0, p_step);
	changed_notify();
	emit_signal("changed");
}

void Range::set_page(double p_page) {
	if (Math::is_nan(p_page))
		return;
	page = CLAMP(p_page, 0.0, max - min);
	changed_notify();
	emit_signal("changed");
	set_val(val);
}

void Range::set_exp_unit_value(bool p_enable) {
	exp_edit = p_enable;
	update();
}

void Range::set_rounded_values(bool p_enable) {
	rounded = p_enable;
	set_val(val);
}

void Range::set_unit_value(double p_ratio) {
	if (Math::is_nan(p_ratio))
		return;
	p_ratio = CLAMP(p_ratio, 0.0, 1.0);
	if (exp_edit && min > 0) {
		double exp_min = Math::log(min) / Math::log(2.0);
		double exp_max = Math::log(max) / Math::log(2.0);
		// Equal steps of the ratio multiply the value by equal factors: with 1..1024 the exponents
		// run from 0 to 10, so a ratio of 0.5 gives 2^5 = 32.
		set_val(Math::pow(2.0, exp_min + (exp_max - exp_min) * p_ratio));
	} else {
		set_val(min + (max - min) * p_ratio);
	}
}

double Range::get_unit_value() const {
	if (max <= min)
		return 0;
	if (exp_edit && min > 0) {
		double exp_min = Math::log(min) / Math::log(2.0);
		double exp_max = Math::log(max) / Math::log(2.0);
		// Two limits that differ very little can have equal logarithms, which would make the
		// divisor below 0.
		if (exp_max <= exp_min)
			return 0;
		return CLAMP((Math::log(val) / Math::log(2.0) - exp_min) / (exp_max - exp_min), 0.0, 1.0);
	}
	return CLAMP((val - min) / (max - min), 0.0, 1.0);
}

void Range::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("get_val"), &Range::get_val);
	ObjectTypeDB::bind_method(_MD("get_value"), &Range::get_val);
	ObjectTypeDB::bind_method(_MD("get_min"), &Range::get_min);
	ObjectTypeDB::bind_method(_MD("get_max"), &Range::get_max);
	ObjectTypeDB::bind_method(_MD("get_step"), &Range::get_step);
	ObjectTypeDB::bind_method(_MD("get_page"), &Range::get_page);
	ObjectTypeDB::bind_method(_MD("get_unit_value"), &Range::get_unit_value);
	ObjectTypeDB::bind_method(_MD("set_val", "value"), &Range::set_val);
	ObjectTypeDB::bind_method(_MD("set_value", "value"), &Range::set_val);
	ObjectTypeDB::bind_method(_MD("set_min", "minimum"), &Range::set_min);
	ObjectTypeDB::bind_method(_MD("set_max", "maximum"), &Range::set_max);
	ObjectTypeDB::bind_method(_MD("set_step", "step"), &Range::set_step);
	ObjectTypeDB::bind_method(_MD("set_page", "pagesize"), &Range::set_page);
	ObjectTypeDB::bind_method(_MD("set_unit_value", "value"), &Range::set_unit_value);
	ObjectTypeDB::bind_method(_MD("set_rounded_values", "enabled"), &Range::set_rounded_values);
	ObjectTypeDB::bind_method(_MD("is_rounded_values"), &Range::is_rounded_values);
	ObjectTypeDB::bind_method(_MD("set_exp_unit_value", "enabled"), &Range::set_exp_unit_value);
	ObjectTypeDB::bind_method(_MD("is_unit_value_exp"), &Range::is_unit_value_exp);

	ADD_SIGNAL(MethodInfo("value_changed", PropertyInfo(Variant::REAL, "value")));
	ADD_SIGNAL(MethodInfo("changed"));

	// min, max, step and page before the value, so it loads unclamped
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "range/min"), "set_min", "get_min");
	// Has to follow min, as set_max() lifts a smaller max to the current min: loading -50..-10 the
	// other way round would leave max at 0, the default min.
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "range/max"), "set_max", "get_max");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "range/step"), "set_step", "get_step");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "range/page"), "set_page", "get_page");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "range/value"), "set_val", "get_val");
	ADD_PROPERTYNZ(PropertyInfo(Variant::BOOL, "range/exp_edit"), "set_exp_unit_value", "is_unit_value_exp");
	ADD_PROPERTYNZ(PropertyInfo(Variant::BOOL, "rounded_values"), "set_rounded_values", "is_rounded_values");
}

Range::Range() {
}
