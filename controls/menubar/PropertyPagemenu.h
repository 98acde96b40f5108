// The menu bar's property page: MenuBarJB, MenuFlat, SetFont, the selection's fill and
// border styles, ItemHeight and BitmapWidth of the first selected control.
#pragma once

#include <QPointer>
#include <QVariantList>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;

class PropertyPagemenu : public QWidget {
    Q_OBJECT
public:
    explicit PropertyPagemenu(QWidget* parent = nullptr);
    ~PropertyPagemenu() override;
    static int liveInstances();

    // Reads the first of objects into the inputs; no change is reported.
    Q_INVOKABLE void SelectionChanged(const QVariantList& objects);
    // Checks both number boxes, then writes the seven inputs in order. The empty text,
    // or why nothing was written (the box is then selected).
    Q_INVOKABLE QString ApplyChanges();

signals:
    void Changed();

private:
    void edited();

    QPointer<QObject> control_;
    bool loading_ = false;
    QCheckBox *chkMenuBarJB_, *chkMenuFlat_, *chkSetFont_;
    QComboBox *txtColSytleSel_, *txtBorderSytleSel_;
    QLineEdit *txtItemHeight_, *txtBitmapWidth_;
};
