/*
 * Runs a TLS client over another stream peer, which OpenSSL reaches through a custom BIO whose
 * data pointer is the peer object itself. initialize() has to run first, as it makes the BIO
 * method that connect() needs. connect() then builds the context, the certificate store and the
 * session, and completes the handshake before it returns. Transfers go through SSL_read and
 * SSL_write, which call back into _bio_read and _bio_write. blocking_io tells the read side
 * whether it may wait, and base_error carries a failure of the base stream past OpenSSL to
 * _transfer_error(), which ends the connection.
 */
#ifdef VEXEL_HAS_OPENSSL_TLS

#include "modules/openssl/stream_peer_openssl.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#ifdef _WIN32
#include <windows.h>
#include <wincrypt.h>
#endif

#include "core/globals.h"
#include "core/os/file_access.h"

BIO_METHOD *StreamPeerOpenSSL::bio_method = nullptr;

// --- the BIO over the base stream --------------------------------------------

int StreamPeerOpenSSL::_bio_create(BIO *p_bio) {
	BIO_set_init(p_bio, 1);
	return 1;
}

int StreamPeerOpenSSL::_bio_destroy(BIO *p_bio) {
	BIO_set_data(p_bio, nullptr);
	return 1;
}

int StreamPeerOpenSSL::_bio_read(BIO *p_bio, char *p_buf, int p_len) {
	StreamPeerOpenSSL *self = (StreamPeerOpenSSL *)BIO_get_data(p_bio);
	BIO_clear_retry_flags(p_bio);
	if (!self || self->base.is_null() || p_len <= 0)
		return -1;
	int got = 0;
	Error err = self->base->get_partial_data((uint8_t *)p_buf, p_len, got);
	// Only the first byte is waited for, so a short arrival is handed over as it is. With p_len 5
	// and 3 bytes arriving together, one is waited for, two more are taken and got is 3.
	if (err == OK && got == 0 && self->blocking_io) {
		// wait (boundedly) for the first byte, then take what came with it
		err = self->base->get_data((uint8_t *)p_buf, 1);
		if (err == OK) {
			int more = 0;
			err = p_len > 1 ? self->base->get_partial_data((uint8_t *)p_buf + 1, p_len - 1, more) : OK;
			got = 1 + more;
			if (err != OK && got > 0)
				err = OK; // the error shows at the next read
		}
	}
	if (err != OK) {
		self->base_error = err;
		return -1;
	}
	if (got == 0) {
		// The retry flag makes SSL_get_error report SSL_ERROR_WANT_READ, which get_partial_data()
		// takes as "nothing yet". Without it an idle stream would count as a failure and be
		// disconnected.
		BIO_set_retry_read(p_bio);
		return -1;
	}
	return got;
}

int StreamPeerOpenSSL::_bio_write(BIO *p_bio, const char *p_buf, int p_len) {
	StreamPeerOpenSSL *self = (StreamPeerOpenSSL *)BIO_get_data(p_bio);
	BIO_clear_retry_flags(p_bio);
	if (!self || self->base.is_null() || p_len <= 0)
		return -1;
	// OK is taken to mean that all p_len bytes went out, so no write is reported as partial or to
	// be retried; blocking_io plays no part here.
	Error err = self->base->put_data((const uint8_t *)p_buf, p_len);
	if (err != OK) {
		self->base_error = err;
		return -1;
	}
	return p_len;
}

long StreamPeerOpenSSL::_bio_ctrl(BIO *p_bio, int p_cmd, long p_num, void *p_ptr) {
	// OpenSSL flushes the BIO during the handshake and treats 0 as a failure, so a flush reports
	// success although nothing is buffered here.
	return p_cmd == BIO_CTRL_FLUSH ? 1 : 0;
}

// --- certificates --------------------------------------------------------------

// The certificates of a PEM text, added to the store; how many.
static int _add_pem_certificates(X509_STORE *p_store, const Vector<uint8_t> &p_pem) {
	BIO *mem = BIO_new_mem_buf(p_pem.ptr(), p_pem.size());
	if (!mem)
		return 0;
	int count = 0;
	while (X509 *cert = PEM_read_bio_X509(mem, nullptr, nullptr, nullptr)) {
		// The store takes its own reference, so the local one is released whether or not the add
		// worked.
		if (X509_STORE_add_cert(p_store, cert) == 1)
			count++;
		X509_free(cert);
	}
	ERR_clear_error(); // the end of the text reads as an error
	BIO_free(mem);
	return count;
}

