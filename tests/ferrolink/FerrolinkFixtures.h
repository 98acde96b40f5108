// DICOM objects, peers and a recording callback for the Ferrolink tests.
#pragma once

#include "ferrolink.h"

#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class DcmDataset;

namespace fltest {

// One object to build; an empty UID leaves the attribute out.
struct ObjectSpec {
    std::string sopUid;
    std::string studyUid;
    std::string seriesUid;
    std::string modality = "XA";
    std::string patientId = "P001";
    std::string patientName = "TEST^PATIENT";  // raw bytes in the character set below
    std::string charset;                       // (0008,0005); empty leaves it out
    std::string seriesNumber = "1";
    std::string instanceNumber = "1";
    unsigned rows = 16;
    unsigned columns = 16;
    unsigned frames = 1;
    unsigned bits = 16;
};

std::string newUid();
// A spec with fresh SOP, study and series UIDs.
ObjectSpec freshSpec();
// The dataset of spec (multi-frame XA when frames > 1). Caller owns it.
DcmDataset* makeDataset(const ObjectSpec& spec);
// Writes spec as a file (explicit little endian). Returns false when writing fails.
bool writeObject(const ObjectSpec& spec, const QString& path);

struct ToolResult {
    int exitCode = -1;     // -1: did not start, crashed or timed out
    QString output;        // stdout and stderr together
};
// Runs a DCMTK tool from /usr/bin with TCP_NODELAY=1; killed after timeout.
ToolResult runTool(const QString& program, const QStringList& args,
                   std::chrono::milliseconds timeout = std::chrono::seconds(60));

// A TCP port on 127.0.0.1 that was free a moment ago.
int freePort();

// C-STORE over one association with the test's own SCU (DCMTK's tools refuse to send some
// malformed objects). claimedSopUids gives the Affected SOP Instance UID of each request.
// Returns the DIMSE status of each request, -1 where none came; empty when no association.
std::vector<int> storeOverOneAssociation(int port, const char* calledAe, const std::vector<DcmDataset*>& datasets,
                                         const std::vector<std::string>& claimedSopUids);

// A dataset's bytes as a peer sends them (explicit VR little endian), and the request's UID.
struct RawObject {
    std::string claimedSopUid;
    std::string bytes;
};
// The dataset encoded in explicit VR little endian.
std::string encodedDataset(DcmDataset& dataset);
// C-STORE of raw dataset bytes over one association (X-Ray Angiographic, explicit little endian):
// whatever the bytes hold, they are sent as they are. Returns the status of each request, -1
// where none came; empty when no association.
std::vector<int> storeRawOverOneAssociation(int port, const char* calledAe, const std::vector<RawObject>& objects);

// What the callback saw for one object.
struct Notice {
    int32_t status = 0;
    std::array<std::string, FERROLINK_ATTRIBUTE_COUNT> attributes;
    std::string fileName;
    int32_t threadNumber = 0;
    std::string callingAeTitle;
    int32_t refusal = 0;
    bool fileComplete = false;  // the file existed with content while the callback ran
};

// Records every callback; decide() gives the callback's result (0 unless set). The question before
// a copy is named (FERROLINK_STATUS_PLACING) is answered with placing, which reset() sets as well.
class Recorder {
public:
    void reset(std::function<int32_t(const Notice&)> decide = {}, int32_t placing = FERROLINK_PLACING_UNKNOWN);
    std::vector<Notice> notices();
    std::size_t count();
    int32_t record(const int32_t* status, const ReceivedFileNotice* notice);

private:
    std::mutex mutex_;
    std::vector<Notice> notices_;
    std::function<int32_t(const Notice&)> decide_;
    std::atomic<int32_t> placing_{FERROLINK_PLACING_UNKNOWN};
};

Recorder& recorder();
int32_t recordingCallback(const int32_t* status, const ReceivedFileNotice* notice);

// Waits until pred() holds or timeout passes; returns pred().
bool waitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Every regular file below dir (recursively), as paths relative to dir with '/'.
QStringList filesBelow(const QString& dir);

}  // namespace fltest
