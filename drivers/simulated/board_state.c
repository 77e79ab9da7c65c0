/* One board per user and login, as a real board is one whoever switches it:
 * its outputs live in $XDG_RUNTIME_DIR/quorvel-demo/simulated-board, a byte
 * each, which every process that uses the board reads and writes under a
 * lock of the file's. The runtime folder is the user's own and goes at
 * logout, so the board starts with every output closed once a login. Where
 * there is no such folder, or what lies there is not a board's file, each
 * process has a board of its own; so has one whose board's file fails it
 * later, from the last state it knew, so that it reads what it switched.
 * (Windows keeps its board in board_state_windows.c.) */

#define _GNU_SOURCE /* O_CLOEXEC, O_NOFOLLOW, flock, posix_fallocate */

#include "board_state.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

/* The board when no shared board can be kept; else the last state seen in
 * the shared board's file. */
static uint8_t outputs[BoardOutputCount];
static int shared = -2; /* the shared board's file: -2 not yet opened, -1 none */

/* The runtime folder, when it is the user's own as the XDG rules require:
 * an absolute path to a folder of this user's that only this user may use. */
static int OwnRuntimeFolder(const char *folder)
{
    struct stat facts;
    return folder && folder[0] == '/' && stat(folder, &facts) == 0 && S_ISDIR(facts.st_mode)
           && facts.st_uid == geteuid() && (facts.st_mode & 077) == 0;
}

/* Whether the file opened is a board's: a regular file of this user's, of a
 * board's size or new. A new one is given its room at once, so that a full
 * runtime folder shows now rather than at the first write. */
static int UsableBoard(int fd)
{
    struct stat facts;
    int usable;
    if (fstat(fd, &facts) != 0 || !S_ISREG(facts.st_mode) || facts.st_uid != geteuid())
        return 0;
    /* Under the lock, another process is never seen halfway through sizing it. */
    flock(fd, LOCK_EX);
    usable = fstat(fd, &facts) == 0 && (facts.st_size == 0 || facts.st_size == BoardOutputCount)
             && posix_fallocate(fd, 0, BoardOutputCount) == 0;
    flock(fd, LOCK_UN);
    return usable;
}

static int OpenShared(void)
{
    const char *runtime = getenv("XDG_RUNTIME_DIR");
    char folder[PATH_MAX], file[PATH_MAX];
    int fd;
    if (!OwnRuntimeFolder(runtime))
        return -1;
    if (snprintf(folder, sizeof folder, "%s/quorvel-demo", runtime) >= (int)sizeof folder
        || snprintf(file, sizeof file, "%s/simulated-board", folder) >= (int)sizeof file)
        return -1;
    if (mkdir(folder, 0700) != 0 && errno != EEXIST)
        return -1;
    if (!OwnRuntimeFolder(folder))
        return -1;
    /* Not blocking, so that a named pipe there cannot hold the open. */
    fd = open(file, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd >= 0 && !UsableBoard(fd)) {
        close(fd);
        fd = -1;
    }
    return fd;
}

static int Shared(void)
{
    if (shared == -2)
        shared = OpenShared();
    return shared;
}

/* The shared board's file has failed: from now on the process keeps a board
 * of its own, from the file's state if it can still be read whole, else from
 * the state the process last saw there. Closing the file drops its lock. */
static void KeepOwnBoard(void)
{
    uint8_t last[BoardOutputCount];
    if (pread(shared, last, sizeof last, 0) == (ssize_t)sizeof last)
        for (int index = 0; index < BoardOutputCount; ++index)
            outputs[index] = last[index] == 1;
    close(shared);
    shared = -1;
}

uint8_t BoardOutput(int index)
{
    uint8_t open;
    if (Shared() < 0)
        return outputs[index];
    flock(shared, LOCK_SH);
    if (pread(shared, &open, 1, index) == 1) {
        outputs[index] = open == 1;
        flock(shared, LOCK_UN);
    } else {
        KeepOwnBoard();
    }
    return outputs[index];
}

void SetBoardOutput(int index, uint8_t open)
{
    if (Shared() < 0) {
        outputs[index] = open;
        return;
    }
    flock(shared, LOCK_EX);
    if (pwrite(shared, &open, 1, index) == 1) {
        outputs[index] = open;
        flock(shared, LOCK_UN);
    } else {
        KeepOwnBoard();
        outputs[index] = open;
    }
}
