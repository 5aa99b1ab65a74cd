// The File and Folder objects of the file-system object and their collections
// (Folder.Files, Folder.SubFolders).
#pragma once

#include <string>
#include <vector>

#include "common/dispatch.h"

namespace kt::scripting {

/// A file, named by its path text in the caller's style. Path is the default
/// member. The object reads the file system on every call, so it reports what is
/// there now; a file deleted meanwhile gives error 53.
class File : public Dispatch {
public:
    explicit File(std::string path) : m_path(std::move(path)) {}
    static const TypeInfo& info();
    const TypeInfo& typeInfo() const override { return info(); }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

/// A folder, named by its path text (no trailing separator unless it is a root).
/// Path is the default member.
class Folder : public Dispatch {
public:
    explicit Folder(std::string path) : m_path(std::move(path)) {}
    static const TypeInfo& info();
    const TypeInfo& typeInfo() const override { return info(); }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

/// Folder.Files or Folder.SubFolders: the entries found when the collection was
/// asked for, in name order. Item(name) is the default member (case-insensitive
/// name; error 53 / 76 when absent). _NewEnum (hidden) hands the items to a host as
/// an array of variants, which is how hosts enumerate a collection here.
class ItemCollection : public Dispatch {
public:
    enum class Kind { Files, Folders };
    ItemCollection(Kind kind, std::string folder, std::vector<std::string> names);
    static const TypeInfo& filesInfo();
    static const TypeInfo& foldersInfo();
    const TypeInfo& typeInfo() const override { return m_kind == Kind::Files ? filesInfo() : foldersInfo(); }

    std::int32_t count() const { return static_cast<std::int32_t>(m_names.size()); }
    Variant item(const std::string& name) const;
    Variant items() const;

private:
    Variant make(const std::string& name) const;

    Kind m_kind;
    std::string m_folder;
    std::vector<std::string> m_names;
};

}  // namespace kt::scripting
