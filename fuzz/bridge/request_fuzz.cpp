// Fuzz target: outside bytes as the start of a connection's buffer, parsed request
// by request as the bridge does, with the header and query lookups its checks use.
#include <cstddef>
#include <cstdint>

#include "host/ktbridge/httpserver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QByteArray buffer(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (int i = 0; i < 16 && !buffer.isEmpty(); ++i) {
        ktbridge::HttpRequest r;
        const ktbridge::ParsedRequest p = ktbridge::parseRequest(buffer, r);
        if (p.state != ktbridge::ParsedRequest::Complete) break;
        if (p.consumed <= 0 || p.consumed > buffer.size()) __builtin_trap();
        (void)r.header("host");
        (void)r.header("origin");
        (void)r.queryItem(QStringLiteral("token"));
        buffer.remove(0, p.consumed);
    }
    return 0;
}
