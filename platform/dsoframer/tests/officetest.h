// Test support for the office frame: one data root and one warm office helper for
// the whole test binary, documents made by the test (a flat ODT turned into .docx and
// .odt by soffice), and the outside tools that read what the frame wrote back
// (soffice --convert-to txt, unzip -p).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "common/testing/testroot.h"
#include "platform/forms/application.h"
#include "platform/forms/headlessbackend.h"
#include "platform/dsoframer/framercontrol.h"

namespace kt::dsoframer::testing {

namespace fs = std::filesystem;

/// The data root of the binary; set up once by OfficeEnvironment.
inline kt::test::TempRoot*& root() {
    static kt::test::TempRoot* r = nullptr;
    return r;
}

/// Runs a shell command; returns its standard output. Fails the test on exit != 0.
inline std::string run(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) { ADD_FAILURE() << "cannot run " << command; return out; }
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int rc = ::pclose(p);
    EXPECT_EQ(rc, 0) << command << "\n" << out;
    return out;
}

inline std::string quote(const fs::path& p) { return "'" + p.string() + "'"; }

/// soffice itself, with a profile of its own inside the test root.
inline std::string soffice(const std::string& args) {
    const fs::path profile = root()->path() / "soffice-profile";
    return run("soffice -env:UserInstallation=file://" + profile.string() + " --headless " + args + " 2>&1");
}

/// The text soffice reads from `file` (its --convert-to txt), without a BOM.
inline std::string textBySoffice(const fs::path& file) {
    const fs::path out = root()->dir("txt-" + file.filename().string());
    soffice("--convert-to 'txt:Text (encoded):UTF8' --outdir " + quote(out) + " " + quote(file));
    std::string text = kt::test::readFile(out / (file.stem().string() + ".txt"));
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    return text;
}

/// One member of a zip file, as unzip gives it.
inline std::string unzipMember(const fs::path& file, const std::string& member) {
    return run("unzip -p " + quote(file) + " " + member);
}

/// A letter with a range bookmark "name", a point bookmark "date" and Chinese text,
/// as a flat ODT.
inline std::string letterFodt() {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
<office:body><office:text>
<text:p>尊敬的<text:bookmark-start text:name="name"/>某某<text:bookmark-end text:name="name"/>先生：</text:p>
<text:p>您好。日期：<text:bookmark text:name="date"/>。</text:p>
<text:p>此致敬礼</text:p>
</office:text></office:body></office:document>
)";
}

/// The letter as .fodt, .docx and .odt in the binary's fixture folder (made once).
inline fs::path fixture(const std::string& ext) {
    const fs::path dir = root()->path() / "fixtures";
    const fs::path fodt = dir / "letter.fodt";
    if (!fs::exists(fodt)) {
        fs::create_directories(dir);
        kt::test::writeFile(fodt, letterFodt());
    }
    const fs::path want = dir / ("letter." + ext);
    if (!fs::exists(want)) soffice("--convert-to " + ext + " --outdir " + quote(dir) + " " + quote(fodt));
    return want;
}

/// A fresh copy of a fixture in a folder of the test's own.
inline fs::path copyOf(const std::string& ext, const std::string& folder) {
    const fs::path dir = root()->dir(folder);
    const fs::path to = dir / ("letter." + ext);
    fs::copy_file(fixture(ext), to, fs::copy_options::overwrite_existing);
    return to;
}

/// Headless backend and the data root for every test of the binary.
class OfficeEnvironment : public ::testing::Environment {
public:
    /// `headless`: install the headless backend (the Qt tests install Qt's).
    explicit OfficeEnvironment(bool headless = true) : m_headless(headless) {}
    void SetUp() override {
        root() = new kt::test::TempRoot;
        if (m_headless) kt::forms::Application::instance().setBackend(std::make_unique<kt::forms::HeadlessBackend>());
    }
    void TearDown() override {
        kt::dsoframer::stopIdleHelpers();
        delete root();
        root() = nullptr;
    }

private:
    bool m_headless;
};

inline kt::forms::HeadlessBackend& headless() {
    return dynamic_cast<kt::forms::HeadlessBackend&>(kt::forms::Application::instance().backend());
}

}  // namespace kt::dsoframer::testing
