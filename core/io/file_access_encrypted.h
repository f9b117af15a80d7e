#ifndef VX_FILE_ACCESS_ENCRYPTED_H
#define VX_FILE_ACCESS_ENCRYPTED_H

#include "core/os/file_access.h"

// An AES-256 encrypted container on top of another file (little-endian):
//
//   0   magic "VXEC"
//   4   mode, always 1 in a file
//   8   MD5 digest of the plain data (16 bytes)
//   24  plain data length L (unsigned 64)
//   32  the data zero-padded to a multiple of 16, each 16-byte block
//       encrypted on its own with AES-256 (ECB)
//
// Reading decrypts everything into memory and checks the digest; writing
// collects the data in memory and writes the file on close().
class FileAccessEncrypted : public FileAccess {
public:
	enum Mode {
		MODE_READ,
		MODE_WRITE_AES256,
		MODE_MAX
	};

private:
	Mode mode = MODE_MAX;
	Vector<uint8_t> key;
	bool writing = false;
	FileAccess *file = nullptr;
	uint64_t base = 0;
	uint64_t length = 0;
	// The plain data, in one plain allocation (large files would pay for
	// element-wise construction in a Vector).
	struct Buffer {
		uint8_t *ptr = nullptr;
		uint64_t size = 0;
		uint64_t cap = 0;
		Error resize(uint64_t p_size);
		void clear();
		~Buffer() { clear(); }
	};
	Buffer data;
	mutable uint64_t pos = 0;
	mutable bool eofed = false;

	void _clear_secrets();

public:
	// Takes over p_base on success: it is closed with this file. On failure
	// the caller keeps it.
	Error open_and_parse(FileAccess *p_base, const Vector<uint8_t> &p_key, Mode p_mode);
	// The key is the 32 ASCII characters of the lowercase hex MD5 of the
	// password's text.
	Error open_and_parse_password(FileAccess *p_base, const String &p_key, Mode p_mode);

	// Opens an encrypted script (".vxe") with the key fixed when the program
	// was built: ERR_UNCONFIGURED when the build has no key.
	static FileAccess *open_script(const String &p_path, Error *r_error = nullptr);
	static bool has_script_encryption_key();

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

	FileAccessEncrypted() {}
	virtual ~FileAccessEncrypted();
};

#endif
