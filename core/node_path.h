/*
 * Declares a value type for node paths whose copies share one counted record, with a hasher for
 * use in hash tables. Copying and assigning handle just a pointer and a count, so the parts are
 * parsed once and not duplicated with each copy.
 */
#ifndef VX_NODE_PATH_H
#define VX_NODE_PATH_H

#include "core/string_name.h"
#include "core/ustring.h"

// A shared, parsed path through the node tree: names separated by '/',
// absolute when it starts with '/', then ':'-separated sub-names ending in a
// property ("/root/player:transform:origin:x").
class NodePath {
	// Shared by the handles that point to it; refcount is their number, and the last one to let go
	// deletes the record.
	struct Data {
		uint32_t refcount; // atomic
		StringName property;
		Vector<StringName> path;
		Vector<StringName> subpath;
		bool absolute;
	};

	// Null is the empty path; is_empty() tests nothing else.
	Data *data = nullptr;
	void unref();

public:
	NodePath() {}
	NodePath(const NodePath &p_path);
	NodePath(const String &p_path);
	NodePath(const char *p_path) : NodePath(String(p_path)) {}
	NodePath(const Vector<StringName> &p_path, bool p_absolute, const String &p_property = "");
	NodePath(const Vector<StringName> &p_path, const Vector<StringName> &p_subpath, bool p_absolute, const String &p_property = "");
	~NodePath();
	NodePath &operator=(const NodePath &p_path);

	bool is_absolute() const;
	bool is_empty() const;
	int get_name_count() const;
	StringName get_name(int p_idx) const;
	int get_subname_count() const;
	StringName get_subname(int p_idx) const;
	Vector<StringName> get_names() const;
	Vector<StringName> get_subnames() const;
	StringName get_property() const;

	NodePath rel_path_to(const NodePath &p_np) const;
	void prepend_period();
	void simplify();
	NodePath simplified() const;

	operator String() const;
	uint32_t hash() const;
	bool operator==(const NodePath &p_path) const;
	bool operator!=(const NodePath &p_path) const;
};

struct NodePathHasher {
	static _ALWAYS_INLINE_ uint32_t hash(const NodePath &p_path) { return p_path.hash(); }
};

#endif
