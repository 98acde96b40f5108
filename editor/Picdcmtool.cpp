#include "Picdcmtool.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QPushButton>
#include <QTreeWidget>

#include "ProgramFolder.h"
#include "component/ComponentHost.h"
#include "dialogs/MessageBox.h"

namespace editor {

namespace {
// "desc|pattern|desc|pattern" as Qt name filters.
QStringList nameFilters(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) out << QStringLiteral("%1 (%2)").arg(parts[i], parts[i + 1]);
    return out;
}
}  // namespace

QWidget* buildPicdcmtool(ImageViewing& viewing, QWidget* parent) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("Picdcmtool"));
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(4, 4, 4, 4);
    for (int list = 1; list <= 4; ++list) {
        auto* combo = new QComboBox(panel);
        combo->setObjectName(QStringLiteral("dcmCombo%1").arg(list));
        const QStringList entries = ImageViewing::presetEntries(list);
        combo->addItems(entries);
        combo->setPlaceholderText(entries.first());
        combo->setCurrentIndex(-1);
        QObject::connect(combo, &QComboBox::activated, panel,
                         [&viewing, list](int entry) { viewing.presetChosen(list, entry); });
        if (list == 3) viewing.selectToolEntry = [combo](int entry) { combo->setCurrentIndex(entry); };
        grid->addWidget(combo, list - 1, 0, 1, 2);
    }
    const char* captions[] = {"上一帧", "下一帧", "信息", "减影", "测量", "另存", "打开"};
    void (ImageViewing::*handlers[])() = {&ImageViewing::dcmbutn1_Click, &ImageViewing::dcmbutn2_Click,
                                          &ImageViewing::dcmbutn3_Click, &ImageViewing::dcmbutn4_Click,
                                          &ImageViewing::dcmbutn5_Click, &ImageViewing::dcmbutn6_Click,
                                          &ImageViewing::dcmbutn7_Click};
    for (int i = 0; i < 7; ++i) {
        auto* b = new QPushButton(QString::fromUtf8(captions[i]), panel);
        b->setObjectName(QStringLiteral("dcmbutn%1").arg(i + 1));
        QObject::connect(b, &QPushButton::clicked, panel, [&viewing, h = handlers[i]] { (viewing.*h)(); });
        grid->addWidget(b, 4 + i / 2, i % 2);
    }
    QWidget* indicator = component::ComponentHost::createControl(QStringLiteral("BrisselOCX.Brissel"), panel);
    if (!indicator) indicator = new QWidget(panel);
    indicator->setObjectName(QStringLiteral("buttnbz"));
    grid->addWidget(indicator, 7, 1);
    grid->setRowStretch(8, 1);
    viewing.indicatorChanged = [indicator](const ImageViewing::Indicator& i) {
        component::setProperty(indicator, QStringLiteral("Caption"), i.caption);
        component::setProperty(indicator, QStringLiteral("TipText"), i.tip);
        component::setProperty(indicator, QStringLiteral("ColorFnormal"), qint64(i.colorFnormal));
        component::setProperty(indicator, QStringLiteral("ColorTnormal"), qint64(i.colorTnormal));
        component::setProperty(indicator, QStringLiteral("bordercolor"), qint64(i.bordercolor));
    };
    viewing.indicatorChanged(viewing.indicator);
    return panel;
}

void connectStudyTree(QTreeWidget* tree, ImageViewing& viewing) {
    QObject::connect(tree, &QTreeWidget::itemClicked, tree,
                     [&viewing](QTreeWidgetItem* item, int) { viewing.nodeClicked(item); });
}

ImageViewing::FileChooser dialogFileChooser(QWidget* parent) {
    return [parent](bool save, const QString& title, const QString& filter) -> std::optional<QString> {
        QFileDialog dialog(parent, title, foundation::programFolder());
        dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        dialog.setOption(QFileDialog::ReadOnly, false);
        dialog.setNameFilters(nameFilters(filter));
        if (dialogs::runModal(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        return dialog.selectedFiles().first();
    };
}

}  // namespace editor
