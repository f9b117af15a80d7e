/*
 * Implements a file that is held completely in memory as plain data while it is open. In read mode
 * open_and_parse pulls the whole base file through decryption and a digest check, and the read
 * calls then copy out of the data buffer. In write mode store_buffer fills that buffer, and close
 * turns it into a header and encrypted blocks. The member file doubles as the open flag: it is set
 * once opening has succeeded and reset by close. The password and script openers build a 32-byte
 * key and hand over to open_and_parse.
 */
#include "core/io/file_access_encrypted.h"

#include <string.h>

#include "core/io/crypto_core.h"
#include "core/os/semaphore.h"
#include "core/os/thread.h"
#include "core/print_string.h"

// Hashing runs on a helper thread behind the decryption of large files, so
// reading costs little more than the digest alone.
namespace {

// Shared by the reading thread and the helper. ctx, data, length and sem are fixed before the
// helper starts, and ready is what the reader changes while both run. ctx and err belong to the
// helper until it has been joined.
struct HashJob {
	CryptoCore::MD5Context *ctx = nullptr;
	const uint8_t *data = nullptr;
	uint64_t length = 0;
	uint64_t ready = 0; // bytes that may be hashed (atomic); ~0 aborts
	Semaphore *sem = nullptr;
	Error err = OK;
};

// Sleeps on the semaphore, then hashes everything between its own count and ready. Since ready is
// cumulative, one wake-up may cover several pieces, and a later post that brings nothing new just
// loops again.
void _hash_thread(void *p_ud) {
	HashJob *job = (HashJob *)p_ud;
	uint64_t hashed = 0;
	while (hashed < job->length) {
		job->sem->wait();
		uint64_t r = __atomic_load_n(&job->ready, __ATOMIC_ACQUIRE);
		if (r == ~(uint64_t)0)
			return;
		// ready counts whole decrypted blocks, padding included, while the digest covers the plain
		// data: with a length of 5000001, ready ends at 5000016 and is cut back by 15.
		if (r > job->length)
			r = job->length;
		if (r > hashed) {
			if (job->ctx->update(job->data + hashed, r - hashed) != OK) {
				job->err = FAILED;
				return;
			}
			hashed = r;
		}
	}
}

} // namespace

#define COMP_MAGIC 0x43455856 // "VXEC"

