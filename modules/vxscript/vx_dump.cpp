/*
 * Renders tokens, syntax trees and single values as plain text, with flags choosing how much
 * position detail is added. tokens() steps a tokenizer forward and writes one line per token,
 * while tree() hands a node to a TreeWriter that recurses through the children and indents by
 * depth. Both print constants through VXDump::value(), so a literal looks the same in either dump.
 * The name tables are indexed by enum values and must stay in the order of those enums.
 */
#include "modules/vxscript/vx_dump.h"

#include <stdio.h>

namespace {

typedef VXParser P;

// Indexed by OperatorNode::Operator. A new operator needs its name at the same position as in the
// enum, or the names after it shift.
const char *const operator_names[] = {
	"call",
	"parent_call",
	"yield",
	"extends",
	"index",
	"index_named",
	"neg",
	"pos",
	"not",
	"bit_invert",
	"preinc",
	"predec",
	"inc",
	"dec",
	"in",
	"equal",
	"not_equal",
	"less",
	"less_equal",
	"greater",
	"greater_equal",
	"and",
	"or",
	"add",
	"sub",
	"mul",
	"div",
	"mod",
	"shift_left",
	"shift_right",
	"init_assign",
	"assign",
	"assign_add",
	"assign_sub",
	"assign_mul",
	"assign_div",
	"assign_mod",
	"assign_shift_left",
	"assign_shift_right",
	"assign_bit_and",
	"assign_bit_or",
	"assign_bit_xor",
	"bit_and",
	"bit_or",
	"bit_xor",
	"ternary_if",
	"ternary_else",
};

// Compares only the number of names, so two swapped entries still compile. It also relies on
// OP_TERNARY_ELSE being the last operator.
static_assert(sizeof(operator_names) / sizeof(operator_names[0]) == P::OperatorNode::OP_TERNARY_ELSE + 1, "a name per operator");

// Indexed directly by rpc_mode, so the order must follow the enum in ScriptInstance. Both users
// skip RPC_MODE_DISABLED before they look up a name.
const char *const rpc_names[] = { "disabled", "remote", "sync", "master", "slave" };

// Double-quoted, with backslash, quote, line feed, tab and carriage return
// escaped and every other control character as \uXXXX.
String quoted(const String &p_text) {
	String s = "\"";
	for (int i = 0; i < p_text.length(); i++) {
		CharType c = p_text[i];
		switch (c) {
			case '\\': s += "\\\\"; break;
			case '"': s += "\\\""; break;
			case '\n': s += "\\n"; break;
			case '\t': s += "\\t"; break;
			case '\r': s += "\\r"; break;
			default:
				if (c < 0x20 || c == 0x7F || c == 0xFFFF) {
					char buf[8];
					snprintf(buf, sizeof(buf), "\\u%04x", (unsigned)c);
					s += buf;
				} else {
					s += c;
				}
		}
	}
	return s + "\"";
}

// 9 significant digits identify a float exactly and 17 a double, so different values never print
// alike. 0.1 gives 0.100000001 in single precision and 0.10000000000000001 otherwise. A whole
// number such as 2.0 prints as plain 2, and only the "float" prefix added by value() tells it from
// an integer.
String real_text(double p_value, int p_flags) {
	char buf[64];
	if (p_flags & VXDump::DUMP_SINGLE_PRECISION)
		snprintf(buf, sizeof(buf), "%.9g", (double)(float)p_value);
	else
		snprintf(buf, sizeof(buf), "%.17g", p_value);
	return String(buf);
}

// Puts p_sep between names only, so an empty list gives an empty string and a single name stands
// alone.
String names(const Vector<StringName> &p_names, const char *p_sep) {
	String s;
	for (int i = 0; i < p_names.size(); i++) {
		if (i)
			s += p_sep;
		s += String(p_names[i]);
	}
	return s;
}

// Collects the whole dump in out while node(), block() and class_node() call each other down the
// tree. Depth travels as a parameter, so nothing has to be restored on the way back. flags has no
// default and must be set before the first call.
struct TreeWriter {
	int flags;
	String out;

	// The result carries its own leading space, such as " @12:5", so callers can append it
	// unconditionally. DUMP_COLUMNS has an effect only together with DUMP_POSITIONS.
	String pos(const P::Node *p_node) const {
		if ((flags & VXDump::DUMP_POSITIONS) == 0)
			return String();
		String s = " @" + itos(p_node->line);
		if (flags & VXDump::DUMP_COLUMNS)
			s += ":" + itos(p_node->column);
		return s;
	}

	void line(int p_indent, const String &p_text) {
		for (int i = 0; i < p_indent; i++)
			out += "  ";
		out += p_text;
		out += "\n";
	}

