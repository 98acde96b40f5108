// The receive-folder sanitiser and layout.
#include "ReceivePath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using ferrolink::imageFileName;
using ferrolink::imageKey;
using ferrolink::isInsideFolder;
using ferrolink::receiveFolder;
using ferrolink::recordedImageFile;
using ferrolink::receivePath;
using ferrolink::safePathPart;

namespace {

struct Case {
    const char* name;
    std::string in;
    std::string want;
};

const Case kCases[] = {
    {.name = "plain", .in = "P001", .want = "P001"},
    {.name = "parent", .in = "..", .want = "_"},
    {.name = "current", .in = ".", .want = "_"},
    {.name = "parentBlanks", .in = " .. ", .want = "_"},
    {.name = "separator", .in = "a\\b", .want = "a_b"},
    {.name = "slash", .in = "a/b", .want = "a_b"},
    {.name = "traversal", .in = "../../etc", .want = ".._.._etc"},
    {.name = "empty", .in = "  ", .want = "_"},
    {.name = "nothing", .in = "", .want = "_"},
    {.name = "trimmed", .in = "  12 ", .want = "12"},
    {.name = "inner_blank", .in = "A B", .want = "A B"},
    {.name = "nul", .in = std::string("a\0b", 3), .want = "a_b"},
    {.name = "control", .in = "a\tb\nc\x7f", .want = "a_b_c_"},
    {.name = "dots_kept", .in = "...", .want = "..."},
    {.name = "uid", .in = "1.2.840.10008.1", .want = "1.2.840.10008.1"},
    {.name = "chinese", .in = "\xE5\xBC\xA0\xE4\xB8\x89", .want = "\xE5\xBC\xA0\xE4\xB8\x89"},
    {.name = "long", .in = std::string(300, 'x'), .want = std::string(200, 'x')},
    // 67 three-byte characters are 201 bytes: the cut keeps 66 whole ones.
    {.name = "long_utf8", .in = [] { std::string s; for (int i = 0; i < 67; ++i) s += "\xE5\xBC\xA0"; return s; }(),
     .want = [] { std::string s; for (int i = 0; i < 66; ++i) s += "\xE5\xBC\xA0"; return s; }()},
};

class PathPart : public ::testing::TestWithParam<Case> {};

TEST_P(PathPart, IsSafe) { EXPECT_EQ(GetParam().want, safePathPart(GetParam().in)); }

INSTANTIATE_TEST_SUITE_P(Ferrolink, PathPart, ::testing::ValuesIn(kCases),
                         [](const auto& i) { return std::string(i.param.name); });

struct InsideCase {
    const char* name;
    const char* dir;
    const char* path;
    bool inside;
};

const InsideCase kInsideCases[] = {
    {.name = "child", .dir = "/recv", .path = "/recv/XA/P/1/u.dcm", .inside = true},
    {.name = "relative_child", .dir = "/recv", .path = "XA/u.dcm", .inside = true},
    {.name = "itself", .dir = "/recv", .path = "/recv", .inside = false},
    {.name = "itself_slash", .dir = "/recv/", .path = "/recv/.", .inside = false},
    {.name = "parent", .dir = "/recv", .path = "/recv/../etc/passwd", .inside = false},
    {.name = "deep_escape", .dir = "/recv", .path = "/recv/XA/../../x", .inside = false},
    {.name = "back_in", .dir = "/recv", .path = "/recv/XA/../YA/u.dcm", .inside = true},
    {.name = "sibling_prefix", .dir = "/recv", .path = "/recv2/u.dcm", .inside = false},
    {.name = "elsewhere", .dir = "/recv", .path = "/etc/passwd", .inside = false},
    {.name = "empty_dir", .dir = "", .path = "/recv/u.dcm", .inside = false},
};

class Containment : public ::testing::TestWithParam<InsideCase> {};

TEST_P(Containment, IsDecidedLexically)
{
    EXPECT_EQ(GetParam().inside, isInsideFolder(GetParam().dir, GetParam().path));
}

INSTANTIATE_TEST_SUITE_P(Ferrolink, Containment, ::testing::ValuesIn(kInsideCases),
                         [](const auto& i) { return std::string(i.param.name); });

struct LayoutCase {
    const char* name;
    const char* modality;
    const char* patientId;
    const char* seriesNumber;
    const char* sopUid;
    const char* want;  // the folder, relative to the receive folder
};

const LayoutCase kLayoutCases[] = {
    {"plain", "XA", "P001", "3", "1.2.3", "XA/P001/3"},
    {"hostile", "..", "../../etc", "a\\b", "/x", "_/.._.._etc/a_b"},
    {"empty", "", " ", "", "1.2", "_/_/_"},
    {"sop_dotdot", "XA", "P", "1", "..", "XA/P/1"},
    {"tab_and_full_width_blank", "XA", "P1\t\xE3\x80\x80", "2\t", "1.2", "XA/P1_\xE3\x80\x80/2_"},
};

class Layout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Layout, StaysUnderTheFolder)
{
    const auto& c = GetParam();
    const auto path = receivePath("/srv/recv", c.modality, c.patientId, c.seriesNumber, c.sopUid);
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(std::filesystem::path("/srv/recv") / c.want / (imageFileName(c.sopUid) + ".dcm"), *path);
    EXPECT_TRUE(isInsideFolder("/srv/recv", *path));
    // The study trees' key is the same place, with '\\' between the parts.
    std::string key = std::string(c.want) + "/" + imageFileName(c.sopUid);
    std::replace(key.begin(), key.end(), '/', '\\');
    EXPECT_EQ(key, imageKey(c.modality, c.patientId, c.seriesNumber, c.sopUid));
}

