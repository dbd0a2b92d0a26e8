/* Preloaded into a process (LD_PRELOAD), it makes the file system answer as
 * NFS, some FUSE mounts and kernels before 3.15 do: renameat2 with any flag,
 * RENAME_NOREPLACE among them, fails with EINVAL, whether called through the
 * C library or as a raw system call. Every other call goes on to the C
 * library. Where PW_REFUSALS_FILE names a file, each refusal appends a byte
 * to it, so that a test sees the refusal took effect in the process it ran.
 * Built without the sanitizers: the same small object under every build. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

typedef int (*RenameAt2)(int, const char*, int, const char*, unsigned int);
typedef long (*RawSyscall)(long, ...);

static RenameAt2 g_nextRenameAt2;
static RawSyscall g_nextSyscall;

/* Looked up once, before the program runs: the refusal itself may be asked
 * from a signal handler, where only system calls are safe. */
__attribute__((constructor)) static void FindNextCalls(void)
{
    g_nextRenameAt2 = (RenameAt2)dlsym(RTLD_NEXT, "renameat2");
    g_nextSyscall = (RawSyscall)dlsym(RTLD_NEXT, "syscall");
}

static int Refuse(void)
{
    const char* log = getenv("PW_REFUSALS_FILE");
    if (log && *log) {
        const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            (void)!write(fd, "x", 1);
            close(fd);
        }
    }
    errno = EINVAL;
    return -1;
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags)
{
    if (flags != 0)
        return Refuse();
    if (!g_nextRenameAt2)
        FindNextCalls();
    return g_nextRenameAt2(fromFolder, from, toFolder, to, 0);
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
        return Refuse();
    if (!g_nextSyscall)
        FindNextCalls();
    return g_nextSyscall(number, arguments[0], arguments[1], arguments[2], arguments[3], arguments[4], arguments[5]);
}
