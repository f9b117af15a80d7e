/*
 * Sets up the engine core once for the object tests and implements the classes they use. The
 * TBase, TMid and TLeaf hooks, together with the script instance, append to the shared g_trace, so
 * tests can see which layer was asked and in what order. TTarget records the calls it receives and
 * can change connections or free an object in the middle of one, and TMethods offers bound methods
 * with various signatures. The environment must initialize the core and register the types before
 * a test creates an object, and it takes the core down afterwards.
 */
#include <gtest/gtest.h>

#include "core/object_type_db.h"
#include "core/register_core_types.h"
#include "platform/linux/os_linux.h"

#include "tests/object/object_test.h"

std::vector<std::string> g_trace;
// Shared by all targets, so the order of calls across several receivers can be checked.
std::vector<ObjectID> TTarget::call_order;
int TScriptInstance::live = 0;

std::string to_std(const String &p_str) {
	// The buffer belongs to the CharString, so it is kept in a local while it is copied. A null
	// pointer must not reach std::string, so it is turned into an empty text.
	CharString cs = p_str.utf8();
	return std::string(cs.get_data() ? cs.get_data() : "");
}

// --- TBase / TMid / TLeaf ---------------------------------------------------

bool TBase::_set(const StringName &p_name, const Variant &p_value) {
	// Traced before the name is looked at, so a hook that declines shows up as well.
	g_trace.push_back("TBase:_set:" + to_std(p_name));
	// TMid answers to the same name but stores into mid_value, so the field that changes tells
	// which class took the write.
	if (p_name == "hooked") {
		base_value = p_value;
		return true;
	}
	return false;
}

bool TBase::_get(const StringName &p_name, Variant &r_ret) const {
	g_trace.push_back("TBase:_get:" + to_std(p_name));
	if (p_name == "hooked") {
		// A fixed text instead of the stored value: the answer itself names the class that gave
		// it.
		r_ret = String("from TBase");
		return true;
	}
	return false;
}

void TBase::_get_property_list(List<PropertyInfo> *p_list) const {
	p_list->push_back(PropertyInfo(Variant::INT, "hooked"));
}

void TBase::_notification(int p_what) {
	g_trace.push_back("TBase:" + std::to_string(p_what));
}

void TBase::_bind_methods() {
	// Bound ahead of the properties, which refer to their accessors by name.
	ObjectTypeDB::bind_method(_MD("set_base_value", "value"), &TBase::set_base_value);
	ObjectTypeDB::bind_method(_MD("get_base_value"), &TBase::get_base_value);
	ObjectTypeDB::bind_method(_MD("get_ro_value"), &TBase::get_ro_value);
	ObjectTypeDB::bind_method(_MD("set_slot", "idx", "value"), &TBase::set_slot);
	ObjectTypeDB::bind_method(_MD("get_slot", "idx"), &TBase::get_slot);
	ADD_PROPERTY(PropertyInfo(Variant::INT, "base_value"), "set_base_value", "get_base_value");
	ADD_PROPERTY(PropertyInfo(Variant::INT, "ro_value"), "", "get_ro_value");
	// The index is passed as the first argument, so writing 7 to "slot/2" becomes set_slot(2, 7),
	// and reading it becomes get_slot(2).
	ADD_PROPERTYI(PropertyInfo(Variant::INT, "slot/2"), "set_slot", "get_slot", 2);
	ADD_SIGNAL(MethodInfo("fired", PropertyInfo(Variant::INT, "a")));
	ADD_SIGNAL(MethodInfo("late_signal"));
	BIND_CONSTANT(CONST_ANSWER);
}

bool TMid::_set(const StringName &p_name, const Variant &p_value) {
	g_trace.push_back("TMid:_set:" + to_std(p_name));
	if (p_name == "hooked" || p_name == "mid_hooked") {
		// A true result tells the caller that the name is taken care of; other names return false.
		mid_value = p_value;
		return true;
	}
	return false;
}

bool TMid::_get(const StringName &p_name, Variant &r_ret) const {
	g_trace.push_back("TMid:_get:" + to_std(p_name));
	if (p_name == "hooked") {
		r_ret = String("from TMid");
		return true;
	}
	return false;
}

void TMid::_notification(int p_what) {
	g_trace.push_back("TMid:" + std::to_string(p_what));
}

void TMid::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_mid_value", "value"), &TMid::set_mid_value);
	ObjectTypeDB::bind_method(_MD("get_mid_value"), &TMid::get_mid_value);
	ADD_PROPERTY(PropertyInfo(Variant::INT, "mid_value"), "set_mid_value", "get_mid_value");
}

void TLeaf::_notification(int p_what) {
	g_trace.push_back("TLeaf:" + std::to_string(p_what));
}

// Declines every name, so its only effect is the trace line showing that the most derived class
// was asked.
bool TLeaf::_get(const StringName &p_name, Variant &r_ret) const {
	g_trace.push_back("TLeaf:_get:" + to_std(p_name));
	return false;
}

