// The storage service end to end on 127.0.0.1 with DCMTK's echoscu, storescu and dcmsend as peers.
#include "FerrolinkFixtures.h"
#include "FolderMark.h"
#include "PlacementNotes.h"
#include "ReceivePath.h"
#include "ReceivedAttributes.h"
#include "ServiceLimits.h"
#include "TestSupport.h"
#include "ferrolink.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctk.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtEndian>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <thread>

using namespace fltest;
using namespace std::chrono_literals;

namespace {

constexpr const char* kAe = "QUENVAR";

std::string str(const QString& s) { return s.toStdString(); }

// Runs f on its own thread; a call that does not return within timeout fails the test and ends
// the process, so a hang cannot stall the run.
template <class F>
auto bounded(F f, std::chrono::seconds timeout = 20s)
{
    std::packaged_task<decltype(f())()> task(std::move(f));
    auto result = task.get_future();
    std::thread(std::move(task)).detach();
    if (result.wait_for(timeout) != std::future_status::ready) {
        ADD_FAILURE() << "call did not return within " << timeout.count() << " s";
        std::_Exit(1);
    }
    return result.get();
}

// Reads a stored file back.
struct StoredFile {
    bool ok = false;
    std::string sopUid, transferSyntax;
    long frames = 1;
    unsigned long pixelBytes = 0;
};

StoredFile readStored(const std::string& path)
{
    StoredFile s;
    DcmFileFormat file;
    if (file.loadFile(path.c_str()).bad()) return s;
    OFString v;
    file.getDataset()->findAndGetOFString(DCM_SOPInstanceUID, v);
    s.sopUid = v.c_str();
    file.getMetaInfo()->findAndGetOFString(DCM_TransferSyntaxUID, v);
    s.transferSyntax = v.c_str();
    Sint32 frames = 1;
    if (file.getDataset()->findAndGetSint32(DCM_NumberOfFrames, frames).good()) s.frames = frames;
    DcmElement* pixel = nullptr;
    if (file.getDataset()->findAndGetElement(DCM_PixelData, pixel).good()) s.pixelBytes = pixel->getLength();
    s.ok = true;
    return s;
}

// The host's half of the notes: its row of every object has the token set, and each copy it is to
// record is told (by its SOP Instance UID) and taken as recorded.
struct TellingNoteHost final : ferrolink::NoteHost {
    std::optional<int32_t> revision = FERROLINK_PLACING_NOT_RECORDED;
    std::vector<std::string> told;
    std::optional<int32_t> rowRevision(const std::string&) override { return revision; }
    bool recordCopy(const ferrolink::AttributeStrings& attributes) override
    {
        told.push_back(attributes[FERROLINK_SOP_INSTANCE_UID]);
        return true;
    }
};

class FerrolinkService : public ::testing::Test {
protected:
    void SetUp() override
    {
        recorder().reset();
        port_ = freePort();
        ASSERT_GT(port_, 0);
        folder_ = dir_.file("recv");
        ASSERT_EQ(FERROLINK_OK, bounded([&] {
                      return dicom_storescp_execute(port_, kAe, folder_.toUtf8().constData(), recordingCallback);
                  }));
        ASSERT_NE(0, dicom_storescp_isrunning());
    }
    void TearDown() override
    {
        EXPECT_EQ(FERROLINK_OK, bounded([] { return dicom_storescp_terminate(); }));
        EXPECT_EQ(0, dicom_storescp_isrunning());
    }

    QString portArg() const { return QString::number(port_); }
    // Writes spec under name in a scratch folder and returns its path.
    QString fixture(const ObjectSpec& spec, const QString& name)
    {
        QDir().mkpath(dir_.file("send"));
        const QString path = dir_.file("send/" + name);
        EXPECT_TRUE(writeObject(spec, path));
        return path;
    }
    std::string expectedPath(const ObjectSpec& spec, const std::string& modality = "XA") const
    {
        return ferrolink::receivePath(str(folder_), modality, spec.patientId, spec.seriesNumber, spec.sopUid)
            ->string();
    }

