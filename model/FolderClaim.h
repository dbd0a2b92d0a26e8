// Outputs claimed, never overwritten: a new file or folder made exclusively
// beside its target and moved to the target's name, or the first free
// "name(N)", without replacing anything; the program's one rename that never
// replaces, with its ways where a file system lacks RENAME_NOREPLACE, hard
// links or a folder renamed over a folder. Safe from any thread; the rename
// from a signal handler too.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

// Outputs are claimed, never overwritten. Another batch, or anyone, may take
// an output's name while a file converts, or plant a link there: the name was
// chosen when the file started. So an output is written whole under a new
// name beside its target, created exclusively, and then moved to the target
// name without replacing what is there and without following a link: when
// the name was taken meanwhile, the first free "name(N).ext" is taken
// instead. Returns the path the output took, or an empty string when it
// could not be placed (the temporary file is then removed).
std::wstring ClaimOutputName(const std::wstring& temporary, const std::wstring& wanted);

// Moves `from` (in the folder open as `fromFolder`, or AT_FDCWD) to `to`
// only when nothing, not even a dangling link, stands there: 0, or -1 with
// errno (EEXIST when the name is taken). The program's one rename that never
// replaces. renameat2 with RENAME_NOREPLACE where the file system has it;
// where it answers that it lacks the flag (EINVAL, ENOSYS, EPERM,
// EOPNOTSUPP: NFS, some FUSE and SMB mounts, kernels before 3.15), calls
// that never replace either: a folder is renamed over an empty folder made
// for it exclusively just before (a folder replaces only an empty folder, so
// one filled meanwhile stops the move), or, where the file system refuses
// that (EPERM, as FAT through FUSE does, which also loses the contents of a
// filled folder renamed), never renamed itself: the placeholder becomes the
// folder, what it holds moves into it entry by entry (folders inside the
// same way, 32 levels at most), and the emptied folder goes (where an entry
// cannot move, what moved goes back and the call fails); anything else is
// hard-linked to the new name and then unlinked from the old one (when the
// old name cannot go, neither does the file: the new name goes again and
// the call fails), or, without hard links, renamed over a file made for it
// exclusively and found to be still the one made. A placeholder left over
// is removed in place, and only while it is still the one made and, for a
// folder, empty: what another wrote into it stays, and no folder that may
// hold another's files is ever renamed. System calls alone: a signal
// handler may call it. Where the process ends meanwhile, what the move put
// under the new name goes (UndoClaimsInProgressNow).
int RenameWithoutReplacing(int fromFolder, const char* from, int toFolder, const char* to);

// The calls RenameWithoutReplacing makes that a file system may lack or
// refuse. Tests put in calls that fail as such a file system does; nothing
// else changes them.
struct NoReplaceCalls {
    int (*renameNoReplace)(int fromFolder, const char* from, int toFolder, const char* to);
    int (*hardLink)(int fromFolder, const char* from, int toFolder, const char* to);
    // The plain rename the fallbacks move over their placeholders with.
    int (*rename)(int fromFolder, const char* from, int toFolder, const char* to);
};
NoReplaceCalls& NoReplaceCallsInUse();

// A new file beside `target`, created exclusively (never an existing file or
// a link) and open for writing: its descriptor, which the caller closes, or
// -1. `created` receives its path. The caller writes it and claims it.
int OpenNewFileBeside(const std::filesystem::path& target, std::filesystem::path& created);
// The same as a stream for writing, which the caller closes; null (and no
// file left) when either step fails.
std::FILE* OpenNewStreamBeside(const std::filesystem::path& target, std::filesystem::path& created);

// A folder output is built as a file output is: in a new empty folder beside
// `target`, created exclusively under a hidden name, and claimed once
// complete. False when no folder could be made; `created` receives its path.
bool MakeNewFolderBeside(const std::filesystem::path& target, std::filesystem::path& created);
// Claims a finished folder output as ClaimOutputName claims a file: moved to
// `wanted`, or to the first free "wanted(N)" (a folder's name has no
// extension), never replacing anything nor following a link. Returns the
// path taken, or an empty string; the folder then stays at `temporary` for
// the caller to delete. A folder that reached its name without everything
// it held is no output: what it brought there is removed, and the call
// fails with EIO. `brought`, when given, receives the names the output
// brought to its name: all that RemoveClaimedFolder may take of it.
std::wstring ClaimOutputFolder(const std::wstring& temporary, const std::wstring& wanted,
                               std::vector<std::string>* brought = nullptr);

// Removes a claimed folder output: the names it brought (ClaimOutputFolder),
// and only those, for another may have written into the folder since; then
// the folder itself, only when that left it empty.
void RemoveClaimedFolder(const std::wstring& placed, const std::vector<std::string>& brought);

// A stop was asked, which ends the process: a folder moving entry by entry
// under a new name (an output being claimed, a folder moving aside) goes no
// further, and what it moved there goes again at once (the call fails with
// ECANCELED, and what had moved is gone): such a claim on FAT through FUSE
// takes longer than a stop may. For the rest of the process's life.
void StopClaimsInProgress();

// Takes back at once what moves without replacing still in progress on any
// thread have put under their new names, waiting a moment at most for each
// entry in flight; those moves go no further. For the end of the process
// (RemoveOwnHiddenWorkNow), which ends it at once afterwards: where an
// output is being claimed, its name is left holding all of it (a file whose
// move was done) or none of it (a folder, empty; no placeholder of a file).
// System calls alone: a signal handler may call it.
void UndoClaimsInProgressNow();
