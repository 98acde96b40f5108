#include "Frmcfsj.h"

#include "Chrome.h"
#include "GridMarks.h"
#include "Mmain.h"
#include "ModADOconnect.h"
#include "QueryForms.h"
#include "ReportOpeners.h"
#include "ReportQuery.h"
#include "component/ComponentHost.h"
#include "dialogs/MessageBox.h"
#include "grid/FlexGrid.h"

namespace query {

using namespace foundation;

namespace {
struct Column {
    const char* header;
    int width;
};
constexpr Column kColumns[8] = {{"DSA号", 920},    {"病人姓名", 1100}, {"性别", 790},     {"年龄", 790},
                                {"造影血管", 1400}, {"诊疗日期", 1200}, {"报告医师", 1100}, {"序号", 0}};
constexpr int kIdColumn = 7;

}  // namespace

Frmcfsj::Frmcfsj(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Frmcfsj"));
    setWindowTitle(QStringLiteral("相关报告记录"));
    grid_ = new grid::FlexGrid(this);
    grid_->setObjectName(QStringLiteral("MSHFlexGrid1"));
    grid_->setGeometry(4, 4, 560, 240);
    const struct {
        const char* name;
        const char* caption;
    } buttons[] = {{"ButtnCopy", "复制报告"}, {"ButtnViewer", "查看报告"}, {"ButtnClose", "关 闭"}};
    int x = 300;
    for (const auto& b : buttons) {
        QWidget* w = makeButton(this, QString::fromLatin1(b.name), QString::fromUtf8(b.caption), {},
                                QString::fromUtf8(b.caption));
        w->setGeometry(x, 252, 84, 28);
        x += 88;
    }
    component::connectEvent(button(QStringLiteral("ButtnCopy")), QStringLiteral("Click"), this,
                            [this](QVariantList&) { ButtnCopy_Click(); });
    component::connectEvent(button(QStringLiteral("ButtnViewer")), QStringLiteral("Click"), this,
                            [this](QVariantList&) { ButtnViewer_Click(); });
    component::connectEvent(button(QStringLiteral("ButtnClose")), QStringLiteral("Click"), this,
                            [this](QVariantList&) { ButtnClose_Click(); });
    setFixedSize(568, 288);
}

QWidget* Frmcfsj::button(const QString& name) const { return findChild<QWidget*>(name); }

void Frmcfsj::setSql(const QString& sql, const QVariantList& params) {
    sql_ = sql;
    params_ = params;
}

void Frmcfsj::Form_Load() {
    QPalette p = palette();
    p.setColor(QPalette::Window, colorOf(SkinPalette[PanelBackColor]));
    setPalette(p);
    setAutoFillBackground(true);
    grid_->setBackColorFixed(colorOf(SkinPalette[PanelBackColor]));
    for (const char* name : {"ButtnCopy", "ButtnViewer", "ButtnClose"})
        applyDialogButtonColors(button(QString::fromLatin1(name)));
    FillRelatedGrid();
}

void Frmcfsj::FillRelatedGrid() {
    grid::FlexGrid& g = *grid_;
    g.Clear();
    g.setFixedCols(0);
    g.setRows(2);
    g.setFixedRows(1);
    g.setCols(8);
    for (int c = 0; c < 8; ++c) {
        g.setTextMatrix(0, c, QString::fromUtf8(kColumns[c].header));
        g.setColWidth(c, kColumns[c].width);
        g.setColAlignment(c, Qt::AlignCenter);
        g.setColAlignmentFixed(c, Qt::AlignCenter);
    }
    g.setRowHeight(0, grid::pixelsToTwips(SkinPalette[BandHeight]));
    setEmptyMark(g);
    g.setRow(g.Rows() - 1);
    const auto q = QueryRecords(sql_, params_);
    if (!q.ok()) {
        g.setCol(0);
        g.setColSel(0);
        if (q.errorNumber() != StatusCollection::kNoRows) failure(q.errorText(), QStringLiteral("系统错误"));
        return;
    }
    setFilledMark(g);
    const RecordSet& rs = *q.data();
    g.setRows(rs.RecordCount() + 1);
    for (int i = 0; i < rs.RecordCount(); ++i) {
        const int r = i + 1;
        g.setTextMatrix(r, 0, rs.text(i, 24));
        g.setTextMatrix(r, 1, rs.text(i, 1));
        g.setTextMatrix(r, 2, rs.text(i, 2));
        g.setTextMatrix(r, 3, numberText(rs.value(i, 3)) + rs.text(i, 4));
        g.setTextMatrix(r, 4, rs.text(i, 15));
        g.setTextMatrix(r, 5, dateText(rs.text(i, 9)));
        g.setTextMatrix(r, 6, rs.text(i, 12));
        g.setTextMatrix(r, kIdColumn, rs.text(i, 0));
    }
    grid::fitColumns(g, {0, 5});
    g.setRow(1);
    g.setCol(kIdColumn);
    g.setColSel(kIdColumn);
}

void Frmcfsj::open(bool copy) {
    const QString id = hasEmptyMark(*grid_) ? QString() : grid_->TextMatrix(grid_->Row(), kIdColumn);
    if (id.isEmpty()) {
        failure(QStringLiteral("当前数据记录为空，不能进行查看操作"), QStringLiteral("错误"));
        return;
    }
    if (editor::LoadReportIntoOpenEditor(id, copy ? editor::OpenProfile::RelatedCopy : editor::OpenProfile::RelatedView))
        accept();
}

void Frmcfsj::ButtnCopy_Click() { open(true); }
void Frmcfsj::ButtnViewer_Click() { open(false); }
void Frmcfsj::ButtnClose_Click() { reject(); }

void ShowRelatedReports(const QString& sql, const QVariantList& params) {
    Frmcfsj form;
    form.setSql(sql, params);
    form.Form_Load();
    dialogs::runModal(&form);
}

}  // namespace query
