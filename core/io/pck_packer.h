#ifndef VX_PCK_PACKER_H
#define VX_PCK_PACKER_H

#include "core/reference.h"

class FileAccess;

// Writes pack files (see core/io/file_access_pack.h for the layout):
// pck_start, any number of add_file, then flush.
class PCKPacker : public Reference {
	OBJ_TYPE(PCKPacker, Reference);

	FileAccess *file = nullptr;
	int alignment = 0;

	static void _bind_methods();

	struct File {
		String path;
		String src_path;
		uint64_t size = 0;
		uint64_t offset_offset = 0;
	};
	Vector<File> files;

	Error _fail_flush(const char *p_what);

public:
	Error pck_start(const String &p_file, int p_alignment);
	Error add_file(const String &p_file, const String &p_src);
	Error flush(bool p_verbose = false);

	PCKPacker() {}
	~PCKPacker();
};

#endif
