// The progress strip of whole-page recognition: picContain with the track
// picProgress, its bar picInner and the caption lblProgressText.
#pragma once

#include <string>

namespace kt::forms {
class Label;
class PictureBox;
class UserControl;
}  // namespace kt::forms

namespace kt::recognition {

/// Created hidden on the control's surface (beside the working surface, which it
/// replaces while a run goes on). The bar is repainted at once whenever it moves,
/// so it advances during a run that blocks the thread.
class ProgressStrip {
public:
    /// Design geometry of picContain, twips.
    static constexpr float kLeft = 210, kTop = 4590, kWidth = 4935, kHeight = 1215;

    explicit ProgressStrip(forms::UserControl& surface);

    /// Centres the strip horizontally and at a third of the height, shows it with
    /// the bar at 5 %, and puts up the hourglass on the strip, the control and the
    /// screen. The working surface is the caller's to hide.
    void start();
    /// The bar at `done` of `total` (nothing for a total of 0), painted at once.
    void advance(int done, int total);
    /// The bar full, the strip hidden, the default pointer back everywhere.
    void finish();

    void setCaption(const std::string& caption);
    forms::PictureBox& container() const { return *m_contain; }
    forms::PictureBox& track() const { return *m_progress; }
    forms::PictureBox& bar() const { return *m_inner; }
    forms::Label& caption() const { return *m_text; }

private:
    void setPointers(bool busy);
    void setBarWidth(float twips);

    forms::UserControl& m_surface;
    forms::PictureBox* m_contain = nullptr;
    forms::PictureBox* m_progress = nullptr;
    forms::PictureBox* m_inner = nullptr;
    forms::Label* m_text = nullptr;
};

}  // namespace kt::recognition
