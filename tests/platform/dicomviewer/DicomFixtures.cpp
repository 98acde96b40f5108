#include "DicomFixtures.h"
#include "PixelFragments.h"

#include <cstring>

#include <QFile>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcrleerg.h>
#include <dcmtk/dcmdata/dcrlerp.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmjpeg/djencode.h>
#include <dcmtk/dcmjpeg/djrplol.h>
#include <dcmtk/dcmjpeg/djrploss.h>
#include <dcmtk/dcmjpls/djencode.h>
#include <dcmtk/dcmjpls/djrparam.h>

namespace dicomfixtures {

namespace {
void registerEncoders() {
    static bool done = false;
    if (done) return;
    done = true;
    DJEncoderRegistration::registerCodecs();
    DJLSEncoderRegistration::registerCodecs();
    DcmRLEEncoderRegistration::registerCodecs();
}

std::string pair(const std::pair<double, double>& p) {
    return std::to_string(p.first) + "\\" + std::to_string(p.second);
}
}  // namespace

bool writeXa(const QString& path, const XaFile& s) {
    registerEncoders();
    DcmFileFormat ff;
    DcmDataset* ds = ff.getDataset();
    char uid[100];
    ds->putAndInsertString(DCM_SOPClassUID, UID_XRayAngiographicImageStorage);
    ds->putAndInsertString(DCM_SOPInstanceUID, s.sopUid.empty() ? dcmGenerateUniqueIdentifier(uid, SITE_INSTANCE_UID_ROOT)
                                                                 : s.sopUid.c_str());
    ds->putAndInsertString(DCM_StudyInstanceUID, "1.2.826.0.1.3680043.9.7777.1");
    ds->putAndInsertString(DCM_SeriesInstanceUID, s.seriesUid.c_str());
    ds->putAndInsertString(DCM_Modality, "XA");
    ds->putAndInsertString(DCM_PatientName, s.patientName.c_str());
    ds->putAndInsertString(DCM_PatientID, s.patientId.c_str());
    ds->putAndInsertString(DCM_StudyDate, "20240315");
    if (!s.seriesNumber.empty()) ds->putAndInsertString(DCM_SeriesNumber, s.seriesNumber.c_str());
    if (s.instanceNumber) ds->putAndInsertString(DCM_InstanceNumber, std::to_string(*s.instanceNumber).c_str());
    ds->putAndInsertUint16(DCM_Rows, Uint16(s.rows));
    ds->putAndInsertUint16(DCM_Columns, Uint16(s.columns));
    if (s.frames > 1) ds->putAndInsertString(DCM_NumberOfFrames, std::to_string(s.frames).c_str());
    const int bits = s.colour ? 8 : s.bits;
    ds->putAndInsertUint16(DCM_BitsAllocated, Uint16(bits));
    const int stored = s.bitsStored > 0 && !s.colour ? s.bitsStored : bits;
    ds->putAndInsertUint16(DCM_BitsStored, Uint16(stored));
    ds->putAndInsertUint16(DCM_HighBit, Uint16(stored - 1));
    ds->putAndInsertUint16(DCM_PixelRepresentation, s.isSigned ? 1 : 0);
    ds->putAndInsertUint16(DCM_SamplesPerPixel, s.colour ? 3 : 1);
    ds->putAndInsertString(DCM_PhotometricInterpretation,
                           s.colour ? "RGB" : (s.monochrome1 ? "MONOCHROME1" : "MONOCHROME2"));
    if (s.colour) ds->putAndInsertUint16(DCM_PlanarConfiguration, 0);
    if (s.window) {
        ds->putAndInsertString(DCM_WindowCenter, std::to_string(s.window->first).c_str());
        ds->putAndInsertString(DCM_WindowWidth, std::to_string(s.window->second).c_str());
    }
    if (s.pixelSpacing) ds->putAndInsertString(DCM_PixelSpacing, pair(*s.pixelSpacing).c_str());
    if (s.imagerSpacing) ds->putAndInsertString(DCM_ImagerPixelSpacing, pair(*s.imagerSpacing).c_str());
    if (!s.maskFrames.empty()) {
        DcmItem* item = nullptr;
        ds->findOrCreateSequenceItem(DCM_MaskSubtractionSequence, item, 0);
        item->putAndInsertString(DCM_MaskOperation, "AVG_SUB");
        std::vector<Uint16> numbers(s.maskFrames.begin(), s.maskFrames.end());
        item->putAndInsertUint16Array(DCM_MaskFrameNumbers, numbers.data(), numbers.size());
    }
    const size_t samples = size_t(s.rows) * s.columns * (s.colour ? 3 : 1);
    if (!s.withPixelData) {
        // The header alone: no pixel values are made.
    } else if (bits == 8) {
        std::vector<Uint8> data(samples * s.frames);
        size_t i = 0;
        for (int f = 0; f < s.frames; ++f)
            for (int y = 0; y < s.rows; ++y)
                for (int x = 0; x < s.columns; ++x) {
                    const int v = s.pixel(f, x, y);
                    data[i++] = Uint8(v);
                    if (s.colour) {
                        data[i++] = Uint8(v + 1);
                        data[i++] = Uint8(v + 2);
                    }
                }
        ds->putAndInsertUint8Array(DCM_PixelData, data.data(), data.size());
    } else {
        std::vector<Uint16> data(samples * s.frames);
        size_t i = 0;
        for (int f = 0; f < s.frames; ++f)
            for (int y = 0; y < s.rows; ++y)
                for (int x = 0; x < s.columns; ++x) data[i++] = Uint16(Sint16(s.pixel(f, x, y)));
        ds->putAndInsertUint16Array(DCM_PixelData, data.data(), data.size());
    }
    E_TransferSyntax xfer = EXS_LittleEndianExplicit;
    OFCondition status = EC_Normal;
    const DJ_RPLossy lossy(95);
    const DJ_RPLossless lossless;
    const DJ_RPLossless losslessSv7(7, 0);
    const DJLSRepresentationParameter ls;
    const DcmRLERepresentationParameter rle;
    switch (s.encoding) {
        case Encoding::Native: break;
        case Encoding::JpegBaseline:
            xfer = EXS_JPEGProcess1;
            status = ds->chooseRepresentation(xfer, &lossy);
            break;
        case Encoding::JpegLossless:
            xfer = EXS_JPEGProcess14SV1;
            status = ds->chooseRepresentation(xfer, &lossless);
            break;
        case Encoding::JpegLosslessProcess14:
            xfer = EXS_JPEGProcess14;
            status = ds->chooseRepresentation(xfer, &losslessSv7);
            break;
        case Encoding::JpegLs:
            xfer = EXS_JPEGLSLossless;
            status = ds->chooseRepresentation(xfer, &ls);
            break;
        case Encoding::Rle:
            xfer = EXS_RLELossless;
            status = ds->chooseRepresentation(xfer, &rle);
            break;
    }
    if (status.bad() || !ds->canWriteXfer(xfer)) return false;
    return ff.saveFile(QFile::encodeName(path).constData(), xfer).good();
}

bool writeLargeXa(const QString& path, const XaFile& s) {
    XaFile header = s;
    header.withPixelData = false;
    header.encoding = Encoding::Native;
    header.colour = false;
    // The header's pixel values are thrown away: keep them cheap.
    header.pixel = [](int, int, int) { return 0; };
    header.frames = 1;
    if (!writeXa(path, header)) return false;
    // Number of Frames, then the pixel data (the last element) appended as OW/OB.
    DcmFileFormat ff;
    if (ff.loadFile(QFile::encodeName(path).constData()).bad()) return false;
    if (s.frames > 1) ff.getDataset()->putAndInsertString(DCM_NumberOfFrames, std::to_string(s.frames).c_str());
    if (ff.saveFile(QFile::encodeName(path).constData(), EXS_LittleEndianExplicit).bad()) return false;
    QFile out(path);
    if (!out.open(QIODevice::Append)) return false;
    const int bytes = s.bits == 8 ? 1 : 2;
    const quint32 length = quint32(size_t(s.rows) * s.columns * s.frames * bytes);
    const uint16_t tag[2] = {0x7FE0, 0x0010};
    out.write(reinterpret_cast<const char*>(tag), 4);
    out.write(bytes == 1 ? "OB" : "OW", 2);
    out.write("\0\0", 2);
    out.write(reinterpret_cast<const char*>(&length), 4);
    std::vector<char> frame(size_t(s.rows) * s.columns * bytes);
    for (int f = 0; f < s.frames; ++f) {
        size_t i = 0;
        for (int y = 0; y < s.rows; ++y)
            for (int x = 0; x < s.columns; ++x) {
                const int v = s.pixel(f, x, y);
                if (bytes == 1) {
                    frame[i++] = char(v);
                } else {
                    const auto w = uint16_t(Sint16(v));
                    std::memcpy(frame.data() + i, &w, 2);
                    i += 2;
                }
            }
        if (out.write(frame.data(), qint64(frame.size())) != qint64(frame.size())) return false;
    }
    return out.flush();
}

bool writeXaWithPixelData(const QString& path, XaFile header, E_TransferSyntax xfer,
                          const std::vector<std::vector<uint8_t>>& fragments) {
    header.withPixelData = false;
    if (!writeXa(path, header)) return false;
    DcmFileFormat ff;
    const QByteArray local = QFile::encodeName(path);
    if (ff.loadFile(local.constData()).bad()) return false;
    DcmDataset* ds = ff.getDataset();
    if (!DcmXfer(xfer).isEncapsulated()) {
        std::vector<uint8_t> bytes = fragments.at(0);
        if (bytes.size() % 2) bytes.push_back(0);
        ds->putAndInsertUint8Array(DCM_PixelData, bytes.data(), Uint32(bytes.size()));
        return ff.saveFile(local.constData(), xfer).good();
    }
    putFragments(*ds, xfer, fragments);
    return ff.saveFile(local.constData(), xfer).good();
}

}  // namespace dicomfixtures
