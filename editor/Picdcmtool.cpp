#include "Picdcmtool.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "Chrome.h"
#include "CommandPictures.h"
#include "Mmain.h"
#include "ProgramFolder.h"
#include "component/ComponentHost.h"
#include "dialogs/MessageBox.h"

namespace editor {

namespace {
// Height of the strip with the frame buttons: 360 twips.
constexpr int kBarHeight = 24;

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
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The strip across the top with the two frame buttons, and its line below.
    auto* bar = new QWidget(panel);
    bar->setObjectName(QStringLiteral("Shapebar"));
    bar->setAutoFillBackground(true);
    bar->setFixedHeight(kBarHeight);
    column->addWidget(bar);
    auto* barLine = new QWidget(panel);
    barLine->setObjectName(QStringLiteral("Linepicbar1"));
    barLine->setAutoFillBackground(true);
    barLine->setFixedHeight(1);
    column->addWidget(barLine);
    auto* frames = new QHBoxLayout(bar);
    frames->setContentsMargins(2, 2, 2, 2);
    frames->setSpacing(2);
    const char* frameCaptions[] = {"上一帧", "下一帧"};
    const char* frameCommands[] = {"previousFrame", "nextFrame"};
    void (ImageViewing::*frameHandlers[])() = {&ImageViewing::dcmbutn1_Click, &ImageViewing::dcmbutn2_Click};
    for (int i = 0; i < 2; ++i) {
        QWidget* b = component::ComponentHost::createControl(QStringLiteral("BrisselOCX.Brissel"), bar);
        if (!b) b = new QWidget(bar);  // a missing library leaves an empty place
        b->setObjectName(QStringLiteral("dcmbutn%1").arg(i + 1));
        component::setProperty(b, QStringLiteral("Caption"), QString::fromUtf8(frameCaptions[i]));
        component::setProperty(b, QStringLiteral("TipText"), QString::fromUtf8(frameCaptions[i]));
        component::setProperty(b, QStringLiteral("Persent"), 30);
        component::setProperty(b, QStringLiteral("BorderStyleOut"), 0);
        component::setProperty(b, QStringLiteral("BorderStyleMove"), 1);
        component::setProperty(b, QStringLiteral("BorderStyleDown"), 1);
        foundation::setCommandPicture(b, QString::fromLatin1(frameCommands[i]), 16);
        component::connectEvent(b, QStringLiteral("Click"), panel,
                                [&viewing, h = frameHandlers[i]](QVariantList&) { (viewing.*h)(); });
        frames->addWidget(b);
    }

    auto* body = new QWidget(panel);
    column->addWidget(body, 1);
    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(4, 4, 4, 4);
    for (int list = 1; list <= 4; ++list) {
        auto* combo = new QComboBox(body);
        combo->setObjectName(QStringLiteral("dcmCombo%1").arg(list));
        const QStringList entries = ImageViewing::presetEntries(list);
        combo->addItems(entries);
        combo->setPlaceholderText(entries.first());
        combo->setCurrentIndex(-1);
        // The box shows its first entry as plain text, not greyed as a hint.
        QPalette pal = combo->palette();
        pal.setColor(QPalette::PlaceholderText, pal.color(QPalette::ButtonText));
        combo->setPalette(pal);
        QObject::connect(combo, &QComboBox::activated, panel,
                         [&viewing, list](int entry) { viewing.presetChosen(list, entry); });
        if (list == 3) viewing.selectToolEntry = [combo](int entry) { combo->setCurrentIndex(entry); };
        grid->addWidget(combo, list - 1, 0, 1, 2);
    }
    const char* captions[] = {"信息", "减影", "测量", "另存", "打开"};
    void (ImageViewing::*handlers[])() = {&ImageViewing::dcmbutn3_Click, &ImageViewing::dcmbutn4_Click,
                                          &ImageViewing::dcmbutn5_Click, &ImageViewing::dcmbutn6_Click,
                                          &ImageViewing::dcmbutn7_Click};
    for (int i = 0; i < 5; ++i) {
        auto* b = new QPushButton(QString::fromUtf8(captions[i]), body);
        b->setObjectName(QStringLiteral("dcmbutn%1").arg(i + 3));
        QObject::connect(b, &QPushButton::clicked, panel, [&viewing, h = handlers[i]] { (viewing.*h)(); });
        grid->addWidget(b, 4 + i / 2, i % 2);
    }
    QWidget* indicator = component::ComponentHost::createControl(QStringLiteral("BrisselOCX.Brissel"), body);
    if (!indicator) indicator = new QWidget(body);
    indicator->setObjectName(QStringLiteral("buttnbz"));
    grid->addWidget(indicator, 6, 1);
    grid->setRowStretch(7, 1);
    applyPicdcmtoolSkin(panel);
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

void applyPicdcmtoolSkin(QWidget* panel) {
    using namespace foundation;
    const auto fill = [panel](const char* name, PaletteSlot slot) {
        if (auto* w = panel->findChild<QWidget*>(QString::fromLatin1(name))) {
            QPalette pal = w->palette();
            pal.setColor(QPalette::Window, colorOf(SkinPalette[slot]));
            w->setPalette(pal);
        }
    };
    fill("Shapebar", FormBackColor);
    fill("Linepicbar1", FrameColor);
    for (const char* name : {"dcmbutn1", "dcmbutn2"})
        if (QWidget* b = panel->findChild<QWidget*>(QString::fromLatin1(name)))
            for (const char* part : {"ColorPnormal", "ColorPmove", "ColorPdown"})
                component::setProperty(b, QString::fromLatin1(part), static_cast<int>(SkinPalette[FormBackColor]));
}

void connectStudyTree(QTreeWidget* tree, ImageViewing& viewing) {
    // Item names are shown whole: the column is as wide as its widest name, scrolled if need be.
    tree->setIndentation(12);
    tree->header()->setStretchLastSection(false);
    tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    viewing.studyTree = tree;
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
