// The byte strings to try for a password typed as UTF-8 text: the code-page-936
// bytes first (how older producers encrypted Chinese passwords), then the UTF-8
// bytes when they differ, then the UTF-8 bytes of its composed (NFC) form when
// that differs: a password typed with accents as separate characters still
// opens a file whose producer normalised it, as AES-256 producers must. An
// empty password gives one empty candidate.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> PasswordCandidates(const std::string& utf8);
