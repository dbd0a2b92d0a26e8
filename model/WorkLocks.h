// Hidden work in progress beside the outputs (".pw-PID-N.tmp" files and
// folders, ".pw-PID-ahead-N.ext", ".pw-zip-PID-N.tmp", ".pw-gone-PID-N") and
// how a later run tells what killed runs left from what live ones are still
// writing. A process id cannot tell: a run in another PID namespace (a
// container, another machine on a shared folder) is invisible to kill(), and
// its ids may be anyone's here. So a process holds a shared lock (flock) on
// each folder where it makes such names, from before its first name there
// until its exit or its next sweep of that folder, and a sweep removes
// hidden names only while it holds the folder's lock exclusively, that is
// while no other run has work there, only names of the same user, and only
// those whose process id runs nothing here (a run of an older build holds no
// lock). Safe from any thread.
#pragma once

#include <string>

// Takes this process's shared lock on `folder` (a folder path, empty for the
// current one) before a hidden name is made there; does nothing when it is
// held already. Where no lock can be had (a file system without locks), work
// goes on unlocked: a sweep then cannot take the lock either and leaves the
// folder alone.
void HoldWorkLockIn(const std::string& folder);

// Takes an exclusive lock on `fd` without waiting: true when no other open
// file, in this process or another, holds a lock on it.
bool TakeLockOfEndedWork(int fd);

// False only when no process of that id runs here; a process of another
// user counts as running.
bool ProcessMayBeRunning(long pid);

// The process id in the name of a hidden file or folder this program makes
// beside its outputs (".pw-PID-N.tmp", ".pw-PID-ahead-N.docx",
// ".pw-zip-PID-N.tmp", ".pw-gone-PID-N"); 0 for any other name.
long LeftoverProcessId(const std::string& name);

// Removes from `folder` (not below it) what those names of other processes
// left there (killed, or the machine stopped): only names of exactly those
// patterns, only when no other process holds the folder's lock, only those
// owned by this user (the effective one), never through a link of such a
// name. This process's own lock on the folder is let go first: the sweep
// comes before a batch makes its names. Another run's work in progress stays.
void SweepLeftoversOfEndedProcesses(const std::wstring& folder);

// Removes at once every hidden name of this process's own beside its outputs
// (work in progress, outputs made ahead, folders being deleted), with what
// they hold, in the folders where it holds its lock: for an end that skips
// the usual steps (a process ended while its threads are busy, a second stop
// signal). By system calls alone, with no lock and no allocation, so that a
// signal handler may call it. What claims in progress put under their
// outputs' names goes first (UndoClaimsInProgressNow): an output's name
// holds all of the output or none of it. The removal takes a second at
// most: what is left then (hundreds of page images on a slow file system)
// goes with the next run's sweep.
void RemoveOwnHiddenWorkNow();
