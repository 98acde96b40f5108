// Writes X-Ray Angiographic objects for the receiver benchmark.
// Usage: make_bench_dicom <folder> <count> <rows> <columns> <frames> <bits 8|16>
// All objects belong to one study; every 50 objects start a new series.
#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctk.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string newUid()
{
    // The buffer is local, but the returned pointer is copied into the std::string before the
    // buffer goes away.
    char uid[100];
    return dcmGenerateUniqueIdentifier(uid, SITE_INSTANCE_UID_ROOT);
}

// Builds one object in memory and saves it uncompressed. The result is false when the pixel data
// cannot be inserted or the file cannot be saved.
bool writeObject(const std::string& path, const std::string& study, const std::string& series, int seriesNumber,
                 int instance, unsigned rows, unsigned columns, unsigned frames, unsigned bits)
{
    DcmFileFormat file;
    DcmDataset* ds = file.getDataset();
    ds->putAndInsertString(DCM_SOPClassUID, UID_XRayAngiographicImageStorage);
    ds->putAndInsertString(DCM_SOPInstanceUID, newUid().c_str());
    ds->putAndInsertString(DCM_StudyInstanceUID, study.c_str());
    ds->putAndInsertString(DCM_SeriesInstanceUID, series.c_str());
    ds->putAndInsertString(DCM_Modality, "XA");
    ds->putAndInsertString(DCM_PatientID, "BENCH001");
    ds->putAndInsertString(DCM_PatientName, "BENCH^PATIENT");
    ds->putAndInsertString(DCM_StudyDate, "20240101");
    ds->putAndInsertString(DCM_SeriesNumber, std::to_string(seriesNumber).c_str());
    ds->putAndInsertString(DCM_InstanceNumber, std::to_string(instance).c_str());
    ds->putAndInsertUint16(DCM_SamplesPerPixel, 1);
    ds->putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME2");
    ds->putAndInsertUint16(DCM_Rows, static_cast<Uint16>(rows));
    ds->putAndInsertUint16(DCM_Columns, static_cast<Uint16>(columns));
    ds->putAndInsertUint16(DCM_BitsAllocated, static_cast<Uint16>(bits));
    // All allocated bits are stored, so the high bit is 7 or 15.
    ds->putAndInsertUint16(DCM_BitsStored, static_cast<Uint16>(bits));
    ds->putAndInsertUint16(DCM_HighBit, static_cast<Uint16>(bits - 1));
    ds->putAndInsertUint16(DCM_PixelRepresentation, 0);
    if (frames > 1) ds->putAndInsertString(DCM_NumberOfFrames, std::to_string(frames).c_str());
    // The size_t conversion comes first so that the whole product is computed in that type. In
    // 32-bit unsigned arithmetic 2048 x 2048 x 1024 frames at 8 bits would wrap to 0.
    const std::size_t bytes = std::size_t(rows) * columns * frames * (bits / 8);
    std::vector<Uint8> pixels(bytes);
    // The pixels are xorshift noise, repeatable for a given instance number. The state must not
    // start at 0, because it would stay 0. Instance numbers restart in each series, so objects
    // with the same number in different series have equal pixels.
    Uint32 x = 2463534242u + static_cast<Uint32>(instance);
    for (auto& p : pixels) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        p = static_cast<Uint8>(x);
    }
    // The 16-bit call counts words, not bytes, hence half the vector's size.
    OFCondition cond = bits == 8 ? ds->putAndInsertUint8Array(DCM_PixelData, pixels.data(), pixels.size())
                                 : ds->putAndInsertUint16Array(DCM_PixelData,
                                                               reinterpret_cast<const Uint16*>(pixels.data()),
                                                               pixels.size() / 2);
    if (cond.bad()) return false;
    return file.saveFile(path.c_str(), EXS_LittleEndianExplicit).good();
}

}  // namespace

// The folder must already exist, as nothing here creates it. The first object that cannot be
// written ends the run with code 1, and files written before it remain.
int main(int argc, char** argv)
{
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s <folder> <count> <rows> <columns> <frames> <bits 8|16>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const int count = std::atoi(argv[2]);
    const unsigned rows = std::atoi(argv[3]), columns = std::atoi(argv[4]), frames = std::atoi(argv[5]);
    const unsigned bits = std::atoi(argv[6]);
    // atoi gives 0 for text that is not a number, so such arguments also end here.
    if (count <= 0 || rows == 0 || columns == 0 || frames == 0 || (bits != 8 && bits != 16)) return 2;
    const std::string study = newUid();
    std::string series;
    for (int i = 0; i < count; ++i) {
        // i = 0 sets the first series before it is used. Object 120 gets series number 120/50+1 =
        // 3 and instance number 120%50+1 = 21.
        if (i % 50 == 0) series = newUid();
        char name[32];
        std::snprintf(name, sizeof name, "/obj%05d.dcm", i);
        if (!writeObject(folder + name, study, series, i / 50 + 1, i % 50 + 1, rows, columns, frames, bits)) {
            std::fprintf(stderr, "cannot write %s%s\n", folder.c_str(), name);
            return 1;
        }
    }
    return 0;
}
