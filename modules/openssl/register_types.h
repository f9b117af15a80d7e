#ifndef VX_OPENSSL_REGISTER_TYPES_H
#define VX_OPENSSL_REGISTER_TYPES_H

// TLS for stream peers and HTTPS, where the build has OpenSSL's libssl.
void register_openssl_types();
void unregister_openssl_types();

#endif
