// EnginePool: initialised Tesseract engines shared by the whole process.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tesseract {
class TessBaseAPI;
}

namespace kt::jocr {

/// The languages engines load: KT_OCR_LANG, else "chi_sim" (the best of the
/// choices measured on Chinese office pages; see the README).
std::string configuredLanguages();
/// The folder of the traineddata files: TESSDATA_PREFIX, else the Debian folder.
std::string tessdataFolder();
/// Worker threads for one page: KT_OCR_THREADS, else the number of cores.
unsigned configuredThreads();

/// Tesseract's LSTM opens OpenMP parallel regions of its own. Many engines at
/// once with OpenMP's default threading oversubscribe the cores (a line then
/// takes many times as long), and OMP_THREAD_LIMIT is read only when libgomp
/// loads, before any code of ours runs. This makes every parallel region that the
/// calling thread meets run on that thread alone (zero active levels, a setting
/// each thread holds for itself). EnginePool::acquire calls it for its caller.
void runOpenMpSingleThreaded();

/// Starting a Tesseract engine reads its models (the Chinese one takes a good part
/// of a second), so engines are kept once started and lent out again: an engine is
/// used by one thread at a time and goes back to the pool when its lease ends.
/// Engines run single-threaded on the thread that borrowed them, since the
/// parallelism comes from running several of them at once.
class EnginePool {
public:
    /// The pool of the process.
    static EnginePool& shared();

    /// An engine on loan; returned to the pool by the destructor. Its settings
    /// (page segmentation, image) are the borrower's to set.
    class Lease {
    public:
        Lease(Lease&&) noexcept;
        Lease& operator=(Lease&&) = delete;
        ~Lease();
        tesseract::TessBaseAPI& api() const { return *m_api; }

    private:
        friend class EnginePool;
        Lease(EnginePool* pool, std::string languages, std::unique_ptr<tesseract::TessBaseAPI> api);
        EnginePool* m_pool;
        std::string m_languages;
        std::unique_ptr<tesseract::TessBaseAPI> m_api;
    };

    /// Lends an idle engine for `languages` ("chi_sim", "chi_sim+eng"), starting a
    /// new one when none is idle. Throws ComError with a Chinese description when a
    /// language's traineddata is missing or the engine does not start.
    Lease acquire(const std::string& languages);

    /// Engines started so far for `languages` (idle and lent).
    unsigned started(const std::string& languages);

    ~EnginePool();

private:
    struct Idle {
        std::string languages;
        std::unique_ptr<tesseract::TessBaseAPI> api;
    };
    void giveBack(std::string languages, std::unique_ptr<tesseract::TessBaseAPI> api);

    std::mutex m_mutex;
    std::vector<Idle> m_idle;
    std::vector<std::pair<std::string, unsigned>> m_started;
};

}  // namespace kt::jocr
