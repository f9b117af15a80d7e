/*
 * Reads and writes a block-compressed container on top of another FileAccess. The layout is a
 * 4-byte magic, three 32-bit fields (mode, block size, total length), a table of compressed block
 * sizes, then the blocks. Reading validates header and table first, then holds one decompressed
 * block at a time as get_buffer reaches it. Writing gathers the content in memory, and f receives
 * nothing until close calls _write_out. configure has to run before _open, which relies on its
 * magic.
 */
#include "core/io/file_access_compressed.h"

#include <string.h>

// The magic is cut or padded with spaces to four characters, the number _write_out stores. A block
// size of zero or less becomes 4096. When reading, the header's mode and block size replace the
// ones set here.
void FileAccessCompressed::configure(const String &p_magic, Compression::Mode p_mode, int p_block_size) {
	magic = p_magic.ascii().get_data();
	if (magic.length() > 4)
		magic = magic.substr(0, 4);
	else {
		while (magic.length() < 4)
			magic += " ";
	}
	cmode = p_mode;
	block_size = p_block_size > 0 ? (uint32_t)p_block_size : 4096;
}

// p_base must stand just after the magic. This object owns it from here on and deletes it if
// opening fails.
Error FileAccessCompressed::open_after_magic(FileAccess *p_base) {
	// _open passes f itself, which must stay open here.
	if (f && f != p_base)
		close();
	f = p_base;
	writing = false;
	error = OK;

	uint32_t mode = f->get_32();
	block_size = f->get_32();
	read_total = f->get_32();
	uint64_t table_pos = f->get_pos();
	uint64_t file_len = f->get_len();

	// Every check happens before anything is allocated from these numbers.
	if (f->eof_reached() || (mode != Compression::MODE_FASTLZ && mode != Compression::MODE_DEFLATE) || block_size == 0 || block_size > 0x40000000u) {
		memdelete(f);
		f = nullptr;
		ERR_FAIL_V(ERR_FILE_CORRUPT);
	}
	cmode = (Compression::Mode)mode;
	// An exact multiple gets an extra, empty last block: 8192 bytes in blocks of 4096 give 3
	// entries. _write_out counts the same way.
	uint64_t bc = (uint64_t)(read_total / block_size) + 1;
	if (table_pos + bc * 4 > file_len) {
		memdelete(f);
		f = nullptr;
		ERR_FAIL_V(ERR_FILE_CORRUPT); // the block table is larger than the file
	}

	const int max_csize = Compression::get_max_compressed_buffer_size((int)block_size, cmode);
	read_blocks.resize((int)bc);
	// Only sizes are stored, so each block's offset is the table end plus the sizes before it.
	uint64_t acc_ofs = table_pos + bc * 4;
	int max_bs = 0;
	uint64_t max_usize = 1;
	for (uint64_t i = 0; i < bc; i++) {
		ReadBlock rb;
		rb.offset = acc_ofs;
		rb.csize = (int)f->get_32();
		uint32_t raw = (uint32_t)rb.csize;
		// No codec expands more than about a thousandfold, so a block cannot
		// claim more data than its compressed size allows: a small hostile
		// file cannot make us allocate gigabytes.
		uint64_t usize = i == bc - 1 ? read_total % block_size : block_size;
		// A compressed size of 10, for example, allows at most 10 * 1100 + 64 = 11064 bytes of
		// data.
		if (raw == 0 || raw > (uint32_t)max_csize || acc_ofs + raw > file_len || usize > (uint64_t)raw * 1100 + 64) {
			read_blocks.clear();
			memdelete(f);
			f = nullptr;
			ERR_FAIL_V(ERR_FILE_CORRUPT);
		}
		acc_ofs += raw;
		max_bs = MAX(max_bs, rb.csize);
		max_usize = MAX(max_usize, usize);
		read_blocks.set((int)i, rb);
	}

	if (comp_buffer.resize(max_bs) != OK || buffer.resize((int)max_usize) != OK) {
		memdelete(f);
		f = nullptr;
		ERR_FAIL_V(ERR_OUT_OF_MEMORY);
	}
	read_ptr = buffer.ptrw();
	read_block_count = (int)bc;
	read_eof = false;
	read_pos = 0;
	read_block = -1;
	// Decoding the first block now makes damage there fail the open, not a later read.
	if (!_load_block(0)) {
		Error err = error;
		close();
		return err;
	}
	return OK;
}

