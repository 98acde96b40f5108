// Whether a received dataset is whole: every element, item and sequence ends where it says,
// within the dataset, and every sequence and item of undefined length is closed.
#pragma once

#include <sys/types.h>

namespace ferrolink {

enum class Encoding { ImplicitLittle, ExplicitLittle, ExplicitBig };

// Walks the dataset in the file fd from offset begin to its end (the file's end) without keeping
// it: values are skipped, only tags, lengths and the nesting are read; in implicit VR a sequence
// is known by its tag, as the dictionary gives it. Returns true when the dataset parses to
// exactly its end. A file that cannot be read to its end is not whole either; readError, when
// given, then tells the system's error (EIO for a file shorter than end).
bool datasetIsWhole(int fd, off_t begin, off_t end, Encoding encoding, int* readError = nullptr);

}  // namespace ferrolink
