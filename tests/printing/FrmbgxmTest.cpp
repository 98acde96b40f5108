// The report item names editor on a real data.mdb: the list, renaming, its refusals,
// and the new name in the next reader (the print preview's slot labels).
#include <QLineEdit>
#include <QTest>

#include "Frmbgxm.h"
#include "PrintingFixture.h"
#include "dialogs/MessageBox.h"
#include "grid/FlexGrid.h"

namespace printingtest {
namespace {

using printing::Frmbgxm;

std::unique_ptr<Frmbgxm> openEditor() {
    auto f = std::make_unique<Frmbgxm>();
    f->Form_Load();
    return f;
}

QString storedName(const QString& code) {
    const auto r = foundation::QueryRecords(QStringLiteral("select xmmc from bgxm where xmid=?"), {code});
    return r.hasData() && r.data()->RecordCount() ? r.data()->text(0, 0) : QStringLiteral("<none>");
}

TEST(Frmbgxm, ListsTheItemsInOrder) {
    PrintingEnv env;
    auto f = openEditor();
    grid::FlexGrid* g = f->MSHFlexGrid1();
    ASSERT_EQ(26, g->Rows());
    EXPECT_EQ(QStringLiteral("项目代号"), g->TextMatrix(0, 0));
    EXPECT_EQ(QStringLiteral("01"), g->TextMatrix(1, 0));
    EXPECT_EQ(QStringLiteral("DSA号"), g->TextMatrix(1, 1));
    EXPECT_EQ(QStringLiteral("造影剂"), g->TextMatrix(25, 1));
    EXPECT_EQ(QStringLiteral("01"), f->Text1()->text());
    EXPECT_EQ(QStringLiteral("01"), f->SelectedCode());
    EXPECT_TRUE(f->isControlEnabled("ButtnUpdate"));
    EXPECT_FALSE(f->isControlEnabled("ButtnSave"));
    EXPECT_FALSE(f->Text2()->isEnabled());
}

struct RenameCase {
    const char* name;
    const char* typed;
};
class FrmbgxmRename : public ::testing::TestWithParam<RenameCase> {};
TEST_P(FrmbgxmRename, StoredAsTypedAndSeenByThePreview) {
    PrintingEnv env;
    const QString typed = QString::fromUtf8(GetParam().typed);
    {
        auto f = openEditor();
        f->MSHFlexGrid1()->setRow(21);
        EXPECT_EQ(QStringLiteral("21"), f->SelectedCode());
        f->ButtnUpdate_Click();
        EXPECT_EQ(QStringLiteral("update"), f->EditState());
        EXPECT_TRUE(f->Text2()->isEnabled());
        EXPECT_FALSE(f->isControlEnabled("ButtnUpdate"));
        f->Text2()->setText(typed);
        f->ButtnSave_Click();
        EXPECT_TRUE(env.fx.messages().isEmpty());
        EXPECT_EQ(QString(), f->EditState());
        EXPECT_EQ(typed, f->MSHFlexGrid1()->TextMatrix(21, 1));
        EXPECT_FALSE(f->Text2()->isEnabled());
        EXPECT_TRUE(f->isControlEnabled("ButtnUpdate"));
    }
    EXPECT_EQ(typed, storedName(QStringLiteral("21")));
    // Slot 21 of the shipped layout shows position 21.
    auto preview = env.open(env.addReport());
    EXPECT_EQ(typed, preview->settings().SlotLabel[21]);
}
const RenameCase kRenames[] = {
    {"chinese", "手术名称"},
    {"apostrophe", "O'Brien's 项目"},
    {"blanks", "   "},
};
INSTANTIATE_TEST_SUITE_P(, FrmbgxmRename, ::testing::ValuesIn(kRenames),
                         [](const auto& i) { return std::string(i.param.name); });

// A move in the grid by keyboard or mouse.
struct Move {
    enum Kind { Key, Click } kind;
    int key = 0;  // Key: the key; Click: the row clicked
    Qt::KeyboardModifiers mods = Qt::NoModifier;
};
Move key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) { return {Move::Key, k, mods}; }
Move click(int row, Qt::KeyboardModifiers mods = Qt::NoModifier) { return {Move::Click, row, mods}; }

struct MoveCase {
    const char* name;
    std::vector<Move> moves;
    int shown;     // the row the fields show, Modify and Save act on
    int top, end;  // the rows highlighted whole
};

class FrmbgxmMoves : public ::testing::TestWithParam<MoveCase> {};

TEST_P(FrmbgxmMoves, FieldsAndCommandsFollowTheSelectedRow) {
    const MoveCase& k = GetParam();
    PrintingEnv env;
    auto f = openEditor();
    f->show();
    grid::FlexGrid* g = f->MSHFlexGrid1();
    f->ButtnUpdate_Click();  // a rename in progress is dropped by the first move
    for (const Move& m : k.moves) {
        if (m.kind == Move::Key)
            QTest::keyClick(g, static_cast<Qt::Key>(m.key), m.mods);
        else
            QTest::mouseClick(g, Qt::LeftButton, m.mods, g->cellRect(m.key, 1).center());
    }
    const QString code = g->TextMatrix(k.shown, 0);
    EXPECT_EQ(code, f->Text1()->text());
    EXPECT_EQ(g->TextMatrix(k.shown, 1), f->Text2()->text());
    EXPECT_EQ(g->TextMatrix(k.shown, 2), f->Comboks()->text());
    EXPECT_EQ(code, f->SelectedCode());
    EXPECT_EQ(QString(), f->EditState());
    EXPECT_FALSE(f->Text2()->isEnabled());
    EXPECT_TRUE(f->isControlEnabled("ButtnUpdate"));
    EXPECT_FALSE(f->isControlEnabled("ButtnSave"));

    // The selected rows are highlighted across every column, the others not at all.
    const QImage shot = g->grab().toImage();
    const QColor highlight = g->palette().color(QPalette::Active, QPalette::Highlight);
    for (int r = 1; r <= 8; ++r)
        for (int c = 0; c < 3; ++c) {
            const QRect cell = g->cellRect(r, c);
            const bool lit = shot.pixelColor(cell.left() + 1, cell.top() + 1) == highlight;
            EXPECT_EQ(r >= k.top && r <= k.end && r <= 8, lit) << "row " << r << " column " << c;
        }

    // 修改 and 保存 by the mouse rename that row.
    QWidget* modify = f->control(QStringLiteral("ButtnUpdate"));
    QTest::mouseClick(modify, Qt::LeftButton, {}, modify->rect().center());
    EXPECT_EQ(g->TextMatrix(k.shown, 1), f->Text2()->text());
    EXPECT_EQ(f->Text2()->text(), f->Text2()->selectedText());
    QTest::keyClicks(f->Text2(), QStringLiteral("Renamed"));
    QWidget* save = f->control(QStringLiteral("ButtnSave"));
    QTest::mouseClick(save, Qt::LeftButton, {}, save->rect().center());
    EXPECT_TRUE(env.fx.messages().isEmpty());
    EXPECT_EQ(QStringLiteral("Renamed"), storedName(code));
    EXPECT_EQ(QStringLiteral("Renamed"), g->TextMatrix(k.shown, 1));
    if (k.shown != 1) {
        EXPECT_EQ(QStringLiteral("DSA号"), storedName(QStringLiteral("01")));
    }
}

const MoveCase kMoves[] = {
    {"down", {key(Qt::Key_Down)}, 2, 2, 2},
    {"shift_down", {key(Qt::Key_Down, Qt::ShiftModifier)}, 2, 1, 2},
    {"shift_down_twice", {key(Qt::Key_Down, Qt::ShiftModifier), key(Qt::Key_Down, Qt::ShiftModifier)}, 3, 1, 3},
    {"shift_up_after_downs",
     {key(Qt::Key_Down), key(Qt::Key_Down), key(Qt::Key_Down), key(Qt::Key_Up, Qt::ShiftModifier)}, 3, 3, 4},
    {"ctrl_end", {key(Qt::Key_End, Qt::ControlModifier)}, 25, 25, 25},
    {"click", {click(5)}, 5, 5, 5},
    {"shift_click_then_release", {click(2), click(6, Qt::ShiftModifier)}, 6, 6, 6},
};
INSTANTIATE_TEST_SUITE_P(, FrmbgxmMoves, ::testing::ValuesIn(kMoves),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(Frmbgxm, EmptyNameIsRefused) {
    PrintingEnv env;
    auto f = openEditor();
    f->ButtnUpdate_Click();
    f->Text2()->clear();
    f->ButtnSave_Click();
    const auto shown = env.fx.messages();
    ASSERT_EQ(1, shown.size());
    EXPECT_EQ(QStringLiteral("请输入项目名称"), shown[0].text);
    EXPECT_EQ(dialogs::Icon::Information, shown[0].icon);
    EXPECT_EQ(QStringLiteral("提示"), shown[0].title);
    EXPECT_EQ(QStringLiteral("update"), f->EditState());
    EXPECT_TRUE(f->isControlEnabled("ButtnSave"));
    EXPECT_EQ(QStringLiteral("DSA号"), storedName(QStringLiteral("01")));
}

TEST(Frmbgxm, SaveWhileBrowsingAndAfterAMoveAnswersSaved) {
    PrintingEnv env;
    auto f = openEditor();
    f->ButtnSave_Click();
    f->ButtnUpdate_Click();
    f->Text2()->setText(QStringLiteral("不会保存"));
    f->MSHFlexGrid1()->setRow(3);
    EXPECT_EQ(QString(), f->EditState());
    EXPECT_EQ(QStringLiteral("性别"), f->Text2()->text());
    f->ButtnSave_Click();
    const auto shown = env.fx.messages();
    ASSERT_EQ(2, shown.size());
    for (const auto& m : shown) {
        EXPECT_EQ(QStringLiteral("数据已经保存"), m.text);
        EXPECT_EQ(QStringLiteral("错误"), m.title);
    }
    EXPECT_EQ(QStringLiteral("DSA号"), storedName(QStringLiteral("01")));
}

}  // namespace
}  // namespace printingtest
