// Viewer benchmark on real-size DSA runs: 1024x1024, 16 bits allocated, 12 stored, 30, 100
// and 300 frames, uncompressed and JPEG lossless. For each run, in a process of its own: time
// to the first frame on screen, frames/s of the first pass right after opening, frames/s of
// later passes and of stepping inside the decoded window, and peak resident memory; beside
// it DCMTK's dcmdjpeg decoding the same file.
// Then the formats DCMTK decodes in helper processes (RLE, JPEG baseline, 12-bit JPEG,
// JPEG-LS; 300 frames): the same figures with the helpers and with the same frames decoded in
// the viewer's own process, side by side, medians of repeated runs, and the helpers' memory.
//
//   viewer                 all of it
//   viewer --helpers       only the helpers against in-process decoding
//   viewer --run FILE [--in-process]   measures one file (used by the above)
//   viewer --make FILE N raw|jll|rle|baseline|extended|jpegls   writes a run of N frames
//   viewer --decoders FILE  ms per frame of our lossless JPEG decoder and of DCMTK's
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QWindow>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmdata/dcrleerg.h>
#include <dcmtk/dcmdata/dcrlerp.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmjpeg/djcparam.h>
#include <dcmtk/dcmjpeg/djdijg12.h>
#include <dcmtk/dcmjpeg/djdijg16.h>
#include <dcmtk/dcmjpeg/djencode.h>
#include <dcmtk/dcmjpeg/djrplol.h>
#include <dcmtk/dcmjpeg/djrploss.h>
#include <dcmtk/dcmjpls/djencode.h>
#include <dcmtk/dcmjpls/djrparam.h>
#include <dcmtk/oflog/oflog.h>

#include "dicomviewer/DecoderProcess.h"
#include "dicomviewer/DicomView.h"
#include "dicomviewer/FrameCheck.h"
#include "dicomviewer/ImageDocument.h"
#include "dicomviewer/LosslessJpeg.h"

namespace {

constexpr int kSize = 1024;
constexpr int kViewSize = 800;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Peak resident memory of process `pid` in MB (VmHWM), 0 when it cannot be read.
double peakRssMb(const QString& pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    return 0;
}

// Peak resident memory of this process in MB.
double peakRssMb() {
    if (const double mb = peakRssMb(QStringLiteral("self")); mb > 0) return mb;
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

// The decoding helpers this process started: how many, and the largest and summed peak
// resident memory in MB, read while they still run.
struct HelperMemory {
    int count = 0;
    double largestMb = 0;
    double totalMb = 0;
};
HelperMemory helperMemory() {
    HelperMemory out;
    const QString self = QString::number(QCoreApplication::applicationPid());
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        // pid (comm) state ppid ...
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        const qsizetype open = line.indexOf('(');
        if (close < 0 || open < 0 || line.mid(open + 1, close - open - 1) != "framedecoder") continue;
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() < 2 || fields[1] != self.toLatin1()) continue;
        const double mb = peakRssMb(pid);
        ++out.count;
        out.largestMb = std::max(out.largestMb, mb);
        out.totalMb += mb;
    }
    return out;
}

enum class Encoding { Raw, JpegLossless, Rle, JpegBaseline, JpegExtended, JpegLs };

struct EncodingName {
    Encoding encoding;
    const char* option;
    const char* title;
};
const EncodingName kEncodings[] = {
    {Encoding::Raw, "raw", "uncompressed"},
    {Encoding::JpegLossless, "jll", "JPEG lossless"},
    {Encoding::Rle, "rle", "RLE"},
    {Encoding::JpegBaseline, "baseline", "JPEG baseline 8-bit"},
    {Encoding::JpegExtended, "extended", "JPEG 12-bit"},
    {Encoding::JpegLs, "jpegls", "JPEG-LS"},
};

const EncodingName& nameOf(Encoding e) {
    for (const auto& n : kEncodings)
        if (n.encoding == e) return n;
    return kEncodings[0];
}