void TLeaf::_bind_methods() {
}

// --- TTarget ----------------------------------------------------------------

void TTarget::record(const std::string &p_what) {
	// Kept twice: the text per target, and the ID in the shared list that orders calls between
	// targets.
	calls.push_back(p_what);
	call_order.push_back(get_instance_ID());
}

void TTarget::on_signal(const Variant &p_a, const Variant &p_b, const Variant &p_c) {
	std::string s = "on_signal(";
	const Variant *args[3] = { &p_a, &p_b, &p_c };
	// Finds the last argument that was really given. (1, nil, nil) is recorded as "on_signal(1)",
	// and (nil, 5, nil) as "on_signal(nil,5)", because a nil before a real value must stay
	// visible. With three nils, last ends at -1 and the result is "on_signal()".
	int last = 2;
	while (last >= 0 && args[last]->get_type() == Variant::NIL)
		last--; // trailing NILs are the defaults
	for (int i = 0; i <= last; i++) {
		if (i)
			s += ",";
		s += args[i]->get_type() == Variant::NIL ? std::string("nil") : to_std(*args[i]);
	}
	// Recorded before the side effects below, so the call is on record even if they free this
	// object.
	record(s + ")");
	// Changes the source's connections from inside a handler, which lets a test do so while the
	// signal is being sent.
	if (connect_source)
		connect_source->connect("fired", this, "late");
	if (disconnect_self && connect_source)
		connect_source->disconnect("fired", this, "on_signal");
	// Has to stay last: the object freed may be this one, and then no member may be touched
	// afterwards. The pointer is cleared first, so a later call doesn't free the same object
	// twice.
	if (free_on_call) {
		Object *o = free_on_call;
		free_on_call = nullptr;
		memdelete(o);
	}
}

void TTarget::on_two(int p_a, int p_b) {
	record("on_two(" + std::to_string(p_a) + "," + std::to_string(p_b) + ")");
}

void TTarget::deferred_again() {
	// Written before the count goes down. Starting from 2, the records are 2, 1 and 0, three calls
	// in all; the last one queues nothing and leaves the depth at -1.
	record("deferred_again(" + std::to_string(deferred_depth) + ")");
	if (deferred_depth-- > 0)
		call_deferred("deferred_again");
}

void TTarget::_bind_methods() {
	// With all three parameters defaulted to nil, signals carrying none to three arguments can be
	// connected to the same method.
	ObjectTypeDB::bind_method(_MD("on_signal", "a", "b", "c"), &TTarget::on_signal, DEFVAL(Variant()), DEFVAL(Variant()), DEFVAL(Variant()));
	ObjectTypeDB::bind_method(_MD("on_two", "a", "b"), &TTarget::on_two);
	ObjectTypeDB::bind_method(_MD("late", "a"), &TTarget::late, DEFVAL(Variant()));
	ObjectTypeDB::bind_method(_MD("flush_queue"), &TTarget::flush_queue);
	ObjectTypeDB::bind_method(_MD("print_stats"), &TTarget::print_stats);
	ObjectTypeDB::bind_method(_MD("deferred_again"), &TTarget::deferred_again);
}

// --- TMethods ---------------------------------------------------------------

Variant TMethods::sum_all(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	// Accepts any number of arguments: 1, 2, 3 give 6, and none give 0. The first one that isn't
	// an INT stops the sum and is reported by its zero-based position, so (1, "x") reports
	// argument 1.
	int s = 0;
	for (int i = 0; i < p_argcount; i++) {
		if (p_args[i]->get_type() != Variant::INT) {
			r_error.error = Variant::CallError::CALL_INVALID_ARGUMENT;
			r_error.argument = i;
			r_error.expected = Variant::INT;
			return Variant();
		}
		s += int(*p_args[i]);
	}
	return s;
}

void TMethods::_bind_methods() {
	// Defaults fill the parameters from the right: a call with just a uses 20 for b and 30 for c.
	ObjectTypeDB::bind_method(_MD("join3", "a", "b", "c"), &TMethods::join3, DEFVAL(20), DEFVAL(30));
	ObjectTypeDB::bind_method(_MD("take_target", "target:TTarget"), &TMethods::take_target);
	ObjectTypeDB::bind_method(_MD("add", "a", "b"), &TMethods::add);
	ObjectTypeDB::bind_method(_MD("set_last", "text"), &TMethods::set_last);
	ObjectTypeDB::bind_method(_MD("get_last:String"), &TMethods::get_last);
	// Bound natively because sum_all reads the raw argument array itself; a fixed parameter list
	// would not fit it.
	ObjectTypeDB::bind_native_method(METHOD_FLAGS_DEFAULT, "sum_all", &TMethods::sum_all, MethodInfo("sum_all"));
	// The same name is answered by TScriptInstance::call(). This one stores a text and takes one
	// argument, so a test can tell which of the two ran.
	ObjectTypeDB::bind_method(_MD("script_method", "x"), &TMethods::set_last);
	ObjectTypeDB::bind_method(_MD("eight", "a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8"), &TMethods::eight, DEFVAL(8));
}

