/*
 * Swaps a requested resource path for a substitute. load_remaps feeds the project settings into
 * add_remap, and get_remap then tries the full locale, the part before its underscore, the path
 * used always and at last the requested path itself, so a lookup without a match hands back its
 * input. A later entry for the same path and locale overwrites the earlier one.
 */
#include "core/path_remap.h"

#include "core/globals.h"
#include "core/os/os.h"
#include "core/print_string.h"
#include "core/translation.h"

PathRemap *PathRemap::singleton = nullptr;

static _FORCE_INLINE_ bool _verbose() {
	return OS::get_singleton() && OS::get_singleton()->is_stdout_verbose();
}

void PathRemap::add_remap(const String &p_from, const String &p_to, const String &p_locale) {
	if (!remap.has(p_from))
		remap[p_from] = RemapData();

	if (p_locale == String())
		remap[p_from].always = p_to;
	else
		remap[p_from].locale[p_locale] = p_to;
}

bool PathRemap::has_remap(const String &p_from) const {
	return remap.has(p_from);
}

bool PathRemap::_get_locale_remap(const RemapData &p_data, const String &p_locale, String *r_path) const {
	const String *path = p_data.locale.getptr(p_locale);
	if (!path)
		return false;
	*r_path = *path;
	// The locale's file may itself have a general substitute.
	const RemapData *second = remap.getptr(*path);
	// Only one further step is taken, so two entries that point at each other cannot cause a loop.
	if (second && second->always != String())
		*r_path = second->always;
	return true;
}

String PathRemap::get_remap(const String &p_from) const {
	const RemapData *ptr = remap.getptr(p_from);
	if (!ptr) {
		if (_verbose())
			print_line("remap failed: " + p_from);
		return p_from;
	}

	String locale = TranslationServer::get_singleton() ? TranslationServer::get_singleton()->get_locale() : String();
	String ret;
	if (locale != String()) {
		bool found = _get_locale_remap(*ptr, locale, &ret);
		// For "fr_CA" the underscore is at 2, so substr(0, 2) retries with "fr".
		if (!found && locale.find("_") != -1)
			found = _get_locale_remap(*ptr, locale.substr(0, locale.find("_")), &ret);
		if (found) {
			if (_verbose())
				print_line("remap found: " + p_from + " -> " + ret);
			return ret;
		}
	}

	// An entry made only of locale paths has this empty and falls through to the original path.
	if (ptr->always != String()) {
		if (_verbose())
			print_line("remap found: " + p_from + " -> " + ptr->always);
		return ptr->always;
	}

	if (_verbose())
		print_line("remap failed: " + p_from);
	return p_from;
}

void PathRemap::erase_remap(const String &p_from) {
	// Erasing an unknown path reports an error and changes nothing.
	ERR_FAIL_COND(!remap.has(p_from));
	remap.erase(p_from);
}

void PathRemap::clear_remaps() {
	remap.clear();
}

void PathRemap::_add_remap_list(const Variant &p_list) {
	DVector<String> remaps = p_list;
	int rlen = remaps.size();
	// The loop reads two strings at a time, so an odd list is refused whole: five strings add no
	// entries at all.
	ERR_FAIL_COND(rlen%2);
	for (int i = 0; i < rlen; i += 2)
		add_remap(remaps[i], remaps[i + 1]);
}

// Adds to what is already there without clearing it, so entries missing from the settings survive
// a second call.
void PathRemap::load_remaps() {
	Globals *g = Globals::get_singleton();
	ERR_FAIL_NULL(g);

	if (g->has("remap/all"))
		_add_remap_list(g->get("remap/all"));

	// Platform entries come second, so they override the general ones.
	String platform_key = "remap/" + (OS::get_singleton() ? OS::get_singleton()->get_name() : String());
	if (g->has(platform_key))
		_add_remap_list(g->get(platform_key));

	if (g->has("locale/translation_remaps")) {
		Dictionary remaps = g->get("locale/translation_remaps");
		List<Variant> keys;
		remaps.get_key_list(&keys);
		for (List<Variant>::Element *E = keys.front(); E; E = E->next()) {
			String source = E->get();
			DVector<String> targets = remaps[E->get()];
			for (int i = 0; i < targets.size(); i++) {
				String t = targets[i];
				int sep = t.find_last(":");
				if (sep == -1)
					continue;
				add_remap(source, t.substr(0, sep), t.substr(sep + 1, t.length()));
			}
		}
	}
}

void PathRemap::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("add_remap", "from", "to", "locale"), &PathRemap::add_remap, DEFVAL(String()));
	ObjectTypeDB::bind_method(_MD("has_remap", "path"), &PathRemap::has_remap);
	ObjectTypeDB::bind_method(_MD("get_remap", "path"), &PathRemap::get_remap);
	ObjectTypeDB::bind_method(_MD("erase_remap", "path"), &PathRemap::erase_remap);
	ObjectTypeDB::bind_method(_MD("clear_remaps"), &PathRemap::clear_remaps);
}

PathRemap::PathRemap() {
	// A second instance reports an error and does not take over, and its destructor leaves the
	// first one registered.
	ERR_FAIL_COND(singleton);
	singleton = this;
}

PathRemap::~PathRemap() {
	if (singleton == this)
		singleton = nullptr;
}
