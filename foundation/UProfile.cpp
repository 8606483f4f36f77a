#include "foundation/UProfile.h"

#include "platform/Cp1252.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Trim(const std::string& s) {
    const char* blanks = " \t";
    size_t first = s.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    size_t last = s.find_last_not_of(blanks);
    return s.substr(first, last - first + 1);
}

// Letter case folded for ASCII and the Latin-1 capitals (names are UTF-8 here).
std::string Fold(const std::string& utf8) {
    std::string out = utf8;
    for (size_t i = 0; i < out.size(); ++i) {
        auto c = static_cast<unsigned char>(out[i]);
        if (c >= 'A' && c <= 'Z') {
            out[i] = static_cast<char>(c + 32);
        } else if (c == 0xC3 && i + 1 < out.size()) {
            auto n = static_cast<unsigned char>(out[i + 1]);
            if (n >= 0x80 && n <= 0x9E && n != 0x97)
                out[i + 1] = static_cast<char>(n + 0x20);
            ++i;
        }
    }
    return out;
}

// The profile routines hand back a value without the quotes that enclose it.
std::string Unquote(const std::string& s) {
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
        return s.substr(1, s.size() - 2);
    return s;
}

struct Line {
    std::string content; // raw bytes, no line end
    std::string ending;  // raw line end: "\r\n", "\n", "\r" or none
    enum Kind { Other, Section, Key } kind = Other;
    std::string name;  // folded section or key name
    std::string value; // a key's value, UTF-8, trimmed and unquoted
    size_t equals = 0; // byte offset of the key's "=" in content
};

struct Parsed {
    std::vector<Line> lines;
    bool utf8 = false; // a UTF-8 file with non-ASCII text, kept UTF-8 when written
};

void Classify(Line& line, const std::string& text) {
    std::string t = Trim(text);
    if (t.empty() || t[0] == ';')
        return;
    if (t[0] == '[') {
        size_t close = t.find(']');
        line.kind = Line::Section;
        line.name = Fold(Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1)));
        return;
    }
    size_t eq = text.find('=');
    if (eq == std::string::npos)
        return;
    std::string key = Trim(text.substr(0, eq));
    if (key.empty())
        return;
    line.kind = Line::Key;
    line.name = Fold(key);
    line.value = Unquote(Trim(text.substr(eq + 1)));
    // "=" is one byte in both encodings, so its first occurrence is the same in raw and decoded text.
    line.equals = line.content.find('=');
}

const char* const kBom = "\xEF\xBB\xBF";

bool StartsWithBom(const std::string& bytes) {
    return bytes.compare(0, 3, kBom) == 0;
}

// Far beyond any station file; a larger one is not read at all, so a runaway file costs neither time nor memory.
constexpr size_t MaiorLinha = 64 * 1024;
constexpr off_t MaiorArquivo = 4 * 1024 * 1024;

// Why the bytes are no profile this layer can read or write: a reader would see no key in them and a writer
// would spoil them. "" when they are one.
std::string Problem(const std::string& bytes) {
    if (bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0 ||
        bytes.find('\0') != std::string::npos)
        return "está gravado em UTF-16 (ou tem caracteres nulos): grave-o como texto Windows-1252 (ANSI) ou UTF-8";
    size_t linha = 1;
    for (size_t inicio = 0; inicio < bytes.size(); ++linha) {
        const size_t fim = std::min(bytes.find('\n', inicio), bytes.size());
        if (fim - inicio > MaiorLinha)
            return "tem na linha " + std::to_string(linha) + " mais de " + std::to_string(MaiorLinha) +
                   " caracteres: não é um arquivo de configuração";
        const void* cr = std::memchr(bytes.data() + inicio, '\r', fim - inicio);
        if (cr && static_cast<const char*>(cr) + 1 != bytes.data() + fim)
            return "tem linhas terminadas só por CR (linha " + std::to_string(linha) +
                   "): grave-o com as linhas terminadas por CR LF";
        inicio = fim + 1;
    }
    return {};
}