INSTANTIATE_TEST_SUITE_P(Ferrolink, Layout, ::testing::ValuesIn(kLayoutCases),
                         [](const auto& i) { return std::string(i.param.name); });

// A UID in the standard's form is its own file name; any other gets a name no other UID gets.
struct NameCase {
    const char* name;
    std::string uid;
    bool kept;
};

const NameCase kNameCases[] = {
    {"standard", "1.2.840.10008.5.1.4.1.1.12.1", true},
    {"sixty_four", std::string(63, '1') + "2", true},
    {"sixty_five", std::string(65, '1'), false},
    {"slash", "1.2.3.9/1", false},
    {"underscore", "1.2.3.9_1", false},
    {"blank", "1.2.3 4", false},
    {"dotdot", "..", false},
    {"letters", "1.2.abc", false},
    {"empty", "", false},
};

class FileName : public ::testing::TestWithParam<NameCase> {};

TEST_P(FileName, IsTheUidOnlyInTheStandardForm)
{
    const std::string name = imageFileName(GetParam().uid);
    EXPECT_EQ(GetParam().kept, name == GetParam().uid) << name;
    EXPECT_EQ(safePathPart(name), name) << "not a safe component";
    EXPECT_LE(name.size() + 4, 255u);
    if (!GetParam().kept) {
        EXPECT_NE(std::string::npos, name.find('~')) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Ferrolink, FileName, ::testing::ValuesIn(kNameCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(FerrolinkFileName, DifferentUidsNeverShareAName)
{
    const std::string longA = std::string(200, '7') + "/A" + std::string(100, '1');
    const std::string longB = std::string(200, '7') + "/B" + std::string(100, '1');
    const std::vector<std::string> uids{"1.2.3.9/1", "1.2.3.9_1", "1.2.3.9\\1", "1.2.3.9_1 ", " 1.2.3.9_1",
                                        longA, longB, "1.2.3.9", "..", ".", "_", ""};
    std::set<std::string> names;
    for (const auto& uid : uids) names.insert(imageFileName(uid));
    EXPECT_EQ(uids.size(), names.size());
    // The same UID always gets the same name.
    EXPECT_EQ(imageFileName(longA), imageFileName(std::string(longA)));
}

TEST(FerrolinkReceivePath, NeedsAFolder)
{
    EXPECT_FALSE(receivePath("", "XA", "P", "1", "1.2").has_value());
}

}  // namespace

namespace {

// The receive folder a setting names, and where a recorded image is found.
struct FolderCase {
    const char* name;
    std::string recorded;  // the row's receive folder; empty for a row from before it was kept
    std::string current;   // the setting now
    std::string wantFolder;
};

const FolderCase kFolderCases[] = {
    {"relative_setting", "", "dicom", "/opt/dsa/dicom"},
    {"relative_below", "", "data/dicom", "/opt/dsa/data/dicom"},
    {"absolute_setting", "", "/srv/dicom", "/srv/dicom"},
    {"recorded_relative", "dicom", "/srv/new", "/opt/dsa/dicom"},
    {"recorded_absolute", "/srv/old", "dicom", "/srv/old"},
    {"recorded_same", "/srv/dicom", "/srv/dicom", "/srv/dicom"},
};

class RecordedFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(RecordedFolder, IsWhereTheImageIs)
{
    const FolderCase& c = GetParam();
    const std::filesystem::path program = "/opt/dsa";
    const auto image = recordedImageFile(program, c.recorded, receiveFolder(program, c.current), "XA", "P1", "2",
                                         "1.2.3");
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(std::filesystem::path(c.wantFolder), image->folder);
    EXPECT_EQ(std::filesystem::path(c.wantFolder) / "XA/P1/2/1.2.3.dcm", image->file);
}

INSTANTIATE_TEST_SUITE_P(Ferrolink, RecordedFolder, ::testing::ValuesIn(kFolderCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(FerrolinkReceiveFolder, EmptySettingNamesNoFolder)
{
    EXPECT_TRUE(receiveFolder("/opt/dsa", "").empty());
    EXPECT_TRUE(receiveFolder("/opt/dsa", "   ").empty());
    EXPECT_FALSE(recordedImageFile("/opt/dsa", "", receiveFolder("/opt/dsa", ""), "XA", "P", "1", "1.2").has_value());
}

}  // namespace
