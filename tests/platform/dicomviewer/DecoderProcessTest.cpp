// The decoding helpers hand frames back in a buffer the viewer makes: a helper that claims more
// than that buffer is refused, one killed in the middle of a frame leaves the viewer sound, and
// a file replaced under its name is decoded anew. A frame asked for ahead is the one answered
// only when it is the one wanted next.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <QFile>

#include "DicomFixtures.h"
#include "TestSupport.h"
#include "dicomviewer/DecoderProcess.h"
#include "dicomviewer/FrameSource.h"

using namespace dicomviewer;
using dicomfixtures::Encoding;
using dicomfixtures::XaFile;

namespace {

struct LyingCase {
    const char* name;
    const char* file;  // what LyingDecoder does, by the file's name
    const char* why;   // part of the message
};

const LyingCase kLyingCases[] = {
    {.name = "claimsMoreThanItsBuffer", .file = "beyond", .why = "回答无效"},
    {.name = "killedInTheMiddleOfAFrame", .file = "dies", .why = "异常结束"},
};

class LyingHelper : public ::testing::TestWithParam<LyingCase> {
protected:
    void SetUp() override { decoderprocess::setProgram(LYING_DECODER); }
    void TearDown() override { decoderprocess::setProgram({}); }
    std::string file(const char* name) const { return QFile::encodeName(dir.file(QString::fromUtf8(name))).toStdString(); }
    testsupport::TempDir dir;
};

TEST_P(LyingHelper, FailsItsFrameAndTheNextHelperDecodes) {
    // A 2x2 frame takes at most 16 bytes; the buffer holds a page.
    QString why;
    EXPECT_FALSE(decoderprocess::decode(file(GetParam().file), 0, 16, &why));
    EXPECT_TRUE(why.contains(QString::fromUtf8(GetParam().why))) << why.toStdString();
    QString error;
    const auto frame = decoderprocess::decode(file("good"), 0, 16, &error);
    ASSERT_TRUE(frame) << error.toStdString();
    EXPECT_EQ((std::vector<uint16_t>{1, 2, 3, 4}), frame->mono);
}
INSTANTIATE_TEST_SUITE_P(, LyingHelper, ::testing::ValuesIn(kLyingCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(DecoderProcess, AFileReplacedUnderItsNameIsDecodedAnew) {
    testsupport::TempDir dir;
    const QString path = dir.file(QStringLiteral("image.dcm"));
    const std::string local = QFile::encodeName(path).toStdString();
    auto grey = [](int value) { return [value](int, int, int) { return value; }; };
    ASSERT_TRUE(dicomfixtures::writeXa(path, XaFile{.pixel = grey(10), .encoding = Encoding::Rle}));
    QString why;
    const auto before = DicomFrames({{local, 1}}).decode(0, &why);
    ASSERT_TRUE(before) << why.toStdString();
    EXPECT_EQ(10, before->mono[0]);
    // A new copy under the same name, as the receiver writes one.
    const QString next = dir.file(QStringLiteral("next.dcm"));
    ASSERT_TRUE(dicomfixtures::writeXa(next, XaFile{.pixel = grey(20), .encoding = Encoding::Rle}));
    ASSERT_EQ(0, std::rename(QFile::encodeName(next).constData(), local.c_str()));
    const auto after = DicomFrames({{local, 1}}).decode(0, &why);
    ASSERT_TRUE(after) << why.toStdString();
    EXPECT_EQ(20, after->mono[0]);
}

struct AheadCase {
    const char* name;
    std::vector<int> frames;  // decoded in this order by one thread
    std::vector<int> next;    // the frame each decode asks for ahead, -1: none
};

const AheadCase kAheadCases[] = {
    {.name = "asWanted", .frames = {0, 1, 2, 3}, .next = {1, 2, 3, -1}},
    {.name = "anotherThanAskedFor", .frames = {0, 3, 1, 2}, .next = {1, 2, 3, -1}},
    {.name = "askedForAndLeft", .frames = {4, 0}, .next = {2, 1}},
};

void PrintTo(const AheadCase& c, std::ostream* os) { *os << c.name; }

class DecodeAhead : public ::testing::TestWithParam<AheadCase> {};

TEST_P(DecodeAhead, EachAnswerIsTheFrameAskedFor) {
    testsupport::TempDir dir;
    const std::string path = QFile::encodeName(dir.file(QStringLiteral("run.dcm"))).toStdString();
    ASSERT_TRUE(dicomfixtures::writeXa(QFile::decodeName(path.c_str()),
                                       XaFile{.rows = 64, .columns = 64, .frames = 5, .encoding = Encoding::Rle}));
    const DicomFrames frames({{path, 5}});
    ASSERT_TRUE(frames.startsNext(0));
    const auto& c = GetParam();
    for (size_t i = 0; i < c.frames.size(); ++i) {
        QString why;
        const auto frame = frames.decodeBefore(c.frames[i], c.next[i], &why);
        ASSERT_TRUE(frame) << why.toStdString();
        const auto reference = decodeInProcess(path, c.frames[i], &why);
        ASSERT_TRUE(reference) << why.toStdString();
        EXPECT_EQ(reference->mono, frame->mono) << "frame " << c.frames[i];
    }
}
INSTANTIATE_TEST_SUITE_P(, DecodeAhead, ::testing::ValuesIn(kAheadCases),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
