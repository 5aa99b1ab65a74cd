// The bridge's settings: which page origins may use the components and which
// objects each may create, the port, and the bounds of every wait. The
// administrator keeps them in $KT_ROOT/ktbridge.conf:
//
//   # lines: a keyword and its values; "#" starts a comment
//   port 8731
//   event-timeout 30        # seconds a component waits for a page's event handler
//   turn-timeout 5          # seconds a call waits while another page's call runs
//   idle-timeout 60         # seconds an idle connection stays open
//   max-connections 256     # open connections; more hear 503
//   origin https://workflow.example.com
//   origin https://admin.example.com +KtFileAccess.KtFileSys +KtWshell.Ktwscript -KtDlg.UserDlg
//
// An origin (scheme, host and port, as browsers send it) may create the deliverables
// and the XML document the deliverables take from pages, but for the file-system and
// shell objects; "+ProgID" adds a class, "-ProgID" takes one away. No origin is
// allowed unless it is listed.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace ktbridge {

struct OriginRule {
    QString origin;      // "https://workflow.example.com" (no path, no trailing "/")
    QStringList added;   // ProgIDs beyond the defaults
    QStringList removed; // defaults taken away
};

struct Settings {
    quint16 port = 8731;
    int eventTimeoutMs = 30000;
    int turnTimeoutMs = 5000;
    int idleTimeoutMs = 60000;
    int maxConnections = 256;
    std::vector<OriginRule> origins;

    /// The ProgIDs every allowed origin may create unless its rule takes them away.
    static const QStringList& defaultProgIds();

    /// Reads a settings file; a missing file gives the defaults (no origin allowed).
    /// A malformed line is an error naming the file and line.
    static Settings load(const QString& path, QString* error);
    /// $KT_ROOT/ktbridge.conf.
    static QString defaultPath();

    /// The rule of an origin, or nullptr when it is not allowed. Origins compare as
    /// browsers send them: scheme and host in lower case, default ports left out.
    const OriginRule* ruleFor(const QString& origin) const;
    /// Whether `origin` may create `progId` (case-insensitive).
    bool mayCreate(const OriginRule& rule, const QString& progId) const;
};

/// An origin in the form browsers send it ("https://a.example", "http://127.0.0.1:8000"),
/// or nullopt when `text` is none.
std::optional<QString> normalizedOrigin(const QString& text);

}  // namespace ktbridge
