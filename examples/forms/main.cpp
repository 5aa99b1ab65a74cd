// ktformdemo: the example form of the control framework.
//   ktformdemo                  shows the form with Qt and runs until it is closed
//   ktformdemo --screenshot F   shows it with Qt, writes a PNG of it to F and exits
//   ktformdemo --headless       drives it without a screen and prints what happened
#include <cstdio>
#include <cstring>
#include <string>

#include "demoform.h"
#include "platform/forms/application.h"
#include "platform/qt/qtbackend.h"

int main(int argc, char** argv) {
    bool headless = false;
    std::string screenshot;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--headless")) {
            headless = true;
        } else if (!std::strcmp(argv[i], "--screenshot") && i + 1 < argc) {
            screenshot = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s [--headless | --screenshot FILE.png]\n", argv[0]);
            return 2;
        }
    }
    try {
        if (headless) {
            auto demo = kt::examples::DemoForm::create();
            for (const auto& line : kt::examples::runHeadlessScript(*demo))
                std::printf("%s\n", line.c_str());
            return 0;
        }
        kt::qt::QtBackend::install();
        auto demo = kt::examples::DemoForm::create();
        demo->form->show();
        if (!screenshot.empty()) {
            kt::forms::app().backend().screenshot(*demo->form, screenshot);
            return 0;
        }
        return kt::forms::app().run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ktformdemo: %s\n", e.what());
        return 1;
    }
}