    testsupport::TempDir dir_;
    QString folder_;
    int port_ = 0;
};

TEST_F(FerrolinkService, EchoSucceeds)
{
    const auto r = runTool("echoscu", {"-aec", kAe, "127.0.0.1", portArg()});
    EXPECT_EQ(0, r.exitCode) << str(r.output);
}

struct AeCase {
    const char* name;
    const char* calledAe;
    bool accepted;
};

const AeCase kAeCases[] = {
    {"own", "QUENVAR", true},
    {"other", "ANY-SCP", false},
    {"lower_case", "quenvar", false},
    {"prefix", "QUENVAR2", false},
};

class CalledAe : public FerrolinkService, public ::testing::WithParamInterface<AeCase> {};

TEST_P(CalledAe, DecidesTheAssociation)
{
    const auto echo = runTool("echoscu", {"-aec", GetParam().calledAe, "127.0.0.1", portArg()});
    EXPECT_EQ(GetParam().accepted, echo.exitCode == 0) << str(echo.output);
    const QString file = fixture(freshSpec(), "one.dcm");
    const auto store = runTool("storescu", {"-aec", GetParam().calledAe, "127.0.0.1", portArg(), file});
    EXPECT_EQ(GetParam().accepted ? 1u : 0u, recorder().count()) << str(store.output);
    EXPECT_EQ(GetParam().accepted ? 1 : 0, filesBelow(folder_).size());
    if (!GetParam().accepted) {
        EXPECT_TRUE(store.output.contains("Called AE Title Not Recognized")) << str(store.output);
    }
}

INSTANTIATE_TEST_SUITE_P(Ferrolink, CalledAe, ::testing::ValuesIn(kAeCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(FerrolinkService, StudyOfSeveralSeriesArrivesWhole)
{
    // Series 1: three single-frame images; series 2: two multi-frame runs; series 3: a JPEG
    // lossless image made by dcmcjpeg.
    const ObjectSpec base = freshSpec();
    std::vector<ObjectSpec> specs;
    QStringList files;
    auto add = [&](const std::string& series, const std::string& seriesUid, int instance, unsigned frames,
                   unsigned bits) {
        ObjectSpec s = base;
        s.sopUid = newUid();
        s.seriesUid = seriesUid;
        s.seriesNumber = series;
        s.instanceNumber = std::to_string(instance);
        s.frames = frames;
        s.bits = bits;
        s.rows = frames > 1 ? 64 : 32;
        s.columns = frames > 1 ? 64 : 32;
        specs.push_back(s);
        return fixture(s, QString("obj%1.dcm").arg(specs.size()));
    };
    const std::string series1 = newUid(), series2 = newUid(), series3 = newUid();
    for (int i = 1; i <= 3; ++i) files << add("1", series1, i, 1, 16);
    for (int i = 1; i <= 2; ++i) files << add("2", series2, i, 12, 8);
    const QString plain = add("3", series3, 1, 1, 8);
    const QString jpeg = dir_.file("send/jpeg.dcm");
    const auto cjpeg = runTool("dcmcjpeg", {"+e1", plain, jpeg});
    ASSERT_EQ(0, cjpeg.exitCode) << str(cjpeg.output);
    QFile::remove(plain);
    files << jpeg;

    // -xs: propose JPEG lossless beside the uncompressed syntaxes.
    const auto store = runTool("storescu", QStringList{"-xs", "-aec", kAe, "127.0.0.1", portArg()} + files);
    ASSERT_EQ(0, store.exitCode) << str(store.output);

    const auto notices = recorder().notices();
    ASSERT_EQ(specs.size(), notices.size());
    EXPECT_EQ(static_cast<int>(specs.size()), filesBelow(folder_).size()) << str(filesBelow(folder_).join(" "));
    std::set<std::string> seen;
    for (const auto& spec : specs) {
        const std::string path = expectedPath(spec);
        const auto it = std::find_if(notices.begin(), notices.end(), [&](const Notice& n) {
            return n.attributes[FERROLINK_SOP_INSTANCE_UID] == spec.sopUid;
        });
        ASSERT_NE(notices.end(), it) << spec.sopUid;
        EXPECT_TRUE(seen.insert(spec.sopUid).second) << "notified twice: " << spec.sopUid;
        const Notice& n = *it;
        EXPECT_EQ(FERROLINK_STATUS_STORED, n.status);
        EXPECT_EQ(path, n.fileName);
        EXPECT_TRUE(n.fileComplete) << "callback ran before the file was complete";
        EXPECT_NE(0, n.threadNumber);
        EXPECT_EQ(spec.studyUid, n.attributes[FERROLINK_STUDY_INSTANCE_UID]);
        EXPECT_EQ(spec.seriesUid, n.attributes[FERROLINK_SERIES_INSTANCE_UID]);
        EXPECT_EQ(spec.patientId, n.attributes[FERROLINK_PATIENT_ID]);
        EXPECT_EQ(spec.patientName, n.attributes[FERROLINK_PATIENTS_NAME]);
        EXPECT_EQ("M", n.attributes[FERROLINK_PATIENTS_SEX]);
        EXPECT_EQ("063Y", n.attributes[FERROLINK_PATIENTS_AGE]);
        EXPECT_EQ("20240102", n.attributes[FERROLINK_STUDY_DATE]);
        EXPECT_EQ("XA", n.attributes[FERROLINK_MODALITY]);
        EXPECT_EQ(spec.seriesNumber, n.attributes[FERROLINK_SERIES_NUMBER]);
        EXPECT_EQ(spec.instanceNumber, n.attributes[FERROLINK_INSTANCE_NUMBER]);
        EXPECT_EQ(UID_XRayAngiographicImageStorage, n.attributes[FERROLINK_SOP_CLASS_UID]);

        const StoredFile stored = readStored(path);
        ASSERT_TRUE(stored.ok) << path;
        EXPECT_EQ(spec.sopUid, stored.sopUid);
        EXPECT_EQ(static_cast<long>(spec.frames), stored.frames);
        EXPECT_EQ(stored.transferSyntax, n.attributes[FERROLINK_TRANSFER_SYNTAX_UID]);
        if (spec.seriesNumber == "3") {
            EXPECT_EQ(UID_JPEGProcess14SV1TransferSyntax, stored.transferSyntax) << "kept as sent";
        } else {
            EXPECT_EQ(spec.rows * spec.columns * spec.frames * (spec.bits / 8), stored.pixelBytes);
        }
    }
}

struct SyntaxCase {
    const char* name;
    const char* tool;  // converts the plain 8-bit file
    const char* option;
    QStringList sender;  // peer and its options
    const char* want;
};

const SyntaxCase kSyntaxCases[] = {
    {"jpeg_lossless_sv1", "dcmcjpeg", "+e1", {"dcmsend"}, UID_JPEGProcess14SV1TransferSyntax},
    {"jpeg_lossless", "dcmcjpeg", "+el", {"dcmsend"}, UID_JPEGProcess14TransferSyntax},
    {"jpeg_baseline", "dcmcjpeg", "+eb", {"dcmsend"}, UID_JPEGProcess1TransferSyntax},
    {"jpeg_extended", "dcmcjpeg", "+ee", {"dcmsend"}, UID_JPEGProcess2_4TransferSyntax},
    {"jpegls_lossless", "dcmcjpls", "+el", {"dcmsend"}, UID_JPEGLSLosslessTransferSyntax},
    {"jpegls_near_lossless", "dcmcjpls", "+en", {"dcmsend"}, UID_JPEGLSLossyTransferSyntax},
    {"rle", "dcmcrle", "+e", {"dcmsend"}, UID_RLELosslessTransferSyntax},
    {"explicit_little", "dcmconv", "+te", {"dcmsend"}, UID_LittleEndianExplicitTransferSyntax},
    // Offered together, the uncompressed syntaxes give explicit little endian.
    {"big_offered_with_others", "dcmconv", "+tb", {"dcmsend"}, UID_LittleEndianExplicitTransferSyntax},
    {"implicit_only", "dcmconv", "+ti", {"storescu", "-xi"}, UID_LittleEndianImplicitTransferSyntax},
};

class TransferSyntax : public FerrolinkService, public ::testing::WithParamInterface<SyntaxCase> {};

TEST_P(TransferSyntax, IsAcceptedAndKept)
{
    ObjectSpec spec = freshSpec();
    spec.bits = 8;
    spec.frames = 3;
    const QString plain = fixture(spec, "plain.dcm");
    const QString converted = dir_.file("send/converted.dcm");
    const auto conv = runTool(GetParam().tool, {GetParam().option, plain, converted});
    ASSERT_EQ(0, conv.exitCode) << str(conv.output);
    const auto send = runTool(GetParam().sender[0],
                              GetParam().sender.mid(1) + QStringList{"-aec", kAe, "127.0.0.1", portArg(), converted});
    ASSERT_EQ(1u, recorder().count()) << str(send.output);
    // Lossy conversion gives the object a new SOP Instance UID.
    const Notice n = recorder().notices()[0];
    spec.sopUid = n.attributes[FERROLINK_SOP_INSTANCE_UID];
    EXPECT_EQ(expectedPath(spec), n.fileName);
    const StoredFile stored = readStored(n.fileName);
    ASSERT_TRUE(stored.ok);
    EXPECT_EQ(GetParam().want, stored.transferSyntax);
    EXPECT_EQ(GetParam().want, n.attributes[FERROLINK_TRANSFER_SYNTAX_UID]);
    EXPECT_EQ(3, stored.frames);
}

INSTANTIATE_TEST_SUITE_P(Ferrolink, TransferSyntax, ::testing::ValuesIn(kSyntaxCases),
                         [](const auto& i) { return std::string(i.param.name); });

// A DICOM file cut in two: the preamble, "DICM" and the meta group; then the dataset.
std::pair<QByteArray, QByteArray> fileParts(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray all = f.readAll();
    // (0002,0000) UL, explicit VR: tag 4, VR 2, length 2, value 4 bytes at offset 140.
    if (all.size() < 144 || all.mid(128, 4) != "DICM") return {};
    quint32 groupLength = 0;
    std::memcpy(&groupLength, all.constData() + 140, 4);
    const int metaEnd = 144 + static_cast<int>(qFromLittleEndian(groupLength));
    return {all.left(metaEnd), all.mid(metaEnd)};
}
QByteArray metaBytes(const QString& path) { return fileParts(path).first; }
QByteArray datasetBytes(const QString& path) { return fileParts(path).second; }

// The stored file is the file as sent, byte for byte: the meta information DCMTK writes (UIDs of
// odd and even length) and the dataset as it came, small objects and large ones alike.
struct SizeCase {
    const char* name;
    unsigned rows, columns, frames;
    const char* sopUid;  // null: a fresh one
};
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }
const SizeCase kSizeCases[] = {
    {"Small", 128, 160, 1, nullptr},
    {"Large", 512, 512, 24, nullptr},
    {"EvenLengthUid", 16, 16, 1, "1.2.826.0.1.3680043.2.1125.9.12345"},
    {"OddLengthUid", 16, 16, 1, "1.2.826.0.1.3680043.2.1125.9.123456"},
};

class StoredObject : public FerrolinkService, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(StoredObject, IsTheObjectAsSent)
{
    ObjectSpec spec = freshSpec();
    spec.bits = 8;
    spec.rows = GetParam().rows;
    spec.columns = GetParam().columns;
    spec.frames = GetParam().frames;
    if (GetParam().sopUid) spec.sopUid = GetParam().sopUid;
    const QString sent = fixture(spec, "sent.dcm");
    const auto send = runTool("dcmsend", {"-aec", kAe, "127.0.0.1", portArg(), sent});
    ASSERT_EQ(1u, recorder().count()) << str(send.output);
    const QString stored = QString::fromStdString(recorder().notices()[0].fileName);
    const QByteArray want = datasetBytes(sent);
    ASSERT_GT(want.size(), static_cast<qsizetype>(spec.rows * spec.columns * spec.frames));
    EXPECT_TRUE(want == datasetBytes(stored)) << "the stored dataset differs from the one sent";
    EXPECT_EQ(metaBytes(sent), metaBytes(stored)) << "the meta information differs from DCMTK's";
}

INSTANTIATE_TEST_SUITE_P(Ferrolink, StoredObject, ::testing::ValuesIn(kSizeCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(FerrolinkService, FourParallelSendersLoseNothing)
{
    constexpr int kSenders = 4, kEach = 250;
    std::vector<QStringList> batches(kSenders);
    std::set<std::string> sent;
    for (int s = 0; s < kSenders; ++s) {
        ObjectSpec spec = freshSpec();
        spec.patientId = "PAR" + std::to_string(s);
        const QString folder = dir_.file(QString("send%1").arg(s));
        QDir().mkpath(folder);
        for (int i = 0; i < kEach; ++i) {
            if (i % 50 == 0) spec.seriesUid = newUid();
            spec.seriesNumber = std::to_string(i / 50 + 1);
            spec.instanceNumber = std::to_string(i + 1);
            spec.sopUid = newUid();
            sent.insert(spec.sopUid);
            const QString path = folder + QString("/o%1.dcm").arg(i);
            ASSERT_TRUE(writeObject(spec, path));
            batches[s] << path;
        }
    }
    std::vector<std::future<ToolResult>> senders;
    for (int s = 0; s < kSenders; ++s)
        senders.push_back(std::async(std::launch::async, [&, s] {
            return runTool("dcmsend", QStringList{"-aec", kAe, "127.0.0.1", portArg()} + batches[s], 180s);
        }));
    for (auto& f : senders) {
        const auto r = f.get();
        EXPECT_EQ(0, r.exitCode) << str(r.output);
    }
    // dcmsend exits 0 even for refused objects: count on the receiving side.
    const auto notices = recorder().notices();
    std::set<std::string> received;
    for (const auto& n : notices) received.insert(n.attributes[FERROLINK_SOP_INSTANCE_UID]);
    EXPECT_EQ(sent.size(), notices.size());
    EXPECT_EQ(sent, received);
    const QStringList files = filesBelow(folder_);
    EXPECT_EQ(static_cast<int>(sent.size()), files.size());
    for (const auto& f : files) EXPECT_TRUE(f.endsWith(".dcm")) << str(f);
}

struct MalformedCase {
    const char* name;
    bool dropSop, dropStudy, dropSeries;
};

const MalformedCase kMalformedCases[] = {
    {"no_sop_instance_uid", true, false, false},
    {"no_study_instance_uid", false, true, false},
    {"no_series_instance_uid", false, false, true},
};

class Malformed : public FerrolinkService, public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(Malformed, IsRefusedAndTheAssociationGoesOn)
{
    // DCMTK's own tools refuse to send an object without SOP Instance UID, so the test's SCU does.
    ObjectSpec before = freshSpec(), bad = freshSpec(), after = freshSpec();
    const std::string claimed = bad.sopUid;
    if (GetParam().dropSop) bad.sopUid.clear();
    if (GetParam().dropStudy) bad.studyUid.clear();
    if (GetParam().dropSeries) bad.seriesUid.clear();
    std::vector<std::unique_ptr<DcmDataset>> datasets;
    for (const auto* s : {&before, &bad, &after}) datasets.emplace_back(makeDataset(*s));
    const auto statuses = bounded([&] {
        return storeOverOneAssociation(port_, kAe, {datasets[0].get(), datasets[1].get(), datasets[2].get()},
                                       {before.sopUid, claimed, after.sopUid});
    }, 60s);
    ASSERT_EQ(3u, statuses.size());
    EXPECT_EQ(0x0000, statuses[0]);
    EXPECT_EQ(0xC000, statuses[1]);
    EXPECT_EQ(0x0000, statuses[2]);
    const auto notices = recorder().notices();
    ASSERT_EQ(2u, notices.size());
    EXPECT_EQ(before.sopUid, notices[0].attributes[FERROLINK_SOP_INSTANCE_UID]);
    EXPECT_EQ(after.sopUid, notices[1].attributes[FERROLINK_SOP_INSTANCE_UID]);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(expectedPath(before))));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(expectedPath(after))));
    EXPECT_EQ(2, filesBelow(folder_).size());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(expectedPath(bad))));
}