enum class Encoding { Ascii, Utf8, Cp1252 };

// How the file's bytes are read: the byte-order mark only says UTF-8 when the rest of the file is UTF-8.
Encoding EncodingOf(const std::string& bytes) {
    const bool bom = StartsWithBom(bytes);
    const std::string body = bom ? bytes.substr(3) : bytes;
    const bool high =
        std::any_of(body.begin(), body.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    if (!IsValidUtf8(body))
        return Encoding::Cp1252;
    return high || bom ? Encoding::Utf8 : Encoding::Ascii;
}

Parsed Parse(const std::string& bytes) {
    Parsed p;
    const Encoding encoding = EncodingOf(bytes);
    const bool valid = encoding != Encoding::Cp1252;
    p.utf8 = encoding == Encoding::Utf8;
    size_t pos = 0;
    while (pos < bytes.size()) {
        Line line;
        size_t nl = bytes.find('\n', pos);
        if (nl == std::string::npos) {
            line.content = bytes.substr(pos);
            pos = bytes.size();
        } else {
            line.content = bytes.substr(pos, nl - pos);
            // Characters rather than literals here and below: GCC 12 at -O2 misreads copying a literal into a
            // short string as an overlapping copy (-Wrestrict).
            line.ending.push_back('\n');
            pos = nl + 1;
        }
        if (!line.content.empty() && line.content.back() == '\r') {
            line.content.pop_back();
            line.ending.insert(line.ending.begin(), '\r');
        }
        const bool bom = p.lines.empty() && StartsWithBom(line.content);
        const std::string raw = bom ? line.content.substr(3) : line.content;
        Classify(line, valid ? raw : Cp1252ToUtf8(raw));
        p.lines.push_back(std::move(line));
    }
    return p;
}

void Terminate(Line& line) {
    if (line.ending.empty() || line.ending.back() != '\n')
        line.ending = "\r\n";
}

std::string Join(const Parsed& p) {
    std::string out;
    for (const Line& line : p.lines)
        out += line.content + line.ending;
    return out;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
    return !dir.empty() && dir.back() == '/' ? dir + name : dir + "/" + name;
}

std::string ErrnoText() {
    return std::strerror(errno);
}

// The whole file; false with errno set (EFBIG for a file past MaiorArquivo, which is not read).
bool ReadAll(const std::string& path, std::string& out) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size > MaiorArquivo) {
        close(fd);
        errno = EFBIG;
        return false;
    }
    out.clear();
    char buffer[16384];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            int saved = errno;
            close(fd);
            errno = saved;
            return n == 0;
        }
        out.append(buffer, static_cast<size_t>(n));
    }
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The file's bytes, and why they are no profile ("" when they are one). False when the file could not be read,
// errno kept; problem then says why, unless the file is missing.
bool ReadProfileBytes(const std::string& path, std::string& bytes, std::string& problem) {
    if (!ReadAll(path, bytes)) {
        const int error = errno;
        problem = error == ENOENT ? std::string()
                  : error == EFBIG
                      ? "tem mais de " + std::to_string(MaiorArquivo) + " bytes: não é um arquivo de configuração"
                      : "não pode ser lido: " + ErrnoText();
        errno = error;
        return false;
    }
    problem = Problem(bytes);
    return true;
}

// Holds a flock on "<ini>.lock" for its lifetime. Whoever may read the INI may open its lock: the lock takes the
// INI's group and read permissions (ini null: a new INI, the writer's alone).
class LockFile {
  public:
    LockFile(const std::string& path, int operation, const struct stat* ini) {
        const mode_t mode = 0600 | (ini ? ini->st_mode & 0044 : 0);
        // Read access is enough for flock, and lets a reader lock a file another user created.
        fd_ = open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, mode);
        if (fd_ < 0)
            return;
        struct stat st;
        if (fstat(fd_, &st) == 0 && st.st_uid == geteuid()) {
            if ((st.st_mode & mode) != mode)
                fchmod(fd_, (st.st_mode & 0777) | mode);
            // Failing that, readers of the INI's group read without the lock, as they would without a lock file.
            if (ini && st.st_gid != ini->st_gid && fchown(fd_, static_cast<uid_t>(-1), ini->st_gid) != 0)
                errno = 0;
        }
        while (flock(fd_, operation) != 0) {
            if (errno != EINTR) {
                int saved = errno;
                close(fd_);
                fd_ = -1;
                errno = saved;
                return;
            }
        }
    }
    ~LockFile() {
        if (fd_ >= 0)
            close(fd_);
    }
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;
    bool Held() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

