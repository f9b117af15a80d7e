/*
 * Adds naming of the calling thread to the default thread functions, through a function pointer
 * set in make_default.
 */
#include "drivers/unix/thread_posix.h"

#include <pthread.h>
#include <string.h>

#include "core/ustring.h"

static Error _set_name_posix(const String &p_name) {
	CharString utf8 = p_name.utf8();
	const char *src = utf8.get_data();
	// the kernel keeps 15 bytes: cut there, but never inside a character
	char buf[16];
	int len = (int)strlen(src);
	if (len > 15) {
		len = 15;
		// If a two-byte character fills bytes 14 and 15, src[15] is a continuation byte, so len
		// drops to 14.
		while (len > 0 && (((unsigned char)src[len]) & 0xC0) == 0x80)
			len--;
	}
	memcpy(buf, src, len);
	buf[len] = 0;
#if defined(__APPLE__)
	int err = pthread_setname_np(buf);
#else
	int err = pthread_setname_np(pthread_self(), buf);
#endif
	return err == 0 ? OK : ERR_INVALID_PARAMETER;
}

void ThreadPosix::make_default() {
	Thread::make_default();
	set_name_func = _set_name_posix;
}
