// DCMTK's decoders run in helper processes that can be killed: a decode that crashes or
// does not finish in time ends with an error for its frame, never with the viewer.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <QString>

#include "dicomviewer/Frame.h"

namespace dicomviewer::decoderprocess {

// Frame `frame` (0-based) of the file at `path`, decoded by a helper process; nullptr with a
// reason when it cannot be decoded, the helper crashed, or it took longer than the limit.
std::shared_ptr<const Frame> decode(const std::string& path, int frame, QString* error);

// How long one decode may take before its helper is killed.
std::chrono::milliseconds timeLimit();
void setTimeLimit(std::chrono::milliseconds limit);

// The helper program: beside the running executable, else the build's program folder.
std::string program();

using Decoder = std::function<std::shared_ptr<const Frame>(const std::string& path, int frame, QString* error)>;
// The helper's side: answers requests on standard input and output until the input ends.
int serve(const Decoder& decoder);

}  // namespace dicomviewer::decoderprocess
