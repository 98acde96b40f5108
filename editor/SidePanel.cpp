/*
 * Builds and runs a panel with three tab buttons above a viewport, picmc_, whose stacked pages
 * show word suggestions, symbol buttons or an editable grid of descriptions. showTab makes one
 * page visible, while clicks on words, symbols and grid cells leave the panel as wordClicked or
 * phraseChosen signals. Lengths are mostly kept in twips and turned into pixels by px when a
 * widget is placed. Suggestions scroll by moving piczymc_ inside the viewport, with top_ and
 * heightTwips_ as the shared state. The grid is sized by LayoutDescriptionGrid before
 * LoadDescriptions fills it, since cells outside its size are dropped.
 */
#include "SidePanel.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include "Chrome.h"
#include "CommandPictures.h"
#include "CommonDescriptions.h"
#include "EditorLayout.h"
#include "Mmain.h"
#include "Modini.h"
#include "ProgramFolder.h"
#include "WritingAids.h"
#include "component/ComponentHost.h"
#include "dialogs/MessageBox.h"
#include "grid/FlexGrid.h"
#include "ini/SettingText.h"

namespace editor {

using layout::px;
using layout::tw;

namespace {
constexpr int kTabRow = 22;           // 330 twips
constexpr int kGridLeft = 1260;       // twips
constexpr int kSymbolWidth = 480, kSymbolHeight = 450;
constexpr int kLabelPoolStep = 50;
// Indexed by tab number, like the captions below and tabs_, so the three have to keep the same
// order as the pages in showTab.
const char* const kTabNames[3] = {"btnCK", "btnFH", "btnMS"};
const char* const kTabCaptions[3] = {"智能词库", "特殊符号", "常用描述"};

// The label editor of a category takes only names the settings file gives back as typed.
class CategoryNameDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        // The validator is a child of the line edit and goes away with it. The cast guards against
        // an editor of another widget type.
        if (auto* line = qobject_cast<QLineEdit*>(editor)) line->setValidator(new ini::SettingTextValidator(line));
        return editor;
    }
};

void fill(QWidget* w, std::int32_t bgr) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, foundation::colorOf(bgr));
    w->setPalette(p);
    // A plain child widget does not paint its palette background by itself; without this the
    // colour would not show.
    w->setAutoFillBackground(true);
}

}  // namespace

// Gives the normal, pressed and hover states the same colours, so a tab's look tells whether it is
// chosen and not where the mouse is.
void setTabColours(QWidget* tab, const layout::TabColours& c) {
    for (const char* name : {"ColorPnormal", "ColorPdown", "ColorPmove"})
        component::setProperty(tab, QString::fromLatin1(name), static_cast<int>(c.picture));
    for (const char* name : {"ColorTnormal", "ColorTdown", "ColorTmove"})
        component::setProperty(tab, QString::fromLatin1(name), static_cast<int>(c.caption));
}

// Returns a widget in either case, so callers can name, place and show the result without a null
// check. The parent owns it.
QWidget* brisselButton(const QString& name, const QString& caption, QWidget* parent) {
    QWidget* w = component::ComponentHost::createControl(QStringLiteral("BrisselOCX.Brissel"), parent);
    if (!w) w = new QWidget(parent);  // a missing library leaves an empty place
    w->setObjectName(name);
    component::setProperty(w, QStringLiteral("Caption"), caption);
    return w;
}