// A DSA-like run: a background ramp, a contrast band that moves with the frame, and noise,
// 12 bits stored in 16 (8 bits for JPEG baseline).
bool makeRun(const QString& path, int frames, Encoding encoding) {
    const bool eightBits = encoding == Encoding::JpegBaseline;
    DcmFileFormat ff;
    DcmDataset* ds = ff.getDataset();
    char uid[100];
    ds->putAndInsertString(DCM_SOPClassUID, UID_XRayAngiographicImageStorage);
    ds->putAndInsertString(DCM_SOPInstanceUID, dcmGenerateUniqueIdentifier(uid, SITE_INSTANCE_UID_ROOT));
    ds->putAndInsertString(DCM_SeriesInstanceUID, dcmGenerateUniqueIdentifier(uid, SITE_SERIES_UID_ROOT));
    ds->putAndInsertString(DCM_StudyInstanceUID, dcmGenerateUniqueIdentifier(uid, SITE_STUDY_UID_ROOT));
    ds->putAndInsertString(DCM_Modality, "XA");
    ds->putAndInsertString(DCM_PatientName, "Bench^Run");
    ds->putAndInsertString(DCM_PatientID, "BENCH");
    ds->putAndInsertString(DCM_SeriesNumber, "1");
    ds->putAndInsertString(DCM_InstanceNumber, "1");
    ds->putAndInsertUint16(DCM_Rows, kSize);
    ds->putAndInsertUint16(DCM_Columns, kSize);
    ds->putAndInsertString(DCM_NumberOfFrames, std::to_string(frames).c_str());
    ds->putAndInsertUint16(DCM_BitsAllocated, eightBits ? 8 : 16);
    ds->putAndInsertUint16(DCM_BitsStored, eightBits ? 8 : 12);
    ds->putAndInsertUint16(DCM_HighBit, eightBits ? 7 : 11);
    ds->putAndInsertUint16(DCM_PixelRepresentation, 0);
    ds->putAndInsertUint16(DCM_SamplesPerPixel, 1);
    ds->putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME2");
    ds->putAndInsertString(DCM_WindowCenter, eightBits ? "128" : "2048");
    ds->putAndInsertString(DCM_WindowWidth, eightBits ? "256" : "4096");
    ds->putAndInsertString(DCM_ImagerPixelSpacing, "0.2\\0.2");
    std::vector<Uint16> pixels(size_t(frames) * kSize * kSize);
    std::vector<int> band(4 * kSize);
    for (size_t i = 0; i < band.size(); ++i) band[i] = int(std::exp(-std::pow((int(i) - 2 * kSize) / 24.0, 2)) * 1400);
    uint32_t noise = 12345;
    for (int f = 0; f < frames; ++f) {
        for (int y = 0; y < kSize; ++y) {
            Uint16* line = pixels.data() + (size_t(f) * kSize + y) * kSize;
            for (int x = 0; x < kSize; ++x) {
                noise = noise * 1664525u + 1013904223u;
                const int offset = std::clamp(x - 200 - 3 * f - y * 3 / 10 + 2 * kSize, 0, 4 * kSize - 1);
                const int v = 900 + (x + y) + (f % 2) * 3 - band[size_t(offset)] + int(noise >> 27);
                line[x] = Uint16(std::clamp(v, 0, 4095));
            }
        }
    }
    if (eightBits) {
        std::vector<Uint8> bytes(pixels.size());
        for (size_t i = 0; i < pixels.size(); ++i) bytes[i] = Uint8(pixels[i] >> 4);
        pixels = {};
        ds->putAndInsertUint8Array(DCM_PixelData, bytes.data(), bytes.size());
    } else {
        ds->putAndInsertUint16Array(DCM_PixelData, pixels.data(), pixels.size());
        pixels = {};
    }
    E_TransferSyntax xfer = EXS_LittleEndianExplicit;
    const DJ_RPLossless lossless;
    const DJ_RPLossy lossy(90);
    const DcmRLERepresentationParameter rle;
    const DJLSRepresentationParameter ls;
    const DcmRepresentationParameter* params = nullptr;
    switch (encoding) {
        case Encoding::Raw: break;
        case Encoding::JpegLossless: xfer = EXS_JPEGProcess14SV1, params = &lossless; break;
        case Encoding::Rle: xfer = EXS_RLELossless, params = &rle; break;
        case Encoding::JpegBaseline: xfer = EXS_JPEGProcess1, params = &lossy; break;
        case Encoding::JpegExtended: xfer = EXS_JPEGProcess2_4, params = &lossy; break;
        case Encoding::JpegLs: xfer = EXS_JPEGLSLossless, params = &ls; break;
    }
    if (xfer != EXS_LittleEndianExplicit && (ds->chooseRepresentation(xfer, params).bad() || !ds->canWriteXfer(xfer)))
        return false;
    return ff.saveFile(QFile::encodeName(path).constData(), xfer).good();
}

