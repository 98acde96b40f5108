// DICOM objects, peers and a recording callback for the Ferrolink tests.
#include "FerrolinkFixtures.h"
#include "FreePort.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctk.h>
#include <dcmtk/dcmnet/assoc.h>
#include <dcmtk/dcmnet/dimse.h>
#include <dcmtk/dcmnet/dul.h>

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QProcessEnvironment>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <thread>

namespace fltest {

std::string newUid()
{
    char uid[100];
    return dcmGenerateUniqueIdentifier(uid, SITE_INSTANCE_UID_ROOT);
}

ObjectSpec freshSpec()
{
    ObjectSpec s;
    s.sopUid = newUid();
    s.studyUid = newUid();
    s.seriesUid = newUid();
    return s;
}

DcmDataset* makeDataset(const ObjectSpec& spec)
{
    auto* ds = new DcmDataset;
    auto put = [ds](const DcmTagKey& tag, const std::string& v) {
        if (!v.empty()) ds->putAndInsertString(tag, v.c_str());
    };
    put(DCM_SpecificCharacterSet, spec.charset);
    put(DCM_SOPClassUID, UID_XRayAngiographicImageStorage);
    put(DCM_SOPInstanceUID, spec.sopUid);
    put(DCM_StudyInstanceUID, spec.studyUid);
    put(DCM_SeriesInstanceUID, spec.seriesUid);
    put(DCM_Modality, spec.modality);
    put(DCM_PatientID, spec.patientId);
    put(DCM_PatientName, spec.patientName);
    put(DCM_PatientSex, "M");
    put(DCM_PatientAge, "063Y");
    put(DCM_StudyDate, "20240102");
    put(DCM_StudyTime, "101500");
    put(DCM_SeriesNumber, spec.seriesNumber);
    put(DCM_InstanceNumber, spec.instanceNumber);
    ds->putAndInsertUint16(DCM_SamplesPerPixel, 1);
    put(DCM_PhotometricInterpretation, "MONOCHROME2");
    ds->putAndInsertUint16(DCM_Rows, static_cast<Uint16>(spec.rows));
    ds->putAndInsertUint16(DCM_Columns, static_cast<Uint16>(spec.columns));
    ds->putAndInsertUint16(DCM_BitsAllocated, static_cast<Uint16>(spec.bits));
    ds->putAndInsertUint16(DCM_BitsStored, static_cast<Uint16>(spec.bits));
    ds->putAndInsertUint16(DCM_HighBit, static_cast<Uint16>(spec.bits - 1));
    ds->putAndInsertUint16(DCM_PixelRepresentation, 0);
    if (spec.frames > 1) put(DCM_NumberOfFrames, std::to_string(spec.frames));
    const std::size_t samples = std::size_t(spec.rows) * spec.columns * spec.frames;
    if (spec.bits == 8) {
        std::vector<Uint8> pixels(samples);
        for (std::size_t i = 0; i < samples; ++i) pixels[i] = static_cast<Uint8>(i * 7);
        ds->putAndInsertUint8Array(DCM_PixelData, pixels.data(), pixels.size());
    } else {
        std::vector<Uint16> pixels(samples);
        for (std::size_t i = 0; i < samples; ++i) pixels[i] = static_cast<Uint16>(i * 13);
        ds->putAndInsertUint16Array(DCM_PixelData, pixels.data(), pixels.size());
    }
    return ds;
}

bool writeObject(const ObjectSpec& spec, const QString& path)
{
    DcmFileFormat file(makeDataset(spec), OFFalse);
    return file.saveFile(path.toUtf8().constData(), EXS_LittleEndianExplicit).good();
}

ToolResult runTool(const QString& program, const QStringList& args, std::chrono::milliseconds timeout)
{
    QProcess process;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("TCP_NODELAY", "1");
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start("/usr/bin/" + program, args);
    ToolResult result;
    if (!process.waitForStarted(10000)) return result;
    if (!process.waitForFinished(static_cast<int>(timeout.count()))) {
        process.kill();
        process.waitForFinished(5000);
        result.output = QString::fromLocal8Bit(process.readAll());
        return result;
    }
    result.output = QString::fromLocal8Bit(process.readAll());
    if (process.exitStatus() == QProcess::NormalExit) result.exitCode = process.exitCode();
    return result;
}

int freePort()
{
    return testsupport::freeListeningPort();
}

namespace {

// An association for X-Ray Angiographic objects in explicit little endian; null when refused.
T_ASC_Association* openAssociation(int port, const char* calledAe, T_ASC_Network*& net)
{
    net = nullptr;
    if (ASC_initializeNetwork(NET_REQUESTOR, 0, 30, &net).bad()) return nullptr;
    T_ASC_Parameters* params = nullptr;
    ASC_createAssociationParameters(&params, ASC_DEFAULTMAXPDU);
    ASC_setAPTitles(params, "TESTSCU", calledAe, nullptr);
    const std::string peer = "127.0.0.1:" + std::to_string(port);
    ASC_setPresentationAddresses(params, "localhost", peer.c_str());
    const char* syntaxes[] = {UID_LittleEndianExplicitTransferSyntax};
    ASC_addPresentationContext(params, 1, UID_XRayAngiographicImageStorage, syntaxes, 1);
    T_ASC_Association* assoc = nullptr;
    if (ASC_requestAssociation(net, params, &assoc).bad() || ASC_countAcceptedPresentationContexts(params) == 0) {
        if (assoc) ASC_destroyAssociation(&assoc);
        else ASC_destroyAssociationParameters(&params);
        ASC_dropNetwork(&net);
        return nullptr;
    }
    return assoc;
}

void closeAssociation(T_ASC_Association* assoc, T_ASC_Network* net)
{
    if (ASC_releaseAssociation(assoc).bad()) ASC_abortAssociation(assoc);
    ASC_destroyAssociation(&assoc);
    ASC_dropNetwork(&net);
}

}  // namespace

std::vector<int> storeOverOneAssociation(int port, const char* calledAe, const std::vector<DcmDataset*>& datasets,
                                         const std::vector<std::string>& claimedSopUids)
{
    std::vector<int> statuses;
    T_ASC_Network* net = nullptr;
    T_ASC_Association* assoc = openAssociation(port, calledAe, net);
    if (!assoc) return statuses;
    for (std::size_t i = 0; i < datasets.size(); ++i) {
        T_DIMSE_C_StoreRQ request{};
        request.MessageID = assoc->nextMsgID++;
        OFStandard::strlcpy(request.AffectedSOPClassUID, UID_XRayAngiographicImageStorage,
                            sizeof request.AffectedSOPClassUID);
        OFStandard::strlcpy(request.AffectedSOPInstanceUID, claimedSopUids.at(i).c_str(),
                            sizeof request.AffectedSOPInstanceUID);
        request.DataSetType = DIMSE_DATASET_PRESENT;
        request.Priority = DIMSE_PRIORITY_MEDIUM;
        T_DIMSE_C_StoreRSP response{};
        DcmDataset* detail = nullptr;
        const OFCondition cond = DIMSE_storeUser(assoc, 1, &request, nullptr, datasets[i], nullptr, nullptr,
                                                 DIMSE_NONBLOCKING, 30, &response, &detail);
        delete detail;
        statuses.push_back(cond.good() ? response.DimseStatus : -1);
        if (cond.bad()) break;
    }
    closeAssociation(assoc, net);
    return statuses;
}

namespace {

class StringSink : public DcmConsumer {
public:
    explicit StringSink(std::string& out) : out_(out) {}
    OFBool good() const override { return OFTrue; }
    OFCondition status() const override { return EC_Normal; }
    OFBool isFlushed() const override { return OFTrue; }
    offile_off_t avail() const override { return 1 << 30; }
    offile_off_t write(const void* buf, offile_off_t length) override
    {
        out_.append(static_cast<const char*>(buf), static_cast<std::size_t>(length));
        return length;
    }
    void flush() override {}

private:
    std::string& out_;
};

class StringStream : public DcmOutputStream {
public:
    explicit StringStream(StringSink& sink) : DcmOutputStream(&sink) {}
};

std::string encode(DcmDataset& dataset, E_TransferSyntax xfer, E_GrpLenEncoding groupLength)
{
    std::string out;
    StringSink sink(out);
    StringStream stream(sink);
    dataset.computeGroupLengthAndPadding(groupLength, EPD_noChange, xfer, EET_ExplicitLength);
    dataset.transferInit();
    dataset.write(stream, xfer, EET_ExplicitLength, nullptr, groupLength);
    dataset.transferEnd();
    return out;
}

bool sendPdv(T_ASC_Association* assoc, DUL_DATAPDV type, const std::string& bytes)
{
    DUL_PDV pdv{};
    pdv.fragmentLength = bytes.size();
    pdv.presentationContextID = 1;
    pdv.pdvType = type;
    pdv.lastPDV = OFTrue;
    pdv.data = const_cast<char*>(bytes.data());
    DUL_PDVLIST list{};
    list.count = 1;
    list.pdv = &pdv;
    return DUL_WritePDVs(&assoc->DULassociation, &list).good();
}

}  // namespace

std::string encodedDataset(DcmDataset& dataset)
{
    return encode(dataset, EXS_LittleEndianExplicit, EGL_noChange);
}

std::vector<int> storeRawOverOneAssociation(int port, const char* calledAe, const std::vector<RawObject>& objects)
{
    std::vector<int> statuses;
    T_ASC_Network* net = nullptr;
    T_ASC_Association* assoc = openAssociation(port, calledAe, net);
    if (!assoc) return statuses;
    Uint16 messageId = 1;
    for (const RawObject& o : objects) {
        DcmDataset command;
        command.putAndInsertString(DCM_AffectedSOPClassUID, UID_XRayAngiographicImageStorage);
        command.putAndInsertUint16(DCM_CommandField, 0x0001);
        command.putAndInsertUint16(DCM_MessageID, messageId++);
        command.putAndInsertUint16(DCM_Priority, 0);
        command.putAndInsertUint16(DCM_CommandDataSetType, 0x0000);
        command.putAndInsertString(DCM_AffectedSOPInstanceUID, o.claimedSopUid.c_str());
        if (!sendPdv(assoc, DUL_COMMANDPDV, encode(command, EXS_LittleEndianImplicit, EGL_withGL))
            || !sendPdv(assoc, DUL_DATASETPDV, o.bytes)) {
            statuses.push_back(-1);
            break;
        }
        T_DIMSE_Message response{};
        T_ASC_PresentationContextID presId = 0;
        DcmDataset* detail = nullptr;
        const OFCondition cond = DIMSE_receiveCommand(assoc, DIMSE_BLOCKING, 30, &presId, &response, &detail);
        delete detail;
        const bool answered = cond.good() && response.CommandField == DIMSE_C_STORE_RSP;
        statuses.push_back(answered ? response.msg.CStoreRSP.DimseStatus : -1);
        if (!answered) break;
    }
    closeAssociation(assoc, net);
    return statuses;
}

void Recorder::reset(std::function<int32_t(const Notice&)> decide, int32_t placing)
{
    std::lock_guard lock(mutex_);
    notices_.clear();
    decide_ = std::move(decide);
    placing_ = placing;
}

std::vector<Notice> Recorder::notices()
{
    std::lock_guard lock(mutex_);
    return notices_;
}

std::size_t Recorder::count()
{
    std::lock_guard lock(mutex_);
    return notices_.size();
}

int32_t Recorder::record(const int32_t* status, const ReceivedFileNotice* notice)
{
    // Asked before a copy is named: unless set, every copy is noted, as for a host that does not say.
    if (*status == FERROLINK_STATUS_PLACING) return placing_;
    Notice n;
    n.status = *status;
    for (std::size_t i = 0; i < n.attributes.size(); ++i) {
        const char* entry = notice->attributes->entry[i];
        n.attributes[i] = entry ? entry : "";
    }
    n.fileName = notice->fileName;
    n.threadNumber = notice->threadNumber;
    n.callingAeTitle = notice->callingAeTitle;
    n.refusal = notice->refusal;
    std::error_code ec;
    n.fileComplete = std::filesystem::file_size(n.fileName, ec) > 0 && !ec;
    std::function<int32_t(const Notice&)> decide;
    {
        std::lock_guard lock(mutex_);
        decide = decide_;
    }
    const int32_t result = decide ? decide(n) : 0;
    std::lock_guard lock(mutex_);
    notices_.push_back(std::move(n));
    return result;
}

Recorder& recorder()
{
    static Recorder r;
    return r;
}

int32_t recordingCallback(const int32_t* status, const ReceivedFileNotice* notice)
{
    return recorder().record(status, notice);
}

bool waitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return pred();
}

QStringList filesBelow(const QString& dir)
{
    QStringList files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    const QDir base(dir);
    while (it.hasNext()) {
        const QString file = base.relativeFilePath(it.next());
        // The service's note slots between two objects: empty, at the top; and the folder's mark.
        if (file.startsWith(".naming-") && it.fileInfo().size() == 0) continue;
        if (file == ".receive-folder-id") continue;
        files << file;
    }
    files.sort();
    return files;
}

}  // namespace fltest
