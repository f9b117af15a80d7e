// libFuzzer target for the VXScript front end. The first byte of an input
// picks what the rest is: even, script source (UTF-8) given to the tokenizer
// and the parser (plain, validating or for completion, by the second bit),
// then written as a compiled token file and parsed again; odd, a compiled
// token file given to parse_bytecode.
//
// Built by scripts/fuzz-vxscript.sh (clang, -DVEXEL_FUZZ=ON); the seed
// corpus is tests/fixtures/vxscript/corpus.

#include "core/error_macros.h"
#include "core/object_type_db.h"
#include "core/register_core_types.h"
#include "modules/vxscript/vx_dump.h"
#include "modules/vxscript/vx_parser.h"
#include "platform/linux/os_linux.h"

#include <stdint.h>
#include <stdlib.h>

namespace {

void quiet_errors(const char *, const char *, int, const char *, const char *, ErrorHandlerType) {
}

void setup_once() {
	static bool done = false;
	if (done)
		return;
	done = true;
	OS_Linux *os = new OS_Linux;
	os->initialize_core();
	ObjectTypeDB::init();
	register_core_types();
	set_error_print_func(quiet_errors);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	setup_once();
	if (p_size < 1 || p_size > (1 << 20))
		return 0;
	uint8_t mode = p_data[0];
	const uint8_t *body = p_data + 1;
	int len = (int)(p_size - 1);

	if ((mode & 1) == 0) {
		String src;
		src.parse_utf8((const char *)body, len);
		VXTokenizerText t;
		t.set_code(src);
		VXDump::tokens(&t);
		VXParser p;
		p.parse(src, "res://", (mode & 2) != 0, "res://self.vx", (mode & 4) != 0);
		if (p.get_parse_tree())
			VXDump::tree(p.get_parse_tree());
		Vector<uint8_t> bytes = VXTokenizerBuffer::parse_code_string(src);
		if (bytes.size()) {
			VXParser pb;
			if (pb.parse_bytecode(bytes) != OK && !pb.has_error())
				abort(); // a refusal always says why
		}
	} else {
		Vector<uint8_t> bytes;
		bytes.resize(len);
		for (int i = 0; i < len; i++)
			bytes.set(i, body[i]);
		VXParser p;
		Error err = p.parse_bytecode(bytes);
		if (err != OK && err != ERR_PARSE_ERROR && err != ERR_INVALID_DATA && err != ERR_FILE_CORRUPT)
			abort();
		if (err == OK)
			VXDump::tree(p.get_parse_tree());
	}
	return 0;
}
