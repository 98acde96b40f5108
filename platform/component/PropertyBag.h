// Reading a control's property bag: entries found by key without regard to case.
#pragma once

#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace component {

class PropertyBag {
public:
    explicit PropertyBag(const QVariantMap& bag) {
        for (auto it = bag.constBegin(); it != bag.constEnd(); ++it) entries_.insert(it.key().toLower(), it.value());
    }
    // The stored value, or an invalid QVariant when the key is absent.
    QVariant value(const char* key) const { return entries_.value(QString::fromLatin1(key).toLower()); }
    QVariant value(const char* key, const QVariant& fallback) const {
        const QVariant v = value(key);
        return v.isValid() ? v : fallback;
    }
    // A whole number; def when absent or not a number.
    int intValue(const char* key, int def) const {
        const QVariant v = value(key);
        bool ok = false;
        const qlonglong n = v.toLongLong(&ok);
        return v.isValid() && ok ? static_cast<int>(n) : def;
    }
    bool boolValue(const char* key, bool def) const {
        const QVariant v = value(key);
        return v.isValid() ? v.toBool() : def;
    }

private:
    QHash<QString, QVariant> entries_;
};

}  // namespace component
