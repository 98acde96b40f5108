// The editor's side panel PicmcRect: three tabs over one viewport that shows the word
// suggestions, the symbol buttons or the common descriptions. It hands the text to insert
// to the form, which owns the narrative fields.
#pragma once

#include <QStringList>
#include <QVector>

#include "EditorLayout.h"
#include "drawpanel/DrawPanel.h"

class QLabel;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace grid {
class FlexGrid;
}

namespace editor {

// A Brissel push button named `name` (an empty place when the library is missing).
QWidget* brisselButton(const QString& name, const QString& caption, QWidget* parent);
// A tab button's picture and caption colours in its three states.
void setTabColours(QWidget* tab, const layout::TabColours& colours);

class SidePanel : public drawpanel::DrawPanel {
    Q_OBJECT
public:
    explicit SidePanel(QWidget* parent = nullptr);

    // Load steps: the label pool, the symbol buttons (false when their query failed), the
    // category tree, the description grid for the category.
    void prepareSuggestions();
    bool LoadSymbolButtons(int fitToScreen, int screenWidthPx);
    void buildCategories();
    void LayoutDescriptionGrid(int fitToScreen, int screenWidthPx, int screenHeightPx);
    void LoadDescriptions(int category);

    // Tabs: 0 word suggestions, 1 symbols, 2 common descriptions; another number shows none.
    void showTab(int k);
    int tab() const { return tab_; }
    // The tab buttons' border and caption colours, and the pages' back colours, from the skin.
    void applySkin();

    // Suggestions: the terms listed from the top, or the panel collapsed (height 0).
    void showSuggestions(const QStringList& terms);
    void collapseSuggestions();
    void clearSuggestionCaptions();
    void scrollSuggestionsDown();
    void scrollSuggestionsUp();

    void HideDescriptionEditor();
    // Enter in the grid and in the in-place editor.
    void openDescriptionEditor();
    void SaveDescriptionCell();

    int DescriptionCategory = 0;

    // For tests and the form.
    int SuggestionCount() const { return static_cast<int>(labels_.size()); }
    QLabel* suggestionLabel(int i) const { return labels_.value(i); }
    QWidget* Piczymc() const { return piczymc_; }
    QWidget* Picmc() const { return picmc_; }
    QWidget* symbolButton(int i) const { return symbols_.value(i); }
    int symbolCount() const { return static_cast<int>(symbols_.size()); }
    grid::FlexGrid* Gridms() const { return gridms_; }
    QLineEdit* Textedit() const { return textedit_; }
    QTreeWidget* TreeMS() const { return treeMS_; }
    QWidget* tabButton(int k) const { return tabs_[k]; }
    QWidget* scrollButton(bool down) const { return down ? down_ : up_; }
    // The suggestion panel's top in twips (0 or a negative multiple of 250).
    int suggestionTop() const { return top_; }

signals:
    void wordClicked(const QString& word);
    void phraseChosen(const QString& phrase);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onResize();
    void layoutPages();
    void layoutPicms();
    void addLabels(int upTo);
    void chooseCategory(QTreeWidgetItem* item);
    void placeSuggestionPanel(int heightTwips);

    int tab_ = 0;
    int top_ = 0;
    int heightTwips_ = 15;
    int editRow_ = 0, editCol_ = 0;
    QWidget* tabs_[3] = {};
    QWidget* up_ = nullptr;
    QWidget* down_ = nullptr;
    QWidget* picmc_ = nullptr;
    QWidget* piczymc_ = nullptr;
    QWidget* picts_ = nullptr;
    drawpanel::DrawPanel* picms_ = nullptr;
    QVector<QLabel*> labels_;
    QVector<QWidget*> symbols_;
    QTreeWidget* treeMS_ = nullptr;
    grid::FlexGrid* gridms_ = nullptr;
    QLineEdit* textedit_ = nullptr;
};

}  // namespace editor