// On failure file stays null, so neither close nor the destructor touches p_base. Write mode takes
// the base at once without writing to it; read mode takes it after the digest has matched.
Error FileAccessEncrypted::open_and_parse(FileAccess *p_base, const Vector<uint8_t> &p_key, Mode p_mode) {
	ERR_FAIL_COND_V(file!=NULL, ERR_ALREADY_IN_USE);
	ERR_FAIL_COND_V(p_key.size()!=32, ERR_INVALID_PARAMETER);
	ERR_FAIL_NULL_V(p_base, ERR_INVALID_PARAMETER);

	pos = 0;
	eofed = false;

	if (p_mode == MODE_WRITE_AES256) {
		data.clear();
		writing = true;
		file = p_base;
		mode = p_mode;
		key = p_key;
		return OK;
	}
	ERR_FAIL_COND_V(p_mode != MODE_READ, ERR_INVALID_PARAMETER);

	writing = false;
	key = p_key;
	uint32_t magic = p_base->get_32();
	print_line("MAGIC: " + itos(magic));
	ERR_FAIL_COND_V(magic != COMP_MAGIC, ERR_FILE_UNRECOGNIZED);
	mode = Mode(p_base->get_32());
	ERR_FAIL_INDEX_V(mode, MODE_MAX, ERR_FILE_CORRUPT);
	// 0 is MODE_READ, a way to open a file and not a stored format, so together the two checks let
	// just 1 through.
	ERR_FAIL_COND_V(mode==0, ERR_FILE_CORRUPT);
	print_line("MODE: " + itos(mode));

	struct {
		uint8_t digest[16];
	} md5;
	p_base->get_buffer(md5.digest, 16);
	length = p_base->get_64();
	base = p_base->get_pos();
	// The stored length is checked against the file before it is used in
	// any sum, so a huge value cannot wrap around.
	ERR_FAIL_COND_V(p_base->eof_reached() || length > p_base->get_len(), ERR_FILE_CORRUPT);
	ERR_FAIL_COND_V(p_base->get_len() < base+length, ERR_FILE_CORRUPT);
	// ds is what must be read and decrypted, length is what is kept: a length of 20 gives a ds of
	// 32, and 32 stays 32.
	uint64_t ds = length;
	if (ds % 16)
		ds += 16 - (ds % 16);
	ERR_FAIL_COND_V(ds > 0x7FFFFFF0u, ERR_FILE_CORRUPT);

	if (data.resize(ds) != OK) {
		data.clear();
		ERR_FAIL_V(ERR_OUT_OF_MEMORY);
	}

	// Read, decrypt and hash piece by piece, so each piece is still in the
	// cache for the next step.
	CryptoCore::AESContext aes;
	CryptoCore::MD5Context md5c;
	Error err = aes.set_decode_key(key.ptr());
	if (err == OK)
		err = md5c.start();
	const uint64_t PIECE = 1024 * 1024;
	// This pointer stays valid for the loop and the helper because data is not resized again until
	// the helper has been joined.
	uint8_t *dst = data.ptr;
	// Files of a few pieces are hashed inline; larger ones on a helper.
	HashJob job;
	job.ctx = &md5c;
	job.data = dst;
	job.length = length;
	Thread *hasher = nullptr;
	// If the semaphore or the thread cannot be created, hasher stays null and the loop hashes
	// inline instead.
	if (err == OK && ds > 4 * PIECE) {
		job.sem = Semaphore::create();
		if (job.sem)
			hasher = Thread::create(_hash_thread, &job);
	}

	uint64_t blen = 0; // bytes read
	uint64_t dec = 0; // bytes decrypted (whole blocks)
	while (err == OK && blen < ds) {
		uint64_t want = MIN(PIECE, ds - blen);
		int got = p_base->get_buffer(dst + blen, (int)want);
		if (got <= 0)
			break; // a short read is not the end: only no data is
		blen += got;
		// AES works on whole 16-byte blocks. After a first read of 20 bytes, whole is 16 and the
		// other 4 wait until a later read completes their block.
		uint64_t whole = (blen - dec) - ((blen - dec) % 16);
		if (!whole)
			continue;
		err = aes.process(dst + dec, dst + dec, whole);
		if (err != OK)
			break;
		if (hasher) {
			// The release store pairs with the helper's acquire load, so the decrypted bytes are
			// visible before the count that covers them. It must come before the post, or the
			// helper could wake to the old count.
			__atomic_store_n(&job.ready, dec + whole, __ATOMIC_RELEASE);
			job.sem->post();
		} else if (dec < length) {
			err = md5c.update(dst + dec, MIN(whole, length - dec));
		}
		dec += whole;
	}
	if (hasher) {
		// After an early stop the helper would wait for bytes that never come, so it is woken with
		// the abort value.
		if (err != OK || blen != ds || dec < length) {
			__atomic_store_n(&job.ready, ~(uint64_t)0, __ATOMIC_RELEASE);
			job.sem->post();
		}
		// The helper uses job and md5c on this stack as well as the data buffer, so it must end
		// before anything is freed or returned. job.err may be read from here on.
		Thread::wait_to_finish(hasher);
		memdelete(hasher);
		if (err == OK)
			err = job.err;
	}
	if (job.sem)
		memdelete(job.sem);
	if (blen!=ds) {
		_clear_secrets();
		ERR_FAIL_COND_V(blen!=ds, ERR_FILE_CORRUPT);
	}
	if (err != OK) {
		_clear_secrets();
		ERR_FAIL_COND_V(err != OK, ERR_FILE_CORRUPT);
	}
	// Drops the padding. Shrinking reuses the allocation, so this cannot fail.
	data.resize(length);

	uint8_t md5d[16];
	err = md5c.finish(md5d);
	// Decryption itself does not notice a wrong key; it shows up here as a digest mismatch and is
	// reported as ERR_FILE_CORRUPT.
	if (err != OK || String::md5(md5.digest)!=String::md5(md5d)) {
		_clear_secrets();
		ERR_FAIL_COND_V(String::md5(md5.digest)!=String::md5(md5d), ERR_FILE_CORRUPT);
		ERR_FAIL_COND_V(err != OK, ERR_FILE_CORRUPT);
	}

	file = p_base;
	return OK;
}

Error FileAccessEncrypted::open_and_parse_password(FileAccess *p_base, const String &p_key, Mode p_mode) {
	// the 32 characters of the password's MD5 in lowercase hex
	CharString pw = p_key.utf8();
	uint8_t digest[16];
	Error derr = CryptoCore::md5((const uint8_t *)pw.get_data(), pw.length(), digest);
	if (pw.length())
		CryptoCore::secure_zero(pw.ptrw(), pw.length());
	ERR_FAIL_COND_V(derr != OK, derr);
	static const char hexd[] = "0123456789abcdef";
	Vector<uint8_t> key;
	key.resize(32);
	for (int i = 0; i < 16; i++) {
		// High half first: the byte 0x4f gives the characters '4' and 'f'. The 32 characters
		// themselves are the key, not the 16 bytes they spell.
		key.set(i * 2, (uint8_t)hexd[digest[i] >> 4]);
		key.set(i * 2 + 1, (uint8_t)hexd[digest[i] & 15]);
	}
	CryptoCore::secure_zero(digest, 16);
	Error err = open_and_parse(p_base, key, p_mode);
	CryptoCore::secure_zero(key.ptrw(), 32);
	return err;
}

