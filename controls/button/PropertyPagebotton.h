// The button's property page: sixteen of its properties in one view, read from and
// written to the first selected button through its properties by name.
#pragma once

#include <QPointer>
#include <QVariantList>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;

class PropertyPagebotton : public QWidget {
    Q_OBJECT
public:
    explicit PropertyPagebotton(QWidget* parent = nullptr);
    ~PropertyPagebotton() override;
    static int liveInstances();

    // Reads the first of objects into the fields; no change is reported.
    Q_INVOKABLE void SelectionChanged(const QVariantList& objects);
    // Checks every number field, then writes all sixteen fields to the button in order.
    // The empty text, or why nothing was written (the field is then selected).
    Q_INVOKABLE QString ApplyChanges();

signals:
    // The user edited a field.
    void Changed();

private:
    QLineEdit* text(const char* name, const char* caption, int row);
    QComboBox* list(const char* name, const QStringList& entries, int x, int y, int width);
    QCheckBox* check(const char* name, const char* caption, int x, int y);
    void edited();

    QPointer<QObject> button_;
    bool loading_ = false;
    QLineEdit *txtCaption_, *txtTipText_, *txtPersent_, *txtImageSize_, *txtKeys_, *txtbeginPointjb_, *txtRndRectX_,
        *txtRndRectY_;
    QComboBox *txtStyle_, *txtBorderStyleOut_, *txtBorderStyleMove_, *txtBorderStyleDown_, *txtStylejb_;
    QCheckBox *chkEnabled_, *checkjb_, *checkRndRect_;
};
