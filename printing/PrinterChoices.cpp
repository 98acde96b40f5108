#include "PrinterChoices.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>

#include "dialogs/MessageBox.h"
#include "printers/PrinterCatalog.h"

namespace printing {

namespace {
int valueOf(const QString& text, bool* ok) {
    const double d = text.trimmed().toDouble(ok);
    if (*ok && (d != static_cast<int>(d))) *ok = false;
    return *ok ? static_cast<int>(d) : 0;
}

template <std::size_t N>
void selectValue(QComboBox* list, const std::array<int, N>& values, const QString& saved) {
    bool ok = false;
    const int v = valueOf(saved, &ok);
    int index = -1;
    for (std::size_t p = 0; ok && p < N; ++p)
        if (values[p] == v) {
            index = static_cast<int>(p);
            break;
        }
    list->setCurrentIndex(index);
    if (index < 0) list->setEditText(QString());
}
}  // namespace

PrinterChoices::PrinterChoices(QComboBox* cboPrinter, QComboBox* ComboPaper, QComboBox* ComboColor,
                               QComboBox* ComboDirection, QComboBox* ComboQuality, QObject* parent)
    : QObject(parent), printer_(cboPrinter), paper_(ComboPaper), color_(ComboColor), direction_(ComboDirection),
      quality_(ComboQuality) {
    connect(printer_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) choosePrinter(index);
    });
}

void PrinterChoices::InitPrinterChoices() {
    colorValues_ = {1, 2};
    directionValues_ = {1, 2};
    qualityValues_ = {-1, -2, -3, -4};
}

void PrinterChoices::FillPrinterList() {
    const QSignalBlocker block(printer_);
    printer_->clear();
    printer_->addItems(printers::catalog().printerNames());
    printer_->setCurrentIndex(-1);
}

int PrinterChoices::chosenIndex(const QComboBox* list) {
    const int i = list->currentIndex();
    return i >= 0 && list->currentText() == list->itemText(i) ? i : -1;
}

void PrinterChoices::choosePrinter(int index) {
    chosen_ = printer_->itemText(index);
    FillPaperList();
}

void PrinterChoices::selectPrinterEntry(int index) {
    {
        const QSignalBlocker block(printer_);
        printer_->setCurrentIndex(index);
    }
    choosePrinter(index);
}

void PrinterChoices::FillPaperList() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const printers::PrinterCatalog& catalog = printers::catalog();
    const auto papers = catalog.papers(chosen_);
    const printers::PrinterSetup& current = printers::currentPrinter();
    const int paper = chosen_ == current.printer ? current.paper : catalog.defaultPaper(chosen_);
    paper_->clear();
    if (papers && papers->isEmpty()) {
        QApplication::restoreOverrideCursor();
        dialogs::messageBox(QStringLiteral("该打印机无有效的打印纸张大小"), dialogs::Icon::Information,
                            dialogs::Buttons::Ok, QStringLiteral("打印"));
        return;
    }
    if (papers) {
        for (const printers::Paper& p : *papers) paper_->addItem(p.name, p.code);
        paper_->setCurrentIndex(paper_->findData(paper));
    }
    QApplication::restoreOverrideCursor();
}

void PrinterChoices::SelectSavedChoices(const Stored& saved) {
    FillPrinterList();
    const int current = printer_->findText(printers::currentPrinter().printer, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (current >= 0) selectPrinterEntry(current);
    const int stored = saved.mPrinter.isEmpty() ? -1 : printer_->findText(saved.mPrinter, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (stored >= 0) selectPrinterEntry(stored);

    bool ok = false;
    const int code = valueOf(saved.mPaper, &ok);
    if (ok && paper_->findData(code) >= 0) paper_->setCurrentIndex(paper_->findData(code));

    color_->clear();
    color_->addItems({QStringLiteral("单色输出"), QStringLiteral("彩色输出")});
    direction_->clear();
    direction_->addItems({QStringLiteral("纵向打印"), QStringLiteral("横向打印")});
    quality_->clear();
    quality_->addItems({QStringLiteral("草稿打印质量"), QStringLiteral("低级打印质量"), QStringLiteral("中等打印质量"),
                        QStringLiteral("高级打印质量")});
    selectValue(color_, colorValues_, saved.mColor);
    selectValue(direction_, directionValues_, saved.mDirection);
    selectValue(quality_, qualityValues_, saved.mQuality);
}

bool PrinterChoices::CheckChoices() {
    const std::pair<QComboBox*, const char*> checks[] = {
        {printer_, "请选择正确的打印机"},
        {paper_, "请选择正确的打印纸张"},
        {color_, "请选择正确的打印颜色模式设置"},
        {direction_, "请选择正确的打印方向设置"},
        {quality_, "请选择正确的打印质量设置"},
    };
    for (const auto& [list, text] : checks) {
        if (chosenIndex(list) >= 0) continue;
        dialogs::messageBox(QString::fromUtf8(text), dialogs::Icon::Critical, dialogs::Buttons::Ok,
                            QStringLiteral("设置错误"));
        list->setFocus();
        if (list->lineEdit()) list->lineEdit()->selectAll();
        return false;
    }
    return true;
}

PrinterChoices::Stored PrinterChoices::StoredChoices() const {
    Stored s;
    s.mPrinter = chosenIndex(printer_) >= 0 ? printer_->currentText() : QString();
    if (chosenIndex(paper_) >= 0) s.mPaper = QString::number(paper_->currentData().toInt());
    if (const int i = chosenIndex(color_); i >= 0) s.mColor = QString::number(colorValues_[i]);
    if (const int i = chosenIndex(direction_); i >= 0) s.mDirection = QString::number(directionValues_[i]);
    if (const int i = chosenIndex(quality_); i >= 0) s.mQuality = QString::number(qualityValues_[i]);
    return s;
}

void PrinterChoices::CommitPrinter() {
    if (chosenIndex(printer_) < 0 || !printers::selectPrinter(printer_->currentText())) return;
    const Stored s = StoredChoices();
    if (!s.mPaper.isEmpty()) printers::applyPaper(s.mPaper.toInt());
    if (!s.mColor.isEmpty()) printers::applyColor(s.mColor.toInt());
    if (!s.mDirection.isEmpty()) printers::applyOrientation(s.mDirection.toInt());
    if (!s.mQuality.isEmpty()) printers::applyQuality(s.mQuality.toInt());
}

}  // namespace printing
