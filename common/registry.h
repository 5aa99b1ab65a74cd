// The registry: REGEDIT4-style text files under the data root.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kt {

/// One registry value.
struct RegValue {
    enum Type : std::uint32_t { Sz = 1, ExpandSz = 2, Binary = 3, Dword = 4, MultiSz = 7 };
    Type type = Sz;
    std::string text;                // Sz, ExpandSz (UTF-8)
    std::uint32_t dword = 0;         // Dword
    std::vector<std::uint8_t> data;  // Binary
    std::vector<std::string> list;   // MultiSz

    static RegValue sz(std::string s) { RegValue v; v.text = std::move(s); return v; }
    static RegValue dw(std::uint32_t d) { RegValue v; v.type = Dword; v.dword = d; return v; }
    friend bool operator==(const RegValue&, const RegValue&) = default;
};

/// The keys and values of the registry as a tree of case-insensitive paths.
/// Key paths use "\" and start with a root name: "HKEY_LOCAL_MACHINE\Software",
/// "HKLM\...", "HKEY_CURRENT_USER\...", "HKCU\...", "HKEY_CLASSES_ROOT\..." or
/// "HKCR\..." (HKCR is HKCU\Software\Classes over HKLM\Software\Classes).
class RegistryData {
public:
    /// Value `name` ("" = the default value) of a key, or nullopt.
    std::optional<RegValue> value(std::string_view key, std::string_view name) const;
    bool keyExists(std::string_view key) const;
    std::vector<std::string> subkeys(std::string_view key) const;
    std::vector<std::string> valueNames(std::string_view key) const;

    /// Creates the key and its parents.
    void createKey(std::string_view key);
    void setValue(std::string_view key, std::string_view name, RegValue v);
    void deleteValue(std::string_view key, std::string_view name);
    /// Deletes the key and everything below it.
    void deleteTree(std::string_view key);

    /// REGEDIT4 text of the keys under one root (HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER).
    std::string serialize(std::string_view root) const;
    /// Adds the keys of a REGEDIT4 text; throws std::runtime_error with the line
    /// number on malformed input.
    void parse(std::string_view text);

    /// The canonical path: root spelled out, HKCR resolved for writing to HKLM.
    static std::string canonical(std::string_view key);

private:
    struct Key {
        std::string path;  // as first written
        std::map<std::string, std::pair<std::string, RegValue>> values;  // lower-case name -> (name, value)
    };
    const Key* findKey(std::string_view canonicalKey) const;
    std::map<std::string, Key> m_keys;  // lower-case canonical path -> key
};

/// The registry of a data root: system.reg (HKEY_LOCAL_MACHINE) and user.reg
/// (HKEY_CURRENT_USER). Reads see the files as they are on disk; edits run under an
/// exclusive file lock and replace the files atomically.
class Registry {
public:
    explicit Registry(std::filesystem::path root);
    /// The registry of the current data root (KT_ROOT).
    static Registry current();

    /// Reads both files; throws ComError(REGDB_E_READREGDB) with the file and line
    /// of a malformed file.
    RegistryData read() const;
    /// Runs `change` on the current content under the lock and writes the result;
    /// throws ComError(REGDB_E_WRITEREGDB) when the files cannot be written.
    void edit(const std::function<void(RegistryData&)>& change) const;

    std::optional<RegValue> value(std::string_view key, std::string_view name) const { return read().value(key, name); }

    const std::filesystem::path& root() const { return m_root; }

private:
    std::filesystem::path m_root;
};

}  // namespace kt
