/*
 * Turns a typed id and password into one of four outcomes. The status of the query tells an
 * unknown id from a failing database, and the shared user state is written only after the password
 * matches, so a refused login leaves it untouched.
 */
#include "LoginService.h"

#include "ModADOconnect.h"
#include "Mmain.h"
#include "PasswordHash.h"

namespace foundation {

LoginResult tryLogin(const QString& userId, const QString& password) {
    if (userId.isEmpty()) return {LoginResult::EmptyId, {}};
    const StatusCollection r = QueryRecords(QStringLiteral("select * from user where userid=?"), {userId});
    if (r.errorNumber() == StatusCollection::kNoRows) return {LoginResult::WrongIdOrPassword, {}};
    if (!r.ok()) return {LoginResult::DatabaseError, r.errorText()};
    const auto rs = r.data();
    const QVariant stored = rs->value(0, 2);
    if (!passwordMatches(stored, password)) return {LoginResult::WrongIdOrPassword, {}};

    CurrentUserId = rs->text(0, 0);
    CurrentUserName = rs->text(0, 1);
    for (int k = 0; k < 8; ++k) {
        // Fields go by column position: 0 to 2 are id, name and password, so right k = 3 comes
        // from column 6.
        const QVariant v = rs->value(0, 3 + k);
        UserRights[k] = !v.isNull() && v.toLongLong() != 0;
    }
    // An old plain-text password is stored in hashed form from now on.
    if (!stored.isNull() && !isHashedPassword(stored.toString())) {
        // The login succeeds even if hashing or the update fails; the next login then tries again.
        if (const auto h = hashPassword(password))
            ExecuteSQL(QStringLiteral("update user set userpassword=? where userid=?"), {*h, userId});
    }
    return {LoginResult::LoggedIn, {}};
}

}  // namespace foundation
