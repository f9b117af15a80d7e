#ifndef VX_TESTS_FIXTURE_DIGESTS_H
#define VX_TESTS_FIXTURE_DIGESTS_H

// MD5 and SHA-256 of some fixture files and texts, as md5sum and sha256sum
// print them. The Linux and the Windows test programs check the engine's
// digests against these same values, so both builds agree with each other.

struct FixtureDigest {
	const char *name; // a file under tests/fixtures, or a UTF-8 text
	const char *md5;
	const char *sha256;
};

static const FixtureDigest fixture_file_digests[] = {
	{ "files/zip_stored.zip", "d1233eb9d235365336d74ed0e9fdc4db", "aaa1cda81e3af4a5c9396dca02ec4505e8e73a156ce26f6884691172ded0cd83" },
	{ "files/encrypted_openssl.txt", "302ba87ebaf89b351083cf15be060a8a", "430cbb9e1a762a1916b46e648a97a40e9b3425d9572116d5fb7072cfe8e1ee29" },
	{ "projects/binary_scenes/main.scn", "2b1409d9c2012024b087b648e35ed4e3", "d3b44d6234202e38bc856ba92654943a43e5c706e37f54a964ca26c8eb1037f0" },
};

static const FixtureDigest fixture_text_digests[] = {
	{ "", "d41d8cd98f00b204e9800998ecf8427e", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" },
	{ "abc", "900150983cd24fb0d6963f7d28e17f72", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" },
	{ "h\xc3\xa9llo w\xc3\xb6rld", "ed0c22cc110ede12327851863c078138", "a1003f7d04a4115711d0b48a2eaf1359ce565d2d2a6fd65098dfcffadeeef59f" },
};

#endif
