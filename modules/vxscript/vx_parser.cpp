/*
 * Turns a stream of script tokens, from source text or compiled data, into a tree of nodes. Both
 * entry points reset the parser, attach a tokenizer and run _parse, which reads class-level
 * statements; function bodies go through blocks of statements, and statements through expressions.
 * An expression is read as a flat list of operands and operators, reduced to a tree by priority,
 * and then its constant parts are folded. Errors travel without exceptions: the first one is
 * stored, and callers unwind on a null, a false or error_set. Indentation levels, bracket depth
 * and pending export or remote-call modifiers are parser fields that the methods share.
 */
#include "modules/vxscript/vx_parser.h"

#include "core/io/resource_loader.h"
#include "core/math/math_defs.h"
#include "core/object_type_db.h"
#include "core/os/file_access.h"
#include "core/resource.h"

// Shared by all parsers. It is consulted only for names inside constant expressions, after the
// constants of the current class, and a null pointer simply skips that step.
VXParser::GlobalConstantLookup VXParser::global_constant_lookup = nullptr;

void VXParser::set_global_constant_lookup(GlobalConstantLookup p_lookup) {
	global_constant_lookup = p_lookup;
}

// Counts one more level of recursion before comparing, so exactly MAX_NESTING levels pass and the
// next one fails. The constructor can't stop its caller: whoever creates a guard must test ok and
// return at once, which is what bounds the use of the native stack.
VXParser::NestingGuard::NestingGuard(VXParser *p_parser) : parser(p_parser) {
	ok = ++parser->nesting <= MAX_NESTING;
	if (!ok)
		parser->_set_error("Too many nested blocks, brackets or sub-expressions (the limit is " + itos(MAX_NESTING) + ").");
}

// Hands out node memory by moving an offset through a large block. Single nodes are not freed; the
// blocks form a chain through their first bytes, which clear() walks to release everything
// together.
void *VXParser::_alloc_node_memory(size_t p_size) {
	const size_t header = 16; // the link to the previous block, kept aligned
	// Rounds up to a multiple of 16 so that the next node starts aligned too: 40 becomes (40 + 15)
	// with the low four bits cleared, which is 48, while 48 stays 48.
	p_size = (p_size + 15) & ~(size_t)15;
	if (!node_block || node_block_used + p_size > NODE_BLOCK_SIZE) {
		// A node too large for a normal block gets a block of its own size. The offset then lies
		// beyond NODE_BLOCK_SIZE, so the test above starts a fresh block for the next node.
		size_t block_size = MAX((size_t)NODE_BLOCK_SIZE, p_size + header);
		uint8_t *b = (uint8_t *)memalloc(block_size);
		CRASH_COND(!b);
		*(uint8_t **)b = node_block;
		// The new block becomes the front of the chain only after its link to the previous one is
		// written; the offset starts behind that link.
		node_block = b;
		node_block_used = header;
	}
	void *p = node_block + node_block_used;
	node_block_used += p_size;
	return p;
}

// Creates a node in block memory and registers it twice: in the list that clear() uses to run
// destructors, and as head when it is the first one. The position comes from the current token, so
// a tokenizer must be attached, and a node made after its token was consumed needs its line and
// column set by hand.
template <class T>
T *VXParser::alloc_node() {
	T *t = memnew_placement(_alloc_node_memory(sizeof(T)), T);
	t->next = list;
	list = t;
	// The first node allocated after a clear() becomes the root of the tree. _parse therefore has
	// to allocate the main class before anything else.
	if (!head)
		head = t;
	t->line = tokenizer->get_token_line();
	t->column = tokenizer->get_token_column();
	return t;
}

// Records an error and returns; it doesn't stop the parse. A negative line or column means the
// position of the current token. Because later calls are ignored, a caller can add a general
// message after a helper failed without hiding the more precise one.
void VXParser::_set_error(const String &p_error, int p_line, int p_column) {
	if (error_set)
		return; // only the first error is kept
	error = p_error;
	error_line = p_line < 0 ? tokenizer->get_token_line() : p_line;
	error_column = p_column < 0 ? tokenizer->get_token_column() : p_column;
	error_set = true;
}

// For errors found after the tokens were consumed, as in constant folding, where the current token
// already lies behind the faulty expression.
void VXParser::_set_error_at(const String &p_error, const Node *p_node) {
	_set_error(p_error, p_node->line, p_node->column);
}

// Limits the height of the finished tree, which the nesting guard can't see: a chain like a.b.c or
// 1 + 1 + 1 is built in a loop without recursion, yet gets one level deeper per link, and
// _reduce_expression later recurses once per level.
bool VXParser::_check_depth(Node *p_node) {
	if (p_node->depth <= MAX_EXPRESSION_DEPTH)
		return true;
	_set_error("Expression too deeply nested (the limit is " + itos(MAX_EXPRESSION_DEPTH) + " levels of operators).");
	return false;
}

// Appends an operand and keeps the depth of the operator at one more than its deepest argument.
// Pushing into arguments directly would leave the depth stale and let _check_depth pass a tree
// that is too deep.
void VXParser::_add_argument(OperatorNode *p_op, Node *p_arg) {
	p_op->arguments.push_back(p_arg);
	if (p_arg->depth + 1 > p_op->depth)
		p_op->depth = p_arg->depth + 1;
}

// ---------------------------------------------------------------------------
// Completion

bool VXParser::_get_completable_identifier(CompletionType p_type, StringName &r_identifier) {
	// Reads an optional identifier and, when completing, the cursor that may follow it. The return
	// value tells only whether the cursor was found; the name is delivered in either case, and is
	// empty when no identifier stood here, so callers that need a name must test it.
	r_identifier = StringName();
	if (tokenizer->get_token() == VXTokenizer::TK_IDENTIFIER) {
		r_identifier = tokenizer->get_token_identifier();
		tokenizer->advance();
	}
	if (!for_completion || tokenizer->get_token() != VXTokenizer::TK_CURSOR)
		return false;

	// Snapshot of where the cursor stood: the part of the name before it, plus the class, function
	// and block being parsed, since those fields will have moved on by the time the parse ends.
	completion_cursor = r_identifier;
	completion_type = p_type;
	completion_class = current_class;
	completion_function = current_function;
	completion_line = tokenizer->get_token_line();
	completion_block = current_block;
	completion_found = true;
	completion_ident_is_call = false;
	tokenizer->advance();

	// The cursor can split a name. For "pri", cursor, "nt" the recorded prefix is "pri", while the
	// name handed back to the parser is joined to "print", so that the tree is built as if the
	// cursor were not there.
	if (tokenizer->get_token() == VXTokenizer::TK_IDENTIFIER) {
		r_identifier = String(r_identifier) + String(tokenizer->get_token_identifier());
		tokenizer->advance();
	}
	if (tokenizer->get_token() == VXTokenizer::TK_PARENTHESIS_OPEN)
		completion_ident_is_call = true;
	return true;
}

// Records that the cursor stands at the start of argument p_arg, counted from 0: in "f(a, "
// followed by the cursor it is 1. The current token must be the cursor, which is consumed here;
// the caller then sets completion_node to the call.
void VXParser::_make_completable_call(int p_arg) {
	completion_cursor = StringName();
	completion_type = COMPLETION_CALL_ARGUMENTS;
	completion_class = current_class;
	completion_function = current_function;
	completion_line = tokenizer->get_token_line();
	completion_argument = p_arg;
	completion_block = current_block;
	completion_found = true;
	tokenizer->advance();
}

// Lets a completion parse go on after a broken statement, provided a cursor was recorded before
// the failure. It skips to the end of the line and withdraws the error, so the calling loop
// continues with the next statement.
bool VXParser::_recover_from_completion() {
	if (!completion_found)
		return false; // nothing to report, so nothing to recover for
	// skip to the end of the line and carry on from there
	while (tokenizer->get_token() != VXTokenizer::TK_NEWLINE && tokenizer->get_token() != VXTokenizer::TK_EOF && tokenizer->get_token() != VXTokenizer::TK_ERROR)
		tokenizer->advance();
	// Spends the recovery: another error ends the parse unless a new cursor position has been
	// recorded in between. The other completion fields stay as they are.
	completion_found = false;
	// A scanner error can't be skipped, so it keeps the error flag set and the calling loop stops
	// at its next check.
	error_set = tokenizer->get_token() == VXTokenizer::TK_ERROR;
	return true;
}

// ---------------------------------------------------------------------------
// Expressions

bool VXParser::_parse_arguments(Node *p_parent, Vector<Node *> &p_args, bool p_static, bool p_can_codecomplete, bool p_parsing_constant) {
	// Called with the opening parenthesis already consumed. An empty list ends here, before the
	// bracket depth is raised, and leaves p_args as it was.
	if (tokenizer->get_token() == VXTokenizer::TK_PARENTHESIS_CLOSE) {
		tokenizer->advance();
		return true;
	}
	// While this count is above zero, _parse_expression treats newlines as blanks, which is what
	// allows an argument list to span several lines.
	parenthesis++;
	int argidx = 0;
	while (true) {
		if (p_can_codecomplete && for_completion && tokenizer->get_token() == VXTokenizer::TK_CURSOR) {
			_make_completable_call(argidx);
			completion_node = p_parent;
		}
		Node *arg = _parse_expression(p_parent, p_static, false, p_parsing_constant);
		if (!arg)
			return false;
		p_args.push_back(arg);
		// p_args is the argument list of the parent call itself, filled without _add_argument, so
		// its depth has to be raised here. The limit is checked by the caller once the call is
		// complete.
		if (p_parent->type == Node::TYPE_OPERATOR && arg->depth + 1 > p_parent->depth)
			p_parent->depth = arg->depth + 1;

		if (tokenizer->get_token() == VXTokenizer::TK_PARENTHESIS_CLOSE) {
			tokenizer->advance();
			break;
		} else if (tokenizer->get_token() == VXTokenizer::TK_COMMA) {
			// Looks one token ahead so that "f(a,)" is reported as a missing expression at the
			// comma. Array and dictionary literals, in contrast, accept a trailing comma.
			if (tokenizer->get_token(1) == VXTokenizer::TK_PARENTHESIS_CLOSE) {
				_set_error("Expression expected");
				return false;
			}
			tokenizer->advance();
			argidx++;
		} else {
			_set_error("Expected ',' or ')'");
			return false;
		}
	}
	parenthesis--;
	return true;
}

