// The C interface of the storage service; nothing throws across it.
#include "ferrolink.h"

#include "StoreService.h"

namespace {

// A process that ends without a stop still closes the port, and its workers end, before the
// libraries' statics go away.
struct StopAtExit {
    ~StopAtExit()
    {
        try {
            ferrolink::StoreService::instance().shutDown();
        } catch (...) {
        }
    }
} stopAtExit;

}  // namespace

extern "C" {

int32_t dicom_storescp_execute(int32_t port, const char* aeTitle, const char* folder,
                               dicom_storescp_callback callback)
{
    try {
        return ferrolink::StoreService::instance().start(port, aeTitle, folder, callback);
    } catch (...) {
        return FERROLINK_ERROR_INTERNAL;
    }
}

int32_t dicom_storescp_isrunning(void)
{
    try {
        return ferrolink::StoreService::instance().isRunning() ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

int32_t dicom_storescp_terminate(void)
{
    try {
        return ferrolink::StoreService::instance().stop();
    } catch (...) {
        return FERROLINK_ERROR_INTERNAL;
    }
}

}  // extern "C"