// The stand-in for the Windows directory may not exist yet on a fresh account.
void EnsureFolder(const std::string& dir) {
    for (size_t pos = 1; pos <= dir.size(); ++pos)
        if (pos == dir.size() || dir[pos] == '/')
            mkdir(dir.substr(0, pos).c_str(), 0700);
}

// A write never changes how the rest of the file is read: what is not plain ASCII afterwards must still read
// in the encoding the file was written in (a Windows-1252 value can make valid UTF-8 of an ASCII file).
bool KeepsEncoding(const std::string& before, const std::string& after) {
    const Encoding written = EncodingOf(before) == Encoding::Utf8 ? Encoding::Utf8 : Encoding::Cp1252;
    const Encoding read = EncodingOf(after);
    return read == Encoding::Ascii || read == written;
}

bool ValidName(const std::string& name, const char* forbidden) {
    return !Trim(name).empty() && name.find_first_of(forbidden) == std::string::npos;
}

// Writes the bytes into a new file beside path and renames it over path: readers see the old file or the new one.
// The new file takes the given mode, and the owner and group when they are not the writer's (root, or a group
// the writer belongs to); false with errno when it cannot be made so, and nothing changed.
bool WriteAndRename(const std::string& path, const std::string& bytes, mode_t mode, const struct stat* owner) {
    std::string temp = path + ".XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0)
        return false;
    bool ok = fchmod(fd, mode) == 0;
    if (ok && owner && (owner->st_uid != geteuid() || owner->st_gid != getegid()))
        ok = fchown(fd, owner->st_uid, owner->st_gid) == 0;
    ok = ok && WriteAll(fd, bytes) && fsync(fd) == 0;
    int saved = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok && rename(temp.c_str(), path.c_str()) == 0)
        return true;
    if (ok)
        saved = errno;
    unlink(temp.c_str());
    errno = saved;
    return false;
}

// A new INI is the station user's alone.
bool Create(const std::string& path, const std::string& bytes) {
    return WriteAndRename(path, bytes, 0600, nullptr);
}

// An existing INI keeps its mode and owner. When a file of the same owner cannot be made beside it (a group member
// writing another user's file, a folder the writer may not write), it is rewritten in place: under the lock no
// reader of this layer sees it half-written.
bool Replace(const std::string& path, const std::string& bytes, const struct stat& st) {
    if (WriteAndRename(path, bytes, st.st_mode & 0777, &st))
        return true;
    if (errno != EPERM && errno != EACCES)
        return false;
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = WriteAll(fd, bytes) && ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && fsync(fd) == 0;
    int saved = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    errno = saved;
    return ok;
}

} // namespace

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home && *home)
        return home;
    const passwd* pw = getpwuid(getuid());
    return pw && pw->pw_dir ? pw->pw_dir : "";
}

std::string ResolveProfilePath(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos)
        return name;
    const char* root = std::getenv("SYSTEMROOT");
    if (root && *root)
        return JoinPath(root, name);
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base = xdg && *xdg == '/' ? std::string(xdg) : JoinPath(HomeFolder(), ".config");
    return JoinPath(JoinPath(base, "ordalis"), name);
}