// One operand without its prefix operators: a primary and its postfix
// chain. Null after an error.
VXParser::Node *VXParser::_parse_operand(Node *p_parent, bool p_static, bool p_allow_assign, bool p_parsing_constant) {
	// The branches are tried in order and tell forms apart by looking ahead: a type name counts as
	// an operand only before '.' or '(', and a built-in function name only before '('. On their
	// own both end in the "misplaced" error at the bottom.
	Node *expr = nullptr;
	VXTokenizer::Token tk = tokenizer->get_token();

	if (tk == VXTokenizer::TK_PARENTHESIS_OPEN) {
		tokenizer->advance();
		parenthesis++;
		// Passes the permission to assign on, so "(a = b)" is accepted wherever "a = b" is. No
		// node is made for the parentheses; they only isolate the inner operators from the outer
		// list.
		Node *subexpr = _parse_expression(p_parent, p_static, p_allow_assign, p_parsing_constant);
		parenthesis--;
		if (!subexpr)
			return nullptr;
		if (tokenizer->get_token() != VXTokenizer::TK_PARENTHESIS_CLOSE) {
			_set_error("Expected ')' in expression");
			return nullptr;
		}
		tokenizer->advance();
		expr = subexpr;

	} else if (tk == VXTokenizer::TK_CONSTANT) {
		// The node is allocated before the token is consumed, so it takes the position of the
		// literal itself.
		ConstantNode *constant = alloc_node<ConstantNode>();
		constant->value = tokenizer->get_token_constant();
		tokenizer->advance();
		expr = constant;

	} else if (tk == VXTokenizer::TK_CONST_PI) {
		ConstantNode *constant = alloc_node<ConstantNode>();
		constant->value = Math_PI;
		tokenizer->advance();
		expr = constant;

	} else if (tk == VXTokenizer::TK_PR_PRELOAD) {
		ConstantNode *constant = alloc_node<ConstantNode>();
		tokenizer->advance();
		if (tokenizer->get_token() != VXTokenizer::TK_PARENTHESIS_OPEN) {
			_set_error("Expected '(' after 'preload'");
			return nullptr;
		}
		tokenizer->advance();
		// The path must be a literal string token, not an expression, because it is resolved right
		// here, while parsing and before any folding takes place.
		if (tokenizer->get_token() != VXTokenizer::TK_CONSTANT || tokenizer->get_token_constant().get_type() != Variant::STRING) {
			_set_error("expected string constant as 'preload' argument.");
			return nullptr;
		}
		String path = tokenizer->get_token_constant();
		if (!path.is_abs_path() && base_path != "")
			path = base_path + "/" + path;
		path = path.replace("///", "//").simplify_path();
		// Compared after simplifying, so a relative spelling of the script's own path is caught as
		// well. This relies on self_path being given in the same simplified form.
		if (path == self_path) {
			_set_error("Can't preload itself (use 'get_script()').");
			return nullptr;
		}
		// A validating parse only asks whether the file exists and loads nothing; the constant
		// then keeps its default nil value, so such a tree must not be taken for one with the
		// resources in place.
		if (validating) {
			if (!FileAccess::exists(path)) {
				_set_error("Can't preload resource at path: " + path);
				return nullptr;
			}
		} else {
			Ref<Resource> res = ResourceLoader::load(path);
			if (res.is_null()) {
				_set_error("Can't preload resource at path: " + path);
				return nullptr;
			}
			constant->value = res;
		}
		tokenizer->advance();
		if (tokenizer->get_token() != VXTokenizer::TK_PARENTHESIS_CLOSE) {
			_set_error("Expected ')' after 'preload' path");
			return nullptr;
		}
		tokenizer->advance();
		expr = constant;

	} else if (tk == VXTokenizer::TK_PR_YIELD) {
		OperatorNode *yield = alloc_node<OperatorNode>();
		yield->op = OperatorNode::OP_YIELD;
		tokenizer->advance();
		if (tokenizer->get_token() != VXTokenizer::TK_PARENTHESIS_OPEN) {
			_set_error("Expected '(' after 'yield'");
			return nullptr;
		}
		tokenizer->advance();
		parenthesis++;
		// Newlines right after the '(' have to be skipped by hand, because the next test looks for
		// ')' before any expression is parsed. Later newlines are consumed by _parse_expression,
		// since the bracket depth is raised.
		while (tokenizer->get_token() == VXTokenizer::TK_NEWLINE)
			tokenizer->advance();
		if (tokenizer->get_token() != VXTokenizer::TK_PARENTHESIS_CLOSE) {
			// yield takes either nothing or exactly two arguments, an object and a signal. The
			// node carries 0 or 2 arguments accordingly.
			Node *object = _parse_and_reduce_expression(p_parent, p_static);
			if (!object)
				return nullptr;
			_add_argument(yield, object);
			if (tokenizer->get_token() != VXTokenizer::TK_COMMA) {
				_set_error("Expected ',' after first argument of 'yield'");
				return nullptr;
			}
			tokenizer->advance();
			Node *signal = _parse_and_reduce_expression(p_parent, p_static);
			if (!signal)
				return nullptr;
			_add_argument(yield, signal);
			if (tokenizer->get_token() != VXTokenizer::TK_PARENTHESIS_CLOSE) {
				_set_error("Expected ')' after second argument of 'yield'");
				return nullptr;
			}
		}
		parenthesis--;
		tokenizer->advance();
		expr = yield;

	} else if (tk == VXTokenizer::TK_SELF) {
		// p_static is also true for the values of constants and enum entries, which are worked out
		// without an instance.
		if (p_static) {
			_set_error("'self'' not allowed in static function or constant expression");
			return nullptr;
		}
		expr = alloc_node<SelfNode>();
		tokenizer->advance();

	} else if (tk == VXTokenizer::TK_BUILT_IN_TYPE && tokenizer->get_token(1) == VXTokenizer::TK_PERIOD) {
		// Reads the type and allocates the node while the type is still the current token; the
		// advance by two then skips the type and the '.'.
		Variant::Type bi_type = tokenizer->get_token_type();
		ConstantNode *cn = alloc_node<ConstantNode>();
		tokenizer->advance(2);
		StringName identifier;
		// The completion records which type's constants to offer, as the generic snapshot only
		// knows the name typed so far.
		if (_get_completable_identifier(COMPLETION_BUILT_IN_TYPE_CONSTANT, identifier))
			completion_built_in_constant = bi_type;
		if (identifier == StringName()) {
			_set_error("Built-in type constant expected after '.'");
			return nullptr;
		}
		// The lookup happens while parsing, so an unknown name is an error here and the tree holds
		// the plain value, without any trace of the type or the name.
		if (!Variant::has_numeric_constant(bi_type, identifier)) {
			_set_error("Static constant  '" + String(identifier) + "' not present in built-in type " + Variant::get_type_name(bi_type) + ".");
			return nullptr;
		}
		cn->value = Variant::get_numeric_constant_value(bi_type, identifier);
		expr = cn;

	} else if (tokenizer->get_token(1) == VXTokenizer::TK_PARENTHESIS_OPEN && (tk == VXTokenizer::TK_BUILT_IN_TYPE || tk == VXTokenizer::TK_IDENTIFIER || tk == VXTokenizer::TK_BUILT_IN_FUNC)) {
		// a constructor, a built-in function or a method of self
		OperatorNode *op = alloc_node<OperatorNode>();
		// Fixes the layout that _reduce_expression and other readers rely on. For a type or a
		// built-in function, argument 0 is the callee and the script's arguments start at 1; for a
		// method, argument 0 is the object and argument 1 the name, so they start at 2.
		op->op = OperatorNode::OP_CALL;
		if (tk == VXTokenizer::TK_BUILT_IN_TYPE) {
			TypeNode *tn = alloc_node<TypeNode>();
			tn->vtype = tokenizer->get_token_type();
			_add_argument(op, tn);
			tokenizer->advance(2);
		} else if (tk == VXTokenizer::TK_BUILT_IN_FUNC) {
			BuiltInFunctionNode *bn = alloc_node<BuiltInFunctionNode>();
			bn->function = tokenizer->get_token_built_in_func();
			_add_argument(op, bn);
			tokenizer->advance(2);
		} else {
			// A bare call is a call on self: "f(1)" becomes self, the name f and the constant 1,
			// the same shape that _parse_postfix builds for "obj.f(1)".
			_add_argument(op, alloc_node<SelfNode>());
			IdentifierNode *id = alloc_node<IdentifierNode>();
			_get_completable_identifier(COMPLETION_FUNCTION, id->name);
			_add_argument(op, id);
			tokenizer->advance(); // the '('
		}
		// Consuming the cursor here keeps "f(" cursor ")" valid: _parse_arguments then finds the
		// ')' and takes its path for an empty list. Cursors at later arguments are handled inside
		// its loop.
		if (for_completion && tokenizer->get_token() == VXTokenizer::TK_CURSOR) {
			_make_completable_call(0);
			completion_node = op;
		}
		if (!_parse_arguments(op, op->arguments, p_static, true, p_parsing_constant))
			return nullptr;
		expr = op;

	} else if (tk == VXTokenizer::TK_IDENTIFIER || (for_completion && tk == VXTokenizer::TK_CURSOR)) {
		// Saved now because reading the name moves the tokenizer on, and the node is allocated
		// only afterwards.
		int line = tokenizer->get_token_line();
		int column = tokenizer->get_token_column();
		StringName identifier;
		_get_completable_identifier(COMPLETION_IDENTIFIER, identifier);

		// In a constant expression a name must turn into a value at once. A name that resolves to
		// nothing stays an identifier node, and the caller then rejects the expression as not
		// constant.
		if (p_parsing_constant) {
			// a constant of this class, else a named global of the language
			for (int i = 0; i < current_class->constant_expressions.size(); i++) {
				// Searches what the current class has declared so far, enum entries included. A
				// constant therefore sees those above it but not itself or later ones, and
				// constants of an outer class are not searched.
				const ClassNode::Constant &c = current_class->constant_expressions[i];
				if (c.identifier == identifier && c.expression && c.expression->type == Node::TYPE_CONSTANT) {
					ConstantNode *cn = alloc_node<ConstantNode>();
					cn->value = static_cast<ConstantNode *>(c.expression)->value;
					expr = cn;
					break;
				}
			}
			Variant global;
			// Asked only when the class had no match, so a class constant hides a global of the
			// same name.
			if (!expr && global_constant_lookup && global_constant_lookup(identifier, global)) {
				ConstantNode *cn = alloc_node<ConstantNode>();
				cn->value = global;
				expr = cn;
			}
		}
		if (!expr) {
			IdentifierNode *id = alloc_node<IdentifierNode>();
			id->name = identifier;
			expr = id;
		}
		// Replaces the position taken by alloc_node, which is that of the token after the name.
		expr->line = line;
		expr->column = column;

	} else if (tk == VXTokenizer::TK_PERIOD && tokenizer->get_token(1) == VXTokenizer::TK_IDENTIFIER && tokenizer->get_token(2) == VXTokenizer::TK_PARENTHESIS_OPEN) {
		// a method of the parent class: .m(...)
		OperatorNode *op = alloc_node<OperatorNode>();
		// Here argument 0 is the method name and the script's arguments start at 1. There is no
		// object argument, since the operator itself implies self.
		op->op = OperatorNode::OP_PARENT_CALL;
		tokenizer->advance();
		IdentifierNode *id = alloc_node<IdentifierNode>();
		_get_completable_identifier(COMPLETION_PARENT_FUNCTION, id->name);
		_add_argument(op, id);
		tokenizer->advance(); // the '('
		// The false turns off the completion of arguments for parent calls; completing the
		// method's name is handled just above.
		if (!_parse_arguments(op, op->arguments, p_static, false, p_parsing_constant))
			return nullptr;
		expr = op;

	} else if (tk == VXTokenizer::TK_BRACKET_OPEN) {
		ArrayNode *arr = alloc_node<ArrayNode>();
		tokenizer->advance();
		parenthesis++;
		// Alternates between element and comma. A ']' is accepted in both states, so "[]" and "[1,
		// 2,]" are fine, while "[,]" and "[1,,2]" fail at the comma and "[1 2]" fails at the 2.
		bool expecting_comma = false;
		while (true) {
			VXTokenizer::Token t = tokenizer->get_token();
			if (t == VXTokenizer::TK_EOF) {
				_set_error("Unterminated array");
				return nullptr;
			} else if (t == VXTokenizer::TK_BRACKET_CLOSE) {
				tokenizer->advance();
				break;
			} else if (t == VXTokenizer::TK_NEWLINE) {
				tokenizer->advance();
			} else if (t == VXTokenizer::TK_COMMA) {
				if (!expecting_comma) {
					_set_error("expression or ']' expected");
					return nullptr;
				}
				expecting_comma = false;
				tokenizer->advance();
			} else {
				if (expecting_comma) {
					_set_error("',' or ']' expected");
					return nullptr;
				}
				Node *n = _parse_expression(arr, p_static, false, p_parsing_constant);
				if (!n)
					return nullptr;
				arr->elements.push_back(n);
				// Arrays keep their elements outside the argument list of an operator, so their
				// depth is maintained by hand for the check at the end of this method.
				if (n->depth + 1 > arr->depth)
					arr->depth = n->depth + 1;
				expecting_comma = true;
			}
		}
		parenthesis--;
		expr = arr;

	} else if (tk == VXTokenizer::TK_CURLY_BRACKET_OPEN) {
		// What the next meaningful token must be. The values index the message table below, so the
		// order of the two has to match.
		enum DictExpect {
			DICT_EXPECT_KEY,
			DICT_EXPECT_COLON,
			DICT_EXPECT_VALUE,
			DICT_EXPECT_COMMA
		};
		// what a token out of place is told it lacks
		static const char *const expect_errors[4] = { "key or '}' expected", "':' expected", "value expected", "',' or '}' expected" };
		DictionaryNode *dict = alloc_node<DictionaryNode>();
		tokenizer->advance();
		parenthesis++;
		Node *key = nullptr;
		DictExpect expecting = DICT_EXPECT_KEY;
		while (true) {
			VXTokenizer::Token t = tokenizer->get_token();
			if (t == VXTokenizer::TK_EOF) {
				_set_error("Unterminated dictionary");
				return nullptr;
			} else if (t == VXTokenizer::TK_CURLY_BRACKET_CLOSE) {
				// The dictionary may close where a key or a comma is expected, which permits "{}"
				// and a trailing comma. After a key without its value it may not.
				if (expecting == DICT_EXPECT_COLON || expecting == DICT_EXPECT_VALUE) {
					_set_error(expect_errors[expecting]);
					return nullptr;
				}
				tokenizer->advance();
				break;
			} else if (t == VXTokenizer::TK_NEWLINE) {
				tokenizer->advance();
			} else if (t == VXTokenizer::TK_COMMA) {
				if (expecting != DICT_EXPECT_COMMA) {
					_set_error(expect_errors[expecting]);
					return nullptr;
				}
				expecting = DICT_EXPECT_KEY;
				tokenizer->advance();
			} else if (t == VXTokenizer::TK_COLON) {
				if (expecting != DICT_EXPECT_COLON) {
					_set_error(expect_errors[expecting]);
					return nullptr;
				}
				expecting = DICT_EXPECT_VALUE;
				tokenizer->advance();
			} else {
				if (expecting == DICT_EXPECT_COMMA || expecting == DICT_EXPECT_COLON) {
					_set_error(expect_errors[expecting]);
					return nullptr;
				}
				if (expecting == DICT_EXPECT_KEY) {
					// "{a = 1}" has the string "a" as its key, whereas "{a: 1}" evaluates the
					// expression a. The token of lookahead decides which form is meant before
					// anything is consumed.
					if (t == VXTokenizer::TK_IDENTIFIER && tokenizer->get_token(1) == VXTokenizer::TK_OP_ASSIGN) {
						// name = value: the key is the name as a String
						ConstantNode *cn = alloc_node<ConstantNode>();
						cn->value = String(tokenizer->get_token_identifier());
						key = cn;
						tokenizer->advance(2);
						// Setting the state here makes the test further down succeed in the same
						// pass, so the value is parsed straight away. In the colon form the state
						// is DICT_EXPECT_COLON instead, and the value follows two tokens later.
						expecting = DICT_EXPECT_VALUE;
					} else {
						key = _parse_expression(dict, p_static, false, p_parsing_constant);
						if (!key)
							return nullptr;
						expecting = DICT_EXPECT_COLON;
					}
				}
				// Reached either from the "name =" form above or in a later pass after a ':'. In
				// both cases key holds the pending key node, which is stored and then cleared.
				if (expecting == DICT_EXPECT_VALUE) {
					Node *value = _parse_expression(dict, p_static, false, p_parsing_constant);
					if (!value)
						return nullptr;
					expecting = DICT_EXPECT_COMMA;
					DictionaryNode::Pair pair;
					pair.key = key;
					pair.value = value;
					dict->elements.push_back(pair);
					int d = MAX(key->depth, value->depth) + 1;
					if (d > dict->depth)
						dict->depth = d;
					key = nullptr;
				}
			}
		}
		parenthesis--;
		expr = dict;

	} else {
		_set_error(String("Error parsing expression, misplaced: ") + VXTokenizer::get_token_name(tk));
		return nullptr;
	}

	// One check for all the branches above: call arguments, arrays and dictionaries raise the
	// depth without testing it themselves.
	if (!_check_depth(expr))
		return nullptr;
	return _parse_postfix(expr, p_static, p_parsing_constant);
}

// Named indices, method calls and indices after an operand.
VXParser::Node *VXParser::_parse_postfix(Node *p_expr, bool p_static, bool p_parsing_constant) {
	// Wraps the operand once per link, from left to right, so "a.b[c]" becomes an index of (a.b)
	// by c. The loop ends at the first token that is neither '.' nor '['; that token belongs to
	// the caller.
	Node *expr = p_expr;
	while (true) {
		VXTokenizer::Token tk = tokenizer->get_token();
		if (tk == VXTokenizer::TK_PERIOD) {
			VXTokenizer::Token name_tk = tokenizer->get_token(1);
			if (name_tk != VXTokenizer::TK_IDENTIFIER && name_tk != VXTokenizer::TK_BUILT_IN_FUNC && !(for_completion && name_tk == VXTokenizer::TK_CURSOR)) {
				_set_error("Expected identifier as member");
				return nullptr;
			}
			OperatorNode *op = alloc_node<OperatorNode>();
			tokenizer->advance();
			IdentifierNode *id = alloc_node<IdentifierNode>();
			// Asked with the name as the current token, so one token ahead is the possible '('. It
			// has to be read before the name is consumed.
			bool is_call = tokenizer->get_token(1) == VXTokenizer::TK_PARENTHESIS_OPEN;
			if (name_tk == VXTokenizer::TK_BUILT_IN_FUNC) {
				// a method may be named like a built-in function
				id->name = VXFunctions::get_func_name(tokenizer->get_token_built_in_func());
				tokenizer->advance();
			} else if (is_call) {
				if (_get_completable_identifier(COMPLETION_METHOD, id->name))
					completion_node = op;
			} else {
				if (_get_completable_identifier(COMPLETION_INDEX, id->name)) {
					if (id->name == StringName())
						id->name = "@temp"; // keeps the tree well formed for completion
					completion_node = op;
				}
			}
			// The object goes in front of the name even though it was parsed first and stood
			// outside the new node; _reduce_expression depends on this order.
			_add_argument(op, expr);
			_add_argument(op, id);
			if (is_call) {
				op->op = OperatorNode::OP_CALL;
				tokenizer->advance(); // the '('
				if (for_completion && tokenizer->get_token() == VXTokenizer::TK_CURSOR) {
					_make_completable_call(0);
					completion_node = op;
				}
				if (!_parse_arguments(op, op->arguments, p_static, true, p_parsing_constant))
					return nullptr;
			} else {
				op->op = OperatorNode::OP_INDEX_NAMED;
			}
			expr = op;
		} else if (tk == VXTokenizer::TK_BRACKET_OPEN) {
			OperatorNode *op = alloc_node<OperatorNode>();
			op->op = OperatorNode::OP_INDEX;
			tokenizer->advance();
			parenthesis++;
			// Raising the bracket depth around the index lets it span lines. It is parsed
			// completely before the two arguments are attached, object first and index second.
			Node *subexpr = _parse_expression(op, p_static, false, p_parsing_constant);
			parenthesis--;
			if (!subexpr)
				return nullptr;
			if (tokenizer->get_token() != VXTokenizer::TK_BRACKET_CLOSE) {
				_set_error("Expected ']'");
				return nullptr;
			}
			_add_argument(op, expr);
			_add_argument(op, subexpr);
			tokenizer->advance();
			expr = op;
		} else {
			break;
		}
		// Tested after every link, as a long chain grows in this loop without passing the nesting
		// guard again.
		if (!_check_depth(expr))
			return nullptr;
	}
	return expr;
}