// The key for encrypted scripts comes from the build configuration, never
// from the sources: 64 hex digits, or nothing.
#ifndef VEXEL_SCRIPT_ENCRYPTION_KEY
#define VEXEL_SCRIPT_ENCRYPTION_KEY ""
#endif

static bool _script_key(uint8_t r_key[32]) {
	static const char hex[] = VEXEL_SCRIPT_ENCRYPTION_KEY;
	// sizeof counts the terminating zero, so 64 digits give 65.
	if (sizeof(hex) != 65)
		return false;
	for (int i = 0; i < 32; i++) {
		int v = 0;
		for (int j = 0; j < 2; j++) {
			char c = hex[i * 2 + j];
			int d;
			if (c >= '0' && c <= '9')
				d = c - '0';
			else if (c >= 'a' && c <= 'f')
				d = c - 'a' + 10;
			else if (c >= 'A' && c <= 'F')
				d = c - 'A' + 10;
			else
				return false;
			// The first digit is the high half: "4f" gives 4 * 16 + 15 = 79.
			v = v * 16 + d;
		}
		r_key[i] = (uint8_t)v;
	}
	return true;
}

bool FileAccessEncrypted::has_script_encryption_key() {
	uint8_t k[32];
	bool ok = _script_key(k);
	CryptoCore::secure_zero(k, 32);
	return ok;
}

FileAccess *FileAccessEncrypted::open_script(const String &p_path, Error *r_error) {
	uint8_t k[32];
	if (!_script_key(k)) {
		if (r_error)
			*r_error = ERR_UNCONFIGURED;
		ERR_PRINT("Cannot open an encrypted script: this program was built without a script encryption key");
		return nullptr;
	}
	Vector<uint8_t> key;
	key.resize(32);
	memcpy(key.ptrw(), k, 32);
	CryptoCore::secure_zero(k, 32);

	Error err;
	FileAccess *base = FileAccess::open(p_path, FileAccess::READ, &err);
	if (!base) {
		CryptoCore::secure_zero(key.ptrw(), 32);
		if (r_error)
			*r_error = err;
		return nullptr;
	}
	FileAccessEncrypted *fae = memnew(FileAccessEncrypted);
	err = fae->open_and_parse(base, key, MODE_READ);
	CryptoCore::secure_zero(key.ptrw(), 32);
	if (r_error)
		*r_error = err;
	if (err != OK) {
		// A failed open_and_parse has not taken base, so both objects are deleted here. After
		// success the returned file owns base and closes it.
		memdelete(fae);
		memdelete(base);
		return nullptr;
	}
	return fae;
}

Error FileAccessEncrypted::_open(const String &p_path, int p_mode_flags) {
	// an encrypted file wraps an open file and needs a key: open_and_parse
	ERR_PRINT("Encrypted files are opened with open_and_parse or open_and_parse_password");
	return ERR_UNAVAILABLE;
}

// The key bytes are overwritten while the vector still has its size; after clear there would be
// nothing left to reach.
void FileAccessEncrypted::_clear_secrets() {
	if (key.size())
		CryptoCore::secure_zero(key.ptrw(), key.size());
	key.clear();
	data.clear();
}

// A second call does nothing, because file is null by then. Encryption errors are printed, not
// returned, and the base file is closed and deleted either way.
void FileAccessEncrypted::close() {
	if (!file)
		return;

	if (writing) {
		uint64_t len = data.size;
		uint8_t hash[16];
		// The digest is taken before padding, matching what open_and_parse hashes.
		Error err = CryptoCore::md5(data.ptr, len, hash);
		CryptoCore::AESContext aes;
		if (err == OK)
			err = aes.set_encode_key(key.ptr());
		if (err == OK) {
			file->store_32(COMP_MAGIC);
			file->store_32(mode);
			file->store_buffer(hash, 16);
			file->store_64(len);
			// the blocks go out piece by piece; the last one zero-padded
			const uint64_t PIECE = 256 * 1024;
			uint8_t *piece = (uint8_t *)memalloc(PIECE);
			err = piece ? OK : ERR_OUT_OF_MEMORY;
			// PIECE is a multiple of 16, so just the last piece can need padding. With 20 bytes
			// left, 12 zeros are added and 32 bytes go out; the stored length tells the reader to
			// drop them.
			for (uint64_t ofs = 0; err == OK && ofs < len; ofs += PIECE) {
				uint64_t n = MIN(PIECE, len - ofs);
				memcpy(piece, data.ptr + ofs, n);
				uint64_t padded = n;
				if (padded % 16) {
					memset(piece + n, 0, 16 - (padded % 16));
					padded += 16 - (padded % 16);
				}
				err = aes.process(piece, piece, padded);
				if (err == OK)
					file->store_buffer(piece, (int)padded);
			}
			if (piece) {
				CryptoCore::secure_zero(piece, PIECE);
				memfree(piece);
			}
		}
		if (err != OK)
			ERR_PRINT("Could not encrypt the data: the file is incomplete");
	}

	_clear_secrets();
	file->close();
	memdelete(file);
	file = nullptr;
	writing = false;
}

