// Fuzz target for the frame path: a received file's frame index, the frame checks, our
// decoder and DCMTK's, all in this process. Built with libFuzzer when VIEWER_FUZZ is on;
// otherwise a driver that replays inputs (`FrameFuzz FILE...`) or writes seeds (`--seeds DIR`).
//
// Input: byte 0 bit 7 set: the rest is a whole file. Otherwise byte 0 picks the transfer
// syntax, byte 1 the image's shape, and the rest is one frame's fragment (two fragments,
// and two frames, when byte 1 bit 7 is set).
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmdata/dcrleerg.h>
#include <dcmtk/dcmdata/dcrlerp.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmjpeg/djencode.h>
#include <dcmtk/dcmjpeg/djrplol.h>
#include <dcmtk/dcmjpeg/djrploss.h>
#include <dcmtk/dcmjpls/djencode.h>
#include <dcmtk/dcmjpls/djrparam.h>
#include <dcmtk/oflog/oflog.h>

#include "PixelFragments.h"
#include "dicomviewer/FrameSource.h"

namespace {

const E_TransferSyntax kXfers[] = {EXS_JPEGProcess1,   EXS_JPEGProcess2_4,   EXS_JPEGProcess14SV1, EXS_JPEGProcess14,
                                   EXS_JPEGLSLossless, EXS_JPEGLSLossy,      EXS_RLELossless,      EXS_JPEGProcess10_12};
const int kColumns[] = {1, 7, 16, 33};
const int kRows[] = {1, 8, 17, 4};

struct Shape {
    int columns, rows, bits, samples, frames;
};

Shape shapeOf(uint8_t b) {
    return {kColumns[b & 3], kRows[(b >> 2) & 3], (b & 16) ? 16 : 8, (b & 32) ? 3 : 1, (b & 128) ? 2 : 1};
}

void putHeader(DcmDataset* ds, const Shape& s) {
    char uid[100];
    ds->putAndInsertString(DCM_SOPClassUID, UID_XRayAngiographicImageStorage);
    ds->putAndInsertString(DCM_SOPInstanceUID, dcmGenerateUniqueIdentifier(uid, SITE_INSTANCE_UID_ROOT));
    ds->putAndInsertString(DCM_SeriesInstanceUID, "1.2.3.4");
    ds->putAndInsertUint16(DCM_Rows, Uint16(s.rows));
    ds->putAndInsertUint16(DCM_Columns, Uint16(s.columns));
    if (s.frames > 1) ds->putAndInsertString(DCM_NumberOfFrames, std::to_string(s.frames).c_str());
    ds->putAndInsertUint16(DCM_SamplesPerPixel, Uint16(s.samples));
    ds->putAndInsertString(DCM_PhotometricInterpretation, s.samples == 3 ? "RGB" : "MONOCHROME2");
    if (s.samples == 3) ds->putAndInsertUint16(DCM_PlanarConfiguration, 0);
    ds->putAndInsertUint16(DCM_BitsAllocated, Uint16(s.bits));
    ds->putAndInsertUint16(DCM_BitsStored, Uint16(s.bits == 16 ? 12 : 8));
    ds->putAndInsertUint16(DCM_HighBit, Uint16(s.bits == 16 ? 11 : 7));
    ds->putAndInsertUint16(DCM_PixelRepresentation, 0);
}

std::string scratchPath() {
    static std::atomic<unsigned> counter{0};
    const char* dir = std::getenv("FRAME_FUZZ_DIR");
    return std::string(dir ? dir : "/tmp") + "/framefuzz-" + std::to_string(::getpid()) + "-" +
           std::to_string(counter++) + ".dcm";
}

// Writes a file whose pixel data is the input's fragment(s).
bool writeFramed(const std::string& path, const uint8_t* data, size_t size) {
    const E_TransferSyntax xfer = kXfers[data[0] % std::size(kXfers)];
    const Shape shape = shapeOf(data[1]);
    data += 2;
    size -= 2;
    DcmFileFormat ff;
    putHeader(ff.getDataset(), shape);
    const size_t split = shape.frames > 1 ? size / 2 : size;
    std::vector<std::vector<uint8_t>> fragments{{data, data + split}};
    if (split < size) fragments.emplace_back(data + split, data + size);
    dicomfixtures::putFragments(*ff.getDataset(), xfer, fragments);
    return ff.saveFile(path.c_str(), xfer).good();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        OFLog::configure(OFLogger::FATAL_LOG_LEVEL);
        return true;
    }();
    (void)quiet;
    if (size < 2) return 0;
    const std::string path = scratchPath();
    bool written = false;
    if (data[0] & 0x80) {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));
        written = bool(out);
    } else {
        written = writeFramed(path, data, size);
    }
    if (written) {
        // The index counts what the pixel data holds, whatever the header declares.
        const dicomviewer::DicomFrames frames({{path, (1 << 24) - 1}});
        for (int f = 0; f < std::min(frames.count(), 3); ++f) {
            QString why;
            const auto frame = dicomviewer::decodeInProcess(path, f, &why);
            if (frame && !frame->valid()) __builtin_trap();
        }
    }
    std::remove(path.c_str());
    return 0;
}

// Puts count samples of 16 or 8 bits, as the shape has them, into the pixel data.
template <class Word, class Byte>
void putPixels(DcmDataset* ds, const Shape& shape, size_t count, Word word, Byte byte) {
    if (shape.bits == 16) {
        std::vector<Uint16> words(count);
        for (size_t i = 0; i < count; ++i) words[i] = word(i);
        ds->putAndInsertUint16Array(DCM_PixelData, words.data(), Uint32(count));
    } else {
        std::vector<Uint8> bytes(count);
        for (size_t i = 0; i < count; ++i) bytes[i] = byte(i);
        ds->putAndInsertUint8Array(DCM_PixelData, bytes.data(), Uint32(count));
    }
}

