#include "core/script_language.h"

// ---------------------------------------------------------------------------
// Script

void Script::_notification(int p_what) {
	// This arrives once construction is over, so the virtual get_language() reaches the concrete
	// script class; in this class's constructor it would still be pure.
	if (p_what == NOTIFICATION_POSTINITIALIZE) {
		// A script created while a debugger runs makes its language the one
		// the debugger breaks into.
		if (ScriptDebugger::get_singleton())
			ScriptDebugger::get_singleton()->set_break_language(get_language());
	}
}

void Script::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("can_instance"), &Script::can_instance);
	ObjectTypeDB::bind_method(_MD("instance_has", "base_object"), &Script::instance_has);
	ObjectTypeDB::bind_method(_MD("has_source_code"), &Script::has_source_code);
	ObjectTypeDB::bind_method(_MD("get_source_code"), &Script::get_source_code);
	ObjectTypeDB::bind_method(_MD("set_source_code", "source"), &Script::set_source_code);
	// The default bound here has to match the one in the declaration of reload(), or bound callers
	// and C++ callers that leave the argument out would get different behaviour.
	ObjectTypeDB::bind_method(_MD("reload", "keep_state"), &Script::reload, DEFVAL(false));
}

// ---------------------------------------------------------------------------
// ScriptInstance

static _FORCE_INLINE_ int _leading_args(const Variant **p_argptrs) {
	int argc = 0;
	for (int i = 0; i < VARIANT_ARG_MAX; i++) {
		// A NIL cannot be told from an argument left out, so counting ends there even if values
		// follow: (5, NIL, 7) gives 1. Use the pointer form to pass NIL itself.
		if (p_argptrs[i]->get_type() == Variant::NIL)
			break;
		argc++;
	}
	return argc;
}

void ScriptInstance::get_property_state(List<Pair<StringName, Variant>> &state) {
	List<PropertyInfo> pinfo;
	get_property_list(&pinfo);
	for (List<PropertyInfo>::Element *E = pinfo.front(); E; E = E->next()) {
		if (E->get().usage & PROPERTY_USAGE_STORAGE) {
			Pair<StringName, Variant> p;
			p.first = E->get().name;
			// A property that is listed but that get() does not handle is left out, so the state
			// can be shorter than the property list.
			if (get(p.first, p.second))
				state.push_back(p);
		}
	}
}

Variant ScriptInstance::call(const StringName &p_method, VARIANT_ARG_DECLARE) {
	VARIANT_ARGPTRS;
	int argc = _leading_args(argptr);
	Variant::CallError error;
	return call(p_method, argptr, argc, error);
}

void ScriptInstance::call_multilevel(const StringName &p_method, VARIANT_ARG_DECLARE) {
	VARIANT_ARGPTRS;
	int argc = _leading_args(argptr);
	call_multilevel(p_method, argptr, argc);
}

// Makes one call() and drops its result, so an instance with several script levels has to override
// this to run each of them.
void ScriptInstance::call_multilevel(const StringName &p_method, const Variant **p_args, int p_argcount) {
	Variant::CallError ce;
	call(p_method, p_args, p_argcount, ce); // the error is ignored
}

void ScriptInstance::call_multilevel_reversed(const StringName &p_method, const Variant **p_args, int p_argcount) {
	call_multilevel(p_method, p_args, p_argcount);
}

ScriptInstance::~ScriptInstance() {}

// ---------------------------------------------------------------------------
// PlaceHolderScriptInstance

bool PlaceHolderScriptInstance::set(const StringName &p_name, const Variant &p_value) {
	Map<StringName, Variant>::Element *E = values.find(p_name);
	if (!E)
		return false; // not an exported property: the object handles it
	E->value() = p_value;
	return true;
}

bool PlaceHolderScriptInstance::get(const StringName &p_name, Variant &r_ret) const {
	const Map<StringName, Variant>::Element *E = values.find(p_name);
	if (!E)
		return false;
	r_ret = E->value();
	return true;
}

void PlaceHolderScriptInstance::get_property_list(List<PropertyInfo> *p_properties) const {
	for (const List<PropertyInfo>::Element *E = properties.front(); E; E = E->next())
		p_properties->push_back(E->get());
}

// The type is that of the stored value, not the one in the PropertyInfo. A stored NIL also returns
// NIL, and r_is_valid is what tells it from an unknown name.
Variant::Type PlaceHolderScriptInstance::get_property_type(const StringName &p_name, bool *r_is_valid) const {
	const Map<StringName, Variant>::Element *E = values.find(p_name);
	if (E) {
		if (r_is_valid)
			*r_is_valid = true;
		return E->value().get_type();
	}
	if (r_is_valid)
		*r_is_valid = false;
	return Variant::NIL;
}

Variant PlaceHolderScriptInstance::call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	r_error.error = Variant::CallError::CALL_INVALID_METHOD;
	return Variant();
}

