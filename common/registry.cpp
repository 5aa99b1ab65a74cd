// REGEDIT4 text files: parsing, writing, and the locked, atomic edit cycle.
//
//   key and value text  - normalise, classesUnder, quote, hexBytes, valueText, parseHex
//   RegistryData        - canonical, findKey, value, keyExists, subkeys, valueNames,
//                         createKey, setValue, deleteValue, deleteTree, serialize, parse
//   files               - stampOf, parseFile, readFiles, the cache by file stamp
//   Registry            - read (cached), edit (under flock, written atomically)
#include "registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "comerror.h"
#include "dispatch.h"
#include "fileio.h"
#include "paths.h"
#include "text.h"

namespace kt {

namespace {

constexpr std::string_view kHklm = "HKEY_LOCAL_MACHINE";
constexpr std::string_view kHkcu = "HKEY_CURRENT_USER";
constexpr std::string_view kClasses = "\\Software\\Classes";

// Splits "ROOT\rest" and spells the root out; HKCR stays "HKEY_CLASSES_ROOT".
std::string normalise(std::string_view key) {
    // Leading, doubled and trailing backslashes are dropped, so "\HKLM\\Software\" and
    // "HKLM\Software" come out as the same key.
    std::string k;
    for (char c : key) {
        if (c == '\\' && (k.empty() || k.back() == '\\')) continue;
        k.push_back(c);
    }
    while (!k.empty() && k.back() == '\\') k.pop_back();
    std::size_t cut = k.find('\\');
    // Without a backslash, cut is npos and the whole text is the root. A root that matches none of
    // the names below stays as written; rest keeps its leading backslash and its case.
    std::string root = k.substr(0, cut), rest = cut == std::string::npos ? "" : k.substr(cut);
    if (equalsNoCase(root, "HKLM") || equalsNoCase(root, kHklm)) root = kHklm;
    else if (equalsNoCase(root, "HKCU") || equalsNoCase(root, kHkcu)) root = kHkcu;
    else if (equalsNoCase(root, "HKCR") || equalsNoCase(root, "HKEY_CLASSES_ROOT")) root = "HKEY_CLASSES_ROOT";
    else if (equalsNoCase(root, "HKU") || equalsNoCase(root, "HKEY_USERS")) root = "HKEY_USERS";
    return root + rest;
}

bool isClassesRoot(const std::string& k) { return k.rfind("HKEY_CLASSES_ROOT", 0) == 0; }

// Swaps the root for a hive's classes branch: with kHkcu, "HKEY_CLASSES_ROOT\.tif" becomes
// "HKEY_CURRENT_USER\Software\Classes\.tif". k must have been through normalise, because the
// length of the spelled-out root is cut off without a check.
std::string classesUnder(std::string_view hive, const std::string& k) {
    return std::string(hive) + std::string(kClasses) + k.substr(std::string_view("HKEY_CLASSES_ROOT").size());
}

// Puts a backslash before each backslash and quote, which parse strips again: C:\a is written as
// "C:\\a".
std::string quote(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '\\' || c == '"') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

std::string hexBytes(std::string_view prefix, const std::vector<std::uint8_t>& b) {
    std::string out(prefix);
    // Counts columns from the prefix on; the value name before it is not included. With "hex:" the
    // line breaks after 25 bytes (4 + 25 * 3 = 79, the first total above 76). No break follows the
    // last byte, so the text never ends in a dangling continuation.
    std::size_t col = out.size();
    for (std::size_t i = 0; i < b.size(); ++i) {
        out += hexDigit(b[i] >> 4, HexCase::Lower);
        out += hexDigit(b[i], HexCase::Lower);
        col += 2;
        if (i + 1 < b.size()) {
            out.push_back(',');
            ++col;
            if (col > 76) { out += "\\\n  "; col = 2; }
        }
    }
    return out;
}

std::string valueText(const RegValue& v) {
    switch (v.type) {
    case RegValue::Sz: return quote(v.text);
    case RegValue::Dword: {
        char buf[16];
        std::snprintf(buf, sizeof buf, "dword:%08x", v.dword);
        return buf;
    }
    case RegValue::Binary: return hexBytes("hex:", v.data);
    // The terminating NUL is part of the stored bytes: the text AB becomes hex(2):41,42,00. parse
    // cuts the text at the first NUL again.
    case RegValue::ExpandSz: {
        std::vector<std::uint8_t> b(v.text.begin(), v.text.end());
        b.push_back(0);
        return hexBytes("hex(2):", b);
    }
    // Each string ends with a NUL and one more NUL ends the list: "a", "b" gives 61,00,62,00,00,
    // and an empty list gives a single 00.
    case RegValue::MultiSz: {
        std::vector<std::uint8_t> b;
        for (const auto& s : v.list) { b.insert(b.end(), s.begin(), s.end()); b.push_back(0); }
        b.push_back(0);
        return hexBytes("hex(7):", b);
    }
    }
    return {};
}

[[noreturn]] void bad(int line, const std::string& what) {
    throw std::runtime_error("line " + std::to_string(line) + ": " + what);
}

// Commas and blanks are skipped wherever a byte may start, which also absorbs the indent of joined
// continuation lines. A byte needs two digits, so a lone last digit is an error. After a joined
// value, the line reported is its last one.
std::vector<std::uint8_t> parseHex(std::string_view s, int line) {
    std::vector<std::uint8_t> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == ',')) ++i;
        if (i >= s.size()) break;
        if (i + 1 >= s.size() || hexValue(s[i]) < 0 || hexValue(s[i + 1]) < 0) bad(line, "malformed hex data");
        out.push_back(static_cast<std::uint8_t>(hexValue(s[i]) * 16 + hexValue(s[i + 1])));
        i += 2;
    }
    return out;
}

}  // namespace

