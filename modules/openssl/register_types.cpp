/*
 * Passes the engine's start and stop on to StreamPeerOpenSSL; without VEXEL_HAS_OPENSSL_TLS both
 * functions do nothing.
 */
#include "modules/openssl/register_types.h"

#ifdef VEXEL_HAS_OPENSSL_TLS
#include "modules/openssl/stream_peer_openssl.h"
#endif

void register_openssl_types() {
#ifdef VEXEL_HAS_OPENSSL_TLS
	StreamPeerOpenSSL::initialize();
#endif
}

void unregister_openssl_types() {
#ifdef VEXEL_HAS_OPENSSL_TLS
	StreamPeerOpenSSL::finalize();
#endif
}