INSTANTIATE_TEST_SUITE_P(Ferrolink, Malformed, ::testing::ValuesIn(kMalformedCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(FerrolinkService, MalformedObjectFromStorescuGetsAFailureStatus)
{
    ObjectSpec good = freshSpec(), bad = freshSpec();
    bad.studyUid.clear();
    good.sopUid = newUid();
    const auto r = runTool("storescu", {"-v", "-nh", "-aec", kAe, "127.0.0.1", portArg(), fixture(bad, "bad.dcm"),
                                        fixture(good, "good.dcm")});
    EXPECT_TRUE(r.output.contains("Error: CannotUnderstand") || r.output.contains("0xc000")) << str(r.output);
    ASSERT_EQ(1u, recorder().count());
    EXPECT_EQ(good.sopUid, recorder().notices()[0].attributes[FERROLINK_SOP_INSTANCE_UID]);
    EXPECT_EQ(1, filesBelow(folder_).size());
}

// SOP Instance UIDs that a plain sanitiser or a cut would map to one name: each object keeps
// a file of its own, and each file is that object, whole.
TEST_F(FerrolinkService, LookAlikeUidsGetAFileEach)
{
    const std::string stem = "1.2.826.0.1.3680043.2.1125." + std::string(200, '9');
    const std::vector<std::string> uids{"1.2.3.9/1", "1.2.3.9_1", stem + ".1", stem + ".2"};
    std::vector<std::unique_ptr<DcmDataset>> datasets;
    std::vector<RawObject> objects;
    ObjectSpec spec = freshSpec();
    for (std::size_t i = 0; i < uids.size(); ++i) {
        spec.sopUid = uids[i];
        spec.instanceNumber = std::to_string(i + 1);
        datasets.emplace_back(makeDataset(spec));
        // A request carries at most 64 characters of the UID.
        objects.push_back({uids[i].substr(0, 64), encodedDataset(*datasets.back())});
    }
    const auto statuses = bounded([&] { return storeRawOverOneAssociation(port_, kAe, objects); }, 60s);
    EXPECT_EQ(std::vector<int>(uids.size(), 0x0000), statuses);
    const auto notices = recorder().notices();
    ASSERT_EQ(uids.size(), notices.size());
    EXPECT_EQ(static_cast<int>(uids.size()), filesBelow(folder_).size()) << str(filesBelow(folder_).join(" "));
    std::set<std::string> names;
    for (std::size_t i = 0; i < uids.size(); ++i) {
        const Notice& n = notices[i];
        EXPECT_EQ(uids[i], n.attributes[FERROLINK_SOP_INSTANCE_UID]);
        spec.sopUid = uids[i];
        EXPECT_EQ(expectedPath(spec), n.fileName);
        names.insert(n.fileName);
        const StoredFile stored = readStored(n.fileName);
        ASSERT_TRUE(stored.ok) << n.fileName;
        EXPECT_EQ(uids[i], stored.sopUid);
        EXPECT_EQ(spec.rows * spec.columns * 2, stored.pixelBytes);
    }
    EXPECT_EQ(uids.size(), names.size());
}

// A UID sent with another value representation than UI is still taken byte for byte: two UIDs
// whose bytes do not decode in the character set keep a file each.
TEST_F(FerrolinkService, UidsSentAsLongStringsGetAFileEach)
{
    const std::vector<std::string> uids{"1.2.3.9.\xFF", "1.2.3.9.\xFE", "1.2.3.9.\x81\x30"};
    const std::string sopHeader("\x08\x00\x18\x00UI", 6);
    std::vector<RawObject> objects;
    ObjectSpec spec = freshSpec();
    spec.charset = "GB18030";
    for (std::size_t i = 0; i < uids.size(); ++i) {
        spec.sopUid = uids[i];
        spec.instanceNumber = std::to_string(i + 1);
        std::unique_ptr<DcmDataset> dataset(makeDataset(spec));
        std::string bytes = encodedDataset(*dataset);
        const auto at = bytes.find(sopHeader);
        ASSERT_NE(std::string::npos, at);
        bytes.replace(at + 4, 2, "LO");
        objects.push_back({"1.2.3.9." + std::to_string(i + 1), bytes});
    }
    const auto statuses = bounded([&] { return storeRawOverOneAssociation(port_, kAe, objects); }, 60s);
    EXPECT_EQ(std::vector<int>(uids.size(), 0x0000), statuses);
    const auto notices = recorder().notices();
    ASSERT_EQ(uids.size(), notices.size());
    std::set<std::string> names;
    for (const Notice& n : notices) names.insert(n.fileName);
    EXPECT_EQ(uids.size(), names.size());
    EXPECT_EQ(static_cast<int>(uids.size()), filesBelow(folder_).size()) << str(filesBelow(folder_).join(" "));
}

// A SOP Instance UID with a NUL inside cannot be told from the one without it: that object is
// refused, and the other keeps its own file.
TEST_F(FerrolinkService, UidWithANulInsideIsRefused)
{
    ObjectSpec inner = freshSpec(), plain = freshSpec();
    inner.sopUid = "1.2.3.9X.1";  // X becomes a NUL in the bytes sent
    plain.sopUid = "1.2.3.9.1";
    std::unique_ptr<DcmDataset> a(makeDataset(inner)), b(makeDataset(plain));
    std::string bytes = encodedDataset(*a);
    const auto at = bytes.find(inner.sopUid);
    ASSERT_NE(std::string::npos, at);
    bytes[at + 7] = '\0';
    const auto statuses = bounded([&] {
        return storeRawOverOneAssociation(port_, kAe,
                                          {{"1.2.3.9.2", bytes}, {plain.sopUid, encodedDataset(*b)}});
    }, 60s);
    ASSERT_EQ(2u, statuses.size());
    EXPECT_EQ(0xC000, statuses[0]) << std::hex << statuses[0];
    EXPECT_EQ(0x0000, statuses[1]);
    const auto notices = recorder().notices();
    ASSERT_EQ(1u, notices.size());
    EXPECT_EQ(plain.sopUid, notices[0].attributes[FERROLINK_SOP_INSTANCE_UID]);
    EXPECT_EQ(1, filesBelow(folder_).size()) << str(filesBelow(folder_).join(" "));
}

// Datasets that do not parse to their end: refused with a failure status, neither stored nor
// handed on, and the association goes on with the next object.
struct BrokenCase {
    const char* name;
    std::function<std::string(std::string)> breakIt;
};
void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

const std::string kPixelDataHeader("\xE0\x7F\x10\x00OW\x00\x00", 8);

const BrokenCase kBrokenCases[] = {
    {"pixel_data_cut_short", [](std::string b) { return b.substr(0, b.size() - 100); }},
    {"length_past_the_end",
     [](std::string b) {
         const auto at = b.find(kPixelDataHeader);
         if (at == std::string::npos) return std::string();
         b[at + 9] = static_cast<char>(b[at + 9] + 4);  // 1024 bytes more than there are
         return b;
     }},
    {"unclosed_sequence",
     [](std::string b) {
         // (FFFA,FFFA) SQ of undefined length, one item of undefined length, no delimiters.
         return b + std::string("\xFA\xFF\xFA\xFFSQ\x00\x00\xFF\xFF\xFF\xFF"
                                "\xFE\xFF\x00\xE0\xFF\xFF\xFF\xFF"
                                "\x08\x00\x16\x00UI\x02\x001\x00", 32);
     }},
    {"unclosed_item",
     [](std::string b) {
         return b + std::string("\xFA\xFF\xFA\xFFSQ\x00\x00\xFF\xFF\xFF\xFF"
                                "\xFE\xFF\x00\xE0\xFF\xFF\xFF\xFF"
                                "\xFE\xFF\xDD\xE0\x00\x00\x00\x00", 28);
     }},
    {"element_header_cut", [](std::string b) { return b + std::string("\xFA\xFF\xFA\xFFUL", 6); }},
};

class BrokenDataset : public FerrolinkService, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenDataset, IsRefusedAndLeavesNothing)
{
    ObjectSpec before = freshSpec(), bad = freshSpec(), after = freshSpec();
    bad.rows = bad.columns = 64;
    std::unique_ptr<DcmDataset> good1(makeDataset(before)), broken(makeDataset(bad)), good2(makeDataset(after));
    const std::string brokenBytes = GetParam().breakIt(encodedDataset(*broken));
    ASSERT_FALSE(brokenBytes.empty());
    ASSERT_EQ(0u, brokenBytes.size() % 2);
    const auto statuses = bounded([&] {
        return storeRawOverOneAssociation(port_, kAe,
                                          {{before.sopUid, encodedDataset(*good1)},
                                           {bad.sopUid, brokenBytes},
                                           {after.sopUid, encodedDataset(*good2)}});
    }, 60s);
    ASSERT_EQ(3u, statuses.size());
    EXPECT_EQ(0x0000, statuses[0]);
    EXPECT_TRUE(statuses[1] == 0xC000 || statuses[1] == 0xA900) << std::hex << statuses[1];
    EXPECT_EQ(0x0000, statuses[2]);
    const auto notices = recorder().notices();
    ASSERT_EQ(2u, notices.size());
    EXPECT_EQ(before.sopUid, notices[0].attributes[FERROLINK_SOP_INSTANCE_UID]);
    EXPECT_EQ(after.sopUid, notices[1].attributes[FERROLINK_SOP_INSTANCE_UID]);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(expectedPath(bad))));
    // Nothing else is left in the folder, no temporary file either.
    EXPECT_EQ(2, filesBelow(folder_).size()) << str(filesBelow(folder_).join(" "));
}

