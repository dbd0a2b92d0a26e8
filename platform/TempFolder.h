// The process's private temporary folder: made with mkdtemp (mode 0700) under
// $TMPDIR, or /tmp, named for the process's id, on first use and removed with everything in it when the
// process that made it exits. Callers put fixed names ("TempCreateDir") inside
// it, so two runs never share or hijack them. Safe to call from any thread.
// When no folder can be made, the functions return an empty path or string and
// callers treat that as a failure to create what they wanted inside it.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <thread>

std::filesystem::path PrivateTempFolder();

// The mark the folder carries from its making: an empty file of this name,
// which no output holds (their files are pages and tables, each with an
// extension). Only a folder with it is ever swept.
inline constexpr char kPrivateTempFolderMark[] = ".pagewright-temporary";

// Removes the private folder now, when this process made it; for ends that
// skip the usual exit (a terminate handler). Later calls make no new folder.
void RemovePrivateTempFolderNow();

// The same from a signal handler that ends the process at once: by system
// calls alone, without waiting for the folders being deleted on their own
// thread. Nothing when this process made no folder.
void RemovePrivateTempFolderFromSignal();

// Removes the private folders that processes of this program which no longer
// run left under $TMPDIR and /tmp (killed, or the machine stopped): only
// folders of this user (the effective one), named as this process names its
// own and carrying its mark (a file of this user's), whose lock no running
// process holds, never through a link, with memory that does not grow with
// a folder's depth. `stop`, asked before each entry removed, ends the sweep
// at once when true; what is left keeps its mark for the next sweep.
void SweepEndedPrivateTempFolders(const std::function<bool()>& stop = {});

// The same on a thread of its own, for the start of a program that does not
// wait for it: the thread given back asks the sweep to stop when it is
// destroyed and waits for it, no longer than one entry's removal takes. An
// empty thread when none could be started: the sweep is left to a later run.
std::jthread StartSweepOfEndedPrivateTempFolders();

// The same folder as a wide string ending with '/', the form onto which names
// are joined like onto the system's temporary path.
std::wstring PrivateTempFolderW();

// Creates a new empty file named prefix + six unique characters + suffix in
// the private folder, exclusively (no existing file is ever reused), mode 0600.
// Returns its path, or an empty path when it could not be created.
std::filesystem::path CreateUniqueTempFile(const std::string& prefix, const std::string& suffix);
std::wstring CreateUniqueTempFileW(const std::wstring& prefix, const std::wstring& suffix);
