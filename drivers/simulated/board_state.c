/* One board per user and login, as a real board is one whoever switches it:
 * its outputs live in $XDG_RUNTIME_DIR/quorvel-demo/simulated-board, a byte
 * each, which every process that uses the board reads and writes under a
 * lock of the file's. The runtime folder is the user's own and goes at
 * logout, so the board starts with every output closed once a login. Where
 * there is no such folder (or the file cannot be used), each process has a
 * board of its own. */

#define _GNU_SOURCE /* O_CLOEXEC, O_NOFOLLOW, flock */

#include "board_state.h"

#ifdef _WIN32

static uint8_t outputs[BoardOutputCount];

uint8_t BoardOutput(int index)
{
    return outputs[index];
}

void SetBoardOutput(int index, uint8_t open)
{
    outputs[index] = open;
}

#else

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

static uint8_t outputs[BoardOutputCount]; /* when no shared board can be kept */
static int shared = -2; /* the shared board's file: -2 not yet opened, -1 none */

/* The runtime folder, when it is the user's own as the XDG rules require:
 * an absolute path to a folder of this user's that only this user may use. */
static int OwnRuntimeFolder(const char *folder)
{
    struct stat facts;
    return folder && folder[0] == '/' && stat(folder, &facts) == 0 && S_ISDIR(facts.st_mode)
           && facts.st_uid == geteuid() && (facts.st_mode & 077) == 0;
}

static int OpenShared(void)
{
    const char *runtime = getenv("XDG_RUNTIME_DIR");
    char folder[PATH_MAX], file[PATH_MAX];
    if (!OwnRuntimeFolder(runtime))
        return -1;
    if (snprintf(folder, sizeof folder, "%s/quorvel-demo", runtime) >= (int)sizeof folder
        || snprintf(file, sizeof file, "%s/simulated-board", folder) >= (int)sizeof file)
        return -1;
    if (mkdir(folder, 0700) != 0 && errno != EEXIST)
        return -1;
    if (!OwnRuntimeFolder(folder))
        return -1;
    return open(file, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

static int Shared(void)
{
    if (shared == -2)
        shared = OpenShared();
    return shared;
}

uint8_t BoardOutput(int index)
{
    const int fd = Shared();
    uint8_t open = 0;
    if (fd < 0)
        return outputs[index];
    flock(fd, LOCK_SH);
    /* Past the end of a new file, every output is closed. */
    if (pread(fd, &open, 1, index) != 1)
        open = 0;
    flock(fd, LOCK_UN);
    return open == 1;
}

void SetBoardOutput(int index, uint8_t open)
{
    const int fd = Shared();
    if (fd < 0) {
        outputs[index] = open;
        return;
    }
    flock(fd, LOCK_EX);
    if (pwrite(fd, &open, 1, index) != 1)
        outputs[index] = open;
    flock(fd, LOCK_UN);
}

#endif
