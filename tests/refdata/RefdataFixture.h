// A program folder for the reference-data tests, and reading its database back.
#pragma once

#include <gtest/gtest.h>

#include <QStringList>

#include "DictionarySession.h"
#include "ModADOconnect.h"
#include "ProgramFixture.h"

namespace refdatatest {

// The first field of the first row of a query, as text ("<null>" for Null, "<none>" without rows).
inline QString scalar(const QString& sql, const QVariantList& params = {}) {
    const auto s = foundation::QueryRecords(sql, params);
    if (s.errorNumber() == foundation::StatusCollection::kNoRows) return QStringLiteral("<none>");
    EXPECT_TRUE(s.ok()) << s.errorText().toStdString() << " in " << sql.toStdString();
    if (!s.ok()) return {};
    const QVariant v = s.data()->value(0, 0);
    return v.isNull() ? QStringLiteral("<null>") : v.toString();
}

inline qint64 count(const QString& table) {
    return scalar(QStringLiteral("select count(*) from \"%1\"").arg(table)).toLongLong();
}

// The texts of the messages shown since the last call.
inline QStringList shownTexts(testsupport::ProgramFixture& fx) {
    QStringList out;
    for (const auto& m : fx.messages()) out << m.text;
    return out;
}

// Column col of the session's rows.
inline QStringList column(const refdata::DictionarySession& s, int col) {
    QStringList out;
    for (const QStringList& r : s.rows()) out << r.value(col);
    return out;
}

}  // namespace refdatatest
