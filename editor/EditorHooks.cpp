/*
 * Holds three replaceable callbacks behind free functions, so the editor can call out without
 * knowing who, if anyone, has set them.
 */
#include "EditorHooks.h"

namespace editor {

namespace {
// Built on first use, so a setter running during static initialization still finds it constructed.
WorklistRowUpdater& updater() {
    static WorklistRowUpdater u;
    return u;
}
std::function<bool()>& printerCheck() {
    static std::function<bool()> c;
    return c;
}
std::function<void(const QString&)>& preview() {
    static std::function<void(const QString&)> p;
    return p;
}
}  // namespace

void setWorklistRowUpdater(WorklistRowUpdater u) { updater() = std::move(u); }
void updateWorklistRow(const WorklistRowUpdate& update) {
    // With no updater set, the update is dropped, not queued.
    if (updater()) updater()(update);
}

void setPrinterCheck(std::function<bool()> check) { printerCheck() = std::move(check); }
void setPrintPreview(std::function<void(const QString&)> p) { preview() = std::move(p); }
bool printersInstalled() { return printerCheck() ? printerCheck()() : true; }
bool hasPrintPreview() { return static_cast<bool>(preview()); }
void showPrintPreview(const QString& reportId) {
    // Does nothing when unset; hasPrintPreview() tells callers beforehand.
    if (preview()) preview()(reportId);
}

}  // namespace editor
