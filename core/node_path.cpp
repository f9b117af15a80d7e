/*
 * Parses, compares, edits and prints node paths held in reference-counted records. A handle is
 * either null, which stands for the empty path, or points to a Data record that its copies share,
 * so the accessors test the pointer and answer with empty values when it is null. Text goes
 * through the String constructor into names, sub-names and a property, and the String operator
 * joins them again. The methods that edit in place first detach from a shared record, since
 * writing to it would change the other copies.
 */
#include "core/node_path.h"

// Drops this handle's share; whoever brings the count to 0 deletes the record. The pointer is
// cleared either way, so a second call does nothing.
void NodePath::unref() {
	if (data && __atomic_sub_fetch(&data->refcount, 1, __ATOMIC_ACQ_REL) == 0)
		memdelete(data);
	data = nullptr;
}

NodePath::NodePath(const NodePath &p_path) {
	data = p_path.data;
	if (data)
		__atomic_add_fetch(&data->refcount, 1, __ATOMIC_ACQ_REL);
}

NodePath &NodePath::operator=(const NodePath &p_path) {
	// Self-assignment must stop here: with a count of 1, unref() would delete the very record that
	// is about to be taken.
	if (this == &p_path || data == p_path.data)
		return *this;
	unref();
	data = p_path.data;
	if (data)
		__atomic_add_fetch(&data->refcount, 1, __ATOMIC_ACQ_REL);
	return *this;
}

NodePath::~NodePath() {
	unref();
}

NodePath::NodePath(const Vector<StringName> &p_path, bool p_absolute, const String &p_property) {
	// An absolute path without names still gets a record, since "/" differs from the empty path.
	if (p_path.empty() && p_property.empty() && !p_absolute)
		return;
	data = memnew(Data);
	ERR_FAIL_COND(!data);
	data->refcount = 1;
	data->absolute = p_absolute;
	data->path = p_path;
	data->property = p_property;
}

NodePath::NodePath(const Vector<StringName> &p_path, const Vector<StringName> &p_subpath, bool p_absolute, const String &p_property) {
	if (p_path.empty() && p_subpath.empty() && p_property.empty() && !p_absolute)
		return;
	data = memnew(Data);
	ERR_FAIL_COND(!data);
	data->refcount = 1;
	data->absolute = p_absolute;
	data->path = p_path;
	data->subpath = p_subpath;
	data->property = p_property;
}

// Cuts at the first ':' and splits both halves. "/root/player:transform:origin:x" gives an
// absolute path with the names root and player, the sub-names transform and origin, and the
// property x. With a single ':' the piece after it is the property and there are no sub-names.
NodePath::NodePath(const String &p_path) {
	if (p_path.empty())
		return;

	String path = p_path;
	StringName property;
	Vector<StringName> subpath;

	int colon = path.find(":");
	if (colon != -1) {
		Vector<String> pieces = path.substr(colon + 1, path.length()).split(":");
		for (int i = 0; i < pieces.size(); i++) {
			if (i == pieces.size() - 1) {
				property = pieces[i];
			} else {
				// An empty piece in the middle, as in "a:b::c", is an error and leaves the handle
				// null, because data is assigned further down.
				if (pieces[i].empty()) {
					ERR_FAIL();
				}
				subpath.push_back(pieces[i]);
			}
		}
		path = path.substr(0, colon);
	}

	bool absolute = path.begins_with("/");
	Vector<String> names = path.split("/", false);
	Vector<StringName> path_names;
	for (int i = 0; i < names.size(); i++)
		path_names.push_back(names[i]);

	if (path_names.empty() && !absolute && property == StringName() && subpath.empty())
		return;

	data = memnew(Data);
	ERR_FAIL_COND(!data);
	data->refcount = 1;
	data->absolute = absolute;
	data->path = path_names;
	data->subpath = subpath;
	data->property = property;
}

bool NodePath::is_absolute() const {
	return data ? data->absolute : false;
}

bool NodePath::is_empty() const {
	return !data;
}

int NodePath::get_name_count() const {
	return data ? data->path.size() : 0;
}

StringName NodePath::get_name(int p_idx) const {
	if (!data) {
		_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Index p_idx out of size (data->path.size()).");
		return StringName();
	}
	ERR_FAIL_INDEX_V(p_idx, data->path.size(), StringName());
	return data->path[p_idx];
}

int NodePath::get_subname_count() const {
	return data ? data->subpath.size() : 0;
}

StringName NodePath::get_subname(int p_idx) const {
	if (!data) {
		_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Index p_idx out of size (data->subpath.size()).");
		return StringName();
	}
	ERR_FAIL_INDEX_V(p_idx, data->subpath.size(), StringName());
	return data->subpath[p_idx];
}