INSTANTIATE_TEST_SUITE_P(Ferrolink, BrokenDataset, ::testing::ValuesIn(kBrokenCases),
                         [](const auto& i) { return std::string(i.param.name); });

// A dataset of odd length cannot end on a whole element: refused with a failure status, and the
// association goes on with the next object.
TEST_F(FerrolinkService, OddLengthDatasetIsRefusedAndTheAssociationGoesOn)
{
    ObjectSpec before = freshSpec(), bad = freshSpec(), after = freshSpec();
    std::unique_ptr<DcmDataset> good1(makeDataset(before)), odd(makeDataset(bad)), good2(makeDataset(after));
    const auto statuses = bounded([&] {
        return storeRawOverOneAssociation(port_, kAe,
                                          {{before.sopUid, encodedDataset(*good1)},
                                           {bad.sopUid, encodedDataset(*odd) + std::string(1, '\0')},
                                           {after.sopUid, encodedDataset(*good2)}});
    }, 60s);
    EXPECT_EQ((std::vector<int>{0x0000, 0xC000, 0x0000}), statuses);
    EXPECT_EQ(2u, recorder().count());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(expectedPath(bad))));
    EXPECT_EQ(2, filesBelow(folder_).size()) << str(filesBelow(folder_).join(" "));
}

// Every name below dir, hidden ones and folders too.
QStringList everythingBelow(const QString& dir)
{
    QStringList names;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) names << QDir(dir).relativeFilePath(it.next());
    names.sort();
    return names;
}

bool writeText(const QString& path, const QByteArray& text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// What stands at the receive folder's place while the service runs decides, by the mark the folder
// taken into use carries, whether an object is stored: the folder itself or a copy made with its
// mark is received into; anything else is refused, told with why, and nothing is made, marked or
// written there; once the folder is back, the next object is stored. The disk the folder was taken
// into use on is not there when nothing is mounted at the top it had (here a plain folder stands
// for the mount point of a disk not there): whatever stands at the folder's place then, the disk
// is not there.
enum class AtItsPlace {
    TheFolder, ACopyWithItsMark, AnotherReceiveFolder, ADamagedMark, AFifoAsItsMark, ALinkAsItsMark,
    AFolderWithoutAMark, AnEmptyFolderMadeAnew, Nothing
};
struct PlaceCase {
    const char* name;
    AtItsPlace at;
    bool diskThere;  // something is mounted at the top of the disk the folder was taken into use on
    int32_t reason;  // 0: stored
};
void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }
const PlaceCase kPlaces[] = {
    {"the_folder", AtItsPlace::TheFolder, true, 0},
    {"a_copy_with_its_mark", AtItsPlace::ACopyWithItsMark, true, 0},
    {"another_receive_folder", AtItsPlace::AnotherReceiveFolder, true, FERROLINK_REFUSED_MARK_CHANGED},
    {"a_damaged_mark", AtItsPlace::ADamagedMark, true, FERROLINK_REFUSED_MARK_CHANGED},
    {"a_fifo_as_its_mark", AtItsPlace::AFifoAsItsMark, true, FERROLINK_REFUSED_MARK_CHANGED},
    {"a_link_to_a_device_as_its_mark", AtItsPlace::ALinkAsItsMark, true, FERROLINK_REFUSED_MARK_CHANGED},
    {"a_folder_holding_files_without_a_mark", AtItsPlace::AFolderWithoutAMark, true, FERROLINK_REFUSED_UNMARKED},
    {"an_empty_folder_made_anew", AtItsPlace::AnEmptyFolderMadeAnew, true, FERROLINK_REFUSED_UNMARKED},
    {"nothing_the_folder_removed", AtItsPlace::Nothing, true, FERROLINK_REFUSED_FOLDER_GONE},
    {"nothing_the_disk_not_there", AtItsPlace::Nothing, false, FERROLINK_REFUSED_DISK_GONE},
    {"folders_left_under_the_mount_point_of_a_disk_not_there", AtItsPlace::AFolderWithoutAMark, false,
     FERROLINK_REFUSED_DISK_GONE},
    {"another_receive_folder_while_the_disk_is_not_there", AtItsPlace::AnotherReceiveFolder, false,
     FERROLINK_REFUSED_DISK_GONE},
};
// A table whose every case starts the service itself; it is stopped after each.
template <class Case>
class StartsTheService : public ::testing::TestWithParam<Case> {
protected:
    void TearDown() override { EXPECT_EQ(FERROLINK_OK, bounded([] { return dicom_storescp_terminate(); })); }
};
class FolderAtItsPlace : public StartsTheService<PlaceCase> {};

