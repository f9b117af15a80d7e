/*
 * Reads and writes resources and scenes as text made of bracketed tags with property assignments
 * below them. To load, open() checks the head and leaves the first tag in next_tag; each poll()
 * then turns that tag into a resource, node, connection or editable path and reads on to the
 * following tag, until ERR_FILE_EOF reports success. References inside values are resolved by
 * callbacks that look in what earlier tags defined, so a definition must stand before its uses. To
 * save, a walk over the values first collects the resources, with holders placed after what they
 * hold, and then the tags are written in that order. Fields the saver leaves out because they have
 * a default are filled in again by poll(), so the two sides must change together.
 */
#include "scene/resources/resource_format_text.h"

#include "core/globals.h"
#include "core/object_type_db.h"

namespace {

// FORMAT_VERSION goes into the head of each saved file. open() and recognize() refuse a higher
// number; a file without a format field is accepted.
enum {
	FORMAT_VERSION = 1,
	// Connections made by a scene persist; flags other than this are stored.
	DEFAULT_CONNECTION_FLAGS = Object::CONNECT_PERSIST,
	// A null object in an object-typed property is stored only with this
	// usage bit.
	PROPERTY_USAGE_STORE_IF_NULL = 16384,
};

// A tag field as written: a text between double quotes, C-escaped so that
// any character reads back; a number in decimal.
void _add_field(String &r_out, const char *p_name, const String &p_value) {
	r_out += " ";
	r_out += p_name;
	r_out += "=";
	VariantWriter::append_quoted(r_out, p_value);
}

// Gives the field as a text of its own for joining into a tag; _add_field() appends to the output
// directly and spares that temporary.
String _tag_field(const char *p_name, const String &p_value) {
	String field;
	_add_field(field, p_name, p_value);
	return field;
}

String _tag_field(const char *p_name, int p_value) {
	return String(" ") + p_name + "=" + itos(p_value);
}

// The text of a node path with its "." names left out ("." when nothing
// is left), as NodePath::simplified() would give it.
String _simplified_text(const NodePath &p_path) {
	// Paths with subnames or a property take the general route, since the loop below handles node
	// names alone.
	if (p_path.get_subname_count() || p_path.get_property() != StringName())
		return p_path.simplified();
	static const StringName dot = ".";
	String out;
	if (p_path.is_absolute())
		out += "/";
	bool first = true;
	for (int i = 0; i < p_path.get_name_count(); i++) {
		StringName name = p_path.get_name(i);
		if (name == dot)
			continue;
		if (!first)
			out += "/";
		out += String(name);
		first = false;
	}
	// "./A/./B" gives "A/B" and "." gives ".". An absolute path with no names left stays "/",
	// which is why it is excluded here.
	if (first && !p_path.is_absolute())
		return ".";
	return out;
}

// "./" in front of every parent path whose first name is not ".".
NodePath _parent_path(const String &p_path) {
	// "A/B" becomes "./A/B". Absolute paths are kept as they are, because a "./" in front would
	// turn them into relative ones.
	if (p_path == "." || p_path.begins_with("./") || p_path.begins_with("/"))
		return NodePath(p_path);
	return NodePath("./" + p_path);
}

} // namespace

// ---------------------------------------------------------------------------
// Loading

String ResourceInteractiveLoaderText::_resolve(const String &p_path) const {
	if (p_path.find("://") == -1 && p_path.is_rel_path())
		return Globals::get_singleton()->localize_path(local_path.get_base_dir().plus_file(p_path));
	return p_path;
}

void ResourceInteractiveLoaderText::_printerr() {
	ERR_PRINT((local_path + ":" + itos(lines) + " - Parse Error: " + error_text).utf8().get_data());
}

// Records the error and returns it, so a caller can fail in one statement. The error stays set,
// and from then on poll() returns it without reading further. The file is left open here; open()
// closes it itself, otherwise the destructor does.
Error ResourceInteractiveLoaderText::_fail(Error p_error, const String &p_message) {
	error = p_error;
	error_text = p_message;
	_printerr();
	return error;
}

// The loader owns the file once open() or recognize() has received it. A second call finds f null
// and deletes nothing, and the stream is detached so that it does not keep a pointer to the
// deleted file.
void ResourceInteractiveLoaderText::_close() {
	if (f) {
		memdelete(f);
		f = nullptr;
	}
	stream.set_file(nullptr);
}

// Returns a bare pointer that the caller must put into a reference at once. On null the error has
// already been reported and stored, so callers simply return the error field.
Resource *ResourceInteractiveLoaderText::_instance(const String &p_type) {
	// The class database is asked first: nothing is made of a class that
	// is not a resource.
	Error ierr = OK;
	Resource *r = ResourceFormatLoader::instance_resource(p_type, &ierr);
	if (r)
		return r;
	if (ierr == ERR_INVALID_DATA)
		_fail(ERR_FILE_CORRUPT, "Can't create sub resource of type, because not a resource: " + p_type);
	else
		_fail(ERR_FILE_CORRUPT, "Can't create sub resource of type: " + p_type);
	return nullptr;
}

// Reads the rest of a reference after its opening parenthesis: for "SubResource( 3 )" that is the
// number 3 and then ")". p_expected is the message used when the number is missing. The closing
// parenthesis must be consumed here, or the parser would meet it as part of the next value.
static Error _read_id_and_close(VariantParser::Stream *p_stream, int &r_id, int &line, String &r_err_str, const char *p_expected) {
	VariantParser::Token token;
	Error err = VariantParser::get_token(p_stream, token, line, r_err_str);
	if (err)
		return err;
	if (token.type != VariantParser::TK_NUMBER) {
		r_err_str = p_expected;
		return ERR_PARSE_ERROR;
	}
	r_id = token.value;
	err = VariantParser::get_token(p_stream, token, line, r_err_str);
	if (err)
		return err;
	if (token.type != VariantParser::TK_PARENTHESIS_CLOSE) {
		r_err_str = "Expected ')'";
		return ERR_PARSE_ERROR;
	}
	return OK;
}

Error ResourceInteractiveLoaderText::_parse_sub_resource(VariantParser::Stream *p_stream, Ref<Resource> &r_res, int &line, String &r_err_str) {
	int id = 0;
	Error err = _read_id_and_close(p_stream, id, line, r_err_str, "Expected number (sub-resource index)");
	if (err)
		return err;
	// Checked after the tokens are consumed, so that parsing goes on at the right place even when
	// the reference itself is not wanted.
	if (ignore_resource_parsing) {
		r_res = RES();
		return OK;
	}
	String path = local_path + "::" + itos(id);
	if (!ResourceCache::has(path)) {
		r_err_str = "Can't load cached sub-resource: " + path;
		return ERR_PARSE_ERROR;
	}
	r_res = RES(ResourceCache::get(path));
	return OK;
}

