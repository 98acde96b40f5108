/*
 * Builds a fixed-size form of text fields, lists and check boxes, and moves their values to and
 * from one object by property name. SelectionChanged remembers the first selected object and fills
 * the fields, with loading_ set so that filling them is not reported as an edit. User edits reach
 * edited(), which emits Changed but writes nothing. Values go back only in ApplyChanges, which
 * checks the number fields before the first write.
 */
#include "PropertyPagebotton.h"

#include <atomic>
#include <climits>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "component/ComponentHost.h"
#include "component/PropertyPages.h"

namespace {
// Counts the pages alive in the whole process; atomic, so that pages on different threads could
// change it.
std::atomic<int> g_livePages{0};

constexpr int kHalf = 212;  // left edge of the right half
// Top edge of a row, counted from 1 in steps of 27 pixels: row 1 is at 6 and row 9 at 222, where a
// field 22 high ends at 244, inside the page height of 250.
int rowY(int row) { return 6 + (row - 1) * 27; }

// Each entry starts with its own index, so the order here must match the numbers in the texts.
const QStringList& borderStyles() {
    static const QStringList l{QStringLiteral("0 - 无边框"),       QStringLiteral("1 - FLAT边框"),
                               QStringLiteral("2 - 3D凸边框"),      QStringLiteral("3 - 3D凹边框"),
                               QStringLiteral("4 - 3D凸边框+FLAT边框"), QStringLiteral("5 - 3D凹边框+FLAT边框")};
    return l;
}
const QStringList& layouts() {
    static const QStringList l{QStringLiteral("0 - 左右"), QStringLiteral("1 - 上下")};
    return l;
}
}  // namespace

PropertyPagebotton::PropertyPagebotton(QWidget* parent) : QWidget(parent) {
    ++g_livePages;
    setObjectName(QStringLiteral("PropertyPagebotton"));
    setWindowTitle(QStringLiteral("PropertyPagebotton"));
    // The size is fixed because the children sit at absolute positions and no layout would move
    // them.
    setFixedSize(440, 250);

    txtCaption_ = text("txtCaption", "按钮文字", 1);
    txtTipText_ = text("txtTipText", "说明文字", 2);
    txtPersent_ = text("txtPersent", "图形百分比", 3);
    (new QLabel(QStringLiteral("布局样式"), this))->move(8, rowY(4) + 3);
    txtStyle_ = list("txtStyle", layouts(), 78, rowY(4), 120);
    txtImageSize_ = text("txtImageSize", "图标大小", 5);
    txtKeys_ = text("txtKeys", "快捷键", 6);
    checkjb_ = check("checkjb", "背景渐变", 8, rowY(7));
    (new QLabel(QStringLiteral("渐变样式"), this))->move(8, rowY(8) + 3);
    txtStylejb_ = list("txtStylejb", layouts(), 78, rowY(8), 120);
    txtbeginPointjb_ = text("TxtbeginPointjb", "渐变起点", 9);

    // Labels, names and the borders array share one order, Out, Move, Down; the three assignments
    // after the loop depend on it.
    const char* const borderLabels[] = {"BorderStyleOut: (常态下边框样式)", "BorderStyleMove:(得到焦点边框样式)",
                                        "BorderStyleDown:(鼠标按下边框样式)"};
    const char* const borderNames[] = {"txtBorderStyleOut", "txtBorderStyleMove", "txtBorderStyleDown"};
    QComboBox* borders[3];
    // Each label and list pair takes 44 pixels. The third label is at 94 and its list at 110,
    // ending at 132, just above the check box at 140.
    for (int k = 0; k < 3; ++k) {
        auto* l = new QLabel(QString::fromUtf8(borderLabels[k]), this);
        l->move(kHalf, 6 + k * 44);
        borders[k] = list(borderNames[k], borderStyles(), kHalf, 22 + k * 44, 204);
    }
    txtBorderStyleOut_ = borders[0];
    txtBorderStyleMove_ = borders[1];
    txtBorderStyleDown_ = borders[2];
    chkEnabled_ = check("chkEnabled", "是否有效", kHalf, 140);
    checkRndRect_ = check("CheckRndRect", "圆角边框", kHalf, rowY(7));
    // The last element is the address of the member to fill, so one loop body creates both fields.
    // They are built here because text() places its fields in the left half only.
    for (auto [name, caption, row, field] : {std::tuple{"txtRndRectX", "圆角X", 8, &txtRndRectX_},
                                             std::tuple{"txtRndRectY", "圆角Y", 9, &txtRndRectY_}}) {
        auto* l = new QLabel(QString::fromUtf8(caption), this);
        l->move(kHalf, rowY(row) + 3);
        *field = new QLineEdit(this);
        (*field)->setObjectName(QString::fromLatin1(name));
        (*field)->setGeometry(kHalf + 70, rowY(row), 134, 22);
        // textEdited reports typing only, not setText, so loading a value does not fire it.
        connect(*field, &QLineEdit::textEdited, this, &PropertyPagebotton::edited);
    }
}

PropertyPagebotton::~PropertyPagebotton() { --g_livePages; }

int PropertyPagebotton::liveInstances() { return g_livePages.load(); }

// Puts the caption at the left edge, 3 pixels lower than the field so that it lines up with the
// field's text. The page is the parent of both and deletes them.
QLineEdit* PropertyPagebotton::text(const char* name, const char* caption, int row) {
    auto* l = new QLabel(QString::fromUtf8(caption), this);
    l->move(8, rowY(row) + 3);
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::fromLatin1(name));
    e->setGeometry(78, rowY(row), 120, 22);
    connect(e, &QLineEdit::textEdited, this, &PropertyPagebotton::edited);
    return e;
}