TEST_P(FolderAtItsPlace, IsReceivedIntoOnlyWhileItCarriesTheMarkInUse)
{
    const PlaceCase& c = GetParam();
    testsupport::TempDir dir;
    // The disk's mount point, and the receive folder below it.
    const QString top = dir.file("usb"), folder = top + "/dicom", own = dir.file("own");
    ASSERT_TRUE(QDir().mkpath(folder));
    std::string mark;
    ASSERT_EQ(0, ferrolink::takeIntoUse(str(folder), &mark));
    // Taken into use on the disk at top: there while something is mounted there, which the file
    // system of this folder tells (the top of the file system it lies on).
    const std::string diskTop = c.diskThere ? ferrolink::diskTopOf(str(folder)).string() : str(top);
    ferrolink::setFolderInUse({mark, diskTop});
    recorder().reset();
    const int port = freePort();
    ASSERT_EQ(FERROLINK_OK, bounded([&] {
                  return dicom_storescp_execute(port, kAe, folder.toUtf8().constData(), recordingCallback);
              }));
    testsupport::TempDir outbox;
    const auto send = [&](const ObjectSpec& spec, const QString& name) {
        EXPECT_TRUE(writeObject(spec, outbox.file(name)));
        return runTool("storescu", {"-v", "-aec", kAe, "127.0.0.1", QString::number(port), outbox.file(name)});
    };
    const auto storedAt = [&](const ObjectSpec& spec) {
        return readStored(ferrolink::receivePath(str(folder), "XA", spec.patientId, spec.seriesNumber, spec.sopUid)->string())
            .ok;
    };
    const ObjectSpec first = freshSpec(), second = freshSpec(), third = freshSpec();
    ASSERT_TRUE(send(first, "first.dcm").output.contains("Received Store Response (Success)"));

    // What stands at its place now; the folder itself kept aside.
    if (c.at != AtItsPlace::TheFolder) {
        ASSERT_TRUE(QDir().rename(folder, own));
    }
    switch (c.at) {
    case AtItsPlace::TheFolder:
    case AtItsPlace::Nothing: break;
    case AtItsPlace::ACopyWithItsMark:
        ASSERT_EQ(0, runTool("cp", {"-a", own, folder}).exitCode);
        break;
    case AtItsPlace::AnotherReceiveFolder:
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(writeText(folder + "/.receive-folder-id", "0123456789abcdef0123456789abcdef\n"));
        break;
    case AtItsPlace::ADamagedMark:
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(writeText(folder + "/.receive-folder-id", QByteArray(mark.c_str()).left(20) + " overwritten\n"));
        break;
    case AtItsPlace::AFifoAsItsMark:
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(0, ::mkfifo((str(folder) + "/.receive-folder-id").c_str(), 0644));
        break;
    case AtItsPlace::ALinkAsItsMark:
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QFile::link("/dev/zero", folder + "/.receive-folder-id"));
        break;
    case AtItsPlace::AFolderWithoutAMark:
        ASSERT_TRUE(QDir().mkpath(folder + "/CT/P9/1"));
        ASSERT_TRUE(writeText(folder + "/CT/P9/1/other.dcm", "not ours"));
        break;
    case AtItsPlace::AnEmptyFolderMadeAnew: ASSERT_TRUE(QDir().mkpath(folder)); break;
    }
    const QStringList before = everythingBelow(dir.path());
    const auto r2 = bounded([&] { return send(second, "second.dcm"); }, 60s);
    if (c.reason == 0) {
        EXPECT_TRUE(r2.output.contains("Received Store Response (Success)")) << str(r2.output);
        EXPECT_TRUE(storedAt(second));
        return;
    }
    EXPECT_FALSE(r2.output.contains("Received Store Response (Success)")) << str(r2.output);
    ASSERT_TRUE(waitUntil([] { return recorder().count() >= 2; }));
    const Notice refusal = recorder().notices()[1];
    EXPECT_EQ(FERROLINK_STATUS_REFUSED, refusal.status);
    EXPECT_EQ(c.reason, refusal.refusal);
    EXPECT_EQ(second.sopUid, refusal.attributes[FERROLINK_SOP_INSTANCE_UID]);
    EXPECT_EQ(before, everythingBelow(dir.path())) << "made, marked or written at its place";

    // The folder back at its place.
    QFile::remove(folder + "/.receive-folder-id");
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(QDir().rename(own, folder));
    const auto r3 = send(third, "third.dcm");
    EXPECT_TRUE(r3.output.contains("Received Store Response (Success)")) << str(r3.output);
    EXPECT_TRUE(storedAt(third));
    EXPECT_TRUE(storedAt(first));
    EXPECT_FALSE(storedAt(second));
}

INSTANTIATE_TEST_SUITE_P(Ferrolink, FolderAtItsPlace, ::testing::ValuesIn(kPlaces),
                         [](const auto& i) { return std::string(i.param.name); });

// A start that is given no folder in use takes none on its own when the host says none was: every
// object is refused, and nothing is made or marked. Without the host's word (the plain C interface)
// the folder at the path is taken into use, made when its parent is there, never a missing parent.
struct StartFolderCase {
    const char* name;
    bool hostSaysNone;
    bool parentThere;
    int32_t started;
    int32_t reason;  // of the first object; 0: stored
};
void PrintTo(const StartFolderCase& c, std::ostream* os) { *os << c.name; }
const StartFolderCase kStartFolders[] = {
    {"host_took_none_into_use", true, true, FERROLINK_OK, FERROLINK_REFUSED_NOT_IN_USE},
    {"plain_start_makes_the_folder", false, true, FERROLINK_OK, 0},
    {"plain_start_never_makes_a_missing_parent", false, false, FERROLINK_ERROR_FOLDER, 0},
};
class StartFolder : public StartsTheService<StartFolderCase> {};

TEST_P(StartFolder, IsTakenIntoUseOnlyAsSaid)
{
    const StartFolderCase& c = GetParam();
    testsupport::TempDir dir;
    const QString folder = c.parentThere ? dir.file("dicom") : dir.file("media/usb/dicom");
    if (c.hostSaysNone) ferrolink::setFolderInUse({});
    recorder().reset();
    const int port = freePort();
    ASSERT_EQ(c.started, bounded([&] {
                  return dicom_storescp_execute(port, kAe, folder.toUtf8().constData(), recordingCallback);
              }));
    if (c.started != FERROLINK_OK) {
        EXPECT_EQ(QStringList{}, everythingBelow(dir.path())) << "made on whatever disk is under its name";
        return;
    }
    testsupport::TempDir outbox;
    const ObjectSpec spec = freshSpec();
    ASSERT_TRUE(writeObject(spec, outbox.file("a.dcm")));
    const auto r = runTool("storescu", {"-v", "-aec", kAe, "127.0.0.1", QString::number(port), outbox.file("a.dcm")});
    EXPECT_EQ(c.reason == 0, r.output.contains("Received Store Response (Success)")) << str(r.output);
    ASSERT_TRUE(waitUntil([] { return recorder().count() >= 1; }));
    EXPECT_EQ(c.reason, recorder().notices()[0].refusal);
    EXPECT_EQ(c.reason == 0, QFile::exists(folder + "/.receive-folder-id"));
}

INSTANTIATE_TEST_SUITE_P(Ferrolink, StartFolder, ::testing::ValuesIn(kStartFolders),
                         [](const auto& i) { return std::string(i.param.name); });