void waitExposed(QWidget& w) {
    QElapsedTimer t;
    t.start();
    while (!(w.windowHandle() && w.windowHandle()->isExposed()) && t.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
}

// Steps once and paints; until the frame is decoded the nearest ready one is painted, and
// the frame itself when it arrives.
void stepAndShow(dicomviewer::DicomView& view, bool forward) {
    // As stepping by key or button does, the event loop runs once per step.
    QApplication::processEvents();
    forward ? view.nextFrame() : view.previousFrame();
    view.repaint();
    if (view.shownFrame() == view.frame()) return;
    while (view.shownFrame() != view.frame()) {
        QApplication::processEvents(QEventLoop::AllEvents, 1);
        if (view.shownFrame() != view.frame()) std::this_thread::sleep_for(std::chrono::microseconds(100));
        if (view.document() && view.document()->frameFailed(view.frame())) break;
    }
    view.repaint();
}

// Measures one file and prints one line: first_s first_pass_fps pass_fps window_fps peak_mb
// helpers largest_helper_mb helpers_mb.
int measure(const QString& file) {
    dicomviewer::DicomView view;
    view.setOverlayText(qEnvironmentVariableIsEmpty("NO_OVERLAY"));
    view.resize(kViewSize, kViewSize);
    view.show();
    waitExposed(view);
    if (!view.windowHandle() || !view.windowHandle()->isExposed()) {
        std::fprintf(stderr, "the view was not exposed\n");
        return 1;
    }
    std::vector<double> first;
    for (int run = 0; run < 5; ++run) {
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
    }
    const int n = view.frameCount();
    // The first pass right after opening: each frame shown as soon as it is decoded.
    QElapsedTimer pass;
    pass.start();
    for (int k = 1; k < n; ++k) stepAndShow(view, true);
    const double firstPass = (n - 1) / (pass.nsecsElapsed() / 1e9);
    // Later passes through the whole run, forward then backward.
    std::vector<double> passes;
    for (int p = 0; p < 2; ++p) {
        QElapsedTimer s;
        s.start();
        for (int k = 1; k < n; ++k) stepAndShow(view, p == 0);
        passes.push_back((n - 1) / (s.nsecsElapsed() / 1e9));
    }
    // Stepping back and forth inside the decoded window, once it is filled.
    view.setFrame(1);
    view.repaint();
    while (!view.document()->cache()->idle()) QApplication::processEvents(QEventLoop::AllEvents, 5);
    const int span = std::min(n - 1, view.limits().decoded.frames / 2);
    std::vector<double> window;
    for (int r = 0; r < 6; ++r) {
        QElapsedTimer s;
        s.start();
        for (int k = 0; k < span; ++k) stepAndShow(view, true);
        for (int k = 0; k < span; ++k) stepAndShow(view, false);
        window.push_back(2 * span / (s.nsecsElapsed() / 1e9));
    }
    const HelperMemory helpers = helperMemory();
    std::printf("%.4f %.1f %.1f %.1f %.1f %d %.1f %.1f\n", median(first), firstPass, median(passes), median(window),
                peakRssMb(), helpers.count, helpers.largestMb, helpers.totalMb);
    return 0;
}

// Our decoder and DCMTK's on the same frames of a JPEG lossless run (one fragment per frame),
// one thread: median ms per frame over 5 passes, and the same for the check every frame's
// bytes pass before a decoder sees them. False when the file is not such a run.
bool compareDecoders(const QString& file, double& oursMs, double& dcmtkMs, double& checkMs) {
    DcmFileFormat ff;
    if (ff.loadFile(QFile::encodeName(file).constData()).bad()) return false;
    DcmDataset* ds = ff.getDataset();
    Uint16 rows = 0, columns = 0, stored = 0;
    ds->findAndGetUint16(DCM_Rows, rows);
    ds->findAndGetUint16(DCM_Columns, columns);
    ds->findAndGetUint16(DCM_BitsStored, stored);
    DcmElement* element = nullptr;
    DcmPixelSequence* sequence = nullptr;
    if (ds->findAndGetElement(DCM_PixelData, element).bad() ||
        static_cast<DcmPixelData*>(element)
            ->getEncapsulatedRepresentation(ds->getOriginalXfer(), nullptr, sequence)
            .bad())
        return false;
    std::vector<std::vector<uint8_t>> frames;
    for (unsigned long i = 1; i < sequence->card(); ++i) {
        DcmPixelItem* item = nullptr;
        Uint8* bytes = nullptr;
        if (sequence->getItem(item, i).bad() || item->getUint8Array(bytes).bad()) return false;
        frames.emplace_back(bytes, bytes + item->getLength());
    }
    if (frames.empty()) return false;
    const size_t words = size_t(rows) * columns;
    std::vector<uint16_t> out(words);
    const dicomviewer::LosslessJpegShape shape{
        .columns = columns, .rows = rows, .minPrecision = stored, .maxPrecision = 16};
    // DCMTK picks its decoder by the stream's sample precision.
    const auto& head = frames.front();
    int precision = 0;
    for (size_t i = 0; i + 4 < head.size() && !precision; ++i)
        if (head[i] == 0xFF && head[i + 1] == 0xC3) precision = head[i + 4];
    const DJCodecParameter parameters(ECC_lossyYCbCr, EDC_photometricInterpretation, EUC_default, EPC_default);
    const dicomviewer::FrameShape frameShape{.columns = columns, .rows = rows, .samples = 1, .bitsAllocated = 16};
    std::vector<double> ours, dcmtk, check;
    for (int pass = 0; pass < 5; ++pass) {
        QElapsedTimer t;
        t.start();
        for (auto& f : frames)
            if (!dicomviewer::checkCompressedFrame(dicomviewer::Compression::Jpeg, f.data(), f.size(), 1, frameShape)
                     .isEmpty())
                return false;
        check.push_back(t.nsecsElapsed() / 1e6 / double(frames.size()));
        t.start();
        for (auto& f : frames)
            if (!dicomviewer::decodeLosslessJpeg(f.data(), f.size(), shape, out.data())) return false;
        ours.push_back(t.nsecsElapsed() / 1e6 / double(frames.size()));
        t.start();
        for (auto& f : frames) {
            std::unique_ptr<DJDecoder> decoder;
            if (precision <= 12)
                decoder = std::make_unique<DJDecompressIJG12Bit>(parameters, OFFalse);
            else
                decoder = std::make_unique<DJDecompressIJG16Bit>(parameters, OFFalse);
            auto* target = reinterpret_cast<Uint8*>(out.data());
            if (decoder->init().bad() ||
                decoder->decode(f.data(), Uint32(f.size()), target, Uint32(words * 2), OFFalse).bad())
                return false;
        }
        dcmtk.push_back(t.nsecsElapsed() / 1e6 / double(frames.size()));
    }
    oursMs = median(ours);
    dcmtkMs = median(dcmtk);
    checkMs = median(check);
    return true;
}

void printDecoders(const QString& file) {
    double ours = 0, dcmtk = 0, check = 0;
    if (compareDecoders(file, ours, dcmtk, check)) {
        std::printf("decoding one frame, one thread: ours %.2f ms, DCMTK %.2f ms (%.1fx)\n", ours, dcmtk, dcmtk / ours);
        std::printf("checking its bytes first: %.3f ms (%.1f%% of our decode)\n", check, 100 * check / ours);
    }
    else
        std::printf("decoding one frame: not a JPEG lossless run our decoder reads\n");
}

// Runs `--run file` in a process of its own; the figures measure() prints, empty on failure.
std::vector<double> measureInChild(const QString& file, bool inProcess) {
    QStringList args = {QStringLiteral("--run"), file};
    if (inProcess) args << QStringLiteral("--in-process");
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), args);
    child.waitForFinished(-1);
    const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 || figures.size() != 8) {
        std::fprintf(stderr, "measuring %s failed: %s\n", qPrintable(file), child.readAllStandardError().constData());
        return {};
    }
    std::vector<double> out;
    for (const QByteArray& f : figures) out.push_back(f.toDouble());
    return out;
}