SidePanel::SidePanel(QWidget* parent) : DrawPanel(parent) {
    setObjectName(QStringLiteral("PicmcRect"));
    setFont(QFont(QStringLiteral("宋体"), 9));
    const QFont tabFont(QStringLiteral("宋体"), 9);
    const int tabLefts[3] = {-1, 76, 152};
    for (int k = 0; k < 3; ++k) {
        QWidget* t = brisselButton(QString::fromLatin1(kTabNames[k]), QString::fromUtf8(kTabCaptions[k]), this);
        component::setProperty(t, QStringLiteral("Persent"), 0);
        component::setProperty(t, QStringLiteral("Font"), tabFont);
        component::setProperty(t, QStringLiteral("BorderStyleMove"), 1);
        component::setProperty(t, QStringLiteral("BorderStyleDown"), 1);
        t->setGeometry(tabLefts[k], 0, 73, kTabRow);
        // k is captured by value, so the handler keeps its own tab number after the loop has moved
        // on.
        component::connectEvent(t, QStringLiteral("Click"), this, [this, k](QVariantList&) { showTab(k); });
        tabs_[k] = t;
    }
    up_ = brisselButton(QStringLiteral("butnCKup"), QString(), this);
    down_ = brisselButton(QStringLiteral("butnCKdown"), QString(), this);
    // The arrows sit side by side in the tab row, at 330 and 349 with a width of 18, and stay
    // hidden until showSuggestions finds more than the viewport can hold.
    for (auto [b, left, right] : {std::tuple{up_, 330, false}, std::tuple{down_, 349, true}}) {
        foundation::setCommandPicture(b, right ? QStringLiteral("scrollOn") : QStringLiteral("scrollBack"), 16);
        b->setGeometry(left, 2, 18, 18);
        b->hide();
    }
    component::connectEvent(up_, QStringLiteral("Click"), this, [this](QVariantList&) { scrollSuggestionsUp(); });
    component::connectEvent(down_, QStringLiteral("Click"), this,
                            [this](QVariantList&) { scrollSuggestionsDown(); });

    picmc_ = new QWidget(this);
    picmc_->setObjectName(QStringLiteral("Picmc"));
    fill(picmc_, 0xFFFFFF);
    // A child of picmc_, which clips it: with a negative top the upper lines slide out of sight,
    // and that is how the list scrolls.
    piczymc_ = new QWidget(picmc_);
    piczymc_->setObjectName(QStringLiteral("Piczymc"));
    fill(piczymc_, 0xE0E0E0);
    QFont suggestionFont(QStringLiteral("宋体"));
    suggestionFont.setPointSizeF(10.5);
    piczymc_->setFont(suggestionFont);
    piczymc_->setGeometry(0, 0, 621, 1);  // 9315 x 15 twips
    picts_ = new QWidget(picmc_);
    picts_->setObjectName(QStringLiteral("Picts"));
    fill(picts_, static_cast<std::int32_t>(0x80000005));
    picms_ = new drawpanel::DrawPanel(picmc_);
    picms_->setObjectName(QStringLiteral("Picms"));
    connect(picms_, &DrawPanel::Resize, this, &SidePanel::layoutPicms);

    // Symbol button 0 as designed: empty, at (60, 60).
    QWidget* first = brisselButton(QStringLiteral("btnTS"), QString(), picts_);
    // This button also serves as the pattern for the rest: LoadSymbolButtons copies its look to
    // the buttons it adds.
    first->setProperty("index", 0);
    component::setProperty(first, QStringLiteral("Font"), QFont(QStringLiteral("宋体"), 12));
    component::setProperty(first, QStringLiteral("Persent"), 0);
    component::setProperty(first, QStringLiteral("ColorPnormal"), 0xE0E0E0);
    component::setProperty(first, QStringLiteral("ColorPmove"), 0xC0FFC0);
    component::setProperty(first, QStringLiteral("ColorPdown"), 0xE0E0E0);
    component::setProperty(first, QStringLiteral("bordercolor"), 0x404040);
    component::setProperty(first, QStringLiteral("ColorFmove"), 0x000080);
    component::setProperty(first, QStringLiteral("BorderStyleMove"), 1);
    component::setProperty(first, QStringLiteral("BorderStyleDown"), 1);
    first->setGeometry(px(60), px(60), px(kSymbolWidth), px(kSymbolHeight));
    // The caption is read at the click, not now, because the symbol is assigned later by
    // LoadSymbolButtons.
    component::connectEvent(first, QStringLiteral("Click"), this, [this, first](QVariantList&) {
        emit phraseChosen(component::property(first, QStringLiteral("Caption")).toString());
    });
    symbols_.append(first);

    treeMS_ = new QTreeWidget(picms_);
    treeMS_->setObjectName(QStringLiteral("TreeMS"));
    treeMS_->setHeaderHidden(true);
    treeMS_->setRootIsDecorated(false);
    // A click on a category that is already selected, or the edit key, starts renaming; the first
    // click just selects it.
    treeMS_->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    treeMS_->setItemDelegate(new CategoryNameDelegate(treeMS_));
    treeMS_->setGeometry(0, 0, px(1230), px(1335));
    gridms_ = new grid::FlexGrid(picms_);
    gridms_->setObjectName(QStringLiteral("Gridms"));
    gridms_->setRows(5);
    gridms_->setCols(5);
    // With no fixed rows or columns, row 0 and column 0 hold descriptions like the rest of the
    // grid.
    gridms_->setFixedRows(0);
    gridms_->setFixedCols(0);
    gridms_->setTopRow(0);
    gridms_->setLeftCol(0);
    gridms_->setRow(0);
    gridms_->setCol(0);
    gridms_->setGeometry(px(kGridLeft), 0, px(8535), px(1215));
    // The in-place editor is a sibling of the grid, not its child, so its position is counted from
    // the left of picms_ and has to include kGridLeft.
    textedit_ = new QLineEdit(picms_);
    textedit_->setObjectName(QStringLiteral("Textedit"));
    textedit_->setFrame(false);
    fill(textedit_, 0xC0FFC0);
    QPalette ep = textedit_->palette();
    // fill sets the Window colour, but a line edit paints its text area with Base, so that role
    // needs the colour too.
    ep.setColor(QPalette::Base, foundation::colorOf(0xC0FFC0));
    textedit_->setPalette(ep);
    textedit_->setGeometry(px(1560), px(240), px(1215), px(255));
    textedit_->hide();
    // A click in the grid closes the editor without saving; Enter in the editor is what stores the
    // text.
    connect(gridms_, &grid::FlexGrid::Click, this, &SidePanel::HideDescriptionEditor);
    connect(gridms_, &grid::FlexGrid::DblClick, this, [this] {
        HideDescriptionEditor();
        emit phraseChosen(gridms_->TextMatrix(gridms_->Row(), gridms_->Col()));
    });
    // 13 is the Enter key, which opens the editor on the current cell.
    connect(gridms_, &grid::FlexGrid::KeyPress, this, [this](int& key) {
        if (key == 13) openDescriptionEditor();
    });
    connect(textedit_, &QLineEdit::returnPressed, this, &SidePanel::SaveDescriptionCell);
    connect(treeMS_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { chooseCategory(item); });

    // Connected at the end because onResize lays out picmc_ and its pages, which must exist by
    // then.
    connect(this, &DrawPanel::Resize, this, &SidePanel::onResize);
}