	// A null block still gets a line, "initializer none" for instance, which keeps it distinct
	// from a block that exists but has no statements.
	void block(const P::BlockNode *p_block, int p_indent, const String &p_label) {
		if (!p_block) {
			line(p_indent, p_label + " none");
			return;
		}
		// The end line is printed whatever the flags are, unlike the start position from pos().
		String text = p_label + " block" + pos(p_block) + " end=" + itos(p_block->end_line);
		if (p_block->variables.size()) {
			text += " locals(";
			for (int i = 0; i < p_block->variables.size(); i++) {
				if (i)
					text += ", ";
				text += String(p_block->variables[i]);
				// variable_lines runs parallel to variables and must have an entry for each one.
				// With DUMP_LINES the list reads like locals(a:3, b:5).
				if (flags & VXDump::DUMP_LINES)
					text += ":" + itos(p_block->variable_lines[i]);
			}
			text += ")";
		}
		line(p_indent, text);
		for (int i = 0; i < p_block->statements.size(); i++)
			node(p_block->statements[i], p_indent + 1);
	}

	// Members come out grouped by kind in a fixed order, not in source order. Subclasses come last
	// and recurse one level deeper.
	void class_node(const P::ClassNode *c, int p_indent) {
		String text = "class " + quoted(c->name);
		if (c->tool)
			text += " tool";
		if (c->extends_used) {
			text += " extends(";
			// File and class path are each optional, and the comma appears only when both exist:
			// extends("a.vx", B.C), extends("a.vx") or extends(B.C).
			if (!c->extends_file.empty()) {
				text += quoted(c->extends_file);
				if (c->extends_class.size())
					text += ", ";
			}
			text += names(c->extends_class, ".") + ")";
		}
		text += pos(c) + " end=" + itos(c->end_line);
		line(p_indent, text);

		int in = p_indent + 1;
		for (int i = 0; i < c->signals.size(); i++)
			line(in, "signal " + String(c->signals[i].name) + "(" + names(c->signals[i].arguments, ", ") + ")");
		for (int i = 0; i < c->constant_expressions.size(); i++) {
			line(in, "const " + String(c->constant_expressions[i].identifier));
			node(c->constant_expressions[i].expression, in + 1);
		}
		for (int i = 0; i < c->variables.size(); i++) {
			const P::ClassNode::Member &m = c->variables[i];
			String t = "var " + String(m.identifier);
			// A type of NIL marks a variable that is not exported.
			if (m._export.type != Variant::NIL) {
				t += " export(" + Variant::get_type_name(m._export.type) + ", hint=" + itos(m._export.hint) + " " + quoted(m._export.hint_string) + ", usage=" + itos(m._export.usage) + ")";
			}
			// One accessor is enough to print the pair. The other slot then stays blank, as in
			// setget(set_x, ), so the position still tells setter from getter.
			if (!m.setter.empty() || !m.getter.empty())
				t += " setget(" + String(m.setter) + ", " + String(m.getter) + ")";
			// The String wrapper is needed because C++ cannot add two C strings with +. The same
			// applies to the other literals joined to a table name.
			if (m.rpc_mode != ScriptInstance::RPC_MODE_DISABLED)
				t += String(" rpc=") + rpc_names[m.rpc_mode];
			if (flags & VXDump::DUMP_LINES)
				t += " line=" + itos(m.line);
			line(in, t);
			// Without this test a variable that has no expression would get a "null" child from
			// node().
			if (m.expression)
				node(m.expression, in + 1);
		}
		block(c->initializer, in, "initializer");
		block(c->ready, in, "ready");
		for (int i = 0; i < c->functions.size(); i++)
			node(c->functions[i], in);
		for (int i = 0; i < c->static_functions.size(); i++)
			node(c->static_functions[i], in);
		for (int i = 0; i < c->subclasses.size(); i++)
			class_node(c->subclasses[i], in);
	}

