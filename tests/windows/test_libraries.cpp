// The third-party libraries of the Windows build (cross-built from Debian's
// source packages by scripts/windows-deps.sh), each put to work once under
// wine: through the engine where the engine uses them already (PNG and WebP
// images, ZIP packs, libcrypto's digests and AES), directly for those that
// the engine's subsystems build on (TLS, ENet, RtAudio, FreeType, the audio
// and video codecs, GLEW).

// The engine's headers come first: windows.h defines names (such as
// CONNECT_DEFERRED) that its declarations use.
#include "core/io/crypto_core.h"
#include "core/io/file_access_pack.h"
#include "core/io/file_access_zip.h"
#include "core/io/resource_loader.h"
#include "core/os/file_access.h"
#include "scene/io/image_packers.h"
#include "scene/main/node.h"
#include "scene/resources/packed_scene.h"
#include "tests/harness/fixture_digests.h"
#include "tests/harness/textured_project.h"
#include "tests/windows/windows_test.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <enet/enet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include <GL/glew.h>
#include <RtAudio.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <mkvparser/mkvparser.h>
#include <mpc/mpcdec.h>
#include <ogg/ogg.h>
#include <opus.h>
#include <opusfile.h>
#include <theora/theoradec.h>
#include <theora/theoraenc.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>
#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>


namespace {

// The CharString stays in a local so that its pointer is valid while std::string copies; a null
// pointer becomes an empty string.
std::string s(const String &p_s) {
	CharString cs = p_s.utf8();
	return cs.get_data() ? cs.get_data() : "";
}

std::string fixture(const char *p_name) {
	return std::string(VEXEL_TEST_FIXTURES) + "/" + p_name;
}

// The size comparison stands before memcmp, so the short-circuit keeps the read within both
// buffers.
bool same_pixels(const Image &p_a, const Image &p_b) {
	DVector<uint8_t> a = p_a.get_data();
	DVector<uint8_t> b = p_b.get_data();
	return p_a.get_width() == p_b.get_width() && p_a.get_height() == p_b.get_height() && p_a.get_format() == p_b.get_format() && a.size() == b.size() && memcmp(a.read().ptr(), b.read().ptr(), a.size()) == 0;
}

// An in-memory stream for the codecs' read callbacks.
struct Bytes {
	std::vector<uint8_t> data;
	size_t pos = 0;
	// Copies at most what is left: with 10 bytes and pos 8, a request for 4 returns 2, and at the
	// end it returns 0. pos must not pass data.size(), or the subtraction wraps; the seek
	// callbacks below keep to that.
	size_t read(void *p_dst, size_t p_len) {
		size_t n = std::min(p_len, data.size() - pos);
		memcpy(p_dst, data.data() + pos, n);
		pos += n;
		return n;
	}
};

} // namespace

// --- what the engine itself uses -------------------------------------------

TEST(WindowsLibraries, BuildHasTheLibraries) {
#ifndef VEXEL_HAS_OPENSSL
	// A missing define is a failure here, so a build that silently dropped a library does not
	// pass.
	ADD_FAILURE() << "built without libcrypto";
#endif
#ifndef VEXEL_HAS_PNG
	ADD_FAILURE() << "built without libpng";
#endif
#ifndef VEXEL_HAS_MINIZIP
	ADD_FAILURE() << "built without minizip";
#endif
	EXPECT_TRUE(ImagePackers::has_webp());
}

TEST(WindowsLibraries, FileDigestsMatchTheLinuxBuild) {
	for (const FixtureDigest &d : fixture_file_digests) {
		SCOPED_TRACE(d.name);
		String path = String::utf8(fixture(d.name).c_str());
		EXPECT_EQ(s(FileAccess::get_md5(path)), d.md5);
		EXPECT_EQ(s(FileAccess::get_sha256(path)), d.sha256);
	}
	// In this table the name is itself the text to be hashed, not a file.
	for (const FixtureDigest &d : fixture_text_digests) {
		SCOPED_TRACE(d.name);
		String text = String::utf8(d.name);
		EXPECT_EQ(s(text.md5_text()), d.md5);
		EXPECT_EQ(s(text.sha256_text()), d.sha256);
	}
}