void PlaceHolderScriptInstance::update(const List<PropertyInfo> &p_properties, const Map<StringName, Variant> &p_values) {
	Set<StringName> new_values;
	for (const List<PropertyInfo>::Element *E = p_properties.front(); E; E = E->next()) {
		StringName n = E->get().name;
		new_values.insert(n);
		// A value already stored wins over the new default. With values {a: 1, b: 2}, a list of b
		// and c, and defaults {b: 0, c: 3}, the result is {b: 2, c: 3}. A listed name with no
		// value in either map gets no entry, so set() and get() return false for it.
		if (!values.has(n) && p_values.has(n))
			values[n] = p_values[n];
	}

	properties = p_properties;

	// Names are gathered first and erased afterwards, because erasing the current element would
	// leave E->next() reading freed memory.
	List<StringName> to_remove;
	for (Map<StringName, Variant>::Element *E = values.front(); E; E = E->next()) {
		if (!new_values.has(E->key()))
			to_remove.push_back(E->key());
	}
	while (to_remove.size()) {
		values.erase(to_remove.front()->get());
		to_remove.pop_front();
	}
}

PlaceHolderScriptInstance::PlaceHolderScriptInstance(ScriptLanguage *p_language, Ref<Script> p_script, Object *p_owner) :
		owner(p_owner),
		language(p_language),
		script(p_script) {
}

PlaceHolderScriptInstance::~PlaceHolderScriptInstance() {
	// Gives the script a chance to drop its pointer to this placeholder. The members still exist
	// here, as they are destroyed after this body.
	if (script.is_valid())
		script->_placeholder_erased(this);
}

// ---------------------------------------------------------------------------
// ScriptServer

ScriptLanguage *ScriptServer::_languages[MAX_LANGUAGES];
int ScriptServer::_language_count = 0;
bool ScriptServer::scripting_enabled = true;
bool ScriptServer::reload_scripts_on_save = false;

void ScriptServer::set_scripting_enabled(bool p_enabled) {
	scripting_enabled = p_enabled;
}

bool ScriptServer::is_scripting_enabled() {
	return scripting_enabled;
}

int ScriptServer::get_language_count() {
	return _language_count;
}

ScriptLanguage *ScriptServer::get_language(int p_idx) {
	ERR_FAIL_INDEX_V(p_idx, _language_count, nullptr);
	return _languages[p_idx];
}

void ScriptServer::register_language(ScriptLanguage *p_language) {
	ERR_FAIL_NULL(p_language);
	// A full table rejects the language and stays as it was. The pointer is stored as is, and
	// ScriptServer does not delete it.
	ERR_FAIL_COND(_language_count >= MAX_LANGUAGES);
	_languages[_language_count++] = p_language;
}

void ScriptServer::unregister_language(ScriptLanguage *p_language) {
	for (int i = 0; i < _language_count; i++) {
		if (_languages[i] == p_language) {
			_language_count--;
			// The last entry fills the gap so the array has no holes: removing A from A, B, C
			// leaves C, B. Order and indexes can change, so do not keep an index across this call.
			if (i < _language_count)
				_languages[i] = _languages[_language_count];
			_languages[_language_count] = nullptr;
			return;
		}
	}
}

void ScriptServer::set_reload_scripts_on_save(bool p_enable) {
	reload_scripts_on_save = p_enable;
}

bool ScriptServer::is_reload_scripts_on_save_enabled() {
	return reload_scripts_on_save;
}

void ScriptServer::thread_enter() {
	for (int i = 0; i < _language_count; i++)
		_languages[i]->thread_enter();
}

void ScriptServer::thread_exit() {
	for (int i = 0; i < _language_count; i++)
		_languages[i]->thread_exit();
}

void ScriptServer::init_languages() {
	for (int i = 0; i < _language_count; i++)
		_languages[i]->init();
}

// ---------------------------------------------------------------------------
// ScriptDebugger

ScriptDebugger *ScriptDebugger::singleton = nullptr;

void ScriptDebugger::set_lines_left(int p_left) {
	lines_left = p_left;
}

int ScriptDebugger::get_lines_left() const {
	return lines_left;
}

void ScriptDebugger::set_depth(int p_depth) {
	depth = p_depth;
}

int ScriptDebugger::get_depth() const {
	return depth;
}

String ScriptDebugger::breakpoint_find_source(const String &p_source) const {
	return p_source;
}

void ScriptDebugger::insert_breakpoint(int p_line, const StringName &p_source) {
	if (!breakpoints.has(p_line))
		breakpoints[p_line] = Set<StringName>();
	breakpoints[p_line].insert(p_source);
}

void ScriptDebugger::remove_breakpoint(int p_line, const StringName &p_source) {
	Map<int, Set<StringName>>::Element *E = breakpoints.find(p_line);
	if (!E)
		return;
	E->value().erase(p_source);
	// An empty set must not stay behind: is_breakpoint_line() tests just the key and would go on
	// reporting the line.
	if (E->value().size() == 0)
		breakpoints.erase(E);
}

bool ScriptDebugger::is_breakpoint(int p_line, const StringName &p_source) const {
	const Map<int, Set<StringName>>::Element *E = breakpoints.find(p_line);
	if (!E)
		return false;
	return E->value().has(p_source);
}

bool ScriptDebugger::is_breakpoint_line(int p_line) const {
	return breakpoints.has(p_line);
}

void ScriptDebugger::clear_breakpoints() {
	breakpoints.clear();
}

void ScriptDebugger::set_break_language(ScriptLanguage *p_lang) {
	break_language = p_lang;
}

ScriptLanguage *ScriptDebugger::get_break_language() const {
	return break_language;
}

ScriptDebugger::ScriptDebugger() {
	singleton = this;
}

ScriptDebugger::~ScriptDebugger() {
	// A newer debugger may have taken over the singleton, and its pointer must survive the
	// destruction of this one.
	if (singleton == this)
		singleton = nullptr;
}
