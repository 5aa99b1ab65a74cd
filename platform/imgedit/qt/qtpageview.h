// The Qt face of the image edit control's page view.
#pragma once

namespace kt::imgedit::qt {

/// Registers the face with the Qt backend's view factory (once; later calls do
/// nothing). Sites that show a PageView then get a widget with Qt scroll bars
/// that draws the visible part of the page; mouse, wheel and keys go on to the
/// site, so the model sees the same input as with the painted face.
void registerFace();

}  // namespace kt::imgedit::qt
