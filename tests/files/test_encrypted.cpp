/*
 * Checks the AES and MD5 primitives against known answers, then the encrypted container against a
 * file made by another tool, padding sizes, password keys and damaged input. A plain FileAccess is
 * opened first and handed to a FileAccessEncrypted, which reads or builds the container on top of
 * it. The layout relied on is a 32-byte header (4-byte magic, 4-byte mode, 16-byte MD5 digest,
 * 8-byte data length) followed by the data in 16-byte blocks.
 */
#include <gtest/gtest.h>

#include <string.h>

#include "core/io/crypto_core.h"
#include "core/io/file_access_encrypted.h"
#include "tests/files/files_test_env.h"
#include "tests/harness/error_capture.h"

using namespace files_test;

namespace {

std::vector<uint8_t> hex(const std::string &p_hex) {
	std::vector<uint8_t> out;
	for (size_t i = 0; i + 1 < p_hex.size(); i += 2)
		out.push_back((uint8_t)strtol(p_hex.substr(i, 2).c_str(), nullptr, 16));
	return out;
}

Vector<uint8_t> key_of(const std::vector<uint8_t> &p_bytes) {
	Vector<uint8_t> k;
	for (uint8_t b : p_bytes)
		k.push_back(b);
	return k;
}

// 64 hex digits give the 32 bytes that AES-256 needs; the encrypted fixture is read with this key
// too.
const char *FIPS_KEY = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

std::string write_encrypted(const std::vector<uint8_t> &p_data, const Vector<uint8_t> &p_key) {
	static int n = 0;
	std::string p = temp_dir() + "/e" + std::to_string(n++) + ".vxec";
	FileAccess *base = FileAccess::open(S(p), FileAccess::WRITE);
	EXPECT_NE(base, nullptr);
	FileAccessEncrypted *fae = memnew(FileAccessEncrypted);
	EXPECT_EQ(fae->open_and_parse(base, p_key, FileAccessEncrypted::MODE_WRITE_AES256), OK);
	if (!p_data.empty())
		fae->store_buffer(p_data.data(), (int)p_data.size());
	memdelete(fae); // closes and writes
	return p;
}

// Opens p_path for reading; returns the error and the plain data.
Error read_encrypted(const std::string &p_path, const Vector<uint8_t> &p_key, std::vector<uint8_t> *r_data) {
	FileAccess *base = FileAccess::open(S(p_path), FileAccess::READ);
	if (!base)
		return ERR_CANT_OPEN;
	FileAccessEncrypted *fae = memnew(FileAccessEncrypted);
	// Reading mode already decrypts and checks the digest during this call, so damaged data or a
	// wrong key shows up here and not in a later read.
	Error err = fae->open_and_parse(base, p_key, FileAccessEncrypted::MODE_READ);
	if (err != OK) {
		memdelete(fae);
		memdelete(base); // the caller keeps the file on failure
		return err;
	}
	// Callers that only want the error pass null and skip the read.
	if (r_data) {
		r_data->resize(fae->get_len());
		int n = fae->get_buffer(r_data->data(), (int)r_data->size());
		EXPECT_EQ(n, (int)r_data->size());
	}
	// After a successful open the base belongs to fae, so deleting fae is enough; deleting the
	// base as well would free it twice.
	memdelete(fae);
	return OK;
}

} // namespace

TEST(CryptoCore, Aes256MatchesFips197AppendixC3) {
	std::vector<uint8_t> key = hex(FIPS_KEY);
	std::vector<uint8_t> plain = hex("00112233445566778899aabbccddeeff");
	std::vector<uint8_t> cipher = hex("8ea2b7ca516745bfeafc49904b496089");
	uint8_t out[16];
	CryptoCore::AESContext enc;
	ASSERT_EQ(enc.set_encode_key(key.data()), OK);
	ASSERT_EQ(enc.process(plain.data(), out, 16), OK);
	EXPECT_EQ(std::vector<uint8_t>(out, out + 16), cipher);
	// The direction is fixed by how the key is set, so decrypting uses a context of its own.
	CryptoCore::AESContext dec;
	ASSERT_EQ(dec.set_decode_key(key.data()), OK);
	ASSERT_EQ(dec.process(cipher.data(), out, 16), OK);
	EXPECT_EQ(std::vector<uint8_t>(out, out + 16), plain);
	// A length of 15 is not a whole number of 16-byte blocks and has to be refused instead of
	// rounded.
	EXPECT_EQ(dec.process(cipher.data(), out, 15), ERR_INVALID_PARAMETER);
}

