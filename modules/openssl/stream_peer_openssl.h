#ifndef VX_STREAM_PEER_OPENSSL_H
#define VX_STREAM_PEER_OPENSSL_H

#include "core/io/stream_peer_ssl.h"

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;
typedef struct bio_st BIO;
typedef struct bio_method_st BIO_METHOD;

// StreamPeerSSL over OpenSSL. The base stream is reached through a BIO of
// our own, so the handshake and transfers honour the base's own bounded,
// interruptible waits.
class StreamPeerOpenSSL : public StreamPeerSSL {
	OBJ_TYPE(StreamPeerOpenSSL, StreamPeerSSL);

	SSL_CTX *ctx = nullptr;
	SSL *ssl = nullptr;
	Ref<StreamPeer> base;
	Status status = STATUS_DISCONNECTED;
	bool blocking_io = true; // the BIO may wait on the base stream
	Error base_error = OK; // what the base stream last reported

	static BIO_METHOD *bio_method;
	static int _bio_create(BIO *p_bio);
	static int _bio_destroy(BIO *p_bio);
	static int _bio_read(BIO *p_bio, char *p_buf, int p_len);
	static int _bio_write(BIO *p_bio, const char *p_buf, int p_len);
	static long _bio_ctrl(BIO *p_bio, int p_cmd, long p_num, void *p_ptr);

	Error _load_certificates();
	Error _transfer_error(int p_ret);
	void _free();

	static StreamPeerSSL *_create();

public:
	virtual Error connect(const Ref<StreamPeer> &p_base, bool p_validate_host = true, const String &p_for_hostname = String());
	virtual Status get_status() const { return status; }
	virtual void disconnect();

	virtual Error put_data(const uint8_t *p_data, int p_bytes);
	virtual Error put_partial_data(const uint8_t *p_data, int p_bytes, int &r_sent);
	virtual Error get_data(uint8_t *p_buffer, int p_bytes);
	virtual Error get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received);
	virtual int get_available_bytes() const;

	static void initialize();
	static void finalize();

	StreamPeerOpenSSL() {}
	~StreamPeerOpenSSL();
};

#endif
