// ktofficehelper: the process that holds LibreOfficeKit for one document frame.
// The frame starts it with the socket on descriptor 3 and the tile memory on 4 and
// the profile folder as its argument, and talks to it in requests and replies
// (protocol.h). One document at a time; an office crash takes this process down and
// nothing else.
//
// Contents:
//   profile setup   - the Basic library written into the profile before the office starts
//   Helper          - the office, the open document, the cursor it last reported
//   operations      - load, new, saveas, close, paint, key, mouse, uno, size, cursor, macro
//   main            - start, say "ready", answer requests until the socket closes
#define LOK_USE_UNSTABLE_API
#include <LibreOfficeKit/LibreOfficeKit.hxx>
#include <LibreOfficeKit/LibreOfficeKitEnums.h>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

#include "../protocol.h"
#include "macros.h"

namespace fs = std::filesystem;
using kt::dsoframer::protocol::Message;

namespace {

void writeText(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

// Our Basic library lives in the profile's application libraries, so it runs as a
// trusted macro. The library list is written before the office reads it.
void installLibrary(const fs::path& profile) {
    const fs::path basic = profile / "user" / "basic";
    fs::create_directories(basic / kt::dsoframer::helper::kLibraryName);
    fs::create_directories(basic / "Standard");
    writeText(basic / "KtDoc" / "script.xlb", kt::dsoframer::helper::kLibraryIndex);
    writeText(basic / "KtDoc" / "Doc.xba", kt::dsoframer::helper::kModule);
    if (!fs::exists(basic / "Standard" / "script.xlb"))
        writeText(basic / "Standard" / "script.xlb",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE library:library PUBLIC \"-//OpenOffice.org//DTD OfficeDocument 1.0//EN\" \"library.dtd\">\n"
                  "<library:library xmlns:library=\"http://openoffice.org/2000/library\" library:name=\"Standard\" library:readonly=\"false\" library:passwordprotected=\"false\"/>\n");
    writeText(basic / "script.xlc",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<!DOCTYPE library:libraries PUBLIC \"-//OpenOffice.org//DTD OfficeDocument 1.0//EN\" \"libraries.dtd\">\n"
              "<library:libraries xmlns:library=\"http://openoffice.org/2000/library\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">\n"
              " <library:library library:name=\"Standard\" library:link=\"false\"/>\n"
              " <library:library xlink:href=\"$(USER)/basic/KtDoc/script.xlb/\" xlink:type=\"simple\" library:name=\"KtDoc\" library:link=\"false\"/>\n"
              "</library:libraries>\n");
}

std::string fileUrl(const fs::path& p) {
    // LibreOffice wants a URL; percent-encode everything outside the unreserved set.
    std::string out = "file://";
    static const char* hex = "0123456789ABCDEF";
    for (unsigned char c : p.string()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') out += char(c);
        else { out += '%'; out += hex[c >> 4]; out += hex[c & 15]; }
    }
    return out;
}

class Helper {
public:
    explicit Helper(fs::path profile) : m_profile(std::move(profile)) {}

    // The office fills a new profile from its presets when it first starts there,
    // over our library list; so a new profile is made by a first start in a child of
    // ours, and the library goes in after it.
    bool start(const char* self, std::string& error) {
        if (!fs::exists(m_profile / "user" / "registrymodifications.xcu")) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::execl(self, self, "--prepare", m_profile.c_str(), static_cast<char*>(nullptr));
                std::_Exit(127);
            }
            int status = 0;
            if (pid > 0) ::waitpid(pid, &status, 0);
        }
        installLibrary(m_profile);
        m_office.reset(initOffice(m_profile));
        if (!m_office) { error = "LibreOffice 无法启动"; return false; }
        return true;
    }

    static lok::Office* initOffice(const fs::path& profile) {
        const char* install = std::getenv("KT_OFFICE_PROGRAM");
        return lok::lok_cpp_init(install ? install : "/usr/lib/libreoffice/program", fileUrl(profile).c_str());
    }

