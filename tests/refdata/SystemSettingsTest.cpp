// System settings: what the dialog shows, the checked save, the length limit of the hospital name.
#include <gtest/gtest.h>

#include <QFile>

#include "Mmain.h"
#include "Modini.h"
#include "ProgramFixture.h"
#include "ProgramFolder.h"
#include "SystemSettings.h"
#include "ini/SettingText.h"

namespace {

using refdata::SettingsOutcome;
using refdata::SystemSettings;
using testsupport::ProgramFixture;

QString read(const ProgramFixture& fx, const char* key) {
    return foundation::ReadIni("system", QString::fromLatin1(key), "<missing>", fx.settings());
}

class Settings : public ::testing::Test {
protected:
    void SetUp() override { foundation::HospitalName = QStringLiteral("旧医院"); }
    ProgramFixture fx;
};

TEST_F(Settings, LoadShowsTheNameInMemoryAndAMissingFlagUnchecked) {
    foundation::WriteIni("system", "hname", "文件里的医院", fx.settings());
    foundation::WriteIni("system", "machine", "DSA-1", fx.settings());
    foundation::WriteIni("system", "kz", "", fx.settings());
    const SystemSettings s = refdata::LoadSettings();
    EXPECT_EQ(QStringLiteral("旧医院"), s.hospitalName);
    EXPECT_EQ(QStringLiteral("DSA-1"), s.machineName);
    EXPECT_FALSE(s.fitEditor);
    foundation::WriteIni("system", "kz", "1", fx.settings());
    EXPECT_TRUE(refdata::LoadSettings().fitEditor);
}

struct SaveCase {
    const char* name;
    SystemSettings settings;
    SettingsOutcome want;
};
void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

const SaveCase kSaves[] = {
    {"saved", {"新医院", "DSA-2", true}, SettingsOutcome::Saved},
    {"flagOff", {"新医院", "DSA-2", false}, SettingsOutcome::Saved},
    {"blanksPass", {" ", " ", false}, SettingsOutcome::Saved},
    {"hospitalFirst", {"", "", false}, SettingsOutcome::HospitalEmpty},
    {"machine", {"新医院", "", false}, SettingsOutcome::MachineEmpty},
};

class SettingsSave : public Settings, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SettingsSave, WritesAllThreeOrNothing) {
    const SaveCase& c = GetParam();
    const QString machineBefore = read(fx, "machine");
    EXPECT_EQ(c.want, refdata::SaveSettings(c.settings));
    if (c.want != SettingsOutcome::Saved) {
        EXPECT_EQ(QStringLiteral("旧医院"), foundation::HospitalName);
        EXPECT_EQ(machineBefore, read(fx, "machine"));
        return;
    }
    EXPECT_EQ(c.settings.hospitalName, foundation::HospitalName);
    EXPECT_EQ(c.settings.machineName.trimmed().isEmpty() ? QStringLiteral("<missing>") : c.settings.machineName,
              read(fx, "machine"));
    EXPECT_EQ(c.settings.fitEditor ? QStringLiteral("1") : QStringLiteral("0"), read(fx, "kz"));
    if (!c.settings.hospitalName.trimmed().isEmpty()) {
        EXPECT_EQ(c.settings.hospitalName, read(fx, "hname"));
    }
}

INSTANTIATE_TEST_SUITE_P(, SettingsSave, ::testing::ValuesIn(kSaves),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(Settings, AFileThatCannotBeWrittenKeepsTheNameInMemory) {
    foundation::setProgramFolder(fx.folder() + "/gone");  // its options.ini cannot be written
    EXPECT_EQ(SettingsOutcome::WriteFailed, refdata::SaveSettings({"新医院", "DSA-2", true}));
    EXPECT_EQ(QStringLiteral("旧医院"), foundation::HospitalName);
    EXPECT_FALSE(QFile::exists(fx.folder() + "/gone/options.ini"));
    foundation::setProgramFolder(fx.folder());
}

struct LengthCase {
    const char* name;
    QString text;
    bool accepted;
};
void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.name; }

const LengthCase kLengths[] = {
    {"asciiAtTheLimit", QString(143, QLatin1Char('a')), true},
    {"asciiOneOver", QString(144, QLatin1Char('a')), false},
    {"chineseAtTheLimit", QString(71, QChar(0x533B)), true},  // 142 bytes
    {"chineseOneOver", QString(72, QChar(0x533B)), false},    // 144 bytes
    {"mixedAtTheLimit", QString(141, QLatin1Char('a')) + QChar(0x533B), true},  // 143 bytes
    {"mixedOneOver", QString(142, QLatin1Char('a')) + QChar(0x533B), false},    // its last character would be cut
};

class HospitalNameLength : public ::testing::TestWithParam<LengthCase> {};

// What the validator accepts is read back whole: never cut, least of all inside a character.
TEST_P(HospitalNameLength, AcceptsOnlyWhatReadsBackWhole) {
    ProgramFixture fx;
    ini::SettingTextValidator v;
    QString text = GetParam().text;
    int pos = text.size();
    EXPECT_EQ(GetParam().accepted ? QValidator::Acceptable : QValidator::Invalid, v.validate(text, pos));
    if (!GetParam().accepted) return;
    foundation::WriteIni("system", "hname", text, fx.settings());
    EXPECT_EQ(text, foundation::ReadIni("system", "hname", QString(), fx.settings()));
}

INSTANTIATE_TEST_SUITE_P(, HospitalNameLength, ::testing::ValuesIn(kLengths),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
