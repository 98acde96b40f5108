#include "FrmfindGrid.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "Chrome.h"
#include "GridPrinting.h"
#include "Mmain.h"
#include "Modini.h"
#include "PrintSettingsRules.h"
#include "PrinterChoices.h"
#include "ProgramFolder.h"
#include "QueryForms.h"
#include "component/ComponentHost.h"
#include "drawpanel/DrawPanel.h"
#include "ini/IniFile.h"
#include "printers/PrinterCatalog.h"

namespace query {

using namespace foundation;

namespace {
const QString kSection = QStringLiteral("gridprint");
const char* const kMarginKeys[4] = {"bTop", "bBotton", "bLeft", "bRight"};
const char* const kMarginNames[4] = {"上边距", "下边距", "左边距", "右边距"};

void lightGrey(QWidget* w) {
    QPalette p = w->palette();
    p.setColor(QPalette::Base, QColor(224, 224, 224));
    w->setPalette(p);
}
}  // namespace

FrmfindGrid::FrmfindGrid(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmfindGrid"));
    setWindowTitle(QStringLiteral("打印设置"));
    picdata_ = new drawpanel::DrawPanel(this);
    picdata_->setObjectName(QStringLiteral("Picdata"));
    picdata_->setGeometry(8, 8, 330, 250);
    connect(picdata_, &drawpanel::DrawPanel::Resize, this, [this] { DrawDataFrame(*picdata_); });

    auto label = [this](const char* text, int x, int y, int w) {
        auto* l = new QLabel(QString::fromUtf8(text), picdata_);
        l->setGeometry(x, y, w, 22);
        return l;
    };
    auto list = [&](const char* name, const char* caption, int y) {
        label(caption, 12, y, 72);
        auto* c = new QComboBox(picdata_);
        c->setObjectName(QString::fromLatin1(name));
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert);
        c->setGeometry(84, y, 232, 22);
        lightGrey(c);
        return c;
    };
    printer_ = list("cboPrinter", "打 印 机：", 12);
    paper_ = list("ComboPaper", "打印纸张：", 42);
    color_ = list("ComboColor", "颜色模式：", 72);
    direction_ = list("ComboDirection", "打印方向：", 102);
    quality_ = list("ComboQuality", "打印质量：", 132);
    const char* names[4] = {"Ttop", "Tbotton", "Tleft", "Tright"};
    const char* captions[4] = {"上边距：", "下边距：", "左边距：", "右边距："};
    const QPoint places[4] = {{12, 166}, {12, 196}, {168, 166}, {168, 196}};
    for (int i = 0; i < 4; ++i) {
        label(captions[i], places[i].x(), places[i].y(), 60);
        margins_[i] = new QLineEdit(picdata_);
        margins_[i]->setObjectName(QString::fromLatin1(names[i]));
        margins_[i]->setGeometry(places[i].x() + 60, places[i].y(), 84, 22);
        lightGrey(margins_[i]);
    }
    label("  单位： 毫米", 12, 222, 200)->setObjectName(QStringLiteral("Label1"));

    back_ = makeButton(this, QStringLiteral("buttonBack"), QStringLiteral("退 出"), QStringLiteral("Q"),
                       QStringLiteral("退 出(Q)"));
    save_ = makeButton(this, QStringLiteral("buttonSave"), QStringLiteral("保 存"), QStringLiteral("S"),
                       QStringLiteral("保存(S)"));
    back_->setGeometry(8, 266, 80, 28);
    save_->setGeometry(258, 266, 80, 28);
    component::connectEvent(save_, QStringLiteral("Click"), this, [this](QVariantList&) { buttonSave_Click(); });
    component::connectEvent(back_, QStringLiteral("Click"), this, [this](QVariantList&) { buttonBack_Click(); });
    setFixedSize(346, 302);

    QWidget* order[] = {printer_, margins_[0], margins_[1], margins_[2], margins_[3],
                        paper_,   color_,      direction_,  quality_,    save_,       back_};
    for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);

    choices_ = new printing::PrinterChoices(printer_, paper_, color_, direction_, quality_, this);
}

