#include "Frmbgxm.h"

#include <QLabel>
#include <QLineEdit>

#include "Chrome.h"
#include "CommandPictures.h"
#include "Mmain.h"
#include "PrintFields.h"
#include "SkinSchemes.h"
#include "component/ComponentHost.h"
#include "dialogs/MessageBox.h"
#include "drawpanel/DrawPanel.h"
#include "grid/FlexGrid.h"

namespace printing {

namespace {
int tw(int twips) { return twips / 15; }
QRect twRect(int left, int top, int width, int height) { return {tw(left), tw(top), tw(width), tw(height)}; }

constexpr int kCentre = Qt::AlignCenter;
constexpr int kLeftCentre = Qt::AlignLeft | Qt::AlignVCenter;
constexpr std::int32_t kButtonShadow = static_cast<std::int32_t>(0x80000010);

void critical(const QString& text, const QString& title) {
    dialogs::messageBox(text, dialogs::Icon::Critical, dialogs::Buttons::Ok, title);
}
}  // namespace

Frmbgxm::Frmbgxm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Frmbgxm"));
    setWindowTitle(QStringLiteral("报告项目名称设置"));
    buildUi();
    setFixedSize(tw(8085), tw(5235));
}

void Frmbgxm::buildUi() {
    pictool_ = new drawpanel::DrawPanel(this);
    pictool_->setObjectName(QStringLiteral("Pictool"));
    connect(pictool_, &drawpanel::DrawPanel::Resize, this, [this] {
        pictool_->Cls();
        foundation::DrawToolLine(*pictool_);
    });
    pictool_->setGeometry(twRect(0, 0, 8085, 1020));
    struct Button {
        const char* name;
        const char* caption;
        const char* key;
        const char* tip;
        int left;
        const char* command;
    };
    const Button buttons[] = {{"ButtnUpdate", "修 改", "F", "修改(F)", 120, "modify"},
                              {"ButtnSave", "保 存", "S", "保存(S)", 1005, "save"},
                              {"ButtnQuit", "退 出", "Q", "退出(Q)", 7080, "quit"}};
    for (const Button& b : buttons) {
        QWidget* w = component::ComponentHost::createControl(QStringLiteral("BrisselOCX.Brissel"), pictool_);
        if (!w) w = new QWidget(pictool_);
        w->setObjectName(QString::fromLatin1(b.name));
        w->setGeometry(twRect(b.left, 60, 870, 870));
        component::setProperty(w, QStringLiteral("Caption"), QString::fromUtf8(b.caption));
        component::setProperty(w, QStringLiteral("Keys"), QString::fromLatin1(b.key));
        component::setProperty(w, QStringLiteral("TipText"), QString::fromUtf8(b.tip));
        component::setProperty(w, QStringLiteral("Style"), 1);
        component::setProperty(w, QStringLiteral("Persent"), 70);
        foundation::setCommandPicture(w, QString::fromLatin1(b.command), 32);
    }
    component::connectEvent(control(QStringLiteral("ButtnUpdate")), QStringLiteral("Click"), this,
                            [this](QVariantList&) { ButtnUpdate_Click(); });
    component::connectEvent(control(QStringLiteral("ButtnSave")), QStringLiteral("Click"), this,
                            [this](QVariantList&) { ButtnSave_Click(); });
    component::connectEvent(control(QStringLiteral("ButtnQuit")), QStringLiteral("Click"), this,
                            [this](QVariantList&) { ButtnQuit_Click(); });

    grid_ = new grid::FlexGrid(this);
    grid_->setObjectName(QStringLiteral("MSHFlexGrid1"));
    grid_->setGeometry(twRect(60, 1080, 3975, 4065));
    connect(grid_, &grid::FlexGrid::SelChange, this, &Frmbgxm::ShowSelectedRow);
    connect(grid_, &grid::FlexGrid::MouseUp, this, &Frmbgxm::ExtendRowSelection);

    picdata_ = new drawpanel::DrawPanel(this);
    picdata_->setObjectName(QStringLiteral("Picdata"));
    connect(picdata_, &drawpanel::DrawPanel::Resize, this, [this] {
        picdata_->Cls();
        foundation::DrawDataFrame(*picdata_);
    });
    picdata_->setGeometry(twRect(4080, 1080, 3975, 4060));
    QFont song(QStringLiteral("宋体"));
    song.setPointSizeF(10.5);
    auto field = [&](const char* labelName, const char* caption, const char* name, int top, int height) {
        auto* l = new QLabel(QString::fromUtf8(caption), picdata_);
        l->setObjectName(QString::fromLatin1(labelName));
        l->move(tw(240), tw(top + 60));
        auto* e = new QLineEdit(picdata_);
        e->setObjectName(QString::fromLatin1(name));
        e->setGeometry(twRect(1200, top, 1935, height));
        e->setFont(song);
        e->setEnabled(false);
        return e;
    };
    text1_ = field("Label1", "项目代号：", "Text1", 240, 360);
    text2_ = field("Label2", "项目名称：", "Text2", 720, 360);
    comboks_ = field("Label3", "数据类型：", "Comboks", 1200, 375);
}