TEST(WindowsLibraries, Aes256EcbKnownAnswer) {
	// FIPS-197 appendix C.3
	uint8_t key[32];
	// The key is the byte sequence 00, 01 up to 1f.
	for (int i = 0; i < 32; i++)
		key[i] = (uint8_t)i;
	const uint8_t plain[16] = { 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff };
	const uint8_t cipher[16] = { 0x8e, 0xa2, 0xb7, 0xca, 0x51, 0x67, 0x45, 0xbf, 0xea, 0xfc, 0x49, 0x90, 0x4b, 0x49, 0x60, 0x89 };
	uint8_t out[16];
	CryptoCore::AESContext enc;
	ASSERT_EQ(enc.set_encode_key(key), OK);
	ASSERT_EQ(enc.process(plain, out, 16), OK);
	EXPECT_EQ(memcmp(out, cipher, 16), 0);
	// Decryption gets a context of its own, since AES derives a different key schedule for it.
	CryptoCore::AESContext dec;
	ASSERT_EQ(dec.set_decode_key(key), OK);
	// Input and output are the same buffer, so this also covers working in place.
	ASSERT_EQ(dec.process(out, out, 16), OK);
	EXPECT_EQ(memcmp(out, plain, 16), 0);
	// Only the status is checked; random bytes have no expected value.
	uint8_t random[32] = {};
	EXPECT_EQ(CryptoCore::random_bytes(random, sizeof(random)), OK);
}

TEST(WindowsLibraries, PngAndWebpImagesRoundTrip) {
	Image texture = textured_project_texture();
	DVector<uint8_t> png = ImagePackers::pack_png(texture);
	ASSERT_GT(png.size(), 8);
	// The eight signature bytes are copied with an explicit length, after the size check above has
	// made sure they exist.
	std::string png_head((const char *)png.read().ptr(), 8);
	EXPECT_EQ(png_head, "\x89PNG\r\n\x1a\n");
	EXPECT_TRUE(same_pixels(ImagePackers::unpack_png(png), texture));

	// Lossy at this quality, so the decoded image is compared by size and not by pixels.
	DVector<uint8_t> webp = ImagePackers::pack_webp(texture, 0.9f);
	ASSERT_GT(webp.size(), 12);
	std::string webp_head((const char *)webp.read().ptr(), 12);
	// A RIFF container has its tag in bytes 0 to 3, a length in 4 to 7 and the form type in 8 to
	// 11.
	EXPECT_EQ(webp_head.substr(0, 4), "RIFF");
	EXPECT_EQ(webp_head.substr(8, 4), "WEBP");
	Image back = ImagePackers::unpack_webp(webp);
	EXPECT_EQ(back.get_width(), 16);
	EXPECT_EQ(back.get_height(), 8);
}

// The fixture project's main scene, from its ZIP pack, as the Linux test
// reads it (tests/binres/test_textured_project.cpp).
TEST(WindowsLibraries, TexturedSceneFromTheZipPack) {
	PackedData *packs = memnew(PackedData);
	packs->add_pack_source(memnew(ZipArchive));
	ASSERT_EQ(packs->add_pack(String::utf8(fixture("projects/textured_zip/data.zip").c_str())), OK);
	Ref<PackedScene> scene = ResourceLoader::load("res://main.scn");
	ASSERT_TRUE(scene.is_valid());
	Node *main = scene->instance();
	ASSERT_NE(main, nullptr);
	EXPECT_EQ(s(main->get_name()), "Main");
	EXPECT_TRUE(main->has_node(NodePath("Sprite")));
	Image texture = main->get_meta("texture");
	EXPECT_TRUE(same_pixels(texture, textured_project_texture()));
	// The node and the scene are released before the pack data they were loaded from.
	memdelete(main);
	scene = Ref<PackedScene>();
	memdelete(packs);
}

// --- TLS ------------------------------------------------------------------------

TEST(WindowsLibraries, TlsContextsAreMade) {
	// The major version sits in the top four bits: 0x30000000 >> 28 is 3.
	EXPECT_EQ(OpenSSL_version_num() >> 28, 3u);
	SSL_CTX *client = SSL_CTX_new(TLS_client_method());
	ASSERT_NE(client, nullptr);
	SSL_CTX *server = SSL_CTX_new(TLS_server_method());
	ASSERT_NE(server, nullptr);
	SSL *ssl = SSL_new(client);
	EXPECT_NE(ssl, nullptr);
	SSL_free(ssl);
	SSL_CTX_free(server);
	SSL_CTX_free(client);
}