// Looks the id up among the ext_resource tags read so far. An unknown id is a parse error, but a
// known one whose file does not load gives a warning and a null value, so the rest of the file can
// still be read.
Error ResourceInteractiveLoaderText::_parse_ext_resource(VariantParser::Stream *p_stream, Ref<Resource> &r_res, int &line, String &r_err_str) {
	int id = 0;
	Error err = _read_id_and_close(p_stream, id, line, r_err_str, "Expected number (external resource index)");
	if (err)
		return err;
	if (ignore_resource_parsing) {
		r_res = RES();
		return OK;
	}
	if (!ext_resources.has(id)) {
		r_err_str = "Can't load cached ext-resource #" + itos(id);
		return ERR_PARSE_ERROR;
	}
	// The table keeps the path as it was written, so it is resolved here, just as poll() resolves
	// it for the first load.
	String path = _resolve(ext_resources[id].path);
	RES res = ResourceLoader::load(path, ext_resources[id].type);
	if (res.is_null())
		WARN_PRINT(String("Couldn't load external resource: " + path).utf8().get_data());
	r_res = res;
	return OK;
}

// Reads a reference that names its path directly and needs no ext_resource tag. Unlike a numbered
// external reference, one that can't be loaded stops the parse.
Error ResourceInteractiveLoaderText::_parse_resource(VariantParser::Stream *p_stream, Ref<Resource> &r_res, int &line, String &r_err_str) {
	VariantParser::Token token;
	Error err = VariantParser::get_token(p_stream, token, line, r_err_str);
	if (err)
		return err;
	if (token.type != VariantParser::TK_STRING) {
		r_err_str = "Expected string as argument for Resource().";
		return ERR_PARSE_ERROR;
	}
	String path = _resolve(token.value);
	err = VariantParser::get_token(p_stream, token, line, r_err_str);
	if (err)
		return err;
	if (token.type != VariantParser::TK_PARENTHESIS_CLOSE) {
		r_err_str = "Expected ')'";
		return ERR_PARSE_ERROR;
	}
	if (ignore_resource_parsing) {
		r_res = RES();
		return OK;
	}
	// Tested on the resolved path, so a relative path passes when the folder of the loading file
	// lies under one of the two schemes.
	if (!VariantParser::is_loadable_resource_path(path)) {
		r_err_str = "Resource paths must begin with 'res://' or 'user://': '" + path + "'.";
		return ERR_PARSE_ERROR;
	}
	r_res = ResourceLoader::load(path);
	if (r_res.is_null()) {
		r_err_str = "Can't load resource at path: '" + path + "'.";
		return ERR_PARSE_ERROR;
	}
	return OK;
}

// Returns the index of a name in the state's table, adding it on first sight. Two caches stand in
// front of the table: name_slots compares the address of the text, name_indices the interned name.
// Both hold indices of one state, so a loader must not use them for a second one.
int ResourceInteractiveLoaderText::_add_name(SceneState *p_state, const String &p_name, bool p_repeats) {
	// A name met before takes the entry it got then: the table holds each
	// name once, as a packed scene's does.
	const CharType *text = p_name.ptr();
	uintptr_t key = (uintptr_t)text;
	// The address picks the slot: 0x12340 gives 0x1234 ^ 0x12 = 0x1226 before masking. The mask
	// reaches each slot only if NAME_SLOTS is a power of two.
	NameSlot &slot = name_slots[((key >> 4) ^ (key >> 12)) & (NAME_SLOTS - 1)];
	// The slot holds its own String and so keeps that text alive; its address can't be reused for
	// another text, and an equal address means an equal name. A null text is excluded because it
	// would match a slot that was never filled.
	if (text && slot.name.ptr() == text)
		return slot.index;
	// The name is interned once; the table then goes by its stored hash
	// and identity instead of hashing and comparing the text again.
	StringName sname = p_name;
	int i;
	const int *idx = name_indices.getptr(sname);
	if (idx) {
		i = *idx;
	} else {
		i = p_state->add_name(sname);
		name_indices[sname] = i;
	}
	// A name that seldom comes back (a node's own) would only push out
	// one that does.
	if (p_repeats) {
		slot.name = p_name;
		slot.index = i;
	}
	return i;
}

// Changes the path the finished resource is registered under. Relative references and sub-resource
// paths still go by local_path.
void ResourceInteractiveLoaderText::set_local_path(const String &p_local_path) {
	res_path = p_local_path;
}

// Null until poll() has returned ERR_FILE_EOF, since the result is stored only when the file has
// been read to its end.
Ref<Resource> ResourceInteractiveLoaderText::get_resource() {
	return resource;
}

// After a tag group: reads the tag that follows. With p_end_ok the end of
// the file completes the scene; anywhere else the file was cut short.
Error ResourceInteractiveLoaderText::_next_tag_or_end(bool p_end_ok) {
	Error err = VariantParser::parse_tag(&stream, lines, error_text, next_tag, &rp);
	if (err == ERR_FILE_EOF) {
		if (p_end_ok && is_scene)
			return _finish_scene();
		return _fail(ERR_FILE_CORRUPT, "Unexpected end of file");
	}
	if (err) {
		// The parser has already put its message into error_text, so _fail() would overwrite it.
		error = err;
		_printerr();
		return error;
	}
	return OK;
}

// Ends a scene load: the file is closed, the state checked as a whole, and the scene published as
// the result.
Error ResourceInteractiveLoaderText::_finish_scene() {
	_close();
	Ref<SceneState> state = packed_scene->get_state();
	// Nodes and connections were added one at a time with indices into tables that were still
	// growing. This one check of the finished state covers them before the scene can be instanced;
	// a refused state is emptied.
	if (!state->is_valid()) {
		packed_scene->clear();
		return _fail(ERR_FILE_CORRUPT, "The scene's nodes refer to nodes, names or values it does not have");
	}
	resource = packed_scene;
	// When something already lives under this path it keeps its place in the cache, and the new
	// scene is returned without a path.
	if (!ResourceCache::has(res_path))
		packed_scene->set_path(res_path);
	// End of file is the success code. It also stays in the error field, so further calls to
	// poll() return it and do nothing.
	error = ERR_FILE_EOF;
	return error;
}