bool FileAccessCompressed::_load_block(int p_block) {
	if (p_block == read_block)
		return true;
	const ReadBlock &rb = read_blocks[p_block];
	int expected = p_block == read_block_count - 1 ? (int)(read_total % block_size) : (int)block_size;
	f->seek(rb.offset);
	int got = f->get_buffer(comp_buffer.ptrw(), rb.csize);
	int d = got == rb.csize ? Compression::decompress(buffer.ptrw(), expected, comp_buffer.ptr(), rb.csize, cmode) : -1;
	if (d != expected) {
		// A block must decompress to exactly its size.
		error = ERR_FILE_CORRUPT;
		// buffer may be partly overwritten, so no block counts as loaded. error stays set, and
		// get_buffer returns 0 from then on.
		read_block = -1;
		read_block_size = 0;
		read_eof = true;
		ERR_FAIL_V(false);
	}
	read_block = p_block;
	read_block_size = expected;
	return true;
}

Error FileAccessCompressed::_open(const String &p_path, int p_mode_flags) {
	ERR_FAIL_COND_V(p_mode_flags==READ_WRITE, ERR_UNAVAILABLE);

	if (f)
		close();

	Error err;
	f = FileAccess::open(p_path, p_mode_flags, &err);
	if (err != OK) {
		f = nullptr;
		return err;
	}

	if (p_mode_flags & WRITE) {
		buffer.clear();
		writing = true;
		write_pos = 0;
		write_buffer_size = 256;
		buffer.resize(256);
		write_max = 0;
		write_ptr = buffer.ptrw();
		error = OK;
	} else {
		char rmagic[5];
		f->get_buffer((uint8_t *)rmagic, 4);
		rmagic[4] = 0;
		// A wrong or truncated magic gets its own code, distinct from the ERR_FILE_CORRUPT of a
		// damaged header.
		if (f->eof_reached() || magic != rmagic) {
			memdelete(f);
			f = nullptr;
			return ERR_FILE_UNRECOGNIZED;
		}
		return open_after_magic(f);
	}
	return OK;
}

Error FileAccessCompressed::_write_out() {
	CharString mg = magic.ascii();
	f->store_buffer((const uint8_t *)mg.get_data(), 4);
	f->store_32(cmode);
	f->store_32(block_size);
	f->store_32(write_max);
	uint32_t bc = (write_max / block_size) + 1;
	for (uint32_t i = 0; i < bc; i++)
		f->store_32(0); // the sizes are written once known

	Vector<int> block_sizes;
	Vector<uint8_t> cblock;
	cblock.resize(Compression::get_max_compressed_buffer_size(block_size, cmode));
	for (uint32_t i = 0; i < bc; i++) {
		uint32_t bl = i == bc - 1 ? write_max % block_size : block_size;
		const uint8_t *bp = buffer.ptr() + (uint64_t)i * block_size;
		int s = Compression::compress(cblock.ptrw(), bp, (int)bl, cmode);
		// The size table still holds zeros here, and open_after_magic rejects a zero size.
		ERR_FAIL_COND_V(s <= 0, ERR_FILE_CANT_WRITE);
		f->store_buffer(cblock.ptr(), s);
		block_sizes.push_back(s);
	}

	// The table begins after the magic and three fields: 4 + 3 * 4 = 16.
	f->seek(16);
	for (int i = 0; i < block_sizes.size(); i++)
		f->store_32(block_sizes[i]);
	f->seek_end();
	return f->get_error() == OK || f->get_error() == ERR_FILE_EOF ? OK : ERR_FILE_CANT_WRITE;
}

void FileAccessCompressed::close() {
	if (!f)
		return;
	if (writing) {
		// If store_buffer has recorded an error, nothing is written, not even the header.
		if (error == OK)
			_write_out();
		buffer.clear();
		write_ptr = nullptr;
		writing = false;
	} else {
		comp_buffer.clear();
		buffer.clear();
		read_blocks.clear();
		read_ptr = nullptr;
	}
	memdelete(f);
	f = nullptr;
}

bool FileAccessCompressed::is_open() const {
	return f != nullptr;
}

// A writer cannot seek past its end, so no gap of unset bytes arises. A reader may; it then
// reports end of file and its next read returns 0.
void FileAccessCompressed::seek(uint64_t p_position) {
	ERR_FAIL_COND(!f);
	if (writing) {
		ERR_FAIL_COND(p_position > write_max);
		write_pos = (uint32_t)p_position;
	} else {
		read_pos = p_position;
		read_eof = p_position > read_total;
	}
}

