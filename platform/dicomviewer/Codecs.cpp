/*
 * Lets DCMTK unpack compressed pixel data; it has to run before such images are decoded.
 */
#include "dicomviewer/Codecs.h"

#include <mutex>

#include <dcmtk/dcmdata/dcrledrg.h>
#include <dcmtk/dcmimage/diregist.h>  // colour images
#include <dcmtk/dcmjpeg/djdecode.h>
#include <dcmtk/dcmjpls/djdecode.h>

namespace dicomviewer {

void registerDecoders() {
    static std::once_flag once;
    // Threads arriving during the first call wait here until all three are registered.
    std::call_once(once, [] {
        DJDecoderRegistration::registerCodecs();
        DJLSDecoderRegistration::registerCodecs();
        DcmRLEDecoderRegistration::registerCodecs();
    });
}

}  // namespace dicomviewer
