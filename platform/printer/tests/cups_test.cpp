// The CUPS side of the printer stand-in against a private scheduler: cupsd started
// in the foreground with its own configuration in a temporary folder, listening on a
// socket there, with one raw queue whose backend (a small script of the test) writes
// each job into a file. Skipped where cupsd is not installed.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "fixtures.h"
#include "printer/pdfwriter.h"
#include "printer/printer.h"

namespace kt::printer {
namespace {

using imaging::test::quoted;
using imaging::test::runCommand;
using imaging::test::TempDir;

class PrivateCups : public ::testing::Test {
protected:
    void SetUp() override {
        if (runCommand("command -v cupsd").empty()) GTEST_SKIP() << "cupsd is not installed";
        const std::filesystem::path d = dir.path();
        for (const char* sub : {"spool", "cache", "state", "tmp", "log", "out"}) std::filesystem::create_directory(d / sub);
        std::ofstream(d / "cupsd.conf") << "Listen " << (d / "cups.sock").string() << "\n"
                                        << "LogLevel warn\nWebInterface No\nBrowsing No\nDefaultAuthType None\n"
                                           "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                           "<Policy default>\n  JobPrivateAccess default\n  JobPrivateValues default\n"
                                           "  SubscriptionPrivateAccess default\n  SubscriptionPrivateValues default\n"
                                           "  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                                           "</Policy>\n";
        std::ofstream files(d / "cups-files.conf");
        files << "ServerRoot " << d.string() << "\nRequestRoot " << (d / "spool").string() << "\nCacheDir "
              << (d / "cache").string() << "\nStateDir " << (d / "state").string() << "\nTempDir "
              << (d / "tmp").string() << "\nErrorLog " << (d / "log" / "error_log").string()
              << "\nAccessLog " << (d / "log" / "access_log").string() << "\nPageLog "
              << (d / "log" / "page_log").string() << "\nServerBin " << (d / "bin").string()
              << "\nSandboxing Relaxed\n";
        // The scheduler's own programs, and a backend that copies the job to the
        // path of its device URI (ktfile:/path).
        std::filesystem::create_directories(d / "bin" / "backend");
        for (const char* sub : {"filter", "daemon", "notifier", "cgi-bin"})
            std::filesystem::create_directory_symlink(std::filesystem::path("/usr/lib/cups") / sub, d / "bin" / sub);
        std::ofstream(d / "bin" / "backend" / "ktfile")
            << "#!/bin/sh\n[ $# -eq 0 ] && { echo 'file ktfile \"Unknown\" \"Kt test file\"'; exit 0; }\n"
               "out=${DEVICE_URI#ktfile:}\n"
               "if [ -n \"$6\" ]; then cat \"$6\" > \"$out.tmp\"; else cat > \"$out.tmp\"; fi && mv \"$out.tmp\" \"$out\"\n";
        std::filesystem::permissions(d / "bin" / "backend" / "ktfile", std::filesystem::perms(0755));
        if (::getuid() == 0) {
            // As root cupsd runs backends as lp and only from root's files: the
            // folders it writes belong to lp, its programs stay root's.
            files << "User lp\nGroup lp\nSystemGroup root\n";
            for (const char* sub : {"spool", "cache", "state", "tmp", "log", "out"}) runCommand("chown -R lp " + quoted(d / sub));
        }
        files.close();
        const std::string pid = runCommand("cupsd -f -c " + quoted(d / "cupsd.conf") + " -s " +
                                           quoted(d / "cups-files.conf") + " > " + quoted(d / "log" / "stdout") +
                                           " 2>&1 & echo $!");
        m_pid = std::atoi(pid.c_str());
        setenv("CUPS_SERVER", (d / "cups.sock").c_str(), 1);
        unsetenv("KT_PRINTER");
        for (int i = 0; i < 100 && runCommand("lpstat -r 2>/dev/null").find("is running") == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        int status = -1;
        const std::string added = runCommand("lpadmin -p KtTest -E -v ktfile:" + (d / "out" / "job.prn").string() +
                                                 " 2>&1 && lpadmin -d KtTest 2>&1",
                                             &status);
        if (status != 0) GTEST_SKIP() << "the private scheduler did not start: " << added;
    }
    void TearDown() override {
        if (m_pid > 0) ::kill(m_pid, SIGTERM);
        unsetenv("CUPS_SERVER");
    }
    TempDir dir;
    int m_pid = 0;
};

TEST_F(PrivateCups, QueuesAreListedWithTheDefaultAndTakeJobs) {
    const std::vector<PrinterInfo> all = printers();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].deviceName, "KtTest");
    EXPECT_EQ(all[0].driverName, "CUPS");
    EXPECT_EQ(all[0].port, "ktfile:" + (dir / "out" / "job.prn").string());
    EXPECT_TRUE(all[0].isDefault);
    EXPECT_EQ(all[1].deviceName, kPdfPrinterName);
    EXPECT_FALSE(all[1].isDefault);
    EXPECT_EQ(defaultPrinter().deviceName, "KtTest");
    EXPECT_EQ(findPrinter("kttest").deviceName, "KtTest");

    PdfWriter pdf;
    pdf.addPage(200, 100, {});
    pdf.write(dir / "job.pdf");
    const std::string job = printPdf(findPrinter("KtTest"), dir / "job.pdf", "测试作业");
    EXPECT_GT(std::atoi(job.c_str()), 0) << job;
    // The raw queue hands the PDF to its file unchanged.
    const auto expected = imaging::test::readBytes(dir / "job.pdf");
    bool arrived = false;
    for (int i = 0; i < 200 && !arrived; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::error_code ec;
        arrived = std::filesystem::file_size(dir / "out" / "job.prn", ec) == expected.size();
    }
    ASSERT_TRUE(arrived) << runCommand("cat " + quoted(dir / "log" / "error_log"));
    EXPECT_EQ(imaging::test::readBytes(dir / "out" / "job.prn"), expected);

    // A queue that goes away refuses the job with a Chinese reason.
    runCommand("lpadmin -x KtTest");
    EXPECT_THROW(printPdf({"KtTest", "CUPS", "", false}, dir / "job.pdf", "x"), PrintError);
}

}  // namespace
}  // namespace kt::printer
