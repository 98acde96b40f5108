// Table user: the member of the user form (rights, the protected administrator) and
// the change of one's own password.
#pragma once

#include <array>
#include <memory>
#include <QString>

#include "DictionaryMember.h"

namespace refdata {

// The eight rights, qx1 to qx8: check box caption and tooltip, and whether a new user has it.
struct RightSpec {
    const char* caption;
    const char* tip;
    bool granted;
};
const std::array<RightSpec, 8>& userRightSpecs();

// The member of FrmJCdoctor over table user.
std::unique_ptr<DictionaryMember> userMember();

// The password dialog's save for the logged-in user.
enum class PasswordOutcome { Changed, Mismatch, ReadFailed, WrongOld, UpdateFailed };
struct PasswordResult {
    PasswordOutcome outcome;
    QString errorText;  // the data-access text of ReadFailed and UpdateFailed
};
// Stores newPassword (empty: no password) for userId when confirmation equals it and
// oldPassword matches the stored one; nothing is written otherwise.
PasswordResult changePassword(const QString& userId, const QString& oldPassword, const QString& newPassword,
                              const QString& confirmation);

}  // namespace refdata
