// Where a run's frames come from: the frames of one or more DICOM files, decoded one at a
// time straight from the file, so nothing of the pixel data stays in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QString>

#include "dicomviewer/Frame.h"

class OFCondition;

class DcmDataset;
class DcmFileFormat;

namespace dicomviewer::decoderprocess {
struct FrameHead;
}

namespace dicomviewer {

class FrameSource {
public:
    virtual ~FrameSource() = default;
    virtual int count() const = 0;
    // Decodes frame `index` (0-based); nullptr with a reason when it cannot. Safe to call
    // from several threads at once.
    virtual std::shared_ptr<const Frame> decode(int index, QString* error) const = 0;
    // Readies what decoding frame `index` takes in `threads` threads, in the calling one.
    virtual void prepare(int index, int threads) const {
        (void)index;
        (void)threads;
    }
    // Whether decodeBefore(index, ...) can start the next frame: one decoded elsewhere.
    virtual bool startsNext(int index) const {
        (void)index;
        return false;
    }
    // The same as decode, said with the frame this thread decodes next (`next`), which may
    // start decoding elsewhere meanwhile.
    virtual std::shared_ptr<const Frame> decodeBefore(int index, int next, QString* error) const {
        (void)next;
        return decode(index, error);
    }
};

// The frames of a series of DICOM files, every frame of every file in the given order.
class DicomFrames : public FrameSource {
public:
    struct File {
        std::string path;  // local 8-bit path
        int frames = 1;
    };
    // A multi-frame file brings as many frames as its pixel data holds, at most `frames`.
    explicit DicomFrames(std::vector<File> files);
    ~DicomFrames() override;

    int count() const override { return count_; }
    std::shared_ptr<const Frame> decode(int index, QString* error) const override;
    void prepare(int index, int threads) const override;
    bool startsNext(int index) const override;
    std::shared_ptr<const Frame> decodeBefore(int index, int next, QString* error) const override;
    // The 0-based index of the first frame of file `file`.
    int firstFrameOf(size_t file) const { return firstFrames_.at(file); }

    class Reader;

private:
    // Which file frame `index` lies in.
    size_t fileOf(int index) const;

    std::vector<File> files_;
    int count_ = 0;
    std::vector<int> firstFrames_;
    std::vector<std::unique_ptr<Reader>> readers_;
};

// Reads a file's attributes, values longer than maxReadLength left on disk. A file cut short
// inside its pixel data, the last thing it holds, still gives them: its frames tell what is
// missing. Otherwise fails as DCMTK's loadFile does.
OFCondition loadAttributes(DcmFileFormat& file, const std::string& path, uint32_t maxReadLength);

// Why a file could not be opened (errno errnum), said in Chinese, with the system's own text on a
// second line.
QString fileOpenFailureText(int errnum);
// Why the file at path cannot be opened for reading, as fileOpenFailureText says it; empty
// when it can. A folder, a pipe or a device is no file.
QString fileOpenFailure(const std::string& path);

// Why DCMTK refused a file or a frame, said in Chinese, with DCMTK's own text on a second line.
// otherwise: the reason for a condition of no known kind.
QString dcmtkFailureText(const OFCondition& status, const QString& otherwise);

// Frame `frame` (0-based) of one file decoded in this process, DCMTK included, after the same
// checks.
std::shared_ptr<const Frame> decodeInProcess(const std::string& path, int frame, QString* error);
// The same, its values written to `values` (`capacity` bytes) and its shape to `head`, as a
// helper answers: what the helper process runs. False with a reason when it cannot.
bool decodeInProcessInto(const std::string& path, int frame, uint8_t* values, size_t capacity,
                         decoderprocess::FrameHead& head, QString* error);

}  // namespace dicomviewer