// The form under which keys are stored. There is no separate classes hive: a key under HKCR lands
// in the machine hive, so "HKCR\.tif" becomes "HKEY_LOCAL_MACHINE\Software\Classes\.tif".
std::string RegistryData::canonical(std::string_view key) {
    std::string k = normalise(key);
    return isClassesRoot(k) ? classesUnder(kHklm, k) : k;
}

const RegistryData::Key* RegistryData::findKey(std::string_view canonicalKey) const {
    auto it = m_keys.find(toLowerAscii(canonicalKey));
    return it == m_keys.end() ? nullptr : &it->second;
}

std::optional<RegValue> RegistryData::value(std::string_view key, std::string_view name) const {
    std::string k = normalise(key);
    std::vector<std::string> candidates;
    // The user's classes come before the machine's, and the choice is made per value: a user key
    // that exists but lacks this name still falls through to the machine key.
    if (isClassesRoot(k)) candidates = {classesUnder(kHkcu, k), classesUnder(kHklm, k)};
    else candidates = {k};
    for (const auto& c : candidates) {
        if (const Key* key2 = findKey(c)) {
            auto it = key2->values.find(toLowerAscii(name));
            if (it != key2->values.end()) return it->second.second;
        }
    }
    return std::nullopt;
}

bool RegistryData::keyExists(std::string_view key) const {
    std::string k = normalise(key);
    if (isClassesRoot(k)) return findKey(classesUnder(kHkcu, k)) || findKey(classesUnder(kHklm, k));
    return findKey(k) != nullptr;
}

std::vector<std::string> RegistryData::subkeys(std::string_view key) const {
    std::string k = toLowerAscii(canonical(key)) + "\\";
    std::vector<std::string> out;
    for (auto it = m_keys.lower_bound(k); it != m_keys.end() && it->first.compare(0, k.size(), k) == 0; ++it) {
        // Taken from path to return the spelling as written; the offset holds because path and the
        // lower-case map key have the same length. Deeper keys still contain a backslash and are
        // skipped, which loses nothing because createKey gives every level its own entry.
        std::string rest = it->second.path.substr(k.size());
        if (rest.find('\\') == std::string::npos) out.push_back(rest);
    }
    return out;
}

