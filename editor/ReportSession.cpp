/*
 * Holds the state of one report being viewed or edited and carries out the editor's commands on
 * it, without touching a widget. load fills the settings and lists; newReport, modify and copy
 * then unlock the fields and set EditMode to "insert" or "update", which decides what save writes.
 * A successful save or a deletion locks the fields again and passes the change to the worklist.
 * What is allowed depends on the shared UserRights, and which worklist rows change depends on the
 * shared ListMode. Each command sets the button states itself, and confirmClose reads the state of
 * ButtnSave to tell whether a report is still unsaved.
 */
#include "ReportSession.h"

#include "EditorHooks.h"
#include "ImageViewing.h"
#include "Mmain.h"
#include "ModADOconnect.h"
#include "Modini.h"
#include "PictureSlots.h"
#include "ProgramFolder.h"
#include "ReportStore.h"
#include "ReportValidation.h"
#include "dialogs/MessageBox.h"
#include "text/StoredText.h"

namespace editor {

using dialogs::Answer;
using dialogs::Buttons;
using dialogs::Icon;
using foundation::CurrentUserName;
using foundation::UserRights;

namespace {
const QString kTipTitle = QStringLiteral("提示");
const QString kErrorTitle = QStringLiteral("错误");
const QString kSystemErrorTitle = QStringLiteral("系统错误");
// Evaluated once during static initialization, so the text stays the same for the whole run.
const QString kNoEditRight = foundation::rightRefusalText(1);
const QString kModifyRefused = QStringLiteral("你没有修改其他人所建报告的权限，操作取消");
const QString kDeleteRefused = QStringLiteral("你没有删除其他人所建报告的权限，操作取消");

QString ini(const char* section, const char* key) {
    return foundation::ReadIni(QString::fromLatin1(section), QString::fromLatin1(key), QString(),
                               foundation::settingsFile());
}
// A missing entry or one that is not a number gives 0, because toInt returns 0 when it fails.
int iniNumber(const char* section, const char* key) { return ini(section, key).trimmed().toInt(); }

// Runs one dictionary statement; false (after the message) when it failed.
bool fillList(const char* sql, const std::function<void(const foundation::RecordSet&, int)>& add) {
    const auto s = foundation::QueryRecords(QString::fromLatin1(sql));
    // An empty dictionary is no error: its list stays empty and the load goes on.
    if (s.errorNumber() == foundation::StatusCollection::kNoRows) return true;
    if (!s.ok()) {
        dialogs::messageBox(s.errorText(), Icon::Critical, Buttons::Ok, kErrorTitle);
        return false;
    }
    const auto rows = s.data();
    // Column 1 holds the text to list, so a row with null there is left out.
    for (int i = 0; i < rows->RecordCount(); ++i)
        if (!rows->value(i, 1).isNull()) add(*rows, i);
    return true;
}
}  // namespace

const char* buttonName(Button b) {
    // Indexed by the enum value, so the names must stay in the order of Button.
    static const char* const names[kButtonCount] = {"ButtnNew",  "ButtnEnable", "ButtnDel",  "ButtnCopy",
                                                    "ButtnPrint", "ButtnSave",  "Buttnmbzr", "ButtnSwmb",
                                                    "ButtnClear", "ButtnBack",  "Addpic"};
    return names[static_cast<int>(b)];
}

std::map<QString, QString> LoadReportCaptions() {
    // Position k belongs to the k-th row in xmid order, counted from 0: row 7 captions Label32.
    // The two nullptr entries, rows 21 and 22, have no label and are skipped.
    static const char* const labels[25] = {"Label1",  "Label2",  "Label3",  "Label4",  "Label5",
                                           "Label6",  "Label7",  "Label32", "Label8",  "Label33",
                                           "Label9",  "Label10", "Label12", "Label11", "Label13",
                                           "Label34", "Label18", "Label14", "Label15", "Label17",
                                           "Label16", nullptr,   nullptr,   "Label19", "Label20"};
    std::map<QString, QString> out;
    const auto s = foundation::QueryRecords(QStringLiteral("select * from bgxm order by xmid"));
    if (!s.ok()) {
        if (s.errorNumber() != foundation::StatusCollection::kNoRows)
            dialogs::messageBox(s.errorText(), Icon::Critical, Buttons::Ok, kErrorTitle);
        return out;
    }
    const auto rows = s.data();
    // Rows are matched to labels by position alone, so with any other count no caption is taken at
    // all.
    if (rows->RecordCount() != 25) {
        dialogs::messageBox(QStringLiteral("打印项目设置错误"), Icon::Critical, Buttons::Ok, kErrorTitle);
        return out;
    }
    for (int k = 0; k < 25; ++k)
        if (labels[k] && !rows->value(k, 1).isNull()) out[QString::fromLatin1(labels[k])] = rows->text(k, 1);
    return out;
}

// Every button starts enabled while the fields start locked; load and the commands switch them
// from there.
ReportSession::ReportSession() { buttons_.fill(true); }

bool ReportSession::load(const std::function<bool()>& symbols) {
    record[Field::ComboAge] = QStringLiteral("岁");
    record[Field::Text3] = QStringLiteral("男");
    if (!UserRights[5]) setEnabled(Button::ButtnSwmb, false);
    DicomRoot = currentReceiveFolder();
    FitToScreen = iniNumber("system", "kz");
    captions = LoadReportCaptions();

    DictionaryLists& l = lists;
    // Makes the callback that appends column 1 to the given list. It holds the list by reference,
    // which is fine here because the lists are members and the callbacks are used only during
    // load.
    auto names = [](QStringList& list) {
        return [&list](const foundation::RecordSet& rs, int i) { list << rs.text(i, 1); };
    };
    // The && chain stops at the first failed query. Lists filled before it keep their rows, and
    // load returns false.
    const bool listed =
        fillList("select * from section",
                 [&l](const foundation::RecordSet& rs, int i) {
                     l.sections.append({rs.text(i, 1), rs.text(i, 0).trimmed().toInt()});
                 }) &&
        fillList("select * from \"user\"", names(l.users)) && fillList("select * from doctor", names(l.doctors)) &&
        fillList("select * from checkjs", names(l.stents)) && fillList("select * from checkxl", names(l.catheters)) &&
        fillList("select * from checkzy", names(l.contrasts)) &&
        fillList("select * from bodypart", names(l.vessels));
    if (!listed) return false;
    // An empty function counts as passed. When the step fails, the reporter, date, machine name
    // and side-panel settings below are not set.
    if (symbols && !symbols()) return false;

    record[Field::Text12] = CurrentUserName;
    record[Field::Text9] = todayText();
    record[Field::Text10] = QStringLiteral("1");
    MachineName = ini("system", "machine");
    DescriptionCategory = iniNumber("system", "mrms");
    SidePanelTab = iniNumber("system", "fzindex");
    return true;
}

void ReportSession::setRecordButtons(bool on) {
    for (Button b : {Button::ButtnNew, Button::ButtnEnable, Button::ButtnDel, Button::ButtnCopy, Button::ButtnPrint})
        setEnabled(b, on);
}

void ReportSession::setEditingButtons(bool on) {
    for (Button b : {Button::ButtnSave, Button::Buttnmbzr, Button::ButtnClear}) setEnabled(b, on);
    setEnabled(Button::ButtnSwmb, on && UserRights[5]);
}

void ReportSession::enterEditing() {
    fieldsEnabled_ = true;
    setEnabled(Button::Addpic, true);
    setRecordButtons(false);
    setEditingButtons(true);
    // The snapshot is taken last, so that changedSinceStarted compares with the state in which
    // editing began.
    keepAsStarted();
}

void ReportSession::keepAsStarted() {
    startedRecord_ = record;
    startedPictures_ = pictureSlots;
}

// With no `except` given, a field never equals the empty optional, so every field is compared. The
// pictures are compared in any case.
bool ReportSession::changedSinceStarted(std::optional<Field> except) const {
    for (int i = 0; i < 4; ++i) {
        const PictureSlot& now = pictureSlots[i];
        const PictureSlot& then = startedPictures_[i];
        if (now.tag != then.tag || now.dicomPath != then.dicomPath || now.frame != then.frame) return true;
    }
    // A text stored with CR LF or lone CR breaks comes back from its field with LF: the same lines.
    for (const FieldInfo& f : fieldInfos())
        if (f.field != except
            && storedtext::withLineFeeds(record[f.field]) != storedtext::withLineFeeds(startedRecord_[f.field]))
            return true;
    return false;
}

void ReportSession::emptyImages() {
    for (PictureSlot& p : pictureSlots) p = PictureSlot{};
    // The counter rises even when the slots were already empty, so an observer sees each call.
    ++picturesEmptied;
    clearPictureSlotFlags();
    // Without the key sourceStudy() gives 0, so a report inserted after this is tied to no study
    // unless a new key is set.
    studyRootKey.clear();
}

std::optional<FocusRequest> ReportSession::takeFocusRequest() {
    // Copied out before the reset, so a second call returns nothing until a command asks for focus
    // again.
    auto f = focus_;
    focus_.reset();
    return f;
}

bool ReportSession::mayChange(const QString& refusal) {
    if (!UserRights[1]) {
        dialogs::messageBox(kNoEditRight, Icon::Information, Buttons::Ok, kTipTitle);
        return false;
    }
    if (UserRights[2]) return true;
    // The reporter on the form counts only when the report has no id or no stored reporter is
    // found; otherwise the stored one decides, whatever Text12 now says.
    QString owner = record[Field::Text12];
    if (!ReportId.isEmpty())
        if (auto stored = storedReporter(ReportId)) owner = *stored;
    if (owner != CurrentUserName) {
        dialogs::messageBox(refusal, Icon::Information, Buttons::Ok, kTipTitle);
        return false;
    }
    return true;
}

qint64 ReportSession::sourceStudy() const {
    // The first three characters are the "top" prefix: "top42" gives 42, while "top" alone or
    // "topx" gives 0, which stands for no study.
    if (studyRootKey.size() <= 3) return 0;
    bool ok = false;
    const qint64 uid = studyRootKey.mid(3).toLongLong(&ok);
    return ok ? uid : 0;
}

void ReportSession::newReport() {
    if (!UserRights[1]) {
        dialogs::messageBox(kNoEditRight, Icon::Information, Buttons::Ok, kTipTitle);
        return;
    }
    // "insert" with an empty ReportId makes the next save create a report instead of rewriting the
    // one shown before.
    EditMode = QStringLiteral("insert");
    ReportId.clear();
    fieldsEnabled_ = true;
    writeBlankReport(record, CurrentUserName);
    setEnabled(Button::Addpic, true);
    focus_ = FocusRequest{Field::Text1};
    emptyImages();
    setRecordButtons(false);
    setEditingButtons(true);
    // Has to follow the blank record and the emptied slots, or an untouched new report would count
    // as changed.
    keepAsStarted();
}

void ReportSession::modify() {
    if (!mayChange(kModifyRefused)) return;
    enterEditing();
    // ReportId is kept, as save() needs it to know which report to update.
    EditMode = QStringLiteral("update");
}

void ReportSession::copy() {
    if (!UserRights[1]) {
        dialogs::messageBox(kNoEditRight, Icon::Information, Buttons::Ok, kTipTitle);
        return;
    }
    EditMode = QStringLiteral("insert");
    // Only the id is dropped: the record, pictures and study key stay and go into the new report.
    ReportId.clear();
    enterEditing();
    record[Field::Text9] = todayText();
    record[Field::Text12] = CurrentUserName;
    // enterEditing took its snapshot before the date and reporter were replaced; taking it again
    // keeps those two from counting as user changes.
    keepAsStarted();
}

void ReportSession::clear() {
    if (!fieldsEnabled_) return;
    // The pictures and the snapshot are left alone, so clearing a filled record counts as a
    // change.
    writeBlankReport(record, CurrentUserName, true);
    focus_ = FocusRequest{Field::Text1};
}

void ReportSession::deleteReport() {
    if (ReportId.isEmpty()) {
        dialogs::messageBox(QStringLiteral("新建状态下不能删除报告记录"), Icon::Critical, Buttons::Ok,
                            kSystemErrorTitle);
        return;
    }
    if (!mayChange(kDeleteRefused)) return;
    if (dialogs::messageBox(QStringLiteral("你将删除本报告,删除后将不能恢复,请确认是否删除?"), Icon::None,
                            Buttons::OkCancel, kTipTitle, Answer::Cancel) != Answer::Ok)
        return;
    const DeleteResult r = DeleteReportRecord(ReportId);
    if (!r.status.ok()) {
        dialogs::messageBox(r.status.errorText(), Icon::Critical, Buttons::Ok, kSystemErrorTitle);
        return;
    }
    // The row is found by ReportId, so this must run before the id is cleared below.
    if (foundation::ListMode == 1 && RefreshMainList)
        updateWorklistRow({WorklistRowUpdate::Action::Remove, 1, ReportId, {}});
    // Here rows are keyed by patientUid, and one deletion can touch several studies. Study 42 with
    // an empty status gets "新" in cell 8 and an empty cell 9; any other status gives "完成" and that
    // status.
    if (foundation::ListMode == 2)
        for (const StudyStatus& s : r.studies)
            updateWorklistRow({WorklistRowUpdate::Action::Rewrite, 2, QString::number(s.patientUid),
                               {{8, s.status.isEmpty() ? QStringLiteral("新") : QStringLiteral("完成")}, {9, s.status}}});

    fieldsEnabled_ = false;
    writeBlankReport(record, CurrentUserName);
    setEnabled(Button::Addpic, false);
    emptyImages();
    ReportId.clear();
    setEnabled(Button::ButtnNew, foundation::ListMode != 2 && UserRights[1]);
    for (Button b : {Button::ButtnEnable, Button::ButtnDel, Button::ButtnPrint, Button::ButtnCopy})
        setEnabled(b, false);
}

bool ReportSession::save() {
    if (!fieldsEnabled_) return false;
    const bool insert = EditMode == QLatin1String("insert");
    // An EditMode other than the two known ones writes nothing, and no message is shown.
    if (!insert && EditMode != QLatin1String("update")) return false;
    if (auto failure = CheckReport(record)) {
        dialogs::messageBox(failure->message, Icon::Critical, Buttons::Ok, kErrorTitle);
        // The view is switched first when the failing field needs it, then the focus request names
        // that field.
        if (failure->infoView) ViewMode = 0;
        focus_ = FocusRequest{failure->field, failure->selectAll};
        return false;
    }
    // Rights are tested again at the moment of writing. mayChange shows its own refusal, so only
    // the insert case needs a message here.
    if (insert ? !UserRights[1] : !mayChange(kModifyRefused)) {
        if (insert) dialogs::messageBox(kNoEditRight, Icon::Information, Buttons::Ok, kTipTitle);
        return false;
    }

    ReportWrite w;
    w.record = record;
    w.machine = MachineName;
    // An update passes 0 and no link, so only a first save can tie a report to its study.
    w.sourceStudy = insert ? sourceStudy() : 0;
    w.linkStudy = insert && foundation::ListMode == 2;
    // A slot goes into the write only when its flag is set and its file could be read. Its source
    // is stored as path, bar and frame, such as \CT\12\3\1.2.dcm|5.
    for (int i = 0; i < 4; ++i)
        if (PictureSlotFlags[i])
            if (auto bytes = readPictureFile(i))
                w.pictures[i] = StoredPicture{pictureSlots[i].dicomPath + QLatin1Char('|') + pictureSlots[i].frame, *bytes};

    const SaveResult r = insert ? insertReport(w) : updateReport(ReportId, w);
    if (!r.status.ok()) {
        dialogs::messageBox(r.status.errorText(), Icon::Critical, Buttons::Ok, kErrorTitle);
        return false;
    }
    // From here on the session edits the stored report: a later save updates this id instead of
    // inserting a second one.
    ReportId = r.reportId;
    EditMode = QStringLiteral("update");

    const ReportRecord& f = record;
    // Keys are worklist columns. Column 3 joins age and unit, so "45" and "岁" show as "45岁".
    std::map<int, QString> cells{{0, f[Field::Text1]},
                                 {1, f[Field::Text2]},
                                 {2, f[Field::Text3]},
                                 {3, f[Field::Text4] + f[Field::ComboAge]},
                                 {4, f[Field::Text6]},
                                 {6, f[Field::Text12]},
                                 {7, f[Field::Text16]},
                                 {8, f[Field::Text7]},
                                 {9, f[Field::Text8]}};
    if (foundation::ListMode == 1 && RefreshMainList) {
        // Columns 5, 10 and 11 are sent only with a new row; a rewrite does not carry them, so
        // changing an old report does not send today's date.
        if (insert) {
            cells[5] = todayText();
            cells[10] = ReportId;
            cells[11] = QStringLiteral("-");
            updateWorklistRow({WorklistRowUpdate::Action::Append, 1, ReportId, cells});
        } else {
            updateWorklistRow({WorklistRowUpdate::Action::Rewrite, 1, ReportId, cells});
        }
    } else if (foundation::ListMode == 2 && insert && w.sourceStudy != 0) {
        // The study's row is keyed by its uid, not by the report id; an update in this mode sends
        // no row.
        updateWorklistRow({WorklistRowUpdate::Action::Rewrite, 2, QString::number(w.sourceStudy),
                           {{8, QStringLiteral("完成")}, {9, ReportId}}});
    }

    fieldsEnabled_ = false;
    setEnabled(Button::Addpic, false);
    setEnabled(Button::ButtnNew, foundation::ListMode == 1);
    for (Button b : {Button::ButtnEnable, Button::ButtnDel, Button::ButtnCopy}) setEnabled(b, true);
    // Without right 0 the button keeps the state it had, which is off after enterEditing or
    // newReport.
    if (UserRights[0]) setEnabled(Button::ButtnPrint, true);
    // Turning ButtnSave off also lets confirmClose pass without asking.
    setEditingButtons(false);
    return true;
}

void ReportSession::print() {
    if (!printersInstalled()) {
        dialogs::messageBox(QStringLiteral("未打印机，安装打印机后才能使用打印设置功能。"), Icon::Critical,
                            Buttons::Ok, kErrorTitle);
        return;
    }
    // The preview gets only the id and so cannot know of edits still on the form; the fields must
    // be locked and Text1 filled.
    if (record[Field::Text1].isEmpty() || fieldsEnabled_) {
        dialogs::messageBox(QStringLiteral("新建状态或修改状态下不能进行此操作，请保存报告后打印"), Icon::Critical,
                            Buttons::Ok, kErrorTitle);
        return;
    }
    showPrintPreview(ReportId);
}

bool ReportSession::confirmClose() {
    if (!isEnabled(Button::ButtnSave)) return true;
    if (dialogs::messageBox(QStringLiteral("报告未保存，是否保存？"), Icon::Information, Buttons::YesNo, kTipTitle) ==
        Answer::Yes) {
        // The editor stays open after Yes whether or not the save worked, so a refused save loses
        // no input. After a good save ButtnSave is off and the next close goes through; answering
        // No closes at once.
        save();
        return false;
    }
    return true;
}

void ReportSession::storeSidePanelSettings() const {
    const QString file = foundation::settingsFile();
    // Uses the same section and keys that load() reads, so the tab and category return when the
    // editor is next opened.
    foundation::WriteIni(QStringLiteral("system"), QStringLiteral("fzindex"), QString::number(SidePanelTab), file);
    foundation::WriteIni(QStringLiteral("system"), QStringLiteral("mrms"), QString::number(DescriptionCategory), file);
}

}  // namespace editor