// A handshake with a TLS server on this machine's loopback, whose port and
// certificate scripts/test-windows.sh passes in VX_TLS_PORT and VX_TLS_CA;
// the server sends every line back reversed.
TEST(WindowsLibraries, TlsHandshakeWithALoopbackServer) {
	const char *port = getenv("VX_TLS_PORT");
	const char *ca = getenv("VX_TLS_CA");
	if (!port || !ca)
		GTEST_SKIP() << "no loopback TLS server was started (VX_TLS_PORT, VX_TLS_CA)";

	// Winsock must be started before the first socket call; WSACleanup at the end pairs with it.
	WSADATA wsa;
	ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &wsa), 0);
	SOCKET sock = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
	ASSERT_NE(sock, INVALID_SOCKET);
	sockaddr_in addr;
	memset(&addr, 0, sizeof(addr));
	addr.sin_family = AF_INET;
	addr.sin_port = htons((u_short)atoi(port));
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	int connected = SOCKET_ERROR;
	// Allows a server that is still starting about five seconds: 50 attempts with 100 ms between
	// them. A socket whose connect failed is not reliably usable for another try, so a new one
	// replaces it.
	for (int attempt = 0; attempt < 50 && connected == SOCKET_ERROR; attempt++) {
		connected = connect(sock, (sockaddr *)&addr, sizeof(addr));
		if (connected == SOCKET_ERROR) {
			closesocket(sock);
			Sleep(100);
			sock = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
		}
	}
	ASSERT_NE(connected, SOCKET_ERROR) << "cannot connect to 127.0.0.1:" << port;

	SSL_CTX *ctx = SSL_CTX_new(TLS_client_method());
	ASSERT_NE(ctx, nullptr);
	// The passed certificate is the trust anchor for this context. With SSL_VERIFY_PEER, a server
	// certificate that does not lead to it makes the handshake itself fail.
	EXPECT_EQ(SSL_CTX_load_verify_locations(ctx, ca, nullptr), 1) << ca;
	SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
	SSL *ssl = SSL_new(ctx);
	ASSERT_NE(ssl, nullptr);
	// OpenSSL takes the socket as an int and does not close it when the SSL object is freed, hence
	// the closesocket below.
	SSL_set_fd(ssl, (int)sock);
	// This sets the name the certificate must carry, while the next call sends the name to the
	// server (SNI). Both have to be set before SSL_connect.
	SSL_set1_host(ssl, "localhost");
	SSL_set_tlsext_host_name(ssl, "localhost");
	int r = SSL_connect(ssl);
	char err[256] = {};
	// Fetched ahead of the assertion so that its message can name the cause; after a successful
	// handshake the text goes unused.
	ERR_error_string_n(ERR_peek_last_error(), err, sizeof(err));
	ASSERT_EQ(r, 1) << "handshake failed: " << err;
	EXPECT_EQ(SSL_get_verify_result(ssl), X509_V_OK);
	EXPECT_NE(std::string(SSL_get_version(ssl)).find("TLS"), std::string::npos);

	ASSERT_EQ(SSL_write(ssl, "vexel\n", 6), 6);
	std::string reply;
	char buf[64];
	// TLS is a byte stream, so the line may come in pieces; reading goes on until the newline. An
	// error or a closed connection ends the loop, and the comparison then shows what did arrive.
	while (reply.find('\n') == std::string::npos) {
		int n = SSL_read(ssl, buf, sizeof(buf));
		if (n <= 0)
			break;
		reply.append(buf, n);
	}
	EXPECT_EQ(reply, "lexev\n");
	SSL_shutdown(ssl);
	SSL_free(ssl);
	SSL_CTX_free(ctx);
	closesocket(sock);
	WSACleanup();
}

// --- networking and audio output ---------------------------------------------

