// The receiver's settings: options.ini section "input", the settings dialog and its folder browser.
#include <gtest/gtest.h>

#include <climits>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

#include "CIniFile.h"
#include "CSettingsDlg.h"
#include "FolderMark.h"
#include "ReceiverFixture.h"
#include "SettingInputCases.h"
#include "TestSupport.h"
#include "dialogs/MessageBox.h"
#include "ini/IniFile.h"

namespace {

// The marker tells a missing or unreadable file from an empty one, so a comparison with earlier
// contents also notices a file that was newly made.
QByteArray contents(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Answers message boxes with Ok so that no test waits for a person; the tests fetch what was shown
// with takeShownMessages(). TearDown drops both hooks because a modal runner may refer to locals
// of a test body that has ended.
class Settings : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs::setAnswerer([](const dialogs::MessageRecord&) { return dialogs::Answer::Ok; });
    }
    void TearDown() override {
        dialogs::setAnswerer(nullptr);
        dialogs::setModalRunner(nullptr);
    }
    // Gives null for a name the dialog does not have, so the tests depend on the object names of
    // its fields.
    QLineEdit* edit(CSettingsDlg& dlg, const char* name) { return dlg.findChild<QLineEdit*>(name); }
    QString ini() const { return folder.file("options.ini"); }

    // Made without a database, since these tests work on options.ini and folders alone.
    rtest::ProgramFolder folder{false};
};

// Reading section "input": missing keys give the defaults.
struct ReadCase {
    const char* name;
    const char* content;  // UTF-8; written as GBK; nullptr: no file
    const char* ae;
    int port;
    const char* dir;
};
// Without this, a failure would print the bytes of the struct instead of the name of the case.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }
// A missing or empty port reads as 1, but text without leading digits reads as 0, and 12a gives
// 12. The [INPUT] row shows that the case of a section name does not matter. The names become
// parts of test names, so they must be unique and free of blanks.
const ReadCase kReads[] = {
    {"NoFile", nullptr, "", 1, ""},
    {"NoSection", "[system]\nmachine=DSA\n", "", 1, ""},
    {"AllKeys", "[input]\nAEtitle=DSA_SCP\niport=104\ndir=/data/dicom\n", "DSA_SCP", 104, "/data/dicom"},
    {"ChineseFolder", "[INPUT]\ndir=/data/影像\n", "", 1, "/data/影像"},
    {"EmptyPort", "[input]\niport=\n", "", 1, ""},
    {"NegativePort", "[input]\niport=-5\n", "", -5, ""},
    {"LeadingNumber", "[input]\niport=12a\n", "", 12, ""},
    {"NoNumber", "[input]\niport=abc\n", "", 0, ""},
};

class SettingsRead : public Settings, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(SettingsRead, DefaultsAndValues) {
    if (GetParam().content) {
        QFile f(ini());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The settings file is GBK, so the UTF-8 literal is converted first. The block then ends
        // and closes f, which puts the bytes on disk before they are read back.
        f.write(ini::toGbk(QString::fromUtf8(GetParam().content)));
    }
    const ReceiverSettings s = readReceiverSettings(CIniFile(folder.path()));
    EXPECT_EQ(QString::fromUtf8(GetParam().ae), s.aeTitle);
    EXPECT_EQ(GetParam().port, s.port);
    EXPECT_EQ(QString::fromUtf8(GetParam().dir), s.dir);

    // The dialog shows the same values when it opens.
    CSettingsDlg dlg(folder.path());
    EXPECT_EQ(s.aeTitle, edit(dlg, "aeTitleEdit")->text());
    EXPECT_EQ(QString::number(s.port), edit(dlg, "portEdit")->text());
    EXPECT_EQ(s.dir, edit(dlg, "dirEdit")->text());
}

// The empty prefix keeps the names short, as in SettingsRead.DefaultsAndValues/NoFile.
INSTANTIATE_TEST_SUITE_P(, SettingsRead, ::testing::ValuesIn(kReads),
                         [](const auto& i) { return std::string(i.param.name); });

// The limits of disk use: whole MB, the default where missing or not a number.
struct DiskLimitCase {
    const char* name;
    const char* content;
    // Both are unsigned, so a negative number in the file cannot be represented and has to fall
    // back to a default.
    quint64 largestObjectMB, freeSpaceReserveMB;
};
void PrintTo(const DiskLimitCase& c, std::ostream* os) { *os << c.name; }
// Here a bad value gives the default, unlike the port: -5 reads as 1024 and does not wrap to a
// huge number. Zero is a value of its own and is kept, so the reserve can be switched off. Blanks
// around a number are dropped.
const DiskLimitCase kDiskLimits[] = {
    {"Missing", "[input]\niport=104\n", 4096, 1024},
    {"Both", "[input]\nLargestObjectMB=100\nFreeSpaceReserveMB=50\n", 100, 50},
    {"NoReserve", "[input]\nFreeSpaceReserveMB=0\n", 4096, 0},
    {"Blanks", "[input]\nLargestObjectMB= 20 \n", 20, 1024},
    {"NotNumbers", "[input]\nLargestObjectMB=big\nFreeSpaceReserveMB=-5\n", 4096, 1024},
    {"OtherSection", "[system]\nLargestObjectMB=7\n", 4096, 1024},
};

