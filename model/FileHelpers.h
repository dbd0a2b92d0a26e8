// Whole-file writers, folder deletion and an existence test on wide paths.
// Paths become file-system paths: UTF-8, with the bytes of names that were not
// UTF-8 kept (see PathBytesToWide); a backslash is part of a name. Each
// writer opens, writes and closes in one call and returns false when any of
// that fails. Safe from any thread (no shared state, no locale).
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// The file-system path of a wide path: UTF-8, every '\' turned into '/'.
std::filesystem::path WidePathToFilesystem(const std::wstring& path);

// UTF-8 without byte-order mark, creating or truncating. An empty text gives
// false and touches no file.
bool WriteUtf8File(const std::wstring& path, const std::wstring& text);

// The bytes as they are, creating or truncating. An empty string gives false
// and touches no file.
bool WriteStringToFile(const std::wstring& path, const std::string& bytes);

// Creates or truncates the file and writes strings[start], strings[start+1]...
// while the index is below both the list size and `end` (a negative start
// counts from 0). An empty list gives false and touches no file.
bool WriteStringRangeToFile(const std::vector<std::string>& strings, const std::wstring& path, int start,
                            int end);
// The same with the path first.
bool WriteStringRangeToFile(const std::wstring& path, const std::vector<std::string>& strings, int start,
                            int end);

// The text in the narrow encoding (UTF-8 here), without byte-order mark; an
// empty text gives an empty file. An empty path gives false.
bool WriteChsTextFile(const std::wstring& path, const std::wstring& text);

// Appends a UTF-8 byte-order mark and then the text, on every call, creating
// the file when needed.
bool AppendUtf8FileWithBom(const std::wstring& path, const std::wstring& text);

// `count` bytes as they are, creating or truncating; `bytes` may be null only
// when `count` is 0.
bool WriteBytesToFile(const std::wstring& path, const void* bytes, std::size_t count);

// Deletes the folder with everything in it. A missing path, a file or a
// symbolic link is left alone; nothing is reported.
void DeleteFolderTree(const std::wstring& folder);

// Removes everything in the folder open as `fd`, which it closes; the folder
// itself stays. Links are removed as links.
void RemoveFolderContents(int fd);

// Removes everything in the folder open as `fd` (which stays open) but the
// entry named `keep`, when given. Never more than two folders are open and
// the memory taken does not grow with the tree: the folders inside move up
// into `fd`, under new names, as their parents are emptied. No link is
// followed. `stop`, asked before each entry, ends the removal when true.
// True when nothing but `keep` is left.
bool RemoveFolderContentsFlat(int fd, const char* keep = nullptr, const std::function<bool()>& stop = {});

// Makes the folders of `relative` ("a/b/c") under `base` one level at a
// time; true when the last one is there. Unlike create_directories it never
// makes `base` or a folder above it: a writer that comes late to a
// temporary folder removed under it fails instead of making it again.
bool MakeFoldersUnder(const std::wstring& base, const std::wstring& relative);

// Deletes the folder as DeleteFolderTree does, on a thread of the process's
// own: the folder first moves to a hidden name beside itself, so its own name
// is free at once. Where it cannot move, it is deleted here and now. A folder
// that holds one still being deleted (moved there by an earlier call) is
// never moved nor touched here: it goes after it, on that thread, and keeps
// its name until then.
void DiscardFolderTree(const std::wstring& folder);

// Returns once every folder given to DiscardFolderTree so far is gone.
void WaitForDiscardedFolders();

// Makes `folder` anew, empty, for a package that must hold nothing but what
// its writer puts in: what stands there is deleted, and what cannot be
// deleted leaves with its folder for a hidden name beside it (as
// DiscardFolderTree moves one), so that an earlier package's parts never
// reach the next. A folder still being deleted there, or holding one, is
// waited for. Only the folder itself is made, never its parent. False,
// with errno and the failure noted (WriteFailure.h), when no empty folder
// could be made there.
bool MakeFreshFolder(const std::wstring& folder);

// True when a file, folder or link of that name exists; false for "".
bool FileExists(const std::wstring& path);

// Writes all of `bytes` to the descriptor, going on after interruptions;
// false when the system takes less.
bool WriteAllToDescriptor(int fd, const char* bytes, std::size_t count);

// Copies the bytes of the file `from` into `to`, created or truncated with
// the usual mode (0666 less the umask, so writable by its owner), its mode
// and times never copied: some file systems (FAT through FUSE) take no mode
// change at all. False, with the failure noted (WriteFailure.h) and nothing
// left at `to`, when any of it fails.
bool CopyFileBytes(const std::filesystem::path& from, const std::filesystem::path& to);

// `name` under `folder`, with one '/' between them.
std::wstring JoinPath(const std::wstring& folder, const std::wstring& name);

// `bytes` as a new output at `wanted` (see ClaimOutputName); the path taken,
// or an empty string when nothing could be written.
std::wstring WriteNewOutputFile(const std::wstring& wanted, const std::string& bytes);
// The same with what `write` writes to the new file's descriptor (false:
// nothing is placed), for an output that is never whole in memory.
std::wstring WriteNewOutputFile(const std::wstring& wanted, const std::function<bool(int fd)>& write);
