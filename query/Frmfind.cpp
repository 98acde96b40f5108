#include "Frmfind.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>

#include "Chrome.h"
#include "FrmfindGrid.h"
#include "GridMarks.h"
#include "Mmain.h"
#include "ModADOconnect.h"
#include "QueryForms.h"
#include "ReportOpeners.h"
#include "SkinSchemes.h"
#include "component/ComponentHost.h"
#include "dialogs/MessageBox.h"
#include "drawpanel/DrawPanel.h"
#include "grid/FlexGrid.h"

namespace query {

using namespace foundation;

namespace {
constexpr int kToolbarHeight = 64;
constexpr int kMargin = 4;        // 60 twips
constexpr int kPanelWidth = 228;  // 3420 twips
constexpr int kPanelTop = 25;     // 380 twips below the toolbar
constexpr int kRowHeight = 26;

struct InputDef {
    const char* name;
    const char* caption;
    enum Kind { Date, Text, Combo } kind;
};
const InputDef kInputs[] = {
    {"DT1", "开始日期：", InputDef::Date},   {"DT2", "结束日期：", InputDef::Date},
    {"Text7", "DSA 号：", InputDef::Text},    {"Text6", "病人姓名：", InputDef::Text},
    {"Text11", "性 别：", InputDef::Combo},   {"Text9", "年龄上限：", InputDef::Text},
    {"Text10", "年龄下限：", InputDef::Text}, {"Text8", "住院号：", InputDef::Text},
    {"Text15", "门诊号：", InputDef::Text},   {"Text3", "科 室：", InputDef::Combo},
    {"Text4", "造影血管：", InputDef::Combo}, {"Text5", "诊疗建议：", InputDef::Text},
    {"Text12", "DSA 征象：", InputDef::Text}, {"Text13", "报告医师：", InputDef::Combo},
    {"Text14", "诊疗名称：", InputDef::Text},
};

// The boxes from the top: xm1 .. xm18, xm20, xm19, xm21.
constexpr int kTickOrder[21] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 19, 21};

void setBack(QWidget* w, std::int32_t colour) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, colorOf(colour));
    p.setColor(QPalette::Button, colorOf(colour));
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

void enable(QWidget* button, bool on) { component::setProperty(button, QStringLiteral("Enabled"), on); }
}  // namespace

Frmfind::Frmfind(QObject* sharedSkin, QWidget* parent) : QWidget(parent, Qt::Window), skin_(sharedSkin) {
    setObjectName(QStringLiteral("Frmfind"));
    setWindowTitle(QStringLiteral("请输入查询条件"));
    buildUi();
}

Frmfind::~Frmfind() {
    if (skinAttached_) detachGridSkin(skin_, this);
}

QWidget* Frmfind::Pictiaojian() const { return conditions_; }
QWidget* Frmfind::Picturexm() const { return columns_; }