// Each figure's median over runs.
std::vector<double> medians(const std::vector<std::vector<double>>& runs) {
    std::vector<double> out;
    for (size_t i = 0; !runs.empty() && i < runs.front().size(); ++i) {
        std::vector<double> column;
        for (const auto& run : runs) column.push_back(run[i]);
        out.push_back(median(column));
    }
    return out;
}

// The runs and the tool beside them.
bool benchRuns(QTemporaryDir& dir) {
    std::printf("%-26s %9s %11s %10s %12s %10s %10s %14s %12s\n", "run", "MB", "first (s)", "1st pass", "later passes",
                "in window", "peak MB", "dcmdjpeg (s)", "1st/dcmdjpeg");
    for (const Encoding encoding : {Encoding::Raw, Encoding::JpegLossless}) {
        const bool jpeg = encoding == Encoding::JpegLossless;
        for (const int frames : {30, 100, 300}) {
            const QString file = dir.filePath(QStringLiteral("run%1%2.dcm").arg(frames).arg(nameOf(encoding).option));
            if (!makeRun(file, frames, encoding)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
                return false;
            }
            const std::vector<double> figures = measureInChild(file, false);
            if (figures.empty()) return false;
            // dcmdjpeg decodes the whole file (and writes it out), median of 3.
            std::vector<double> tool;
            const QString out = dir.filePath(QStringLiteral("plain.dcm"));
            for (int run = 0; run < 3; ++run) {
                QElapsedTimer t;
                t.start();
                const int rc = QProcess::execute(QStringLiteral("dcmdjpeg"), {file, out});
                if (rc != 0) {
                    std::fprintf(stderr, "dcmdjpeg failed (%d)\n", rc);
                    return false;
                }
                tool.push_back(t.nsecsElapsed() / 1e9);
                QFile::remove(out);
            }
            const double toolTime = median(tool);
            const double toolRate = frames / toolTime;
            const QString name = QStringLiteral("%1 frames %2").arg(frames).arg(nameOf(encoding).title);
            std::printf("%-26s %9.0f %11.4f %10.1f %12.1f %10.1f %10.1f %14.3f %12.2f\n", qPrintable(name),
                        QFileInfo(file).size() / 1048576.0, figures[0], figures[1], figures[2], figures[3], figures[4],
                        toolTime, figures[1] / toolRate);
            if (jpeg && frames == 30) printDecoders(file);
            std::fflush(stdout);
            QFile::remove(file);
        }
    }
    std::printf("frames/s: '1st pass' steps through the run right after opening, each frame painted once decoded;\n"
                "'later passes' step through the whole run again (forward, then backward); 'in window' steps back\n"
                "and forth inside the decoded window. '1st/dcmdjpeg' is the first pass against dcmdjpeg's\n"
                "whole-file rate (frames / its time). Targets on 300 frames: peak < 400 MB, stepping >= 300/s,\n"
                "first frame < 0.05 s, JPEG lossless first pass >= 2x dcmdjpeg, memory flat from 100 to 300.\n\n");
    return true;
}