#ifndef FRAME_FUZZ_LIBFUZZER
namespace {

// Seeds: a small image of every transfer syntax and shape, encoded by DCMTK.
int writeSeeds(const std::string& dir) {
    DJEncoderRegistration::registerCodecs();
    DJLSEncoderRegistration::registerCodecs();
    DcmRLEEncoderRegistration::registerCodecs();
    const DJ_RPLossy lossy(90);
    const DJ_RPLossless lossless;
    const DJ_RPLossless sv7(7, 0);
    const DJLSRepresentationParameter ls;
    const DJLSRepresentationParameter near(2);
    const DcmRLERepresentationParameter rle;
    const DcmRepresentationParameter* params[] = {&lossy, &lossy, &lossless, &sv7, &ls, &near, &rle, &lossy};
    int written = 0;
    for (uint8_t x = 0; x < std::size(kXfers); ++x) {
        for (const uint8_t s : {0x05, 0x0F, 0x1A, 0x25, 0x2E, 0x1F}) {
            const Shape shape = shapeOf(s);
            DcmFileFormat ff;
            DcmDataset* ds = ff.getDataset();
            putHeader(ds, shape);
            const size_t count = size_t(shape.columns) * shape.rows * shape.samples;
            // DCMTK 3.6.7's JPEG-LS encoder writes a byte past its buffer for some small frames
            // (valgrind: DJLSEncoderBase::fixPaddingIfNecessary, 7x8 grey and 16x4 colour, lossless
            // and near-lossless), which corrupts the seed writer's heap now and then.
            const bool jpegLs = kXfers[x] == EXS_JPEGLSLossless || kXfers[x] == EXS_JPEGLSLossy;
            if (jpegLs && count * (shape.bits / 8) < 256) continue;
            putPixels(ds, shape, count, [](size_t i) { return Uint16((i * 37) % 4096); },
                      [](size_t i) { return Uint8((i * 13) % 256); });
            if (ds->chooseRepresentation(kXfers[x], params[x]).bad()) continue;
            DcmElement* element = nullptr;
            DcmPixelSequence* sequence = nullptr;
            DcmPixelItem* item = nullptr;
            Uint8* fragment = nullptr;
            if (ds->findAndGetElement(DCM_PixelData, element).bad() ||
                static_cast<DcmPixelData*>(element)->getEncapsulatedRepresentation(kXfers[x], params[x], sequence).bad() ||
                sequence->getItem(item, 1).bad() || item->getUint8Array(fragment).bad())
                continue;
            std::vector<uint8_t> seed = {x, s};
            seed.insert(seed.end(), fragment, fragment + item->getLength());
            const std::string name = dir + "/seed-" + std::to_string(x) + "-" + std::to_string(s);
            std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(seed.data()), std::streamsize(seed.size()));
            // The same frame as a whole file.
            const std::string file = scratchPath();
            if (writeFramed(file, seed.data(), seed.size())) {
                std::ifstream in(file, std::ios::binary);
                std::vector<char> whole(1, char(0x80));
                whole.insert(whole.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
                std::ofstream(name + "-file", std::ios::binary).write(whole.data(), std::streamsize(whole.size()));
                std::remove(file.c_str());
            }
            ++written;
        }
    }
    // Files of three frames cut short, as a transfer broken off leaves them.
    const std::pair<E_TransferSyntax, const DcmRepresentationParameter*> cutKinds[] = {
        {EXS_LittleEndianExplicit, nullptr}, {EXS_LittleEndianImplicit, nullptr}, {EXS_JPEGProcess1, &lossy},
        {EXS_JPEGProcess14SV1, &lossless},   {EXS_JPEGLSLossless, &ls},         {EXS_RLELossless, &rle}};
    for (size_t k = 0; k < std::size(cutKinds); ++k) {
        const auto [xfer, param] = cutKinds[k];
        const Shape shape{16, 17, xfer == EXS_JPEGProcess1 ? 8 : 16, 1, 3};
        DcmFileFormat ff;
        DcmDataset* ds = ff.getDataset();
        putHeader(ds, shape);
        const auto word = [](size_t i) { return Uint16((i * 2654435761u >> 7) % 4096); };
        putPixels(ds, shape, size_t(shape.columns) * shape.rows * shape.frames, word,
                  [&](size_t i) { return Uint8(word(i)); });
        const std::string file = scratchPath();
        if (ds->chooseRepresentation(xfer, param).bad() || ff.saveFile(file.c_str(), xfer).bad()) continue;
        std::ifstream in(file, std::ios::binary);
        std::vector<char> whole(1, char(0x80));
        whole.insert(whole.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        std::remove(file.c_str());
        for (const size_t cut : {2, 9, 60, 200}) {
            if (cut + 400 > whole.size()) continue;
            const std::string name = dir + "/seed-cut-" + std::to_string(k) + "-" + std::to_string(cut);
            std::ofstream(name, std::ios::binary).write(whole.data(), std::streamsize(whole.size() - cut));
            ++written;
        }
    }
    std::printf("%d seeds written\n", written);
    return written > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--seeds") return writeSeeds(argv[2]);
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::printf("%d inputs replayed\n", argc - 1);
    return 0;
}
#endif
