#include "Frmprintset.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontMetricsF>
#include <QPainter>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <cmath>

#include "Chrome.h"
#include "CommandPictures.h"
#include "Mmain.h"
#include "Modini.h"
#include "PrintFields.h"
#include "ProgramFolder.h"
#include "SkinSchemes.h"
#include "component/ComponentHost.h"
#include "dialogs/FontDialog.h"
#include "dialogs/MessageBox.h"
#include "drawpanel/DrawPanel.h"
#include "ini/SettingText.h"
#include "printers/PrinterCatalog.h"

namespace printing {

namespace {
const QString kErrorTitle = QStringLiteral("错误");
const QString kNone = QStringLiteral("<无>");
// The band panels keep the colour they are made with, the system's button face, in every skin.
constexpr std::int32_t kBandPanelColor = static_cast<std::int32_t>(0x8000000F);

int tw(int twips) { return twips / 15; }
QRect twRect(int left, int top, int width, int height) { return {tw(left), tw(top), tw(width), tw(height)}; }

std::int32_t bgrOf(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

void setBackground(QWidget* w, const QColor& c) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

QLabel* label(QWidget* parent, const QString& text, int left, int top) {
    auto* l = new QLabel(text, parent);
    l->move(tw(left), tw(top));
    l->adjustSize();
    return l;
}

// A button with its picture beside the caption grows until the caption stands whole in the
// caption part, in the button's own font and with the style's margin around a button's label;
// the picture part keeps its width (Persent follows).
void fitCaption(QWidget* button) {
    const QString caption = component::property(button, QStringLiteral("Caption")).toString();
    const int persent = component::property(button, QStringLiteral("Persent")).toInt();
    auto pictureWidth = [](int width, int percent) {
        return static_cast<int>(std::nearbyint(width * percent / 100.0));
    };
    const int picture = pictureWidth(button->width(), persent);
    const int needed = static_cast<int>(std::ceil(QFontMetricsF(button->font()).horizontalAdvance(caption))) +
                       button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
    if (button->width() - picture >= needed) return;
    int width = picture + needed;
    const int percent = static_cast<int>(std::floor(100.0 * picture / width));
    while (width - pictureWidth(width, percent) < needed) ++width;
    button->resize(width, button->height());
    component::setProperty(button, QStringLiteral("Persent"), percent);
}

struct FontButton {
    const char* name;
    const char* caption;
    int left, top;
};
// By font number 1 to 9.
const FontButton kFontButtons[kFontCount] = {
    {"A1Fontset", "医院名称字体", 120, 420}, {"B1Fontset", "报告名称字体", 120, 795},
    {"C1Fontset", "基本信息标题", 120, 1170}, {"C2Fontset", "基本信息    ", 1860, 1170},
    {"D1Fontset", "报告信息标题", 120, 1545}, {"D2Fontset", "报告信息    ", 1860, 1545},
    {"E1Fontset", "报告署名标题", 120, 1920}, {"E2Fontset", "报告署名    ", 1860, 1920},
    {"F1Fontset", "报告尾部注释", 120, 2295},
};

// The numbers' text boxes in checking order, with their captions and places in Picprinter
// (Tdjj1 to Tdjj4 stand in the page miniature).
struct NumberBox {
    const char* name;
    const char* caption;
    int left, top;
};
const NumberBox kNumberBoxes[kPrintNumberCount] = {
    {"Ttop", "上边距：", 120, 2370},     {"Tbotton", "下边距：", 120, 2730},
    {"Tleft", "左边距：", 1800, 2370},   {"Tright", "右边距：", 1800, 2730},
    {"Thjj", "行距一：", 120, 3090},     {"Thjj2", "行距二：", 1800, 3090},
    {"Tdjj1", "段距一", 240, 3300},      {"Tdjj2", "段距二", 240, 4020},
    {"Tdjj3", "段距三", 240, 4740},      {"Tdjj4", "段距四", 240, 5460},
    {"Tpicwidth", "图像大小：", 1800, 3450}, {"Tzoom", "预览倍数：", 120, 3810},
};

// Slot i (1 to 28) in the page miniature: left, top and width in twips.
QRect slotPlace(int i) {
    constexpr int kWidth = 1455, kPitch = 1575, kLeft = 120;
    if (i <= 4) return twRect(kLeft + (i - 1) * kPitch, 900, kWidth, 330);
    if (i <= 20) return twRect(kLeft + (i - 5) % 4 * kPitch, 1380 + (i - 5) / 4 * 360, kWidth, 330);
    if (i <= 25) return twRect(240, 2940 + (i - 21) * 720, 6015, 330);
    if (i == 26) return twRect(kLeft + 3 * kPitch, 6270, kWidth, 330);
    return twRect(kLeft + (i == 27 ? 2 : 3) * kPitch, 6660, kWidth, 330);
}

// The page miniature: white, framed, with its three rules.
class PageMiniature : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.setPen(foundation::colorOf(foundation::SkinPalette[foundation::FrameColor]));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        p.setPen(Qt::black);
        for (int y : {1290, 2850, 7080}) p.drawLine(tw(120), tw(y), width() - tw(120), tw(y));
    }
};
}  // namespace