// An object refused for the service's limits as soon as it passes them: a real peer, which reads
// the answer once it has sent the rest, goes on with its next object on the same association, and
// the callback is told of the refusal, with the peer's AE title and the reason.
struct LimitCase {
    const char* name;
    std::uint64_t largestObject;  // 0: as shipped
    std::uint64_t freeSpaceReserve;  // 0: as shipped
    int32_t reason;
    bool smallStored;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

const LimitCase kLimitCases[] = {
    {"larger_than_the_limit", 1 << 20, 0, FERROLINK_REFUSED_TOO_LARGE, true},
    {"reserve_not_free", 0, std::uint64_t{1} << 62, FERROLINK_REFUSED_NO_ROOM, false},
};

class LimitRefusal : public FerrolinkService, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(LimitRefusal, IsToldToTheCallbackAndTheAssociationGoesOn)
{
    const LimitCase& c = GetParam();
    ASSERT_EQ(FERROLINK_OK, bounded([] { return dicom_storescp_terminate(); }));
    const ferrolink::ServiceLimits shipped = ferrolink::serviceLimits();
    ferrolink::ServiceLimits limits = shipped;
    if (c.largestObject != 0) limits.largestObject = c.largestObject;
    if (c.freeSpaceReserve != 0) limits.freeSpaceReserve = c.freeSpaceReserve;
    ferrolink::setServiceLimits(limits);
    const int started = bounded([&] {
        return dicom_storescp_execute(port_, kAe, folder_.toUtf8().constData(), recordingCallback);
    });
    ferrolink::setServiceLimits(shipped);
    ASSERT_EQ(FERROLINK_OK, started);
    ObjectSpec large = freshSpec(), small = freshSpec();
    large.rows = large.columns = 512;
    large.frames = 4;  // 2 MB of pixels
    const auto r = runTool("storescu", {"-v", "-nh", "-aet", "ANGIO_3", "-aec", kAe, "127.0.0.1", portArg(),
                                        fixture(large, "large.dcm"), fixture(small, "small.dcm")});
    EXPECT_TRUE(r.output.contains("Refused: OutOfResources")) << str(r.output);
    EXPECT_EQ(c.smallStored, r.output.contains("Received Store Response (Success)")) << str(r.output);

    const auto notices = recorder().notices();
    ASSERT_EQ(2u, notices.size());
    const Notice& refusal = notices[0];
    EXPECT_EQ(FERROLINK_STATUS_REFUSED, refusal.status);
    EXPECT_EQ(c.reason, refusal.refusal);
    EXPECT_EQ("ANGIO_3", refusal.callingAeTitle);
    EXPECT_EQ(large.sopUid, refusal.attributes[FERROLINK_SOP_INSTANCE_UID]);
    EXPECT_EQ("", refusal.fileName);
    EXPECT_NE(0, refusal.threadNumber);
    const Notice& next = notices[1];
    EXPECT_EQ(small.sopUid, next.attributes[FERROLINK_SOP_INSTANCE_UID]);
    EXPECT_EQ("ANGIO_3", next.callingAeTitle);
    if (c.smallStored) {
        EXPECT_EQ(FERROLINK_STATUS_STORED, next.status);
        EXPECT_EQ(0, next.refusal);
        EXPECT_EQ(QStringList{QString::fromStdString(expectedPath(small)).mid(folder_.size() + 1)},
                  filesBelow(folder_));
    } else {
        EXPECT_EQ(FERROLINK_STATUS_REFUSED, next.status);
        EXPECT_EQ(c.reason, next.refusal);
        EXPECT_TRUE(filesBelow(folder_).isEmpty()) << str(filesBelow(folder_).join(" "));
    }
}

INSTANTIATE_TEST_SUITE_P(Ferrolink, LimitRefusal, ::testing::ValuesIn(kLimitCases),
                         [](const auto& i) { return std::string(i.param.name); });

// The same objects whole are stored: the breaking above is what refuses them.
TEST_F(FerrolinkService, WholeRawDatasetsAreStored)
{
    ObjectSpec spec = freshSpec();
    std::unique_ptr<DcmDataset> dataset(makeDataset(spec));
    const auto statuses = bounded([&] {
        return storeRawOverOneAssociation(port_, kAe, {{spec.sopUid, encodedDataset(*dataset)}});
    }, 60s);
    EXPECT_EQ(std::vector<int>{0x0000}, statuses);
    EXPECT_TRUE(readStored(expectedPath(spec)).ok);
}

// A run ended by a crash leaves its temporary files at the top of the folder; the next start
// removes them and nothing else.
TEST_F(FerrolinkService, StartRemovesLeftoverTemporaryFiles)
{
    ASSERT_EQ(FERROLINK_OK, bounded([] { return dicom_storescp_terminate(); }));
    QDir().mkpath(folder_ + "/XA/P/1");
    for (const char* name : {"/.incoming-11-12-1.part", "/.incoming-11-13-7.part", "/.keep", "/XA/P/1/1.2.dcm"}) {
        QFile f(folder_ + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("half");
    }
    ASSERT_EQ(FERROLINK_OK, bounded([&] {
                  return dicom_storescp_execute(port_, kAe, folder_.toUtf8().constData(), recordingCallback);
              }));
    EXPECT_EQ(QStringList({".keep", "XA/P/1/1.2.dcm"}), filesBelow(folder_));
}

TEST_F(FerrolinkService, RefusedRecordFailsTheStoreAndRemovesTheNewFile)
{
    ObjectSpec refused = freshSpec(), next = freshSpec();
    recorder().reset([&](const Notice& n) { return n.attributes[FERROLINK_SOP_INSTANCE_UID] == refused.sopUid ? 1 : 0; });
    std::vector<std::unique_ptr<DcmDataset>> datasets;
    datasets.emplace_back(makeDataset(refused));
    datasets.emplace_back(makeDataset(next));
    const auto statuses = bounded([&] {
        return storeOverOneAssociation(port_, kAe, {datasets[0].get(), datasets[1].get()}, {refused.sopUid, next.sopUid});
    }, 60s);
    ASSERT_EQ(2u, statuses.size());
    EXPECT_EQ(0xA700, statuses[0]);
    EXPECT_EQ(0x0000, statuses[1]);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(expectedPath(refused))));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(expectedPath(next))));
    EXPECT_EQ(1, filesBelow(folder_).size()) << str(filesBelow(folder_).join(" "));

    // storescu as the peer sees the failure too.
    const auto r = runTool("storescu", {"-v", "-aec", kAe, "127.0.0.1", portArg(), fixture(refused, "refused.dcm")});
    EXPECT_TRUE(r.output.contains("Refused: OutOfResources") || r.output.contains("0xa700")) << str(r.output);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(expectedPath(refused))));
}

TEST_F(FerrolinkService, RefusedRecordKeepsAFileThatWasThereBefore)
{
    // The first copy was recorded; a failed record of the same object sent again must not take
    // the file away from that record.
    const ObjectSpec spec = freshSpec();
    const QString file = fixture(spec, "again.dcm");
    ASSERT_EQ(0, runTool("storescu", {"-aec", kAe, "127.0.0.1", portArg(), file}).exitCode);
    recorder().reset([](const Notice&) { return 1; });
    runTool("storescu", {"-aec", kAe, "127.0.0.1", portArg(), file});
    EXPECT_EQ(1u, recorder().count());
    EXPECT_TRUE(QFile::exists(QString::fromStdString(expectedPath(spec))));
    // The new copy took the place, and no row followed it: the next start is told to record it,
    // and once it is recorded nothing else is left.
    TellingNoteHost host;
    EXPECT_TRUE(ferrolink::finishNotes(str(folder_), host));
    EXPECT_EQ(std::vector<std::string>{spec.sopUid}, host.told);
    EXPECT_EQ(1, filesBelow(folder_).size()) << str(filesBelow(folder_).join(" "));
    host.told.clear();
    EXPECT_TRUE(ferrolink::finishNotes(str(folder_), host));
    EXPECT_TRUE(host.told.empty());
}

// A copy that took an earlier copy's place and was not recorded leaves its note, with what the
// host answered before it was named: the next start has the row follow the copy only while the
// host gives the same revision for the row; a note written while the host could not tell acts only
// for an object that has no row at all.
struct PlacingCase {
    const char* name;
    int32_t answer;                          // to FERROLINK_STATUS_PLACING
    std::optional<int32_t> revisionAtStart;  // the row's at the next start; none: cannot be told
    bool followed;                           // the start records the copy
    bool noteStays;                          // the start stops at the note, which stays
};
void PrintTo(const PlacingCase& c, std::ostream* os) { *os << c.name; }

const PlacingCase kPlacingCases[] = {
    {"row_as_it_was", 12, 12, true, false},
    {"row_written_since", 12, 13, false, false},
    {"row_gone", 12, FERROLINK_PLACING_NOT_RECORDED, false, false},
    {"row_cannot_be_told", 12, std::nullopt, false, true},
    {"host_could_not_tell_and_a_row_is_there", FERROLINK_PLACING_UNKNOWN, 1, false, false},
    {"host_could_not_tell_and_no_row_is_there", FERROLINK_PLACING_UNKNOWN, FERROLINK_PLACING_NOT_RECORDED, true,
     false},
    {"nothing_recorded", FERROLINK_PLACING_NOT_RECORDED, 12, false, false},
};