    Message handle(const Message& req) {
        const std::string& op = req[0];
        if (op == "load") return load(req);
        if (op == "new") return create(req);
        if (op == "quit") return {"ok"};
        if (!m_doc) return {"error", "没有打开的文档"};
        if (op == "saveas") return saveAs(req);
        if (op == "close") { m_doc.reset(); m_url.clear(); return {"ok"}; }
        if (op == "paint") return paint(req);
        if (op == "key") {
            const int type = std::stoi(req.at(1));
            m_doc->postKeyEvent(type, std::stoi(req.at(2)), std::stoi(req.at(3)));
            if (type == LOK_KEYEVENT_KEYINPUT) {
                std::lock_guard lock(m_mutex);
                ++m_keysPosted;
            }
            return {"ok"};
        }
        if (op == "mouse") {
            m_doc->postMouseEvent(std::stoi(req.at(1)), std::stoi(req.at(2)), std::stoi(req.at(3)),
                                  std::stoi(req.at(4)), std::stoi(req.at(5)), std::stoi(req.at(6)));
            return {"ok"};
        }
        if (op == "uno") {
            m_doc->postUnoCommand(req.at(1).c_str(), req.size() > 2 && !req[2].empty() ? req[2].c_str() : nullptr, false);
            return {"ok"};
        }
        if (op == "size") return sizeReply();
        if (op == "cursor") return {"ok", settledCursor()};
        if (op == "macro") return macro(req);
        return {"error", "未知的请求 " + op};
    }

private:
    Message sizeReply() {
        long w = 0, h = 0;
        m_doc->getDocumentSize(&w, &h);
        return {"ok", std::to_string(m_doc->getDocumentType()), std::to_string(w), std::to_string(h)};
    }

    void opened(lok::Document* doc, std::string url) {
        m_doc.reset(doc);
        m_url = std::move(url);
        m_doc->initializeForRendering();
        m_cursor = "0, 0, 0, 0";
        m_doc->registerCallback(&Helper::callback, this);
    }

    Message load(const Message& req) {
        m_doc.reset();
        const std::string url = fileUrl(req.at(1));
        lok::Document* doc = m_office->documentLoad(url.c_str(), "Language=zh-CN");
        // The office's own reason says nothing to a user ("loadComponentFromURL
        // returned an empty reference"); a document that asks for a password fails here too.
        if (!doc) return {"error", "文档无法打开：文件已损坏、受密码保护或格式不受支持"};
        opened(doc, url);
        return sizeReply();
    }

    Message create(const Message& req) {
        m_doc.reset();
        const std::string factory = "private:factory/" + req.at(1);
        lok::Document* doc = m_office->documentLoad(factory.c_str(), "Language=zh-CN");
        if (!doc) {
            const char* e = m_office->getError();
            return {"error", e && *e ? e : "无法新建文档"};
        }
        opened(doc, "");
        return sizeReply();
    }

    Message saveAs(const Message& req) {
        const std::string url = fileUrl(req.at(1));
        const std::string& format = req.at(2);
        if (!m_doc->saveAs(url.c_str(), format.c_str(), nullptr)) {
            const char* e = m_office->getError();
            return {"error", e && *e ? e : "文档无法保存"};
        }
        return {"ok"};
    }

