/*
 * Checks NodePath by parsing text, reading the pieces back and turning the path into text again,
 * then covers equality, hashing, simplifying, relative paths and building from vectors. Tables of
 * cases drive the larger tests, with the text of the row streamed into most checks to name the one
 * that failed. Error messages are compared as exact strings through ErrorCapture, so rewording a
 * checked condition in the library breaks these tests.
 */
#include <gtest/gtest.h>

#include "core/node_path.h"
#include "strings_env.h"
#include "tests/harness/error_capture.h"

// Converts to std::string so that a whole list can be compared, and printed on a mismatch, in one
// EXPECT_EQ.
static std::vector<std::string> names(const Vector<StringName> &p_v) {
	std::vector<std::string> out;
	for (int i = 0; i < p_v.size(); i++)
		out.push_back(u8(String(p_v[i])));
	return out;
}

// The piece after the last colon becomes the property and those before it the subnames, so
// "n:sub:" has the subname "sub" and an empty property.
TEST(NodePath, Parsing) {
	struct Case {
		const char *text;
		bool absolute, empty;
		std::vector<std::string> names, subnames;
		// The text form differs from the input where parsing drops something: "a//b/" comes back
		// as "a/b".
		const char *property, *text_form;
	} cases[] = {
		{ "/root/./a/../b:x:y", true, false, { "root", ".", "a", "..", "b" }, { "x" }, "y", "/root/./a/../b:x:y" },
		{ "a/b", false, false, { "a", "b" }, {}, "", "a/b" },
		{ "/", true, false, {}, {}, "", "/" },
		{ "a//b/", false, false, { "a", "b" }, {}, "", "a/b" }, // empty pieces skipped
		{ ":prop", false, false, {}, {}, "prop", ":prop" },
		{ "node:", false, false, { "node" }, {}, "", "node" }, // empty property
		{ "n:sub:", false, false, { "n" }, { "sub" }, "", "n:sub" },
		{ "../x:a:b:c", false, false, { "..", "x" }, { "a", "b" }, "c", "../x:a:b:c" },
		{ "", false, true, {}, {}, "", "" },
		{ "//", true, false, {}, {}, "", "/" },
	};
	for (const Case &c : cases) {
		NodePath np(c.text);
		EXPECT_EQ(np.is_absolute(), c.absolute) << c.text;
		EXPECT_EQ(np.is_empty(), c.empty) << c.text;
		EXPECT_EQ(names(np.get_names()), c.names) << c.text;
		EXPECT_EQ(names(np.get_subnames()), c.subnames) << c.text;
		EXPECT_EQ(np.get_name_count(), (int)c.names.size());
		EXPECT_EQ(np.get_subname_count(), (int)c.subnames.size());
		EXPECT_EQ(u8(String(np.get_property())), c.property) << c.text;
		EXPECT_EQ(u8(String(np)), c.text_form) << c.text;
	}
}

// An empty subname empties the whole path, whereas an empty piece between slashes is just skipped.
TEST(NodePath, EmptySubnameAborts) {
	ErrorCapture ec;
	NodePath np("a::b");
	EXPECT_TRUE(np.is_empty());
	EXPECT_EQ(ec.last(), "Method/Function Failed.");
	EXPECT_EQ(ec.count(), 1u);
	// The last empty piece could pass as an empty property, but the one before it is a subname.
	NodePath np2(":a::");
	EXPECT_TRUE(np2.is_empty());
}

TEST(NodePath, Accessors) {
	NodePath np("a/b:s:p");
	EXPECT_TRUE(np.get_name(1) == StringName("b"));
	EXPECT_TRUE(np.get_subname(0) == StringName("s"));
	ErrorCapture ec;
	// Two names make 2 the first index out of range; the result is an empty name plus one error.
	EXPECT_TRUE(np.get_name(2).empty());
	EXPECT_EQ(ec.last(), "Index p_idx out of size (data->path.size()).");
	EXPECT_TRUE(np.get_subname(-1).empty());
	EXPECT_EQ(ec.last(), "Index p_idx out of size (data->subpath.size()).");
	EXPECT_TRUE(NodePath().get_name(0).empty());
	EXPECT_EQ(ec.last(), "Index p_idx out of size (data->path.size()).");
	EXPECT_EQ(ec.count(), 3u);
}