void SidePanel::prepareSuggestions() {
    addLabels(kLabelPoolStep);
    for (QLabel* l : labels_) l->clear();
}

// Grows the pool to upTo labels and does not shrink it, so SuggestionCount gives the size of the
// pool, not the number of terms on show. The first label gets a starting place; showSuggestions
// moves those it uses.
void SidePanel::addLabels(int upTo) {
    while (labels_.size() < upTo) {
        auto* l = new QLabel(piczymc_);
        l->setObjectName(QStringLiteral("Labelzych"));
        l->setProperty("index", static_cast<int>(labels_.size()));
        l->setCursor(Qt::PointingHandCursor);
        if (labels_.isEmpty()) l->setGeometry(px(120), px(120), px(945), px(210));
        // QLabel has no click signal, so eventFilter turns mouse releases on the labels into
        // wordClicked.
        l->installEventFilter(this);
        l->show();
        labels_.append(l);
    }
}

// A load step to run once, since it creates a new button for each symbol after the first. An empty
// symbol list counts as success and leaves the first button as it was built.
bool SidePanel::LoadSymbolButtons(int fitToScreen, int screenWidthPx) {
    const auto symbols = loadSymbols();
    if (!symbols) return false;
    if (symbols->isEmpty()) return true;
    int perRow = symbolsPerRow(fitToScreen, screenWidthPx, 2760, 2390, kSymbolWidth);
    // When the fitted count is below one, the count for fitToScreen 0 is used instead, with a
    // floor of one, so symbolPositions gets a usable row length.
    if (perRow < 1) perRow = std::max(1, symbolsPerRow(0, screenWidthPx, 2760, 2390, kSymbolWidth));
    const QVector<QPoint> places = symbolPositions(static_cast<int>(symbols->size()), perRow, kSymbolWidth,
                                                   kSymbolHeight);
    QWidget* first = symbols_.first();
    for (int i = 0; i < symbols->size(); ++i) {
        QWidget* b = first;
        if (i > 0) {
            b = brisselButton(QStringLiteral("btnTS"), QString(), picts_);
            b->setProperty("index", i);
            for (const char* p : {"Font", "Persent", "ColorPnormal", "ColorPmove", "ColorPdown", "bordercolor",
                                  "ColorFmove", "BorderStyleMove", "BorderStyleDown"})
                component::setProperty(b, QString::fromLatin1(p), component::property(first, QString::fromLatin1(p)));
            component::connectEvent(b, QStringLiteral("Click"), this, [this, b](QVariantList&) {
                emit phraseChosen(component::property(b, QStringLiteral("Caption")).toString());
            });
            // A child added to a parent that is already visible stays hidden until it is shown.
            b->show();
            symbols_.append(b);
        }
        component::setProperty(b, QStringLiteral("Caption"), symbols->at(i));
        b->setGeometry(px(places[i].x()), px(places[i].y()), px(kSymbolWidth), px(kSymbolHeight));
    }
    return true;
}