Frmprintset::Frmprintset(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Frmprintset"));
    setWindowTitle(QStringLiteral("打印设置"));
    buildUi();
    setFixedSize(tw(10275), tw(8865));
}

QWidget* Frmprintset::makeButton(QWidget* parent, const char* name, const char* caption, int left, int top,
                                 int width, int height) {
    QWidget* w = component::ComponentHost::createControl(QStringLiteral("BrisselOCX.Brissel"), parent);
    if (!w) w = new QWidget(parent);
    w->setObjectName(QString::fromLatin1(name));
    component::setProperty(w, QStringLiteral("Caption"), QString::fromUtf8(caption));
    w->setGeometry(twRect(left, top, width, height));
    return w;
}

QLineEdit* Frmprintset::makeEdit(QWidget* parent, const char* name, int left, int top, int width) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setGeometry(twRect(left, top, width, 330));
    return e;
}

void Frmprintset::buildUi() {
    picfont_ = new drawpanel::DrawPanel(this);
    picfont_->setObjectName(QStringLiteral("Picfont"));
    picprinter_ = new drawpanel::DrawPanel(this);
    picprinter_->setObjectName(QStringLiteral("Picprinter"));
    picrpt_ = new PageMiniature(this);
    picrpt_->setObjectName(QStringLiteral("Picrpt"));
    pictool_ = new drawpanel::DrawPanel(this);
    pictool_->setObjectName(QStringLiteral("Pictool"));
    for (drawpanel::DrawPanel* panel : {picfont_, picprinter_, pictool_})
        connect(panel, &drawpanel::DrawPanel::Resize, this, &Frmprintset::drawChrome);
    for (drawpanel::DrawPanel* panel : {picfont_, picprinter_}) panel->setBackColor(foundation::colorOf(kBandPanelColor));
    picfont_->setGeometry(twRect(60, 60, 3495, 3135));
    picprinter_->setGeometry(twRect(60, 3255, 3495, 4455));
    picrpt_->setGeometry(twRect(3660, 60, 6495, 7650));
    pictool_->setGeometry(twRect(0, 7890, 10275, 975));

    // The font panel.
    for (int n = 1; n <= kFontCount; ++n) {
        const FontButton& b = kFontButtons[n - 1];
        QWidget* w = makeButton(picfont_, b.name, b.caption, b.left, b.top, 1455, 300);
        component::setProperty(w, QStringLiteral("Persent"), 30);
        foundation::setCommandPicture(w, QStringLiteral("font"), 16);
        fitCaption(w);
        component::connectEvent(w, QStringLiteral("Click"), this, [this, n](QVariantList&) { ChooseReportFont(n); });
    }
    QWidget* lineSet = makeButton(picfont_, "LineSet", "报告横线颜色", 120, 2670, 1455, 300);
    component::setProperty(lineSet, QStringLiteral("Persent"), 30);
    foundation::setCommandPicture(lineSet, QStringLiteral("lineColor"), 16);
    fitCaption(lineSet);
    component::connectEvent(lineSet, QStringLiteral("Click"), this, [this](QVariantList&) { LineSet_Click(); });
    tlinecolor_ = new QWidget(picfont_);
    tlinecolor_->setObjectName(QStringLiteral("Tlinecolor"));
    tlinecolor_->setGeometry(twRect(1860, 2805, 855, 30));
    tlinecolor_->setAutoFillBackground(true);

    // The printer panel: the five choice lists, margins, gaps, pictures and zoom.
    const char* const listNames[] = {"cboPrinter", "ComboPaper", "ComboColor", "ComboDirection", "ComboQuality"};
    const char* const listCaptions[] = {"打 印 机：", "打印纸张：", "颜色模式：", "打印方向：", "打印质量："};
    QComboBox* lists[5];
    for (int k = 0; k < 5; ++k) {
        label(picprinter_, QString::fromUtf8(listCaptions[k]), 120, 450 + k * 375);
        lists[k] = new QComboBox(picprinter_);
        lists[k]->setObjectName(QString::fromLatin1(listNames[k]));
        lists[k]->setEditable(true);
        lists[k]->setInsertPolicy(QComboBox::NoInsert);
        lists[k]->setGeometry(twRect(1080, 405, 2295, 330).translated(0, tw(k * 375)));
    }
    choices_ = new PrinterChoices(lists[0], lists[1], lists[2], lists[3], lists[4], this);

    for (int k = 0; k < kPrintNumberCount; ++k) {
        const NumberBox& b = kNumberBoxes[k];
        const auto n = static_cast<PrintNumber>(k);
        const bool gap = n >= PrintNumber::Djj1 && n <= PrintNumber::Djj4;
        QWidget* panel = gap ? picrpt_ : picprinter_;
        label(panel, QString::fromUtf8(b.caption), b.left, b.top + 45);
        const bool wide = n == PrintNumber::PicWidth || n == PrintNumber::Zoom;
        const int boxLeft = b.left + (gap ? 660 : wide ? 900 : 780);
        numbers_[k] = makeEdit(panel, b.name, boxLeft, b.top, gap ? 720 : n == PrintNumber::PicWidth ? 600 : 780);
    }
    chkpic_ = new QCheckBox(QStringLiteral("是否打印图像"), picprinter_);
    chkpic_->setObjectName(QStringLiteral("Chkpic"));
    chkpic_->move(tw(120), tw(3480));

    // The page miniature.
    auto* hospital = label(picrpt_, QString(25, QLatin1Char('X')), 0, 150);
    QFont bold = hospital->font();
    bold.setBold(true);
    hospital->setFont(bold);
    hospital->adjustSize();
    hospital->move((picrpt_->width() - hospital->width()) / 2, hospital->y());
    auto* title = label(picrpt_, QStringLiteral("介入诊疗报告单"), 0, 525);
    title->move((picrpt_->width() - title->width()) / 2, title->y());
    txthead_ = makeEdit(picrpt_, "Txthead", 1740, 480, 3000);
    txtfoot_ = makeEdit(picrpt_, "Txtfoot", 120, 7170, 6255);
    for (QLineEdit* e : {txthead_, txtfoot_}) e->setValidator(new ini::SettingTextValidator(e));
    for (int i = 1; i <= kSlotCount; ++i) {
        auto* list = new QComboBox(picrpt_);
        list->setObjectName(QStringLiteral("Comboxm%1").arg(i - 1));
        list->setGeometry(slotPlace(i));
        connect(list, &QComboBox::activated, this, [list](int index) {
            if (index == 0) list->setCurrentIndex(-1);
        });
        slots_[i - 1] = list;
    }

    // The toolbar.
    const char* const hints[] = {"行距一： 指报告基本信息项目间距", "行距二： 指报告内容的行距", "  单位： 毫米"};
    for (int k = 0; k < 3; ++k) label(pictool_, QString::fromUtf8(hints[k]), 240, 150 + k * 240);
    for (auto [name, caption, left, key, command] : {std::tuple{"ButtnSave", "保 存", 7140, "S", "save"},
                                                     std::tuple{"ButtnQuit", "退 出", 8700, "Q", "quit"}}) {
        QWidget* w = makeButton(pictool_, name, caption, left, 218, 1455, 540);
        component::setProperty(w, QStringLiteral("Persent"), 35);
        foundation::setCommandPicture(w, QString::fromLatin1(command), 32);
        component::setProperty(w, QStringLiteral("Keys"), QString::fromLatin1(key));
    }
    component::connectEvent(control(QStringLiteral("ButtnSave")), QStringLiteral("Click"), this,
                            [this](QVariantList&) { ButtnSave_Click(); });
    component::connectEvent(control(QStringLiteral("ButtnQuit")), QStringLiteral("Click"), this,
                            [this](QVariantList&) { ButtnQuit_Click(); });
}

