// Static files from a folder, for the example pages and the tests' page origin:
// a second origin on another loopback port, as a web product's pages would be.
#pragma once

#include <QString>

#include "httpserver.h"

namespace ktbridge {

/// Serves the files under `root` (GET and HEAD); names outside it are not found.
/// `placeholder` in .html files is replaced by `value` (the bridge's port).
void serveFiles(HttpServer& server, const QString& root, const QByteArray& placeholder = {},
                const QByteArray& value = {});

}  // namespace ktbridge