void SidePanel::buildCategories() {
    // Signals are blocked and the handler is connected after the loop, so filling the tree does
    // not write the names back to the settings. Run this once: another call would add eight more
    // nodes and a second handler.
    QSignalBlocker block(treeMS_);
    for (int n = 1; n <= 8; ++n) {
        const QString key = QStringLiteral("ms%1").arg(n);
        auto* item = new QTreeWidgetItem(treeMS_, {foundation::ReadIni(QStringLiteral("system"), key, QString(),
                                                                       foundation::settingsFile())});
        // The settings key travels with the node, so the handler knows where to store a name
        // whatever the text has become.
        item->setData(0, Qt::UserRole, key);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
    // The end of a label edit stores the node's new name.
    connect(treeMS_, &QTreeWidget::itemChanged, this, [](QTreeWidgetItem* item) {
        foundation::WriteIni(QStringLiteral("system"), item->data(0, Qt::UserRole).toString(), item->text(0),
                             foundation::settingsFile());
    });
}

// The open editor is closed before the category changes, because SaveDescriptionCell stores under
// the current DescriptionCategory and would file the old text under the new one. The number is the
// node's position plus one: the third node, ms3, gives category 3.
void SidePanel::chooseCategory(QTreeWidgetItem* item) {
    HideDescriptionEditor();
    DescriptionCategory = treeMS_->indexOfTopLevelItem(item) + 1;
    LoadDescriptions(DescriptionCategory);
}

void SidePanel::LayoutDescriptionGrid(int fitToScreen, int screenWidthPx, int screenHeightPx) {
    const auto l = layoutDescriptionGrid(fitToScreen, screenWidthPx, screenHeightPx, 2760, 2390, kGridLeft);
    // Without a usable layout the grid keeps its present size. Otherwise the counts are set first,
    // so that the rows and columns exist when their sizes are assigned.
    if (l.colWidths.isEmpty() || l.rowHeights.isEmpty()) return;
    gridms_->setRows(static_cast<int>(l.rowHeights.size()));
    gridms_->setCols(static_cast<int>(l.colWidths.size()));
    for (int i = 0; i < l.colWidths.size(); ++i) gridms_->setColWidth(i, l.colWidths[i]);
    for (int i = 0; i < l.rowHeights.size(); ++i) gridms_->setRowHeight(i, l.rowHeights[i]);
}

void SidePanel::LoadDescriptions(int category) {
    const DescriptionLoad load = loadDescriptions(category);
    if (load.status.errorNumber() == foundation::StatusCollection::kNoRows) return;
    if (!load.status.ok()) {
        dialogs::messageBox(load.status.errorText(), dialogs::Icon::Critical, dialogs::Buttons::Ok,
                            QStringLiteral("系统错误"));
        return;
    }
    // Cleared first, so a cell without a row shows nothing of the category shown before.
    gridms_->Clear();
    // A stored cell beyond the laid-out grid is skipped: with 5 rows the valid ones are 0 to 4, so
    // a cell in row 5 is not shown.
    for (const DescriptionCell& c : load.cells)
        if (c.row < gridms_->Rows() && c.col < gridms_->Cols()) gridms_->setTextMatrix(c.row, c.col, c.text);
}

void SidePanel::showTab(int k) {
    // Must come before the page is hidden: HideDescriptionEditor tests isVisible, which is false
    // once the parent page is hidden, and the editor would then reappear with the page.
    if (k == 0 || k == 1) HideDescriptionEditor();
    tab_ = k;
    const bool known = k >= 0 && k <= 2;
    piczymc_->setVisible(k == 0);
    picts_->setVisible(k == 1);
    picms_->setVisible(k == 2);
    // Chosen tab first, then the others in the order btnCK, btnMS, btnFH.
    if (known) setTabColours(tabs_[k], layout::selectedSideTab());
    // For a number outside 0 to 2 no tab is skipped, so the three are drawn as unselected while
    // their pages are hidden.
    for (int other : {0, 2, 1})
        if (other != k) setTabColours(tabs_[other], layout::unselectedSideTab());
}

void SidePanel::applySkin() {
    using foundation::SkinPalette;
    // piczymc_ is left out and keeps its own grey.
    for (QWidget* page : {picmc_, picts_, static_cast<QWidget*>(picms_)})
        fill(page, SkinPalette[foundation::PanelBackColor]);
    picms_->setBackColor(foundation::colorOf(SkinPalette[foundation::PanelBackColor]));
    // Draws the divider again on the new background; onResize at the end does the same for the
    // title band.
    layoutPicms();
    for (int k : {2, 1, 0}) {  // btnMS, btnFH, btnCK
        component::setProperty(tabs_[k], QStringLiteral("bordercolor"), static_cast<int>(SkinPalette[foundation::FrameColor]));
        for (const char* name : {"ColorFnormal", "ColorFmove", "ColorFdown"})
            component::setProperty(tabs_[k], QString::fromLatin1(name),
                                   static_cast<int>(SkinPalette[foundation::ButtonCaptionColor]));
    }
    onResize();
}

void SidePanel::clearSuggestionCaptions() {
    for (QLabel* l : labels_) l->clear();
}

// Remembers the height so that layoutPages and the scroll steps can place the panel again without
// a new layout. The width is left to layoutPages.
void SidePanel::placeSuggestionPanel(int heightTwips) {
    heightTwips_ = heightTwips;
    piczymc_->setGeometry(0, px(top_), piczymc_->width(), px(heightTwips));
}

void SidePanel::collapseSuggestions() { placeSuggestionPanel(0); }

// Measures the terms in twips, lets layoutSuggestions place them within the panel's width, then
// moves the labels and sizes the panel to the result. Labels past the last term keep their old
// text; clearSuggestionCaptions is what empties them.
void SidePanel::showSuggestions(const QStringList& terms) {
    const int n = static_cast<int>(terms.size());
    // The pool must hold at least n labels before the loops below index it.
    addLabels(grownPoolSize(SuggestionCount(), n));
    const QFontMetricsF fm(piczymc_->font());
    QVector<int> widths, heights;
    for (int k = 0; k < n; ++k) {
        labels_[k]->setText(terms[k]);
        widths.append(tw(fm.horizontalAdvance(terms[k])));
        heights.append(tw(fm.height()));
    }
    const SuggestionLayout l = layoutSuggestions(widths, heights, tw(fm.height()), tw(piczymc_->width()));
    for (int k = 0; k < n; ++k) {
        labels_[k]->move(px(l.positions[k].x()), px(l.positions[k].y()));
        labels_[k]->adjustSize();
    }
    // A new list starts at its top, wherever the former one was scrolled to.
    top_ = 0;
    placeSuggestionPanel(l.height);
    // The arrows appear when the list is higher than the viewport. At 15 twips a pixel, a viewport
    // 100 pixels high holds 1500 twips, so a list of 1800 shows them and one of 1200 does not.
    const bool scroll = l.height > tw(picmc_->height());
    up_->setVisible(scroll);
    down_->setVisible(scroll);
}

// Moves the list up under the viewport's edge by making top_ more negative: at -500, the first 500
// twips are out of sight. The height is passed along so the step can depend on the length of the
// list.
void SidePanel::scrollSuggestionsDown() {
    top_ = scrolledDown(top_, heightTwips_);
    placeSuggestionPanel(heightTwips_);
}

void SidePanel::scrollSuggestionsUp() {
    top_ = scrolledUp(top_);
    placeSuggestionPanel(heightTwips_);
}

void SidePanel::HideDescriptionEditor() {
    if (textedit_->isVisible()) textedit_->hide();
}

// Lays the line edit over the grid's current cell, working out the place from the column widths,
// row heights and scroll position. When no place is found, nothing opens.
void SidePanel::openDescriptionEditor() {
    HideDescriptionEditor();
    QVector<int> cols, rows;
    for (int c = 0; c < gridms_->Cols(); ++c) cols.append(gridms_->ColWidth(c));
    for (int r = 0; r < gridms_->Rows(); ++r) rows.append(gridms_->RowHeight(r));
    const int r = gridms_->Row(), c = gridms_->Col();
    const auto place = placeDescriptionEditor(cols, rows, gridms_->TopRow(), gridms_->LeftCol(), r, c, kGridLeft,
                                              tw(gridms_->height()));
    if (!place) return;
    // The place was computed for the grid after this one-row scroll, so the grid has to follow for
    // the editor to cover its cell.
    if (place->scrollOneRow) gridms_->setTopRow(gridms_->TopRow() + 1);
    textedit_->setGeometry(px(place->left), px(place->top), px(place->width), px(place->height));
    textedit_->show();
    textedit_->raise();
    textedit_->setText(gridms_->TextMatrix(r, c));
    // The cell is remembered here because saving writes to it, not to whatever cell is current by
    // then.
    editRow_ = r;
    editCol_ = c;
    textedit_->setFocus(Qt::OtherFocusReason);
    textedit_->selectAll();
}

// Hands the old and the typed text to saveDescriptionCell. No status means there is nothing to
// update in the grid, so the editor just closes; a good status copies the text into the cell, and
// a failed one leaves the editor open with what was typed.
void SidePanel::SaveDescriptionCell() {
    if (!textedit_->isVisible()) return;
    const QString typed = textedit_->text();
    const auto status = saveDescriptionCell(DescriptionCategory, editRow_, editCol_,
                                            gridms_->TextMatrix(editRow_, editCol_), typed);
    if (status && !status->ok()) {
        // The cell keeps its stored text, so the next Enter tries again.
        dialogs::messageBox(status->errorText(), dialogs::Icon::Critical, dialogs::Buttons::Ok,
                            QStringLiteral("系统错误"));
        return;
    }
    if (status) gridms_->setTextMatrix(editRow_, editCol_, typed);
    HideDescriptionEditor();
}

void SidePanel::onResize() {
    using foundation::SkinPalette;
    setBackColor(foundation::colorOf(SkinPalette[foundation::FormBackColor]));
    foundation::TitleBandOptions band;
    band.bottomEdge = false;
    band.sideEdges = false;
    foundation::DrawGradientTitle(*this, QString(), band);
    layoutPages();
}

void SidePanel::layoutPages() {
    // A panel lower than the tab row would give a negative height, so it is held at 0: 322 pixels
    // leave 300 for the pages, and 20 leave none.
    const int w = width(), h = std::max(0, height() - kTabRow);
    picmc_->setGeometry(0, kTabRow, w, h);
    // Uses the stored top and height, so a resize keeps the scroll position.
    piczymc_->setGeometry(0, px(top_), w, px(heightTwips_));
    picts_->setGeometry(0, 0, w, h);
    picms_->setGeometry(0, 0, w, h);
}

void SidePanel::layoutPicms() {
    const int w = picms_->width(), h = picms_->height();
    gridms_->setGeometry(px(kGridLeft), 0, std::max(0, w - px(kGridLeft)), h);
    treeMS_->setGeometry(0, 0, px(1230), h);
    // The old divider is wiped before the new one is drawn. It runs at 1250 twips, in the gap
    // between the tree, which ends at 1230, and the grid, which starts at 1260.
    picms_->Cls();
    picms_->setForeColor(foundation::colorOf(static_cast<std::int32_t>(0x8000000B)));
    const int x = px(kGridLeft - 10);
    picms_->Line(x, 0, x, px(tw(h) - 10));
}

// A word counts as clicked when the left button is released inside its label, so dragging off the
// label before letting go cancels it. The event is still passed to the base class.
bool SidePanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* label = qobject_cast<QLabel*>(watched);
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (label && labels_.contains(label) && mouse->button() == Qt::LeftButton &&
            label->rect().contains(mouse->position().toPoint()))
            emit wordClicked(label->text());
    }
    return DrawPanel::eventFilter(watched, event);
}

}  // namespace editor
