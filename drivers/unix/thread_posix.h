#ifndef VX_THREAD_POSIX_H
#define VX_THREAD_POSIX_H

#include "core/os/thread.h"

// POSIX additions to the default threads: naming the calling thread
// (pthread_setname_np, at most 15 bytes of UTF-8). Installed by the Unix
// OS during core initialisation.
class ThreadPosix : public Thread {
public:
	static void make_default();
};

#endif
