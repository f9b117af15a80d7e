#include "modules/register_module_types.h"

#include "modules/openssl/register_types.h"

// The modules (script languages, media, transports) register here as they
// are added to the engine.
void register_module_types() {
	register_openssl_types();
}

void unregister_module_types() {
	unregister_openssl_types();
}
