// The report editor without its widgets: the record, the members the openers set,
// the enabled state of fields and buttons, and the commands New, Modify, Delete,
// Copy, Clear, Save, Print and the closing prompt.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include "ReportFields.h"

namespace editor {

enum class Button {
    ButtnNew, ButtnEnable, ButtnDel, ButtnCopy, ButtnPrint,
    ButtnSave, Buttnmbzr, ButtnSwmb, ButtnClear, ButtnBack, Addpic
};
constexpr int kButtonCount = 11;
const char* buttonName(Button b);

struct PictureSlot {
    QString tag;        // the picture file's full path while the slot holds a picture
    QString dicomPath;  // Txtdicompic
    QString frame;      // Txtdicomxh
};

struct FocusRequest {
    Field field;
    bool selectAll = false;
};

// The dictionary lists filled at load.
struct DictionaryLists {
    QVector<QPair<QString, int>> sections;   // ksname, ksid
    QStringList users, doctors, stents, catheters, contrasts, vessels;
};

// Label name -> caption from the report items; empty when the items give none.
std::map<QString, QString> LoadReportCaptions();

class ReportSession {
public:
    ReportSession();

    // The load sequence's data steps: settings, captions, lists, defaults. `symbols` is the
    // step after the lists; when it fails the sequence ends there. Returns whether every
    // step ran.
    bool load(const std::function<bool()>& symbols = {});

    ReportRecord record;
    std::array<PictureSlot, 4> pictureSlots;
    QString studyRootKey;   // key of the study tree's first node ("top" + PatientUID), empty without tree
    // Counts the emptyings of the picture slots (New, Delete, a report opened); the editor
    // hides its selection frame on each.
    int picturesEmptied = 0;

    // Members.
    QString EditMode;
    QString ReportId;
    QString MachineName;
    QString DicomRoot;
    bool RefreshMainList = false;
    int ViewMode = 0;
    int FitToScreen = 0;
    int SidePanelTab = 0;
    int DescriptionCategory = 0;
    std::map<QString, QString> captions;
    DictionaryLists lists;

    void Savebj(const QString& mode) { EditMode = mode; }
    void UpdateId(const QString& id) { ReportId = id; }
    QString UpdateIdout() const { return ReportId; }
    void UpdateTable(bool refresh) { RefreshMainList = refresh; }
    void ViewSytle(const QString& style) { ViewMode = style.trimmed() == QLatin1String("1") ? 1 : 0; }

    bool fieldsEnabled() const { return fieldsEnabled_; }
    void setFieldsEnabled(bool on) { fieldsEnabled_ = on; }
    bool isEnabled(Button b) const { return buttons_[static_cast<int>(b)]; }
    void setEnabled(Button b, bool on) { buttons_[static_cast<int>(b)] = on; }
    void setRecordButtons(bool on);
    // Save, template load, clear; save-as-template only with right 5.
    void setEditingButtons(bool on);
    // Fields, capture and editing buttons on, record buttons off.
    void enterEditing();

    // Commands. Each shows its own messages.
    void newReport();
    void modify();
    void deleteReport();
    void copy();
    void clear();
    bool save();
    void print();
    // The closing prompt: true when the editor may close.
    bool confirmClose();
    // Writes the side-panel tab and description category to options.ini.
    void storeSidePanelSettings() const;

    // Pictures, flags and study tree emptied (New, Delete).
    void emptyImages();

    // The record and pictures as the report was last started or opened for editing; true
    // when the record or the pictures differ from them, field `except` left out.
    void keepAsStarted();
    bool changedSinceStarted(std::optional<Field> except = std::nullopt) const;

    // The field to focus after the last command, once.
    std::optional<FocusRequest> takeFocusRequest();

private:
    // Right 1, and right 2 or ownership of the stored report; shows refusal when not.
    bool mayChange(const QString& refusal);
    qint64 sourceStudy() const;

    bool fieldsEnabled_ = false;
    std::array<bool, kButtonCount> buttons_{};
    ReportRecord startedRecord_;
    std::array<PictureSlot, 4> startedPictures_;
    std::optional<FocusRequest> focus_;
};

}  // namespace editor
