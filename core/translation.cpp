#include "core/translation.h"

#include "core/object_type_db.h"

TranslationServer *TranslationServer::singleton = nullptr;

void TranslationServer::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_locale", "locale"), &TranslationServer::set_locale);
	ObjectTypeDB::bind_method(_MD("get_locale"), &TranslationServer::get_locale);
	ObjectTypeDB::bind_method(_MD("translate", "message"), &TranslationServer::translate);
}

void TranslationServer::setup() {
	// Translations are not part of the engine yet: nothing to set up.
}

void TranslationServer::set_locale(const String &p_locale) {
	locale = p_locale;
}

String TranslationServer::get_locale() const {
	return locale;
}

void TranslationServer::load_translations() {
	// Translations are not part of the engine yet: nothing to load.
}

StringName TranslationServer::translate(const StringName &p_message) const {
	return p_message;
}

TranslationServer::TranslationServer() {
	ERR_FAIL_COND(singleton);
	singleton = this;
}

TranslationServer::~TranslationServer() {
	if (singleton == this)
		singleton = nullptr;
}
