/*
 * Loads and saves resources in a binary format, with one object holding the state of each file
 * read and one the state of each save. The format loader overrides load_interactive() but not
 * load(), so a plain load goes through the base class, which polls the returned loader until it
 * reports the end of the file. open() has to come before the polls, since it reads the tables they
 * work from. The saver's format class declares no per-save fields; these sit in a separate
 * instance class, so that nothing gathered for one save leaks into the next.
 */
#ifndef VX_RESOURCE_FORMAT_BINARY_H
#define VX_RESOURCE_FORMAT_BINARY_H

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/os/file_access.h"

// Reads a binary resource file ("RSRC", or "RSCC" for a compressed one):
// one external resource per poll, then one internal resource per poll, the
// main resource last.
class ResourceInteractiveLoaderBinary : public ResourceInteractiveLoader {
	OBJ_TYPE(ResourceInteractiveLoaderBinary, ResourceInteractiveLoader);

	enum {
		// Arrays and dictionaries inside values nest at most this deep.
		MAX_VALUE_DEPTH = 128,
	};

	String local_path;
	String res_path;
	String type;
	Ref<Resource> resource;

	FileAccess *f = nullptr;

	bool endian_swap = false;
	bool use_real64 = false;
	uint64_t importmd_ofs = 0;

	// A reusable buffer kept between string reads instead of one allocated per string.
	Vector<char> str_buf;
	// RES is a counted reference, so an entry keeps its resource alive at least as long as this
	// loader.
	List<RES> resource_cache;

	Vector<StringName> string_map;

	struct ExtResource {
		String path;
		String type;
	};

	struct IntResource {
		String path;
		// 64 bits wide, so that a position beyond 4 GiB still fits.
		uint64_t offset = 0;
	};

	Vector<ExtResource> external_resources;
	Vector<IntResource> internal_resources;

	Map<String, String> remaps;
	Error error = OK;
	int stage = 0;
	int value_depth = 0;

	// Lets the format class reach the private fields directly, since they have few public setters.
	friend class ResourceFormatLoaderBinary;

	uint64_t _remaining() const;
	String get_unicode_string();
	// Success is returned apart from the text, so that an empty string and a failed read stay
	// distinguishable.
	bool _read_string(String &r_string);
	void _advance_padding(uint32_t p_len);
	// The byte total can exceed 32 bits although the count cannot: 0x40000000 elements of 4 bytes
	// are 4294967296 bytes, one more than a uint32_t holds.
	bool _read_numbers(void *p_dst, uint32_t p_count, int p_elem_size);
	template <class T>
	Error _read_number_array(Variant &r_v, const char *p_too_long);
	String _resolve_external(const String &p_path) const;
	Error _parse_image(Variant &r_v);
	Error parse_variant(Variant &r_v);
	void _close();

public:
	virtual void set_local_path(const String &p_local_path) override;
	virtual Ref<Resource> get_resource() override;
	virtual Error poll() override;
	virtual int get_stage() const override;
	virtual int get_stage_count() const override;

	// Stores its own copy of the map, so later changes to the caller's map have no effect here.
	void set_remaps(const Map<String, String> &p_remaps) { remaps = p_remaps; }
	// Reads the header and the tables; takes over p_f.
	void open(FileAccess *p_f);
	// The main resource's type, or the empty text; takes over p_f.
	String recognize(FileAccess *p_f);
	void get_dependencies(FileAccess *p_f, List<String> *p_dependencies, bool p_add_types);
	// open() returns nothing, so this is how a caller learns whether it worked.
	Error get_error() const { return error; }
	Error load_import_metadata(Ref<ResourceImportMetadata> &r_metadata);

	ResourceInteractiveLoaderBinary() {}
	~ResourceInteractiveLoaderBinary();
};

class ResourceFormatLoaderBinary : public ResourceFormatLoader {
public:
	virtual Ref<ResourceInteractiveLoader> load_interactive(const String &p_path, Error *r_error = nullptr) override;
	virtual void get_recognized_extensions_for_type(const String &p_type, List<String> *p_extensions) const override;
	virtual void get_recognized_extensions(List<String> *p_extensions) const override;
	virtual bool handles_type(const String &p_type) const override;
	virtual String get_resource_type(const String &p_path) const override;
	virtual void get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types = false) override;
	virtual Error load_import_metadata(const String &p_path, Ref<ResourceImportMetadata> &r_var) const override;
	virtual Error rename_dependencies(const String &p_path, const Map<String, String> &p_map) override;
};

// One save of one resource to a binary file.
class ResourceFormatSaverBinaryInstance {
	enum {
		// Has to stay equal to the loader's limit: a file nested deeper than the loader accepts
		// could be written but not read back.
		MAX_VALUE_DEPTH = 128,
	};

	String local_path;
	String save_path;

	bool relative_paths = false;
	bool bundle_resources = false;
	bool skip_editor = false;
	bool big_endian = false;
	bool takeover_paths = false;
	FileAccess *f = nullptr;
	String magic;

	Set<Resource *> resource_set;
	// Gives the index for a name, while strings gives the name for an index. The two describe one
	// table and have to grow together.
	HashMap<StringName, int, StringNameHasher> string_map;
	Vector<StringName> strings;

	// Keyed by raw pointer, which keeps nothing alive; the references in external_list and
	// saved_resources do that.
	HashMap<Resource *, int> external_resources;
	Vector<RES> external_list;
	List<RES> saved_resources;

	int depth = 0;
	bool too_deep = false;

	struct Property {
		// An index in place of the name's text, so a name used by many properties needs storing
		// just once.
		int name_idx = 0;
		Variant value;
		PropertyInfo pi;
	};

	struct ResourceData {
		String type;
		List<Property> properties;
	};

	void _pad_buffer(int p_bytes);
	void write_variant(const Variant &p_property, const PropertyInfo &p_hint = PropertyInfo());
	void _find_resources(const Variant &p_variant, bool p_main = false);
	void save_unicode_string(const String &p_string);
	int get_string_index(const String &p_string);
	bool _store_property(const Ref<Resource> &p_res, const PropertyInfo &p_pi) const;

public:
	Error save(const String &p_path, const RES &p_resource, uint32_t p_flags = 0);
};

class ResourceFormatSaverBinary : public ResourceFormatSaver {
public:
	static ResourceFormatSaverBinary *singleton;
	virtual Error save(const String &p_path, const RES &p_resource, uint32_t p_flags = 0) override;
	virtual bool recognize(const RES &p_resource) const override;
	virtual void get_recognized_extensions(const RES &p_resource, List<String> *p_extensions) const override;

	ResourceFormatSaverBinary();
};

#endif