// Handles the one tag waiting in next_tag and leaves the following tag there. OK means there is
// more to do, ERR_FILE_EOF that the resource is complete, and other codes that loading failed; the
// last two are final.
Error ResourceInteractiveLoaderText::poll() {
	if (error != OK)
		return error;

	if (next_tag.name == "ext_resource") {
		if (!next_tag.fields.has("path"))
			return _fail(ERR_FILE_CORRUPT, "Missing 'path' in external resource tag");
		if (!next_tag.fields.has("type"))
			return _fail(ERR_FILE_CORRUPT, "Missing 'type' in external resource tag");
		if (!next_tag.fields.has("id"))
			return _fail(ERR_FILE_CORRUPT, "Missing 'id' in external resource tag");

		String path = next_tag.fields.get("path");
		String type = next_tag.fields.get("type");
		int index = next_tag.fields.get("id");

		path = _resolve(path);

		RES res = ResourceLoader::load(path, type);
		if (res.is_null()) {
			// A missing file either ends the load or is reported as a dependency error, depending
			// on the loader's setting. In the second case the entry is still stored below, so
			// references to its id remain known and come out as null.
			if (ResourceLoader::get_abort_on_missing_resources())
				return _fail(ERR_FILE_CORRUPT, "[ext_resource] referenced nonexistent resource at: " + path);
			ResourceLoader::notify_dependency_error(local_path, path, type);
		} else {
			// Keeps the resource alive while the loader exists, so that it is still loaded when
			// later values refer to it.
			resource_cache.push_back(res);
		}

		ExtResource er;
		er.path = next_tag.fields.get("path");
		er.type = type;
		// A later tag with the same id replaces the earlier entry.
		ext_resources[index] = er;

		resource_current++;
		// External resources can't be the last thing in a file: a resource or a node has to
		// follow, so an end here means a cut file.
		return _next_tag_or_end(false);
	}

	if (next_tag.name == "sub_resource") {
		if (!next_tag.fields.has("type"))
			return _fail(ERR_FILE_CORRUPT, "Missing 'type' in sub_resource tag");
		if (!next_tag.fields.has("id"))
			return _fail(ERR_FILE_CORRUPT, "Missing 'id' in sub_resource tag");

		String type = next_tag.fields.get("type");
		int id = next_tag.fields.get("id");
		String path = local_path + "::" + itos(id);

		RES res;
		// When the path is already live, res stays null and the assignments below are parsed but
		// dropped. References to the id then find the live resource.
		if (!ResourceCache::has(path)) {
			Resource *r = _instance(type);
			if (!r)
				return error;
			res = RES(r);
			// Without this reference a new sub-resource would be freed when this call returns,
			// unless a value already held it, and later references by path would fail.
			resource_cache.push_back(res);
			// Set before the properties are read, because references are looked up by this path; a
			// property that refers to its own resource needs it too.
			res->set_path(path);
			res->set_subindex(id);
		}

		resource_current++;

		while (true) {
			String assign;
			Variant value;
			// One call yields either an assignment, with assign filled, or the next tag. When both
			// are empty the loop simply reads on.
			Error err = VariantParser::parse_tag_assign_eof(&stream, lines, error_text, next_tag, assign, value, &rp);
			// A sub-resource is never the end of a file, since what uses it comes later.
			if (err == ERR_FILE_EOF)
				return _fail(ERR_FILE_CORRUPT, "Premature end of file while parsing [sub_resource]");
			if (err) {
				error = err;
				_printerr();
				return error;
			}
			if (assign != String()) {
				// A resource that is already live keeps its values.
				if (res.is_valid())
					res->set(assign, value);
			} else if (next_tag.name != String()) {
				return OK;
			}
		}
	}

	if (next_tag.name == "resource") {
		if (is_scene)
			return _fail(ERR_FILE_CORRUPT, "found the 'resource' tag on a scene file!");

		// The tag itself carries no type; it was given by the head and stored by open().
		Resource *r = _instance(res_type);
		if (!r)
			return error;
		RES res = RES(r);
		resource_cache.push_back(res);
		resource_current++;

		while (true) {
			String assign;
			Variant value;
			Error err = VariantParser::parse_tag_assign_eof(&stream, lines, error_text, next_tag, assign, value, &rp);
			// This is the regular end of a resource file. The path is given only after the
			// properties are set, and only when no other resource is registered under it.
			if (err == ERR_FILE_EOF) {
				_close();
				if (!ResourceCache::has(res_path))
					res->set_path(res_path);
				resource = res;
				error = ERR_FILE_EOF;
				return error;
			}
			if (err) {
				error = err;
				_printerr();
				return error;
			}
			// Only assignments may follow here, which makes [resource] the last tag of its file.
			if (assign != String())
				res->set(assign, value);
			else
				return _fail(ERR_FILE_CORRUPT, "Extra tag found when parsing main resource file");
		}
	}

	if (next_tag.name == "node") {
		if (!is_scene)
			return _fail(ERR_FILE_CORRUPT, "found the 'node' tag on a resource file!");

		// The packed scene holds the state while it is built.
		SceneState *state = packed_scene->get_state().ptr();
		// The first node of the state is the scene's root. It alone may inherit another scene, and
		// it can't be a placeholder.
		bool first = state->get_node_count() == 0;

		int parent = -1;
		int owner = -1;
		int type = -1;
		int name = -1;
		int instance = -1;

		// The fields in one walk: looking each up by a name would build a
		// text for every name of every node.
		const Variant *f_name = nullptr, *f_parent = nullptr, *f_type = nullptr, *f_instance = nullptr;
		const Variant *f_placeholder = nullptr, *f_owner = nullptr, *f_groups = nullptr;
		for (int i = 0; i < next_tag.fields.size(); i++) {
			const String &k = next_tag.fields.get_key(i);
			const Variant *v = &next_tag.fields.get_value(i);
			if (k == "name")
				f_name = v;
			else if (k == "parent")
				f_parent = v;
			else if (k == "type")
				f_type = v;
			else if (k == "instance")
				f_instance = v;
			else if (k == "instance_placeholder")
				f_placeholder = v;
			else if (k == "owner")
				f_owner = v;
			else if (k == "groups")
				f_groups = v;
		}

		// A node's own name seldom repeats, so it is kept out of the slots that types, groups and
		// property names share.
		if (f_name)
			name = _add_name(state, *f_name, false);

		if (f_parent) {
			// Siblings name the same parent: its path is parsed once.
			String ptext = *f_parent;
			// Siblings follow each other and share the text of their
			// parent's path: the one before is checked first.
			if (!last_parent_text.ptr() || ptext.ptr() != last_parent_text.ptr()) {
				const NodePath *known = parent_paths.getptr(ptext);
				if (!known) {
					parent_paths[ptext] = _parent_path(ptext);
					known = parent_paths.getptr(ptext);
				}
				// Holding the text keeps its buffer from being reused, so the comparison of
				// addresses above can't mistake another path for this one.
				last_parent_text = ptext;
				last_parent_path = *known;
			}
			// The index carries the flag that marks it as a path, so parents read from text are
			// named by path and not by node number.
			parent = state->add_node_path(last_parent_path);
		}

		// A node without a type is created elsewhere: by the scene it instances or by one that is
		// inherited or instanced above it.
		if (f_type)
			type = _add_name(state, *f_type);
		else
			type = SceneState::TYPE_INSTANCED;

		if (f_instance) {
			instance = state->add_value(*f_instance);
			if (first && parent == -1) {
				// The scene inherits the one it instances at its root.
				state->set_base_scene(instance);
				// The instance is now recorded as the base scene, so the root must not be stored
				// as instancing it as well.
				instance = -1;
			}
		}

		if (f_placeholder) {
			String path = *f_placeholder;
			int path_v = state->add_value(path);
			if (first)
				return _fail(ERR_FILE_CORRUPT, "Instance Placeholder can't be used for inheritance.");
			// The value holds the path as plain text and the scene is not loaded. The flag tells
			// this apart from a real instance: value 5 is stored as 5 + 1073741824 = 1073741829.
			instance = path_v | SceneState::FLAG_INSTANCE_IS_PLACEHOLDER;
		}

		if (f_owner) {
			owner = state->add_node_path(NodePath(String(*f_owner)));
		} else {
			// A node with a parent belongs to the root, number 0, unless stated otherwise. With
			// neither a type nor an instance it only changes a node that another scene brings in,
			// so it gets no owner. A node with "type" gets 0; one with just "name" and "parent"
			// keeps -1.
			if (parent != -1 && !(type == SceneState::TYPE_INSTANCED && instance == -1))
				owner = 0; // the root
		}

		// The node is added before its groups and properties because both are attached through its
		// index.
		int node_id = state->add_node(parent, owner, type, name, instance);

		if (f_groups) {
			Array groups = *f_groups;
			for (int i = 0; i < groups.size(); i++)
				state->add_node_group(node_id, _add_name(state, groups[i]));
		}

		while (true) {
			String assign;
			Variant value;
			Error err = VariantParser::parse_tag_assign_eof(&stream, lines, error_text, next_tag, assign, value, &rp);
			// Nodes may be the last thing in a scene, so the end of the file here completes it.
			if (err == ERR_FILE_EOF)
				return _finish_scene();
			if (err) {
				error = err;
				_printerr();
				return error;
			}
			if (assign != String()) {
				int nameidx = _add_name(state, assign);
				int valueidx = state->add_value(value);
				state->add_node_property(node_id, nameidx, valueidx);
			} else if (next_tag.name != String()) {
				return OK;
			}
		}
	}

	if (next_tag.name == "connection") {
		if (!is_scene)
			return _fail(ERR_FILE_CORRUPT, "found the 'connection' tag on a resource file!");
		if (!next_tag.fields.has("from"))
			return _fail(ERR_FILE_CORRUPT, "missing 'from' field fron connection tag");
		if (!next_tag.fields.has("to"))
			return _fail(ERR_FILE_CORRUPT, "missing 'to' field fron connection tag");
		if (!next_tag.fields.has("signal"))
			return _fail(ERR_FILE_CORRUPT, "missing 'signal' field fron connection tag");
		if (!next_tag.fields.has("method"))
			return _fail(ERR_FILE_CORRUPT, "missing 'method' field fron connection tag");

		NodePath from = String(next_tag.fields.get("from"));
		NodePath to = String(next_tag.fields.get("to"));
		String method = next_tag.fields.get("method");
		String signal = next_tag.fields.get("signal");
		// The saver leaves the field out when the flags have this value, so a missing field must
		// mean the same number.
		int flags = DEFAULT_CONNECTION_FLAGS;
		Array binds;
		if (next_tag.fields.has("flags"))
			flags = next_tag.fields.get("flags");
		if (next_tag.fields.has("binds"))
			binds = next_tag.fields.get("binds");

		SceneState *state = packed_scene->get_state().ptr();
		// Bound arguments go into the value table and the connection keeps their indices, in the
		// order they are passed.
		Vector<int> bind_ints;
		for (int i = 0; i < binds.size(); i++)
			bind_ints.push_back(state->add_value(binds[i]));

		int method_idx = _add_name(state, method);
		int signal_idx = _add_name(state, signal);
		// The ends are stored without needless "." names, so equal places are written alike.
		// _simplified_text() keeps to the same form when saving.
		int to_idx = state->add_node_path(to.simplified());
		int from_idx = state->add_node_path(from.simplified());
		state->add_connection(from_idx, to_idx, signal_idx, method_idx, flags, bind_ints);

		return _next_tag_or_end(true);
	}

	if (next_tag.name == "editable") {
		if (!is_scene)
			return _fail(ERR_FILE_CORRUPT, "found the 'editable' tag on a resource file!");
		if (!next_tag.fields.has("path"))
			return _fail(ERR_FILE_CORRUPT, "missing 'path' field fron editable tag");

		NodePath path = String(next_tag.fields.get("path"));
		packed_scene->get_state()->add_editable_instance(path.simplified());

		return _next_tag_or_end(true);
	}

	return _fail(ERR_FILE_CORRUPT, "Unknown tag in file: " + next_tag.name);
}

