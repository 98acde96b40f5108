// Opening a stored report or a received study in the editor: fields by position,
// picture files and flags, sources, study root, the opener's state.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "EditorFixture.h"
#include "ReportLoader.h"

using editor::Button;
using editor::Field;
using editor::OpenProfile;
using editortest::EditorEnv;

namespace {

// Inserts a row with every report column given; returns its ctid.
QString storeFullReport(testsupport::ProgramFixture& fx, const QVariantList& pictures, const QVariantList& sources,
                        const QVariant& times = 150, qint64 study = 5) {
    // The order here has to follow the column list of the insert below, since values are bound by
    // position. These 24 entries run from brname to obligate5, and times is the fourteenth.
    QVariantList v{QStringLiteral("张三"), QStringLiteral("女"), 45, QStringLiteral("岁"), QStringLiteral("电话"),
                   QStringLiteral("心内科"), QStringLiteral("赵医生"), QStringLiteral("Z1"),
                   QStringLiteral("2024-03-05"), QStringLiteral("2024-03-06"), QStringLiteral("钱医生"),
                   QStringLiteral("王医生"), QStringLiteral("DSA-1"), times, QStringLiteral("左冠"),
                   QStringLiteral("药物支架"), QStringLiteral("冠脉造影"), QStringLiteral("征象"),
                   QStringLiteral("建议"), 2, QStringLiteral("12床"), QStringLiteral("M2"),
                   QStringLiteral("冠心病"), QStringLiteral("D77")};
    // Sources go in before pictures, the reverse of the parameter order, because the picsource
    // columns precede the picture columns. Both lists must hold four entries: 24 + 4 + 4 + 4 gives
    // the 36 values that the 36 named columns need. The study number lands in obligate6.
    v << sources << pictures << study << QStringLiteral("JL4") << QStringLiteral("Y") << QStringLiteral("碘海醇");
    QStringList marks;
    for (int i = 0; i < v.size(); ++i) marks << QStringLiteral("?");
    fx.exec(QStringLiteral("insert into reports (brname, sex, age, ageunit, bedid, sectionoffice, utpatientid, "
                           "inpatientid, pgdate, rpdate, pgdr, rpdr, facility, times, part, checktechnique, "
                           "checkname, checksymptom, checkconclusion, obligate1, obligate2, obligate3, obligate4, "
                           "obligate5, picsource1, picsource2, picsource3, picsource4, picture1, picture2, "
                           "picture3, picture4, obligate6, obligate7, obligate8, obligate9) values (%1)")
                .arg(marks.join(',')),
            v);
    // Read straight after the insert, before another statement can change the last id.
    return QString::number(foundation::LastInsertId());
}

// Four nulls, one per slot, so the insert keeps its value count. The tests pass it for the sources
// as well.
QVariantList noPictures() { return {QVariant(), QVariant(), QVariant(), QVariant()}; }

struct MapCase {
    Field field;
    const char* want;
};

// The expected texts all differ, so two swapped columns make the test fail. The pairing follows
// the stored position and not the column name: bedid holds 电话 and shows in Text5, obligate5 holds
// D77 and shows in Text1. The number 150 comes back as 150.00.
const MapCase kMap[] = {
    {Field::Text1, "D77"},      {Field::Text2, "张三"},     {Field::Text3, "女"},
    {Field::Text4, "45"},       {Field::ComboAge, "岁"},    {Field::Text5, "电话"},
    {Field::Text6, "心内科"},   {Field::Text7, "赵医生"},   {Field::Text8, "Z1"},
    {Field::Text9, "2024-03-05"}, {Field::Text10, "2"},     {Field::Text11, "钱医生"},
    {Field::Text12, "王医生"},  {Field::Text13, "150.00"},  {Field::Combopart, "左冠"},
    {Field::Combojs, "药物支架"}, {Field::Text14, "冠脉造影"}, {Field::Text15, "征象"},
    {Field::Text16, "建议"},    {Field::Text17, "12床"},    {Field::Text18, "M2"},
    {Field::Text19, "冠心病"},  {Field::Comboyw, "JL4"},    {Field::Combozy, "碘海醇"},
};

// Opening with View locks the fields but already sets EditMode to update and remembers the row id,
// so a later change is saved to the same row.
TEST(Loader, MapsEveryFieldByPositionAndSetsTheViewProfile) {
    EditorEnv env;
    const QString id = storeFullReport(env.fx, noPictures(), noPictures());
    editor::ReportSession s;
    s.load();
    ASSERT_TRUE(editor::LoadReportIntoEditor(id, OpenProfile::View, s));
    // The field's object name is added to the failure text, because one loop covers the whole
    // table.
    for (const MapCase& c : kMap)
        EXPECT_EQ(QString::fromUtf8(c.want), s.record[c.field]) << editor::fieldInfo(c.field).objectName;
    // The key is the text top followed by the study number in obligate6, here the helper's default
    // of 5.
    EXPECT_EQ(QStringLiteral("top5"), s.studyRootKey);
    EXPECT_FALSE(s.fieldsEnabled());
    EXPECT_EQ(QStringLiteral("update"), s.EditMode);
    EXPECT_EQ(id, s.UpdateIdout());
    EXPECT_TRUE(s.RefreshMainList);
    EXPECT_EQ(0, s.ViewMode);
    for (Button b : {Button::ButtnSave, Button::Buttnmbzr, Button::ButtnSwmb, Button::ButtnClear})
        EXPECT_FALSE(s.isEnabled(b));
    // Enable has to stay usable while the four buttons above are off, since the fields are locked
    // in this state.
    EXPECT_TRUE(s.isEnabled(Button::ButtnEnable));
}

// The stored value is a QVariant so that an integer, a fraction and a database null can share one
// table.
struct FeeCase {
    const char* name;
    QVariant stored;
    const char* shown;
};

// Two decimals are shown even for whole numbers, so 12.5 becomes 12.50. A null gives an empty
// field and not 0.00, which keeps a missing fee distinct from a fee of zero.
const FeeCase kFees[] = {
    {"whole", 150, "150.00"},
    {"fraction", 12.5, "12.50"},
    {"null", QVariant(), ""},
};

class LoaderFee : public ::testing::TestWithParam<FeeCase> {};

TEST_P(LoaderFee, ShowsTwoDecimals) {
    EditorEnv env;
    const QString id = storeFullReport(env.fx, noPictures(), noPictures(), GetParam().stored);
    editor::ReportSession s;
    s.load();
    ASSERT_TRUE(editor::LoadReportIntoEditor(id, OpenProfile::View, s));
    EXPECT_EQ(QString::fromUtf8(GetParam().shown), s.record[Field::Text13]);
}

// The names become part of the test names, so within a table they must be unique and made of
// letters, digits or underscores. With the empty prefix a case reads
// LoaderFee.ShowsTwoDecimals/whole.
INSTANTIATE_TEST_SUITE_P(, LoaderFee, ::testing::ValuesIn(kFees),
                         [](const auto& i) { return std::string(i.param.name); });

// A copy replaces the stored date 2024-03-05 and the stored doctor 王医生 but takes over the other
// data checked here, including the link to the study. The empty ReportId and the insert mode
// belong together: saving must add a row and leave the source report alone.
TEST(Loader, CopyKeepsTodayAndTheCurrentUserAndStartsAnInsert) {
    EditorEnv env;
    const QString id = storeFullReport(env.fx, noPictures(), noPictures());
    editor::ReportSession s;
    s.load();
    ASSERT_TRUE(editor::LoadReportIntoEditor(id, OpenProfile::Copy, s));
    EXPECT_EQ(editor::todayText(), s.record[Field::Text9]);
    EXPECT_EQ(editortest::kUser, s.record[Field::Text12]);
    EXPECT_EQ(QStringLiteral("D77"), s.record[Field::Text1]);
    EXPECT_EQ(QStringLiteral("insert"), s.EditMode);
    EXPECT_TRUE(s.ReportId.isEmpty());
    EXPECT_TRUE(s.fieldsEnabled());
    EXPECT_EQ(QStringLiteral("top5"), s.studyRootKey);
}

TEST(Loader, PicturesBecomeFilesAndOnlyTheirSlotsAreFlagged) {
    EditorEnv env;
    // Slots count from 0 while the file names count from 1, so slot 0 is image1.jpg and slot 2 is
    // image3.jpg. The returned bytes are kept for comparison with the loaded files and the saved
    // row.
    const QByteArray one = editortest::writeJpeg(0, Qt::red);
    const QByteArray three = editortest::writeJpeg(2, Qt::blue);
    // Slot 1 holds a null and slot 3 an empty byte array; both have to count as no picture.
    const QString id = storeFullReport(env.fx, {one, QVariant(), three, QByteArray()},
                                       {QStringLiteral("\\CT\\P1\\1\\a|1"), QVariant(),
                                        QStringLiteral("\\CT\\P1\\1\\b|3"), QVariant()});
    // Files and flags left over from an earlier report in every slot.
    for (int i = 0; i < 4; ++i) editortest::writeJpeg(i, Qt::green);
    editor::PictureSlotFlags.fill(true);
    QFile::remove(editor::pictureFile(3));  // a stale flag without its file

    editor::ReportSession s;
    s.load();
    ASSERT_TRUE(editor::LoadReportIntoEditor(id, OpenProfile::View, s));
    // Slot 3 had its flag set but no file. ResetImageFolder leaves such a flag standing, as its
    // own test below shows, so opening a report must also clear the flags of slots without a
    // picture.
    EXPECT_EQ((std::array<bool, 4>{true, false, true, false}), editor::PictureSlotFlags);
    // The listing of the whole folder proves that the green leftover of slot 1 is gone, which the
    // flags alone would not show.
    EXPECT_EQ(QStringList({"image1.jpg", "image3.jpg"}),
              QDir(editor::pictureFolder()).entryList(QDir::Files, QDir::Name));
    QFile f1(editor::pictureFile(0)), f3(editor::pictureFile(2));
    ASSERT_TRUE(f1.open(QIODevice::ReadOnly));
    ASSERT_TRUE(f3.open(QIODevice::ReadOnly));
    // Comparing bytes shows that the stored picture is written out unchanged, without being
    // encoded again, and that the green file was replaced.
    EXPECT_EQ(one, f1.readAll());
    EXPECT_EQ(three, f3.readAll());
    EXPECT_EQ(editor::pictureFile(0), s.pictureSlots[0].tag);
    EXPECT_TRUE(s.pictureSlots[1].tag.isEmpty());
    // The source \CT\P1\1\b|3 is cut at the bar into the path and the frame 3.
    EXPECT_EQ(QStringLiteral("\\CT\\P1\\1\\b"), s.pictureSlots[2].dicomPath);
    EXPECT_EQ(QStringLiteral("3"), s.pictureSlots[2].frame);

    // Saved again, exactly those two pictures are stored.
    s.modify();
    ASSERT_TRUE(s.save());
    const auto row = editortest::reportRow(id);
    // Columns 29 to 32 are the four pictures, matching their places in the insert above when
    // brname counts as 1.
    EXPECT_EQ(one, row->value(0, 29).toByteArray());
    EXPECT_TRUE(row->value(0, 30).isNull());
    EXPECT_EQ(three, row->value(0, 31).toByteArray());
    // Slot 3 went in as an empty byte array and must be null after saving.
    EXPECT_TRUE(row->value(0, 32).isNull());
}

struct SourceCase {
    const char* name;
    const char* source;
    bool message;
    const char* path;
    const char* frame;
};

// A source needs exactly one bar. A lone bar passes and gives two empty parts, while a|b|c and abc
// bring up the message and leave both path and frame empty, with no partial result.
const SourceCase kSources[] = {
    {"wellFormed", "\\CT\\P1\\1\\a|2", false, "\\CT\\P1\\1\\a", "2"},
    {"bareSeparator", "|", false, "", ""},
    {"twoSeparators", "a|b|c", true, "", ""},
    {"noSeparator", "abc", true, "", ""},
};

class LoaderSource : public ::testing::TestWithParam<SourceCase> {};

TEST_P(LoaderSource, SplitsIntoPathAndFrame) {
    const SourceCase& c = GetParam();
    EditorEnv env;
    // The file is made in slot 1 but its bytes are stored as the first picture, so whatever is
    // found in slot 0 comes from the opened report.
    const QByteArray pic = editortest::writeJpeg(1, Qt::red);
    const QString id = storeFullReport(env.fx, {pic, QVariant(), QVariant(), QVariant()},
                                       {QString::fromUtf8(c.source), QVariant(), QVariant(), QVariant()});
    editor::ReportSession s;
    s.load();
    // Messages gathered during setup are dropped here, so that the count below covers the opening
    // alone.
    env.fx.messages();
    ASSERT_TRUE(editor::LoadReportIntoEditor(id, OpenProfile::View, s));
    const auto shown = env.fx.messages();
    if (c.message) {
        ASSERT_EQ(1, shown.size());
        EXPECT_EQ(QStringLiteral("图像数据调入出错，一副图象未能打开"), shown[0].text);
        EXPECT_EQ(QStringLiteral("提示"), shown[0].title);
    } else {
        EXPECT_TRUE(shown.isEmpty());
    }
    EXPECT_EQ(QString::fromUtf8(c.path), s.pictureSlots[0].dicomPath);
    EXPECT_EQ(QString::fromUtf8(c.frame), s.pictureSlots[0].frame);
    EXPECT_TRUE(editor::PictureSlotFlags[0]);  // the picture is loaded either way
}

INSTANTIATE_TEST_SUITE_P(, LoaderSource, ::testing::ValuesIn(kSources),
                         [](const auto& i) { return std::string(i.param.name); });

// The row must be found before old pictures are cleared. With the order reversed, a failed open
// would cost the user the pictures of the report still in the editor.
TEST(Loader, AMissingRowTouchesNothing) {
    EditorEnv env;
    const QByteArray old = editortest::writeJpeg(0, Qt::red);
    editor::PictureSlotFlags[0] = true;
    editor::ReportSession s;
    s.load();
    EXPECT_FALSE(editor::LoadReportIntoEditor(QStringLiteral("4711"), OpenProfile::View, s));
    const auto shown = env.fx.messages();
    ASSERT_EQ(1, shown.size());
    EXPECT_EQ(QStringLiteral("没有符合条件的数据返回"), shown[0].text);
    EXPECT_EQ(QStringLiteral("系统错误"), shown[0].title);
    EXPECT_TRUE(editor::PictureSlotFlags[0]);
    EXPECT_TRUE(QFile::exists(editor::pictureFile(0)));
}

// The same rule for a new report from a study: a failed read shows one message and leaves flag,
// file and slot source as they were.
TEST(Loader, AStudyThatCannotBeReadKeepsThePictures) {
    EditorEnv env;
    editortest::writeJpeg(0, Qt::red);
    editor::PictureSlotFlags[0] = true;
    editor::ReportSession s;
    s.load();
    s.pictureSlots[0].dicomPath = QStringLiteral("XA\\P1\\1\\1.2.3");
    EXPECT_FALSE(editor::NewReportFromStudy(4711, s));
    EXPECT_EQ(1, env.fx.messages().size());
    EXPECT_TRUE(editor::PictureSlotFlags[0]);
    EXPECT_TRUE(QFile::exists(editor::pictureFile(0)));
    EXPECT_EQ(QStringLiteral("XA\\P1\\1\\1.2.3"), s.pictureSlots[0].dicomPath);
}

// The right is withdrawn before load() and the open, so both run without it. With study number 0
// the root key stays empty and does not become top0.
TEST(Loader, ViewWithoutRightOneDisablesTheRecordCommands) {
    EditorEnv env;
    const QString id = storeFullReport(env.fx, noPictures(), noPictures(), 1, 0);
    foundation::UserRights[1] = false;
    editor::ReportSession s;
    s.load();
    ASSERT_TRUE(editor::LoadReportIntoEditor(id, OpenProfile::View, s));
    for (Button b : {Button::ButtnNew, Button::ButtnEnable, Button::ButtnDel, Button::ButtnCopy})
        EXPECT_FALSE(s.isEnabled(b));
    EXPECT_TRUE(s.isEnabled(Button::ButtnPrint));
    EXPECT_TRUE(s.studyRootKey.isEmpty());
}

TEST(Loader, ResetImageFolderClearsTheFlagsOfDeletedFiles) {
    EditorEnv env;
    QDir(editor::pictureFolder()).removeRecursively();
    editor::ResetImageFolder();
    EXPECT_TRUE(QDir(editor::pictureFolder()).exists());
    // A failed EXPECT does not end the test, so the folder is made here again in case the reset
    // did not create it.
    QDir().mkpath(editor::pictureFolder());
    editortest::writeJpeg(1, Qt::red);
    // Slot 0 is flagged without a file and slot 1 with one. The reset clears a flag for a file it
    // deletes, so slot 0 keeps its flag and slot 1 loses it.
    editor::PictureSlotFlags = {true, true, false, false};
    editor::ResetImageFolder();
    EXPECT_FALSE(QFile::exists(editor::pictureFile(1)));
    EXPECT_EQ((std::array<bool, 4>{true, false, false, false}), editor::PictureSlotFlags);
}

struct StudySexCase {
    const char* name;
    const char* sex;
    const char* want;
};

// Just the exact capitals M, F and O are translated, after blanks are trimmed, and O gives an
// empty field. Other texts pass through as received, so a lower-case m stays m and an unexpected
// value remains visible to the user.
const StudySexCase kSexes[] = {
    {"male", "M", "男"},
    {"female", "F", "女"},
    {"other", "O", ""},
    {"blanksTrimmedForTheCode", " F ", "女"},
    {"noCode", "", ""},
    {"lowerCaseMaleAsReceived", "m", "m"},
    {"lowerCaseFemaleAsReceived", "f", "f"},
    {"unknownAsReceived", "U", "U"},
    {"wordAsReceived", "Male", "Male"},
    {"chineseAsReceived", "男", "男"},
};

class FromStudy : public ::testing::TestWithParam<StudySexCase> {};

TEST_P(FromStudy, PrefillsFromPatientAndStudy) {
    EditorEnv env;
    // The age 002W means two weeks and is shown in days: 2 x 7 = 14 with the unit 天. The patient
    // number, name and date expected below come from addStudy.
    const qint64 uid = editortest::addStudy(env.fx, QStringLiteral("002W"), QString::fromUtf8(GetParam().sex));
    editor::PictureSlotFlags.fill(true);
    editor::ReportSession s;
    s.load();
    ASSERT_TRUE(editor::NewReportFromStudy(uid, s));
    EXPECT_EQ(QStringLiteral("P77"), s.record[Field::Text1]);
    EXPECT_EQ(QStringLiteral("王五"), s.record[Field::Text2]);
    EXPECT_EQ(QString::fromUtf8(GetParam().want), s.record[Field::Text3]);
    EXPECT_EQ(QStringLiteral("14"), s.record[Field::Text4]);
    EXPECT_EQ(QStringLiteral("天"), s.record[Field::ComboAge]);
    EXPECT_EQ(QStringLiteral("2024-05-06"), s.record[Field::Text9]);
    EXPECT_EQ(QStringLiteral("top") + QString::number(uid), s.studyRootKey);
    EXPECT_EQ(QStringLiteral("insert"), s.EditMode);
    EXPECT_EQ(1, s.ViewMode);
    EXPECT_TRUE(s.fieldsEnabled());
    // The flags were all set beforehand without any files, so this too needs more than clearing
    // the folder.
    EXPECT_EQ((std::array<bool, 4>{false, false, false, false}), editor::PictureSlotFlags);
}

INSTANTIATE_TEST_SUITE_P(, FromStudy, ::testing::ValuesIn(kSexes),
                         [](const auto& i) { return std::string(i.param.name); });

struct StudyNameCase {
    const char* name;
    const char* stored;
    const char* want;
};

// Equals signs separate the writings of a name and carets its parts. The Chinese group wins if
// present and is joined without a blank; the alphabetic one gets a blank for the caret. A name
// without either sign is left as it is.
const StudyNameCase kStudyNames[] = {
    {"threeGroups", "Wang^XiaoDong=王^小东=", "王小东"},
    {"alphabetic", "Wang^XiaoDong", "Wang XiaoDong"},
    {"plain", "王五", "王五"},
};

class FromStudyName : public ::testing::TestWithParam<StudyNameCase> {};

TEST_P(FromStudyName, FillsTheNameAPersonReadsAndKeepsTheReceivedOne) {
    EditorEnv env;
    const QString stored = QString::fromUtf8(GetParam().stored);
    const qint64 uid = editortest::addStudy(env.fx, QStringLiteral("045Y"), QStringLiteral("M"), stored);
    editor::ReportSession s;
    s.load();
    ASSERT_TRUE(editor::NewReportFromStudy(uid, s));
    EXPECT_EQ(QString::fromUtf8(GetParam().want), s.record[Field::Text2]);
    editortest::fillValid(s.record);
    // fillValid supplies the fields needed for saving, so the name under test is put back after
    // it.
    s.record[Field::Text2] = QString::fromUtf8(GetParam().want);
    ASSERT_TRUE(s.save());
    EXPECT_EQ(QVariant(QString::fromUtf8(GetParam().want)), editortest::reportRow(s.ReportId)->value(0, 1));
    const auto patient = foundation::QueryRecords(QStringLiteral("select PatientsName from Patient where PatientUID=?"), {uid});
    ASSERT_TRUE(patient.ok());
    // The readable name goes into the report alone; the patient row must keep the received form
    // with its carets and equals signs. The query relies on the number from addStudy being the
    // PatientUID too.
    EXPECT_EQ(QVariant(stored), patient.data()->value(0, 0));
}

INSTANTIATE_TEST_SUITE_P(, FromStudyName, ::testing::ValuesIn(kStudyNames),
                         [](const auto& i) { return std::string(i.param.name); });

// Captions are keyed by label name and read from bgxm on each call, so the changed row 08 shows up
// under Label32 and the later deletion is noticed by the second call.
TEST(Loader, CaptionsFollowTheReportItems) {
    EditorEnv env;
    env.fx.exec(QStringLiteral("update bgxm set xmmc='床位' where xmid='08'"));
    auto captions = editor::LoadReportCaptions();
    EXPECT_EQ(23u, captions.size());
    EXPECT_EQ(QStringLiteral("床位"), captions.at(QStringLiteral("Label32")));
    EXPECT_EQ(QStringLiteral("DSA号"), captions.at(QStringLiteral("Label1")));
    EXPECT_EQ(QStringLiteral("造影剂"), captions.at(QStringLiteral("Label20")));
    env.fx.messages();
    env.fx.exec(QStringLiteral("delete from bgxm where xmid='25'"));
    captions = editor::LoadReportCaptions();
    // One missing item discards the whole set, not just its own caption, and a message reports it.
    // Callers must therefore be ready for an empty result.
    EXPECT_TRUE(captions.empty());
    const auto shown = env.fx.messages();
    ASSERT_EQ(1, shown.size());
    EXPECT_EQ(QStringLiteral("打印项目设置错误"), shown[0].text);
}

}  // namespace
