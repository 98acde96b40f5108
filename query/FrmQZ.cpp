#include "FrmQZ.h"

#include <QDateEdit>
#include <QLabel>

#include "Chrome.h"
#include "FrmfindGrid.h"
#include "Mmain.h"
#include "QueryForms.h"
#include "SkinSchemes.h"
#include "WorkloadStatistics.h"
#include "component/ComponentHost.h"
#include "dialogs/MessageBox.h"
#include "drawpanel/DrawPanel.h"
#include "grid/FlexGrid.h"

namespace query {

using namespace foundation;

namespace {
constexpr int kToolbarHeight = 64;
constexpr int kLeft = 4;
constexpr int kColumnWidth = 230;   // 3450 twips
constexpr int kListHeight = 24;     // 360 twips

void setBack(QWidget* w, std::int32_t colour) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, colorOf(colour));
    w->setPalette(p);
    w->setAutoFillBackground(true);
}
}  // namespace

FrmQZ::FrmQZ(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("FrmQZ"));
    setWindowTitle(QStringLiteral("统计报表"));

    pictool_ = new drawpanel::DrawPanel(this);
    pictool_->setObjectName(QStringLiteral("Pictool"));
    pictool_->setGeometry(0, 0, 1024, kToolbarHeight);
    connect(pictool_, &drawpanel::DrawPanel::Resize, this, [this] {
        DrawToolLine(*pictool_);
        if (QWidget* quit = button(QStringLiteral("ButtnQuit"))) quit->move(pictool_->width() - quit->width() - 16, 4);
    });
    addToolbarButtons(pictool_,
                      {{"CmdQZ", "统 计", "T", "统计(T)", "statistics"},
                       {"CmdPrintSet", "打印设置", "S", "打印设置(S)", "printSettings"},
                       {"CmdPrint", "打印报表", "P", "打印报表(P)", "print"},
                       {"ButtnQuit", "退 出", "Q", "退出(Q)", "quit"}},
                      kToolbarHeight, [this](const QString& name) {
                          if (name == QLatin1String("CmdQZ")) CmdQZ_Click();
                          else if (name == QLatin1String("CmdPrintSet")) CmdPrintSet_Click();
                          else if (name == QLatin1String("CmdPrint")) CmdPrint_Click();
                          else if (name == QLatin1String("ButtnQuit")) ButtnQuit_Click();
                      });
    const int x = 6 + 4 * 68;
    auto line = new QWidget(pictool_);
    line->setObjectName(QStringLiteral("Linetool1"));
    line->setGeometry(x + 2, 6, 1, kToolbarHeight - 12);
    auto on = [this](QWidget* w, std::function<void()> handler) {
        component::connectEvent(w, QStringLiteral("Click"), this, [handler](QVariantList&) { handler(); });
    };

    picrptsel_ = new drawpanel::DrawPanel(this);
    picrptsel_->setObjectName(QStringLiteral("Picrptsel"));
    picrptsel_->setGeometry(kLeft, kToolbarHeight + 4, kColumnWidth, 26 + 6 * kListHeight + 6);
    connect(picrptsel_, &drawpanel::DrawPanel::Resize, this,
            [this] { DrawGradientTitle(*picrptsel_, QStringLiteral("选择报表")); });
    for (int i = 0; i < 6; ++i) {
        const QString caption = statisticName(i) + QString(i == 0 ? 12 : 10, QLatin1Char(' '));
        QWidget* b = makeButton(picrptsel_, QStringLiteral("BtnList"), caption);
        b->setProperty("index", i);
        component::setProperty(b, QStringLiteral("Persent"), 0);
        component::setProperty(b, QStringLiteral("bcolorjb"), false);
        component::setProperty(b, QStringLiteral("bRndRect"), false);
        for (const char* p : {"BorderStyleOut", "BorderStyleMove", "BorderStyleDown"})
            component::setProperty(b, QString::fromLatin1(p), 0);
        for (const char* p : {"ColorTnormal", "ColorTmove", "ColorTdown"})
            component::setProperty(b, QString::fromLatin1(p), 0xFFFFFF);
        QFont song(QStringLiteral("宋体"));
        song.setPointSizeF(10.5);
        component::setProperty(b, QStringLiteral("Font"), song);
        b->setGeometry(1, 26 + i * kListHeight, kColumnWidth - 2, kListHeight);
        on(b, [this, i] { BtnList_Click(i); });
        list_[i] = b;
    }

    picqz_ = new drawpanel::DrawPanel(this);
    picqz_->setObjectName(QStringLiteral("Picqz"));
    picqz_->setGeometry(kLeft, picrptsel_->geometry().bottom() + 6, kColumnWidth, 110);
    connect(picqz_, &drawpanel::DrawPanel::Resize, this, [this] {
        DrawGradientTitle(*picqz_, QStringLiteral("统计条件"), {.bottomEdge = false});
        DrawSideEdges(*picqz_);
        if (picqzline_) picqzline_->setGeometry(0, picqz_->height() - 1, picqz_->width(), 1);
    });
    auto picker = [this](const char* label, const char* name, int y) {
        auto* l = new QLabel(QString::fromUtf8(label), picqz_);
        l->setObjectName(QString::fromLatin1(name[8] == '1' ? "Label6" : "Label7"));
        l->setGeometry(10, y, 76, 22);
        auto* d = new QDateEdit(picqz_);
        d->setObjectName(QString::fromLatin1(name));
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setGeometry(88, y, kColumnWidth - 100, 22);
        return d;
    };
    from_ = picker("开始日期：", "DTPicker1", 36);
    to_ = picker("结束日期：", "DTPicker2", 68);
    picqzline_ = new QWidget(picqz_);
    picqzline_->setObjectName(QStringLiteral("Picqzline"));

    const int right = kLeft + kColumnWidth + 6;
    pictitle_ = new drawpanel::DrawPanel(this);
    pictitle_->setObjectName(QStringLiteral("Pictitle"));
    pictitle_->setGeometry(right, kToolbarHeight + 4, 600, 24);
    connect(pictitle_, &drawpanel::DrawPanel::Resize, this,
            [this] { DrawGradientStrip(*pictitle_, QStringLiteral("报表浏览")); });
    picgrid_ = new QWidget(this);
    picgrid_->setObjectName(QStringLiteral("Picgrid"));
    picgrid_->setGeometry(right, kToolbarHeight + 28, 600, 400);
    grid_ = new grid::FlexGrid(picgrid_);
    grid_->setObjectName(QStringLiteral("MGrid"));
    grid_->setFixedRows(0);
    grid_->setFixedCols(0);
    grid_->setRows(0);
    grid_->setCols(2);
    grid_->setMergeCells(true);
    grid_->setGeometry(1, 1, 598, 398);
    resize(1024, 700);
}