namespace {

// A smaller number binds tighter. Multiplication has 2 and addition 3, so "a + b * c" groups as a
// + (b * c). Bit operators come before comparisons, so "a & b == c" is (a & b) == c, and "not a ==
// b" is not (a == b). The results must stay within -1 to 15, the range that the table and the loop
// in _reduce_operators cover.
int operator_priority(VXParser::OperatorNode::Operator p_op) {
	typedef VXParser::OperatorNode ON;
	switch (p_op) {
		case ON::OP_EXTENDS: return -1;
		case ON::OP_BIT_INVERT: return 0;
		case ON::OP_NEG:
		case ON::OP_POS: return 1;
		case ON::OP_MUL:
		case ON::OP_DIV:
		case ON::OP_MOD: return 2;
		case ON::OP_ADD:
		case ON::OP_SUB: return 3;
		case ON::OP_SHIFT_LEFT:
		case ON::OP_SHIFT_RIGHT: return 4;
		case ON::OP_BIT_AND: return 5;
		case ON::OP_BIT_XOR: return 6;
		case ON::OP_BIT_OR: return 7;
		case ON::OP_LESS:
		case ON::OP_LESS_EQUAL:
		case ON::OP_GREATER:
		case ON::OP_GREATER_EQUAL:
		case ON::OP_EQUAL:
		case ON::OP_NOT_EQUAL: return 8;
		case ON::OP_IN: return 10;
		case ON::OP_NOT: return 11;
		case ON::OP_AND: return 12;
		case ON::OP_OR: return 13;
		case ON::OP_TERNARY_IF:
		case ON::OP_TERNARY_ELSE: return 14;
		case ON::OP_ASSIGN:
		case ON::OP_ASSIGN_ADD:
		case ON::OP_ASSIGN_SUB:
		case ON::OP_ASSIGN_MUL:
		case ON::OP_ASSIGN_DIV:
		case ON::OP_ASSIGN_MOD:
		case ON::OP_ASSIGN_SHIFT_LEFT:
		case ON::OP_ASSIGN_SHIFT_RIGHT:
		case ON::OP_ASSIGN_BIT_AND:
		case ON::OP_ASSIGN_BIT_OR:
		case ON::OP_ASSIGN_BIT_XOR: return 15;
		default: return -1; // not an infix or prefix operator
	}
}

// These stand in front of one operand and take no left neighbour. _reduce_operators uses this to
// choose between wrapping one operand and joining two.
bool is_unary(VXParser::OperatorNode::Operator p_op) {
	typedef VXParser::OperatorNode ON;
	return p_op == ON::OP_NEG || p_op == ON::OP_POS || p_op == ON::OP_NOT || p_op == ON::OP_BIT_INVERT;
}

// The operator a token stands for between two operands, or -1.
int infix_operator(VXTokenizer::Token p_token, bool &r_is_assign) {
	typedef VXParser::OperatorNode ON;
	// Returns an int rather than the enum so that -1 can mean "no operator here", which is how
	// _parse_expression notices the end of an expression.
	r_is_assign = false;
	switch (p_token) {
		case VXTokenizer::TK_OP_IN: return ON::OP_IN;
		case VXTokenizer::TK_OP_EQUAL: return ON::OP_EQUAL;
		case VXTokenizer::TK_OP_NOT_EQUAL: return ON::OP_NOT_EQUAL;
		case VXTokenizer::TK_OP_LESS: return ON::OP_LESS;
		case VXTokenizer::TK_OP_LESS_EQUAL: return ON::OP_LESS_EQUAL;
		case VXTokenizer::TK_OP_GREATER: return ON::OP_GREATER;
		case VXTokenizer::TK_OP_GREATER_EQUAL: return ON::OP_GREATER_EQUAL;
		case VXTokenizer::TK_OP_AND: return ON::OP_AND;
		case VXTokenizer::TK_OP_OR: return ON::OP_OR;
		case VXTokenizer::TK_OP_ADD: return ON::OP_ADD;
		case VXTokenizer::TK_OP_SUB: return ON::OP_SUB;
		case VXTokenizer::TK_OP_MUL: return ON::OP_MUL;
		case VXTokenizer::TK_OP_DIV: return ON::OP_DIV;
		case VXTokenizer::TK_OP_MOD: return ON::OP_MOD;
		case VXTokenizer::TK_OP_SHIFT_LEFT: return ON::OP_SHIFT_LEFT;
		case VXTokenizer::TK_OP_SHIFT_RIGHT: return ON::OP_SHIFT_RIGHT;
		case VXTokenizer::TK_OP_BIT_AND: return ON::OP_BIT_AND;
		case VXTokenizer::TK_OP_BIT_OR: return ON::OP_BIT_OR;
		case VXTokenizer::TK_OP_BIT_XOR: return ON::OP_BIT_XOR;
		case VXTokenizer::TK_PR_EXTENDS: return ON::OP_EXTENDS;
		// The ternary form is treated as two infix operators, so "x if c else y" enters the flat
		// list as five entries and is put together by _reduce_operators.
		case VXTokenizer::TK_CF_IF: return ON::OP_TERNARY_IF;
		case VXTokenizer::TK_CF_ELSE: return ON::OP_TERNARY_ELSE;
		default: break;
	}
	// Set for the whole second switch and taken back below when nothing matches. A caller can thus
	// test for assignments without knowing the individual operators.
	r_is_assign = true;
	switch (p_token) {
		case VXTokenizer::TK_OP_ASSIGN: return ON::OP_ASSIGN;
		case VXTokenizer::TK_OP_ASSIGN_ADD: return ON::OP_ASSIGN_ADD;
		case VXTokenizer::TK_OP_ASSIGN_SUB: return ON::OP_ASSIGN_SUB;
		case VXTokenizer::TK_OP_ASSIGN_MUL: return ON::OP_ASSIGN_MUL;
		case VXTokenizer::TK_OP_ASSIGN_DIV: return ON::OP_ASSIGN_DIV;
		case VXTokenizer::TK_OP_ASSIGN_MOD: return ON::OP_ASSIGN_MOD;
		case VXTokenizer::TK_OP_ASSIGN_SHIFT_LEFT: return ON::OP_ASSIGN_SHIFT_LEFT;
		case VXTokenizer::TK_OP_ASSIGN_SHIFT_RIGHT: return ON::OP_ASSIGN_SHIFT_RIGHT;
		case VXTokenizer::TK_OP_ASSIGN_BIT_AND: return ON::OP_ASSIGN_BIT_AND;
		case VXTokenizer::TK_OP_ASSIGN_BIT_OR: return ON::OP_ASSIGN_BIT_OR;
		case VXTokenizer::TK_OP_ASSIGN_BIT_XOR: return ON::OP_ASSIGN_BIT_XOR;
		default: break;
	}
	r_is_assign = false;
	return -1;
}

} // namespace

// Reduces the flat list of operands and operators to one tree: the operator
// of the smallest priority number goes first, the leftmost on ties.
// Reducing an operator never changes the others, so taking the priorities in
// turn and, within one, the operators from left to right gives exactly that
// order while every entry is visited a bounded number of times (the list is
// linked, so merging neighbours costs nothing).
VXParser::Node *VXParser::_reduce_operators(Expression *ex, int n) {
	// The list ends in an operand, because _parse_expression stops only after having read one. A
	// single entry is therefore an operand and needs no reduction.
	if (n == 1)
		return ex[0].node;

	// Two link arrays share one buffer: the first n numbers are the next entries, the following n
	// the previous ones. Short lists use the stack and longer ones the heap, like the entry list
	// itself.
	int local_links[2 * EXPRESSION_LOCAL_SIZE];
	Vector<int> links;
	int *nxt = local_links;
	if (n > EXPRESSION_LOCAL_SIZE) {
		links.resize(n * 2);
		nxt = links.ptrw();
	}
	int *prv = nxt + n;
	// Marks the priorities that occur, shifted by one so that -1 lands in slot 0 and 15 in slot
	// 16. The passes for absent priorities are skipped; reductions create operands only, so no new
	// priority can turn up later.
	bool present[17] = {};
	for (int i = 0; i < n; i++) {
		nxt[i] = i + 1 < n ? i + 1 : -1;
		prv[i] = i - 1;
		if (ex[i].is_op)
			present[operator_priority(ex[i].op) + 1] = true;
	}
	// Index of the leftmost entry still linked, or -1 when none is left. It changes only if the
	// front entry itself is removed.
	int first = 0;

	// unlinks entry i
	auto unlink = [&](int i) {
		if (prv[i] >= 0)
			nxt[prv[i]] = nxt[i];
		else
			first = nxt[i];
		if (nxt[i] >= 0)
			prv[nxt[i]] = prv[i];
	};

	// One pass per priority, tightest first. For "a + b * c" with entries 0 to 4, the pass for 2
	// joins entries 2 and 4 around the '*' and stores the product in entry 2; the pass for 3 then
	// finds a and that product beside the '+'.
	for (int priority = -1; priority <= 15; priority++) {
		if (!present[priority + 1])
			continue;
		int cur = first;
		while (cur >= 0) {
			if (!ex[cur].is_op || operator_priority(ex[cur].op) != priority) {
				cur = nxt[cur];
				continue;
			}

			if (is_unary(ex[cur].op)) {
				// applied to the operand after its run of prefix operators,
				// innermost first
				int expr_pos = cur;
				// Walks over the prefix operators to the operand they apply to. Running out of
				// entries means that there is no operand.
				while (ex[expr_pos].is_op) {
					expr_pos = nxt[expr_pos];
					if (expr_pos < 0) {
						_set_error("Unexpected end of expression..");
						return nullptr;
					}
				}
				// Works backwards from the operand. For "- - a" the operator next to a is wrapped
				// first, its slot becomes the operand, and the outer one wraps that; the result
				// ends up in the slot of the first operator of the run.
				while (expr_pos != cur) {
					int i = prv[expr_pos];
					OperatorNode *op = alloc_node<OperatorNode>();
					op->op = ex[i].op;
					op->line = ex[i].line;
					op->column = ex[i].column;
					_add_argument(op, ex[expr_pos].node);
					if (!_check_depth(op))
						return nullptr;
					// The operator's slot now counts as an operand, so the looser operators around
					// it find it as a direct neighbour.
					ex[i].is_op = false;
					ex[i].node = op;
					unlink(expr_pos);
					expr_pos = i;
				}
				cur = nxt[cur];
				continue;
			}

			// Neighbours among the entries still linked. For "a - b - c" the second '-' finds the
			// node of (a - b) on its left, which makes operators of equal priority group from the
			// left.
			int left = prv[cur];
			int right = nxt[cur];

			if (ex[cur].op == OperatorNode::OP_TERNARY_IF) {
				if (left < 0 || right < 0) {
					_set_error("Parser bug...");
					ERR_FAIL_V(nullptr);
				}
				// Expects condition, else and value in this order after the if. Tighter operators
				// have been reduced by now, so each of the three parts is down to a single entry.
				int else_pos = nxt[right];
				if (else_pos < 0 || !ex[else_pos].is_op || ex[else_pos].op != OperatorNode::OP_TERNARY_ELSE) {
					_set_error("Expected else after ternary if.");
					return nullptr;
				}
				int value_pos = nxt[else_pos];
				if (value_pos < 0) {
					_set_error("Expected value after ternary else.");
					return nullptr;
				}
				if (ex[left].is_op || ex[right].is_op) {
					_set_error("Unexpected two consecutive operators after ternary if.");
					return nullptr;
				}
				if (ex[value_pos].is_op) {
					_set_error("Unexpected two consecutive operators after ternary else.");
					return nullptr;
				}
				OperatorNode *op = alloc_node<OperatorNode>();
				op->op = OperatorNode::OP_TERNARY_IF;
				op->line = ex[cur].line;
				op->column = ex[cur].column;
				// The condition is stored first although it is written second: "x if c else y"
				// becomes the arguments c, x, y.
				_add_argument(op, ex[right].node); // condition
				_add_argument(op, ex[left].node); // value if true
				_add_argument(op, ex[value_pos].node); // value if false
				if (!_check_depth(op))
					return nullptr;
				// The result replaces the value before the if. In "a if c else b if d else e" the
				// first ternary thus becomes the value before the second if, giving (a if c else
				// b) if d else e.
				ex[left].node = op;
				int after = nxt[value_pos];
				unlink(cur);
				unlink(right);
				unlink(else_pos);
				unlink(value_pos);
				cur = after;
				continue;
			}

			// An if consumes its else together with the value, so an else met here has no if in
			// front of it.
			if (ex[cur].op == OperatorNode::OP_TERNARY_ELSE) {
				_set_error("Unexpected operator");
				return nullptr;
			}

			// binary: the two neighbours
			if (left < 0 || right < 0) {
				_set_error("Parser bug...");
				ERR_FAIL_V(nullptr);
			}
			// A neighbour that is still an operator binds more loosely than this one. "a * not b"
			// ends here, because the not has priority 11 and is still waiting when the '*' is
			// reduced.
			if (ex[left].is_op || ex[right].is_op) {
				_set_error("Unexpected two consecutive operators.");
				return nullptr;
			}
			OperatorNode *op = alloc_node<OperatorNode>();
			op->op = ex[cur].op;
			op->line = ex[cur].line;
			op->column = ex[cur].column;
			_add_argument(op, ex[left].node);
			_add_argument(op, ex[right].node);
			if (!_check_depth(op))
				return nullptr;
			// The left operand's slot takes the result; the operator and the right operand are
			// unlinked. The walk goes on behind them, since the current entry is no longer part of
			// the list.
			ex[left].node = op;
			int after = nxt[right];
			unlink(cur);
			unlink(right);
			cur = after;
		}
	}

	// Exactly one entry, an operand, must remain. Anything else would mean that an operator was
	// missed by the passes above.
	if (first < 0 || nxt[first] >= 0 || ex[first].is_op) {
		_set_error("Parser bug...");
		ERR_FAIL_V(nullptr);
	}
	return ex[first].node;
}