TEST(CryptoCore, Md5MatchesRfc1321) {
	struct Case {
		const char *in;
		const char *md5;
	} cases[] = {
		{ "", "d41d8cd98f00b204e9800998ecf8427e" },
		{ "abc", "900150983cd24fb0d6963f7d28e17f72" },
		{ "message digest", "f96b697d7cb7938d525a2f31aaf161d0" },
	};
	for (const Case &c : cases) {
		uint8_t h[16];
		ASSERT_EQ(CryptoCore::md5((const uint8_t *)c.in, strlen(c.in), h), OK);
		EXPECT_EQ(s(String::md5(h)), c.md5);
	}
}

TEST(FileAccessEncrypted, ReadsAFileMadeByTheOpensslTool) {
	std::vector<uint8_t> plain = read_file(fixture("encrypted_openssl.txt"));
	ASSERT_FALSE(plain.empty());
	std::vector<uint8_t> got;
	ASSERT_EQ(read_encrypted(fixture("encrypted_openssl.vxec"), key_of(hex(FIPS_KEY)), &got), OK);
	EXPECT_EQ(got, plain);
	// and our writer produces the same bytes
	std::string ours = write_encrypted(plain, key_of(hex(FIPS_KEY)));
	// Comparing whole files works only while the writer is deterministic: the same key and text
	// must give the same header, data and padding.
	EXPECT_EQ(read_file(ours), read_file(fixture("encrypted_openssl.vxec")));
}

TEST(FileAccessEncrypted, PaddingToWholeBlocks) {
	struct Case {
		size_t len;
		size_t file_size;
	} cases[] = { { 0, 32 }, { 1, 48 }, { 16, 48 }, { 17, 64 }, { 1000, 32 + 1008 } };
	// The size is 32 plus the length rounded up to a multiple of 16. A length of 17 gives 32 + 32
	// = 64, while 0 gives the header alone and 16 needs no extra block.
	for (const Case &c : cases) {
		std::vector<uint8_t> data(c.len);
		for (size_t i = 0; i < c.len; i++)
			data[i] = (uint8_t)(i * 13);
		std::string p = write_encrypted(data, key_of(hex(FIPS_KEY)));
		EXPECT_EQ(read_file(p).size(), c.file_size) << c.len;
		std::vector<uint8_t> got;
		ASSERT_EQ(read_encrypted(p, key_of(hex(FIPS_KEY)), &got), OK) << c.len;
		// Comparing vectors also compares their lengths, so padding bytes must not show up in the
		// data read back.
		EXPECT_EQ(got, data);
	}
}

TEST(FileAccessEncrypted, PasswordMode) {
	std::string p = temp_dir() + "/pw.vxec";
	FileAccess *base = FileAccess::open(S(p), FileAccess::WRITE);
	FileAccessEncrypted *fae = memnew(FileAccessEncrypted);
	ASSERT_EQ(fae->open_and_parse_password(base, "correct horse", FileAccessEncrypted::MODE_WRITE_AES256), OK);
	fae->store_string("secret save game");
	memdelete(fae);

	// the key is the ASCII text of the password's MD5
	String md5 = String("correct horse").md5_text();
	// The 32 hex digits serve directly as the 32 key bytes, so a file written with a password can
	// be opened through the plain key call.
	std::vector<uint8_t> key;
	for (int i = 0; i < 32; i++)
		key.push_back((uint8_t)md5[i]);
	std::vector<uint8_t> got;
	ASSERT_EQ(read_encrypted(p, key_of(key), &got), OK);
	EXPECT_EQ(std::string(got.begin(), got.end()), "secret save game");

	base = FileAccess::open(S(p), FileAccess::READ);
	fae = memnew(FileAccessEncrypted);
	{
		ErrorCapture ec;
		// A wrong password still yields a well-formed key, so the header passes and only the
		// digest of the decrypted data reveals the mistake.
		EXPECT_EQ(fae->open_and_parse_password(base, "wrong", FileAccessEncrypted::MODE_READ), ERR_FILE_CORRUPT);
		EXPECT_EQ(ec.last(), "Condition ' String::md5(md5.digest)!=String::md5(md5d) ' is true. returned: ERR_FILE_CORRUPT");
	}
	memdelete(fae);
	// The open failed, so the base was not taken over and has to be deleted here.
	memdelete(base);
}

