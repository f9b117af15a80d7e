#ifndef VX_DUMP_H
#define VX_DUMP_H

#include "modules/vxscript/vx_parser.h"
#include "modules/vxscript/vx_tokenizer.h"

// Stable text forms of token streams and syntax trees, for developers and
// for comparing against golden files. One token or one tree node per line;
// child nodes are indented by two spaces under their parent, and every line
// ends with the node's position as "@line:column" (see the flags).
//
// Token lines:   "@1:5 Identifier speed", "@2:1 '\n' indent=4",
//                "@1:9 Constant int 31", "@3:2 Error \"Unknown character\"".
// Tree lines:    "class \"\" extends(\"res://base.vx\", Inner) @1:1 end=9",
//                "var speed export(int, hint=1 \"0,10\", usage=8199) line=3",
//                "operator add @4:10", "constant int 7 @4:8", ...
class VXDump {
public:
	enum Flags {
		DUMP_LINES = 1,
		DUMP_COLUMNS = 2,
		DUMP_POSITIONS = DUMP_LINES | DUMP_COLUMNS,
		// Reals as the nearest single-precision value: what a real keeps in
		// the binary value encoding (and so in compiled token files).
		DUMP_SINGLE_PRECISION = 4,
	};

	// A constant with its type: "int 5", "float 0.5", "String \"a\\n\"",
	// "NodePath \"/root\"", "bool true", "null", "Array [int 1, int 2]", ...
	static String value(const Variant &p_value, int p_flags = 0);

	// Every token from the current one up to and including EOF (at most
	// p_max_tokens); the tokenizer is advanced to the end.
	static String tokens(VXTokenizer *p_tokenizer, int p_flags = DUMP_POSITIONS, int p_max_tokens = 1000000);

	// The tree under p_node (normally the parser's root class).
	static String tree(const VXParser::Node *p_node, int p_flags = DUMP_POSITIONS);

	static const char *operator_name(VXParser::OperatorNode::Operator p_op);
};

#endif
