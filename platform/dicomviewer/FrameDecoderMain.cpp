// The helper process in which DCMTK decodes frames for the viewer.
#include "dicomviewer/DecoderProcess.h"
#include "dicomviewer/FrameSource.h"

int main() { return dicomviewer::decoderprocess::serve(dicomviewer::decodeInProcessInto); }
