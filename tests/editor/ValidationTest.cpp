// The ordered report checks, the number and date readers, and the age and person name of a
// received study.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "EditorFixture.h"
#include "ReportLoader.h"
#include "ReportValidation.h"

using editor::Field;

namespace {

struct CheckCase {
    const char* name;
    std::vector<std::pair<Field, const char*>> edits;
    const char* message;  // nullptr: passes
    Field field = Field::Text1;
    bool selectAll = false;
    bool infoView = false;
};

const CheckCase kChecks[] = {
    {"valid", {}, nullptr},
    {"dsaBlanks", {{Field::Text1, "   "}}, "DSA号不能为空", Field::Text1},
    {"nameEmpty", {{Field::Text2, ""}}, "病人姓名不能为空", Field::Text2},
    {"sexEmpty", {{Field::Text3, ""}}, "病人姓别不能为空", Field::Text3},
    {"ageEmpty", {{Field::Text4, ""}}, "年龄不能为空", Field::Text4},
    {"ageNotNumber", {{Field::Text4, "45岁"}}, "年龄应该为数字", Field::Text4, true},
    {"ageInChinese", {{Field::Text4, "四十"}}, "年龄应该为数字", Field::Text4, true},
    {"ageWithBlanksAndDecimal", {{Field::Text4, " 12.5 "}}, nullptr},
    {"unitEmpty", {{Field::ComboAge, ""}}, "年龄单位不能为空", Field::ComboAge},
    {"unitYear", {{Field::ComboAge, "年"}}, "年龄单位不正确，请重新填写", Field::ComboAge, true},
    {"unitMonth", {{Field::ComboAge, "月"}}, nullptr},
    {"unitDay", {{Field::ComboAge, "天"}}, nullptr},
    {"dateEmpty", {{Field::Text9, ""}}, "报告日期不能为空", Field::Text9},
    {"dateImpossible", {{Field::Text9, "2008-02-30"}}, "报告日期格式不正确，请按照“yyyy-mm-dd”填写", Field::Text9, true},
    {"dateText", {{Field::Text9, "yesterday"}}, "报告日期格式不正确，请按照“yyyy-mm-dd”填写", Field::Text9, true},
    {"countEmpty", {{Field::Text10, ""}}, "诊疗次数不能为空", Field::Text10},
    {"countNotNumber", {{Field::Text10, "x"}}, "诊疗次数应该为数字", Field::Text10, true},
    {"reporterEmpty", {{Field::Text12, ""}}, "报告医师不能为空", Field::Text12},
    {"feeEmptyPasses", {{Field::Text13, ""}}, nullptr},
    {"feeNotNumber", {{Field::Text13, "abc"}}, "收费金额应该为数字", Field::Text13, true},
    {"vesselEmpty", {{Field::Combopart, ""}}, "造影血管不能为空", Field::Combopart, false, true},
    {"procedureEmpty", {{Field::Text14, ""}}, "诊疗名称不能为空", Field::Text14, false, true},
    {"procedureBlanksPass", {{Field::Text14, "   "}}, nullptr},
    {"signsEmpty", {{Field::Text15, ""}}, "DSA征象不能为空", Field::Text15, false, true},
    {"adviceEmpty", {{Field::Text16, ""}}, "诊疗建议不能为空", Field::Text16, false, true},
    {"firstFailureWins", {{Field::Text16, ""}, {Field::Text2, " "}}, "病人姓名不能为空", Field::Text2},
};

class Checks : public ::testing::TestWithParam<CheckCase> {};

TEST_P(Checks, StopAtTheFirstFailure) {
    const CheckCase& c = GetParam();
    editor::ReportRecord r;
    editortest::fillValid(r);
    for (const auto& [f, v] : c.edits) r[f] = QString::fromUtf8(v);
    const auto failure = editor::CheckReport(r);
    if (!c.message) {
        EXPECT_FALSE(failure.has_value()) << failure->message.toStdString();
        return;
    }
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(QString::fromUtf8(c.message), failure->message);
    EXPECT_EQ(c.field, failure->field);
    EXPECT_EQ(c.selectAll, failure->selectAll);
    EXPECT_EQ(c.infoView, failure->infoView);
}

INSTANTIATE_TEST_SUITE_P(, Checks, ::testing::ValuesIn(kChecks),
                         [](const auto& i) { return std::string(i.param.name); });

// Through the editor: the message box, the focus and the switch to the information view.
TEST(Validation, SaveShowsTheMessageFocusesAndSwitchesView) {
    editortest::EditorEnv env;
    editor::ReportSession s;
    editortest::startNewValid(s);
    s.ViewMode = 1;
    s.record[Field::Text16].clear();
    env.fx.messages();
    EXPECT_FALSE(s.save());
    const auto shown = env.fx.messages();
    ASSERT_EQ(1, shown.size());
    EXPECT_EQ(QStringLiteral("诊疗建议不能为空"), shown[0].text);
    EXPECT_EQ(QStringLiteral("错误"), shown[0].title);
    EXPECT_EQ(dialogs::Icon::Critical, shown[0].icon);
    EXPECT_EQ(0, s.ViewMode);
    const auto focus = s.takeFocusRequest();
    ASSERT_TRUE(focus.has_value());
    EXPECT_EQ(Field::Text16, focus->field);
    EXPECT_TRUE(s.fieldsEnabled());
    EXPECT_EQ(0, editortest::reportCount());
}

struct AgeCase {
    const char* name;
    const char* in;
    const char* value;  // nullptr: field left as it was
    const char* unit;   // nullptr: unit left as it was
};

const AgeCase kAges[] = {
    {"years", "045Y", "45", "岁"},
    {"months", "006M", "6", "月"},
    {"days", "010D", "10", "天"},
    {"weeksBecomeDays", "002W", "14", "天"},
    {"endsInDigitTakesWholeNumber", "45", "45", nullptr},
    {"blanksAround", " 030Y ", "30", "岁"},
    {"unknownUnit", "12X", "12", nullptr},
    {"empty", "", nullptr, nullptr},
    {"unitOnly", "Y", nullptr, nullptr},
    {"notANumber", "ABCY", nullptr, nullptr},
};

class DicomAges : public ::testing::TestWithParam<AgeCase> {};

TEST_P(DicomAges, Convert) {
    const AgeCase& c = GetParam();
    const editor::DicomAge a = editor::convertDicomAge(QString::fromUtf8(c.in));
    if (c.value) {
        ASSERT_TRUE(a.value.has_value());
        EXPECT_EQ(QString::fromUtf8(c.value), *a.value);
    } else {
        EXPECT_FALSE(a.value.has_value());
    }
    if (c.unit) {
        ASSERT_TRUE(a.unit.has_value());
        EXPECT_EQ(QString::fromUtf8(c.unit), *a.unit);
    } else {
        EXPECT_FALSE(a.unit.has_value());
    }
}

INSTANTIATE_TEST_SUITE_P(, DicomAges, ::testing::ValuesIn(kAges),
                         [](const auto& i) { return std::string(i.param.name); });

// A received value and the text shown for it.
struct TextCase {
    const char* name;
    const char* in;
    const char* want;
};

const TextCase kAgeTexts[] = {
    {"years", "065Y", "65岁"},     {"months", "006M", "6月"},        {"days", "010D", "10天"},
    {"weeks", "002W", "14天"},     {"noUnit", "45", "45"},           {"blanksAround", " 030Y ", "30岁"},
    {"empty", "", ""},             {"notANumber", "ABCY", "ABCY"},
};

class DicomAgeText : public ::testing::TestWithParam<TextCase> {};

TEST_P(DicomAgeText, AsTheEditorShowsIt) {
    EXPECT_EQ(QString::fromUtf8(GetParam().want), editor::dicomAgeText(QString::fromUtf8(GetParam().in)));
}

INSTANTIATE_TEST_SUITE_P(, DicomAgeText, ::testing::ValuesIn(kAgeTexts),
                         [](const auto& i) { return std::string(i.param.name); });

const TextCase kPersonNames[] = {
    {"threeGroups", "Wang^XiaoDong=王^小东=", "王小东"},
    {"ideographicOnly", "=王^小东", "王小东"},
    {"alphabeticOnly", "Wang^XiaoDong", "Wang XiaoDong"},
    {"emptyIdeographicGroup", "Wang^XiaoDong==", "Wang XiaoDong"},
    {"blankIdeographicGroup", "Wang^XiaoDong= ^ =", "Wang XiaoDong"},
    {"fiveComponents", "Wang^Xiao^Dong^Dr^Jr", "Wang Xiao Dong Dr Jr"},
    {"emptyComponentsSkipped", "Wang^^^Dr^", "Wang Dr"},
    {"plainChinese", "王小东", "王小东"},
    {"paddedWithBlanks", " Wang^XiaoDong ", "Wang XiaoDong"},
    {"japanese", "Yamada^Tarou=山田^太郎=やまだ^たろう", "山田太郎"},
    {"korean", "Hong^Gildong=洪^吉洞=홍^길동", "洪吉洞"},
    {"phoneticOnly", "==やまだ^たろう", "やまだ たろう"},
    {"empty", "", ""},
};

class PersonName : public ::testing::TestWithParam<TextCase> {};

TEST_P(PersonName, AsAPersonReadsIt) {
    EXPECT_EQ(QString::fromUtf8(GetParam().want), editor::personName(QString::fromUtf8(GetParam().in)));
}

INSTANTIATE_TEST_SUITE_P(, PersonName, ::testing::ValuesIn(kPersonNames),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
