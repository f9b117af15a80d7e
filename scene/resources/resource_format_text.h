#ifndef VX_RESOURCE_FORMAT_TEXT_H
#define VX_RESOURCE_FORMAT_TEXT_H

#include "core/hash_map.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/io/variant_parser.h"
#include "core/os/file_access.h"
#include "scene/resources/packed_scene.h"

// Reads a text resource (".tres") or scene (".tscn"): a header tag, then
// one tag per poll (an external resource, a sub-resource with its
// properties, the main resource, a node, a connection or an editable path).
class ResourceInteractiveLoaderText : public ResourceInteractiveLoader {
	OBJ_TYPE(ResourceInteractiveLoaderText, ResourceInteractiveLoader);

	String local_path;
	String res_path;
	String error_text;

	FileAccess *f = nullptr;
	VariantParser::StreamFile stream;

	struct ExtResource {
		String path;
		String type;
	};

	bool is_scene = false;
	String res_type;

	// While renaming dependencies, references resolve to null unread.
	bool ignore_resource_parsing = false;

	Map<int, ExtResource> ext_resources;

	int resources_total = 0;
	int resource_current = 0;

	VariantParser::Tag next_tag;
	int lines = 0;

	// Everything loaded or made, kept referenced while the loader lives.
	List<RES> resource_cache;

	Ref<PackedScene> packed_scene;
	// The names the scene state has, by text.
	HashMap<StringName, int, StringNameHasher> name_indices;
	// Names looked up lately, by the identity of their text: the parser
	// hands out a repeated property, type or group name as one shared text,
	// so a hit here skips hashing it for name_indices. (A slot holds its
	// text, which keeps the address from being reused by another.)
	struct NameSlot {
		String name;
		int index = -1;
	};
	enum {
		NAME_SLOTS = 64
	};
	NameSlot name_slots[NAME_SLOTS];
	// Parent paths by their text.
	HashMap<String, NodePath> parent_paths;
	// The parent path of the node before, by the identity of its text.
	String last_parent_text;
	NodePath last_parent_path;
	int _add_name(SceneState *p_state, const String &p_name, bool p_repeats = true);
	Error error = OK;
	RES resource;

	VariantParser::ResourceParser rp;

	friend class ResourceFormatLoaderText;

	// The value parser's callbacks for "SubResource", "ExtResource" and
	// "Resource": one of the member functions below on this loader.
	template <Error (ResourceInteractiveLoaderText::*M)(VariantParser::Stream *, Ref<Resource> &, int &, String &)>
	static Error _callback(void *p_self, VariantParser::Stream *p_stream, Ref<Resource> &r_res, int &line, String &r_err_str) {
		return (static_cast<ResourceInteractiveLoaderText *>(p_self)->*M)(p_stream, r_res, line, r_err_str);
	}
	Error _parse_sub_resource(VariantParser::Stream *p_stream, Ref<Resource> &r_res, int &line, String &r_err_str);
	Error _parse_ext_resource(VariantParser::Stream *p_stream, Ref<Resource> &r_res, int &line, String &r_err_str);
	Error _parse_resource(VariantParser::Stream *p_stream, Ref<Resource> &r_res, int &line, String &r_err_str);

	// A path written relative to the file, made a project path.
	String _resolve(const String &p_path) const;
	void _printerr();
	// Records p_error with p_message (printed) and returns it.
	Error _fail(Error p_error, const String &p_message);
	Error _next_tag_or_end(bool p_end_ok);
	Error _finish_scene();
	Resource *_instance(const String &p_type);
	void _close();

public:
	virtual void set_local_path(const String &p_local_path) override;
	virtual Ref<Resource> get_resource() override;
	virtual Error poll() override;
	virtual int get_stage() const override;
	virtual int get_stage_count() const override;

	// Reads the header; takes over p_f.
	void open(FileAccess *p_f, bool p_skip_first_tag = false);
	// The main resource's type, or the empty text; takes over p_f.
	String recognize(FileAccess *p_f);
	void get_dependencies(FileAccess *p_f, List<String> *p_dependencies, bool p_add_types);
	Error rename_dependencies(FileAccess *p_f, const String &p_path, const Map<String, String> &p_map);
	Error get_error() const { return error; }

	ResourceInteractiveLoaderText() {}
	~ResourceInteractiveLoaderText();
};

class ResourceFormatLoaderText : public ResourceFormatLoader {
public:
	virtual Ref<ResourceInteractiveLoader> load_interactive(const String &p_path, Error *r_error = nullptr) override;
	virtual void get_recognized_extensions_for_type(const String &p_type, List<String> *p_extensions) const override;
	virtual void get_recognized_extensions(List<String> *p_extensions) const override;
	virtual bool handles_type(const String &p_type) const override;
	virtual String get_resource_type(const String &p_path) const override;
	virtual void get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types = false) override;
	virtual Error rename_dependencies(const String &p_path, const Map<String, String> &p_map) override;
};

// One save of one resource as text: every sub-resource before the
// resources that use it, the main resource (or the scene's nodes) last.
class ResourceFormatSaverTextInstance {
	enum {
		MAX_WALK_DEPTH = 128,
	};

	String local_path;
	Ref<PackedScene> packed_scene;

	bool takeover_paths = false;
	bool relative_paths = false;
	bool bundle_resources = false;
	bool skip_editor = false;

	Set<RES> resource_set;
	List<RES> saved_resources;
	Map<RES, int> external_resources;
	Map<RES, int> internal_resources;

	int depth = 0;
	bool too_deep = false;

	void _find_resources(const Variant &p_variant, bool p_main = false);
	bool _store_property(const PropertyInfo &p_pi) const;
	static String _write_resources(void *ud, const RES &p_resource);
	String _write_resource(const RES &p_resource);

public:
	Error save(const String &p_path, const RES &p_resource, uint32_t p_flags = 0);
};

class ResourceFormatSaverText : public ResourceFormatSaver {
public:
	static ResourceFormatSaverText *singleton;
	virtual Error save(const String &p_path, const RES &p_resource, uint32_t p_flags = 0) override;
	virtual bool recognize(const RES &p_resource) const override;
	virtual void get_recognized_extensions(const RES &p_resource, List<String> *p_extensions) const override;

	ResourceFormatSaverText();
};

#endif