class PlacingAnswer : public FerrolinkService, public ::testing::WithParamInterface<PlacingCase> {};

TEST_P(PlacingAnswer, DecidesWhetherTheNextStartHasTheRowFollow)
{
    const PlacingCase& c = GetParam();
    const ObjectSpec spec = freshSpec();
    const QString file = fixture(spec, "again.dcm");
    ASSERT_EQ(0, runTool("storescu", {"-aec", kAe, "127.0.0.1", portArg(), file}).exitCode);
    recorder().reset([](const Notice&) { return 1; }, c.answer);
    runTool("storescu", {"-aec", kAe, "127.0.0.1", portArg(), file});
    ASSERT_EQ(1u, recorder().count()) << "the copy was not stored";

    TellingNoteHost host;
    host.revision = c.revisionAtStart;
    EXPECT_EQ(!c.noteStays, ferrolink::finishNotes(str(folder_), host));
    EXPECT_EQ(c.followed ? std::vector<std::string>{spec.sopUid} : std::vector<std::string>{}, host.told);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(expectedPath(spec)))) << "the copy did not stay where it lies";
    EXPECT_EQ(c.noteStays ? 2 : 1, filesBelow(folder_).size()) << str(filesBelow(folder_).join(" "));
}

INSTANTIATE_TEST_SUITE_P(Ferrolink, PlacingAnswer, ::testing::ValuesIn(kPlacingCases),
                         [](const auto& i) { return std::string(i.param.name); });

// An icon image sequence carries pixel data of its own before the image's: the header is still
// read, and the object is stored whole and recorded.
TEST_F(FerrolinkService, IconPixelDataDoesNotEndTheHeader)
{
    ObjectSpec spec = freshSpec();
    spec.bits = 8;
    std::unique_ptr<DcmDataset> dataset(makeDataset(spec));
    ASSERT_TRUE(dataset);
    auto* icon = new DcmItem;
    icon->putAndInsertUint16(DCM_Rows, 2);
    icon->putAndInsertUint16(DCM_Columns, 2);
    const Uint8 iconPixels[4] = {1, 2, 3, 4};
    icon->putAndInsertUint8Array(DCM_PixelData, iconPixels, 4);
    ASSERT_TRUE(dataset->insertSequenceItem(DCM_IconImageSequence, icon).good());
    ASSERT_TRUE(dataset->putAndInsertString(DCM_ImageComments, "with an icon").good());
    DcmFileFormat file(dataset.get());
    QDir().mkpath(dir_.file("send"));
    const QString sent = dir_.file("send/icon.dcm");
    ASSERT_TRUE(file.saveFile(sent.toUtf8().constData(), EXS_LittleEndianExplicit).good());

    const auto send = runTool("dcmsend", {"-aec", kAe, "127.0.0.1", portArg(), sent});
    ASSERT_EQ(1u, recorder().count()) << str(send.output);
    const Notice n = recorder().notices()[0];
    EXPECT_EQ(spec.sopUid, n.attributes[FERROLINK_SOP_INSTANCE_UID]);
    EXPECT_EQ(std::to_string(spec.rows), n.attributes[FERROLINK_ROWS]);
    EXPECT_EQ("with an icon", n.attributes[FERROLINK_IMAGE_COMMENTS]);
    // The stored file has the icon and the image's own pixel data, whole.
    DcmFileFormat stored;
    ASSERT_TRUE(stored.loadFile(n.fileName.c_str()).good());
    DcmItem* storedIcon = nullptr;
    EXPECT_TRUE(stored.getDataset()->findAndGetSequenceItem(DCM_IconImageSequence, storedIcon).good());
    const Uint8* want = nullptr;
    const Uint8* got = nullptr;
    unsigned long wantCount = 0, gotCount = 0;
    ASSERT_TRUE(dataset->findAndGetUint8Array(DCM_PixelData, want, &wantCount).good());
    ASSERT_TRUE(stored.getDataset()->findAndGetUint8Array(DCM_PixelData, got, &gotCount).good());
    ASSERT_EQ(wantCount, gotCount);
    EXPECT_EQ(0, std::memcmp(want, got, wantCount));
}

// An object sent again with other contents replaces its earlier copy, whole, and leaves no
// temporary file behind.
TEST_F(FerrolinkService, ResentObjectReplacesTheEarlierCopy)
{
    ObjectSpec spec = freshSpec();
    const QString first = fixture(spec, "first.dcm");
    spec.instanceNumber = "7";
    const QString second = fixture(spec, "second.dcm");
    ASSERT_EQ(0, runTool("dcmsend", {"-aec", kAe, "127.0.0.1", portArg(), first}).exitCode);
    ASSERT_EQ(0, runTool("dcmsend", {"-aec", kAe, "127.0.0.1", portArg(), second}).exitCode);
    ASSERT_EQ(2u, recorder().count());
    const QString stored = QString::fromStdString(expectedPath(spec));
    EXPECT_TRUE(datasetBytes(second) == datasetBytes(stored)) << "the stored file is not the later copy";
    EXPECT_EQ(1, filesBelow(folder_).size());
}

struct HostileCase {
    const char* name;
    const char* modality;
    const char* patientId;
    const char* seriesNumber;
};

const HostileCase kHostileCases[] = {
    {"parent_ids", "..", "../..", "1"},
    {"separators", "X/A", "a\\b", "2/3"},
    {"absolute", "XA", "/etc", "1"},
    {"empty", "", "", ""},
};

class HostileValues : public FerrolinkService, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileValues, NeverLeaveTheReceiveFolder)
{
    ObjectSpec spec = freshSpec();
    spec.modality = GetParam().modality;
    spec.patientId = GetParam().patientId;
    spec.seriesNumber = GetParam().seriesNumber;
    const auto r = runTool("storescu", {"-aec", kAe, "127.0.0.1", portArg(), fixture(spec, "hostile.dcm")});
    ASSERT_EQ(1u, recorder().count()) << str(r.output);
    const std::string want = expectedPath(spec, spec.modality);
    EXPECT_EQ(want, recorder().notices()[0].fileName);
    EXPECT_TRUE(ferrolink::isInsideFolder(str(folder_), want));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(want)));
    EXPECT_EQ(1, filesBelow(folder_).size());
    // Nothing appeared beside the receive folder.
    EXPECT_EQ(QStringList({"recv", "send"}), QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot));
}

INSTANTIATE_TEST_SUITE_P(Ferrolink, HostileValues, ::testing::ValuesIn(kHostileCases),
                         [](const auto& i) { return std::string(i.param.name); });

struct NameCase {
    const char* name;
    std::string charset;
    std::string patientName;  // raw bytes
    std::string patientId;    // raw bytes
    std::string wantName;     // UTF-8
    std::string wantId;       // UTF-8
};

const NameCase kNameCases[] = {
    {"gb18030", "GB18030", "\xD5\xC5\xC8\xFD^\xC0\xEE", "\xB2\xA1\xC8\xCB" "1", "\xE5\xBC\xA0\xE4\xB8\x89^\xE6\x9D\x8E",
     "\xE7\x97\x85\xE4\xBA\xBA" "1"},
    {"no_charset", "", "\xD5\xC5\xC8\xFD^\xC0\xEE", "\xB2\xA1\xC8\xCB" "1", "\xE5\xBC\xA0\xE4\xB8\x89^\xE6\x9D\x8E",
     "\xE7\x97\x85\xE4\xBA\xBA" "1"},
    {"utf8", "ISO_IR 192", "\xE7\x8E\x8B^\xE5\xB0\x8F\xE6\x98\x8E", "P7", "\xE7\x8E\x8B^\xE5\xB0\x8F\xE6\x98\x8E",
     "P7"},
    {"ir58", "\\ISO 2022 IR 58", "Wang=\x1B$)A\xCD\xF5^\xD0\xA1\xC3\xF7", "P8",
     "Wang=\xE7\x8E\x8B^\xE5\xB0\x8F\xE6\x98\x8E", "P8"},
};

class PatientNames : public FerrolinkService, public ::testing::WithParamInterface<NameCase> {};

