// Serves one association: Verification and C-STORE of every storage class, file first, then the notice.
#pragma once

#include "StoreService.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmnet/scpthrd.h>

#include <filesystem>
#include <memory>

class DcmFileFormat;

namespace ferrolink {

class StoreWorker : public DcmThreadSCP {
public:
    explicit StoreWorker(std::shared_ptr<RunContext> context);

protected:
    void notifyAssociationRequest(const T_ASC_Parameters& params, DcmSCPActionType& desiredAction) override;
    OFCondition negotiateAssociation() override;
    OFBool checkCalledAETitleAccepted(const OFString& calledAE) override;
    OFCondition handleIncomingCommand(T_DIMSE_Message* incomingMsg,
                                      const DcmPresentationContextInfo& presInfo) override;

private:
    // Stores one received object and hands it on; returns the DIMSE status of the response.
    Uint16 checkAndProcessSTORERequest(DcmFileFormat& file, const OFString& transferSyntaxUid);

    std::shared_ptr<RunContext> context_;
    T_ASC_Parameters* params_ = nullptr;  // of the association being negotiated
};

}  // namespace ferrolink
