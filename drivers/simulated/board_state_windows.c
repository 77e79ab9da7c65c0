/* One board per Windows user, as a real board is one whoever switches it:
 * its outputs live in %LOCALAPPDATA%\quorvel-demo\simulated-board, a byte
 * each, which every process that uses the board reads and writes under a
 * lock of the file's, the 32-bit driver's and the 64-bit one's alike.
 * Windows has no folder of a login's that goes at logout, so the file stays
 * until it is deleted, and the board with it: deleted (while no program that
 * uses the board runs), the board starts again with every output closed.
 * Where the user has no such folder, or what lies there is not a board's
 * file (a link or junction, a folder, a file of another size), each process
 * has a board of its own; so has one whose board's file fails it later, from
 * the last state it knew, so that it reads what it switched. */

#define WIN32_LEAN_AND_MEAN

#include "board_state.h"

#include <stddef.h>
#include <stdlib.h>
#include <wchar.h>

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

/* The board when no shared board can be kept; else the last state seen in
 * the shared board's file. */
static uint8_t outputs[BoardOutputCount];
/* The shared board's file: NULL not yet opened, INVALID_HANDLE_VALUE none. */
static HANDLE shared = NULL;

static const wchar_t FolderName[] = L"\\quorvel-demo";
static const wchar_t FileName[] = L"\\simulated-board";

/* The board's file's path in the user's local application data folder, or
 * NULL; *folderEnd is where the folder's name ends in it. Freed by free(). */
static wchar_t *BoardPath(size_t *folderEnd)
{
    PWSTR local = NULL;
    wchar_t *path = NULL;
    if (SHGetKnownFolderPath(&FOLDERID_LocalAppData, 0, NULL, &local) == S_OK) {
        const size_t length = wcslen(local);
        *folderEnd = length + ARRAYSIZE(FolderName) - 1;
        path = malloc((*folderEnd + ARRAYSIZE(FileName)) * sizeof *path);
        if (path) {
            wmemcpy(path, local, length);
            wmemcpy(path + length, FolderName, ARRAYSIZE(FolderName) - 1);
            wmemcpy(path + *folderEnd, FileName, ARRAYSIZE(FileName));
        }
    }
    /* Freed even when the call fails, as its contract asks. */
    CoTaskMemFree(local);
    return path;
}

/* Opens what lies at `path` itself, not what a link or junction there leads to. */
static HANDLE OpenItself(const wchar_t *path, DWORD access, DWORD disposition, DWORD flags)
{
    /* Not shared for deleting: while it is open, nothing renames or replaces it. */
    return CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, disposition,
        flags | FILE_FLAG_OPEN_REPARSE_POINT, NULL);
}

/* Whether the handle is of a folder (or, with `folder` 0, a file) on a disk
 * that is no link or junction. */
static int Plain(HANDLE handle, int folder)
{
    BY_HANDLE_FILE_INFORMATION facts;
    return GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &facts)
           && !(facts.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
           && !(facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == !folder;
}

/* The lock covers the board's bytes: shared to read them, exclusive to write. */
static int Lock(HANDLE file, DWORD flags)
{
    OVERLAPPED start = {0};
    return LockFileEx(file, flags, 0, BoardOutputCount, 0, &start);
}

static void Unlock(HANDLE file)
{
    OVERLAPPED start = {0};
    UnlockFileEx(file, 0, BoardOutputCount, 0, &start);
}

static int ReadAt(HANDLE file, void *bytes, DWORD count, DWORD offset)
{
    OVERLAPPED at = {.Offset = offset};
    DWORD done;
    return ReadFile(file, bytes, count, &done, &at) && done == count;
}

static int WriteAt(HANDLE file, const void *bytes, DWORD count, DWORD offset)
{
    OVERLAPPED at = {.Offset = offset};
    DWORD done;
    return WriteFile(file, bytes, count, &done, &at) && done == count;
}

/* Whether the file opened is a board's: a plain file of a board's size, or
 * new. A new one is written whole at once, every output closed, so that a
 * full disk shows now rather than at the first write. */
static int UsableBoard(HANDLE file)
{
    static const uint8_t closed[BoardOutputCount];
    LARGE_INTEGER size;
    int usable;
    if (!Plain(file, 0) || !Lock(file, LOCKFILE_EXCLUSIVE_LOCK))
        return 0;
    /* Under the lock, another process is never seen halfway through sizing it. */
    usable = GetFileSizeEx(file, &size)
             && (size.QuadPart == BoardOutputCount
                 || (size.QuadPart == 0 && WriteAt(file, closed, sizeof closed, 0)));
    Unlock(file);
    return usable;
}

static HANDLE OpenShared(void)
{
    size_t folderEnd;
    wchar_t *path = BoardPath(&folderEnd);
    HANDLE folder = INVALID_HANDLE_VALUE, file = INVALID_HANDLE_VALUE;
    if (!path)
        return INVALID_HANDLE_VALUE;
    path[folderEnd] = L'\0';
    /* The folder stays open while the file is opened in it, so that the
     * folder found plain is the one the file is in. */
    if (CreateDirectoryW(path, NULL) || GetLastError() == ERROR_ALREADY_EXISTS)
        folder = OpenItself(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    path[folderEnd] = FileName[0];
    if (folder != INVALID_HANDLE_VALUE && Plain(folder, 1))
        file = OpenItself(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL);
    if (file != INVALID_HANDLE_VALUE && !UsableBoard(file)) {
        CloseHandle(file);
        file = INVALID_HANDLE_VALUE;
    }
    if (folder != INVALID_HANDLE_VALUE)
        CloseHandle(folder);
    free(path);
    return file;
}

static HANDLE Shared(void)
{
    if (!shared)
        shared = OpenShared();
    return shared;
}

/* The shared board's file has failed, under the lock the caller took, or in
 * taking it: from now on the process keeps a board of its own, from the
 * file's state if it can still be read whole, else from the state the
 * process last saw there. */
static void KeepOwnBoard(void)
{
    uint8_t last[BoardOutputCount];
    if (ReadAt(shared, last, sizeof last, 0))
        for (int index = 0; index < BoardOutputCount; ++index)
            outputs[index] = last[index] == 1;
    Unlock(shared);
    CloseHandle(shared);
    shared = INVALID_HANDLE_VALUE;
}

uint8_t BoardOutput(int index)
{
    uint8_t open;
    if (Shared() == INVALID_HANDLE_VALUE)
        return outputs[index];
    if (Lock(shared, 0) && ReadAt(shared, &open, 1, (DWORD)index)) {
        outputs[index] = open == 1;
        Unlock(shared);
    } else {
        KeepOwnBoard();
    }
    return outputs[index];
}

void SetBoardOutput(int index, uint8_t open)
{
    if (Shared() == INVALID_HANDLE_VALUE) {
        outputs[index] = open;
        return;
    }
    if (Lock(shared, LOCKFILE_EXCLUSIVE_LOCK) && WriteAt(shared, &open, 1, (DWORD)index)) {
        outputs[index] = open;
        Unlock(shared);
    } else {
        KeepOwnBoard();
        outputs[index] = open;
    }
}