TEST(FileAccessEncrypted, RefusesCorruptContainers) {
	std::vector<uint8_t> good = read_file(fixture("encrypted_openssl.vxec"));
	// More than 48 bytes means data beyond the first block, so cutting off 16 bytes below still
	// leaves a block to work on.
	ASSERT_GT(good.size(), 48u);
	struct Case {
		const char *name;
		std::vector<uint8_t> file;
		Error err;
		const char *message;
	};
	// Returns a changed copy and leaves good untouched. Only the listed bytes are replaced:
	// with(24, { 80 }) sets the lowest of the eight length bytes and keeps the other seven.
	auto with = [&](size_t at, std::vector<uint8_t> bytes) {
		std::vector<uint8_t> f = good;
		for (size_t i = 0; i < bytes.size(); i++)
			f[at + i] = bytes[i];
		return f;
	};
	std::vector<uint8_t> truncated(good.begin(), good.end() - 16);
	// Three bytes less touch only the padding, so the plain length still fits the file and a later
	// check, on the padded length, has to notice. Dropping a whole block already fails the plain
	// length check, hence the different messages.
	std::vector<uint8_t> cut_in_block(good.begin(), good.end() - 3);
	// In the wrapping case the length is 2^64 - 16. Adding the 32 header bytes would wrap round to
	// 16, which looks as if it fitted the file. Its null message means that only the error code is
	// compared.
	std::vector<Case> cases = {
		{ "wrong magic", with(0, { 'N', 'O', 'P', 'E' }), ERR_FILE_UNRECOGNIZED, "Condition ' magic != 0x43455856 ' is true. returned: ERR_FILE_UNRECOGNIZED" },
		{ "mode 0", with(4, { 0 }), ERR_FILE_CORRUPT, "Condition ' mode==0 ' is true. returned: ERR_FILE_CORRUPT" },
		{ "mode 2", with(4, { 2 }), ERR_FILE_CORRUPT, "Index mode out of size (MODE_MAX)." },
		{ "length beyond the file", with(24, { 80 }), ERR_FILE_CORRUPT, "Condition ' p_base->get_len() < base+length ' is true. returned: ERR_FILE_CORRUPT" },
		{ "length that would wrap", with(24, { 0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF }), ERR_FILE_CORRUPT, nullptr },
		{ "missing last block", truncated, ERR_FILE_CORRUPT, "Condition ' p_base->get_len() < base+length ' is true. returned: ERR_FILE_CORRUPT" },
		{ "padding cut short", cut_in_block, ERR_FILE_CORRUPT, "Condition ' blen!=ds ' is true. returned: ERR_FILE_CORRUPT" },
		{ "damaged data", with(40, { 0x00, 0x01 }), ERR_FILE_CORRUPT, "Condition ' String::md5(md5.digest)!=String::md5(md5d) ' is true. returned: ERR_FILE_CORRUPT" },
		{ "damaged digest", with(8, { 0x00 }), ERR_FILE_CORRUPT, "Condition ' String::md5(md5.digest)!=String::md5(md5d) ' is true. returned: ERR_FILE_CORRUPT" },
	};
	for (const Case &c : cases) {
		std::string p = temp_dir() + "/bad.vxec";
		write_file(p, c.file);
		ErrorCapture ec;
		EXPECT_EQ(read_encrypted(p, key_of(hex(FIPS_KEY)), nullptr), c.err) << c.name;
		if (c.message) {
			EXPECT_TRUE(ec.has(c.message)) << c.name << ": " << ec.last();
		}
	}

	FileAccess *base = FileAccess::open(S(fixture("encrypted_openssl.vxec")), FileAccess::READ);
	FileAccessEncrypted fae;
	ErrorCapture ec;
	EXPECT_EQ(fae.open_and_parse(base, key_of(std::vector<uint8_t>(31, 1)), FileAccessEncrypted::MODE_READ), ERR_INVALID_PARAMETER);
	EXPECT_EQ(ec.last(), "Condition ' p_key.size()!=32 ' is true. returned: ERR_INVALID_PARAMETER");
	// The refused key must leave both objects usable, since the same pair is opened successfully
	// here.
	ASSERT_EQ(fae.open_and_parse(base, key_of(hex(FIPS_KEY)), FileAccessEncrypted::MODE_READ), OK);
	FileAccess *other = FileAccess::open(S(fixture("encrypted_openssl.vxec")), FileAccess::READ);
	// An object that already has a file refuses a second one. The refused file stays with the test
	// and is deleted below, while the first now belongs to fae.
	EXPECT_EQ(fae.open_and_parse(other, key_of(hex(FIPS_KEY)), FileAccessEncrypted::MODE_READ), ERR_ALREADY_IN_USE);
	EXPECT_EQ(ec.last(), "Condition ' file!=__null ' is true. returned: ERR_ALREADY_IN_USE");
	memdelete(other);
}

TEST(FileAccessEncrypted, ScriptsNeedAKeyFromTheBuild) {
	// The expectation holds only for a build without a script key, so other builds skip the test.
	if (FileAccessEncrypted::has_script_encryption_key())
		GTEST_SKIP() << "this build has a script key";
	Error err = OK;
	ErrorCapture ec;
	// The fixture is a well-formed container, so the null result must come from the absent key and
	// not from the file.
	EXPECT_EQ(FileAccessEncrypted::open_script(S(fixture("encrypted_openssl.vxec")), &err), nullptr);
	EXPECT_EQ(err, ERR_UNCONFIGURED);
}