TEST(NodePath, EqualityAndHash) {
	struct Case {
		const char *a, *b;
		bool equal;
	} cases[] = {
		{ "/a/b:c", "/a/b:c", true },
		{ "a//b", "a/b", true },
		{ "/a/b", "a/b", false },
		{ "a/b:c", "a/b:d", false },
		{ "a/b:x:c", "a/b:c", false },
		{ "a/b", "a/c", false },
		{ "", "", true },
		{ "", "a", false },
	};
	for (const Case &c : cases) {
		NodePath a(c.a), b(c.b);
		EXPECT_EQ(a == b, c.equal) << c.a << " == " << c.b;
		EXPECT_EQ(a != b, !c.equal) << c.a << " != " << c.b;
		// Unequal paths may share a hash, so nothing is asserted for them.
		if (c.equal) {
			EXPECT_EQ(a.hash(), b.hash()) << c.a;
		}
	}
	EXPECT_EQ(NodePath().hash(), 0u);
	NodePath np("/x:p");
	// The leading 1 is the absolute flag, XORed with the hashes of the name and the property.
	uint32_t expect = 1u ^ StringName("x").hash() ^ StringName("p").hash();
	EXPECT_EQ(np.hash(), expect);
	EXPECT_EQ(NodePathHasher::hash(np), expect);
}

TEST(NodePath, Simplify) {
	struct Case {
		const char *text, *expect;
	} cases[] = {
		{ "/root/./a/../b:x:y", "/root/b:x:y" },
		{ ".", "." }, // one name is left alone
		{ "..", ".." },
		{ "a/..", "." }, // nothing left: a single "."
		{ "../../a", "../../a" }, // ".." after ".." stays
		{ "./../a", "../a" },
		{ "a/b/../../c", "c" },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(u8(String(NodePath(c.text).simplified())), c.expect) << c.text;
		// The in-place form must agree with the simplified copy: in "a/b/../../c" the two ".."
		// cancel b, then a.
		NodePath np(c.text);
		np.simplify();
		EXPECT_EQ(u8(String(np)), c.expect) << c.text;
	}
}

TEST(NodePath, SimplifyLeavesCopiesAlone) {
	NodePath a("x/./y");
	NodePath b = a;
	b.simplify();
	EXPECT_EQ(u8(String(b)), "x/y");
	EXPECT_EQ(u8(String(a)), "x/./y");
	NodePath c("p/q");
	NodePath d = c;
	d.prepend_period();
	EXPECT_EQ(u8(String(d)), "./p/q");
	EXPECT_EQ(u8(String(c)), "p/q");
	d.prepend_period(); // already explicit
	EXPECT_EQ(u8(String(d)), "./p/q");
	// An absolute path takes no leading period.
	NodePath abs("/r");
	abs.prepend_period();
	EXPECT_EQ(u8(String(abs)), "/r");
}

// Shared leading names drop out and each name left in the source becomes "..": from "/root/a/b" to
// "/root/c" only root is shared, giving "../../c".
TEST(NodePath, RelPathTo) {
	struct Case {
		const char *from, *to, *expect;
	} cases[] = {
		{ "/root/a/b", "/root/c", "../../c" },
		{ "/root/a", "/root/a/b/c", "b/c" },
		{ "/root/a", "/root/a", "." },
		{ "/root/a", "/root/a:p", ".:p" },
		{ "/root/x", "/root/y:s:p", "../y:s:p" },
	};
	for (const Case &c : cases) {
		NodePath rel = NodePath(c.from).rel_path_to(NodePath(c.to));
		EXPECT_FALSE(rel.is_absolute());
		EXPECT_EQ(u8(String(rel)), c.expect) << c.from << " -> " << c.to;
	}
	ErrorCapture ec;
	// Both ends must be absolute; the message tells which one was not.
	EXPECT_TRUE(NodePath("a").rel_path_to(NodePath("/b")).is_empty());
	EXPECT_EQ(ec.last(), "Condition ' !is_absolute() ' is true. returned: NodePath()");
	EXPECT_TRUE(NodePath("/a").rel_path_to(NodePath("b")).is_empty());
	EXPECT_EQ(ec.last(), "Condition ' !p_np.is_absolute() ' is true. returned: NodePath()");
}

TEST(NodePath, BuiltFromVectors) {
	Vector<StringName> path;
	path.push_back("a");
	path.push_back("b");
	Vector<StringName> sub;
	sub.push_back("s");
	NodePath np(path, sub, true, "prop");
	EXPECT_EQ(u8(String(np)), "/a/b:s:prop");
	EXPECT_TRUE(np == NodePath("/a/b:s:prop"));
	// With no names and no absolute flag the path counts as empty, just like one parsed from "".
	EXPECT_TRUE(NodePath(Vector<StringName>(), false).is_empty());
}
