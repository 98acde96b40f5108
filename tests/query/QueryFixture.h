// A program folder with a real data.mdb and the shipped options.ini, a logged-in user
// with every right, and reports added with bound values.
#pragma once

#include <gtest/gtest.h>

#include <QStringList>
#include <QVariantMap>

#include "Mmain.h"
#include "ModADOconnect.h"
#include "ProgramFixture.h"
#include "grid/FlexGrid.h"
#include "printers/PrinterCatalog.h"

namespace querytest {

inline const QString kUser = QStringLiteral("李医生");

class QueryEnv {
public:
    QueryEnv() {
        foundation::CurrentUserName = kUser;
        foundation::UserRights.fill(true);
        foundation::ListMode = 1;
        foundation::SetSkinColors(1);
        printers::setCatalog(nullptr);
        printers::setPdfFileChooser(nullptr);
    }
    ~QueryEnv() {
        printers::setCatalog(nullptr);
        printers::setPdfFileChooser(nullptr);
        dialogs::setModalRunner(nullptr);
    }

    // A report; columns not given keep their defaults (a DSA number, name, dates, doctor).
    qint64 addReport(const QVariantMap& columns) {
        QVariantMap c{{"obligate5", QStringLiteral("D%1").arg(++added_)},
                      {"brname", QStringLiteral("病人%1").arg(added_)},
                      {"pgdate", QStringLiteral("2024-05-06")},
                      {"rpdate", QStringLiteral("2024-05-06")},
                      {"rpdr", kUser}};
        for (auto it = columns.begin(); it != columns.end(); ++it) c[it.key()] = it.value();
        QStringList marks;
        for (int i = 0; i < c.size(); ++i) marks << QStringLiteral("?");
        fx.exec(QStringLiteral("insert into reports(%1) values(%2)").arg(c.keys().join(','), marks.join(',')),
                c.values());
        return foundation::LastInsertId();
    }

    testsupport::ProgramFixture fx;

private:
    int added_ = 0;
};

// The texts of one grid column from row `from` on.
inline QStringList column(const grid::FlexGrid& g, int c, int from = 1) {
    QStringList out;
    for (int r = from; r < g.Rows(); ++r) out << g.TextMatrix(r, c);
    return out;
}

inline QStringList row(const grid::FlexGrid& g, int r) {
    QStringList out;
    for (int c = 0; c < g.Cols(); ++c) out << g.TextMatrix(r, c);
    return out;
}

}  // namespace querytest
