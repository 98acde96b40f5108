// What a settings text field takes: characters outside code page 936, line breaks and texts
// longer than the reader returns are refused as typed or pasted, with the reason shown next to
// the field where it covers no other field; line breaks that end a paste are dropped; the rest
// reads back as typed.
#pragma once

#include <ostream>
#include <vector>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTextEdit>
#include <QWidget>

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace testsupport {

struct SettingInput {
    const char* name;
    QString text;
    bool pasted;  // else typed key by key
    QString want;  // what the field holds afterwards; null: unchanged
    QString reason = {};  // a part of the reason shown next to the field; null: none shown
};
inline void PrintTo(const SettingInput& c, std::ostream* os) { *os << c.name; }

// The inputs for a field whose value is read back with at most maxBytes bytes.
inline std::vector<SettingInput> settingInputs(int maxBytes) {
    const QChar yi(0x533B);  // 医, two bytes stored
    const QString fits(maxBytes / 2, yi);
    const QString good = QStringLiteral("北京市第一人民医院 DSA-2");
    const QString tooLong = QStringLiteral("最多 %1 字节").arg(maxBytes);
    const QString lineBreak = QStringLiteral("不能有换行");
    return {
        {"pastedKorean", QStringLiteral("서울병원"), true, {}, QStringLiteral("“서”不能保存在设置文件中")},
        {"pastedEmoji", QStringLiteral("医院") + QString::fromUtf8("\xF0\x9F\x8F\xA5"), true, {},
         QStringLiteral("“") + QString::fromUtf8("\xF0\x9F\x8F\xA5") + QStringLiteral("”不能保存在设置文件中")},
        {"pastedLatinOutsideTheCodePage", QString::fromUtf8("\xC3\x85sa"), true, {},
         QString::fromUtf8("“\xC3\x85”不能保存在设置文件中")},
        {"pastedLineFeed", QStringLiteral("第一行\n[system]"), true, {}, lineBreak},
        {"pastedCarriageReturnLineFeed", QStringLiteral("第一行\r\n第二行"), true, {}, lineBreak},
        {"pastedLineFeedBeforeTheLastLine", QStringLiteral("第一行\n第二行\n"), true, {}, lineBreak},
        {"pastedOverLong", fits + yi, true, {}, tooLong},
        {"pastedLatinOverLong", QString(maxBytes + 1, QLatin1Char('a')), true, {}, tooLong},
        {"pastedOverLongWithLineFeed", fits + yi + QStringLiteral("\n"), true, {}, tooLong},
        {"typedOverLong", fits + yi + yi, false, fits, tooLong},
        {"pastedAtTheLimit", fits, true, fits},
        {"pastedAtTheLimitWithCarriageReturnLineFeed", fits + QStringLiteral("\r\n"), true, fits},
        {"pastedWithLineFeed", good + QStringLiteral("\n"), true, good},
        {"pastedWithCarriageReturnLineFeed", good + QStringLiteral("\r\n"), true, good},
        {"typed", good, false, good},
        {"pasted", good, true, good},
    };
}

// Selects the text of field e and types or pastes input over it, sending the keys to the widget
// that has the focus as a keyboard does; returns what e should hold then.
template <typename Field>
QString enterSettingInput(Field* e, const SettingInput& input) {
    const QString before = e->text();
    e->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(e->window()));
    e->setFocus();
    e->selectAll();
    QWidget* focused = QApplication::focusWidget();
    EXPECT_EQ(static_cast<QWidget*>(e), focused) << "the field does not have the focus";
    if (!focused) focused = e;
    if (input.pasted) pasteText(focused, input.text);
    else typeKeys(focused, input.text);
    return input.want.isNull() ? before : input.want;
}

// The reason shown next to field for input refused there; empty when none is shown.
inline QString shownRefusal(const QWidget* field) {
    const auto* tip = field->findChild<const QLabel*>(QStringLiteral("settingTextRefusal"), Qt::FindDirectChildrenOnly);
    return tip && tip->isVisible() ? tip->text() : QString();
}

// Whether field shows the reason input asks for, or none when it asks for none.
inline ::testing::AssertionResult showsReasonFor(const QWidget* field, const SettingInput& input) {
    const QString shown = shownRefusal(field);
    if (input.reason.isNull() ? shown.isEmpty() : shown.contains(input.reason))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "shown next to the field: \"" << shown.toStdString() << "\", asked for: "
                                         << (input.reason.isNull() ? "nothing" : "\"" + input.reason.toStdString() + "\"");
}

// Whether w is a widget a user types into, chooses in or clicks: an edit, a list, a button, a
// scroll bar, a grid or a control of the program's own.
inline bool isInputWidget(const QWidget* w) {
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QAbstractButton*>(w) ||
           qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QAbstractSlider*>(w) ||
           w->inherits("grid::FlexGrid") || w->inherits("Brissel") || w->inherits("ucDrumlane") ||
           w->inherits("tessarin::Ctltext") || w->inherits("ucCorvella");
}

// Whether the reason shown next to field (if any) leaves every input widget of field's form
// uncovered on the screen, field itself included; the widgets that hold field do not count.
inline ::testing::AssertionResult reasonCoversNoField(const QWidget* field) {
    const auto* tip = field->findChild<const QLabel*>(QStringLiteral("settingTextRefusal"), Qt::FindDirectChildrenOnly);
    if (!tip || !tip->isVisible()) return ::testing::AssertionSuccess();
    const QRect shown = tip->geometry();
    QStringList covered;
    QList<const QWidget*> widgets{field};
    for (const QWidget* w : field->window()->findChildren<const QWidget*>())
        if (w != field && w->window() == field->window() && w->isVisible() && !w->isAncestorOf(field) &&
            isInputWidget(w))
            widgets << w;
    for (const QWidget* w : widgets) {
        const QRect visible = w->visibleRegion().boundingRect();
        if (visible.isEmpty() || !shown.intersects(QRect(w->mapToGlobal(visible.topLeft()), visible.size()))) continue;
        covered << QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(w->metaObject()->className()), w->objectName());
    }
    if (covered.isEmpty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the reason \"" << tip->text().toStdString() << "\" covers "
                                         << covered.join(QStringLiteral(", ")).toStdString();
}

}  // namespace testsupport
