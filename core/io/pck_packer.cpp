/*
 * Builds a pack in two phases: pck_start writes the header and add_file only records paths and
 * sizes, then flush writes the index followed by the file contents. Sources are opened again
 * during flush, so they must stay readable until then. The open output file is the shared state:
 * flush refuses to run without it, and closes it on success.
 */
#include "core/io/pck_packer.h"

#include "core/object_type_db.h"
#include "core/os/file_access.h"
#include "core/os/os.h"
#include "core/print_string.h"

// Rounds up to the next multiple: 132 with alignment 16 leaves rest 4 and gives 144. An alignment
// of zero or less returns the position unchanged.
static uint64_t _align(uint64_t p_n, int p_alignment) {
	if (p_alignment <= 0)
		return p_n;
	uint64_t rest = p_n % (uint64_t)p_alignment;
	if (rest == 0)
		return p_n;
	return p_n + ((uint64_t)p_alignment - rest);
}

static void _pad(FileAccess *p_file, uint64_t p_bytes) {
	uint8_t zeros[256] = {};
	while (p_bytes) {
		int n = p_bytes > sizeof(zeros) ? (int)sizeof(zeros) : (int)p_bytes;
		p_file->store_buffer(zeros, n);
		p_bytes -= n;
	}
}

void PCKPacker::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("pck_start", "pck_name", "alignment"), &PCKPacker::pck_start);
	ObjectTypeDB::bind_method(_MD("add_file", "pck_path", "source_path"), &PCKPacker::add_file);
	ObjectTypeDB::bind_method(_MD("flush", "verbose"), &PCKPacker::flush);
}

Error PCKPacker::pck_start(const String &p_file, int p_alignment) {
	if (file) {
		memdelete(file);
		file = nullptr;
	}
	file = FileAccess::open(p_file, FileAccess::WRITE);
	if (!file)
		return ERR_CANT_CREATE;

	alignment = p_alignment < 0 ? 0 : p_alignment;

	file->store_32(0x43505856); // "VXPC"
	file->store_32(0); // pack format version
	file->store_32(0); // major
	file->store_32(0); // minor
	file->store_32(0); // revision
	for (int i = 0; i < 16; i++)
		file->store_32(0); // reserved

	// Entries from an earlier pack survive until here, so files must be added after this call.
	files.clear();
	return OK;
}

Error PCKPacker::add_file(const String &p_file, const String &p_src) {
	FileAccess *f = FileAccess::open(p_src, FileAccess::READ);
	if (!f)
		return ERR_FILE_CANT_OPEN;

	File pf;
	pf.path = p_file;
	pf.src_path = p_src;
	// This size goes into the index and fixes how much flush copies; bytes appended to the source
	// later are left out.
	pf.size = f->get_len();
	pf.offset_offset = 0;
	files.push_back(pf);

	f->close();
	memdelete(f);
	return OK;
}

// Drops the output file, so another flush is refused until pck_start succeeds again. Callers
// holding the copy buffer free it first.
Error PCKPacker::_fail_flush(const char *p_what) {
	ERR_PRINT(p_what);
	memdelete(file);
	file = nullptr;
	return ERR_FILE_CANT_WRITE;
}

// End of file is not counted as a write failure.
static bool _write_failed(FileAccess *p_file) {
	Error e = p_file->get_error();
	return e != OK && e != ERR_FILE_EOF;
}

Error PCKPacker::flush(bool p_verbose) {
	ERR_FAIL_COND_V(!file, ERR_INVALID_PARAMETER);

	file->store_32(files.size());

	for (int i = 0; i < files.size(); i++) {
		file->store_pascal_string(files[i].path);
		// Paths vary in length, so the position of each offset field is remembered for patching
		// after the data is placed.
		files.ptrw()[i].offset_offset = file->get_pos();
		file->store_64(0); // the offset, written once known
		file->store_64(files[i].size);
		for (int j = 0; j < 4; j++)
			file->store_32(0); // the MD5 is not computed
	}
	if (_write_failed(file))
		return _fail_flush("Could not write the pack index");

	uint64_t ofs = _align(file->get_pos(), alignment);
	_pad(file, ofs - file->get_pos());

	const int CHUNK = 65536;
	uint8_t *buf = (uint8_t *)memalloc(CHUNK);
	ERR_FAIL_COND_V(!buf, ERR_OUT_OF_MEMORY);
	int count = 0;
	for (int i = 0; i < files.size(); i++) {
		FileAccess *src = FileAccess::open(files[i].src_path, FileAccess::READ);
		if (!src) {
			memfree(buf);
			return _fail_flush("A file added to the pack can no longer be read");
		}
		uint64_t to_write = files[i].size;
		while (to_write > 0) {
			int want = to_write > (uint64_t)CHUNK ? CHUNK : (int)to_write;
			int read = src->get_buffer(buf, want);
			if (read <= 0)
				break;
			file->store_buffer(buf, read);
			to_write -= read;
		}
		memdelete(src);
		if (to_write > 0) {
			memfree(buf);
			return _fail_flush("A file added to the pack became shorter while packing");
		}

		// Patching moves the write position back into the index; it must return to the end of the
		// data before padding.
		uint64_t pos = file->get_pos();
		file->seek(files[i].offset_offset);
		file->store_64(ofs);
		file->seek(pos);

		ofs = _align(ofs + files[i].size, alignment);
		// With alignment 16, 20 bytes at offset 112 end at 132; the next offset is 144, so 12
		// zeros follow.
		_pad(file, ofs - pos);
		if (_write_failed(file)) {
			memfree(buf);
			return _fail_flush("Could not write the pack data");
		}

		count += 1;
		if (p_verbose && count % 100 == 0 && OS::get_singleton()) {
			OS::get_singleton()->print("%i/%i (%.2f)\r", count, files.size(), float(count) / files.size() * 100);
		}
	}
	memfree(buf);

	if (p_verbose && OS::get_singleton())
		OS::get_singleton()->print("\n");

	// The error is read on both sides of close, so a failure that only shows up while closing
	// still counts.
	bool failed = _write_failed(file);
	file->close();
	failed = failed || _write_failed(file);
	memdelete(file);
	file = nullptr;
	if (failed) {
		ERR_PRINT("Could not write the pack");
		return ERR_FILE_CANT_WRITE;
	}
	return OK;
}

PCKPacker::~PCKPacker() {
	if (file)
		memdelete(file);
	file = nullptr;
}