FrmfindGrid::~FrmfindGrid() = default;

void FrmfindGrid::Form_Load() {
    QPalette back = palette();
    back.setColor(QPalette::Window, colorOf(SkinPalette[PanelBackColor]));
    setPalette(back);
    setAutoFillBackground(true);
    picdata_->setBackColor(Qt::white);
    DrawDataFrame(*picdata_);
    for (QWidget* b : {save_, back_}) applyDialogButtonColors(b);
    choices_->InitPrinterChoices();
    LoadSettings();
}

void FrmfindGrid::LoadSettings() {
    const QString file = settingsFile();
    auto read = [&file](const char* key) { return ReadIni(kSection, QString::fromLatin1(key), QString(), file); };
    for (int i = 0; i < 4; ++i) margins_[i]->setText(read(kMarginKeys[i]));
    printing::PrinterChoices::Stored stored;
    stored.mPrinter = read("mPrinter");
    stored.mPaper = read("mPaper");
    stored.mColor = read("mColor");
    stored.mDirection = read("mDirection");
    stored.mQuality = read("mQuality");
    choices_->SelectSavedChoices(stored);
    const auto paper = printing::parseSettingNumber(stored.mPaper);
    if (!paper || *paper != static_cast<int>(*paper)) {
        paper_->setCurrentIndex(-1);
        paper_->setEditText(QString());
    }
}

bool FrmfindGrid::CheckSettings() {
    if (!choices_->CheckChoices()) return false;
    std::optional<double> mm[4];
    for (int i = 0; i < 4; ++i) {
        mm[i] = printing::parseSettingNumber(margins_[i]->text());
        const QString name = QString::fromUtf8(kMarginNames[i]);
        QString problem;
        if (!mm[i]) problem = name + QStringLiteral("应该为数字");
        else if (*mm[i] < 0) problem = name + QStringLiteral("不能为负数");
        if (problem.isEmpty()) continue;
        failure(problem, QStringLiteral("错误"));
        margins_[i]->setFocus();
        margins_[i]->selectAll();
        return false;
    }
    // The margins must leave room on the chosen paper.
    const auto s = choices_->StoredChoices();
    printers::PrinterSetup setup = printers::currentPrinter();
    setup.printer = s.mPrinter;
    setup.paper = s.mPaper.toInt();
    setup.orientation = s.mDirection.toInt();
    const printers::PageArea area = printers::catalog().pageArea(setup);
    if (!area.printable.isEmpty() && (area.printable.width() - *mm[2] - *mm[3] <= 0 ||
                                      area.printable.height() - *mm[0] - *mm[1] <= 0)) {
        failure(QStringLiteral("边距过大，纸张上没有可打印的区域"), QStringLiteral("错误"));
        margins_[0]->setFocus();
        margins_[0]->selectAll();
        return false;
    }
    return true;
}

void FrmfindGrid::buttonSave_Click() {
    if (!CheckSettings()) return;
    const auto s = choices_->StoredChoices();
    const QString file = settingsFile();
    const QList<ini::Entry> entries{
        {kSection, QStringLiteral("bTop"), margins_[0]->text()},
        {kSection, QStringLiteral("bBotton"), margins_[1]->text()},
        {kSection, QStringLiteral("bLeft"), margins_[2]->text()},
        {kSection, QStringLiteral("bRight"), margins_[3]->text()},
        {kSection, QStringLiteral("mPrinter"), s.mPrinter},
        {kSection, QStringLiteral("mPaper"), s.mPaper},
        {kSection, QStringLiteral("mColor"), s.mColor},
        {kSection, QStringLiteral("mDirection"), s.mDirection},
        {kSection, QStringLiteral("mQuality"), s.mQuality},
    };
    // All nine keys or none.
    if (!ini::writeValues(file, entries)) {
        failure(QStringLiteral("打印设置未能保存到 ") + file, QStringLiteral("错误"));
        return;
    }
    choices_->CommitPrinter();
    accept();
}

void FrmfindGrid::buttonBack_Click() { reject(); }

}  // namespace query