// Reads one expression up to the first token that can't continue it and leaves that token to the
// caller. Returns null with an error set on failure. p_allow_assign admits one assignment, and
// p_parsing_constant makes names resolve to values. Nested brackets and arguments come back
// through here, so the guard limits them all.
VXParser::Node *VXParser::_parse_expression(Node *p_parent, bool p_static, bool p_allow_assign, bool p_parsing_constant) {
	NestingGuard guard(this);
	if (!guard.ok)
		return nullptr;

	// the flat list: a few entries on the stack, longer lists on the heap
	Expression local[EXPRESSION_LOCAL_SIZE];
	Vector<Expression> heap;
	Expression *list_ptr = local;
	int count = 0;
	auto push = [&](const Expression &p_e) {
		if (count < EXPRESSION_LOCAL_SIZE) {
			local[count++] = p_e;
			return;
		}
		// The first entry that doesn't fit moves the stack entries to the heap; from then on the
		// heap holds the whole list. Shorter expressions do without an allocation.
		if (count == EXPRESSION_LOCAL_SIZE) {
			heap.resize(EXPRESSION_LOCAL_SIZE);
			for (int i = 0; i < EXPRESSION_LOCAL_SIZE; i++)
				heap.set(i, local[i]);
		}
		heap.push_back(p_e);
		// Taken again after each push, as growing the vector may move its storage.
		list_ptr = heap.ptrw();
		count++;
	};

	while (true) {
		// newlines only end an expression outside brackets
		if (parenthesis > 0) {
			while (tokenizer->get_token() == VXTokenizer::TK_NEWLINE)
				tokenizer->advance();
		}

		VXTokenizer::Token tk = tokenizer->get_token();
		// Only reached where an operand is expected, so '-' and '+' are signs here; the same
		// tokens after an operand are read as subtraction and addition further down. The loop
		// repeats, collecting a whole run of prefix operators.
		if (tk == VXTokenizer::TK_OP_SUB || tk == VXTokenizer::TK_OP_ADD || tk == VXTokenizer::TK_OP_NOT || tk == VXTokenizer::TK_OP_BIT_INVERT) {
			Expression e;
			e.is_op = true;
			e.line = tokenizer->get_token_line();
			e.column = tokenizer->get_token_column();
			switch (tk) {
				case VXTokenizer::TK_OP_ADD: e.op = OperatorNode::OP_POS; break;
				case VXTokenizer::TK_OP_SUB: e.op = OperatorNode::OP_NEG; break;
				case VXTokenizer::TK_OP_NOT: e.op = OperatorNode::OP_NOT; break;
				default: e.op = OperatorNode::OP_BIT_INVERT; break;
			}
			// A not can begin a run of prefix operators but not follow another one. Otherwise "-
			// not a" would pull it into the run of the tighter '-', and be applied at that
			// priority instead of its own. "not -a" is fine.
			if (e.op == OperatorNode::OP_NOT && count && list_ptr[count - 1].is_op && is_unary(list_ptr[count - 1].op)) {
				_set_error("Misplaced 'not'.");
				return nullptr;
			}
			tokenizer->advance();
			push(e);
			continue;
		}

		// Null means that an error is already set, so it is passed up without another message.
		Node *operand = _parse_operand(p_parent, p_static, p_allow_assign, p_parsing_constant);
		if (!operand)
			return nullptr;
		Expression e;
		e.node = operand;
		push(e);

		// Needed a second time because the operator, or the closing bracket the caller looks for,
		// may stand on a later line.
		if (parenthesis > 0) {
			while (tokenizer->get_token() == VXTokenizer::TK_NEWLINE)
				tokenizer->advance();
		}

		bool is_assign = false;
		int op = infix_operator(tokenizer->get_token(), is_assign);
		// Any token that isn't an infix operator ends the expression. Whether it is a valid end,
		// such as ')' or a newline, is for the caller to check.
		if (op < 0)
			break;
		if (is_assign) {
			// one assignment per expression, where assignments are allowed
			if (!p_allow_assign) {
				_set_error("Unexpected assign.");
				return nullptr;
			}
			// Uses up the permission, so "a = b = c" fails at the second '='. Operands parsed from
			// now on, including parenthesised ones, get the withdrawn permission too.
			p_allow_assign = false;
		}
		Expression oe;
		oe.is_op = true;
		oe.op = OperatorNode::Operator(op);
		// The operator's own position goes into the list and from there into the tree, so later
		// errors about the operands point at the operator.
		oe.line = tokenizer->get_token_line();
		oe.column = tokenizer->get_token_column();
		push(oe);
		tokenizer->advance();
	}

	return _reduce_operators(list_ptr, count);
}

// Folds constant sub-expressions. Returns the node that replaces p_node
// (itself when nothing folds); an error is set when a fold fails.
VXParser::Node *VXParser::_reduce_expression(Node *p_node, bool p_to_const) {
	// Works from the leaves up and rewrites the children in place. Container and operator nodes
	// are handled; all other kinds are returned unchanged. The caller has to store the returned
	// node in place of the old one, and check error_set.
	switch (p_node->type) {
		case Node::TYPE_ARRAY: {
			ArrayNode *an = static_cast<ArrayNode *>(p_node);
			bool all_constants = true;
			for (int i = 0; i < an->elements.size(); i++) {
				Node *e = _reduce_expression(an->elements[i], p_to_const);
				an->elements.set(i, e);
				if (e->type != Node::TYPE_CONSTANT)
					all_constants = false;
			}
			// The elements are folded in any case, but the array becomes a single constant only
			// when the caller asks for one. "var a = [1 + 1]" keeps an array node with the element
			// 2, and "const A = [1 + 1]" gets a constant.
			if (all_constants && p_to_const) {
				ConstantNode *cn = alloc_node<ConstantNode>();
				// A new node takes its position from the token after the expression, so the
				// position of the literal is copied over. The other folds below do the same.
				cn->line = an->line;
				cn->column = an->column;
				Array arr;
				arr.resize(an->elements.size());
				for (int i = 0; i < an->elements.size(); i++)
					arr[i] = static_cast<ConstantNode *>(an->elements[i])->value;
				cn->value = arr;
				return cn;
			}
			return an;
		}
		case Node::TYPE_DICTIONARY: {
			DictionaryNode *dn = static_cast<DictionaryNode *>(p_node);
			bool all_constants = true;
			for (int i = 0; i < dn->elements.size(); i++) {
				DictionaryNode::Pair pair = dn->elements[i];
				pair.key = _reduce_expression(pair.key, p_to_const);
				pair.value = _reduce_expression(pair.value, p_to_const);
				if (pair.key->type != Node::TYPE_CONSTANT || pair.value->type != Node::TYPE_CONSTANT)
					all_constants = false;
				dn->elements.set(i, pair);
			}
			// Same rule as for arrays, with the keys and the values both required to be constant.
			if (all_constants && p_to_const) {
				ConstantNode *cn = alloc_node<ConstantNode>();
				cn->line = dn->line;
				cn->column = dn->column;
				Dictionary dict;
				// Pairs are inserted in source order, so when a key occurs twice the later value
				// replaces the earlier one.
				for (int i = 0; i < dn->elements.size(); i++)
					dict[static_cast<ConstantNode *>(dn->elements[i].key)->value] = static_cast<ConstantNode *>(dn->elements[i].value)->value;
				cn->value = dict;
				return cn;
			}
			return dn;
		}
		case Node::TYPE_OPERATOR:
			break;
		default:
			return p_node;
	}

	OperatorNode *op = static_cast<OperatorNode *>(p_node);
	bool all_constants = true;
	// Index of the last argument that isn't constant. For a call, 0 means that just the callee is
	// not constant, and thus that all the script's arguments are.
	int last_not_constant = -1;
	for (int i = 0; i < op->arguments.size(); i++) {
		Node *a = _reduce_expression(op->arguments[i], p_to_const);
		op->arguments.set(i, a);
		if (a->type != Node::TYPE_CONSTANT) {
			all_constants = false;
			last_not_constant = i;
		}
	}
	// A fold below has failed. Going on would work with an operand that was not folded, and the
	// first error is the one to report.
	if (error_set)
		return op;

	switch (op->op) {
		// These keep their shape, with only their arguments folded. A ternary stays a ternary even
		// when its condition is constant.
		case OperatorNode::OP_EXTENDS:
		case OperatorNode::OP_PARENT_CALL:
		case OperatorNode::OP_YIELD:
		case OperatorNode::OP_TERNARY_IF:
		case OperatorNode::OP_TERNARY_ELSE:
		case OperatorNode::OP_INIT_ASSIGN:
			return op;

		case OperatorNode::OP_CALL: {
			// constructors of the value types and the deterministic built-in
			// functions run now when every argument is a constant
			Node *callee = op->arguments[0];
			// Methods have an object as argument 0, so they fail this test and are left for run
			// time. Functions with state or output, such as random numbers or printing, are kept
			// out by is_deterministic.
			bool foldable = callee->type == Node::TYPE_TYPE || (callee->type == Node::TYPE_BUILT_IN_FUNCTION && VXFunctions::is_deterministic(static_cast<BuiltInFunctionNode *>(callee)->function));
			// A callee node is never a constant itself, so this is 0 both for constant arguments
			// and for no arguments at all; an empty constructor call is folded as well.
			if (!foldable || last_not_constant != 0)
				return op;

			int argc = op->arguments.size() - 1;
			Vector<const Variant *> ptrs;
			ptrs.resize(argc);
			// The pointers refer to the values inside the argument nodes, which stay where they
			// are until clear(), so nothing is copied for the call.
			for (int i = 0; i < argc; i++)
				ptrs.set(i, &static_cast<ConstantNode *>(op->arguments[i + 1])->value);
			const Variant **vptr = argc ? ptrs.ptrw() : nullptr;

			Variant::CallError ce;
			Variant v;
			String errwhere;
			if (callee->type == Node::TYPE_TYPE) {
				Variant::Type vtype = static_cast<TypeNode *>(callee)->vtype;
				v = Variant::construct(vtype, vptr, argc, ce);
				errwhere = "'" + Variant::get_type_name(vtype) + "' constructor";
			} else {
				VXFunctions::Function func = static_cast<BuiltInFunctionNode *>(callee)->function;
				VXFunctions::call(func, vptr, argc, v, ce);
				errwhere = String("'") + VXFunctions::get_func_name(func) + "' intrinsic function";
			}
			// A failing call of constants is reported while parsing, at the position of the call,
			// and the unfolded node is returned. The argument index counts from 0 and is shown
			// from 1, so index 0 reads "#1".
			if (ce.error != Variant::CallError::CALL_OK) {
				switch (ce.error) {
					case Variant::CallError::CALL_INVALID_ARGUMENT:
						_set_error_at("Invalid argument (#" + itos(ce.argument + 1) + ") for " + errwhere + ".", op);
						break;
					case Variant::CallError::CALL_TOO_MANY_ARGUMENTS:
						_set_error_at("Too many arguments for " + errwhere + ".", op);
						break;
					case Variant::CallError::CALL_TOO_FEW_ARGUMENTS:
						_set_error_at("Too few arguments for " + errwhere + ".", op);
						break;
					default:
						_set_error_at("Invalid arguments for " + errwhere + ".", op);
						break;
				}
				return op;
			}
			ConstantNode *cn = alloc_node<ConstantNode>();
			cn->line = op->line;
			cn->column = op->column;
			cn->value = v;
			return cn;
		}

		case OperatorNode::OP_INDEX: {
			if (!all_constants)
				return op;
			bool valid = false;
			// Indexing happens now, on the constant itself. An index that doesn't exist is
			// therefore a parse error rather than a run-time one.
			Variant v = static_cast<ConstantNode *>(op->arguments[0])->value.get(static_cast<ConstantNode *>(op->arguments[1])->value, &valid);
			if (!valid) {
				_set_error_at("invalid index in constant expression", op);
				return op;
			}
			ConstantNode *cn = alloc_node<ConstantNode>();
			cn->line = op->line;
			cn->column = op->column;
			cn->value = v;
			return cn;
		}

		case OperatorNode::OP_INDEX_NAMED: {
			// The member name is an identifier node, so all_constants is false here even for a
			// constant object. That is why the two arguments are tested by kind, one by one.
			if (op->arguments[0]->type != Node::TYPE_CONSTANT || op->arguments[1]->type != Node::TYPE_IDENTIFIER)
				return op;
			StringName name = static_cast<IdentifierNode *>(op->arguments[1])->name;
			bool valid = false;
			Variant v = static_cast<ConstantNode *>(op->arguments[0])->value.get_named(name, &valid);
			if (!valid) {
				_set_error_at("invalid index '" + String(name) + "' in constant expression", op);
				return op;
			}
			ConstantNode *cn = alloc_node<ConstantNode>();
			cn->line = op->line;
			cn->column = op->column;
			cn->value = v;
			return cn;
		}

		case OperatorNode::OP_ASSIGN:
		case OperatorNode::OP_ASSIGN_ADD:
		case OperatorNode::OP_ASSIGN_SUB:
		case OperatorNode::OP_ASSIGN_MUL:
		case OperatorNode::OP_ASSIGN_DIV:
		case OperatorNode::OP_ASSIGN_MOD:
		case OperatorNode::OP_ASSIGN_SHIFT_LEFT:
		case OperatorNode::OP_ASSIGN_SHIFT_RIGHT:
		case OperatorNode::OP_ASSIGN_BIT_AND:
		case OperatorNode::OP_ASSIGN_BIT_OR:
		case OperatorNode::OP_ASSIGN_BIT_XOR: {
			// Catches targets that folded to a value, for example a type's constant on the left of
			// '='. Assignments are not evaluated, whatever their right side is.
			if (op->arguments[0]->type == Node::TYPE_CONSTANT)
				_set_error_at("Can't assign to constant", op);
			return op;
		}

		default:
			break;
	}

	// Folding needs constants on all sides and doesn't regroup: "2 * 3 + x" becomes 6 + x, but "x
	// + 2 + 3" is (x + 2) + 3 and keeps both additions.
	if (!all_constants)
		return op;

	// Maps the tree's operator to the one that evaluates values, so that folding uses the Variant
	// rules for mixed and invalid types.
	Variant::Operator vop;
	bool unary = false;
	switch (op->op) {
		case OperatorNode::OP_NEG: vop = Variant::OP_NEGATE; unary = true; break;
		case OperatorNode::OP_POS: vop = Variant::OP_POSITIVE; unary = true; break;
		case OperatorNode::OP_NOT: vop = Variant::OP_NOT; unary = true; break;
		case OperatorNode::OP_BIT_INVERT: vop = Variant::OP_BIT_NEGATE; unary = true; break;
		case OperatorNode::OP_IN: vop = Variant::OP_IN; break;
		case OperatorNode::OP_EQUAL: vop = Variant::OP_EQUAL; break;
		case OperatorNode::OP_NOT_EQUAL: vop = Variant::OP_NOT_EQUAL; break;
		case OperatorNode::OP_LESS: vop = Variant::OP_LESS; break;
		case OperatorNode::OP_LESS_EQUAL: vop = Variant::OP_LESS_EQUAL; break;
		case OperatorNode::OP_GREATER: vop = Variant::OP_GREATER; break;
		case OperatorNode::OP_GREATER_EQUAL: vop = Variant::OP_GREATER_EQUAL; break;
		case OperatorNode::OP_AND: vop = Variant::OP_AND; break;
		case OperatorNode::OP_OR: vop = Variant::OP_OR; break;
		case OperatorNode::OP_ADD: vop = Variant::OP_ADD; break;
		case OperatorNode::OP_SUB: vop = Variant::OP_SUBTRACT; break;
		case OperatorNode::OP_MUL: vop = Variant::OP_MULTIPLY; break;
		case OperatorNode::OP_DIV: vop = Variant::OP_DIVIDE; break;
		case OperatorNode::OP_MOD: vop = Variant::OP_MODULE; break;
		case OperatorNode::OP_SHIFT_LEFT: vop = Variant::OP_SHIFT_LEFT; break;
		case OperatorNode::OP_SHIFT_RIGHT: vop = Variant::OP_SHIFT_RIGHT; break;
		case OperatorNode::OP_BIT_AND: vop = Variant::OP_BIT_AND; break;
		case OperatorNode::OP_BIT_OR: vop = Variant::OP_BIT_OR; break;
		case OperatorNode::OP_BIT_XOR: vop = Variant::OP_BIT_XOR; break;
		default: return op;
	}

	ConstantNode *cn = alloc_node<ConstantNode>();
	cn->line = op->line;
	cn->column = op->column;
	bool valid = true;
	const Variant &a = static_cast<ConstantNode *>(op->arguments[0])->value;
	if (unary) {
		// Unary operators take an empty second operand. The result is written straight into the
		// new node, which is dropped if the evaluation fails; its memory stays with the parser
		// until clear().
		Variant::evaluate(vop, a, Variant(), cn->value, valid);
		if (!valid) {
			_set_error_at("Invalid operand for unary operator", op);
			return op;
		}
	} else {
		const Variant &b = static_cast<ConstantNode *>(op->arguments[1])->value;
		Variant::evaluate(vop, a, b, cn->value, valid);
		if (!valid) {
			_set_error_at("Invalid operands for operator", op);
			return op;
		}
	}
	return cn;
}

