// Loaded into the program (LD_PRELOAD) by the scripted GUI run to hold a batch at a point the
// run chooses, never at a moment chosen by time. It watches the opens for reading of .pptx files
// under the folder $DECKMENDER_HOLD_UNDER (a path ending in "/"). Once "armed" stands in the
// folder $DECKMENDER_HOLD_SIGNALS, the first such file opened passes, and the first open of
// another one makes "held" there and waits until "go" stands there (or that folder goes, or ten
// minutes pass) before it opens. Every other open passes untouched.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>

typedef int (*OpenCall)(const char*, int, ...);

static pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
static char g_first[PATH_MAX];
static int g_held;

static int SignalStands(const char* folder, const char* name)
{
    char path[PATH_MAX];
    if (snprintf(path, sizeof path, "%s/%s", folder, name) >= (int)sizeof path)
        return 0;
    struct stat st;
    return stat(path, &st) == 0;
}

static int IsWatched(const char* path, int flags, const char* under)
{
    if ((flags & O_ACCMODE) != O_RDONLY || strncmp(path, under, strlen(under)) != 0)
        return 0;
    const size_t length = strlen(path);
    return length > 5 && strcasecmp(path + length - 5, ".pptx") == 0;
}

// True when this open is the one to hold: the first of a second file once armed.
static int TakeTheHold(const char* path)
{
    int take = 0;
    pthread_mutex_lock(&g_lock);
    if (!g_held) {
        if (g_first[0] == '\0')
            snprintf(g_first, sizeof g_first, "%s", path);
        else if (strcmp(g_first, path) != 0)
            take = g_held = 1;
    }
    pthread_mutex_unlock(&g_lock);
    return take;
}

static void MaybeHold(const char* path, int flags)
{
    const char* under = getenv("DECKMENDER_HOLD_UNDER");
    const char* signals = getenv("DECKMENDER_HOLD_SIGNALS");
    if (path == NULL || under == NULL || signals == NULL || !IsWatched(path, flags, under) ||
        !SignalStands(signals, "armed") || !TakeTheHold(path))
        return;
    char held[PATH_MAX];
    if (snprintf(held, sizeof held, "%s/held", signals) >= (int)sizeof held)
        return;
    mkdir(held, 0700);
    const struct timespec pause = {0, 50 * 1000 * 1000};
    for (int i = 0; i < 12000 && !SignalStands(signals, "go") && SignalStands(signals, "."); ++i)
        nanosleep(&pause, NULL);
}

static OpenCall Next(const char* name)
{
    return (OpenCall)dlsym(RTLD_NEXT, name);
}

static mode_t ModeOf(int flags, va_list args)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(args, int) : 0;
}

// open and open64, each passing to the next definition of its own name, looked up once.
#define HOLDING_OPEN(name)                                                                         \
    int name(const char* path, int flags, ...)                                                     \
    {                                                                                              \
        va_list args;                                                                              \
        va_start(args, flags);                                                                     \
        const mode_t mode = ModeOf(flags, args);                                                   \
        va_end(args);                                                                              \
        MaybeHold(path, flags);                                                                    \
        static OpenCall next;                                                                      \
        OpenCall call = __atomic_load_n(&next, __ATOMIC_ACQUIRE);                                  \
        if (call == NULL) {                                                                        \
            call = Next(#name);                                                                    \
            __atomic_store_n(&next, call, __ATOMIC_RELEASE);                                       \
        }                                                                                          \
        return call(path, flags, mode);                                                            \
    }

HOLDING_OPEN(open)
HOLDING_OPEN(open64)