void Frmfind::buildUi() {
    pictool_ = new drawpanel::DrawPanel(this);
    pictool_->setObjectName(QStringLiteral("Pictool"));
    connect(pictool_, &drawpanel::DrawPanel::Resize, this, [this] {
        DrawToolLine(*pictool_);
        if (QWidget* quit = buttons_.value(QStringLiteral("ButtnQuit")))
            quit->move(pictool_->width() - quit->width() - 16, quit->y());
    });
    addToolbarButtons(pictool_,
                      {{"buttonYes", "查 询", "F", "查询(F)", "query"},
                       {"CmdPrintSet", "打印设置", "S", "打印设置(S)", "printSettings"},
                       {"CmdPrint", "打印列表", "P", "打印列表(P)", "print"},
                       {"buttnview", "查看报告", "V", "查看报告(V)", "view"},
                       {"ButtnQuit", "退 出", "Q", "退出(Q)", "quit"}},
                      kToolbarHeight, [this](const QString& name) {
                          if (name == QLatin1String("buttonYes")) buttonYes_Click();
                          else if (name == QLatin1String("CmdPrintSet")) CmdPrintSet_Click();
                          else if (name == QLatin1String("CmdPrint")) CmdPrint_Click();
                          else if (name == QLatin1String("buttnview")) buttnview_Click();
                          else if (name == QLatin1String("ButtnQuit")) ButtnQuit_Click();
                      });
    for (QWidget* b : pictool_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) buttons_.insert(b->objectName(), b);
    linetool1_ = new QWidget(pictool_);
    linetool1_->setObjectName(QStringLiteral("Linetool1"));
    linetool1_->setGeometry(6 + 4 * 68 + 2, 6, 1, kToolbarHeight - 12);
    auto on = [this](const char* name, std::function<void()> handler) {
        component::connectEvent(buttons_.value(QString::fromLatin1(name)), QStringLiteral("Click"), this,
                                [handler](QVariantList&) { handler(); });
    };

    for (const auto& [name, caption] : {std::pair{"Buttnqz", "查询条件"}, std::pair{"Buttnxm", "报告项目"}}) {
        QWidget* b = makeButton(this, QString::fromLatin1(name), QString::fromUtf8(caption));
        component::setProperty(b, QStringLiteral("Persent"), 0);
        component::setProperty(b, QStringLiteral("bRndRect"), true);
        component::setProperty(b, QStringLiteral("RndRectX"), 3);
        component::setProperty(b, QStringLiteral("RndRectY"), 3);
        component::setProperty(b, QStringLiteral("BorderStyleMove"), 1);
        component::setProperty(b, QStringLiteral("BorderStyleDown"), 1);
        buttons_.insert(b->objectName(), b);
    }
    on("Buttnqz", [this] { ShowPanel(1); });
    on("Buttnxm", [this] { ShowPanel(2); });

    conditions_ = new drawpanel::DrawPanel(this);
    conditions_->setObjectName(QStringLiteral("Pictiaojian"));
    connect(conditions_, &drawpanel::DrawPanel::Resize, this,
            [this] { DrawTabbedFrame(*conditions_, OpeningSide::Left); });
    int y = 10;
    for (const InputDef& d : kInputs) {
        auto* label = new QLabel(QString::fromUtf8(d.caption), conditions_);
        label->setGeometry(8, y, 76, 22);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QWidget* w = nullptr;
        switch (d.kind) {
        case InputDef::Date: {
            auto* e = new QDateEdit(conditions_);
            e->setCalendarPopup(true);
            e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
            w = e;
            break;
        }
        case InputDef::Text: w = new QLineEdit(conditions_); break;
        case InputDef::Combo: {
            auto* c = new QComboBox(conditions_);
            c->setEditable(true);
            c->setInsertPolicy(QComboBox::NoInsert);
            // A condition is what the user typed: "冠" finds every 冠 vessel, never only the
            // first list entry it begins.
            c->setCompleter(nullptr);
            w = c;
            break;
        }
        }
        w->setObjectName(QString::fromLatin1(d.name));
        w->setGeometry(88, y, kPanelWidth - 100, 22);
        inputs_.insert(w->objectName(), w);
        y += kRowHeight;
    }

    columns_ = new drawpanel::DrawPanel(this);
    columns_->setObjectName(QStringLiteral("Picturexm"));
    connect(columns_, &drawpanel::DrawPanel::Resize, this, [this] { DrawTabbedFrame(*columns_, OpeningSide::Right); });
    const auto& cols = resultColumns();
    y = 8;
    for (int n : kTickOrder) {
        auto* box = new QCheckBox(QString::fromUtf8(cols[n - 1].header), columns_);
        box->setObjectName(QStringLiteral("xm%1").arg(n));
        box->setGeometry(16, y, kPanelWidth - 32, 20);
        box->setChecked(cols[n - 1].ticked);
        connect(box, &QCheckBox::clicked, this, [this, n] { xm_Click(n); });
        ticks_[n - 1] = box;
        y += 21;
    }

    grid_ = new grid::FlexGrid(this);
    grid_->setObjectName(QStringLiteral("MGrid"));
    connect(grid_, &grid::FlexGrid::MouseUp, this, &Frmfind::MGrid_MouseUp);

    pictool_->setGeometry(0, 0, 1024, kToolbarHeight);
    const int panelTop = kToolbarHeight + kPanelTop;
    buttons_.value(QStringLiteral("Buttnqz"))->setGeometry(kMargin, kToolbarHeight + 2, kPanelWidth / 2, 22);
    buttons_.value(QStringLiteral("Buttnxm"))->setGeometry(kMargin + kPanelWidth / 2, kToolbarHeight + 2,
                                                           kPanelWidth / 2, 22);
    conditions_->setGeometry(kMargin, panelTop, kPanelWidth, 420);
    columns_->setGeometry(kMargin, panelTop, kPanelWidth, 460);
    grid_->setGeometry(kMargin + kPanelWidth + kMargin, kToolbarHeight + kMargin, 600, 400);
    resize(1024, 700);
}