// The usual way for statements to get an expression. p_reduce_const serves both steps: names are
// resolved to values while parsing, and arrays and dictionaries are folded to constants
// afterwards. Since a failed fold still returns a node, error_set is tested after each step, and a
// result that isn't null is free of errors.
VXParser::Node *VXParser::_parse_and_reduce_expression(Node *p_parent, bool p_static, bool p_reduce_const, bool p_allow_assign) {
	Node *expr = _parse_expression(p_parent, p_static, p_allow_assign, p_reduce_const);
	if (!expr || error_set)
		return nullptr;
	expr = _reduce_expression(expr, p_reduce_const);
	if (!expr || error_set)
		return nullptr;
	return expr;
}

// ---------------------------------------------------------------------------
// Blocks and statements

bool VXParser::_enter_indent_block(BlockNode *p_block) {
	// Expects the ':' that opens a block and pushes the block's indentation to tab_level. The
	// matching pop is done by _parse_newline when a shallower line arrives. A false without an
	// error means that no deeper line follows; the caller supplies the message.
	if (tokenizer->get_token() != VXTokenizer::TK_COLON) {
		// reported after the last token of the line that lacks it
		_set_error("':' expected at end of line.", tokenizer->get_token_line(-1), tokenizer->get_token_column(-1));
		return false;
	}
	tokenizer->advance();

	// The pushed level is one deeper than the current one. With a current level of 4 the block
	// gets 5, and the next line at 4 is shallower, so _parse_newline pops the 5 and the block
	// ends.
	if (tokenizer->get_token() != VXTokenizer::TK_NEWLINE) {
		// code on the same line: the block ends with the line
		tab_level.push_back(tab_level.back()->get() + 1);
		return true;
	}

	while (true) {
		if (tokenizer->get_token() != VXTokenizer::TK_NEWLINE) {
			return false;
		} else if (tokenizer->get_token(1) != VXTokenizer::TK_NEWLINE) {
			// The newline token carries the indentation of the line after it. It is looked at only
			// for the last newline of a run, so blank lines with odd indentation don't matter.
			int indent = tokenizer->get_token_line_indent();
			int current = tab_level.back()->get();
			if (indent <= current)
				return false;
			tab_level.push_back(indent);
			tokenizer->advance();
			return true;
		} else if (p_block) {
			// Blank lines before the first statement are kept as nodes too. Class bodies pass no
			// block, so nothing is recorded for them.
			NewLineNode *nl = alloc_node<NewLineNode>();
			nl->line = tokenizer->get_token_line(1);
			nl->column = 1;
			p_block->statements.push_back(nl);
		}
		tokenizer->advance(); // the next blank line
	}
}

// At a newline token. Blank lines and the end of the file continue the
// block; a deeper line is an error; a shallower one pops the levels down to
// its own and ends the block (false, without an error).
bool VXParser::_parse_newline() {
	// With the levels 0, 4, 8 a line at 4 pops the 8 and ends one block; a line at 0 pops two
	// levels and ends two. A line at 6 pops the 8, finds 4 below it and is rejected as matching no
	// outer level.
	if (tokenizer->get_token(1) != VXTokenizer::TK_EOF && tokenizer->get_token(1) != VXTokenizer::TK_NEWLINE) {
		int indent = tokenizer->get_token_line_indent();
		int current_indent = tab_level.back()->get();
		if (indent > current_indent) {
			_set_error("Unexpected indent.", tokenizer->get_token_line(1), tokenizer->get_token_column(1));
			return false;
		}
		if (indent < current_indent) {
			while (indent < current_indent) {
				// The bottom level stays in place, because other methods read the last level
				// without checking that there is one.
				if (tab_level.size() == 1) {
					_set_error("Invalid indent. BUG?", tokenizer->get_token_line(1), tokenizer->get_token_column(1));
					return false;
				}
				tab_level.pop_back();
				if (tab_level.back()->get() < indent) {
					_set_error("Unindent does not match any outer indentation level.", tokenizer->get_token_line(1), tokenizer->get_token_column(1));
					return false;
				}
				current_indent = tab_level.back()->get();
			}
			// The newline is consumed once, by the innermost block. The enclosing ones notice the
			// change by comparing their own level with the last one in tab_level.
			tokenizer->advance();
			return false;
		}
	}
	tokenizer->advance();
	return true;
}

// True when the statement is properly finished. A semicolon is consumed, but a newline or the end
// of the input is left for the enclosing loop, which needs it to follow the indentation. Sets no
// error of its own.
bool VXParser::_end_statement() {
	if (tokenizer->get_token() == VXTokenizer::TK_SEMICOLON) {
		tokenizer->advance();
		return true;
	}
	return tokenizer->get_token() == VXTokenizer::TK_NEWLINE || tokenizer->get_token() == VXTokenizer::TK_EOF;
}

// The block of a control flow statement in p_block: allocated, entered and
// parsed. Null after an error (p_expected when no indented block follows).
VXParser::BlockNode *VXParser::_parse_control_block(BlockNode *p_block, bool p_static, const char *p_expected) {
	// The block is linked to its parent before it is parsed, so the tree is connected even while a
	// completion or an error cuts the body short.
	BlockNode *block = alloc_node<BlockNode>();
	block->parent_class = current_class;
	block->parent_block = p_block;
	p_block->child_blocks.push_back(block);
	if (!_enter_indent_block(block)) {
		// Has no effect when the ':' was missing, as that error is already stored and the first
		// one wins.
		_set_error(p_expected);
		p_block->end_line = tokenizer->get_token_line();
		return nullptr;
	}
	current_block = block;
	_parse_block(block, p_static);
	// Back to the enclosing block, whose remaining statements must not be recorded as part of the
	// inner one by a completion.
	current_block = p_block;
	return error_set ? nullptr : block;
}

// Reads statements into p_block until the indentation drops, the input ends or an error occurs.
// There is no return value, so callers must look at error_set. The level of the block has to be
// pushed already, by _enter_indent_block.
void VXParser::_parse_block(BlockNode *p_block, bool p_static) {
	NestingGuard guard(this);
	if (!guard.ok)
		return;

	int indent_level = tab_level.back()->get();

	while (true) {
		VXTokenizer::Token token = tokenizer->get_token();
		if (error_set)
			return;

		// A nested block may have popped several levels at once. With blocks at 4 and 8 and a next
		// line at 0, the inner one ends in _parse_newline and the outer one here, without another
		// newline token.
		if (indent_level > tab_level.back()->get()) {
			p_block->end_line = tokenizer->get_token_line();
			return; // the indentation fell below this block
		}

		switch (token) {
			case VXTokenizer::TK_EOF:
				p_block->end_line = tokenizer->get_token_line();
				return;
			// Left without an error here; _parse sees the same token and reports the scanner's
			// message.
			case VXTokenizer::TK_ERROR:
				return;

			case VXTokenizer::TK_NEWLINE: {
				if (!_parse_newline()) {
					if (!error_set)
						p_block->end_line = tokenizer->get_token_line();
					return;
				}
				// Made after the newline was consumed, so the node carries the number of the line
				// that begins now.
				NewLineNode *nl = alloc_node<NewLineNode>();
				nl->line = tokenizer->get_token_line();
				p_block->statements.push_back(nl);
			} break;

			case VXTokenizer::TK_CF_PASS: {
				VXTokenizer::Token next = tokenizer->get_token(1);
				if (next != VXTokenizer::TK_SEMICOLON && next != VXTokenizer::TK_NEWLINE && next != VXTokenizer::TK_EOF) {
					_set_error("Expected ';' or <NewLine>.", tokenizer->get_token_line(1), tokenizer->get_token_column(1));
					return;
				}
				tokenizer->advance();
				if (tokenizer->get_token() == VXTokenizer::TK_SEMICOLON)
					tokenizer->advance();
			} break;

			case VXTokenizer::TK_PR_VAR: {
				LocalVarNode *lv = alloc_node<LocalVarNode>();
				tokenizer->advance();
				if (tokenizer->get_token() != VXTokenizer::TK_IDENTIFIER) {
					_set_error("Expected identifier for local variable name.");
					return;
				}
				StringName n = tokenizer->get_token_identifier();
				IdentifierNode *id = alloc_node<IdentifierNode>();
				id->name = n;
				// A declaration produces two statements: the local variable itself and an
				// assignment to it. The names and lines are also listed on the block, before the
				// initial value is parsed.
				lv->name = n;
				p_block->variables.push_back(n);
				p_block->variable_lines.push_back(tokenizer->get_token_line());
				p_block->statements.push_back(lv);
				tokenizer->advance();

				OperatorNode *op = alloc_node<OperatorNode>();
				op->op = OperatorNode::OP_ASSIGN;
				Node *assigned = nullptr;
				if (tokenizer->get_token() == VXTokenizer::TK_OP_ASSIGN) {
					tokenizer->advance();
					Node *subexpr = _parse_and_reduce_expression(p_block, p_static);
					if (!subexpr) {
						if (_recover_from_completion())
							break;
						return;
					}
					lv->assign = subexpr;
					assigned = subexpr;
				} else {
					// Without an initial value an empty constant is assigned, so the second
					// statement has the same form in both cases; assign on the declaration is left
					// unset.
					assigned = alloc_node<ConstantNode>();
				}
				_add_argument(op, id);
				_add_argument(op, assigned);
				p_block->statements.push_back(op);
				if (!_end_statement()) {
					_set_error("Expected end of statement (var)");
					return;
				}
			} break;

			case VXTokenizer::TK_CF_IF: {
				ControlFlowNode *cf_if = alloc_node<ControlFlowNode>();
				cf_if->cf_type = ControlFlowNode::CF_IF;
				tokenizer->advance();
				Node *condition = _parse_and_reduce_expression(p_block, p_static);
				if (!condition) {
					if (_recover_from_completion())
						break;
					return;
				}
				cf_if->arguments.push_back(condition);
				// The body is parsed before the statement joins the block. When it returns, the
				// newline after it is already consumed and the level is back at that of the if, or
				// lower.
				cf_if->body = _parse_control_block(p_block, p_static, "Expected intended block after 'if'");
				if (!cf_if->body)
					return;
				p_block->statements.push_back(cf_if);

				while (true) {
					while (tokenizer->get_token() == VXTokenizer::TK_NEWLINE) {
						if (!_parse_newline())
							return;
					}
					// The line after the body may belong to an outer block. An elif or else on it
					// must then be left to the outer if, so this block ends here.
					if (tab_level.back()->get() < indent_level) {
						p_block->end_line = tokenizer->get_token_line();
						return;
					}

					if (tokenizer->get_token() == VXTokenizer::TK_CF_ELIF) {
						if (tab_level.back()->get() > indent_level) {
							_set_error("Invalid indent");
							return;
						}
						// An elif is stored as an if inside an else block. "if a, elif b, else"
						// becomes an if on a whose else block holds an if on b, and that inner one
						// gets the final else.
						BlockNode *else_block = alloc_node<BlockNode>();
						else_block->parent_class = current_class;
						else_block->parent_block = p_block;
						p_block->child_blocks.push_back(else_block);
						cf_if->body_else = else_block;

						ControlFlowNode *cf_elif = alloc_node<ControlFlowNode>();
						cf_elif->cf_type = ControlFlowNode::CF_IF;
						tokenizer->advance();
						Node *elif_condition = _parse_and_reduce_expression(p_block, p_static);
						if (!elif_condition) {
							if (_recover_from_completion())
								break;
							return;
						}
						cf_elif->arguments.push_back(elif_condition);
						else_block->statements.push_back(cf_elif);
						// The chain continues from the inner if, so the next elif or else is
						// attached to it and not to the first one.
						cf_if = cf_elif;
						cf_if->body = _parse_control_block(p_block, p_static, "Expected indented block after 'elif'");
						if (!cf_if->body)
							return;

					} else if (tokenizer->get_token() == VXTokenizer::TK_CF_ELSE) {
						if (tab_level.back()->get() > indent_level) {
							_set_error("Invalid indent");
							return;
						}
						tokenizer->advance();
						cf_if->body_else = _parse_control_block(p_block, p_static, "Expected indented block after 'else'");
						if (!cf_if->body_else)
							return;
						break; // nothing follows an else
					} else {
						break;
					}
				}
			} break;

			case VXTokenizer::TK_CF_WHILE: {
				ControlFlowNode *cf_while = alloc_node<ControlFlowNode>();
				cf_while->cf_type = ControlFlowNode::CF_WHILE;
				tokenizer->advance();
				Node *condition = _parse_and_reduce_expression(p_block, p_static);
				if (!condition) {
					if (_recover_from_completion())
						break;
					return;
				}
				cf_while->arguments.push_back(condition);
				cf_while->body = _parse_control_block(p_block, p_static, "Expected indented block after 'while'");
				if (!cf_while->body)
					return;
				p_block->statements.push_back(cf_while);
			} break;

			case VXTokenizer::TK_CF_FOR: {
				ControlFlowNode *cf_for = alloc_node<ControlFlowNode>();
				cf_for->cf_type = ControlFlowNode::CF_FOR;
				tokenizer->advance();
				if (tokenizer->get_token() != VXTokenizer::TK_IDENTIFIER) {
					_set_error("identifier expected after 'for'");
					return;
				}
				// The name is read as a token and not as an expression, since _parse_expression
				// would take "i in list" for a membership test and swallow the "in".
				IdentifierNode *id = alloc_node<IdentifierNode>();
				id->name = tokenizer->get_token_identifier();
				tokenizer->advance();
				if (tokenizer->get_token() != VXTokenizer::TK_OP_IN) {
					_set_error("'in' expected after identifier");
					return;
				}
				tokenizer->advance();
				Node *container = _parse_and_reduce_expression(p_block, p_static);
				if (!container) {
					if (_recover_from_completion())
						break;
					return;
				}
				// A for loop keeps the loop variable as argument 0 and the container as argument
				// 1; if and while have the condition alone as argument 0.
				cf_for->arguments.push_back(id);
				cf_for->arguments.push_back(container);
				cf_for->body = _parse_control_block(p_block, p_static, "Expected indented block after 'for'");
				if (!cf_for->body)
					return;
				p_block->statements.push_back(cf_for);
			} break;

			case VXTokenizer::TK_CF_CONTINUE:
			case VXTokenizer::TK_CF_BREAK: {
				bool is_break = token == VXTokenizer::TK_CF_BREAK;
				ControlFlowNode *cf = alloc_node<ControlFlowNode>();
				cf->cf_type = is_break ? ControlFlowNode::CF_BREAK : ControlFlowNode::CF_CONTINUE;
				tokenizer->advance();
				p_block->statements.push_back(cf);
				if (!_end_statement()) {
					_set_error(is_break ? "Expected end of statement (break)" : "Expected end of statement (continue)");
					return;
				}
			} break;

			case VXTokenizer::TK_CF_RETURN: {
				ControlFlowNode *cf_return = alloc_node<ControlFlowNode>();
				cf_return->cf_type = ControlFlowNode::CF_RETURN;
				tokenizer->advance();
				VXTokenizer::Token next = tokenizer->get_token();
				// A return without a value has no arguments, which is how it differs from one that
				// returns an expression. The token tested here is a valid end, so the result of
				// _end_statement needs no check.
				if (next == VXTokenizer::TK_SEMICOLON || next == VXTokenizer::TK_NEWLINE || next == VXTokenizer::TK_EOF) {
					p_block->statements.push_back(cf_return);
					_end_statement();
				} else {
					Node *retexpr = _parse_and_reduce_expression(p_block, p_static);
					if (!retexpr) {
						if (_recover_from_completion())
							break;
						return;
					}
					cf_return->arguments.push_back(retexpr);
					p_block->statements.push_back(cf_return);
					if (!_end_statement()) {
						_set_error("Expected end of statement after return expression.");
						return;
					}
				}
			} break;

			case VXTokenizer::TK_PR_ASSERT: {
				AssertNode *an = alloc_node<AssertNode>();
				tokenizer->advance();
				Node *condition = _parse_and_reduce_expression(p_block, p_static);
				if (!condition) {
					if (_recover_from_completion())
						break;
					return;
				}
				an->condition = condition;
				p_block->statements.push_back(an);
				if (!_end_statement()) {
					_set_error("Expected end of statement after assert.");
					return;
				}
			} break;

			case VXTokenizer::TK_PR_BREAKPOINT: {
				BreakpointNode *bn = alloc_node<BreakpointNode>();
				tokenizer->advance();
				p_block->statements.push_back(bn);
				if (!_end_statement()) {
					_set_error("Expected end of statement after breakpoint.");
					return;
				}
			} break;

			default: {
				// Anything else is an expression statement. The last argument permits one
				// assignment at its top level, which the conditions and values parsed above don't
				// ask for.
				Node *expression = _parse_and_reduce_expression(p_block, p_static, false, true);
				if (!expression) {
					if (_recover_from_completion())
						break;
					return;
				}
				p_block->statements.push_back(expression);
				if (!_end_statement()) {
					_set_error("Expected end of statement after expression.");
					return;
				}
			} break;
		}
	}
}

