#ifndef VX_GLOBALS_H
#define VX_GLOBALS_H

#include "core/map.h"
#include "core/object.h"
#include "core/set.h"

class Mutex;

// The process-wide store of project settings. Its dynamic properties are the
// settings ("section/key" names); it also converts between "res://" paths and
// operating-system paths and keeps the registry of engine singletons.
class Globals : public Object {
	OBJ_TYPE(Globals, Object);

public:
	typedef Map<String, Variant> CustomMap;

	struct Singleton {
		StringName name;
		Object *ptr = nullptr;
		Singleton(const StringName &p_name = StringName(), Object *p_ptr = nullptr) :
				name(p_name),
				ptr(p_ptr) {}
	};

	enum {
		// Orders from here on mark settings first met in a file and not yet
		// registered by code.
		NO_ORDER_BASE = 1 << 18,
		// Order of the extra values handed to save_custom.
		CUSTOM_ORDER = (1 << 28) - 1,
	};

protected:
	struct VariantContainer {
		int order = 0;
		bool persisting = false;
		Variant value;
		bool overridden = false;
		VariantContainer() {}
		VariantContainer(const Variant &p_value, int p_order, bool p_persisting = false) :
				order(p_order),
				persisting(p_persisting),
				value(p_value) {}
	};

	bool registering_order = true;
	int last_order = 0;
	Map<StringName, VariantContainer> props;
	String resource_path;
	Map<StringName, PropertyInfo> custom_property_info;
	bool using_datapack = false;
	List<Singleton> singletons;
	Map<StringName, Object *> singleton_objects;
	Mutex *mutex = nullptr;

	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;

	static Globals *singleton;

	void _set_unlocked(const StringName &p_name, const Variant &p_value, bool p_from_override = false);

	Error _load_settings(const String &p_path);
	Error _load_settings_binary(const String &p_path);
	bool _load_settings_from_folder(const String &p_folder);
	bool _load_resource_pack(const String &p_pack);

	Error _save_settings_text(const String &p_file, const Map<String, List<String> > &p_props, const CustomMap &p_custom);
	Error _save_settings_binary(const String &p_file, const Map<String, List<String> > &p_props, const CustomMap &p_custom);

	void _add_property_info_bind(const Dictionary &p_info);
	Object *_get_singleton_object_bind(const String &p_name) const;
	Error _save_custom_bind(const String &p_file);

	static void _bind_methods();

public:
	bool has(String p_var) const;
	String localize_path(const String &p_path) const;
	String globalize_path(const String &p_path) const;

	void set_persisting(const String &p_name, bool p_persist);
	bool is_persisting(const String &p_name) const;

	String get_resource_path() const;

	static Globals *get_singleton();

	void clear(const String &p_name);
	int get_order(const String &p_name) const;
	void set_order(const String &p_name, int p_order);

	// Registers p_default for a setting that does not exist yet; a setting
	// first met in a file moves to the registration position.
	Variant global_def(const String &p_name, const Variant &p_default);

	Error setup(const String &p_path, const String &p_main_pack);

	Error save_custom(const String &p_path = "", const CustomMap &p_custom = CustomMap(), const Set<String> &p_ignore_masks = Set<String>());
	Error save();
	void set_custom_property_info(const String &p_prop, const PropertyInfo &p_info);

	void add_singleton(const Singleton &p_singleton);
	void get_singletons(List<Singleton> *p_singletons);
	bool has_singleton(const String &p_name) const;
	Object *get_singleton_object(const String &p_name) const;

	bool load_resource_pack(const String &p_pack);
	bool is_using_datapack() const;

	void register_global_defaults();

	// The text settings codec (engine.cfg, override.cfg).
	static Variant decode_setting_value(const String &p_text);
	static String encode_setting_value(const Variant &p_value);

	Globals();
	~Globals();
};

// Reads a setting, registering p_default first when it does not exist yet.
Variant _GLOBAL_DEF(const String &p_var, const Variant &p_default);
#define GLOBAL_DEF(m_var, m_value) _GLOBAL_DEF(m_var, m_value)

#endif