void Frmfind::ApplySkin() {
    setBack(this, SkinPalette[FormBackColor]);
    pictool_->setBackColor(colorOf(SkinPalette[ToolbarBackColor]));
    setBack(linetool1_, SkinPalette[FrameColor]);
    for (drawpanel::DrawPanel* p : {conditions_, columns_}) p->setBackColor(colorOf(SkinPalette[PanelBackColor]));
    DrawTabbedFrame(*conditions_, OpeningSide::Left);
    DrawTabbedFrame(*columns_, OpeningSide::Right);
    for (QCheckBox* box : ticks_) setBack(box, SkinPalette[PanelBackColor]);
    for (const char* name : {"buttonYes", "CmdPrintSet", "CmdPrint", "buttnview", "ButtnQuit"}) {
        QWidget* b = buttons_.value(QString::fromLatin1(name));
        applyToolbarButtonScheme(b);
        component::setProperty(b, QStringLiteral("bordercolor"), static_cast<int>(SkinPalette[FrameColor]));
    }
    DrawToolLine(*pictool_);
}

void Frmfind::Form_Load() {
    ApplySkin();
    ShowPanel(1);
    grid_->setFixedCols(0);
    grid_->setRowHeight(0, grid::pixelsToTwips(SkinPalette[BandHeight]));
    attachGridSkin(skin_, this);
    skinAttached_ = skin_ != nullptr;
    enable(button(QStringLiteral("CmdPrint")), false);
    enable(button(QStringLiteral("buttnview")), false);
    static_cast<QDateEdit*>(input(QStringLiteral("DT1")))->setDate(QDate::currentDate());
    static_cast<QDateEdit*>(input(QStringLiteral("DT2")))->setDate(QDate::currentDate());
    combo(QStringLiteral("Text11"))->addItems({QStringLiteral("男"), QStringLiteral("女")});
    for (const char* name : {"Text11", "Text3", "Text4", "Text13"}) combo(QString::fromLatin1(name))->setCurrentIndex(-1);
    ResetGrid();
    const std::pair<const char*, const char*> lists[] = {
        {"select * from section", "Text3"}, {"select * from bodypart", "Text4"}, {"select * from \"user\"", "Text13"}};
    for (const auto& [sql, name] : lists) {
        const auto q = QueryRecords(QString::fromLatin1(sql));
        if (q.errorNumber() == StatusCollection::kNoRows) continue;
        if (!q.ok()) {
            failure(q.errorText(), QStringLiteral("错误"));
            return;
        }
        QComboBox* c = combo(QString::fromLatin1(name));
        for (int i = 0; i < q.data()->RecordCount(); ++i) c->addItem(q.data()->text(i, 1));
        c->setCurrentIndex(-1);
    }
    LoadGridPrintSet(printSettings_);
}

QComboBox* Frmfind::combo(const QString& name) const { return static_cast<QComboBox*>(input(name)); }

QueryConditions Frmfind::conditions() const {
    QueryConditions c;
    c.DT1 = static_cast<QDateEdit*>(input(QStringLiteral("DT1")))->date();
    c.DT2 = static_cast<QDateEdit*>(input(QStringLiteral("DT2")))->date();
    const std::pair<const char*, QString QueryConditions::*> texts[] = {
        {"Text3", &QueryConditions::Text3},   {"Text4", &QueryConditions::Text4},   {"Text5", &QueryConditions::Text5},
        {"Text6", &QueryConditions::Text6},   {"Text7", &QueryConditions::Text7},   {"Text8", &QueryConditions::Text8},
        {"Text9", &QueryConditions::Text9},   {"Text10", &QueryConditions::Text10}, {"Text11", &QueryConditions::Text11},
        {"Text12", &QueryConditions::Text12}, {"Text13", &QueryConditions::Text13}, {"Text14", &QueryConditions::Text14},
        {"Text15", &QueryConditions::Text15}};
    for (const auto& [name, member] : texts) {
        QWidget* w = input(QString::fromLatin1(name));
        auto* e = qobject_cast<QLineEdit*>(w);
        c.*member = e ? e->text() : static_cast<QComboBox*>(w)->currentText();
    }
    return c;
}

bool Frmfind::hasResult() const { return !hasEmptyMark(*grid_); }