// ---------------------------------------------------------------------------
// Classes

void VXParser::_parse_extends(ClassNode *p_class) {
	// Reads what follows extends: a path, a path with class names as in "file".A.B, or names alone
	// as in A.B. The path goes to extends_file and the names, outermost first, to extends_class.
	// The token after the last part is left for the caller to judge.
	if (tokenizer->get_token() == VXTokenizer::TK_CONSTANT) {
		Variant constant = tokenizer->get_token_constant();
		if (constant.get_type() != Variant::STRING) {
			_set_error("'extends' constant must be a string.");
			return;
		}
		p_class->extends_file = StringName(String(constant));
		tokenizer->advance();
		if (tokenizer->get_token() != VXTokenizer::TK_PERIOD)
			return;
		tokenizer->advance();
	}

	while (true) {
		if (tokenizer->get_token() != VXTokenizer::TK_IDENTIFIER) {
			_set_error("Invalid 'extends' syntax, expected string constant (path) and/or identifier (parent class).");
			return;
		}
		p_class->extends_class.push_back(tokenizer->get_token_identifier());
		tokenizer->advance();
		if (tokenizer->get_token() != VXTokenizer::TK_PERIOD)
			return;
		tokenizer->advance();
	}
}

// The quoted names of an enumeration or a named flags hint, up to the ')'.
bool VXParser::_parse_name_list_hint(const char *p_expected, const char *p_separator_error) {
	// Builds the hint by joining the names with commas, so "A", "B" gives "A,B"; it expects the
	// hint string to be empty at the start. The ')' is not consumed, as _parse_export checks it
	// for all hints alike.
	bool first = true;
	while (true) {
		if (tokenizer->get_token() != VXTokenizer::TK_CONSTANT || tokenizer->get_token_constant().get_type() != Variant::STRING) {
			current_export = PropertyInfo();
			_set_error(p_expected);
			return false;
		}
		if (!first)
			current_export.hint_string += ",";
		first = false;
		current_export.hint_string += String(tokenizer->get_token_constant());
		tokenizer->advance();
		if (tokenizer->get_token() == VXTokenizer::TK_PARENTHESIS_CLOSE)
			return true;
		if (tokenizer->get_token() != VXTokenizer::TK_COMMA) {
			current_export = PropertyInfo();
			_set_error(p_separator_error);
			return false;
		}
		tokenizer->advance();
	}
}

// [-]min[, [-]max[, [-]step]] of a numeric range hint, up to the ')'.
bool VXParser::_parse_range_hint() {
	static const char *const number_errors[3] = {
		"Expected a range in numeric hint.",
		"Expected a number as upper bound in numeric range hint.",
		"Expected a number as step in numeric range hint.",
	};
	for (int i = 0; i < 3; i++) {
		// The minus is a separate token before the number, so it is folded into the value here.
		// Other expressions are not accepted as limits.
		double sign = 1.0;
		if (tokenizer->get_token() == VXTokenizer::TK_OP_SUB) {
			sign = -1.0;
			tokenizer->advance();
		}
		if (tokenizer->get_token() != VXTokenizer::TK_CONSTANT || !tokenizer->get_token_constant().is_num()) {
			current_export = PropertyInfo();
			_set_error(number_errors[i]);
			return false;
		}
		String num = rtos(sign * (double)tokenizer->get_token_constant());
		current_export.hint_string = i == 0 ? num : current_export.hint_string + "," + num;
		tokenizer->advance();
		if (tokenizer->get_token() == VXTokenizer::TK_PARENTHESIS_CLOSE) {
			// A single number is the upper bound, with 0 as the lower one: a hint with just 10
			// becomes "0," followed by the 10. Two or three numbers are kept in the order written.
			if (i == 0)
				current_export.hint_string = "0," + current_export.hint_string;
			return true;
		}
		if (i == 2)
			return true; // the closing check names what is missing
		if (tokenizer->get_token() != VXTokenizer::TK_COMMA) {
			current_export = PropertyInfo();
			_set_error("Expected ',' or ')' in numeric range hint.");
			return false;
		}
		tokenizer->advance();
	}
	return true;
}

// export[(hint...)]: fills current_export for the member that follows.
bool VXParser::_parse_export(ClassNode *p_class) {
	tokenizer->advance();
	// without a hint the member's initial value gives the type, also when
	// onready or a remote-call mode stands between export and var
	plain_export = tokenizer->get_token() != VXTokenizer::TK_PARENTHESIS_OPEN;
	if (tokenizer->get_token() == VXTokenizer::TK_PARENTHESIS_OPEN) {
		tokenizer->advance();
		if (tokenizer->get_token() == VXTokenizer::TK_BUILT_IN_TYPE) {
			Variant::Type type = tokenizer->get_token_type();
			if (type == Variant::NIL) {
				_set_error("Can't export null type.");
				return false;
			}
			// The type, hint and usage are collected in current_export, which _parse_class_member
			// copies into the member and then resets.
			current_export.type = type;
			current_export.usage |= PROPERTY_USAGE_SCRIPT_VARIABLE;
			tokenizer->advance();

			if (tokenizer->get_token() == VXTokenizer::TK_COMMA) {
				tokenizer->advance();
				// Read before the token is consumed. word stays empty unless the token is an
				// identifier, so the comparisons with hint words below simply fail for strings and
				// numbers.
				bool is_identifier = tokenizer->get_token() == VXTokenizer::TK_IDENTIFIER;
				String word = is_identifier ? String(tokenizer->get_token_identifier()) : String();
				bool is_string = tokenizer->get_token() == VXTokenizer::TK_CONSTANT && tokenizer->get_token_constant().get_type() == Variant::STRING;

				switch (type) {
					case Variant::INT:
					case Variant::REAL: {
						// Flags without names stand for all bits, and with names the list follows
						// after a comma. For a real number the word isn't special, so it reaches
						// the range parser and fails there as not being a number.
						if (type == Variant::INT && word == "FLAGS") {
							tokenizer->advance();
							if (tokenizer->get_token() == VXTokenizer::TK_PARENTHESIS_CLOSE) {
								current_export.hint = PROPERTY_HINT_ALL_FLAGS;
								break;
							}
							if (tokenizer->get_token() != VXTokenizer::TK_COMMA) {
								current_export = PropertyInfo();
								_set_error("Expected ')' or ',' in bit flags hint.");
								return false;
							}
							current_export.hint = PROPERTY_HINT_FLAGS;
							tokenizer->advance();
							if (!_parse_name_list_hint("Expected a string constant in named bit flags hint.", "Expected ')' or ',' in named bit flags hint."))
								return false;
							break;
						}
						if (type == Variant::INT && is_string) {
							current_export.hint = PROPERTY_HINT_ENUM;
							if (!_parse_name_list_hint("Expected a string constant in enumeration hint.", "Expected ')' or ',' in enumeration hint."))
								return false;
							break;
						}
						if (word == "EASE") {
							current_export.hint = PROPERTY_HINT_EXP_EASING;
							tokenizer->advance();
							if (tokenizer->get_token() != VXTokenizer::TK_PARENTHESIS_CLOSE) {
								_set_error("Expected ')' in hint.");
								return false;
							}
							break;
						}
						if (word == "EXP") {
							// "EXP" may stand alone or be followed by the same numbers as a plain
							// range. Setting the hint in both branches before the shared call
							// keeps the range parser independent of the kind.
							current_export.hint = PROPERTY_HINT_EXP_RANGE;
							tokenizer->advance();
							if (tokenizer->get_token() == VXTokenizer::TK_PARENTHESIS_CLOSE)
								break;
							if (tokenizer->get_token() != VXTokenizer::TK_COMMA) {
								_set_error("Expected ')' or ',' in exponential range hint.");
								return false;
							}
							tokenizer->advance();
						} else {
							current_export.hint = PROPERTY_HINT_RANGE;
						}
						if (!_parse_range_hint())
							return false;
					} break;

					case Variant::STRING: {
						if (is_string) {
							current_export.hint = PROPERTY_HINT_ENUM;
							if (!_parse_name_list_hint("Expected a string constant in enumeration hint.", "Expected ')' or ',' in enumeration hint."))
								return false;
							break;
						}
						if (word == "DIR") {
							tokenizer->advance();
							if (tokenizer->get_token() == VXTokenizer::TK_PARENTHESIS_CLOSE) {
								current_export.hint = PROPERTY_HINT_DIR;
							} else if (tokenizer->get_token() == VXTokenizer::TK_COMMA) {
								tokenizer->advance();
								if (tokenizer->get_token() != VXTokenizer::TK_IDENTIFIER || !(tokenizer->get_token_identifier() == "GLOBAL")) {
									_set_error("Expected 'GLOBAL' after comma in directory hint.");
									return false;
								}
								// Only the class being parsed is asked, and only for a tool
								// keyword already read. The keyword therefore has to come before
								// an export with a global hint.
								if (!p_class->tool) {
									_set_error("Global filesystem hints may only be used in tool scripts.");
									return false;
								}
								current_export.hint = PROPERTY_HINT_GLOBAL_DIR;
								tokenizer->advance();
								if (tokenizer->get_token() != VXTokenizer::TK_PARENTHESIS_CLOSE) {
									_set_error("Expected ')' in hint.");
									return false;
								}
							} else {
								_set_error("Expected ')' or ',' in hint.");
								return false;
							}
							break;
						}
						if (word == "FILE") {
							current_export.hint = PROPERTY_HINT_FILE;
							tokenizer->advance();
							// Accepts FILE alone, FILE with a filter string, FILE with GLOBAL, and
							// FILE with GLOBAL and a filter. The hint starts as a project file and
							// is switched when GLOBAL turns up.
							if (tokenizer->get_token() == VXTokenizer::TK_COMMA) {
								tokenizer->advance();
								if (tokenizer->get_token() == VXTokenizer::TK_IDENTIFIER && tokenizer->get_token_identifier() == "GLOBAL") {
									if (!p_class->tool) {
										_set_error("Global filesystem hints may only be used in tool scripts.");
										return false;
									}
									current_export.hint = PROPERTY_HINT_GLOBAL_FILE;
									tokenizer->advance();
									if (tokenizer->get_token() == VXTokenizer::TK_PARENTHESIS_CLOSE)
										break;
									else if (tokenizer->get_token() == VXTokenizer::TK_COMMA)
										tokenizer->advance();
									else {
										_set_error("Expected ')' or ',' in hint.");
										return false;
									}
								}
								if (tokenizer->get_token() != VXTokenizer::TK_CONSTANT || tokenizer->get_token_constant().get_type() != Variant::STRING) {
									// After GLOBAL just a filter may follow, so the message names
									// fewer choices than it does directly after FILE.
									if (current_export.hint == PROPERTY_HINT_GLOBAL_FILE)
										_set_error("Expected string constant with filter");
									else
										_set_error("Expected 'GLOBAL' or string constant with filter");
									return false;
								}
								current_export.hint_string = tokenizer->get_token_constant();
								tokenizer->advance();
							}
							if (tokenizer->get_token() != VXTokenizer::TK_PARENTHESIS_CLOSE) {
								_set_error("Expected ')' in hint.");
								return false;
							}
							break;
						}
						if (word == "MULTILINE") {
							current_export.hint = PROPERTY_HINT_MULTILINE_TEXT;
							tokenizer->advance();
							if (tokenizer->get_token() != VXTokenizer::TK_PARENTHESIS_CLOSE) {
								_set_error("Expected ')' in hint.");
								return false;
							}
							break;
						}
					} break;

					case Variant::COLOR: {
						if (word == "RGB") {
							// RGB drops the alpha channel from the hint. RGBA is accepted and
							// leaves the hint as it is, being the normal form of a colour.
							current_export.hint = PROPERTY_HINT_COLOR_NO_ALPHA;
						} else if (word != "RGBA") {
							current_export = PropertyInfo();
							_set_error("Color type hint expects RGB or RGBA as hints");
							return false;
						}
						tokenizer->advance();
					} break;

					default: {
						current_export = PropertyInfo();
						_set_error("Type '" + Variant::get_type_name(type) + "' can't take hints.");
						return false;
					}
				}
			}

		} else if (tokenizer->get_token() == VXTokenizer::TK_IDENTIFIER) {
			String identifier = tokenizer->get_token_identifier();
			// An identifier must name a registered class derived from Resource. The property then
			// becomes an object, with the class name as its hint string.
			if (!ObjectTypeDB::is_type(identifier, "Resource")) {
				current_export = PropertyInfo();
				_set_error("Export hint not a type or resource.");
				return false;
			}
			current_export.type = Variant::OBJECT;
			current_export.hint = PROPERTY_HINT_RESOURCE_TYPE;
			current_export.usage |= PROPERTY_USAGE_SCRIPT_VARIABLE;
			current_export.hint_string = identifier;
			tokenizer->advance();
		}

		// Common end of all hints. The parsers above stop in front of the ')', and an unknown word
		// for a string hint is left unconsumed, so it is reported here as well.
		if (tokenizer->get_token() != VXTokenizer::TK_PARENTHESIS_CLOSE) {
			current_export = PropertyInfo();
			_set_error("Expected ')' or ',' after export hint.");
			return false;
		}
		tokenizer->advance();
	}

	VXTokenizer::Token next = tokenizer->get_token();
	// Checks ahead without consuming, as the class loop handles the next keyword. On failure the
	// pending export is dropped, so that it can't attach itself to a later member.
	if (next != VXTokenizer::TK_PR_VAR && next != VXTokenizer::TK_PR_ONREADY && next != VXTokenizer::TK_PR_REMOTE && next != VXTokenizer::TK_PR_MASTER && next != VXTokenizer::TK_PR_SLAVE && next != VXTokenizer::TK_PR_SYNC) {
		current_export = PropertyInfo();
		plain_export = false;
		_set_error("Expected 'var', 'onready', 'remote', 'master', 'slave' or 'sync'.");
		return false;
	}
	return true;
}