QWidget* Frmbgxm::control(const QString& name) const { return findChild<QWidget*>(name); }

bool Frmbgxm::isControlEnabled(const QString& name) const { return component::isControlEnabled(control(name)); }

void Frmbgxm::setControlEnabled(const QString& name, bool enabled) { component::setControlEnabled(control(name), enabled); }

void Frmbgxm::ApplySkin() {
    using namespace foundation;
    QPalette p = palette();
    p.setColor(QPalette::Window, colorOf(SkinPalette[FormBackColor]));
    setPalette(p);
    setAutoFillBackground(true);
    pictool_->setBackColor(colorOf(SkinPalette[ToolbarBackColor]));
    DrawToolLine(*pictool_);
    picdata_->setBackColor(colorOf(SkinPalette[PanelBackColor]));
    DrawDataFrame(*picdata_);
    for (const char* name : {"ButtnUpdate", "ButtnSave", "ButtnQuit"})
        applyToolbarButtonScheme(control(QString::fromLatin1(name)));
}

Frmbgxm::~Frmbgxm() {
    if (gridSkin_)
        component::invoke(gridSkin_, QStringLiteral("UnLoadGrelmont"), {QVariant::fromValue(static_cast<QObject*>(this))});
}

void Frmbgxm::Form_Load(QObject* gridSkin) {
    ApplySkin();
    LoadList();
    gridSkin_ = gridSkin;
    if (gridSkin_)
        component::invoke(gridSkin_, QStringLiteral("LoadGrelmont"), {QVariant::fromValue(static_cast<QObject*>(this))});
}

void Frmbgxm::LoadList() {
    grid_->Clear();
    grid_->setRows(2);
    grid_->setCols(3);
    grid_->setFixedRows(1);
    grid_->setFixedCols(0);
    grid_->setSelectionMode(1);
    const char* const headers[] = {"项目代号", "项目名称", "数据类型"};
    const int widths[] = {1000, 1670, 1000};
    const int aligns[] = {kCentre, kLeftCentre, kCentre};
    for (int c = 0; c < 3; ++c) {
        grid_->setTextMatrix(0, c, QString::fromUtf8(headers[c]));
        grid_->setColWidth(c, widths[c]);
        grid_->setColAlignment(c, aligns[c]);
        grid_->setColAlignmentFixed(c, kCentre);
    }
    grid_->setRowHeight(0, foundation::SkinPalette[foundation::BandHeight] * grid::kTwipsPerPixel);
    grid_->setHighLight(0);
    grid_->setGridColor(Qt::white);
    grid_->setRowSel(1);
    setControlEnabled(QStringLiteral("ButtnUpdate"), false);
    setControlEnabled(QStringLiteral("ButtnSave"), false);

    const auto result = ReadItemRows();
    if (result.errorNumber() != 0 || !result.hasData()) {
        grid_->setCol(0);
        grid_->setColSel(0);
        if (result.errorNumber() != foundation::StatusCollection::kNoRows)
            critical(result.errorText(), QStringLiteral("系统错误"));
        return;
    }
    grid_->setHighLight(1);
    grid_->setGridColor(foundation::colorOf(kButtonShadow));
    setControlEnabled(QStringLiteral("ButtnUpdate"), true);
    setControlEnabled(QStringLiteral("ButtnSave"), false);
    const foundation::RecordSet& rows = *result.data();
    grid_->setRows(rows.RecordCount() + 1);
    for (int r = 0; r < rows.RecordCount(); ++r)
        for (int c = 0; c < 3; ++c) grid_->setTextMatrix(r + 1, c, rows.text(r, c));
    {
        const QSignalBlocker block(grid_);
        grid_->setRow(1);
        grid_->setCol(0);
        grid_->setRowSel(1);
        grid_->setColSel(2);
    }
    text1_->setText(grid_->TextMatrix(1, 0));
    text2_->setText(grid_->TextMatrix(1, 1));
    comboks_->setText(grid_->TextMatrix(1, 2));
    selectedCode_ = text1_->text();
}