ProfileFile ProfileFile::FromBytes(const std::string& bytes) {
    ProfileFile profile;
    profile.loaded_ = true;
    std::unordered_map<std::string, std::string>* current = nullptr;
    for (const Line& line : Parse(bytes).lines) {
        if (line.kind == Line::Section) {
            auto [it, inserted] = profile.sections_.try_emplace(line.name);
            // A repeated section is never searched: the first one answers.
            current = inserted ? &it->second : nullptr;
        } else if (line.kind == Line::Key && current) {
            current->try_emplace(line.name, line.value);
        }
    }
    return profile;
}

ProfileFile ProfileFile::Load(const std::string& fileName) {
    std::string path = ResolveProfilePath(fileName);
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0)
        return {};
    ProfileFile unread;
    if (!S_ISREG(st.st_mode)) {
        unread.problem_ = "não é um arquivo comum";
        return unread;
    }
    // A writer replaces the file by rename or rewrites it in place under the lock; a reader that cannot take the
    // lock still sees a whole file in the first case.
    LockFile lock(path + ".lock", LOCK_SH, &st);
    std::string bytes;
    if (!ReadProfileBytes(path, bytes, unread.problem_) || !unread.problem_.empty())
        return unread;
    return FromBytes(bytes);
}

const std::string* ProfileFile::Find(const std::string& section, const std::string& key) const {
    auto s = sections_.find(Fold(Trim(section)));
    if (s == sections_.end())
        return nullptr;
    auto k = s->second.find(Fold(Trim(key)));
    return k == s->second.end() ? nullptr : &k->second;
}

std::string ProfileFile::ReadString(const std::string& section, const std::string& key, const std::string& def) const {
    const std::string* value = Find(section, key);
    return value ? *value : def;
}

int ProfileFile::ReadInteger(const std::string& section, const std::string& key, int def) const {
    const std::string* text = Find(section, key);
    int value;
    return text && ParseProfileInteger(*text, value) ? value : def;
}

double ProfileFile::ReadFloat(const std::string& section, const std::string& key, double def) const {
    const std::string* text = Find(section, key);
    double value;
    return text && ParseProfileFloat(*text, value) ? value : def;
}

bool ParseProfileInteger(const std::string& text, int& value) {
    std::string t = Trim(text);
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        // Hexadecimal covers the full 32 bits, as the Windows conversion does ("0xFFFFFFFF" is -1).
        uint64_t v = 0;
        auto [end, ec] = std::from_chars(t.data() + 2, t.data() + t.size(), v, 16);
        if (ec != std::errc() || end != t.data() + t.size() || v > 0xFFFFFFFFull)
            return false;
        value = static_cast<int32_t>(static_cast<uint32_t>(v));
        return true;
    }
    size_t start = !t.empty() && (t[0] == '+' || t[0] == '-') ? 1 : 0;
    if (start == t.size() || t.find_first_not_of("0123456789", start) != std::string::npos)
        return false;
    int64_t v = 0;
    auto [end, ec] = std::from_chars(t.data() + start, t.data() + t.size(), v);
    if (ec != std::errc() || end != t.data() + t.size())
        return false;
    if (t[0] == '-')
        v = -v;
    if (v < INT32_MIN || v > INT32_MAX)
        return false;
    value = static_cast<int>(v);
    return true;
}

bool ParseProfileFloat(const std::string& text, double& value) {
    std::string t = Trim(text);
    size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        ++i;
    size_t digits = 0;
    auto skipDigits = [&] {
        size_t n = 0;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9')
            ++i, ++n;
        return n;
    };
    digits += skipDigits();
    if (i < t.size() && (t[i] == ',' || t[i] == '.')) {
        t[i++] = '.';
        digits += skipDigits();
    }
    if (digits == 0)
        return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-'))
            ++i;
        if (skipDigits() == 0)
            return false;
    }
    if (i != t.size())
        return false;
    size_t from = t[0] == '+' ? 1 : 0;
    double v = 0;
    auto [end, ec] = std::from_chars(t.data() + from, t.data() + t.size(), v);
    if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

