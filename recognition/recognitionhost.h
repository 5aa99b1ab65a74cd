// What the recognition code needs of the control that holds it.
#pragma once

#include <string>

#include "common/dispatch.h"

namespace kt::scancore {
class ViewerCore;
}

namespace kt::recognition {

/// The scan-and-recognise control as its recognition sees it: the viewing core
/// with its components and error report, the form-open and have-result flags, the
/// events the recognition raises, the log, and what the recognition asks of the
/// result window the control owns. The result-window members raise error 91 when
/// there is no window.
class RecognitionHost {
public:
    virtual ~RecognitionHost() = default;

    virtual scancore::ViewerCore& core() = 0;
    virtual bool formOpen() const = 0;

    // --- the result window ---------------------------------------------------------------
    /// The window engine KtTextOCR; null without a window or engine.
    virtual Dispatch* textEngine() = 0;
    /// A field-menu result into the field's row of the grid.
    virtual void SetDataIntomsfField(const std::string& name, const std::string& value) = 0;
    /// Whole-page recognition of the working document in the window.
    virtual void ShowTextOCRResult() = 0;
    /// Shows the window modally, owned by the control; returns when it is hidden.
    virtual void showResultWindow() = 0;

    virtual bool haveResult() const = 0;
    /// Sets the have-result flag (when it is not set yet) and lets btnResFrm follow it.
    virtual void noteResult() = 0;

    virtual void firePreAreaRecog() = 0;
    virtual void fireAreaRecog(const std::string& text) = 0;
    virtual void fireShowResultWindow() = 0;

    /// Appends one line to the control's log file.
    virtual void writeLog(const std::string& line) = 0;
};

}  // namespace kt::recognition
