#include "ReportCommands.h"

#include "Frmcfsj.h"

#include <QDateEdit>
#include <QSignalBlocker>

#include "DataRecord.h"
#include "EditorHooks.h"
#include "ImageWorklist.h"
#include "Mmain.h"
#include "PictureSlots.h"
#include "ReportOpeners.h"
#include "ReportStore.h"
#include "ReportWorklist.h"
#include "StudyTree.h"
#include "dialogs/MessageBox.h"
#include "frmMain.h"
#include "grid/FlexGrid.h"

namespace mainwindow {

using dialogs::Answer;
using dialogs::Buttons;
using dialogs::Icon;
using editor::OpenProfile;
using editor::WorklistRowUpdate;
using foundation::CurrentUserName;
using foundation::ListMode;
using foundation::UserRights;

namespace {
const QString kTipTitle = QStringLiteral("提示");
const QString kErrorTitle = QStringLiteral("错误");
const QString kSystemErrorTitle = QStringLiteral("系统错误");

void stop(const QString& text, const QString& title) {
    dialogs::messageBox(text, Icon::Critical, Buttons::Ok, title);
}

// The selected report row, or -1 when the list holds no report.
int selectedReportRow(const grid::FlexGrid& g) {
    const int row = g.Row();
    if (hasEmptyMark(g) || row < g.FixedRows() || row >= g.Rows()) return -1;
    if (g.TextMatrix(row, ReportColId).trimmed().isEmpty()) return -1;
    return row;
}

int findRow(const grid::FlexGrid& g, int col, const QString& key) {
    if (hasEmptyMark(g) || key.trimmed().isEmpty()) return -1;
    for (int r = g.FixedRows(); r < g.Rows(); ++r)
        if (g.TextMatrix(r, col) == key) return r;
    return -1;
}

void writeCells(grid::FlexGrid& g, int row, const std::map<int, QString>& cells) {
    for (const auto& [col, text] : cells) g.setTextMatrix(row, col, text);
}
}  // namespace

void NewReportCommand(grid::FlexGrid& g, QDateEdit& picker) {
    // A new report is dated today: the list moves to today.
    const QDate today = QDate::currentDate();
    if (picker.date() != today) {
        const QSignalBlocker block(picker);
        picker.setDate(today);
        ShowReportList(g, reportsOfDay(today));
    }
    editor::NewReport();
}

void OpenReportCommand(const grid::FlexGrid& g, OpenProfile profile) {
    if (profile != OpenProfile::View && profile != OpenProfile::Modify && profile != OpenProfile::Copy) return;
    const bool view = profile == OpenProfile::View;
    const int row = selectedReportRow(g);
    if (row < 0) {
        stop(view ? QStringLiteral("当前数据记录为空，不能进行查看操作")
                  : QStringLiteral("当前数据记录为空，不能进行修改操作"),
             kErrorTitle);
        return;
    }
    // The editor checks the owner of a modified report against the stored row.
    editor::LoadReportIntoEditor(g.TextMatrix(row, ReportColId), profile);
}

void DeleteReportCommand(grid::FlexGrid& g) {
    const int row = selectedReportRow(g);
    if (row < 0) {
        stop(QStringLiteral("当前数据记录为空，不能进行删除操作"), kErrorTitle);
        return;
    }
    if (!UserRights[2] && g.TextMatrix(row, ReportColPhysician) != CurrentUserName) {
        dialogs::messageBox(QStringLiteral("你没有删除其他人所建报告的权限，操作取消"), Icon::Information,
                            Buttons::Ok, kTipTitle);
        return;
    }
    const QString ctid = g.TextMatrix(row, ReportColId);
    const QString question = QStringLiteral("你将删除DSA号为 ") + g.TextMatrix(row, ReportColDsaNumber) +
                             QStringLiteral(" 的报告,删除后将不能恢复,请确认是否删除?");
    if (dialogs::messageBox(question, Icon::None, Buttons::OkCancel, kTipTitle, Answer::Cancel) != Answer::Ok)
        return;

    const editor::DeleteResult r = editor::DeleteReportRecord(ctid);
    if (!r.status.ok()) {
        stop(r.status.errorText(), kSystemErrorTitle);
        return;
    }
    // The question ran the event loop: find the row again by its key.
    if (const int now = findReportRow(g, ctid); now >= 0) removeReportRow(g, now);
    editor::clearPictureSlotFlags();
}

void ReportFromStudyCommand(const grid::FlexGrid& g) {
    if (hasEmptyMark(g)) {
        stop(QStringLiteral("当前图像接收列表为空，操作取消"), kTipTitle);
        return;
    }
    const int row = g.Row();
    if (row < g.FixedRows() || row >= g.Rows()) {
        stop(QStringLiteral("请选择相关图像记录再进行此操作"), kTipTitle);
        return;
    }
    const QString state = g.TextMatrix(row, ImageColState);
    if (state == QStringLiteral("新")) {
        bool ok = false;
        const qint64 uid = g.TextMatrix(row, ImageColPatientUid).toLongLong(&ok);
        if (ok) editor::NewReportFromStudy(uid);
    } else if (state == QStringLiteral("完成")) {
        editor::LoadReportIntoEditor(g.TextMatrix(row, ImageColReportId), OpenProfile::StudyReport);
    }
}

void removeReportRow(grid::FlexGrid& g, int row) {
    if (hasEmptyMark(g) || row < g.FixedRows() || row >= g.Rows()) return;
    if (g.Rows() - g.FixedRows() > 1) {
        g.RemoveItem(row);
        return;
    }
    // The only report: the list keeps one blank row and counts as empty.
    g.setRows(g.Rows() + 1);
    g.RemoveItem(row);
    setEmptyMark(g);
}

int findReportRow(const grid::FlexGrid& g, const QString& ctid) { return findRow(g, ReportColId, ctid); }

int findStudyRow(const grid::FlexGrid& g, const QString& uid) { return findRow(g, ImageColPatientUid, uid); }

void applyRowUpdate(grid::FlexGrid& g, int listMode, const WorklistRowUpdate& u) {
    using Action = WorklistRowUpdate::Action;
    if (u.listMode != listMode) return;
    if (listMode == 2) {
        if (u.action != Action::Rewrite) return;
        if (const int row = findStudyRow(g, u.key); row >= 0) {
            writeCells(g, row, u.cells);
            fitImageColumns(g, row);
        }
        return;
    }
    if (listMode != 1) return;
    const int row = findReportRow(g, u.key);
    switch (u.action) {
    case Action::Rewrite:
        if (row >= 0) writeCells(g, row, u.cells);
        break;
    case Action::Remove:
        if (row >= 0) removeReportRow(g, row);
        break;
    case Action::Append: {
        if (row >= 0) {
            writeCells(g, row, u.cells);
            break;
        }
        // A new report joins the list whatever day it shows, so the user sees what was saved.
        if (u.key.trimmed().isEmpty()) break;
        int at;
        if (hasEmptyMark(g)) {
            at = g.FixedRows();
            if (g.Rows() <= at) g.setRows(at + 1);
            setFilledMark(g);
        } else {
            at = g.Rows();
            g.setRows(at + 1);
        }
        writeCells(g, at, u.cells);
        g.setTextMatrix(at, ReportColId, u.key);
        // The new row becomes the current one, selected across the list.
        g.setRow(at);
        g.setCol(0);
        g.setRowSel(at);
        g.setColSel(g.Cols() - 1);
        break;
    }
    }
    fitReportColumns(g);
}

void installEditorHooks() {
    editor::setWorklistRowUpdater([](const WorklistRowUpdate& u) {
        if (frmMain* w = frmMain::instance()) applyRowUpdate(*w->MSHFlexGrid1(), ListMode, u);
    });
    editor::DataRecord::hooks().buildStudyTree = BuildStudyTree;
    editor::DataRecord::hooks().showRelatedReports = query::ShowRelatedReports;
}

}  // namespace mainwindow