TEST(WindowsLibraries, EnetPeersConnectOverLoopback) {
	ASSERT_EQ(enet_initialize(), 0);
	ENetAddress addr;
	memset(&addr, 0, sizeof(addr));
	ASSERT_EQ(enet_address_set_host(&addr, "127.0.0.1"), 0);
	addr.port = 0; // any free port
	// Room for 4 peers with 2 channels, and no bandwidth limit in either direction.
	ENetHost *server = enet_host_create(&addr, 4, 2, 0, 0);
	ASSERT_NE(server, nullptr);
	ENetAddress bound;
	// Port 0 let the system choose, so the real port has to be read back from the socket before a
	// client can connect.
	ASSERT_EQ(enet_socket_get_address(server->socket, &bound), 0);
	ASSERT_NE(bound.port, 0);
	// The client needs the loopback address as its target, together with the port just read.
	bound.host = addr.host;

	ENetHost *client = enet_host_create(nullptr, 1, 2, 0, 0);
	ASSERT_NE(client, nullptr);
	// The 42 travels with the connection request and must turn up in the server's connect event.
	ENetPeer *peer = enet_host_connect(client, &bound, 2, 42);
	ASSERT_NE(peer, nullptr);

	bool client_connected = false, server_connected = false, received = false;
	enet_uint32 connect_data = 0;
	ULONGLONG deadline = GetTickCount64() + 10000;
	// One thread serves both hosts in turn, waiting up to 5 ms on each, because the handshake
	// advances only while both are serviced. The deadline turns a lost connection into failed
	// checks after ten seconds instead of a hang.
	while (!(client_connected && server_connected && received) && GetTickCount64() < deadline) {
		ENetEvent ev;
		while (enet_host_service(client, &ev, 5) > 0) {
			if (ev.type == ENET_EVENT_TYPE_CONNECT) {
				client_connected = true;
				// The length 10 is nine characters plus the terminating zero, which the strcmp on
				// the server side relies on.
				enet_peer_send(peer, 1, enet_packet_create("over enet", 10, ENET_PACKET_FLAG_RELIABLE));
			}
		}
		while (enet_host_service(server, &ev, 5) > 0) {
			if (ev.type == ENET_EVENT_TYPE_CONNECT) {
				server_connected = true;
				connect_data = ev.data;
			} else if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
				// The length is tested before strcmp runs. A received packet belongs to the
				// receiver, which must destroy it.
				received = ev.channelID == 1 && ev.packet->dataLength == 10 && strcmp((const char *)ev.packet->data, "over enet") == 0;
				enet_packet_destroy(ev.packet);
			}
		}
	}
	EXPECT_TRUE(client_connected);
	EXPECT_TRUE(server_connected);
	EXPECT_EQ(connect_data, 42u);
	EXPECT_TRUE(received);
	enet_host_destroy(client);
	enet_host_destroy(server);
	enet_deinitialize();
}

TEST(WindowsLibraries, RtAudioHasTheDirectSoundBackend) {
	std::vector<RtAudio::Api> apis;
	RtAudio::getCompiledApi(apis);
	EXPECT_NE(std::find(apis.begin(), apis.end(), RtAudio::WINDOWS_DS), apis.end());
	RtAudio audio(RtAudio::WINDOWS_DS);
	// Asked of the object as well, because RtAudio falls back to another backend when the
	// requested one was not compiled in.
	EXPECT_EQ(audio.getCurrentApi(), RtAudio::WINDOWS_DS);
	EXPECT_EQ(RtAudio::getApiName(RtAudio::WINDOWS_DS), "ds");
	// DirectSound answers (wine may offer no device)
	EXPECT_LT(audio.getDeviceCount(), 1000u);
}

// --- fonts, audio and video codecs -------------------------------------------

