/*
 * Builds the form for a font's face, size, styles and colour and returns the result as a
 * FontChoice. An edit to an input runs updateSample, which reads the form back through choice()
 * and from it sets the sample text and the OK button. The colour has no input that holds it: it
 * lives in colorValue_ and changes through setColor. The two free functions at the end run the
 * dialogs through runModal and turn a cancel into nullopt.
 */
#include "FontDialog.h"

#include <cmath>

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleValidator>
#include <QFontComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "MessageBox.h"

namespace dialogs {

namespace {
// In points; the validator and choice() share it so that they agree on the upper limit.
constexpr double kMaxSize = 400;

void paintSwatch(QPushButton* b, const QColor& c) {
    QPixmap swatch(40, 14);
    swatch.fill(c);
    b->setIcon(QIcon(swatch));
    b->setIconSize(swatch.size());
}
}  // namespace

// updateSample reads the inputs, ok_ and sample_, so no signal may reach it before they all exist:
// family_ and size_ are connected only at the end.
FontDialog::FontDialog(const FontChoice& initial, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FontDialog"));
    setWindowTitle(QStringLiteral("字体"));
    family_ = new QFontComboBox(this);
    family_->setObjectName(QStringLiteral("family"));
    family_->setEditable(true);
    family_->setCurrentFont(QFont(initial.family));
    // Sets the text as well, so that a family which is not installed still shows under its own
    // name.
    family_->setEditText(initial.family);
    size_ = new QComboBox(this);
    size_->setObjectName(QStringLiteral("size"));
    size_->setEditable(true);
    for (const char* s : {"8", "9", "10", "10.5", "11", "12", "14", "16", "18", "20", "22", "24", "26", "28", "36",
                          "48", "72"})
        size_->addItem(QString::fromLatin1(s));
    // Half-typed text such as an empty field still gets past a validator, which is why choice()
    // tests the size again.
    size_->lineEdit()->setValidator(new QDoubleValidator(1, kMaxSize, 2, size_));
    size_->setEditText(QString::number(initial.size, 'g', 6));
    auto check = [this](const char* name, const char* caption, bool on) {
        auto* c = new QCheckBox(QString::fromUtf8(caption), this);
        c->setObjectName(QString::fromLatin1(name));
        // Ticked before the connection below: the signal would otherwise run updateSample on a
        // half-built form.
        c->setChecked(on);
        connect(c, &QCheckBox::toggled, this, &FontDialog::updateSample);
        return c;
    };
    bold_ = check("bold", "粗体", initial.bold);
    italic_ = check("italic", "斜体", initial.italic);
    underline_ = check("underline", "下划线", initial.underline);
    strikeOut_ = check("strikeOut", "删除线", initial.strikeOut);
    color_ = new QPushButton(QStringLiteral("颜色..."), this);
    color_->setObjectName(QStringLiteral("color"));
    connect(color_, &QPushButton::clicked, this, &FontDialog::chooseColor);
    sample_ = new QLabel(QStringLiteral("AaBbYyZz 医院报告"), this);
    sample_->setObjectName(QStringLiteral("sample"));
    sample_->setAlignment(Qt::AlignCenter);
    sample_->setFrameShape(QFrame::StyledPanel);
    sample_->setMinimumSize(260, 64);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("字体："), this), 0, 0);
    grid->addWidget(family_, 0, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("大小："), this), 1, 0);
    grid->addWidget(size_, 1, 1);
    grid->addWidget(color_, 1, 3);
    grid->addWidget(bold_, 2, 1);
    grid->addWidget(italic_, 2, 2);
    grid->addWidget(underline_, 3, 1);
    grid->addWidget(strikeOut_, 3, 2);
    grid->addWidget(sample_, 4, 0, 1, 4);
    grid->addWidget(buttons, 5, 0, 1, 4);

    connect(family_, &QComboBox::currentTextChanged, this, &FontDialog::updateSample);
    connect(size_, &QComboBox::currentTextChanged, this, &FontDialog::updateSample);
    // Comes last: it paints the swatch and runs updateSample once for the initial values.
    setColor(initial.color);
}

// An empty family still yields a choice; updateSample and chooseFont test for that themselves.
std::optional<FontChoice> FontDialog::choice() const {
    bool ok = false;
    const double size = size_->currentText().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(size) || size < 1 || size > kMaxSize) return std::nullopt;
    FontChoice c;
    c.family = family_->currentText().trimmed();
    c.size = size;
    c.bold = bold_->isChecked();
    c.italic = italic_->isChecked();
    c.underline = underline_->isChecked();
    c.strikeOut = strikeOut_->isChecked();
    c.color = colorValue_;
    return c;
}

// The value is stored first because updateSample reads it through choice().
void FontDialog::setColor(const QColor& c) {
    colorValue_ = c;
    paintSwatch(color_, c);
    updateSample();
}

void FontDialog::chooseColor() {
    // The qualifier is needed: inside the class the plain name finds this member, which takes no
    // arguments. A cancel leaves the colour as it was.
    if (const auto c = dialogs::chooseColor(colorValue_, this)) setColor(*c);
}

void FontDialog::updateSample() {
    const auto c = choice();
    ok_->setEnabled(c.has_value() && !c->family.isEmpty());
    // With an unusable size the sample keeps its last valid look while OK is disabled.
    if (!c) return;
    QFont f(c->family);
    f.setPointSizeF(c->size);
    f.setBold(c->bold);
    f.setItalic(c->italic);
    f.setUnderline(c->underline);
    f.setStrikeOut(c->strikeOut);
    sample_->setFont(f);
    QPalette p = sample_->palette();
    p.setColor(QPalette::WindowText, c->color);
    sample_->setPalette(p);
}

std::optional<FontChoice> chooseFont(const FontChoice& initial, QWidget* parent) {
    FontDialog dialog(initial, parent);
    if (runModal(&dialog) != QDialog::Accepted) return std::nullopt;
    const auto c = dialog.choice();
    // Accepted may come from an installed runner and not from the OK button, so the conditions for
    // OK are tested again.
    if (!c || c->family.isEmpty()) return std::nullopt;
    return c;
}

std::optional<QColor> chooseColor(const QColor& initial, QWidget* parent) {
    QColorDialog dialog(initial, parent);
    dialog.setObjectName(QStringLiteral("ColorDialog"));
    dialog.setWindowTitle(QStringLiteral("颜色"));
    if (runModal(&dialog) != QDialog::Accepted) return std::nullopt;
    // An invalid colour is reported like a cancel, so a returned value is a valid colour.
    return dialog.currentColor().isValid() ? std::optional<QColor>(dialog.currentColor()) : std::nullopt;
}

}  // namespace dialogs
