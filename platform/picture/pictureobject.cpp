/*
 * Offers a Picture to automation callers through a table of property getters, and turns load
 * failures into numbered errors. loadPicture maps the path, loads the file and wraps the result,
 * while from() goes the other way and hands C++ code the Picture inside an object.
 */
#include "pictureobject.h"

#include "common/paths.h"

namespace kt::picture {

namespace {
constexpr int kInvalidPicture = 481;
}

const TypeInfo& StdPicture::info() {
    static const TypeInfo t =
        Members<StdPicture>("Picture", Guid::of("{2D1147D0-B92B-4B09-9861-4782167D1A45}"))
            .get("Handle", 0, VT_I4, [](StdPicture&) { return Variant(std::int32_t(0)); })
            .get("Type", 3, VT_I2, [](StdPicture& s) {
                const PictureFormat f = s.m_picture.format();
                return Variant(std::int16_t(f == PictureFormat::None ? 0 : f == PictureFormat::Ico ? 3 : 1));
            })
            .get("Width", 4, VT_I4, [](StdPicture& s) { return Variant(std::int32_t(s.m_picture.himetricSize().width())); })
            .get("Height", 5, VT_I4, [](StdPicture& s) { return Variant(std::int32_t(s.m_picture.himetricSize().height())); })
            .build();
    return t;
}

const Picture* StdPicture::from(const Variant& v) {
    auto* p = dynamic_cast<StdPicture*>(v.deref().dispatch());
    // The pointer leads into the object, so it is valid only while something keeps that object
    // alive.
    return p ? &p->m_picture : nullptr;
}

Ref<StdPicture> loadPicture(std::string_view path) {
    PictureFile f = loadPictureFile(mapPath(path));
    // Tested first, because an unreadable file also has a null picture and would otherwise raise
    // 481.
    if (f.length < 0) raiseVb(vberr::FileNotFound);
    if (f.picture.isNull()) raiseVb(kInvalidPicture, "图片无效");
    return Ref<StdPicture>(new StdPicture(std::move(f.picture)));
}

}  // namespace kt::picture