// A file named in "ssl/certificates" replaces the system's certificates rather than adding to
// them, and it has to yield at least one certificate or connect() fails.
Error StreamPeerOpenSSL::_load_certificates() {
	X509_STORE *store = SSL_CTX_get_cert_store(ctx);
	String certs = GLOBAL_DEF("ssl/certificates", "");
	if (certs != String()) {
		Error err;
		FileAccess *f = FileAccess::open(certs, FileAccess::READ, &err);
		if (!f) {
			ERR_PRINT(("TLS: cannot open the certificates of \"ssl/certificates\": " + certs).utf8().get_data());
			return ERR_FILE_CANT_OPEN;
		}
		Vector<uint8_t> pem;
		pem.resize((int)f->get_len());
		int n = pem.size() ? f->get_buffer(pem.ptrw(), pem.size()) : 0;
		f->close();
		memdelete(f);
		pem.resize(MAX(n, 0));
		if (_add_pem_certificates(store, pem) == 0) {
			ERR_PRINT(("TLS: no certificate found in " + certs).utf8().get_data());
			return ERR_FILE_CORRUPT;
		}
		return OK;
	}
	// the system's trusted certificates
#ifdef _WIN32
	HCERTSTORE sys = CertOpenSystemStoreW(0, L"ROOT");
	if (sys) {
		PCCERT_CONTEXT c = nullptr;
		// Each call releases the context passed in, so the loop frees none itself.
		while ((c = CertEnumCertificatesInStore(sys, c)) != nullptr) {
			// d2i_X509 moves the pointer it is given past the parsed bytes, so it gets a copy
			// instead of the context's own field.
			const unsigned char *der = c->pbCertEncoded;
			X509 *cert = d2i_X509(nullptr, &der, c->cbCertEncoded);
			if (cert) {
				X509_STORE_add_cert(store, cert);
				X509_free(cert);
			}
		}
		CertCloseStore(sys, 0);
	}
	// Certificates that fail to parse leave entries in the error queue, which a later
	// SSL_get_error would take for its own.
	ERR_clear_error();
#else
	SSL_CTX_set_default_verify_paths(ctx);
#endif
	return OK;
}

// --- the stream ----------------------------------------------------------------

Error StreamPeerOpenSSL::connect(const Ref<StreamPeer> &p_base, bool p_validate_host, const String &p_for_hostname) {
	ERR_FAIL_COND_V(p_base.is_null(), ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(!bio_method, ERR_UNCONFIGURED);
	if (p_validate_host && p_for_hostname.empty()) {
		ERR_PRINT("TLS: checking the host name needs a host name.");
		return ERR_INVALID_PARAMETER;
	}
	// The argument checks come before this, so a bad call leaves an existing connection as it was.
	// From here the old one is gone, and an early return leaves STATUS_ERROR.
	_free();
	status = STATUS_ERROR;
	base_error = OK;

	ctx = SSL_CTX_new(TLS_client_method());
	ERR_FAIL_COND_V(!ctx, ERR_CANT_CREATE);
	SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
	// the chain is always checked
	SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
	Error err = _load_certificates();
	if (err) {
		_free();
		return err;
	}

	ssl = SSL_new(ctx);
	BIO *bio = BIO_new(bio_method);
	if (!ssl || !bio) {
		if (bio)
			BIO_free(bio);
		_free();
		ERR_FAIL_V(ERR_CANT_CREATE);
	}
	BIO_set_data(bio, this);
	// The session takes over the one reference for both reading and writing, so SSL_free releases
	// the BIO from here on; the failure path above still had to free it by hand.
	SSL_set_bio(ssl, bio, bio);

	CharString host = p_for_hostname.utf8();
	bool is_ip = p_for_hostname.is_valid_ip_address();
	// The server name extension carries DNS names only, so an IP address is left out. The name is
	// sent even when p_validate_host is false.
	if (!is_ip && !p_for_hostname.empty())
		SSL_set_tlsext_host_name(ssl, host.get_data());
	if (p_validate_host) {
		X509_VERIFY_PARAM *param = SSL_get0_param(ssl);
		X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
		// An address is matched against the certificate's IP entries, a name against its DNS
		// names; length 0 lets OpenSSL measure the string.
		int ok = is_ip ? X509_VERIFY_PARAM_set1_ip_asc(param, host.get_data()) : X509_VERIFY_PARAM_set1_host(param, host.get_data(), 0);
		if (ok != 1) {
			_free();
			ERR_PRINT("TLS: the host name cannot be checked.");
			return ERR_INVALID_PARAMETER;
		}
	}

	// The BIO callbacks use base during the handshake, so it has to be set before SSL_connect.
	base = p_base;
	blocking_io = true;
	int r = SSL_connect(ssl);
	if (r != 1) {
		long verify = SSL_get_verify_result(ssl);
		String why;
		if (verify != X509_V_OK) {
			// An expired certificate or an unknown issuer ends as STATUS_ERROR_NO_CERTIFICATE;
			// only a name or address mismatch gets the other status.
			status = verify == X509_V_ERR_HOSTNAME_MISMATCH || verify == X509_V_ERR_IP_ADDRESS_MISMATCH ? STATUS_ERROR_HOSTNAME_MISMATCH : STATUS_ERROR_NO_CERTIFICATE;
			why = X509_verify_cert_error_string(verify);
		} else {
			unsigned long e = ERR_peek_last_error();
			why = e ? String(ERR_reason_error_string(e)) : String("the connection failed");
		}
		ERR_clear_error();
		ERR_PRINT(("TLS handshake failed: " + why).utf8().get_data());
		Status keep = status;
		_free();
		status = keep;
		return ERR_CANT_CONNECT;
	}
	status = STATUS_CONNECTED;
	return OK;
}

// SSL_get_error comes first because it needs both the session, which disconnect() frees, and the
// error queue, which is cleared here. The status is set last, since disconnect() overwrites it.
Error StreamPeerOpenSSL::_transfer_error(int p_ret) {
	int e = SSL_get_error(ssl, p_ret);
	Error err = FAILED;
	if (e == SSL_ERROR_ZERO_RETURN || base_error == ERR_FILE_EOF)
		err = ERR_FILE_EOF;
	else if (base_error != OK)
		err = base_error;
	ERR_clear_error();
	disconnect();
	status = err == ERR_FILE_EOF ? STATUS_DISCONNECTED : STATUS_ERROR;
	return err;
}

Error StreamPeerOpenSSL::put_data(const uint8_t *p_data, int p_bytes) {
	ERR_FAIL_COND_V(status != STATUS_CONNECTED, ERR_UNCONFIGURED);
	blocking_io = true;
	while (p_bytes > 0) {
		int r = SSL_write(ssl, p_data, p_bytes);
		if (r <= 0)
			return _transfer_error(r);
		p_data += r;
		p_bytes -= r;
	}
	return OK;
}

// Waits like put_data(): r_sent is either p_bytes or 0, and 0 after a failure does not mean that
// nothing was sent.
Error StreamPeerOpenSSL::put_partial_data(const uint8_t *p_data, int p_bytes, int &r_sent) {
	r_sent = 0;
	Error err = put_data(p_data, p_bytes);
	if (err == OK)
		r_sent = p_bytes;
	return err;
}

Error StreamPeerOpenSSL::get_data(uint8_t *p_buffer, int p_bytes) {
	ERR_FAIL_COND_V(status != STATUS_CONNECTED, ERR_UNCONFIGURED);
	blocking_io = true;
	while (p_bytes > 0) {
		int r = SSL_read(ssl, p_buffer, p_bytes);
		if (r <= 0)
			return _transfer_error(r);
		p_buffer += r;
		p_bytes -= r;
	}
	return OK;
}

Error StreamPeerOpenSSL::get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) {
	r_received = 0;
	ERR_FAIL_COND_V(status != STATUS_CONNECTED, ERR_UNCONFIGURED);
	if (p_bytes <= 0)
		return OK;
	// An empty base now returns at once. A record that has only partly arrived also gives OK with
	// 0 bytes, and OpenSSL keeps that part for the next call.
	blocking_io = false;
	int r = SSL_read(ssl, p_buffer, p_bytes);
	if (r > 0) {
		r_received = r;
		return OK;
	}
	int e = SSL_get_error(ssl, r);
	if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
		ERR_clear_error();
		return OK; // nothing yet
	}
	return _transfer_error(r);
}