// The formats DCMTK decodes, in helper processes and in the viewer's own process, runs of
// the two taking turns.
bool benchHelpers(QTemporaryDir& dir) {
    constexpr int kFrames = 300;
    constexpr int kRepeats = 5;
    std::printf("helpers against in-process decoding: %d frames %dx%d, medians of %d runs of each, taking turns\n",
                kFrames, kSize, kSize, kRepeats);
    std::printf("%-28s %-11s %10s %10s %13s %10s %9s %8s %10s %10s\n", "run", "decoding", "first (s)", "1st pass",
                "later passes", "in window", "peak MB", "helpers", "helper MB", "helpers MB");
    bool allMet = true;
    for (const Encoding encoding : {Encoding::Rle, Encoding::JpegBaseline, Encoding::JpegExtended, Encoding::JpegLs}) {
        const QString file = dir.filePath(QStringLiteral("run%1%2.dcm").arg(kFrames).arg(nameOf(encoding).option));
        if (!makeRun(file, kFrames, encoding)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return false;
        }
        std::vector<std::vector<double>> helperRuns, ownRuns;
        for (int r = 0; r < kRepeats; ++r) {
            for (const bool inProcess : {false, true}) {
                std::vector<double> figures = measureInChild(file, inProcess);
                if (figures.empty()) return false;
                (inProcess ? ownRuns : helperRuns).push_back(std::move(figures));
            }
        }
        const std::vector<double> h = medians(helperRuns), o = medians(ownRuns);
        const QString name =
            QStringLiteral("%1 (%2 MB)").arg(nameOf(encoding).title).arg(QFileInfo(file).size() / 1048576.0, 0, 'f', 0);
        auto line = [&](const char* title, const char* how, const std::vector<double>& f) {
            std::printf("%-28s %-11s %10.4f %10.1f %13.1f %10.1f %9.1f %8.0f %10.1f %10.1f\n", title, how, f[0], f[1], f[2],
                        f[3], f[4], f[5], f[6], f[7]);
        };
        line(qPrintable(name), "helpers", h);
        line("", "in-process", o);
        const double first = h[0] > 0 ? o[0] / h[0] : 0;
        const double ratios[] = {first, h[1] / o[1], h[2] / o[2], h[3] / o[3]};
        std::printf("%-28s %-11s %9.2fx %9.2fx %12.2fx %9.2fx\n", "", "ratio", ratios[0], ratios[1], ratios[2], ratios[3]);
        for (double r : ratios) allMet = allMet && r >= 0.9;
        std::fflush(stdout);
        QFile::remove(file);
    }
    std::printf("ratio: helpers against in-process, as speed (the first frame: in-process time / helpers' time); the\n"
                "target is >= 0.90x for each. 'peak MB' is the viewer's process (the helpers' frame buffers it maps\n"
                "included); 'helpers' how many it started, 'helper MB' the largest helper's peak, 'helpers MB' their sum.\n");
    std::printf("every ratio >= 0.90x: %s\n", allMet ? "yes" : "NO");
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    OFLog::configure(OFLogger::WARN_LOG_LEVEL);
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--run") == 0) {
        if (argc == 4 && std::strcmp(argv[3], "--in-process") == 0) dicomviewer::decoderprocess::setEnabled(false);
        return measure(QString::fromLocal8Bit(argv[2]));
    }
    if (argc == 3 && std::strcmp(argv[1], "--decoders") == 0) {
        printDecoders(QString::fromLocal8Bit(argv[2]));
        return 0;
    }

    DJEncoderRegistration::registerCodecs();
    DJLSEncoderRegistration::registerCodecs();
    DcmRLEEncoderRegistration::registerCodecs();
    if (argc == 5 && std::strcmp(argv[1], "--make") == 0) {
        for (const auto& e : kEncodings)
            if (std::strcmp(argv[4], e.option) == 0)
                return makeRun(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]), e.encoding) ? 0 : 1;
        return 1;
    }
    const bool helpersOnly = argc == 2 && std::strcmp(argv[1], "--helpers") == 0;
    QTemporaryDir dir;
    const dicomviewer::DicomView::Limits limits;
    std::printf("view %dx%d; decoded window %d frames, %d decoding threads, drawn frames up to %lld MB\n", kViewSize,
                kViewSize, limits.decoded.frames, limits.decoded.threads, (long long)(limits.drawnBytes >> 20));
    if (!helpersOnly && !benchRuns(dir)) return 1;
    return benchHelpers(dir) ? 0 : 1;
}
