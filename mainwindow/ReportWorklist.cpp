#include "ReportWorklist.h"

#include "ModADOconnect.h"
#include "dialogs/MessageBox.h"
#include "grid/FlexGrid.h"

namespace mainwindow {

namespace {
constexpr int kCentre = Qt::AlignCenter;
constexpr int kLeft = Qt::AlignLeft | Qt::AlignVCenter;

const ListColumn kColumns[ReportListColumns] = {
    {"DSA号", 1100, kCentre},   {"病人姓名", 1000, kCentre}, {"性别", 660, kCentre},
    {"年龄", 660, kCentre},     {"科室", 1000, kCentre},     {"报告日期", 1200, kCentre},
    {"报告医师", 1000, kCentre}, {"诊疗建议", 2900, kLeft},   {"申请医师", 1200, kCentre},
    {"住院号", 1490, kCentre},  {"序号", 0, kCentre},        {"打印", 600, kCentre},
};
constexpr int kWideColumn = 7;

// Field positions of reportsOfDay's statement.
enum Field { FDsa, FName, FSex, FAge, FAgeUnit, FSection, FDate, FPhysician, FAdvice, FRequester, FInpatient, FId,
             FPrinted };
}  // namespace

ListStatement reportsOfDay(const QDate& day) {
    return {QStringLiteral("select obligate5,brname,sex,age,ageunit,sectionoffice,rpdate,rpdr,checkconclusion,"
                           "utpatientid,inpatientid,ctid,obligate8 from reports where rpdate=? order by ctid"),
            {day.toString(QStringLiteral("yyyy-MM-dd"))}};
}

void ShowReportList(grid::FlexGrid& g, const ListStatement& statement, int screenPixels) {
    resetList(g, kColumns, ReportListColumns, kWideColumn, screenPixels);
    g.setRow(1);
    g.setRowSel(1);
    g.setCol(ReportColId);
    g.setColSel(ReportColId);

    const auto rows = fillListRows(g, statement);
    if (!rows) return;
    const foundation::RecordSet& rs = *rows;
    for (int i = 0; i < rs.RecordCount(); ++i) {
        const int row = i + 1;
        auto put = [&](int col, const QString& text) { g.setTextMatrix(row, col, text); };
        put(0, rs.text(i, FDsa));
        put(1, rs.text(i, FName));
        put(2, rs.text(i, FSex));
        put(3, rs.text(i, FAge) + rs.text(i, FAgeUnit));
        put(4, rs.text(i, FSection));
        put(5, rs.text(i, FDate));
        put(6, rs.text(i, FPhysician));
        put(7, rs.text(i, FAdvice));
        put(8, rs.text(i, FRequester));
        put(9, rs.text(i, FInpatient));
        put(10, rs.text(i, FId));
        put(11, rs.text(i, FPrinted) == QLatin1String("N") ? QStringLiteral("-") : QStringLiteral("完成"));
    }
    fitReportColumns(g);
}

void fitReportColumns(grid::FlexGrid& g) { grid::fitColumns(g, {ReportColDsaNumber, 5, 9}, kWideColumn); }

}  // namespace mainwindow