class SettingsDiskLimits : public Settings, public ::testing::WithParamInterface<DiskLimitCase> {};

TEST_P(SettingsDiskLimits, AreRead) {
    QFile f(ini());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(GetParam().content);
    // Closed by hand because f is still in scope when the settings are read, and buffered text
    // would not be in the file yet.
    f.close();
    const ReceiverSettings s = readReceiverSettings(CIniFile(folder.path()));
    EXPECT_EQ(GetParam().largestObjectMB, s.largestObjectMB);
    EXPECT_EQ(GetParam().freeSpaceReserveMB, s.freeSpaceReserveMB);
}

INSTANTIATE_TEST_SUITE_P(, SettingsDiskLimits, ::testing::ValuesIn(kDiskLimits),
                         [](const auto& i) { return std::string(i.param.name); });

// 保存 with a typed port: a whole number is saved as typed, anything else is refused.
struct SaveCase {
    const char* name;
    const char* port;
    bool saved;
    // Compared only when saved is true; refused rows hold 0 as a filler.
    int want;
};
void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }
// The rule is a whole number that fits an int, not a valid port: 70000 and -5 are saved, while
// 99999999999 is beyond 32 bits and refused. Blanks at the ends and a plus sign are accepted, so "
// 11112 " is read back as 11112. This is stricter than reading the file, where 12a counts as 12.
const SaveCase kSaves[] = {
    {"Plain", "104", true, 104},
    {"Zero", "0", true, 0},
    {"Negative", "-5", true, -5},
    {"AboveRange", "70000", true, 70000},
    {"Blanks", "  11112 ", true, 11112},
    {"Plus", "+7", true, 7},
    {"Empty", "", false, 0},
    {"Trailing", "12a", false, 0},
    {"Decimal", "1.5", false, 0},
    {"TooLarge", "99999999999", false, 0},
    {"SignOnly", "-", false, 0},
};

class SettingsSave : public Settings, public ::testing::WithParamInterface<SaveCase> {};

// Starts from saved settings so that a refusal can be checked byte for byte against the file as it
// was.
TEST_P(SettingsSave, PortIsWholeNumber) {
    folder.writeSettings("OLD_AE", 11112, folder.file("old"));
    const QByteArray before = contents(ini());
    CSettingsDlg dlg(folder.path());
    // Shown because the refused cases check that the dialog is still visible afterwards.
    dlg.show();
    edit(dlg, "aeTitleEdit")->setText("NEW_AE");
    edit(dlg, "portEdit")->setText(GetParam().port);
    // The folder does not exist yet and its name is Chinese, so a saved case also covers the way
    // through GBK and back.
    edit(dlg, "dirEdit")->setText(folder.file("中文"));
    dlg.accept();

    const auto shown = dialogs::takeShownMessages();
    const ReceiverSettings s = readReceiverSettings(CIniFile(folder.path()));
    if (GetParam().saved) {
        EXPECT_EQ(QDialog::Accepted, dlg.result());
        EXPECT_TRUE(shown.isEmpty());
        EXPECT_EQ(QString("NEW_AE"), s.aeTitle);
        EXPECT_EQ(GetParam().want, s.port);
        EXPECT_EQ(folder.file("中文"), s.dir);
    } else {
        EXPECT_NE(QDialog::Accepted, dlg.result());
        EXPECT_TRUE(dlg.isVisible()) << "stays open";
        ASSERT_EQ(1, shown.size());
        EXPECT_EQ(QString("请输入一个整数。"), shown[0].text);
        EXPECT_EQ(dialogs::Icon::Warning, shown[0].icon);
        EXPECT_EQ(QString("Quenvar"), shown[0].title);
        EXPECT_EQ(before, contents(ini())) << "nothing written";
        // Holds only if the port is checked before the folder is taken into use, since that step
        // would create it.
        EXPECT_FALSE(QFileInfo::exists(folder.file("中文"))) << "the folder was made";
        QLineEdit* port = edit(dlg, "portEdit");
        EXPECT_EQ(port, dlg.focusWidget());
        // The whole text is selected, so typing replaces the wrong entry. For the empty case both
        // sides are empty.
        EXPECT_EQ(port->text(), port->selectedText());
    }
}

INSTANTIATE_TEST_SUITE_P(, SettingsSave, ::testing::ValuesIn(kSaves),
                         [](const auto& i) { return std::string(i.param.name); });

