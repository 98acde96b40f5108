// The login check against table user, without any window.
#pragma once

#include <QString>

namespace foundation {

struct LoginResult {
    enum Outcome { EmptyId, LoggedIn, WrongIdOrPassword, DatabaseError };
    Outcome outcome;
    QString errorText;  // the data-access text for DatabaseError
};

// Looks the user up by id (exactly as typed) and checks the password. On success
// sets CurrentUserId, CurrentUserName and UserRights; an old plain-text password
// is replaced by its hash.
LoginResult tryLogin(const QString& userId, const QString& password);

}  // namespace foundation