// var name [= value] [setget [setter][, getter]] at class level.
void VXParser::_parse_class_member(ClassNode *p_class) {
	// Takes over the pending modifiers and clears them. They are set by earlier keywords in other
	// methods, and leaving one set would apply it to the next variable of the class too.
	bool autoexport = plain_export;
	plain_export = false;
	// The onready keyword leaves no state behind; it is recognised by looking back one token,
	// which has to happen before the var is consumed.
	bool onready = tokenizer->get_token(-1) == VXTokenizer::TK_PR_ONREADY;

	tokenizer->advance();
	if (tokenizer->get_token() != VXTokenizer::TK_IDENTIFIER) {
		_set_error("Expected identifier for member variable name.");
		return;
	}

	ClassNode::Member member;
	member.identifier = tokenizer->get_token_identifier();
	member._export = current_export;
	member._export.name = member.identifier;
	member.line = tokenizer->get_token_line();
	member.rpc_mode = rpc_mode;
	current_export = PropertyInfo();
	rpc_mode = ScriptInstance::RPC_MODE_DISABLED;

	IdentifierNode *id = alloc_node<IdentifierNode>();
	id->name = member.identifier;
	tokenizer->advance();

	if (tokenizer->get_token() == VXTokenizer::TK_OP_ASSIGN) {
		OperatorNode *op = alloc_node<OperatorNode>();
		op->op = OperatorNode::OP_INIT_ASSIGN;
		tokenizer->advance();

		// For an export without a hint the value must be constant, so passing autoexport makes
		// names resolve and literals fold. "export var a = [1, 2]" then yields a constant array,
		// from which the type is read.
		Node *subexpr = _parse_and_reduce_expression(p_class, false, autoexport);
		if (!subexpr) {
			// After a recovery the class loop goes on at the end of the line. The member itself
			// isn't added, since its value is incomplete.
			_recover_from_completion();
			return;
		}

		// Relies on the layout of method calls: self as argument 0 and the name as argument 1. The
		// test looks at the outermost node, so it applies when the call is the whole initial
		// value.
		if (!onready && subexpr->type == Node::TYPE_OPERATOR) {
			OperatorNode *call = static_cast<OperatorNode *>(subexpr);
			if (call->op == OperatorNode::OP_CALL && call->arguments.size() >= 2 && call->arguments[0]->type == Node::TYPE_SELF && call->arguments[1]->type == Node::TYPE_IDENTIFIER && static_cast<IdentifierNode *>(call->arguments[1])->name == "get_node") {
				_set_error("Use 'onready var " + String(member.identifier) + " = get_node(..)' instead");
				return;
			}
		}

		member.expression = subexpr;

		if (autoexport) {
			if (subexpr->type != Node::TYPE_CONSTANT) {
				_set_error("Type-less export needs a constant expression assigned to infer type.");
				return;
			}
			const Variant &value = static_cast<ConstantNode *>(subexpr)->value;
			if (value.get_type() == Variant::NIL) {
				_set_error("Can't accept a null constant expression for infering export type.");
				return;
			}
			member._export.type = value.get_type();
			member._export.usage |= PROPERTY_USAGE_SCRIPT_VARIABLE;
			// The type "object" alone says too little for a property, so the class of the resource
			// is added as the hint. Objects that are not resources are refused.
			if (value.get_type() == Variant::OBJECT) {
				Object *obj = value;
				Resource *res = Object::cast_to<Resource>(obj);
				if (!res) {
					_set_error("Exported constant not a type or resource.");
					return;
				}
				member._export.hint = PROPERTY_HINT_RESOURCE_TYPE;
				member._export.hint_string = res->get_type();
			}
		}

		_add_argument(op, id);
		_add_argument(op, subexpr);
		// Values of onready members are assigned by the ready block, the others by the
		// initializer. The statements keep the order of declaration, and members without a value
		// add none.
		if (onready)
			p_class->ready->statements.push_back(op);
		else
			p_class->initializer->statements.push_back(op);
	} else if (autoexport) {
		_set_error("Type-less export needs a constant expression assigned to infer type.");
		return;
	}

	if (tokenizer->get_token() == VXTokenizer::TK_PR_SETGET) {
		tokenizer->advance();
		// Three forms are possible: "setget s", "setget s, g" and "setget , g". The leading comma
		// leaves the setter empty.
		if (tokenizer->get_token() != VXTokenizer::TK_COMMA) {
			// a lone comma names only the getter
			if (tokenizer->get_token() != VXTokenizer::TK_IDENTIFIER) {
				_set_error("Expected identifier for setter function after 'notify'.");
				return;
			}
			member.setter = tokenizer->get_token_identifier();
			tokenizer->advance();
		}
		if (tokenizer->get_token() == VXTokenizer::TK_COMMA) {
			tokenizer->advance();
			if (tokenizer->get_token() != VXTokenizer::TK_IDENTIFIER) {
				_set_error("Expected identifier for getter function after ','.");
				return;
			}
			member.getter = tokenizer->get_token_identifier();
			tokenizer->advance();
		}
	}

	p_class->variables.push_back(member);

	if (!_end_statement()) {
		_set_error("Expected end of statement (var)");
		return;
	}
}

void VXParser::_parse_function(ClassNode *p_class) {
	// Read by looking back, like onready for variables; the class loop has already made sure that
	// func follows static.
	bool _static = tokenizer->get_token(-1) == VXTokenizer::TK_PR_STATIC;
	tokenizer->advance();

	StringName name;
	_get_completable_identifier(COMPLETION_VIRTUAL_FUNC, name);
	if (name == StringName()) {
		_set_error("Expected identifier after 'func' (syntax: 'func <identifier>([arguments]):' ).");
		return;
	}

	// The map belongs to the class being parsed and holds static and ordinary functions together,
	// so the two kinds can't share a name either. An inner class has a map of its own.
	const int *previous = class_function_lines ? class_function_lines->getptr(name) : nullptr;
	if (previous) {
		_set_error("Function '" + String(name) + "' already exists in this class (at line: " + itos(*previous) + ").");
		return;
	}

	if (tokenizer->get_token() != VXTokenizer::TK_PARENTHESIS_OPEN) {
		_set_error("Expected '(' after identifier (syntax: 'func <identifier>([arguments]):' ).");
		return;
	}
	FunctionNode *function = alloc_node<FunctionNode>(); // at the '('
	function->name = name;
	if (class_function_lines)
		class_function_lines->set(name, function->line);
	function->_static = _static;
	// Takes the pending remote-call mode and resets it, so that it applies to one function only.
	function->rpc_mode = rpc_mode;
	rpc_mode = ScriptInstance::RPC_MODE_DISABLED;
	tokenizer->advance();

	if (tokenizer->get_token() != VXTokenizer::TK_PARENTHESIS_CLOSE) {
		// Once a parameter has a default, all later ones need one. For (a, b = 1, c = 2) there are
		// three arguments and two defaults, and the defaults belong to the last two in order.
		bool defaulting = false;
		while (true) {
			// Newlines are skipped by hand in this list, because the bracket depth is not raised
			// for it.
			if (tokenizer->get_token() == VXTokenizer::TK_NEWLINE) {
				tokenizer->advance();
				continue;
			}
			if (tokenizer->get_token() == VXTokenizer::TK_PR_VAR)
				tokenizer->advance(); // `var` before an argument is allowed
			if (tokenizer->get_token() != VXTokenizer::TK_IDENTIFIER) {
				_set_error("Expected identifier for argument.");
				return;
			}
			StringName argname = tokenizer->get_token_identifier();
			IdentifierNode *arg_id = alloc_node<IdentifierNode>();
			arg_id->name = argname;
			function->arguments.push_back(argname);
			tokenizer->advance();

			if (tokenizer->get_token() == VXTokenizer::TK_OP_ASSIGN) {
				defaulting = true;
				OperatorNode *on = alloc_node<OperatorNode>();
				on->op = OperatorNode::OP_ASSIGN;
				tokenizer->advance();
				Node *defval = _parse_and_reduce_expression(p_class, _static);
				if (!defval || error_set)
					return;
				// A default is stored as an assignment to the parameter rather than as a bare
				// value, and it need not be constant.
				_add_argument(on, arg_id);
				_add_argument(on, defval);
				function->default_values.push_back(on);
			} else if (defaulting) {
				_set_error("Default parameter expected.");
				return;
			}

			while (tokenizer->get_token() == VXTokenizer::TK_NEWLINE)
				tokenizer->advance();
			if (tokenizer->get_token() == VXTokenizer::TK_COMMA) {
				tokenizer->advance();
			} else if (tokenizer->get_token() == VXTokenizer::TK_PARENTHESIS_CLOSE) {
				break;
			} else {
				_set_error("Expected ',' or ')'.");
				return;
			}
		}
	}
	tokenizer->advance(); // the ')'

	BlockNode *block = alloc_node<BlockNode>();
	block->parent_class = p_class;

	if (name == "_init") {
		if (p_class->extends_used) {
			// the parent's _init runs first, with the arguments of an
			// optional .(...) after the parameter list
			OperatorNode *cparent = alloc_node<OperatorNode>();
			cparent->op = OperatorNode::OP_PARENT_CALL;
			// Placed first in the body, ahead of the statements parsed later. It is added even
			// when no arguments are given, so a derived class calls the parent's constructor in
			// either case.
			block->statements.push_back(cparent);
			IdentifierNode *id = alloc_node<IdentifierNode>();
			id->name = "_init";
			_add_argument(cparent, id);

			if (tokenizer->get_token() == VXTokenizer::TK_PERIOD) {
				tokenizer->advance();
				if (tokenizer->get_token() != VXTokenizer::TK_PARENTHESIS_OPEN) {
					_set_error("expected '(' for parent constructor arguments.");
					return;
				}
				tokenizer->advance();
				if (tokenizer->get_token() != VXTokenizer::TK_PARENTHESIS_CLOSE) {
					// Allows the constructor arguments to span lines, since _parse_expression
					// skips newlines while the depth is above zero.
					parenthesis++;
					while (true) {
						Node *arg = _parse_and_reduce_expression(p_class, _static);
						if (!arg)
							return;
						_add_argument(cparent, arg);
						if (tokenizer->get_token() == VXTokenizer::TK_COMMA) {
							tokenizer->advance();
							continue;
						} else if (tokenizer->get_token() != VXTokenizer::TK_PARENTHESIS_CLOSE) {
							_set_error("Expected ',' or ')'.");
							return;
						}
						break;
					}
					parenthesis--;
				}
				tokenizer->advance();
			}
		} else if (tokenizer->get_token() == VXTokenizer::TK_PERIOD) {
			_set_error("Parent constructor call found for a class without inheritance.");
			return;
		}
	}

	if (!_enter_indent_block(block)) {
		_set_error("Indented block expected.");
		return;
	}

	function->body = block;
	// The function joins the class before its body is parsed, so a completion inside the body
	// already finds it in the tree.
	if (_static)
		p_class->static_functions.push_back(function);
	else
		p_class->functions.push_back(function);

	// Both fields exist for the completion snapshot and are cleared again after the body, as
	// class-level code belongs to no function or block.
	current_function = function;
	current_block = block;
	_parse_block(block, _static);
	current_block = nullptr;
	current_function = nullptr;
}

void VXParser::_parse_enum(ClassNode *p_class) {
	tokenizer->advance();
	String enum_name;
	Dictionary enum_dict;
	if (tokenizer->get_token() == VXTokenizer::TK_IDENTIFIER) {
		enum_name = tokenizer->get_token_identifier();
		tokenizer->advance();
	}
	if (tokenizer->get_token() != VXTokenizer::TK_CURLY_BRACKET_OPEN) {
		_set_error("Expected '{' in enum declaration");
		return;
	}
	tokenizer->advance();

	// One below the first value, so an enum without explicit values starts at 0. For "A, B = 5, C"
	// the values are 0, 5 and 6.
	int last_assign = -1;
	while (true) {
		VXTokenizer::Token tk = tokenizer->get_token();
		if (tk == VXTokenizer::TK_NEWLINE) {
			tokenizer->advance();
			continue;
		} else if (tk == VXTokenizer::TK_CURLY_BRACKET_CLOSE) {
			tokenizer->advance();
			break;
		} else if (tk == VXTokenizer::TK_EOF) {
			_set_error("Unexpected end of file.");
			return;
		} else if (tk != VXTokenizer::TK_IDENTIFIER) {
			_set_error(String("Unexpected ") + VXTokenizer::get_token_name(tk) + ", expected identifier");
			return;
		}

		ClassNode::Constant constant;
		constant.identifier = tokenizer->get_token_identifier();
		ConstantNode *value_node = nullptr;
		int line = tokenizer->get_token_line();
		int column = tokenizer->get_token_column();
		tokenizer->advance();

		if (tokenizer->get_token() == VXTokenizer::TK_OP_ASSIGN) {
			tokenizer->advance();
			// Parsed as a constant without an instance. Entries are added to the class one at a
			// time, so a value may use earlier ones: with A at 0, "B = A + 4" gives 4.
			Node *subexpr = _parse_and_reduce_expression(p_class, true, true);
			if (!subexpr) {
				_recover_from_completion();
				return;
			}
			if (subexpr->type != Node::TYPE_CONSTANT) {
				_set_error("Expected constant expression");
				return;
			}
			value_node = static_cast<ConstantNode *>(subexpr);
			if (value_node->value.get_type() != Variant::INT) {
				_set_error("Expected an int value for enum");
				return;
			}
			// Automatic numbering continues from the explicit value, which may also be lower than
			// the ones before it.
			last_assign = value_node->value;
		} else {
			// wraps past the largest int like the int arithmetic of scripts
			last_assign = (int)((uint32_t)last_assign + 1u);
			value_node = alloc_node<ConstantNode>();
			value_node->line = line;
			value_node->column = column;
			value_node->value = last_assign;
		}
		constant.expression = value_node;

		// Taken when present, so a comma after the last entry is fine.
		if (tokenizer->get_token() == VXTokenizer::TK_COMMA)
			tokenizer->advance();

		// A named enum adds its entries as constants of the class like an unnamed one, and in
		// addition collects them by name in a dictionary.
		if (enum_name != "")
			enum_dict[String(constant.identifier)] = value_node->value;
		p_class->constant_expressions.push_back(constant);
	}

	if (enum_name != "") {
		ClassNode::Constant enum_constant;
		enum_constant.identifier = enum_name;
		ConstantNode *cn = alloc_node<ConstantNode>();
		// The enum's name becomes a constant as well: "enum E { A, B }" defines A, B and E, where
		// E maps "A" to 0 and "B" to 1.
		cn->value = enum_dict;
		enum_constant.expression = cn;
		p_class->constant_expressions.push_back(enum_constant);
	}

	if (!_end_statement()) {
		_set_error("Expected end of statement (enum)");
		return;
	}
}

