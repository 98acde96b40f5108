// The structural check of received datasets on implicit-VR bytes made by hand: sequences of
// defined length are walked item by item, as in explicit VR.
#include "DatasetCheck.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "TestSupport.h"

namespace {

std::string le16(uint16_t v) { return {char(v & 0xFF), char(v >> 8)}; }
std::string le32(uint32_t v) { return le16(uint16_t(v)) + le16(uint16_t(v >> 16)); }

// An implicit-VR element, item or delimiter: tag, 32-bit length, value.
std::string element(uint16_t group, uint16_t elem, const std::string& value) {
    return le16(group) + le16(elem) + le32(uint32_t(value.size())) + value;
}
std::string withLength(uint16_t group, uint16_t elem, uint32_t length, const std::string& value) {
    return le16(group) + le16(elem) + le32(length) + value;
}
std::string item(const std::string& value) { return element(0xFFFE, 0xE000, value); }
const std::string kUndefinedItem = withLength(0xFFFE, 0xE000, 0xFFFFFFFF, "");
const std::string kItemEnd = withLength(0xFFFE, 0xE00D, 0, "");

// (0008,1150) and (0008,1155): the two UIDs of a reference.
const std::string kReference = element(0x0008, 0x1150, std::string("1.2.840.10008.5.1.4.1.1.12.1\0", 30)) +
                               element(0x0008, 0x1155, "1.2.3.4");
const std::string kBefore = element(0x0008, 0x0060, "XA");
const std::string kAfter = element(0x0010, 0x0020, "P001");
// Referenced Image Sequence (0008,1140) of defined length holding `items`.
std::string sequence(const std::string& items) { return element(0x0008, 0x1140, items); }

struct Case {
    const char* name;
    std::string dataset;
    bool whole;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case kCases[] = {
    {"whole", kBefore + sequence(item(kReference) + item(kReference)) + kAfter, true},
    {"empty_sequence", kBefore + sequence("") + kAfter, true},
    {"item_of_undefined_length_closed", kBefore + sequence(kUndefinedItem + kReference + kItemEnd) + kAfter, true},
    {"nested", sequence(item(kBefore + element(0x0040, 0xA730, item(kReference)))) + kAfter, true},
    {"item_longer_than_its_sequence",
     kBefore + sequence(withLength(0xFFFE, 0xE000, uint32_t(kReference.size() + 8), kReference)) + kAfter, false},
    {"element_past_its_item", kBefore + sequence(item(withLength(0x0008, 0x1150, 40, "1.2.3.4"))) + kAfter, false},
    {"item_never_closed", kBefore + sequence(kUndefinedItem + kReference) + kAfter, false},
    {"not_an_item", kBefore + sequence(kReference) + kAfter, false},
    {"delimiter_in_defined_length", kBefore + sequence(item(kReference) + withLength(0xFFFE, 0xE0DD, 0, "")) + kAfter,
     false},
    {"damage_two_levels_down",
     sequence(item(kBefore + element(0x0040, 0xA730, item(withLength(0x0008, 0x1155, 99, "1.2"))))) + kAfter, false},
};

class ImplicitSequence : public ::testing::TestWithParam<Case> {};

TEST_P(ImplicitSequence, IsWalked) {
    testsupport::TempDir dir;
    const std::string path = dir.file("dataset").toStdString();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    const std::string& bytes = GetParam().dataset;
    ASSERT_EQ(ssize_t(bytes.size()), ::write(fd, bytes.data(), bytes.size()));
    EXPECT_EQ(GetParam().whole, ferrolink::datasetIsWhole(fd, 0, off_t(bytes.size()), ferrolink::Encoding::ImplicitLittle));
    ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(Ferrolink, ImplicitSequence, ::testing::ValuesIn(kCases),
                         [](const auto& i) { return std::string(i.param.name); });

// A dataset that cannot be read back is told from one that does not parse: the first is the
// disk's failure (the object is refused, to be sent again), the second the object's.
struct ReadBackCase {
    const char* name;
    std::string dataset;
    int openFlags;
    off_t extra;  // the end given past the file's bytes
    int readError;
};
void PrintTo(const ReadBackCase& c, std::ostream* os) { *os << c.name; }
const std::string kWhole = kBefore + sequence(item(kReference)) + kAfter;
const ReadBackCase kReadBacks[] = {
    {"whole", kWhole, O_RDWR, 0, 0},
    {"cut_short_by_the_peer", kWhole.substr(0, kWhole.size() - 6), O_RDWR, 0, 0},
    {"shorter_than_written", kWhole, O_RDWR, 64, EIO},
    {"not_readable", kWhole, O_WRONLY, 0, EBADF},
};
class ReadBack : public ::testing::TestWithParam<ReadBackCase> {};

TEST_P(ReadBack, FailureIsToldFromADatasetThatDoesNotParse) {
    const ReadBackCase& c = GetParam();
    testsupport::TempDir dir;
    const std::string path = dir.file("dataset").toStdString();
    const int fd = ::open(path.c_str(), c.openFlags | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ssize_t(c.dataset.size()), ::write(fd, c.dataset.data(), c.dataset.size()));
    int readError = -1;
    EXPECT_EQ(c.name == std::string("whole"),
              ferrolink::datasetIsWhole(fd, 0, off_t(c.dataset.size()) + c.extra, ferrolink::Encoding::ImplicitLittle,
                                        &readError));
    EXPECT_EQ(c.readError, readError);
    ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(Ferrolink, ReadBack, ::testing::ValuesIn(kReadBacks),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
