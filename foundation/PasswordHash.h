// The stored form of a user's password: Null for none, otherwise an Argon2id
// hash string with its own salt and parameters. A stored value in any other form
// is an old plain-text password.
#pragma once

#include <optional>
#include <QString>
#include <QVariant>

namespace foundation {

// The stored form of a new password (Argon2id); nullopt if hashing failed.
std::optional<QString> hashPassword(const QString& password);
// True when stored holds a hash rather than plain text.
bool isHashedPassword(const QString& stored);
// Whether typed matches stored (Null matches only an empty entry; matching is exact).
bool passwordMatches(const QVariant& stored, const QString& typed);

}  // namespace foundation
