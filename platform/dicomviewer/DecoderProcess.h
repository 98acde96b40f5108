// DCMTK's decoders run in helper processes that can be killed: a decode that crashes or
// does not finish in time ends with an error for its frame, never with the viewer.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <QString>

#include "dicomviewer/Frame.h"

namespace dicomviewer::decoderprocess {

// Frame `frame` (0-based) of the file at `path`, decoded by a helper process into a buffer of
// `answerBytes` (the most the file's frames can take); nullptr with a reason when it cannot be
// decoded, the helper crashed, answered beyond that buffer, or took longer than the limit.
std::shared_ptr<const Frame> decode(const std::string& path, int frame, uint64_t answerBytes, QString* error);
// The same, and then frame `next` of the file (when not -1; its bytes already checked) is
// asked for: the helper decodes it while the caller goes on, and this thread's next call for
// it only collects the answer. A call for another frame first waits that one out.
std::shared_ptr<const Frame> decode(const std::string& path, int frame, int next, uint64_t answerBytes,
                                    QString* error);

// Starts a helper and has it decode frame `frame` of the file at `path` (its bytes already
// checked), unless `helpers` run already: the helper is then ready for the caller's decodes.
void prepare(const std::string& path, int frame, uint64_t answerBytes, int helpers);

// Whether frames DCMTK decodes go to helper processes (the default). Off, the frame sources
// made afterwards decode them in the calling process, without that protection: the reference
// the viewer benchmark measures the helpers against.
bool enabled();
void setEnabled(bool on);

// How long one decode may take before its helper is killed.
std::chrono::milliseconds timeLimit();
void setTimeLimit(std::chrono::milliseconds limit);

// The helper program: beside the running executable, else the build's program folder.
std::string program();
// Puts another helper program in its place (tests do); empty: the usual one again. Idle
// helpers of the one before end.
void setProgram(const std::string& path);

struct FrameHead;
// The helper's decoder: frame `frame` of the file at `path`, its values written to `values`
// (`capacity` bytes) and its shape to `head`; false with a reason when it cannot.
using Decoder = std::function<bool(const std::string& path, int frame, uint8_t* values, size_t capacity,
                                   FrameHead& head, QString* error)>;
// The helper's side: answers requests on standard input and output until the input ends.
int serve(const Decoder& decoder);
// Writes a decoded frame's values to `values` as an answer carries them, and its shape to
// `head`; false when they take more than `capacity` bytes.
bool putFrame(const Frame& frame, uint8_t* values, size_t capacity, FrameHead& head);

}  // namespace dicomviewer::decoderprocess
