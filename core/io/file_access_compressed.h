#ifndef VX_FILE_ACCESS_COMPRESSED_H
#define VX_FILE_ACCESS_COMPRESSED_H

#include "core/io/compression.h"
#include "core/os/file_access.h"

// A block-compressed container on top of another file (little-endian):
//
//   0   magic, the 4 characters given to configure()
//   4   compression mode (0 FastLZ, 1 Deflate)
//   8   block size B
//   12  total uncompressed length T
//   16  4 x (T / B + 1) compressed block sizes
//   ... the compressed blocks, back to back
//
// Every block but the last holds B bytes, the last T mod B (maybe 0).
// Reading decompresses one block at a time; writing collects the data in
// memory and writes everything on close().
class FileAccessCompressed : public FileAccess {
	Compression::Mode cmode = Compression::MODE_FASTLZ;
	bool writing = false;
	uint32_t write_pos = 0;
	uint8_t *write_ptr = nullptr;
	uint32_t write_buffer_size = 0;
	uint32_t write_max = 0;
	uint32_t block_size = 0;
	bool read_eof = false;
	Error error = OK;

	struct ReadBlock {
		int csize;
		uint64_t offset;
	};

	Vector<uint8_t> comp_buffer;
	uint8_t *read_ptr = nullptr;
	int read_block = 0;
	int read_block_count = 0;
	int read_block_size = 0;
	uint64_t read_pos = 0; // position in the uncompressed data
	Vector<ReadBlock> read_blocks;
	uint32_t read_total = 0;

	String magic = "VXCM";
	Vector<uint8_t> buffer;
	FileAccess *f = nullptr;

	bool _load_block(int p_block);
	Error _write_out();

public:
	void configure(const String &p_magic, Compression::Mode p_mode = Compression::MODE_FASTLZ, int p_block_size = 4096);

	// Reads a container whose magic the caller has already consumed; takes
	// over p_base (also on failure).
	Error open_after_magic(FileAccess *p_base);

	virtual Error _open(const String &p_path, int p_mode_flags);
	virtual void close();
	virtual bool is_open() const;

	virtual void seek(uint64_t p_position);
	virtual void seek_end(int64_t p_position = 0);
	virtual uint64_t get_pos() const;
	virtual uint64_t get_len() const;
	virtual bool eof_reached() const;

	virtual uint8_t get_8();
	virtual int get_buffer(uint8_t *p_dst, int p_length);

	virtual Error get_error() const;

	virtual void store_8(uint8_t p_dest);
	virtual void store_buffer(const uint8_t *p_src, int p_length);

	virtual bool file_exists(const String &p_name);

	virtual uint64_t _get_modified_time(const String &p_file);

	FileAccessCompressed() {}
	virtual ~FileAccessCompressed();
};

#endif