void Frmbgxm::showRow(int row) {
    text1_->setText(grid_->TextMatrix(row, 0));
    text2_->setText(grid_->TextMatrix(row, 1));
    comboks_->setText(grid_->TextMatrix(row, 2));
}

// The selected row is the row the selection ends on.
void Frmbgxm::ShowSelectedRow() {
    const int row = grid_->RowSel();
    showRow(row);
    selectedCode_ = grid_->TextMatrix(row, 0);
    text2_->setEnabled(false);
    setControlEnabled(QStringLiteral("ButtnUpdate"), true);
    setControlEnabled(QStringLiteral("ButtnSave"), false);
    editState_.clear();
}

void Frmbgxm::ExtendRowSelection() {
    if (grid_->RowSel() != grid_->Row()) grid_->setRow(grid_->RowSel());
    grid_->setColSel(grid_->Cols() - 1);
}

void Frmbgxm::ButtnUpdate_Click() {
    if (selectedCode_.isEmpty()) {
        critical(QStringLiteral("没有符合条件的数据记录"), QStringLiteral("错误"));
        return;
    }
    text2_->setEnabled(true);
    showRow(grid_->RowSel());
    text2_->setFocus();
    text2_->selectAll();
    setControlEnabled(QStringLiteral("ButtnUpdate"), false);
    setControlEnabled(QStringLiteral("ButtnSave"), true);
    editState_ = QStringLiteral("update");
    selectedCode_ = text1_->text();
}

void Frmbgxm::ButtnSave_Click() {
    if (editState_.isEmpty()) {
        critical(QStringLiteral("数据已经保存"), QStringLiteral("错误"));
        return;
    }
    if (text2_->text().isEmpty()) {
        dialogs::messageBox(QStringLiteral("请输入项目名称"), dialogs::Icon::Information, dialogs::Buttons::Ok,
                            QStringLiteral("提示"));
        text2_->setFocus();
        return;
    }
    const auto result = RenameItem(selectedCode_, text2_->text());
    if (result.errorNumber() != 0) {
        critical(result.errorText(), QStringLiteral("错误"));
        return;
    }
    const int row = grid_->RowSel();
    grid_->setTextMatrix(row, 0, text1_->text());
    grid_->setTextMatrix(row, 1, text2_->text());
    grid_->setTextMatrix(row, 2, comboks_->text());
    text2_->setEnabled(false);
    setControlEnabled(QStringLiteral("ButtnUpdate"), true);
    setControlEnabled(QStringLiteral("ButtnSave"), false);
    selectedCode_ = grid_->TextMatrix(row, 0);
    editState_.clear();
}

void Frmbgxm::ButtnQuit_Click() { close(); }

void ShowFrmbgxm(QWidget* parent, QObject* gridSkin) {
    Frmbgxm form(parent);
    form.Form_Load(gridSkin);
    dialogs::runModal(&form);
}

}  // namespace printing