// Counts the resource tags handled so far; nodes and connections do not advance it.
int ResourceInteractiveLoaderText::get_stage() const {
	return resource_current;
}

// Taken from the head, and 0 when the saver left it out because there was no more than one step. A
// scene counts as a step when saved but not when read: two external resources and one sub-resource
// give a total of 4, while the stage ends at 3.
int ResourceInteractiveLoaderText::get_stage_count() const {
	return resources_total;
}

ResourceInteractiveLoaderText::~ResourceInteractiveLoaderText() {
	_close();
}

// Takes over the file and closes it on failure. local_path must be set before the call, because
// error messages and relative references use it. With p_skip_first_tag the stream stays right
// behind the head and the caller reads the tags itself.
void ResourceInteractiveLoaderText::open(FileAccess *p_f, bool p_skip_first_tag) {
	error = OK;
	lines = 1;
	f = p_f;
	stream.set_file(f);
	is_scene = false;
	resource_current = 0;

	VariantParser::Tag tag;
	Error err = VariantParser::parse_tag(&stream, lines, error_text, tag);
	if (err) {
		if (err == ERR_FILE_EOF)
			error_text = "Unexpected end of file";
		error = err == ERR_FILE_EOF ? ERR_FILE_CORRUPT : err;
		_printerr();
		_close();
		return;
	}

	if (tag.fields.has("format")) {
		int fmt = tag.fields.get("format");
		if (fmt > FORMAT_VERSION) {
			_fail(ERR_PARSE_ERROR, "Saved with newer format version");
			_close();
			return;
		}
	}

	// The head decides which tags poll() accepts: nodes, connections and editable paths need a
	// scene, [resource] needs a resource file.
	if (tag.name == "vx_scene") {
		is_scene = true;
		packed_scene.instance();
	} else if (tag.name == "vx_resource") {
		if (!tag.fields.has("type")) {
			_fail(ERR_PARSE_ERROR, "Missing 'type' field in 'vx_resource' tag");
			_close();
			return;
		}
		res_type = tag.fields.get("type");
	} else {
		_fail(ERR_PARSE_ERROR, "Unrecognized file type: " + tag.name);
		_close();
		return;
	}

	if (tag.fields.has("load_steps"))
		resources_total = tag.fields.get("load_steps");
	else
		resources_total = 0;

	// The parser calls plain functions, so the loader travels along as userdata and must outlive
	// the parsing.
	rp.ext_func = _callback<&ResourceInteractiveLoaderText::_parse_ext_resource>;
	rp.sub_func = _callback<&ResourceInteractiveLoaderText::_parse_sub_resource>;
	rp.func = _callback<&ResourceInteractiveLoaderText::_parse_resource>;
	rp.userdata = this;

	if (!p_skip_first_tag) {
		err = VariantParser::parse_tag(&stream, lines, error_text, next_tag, &rp);
		// A head with nothing behind it is no complete file, so reaching the end here counts as
		// corrupt.
		if (err) {
			if (err == ERR_FILE_EOF)
				error_text = "Unexpected end of file";
			error = ERR_FILE_CORRUPT;
			_printerr();
			_close();
		}
	}
}