// Reads the statements of one class until its indentation ends; inner classes come back here
// recursively, limited by the guard. The class must have its initializer and ready blocks, and
// current_class has to be set by the caller. Errors are left in error_set.
void VXParser::_parse_class(ClassNode *p_class) {
	NestingGuard guard(this);
	if (!guard.ok)
		return;

	int indent_level = tab_level.back()->get();

	// the lines of this class's functions by name, for duplicates
	HashMap<StringName, int, StringNameHasher> function_lines;
	HashMap<StringName, int, StringNameHasher> *outer_function_lines = class_function_lines;
	class_function_lines = &function_lines;
	// Puts the outer class's map back on every way out of this method. Without it the pointer
	// would go on referring to a local map that no longer exists.
	struct Restore {
		HashMap<StringName, int, StringNameHasher> **slot;
		HashMap<StringName, int, StringNameHasher> *value;
		~Restore() { *slot = value; }
	} restore = { &class_function_lines, outer_function_lines };

	while (true) {
		VXTokenizer::Token token = tokenizer->get_token();
		if (error_set)
			return;

		// Ends the class when an inner block or class has popped more levels than its own, in the
		// same way as for blocks of statements.
		if (indent_level > tab_level.back()->get()) {
			p_class->end_line = tokenizer->get_token_line();
			return; // the indentation fell below this class
		}

		switch (token) {
			// A cursor between statements is stepped over, so that it isn't reported as an
			// unexpected token.
			case VXTokenizer::TK_CURSOR: {
				tokenizer->advance();
			} break;
			case VXTokenizer::TK_EOF:
				p_class->end_line = tokenizer->get_token_line();
				return;
			case VXTokenizer::TK_ERROR:
				return; // reported as the tokenizer's error
			case VXTokenizer::TK_NEWLINE: {
				if (!_parse_newline()) {
					if (!error_set)
						p_class->end_line = tokenizer->get_token_line();
					return;
				}
			} break;

			case VXTokenizer::TK_CONSTANT: {
				// a string on its own documents the class; nothing else may stand here
				const Variant &c = tokenizer->get_token_constant();
				if (c.get_type() != Variant::STRING) {
					_set_error("Unexpected constant of type: " + Variant::get_type_name(c.get_type()));
					return;
				}
				tokenizer->advance();
			} break;

			case VXTokenizer::TK_PR_EXTENDS: {
				if (p_class->extends_used) {
					_set_error("'extends' already used for this class.");
					return;
				}
				// The members are tested directly, as the declarations above could otherwise be
				// read before the parent is known. The tool keyword isn't among them and may come
				// first.
				if (!p_class->constant_expressions.empty() || !p_class->subclasses.empty() || !p_class->functions.empty() || !p_class->static_functions.empty() || !p_class->variables.empty()) {
					_set_error("'extends' must be used before anything else.");
					return;
				}
				p_class->extends_used = true;
				tokenizer->advance();
				// Object is scanned as a built-in type and not as an identifier, so _parse_extends
				// would refuse it. Its name is added here instead.
				if (tokenizer->get_token() == VXTokenizer::TK_BUILT_IN_TYPE && tokenizer->get_token_type() == Variant::OBJECT) {
					p_class->extends_class.push_back(Variant::get_type_name(Variant::OBJECT));
					tokenizer->advance();
				} else {
					_parse_extends(p_class);
					if (error_set)
						return;
				}
				if (!_end_statement()) {
					_set_error("Expected end of statement after extends");
					return;
				}
			} break;

			case VXTokenizer::TK_PR_TOOL: {
				if (p_class->tool) {
					_set_error("tool used more than once");
					return;
				}
				p_class->tool = true;
				tokenizer->advance();
			} break;

			case VXTokenizer::TK_PR_CLASS: {
				ClassNode *newclass = alloc_node<ClassNode>();
				tokenizer->advance();
				if (tokenizer->get_token() != VXTokenizer::TK_IDENTIFIER) {
					_set_error("'class' syntax: 'class <Name>:' or 'class <Name> extends <BaseClass>:'");
					return;
				}
				newclass->name = tokenizer->get_token_identifier();
				// Both blocks must exist before the body is parsed, because member variables
				// append their assignments to them without a check.
				newclass->initializer = alloc_node<BlockNode>();
				newclass->initializer->parent_class = newclass;
				newclass->ready = alloc_node<BlockNode>();
				newclass->ready->parent_class = newclass;
				newclass->owner = p_class;
				p_class->subclasses.push_back(newclass);
				tokenizer->advance();

				if (tokenizer->get_token() == VXTokenizer::TK_PR_EXTENDS) {
					// A parent named in the header uses up the one allowed extends, so another one
					// inside the body is rejected.
					newclass->extends_used = true;
					tokenizer->advance();
					_parse_extends(newclass);
					if (error_set)
						return;
				}

				if (!_enter_indent_block()) {
					_set_error("Indented block expected.");
					return;
				}
				// Constants and completions refer to current_class, so it follows the nesting and
				// is restored afterwards. An error inside the inner class is noticed at the top of
				// this loop.
				current_class = newclass;
				_parse_class(newclass);
				current_class = p_class;
			} break;

			case VXTokenizer::TK_PR_CONST: {
				tokenizer->advance();
				if (tokenizer->get_token() != VXTokenizer::TK_IDENTIFIER) {
					_set_error("Expected name (identifier) for constant.");
					return;
				}
				ClassNode::Constant constant;
				constant.identifier = tokenizer->get_token_identifier();
				tokenizer->advance();
				if (tokenizer->get_token() != VXTokenizer::TK_OP_ASSIGN) {
					_set_error("Constant expects assignment.");
					return;
				}
				tokenizer->advance();
				// The constant is added to the class only after its value is parsed, so it can't
				// refer to itself.
				Node *subexpr = _parse_and_reduce_expression(p_class, true, true);
				if (!subexpr) {
					if (_recover_from_completion())
						break;
					return;
				}
				if (subexpr->type != Node::TYPE_CONSTANT) {
					_set_error("Expected constant expression");
					return;
				}
				constant.expression = subexpr;
				p_class->constant_expressions.push_back(constant);
				if (!_end_statement()) {
					_set_error("Expected end of statement (constant)");
					return;
				}
			} break;

			case VXTokenizer::TK_PR_ENUM:
				_parse_enum(p_class);
				break;

			case VXTokenizer::TK_PR_SIGNAL: {
				tokenizer->advance();
				if (tokenizer->get_token() != VXTokenizer::TK_IDENTIFIER) {
					_set_error("Expected identifier after 'signal'.");
					return;
				}
				ClassNode::Signal sig;
				sig.name = tokenizer->get_token_identifier();
				tokenizer->advance();
				if (tokenizer->get_token() == VXTokenizer::TK_PARENTHESIS_OPEN) {
					tokenizer->advance();
					// Accepts an empty list and a trailing comma, since the ')' is looked for at
					// the start of each round. Newlines may stand anywhere between the names.
					while (true) {
						if (tokenizer->get_token() == VXTokenizer::TK_NEWLINE) {
							tokenizer->advance();
							continue;
						}
						if (tokenizer->get_token() == VXTokenizer::TK_PARENTHESIS_CLOSE) {
							tokenizer->advance();
							break;
						}
						if (tokenizer->get_token() != VXTokenizer::TK_IDENTIFIER) {
							_set_error("Expected identifier in signal argument.");
							return;
						}
						sig.arguments.push_back(tokenizer->get_token_identifier());
						tokenizer->advance();
						while (tokenizer->get_token() == VXTokenizer::TK_NEWLINE)
							tokenizer->advance();
						if (tokenizer->get_token() == VXTokenizer::TK_COMMA) {
							tokenizer->advance();
						} else if (tokenizer->get_token() != VXTokenizer::TK_PARENTHESIS_CLOSE) {
							_set_error("Expected ',' or ')' after signal parameter identifier.");
							return;
						}
					}
				}
				p_class->signals.push_back(sig);
				if (!_end_statement()) {
					_set_error("Expected end of statement (signal)");
					return;
				}
			} break;

			// Consumes just the keyword and insists on var as the next token, so that the look
			// back in _parse_class_member finds it.
			case VXTokenizer::TK_PR_ONREADY: {
				tokenizer->advance();
				if (tokenizer->get_token() != VXTokenizer::TK_PR_VAR) {
					_set_error("Expected 'var'.");
					return;
				}
			} break; // the var that follows sees the onready before it

			case VXTokenizer::TK_PR_REMOTE:
			case VXTokenizer::TK_PR_SYNC:
			case VXTokenizer::TK_PR_MASTER:
			case VXTokenizer::TK_PR_SLAVE: {
				VXTokenizer::Token next = tokenizer->get_token(1);
				// An export with a given type has to end in a variable; otherwise the mode may
				// precede a function as well.
				if (current_export.type != Variant::NIL) {
					if (next != VXTokenizer::TK_PR_VAR) {
						_set_error("Expected 'var'.");
						return;
					}
				} else if (next != VXTokenizer::TK_PR_VAR && next != VXTokenizer::TK_PR_FUNCTION) {
					_set_error("Expected 'var' or 'func'.");
					return;
				}
				// Stays pending until the next variable or function takes it. The lookahead above
				// ensures that one of them comes directly after.
				switch (token) {
					case VXTokenizer::TK_PR_REMOTE: rpc_mode = ScriptInstance::RPC_MODE_REMOTE; break;
					case VXTokenizer::TK_PR_SYNC: rpc_mode = ScriptInstance::RPC_MODE_SYNC; break;
					case VXTokenizer::TK_PR_MASTER: rpc_mode = ScriptInstance::RPC_MODE_MASTER; break;
					default: rpc_mode = ScriptInstance::RPC_MODE_SLAVE; break;
				}
				tokenizer->advance();
			} break;

			case VXTokenizer::TK_PR_STATIC: {
				tokenizer->advance();
				if (tokenizer->get_token() != VXTokenizer::TK_PR_FUNCTION) {
					_set_error("Expected 'func'.");
					return;
				}
			} break; // the func that follows sees the static before it

			case VXTokenizer::TK_PR_EXPORT:
				if (!_parse_export(p_class))
					return;
				break;

			case VXTokenizer::TK_PR_VAR:
				_parse_class_member(p_class);
				break;

			case VXTokenizer::TK_PR_FUNCTION:
				_parse_function(p_class);
				break;

			// Class level knows declarations only, so plain statements and expressions end here.
			// The identifier is added to the message when there is one.
			default: {
				String identifier = token == VXTokenizer::TK_IDENTIFIER ? String(tokenizer->get_token_identifier()) : String();
				_set_error(String("Unexpected token: ") + VXTokenizer::get_token_name(token) + ":" + identifier);
				return;
			}
		}
	}
}

// ---------------------------------------------------------------------------

Error VXParser::_parse(const String &p_base_path) {
	base_path = p_base_path;

	// Has to be the first allocation after clear(), as alloc_node makes the first node the root
	// that is_tool_script and get_parse_tree rely on.
	ClassNode *main_class = alloc_node<ClassNode>();
	main_class->initializer = alloc_node<BlockNode>();
	main_class->initializer->parent_class = main_class;
	main_class->ready = alloc_node<BlockNode>();
	main_class->ready->parent_class = main_class;
	current_class = main_class;

	_parse_class(main_class);

	// The parser may already have reported the error token as something misplaced. Clearing the
	// flag first lets the scanner's own message through, as _set_error would ignore it otherwise.
	if (tokenizer->get_token() == VXTokenizer::TK_ERROR) {
		// the scanner's message replaces whatever the parser made of it
		error_set = false;
		_set_error("Parse Error: " + tokenizer->get_token_error());
	}

	if (error_set)
		return ERR_PARSE_ERROR;
	return OK;
}

Error VXParser::parse(const String &p_code, const String &p_base_path, bool p_just_validate, const String &p_self_path, bool p_for_completion) {
	// Must come first: it frees the previous tree and also resets the validating and completion
	// flags, so setting those before it would have no effect.
	clear();
	self_path = p_self_path;
	VXTokenizerText *tt = memnew(VXTokenizerText);
	tt->set_code(p_code);
	validating = p_just_validate;
	for_completion = p_for_completion;
	tokenizer = tt;
	Error ret = _parse(p_base_path);
	// The tokenizer lives only for the parse. The tree doesn't need it, but creating nodes or
	// reading the current position does, so neither is possible after this point.
	memdelete(tt);
	tokenizer = nullptr;
	return ret;
}

Error VXParser::parse_bytecode(const Vector<uint8_t> &p_bytecode, const String &p_base_path, const String &p_self_path) {
	clear();
	self_path = p_self_path;
	VXTokenizerBuffer *tb = memnew(VXTokenizerBuffer);
	Error err = tb->set_code_buffer(p_bytecode);
	if (err != OK) {
		memdelete(tb);
		// No tokenizer is attached yet, so the error is written directly, with 0 for the unknown
		// position.
		error = "Invalid compiled script data.";
		error_set = true;
		error_line = 0;
		error_column = 0;
		return ERR_INVALID_DATA;
	}
	validating = false;
	for_completion = false;
	tokenizer = tb;
	Error ret = _parse(p_base_path);
	memdelete(tb);
	tokenizer = nullptr;
	return ret;
}

// False for an empty parser as well as for a script without the keyword. Only the main class
// counts, not the classes inside it.
bool VXParser::is_tool_script() const {
	return head && head->type == Node::TYPE_CLASS && static_cast<const ClassNode *>(head)->tool;
}

// The tree stays the property of the parser and is gone after the next parse or clear(). After a
// failed parse it may be incomplete, so the result of the parse has to be checked first.
const VXParser::Node *VXParser::get_parse_tree() const {
	return head;
}

void VXParser::clear() {
	// Nodes were built in place inside the blocks, so their destructors are called by hand to
	// release the strings, vectors and values they hold. This has to happen before the blocks are
	// freed, and the link is read before its node is destroyed.
	while (list) {
		Node *l = list;
		list = list->next;
		l->~Node();
	}
	while (node_block) {
		uint8_t *b = node_block;
		// The link to the next block is stored inside the block itself, so it is read before the
		// memory goes.
		node_block = *(uint8_t **)b;
		memfree(b);
	}
	node_block_used = 0;
	head = nullptr;
	list = nullptr;

	completion_type = COMPLETION_NONE;
	completion_node = nullptr;
	completion_class = nullptr;
	completion_function = nullptr;
	completion_block = nullptr;
	completion_found = false;
	completion_cursor = StringName();
	completion_built_in_constant = Variant::NIL;
	completion_line = 0;
	completion_argument = 0;
	completion_ident_is_call = false;

	current_class = nullptr;
	current_function = nullptr;
	current_block = nullptr;

	validating = false;
	for_completion = false;
	error_set = false;
	error = "";
	error_line = 0;
	error_column = 0;
	parenthesis = 0;
	nesting = 0;
	tab_level.clear();
	// The base level that the main class runs at. It must be there before any parsing, since the
	// last level is read without a check.
	tab_level.push_back(0);
	current_export = PropertyInfo();
	plain_export = false;
	rpc_mode = ScriptInstance::RPC_MODE_DISABLED;
}

VXParser::~VXParser() {
	// Frees the nodes and their blocks, so pointers obtained from get_parse_tree end with the
	// parser.
	clear();
}
