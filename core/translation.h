#ifndef VX_TRANSLATION_H
#define VX_TRANSLATION_H

#include "core/object.h"

// The translation server. Only the calls that the start-up driver makes exist
// so far: it keeps the locale, and loads no translations yet, so every
// message translates to itself.
class TranslationServer : public Object {
	OBJ_TYPE(TranslationServer, Object);

	static TranslationServer *singleton;

	String locale = "en";

protected:
	static void _bind_methods();

public:
	static TranslationServer *get_singleton() { return singleton; }

	void setup();
	void set_locale(const String &p_locale);
	String get_locale() const;
	void load_translations();

	StringName translate(const StringName &p_message) const;

	TranslationServer();
	~TranslationServer();
};

#endif