// Tells the type of a file from its head alone, without creating or loading anything. The file is
// closed on each path, and an empty text means the type could not be told.
String ResourceInteractiveLoaderText::recognize(FileAccess *p_f) {
	error = OK;
	lines = 1;
	f = p_f;
	stream.set_file(f);

	VariantParser::Tag tag;
	Error err = VariantParser::parse_tag(&stream, lines, error_text, tag);
	String type;
	if (err) {
		if (err == ERR_FILE_EOF)
			error_text = "Unexpected end of file";
		_printerr();
	} else if (tag.fields.has("format") && int(tag.fields.get("format")) > FORMAT_VERSION) {
		error_text = "Saved with newer format version";
		_printerr();
	} else if (tag.name == "vx_scene") {
		type = "PackedScene";
	} else if (tag.name == "vx_resource") {
		if (!tag.fields.has("type")) {
			error_text = "Missing 'type' field in 'vx_resource' tag";
			_printerr();
		} else {
			type = tag.fields.get("type");
		}
	}
	_close();
	return type;
}

void ResourceInteractiveLoaderText::get_dependencies(FileAccess *p_f, List<String> *p_dependencies, bool p_add_types) {
	// Only the paths are wanted: references are not followed.
	ignore_resource_parsing = true;
	open(p_f);
	ERR_FAIL_COND(error!=OK);

	// External resources stand together at the head, so the first other tag ends the search and
	// the body of the file is not parsed.
	while (next_tag.name == "ext_resource") {
		if (!next_tag.fields.has("type")) {
			_fail(ERR_FILE_CORRUPT, "Missing 'type' in external resource tag");
			break;
		}
		if (!next_tag.fields.has("id")) {
			_fail(ERR_FILE_CORRUPT, "Missing 'index' in external resource tag");
			break;
		}
		if (!next_tag.fields.has("path")) {
			_fail(ERR_FILE_CORRUPT, "Missing 'path' in external resource tag");
			break;
		}

		String path = _resolve(next_tag.fields.get("path"));
		String type = next_tag.fields.get("type");
		if (p_add_types && type != String())
			path += "::" + type;
		p_dependencies->push_back(path);

		Error err = VariantParser::parse_tag(&stream, lines, error_text, next_tag, &rp);
		if (err) {
			if (err == ERR_FILE_EOF)
				error_text = "Unexpected end of file";
			_printerr();
			error = ERR_FILE_CORRUPT;
			break;
		}
	}
	_close();
}

// Writes a new head with the mapped paths and copies the rest byte by byte, so nodes and values
// are not parsed and rewritten. The old file is read while the new one is written beside it, and
// the commit at the end swaps them.
Error ResourceInteractiveLoaderText::rename_dependencies(FileAccess *p_f, const String &p_path, const Map<String, String> &p_map) {
	// The first tag is left unread because the loop has to see each ext_resource tag itself and
	// note where it ends.
	open(p_f, true);
	ERR_FAIL_COND_V(error!=OK, error);
	ignore_resource_parsing = true;

	String base = p_path.get_base_dir();
	String text;
	uint64_t tag_end = 0;
	bool written = false;

	while (true) {
		Error err = VariantParser::parse_tag(&stream, lines, error_text, next_tag, &rp);
		if (err == ERR_FILE_EOF)
			break;
		if (err != OK) {
			_printerr();
			_close();
			ERR_FAIL_V(ERR_FILE_CORRUPT);
		}
		if (next_tag.name != "ext_resource")
			break;

		// The head is rewritten only once there is an external resource. Without one the function
		// returns below and the file is not touched.
		if (!written) {
			if (is_scene)
				text += "[vx_scene";
			else
				text += "[vx_resource" + _tag_field("type", res_type);
			if (resources_total > 1)
				text += _tag_field("load_steps", resources_total);
			text += _tag_field("format", FORMAT_VERSION) + "]\n\n";
			written = true;
		} else {
			text += "\n";
		}

		if (!next_tag.fields.has("path") || !next_tag.fields.has("id") || !next_tag.fields.has("type")) {
			_close();
			ERR_FAIL_V(ERR_FILE_CORRUPT);
		}

		String path = next_tag.fields.get("path");
		int index = next_tag.fields.get("id");
		String type = next_tag.fields.get("type");

		bool relative = false;
		if (!path.begins_with("res://")) {
			path = base.plus_file(path).simplify_path();
			relative = true;
		}
		if (p_map.has(path))
			path = p_map[path];
		if (relative)
			path = base.path_to_file(path);

		text += "[ext_resource" + _tag_field("path", path) + _tag_field("type", type) + _tag_field("id", index) + "]";
		// Stands right behind the closing bracket of the last external resource, so the line
		// breaks that follow are copied with the rest.
		tag_end = stream.get_position();
	}

	if (!written) {
		_close();
		return OK; // nothing to rename
	}

	// The rest of the file follows the new head unchanged.
	FileAccessSafeWriter w;
	Error err = w.open(p_path);
	if (err) {
		_close();
		ERR_FAIL_V(ERR_CANT_CREATE);
	}
	FileAccess *fw = w.file();
	fw->store_string(text);

	// The loop has already parsed one tag too far, or reached the end, so reading must go back to
	// the end of the last rewritten tag.
	f->seek(tag_end);
	uint8_t buf[4096];
	while (true) {
		int got = f->get_buffer(buf, sizeof(buf));
		if (got <= 0)
			break;
		fw->store_buffer(buf, got);
	}
	// The old file has to stay open until its last byte is copied, but is closed before another
	// file takes its place.
	_close();

	// Moving the new file over the old one replaces it in one step.
	err = w.commit();
	ERR_FAIL_COND_V(err!=OK, ERR_CANT_CREATE);
	return OK;
}

// ---------------------------------------------------------------------------
// The loader