std::vector<std::string> RegistryData::valueNames(std::string_view key) const {
    std::vector<std::string> out;
    if (const Key* k = findKey(canonical(key))) {
        for (const auto& [l, v] : k->values) out.push_back(v.first);
    }
    return out;
}

// Creates the key and each parent: "HKLM\Software\Foo" makes entries for HKEY_LOCAL_MACHINE, its
// Software and Foo. An entry that exists keeps its values and its first spelling, so calling this
// again is harmless.
void RegistryData::createKey(std::string_view key) {
    std::string k = canonical(key);
    for (std::size_t pos = k.find('\\'); ; pos = k.find('\\', pos + 1)) {
        std::string part = pos == std::string::npos ? k : k.substr(0, pos);
        auto& entry = m_keys[toLowerAscii(part)];
        if (entry.path.empty()) entry.path = part;
        if (pos == std::string::npos) break;
    }
}

void RegistryData::setValue(std::string_view key, std::string_view name, RegValue v) {
    createKey(key);
    auto& entry = m_keys[toLowerAscii(canonical(key))];
    // The lower-case name is the lookup key, and the pair keeps the written spelling for
    // valueNames and serialize. Setting the same name in another case replaces both spelling and
    // data.
    entry.values[toLowerAscii(name)] = {std::string(name), std::move(v)};
}

// A missing key or value is ignored, and a key that loses its last value stays.
void RegistryData::deleteValue(std::string_view key, std::string_view name) {
    auto it = m_keys.find(toLowerAscii(canonical(key)));
    if (it != m_keys.end()) it->second.values.erase(toLowerAscii(name));
}

void RegistryData::deleteTree(std::string_view key) {
    std::string k = toLowerAscii(canonical(key));
    m_keys.erase(k);
    // The key itself is erased apart from its subkeys because they need not be neighbours in the
    // map: "foo-bar" sorts between "foo" and "foo\x", as "-" comes before the backslash. Starting
    // at the prefix with its backslash spares such siblings.
    std::string prefix = k + "\\";
    for (auto it = m_keys.lower_bound(prefix); it != m_keys.end() && it->first.compare(0, prefix.size(), prefix) == 0;) {
        it = m_keys.erase(it);
    }
}

std::string RegistryData::serialize(std::string_view root) const {
    std::string out = "REGEDIT4\n";
    std::string r = toLowerAscii(root);
    for (const auto& [l, key] : m_keys) {
        // The prefix must end at a backslash or at the end of the key, so a root that merely
        // starts with the same letters is left out. root is compared as given and has to be the
        // spelled-out name; "HKLM" would match nothing.
        if (l.compare(0, r.size(), r) != 0 || (l.size() > r.size() && l[r.size()] != '\\')) continue;
        out += "\n[" + key.path + "]\n";
        for (const auto& [ln, nv] : key.values) {
            out += (nv.first.empty() ? std::string("@") : quote(nv.first)) + "=" + valueText(nv.second) + "\n";
        }
    }
    return out;
}