QWidget* Frmprintset::control(const QString& name) const { return findChild<QWidget*>(name); }

void Frmprintset::ApplySkin() {
    using namespace foundation;
    setBackground(this, colorOf(SkinPalette[FormBackColor]));
    pictool_->setBackColor(colorOf(SkinPalette[ToolbarBackColor]));
    drawChrome();
    // The font and line-colour buttons keep their own colours.
    for (const char* name : {"ButtnSave", "ButtnQuit"}) applyDialogButtonScheme(control(QString::fromLatin1(name)));
}

void Frmprintset::drawChrome() {
    using namespace foundation;
    picfont_->Cls();
    DrawGradientTitle(*picfont_, QStringLiteral("打印字体设置"));
    picprinter_->Cls();
    DrawGradientTitle(*picprinter_, QStringLiteral("打印机设置"));
    pictool_->Cls();
    DrawToolLine(*pictool_, ToolLineEdge::Top);
}

void Frmprintset::Form_Load() {
    ApplySkin();
    FillLayoutSlots();
    choices_->InitPrinterChoices();
    LoadSettingsIntoForm();
}

void Frmprintset::FillLayoutSlots() {
    QStringList names;
    const auto result = ReadItemNames(names);
    if (result.errorNumber() != 0) {
        if (result.errorNumber() != foundation::StatusCollection::kNoRows)
            dialogs::messageBox(result.errorText(), dialogs::Icon::Critical, dialogs::Buttons::Ok, kErrorTitle);
        return;
    }
    // The print-field map has 25 positions: names past them have no field and are not offered.
    names = names.mid(0, kItemCount);
    for (QComboBox* list : slots_) {
        list->clear();
        list->addItem(kNone, 0);
        for (int p = 1; p <= names.size(); ++p) list->addItem(names[p - 1], printFieldOfPosition(p));
        list->setCurrentIndex(-1);
    }
}

