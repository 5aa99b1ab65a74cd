#include "enginepool.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include <tesseract/baseapi.h>

#include "ocrerror.h"

namespace kt::jocr {

namespace {

constexpr const char* kDefaultLanguages = "chi_sim";
constexpr const char* kDebianTessdata = "/usr/share/tesseract-ocr/5/tessdata";

using SetLevels = void (*)(int);

// libgomp's omp_set_max_active_levels, or nullptr for a Tesseract without OpenMP.
// It is reached through libgomp's handle, since a server loaded on its own does
// not put its libraries' symbols in the global scope.
SetLevels ompSetMaxActiveLevels() {
    static const SetLevels fn = [] {
        void* gomp = ::dlopen("libgomp.so.1", RTLD_LAZY | RTLD_NOLOAD);
        void* sym = ::dlsym(gomp ? gomp : RTLD_DEFAULT, "omp_set_max_active_levels");
        return reinterpret_cast<SetLevels>(sym);
    }();
    return fn;
}

std::string envOr(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : std::string(fallback);
}

}  // namespace

void runOpenMpSingleThreaded() {
    thread_local bool done = false;
    if (done) return;
    done = true;
    if (SetLevels fn = ompSetMaxActiveLevels()) fn(0);
}

std::string configuredLanguages() { return envOr("KT_OCR_LANG", kDefaultLanguages); }

std::string tessdataFolder() { return envOr("TESSDATA_PREFIX", kDebianTessdata); }

unsigned configuredThreads() {
    if (const char* v = std::getenv("KT_OCR_THREADS"); v && *v) {
        char* end = nullptr;
        const long n = std::strtol(v, &end, 10);
        if (end && *end == '\0' && n >= 1) return static_cast<unsigned>(std::min(n, 256L));
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

EnginePool& EnginePool::shared() {
    // Never destroyed: engines may still be lent out while the process exits.
    static EnginePool* pool = new EnginePool;
    return *pool;
}

EnginePool::~EnginePool() = default;

EnginePool::Lease::Lease(EnginePool* pool, std::string languages, std::unique_ptr<tesseract::TessBaseAPI> api)
    : m_pool(pool), m_languages(std::move(languages)), m_api(std::move(api)) {}

EnginePool::Lease::Lease(Lease&& o) noexcept
    : m_pool(o.m_pool), m_languages(std::move(o.m_languages)), m_api(std::move(o.m_api)) {}

EnginePool::Lease::~Lease() {
    if (m_api) m_pool->giveBack(std::move(m_languages), std::move(m_api));
}

void EnginePool::giveBack(std::string languages, std::unique_ptr<tesseract::TessBaseAPI> api) {
    api->Clear();
    std::lock_guard lock(m_mutex);
    m_idle.push_back({std::move(languages), std::move(api)});
}

unsigned EnginePool::started(const std::string& languages) {
    std::lock_guard lock(m_mutex);
    for (const auto& [l, n] : m_started)
        if (l == languages) return n;
    return 0;
}

EnginePool::Lease EnginePool::acquire(const std::string& languages) {
    runOpenMpSingleThreaded();
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_idle.begin(); it != m_idle.end(); ++it) {
            if (it->languages != languages) continue;
            auto api = std::move(it->api);
            m_idle.erase(it);
            return Lease(this, languages, std::move(api));
        }
    }
    // Tesseract prints a long usage text and fails without saying which file is
    // missing; name it ourselves.
    const std::string folder = tessdataFolder();
    std::stringstream names(languages);
    for (std::string lang; std::getline(names, lang, '+');) {
        if (lang.empty()) continue;
        const auto file = std::filesystem::path(folder) / (lang + ".traineddata");
        std::error_code ec;
        if (!std::filesystem::is_regular_file(file, ec))
            raiseOcr(OcrErrorCode::EngineMissing, "识别引擎无法启动：找不到语言数据文件 " + file.string());
    }
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    if (api->Init(folder.c_str(), languages.c_str(), tesseract::OEM_DEFAULT) != 0)
        raiseOcr(OcrErrorCode::EngineMissing, "识别引擎无法启动：语言数据 " + languages + " 无法载入");
    // The engine's warnings (a picture without a resolution, say) are no
    // business of the host's standard error.
    api->SetVariable("debug_file", "/dev/null");
    std::lock_guard lock(m_mutex);
    auto it = std::find_if(m_started.begin(), m_started.end(), [&](auto& e) { return e.first == languages; });
    if (it == m_started.end()) m_started.emplace_back(languages, 1);
    else ++it->second;
    return Lease(this, languages, std::move(api));
}

}  // namespace kt::jocr
