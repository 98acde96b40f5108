// Viewer benchmark: a 96-frame 512x512 JPEG baseline XA run; time to the first frame on
// screen and stepping rate, beside DCMTK's dcmdjpeg decoding the same file.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QWindow>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmjpeg/djencode.h>
#include <dcmtk/dcmjpeg/djrploss.h>
#include <dcmtk/oflog/oflog.h>

#include "dicomviewer/DicomView.h"

namespace {

constexpr int kFrames = 96;
constexpr int kSize = 512;

bool makeRun(const QString& path) {
    DJEncoderRegistration::registerCodecs();
    DcmFileFormat ff;
    DcmDataset* ds = ff.getDataset();
    char uid[100];
    ds->putAndInsertString(DCM_SOPClassUID, UID_XRayAngiographicImageStorage);
    ds->putAndInsertString(DCM_SOPInstanceUID, dcmGenerateUniqueIdentifier(uid, SITE_INSTANCE_UID_ROOT));
    ds->putAndInsertString(DCM_SeriesInstanceUID, dcmGenerateUniqueIdentifier(uid, SITE_SERIES_UID_ROOT));
    ds->putAndInsertString(DCM_Modality, "XA");
    ds->putAndInsertString(DCM_PatientName, "Bench^Run");
    ds->putAndInsertUint16(DCM_Rows, kSize);
    ds->putAndInsertUint16(DCM_Columns, kSize);
    ds->putAndInsertString(DCM_NumberOfFrames, std::to_string(kFrames).c_str());
    ds->putAndInsertUint16(DCM_BitsAllocated, 8);
    ds->putAndInsertUint16(DCM_BitsStored, 8);
    ds->putAndInsertUint16(DCM_HighBit, 7);
    ds->putAndInsertUint16(DCM_PixelRepresentation, 0);
    ds->putAndInsertUint16(DCM_SamplesPerPixel, 1);
    ds->putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME2");
    ds->putAndInsertString(DCM_WindowCenter, "128");
    ds->putAndInsertString(DCM_WindowWidth, "256");
    std::vector<Uint8> pixels(size_t(kFrames) * kSize * kSize);
    uint32_t noise = 12345;
    for (int f = 0; f < kFrames; ++f) {
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                noise = noise * 1664525u + 1013904223u;
                // A background ramp, a vessel-like band that moves with the frame, some noise.
                const double band = std::exp(-std::pow((x - 100 - 3 * f - 0.3 * y) / 12.0, 2)) * 90;
                const int v = 60 + (x + y) / 8 - int(band) + int(noise >> 28);
                pixels[(size_t(f) * kSize + y) * kSize + x] = Uint8(std::clamp(v, 0, 255));
            }
        }
    }
    ds->putAndInsertUint8Array(DCM_PixelData, pixels.data(), pixels.size());
    const DJ_RPLossy params(90);
    if (ds->chooseRepresentation(EXS_JPEGProcess1, &params).bad()) return false;
    return ff.saveFile(QFile::encodeName(path).constData(), EXS_JPEGProcess1).good();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    OFLog::configure(OFLogger::WARN_LOG_LEVEL);
    QTemporaryDir dir;
    const QString file = dir.filePath("run.dcm");
    if (!makeRun(file)) {
        std::fprintf(stderr, "cannot write the benchmark file\n");
        return 1;
    }
    std::printf("file: %d frames %dx%d JPEG baseline, %lld bytes\n", kFrames, kSize, kSize,
                QFileInfo(file).size());

    dicomviewer::DicomView view;
    view.setOverlayText(qEnvironmentVariableIsEmpty("NO_OVERLAY"));
    view.resize(800, 800);
    view.show();
    QElapsedTimer exposed;
    exposed.start();
    while (!(view.windowHandle() && view.windowHandle()->isExposed()) && exposed.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!view.windowHandle() || !view.windowHandle()->isExposed()) {
        std::fprintf(stderr, "the view was not exposed\n");
        return 1;
    }

    constexpr int kRuns = 9;
    std::vector<double> first;
    std::vector<double> fps;
    std::vector<double> firstPass;
    for (int run = 0; run < kRuns; ++run) {
        view.clear();
        view.repaint();
        QElapsedTimer t;
        t.start();
        if (!view.setFile(file)) {
            std::fprintf(stderr, "cannot show the file: %s\n", qPrintable(view.message()));
            return 1;
        }
        view.repaint();
        first.push_back(t.nsecsElapsed() / 1e9);
        // Steps through every frame several times (the first pass may wait for the decode).
        for (int pass = 0; pass < 3; ++pass) {
            QElapsedTimer s;
            s.start();
            for (int k = 0; k < kFrames; ++k) {
                view.nextFrame();
                view.repaint();
            }
            (pass > 0 ? fps : firstPass).push_back(kFrames / (s.nsecsElapsed() / 1e9));
        }
    }

    std::vector<double> tool;
    const QString out = dir.filePath("plain.dcm");
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer t;
        t.start();
        const int rc = QProcess::execute(QStringLiteral("dcmdjpeg"), {file, out});
        if (rc != 0) {
            std::fprintf(stderr, "dcmdjpeg failed (%d)\n", rc);
            return 1;
        }
        tool.push_back(t.nsecsElapsed() / 1e9);
    }

    const double firstMedian = median(first);
    const double toolMedian = median(tool);
    std::printf("first frame on screen: %.4f s (median of %d; target < 0.3 s)\n", firstMedian, kRuns);
    std::printf("stepping: %.0f frames/s at 800x800 (median of %zu passes; target >= 100)\n", median(fps),
                fps.size());
    std::printf("first pass right after loading (decode in the background, every frame rendered): %.0f frames/s\n",
                median(firstPass));
    std::printf("dcmdjpeg, whole file: %.4f s (median of 5)\n", toolMedian);
    std::printf("ratio first frame / dcmdjpeg: %.3f\n", firstMedian / toolMedian);
    return 0;
}
