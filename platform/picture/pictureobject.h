// StdPicture: the picture object of the platform's standard picture loading.
#pragma once

#include <string_view>

#include "common/dispatch.h"
#include "picture.h"

namespace kt::picture {

/// A loaded picture as an automation object, the kind LoadPicture hands out:
/// Handle (0, always 0 here: there are no GDI handles), Type (3, 1 for a bitmap,
/// 3 for an icon, 0 for none), Width (4) and Height (5) in HIMETRIC units at 96
/// dpi. Components that take a picture argument reach the pixels with
/// StdPicture::from.
class StdPicture : public Dispatch {
public:
    explicit StdPicture(Picture picture) : m_picture(std::move(picture)) {}

    static const TypeInfo& info();
    const TypeInfo& typeInfo() const override { return info(); }

    const Picture& picture() const { return m_picture; }

    /// The picture an argument carries: a StdPicture object, or nullptr when the
    /// argument is no picture object.
    static const Picture* from(const Variant& v);

private:
    Picture m_picture;
};

/// LoadPicture: reads the picture file at `path` (a Windows or POSIX path). Throws
/// ComError 53 (文件未找到) when the file cannot be read and 481 (图片无效) when it
/// holds no picture.
Ref<StdPicture> loadPicture(std::string_view path);

}  // namespace kt::picture