// Adds to what is already held, and a later value replaces an earlier one of the same name. Errors
// are std::runtime_error with the line number; entries read before the error stay in, so a caller
// should discard the object then.
void RegistryData::parse(std::string_view text) {
    std::istringstream in{std::string(text)};
    std::string line, current;
    int lineNo = 0;
    bool header = false;
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Continuation lines of long hex values end with a backslash.
        while (!line.empty() && line.back() == '\\' && line.find("=hex") != std::string::npos) {
            std::string next;
            if (!std::getline(in, next)) break;
            ++lineNo;
            if (!next.empty() && next.back() == '\r') next.pop_back();
            // Drops the backslash and appends the next line, and the loop tests the joined text
            // again for a further continuation. If the text ends here instead, the backslash stays
            // and parseHex rejects the value.
            line.pop_back();
            line += next;
        }
        std::size_t b = line.find_first_not_of(" \t");
        if (b == std::string::npos || line[b] == ';' || line[b] == '#') continue;
        std::string_view l = std::string_view(line).substr(b);
        if (!header) {
            if (l == "REGEDIT4" || l == "Windows Registry Editor Version 5.00") { header = true; continue; }
            bad(lineNo, "missing REGEDIT4 header");
        }
        if (l.front() == '[') {
            // The size test refuses "[]", so current is empty only before the first key.
            if (l.back() != ']' || l.size() < 3) bad(lineNo, "malformed key");
            current = std::string(l.substr(1, l.size() - 2));
            createKey(current);
            continue;
        }
        if (current.empty()) bad(lineNo, "value outside a key");
        std::string name;
        std::size_t i = 0;
        // "@" leaves name empty, which is how the default value is stored and how serialize
        // recognises it.
        if (l[0] == '@') {
            i = 1;
        } else if (l[0] == '"') {
            i = 1;
            while (i < l.size() && l[i] != '"') {
                // Steps over the backslash so that the character after it is taken literally; an
                // escaped quote therefore does not end the name.
                if (l[i] == '\\' && i + 1 < l.size()) ++i;
                name.push_back(l[i++]);
            }
            if (i >= l.size()) bad(lineNo, "unterminated value name");
            ++i;
        } else {
            bad(lineNo, "malformed value line");
        }
        if (i >= l.size() || l[i] != '=') bad(lineNo, "missing '='");
        std::string_view data = l.substr(i + 1);
        RegValue v;
        if (!data.empty() && data[0] == '"') {
            std::string s;
            std::size_t j = 1;
            while (j < data.size() && data[j] != '"') {
                if (data[j] == '\\' && j + 1 < data.size()) ++j;
                s.push_back(data[j++]);
            }
            if (j >= data.size()) bad(lineNo, "unterminated string");
            v = RegValue::sz(std::move(s));
        } else if (data.rfind("dword:", 0) == 0) {
            std::string hex(data.substr(6));
            // At most eight hex digits and nothing else, so std::stoul cannot throw and the result
            // fits 32 bits; it would otherwise accept a sign or blanks.
            if (hex.empty() || hex.size() > 8 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) bad(lineNo, "malformed dword");
            v = RegValue::dw(static_cast<std::uint32_t>(std::stoul(hex, nullptr, 16)));
        } else if (data.rfind("hex:", 0) == 0) {
            v.type = RegValue::Binary;
            v.data = parseHex(data.substr(4), lineNo);
        } else if (data.rfind("hex(2):", 0) == 0 || data.rfind("hex(7):", 0) == 0) {
            auto bytes = parseHex(data.substr(7), lineNo);
            if (data[4] == '2') {
                v.type = RegValue::ExpandSz;
                v.text.assign(bytes.begin(), bytes.end());
                if (auto z = v.text.find('\0'); z != std::string::npos) v.text.resize(z);
            } else {
                v.type = RegValue::MultiSz;
                std::string cur;
                for (auto c : bytes) {
                    // A NUL closes the current string; a NUL with nothing collected is the end of
                    // the list, and bytes after it are ignored.
                    if (c == 0) { if (cur.empty()) break; v.list.push_back(cur); cur.clear(); }
                    else cur.push_back(static_cast<char>(c));
                }
                // Keeps a last string that has no closing NUL.
                if (!cur.empty()) v.list.push_back(cur);
            }
        } else {
            bad(lineNo, "unknown value type");
        }
        setValue(current, name, std::move(v));
    }
}

// --- files -------------------------------------------------------------------

