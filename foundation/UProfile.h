#pragma once
#include "foundation/UResultado.h"
#include <string>
#include <unordered_map>
#include <vector>

// The station's INI files, read and written the way the Windows profile routines do: section and key names
// match without regard to letter case, the first match wins, and a missing or unconvertible value gives the
// caller's default. A write changes one line and keeps every other byte of the file.
//
// Files are Windows-1252 with CR LF; a file that is valid UTF-8 (after a byte-order mark, which is kept) is read
// as UTF-8 and stays UTF-8 when written. A write that would change how the file reads is refused.
// Writers hold an exclusive flock on "<ini>.lock" across read, change and write (a temporary file renamed over
// the INI, or the INI rewritten in place when no file of its owner can be made beside it); readers hold a shared
// lock on it, so a reader never sees a half-written file and no writer loses another's key.

// A name without "/" lives in the folder that stands in for the Windows directory:
// $SYSTEMROOT when set, else $XDG_CONFIG_HOME/ordalis (default ~/.config/ordalis). Other names stay as given.
std::string ResolveProfilePath(const std::string& name);
// $HOME, or the account's home folder when HOME is unset.
std::string HomeFolder();

// One load of an INI file, answering any number of reads from memory.
class ProfileFile {
  public:
    ProfileFile() = default;
    // A missing or unreadable file gives an empty profile (every read answers its default).
    static ProfileFile Load(const std::string& fileName);

    bool Loaded() const { return loaded_; }
    // Why a file that exists could not be read (not a regular file, unreadable, larger than any station file, in
    // UTF-16, a line of more than 64 KiB, lines ended by CR alone); "" when it was read or does not exist. Such a
    // file reads as an empty profile and is never written.
    const std::string& Problem() const { return problem_; }
    std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
    // Decimal, or hexadecimal after "0x"; anything else (or out of 32-bit range) gives the default.
    int ReadInteger(const std::string& section, const std::string& key, int def) const;
    // Accepts "," or "." as the decimal separator.
    double ReadFloat(const std::string& section, const std::string& key, double def) const;

    // The profile of a file's bytes, for callers that hold the bytes already.
    static ProfileFile FromBytes(const std::string& bytes);

  private:
    const std::string* Find(const std::string& section, const std::string& key) const;

    bool loaded_ = false;
    std::string problem_;
    // Folded section name -> folded key -> value; the first of each name is kept.
    std::unordered_map<std::string, std::unordered_map<std::string, std::string>> sections_;
};

// Conversions used by the reads, exposed for the units that parse profile-like values themselves.
bool ParseProfileInteger(const std::string& text, int& value);
bool ParseProfileFloat(const std::string& text, double& value);

// The file's bytes after setting one key: the key's line changes, or the key is added at the end of its
// section, or a new section is added at the end of the file. Every other line stays byte for byte.
std::string SetProfileValue(const std::string& fileBytes, const std::string& section, const std::string& key,
                            const std::string& value);

// Writes one key at once (read, change, write under the file's lock). A new file gets mode 0600; an existing one
// keeps its mode, owner and group. A file that grants nobody write access, or that this user may not write, is
// refused, as is a file Problem names. A failure tells why, in its text and its detail.
rResultado WriteProfileString(const std::string& fileName, const std::string& section, const std::string& key,
                              const std::string& value);
rResultado WriteProfileInteger(const std::string& fileName, const std::string& section, const std::string& key,
                               int value);
