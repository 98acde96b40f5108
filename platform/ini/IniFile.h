// Profile ("INI") files as the original platform reads them: sections in brackets,
// key=value lines, names compared without regard to case, text in code page 936
// (GBK) on disk and UTF-8 in memory.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace ini {

// GBK bytes of a text; characters GBK lacks become '?'.
QByteArray toGbk(const QString& text);
// Text of GBK bytes; bytes that are not GBK become U+FFFD.
QString fromGbk(const QByteArray& bytes);

// The value of key in section, or an empty text when the file, section or key is
// missing. At most maxBytes bytes of the value's GBK form are returned, cut only
// at a character boundary. Leading and trailing blanks of the value are dropped.
QString readValue(const QString& file, const QString& section, const QString& key, int maxBytes = 143);

// Stores value under key in section, creating the file, section or key as needed
// and keeping every other line. Returns false when the file cannot be written.
bool writeValue(const QString& file, const QString& section, const QString& key, const QString& value);

// Stores every entry in order and writes the file once: all of them or, when the
// file cannot be written (false), none.
struct Entry {
    QString section, key, value;
};
bool writeValues(const QString& file, const QList<Entry>& entries);

// Cuts GBK bytes to at most maxBytes without splitting a double-byte character.
QByteArray truncateGbk(const QByteArray& gbk, int maxBytes);

}  // namespace ini
