/* Preloaded into a process (LD_PRELOAD), it makes the file system answer as
 * NFS, some FUSE mounts and kernels before 3.15 do: renameat2 with any flag,
 * RENAME_NOREPLACE among them, fails with EINVAL, whether called through the
 * C library or as a raw system call. Where PW_REFUSE_LINKS_AND_FOLDER_RENAMES
 * is set (to anything but empty), it answers as FAT through FUSE does besides:
 * a hard link fails with EPERM, and so does a rename of a folder over an
 * existing folder, even an empty one. Where PW_FILE_RENAMES_OUT_OF_SPACE is
 * set too, a rename of anything but a folder fails with ENOSPC, as on a full
 * file system where new files can still be made in the room a folder has
 * (a folder's own renames go on). Every other call goes on to the C
 * library. Where PW_REFUSALS_FILE names a file, each refusal appends a letter
 * to it ('n' the flag, 'l' a link, 'd' a folder over a folder, 's' a file's
 * rename out of space), so that a test sees the refusal took effect in the
 * process it ran.
 * Built without the sanitizers: the same small object under every build. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

typedef int (*RenameAt2)(int, const char*, int, const char*, unsigned int);
typedef long (*RawSyscall)(long, ...);

static RenameAt2 g_nextRenameAt2;
static RawSyscall g_nextSyscall;
static int g_refuseLinksAndFolderRenames;
static int g_fileRenamesOutOfSpace;

/* Looked up once, before the program runs: the refusal itself may be asked
 * from a signal handler, where only system calls are safe. */
__attribute__((constructor)) static void FindNextCalls(void)
{
    g_nextRenameAt2 = (RenameAt2)dlsym(RTLD_NEXT, "renameat2");
    g_nextSyscall = (RawSyscall)dlsym(RTLD_NEXT, "syscall");
    const char* mode = getenv("PW_REFUSE_LINKS_AND_FOLDER_RENAMES");
    g_refuseLinksAndFolderRenames = mode && *mode;
    const char* space = getenv("PW_FILE_RENAMES_OUT_OF_SPACE");
    g_fileRenamesOutOfSpace = space && *space;
}

static int Refuse(char kind, int error)
{
    const char* log = getenv("PW_REFUSALS_FILE");
    if (log && *log) {
        const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            (void)!write(fd, &kind, 1);
            close(fd);
        }
    }
    errno = error;
    return -1;
}

/* A folder that would take the place of a folder. fstatat is a system call
 * of its own, which leaves errno alone where it succeeds. */
static int FolderOverFolder(int fromFolder, const char* from, int toFolder, const char* to)
{
    if (!g_refuseLinksAndFolderRenames)
        return 0;
    struct stat source;
    struct stat target;
    const int saved = errno;
    const int found = fstatat(fromFolder, from, &source, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(source.st_mode) &&
                      fstatat(toFolder, to, &target, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(target.st_mode);
    errno = saved;
    return found;
}

/* A rename of anything but a folder, where such renames run out of space. */
static int FileRenameOutOfSpace(int fromFolder, const char* from)
{
    if (!g_fileRenamesOutOfSpace)
        return 0;
    struct stat source;
    const int saved = errno;
    const int file = fstatat(fromFolder, from, &source, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(source.st_mode);
    errno = saved;
    return file;
}

static long Forward(long number, long a0, long a1, long a2, long a3, long a4, long a5)
{
    if (!g_nextSyscall)
        FindNextCalls();
    return g_nextSyscall(number, a0, a1, a2, a3, a4, a5);
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags)
{
    if (flags != 0)
        return Refuse('n', EINVAL);
    if (FolderOverFolder(fromFolder, from, toFolder, to))
        return Refuse('d', EPERM);
    if (FileRenameOutOfSpace(fromFolder, from))
        return Refuse('s', ENOSPC);
    if (!g_nextRenameAt2)
        FindNextCalls();
    return g_nextRenameAt2(fromFolder, from, toFolder, to, 0);
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to)
{
    if (FolderOverFolder(fromFolder, from, toFolder, to))
        return Refuse('d', EPERM);
    if (FileRenameOutOfSpace(fromFolder, from))
        return Refuse('s', ENOSPC);
    return (int)Forward(SYS_renameat, fromFolder, (long)from, toFolder, (long)to, 0, 0);
}

int rename(const char* from, const char* to)
{
    return renameat(AT_FDCWD, from, AT_FDCWD, to);
}

int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags)
{
    if (g_refuseLinksAndFolderRenames)
        return Refuse('l', EPERM);
    return (int)Forward(SYS_linkat, fromFolder, (long)from, toFolder, (long)to, flags, 0);
}

int link(const char* from, const char* to)
{
    return linkat(AT_FDCWD, from, AT_FDCWD, to, 0);
}

/* The six argument registers go on as they came, as the C library's own
 * syscall takes them. */
long syscall(long number, ...)
{
    va_list list;
    va_start(list, number);
    long arguments[6];
    for (int i = 0; i < 6; ++i)
        arguments[i] = va_arg(list, long);
    va_end(list);
    if (number == SYS_renameat2 && arguments[4] != 0)
        return Refuse('n', EINVAL);
    if ((number == SYS_renameat2 || number == SYS_renameat) &&
        FolderOverFolder((int)arguments[0], (const char*)arguments[1], (int)arguments[2], (const char*)arguments[3]))
        return Refuse('d', EPERM);
    if ((number == SYS_renameat2 || number == SYS_renameat) &&
        FileRenameOutOfSpace((int)arguments[0], (const char*)arguments[1]))
        return Refuse('s', ENOSPC);
#ifdef SYS_rename
    if (number == SYS_rename && FolderOverFolder(AT_FDCWD, (const char*)arguments[0], AT_FDCWD,
                                                  (const char*)arguments[1]))
        return Refuse('d', EPERM);
#endif
#ifdef SYS_link
    if (number == SYS_link && g_refuseLinksAndFolderRenames)
        return Refuse('l', EPERM);
#endif
    if (number == SYS_linkat && g_refuseLinksAndFolderRenames)
        return Refuse('l', EPERM);
    return Forward(number, arguments[0], arguments[1], arguments[2], arguments[3], arguments[4], arguments[5]);
}
