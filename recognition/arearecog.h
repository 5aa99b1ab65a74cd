// Area recognition of KtOCRCtl: the field menu built from the field definitions,
// an area of the shown page cut out at full resolution and read by the area engine,
// the text handed to the host (form-open mode) or to a field of the result window.
#pragma once

#include <cstdint>
#include <string>

#include "common/dispatch.h"
#include "scancore/viewercore.h"

namespace kt::forms {
class Menu;
class PictureBox;
}  // namespace kt::forms

namespace kt::recognition {

class RecognitionHost;

/// Press and release points of a drag on the page view, in display pixels of the
/// shown page (not yet divided by the zoom).
using DragPoints = scancore::ViewerCore::DragLine;

/// The procedures of area recognition. Each one that traps reports through the
/// host's DisplayError with its own label and returns normally.
class AreaRecognition {
public:
    /// Caption of the field menu's first item while no fields are defined.
    static constexpr const char* kNoFields = "表头属性";

    explicit AreaRecognition(RecognitionHost& host);
    ~AreaRecognition();
    AreaRecognition(const AreaRecognition&) = delete;
    AreaRecognition& operator=(const AreaRecognition&) = delete;

    /// The field menu from a node list of `prop` elements: item i is captioned with
    /// the name of prop i. Items of an earlier build beyond the first are removed
    /// first. Label "SetFieldMenu".
    void SetFieldMenu(Dispatch& props);
    /// The field menu as designed: item 0 alone, captioned "表头属性" (no fields).
    void ClearFieldMenu();
    /// After a left drag on the shown page: a drag of less than 3 pixels either way
    /// does nothing; in form-open mode the area goes to the host (setFieldComm);
    /// without fields the selection is removed; otherwise the field menu pops up
    /// at the pointer and the chosen field gets the area's text.
    void dragged(const DragPoints& points);

    /// Form-open path: PreAreaRecog, the area read, its text logged and raised in
    /// AreaRecog. Label "setFieldComm".
    void setFieldComm();
    /// Field path: the area read into the field of item `index`. Label
    /// "mnuPropName_Click".
    void mnuPropName_Click(int index);

    /// Creates and places the area engine unless one exists; false after reporting
    /// a failure. Label "AddOcrEngine".
    bool AddOcrEngine();
    /// Cuts the area into a new "~Kt….bmp" of the temporary folder in the page type
    /// of the shown page and hands it to FileUpdate; returns its name, "" after a
    /// failure. Label "SaveAreaAsTempBmp".
    std::string SaveAreaAsTempBmp(std::int16_t x1, std::int16_t x2, std::int16_t y1, std::int16_t y2);
    /// Cuts the rectangle of the page image that the drag covers, at full
    /// resolution, from the working document straight into the bitmap file `path`.
    /// Label "SaveTempArea".
    bool SaveTempArea(std::int16_t x1, std::int16_t x2, std::int16_t y1, std::int16_t y2, const std::string& path);

    /// The area engine; null except during a recognition (or after one that failed).
    const Ref<Dispatch>& engine() const { return m_engine; }
    const DragPoints& points() const { return m_points; }

private:
    forms::Menu& popup() const;
    void connectItem(forms::Menu& item);
    /// Steps shared by both paths: the area bitmap becomes page 1 of the engine and
    /// its whole extent the region.
    void loadArea();
    void removeEngine();
    void clearSelection();

    RecognitionHost& m_host;
    DragPoints m_points;
    Ref<Dispatch> m_engine;
    forms::PictureBox* m_engineHolder = nullptr;
};

}  // namespace kt::recognition