// --- TScript ----------------------------------------------------------------

ScriptInstance *TScript::instance_create(Object *p_this) {
	TScriptInstance *si = memnew(TScriptInstance);
	si->owner = p_this;
	// The instance holds a counted reference to its script, so the script lives at least as long
	// as the instance.
	si->script = Ref<Script>(this);
	return si;
}

bool TScriptInstance::set(const StringName &p_name, const Variant &p_value) {
	g_trace.push_back("script:_set:" + to_std(p_name));
	// Both names write the same field, but get() below answers only to "script_prop".
	if (p_name == "script_prop" || p_name == "base_value_shadow") {
		script_prop = p_value;
		return true;
	}
	return false;
}

bool TScriptInstance::get(const StringName &p_name, Variant &r_ret) const {
	if (p_name == "script_prop") {
		r_ret = script_prop;
		return true;
	}
	return false;
}

Variant TScriptInstance::call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	if (p_method == "script_method") {
		// Two arguments are needed, and 2 is reported as the number required. With "a" and "b" the
		// result is "script:ab"; further arguments are ignored.
		if (p_argcount < 2) {
			r_error.error = Variant::CallError::CALL_TOO_FEW_ARGUMENTS;
			r_error.argument = 2;
			return Variant();
		}
		r_error.error = Variant::CallError::CALL_OK;
		return String("script:") + String(*p_args[0]) + String(*p_args[1]);
	}
	// Tells an unknown name apart from a known method called wrongly.
	r_error.error = Variant::CallError::CALL_INVALID_METHOD;
	return Variant();
}

void TScriptInstance::notification(int p_notification) {
	g_trace.push_back("script:" + std::to_string(p_notification));
}

// --- PrintCapture -----------------------------------------------------------

void PrintCapture::_print(void *p_ud, const String &p_string) {
	// A plain static function, as the handler takes a function pointer; the capture itself comes
	// back through the user data.
	static_cast<PrintCapture *>(p_ud)->lines.push_back(to_std(p_string));
}

bool PrintCapture::has(const std::string &p_line) const {
	for (const std::string &l : lines) {
		// The whole line has to match, not just a part of it.
		if (l == p_line)
			return true;
	}
	return false;
}

PrintCapture::PrintCapture() {
	handler.printfunc = _print;
	handler.userdata = this;
	// The handler is registered by address and points back to this object, so a capture must stay
	// where it is until its destructor removes the handler.
	add_print_handler(&handler);
}

PrintCapture::~PrintCapture() {
	remove_print_handler(&handler);
}

// --- environment ------------------------------------------------------------

class ObjectTestOS : public OS_Linux {
public:
	// The flag is a member inherited from the OS class; the subclass gives tests a way to switch
	// it.
	void set_verbose(bool p_verbose) { _verbose_stdout = p_verbose; }
};

ObjectTestOS *g_test_os = nullptr;

void object_test_set_verbose(bool p_verbose) {
	// Works only between the environment's SetUp and TearDown, since g_test_os is null outside
	// them.
	g_test_os->set_verbose(p_verbose);
}

class ObjectEnvironment : public ::testing::Environment {
public:
	void SetUp() override {
		g_test_os = new ObjectTestOS;
		// The order matters: the OS core comes first, then the type database, then the core types,
		// and last the test classes built on them. Base classes are registered before those
		// derived from them.
		g_test_os->initialize_core();
		ObjectTypeDB::init();
		register_core_types();
		ObjectTypeDB::register_type<TBase>();
		ObjectTypeDB::register_type<TMid>();
		ObjectTypeDB::register_type<TLeaf>();
		ObjectTypeDB::register_type<TTarget>();
		ObjectTypeDB::register_type<TMethods>();
		// Registered without a way to create it, so asking for an instance by name must fail.
		ObjectTypeDB::register_virtual_type<TAbstract>();
		ObjectTypeDB::register_type<TScript>();
		// Lets the old name "TOldLeaf" stand for TLeaf.
		ObjectTypeDB::add_compatibility_type("TOldLeaf", "TLeaf");
		ObjectTypeDB::set_current_api(ObjectTypeDB::API_NONE);
	}
	void TearDown() override {
		// Runs in the reverse order of SetUp, as the core types still need the OS core while they
		// are being removed.
		unregister_core_types();
		g_test_os->finalize_core();
		delete g_test_os;
		g_test_os = nullptr;
	}
};

// Runs during static initialization, before main() starts the tests. googletest takes ownership of
// the environment, so it must not be deleted here.
static ::testing::Environment *const object_env = ::testing::AddGlobalTestEnvironment(new ObjectEnvironment);
