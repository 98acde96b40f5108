#include "ImageWorklist.h"

#include "ModADOconnect.h"
#include "ReportFields.h"
#include "ReportLoader.h"
#include "dialogs/MessageBox.h"
#include "grid/FlexGrid.h"

namespace mainwindow {

namespace {
constexpr int kCentre = Qt::AlignCenter;
constexpr int kLeft = Qt::AlignLeft | Qt::AlignVCenter;

const ListColumn kColumns[ImageListColumns] = {
    {"编号", 1200, kCentre},     {"病人ID", 1200, kCentre},   {"病人姓名", 1800, kCentre}, {"性别", 1000, kCentre},
    {"年龄", 1000, kCentre},     {"接收日期", 1800, kCentre}, {"接收时间", 1800, kCentre}, {"检查类型", 1450, kLeft},
    {"状态", 1550, kCentre},     {"报告ID", 0, kCentre},
};
constexpr int kWideColumn = ImageColState;

const QString kSelect = QStringLiteral(
    "select a.PatientUID,a.PatientID,a.PatientsName,a.PatientsSex,b.PatientsAge,b.AccessDate,b.AccessTime,"
    "b.Modality,b.Status from Patient a,Study b where a.PatientUID=b.PatientUID and ");

enum Field { FUid, FId, FName, FSex, FAge, FDate, FTime, FModality, FStatus };

// Columns 0 to 7 of one study from record i.
void putStudy(grid::FlexGrid& g, int row, const foundation::RecordSet& rs, int i) {
    g.setTextMatrix(row, 0, rs.text(i, FUid));
    g.setTextMatrix(row, 1, rs.text(i, FId));
    g.setTextMatrix(row, 2, editor::personName(rs.text(i, FName)));
    g.setTextMatrix(row, 3, editor::sexFromCode(rs.text(i, FSex)));
    g.setTextMatrix(row, 4, editor::dicomAgeText(rs.text(i, FAge)));
    g.setTextMatrix(row, 5, rs.text(i, FDate));
    g.setTextMatrix(row, 6, rs.text(i, FTime));
    g.setTextMatrix(row, 7, rs.text(i, FModality));
}

void selectHeader(grid::FlexGrid& g) {
    g.setRow(0);
    g.setRowSel(0);
}

bool listed(const grid::FlexGrid& g, const QString& id) {
    if (hasEmptyMark(g)) return false;
    for (int r = g.FixedRows(); r < g.Rows(); ++r)
        if (g.TextMatrix(r, ImageColPatientUid) == id) return true;
    return false;
}
}  // namespace

ListStatement studiesOfDay(const QDate& day) {
    return {kSelect + QStringLiteral("(b.Status is NULL or b.AccessDate=?) order by a.PatientUID"),
            {day.toString(QStringLiteral("yyyy-MM-dd"))}};
}

ListStatement studyOfPatientUid(qint64 patientUid) {
    return {kSelect + QStringLiteral("a.PatientUID=?"), {patientUid}};
}


void ShowImageList(grid::FlexGrid& g, const ListStatement& statement, int screenPixels) {
    resetList(g, kColumns, ImageListColumns, kWideColumn, screenPixels);
    selectHeader(g);

    const auto rows = fillListRows(g, statement);
    if (!rows) return;
    const foundation::RecordSet& rs = *rows;
    for (int i = 0; i < rs.RecordCount(); ++i) {
        const int row = i + 1;
        putStudy(g, row, rs, i);
        const QString status = rs.text(i, FStatus);
        g.setTextMatrix(row, ImageColState, status.isEmpty() ? QStringLiteral("新") : QStringLiteral("完成"));
        g.setTextMatrix(row, ImageColReportId, status);
    }
    fitImageColumns(g);
    selectHeader(g);
}

void fitImageColumns(grid::FlexGrid& g, int firstRow) {
    grid::fitColumns(g, {ImageColPatientUid, 1, 5, 6}, kWideColumn, grid::kMaxFitTwips, firstRow);
}

bool PendingStudies::onNewStudy(qint64 patientUid, int listMode) {
    if (listMode != 2) return false;
    pending_.append({patientUid, 0});
    return true;
}

QVector<qint64> PendingStudies::ids() const {
    QVector<qint64> out;
    for (const Entry& e : pending_) out.append(e.id);
    return out;
}

bool PendingStudies::tick(grid::FlexGrid& g, int listMode) {
    // Take the whole queue first: a message box below runs the event loop, and
    // what arrives meanwhile waits for a later tick.
    const QVector<Entry> batch = std::exchange(pending_, {});
    if (listMode != 2) return !pending_.isEmpty();
    for (const Entry& e : batch) {
        const QString id = QString::number(e.id);
        if (listed(g, id)) continue;
        const ListStatement st = studyOfPatientUid(e.id);
        const foundation::StatusCollection r = foundation::QueryRecords(st.sql, st.params);
        if (r.errorNumber() == foundation::StatusCollection::kNoRows) {
            if (e.ticks + 1 < kMaxTicks) pending_.append({e.id, e.ticks + 1});
            continue;
        }
        if (r.errorNumber() != 0) {
            dialogs::messageBox(r.errorText(), dialogs::Icon::Critical, dialogs::Buttons::Ok, QStringLiteral("错误"));
            continue;
        }
        int row;
        if (hasEmptyMark(g)) {
            setFilledMark(g);
            row = g.FixedRows();
        } else {
            row = g.Rows();
        }
        if (row < 1) row = 1;  // never the header row
        if (g.Rows() <= row) g.setRows(row + 1);
        putStudy(g, row, *r.data(), 0);
        g.setTextMatrix(row, ImageColState, QStringLiteral("新"));
        g.setTextMatrix(row, ImageColReportId, QString());
        fitImageColumns(g, row);
    }
    selectHeader(g);
    return !pending_.isEmpty();
}

PendingStudies& PendingStudyIds() {
    static PendingStudies queue;
    return queue;
}

}  // namespace mainwindow