TEST_P(PatientNames, ArriveAsUtf8)
{
    ObjectSpec spec = freshSpec();
    spec.charset = GetParam().charset;
    spec.patientName = GetParam().patientName;
    spec.patientId = GetParam().patientId;
    const auto r = runTool("storescu", {"-aec", kAe, "127.0.0.1", portArg(), fixture(spec, "name.dcm")});
    ASSERT_EQ(1u, recorder().count()) << str(r.output);
    const Notice n = recorder().notices()[0];
    EXPECT_EQ(GetParam().wantName, n.attributes[FERROLINK_PATIENTS_NAME]);
    EXPECT_EQ(GetParam().wantId, n.attributes[FERROLINK_PATIENT_ID]);
    // The folder is named by the decoded ID, as every reader computes it from the record.
    spec.patientId = GetParam().wantId;
    EXPECT_EQ(expectedPath(spec), n.fileName);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(n.fileName)));
}

INSTANTIATE_TEST_SUITE_P(Ferrolink, PatientNames, ::testing::ValuesIn(kNameCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(FerrolinkService, StopsAndStartsAgainOnTheSamePort)
{
    ASSERT_EQ(FERROLINK_OK, bounded([] { return dicom_storescp_terminate(); }));
    EXPECT_EQ(0, dicom_storescp_isrunning());
    EXPECT_NE(0, runTool("echoscu", {"-aec", kAe, "127.0.0.1", portArg()}, 30s).exitCode);
    ASSERT_EQ(FERROLINK_OK, bounded([&] {
                  return dicom_storescp_execute(port_, kAe, folder_.toUtf8().constData(), recordingCallback);
              }));
    EXPECT_NE(0, dicom_storescp_isrunning());
    EXPECT_EQ(0, runTool("echoscu", {"-aec", kAe, "127.0.0.1", portArg()}).exitCode);
}

TEST_F(FerrolinkService, StopWaitsForTheObjectBeingStored)
{
    // An object already taken is stored, recorded and answered before the stop returns: a start
    // that follows (another folder, other settings) never sees a callback of the run before it.
    // The association ends after that object.
    std::promise<void> entered, release;
    auto releaseFuture = release.get_future().share();
    std::atomic<bool> first{true}, recorded{false};
    recorder().reset([&](const Notice&) {
        if (first.exchange(false)) {
            entered.set_value();
            releaseFuture.wait_for(30s);
            recorded = true;
        }
        return 0;
    });
    const ObjectSpec a = freshSpec(), b = freshSpec();
    const QStringList files{fixture(a, "a.dcm"), fixture(b, "b.dcm")};
    auto sender = std::async(std::launch::async, [&] {
        return runTool("storescu", QStringList{"-v", "-aec", kAe, "127.0.0.1", portArg()} + files);
    });
    ASSERT_EQ(std::future_status::ready, entered.get_future().wait_for(30s));
    auto stopping = std::async(std::launch::async, [] { return dicom_storescp_terminate(); });
    EXPECT_EQ(std::future_status::timeout, stopping.wait_for(2s)) << "the stop returned while an object was stored";
    release.set_value();
    ASSERT_EQ(std::future_status::ready, stopping.wait_for(30s));
    EXPECT_EQ(FERROLINK_OK, stopping.get());
    EXPECT_TRUE(recorded) << "the stop returned before the object was recorded";
    EXPECT_EQ(0, dicom_storescp_isrunning());
    const auto sent = sender.get();
    EXPECT_EQ(1, sent.output.count("Received Store Response (Success)")) << str(sent.output);
    EXPECT_EQ(1u, recorder().count()) << "no object after the stop\n" << str(sent.output);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(expectedPath(a))));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(expectedPath(b))));
}

TEST_F(FerrolinkService, SecondStartIsRefusedWhileRunning)
{
    EXPECT_EQ(FERROLINK_ERROR_RUNNING, bounded([&] {
                  return dicom_storescp_execute(freePort(), kAe, folder_.toUtf8().constData(), recordingCallback);
              }));
    EXPECT_NE(0, dicom_storescp_isrunning());
    EXPECT_EQ(0, runTool("echoscu", {"-aec", kAe, "127.0.0.1", portArg()}).exitCode);
}

// Start failures: the call returns its failure at once and nothing runs.
TEST(FerrolinkStart, PortInUseFails)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ASSERT_EQ(0, ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr));
    ASSERT_EQ(0, ::listen(fd, 4));
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    const int port = ntohs(addr.sin_port);
    testsupport::TempDir dir;
    EXPECT_EQ(FERROLINK_ERROR_LISTEN, bounded([&] {
                  return dicom_storescp_execute(port, kAe, dir.path().toUtf8().constData(), recordingCallback);
              }));
    EXPECT_EQ(0, dicom_storescp_isrunning());
    ::close(fd);
}

TEST(FerrolinkStart, PortOfARunningStorescpFails)
{
    const int port = freePort();
    testsupport::TempDir dir;
    QProcess storescp;
    storescp.start("/usr/bin/storescp", {"-od", dir.path(), QString::number(port)});
    ASSERT_TRUE(storescp.waitForStarted(10000));
    ASSERT_TRUE(waitUntil([&] { return runTool("echoscu", {"127.0.0.1", QString::number(port)}, 10s).exitCode == 0; }));
    EXPECT_EQ(FERROLINK_ERROR_LISTEN, bounded([&] {
                  return dicom_storescp_execute(port, kAe, dir.path().toUtf8().constData(), recordingCallback);
              }));
    EXPECT_EQ(0, dicom_storescp_isrunning());
    storescp.kill();
    storescp.waitForFinished(5000);
}

struct ArgumentCase {
    const char* name;
    int32_t port;
    const char* ae;
    const char* folder;  // "<tmp>" stands for a fresh temporary folder
    bool callback;
    int32_t want;
};

const ArgumentCase kArgumentCases[] = {
    {"port_zero", 0, "QUENVAR", "<tmp>", true, FERROLINK_ERROR_ARGUMENT},
    {"port_negative", -5, "QUENVAR", "<tmp>", true, FERROLINK_ERROR_ARGUMENT},
    {"port_too_high", 70000, "QUENVAR", "<tmp>", true, FERROLINK_ERROR_ARGUMENT},
    {"ae_empty", 11112, "", "<tmp>", true, FERROLINK_ERROR_ARGUMENT},
    {"ae_blank", 11112, "   ", "<tmp>", true, FERROLINK_ERROR_ARGUMENT},
    {"ae_null", 11112, nullptr, "<tmp>", true, FERROLINK_ERROR_ARGUMENT},
    {"ae_too_long", 11112, "ABCDEFGHIJKLMNOPQ", "<tmp>", true, FERROLINK_ERROR_ARGUMENT},
    {"ae_backslash", 11112, "A\\B", "<tmp>", true, FERROLINK_ERROR_ARGUMENT},
    {"folder_empty", 11112, "QUENVAR", "", true, FERROLINK_ERROR_ARGUMENT},
    {"folder_null", 11112, "QUENVAR", nullptr, true, FERROLINK_ERROR_ARGUMENT},
    {"no_callback", 11112, "QUENVAR", "<tmp>", false, FERROLINK_ERROR_ARGUMENT},
    {"folder_impossible", 11112, "QUENVAR", "/proc/self/nope/recv", true, FERROLINK_ERROR_FOLDER},
    {"privileged_port", 1, "QUENVAR", "<tmp>", true, FERROLINK_ERROR_LISTEN},
};

class StartArguments : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(StartArguments, AreChecked)
{
    const auto& c = GetParam();
    if (c.want == FERROLINK_ERROR_LISTEN && ::geteuid() == 0) GTEST_SKIP() << "root may open privileged ports";
    testsupport::TempDir dir;
    const std::string folder = c.folder && std::string(c.folder) == "<tmp>" ? dir.path().toStdString()
                                                                           : (c.folder ? c.folder : "");
    const int32_t result = bounded([&] {
        return dicom_storescp_execute(c.port, c.ae, c.folder ? folder.c_str() : nullptr,
                                      c.callback ? recordingCallback : nullptr);
    });
    EXPECT_EQ(c.want, result);
    EXPECT_EQ(0, dicom_storescp_isrunning());
}

INSTANTIATE_TEST_SUITE_P(Ferrolink, StartArguments, ::testing::ValuesIn(kArgumentCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(FerrolinkStart, TerminateWithoutStartIsHarmless)
{
    EXPECT_EQ(FERROLINK_OK, bounded([] { return dicom_storescp_terminate(); }));
    EXPECT_EQ(0, dicom_storescp_isrunning());
}

}  // namespace