void Frmprintset::LoadSettingsIntoForm() {
    const QString file = foundation::settingsFile();
    auto read = [&file](const char* section, const QString& key) {
        return foundation::ReadIni(QString::fromLatin1(section), key, QString(), file);
    };
    PrinterChoices::Stored saved;
    saved.mPrinter = read("printer", QStringLiteral("mPrinter"));
    saved.mPaper = read("printer", QStringLiteral("mPaper"));
    saved.mColor = read("printer", QStringLiteral("mColor"));
    saved.mDirection = read("printer", QStringLiteral("mDirection"));
    saved.mQuality = read("printer", QStringLiteral("mQuality"));

    for (int k = 0; k < kPrintNumberCount; ++k)
        numbers_[k]->setText(read("parameter", QString::fromLatin1(printNumberField(static_cast<PrintNumber>(k)).key)));
    // Flags and colours as the report's loader takes them; the fonts as stored, kept for the save.
    ReportPrintSettings loaded;
    ReadPrintSettings(loaded, QStringList(), file);
    chkpic_->setChecked(loaded.bpic);
    lineColor_ = loaded.LineColor;
    paintLineColor();
    txthead_->setText(read("parameter", QStringLiteral("rpthead")));
    txtfoot_->setText(read("parameter", QStringLiteral("rptfoot")));
    for (int n = 1; n <= kFontCount; ++n) {
        storedFonts_[n] = ReadFontTexts(n, file);
        fonts_[n] = ReportFont{};
        ReadFont(n, fonts_[n], *storedFonts_[n]);
    }
    for (int i = 1; i <= kSlotCount; ++i) {
        QComboBox* list = slots_[i - 1];
        const int entry = slotEntryOf(read("rptxm", QStringLiteral("xm%1").arg(i)), list->count() - 1);
        list->setCurrentIndex(entry);
    }
    choices_->SelectSavedChoices(saved);
}

