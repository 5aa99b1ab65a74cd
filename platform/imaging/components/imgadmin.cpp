// ImgAdmin: member table, the path property with its check, unique names,
// file removal and the page operations.

#include "imgadmin.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

#include "comerrors.h"
#include "common/paths.h"
#include "guids.h"
#include "imaging/pageedit.h"
#include "imaging/tiffdocument.h"
#include "imaging/uniquename.h"

namespace kt::imaging::components {

namespace {

constexpr const char* kSource = "ImgAdmin";

}  // namespace

const TypeInfo& ImgAdmin::info() {
    // The table is built once, at the first call, and shared by all instances. Its lambdas turn
    // the dispatch arguments into UTF-8 strings and integers and call the public members, so the
    // order of the declared parameters must match the `args` indexes.
    static const TypeInfo t =
        Members<ImgAdmin>("_DImgAdmin", kIidImgAdmin)
            .help("Image administration control")
            .prop("Image", kImage, VT_BSTR, [](ImgAdmin& a) { return Variant(a.image()); },
                  [](ImgAdmin& a, Variant& v) { a.setImage(v.bstr().utf8()); })
            .get("StatusCode", kStatusCode, VT_I2, [](ImgAdmin& a) { return Variant(a.statusCode()); })
            .method("GetUniqueName", kGetUniqueName, {ref("Path", VT_BSTR), in("Template", VT_BSTR), in("Extension", VT_BSTR)},
                    VT_BSTR,
                    [](ImgAdmin& a, Args args) {
                        return Variant(a.GetUniqueName(args[0].bstr().utf8(), args[1].bstr().utf8(), args[2].bstr().utf8()));
                    })
            .sub("Delete", kDelete, {in("Object", VT_BSTR)}, [](ImgAdmin& a, Args args) { a.Delete(args[0].bstr().utf8()); })
            .sub("DeletePages", kDeletePages, {in("StartPage", VT_I4), in("Count", VT_I4)},
                 [](ImgAdmin& a, Args args) { a.DeletePages(args[0].i4(), args[1].i4()); })
            .sub("Replace", kReplace,
                 {in("Source", VT_BSTR), in("SourcePage", VT_I4), in("DestinationPage", VT_I4), in("Count", VT_I4)},
                 [](ImgAdmin& a, Args args) { a.Replace(args[0].bstr().utf8(), args[1].i4(), args[2].i4(), args[3].i4()); })
            .build();
    return t;
}

void ImgAdmin::run(const std::function<void()>& operation) { runWithStatus(m_status, kSource, operation); }

std::filesystem::path ImgAdmin::imagePath() const {
    // Callers ask for the path inside run, so a missing file name becomes a status and an
    // automation error like any other failure.
    if (m_image.empty()) throw ImagingError(ErrorCode::InvalidArgument, "no file has been given");
    return mapPath(m_image);
}

void ImgAdmin::setImage(const std::string& path) {
    // The path is kept even when the check below fails; a later page operation then works on that
    // same path and reports its own failure.
    m_image = path;
    if (path.empty()) {
        m_status = 0;
        return;
    }
    try {
        // The opened document is dropped at once; opening serves only to find out whether the file
        // can be read. run has already stored the status when the error is caught.
        run([&] { TiffDocument::open(mapPath(path)); });
    } catch (const ComError&) {
        // The caller asks the status; setting a path is not an error by itself.
    }
}

std::string ImgAdmin::GetUniqueName(const std::string& folder, const std::string& prefix, const std::string& extension) {
    std::string name;
    // A failure leaves through run as an exception, so the empty `name` is not returned in its
    // place.
    run([&] { name = uniqueFileName(mapPath(folder), prefix, extension); });
    return name;
}

void ImgAdmin::Delete(const std::string& path) {
    run([&] {
        // Works on the path given, not on the Image property, which keeps its value even if it
        // names the removed file. The error text shows the path as the caller wrote it, not the
        // mapped one.
        const std::filesystem::path file = mapPath(path);
        if (::unlink(file.c_str()) != 0) throwErrno(errno, "cannot remove \"" + path + "\"", ErrorCode::AccessDenied);
    });
}

void ImgAdmin::DeletePages(std::int32_t firstPage, std::int32_t count) {
    // Page numbers count from 1; the index is taken in 64 bits, where
    // INT32_MIN - 1 still exists and is refused with the number as given.
    run([&] { deletePages(imagePath(), std::int64_t{firstPage} - 1, count); });
}

void ImgAdmin::Replace(const std::string& sourcePath, std::int32_t sourcePage, std::int32_t targetPage,
                       std::int32_t count) {
    run([&] {
        // Both page numbers are turned into indexes from 0: target page 3 and source page 1 become
        // 2 and 0. The count is passed on as given, and the target comes before the source, the
        // reverse of this method's own order.
        replacePages(imagePath(), std::int64_t{targetPage} - 1, mapPath(sourcePath), std::int64_t{sourcePage} - 1, count);
    });
}

}  // namespace kt::imaging::components