bool FileAccessEncrypted::is_open() const {
	return file != nullptr;
}

// Clamping to the end means writes cannot leave a gap and the subtraction in get_buffer cannot
// wrap.
void FileAccessEncrypted::seek(uint64_t p_position) {
	if (p_position > data.size)
		p_position = data.size;
	pos = p_position;
	eofed = false;
}

void FileAccessEncrypted::seek_end(int64_t p_position) {
	// With 100 bytes of data, -10 leads to 90, and -200 is held at 0.
	int64_t p = (int64_t)data.size + p_position;
	seek(p < 0 ? 0 : (uint64_t)p);
}

uint64_t FileAccessEncrypted::get_pos() const {
	return pos;
}

uint64_t FileAccessEncrypted::get_len() const {
	return data.size;
}

bool FileAccessEncrypted::eof_reached() const {
	return eofed;
}

uint8_t FileAccessEncrypted::get_8() {
	ERR_FAIL_COND_V(writing, 0);
	// Reading the last byte does not set eofed; the next attempt does.
	if (pos >= data.size) {
		eofed = true;
		return 0;
	}
	return data.ptr[pos++];
}

int FileAccessEncrypted::get_buffer(uint8_t *p_dst, int p_length) {
	ERR_FAIL_COND_V(writing, 0);
	if (p_length <= 0)
		return 0;
	uint64_t avail = data.size - pos;
	int to_copy = (uint64_t)p_length > avail ? (int)avail : p_length;
	if (to_copy)
		memcpy(p_dst, data.ptr + pos, to_copy);
	pos += to_copy;
	// Asking for exactly what is left keeps eofed clear; asking for 10 with 4 left returns 4 and
	// sets it.
	if (to_copy < p_length)
		eofed = true;
	return to_copy;
}

Error FileAccessEncrypted::get_error() const {
	return eofed ? ERR_FILE_EOF : OK;
}

// Overwrites from pos and grows the data just for what passes its end: 10 bytes written at 95 of
// 100 replace 5 and add 5.
void FileAccessEncrypted::store_buffer(const uint8_t *p_src, int p_length) {
	ERR_FAIL_COND(!writing);
	if (p_length <= 0)
		return;
	uint64_t end = pos + (uint64_t)p_length;
	// The same limit as on reading. It is a multiple of 16, so rounding the length up to whole
	// blocks cannot exceed it.
	ERR_FAIL_COND(end > 0x7FFFFFF0u);
	if (end > data.size && data.resize(end) != OK)
		ERR_FAIL();
	memcpy(data.ptr + pos, p_src, p_length);
	pos = end;
}

void FileAccessEncrypted::store_8(uint8_t p_dest) {
	store_buffer(&p_dest, 1);
}

bool FileAccessEncrypted::file_exists(const String &p_name) {
	FileAccess *fa = FileAccess::open(p_name, FileAccess::READ);
	if (!fa)
		return false;
	memdelete(fa);
	return true;
}

uint64_t FileAccessEncrypted::_get_modified_time(const String &p_file) {
	return FileAccess::get_modified_time(p_file);
}

FileAccessEncrypted::~FileAccessEncrypted() {
	// A written file that was not closed explicitly gets its contents saved here.
	if (file)
		close();
	_clear_secrets();
}

// Capacity doubles from 256, so 1000 bytes get 1024 and repeated small appends seldom copy. Bytes
// past the old size are uninitialised until the caller fills them. If allocation fails, the old
// contents and size remain.
Error FileAccessEncrypted::Buffer::resize(uint64_t p_size) {
	if (p_size <= cap) {
		size = p_size;
		return OK;
	}
	uint64_t ncap = cap ? cap : 256;
	while (ncap < p_size)
		ncap <<= 1;
	uint8_t *n = (uint8_t *)memalloc(ncap);
	if (!n)
		return ERR_OUT_OF_MEMORY;
	if (ptr) {
		memcpy(n, ptr, size);
		memfree(ptr);
	}
	ptr = n;
	cap = ncap;
	size = p_size;
	return OK;
}

void FileAccessEncrypted::Buffer::clear() {
	if (ptr)
		memfree(ptr);
	ptr = nullptr;
	size = cap = 0;
}