namespace {

// Identifies one version of a file. The inode helps where size and time agree, since a save
// through writeFileAtomic puts a different file under the name.
struct FileStamp {
    bool exists = false;
    struct timespec mtime {};
    off_t size = 0;
    ino_t inode = 0;
    bool operator==(const FileStamp& o) const {
        return exists == o.exists && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec && size == o.size &&
               inode == o.inode;
    }
};

FileStamp stampOf(const std::filesystem::path& p) {
    struct stat st {};
    FileStamp s;
    if (::stat(p.c_str(), &st) == 0) {
        s.exists = true;
        s.mtime = st.st_mtim;
        s.size = st.st_size;
        s.inode = st.st_ino;
    }
    return s;
}

void parseFile(RegistryData& data, const std::filesystem::path& p) {
    // A missing file is an empty hive; one that cannot be read is no empty hive,
    // or the next edit would write the registry over with what is left.
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0 && errno == ENOENT) return;
    std::string text;
    try {
        text = readWholeFile(p, "Registry");
    } catch (const ComError& e) {
        // Both failures, unreadable and malformed, leave as REGDB_E_READREGDB with the path in the
        // text, so edit stops before it writes anything.
        raise(REGDB_E_READREGDB, "无法读取注册表文件: " + p.string() + ", " + e.description, "Registry");
    }
    try {
        data.parse(text);
    } catch (const std::runtime_error& e) {
        raise(REGDB_E_READREGDB, "注册表文件损坏: " + p.string() + ", " + e.what(), "Registry");
    }
}

RegistryData readFiles(const std::filesystem::path& root) {
    RegistryData d;
    parseFile(d, root / "system.reg");
    parseFile(d, root / "user.reg");
    return d;
}

// Reading the registry happens on every object creation; keep the last parse of
// each root and reuse it while neither file changed.
struct Cache {
    // Guards all the fields below; the process has one Cache, so reading different roots in turn
    // parses again each time.
    std::mutex mutex;
    std::filesystem::path root;
    FileStamp system, user;
    RegistryData data;
    bool valid = false;
};
Cache& cache() {
    static Cache c;
    return c;
}

}  // namespace

Registry::Registry(std::filesystem::path root) : m_root(std::move(root)) {}

Registry Registry::current() { return Registry(dataRoot()); }

RegistryData Registry::read() const {
    Cache& c = cache();
    // Stamps are taken before the files are read. If a file changes in between, the newer data is
    // cached under the older stamp, and the next read sees a mismatch and parses again; the other
    // order could keep stale data.
    FileStamp sys = stampOf(m_root / "system.reg"), usr = stampOf(m_root / "user.reg");
    std::lock_guard lock(c.mutex);
    // Returned by value while the lock is held, so callers work on their own data and not on the
    // cache.
    if (c.valid && c.root == m_root && c.system == sys && c.user == usr) return c.data;
    RegistryData d = readFiles(m_root);
    c.root = m_root;
    c.system = sys;
    c.user = usr;
    c.data = d;
    c.valid = true;
    return d;
}

void Registry::edit(const std::function<void(RegistryData&)>& change) const {
    std::error_code ec;
    std::filesystem::create_directories(m_root, ec);
    // The lock sits on a file of its own because each save replaces the .reg files: a lock on one
    // of those would stay with the replaced file, and the next writer would lock a different one.
    // A folder that could not be created shows up here as a failed open.
    int fd = ::open((m_root / ".registry.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) raise(REGDB_E_WRITEREGDB, "无法将项写入注册表: " + m_root.string(), "Registry");
    // Releases the lock on every way out, including exceptions from readFiles, change and the
    // writes.
    struct Unlock {
        int fd;
        ~Unlock() { ::flock(fd, LOCK_UN); ::close(fd); }
    } unlock{fd};
    ::flock(fd, LOCK_EX);
    // Read from disk under the lock, not from the cache: data from before the lock could lack
    // another writer's edit, and saving it would undo that edit. If change throws, neither file is
    // written.
    RegistryData d = readFiles(m_root);
    change(d);
    try {
        writeFileAtomic(m_root / "system.reg", d.serialize(kHklm));
        writeFileAtomic(m_root / "user.reg", d.serialize(kHkcu));
    } catch (const ComError& e) {
        raise(REGDB_E_WRITEREGDB, "无法将项写入注册表: " + e.description, "Registry");
    }
}

}  // namespace kt
