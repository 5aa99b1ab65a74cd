/*
 * Answers GET and HEAD requests from one folder. The handler maps the request path to a canonical
 * file name, accepts it only below the canonical root, and reads the whole file into memory. The
 * suffix picks the content type, and a placeholder found in the body gives way to a value before
 * the reply goes out.
 */
#include "staticfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace ktbridge {

namespace {

QByteArray typeOf(const QString& path) {
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("html") || ext == QLatin1String("htm")) return "text/html; charset=utf-8";
    if (ext == QLatin1String("js")) return "text/javascript; charset=utf-8";
    if (ext == QLatin1String("css")) return "text/css; charset=utf-8";
    if (ext == QLatin1String("png")) return "image/png";
    if (ext == QLatin1String("json")) return "application/json";
    if (ext == QLatin1String("xml")) return "application/xml";
    return "application/octet-stream";
}

}  // namespace

void serveFiles(HttpServer& server, const QString& root, const QByteArray& placeholder, const QByteArray& value) {
    const QString top = QDir(root).canonicalPath();
    server.setHandler([top, placeholder, value](const HttpRequest& r, const Responder& out) {
        if (r.method != "GET" && r.method != "HEAD") {
            out.send(HttpResponse::text(405, "method not allowed\n"));
            return;
        }
        QString rel = QUrl::fromPercentEncoding(r.path);
        if (rel.endsWith(QLatin1Char('/'))) rel += QStringLiteral("index.html");
        // Decoding came first, so "%2e%2e/" is resolved here just as "../" is. The canonical name
        // has symbolic links resolved too, and is empty when the file does not exist.
        const QString path = QFileInfo(top + QLatin1Char('/') + rel).canonicalFilePath();
        QFile f(path);
        // The "/" after the root matters: without it a root of /srv/pages would also match
        // /srv/pages2.
        if (path.isEmpty() || !(path.startsWith(top + QLatin1Char('/'))) || !QFileInfo(path).isFile() ||
            !f.open(QIODevice::ReadOnly)) {
            out.send(HttpResponse::text(404, "not found\n"));
            return;
        }
        HttpResponse resp = HttpResponse::text(200, f.readAll(), typeOf(path));
        if (!placeholder.isEmpty() && resp.body.contains(placeholder)) resp.body.replace(placeholder, value);
        resp.setHeader("Cache-Control", "no-cache");
        if (r.method == "HEAD") {
            // Taken before the body is cleared, so HEAD reports the length GET would send, after
            // any replacement.
            resp.setHeader("Content-Length", QByteArray::number(resp.body.size()));
            resp.body.clear();
        }
        out.send(resp);
    });
}

}  // namespace ktbridge
