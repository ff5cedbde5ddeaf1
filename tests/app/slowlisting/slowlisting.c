/* A folder whose listing is slow, for the journeys: loaded into the program
 * (LD_PRELOAD), it holds every opendir of the folder LUMORA_TEST_SLOW_FOLDER
 * names until a file of that path with ".go" after it exists, as a listing
 * of a slow or remote file system holds the thread that asks for it. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

typedef DIR* (*OpenDir)(const char*);

static int IsHeldFolder(const char* name) {
    const char* held = getenv("LUMORA_TEST_SLOW_FOLDER");
    if (!held || !*held || !name) return 0;
    size_t length = strlen(held);
    while (length > 1 && held[length - 1] == '/') --length;
    if (strncmp(name, held, length) != 0) return 0;
    return name[length] == '\0' || strcmp(name + length, "/") == 0;
}

static void WaitForGo(void) {
    const char* held = getenv("LUMORA_TEST_SLOW_FOLDER");
    char go[4096];
    size_t length = strlen(held);
    while (length > 1 && held[length - 1] == '/') --length;
    if (length + 4 >= sizeof go) return;
    memcpy(go, held, length);
    memcpy(go + length, ".go", 4);
    struct stat st;
    const struct timespec pause = {0, 20 * 1000 * 1000};
    while (stat(go, &st) != 0) nanosleep(&pause, NULL);
}

DIR* opendir(const char* name) {
    static OpenDir next = NULL;
    if (!next) next = (OpenDir)dlsym(RTLD_NEXT, "opendir");
    if (IsHeldFolder(name)) WaitForGo();
    return next(name);
}