void Frmfind::buttonYes_Click() {
    const QueryStatement q = buildReportQuery(conditions());
    if (!q.refusal.isEmpty()) {
        notice(q.refusal);
        return;
    }
    sql_ = q.Sql;
    if (sql_.isEmpty()) {
        notice(QStringLiteral("请输入有效查询条件"));
        return;
    }
    const auto r = QueryRecords(q.statement, q.params);
    if (!r.ok()) {
        notice(r.errorText());
        return;
    }
    std::array<bool, 21> ticked{};
    for (int i = 0; i < 21; ++i) ticked[i] = ticks_[i]->isChecked();
    fillResultGrid(*grid_, *r.data(), ticked);
    if (UserRights[0]) enable(button(QStringLiteral("buttnview")), true);
    enable(button(QStringLiteral("CmdPrint")), true);
}

void Frmfind::CmdPrint_Click() {
    if (grid_->Cols() == 0 || grid_->Rows() == 0) {
        notice(QStringLiteral("当前没有查询数据"));
        return;
    }
    LoadGridPrintSet(printSettings_);
    PrintGrid(*grid_, printSettings_, QStringLiteral("报告查询结果"));
}

void Frmfind::CmdPrintSet_Click() {
    FrmfindGrid dialog(this);
    dialog.Form_Load();
    dialogs::runModal(&dialog);
}

void Frmfind::buttnview_Click() {
    const QString key = hasResult() ? grid_->TextMatrix(grid_->Row(), kKeyColumn) : QString();
    if (key.isEmpty()) {
        notice(QStringLiteral("当前没有查询数据"));
        return;
    }
    editor::LoadReportIntoEditor(key, editor::OpenProfile::QueryView);
}

void Frmfind::ButtnQuit_Click() { close(); }

void Frmfind::ShowPanel(int n) {
    if (n != 1 && n != 2) return;
    const std::int32_t a = SkinPalette[GradientColorA];
    const std::int32_t inactiveFace = ShiftColor(a, 5), inactivePicture = ShiftColor(a, 60);
    const std::int32_t activeFace = ShiftColor(a, -20), activePicture = ShiftColor(SkinPalette[PanelBackColor], 10);
    QWidget* qz = button(QStringLiteral("Buttnqz"));
    QWidget* xmButton = button(QStringLiteral("Buttnxm"));
    auto shade = [](QWidget* b, std::int32_t face, std::int32_t picture) {
        component::setProperty(b, QStringLiteral("bordercolor"), static_cast<int>(SkinPalette[FrameColor]));
        for (const char* p : {"ColorPnormal", "ColorPdown", "ColorPmove"})
            component::setProperty(b, QString::fromLatin1(p), static_cast<int>(picture));
        for (const char* p : {"ColorTnormal", "ColorTdown", "ColorTmove"})
            component::setProperty(b, QString::fromLatin1(p), static_cast<int>(face));
    };
    shade(n == 1 ? xmButton : qz, inactiveFace, inactivePicture);
    shade(n == 1 ? qz : xmButton, activeFace, activePicture);
    conditions_->setVisible(n == 1);
    columns_->setVisible(n == 2);
}

void Frmfind::ResetGrid() { resetResultGrid(*grid_); }

void Frmfind::xm_Click(int n) {
    if (grid_->Cols() == 1) return;
    grid_->setColWidth(n - 1, ticks_[n - 1]->isChecked() ? resultColumns()[n - 1].tickWidth : 0);
    fitResultColumns(*grid_);
}

void Frmfind::MGrid_MouseUp(int, int, double, double) {
    if (grid_->Row() == grid_->RowSel()) return;
    grid_->setRow(grid_->RowSel());
    grid_->setColSel(kKeyColumn);
}

void Frmfind::layoutForm() {
    const int toolbar = pictool_->height();
    pictool_->resize(width(), toolbar);
    const int w = grid::pixelsToTwips(width()), h = grid::pixelsToTwips(height());
    if (w > 8000) grid_->resize(width() - kPanelWidth - 12, grid_->height());
    if (h > 6000) {
        grid_->resize(grid_->width(), height() - toolbar - 8);
        columns_->resize(kPanelWidth, height() - toolbar - 29);
        conditions_->resize(kPanelWidth, height() - toolbar - 29);
    }
    ResetGrid();
}

void Frmfind::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    layoutForm();
}

void Frmfind::closeEvent(QCloseEvent* e) {
    if (skinAttached_) detachGridSkin(skin_, this);
    skinAttached_ = false;
    e->accept();
}

}  // namespace query