QWidget* FrmQZ::button(const QString& name) const { return pictool_->findChild<QWidget*>(name); }

void FrmQZ::ApplySkin() {
    setBack(this, SkinPalette[FormBackColor]);
    pictool_->setBackColor(colorOf(SkinPalette[ToolbarBackColor]));
    setBack(picgrid_, SkinPalette[FrameColor]);
    DrawToolLine(*pictool_);
    DrawGradientTitle(*picrptsel_, QStringLiteral("选择报表"));
    DrawGradientTitle(*picqz_, QStringLiteral("统计条件"), {.bottomEdge = false});
    DrawSideEdges(*picqz_);
    DrawGradientStrip(*pictitle_, QStringLiteral("报表浏览"));
    setBack(picqzline_, SkinPalette[FrameColor]);
    if (QWidget* l = pictool_->findChild<QWidget*>(QStringLiteral("Linetool1"))) setBack(l, SkinPalette[FrameColor]);
    for (const char* name : {"CmdQZ", "CmdPrintSet", "CmdPrint", "ButtnQuit"})
        applyToolbarButtonScheme(button(QString::fromLatin1(name)));
    for (QWidget* b : list_) {
        component::setProperty(b, QStringLiteral("bordercolor"), static_cast<int>(SkinPalette[FrameColor]));
        for (const char* p : {"ColorFnormal", "ColorFmove", "ColorFdown"})
            component::setProperty(b, QString::fromLatin1(p), static_cast<int>(SkinPalette[ButtonCaptionColor]));
    }
}

void FrmQZ::Form_Load() {
    ApplySkin();
    from_->setDate(QDate::currentDate());
    to_->setDate(QDate::currentDate());
    component::setProperty(button(QStringLiteral("CmdPrint")), QStringLiteral("Enabled"), false);
    SelectReport(0);
    LoadGridPrintSet(printSettings_);
}

void FrmQZ::BtnList_Click(int i) {
    if (i != reportIndex_) SelectReport(i);
}

void FrmQZ::SelectReport(int index) {
    if (index < 0 || index >= kStatisticCount) return;
    auto look = [](QWidget* b, int border, std::int32_t text) {
        for (const char* p : {"BorderStyleDown", "BorderStyleMove", "BorderStyleOut"})
            component::setProperty(b, QString::fromLatin1(p), border);
        for (const char* p : {"ColorTdown", "ColorTmove", "ColorTnormal"})
            component::setProperty(b, QString::fromLatin1(p), static_cast<int>(text));
    };
    look(list_[reportIndex_], 0, 0xFFFFFF);
    reportIndex_ = index;
    look(list_[index], 1, SkinPalette[SelectedButtonColor]);
}

void FrmQZ::CmdQZ_Click() {
    const StatisticResult r = runStatistic(reportIndex_, from_->date(), to_->date());
    if (r.errorNumber != 0) {
        failure(r.errorText, QStringLiteral("错误"));
        return;
    }
    component::setProperty(button(QStringLiteral("CmdPrint")), QStringLiteral("Enabled"), true);
    fillStatisticsGrid(*grid_, r.table);
}

void FrmQZ::CmdPrint_Click() {
    if (grid_->Cols() == 0 || grid_->Rows() == 0) {
        notice(QStringLiteral("当前没有报表数据"));
        return;
    }
    LoadGridPrintSet(printSettings_);
    PrintGrid(*grid_, printSettings_, grid_->TextMatrix(0, 0));
}

void FrmQZ::CmdPrintSet_Click() {
    FrmfindGrid dialog(this);
    dialog.Form_Load();
    dialogs::runModal(&dialog);
}

void FrmQZ::ButtnQuit_Click() { close(); }

void FrmQZ::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    pictool_->resize(width(), pictool_->height());
    if (grid::pixelsToTwips(width()) > 8000) {
        pictitle_->resize(width() - pictitle_->x() - 4, pictitle_->height());
        picgrid_->resize(pictitle_->width(), picgrid_->height());
        grid_->resize(picgrid_->width() - 2, grid_->height());
    }
    if (grid::pixelsToTwips(height()) > 6000) {
        picqz_->resize(picqz_->width(), height() - picqz_->y() - 4);
        picgrid_->resize(picgrid_->width(), height() - picgrid_->y() - 4);
        grid_->resize(grid_->width(), picgrid_->height() - 2);
    }
}

}  // namespace query