	// Dispatches on the type tag, and each static_cast depends on that tag matching the real class
	// of the node. A null child is written as "null" instead of being dropped, so the siblings
	// after it keep their place in the output. A type without a case writes nothing.
	void node(const P::Node *p_node, int p_indent) {
		if (!p_node) {
			line(p_indent, "null");
			return;
		}
		switch (p_node->type) {
			case P::Node::TYPE_CLASS:
				class_node(static_cast<const P::ClassNode *>(p_node), p_indent);
				break;
			case P::Node::TYPE_FUNCTION: {
				const P::FunctionNode *f = static_cast<const P::FunctionNode *>(p_node);
				String t = "func " + String(f->name) + "(" + names(f->arguments, ", ") + ")";
				if (f->_static)
					t += " static";
				if (f->rpc_mode != ScriptInstance::RPC_MODE_DISABLED)
					t += String(" rpc=") + rpc_names[f->rpc_mode];
				line(p_indent, t + pos(f));
				// Defaults are listed by index without the argument they belong to. Each
				// expression sits one level below its own "default" line, so neighbouring
				// expressions cannot run together.
				for (int i = 0; i < f->default_values.size(); i++) {
					line(p_indent + 1, "default");
					node(f->default_values[i], p_indent + 2);
				}
				block(f->body, p_indent + 1, "body");
			} break;
			case P::Node::TYPE_BUILT_IN_FUNCTION: {
				const P::BuiltInFunctionNode *b = static_cast<const P::BuiltInFunctionNode *>(p_node);
				line(p_indent, String("built_in_function ") + VXFunctions::get_func_name(b->function) + pos(b));
			} break;
			case P::Node::TYPE_BLOCK:
				block(static_cast<const P::BlockNode *>(p_node), p_indent, "");
				break;
			case P::Node::TYPE_IDENTIFIER:
				line(p_indent, "identifier " + String(static_cast<const P::IdentifierNode *>(p_node)->name) + pos(p_node));
				break;
			case P::Node::TYPE_TYPE:
				line(p_indent, "type " + Variant::get_type_name(static_cast<const P::TypeNode *>(p_node)->vtype) + pos(p_node));
				break;
			case P::Node::TYPE_CONSTANT:
				line(p_indent, "constant " + VXDump::value(static_cast<const P::ConstantNode *>(p_node)->value, flags) + pos(p_node));
				break;
			case P::Node::TYPE_ARRAY: {
				const P::ArrayNode *a = static_cast<const P::ArrayNode *>(p_node);
				line(p_indent, "array" + pos(a));
				for (int i = 0; i < a->elements.size(); i++)
					node(a->elements[i], p_indent + 1);
			} break;
			case P::Node::TYPE_DICTIONARY: {
				const P::DictionaryNode *d = static_cast<const P::DictionaryNode *>(p_node);
				line(p_indent, "dictionary" + pos(d));
				for (int i = 0; i < d->elements.size(); i++) {
					// Key and value are written at the same depth, so only their order under
					// "pair" tells them apart.
					line(p_indent + 1, "pair");
					node(d->elements[i].key, p_indent + 2);
					node(d->elements[i].value, p_indent + 2);
				}
			} break;
			case P::Node::TYPE_SELF:
				line(p_indent, "self" + pos(p_node));
				break;
			case P::Node::TYPE_OPERATOR: {
				const P::OperatorNode *o = static_cast<const P::OperatorNode *>(p_node);
				line(p_indent, String("operator ") + VXDump::operator_name(o->op) + pos(o));
				for (int i = 0; i < o->arguments.size(); i++)
					node(o->arguments[i], p_indent + 1);
			} break;
			case P::Node::TYPE_CONTROL_FLOW: {
				const P::ControlFlowNode *cf = static_cast<const P::ControlFlowNode *>(p_node);
				// Indexed by cf_type, so the order must follow that enum.
				static const char *const cf_names[] = { "if", "for", "while", "switch", "break", "continue", "return" };
				line(p_indent, String("control_flow ") + cf_names[cf->cf_type] + pos(cf));
				for (int i = 0; i < cf->arguments.size(); i++)
					node(cf->arguments[i], p_indent + 1);
				// A missing body or else branch leaves no line at all, in contrast to the "none"
				// that block() would write. Statements without a body thus stay short.
				if (cf->body)
					block(cf->body, p_indent + 1, "body");
				if (cf->body_else)
					block(cf->body_else, p_indent + 1, "else");
			} break;
			case P::Node::TYPE_LOCAL_VAR: {
				const P::LocalVarNode *lv = static_cast<const P::LocalVarNode *>(p_node);
				line(p_indent, "local_var " + String(lv->name) + (lv->assign ? String(" assigned") : String()) + pos(lv));
			} break;
			case P::Node::TYPE_ASSERT: {
				const P::AssertNode *an = static_cast<const P::AssertNode *>(p_node);
				line(p_indent, "assert" + pos(an));
				node(an->condition, p_indent + 1);
			} break;
			case P::Node::TYPE_BREAKPOINT:
				line(p_indent, "breakpoint" + pos(p_node));
				break;
			case P::Node::TYPE_NEWLINE:
				// Here the line number depends on DUMP_LINES and not on DUMP_POSITIONS, so pos()
				// cannot be used.
				line(p_indent, "newline" + ((flags & VXDump::DUMP_LINES) ? " @" + itos(p_node->line) : String()));
				break;
		}
	}
};

} // namespace

