// A picture box: a container that shows a picture and can be painted on.
#pragma once

#include <memory>

#include "container.h"

namespace kt::forms {

/// A picture box. Paint handlers draw on an off-screen image of the box's size (in
/// pixels) over the back colour and the picture; the backend copies the image to the
/// screen in one operation. It holds other controls (a working surface, a progress
/// strip) and disabling it keeps them from taking input.
class PictureBox : public Container {
public:
    /// The picture drawn at the top left, unscaled; nullptr for none.
    const std::shared_ptr<const Image>& picture() const { return m_picture; }
    void setPicture(std::shared_ptr<const Image> picture);
    /// 0 none, 1 fixed single.
    int borderStyle() const { return m_borderStyle; }
    void setBorderStyle(int style);
    bool canTakeFocus() const override { return true; }
    void paintContent(Painter& painter) override;

protected:
    PictureBox(std::string name, int index);
    friend class Container;

private:
    std::shared_ptr<const Image> m_picture;
    int m_borderStyle = 1;
};

}  // namespace kt::forms
