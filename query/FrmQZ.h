// The workload statistics form "统计报表": six statistics over a range of report
// dates, shown as a titled table with totals, and printing that table.
#pragma once

#include <array>
#include <QPointer>
#include <QWidget>

#include "GridPrinting.h"

class QDateEdit;

namespace drawpanel {
class DrawPanel;
}
namespace grid {
class FlexGrid;
}

namespace query {

class FrmQZ : public QWidget {
    Q_OBJECT
public:
    explicit FrmQZ(QWidget* parent = nullptr);

    grid::FlexGrid* MGrid() const { return grid_; }
    QDateEdit* DTPicker1() const { return from_; }
    QDateEdit* DTPicker2() const { return to_; }
    QWidget* BtnList(int i) const { return list_[i]; }
    QWidget* button(const QString& name) const;
    int ReportIndex() const { return reportIndex_; }
    const GridPrintSettings& gridPrintSettings() const { return printSettings_; }

    void Form_Load();
    void BtnList_Click(int i);
    void SelectReport(int index);
    void CmdQZ_Click();
    void CmdPrint_Click();
    void CmdPrintSet_Click();
    void ButtnQuit_Click();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void ApplySkin();

    int reportIndex_ = 0;
    drawpanel::DrawPanel* pictool_ = nullptr;
    drawpanel::DrawPanel* picrptsel_ = nullptr;
    drawpanel::DrawPanel* picqz_ = nullptr;
    drawpanel::DrawPanel* pictitle_ = nullptr;
    QWidget* picgrid_ = nullptr;
    QWidget* picqzline_ = nullptr;
    QDateEdit* from_ = nullptr;
    QDateEdit* to_ = nullptr;
    grid::FlexGrid* grid_ = nullptr;
    std::array<QWidget*, 6> list_{};
    GridPrintSettings printSettings_;
};

}  // namespace query