Ref<ResourceInteractiveLoader> ResourceFormatLoaderText::load_interactive(const String &p_path, Error *r_error) {
	// Set in advance for the early return below; it is replaced by the loader's own error once the
	// file has been opened.
	if (r_error)
		*r_error = ERR_CANT_OPEN;

	Error err;
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ, &err);
	ERR_FAIL_COND_V(err!=OK, Ref<ResourceInteractiveLoader>());

	Ref<ResourceInteractiveLoaderText> ria = memnew(ResourceInteractiveLoaderText);
	ria->local_path = Globals::get_singleton()->localize_path(p_path);
	ria->res_path = ria->local_path;
	// A bad head does not give a null result: the loader is returned with its error set, and its
	// first poll() hands that error back.
	ria->open(f);

	if (r_error)
		*r_error = ria->error;
	return ria;
}

// An empty type asks for both extensions. For a named type the answer is "tscn" for scenes and
// "tres" for the rest, without checking that the type exists.
void ResourceFormatLoaderText::get_recognized_extensions_for_type(const String &p_type, List<String> *p_extensions) const {
	if (p_type == "")
		get_recognized_extensions(p_extensions);
	else if (p_type == "PackedScene")
		p_extensions->push_back("tscn");
	else
		p_extensions->push_back("tres");
}

void ResourceFormatLoaderText::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("tscn");
	p_extensions->push_back("tres");
}

// A resource file names its type in its head, so no type can be ruled out beforehand.
bool ResourceFormatLoaderText::handles_type(const String &p_type) const {
	return true;
}

String ResourceFormatLoaderText::get_resource_type(const String &p_path) const {
	// A scene is known by its extension and is not opened; a "tres" file has to be opened to read
	// the type in its head.
	String ext = p_path.extension().to_lower();
	if (ext == "tscn")
		return "PackedScene";
	if (ext != "tres")
		return String();

	FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
	if (!f)
		return String();

	Ref<ResourceInteractiveLoaderText> ria = memnew(ResourceInteractiveLoaderText);
	ria->local_path = Globals::get_singleton()->localize_path(p_path);
	ria->res_path = ria->local_path;
	return ria->recognize(f);
}

void ResourceFormatLoaderText::get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types) {
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
	ERR_FAIL_COND(!f);

	Ref<ResourceInteractiveLoaderText> ria = memnew(ResourceInteractiveLoaderText);
	ria->local_path = Globals::get_singleton()->localize_path(p_path);
	ria->res_path = ria->local_path;
	ria->get_dependencies(f, p_dependencies, p_add_types);
}

Error ResourceFormatLoaderText::rename_dependencies(const String &p_path, const Map<String, String> &p_map) {
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
	ERR_FAIL_COND_V(!f, ERR_CANT_OPEN);

	Ref<ResourceInteractiveLoaderText> ria = memnew(ResourceInteractiveLoaderText);
	ria->local_path = Globals::get_singleton()->localize_path(p_path);
	ria->res_path = ria->local_path;
	return ria->rename_dependencies(f, p_path, p_map);
}

// ---------------------------------------------------------------------------
// Saving

bool ResourceFormatSaverTextInstance::_store_property(const PropertyInfo &p_pi) const {
	if (bundle_resources)
		return p_pi.usage & PROPERTY_USAGE_BUNDLE;
	return p_pi.usage & PROPERTY_USAGE_STORAGE;
}

namespace {
struct PropertyNameLess {
	bool operator()(const PropertyInfo &p_a, const PropertyInfo &p_b) const { return p_a.name < p_b.name; }
};

// Counts one level of the walk for as long as it lives, so the many early returns of
// _find_resources() need no line of their own to count down.
struct DepthGuard {
	int &depth;
	DepthGuard(int &p_depth) :
			depth(p_depth) { depth++; }
	~DepthGuard() { depth--; }
};
} // namespace

// Collects what a value refers to: external_resources numbers the resources that have a file of
// their own, saved_resources lists those to be written here. A resource is listed after the ones
// it holds, so the loader meets definitions first and the saved resource itself comes last. p_main
// keeps that resource from being taken as external because of its own path.
void ResourceFormatSaverTextInstance::_find_resources(const Variant &p_variant, bool p_main) {
	DepthGuard guard(depth);
	// Arrays and dictionaries can nest without limit, or even hold themselves. The walk gives up
	// at this depth and save() then refuses before it opens a file.
	if (depth > MAX_WALK_DEPTH) {
		too_deep = true;
		return;
	}

	switch (p_variant.get_type()) {
		case Variant::OBJECT: {
			RES res = p_variant;
			if (res.is_null() || external_resources.has(res))
				return;

			if (!p_main && !bundle_resources && res->get_path().length() && res->get_path().find("::") == -1) {
				// Numbers are given in the order of discovery, starting at 0 and without gaps;
				// save() relies on that when it sorts them.
				int index = external_resources.size();
				external_resources[res] = index;
				return;
			}

			// Marked before its properties are walked, so that a resource
			// that holds itself is saved once (and the walk ends).
			if (resource_set.has(res))
				return;
			resource_set.insert(res);

			Ref<PackedScene> ps = res;
			if (ps.is_valid()) {
				// A scene's one stored property holds its values: they are
				// walked where they are, without building that dictionary.
				Ref<SceneState> state = ps->get_state();
				for (int i = 0; i < state->get_node_count(); i++) {
					// A placeholder stores a path as text, so there is no scene to collect.
					if (!state->is_node_instance_placeholder(i))
						_find_resources(state->get_node_instance(i));
					for (int j = 0; j < state->get_node_property_count(i); j++)
						_find_resources(state->get_node_property_value(i, j));
				}
				for (int i = 0; i < state->get_connection_count(); i++)
					_find_resources(state->get_connection_binds(i));
				saved_resources.push_back(res);
				return;
			}

			List<PropertyInfo> property_list;
			res->get_property_list(&property_list);
			// Walking by name keeps the numbering independent of the order in which an object
			// lists its properties.
			property_list.sort_custom<PropertyNameLess>();

			for (List<PropertyInfo>::Element *E = property_list.front(); E; E = E->next()) {
				if (_store_property(E->get()))
					_find_resources(res->get(E->get().name));
			}

			saved_resources.push_back(res);
		} break;
		case Variant::ARRAY: {
			Array varray = p_variant;
			int len = varray.size();
			for (int i = 0; i < len; i++)
				_find_resources(varray.get(i));
		} break;
		case Variant::DICTIONARY: {
			Dictionary d = p_variant;
			List<Variant> keys;
			d.get_key_list(&keys);
			for (List<Variant>::Element *E = keys.front(); E; E = E->next())
				_find_resources(d[E->get()]);
		} break;
		default: {
		}
	}
}

// The writer takes a plain function and a user pointer; this leads the call back to the saver that
// passed itself along.
String ResourceFormatSaverTextInstance::_write_resources(void *ud, const RES &p_resource) {
	return reinterpret_cast<ResourceFormatSaverTextInstance *>(ud)->_write_resource(p_resource);
}

