// The report editor form: holds the widgets of one report and wires them to the
// widget-free ReportSession, which keeps the record, the state and the commands.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <QString>
#include <QVariantList>
#include <QWidget>

#include "EditorLayout.h"
#include "ReportPictures.h"
#include "ReportSession.h"
#include "WritingAids.h"

class QLabel;
class QLineEdit;
class QTreeWidget;

namespace dicomviewer {
class DicomView;
}
namespace drawpanel {
class DrawPanel;
}

namespace editor {

class ImageViewing;
class SidePanel;

class DataRecord : public QWidget {
    Q_OBJECT
public:
    explicit DataRecord(QWidget* parent = nullptr);
    ~DataRecord() override;

    // The editor on screen, or nullptr (the print preview and the related-reports window ask it).
    static DataRecord* current();

    // Hooks filled by later parts of the editor; unset they do nothing.
    struct Hooks {
        std::function<void(DataRecord&)> loadTemplate;     // F8, Buttnmbzr
        std::function<void(DataRecord&)> saveAsTemplate;   // ButtnSwmb
        std::function<void(DataRecord&)> capture;          // F9, Addpic
        std::function<void(DataRecord&)> clearViewer;      // New and Delete empty the viewer
        // Fills TreeView1 for a received study; unset, only the root node is made.
        std::function<void(QTreeWidget*, qint64 patientUid)> buildStudyTree;
        // Shows the earlier reports that a statement with bound values lists, modally.
        std::function<void(const QString& sql, const QVariantList& params)> showRelatedReports;
    };
    static Hooks& hooks();

    ReportSession& session() { return session_; }
    // The picture view's viewer and its tree, list and button handling.
    dicomviewer::DicomView* viewer() const { return dicomView_; }
    ImageViewing& imageViewing() { return *imageViewing_; }
    QTreeWidget* TreeView1() const { return treeView1_; }
    // The default capture and clearViewer hooks: the view into the lowest free picture slot;
    // the viewer and the source indicator emptied.
    void captureImage();
    void clearImage();
    // The picture column: which frame is shown, and the delete and source buttons.
    const PictureSelection& pictureSelection() const { return pictureSelection_; }
    void ButtnPicDel_Click();
    void ButtnPicDcm_Click();
    // Shows the session's record, state, pictures and view in the widgets.
    void refresh();

    // Public operations.
    void Buttnmbzr_Click();
    void ButtnNew_Click();
    void ButtnEnable_Click();
    // True when the report was saved.
    bool ButtnSave_Click();
    void ButtnDel_Click();
    void Savebj(const QString& mode) { session_.Savebj(mode); }
    void UpdateId(const QString& id) { session_.UpdateId(id); }
    QString UpdateIdout() const { return session_.UpdateIdout(); }
    void UpdateTable(bool refresh) { session_.UpdateTable(refresh); }
    void ViewSytle(const QString& style) { session_.ViewSytle(style); }
    void ButtnPrint_Click();

    QWidget* fieldWidget(Field f) const { return fields_[index(f)]; }
    QWidget* button(Button b) const { return buttons_[static_cast<int>(b)]; }
    QString fieldText(Field f) const;
    void setFieldText(Field f, const QString& text);
    // While the related-reports list is up: the field whose value found it.
    void setRelatedLookupField(std::optional<Field> f) { relatedLookupField_ = f; }
    // True when the fields or pictures hold more than the report was started with, beyond
    // the value that found the related reports.
    bool holdsUnsavedInput();

    // Writing aids: the side panel, the narrative field that last had the focus and
    // whether the last action was a suggestion's insertion.
    SidePanel* sidePanel() const { return side_; }
    QString FocusedField;
    bool WordInserted = false;
    // Inserts text at the caret of the focused narrative field (symbols, descriptions).
    void InsertPhrase(const QString& phrase);
    // The form's panels in twips as the window's size laid them out.
    const layout::FormPanels& panels() const { return panels_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildUi();
    QWidget* makeButton(Button b, const char* caption, const char* tip, const char* key, QWidget* parent);
    void fillLists();
    void applyCaptions();
    void applySkin();
    void pullFields();
    void applyState();
    void applyPictures();
    void applyStudyTree();
    void applyView();
    void applyFocus();
    void applyPanels();
    void layoutInfoPanel();
    void layoutPicturePanel();
    FieldText fieldSelection(Field f) const;
    void writeField(Field f, const FieldText& value);
    std::optional<Field> focusedNarrative() const;
    void lookupWords(Field f);
    void insertWord(const QString& word);
    // Pulls the fields, runs a command of the session and shows its outcome.
    void run(const std::function<void()>& command);

    ReportSession session_;
    std::optional<Field> relatedLookupField_;
    std::array<QWidget*, kFieldCount> fields_{};
    std::array<QWidget*, kButtonCount> buttons_{};
    std::map<QString, QLabel*> labels_;
    std::array<QLabel*, 4> picload_{};
    std::array<QWidget*, 4> shapeSelR_{};
    std::array<QLineEdit*, 4> txtdicompic_{};
    std::array<QLineEdit*, 4> txtdicomxh_{};
    QTreeWidget* treeView1_ = nullptr;
    dicomviewer::DicomView* dicomView_ = nullptr;
    PictureSelection pictureSelection_;
    int picturesEmptied_ = 0;  // the session's count when the selection was last kept
    QWidget* buttnPicDel_ = nullptr;
    QWidget* buttnPicDcm_ = nullptr;
    void applySelection();
    std::unique_ptr<ImageViewing> imageViewing_;
    layout::FormPanels panels_;
    drawpanel::DrawPanel* pictool_ = nullptr;
    drawpanel::DrawPanel* picbottom_ = nullptr;
    drawpanel::DrawPanel* picdata_ = nullptr;
    drawpanel::DrawPanel* picdata2_ = nullptr;
    drawpanel::DrawPanel* picpic_ = nullptr;
    drawpanel::DrawPanel* rpt_ = nullptr;
    QWidget* pictitle_ = nullptr;
    QWidget* picdataLine_ = nullptr;
    QWidget* rptLine_ = nullptr;
    QWidget* linetool1_ = nullptr;
    QWidget* linetool2_ = nullptr;
    QWidget* dcmtool_ = nullptr;
    SidePanel* side_ = nullptr;
    bool settingText_ = false;  // the program writes a field: no lookup
    QWidget* buttninfo_ = nullptr;
    QWidget* buttnpic_ = nullptr;
};

}  // namespace editor