    // paint W H X Y CW CH: the document area (X, Y, CW, CH) in twips into a W × H
    // pixel tile at the start of the shared memory, BGRA.
    Message paint(const Message& req) {
        const int w = std::stoi(req.at(1)), h = std::stoi(req.at(2));
        if (w <= 0 || h <= 0 || w > 8192 || h > 8192) return {"error", "无效的图块大小"};
        const std::size_t bytes = std::size_t(w) * std::size_t(h) * 4;
        void* mem = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, kt::dsoframer::protocol::kTileFd, 0);
        if (mem == MAP_FAILED) return {"error", "图块内存不可用"};
        m_doc->paintTile(static_cast<unsigned char*>(mem), w, h, std::stoi(req.at(3)), std::stoi(req.at(4)),
                         std::stoi(req.at(5)), std::stoi(req.at(6)));
        ::munmap(mem, bytes);
        return {"ok", settledCursor()};
    }

    // macro OP ARGS…: runs the Basic library's Run on the open document.
    Message macro(const Message& req) {
        const fs::path dir = m_profile / "call";
        fs::create_directories(dir);
        fs::remove(dir / "r");
        std::vector<std::string> args{m_url};
        args.insert(args.end(), req.begin() + 1, req.end());
        for (std::size_t i = 0; i < args.size(); ++i) {
            std::string text;
            for (std::size_t k = 0; k < args[i].size(); ++k) {
                if (args[i][k] == '\r') {
                    if (k + 1 < args[i].size() && args[i][k + 1] == '\n') continue;
                    text += '\n';
                } else {
                    text += args[i][k];
                }
            }
            writeText(dir / ("a" + std::to_string(i)), text + ".");
        }
        const std::string call = "macro:///KtDoc.Doc.Run(\"" + dir.string() + "\")";
        m_office->runMacro(call.c_str());
        std::ifstream in(dir / "r", std::ios::binary);
        if (!in) return {"error", "文档对象调用失败"};
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto nl = all.find('\n');
        const std::string status = all.substr(0, nl);
        const std::string value = nl == std::string::npos ? "" : all.substr(nl + 1);
        if (status == "OK") return {"ok", value};
        if (status == "NOTFOUND") return {"notfound"};
        return {"error", value};
    }

    // The office handles posted keys on its own thread and reports the cursor later:
    // a caller asking where the cursor is after a key gets the place that key left it
    // at, or after a short wait (a key that does not move the cursor reports nothing)
    // the last place reported.
    std::string settledCursor() {
        std::unique_lock lock(m_mutex);
        m_cursorMoved.wait_for(lock, std::chrono::milliseconds(500), [&] { return m_keysSeen >= m_keysPosted; });
        m_keysSeen = m_keysPosted;
        return m_cursor;
    }

    static void callback(int type, const char* payload, void* data) {
        auto* self = static_cast<Helper*>(data);
        if (type == LOK_CALLBACK_INVALIDATE_VISIBLE_CURSOR && payload) {
            std::lock_guard lock(self->m_mutex);
            self->m_cursor = payload;
            self->m_keysSeen = self->m_keysPosted;
            self->m_cursorMoved.notify_all();
        }
    }

    fs::path m_profile;
    std::unique_ptr<lok::Office> m_office;
    std::unique_ptr<lok::Document> m_doc;
    std::string m_url;
    std::mutex m_mutex;
    std::condition_variable m_cursorMoved;
    std::string m_cursor = "0, 0, 0, 0";
    long m_keysPosted = 0;  // key presses handed to the office
    long m_keysSeen = 0;    // of those, the ones a cursor report came after
};

}  // namespace

int main(int argc, char** argv) {
    namespace proto = kt::dsoframer::protocol;
    if (argc == 3 && std::string(argv[1]) == "--prepare") {
        // Only makes the profile: start, run a macro so that the Basic libraries are
        // set up too, and shut down properly, so that everything the office writes
        // into a new profile is written before our library goes in.
        lok::Office* office = Helper::initOffice(argv[2]);
        if (!office) std::_Exit(1);
        office->runMacro("macro:///Standard.Module1.Main()");
        delete office;
        std::_Exit(0);
    }
    if (argc < 2) return 2;
    Helper helper{fs::path(argv[1])};
    std::string error;
    if (!helper.start(argv[0], error)) {
        proto::writeMessage(proto::kSocketFd, {"error", error});
        return 1;
    }
    if (!proto::writeMessage(proto::kSocketFd, {"ready"})) return 1;
    Message req;
    while (proto::readMessage(proto::kSocketFd, req, -1) == proto::ReadResult::Ok) {
        Message reply;
        if (req.empty()) {
            reply = {"error", "空请求"};
        } else {
            try {
                reply = helper.handle(req);
            } catch (const std::exception& e) {
                reply = {"error", std::string("请求无效: ") + e.what()};
            }
        }
        if (!proto::writeMessage(proto::kSocketFd, reply)) break;
        if (req.size() && req[0] == "quit") break;
    }
    // The office's own shutdown is slow and may hang; the document is closed.
    std::_Exit(0);
}