// An index outside the table yields "<error>" instead of reading past its end.
const char *VXDump::operator_name(VXParser::OperatorNode::Operator p_op) {
	ERR_FAIL_INDEX_V((int)p_op, (int)(sizeof(operator_names) / sizeof(operator_names[0])), "<error>");
	return operator_names[p_op];
}

// The type prefix keeps values apart that would otherwise read the same: int 1, float 1 and String
// "1". Arrays and dictionaries call this again for their contents with the same flags, giving for
// example Array [int 1, bool true].
String VXDump::value(const Variant &p_value, int p_flags) {
	switch (p_value.get_type()) {
		case Variant::NIL:
			return "null";
		case Variant::BOOL:
			return bool(p_value) ? "bool true" : "bool false";
		case Variant::INT:
			return "int " + itos((int)p_value);
		case Variant::REAL:
			return "float " + real_text((double)p_value, p_flags);
		case Variant::STRING:
			return "String " + quoted(p_value);
		case Variant::NODE_PATH:
			return "NodePath " + quoted(String(NodePath(p_value)));
		case Variant::ARRAY: {
			Array a = p_value;
			String s = "Array [";
			for (int i = 0; i < a.size(); i++) {
				if (i)
					s += ", ";
				s += value(a[i], p_flags);
			}
			return s + "]";
		}
		case Variant::DICTIONARY: {
			Dictionary d = p_value;
			List<Variant> keys;
			d.get_key_list(&keys);
			String s = "Dictionary {";
			bool first = true;
			// Pairs follow the order of get_key_list(); nothing is sorted here. The list has no
			// index to test, hence the first flag for the separator.
			for (const List<Variant>::Element *E = keys.front(); E; E = E->next()) {
				if (!first)
					s += ", ";
				first = false;
				s += value(E->get(), p_flags) + ": " + value(d[E->get()], p_flags);
			}
			return s + "}";
		}
		case Variant::OBJECT: {
			Object *obj = p_value;
			return obj ? "Object " + obj->get_type() : String("Object null");
		}
		// The remaining types use their own string conversion, so numbers inside them do not pass
		// through real_text() and DUMP_SINGLE_PRECISION does not affect them.
		default:
			return Variant::get_type_name(p_value.get_type()) + " " + quoted(String(p_value));
	}
}

// Reads from the tokenizer's current token and moves it along, so the caller gets it back at a
// later position. When p_max_tokens runs out, the text simply ends, with no mark that tokens
// remain; a limit of 0 gives an empty string.
String VXDump::tokens(VXTokenizer *p_tokenizer, int p_flags, int p_max_tokens) {
	String out;
	for (int count = 0; count < p_max_tokens; count++) {
		VXTokenizer::Token tk = p_tokenizer->get_token();
		String t;
		if (p_flags & DUMP_POSITIONS) {
			t = "@" + itos(p_tokenizer->get_token_line());
			if (p_flags & DUMP_COLUMNS)
				t += ":" + itos(p_tokenizer->get_token_column());
			t += " ";
		}
		t += VXTokenizer::get_token_name(tk);
		switch (tk) {
			case VXTokenizer::TK_IDENTIFIER:
				t += " " + String(p_tokenizer->get_token_identifier());
				break;
			case VXTokenizer::TK_CONSTANT:
				t += " " + value(p_tokenizer->get_token_constant(), p_flags);
				break;
			case VXTokenizer::TK_BUILT_IN_TYPE:
				t += " " + Variant::get_type_name(p_tokenizer->get_token_type());
				break;
			case VXTokenizer::TK_BUILT_IN_FUNC:
				t += String(" ") + VXFunctions::get_func_name(p_tokenizer->get_token_built_in_func());
				break;
			case VXTokenizer::TK_NEWLINE:
				t += " indent=" + itos(p_tokenizer->get_token_line_indent());
				break;
			case VXTokenizer::TK_ERROR:
				t += " " + quoted(p_tokenizer->get_token_error());
				break;
			default:
				break;
		}
		out += t + "\n";
		// Tested after the line is written, so the end or error token is still shown. The break
		// also skips advance(), which leaves the tokenizer on that token.
		if (tk == VXTokenizer::TK_EOF || tk == VXTokenizer::TK_ERROR)
			break;
		p_tokenizer->advance();
	}
	return out;
}

// The root starts at indent 0, and a null p_node gives the single line "null".
String VXDump::tree(const VXParser::Node *p_node, int p_flags) {
	TreeWriter w;
	w.flags = p_flags;
	w.node(p_node, 0);
	return w.out;
}