void Frmprintset::paintLineColor() {
    QPalette p = tlinecolor_->palette();
    p.setColor(QPalette::Window, foundation::colorOf(lineColor_));
    tlinecolor_->setPalette(p);
}

void Frmprintset::ChooseReportFont(int n) {
    if (n < 1 || n > kFontCount) return;
    ReportFont& f = fonts_[n];
    dialogs::FontChoice initial{f.face, f.size, f.bold, f.italic, f.underline, f.strikethru, foundation::colorOf(f.color)};
    const auto chosen = dialogs::chooseFont(initial, this);
    if (!chosen) return;
    f.face = chosen->family;
    f.size = chosen->size;
    f.color = bgrOf(chosen->color);
    f.bold = chosen->bold;
    f.italic = chosen->italic;
    f.strikethru = chosen->strikeOut;
    f.underline = chosen->underline;
    storedFonts_[n].reset();
}

void Frmprintset::LineSet_Click() {
    if (const auto c = dialogs::chooseColor(foundation::colorOf(lineColor_), this)) {
        lineColor_ = bgrOf(*c);
        paintLineColor();
    }
}

bool Frmprintset::ValidatePrintSettings() {
    if (!choices_->CheckChoices()) return false;
    const PrinterChoices::Stored chosen = choices_->StoredChoices();
    printers::PrinterSetup setup;
    setup.printer = chosen.mPrinter;
    setup.paper = chosen.mPaper.toInt();
    setup.color = chosen.mColor.toInt();
    setup.orientation = chosen.mDirection.toInt();
    setup.quality = chosen.mQuality.toInt();
    const QSizeF printable = printers::catalog().pageArea(setup).printable.size();
    std::array<QString, kPrintNumberCount> texts;
    for (int k = 0; k < kPrintNumberCount; ++k) texts[k] = numbers_[k]->text();
    const auto refusal = CheckPrintNumbers(texts, printable);
    if (!refusal) return true;
    dialogs::messageBox(refusal->text, dialogs::Icon::Critical, dialogs::Buttons::Ok, kErrorTitle);
    QLineEdit* field = numbers_[static_cast<int>(refusal->field)];
    field->setFocus();
    field->selectAll();
    return false;
}

PrintSettingsValues Frmprintset::values() const {
    PrintSettingsValues v;
    v.printer = choices_->StoredChoices();
    for (int k = 0; k < kPrintNumberCount; ++k) v.numbers[k] = numbers_[k]->text();
    v.bpic = chkpic_->isChecked();
    v.LineColor = lineColor_;
    v.rpthead = txthead_->text();
    v.rptfoot = txtfoot_->text();
    v.fonts = fonts_;
    v.storedFonts = storedFonts_;
    for (int i = 1; i <= kSlotCount; ++i) v.slotEntries[i] = slots_[i - 1]->currentIndex();
    return v;
}

void Frmprintset::ButtnSave_Click() {
    if (!ValidatePrintSettings()) return;
    const QString file = foundation::settingsFile();
    if (!SavePrintSettings(values(), file)) {
        dialogs::messageBox(QStringLiteral("打印设置未能保存：无法写入设置文件 ") + QDir::toNativeSeparators(file),
                            dialogs::Icon::Critical, dialogs::Buttons::Ok, kErrorTitle);
        return;
    }
    choices_->CommitPrinter();
    bset_ = true;
    accept();
}

void Frmprintset::ButtnQuit_Click() {
    bset_ = false;
    reject();
}

bool ShowFrmprintset(QWidget* parent) {
    Frmprintset form(parent);
    form.Form_Load();
    dialogs::runModal(&form);
    return form.Bset();
}

void OpenPrintSettingsFromMenu(QWidget* parent) {
    if (printers::catalog().printerNames().isEmpty()) {
        dialogs::messageBox(QStringLiteral("未打印机，安装打印机后才能使用打印设置功能。"), dialogs::Icon::Critical,
                            dialogs::Buttons::Ok, kErrorTitle);
        return;
    }
    ShowFrmprintset(parent);
}

}  // namespace printing