// p_position is added to the length, so moving back from the end takes a negative value.
void FileAccessCompressed::seek_end(int64_t p_position) {
	ERR_FAIL_COND(!f);
	int64_t len = writing ? (int64_t)write_max : (int64_t)read_total;
	int64_t pos = len + p_position;
	ERR_FAIL_COND(pos < 0);
	seek((uint64_t)pos);
}

uint64_t FileAccessCompressed::get_pos() const {
	ERR_FAIL_COND_V(!f, 0);
	if (writing)
		return write_pos;
	return read_pos;
}

uint64_t FileAccessCompressed::get_len() const {
	ERR_FAIL_COND_V(!f, 0);
	if (writing)
		return write_max;
	return read_total;
}

bool FileAccessCompressed::eof_reached() const {
	ERR_FAIL_COND_V(!f, false);
	if (writing)
		return false;
	return read_eof;
}

uint8_t FileAccessCompressed::get_8() {
	uint8_t b = 0;
	get_buffer(&b, 1);
	return b;
}

int FileAccessCompressed::get_buffer(uint8_t *p_dst, int p_length) {
	ERR_FAIL_COND_V(writing, 0);
	ERR_FAIL_COND_V(!f, 0);
	if (p_length <= 0)
		return 0;
	if (error != OK || read_pos >= read_total) {
		read_eof = true;
		return 0;
	}

	uint64_t avail = read_total - read_pos;
	int want = (uint64_t)p_length > avail ? (int)avail : p_length;
	int done = 0;
	// Each pass stops at a block's end: with 4096-byte blocks, 10 bytes from position 4090 take 6
	// from block 0 and 4 from block 1.
	while (done < want) {
		int blk = (int)(read_pos / block_size);
		if (!_load_block(blk))
			return done;
		int in_block = (int)(read_pos % block_size);
		int n = MIN(want - done, read_block_size - in_block);
		memcpy(p_dst + done, read_ptr + in_block, n);
		read_pos += n;
		done += n;
	}
	if (done < p_length)
		read_eof = true; // asked for more than the file holds
	return done;
}

Error FileAccessCompressed::get_error() const {
	if (error != OK)
		return error;
	return read_eof ? ERR_FILE_EOF : OK;
}

void FileAccessCompressed::store_8(uint8_t p_dest) {
	store_buffer(&p_dest, 1);
}

void FileAccessCompressed::store_buffer(const uint8_t *p_src, int p_length) {
	ERR_FAIL_COND(!f);
	ERR_FAIL_COND(!writing);
	if (p_length <= 0)
		return;
	uint64_t end = (uint64_t)write_pos + (uint64_t)p_length;
	// the header holds the length in 32 bits
	if (end > 0x7FFFFFF0u) {
		error = ERR_OUT_OF_MEMORY;
		ERR_FAIL_COND(end > 0x7FFFFFF0u);
	}
	if (end > write_buffer_size) {
		uint64_t nsize = write_buffer_size;
		// Doubling keeps many small writes cheap: from 256, an end of 1000 grows the buffer to
		// 1024.
		while (nsize < end)
			nsize <<= 1;
		if (nsize > 0x7FFFFFF0u)
			nsize = 0x7FFFFFF0u;
		write_buffer_size = (uint32_t)nsize;
		if (buffer.resize(write_buffer_size) != OK) {
			error = ERR_OUT_OF_MEMORY;
			ERR_FAIL();
		}
		// resize may move the storage, so the cached pointer is fetched again.
		write_ptr = buffer.ptrw();
	}
	memcpy(write_ptr + write_pos, p_src, p_length);
	write_pos = (uint32_t)end;
	// Overwriting earlier bytes after a seek back leaves the length as it was.
	if (write_pos > write_max)
		write_max = write_pos;
}

bool FileAccessCompressed::file_exists(const String &p_name) {
	FileAccess *fa = FileAccess::open(p_name, FileAccess::READ);
	if (!fa)
		return false;
	memdelete(fa);
	return true;
}

uint64_t FileAccessCompressed::_get_modified_time(const String &p_file) {
	return FileAccess::get_modified_time(p_file);
}

// A writer destroyed while still open gets its content written through close.
FileAccessCompressed::~FileAccessCompressed() {
	if (f)
		close();
}