// Counts only bytes already decrypted, so it can be 0 while data waits in the base stream;
// get_partial_data() is what fetches that.
int StreamPeerOpenSSL::get_available_bytes() const {
	if (!ssl || status != STATUS_CONNECTED)
		return 0;
	return SSL_pending(ssl);
}

// The session goes before base because its BIO points back at this object. status is left for the
// caller to set.
void StreamPeerOpenSSL::_free() {
	if (ssl)
		SSL_free(ssl); // frees the BIO too
	ssl = nullptr;
	if (ctx)
		SSL_CTX_free(ctx);
	ctx = nullptr;
	base = Ref<StreamPeer>();
}

void StreamPeerOpenSSL::disconnect() {
	_free();
	status = STATUS_DISCONNECTED;
}

StreamPeerSSL *StreamPeerOpenSSL::_create() {
	return memnew(StreamPeerOpenSSL);
}

void StreamPeerOpenSSL::initialize() {
	if (bio_method)
		return;
	OPENSSL_init_ssl(0, nullptr);
	bio_method = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "vexel stream peer");
	ERR_FAIL_COND(!bio_method);
	BIO_meth_set_create(bio_method, _bio_create);
	BIO_meth_set_destroy(bio_method, _bio_destroy);
	BIO_meth_set_read(bio_method, _bio_read);
	BIO_meth_set_write(bio_method, _bio_write);
	BIO_meth_set_ctrl(bio_method, _bio_ctrl);
	StreamPeerSSL::set_create_func(_create);
	GLOBAL_DEF("ssl/certificates", "");
}

// A BIO keeps pointing at its method, so peers with a session have to be gone before this runs.
void StreamPeerOpenSSL::finalize() {
	StreamPeerSSL::set_create_func(nullptr);
	if (bio_method)
		BIO_meth_free(bio_method);
	bio_method = nullptr;
}

StreamPeerOpenSSL::~StreamPeerOpenSSL() {
	_free();
}

#endif // VEXEL_HAS_OPENSSL_TLS
