// Decodes the frames of one or more DICOM files into memory: the first one asked for at
// once, the others in a background thread, so stepping only paints.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QString>

#include "dicomviewer/Frame.h"

class DcmFileFormat;

namespace dicomviewer {

class FrameCache {
public:
    struct Entry {
        std::string file;
        unsigned long frameInFile = 0;  // 0-based
    };

    explicit FrameCache(std::vector<Entry> entries);
    ~FrameCache();
    FrameCache(const FrameCache&) = delete;
    FrameCache& operator=(const FrameCache&) = delete;

    // Decodes entry `first` now (from `loaded` when given, the file it names) and starts the
    // background decode of the rest. False with a reason when the first entry cannot be decoded.
    bool start(int first, std::unique_ptr<DcmFileFormat> loaded, QString* error);

    int count() const { return int(entries_.size()); }
    // Entry `index` (0-based), waiting for its decode at most timeoutMs; nullptr when it
    // failed, is out of range or did not come in time.
    std::shared_ptr<const Frame> frame(int index, int timeoutMs = 30000);
    // How many entries are decoded so far (failed ones included).
    int finished() const;

private:
    struct Decoder;
    void run(std::unique_ptr<Decoder> decoder, int first);
    void store(int index, std::shared_ptr<const Frame> frame);

    std::vector<Entry> entries_;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<std::shared_ptr<const Frame>> frames_;
    std::vector<char> done_;
    int finished_ = 0;
    std::atomic<bool> stop_{false};
    std::thread worker_;
};

}  // namespace dicomviewer
