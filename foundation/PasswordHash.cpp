/*
 * Creates and checks stored passwords with libsodium. The shape of the stored value chooses the
 * check: Null, a hash recognised by its prefix, or text compared as it stands. Both hashing and
 * verifying first go through sodiumReady.
 */
#include "PasswordHash.h"

#include <sodium.h>

namespace foundation {

namespace {
bool sodiumReady() {
    // The static runs sodium_init once; it returns 0 or 1 on success and -1 on failure.
    static const bool ok = sodium_init() >= 0;
    return ok;
}
}  // namespace

std::optional<QString> hashPassword(const QString& password) {
    if (!sodiumReady()) return std::nullopt;
    const QByteArray pw = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, pw.constData(), static_cast<unsigned long long>(pw.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return std::nullopt;
    return QString::fromLatin1(out);
}

bool isHashedPassword(const QString& stored) { return stored.startsWith(QLatin1String("$argon2id$")); }

bool passwordMatches(const QVariant& stored, const QString& typed) {
    if (!stored.isValid() || stored.isNull()) return typed.isEmpty();
    const QString s = stored.toString();
    // Only a Null accepts an empty entry, so every other stored value refuses it here.
    if (typed.isEmpty()) return false;
    if (!isHashedPassword(s)) return s == typed;
    if (!sodiumReady()) return false;
    const QByteArray h = s.toLatin1();
    const QByteArray pw = typed.toUtf8();
    return crypto_pwhash_str_verify(h.constData(), pw.constData(), static_cast<unsigned long long>(pw.size())) == 0;
}

}  // namespace foundation
