// The report item names of table bgxm and the fixed map from item position to
// print field, and a reports row as printable texts by print field.
#pragma once

#include <array>
#include <QString>
#include <QStringList>

#include "ModADOconnect.h"

namespace printing {

constexpr int kItemCount = 25;
constexpr int kFieldTextCount = 28;  // print fields 0 to 27; 1 to 26 are filled
using FieldTexts = std::array<QString, kFieldTextCount>;

// The print field (1 to 26) that the item at position 1 to 25 names; 0 outside.
int printFieldOfPosition(int position);
// The reports column ordinal of a print field (1 to 24 themselves, 25 obligate7, 26 obligate9); -1 outside.
int columnOfPrintField(int field);

// The rows of bgxm in xmid order: xmid, xmmc, sjlx.
foundation::StatusCollection ReadItemRows();
// Gives the item whose xmid is code the name (both bound as text).
foundation::StatusCollection RenameItem(const QString& code, const QString& name);

// Reads "select * from bgxm order by xmid": the names (xmmc, Null as empty) in
// position order; on a failure other than no rows, names stays empty and the status tells.
foundation::StatusCollection ReadItemNames(QStringList& names);

// The printable texts of row r of a "select * from reports" result, by print field.
FieldTexts FieldTextsOfRow(const foundation::RecordSet& rows, int r);

}  // namespace printing