TEST(WindowsLibraries, FreeTypeStartsAndRejectsAnUnknownFormat) {
	FT_Library lib = nullptr;
	ASSERT_EQ(FT_Init_FreeType(&lib), 0);
	FT_Int major = 0, minor = 0, patch = 0;
	FT_Library_Version(lib, &major, &minor, &patch);
	EXPECT_EQ(major, 2);
	EXPECT_GE(minor, 12);
	// The text is followed by zeros up to 64 bytes, so the font drivers have data to inspect and
	// must turn it down by content.
	static const FT_Byte not_a_font[64] = { 'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't' };
	FT_Face face = nullptr;
	EXPECT_NE(FT_New_Memory_Face(lib, not_a_font, sizeof(not_a_font), 0, &face), 0);
	// A refused font must leave no face behind, as nothing here would free it.
	EXPECT_EQ(face, nullptr);
	EXPECT_EQ(FT_Done_FreeType(lib), 0);
}

// Copies both parts at once: an ogg_page only points into the stream's buffers, which later libogg
// calls may overwrite.
static void _append_page(std::vector<uint8_t> &r_out, const ogg_page &p_page) {
	r_out.insert(r_out.end(), p_page.header, p_page.header + p_page.header_len);
	r_out.insert(r_out.end(), p_page.body, p_page.body + p_page.body_len);
}

// A quarter second of a 440 Hz tone at half scale, Ogg Vorbis encoded.
static std::vector<uint8_t> _vorbis_tone(int p_rate, int p_samples) {
	std::vector<uint8_t> out;
	vorbis_info vi;
	vorbis_info_init(&vi);
	// Refused encoder settings give an empty vector, which both callers test for.
	if (vorbis_encode_init_vbr(&vi, 1, p_rate, 0.4f) != 0)
		return out;
	vorbis_comment vc;
	vorbis_comment_init(&vc);
	vorbis_dsp_state vd;
	vorbis_analysis_init(&vd, &vi);
	vorbis_block vb;
	vorbis_block_init(&vd, &vb);
	ogg_stream_state os;
	// The serial number marks the pages of one logical stream; its value is arbitrary.
	ogg_stream_init(&os, 1234);
	ogg_packet h, hc, hcode;
	vorbis_analysis_headerout(&vd, &vc, &h, &hc, &hcode);
	// A Vorbis stream opens with these three headers in this order: identification, comments,
	// codebooks.
	ogg_stream_packetin(&os, &h);
	ogg_stream_packetin(&os, &hc);
	ogg_stream_packetin(&os, &hcode);
	ogg_page og;
	// Flush forces out partly filled pages, because the audio has to begin on a page of its own
	// after the headers.
	while (ogg_stream_flush(&os, &og))
		_append_page(out, og);
	float **buf = vorbis_analysis_buffer(&vd, p_samples);
	for (int i = 0; i < p_samples; i++)
		buf[0][i] = 0.5f * sinf(2.0f * 3.14159265f * 440.0f * i / p_rate);
	vorbis_analysis_wrote(&vd, p_samples);
	// Writing zero samples marks the end of the input; without it the encoder would keep waiting
	// for more and hold back the tail of the tone.
	vorbis_analysis_wrote(&vd, 0);
	// Each block is analysed and passed through the bitrate manager, which yields packets; pageout
	// then gives a page once enough packets have gathered.
	while (vorbis_analysis_blockout(&vd, &vb) == 1) {
		vorbis_analysis(&vb, nullptr);
		vorbis_bitrate_addblock(&vb);
		ogg_packet op;
		while (vorbis_bitrate_flushpacket(&vd, &op)) {
			ogg_stream_packetin(&os, &op);
			while (ogg_stream_pageout(&os, &og))
				_append_page(out, og);
		}
	}
	// Whatever did not fill a page is still in the stream and is flushed here.
	while (ogg_stream_flush(&os, &og))
		_append_page(out, og);
	// Torn down in reverse order of set-up, as the block refers to the DSP state and that to the
	// info.
	ogg_stream_clear(&os);
	vorbis_block_clear(&vb);
	vorbis_dsp_clear(&vd);
	vorbis_comment_clear(&vc);
	vorbis_info_clear(&vi);
	return out;
}

// Follows fread: the result counts items, not bytes, and an item size of zero returns 0 instead of
// dividing by it.
static size_t _ov_read(void *p_ptr, size_t p_size, size_t p_count, void *p_src) {
	return p_size ? ((Bytes *)p_src)->read(p_ptr, p_size * p_count) / p_size : 0;
}

// Follows fseek: with 100 bytes, SEEK_END and -10 lead to 90. The end itself is a valid position;
// a target outside the data returns -1 and leaves pos alone.
static int _ov_seek(void *p_src, ogg_int64_t p_offset, int p_whence) {
	Bytes *b = (Bytes *)p_src;
	int64_t base = p_whence == SEEK_SET ? 0 : p_whence == SEEK_CUR ? (int64_t)b->pos : (int64_t)b->data.size();
	int64_t to = base + p_offset;
	if (to < 0 || to > (int64_t)b->data.size())
		return -1;
	b->pos = (size_t)to;
	return 0;
}

static long _ov_tell(void *p_src) {
	return (long)((Bytes *)p_src)->pos;
}

TEST(WindowsLibraries, OggVorbisEncodesAndDecodesATone) {
	// 11025 samples at 44100 per second make the quarter second.
	const int rate = 44100, samples = 11025;
	Bytes stream;
	stream.data = _vorbis_tone(rate, samples);
	ASSERT_GT(stream.data.size(), 1000u);
	EXPECT_EQ(memcmp(stream.data.data(), "OggS", 4), 0);

	// The null entry is the close callback: the bytes belong to the test, so ov_clear must not
	// release them. Seek and tell make the stream seekable, which ov_pcm_total needs.
	ov_callbacks cb = { _ov_read, _ov_seek, nullptr, _ov_tell };
	OggVorbis_File vf;
	ASSERT_EQ(ov_open_callbacks(&stream, &vf, nullptr, 0, cb), 0);
	vorbis_info *info = ov_info(&vf, -1);
	ASSERT_NE(info, nullptr);
	EXPECT_EQ(info->channels, 1);
	EXPECT_EQ(info->rate, rate);
	EXPECT_EQ(ov_pcm_total(&vf, -1), samples);
	long decoded = 0;
	float peak = 0;
	int section = 0;
	float **pcm;
	long n;
	// The count is per channel. Zero means the end and a negative value an error; either ends the
	// loop, and an early stop shows in the decoded total.
	while ((n = ov_read_float(&vf, &pcm, 4096, &section)) > 0) {
		for (long i = 0; i < n; i++)
			peak = std::max(peak, fabsf(pcm[0][i]));
		decoded += n;
	}
	EXPECT_EQ(decoded, samples);
	// Vorbis is lossy, so a peak between 0.4 and 0.6 is accepted.
	EXPECT_NEAR(peak, 0.5f, 0.1f);
	ov_clear(&vf);

	// opusfile reads the Ogg pages and knows this is no Opus stream
	int err = 0;
	// Works on the vector itself, so the position vorbisfile left in the stream does not matter.
	OggOpusFile *of = op_open_memory(stream.data.data(), stream.data.size(), &err);
	EXPECT_EQ(of, nullptr);
	EXPECT_EQ(err, OP_ENOTFORMAT);
	if (of)
		op_free(of);
}

TEST(WindowsLibraries, OpusEncodesAndDecodesFrames) {
	int err = 0;
	OpusEncoder *enc = opus_encoder_create(48000, 1, OPUS_APPLICATION_AUDIO, &err);
	ASSERT_EQ(err, OPUS_OK);
	OpusDecoder *dec = opus_decoder_create(48000, 1, &err);
	ASSERT_EQ(err, OPUS_OK);
	const int frame = 960; // 20 ms
	opus_int16 pcm[frame], out[frame];
	int peak = 0;
	for (int f = 0; f < 10; f++) {
		// The phase uses f * frame + i, so the tone runs on across frames without a jump at their
		// borders.
		for (int i = 0; i < frame; i++)
			pcm[i] = (opus_int16)(8000 * sinf(2.0f * 3.14159265f * 440.0f * (f * frame + i) / 48000.0f));
		unsigned char packet[4000];
		opus_int32 len = opus_encode(enc, pcm, frame, packet, sizeof(packet));
		ASSERT_GT(len, 0);
		ASSERT_EQ(opus_decode(dec, packet, len, out, frame, 0), frame);
		// Only the last frame is measured, when the codec's start-up delay is over and the tone is
		// at full level.
		if (f == 9) {
			for (int i = 0; i < frame; i++)
				peak = std::max(peak, abs((int)out[i]));
		}
	}
	EXPECT_NEAR(peak, 8000, 2000);
	opus_decoder_destroy(dec);
	opus_encoder_destroy(enc);
}

namespace {
// An ogg_packet merely points at memory of the encoder, which the next call may reuse. This copy
// owns the bytes and points op at them.
struct Packet {
	std::vector<unsigned char> bytes;
	ogg_packet op;
	explicit Packet(const ogg_packet &p_op) :
			bytes(p_op.packet, p_op.packet + p_op.bytes), op(p_op) {
		op.packet = bytes.data();
	}
	// Needed when the headers vector grows and copies its elements: the default copy would leave
	// op.packet pointing into the old element's buffer.
	Packet(const Packet &p_other) :
			bytes(p_other.bytes), op(p_other.op) {
		op.packet = bytes.data();
	}
};
} // namespace

TEST(WindowsLibraries, TheoraEncodesAndDecodesAFrame) {
	// Theora frame sizes must be multiples of 16, so 64 needs no padding and the picture fills the
	// frame.
	const int w = 64, h = 64;
	th_info ti;
	th_info_init(&ti);
	ti.frame_width = w;
	ti.frame_height = h;
	ti.pic_width = w;
	ti.pic_height = h;
	ti.fps_numerator = 25;
	ti.fps_denominator = 1;
	ti.aspect_numerator = 1;
	ti.aspect_denominator = 1;
	ti.pixel_fmt = TH_PF_420;
	ti.quality = 48;
	th_enc_ctx *enc = th_encode_alloc(&ti);
	ASSERT_NE(enc, nullptr);
	th_comment tc;
	th_comment_init(&tc);
	std::vector<Packet> headers;
	ogg_packet op;
	// The headers come one per call until the result is 0, and must be taken before the first
	// frame is encoded.
	while (th_encode_flushheader(enc, &tc, &op) > 0)
		headers.emplace_back(op);
	EXPECT_EQ(headers.size(), 3u);

	// 4:2:0 halves the chroma planes both ways, 32 by 32, which is w * h / 4 samples; 128 is
	// neutral, so the picture is grey.
	std::vector<unsigned char> y(w * h), cb(w * h / 4, 128), cr(w * h / 4, 128);
	// The ramp runs from 16 at the left to 16 + 63 * 3 = 205 at the right, so it stays within a
	// byte.
	for (int i = 0; i < w * h; i++)
		y[i] = (unsigned char)(16 + (i % w) * 3);
	th_ycbcr_buffer in;
	in[0] = { w, h, w, y.data() };
	in[1] = { w / 2, h / 2, w / 2, cb.data() };
	in[2] = { w / 2, h / 2, w / 2, cr.data() };
	ASSERT_EQ(th_encode_ycbcr_in(enc, in), 0);
	// The 1 tells the encoder that no further frame follows.
	ASSERT_GT(th_encode_packetout(enc, 1, &op), 0);
	// Copied before th_encode_free, which takes the packet's memory with it.
	Packet data(op);
	th_encode_free(enc);

	th_info di;
	th_info_init(&di);
	th_comment dc;
	th_comment_init(&dc);
	th_setup_info *setup = nullptr;
	// The headers go in the order they were made; a positive result means that one was accepted,
	// and setup is allocated along the way.
	for (Packet &p : headers)
		ASSERT_GT(th_decode_headerin(&di, &dc, &setup, &p.op), 0);
	EXPECT_EQ((int)di.frame_width, w);
	EXPECT_EQ((int)di.frame_height, h);
	th_dec_ctx *dec = th_decode_alloc(&di, setup);
	ASSERT_NE(dec, nullptr);
	EXPECT_EQ(th_decode_packetin(dec, &data.op, nullptr), 0);
	// The planes point into the decoder's memory, so they are read before th_decode_free.
	th_ycbcr_buffer out;
	ASSERT_EQ(th_decode_ycbcr_out(dec, out), 0);
	EXPECT_EQ(out[0].width, w);
	EXPECT_EQ(out[0].height, h);
	int row = h / 2, col = w / 2;
	// Rows are stepped by stride, which need not equal the width. Column 32 was written as 16 + 32
	// * 3 = 112, and the lossy codec may be off by 12.
	EXPECT_NEAR(out[0].data[row * out[0].stride + col], y[row * w + col], 12);
	th_decode_free(dec);
	th_setup_free(setup);
	th_comment_clear(&dc);
	th_info_clear(&di);
	th_comment_clear(&tc);
	th_info_clear(&ti);
}

TEST(WindowsLibraries, VpxDecodersStartAndRejectNoise) {
	vpx_codec_iface_t *ifaces[] = { vpx_codec_vp8_dx(), vpx_codec_vp9_dx() };
	for (vpx_codec_iface_t *iface : ifaces) {
		SCOPED_TRACE(vpx_codec_iface_name(iface));
		vpx_codec_ctx_t ctx;
		ASSERT_EQ(vpx_codec_dec_init(&ctx, iface, nullptr, 0), VPX_CODEC_OK);
		// The bytes are no valid frame for either decoder; the refusal must still leave a context
		// that can be destroyed normally.
		static const uint8_t noise[16] = { 0xde, 0xad, 0xbe, 0xef, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 };
		EXPECT_NE(vpx_codec_decode(&ctx, noise, sizeof(noise), nullptr, 0), VPX_CODEC_OK);
		EXPECT_EQ(vpx_codec_destroy(&ctx), VPX_CODEC_OK);
	}
}

namespace {
class MemoryMkvReader : public mkvparser::IMkvReader {
public:
	std::vector<uint8_t> data;
	int Read(long long p_pos, long p_len, unsigned char *p_buf) override {
		// All or nothing, unlike Bytes::read: a range reaching past the end is refused with -1 and
		// no part of it is copied.
		if (p_pos < 0 || p_len < 0 || p_pos + p_len > (long long)data.size())
			return -1;
		memcpy(p_buf, data.data() + p_pos, p_len);
		return 0;
	}
	// Total and available are equal because the whole file is in memory; the parser may pass null
	// for either.
	int Length(long long *r_total, long long *r_available) override {
		if (r_total)
			*r_total = data.size();
		if (r_available)
			*r_available = data.size();
		return 0;
	}
	virtual ~MemoryMkvReader() {}
};
} // namespace

TEST(WindowsLibraries, WebmParserReadsAnEbmlHeader) {
	MemoryMkvReader reader;
	// The top bit of a size byte marks a one-byte length, so 0x9f means 0x1f = 31. The elements
	// add up to that: four of 4 bytes, 7 for the doc type and two more of 4.
	reader.data = {
		0x1a, 0x45, 0xdf, 0xa3, 0x9f, // EBML, 31 bytes
		0x42, 0x86, 0x81, 0x01, // version 1
		0x42, 0xf7, 0x81, 0x01, // read version 1
		0x42, 0xf2, 0x81, 0x04, // max id length 4
		0x42, 0xf3, 0x81, 0x08, // max size length 8
		0x42, 0x82, 0x84, 'w', 'e', 'b', 'm', // doc type
		0x42, 0x87, 0x81, 0x02, // doc type version 2
		0x42, 0x85, 0x81, 0x02, // doc type read version 2
	};
	mkvparser::EBMLHeader header;
	long long pos = 0;
	ASSERT_EQ(header.Parse(&reader, pos), 0);
	// Parsing must stop right behind the header: 5 bytes of id and size plus 31 make 36.
	EXPECT_EQ(pos, (long long)reader.data.size());
	ASSERT_NE(header.m_docType, nullptr);
	EXPECT_STREQ(header.m_docType, "webm");
	EXPECT_EQ(header.m_docTypeVersion, 2);
}

static mpc_int32_t _mpc_read(mpc_reader *p_reader, void *p_ptr, mpc_int32_t p_size) {
	return (mpc_int32_t)((Bytes *)p_reader->data)->read(p_ptr, p_size);
}
// Offsets count from the start here. One outside the data is refused without moving pos, which
// keeps Bytes::read within its bounds.
static mpc_bool_t _mpc_seek(mpc_reader *p_reader, mpc_int32_t p_offset) {
	Bytes *b = (Bytes *)p_reader->data;
	if (p_offset < 0 || (size_t)p_offset > b->data.size())
		return MPC_FALSE;
	b->pos = p_offset;
	return MPC_TRUE;
}
static mpc_int32_t _mpc_tell(mpc_reader *p_reader) {
	return (mpc_int32_t)((Bytes *)p_reader->data)->pos;
}
static mpc_int32_t _mpc_size(mpc_reader *p_reader) {
	return (mpc_int32_t)((Bytes *)p_reader->data)->data.size();
}
static mpc_bool_t _mpc_canseek(mpc_reader *) {
	return MPC_TRUE;
}

TEST(WindowsLibraries, MusepackDemuxerRejectsAnotherFormat) {
	Bytes stream;
	// A tenth of a second of Vorbis: well-formed audio data, but without the Musepack signature.
	stream.data = _vorbis_tone(44100, 4410);
	ASSERT_FALSE(stream.data.empty());
	// Filled by position: the five callbacks in the order mpc_reader declares them, then the
	// stream they find through data.
	mpc_reader reader = { _mpc_read, _mpc_seek, _mpc_tell, _mpc_size, _mpc_canseek, &stream };
	mpc_demux *demux = mpc_demux_init(&reader);
	EXPECT_EQ(demux, nullptr);
	if (demux)
		mpc_demux_exit(demux);
}

// --- the GL entry points ---------------------------------------------------------

// The test environment's window has its GL context current.
TEST(WindowsLibraries, GlewLoadedTheGl21EntryPoints) {
	// GLEW sets this flag and the function pointers below when it is initialised with a current
	// context; an entry point the driver lacks stays null.
	EXPECT_TRUE(GLEW_VERSION_2_1);
	EXPECT_NE(glGetString(GL_VERSION), nullptr);
	EXPECT_NE(glCreateShader, nullptr);
	EXPECT_NE(glUniformMatrix4fv, nullptr);
	// Framebuffer objects are not part of core GL 2.1, so the version check does not cover them.
	EXPECT_NE(glGenFramebuffers, nullptr);
}
