/*
 * Reads the bridge's settings file and decides from it which origins have a rule and which classes
 * a rule lets a page create. `load` goes line by line and stores each origin in the form
 * `normalizedOrigin` gives it; `ruleFor` puts its argument into the same form, so comparing
 * strings is enough. `mayCreate` then weighs the rule found against the built-in class list.
 * Settings the file does not name keep their defaults.
 */
#include "settings.h"

#include <QFile>
#include <QRegularExpression>
#include <QUrl>

#include "common/paths.h"

namespace ktbridge {

// Names are compared whole, ignoring case, so a versioned name needs its own entry:
// MSXML2.DOMDocument does not cover MSXML2.DOMDocument.3.0.
const QStringList& Settings::defaultProgIds() {
    // Not here: KtFileAccess.KtFileSys (the file system) and KtWshell.Ktwscript (runs
    // any command). A page may create them only where the administrator adds them.
    static const QStringList ids = {
        // the deliverables
        "KtOCR.KtOCRCtl", "KtOCRMin.KtOCRMinCtl", "KTOSTREL.OstrelCtrl.1", "KtFileAccess.KtGUID", "KtDlg.UserDlg",
        "ktcomm.UserControl1", "ktJavaBody.UCOffice",
        // the field definitions and signature XML pages hand to them
        "MSXML2.DOMDocument", "MSXML2.DOMDocument.3.0", "Microsoft.XMLDOM"};
    return ids;
}

QString Settings::defaultPath() {
    return QString::fromStdString((kt::dataRoot() / "ktbridge.conf").string());
}

// Brings the spellings of an origin down to one: scheme and host in lower case, no trailing slash,
// no default port. Anything beyond scheme, host and port, such as a path, query or user name,
// gives nullopt.
std::optional<QString> normalizedOrigin(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return std::nullopt;
    if (!url.path().isEmpty() && url.path() != QLatin1String("/")) return std::nullopt;
    if (url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty()) return std::nullopt;
    QString host = url.host(QUrl::FullyEncoded).toLower();
    // QUrl gives an IPv6 host without its brackets. They are put back so that the port's colon
    // stays distinct: ::1 with port 8080 becomes [::1]:8080.
    if (host.contains(QLatin1Char(':'))) host = QLatin1Char('[') + host + QLatin1Char(']');
    QString out = scheme + QStringLiteral("://") + host;
    const int port = url.port();
    const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
    // `port()` is -1 when the text names none. 443 is dropped for https but kept for http, where
    // it is not the default.
    if (port > 0 && port != defaultPort) out += QLatin1Char(':') + QString::number(port);
    return out;
}

// A missing file is no error and gives the defaults. A bad line is reported and reading goes on,
// so the caller must look at `error` before using the result.
Settings Settings::load(const QString& path, QString* error) {
    Settings s;
    QFile f(path);
    if (!f.exists()) return s;
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = path + QStringLiteral(": ") + f.errorString();
        return s;
    }
    int lineNo = 0;
    auto bad = [&](const QString& why) {
        // Keeps the first problem only, and needs `error` to be empty on entry, or nothing from
        // the lines is reported.
        if (error && error->isEmpty()) *error = QStringLiteral("%1:%2: %3").arg(path).arg(lineNo).arg(why);
    };
    while (!f.atEnd()) {
        ++lineNo;
        QString line = QString::fromUtf8(f.readLine());
        // A # starts a comment anywhere in a line, even within a word.
        const qsizetype hash = line.indexOf(QLatin1Char('#'));
        if (hash >= 0) line.truncate(hash);
        // The line's newline counts as white space and goes with the split; a blank or
        // comment-only line leaves no words.
        const QStringList words = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (words.isEmpty()) continue;
        const QString key = words[0].toLower();
        bool ok = false;
        if (key == QLatin1String("port") && words.size() == 2) {
            const uint p = words[1].toUInt(&ok);
            // 0 is refused here, so a free port can be asked for on the command line but not in
            // the file.
            if (!ok || p == 0 || p > 65535) bad(QStringLiteral("port must be 1-65535"));
            else s.port = static_cast<quint16>(p);
        } else if ((key == QLatin1String("event-timeout") || key == QLatin1String("turn-timeout") ||
                    key == QLatin1String("idle-timeout")) && words.size() == 2) {
            const double secs = words[1].toDouble(&ok);
            // idle-timeout may not go below 0.1 (100 ms), while the other two accept 0.
            const double least = key == QLatin1String("idle-timeout") ? 0.1 : 0;
            if (!ok || secs < least || secs > 3600) {
                bad(key + QStringLiteral(" must be %1-3600 seconds").arg(least));
            } else {
                int& ms = key == QLatin1String("event-timeout")  ? s.eventTimeoutMs
                          : key == QLatin1String("turn-timeout") ? s.turnTimeoutMs
                                                                 : s.idleTimeoutMs;
                // Fractions are allowed: 2.5 is stored as 2500. A later line with the same key
                // replaces the value.
                ms = static_cast<int>(secs * 1000);
            }
        } else if (key == QLatin1String("max-connections") && words.size() == 2) {
            const uint n = words[1].toUInt(&ok);
            if (!ok || n == 0 || n > 4096) bad(QStringLiteral("max-connections must be 1-4096"));
            else s.maxConnections = static_cast<int>(n);
        } else if (key == QLatin1String("origin") && words.size() >= 2) {
            const auto origin = normalizedOrigin(words[1]);
            if (!origin) {
                bad(QStringLiteral("not an origin (scheme://host[:port]): ") + words[1]);
                // The whole line is dropped, classes included, as there is no origin to tie them
                // to.
                continue;
            }
            OriginRule rule;
            rule.origin = *origin;
            // "+A.B" adds the class A.B and "-A.B" removes it; a sign alone is an error. A bad
            // word is reported without losing the rest of the rule.
            for (qsizetype i = 2; i < words.size(); ++i) {
                const QString& w = words[i];
                if (w.size() > 1 && w[0] == QLatin1Char('+')) rule.added << w.mid(1);
                else if (w.size() > 1 && w[0] == QLatin1Char('-')) rule.removed << w.mid(1);
                else bad(QStringLiteral("a class is written +ProgID or -ProgID: ") + w);
            }
            s.origins.push_back(std::move(rule));
        } else {
            // A known key with the wrong number of words ends up here too.
            bad(QStringLiteral("unknown setting: ") + words[0]);
        }
    }
    return s;
}

// The first matching rule wins when an origin is listed twice. Text that is no origin, such as the
// "null" browsers send for opaque origins, has no rule. The pointer goes into `origins` and holds
// only while that list is unchanged.
const OriginRule* Settings::ruleFor(const QString& origin) const {
    const auto o = normalizedOrigin(origin);
    if (!o) return nullptr;
    for (const auto& r : origins) {
        if (r.origin == *o) return &r;
    }
    return nullptr;
}

bool Settings::mayCreate(const OriginRule& rule, const QString& progId) const {
    // Removal is checked first, so it beats both the rule's own additions and the built-in list: a
    // class written with + and - is refused.
    if (rule.removed.contains(progId, Qt::CaseInsensitive)) return false;
    return rule.added.contains(progId, Qt::CaseInsensitive) || defaultProgIds().contains(progId, Qt::CaseInsensitive);
}

}  // namespace ktbridge
