// The menu engine: makes the menu bar and the popup menus of one host window owner-drawn
// through the menu style, keeps one record per converted item and follows the menus as they
// open and close. One engine per user-interface thread.
#pragma once

#include <QFont>
#include <QHash>
#include <QList>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <map>
#include <memory>
#include <vector>

#include "MenuPainter.h"
#include "MenuPicture.h"
#include "MenuSettings.h"

class QAction;
class QStyle;
class QWidget;

namespace corvella {

class MenuStyle;

// Records of the converted items, keyed by item number (never reused).
class CItemDatas {
public:
    CItemData& Add(int key, const CItemData& data);
    const CItemData* Item(int key) const;
    int Count() const { return int(items_.size()); }
    void Remove(int key) { items_.erase(key); }

private:
    std::map<int, CItemData> items_;
};

class Cqzmenu : public QObject {
    Q_OBJECT
public:
    explicit Cqzmenu(QObject* parent = nullptr);
    ~Cqzmenu() override;

    // The engine of the calling thread, or nullptr.
    static Cqzmenu* threadEngine();
    // Makes engine the engine of the calling thread; the previous one is stopped and deleted.
    static void setThreadEngine(Cqzmenu* engine);

    MenuSettings settings;

    // Serves wndHandle's menu bar (found among its children) and the menus it opens; with
    // bMainMenu the bar's items are converted at once. ilHandle is the image list (see
    // MenuImageList). wndHandle nullptr is the uninstall form: styles and filters are given
    // back and the records and the image list dropped. True once served (or uninstalled);
    // false without a window to serve.
    bool Install(QWidget* wndHandle, const QVariant& ilHandle, bool bColorEmbossed, bool bMainMenu);
    // Converts (bShowButtons) or restores the items of a menu bar or menu.
    void ConvertMenu(QWidget* menu, bool bShowButtons, bool Permanent);
    int GetButtonIndex(const QString& sMenuText) const;
    // The font made from the host window's font, made on first use or when rebuild is true.
    QFont MenuFont(bool rebuild) const;

    QWidget* host() const { return host_; }
    QMenuBar* menuBar() const { return bar_; }
    // The record of a converted item, or nullptr.
    const CItemData* record(const QAction* item) const;
    int recordCount() const { return m_Items.Count(); }
    // Popup menus converted so far, in the order of their first conversion.
    QList<QMenu*> popupMenus() const;

    bool servesBar(const QWidget* w) const;
    bool servesPopup(const QWidget* w) const;
    // The drawing of a widget this engine serves.
    MenuPainter painter(const QWidget* w) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Styled {
        QPointer<QWidget> widget;
        QPointer<QStyle> previous;  // nullptr: the widget used the application style
    };

    void uninstall();
    void applyStyle(QWidget* w);
    void watchMenus(QWidget* menuOrBar);
    void watchMenu(QMenu* menu);
    void ConvertPopup(QMenu* menu);
    void AddPopup(QMenu* menu);
    void RestorePopups();
    bool MenuCharLookup(QMenu* menu, const QString& typed);
    bool isStyled(const QWidget* w) const;

    QPointer<QWidget> host_;
    QPointer<QMenuBar> bar_;
    bool m_bColorEmbossed = false;
    bool barConverted_ = false;
    std::unique_ptr<MenuImageList> m_ImageList;
    CItemDatas m_Items;
    struct ItemNumber {
        int number;
        QPointer<const QAction> action;  // a deleted action's entry is stale
    };
    int itemNumber(const QAction* a) const;
    QHash<const QAction*, ItemNumber> itemData_;  // item numbers of converted items
    int lastItem_ = 0;
    QList<QPointer<QMenu>> m_PopupMenus;
    QList<QPointer<QMenu>> watched_;
    std::vector<QMetaObject::Connection> connections_;
    std::vector<Styled> styled_;
    std::map<QString, MenuStyle*> styles_;  // one per base style, owned
    mutable QFont m_hMenuFont;
    mutable bool hasMenuFont_ = false;
};

}  // namespace corvella