// The relative folder d ends up inside the program folder, yet the file keeps it as typed. The
// whole text is compared, so the order of the keys is part of what is checked.
TEST_F(Settings, SavingWithoutFileCreatesSectionWithKeysInOrder) {
    CSettingsDlg dlg(folder.path());
    edit(dlg, "aeTitleEdit")->setText("AE1");
    edit(dlg, "portEdit")->setText("104");
    edit(dlg, "dirEdit")->setText("d");
    dlg.accept();
    // The folder taken into use is remembered after the three keys: its mark and its disk's top.
    const QString mark = QString::fromLatin1(contents(folder.file("d/.receive-folder-id"))).trimmed();
    EXPECT_EQ(32, mark.size());
    // The top of the disk depends on the machine that runs the test, so it is asked for and not
    // written out.
    const QString disk = QString::fromStdString(ferrolink::diskTopOf(folder.file("d").toStdString()).string());
    // Both values go in with one arg() call, so a percent sign in the path is not taken for
    // another placeholder. Line ends are made uniform before comparing.
    EXPECT_EQ(QString("[input]\nAEtitle=AE1\niport=104\ndir=d\ndirmark=%1\ndirdisk=%2\n").arg(mark, disk),
              QString::fromUtf8(contents(ini()).replace("\r\n", "\n")));
}

TEST_F(Settings, CancelWritesNothing) {
    // writeSettings does not touch the folder, so /old need not exist.
    folder.writeSettings("OLD_AE", 11112, "/old");
    const QByteArray before = contents(ini());
    CSettingsDlg dlg(folder.path());
    edit(dlg, "aeTitleEdit")->setText("NEW_AE");
    edit(dlg, "portEdit")->setText("1");
    dlg.reject();
    EXPECT_EQ(QDialog::Rejected, dlg.result());
    EXPECT_EQ(before, contents(ini()));
}

// The folder browser starts at the folder last read or saved, never at text typed since.
struct BrowseCase {
    const char* name;
    const char* saved;     // relative to the program folder
    bool choose;           // choose "chosen" instead of cancelling
    const char* wantStart;
    const char* wantText;  // the folder control afterwards; "typed" is the text typed before
};
void PrintTo(const BrowseCase& c, std::ostream* os) { *os << c.name; }
// In the last row the field says typed, the browser still opens at saved, the runner picks chosen
// and the field then shows chosen. In the second row the file holds a path ending in one
// backslash, and the browser opens at the folder without it.
const BrowseCase kBrowses[] = {
    {"CancelKeepsTypedText", "saved", false, "saved", "typed"},
    {"TrailingBackslashDropped", "saved\\", false, "saved", "typed"},
    {"ChosenFolderReplacesText", "saved", true, "saved", "chosen"},
};

class SettingsBrowse : public Settings, public ::testing::WithParamInterface<BrowseCase> {};

TEST_P(SettingsBrowse, StartsAtSavedFolder) {
    QDir(folder.path()).mkdir("saved");
    QDir(folder.path()).mkdir("chosen");
    const auto abs = [&](const char* name) { return folder.path() + "/" + name; };
    folder.writeSettings("AE", 104, abs(GetParam().saved));
    QString started;
    QString title;
    // Takes the place of running the dialog: it notes where the browser starts, then plays the
    // user's choice and returns the result. A dialog of another kind is cancelled and leaves
    // started empty, which fails the check below.
    dialogs::setModalRunner([&](QWidget* w) {
        auto* browser = qobject_cast<QFileDialog*>(w);
        if (!browser) return int(QDialog::Rejected);
        started = browser->directory().absolutePath();
        title = browser->windowTitle();
        if (!GetParam().choose) return int(QDialog::Rejected);
        browser->setDirectory(abs("chosen"));
        browser->selectFile(abs("chosen"));
        return int(QDialog::Accepted);
    });
    CSettingsDlg dlg(folder.path());
    // Typed after the dialog has read its settings and not saved, so this text must not move the
    // starting folder.
    edit(dlg, "dirEdit")->setText(abs("typed"));
    dlg.OnBrowse();
    EXPECT_EQ(abs(GetParam().wantStart), started);
    EXPECT_EQ(QString("请选择DICOM文件接收目录"), title);
    EXPECT_EQ(abs(GetParam().wantText), edit(dlg, "dirEdit")->text());
}

INSTANTIATE_TEST_SUITE_P(, SettingsBrowse, ::testing::ValuesIn(kBrowses),
                         [](const auto& i) { return std::string(i.param.name); });

// The AE title and the folder take only what the settings file gives back as typed.
struct TextField {
    const char* object;
    // The key under which the field's text is looked up in section "input" after saving.
    const char* key;
};
const TextField kTextFields[] = {{"aeTitleEdit", "AEtitle"}, {"dirEdit", "dir"}};