// Turns a resource inside a value into the reference text the loader understands. External numbers
// win over ids in this file, and a resource found in neither table is named by its path.
String ResourceFormatSaverTextInstance::_write_resource(const RES &res) {
	// The table counts from 0 and the file from 1, so number 0 is written as "ExtResource( 1 )".
	// The ext_resource tags add the same 1.
	if (external_resources.has(res))
		return "ExtResource( " + itos(external_resources[res] + 1) + " )";
	// The table is filled while the resources are written, so only those whose tag has already
	// been started are found here.
	if (internal_resources.has(res))
		return "SubResource( " + itos(internal_resources[res]) + " )";
	if (res->get_path().length() && res->get_path().find("::") == -1) {
		String path = res->get_path();
		if (relative_paths)
			path = local_path.get_base_dir().path_to_file(path);
		return "Resource( \"" + path.c_escape() + "\" )";
	}
	ERR_FAIL_V("null");
}

// The property name as written: quoted and escaped when it holds a double
// quote, "=", a blank or anything else that would not read back.
static String _valprop(const String &p_name) {
	return VariantWriter::key_text(p_name);
}

// Collects the resources, opens the output, and writes the head, the external resources, the
// sub-resources and at last the main resource or the nodes. The walk comes first because the head
// states how many there are.
Error ResourceFormatSaverTextInstance::save(const String &p_path, const RES &p_resource, uint32_t p_flags) {
	ERR_FAIL_COND_V(p_resource.is_null(), ERR_INVALID_PARAMETER);

	if (p_path.ends_with(".tscn"))
		packed_scene = p_resource;

	local_path = Globals::get_singleton()->localize_path(p_path);

	relative_paths = p_flags & ResourceSaver::FLAG_RELATIVE_PATHS;
	skip_editor = p_flags & ResourceSaver::FLAG_OMIT_EDITOR_PROPERTIES;
	bundle_resources = p_flags & ResourceSaver::FLAG_BUNDLE_RESOURCES;
	takeover_paths = p_flags & ResourceSaver::FLAG_REPLACE_SUBRESOURCE_PATHS;
	// Sub-resources take on paths under the saved file only when it lies in the project.
	if (!p_path.begins_with("res://"))
		takeover_paths = false;

	_find_resources(p_resource, true);
	if (too_deep) {
		ERR_EXPLAIN("Values nest too deeply to be saved");
		ERR_FAIL_V(ERR_INVALID_DATA);
	}

	Ref<SceneState> state;
	if (packed_scene.is_valid()) {
		state = packed_scene->get_state();
		for (int i = 0; i < state->get_node_count(); i++) {
			if (state->is_node_instance_placeholder(i))
				continue;
			Ref<PackedScene> instance = state->get_node_instance(i);
			// Instanced scenes are written as external references. The walk leaves them out of
			// that table when resources are bundled, so they are added here, before the numbers
			// are put into tags.
			if (instance.is_valid() && !external_resources.has(instance)) {
				int index = external_resources.size();
				external_resources[instance] = index;
			}
		}
	}

	// Written next to the target and moved over it once complete, so that a
	// failed save leaves the old file as it was.
	FileAccessSafeWriter w;
	Error open_err = w.open(p_path);
	if (open_err) {
		ERR_FAIL_COND_V(open_err, ERR_CANT_OPEN);
	}
	// The text goes to the file in pieces of a moderate size.
	String text;
	auto flush = [&](bool p_all) {
		if (p_all || text.length() > 32768) {
			w.file()->store_string(text);
			// emptied, keeping its room
			text.resize(1);
			// One character, the terminating zero, makes an empty text.
			text.ptrw()[0] = 0;
		}
	};

	if (packed_scene.is_valid())
		text += "[vx_scene";
	else
		text += "[vx_resource" + _tag_field("type", p_resource->get_type());
	int load_steps = saved_resources.size() + external_resources.size();
	if (load_steps > 1)
		text += _tag_field("load_steps", load_steps);
	text += _tag_field("format", FORMAT_VERSION) + "]\n\n";

	Vector<RES> sorted_er;
	sorted_er.resize(external_resources.size());
	// The map is ordered by resource, the file by number. As the numbers run from 0 to size - 1,
	// each place of the array is filled once.
	for (Map<RES, int>::Element *E = external_resources.front(); E; E = E->next())
		sorted_er.ptrw()[E->get()] = E->key();

	for (int i = 0; i < sorted_er.size(); i++) {
		text += "[ext_resource" + _tag_field("path", sorted_er[i]->get_path()) + _tag_field("type", sorted_er[i]->get_save_type()) + _tag_field("id", i + 1) + "]\n";
	}
	if (sorted_er.size())
		text += "\n";

	// Sub-resource ids: kept while free, otherwise the next unused number.
	Set<int> used_indices;
	for (List<RES>::Element *E = saved_resources.front(); E; E = E->next()) {
		RES res = E->get();
		if (E->next() && (res->get_path() == "" || res->get_path().find("::") != -1)) {
			if (res->get_subindex() != 0) {
				// The first resource with a number keeps it; a later one with the same number is
				// reset and numbered below. Numbers 3, 3 and 0 become 3, 4 and 5, each new one
				// being the highest used so far plus 1. Keeping old numbers avoids needless
				// changes between saves.
				if (used_indices.has(res->get_subindex()))
					res->set_subindex(0);
				else
					used_indices.insert(res->get_subindex());
			}
		}
	}

	List<RES> takeovers;
	for (List<RES>::Element *E = saved_resources.front(); E; E = E->next()) {
		RES res = E->get();
		ERR_CONTINUE(!resource_set.has(res));
		// The walk appended the saved resource after everything it holds, so the last entry is the
		// main one.
		bool main = E->next() == nullptr;

		if (main && packed_scene.is_valid())
			break; // a scene's main resource is its nodes, written below

		if (main) {
			text += "[resource]\n\n";
		} else {
			if (res->get_subindex() == 0) {
				int new_subindex = 1;
				if (used_indices.size())
					new_subindex = used_indices.back()->get() + 1;
				res->set_subindex(new_subindex);
				used_indices.insert(new_subindex);
			}
			int idx = res->get_subindex();
			text += "[sub_resource" + _tag_field("type", res->get_type()) + _tag_field("id", idx) + "]\n\n";
			if (takeover_paths)
				takeovers.push_back(res);
			// Entered before the properties are written, so a resource that holds itself is
			// written as a reference to its own id.
			internal_resources[res] = idx;
		}

		List<PropertyInfo> property_list;
		res->get_property_list(&property_list);
		for (List<PropertyInfo>::Element *PE = property_list.front(); PE; PE = PE->next()) {
			const PropertyInfo &pi = PE->get();
			if (skip_editor && pi.name.begins_with("__editor"))
				continue;
			if (!_store_property(pi))
				continue;

			String name = pi.name;
			Variant value = res->get(name);
			// A value that its usage bits allow to be left out is not written; on loading, the
			// property keeps what the new object starts with.
			if ((pi.usage & PROPERTY_USAGE_STORE_IF_NONZERO && value.is_zero()) || (pi.usage & PROPERTY_USAGE_STORE_IF_NONONE && value.is_one()))
				continue;
			if (pi.type == Variant::OBJECT && value.is_zero() && !(pi.usage & PROPERTY_USAGE_STORE_IF_NULL))
				continue;

			text += _valprop(name) + " = ";
			// Nested resources come back through _write_resources(). An error returns before the
			// commit, so the target is not replaced.
			Error err = VariantWriter::append_to_string(value, text, _write_resources, this);
			if (err)
				return err;
			text += "\n";
		}
		text += "\n";
		flush(false);
	}

	if (packed_scene.is_valid()) {
		// The path of each node seen from the root. The root is ".", its child A is "A", and B
		// below A is "A/B".
		Vector<String> node_paths;
		node_paths.resize(state->get_node_count());
		HashMap<StringName, String, StringNameHasher> name_texts;
		for (int i = 0; i < state->get_node_count(); i++) {
			StringName type = state->get_node_type(i);
			StringName name = state->get_node_name(i);
			// Parent paths are built from the paths of the nodes before.
			int parent_idx = state->get_node_parent(i);
			String path;
			// Only earlier entries of node_paths are filled, hence the second test. A parent
			// stored as a path, as in scenes loaded from text, gives -1 and is asked from the
			// state.
			if (parent_idx >= 0 && parent_idx < i) {
				path = node_paths[parent_idx];
			} else {
				NodePath parent = state->get_node_path(i, true);
				path = parent.is_empty() ? String() : _simplified_text(parent);
			}
			// An empty parent path marks the root. No parent field is written for it, and poll()
			// reads that as having no parent.
			if (path == String())
				node_paths.ptrw()[i] = ".";
			else if (path == ".")
				node_paths.ptrw()[i] = name;
			else
				node_paths.ptrw()[i] = path + "/" + String(name);
			NodePath owner_path = state->get_node_owner_path(i);
			String owner = owner_path.is_empty() ? String() : _simplified_text(owner_path);
			Ref<PackedScene> instance = state->get_node_instance(i);
			String instance_placeholder = state->get_node_instance_placeholder(i);
			Vector<StringName> groups = state->get_node_groups(i);

			text += "[node";
			_add_field(text, "name", name);
			// An empty type is left out, and the loader then takes the node as created by an
			// instance.
			if (type != StringName())
				_add_field(text, "type", type);
			if (path != String())
				_add_field(text, "parent", path);
			// The root as owner is what poll() assumes for an ordinary node, so only another owner
			// needs a field.
			if (owner != String() && owner != ".")
				_add_field(text, "owner", owner);
			if (groups.size()) {
				text += " groups=[ ";
				for (int j = 0; j < groups.size(); j++) {
					if (j > 0)
						text += ", ";
					VariantWriter::append_quoted(text, groups[j]);
				}
				text += " ]";
			}
			if (instance_placeholder != String()) {
				text += " instance_placeholder=";
				VariantWriter::append_to_string(instance_placeholder, text);
			}
			if (instance.is_valid()) {
				text += " instance=";
				VariantWriter::append_to_string(instance, text, _write_resources, this);
			}
			text += "]\n\n";

			for (int j = 0; j < state->get_node_property_count(i); j++) {
				// Nodes share property names: each is made into text once.
				StringName pname = state->get_node_property_name(i, j);
				const String *known = name_texts.getptr(pname);
				if (!known) {
					name_texts[pname] = _valprop(pname) + " = ";
					// The entry may have just been created, so it is looked up again; the pointer
					// is used before the next insertion.
					known = name_texts.getptr(pname);
				}
				text += *known;
				Error err = VariantWriter::append_to_string(state->get_node_property_value(i, j), text, _write_resources, this);
				if (err)
					return err;
				text += "\n";
			}
			if (state->get_node_property_count(i))
				text += "\n";
			flush(false);
		}

		for (int i = 0; i < state->get_connection_count(); i++) {
			String connstr = "[connection";
			connstr += _tag_field("signal", String(state->get_connection_signal(i)));
			connstr += _tag_field("from", _simplified_text(state->get_connection_source(i)));
			connstr += _tag_field("to", _simplified_text(state->get_connection_target(i)));
			connstr += _tag_field("method", String(state->get_connection_method(i)));
			Array binds = state->get_connection_binds(i);
			int flags = state->get_connection_flags(i);
			// poll() fills in the default when the field is missing, so writing it would only
			// lengthen the file.
			if (flags != DEFAULT_CONNECTION_FLAGS)
				connstr += _tag_field("flags", flags);
			if (binds.size()) {
				connstr += " binds= ";
				Error err = VariantWriter::append_to_string(binds, connstr, _write_resources, this);
				if (err)
					return err;
			}
			text += connstr + "]\n\n";
			flush(false);
		}

		Vector<NodePath> editable_instances = state->get_editable_instances();
		text += "\n";
		for (int i = 0; i < editable_instances.size(); i++)
			text += "[editable" + _tag_field("path", String(editable_instances[i])) + "]\n";
	}

	// Writes what is left below the size limit; without it the end of the file would be missing
	// from the commit.
	flush(true);
	Error err = w.commit();
	if (err)
		return ERR_CANT_CREATE;

	// Only a complete save gives sub-resources the saved file's paths.
	for (List<RES>::Element *E = takeovers.front(); E; E = E->next())
		E->get()->set_path(p_path + "::" + itos(E->get()->get_subindex()), true);

	return OK;
}

ResourceFormatSaverText *ResourceFormatSaverText::singleton = nullptr;

Error ResourceFormatSaverText::save(const String &p_path, const RES &p_resource, uint32_t p_flags) {
	// A scene file holds a scene: anything else would not read back as what
	// it was ("tscn" files are scenes by their extension alone).
	if ((p_path.ends_with(".sct") || p_path.ends_with(".tscn")) && p_resource->get_type() != "PackedScene")
		return ERR_FILE_UNRECOGNIZED;

	// A new saver for each call, since its tables, flags and depth count belong to a single save.
	ResourceFormatSaverTextInstance saver;
	return saver.save(p_path, p_resource, p_flags);
}

bool ResourceFormatSaverText::recognize(const RES &p_resource) const {
	return true; // all resources
}

// Gives the same split as the loader: scenes are "tscn" and other resources "tres".
void ResourceFormatSaverText::get_recognized_extensions(const RES &p_resource, List<String> *p_extensions) const {
	if (p_resource->get_type() == "PackedScene")
		p_extensions->push_back("tscn");
	else
		p_extensions->push_back("tres");
}

ResourceFormatSaverText::ResourceFormatSaverText() {
	// The pointer goes to the instance constructed last.
	singleton = this;
}
