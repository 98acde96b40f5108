// A decoding helper that misbehaves as the requested file's name says, for the viewer's tests:
// "good" answers a 2x2 frame of 1, 2, 3, 4; "beyond" claims a frame larger than the buffer it
// was given; "dies" writes half a frame and is killed.
#include <signal.h>

#include <cstring>
#include <string>

#include "dicomviewer/DecoderChannel.h"

using dicomviewer::decoderprocess::FrameHead;

int main() {
    dicomviewer::decoderprocess::HelperChannel channel;
    std::string path;
    int32_t frame = 0;
    while (channel.next(path, frame)) {
        const std::string name = path.substr(path.find_last_of('/') + 1);
        if (!channel.buffer() || channel.capacity() < 8) return 1;
        if (name == "good") {
            const uint16_t values[] = {1, 2, 3, 4};
            std::memcpy(channel.buffer(), values, sizeof values);
            if (!channel.answer(FrameHead{2, 2, 0, 0, 1, 0, 4, 0, 0})) return 0;
        } else if (name == "beyond") {
            // Consistent in itself, but twice what the buffer holds.
            const uint64_t words = channel.capacity();
            if (!channel.answer(FrameHead{int32_t(words), 1, 0, 0, 1, 0, words, 0, 0})) return 0;
        } else if (name == "dies") {
            std::memset(channel.buffer(), 0x55, channel.capacity() / 2);
            ::raise(SIGKILL);
        } else if (!channel.refuse("unknown case")) {
            return 0;
        }
    }
    return 0;
}
