// Serves one association: Verification and C-STORE of every storage class, file first, then the notice.
#pragma once

#include "StoreService.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmnet/scpthrd.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace ferrolink {

class StoreWorker : public DcmThreadSCP {
public:
    explicit StoreWorker(std::shared_ptr<RunContext> context);
    // The association this worker serves; its datasets are read from it as they come.
    void setAssociation(T_ASC_Association* association) { association_ = association; }

protected:
    void notifyAssociationRequest(const T_ASC_Parameters& params, DcmSCPActionType& desiredAction) override;
    OFCondition negotiateAssociation() override;
    OFBool checkCalledAETitleAccepted(const OFString& calledAE) override;
    OFCondition handleIncomingCommand(T_DIMSE_Message* incomingMsg,
                                      const DcmPresentationContextInfo& presInfo) override;

private:
    // Receives the dataset of a C-STORE request as it comes, without parsing it.
    OFCondition receiveDataset(T_ASC_PresentationContextID presentationContext, std::vector<char>& dataset);
    // Stores one received object and hands it on; returns the DIMSE status of the response.
    Uint16 checkAndProcessSTORERequest(const std::vector<char>& dataset, const OFString& transferSyntaxUid);

    std::shared_ptr<RunContext> context_;
    T_ASC_Parameters* params_ = nullptr;  // of the association being negotiated
    T_ASC_Association* association_ = nullptr;
    std::vector<char> dataset_;  // of the object being received
};

}  // namespace ferrolink