Vector<StringName> NodePath::get_names() const {
	return data ? data->path : Vector<StringName>();
}

Vector<StringName> NodePath::get_subnames() const {
	return data ? data->subpath : Vector<StringName>();
}

StringName NodePath::get_property() const {
	return data ? data->property : StringName();
}

NodePath::operator String() const {
	if (!data)
		return String();
	String ret;
	if (data->absolute)
		ret = "/";
	for (int i = 0; i < data->path.size(); i++) {
		if (i > 0)
			ret += "/";
		ret += String(data->path[i]);
	}
	for (int i = 0; i < data->subpath.size(); i++)
		ret += ":" + String(data->subpath[i]);
	if (!data->property.empty())
		ret += ":" + String(data->property);
	return ret;
}

// Equal paths hash alike. XOR ignores the order of the parts, so a/b and b/a share a hash and
// operator== has to tell them apart.
uint32_t NodePath::hash() const {
	if (!data)
		return 0;
	uint32_t h = data->absolute ? 1 : 0;
	for (int i = 0; i < data->path.size(); i++)
		h = h ^ data->path[i].hash();
	for (int i = 0; i < data->subpath.size(); i++)
		h = h ^ data->subpath[i].hash();
	h = h ^ data->property.hash();
	return h;
}

bool NodePath::operator==(const NodePath &p_path) const {
	if (data == p_path.data)
		return true;
	if (!data || !p_path.data)
		return false;
	if (data->absolute != p_path.data->absolute)
		return false;
	if (data->property != p_path.data->property)
		return false;
	return data->path == p_path.data->path && data->subpath == p_path.data->subpath;
}

bool NodePath::operator!=(const NodePath &p_path) const {
	return !(*this == p_path);
}

// Both paths must be absolute. Shared leading names are skipped, each source name left over
// becomes "..", and the rest of the target follows: from /a/b/c to /a/d one name is shared, giving
// ../../d. Sub-names and property come from the target.
NodePath NodePath::rel_path_to(const NodePath &p_np) const {
	ERR_FAIL_COND_V(!is_absolute(), NodePath());
	ERR_FAIL_COND_V(!p_np.is_absolute(), NodePath());

	Vector<StringName> src_dirs = get_names();
	Vector<StringName> dst_dirs = p_np.get_names();

	int common = 0;
	while (common < src_dirs.size() && common < dst_dirs.size() && src_dirs[common] == dst_dirs[common])
		common++;

	Vector<StringName> relpath;
	StringName up("..");
	for (int i = common; i < src_dirs.size(); i++)
		relpath.push_back(up);
	for (int i = common; i < dst_dirs.size(); i++)
		relpath.push_back(dst_dirs[i]);
	if (relpath.empty())
		relpath.push_back(StringName("."));

	return NodePath(relpath, p_np.get_subnames(), false, p_np.get_property());
}

// Makes a relative path explicit ("a/b" becomes "./a/b").
void NodePath::prepend_period() {
	if (!data || data->absolute)
		return;
	if (data->path.size() && String(data->path[0]) == ".")
		return;
	if (data->refcount != 1) {
		// copy-on-write: never change a record others share
		NodePath copy(data->path, data->subpath, data->absolute, data->property);
		*this = copy;
	}
	data->path.insert(0, StringName("."));
}

void NodePath::simplify() {
	if (!data || data->path.size() <= 1)
		return;
	// A shared record is replaced by a private one; the temporary lets go at the end of the block,
	// which brings the new count back to 1.
	if (data->refcount != 1) {
		NodePath copy(data->path, data->subpath, data->absolute, data->property);
		*this = copy;
	}
	StringName dot(".");
	StringName dotdot("..");
	Vector<StringName> &p = data->path;
	for (int i = 0; i < p.size(); i++) {
		if (p[i] == dot) {
			p.remove(i);
			i--;
		} else if (p[i] == dotdot && i > 0 && p[i - 1] != dot && p[i - 1] != dotdot) {
			// Removes the name and the ".." after it, which slides to i - 1 once the name is gone.
			// Stepping back by 2, plus the loop's i++, resumes at the element that took their
			// place: in a/b/../c with i = 2, c lands at index 1 and is examined next.
			p.remove(i - 1);
			p.remove(i - 1);
			i -= 2;
		}
	}
	if (p.empty())
		p.push_back(dot);
}

NodePath NodePath::simplified() const {
	NodePath np = *this;
	np.simplify();
	return np;
}