// Runs every input on both fields, since Combine below pairs each field with each input.
class SettingsText : public Settings,
                     public ::testing::WithParamInterface<std::tuple<TextField, testsupport::SettingInput>> {};

TEST_P(SettingsText, RefusesWhatTheFileCannotHoldAndReadsBackWhatItTook) {
    const auto& [field, input] = GetParam();
    folder.writeSettings("OLD_AE", 11112, "old");
    CSettingsDlg dlg(folder.path());
    dlg.show();
    QLineEdit* e = edit(dlg, field.object);
    // want is the text the field must hold after the input, and further down also what the file
    // and a second dialog must give back. It is compared as std::string so that a failure prints
    // readable text.
    const QString want = testsupport::enterSettingInput(e, input);
    EXPECT_EQ(want.toStdString(), e->text().toStdString());
    EXPECT_TRUE(testsupport::showsReasonFor(e, input));
    EXPECT_TRUE(testsupport::reasonCoversNoField(e));
    // The folder's text names the folder 保存 takes into use, in the program folder: one whose name
    // is longer than a file system takes is refused with a word, and nothing is written.
    if (QString(field.key) == "dir" && want.toUtf8().size() > NAME_MAX) {
        // NAME_MAX counts bytes, 255 on Linux, and a Chinese character takes three in UTF-8 but
        // two in GBK. A name of 86 such characters is 258 bytes and too long for a folder, though
        // it needs just 172 in the settings file.
        const QByteArray before = contents(ini());
        dlg.accept();
        EXPECT_NE(QDialog::Accepted, dlg.result());
        const auto shown = dialogs::takeShownMessages();
        ASSERT_EQ(1, shown.size());
        EXPECT_TRUE(shown[0].text.startsWith("无法建立接收目录")) << shown[0].text.toStdString();
        EXPECT_EQ(before, contents(ini()));
        return;
    }
    dlg.accept();
    EXPECT_EQ(QDialog::Accepted, dlg.result());
    EXPECT_TRUE(dialogs::takeShownMessages().isEmpty());
    EXPECT_EQ(want.toStdString(), CIniFile(folder.path()).ReadString("input", field.key).toStdString());
    // A second dialog reads the file afresh, so the text it shows cannot come from the state of
    // the first one.
    CSettingsDlg again(folder.path());
    EXPECT_EQ(want.toStdString(), edit(again, field.object)->text().toStdString());
}

INSTANTIATE_TEST_SUITE_P(, SettingsText,
                         ::testing::Combine(::testing::ValuesIn(kTextFields),
                                            ::testing::ValuesIn(testsupport::settingInputs(CIniFile::kValueBytes))),
                         [](const auto& i) {
                             // The object name comes first because the same input name occurs once
                             // for each field, and test names must differ.
                             return std::string(std::get<0>(i.param).object) + "_" + std::get<1>(i.param).name;
                         });

// A chosen folder whose path the file cannot hold is refused with a word; the field keeps its text.
TEST_F(Settings, AChosenFolderTheFileCannotHoldIsRefused) {
    // Hangul has no place in GBK, so this path cannot be written to the settings file. The folder
    // is really made, so the browser has something to select.
    const QString korean = folder.path() + QStringLiteral("/서울");
    ASSERT_TRUE(QDir().mkpath(korean));
    // The program folder itself is saved as the receive folder, which gives the field a known text
    // that must survive the refusal.
    folder.writeSettings("AE", 104, folder.path());
    dialogs::setModalRunner([&](QWidget* w) {
        auto* browser = qobject_cast<QFileDialog*>(w);
        if (!browser) return int(QDialog::Rejected);
        browser->selectFile(korean);
        return int(QDialog::Accepted);
    });
    CSettingsDlg dlg(folder.path());
    dlg.OnBrowse();
    EXPECT_EQ(folder.path(), edit(dlg, "dirEdit")->text());
    const auto shown = dialogs::takeShownMessages();
    ASSERT_EQ(1, shown.size());
    EXPECT_EQ(dialogs::Icon::Warning, shown[0].icon);
    EXPECT_EQ(QString("Quenvar"), shown[0].title);
}

// Uses no fixture, so it has to clear the modal runner itself before the next test. The runner
// would accept, so a browser that opened would show in ran.
TEST(BrowseForFolder, NoOutputMeansNoBrowser) {
    bool ran = false;
    dialogs::setModalRunner([&](QWidget*) {
        ran = true;
        return int(QDialog::Accepted);
    });
    // The null pointer is the missing place for the chosen folder. The call must report false
    // without opening a dialog, even though /tmp is a usable start.
    EXPECT_FALSE(BrowseForFolder(nullptr, "/tmp"));
    EXPECT_FALSE(ran);
    dialogs::setModalRunner(nullptr);
}

}  // namespace
