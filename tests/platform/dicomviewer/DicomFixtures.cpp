#include "DicomFixtures.h"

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
    ds->putAndInsertUint16(DCM_BitsStored, Uint16(bits));
    ds->putAndInsertUint16(DCM_HighBit, Uint16(bits - 1));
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
    if (bits == 8) {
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
    if (!s.withPixelData) delete ds->remove(DCM_PixelData);
    E_TransferSyntax xfer = EXS_LittleEndianExplicit;
    OFCondition status = EC_Normal;
    const DJ_RPLossy lossy(95);
    const DJ_RPLossless lossless;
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

}  // namespace dicomfixtures
