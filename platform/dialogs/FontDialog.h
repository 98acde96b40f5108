// The font dialog of the print settings (face, size, the four styles and a colour,
// which Qt's own font dialog lacks) and the colour dialog; both run through runModal.
#pragma once

#include <optional>
#include <QColor>
#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QLabel;
class QPushButton;

namespace dialogs {

struct FontChoice {
    QString family;
    double size = 10.5;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    QColor color = Qt::black;
    bool operator==(const FontChoice&) const = default;
};

// The dialog; its inputs are named family, size, bold, italic, underline, strikeOut and color.
class FontDialog : public QDialog {
    Q_OBJECT
public:
    explicit FontDialog(const FontChoice& initial, QWidget* parent = nullptr);
    // The choice the inputs show; nullopt while the size is no number from 1 to 400.
    std::optional<FontChoice> choice() const;
    void setColor(const QColor& c);

private:
    void chooseColor();
    void updateSample();

    QFontComboBox* family_;
    QComboBox* size_;
    QCheckBox* bold_;
    QCheckBox* italic_;
    QCheckBox* underline_;
    QCheckBox* strikeOut_;
    QPushButton* color_;
    QPushButton* ok_;
    QLabel* sample_;
    QColor colorValue_;
};

// Shows the font dialog preset with initial: the choice, or nullopt when cancelled.
std::optional<FontChoice> chooseFont(const FontChoice& initial, QWidget* parent = nullptr);
// Shows Qt's colour dialog preset with initial: the colour, or nullopt when cancelled.
std::optional<QColor> chooseColor(const QColor& initial, QWidget* parent = nullptr);

}  // namespace dialogs
