/*
 * Keeps values in a two-level map, section name to key to value, and moves it to and from text.
 * Loading feeds each assignment the parser finds through set_value, under the section named by the
 * latest tag, so a file is laid over what is already held. Saving walks the same map into one
 * string and hands it to a writer that replaces the target on commit. Scripts reach the list
 * getters through wrappers that return string arrays.
 */
#include "core/io/config_file.h"

#include "core/io/variant_parser.h"
#include "core/object_type_db.h"
#include "core/os/file_access.h"

void ConfigFile::set_value(const String &p_section, const String &p_key, const Variant &p_value) {
	if (p_value.get_type() == Variant::NIL) {
		// Checked first because indexing the map with an unknown section would create it, leaving
		// an empty section behind after an erase.
		if (!values.has(p_section))
			return;
		values[p_section].erase(p_key);
		if (values[p_section].empty())
			values.erase(p_section);
		return;
	}
	values[p_section][p_key] = p_value;
}

// A missing section or key takes the error path before returning p_default, so callers unsure of a
// key should ask has_section_key() first.
Variant ConfigFile::get_value(const String &p_section, const String &p_key, Variant p_default) const {
	ERR_FAIL_COND_V(!values.has(p_section), p_default);
	ERR_FAIL_COND_V(!values[p_section].has(p_key), p_default);
	return values[p_section][p_key];
}

bool ConfigFile::has_section(const String &p_section) const {
	return values.has(p_section);
}

bool ConfigFile::has_section_key(const String &p_section, const String &p_key) const {
	if (!values.has(p_section))
		return false;
	return values[p_section].has(p_key);
}

// Appends in map order without clearing r_sections, so a list that already holds names keeps them.
void ConfigFile::get_sections(List<String> *r_sections) const {
	for (const Map<String, Map<String, Variant> >::Element *E = values.front(); E; E = E->next())
		r_sections->push_back(E->key());
}

void ConfigFile::get_section_keys(const String &p_section, List<String> *r_keys) const {
	if (!values.has(p_section))
		return;
	for (const Map<String, Variant>::Element *E = values[p_section].front(); E; E = E->next())
		r_keys->push_back(E->key());
}

static DVector<String> _to_string_array(const List<String> &p_list) {
	DVector<String> arr;
	for (const List<String>::Element *E = p_list.front(); E; E = E->next())
		arr.push_back(E->get());
	return arr;
}

DVector<String> ConfigFile::_get_sections() const {
	List<String> s;
	get_sections(&s);
	return _to_string_array(s);
}

DVector<String> ConfigFile::_get_section_keys(const String &p_section) const {
	List<String> s;
	get_section_keys(p_section, &s);
	return _to_string_array(s);
}

Error ConfigFile::save(const String &p_path) {
	// All names are checked before the writer is opened, so a bad one such as "a]b" fails before
	// the target is touched.
	for (const Map<String, Map<String, Variant> >::Element *E = values.front(); E; E = E->next()) {
		if (E->key().find("]") != -1 || E->key().find("\n") != -1 || E->key().find("\r") != -1) {
			ERR_EXPLAIN(("Section names cannot hold ']' or a line break: '" + E->key().c_escape() + "'").utf8().get_data());
			ERR_FAIL_V(ERR_INVALID_DATA);
		}
	}

	FileAccessSafeWriter w;
	Error err = w.open(p_path);
	if (err)
		return err;

	// The text is built whole before anything is stored, so a value that cannot be written aborts
	// the save with no partial output. Sections are set apart by a blank line.
	String text;
	for (const Map<String, Map<String, Variant> >::Element *E = values.front(); E; E = E->next()) {
		if (E != values.front())
			text += "\n";
		text += "[" + E->key() + "]\n\n";
		for (const Map<String, Variant>::Element *F = E->get().front(); F; F = F->next()) {
			text += VariantWriter::key_text(F->key()) + "=";
			err = VariantWriter::append_to_string(F->get(), text);
			if (err) {
				w.abort();
				return err;
			}
			text += "\n";
		}
	}
	w.file()->store_string(text);
	return w.commit();
}

Error ConfigFile::load(const String &p_path) {
	Error err;
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ, &err);
	if (!f)
		return ERR_CANT_OPEN;
	FileAccessRef close(f);

	VariantParser::StreamFile stream;
	stream.set_file(f);

	String assign;
	Variant value;
	VariantParser::Tag next_tag;
	int lines = 1;
	String error_text;
	String section;

	while (true) {
		// Both are emptied each round, because the test below tells an assignment from a section
		// tag by which of them was filled.
		assign = String();
		next_tag.fields.clear();
		next_tag.name = String();

		err = VariantParser::parse_tag_assign_eof(&stream, lines, error_text, next_tag, assign, value, nullptr, true);
		if (err == ERR_FILE_EOF)
			return OK;
		if (err != OK) {
			ERR_PRINT(("ConfgFile::load - " + p_path + ":" + itos(lines) + " error: " + error_text).utf8().get_data());
			return err;
		}

		// Assignments before the first tag go under the empty section name. They take effect at
		// once, so those read before a parse error stay in the map.
		if (assign != String())
			set_value(section, assign, value);
		else if (next_tag.name != String())
			section = next_tag.name;
	}
}

void ConfigFile::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_value", "section", "key", "value"), &ConfigFile::set_value);
	ObjectTypeDB::bind_method(_MD("get_value", "section", "key", "default"), &ConfigFile::get_value, DEFVAL(Variant()));
	ObjectTypeDB::bind_method(_MD("has_section", "section"), &ConfigFile::has_section);
	ObjectTypeDB::bind_method(_MD("has_section_key", "section", "key"), &ConfigFile::has_section_key);
	ObjectTypeDB::bind_method(_MD("get_sections"), &ConfigFile::_get_sections);
	ObjectTypeDB::bind_method(_MD("get_section_keys", "section"), &ConfigFile::_get_section_keys);
	ObjectTypeDB::bind_method(_MD("load", "path"), &ConfigFile::load);
	ObjectTypeDB::bind_method(_MD("save", "path"), &ConfigFile::save);
}
