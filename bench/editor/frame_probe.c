// Preloaded into a program under measurement. It notes the monotonic time of the first image the
// program sends to the X server (its first painted frame) and counts the rows the program reads
// from SQLite. Figures go to the file named by FRAME_PROBE_OUT, one "key value" per line.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <dlfcn.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static atomic_int frames;
static atomic_long steps;

static void note(const char* key, long long value) {
    const char* path = getenv("FRAME_PROBE_OUT");
    if (!path) return;
    FILE* f = fopen(path, "a");
    if (!f) return;
    fprintf(f, "%s %lld\n", key, value);
    fclose(f);
}

static long long now_ns(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

static void first_frame(void) {
    if (atomic_fetch_add(&frames, 1) == 0) {
        note("first_frame_ns", now_ns());
        note("steps_at_first_frame", atomic_load(&steps));
    }
}

// The xcb calls Qt's backing store uses to put a painted frame on the screen.
typedef struct {
    unsigned int sequence;
} cookie_t;

// Qt's platform plugin loads libxcb privately, so RTLD_NEXT may not see it: ask the library itself.
static void* lookup(const char* lib, const char* name) {
    void* f = dlsym(RTLD_NEXT, name);
    if (f) return f;
    void* h = dlopen(lib, RTLD_LAZY | RTLD_NOLOAD);
    return h ? dlsym(h, name) : 0;
}

#define FORWARD(lib, name)                                                                         \
    static void* real = 0;                                                                         \
    if (!real) real = lookup(lib, name);                                                           \
    first_frame();

cookie_t xcb_shm_put_image(void* c, unsigned int drawable, unsigned int gc, unsigned short tw,
                           unsigned short th, unsigned short sx, unsigned short sy,
                           unsigned short sw, unsigned short sh, short dx, short dy,
                           unsigned char depth, unsigned char format, unsigned char send_event,
                           unsigned int shmseg, unsigned int offset) {
    FORWARD("libxcb-shm.so.0", "xcb_shm_put_image")
    return ((cookie_t(*)(void*, unsigned int, unsigned int, unsigned short, unsigned short,
                         unsigned short, unsigned short, unsigned short, unsigned short, short,
                         short, unsigned char, unsigned char, unsigned char, unsigned int,
                         unsigned int))real)(c, drawable, gc, tw, th, sx, sy, sw, sh, dx, dy, depth,
                                             format, send_event, shmseg, offset);
}

cookie_t xcb_put_image(void* c, unsigned char format, unsigned int drawable, unsigned int gc,
                       unsigned short w, unsigned short h, short dx, short dy, unsigned char pad,
                       unsigned char depth, unsigned int len, const unsigned char* data) {
    FORWARD("libxcb.so.1", "xcb_put_image")
    return ((cookie_t(*)(void*, unsigned char, unsigned int, unsigned int, unsigned short,
                         unsigned short, short, short, unsigned char, unsigned char, unsigned int,
                         const unsigned char*))real)(c, format, drawable, gc, w, h, dx, dy, pad,
                                                     depth, len, data);
}

int sqlite3_step(void* stmt) {
    static int (*real)(void*) = 0;
    if (!real) real = (int (*)(void*))dlsym(RTLD_NEXT, "sqlite3_step");
    atomic_fetch_add(&steps, 1);
    return real(stmt);
}

// Called by the bench through SIGUSR1-free means: the count is written at exit.
__attribute__((destructor)) static void at_exit(void) { note("steps_total", atomic_load(&steps)); }
