// The system settings dialog typed into: names longer than the settings file keeps are
// refused as they are typed, so what is saved reads back whole.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "FrmJCpz.h"
#include "Mmain.h"
#include "Modini.h"
#include "ProgramFixture.h"
#include "SettingInputCases.h"
#include "TestSupport.h"

namespace {

using refdata::FrmJCpz;

struct NameCase {
    const char* name;
    const char* key;  // the field's key in section "system"
    QString typed;
    QString kept;  // what the field holds and the file gives back
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

const NameCase kNames[] = {
    {.name = "machineAscii", .key = "machine", .typed = QString(150, 'm'), .kept = QString(143, 'm')},
    {.name = "machineChinese", .key = "machine", .typed = QString(80, QChar(0x673A)), .kept = QString(71, QChar(0x673A))},
    {.name = "machineLastCharacterWouldBeCut", .key = "machine",
     .typed = QString(142, 'm') + QChar(0x673A) + QLatin1Char('m'), .kept = QString(143, 'm')},
    {.name = "machineAtTheLimit", .key = "machine", .typed = QString(143, 'm'), .kept = QString(143, 'm')},
    {.name = "hospitalChinese", .key = "hname", .typed = QString(80, QChar(0x533B)), .kept = QString(71, QChar(0x533B))},
};

class SystemNameInput : public ::testing::TestWithParam<NameCase> {
protected:
    testsupport::ProgramFixture fx;
};

TEST_P(SystemNameInput, StopsAtWhatTheFileKeeps) {
    const NameCase& c = GetParam();
    foundation::HospitalName = QStringLiteral("医院");
    foundation::WriteIni("system", "machine", "DSA", fx.settings());
    FrmJCpz form;
    QLineEdit* field = QString::fromLatin1(c.key) == QLatin1String("hname") ? form.Text1() : form.Text2();
    form.show();
    field->setFocus();
    field->selectAll();
    testsupport::typeKeys(field, c.typed);
    EXPECT_EQ(c.kept.toStdString(), field->text().toStdString());

    form.ButtnSave_Click();
    EXPECT_TRUE(fx.messages().isEmpty());
    EXPECT_EQ(c.kept.toStdString(),
              foundation::ReadIni("system", QString::fromLatin1(c.key), QString(), fx.settings()).toStdString());
    // Opened again, the dialog shows the whole name.
    FrmJCpz again;
    QLineEdit* shown = QString::fromLatin1(c.key) == QLatin1String("hname") ? again.Text1() : again.Text2();
    EXPECT_EQ(c.kept.toStdString(), shown->text().toStdString());
}

INSTANTIATE_TEST_SUITE_P(, SystemNameInput, ::testing::ValuesIn(kNames),
                         [](const auto& i) { return std::string(i.param.name); });

// Both names take only what the settings file gives back as typed: no character outside
// its code page, no line break, nothing longer than the reader returns.
struct NameField {
    const char* key;
    bool hospital;  // Text1, else Text2
};
const NameField kNameFields[] = {{"hname", true}, {"machine", false}};

class SystemNameText
    : public ::testing::TestWithParam<std::tuple<NameField, testsupport::SettingInput>> {
protected:
    testsupport::ProgramFixture fx;
};

TEST_P(SystemNameText, RefusesWhatTheFileCannotHoldAndReadsBackWhatItTook) {
    const auto& [field, input] = GetParam();
    foundation::HospitalName = QStringLiteral("医院");
    foundation::WriteIni("system", "hname", "医院", fx.settings());
    foundation::WriteIni("system", "machine", "DSA", fx.settings());
    FrmJCpz form;
    form.show();
    QLineEdit* e = field.hospital ? form.Text1() : form.Text2();
    const QString want = testsupport::enterSettingInput(e, input);
    EXPECT_EQ(want.toStdString(), e->text().toStdString());
    EXPECT_TRUE(testsupport::showsReasonFor(e, input));
    EXPECT_TRUE(testsupport::reasonCoversNoField(e));
    form.ButtnSave_Click();
    EXPECT_TRUE(fx.messages().isEmpty());
    // After a restart the name comes from the file.
    foundation::LoadHospitalName();
    FrmJCpz again;
    EXPECT_EQ(want.toStdString(), (field.hospital ? again.Text1() : again.Text2())->text().toStdString());
}

INSTANTIATE_TEST_SUITE_P(, SystemNameText,
                         ::testing::Combine(::testing::ValuesIn(kNameFields),
                                            ::testing::ValuesIn(testsupport::settingInputs(143))),
                         [](const auto& i) {
                             return std::string(std::get<0>(i.param).key) + "_" + std::get<1>(i.param).name;
                         });

}  // namespace