std::string SetProfileValue(const std::string& fileBytes, const std::string& section, const std::string& key,
                            const std::string& value) {
    Parsed p = Parse(fileBytes);
    auto encode = [&](const std::string& utf8) { return p.utf8 ? utf8 : Utf8ToCp1252(utf8); };
    const std::string wantedSection = Fold(Trim(section));
    const std::string wantedKey = Fold(Trim(key));
    Line newLine;
    newLine.content = encode(Trim(key) + "=" + value);
    newLine.ending = "\r\n";

    size_t s = 0;
    while (s < p.lines.size() && !(p.lines[s].kind == Line::Section && p.lines[s].name == wantedSection))
        ++s;
    if (s == p.lines.size()) {
        if (!p.lines.empty())
            Terminate(p.lines.back());
        Line header;
        header.content = encode('[' + Trim(section) + ']');
        header.ending = "\r\n";
        p.lines.push_back(header);
        p.lines.push_back(newLine);
        return Join(p);
    }
    size_t last = s;
    for (size_t i = s + 1; i < p.lines.size() && p.lines[i].kind != Line::Section; ++i) {
        Line& line = p.lines[i];
        if (line.kind != Line::Key)
            continue;
        if (line.name == wantedKey) {
            line.content = line.content.substr(0, line.equals + 1) + encode(value);
            return Join(p);
        }
        last = i;
    }
    Terminate(p.lines[last]);
    p.lines.insert(p.lines.begin() + static_cast<std::ptrdiff_t>(last) + 1, newLine);
    return Join(p);
}

rResultado WriteProfileString(const std::string& fileName, const std::string& section, const std::string& key,
                              const std::string& value) {
    auto fail = [](const std::string& message) { return Falha(ECodigoResultado::Configuracao, message, message); };
    // A line break would split the line, a stray "]" or "=" would make another name of it, and a key that
    // starts (after its blanks) with "[" or ";" would be read back as a section or a comment.
    if (!ValidName(section, "]\r\n") || !ValidName(key, "=\r\n") || Trim(key).find_first_of("[;") == 0 ||
        value.find_first_of("\r\n") != std::string::npos)
        return fail("Valor inválido para [" + section + "] " + key);
    // Bytes that are no UTF-8 text could be neither converted nor kept without changing how the file reads.
    if (!IsValidUtf8(value))
        return fail("Valor inválido para [" + section + "] " + key + ": o texto não é UTF-8");
    const std::string path = ResolveProfilePath(fileName);
    if (path.empty())
        return fail("Nome de arquivo de configuração vazio");
    if (fileName.find('/') == std::string::npos)
        EnsureFolder(path.substr(0, path.rfind('/')));

    struct stat st;
    const bool exists = stat(path.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode))
        return fail("Não foi possível gravar " + path + ": não é um arquivo comum");
    // Root may write anything: a file that grants nobody write access is read-only for every writer here.
    if (exists && ((st.st_mode & 0222) == 0 || faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0))
        return fail("Não foi possível gravar " + path + ": o arquivo é somente leitura");

    const std::string lockPath = path + ".lock";
    LockFile lock(lockPath, LOCK_EX, exists ? &st : nullptr);
    if (!lock.Held())
        return fail("Não foi possível bloquear " + lockPath + ": " + ErrnoText());
    std::string bytes, problem;
    if ((!ReadProfileBytes(path, bytes, problem) && errno != ENOENT) || !problem.empty())
        return fail("Não foi possível gravar " + path + ": o arquivo " + problem);
    const std::string updated = SetProfileValue(bytes, section, key, value);
    if (!KeepsEncoding(bytes, updated))
        return fail("Valor inválido para [" + section + "] " + key + ": mudaria a codificação de " + path);
    if (!(exists ? Replace(path, updated, st) : Create(path, updated)))
        return fail("Não foi possível gravar " + path + ": " + ErrnoText());
    return Sucesso();
}

rResultado WriteProfileInteger(const std::string& fileName, const std::string& section, const std::string& key,
                               int value) {
    return WriteProfileString(fileName, section, key, std::to_string(value));
}