QComboBox* PropertyPagebotton::list(const char* name, const QStringList& entries, int x, int y, int width) {
    auto* c = new QComboBox(this);
    c->setObjectName(QString::fromLatin1(name));
    c->setEditable(true);
    // Typed text stays in the edit line and is not added to the entries.
    c->setInsertPolicy(QComboBox::NoInsert);
    c->addItems(entries);
    c->setGeometry(x, y, width, 22);
    // Connected after addItems, because adding to an empty list selects its first entry and would
    // already report a change. Unlike textEdited, this signal also fires when code changes the
    // text, which is why edited() needs loading_.
    connect(c, &QComboBox::currentTextChanged, this, &PropertyPagebotton::edited);
    return c;
}

QCheckBox* PropertyPagebotton::check(const char* name, const char* caption, int x, int y) {
    auto* c = new QCheckBox(QString::fromUtf8(caption), this);
    c->setObjectName(QString::fromLatin1(name));
    c->move(x, y);
    // clicked fires for the user's action, not for setChecked, so loading the box stays silent.
    connect(c, &QCheckBox::clicked, this, &PropertyPagebotton::edited);
    return c;
}

void PropertyPagebotton::edited() {
    if (!loading_) emit Changed();
}

void PropertyPagebotton::SelectionChanged(const QVariantList& objects) {
    // An empty list, or a first entry that holds no object, clears button_. The fields then keep
    // their former contents, and ApplyChanges does nothing.
    button_ = objects.isEmpty() ? nullptr : objects.first().value<QObject*>();
    if (!button_) return;
    // Must stay set until the last field is filled: the lists report every change of their text,
    // and edited() would pass each one on as Changed.
    loading_ = true;
    auto get = [this](const char* name) { return component::property(button_, QString::fromLatin1(name)); };
    txtKeys_->setText(get("Keys").toString());
    txtTipText_->setText(get("TipText").toString());
    chkEnabled_->setChecked(get("Enabled").toBool());
    component::showListValue(txtBorderStyleDown_, get("BorderStyleDown").toInt());
    component::showListValue(txtBorderStyleMove_, get("BorderStyleMove").toInt());
    component::showListValue(txtBorderStyleOut_, get("BorderStyleOut").toInt());
    txtCaption_->setText(get("Caption").toString());
    // A value that does not convert to a number is shown as 0.
    txtImageSize_->setText(QString::number(get("ImageSize").toInt()));
    component::showListValue(txtStyle_, get("Style").toInt());
    txtPersent_->setText(QString::number(get("Persent").toInt()));
    checkjb_->setChecked(get("bcolorjb").toBool());
    component::showListValue(txtStylejb_, get("StyleJB").toInt());
    txtbeginPointjb_->setText(QString::number(get("BeginPointJB").toInt()));
    checkRndRect_->setChecked(get("bRndRect").toBool());
    txtRndRectX_->setText(QString::number(get("RndRectX").toInt()));
    txtRndRectY_->setText(QString::number(get("RndRectY").toInt()));
    loading_ = false;
}

QString PropertyPagebotton::ApplyChanges() {
    // Also reached when the object was destroyed after the selection, since button_ is a QPointer
    // and turns null. The empty result then looks the same as a successful write.
    if (!button_) return {};
    // Fields that number() reads below must be listed here. The order decides which fault is
    // reported when several fields are wrong.
    const std::pair<QLineEdit*, const char*> numbers[] = {{txtImageSize_, "图标大小"},
                                                          {txtPersent_, "图形百分比"},
                                                          {txtbeginPointjb_, "渐变起点"},
                                                          {txtRndRectX_, "圆角X"},
                                                          {txtRndRectY_, "圆角Y"}};
    // Runs to the end before anything is written, so a wrong number in the last field leaves the
    // object as it was. The first fault ends the check, with its field focused and selected for
    // retyping.
    for (const auto& [field, label] : numbers) {
        const QString fault = component::numberFieldFault(field->text(), QString::fromUtf8(label), INT_MIN, INT_MAX);
        if (fault.isEmpty()) continue;
        field->setFocus();
        field->selectAll();
        return fault;
    }
    // Dereferences the result without testing it. This relies on the loop above having accepted
    // the same text with the same limits.
    auto number = [](const QLineEdit* e) { return static_cast<int>(*component::wholeNumber(e->text(), INT_MIN, INT_MAX)); };
    auto set = [this](const char* name, const QVariant& v) { component::setProperty(button_, QString::fromLatin1(name), v); };
    set("Keys", txtKeys_->text());
    set("TipText", txtTipText_->text());
    set("Enabled", chkEnabled_->isChecked());
    set("BorderStyleDown", component::listValue(txtBorderStyleDown_));
    set("BorderStyleMove", component::listValue(txtBorderStyleMove_));
    set("BorderStyleOut", component::listValue(txtBorderStyleOut_));
    set("Caption", txtCaption_->text());
    set("ImageSize", number(txtImageSize_));
    set("Style", component::listValue(txtStyle_));
    set("Persent", number(txtPersent_));
    set("bcolorjb", checkjb_->isChecked());
    set("StyleJB", component::listValue(txtStylejb_));
    set("BeginPointJB", number(txtbeginPointjb_));
    set("bRndRect", checkRndRect_->isChecked());
    set("RndRectX", number(txtRndRectX_));
    set("RndRectY", number(txtRndRectY_));
    return {};
}
