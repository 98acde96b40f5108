/*
 * Reads and writes values in INI files kept in GBK and hands them out as QString. Nothing is
 * cached: a read loads the file and scans its lines, while a write loads the lines, changes them
 * in memory and puts the whole file back, so comments, blank lines and order survive. Lines stay
 * GBK bytes throughout; only section names, keys and the wanted value are decoded.
 */
#include "IniFile.h"

#include <iconv.h>

#include <QFile>
#include <QList>
#include <QSaveFile>

namespace ini {

namespace {

// Converts piece by piece through a fixed buffer, putting bad in place of each unit that can't be
// converted. When iconv doesn't know the pair of encodings, the input comes back unchanged.
QByteArray convert(const char* to, const char* from, const QByteArray& in, const QByteArray& bad) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return in;
    QByteArray out;
    out.reserve(in.size() * 2 + 8);
    char* src = const_cast<char*>(in.constData());
    size_t srcLeft = static_cast<size_t>(in.size());
    char buf[4096];
    while (srcLeft > 0) {
        char* dst = buf;
        size_t dstLeft = sizeof buf;
        const size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buf, static_cast<int>(dst - buf));
        if (rc == static_cast<size_t>(-1)) {
            // The buffer is full, but the input is not at fault: the output so far is already
            // appended, and iconv goes on from where src stands.
            if (errno == E2BIG) continue;
            // An unconvertible or broken sequence: replace one input unit and go on.
            out.append(bad);
            if (qstrcmp(from, "UTF-8") == 0) {
                // Skip one whole UTF-8 character.
                int len = 1;
                const auto c = static_cast<unsigned char>(*src);
                if (c >= 0xF0) len = 4;
                else if (c >= 0xE0) len = 3;
                else if (c >= 0xC0) len = 2;
                // A character cut off at the end has fewer bytes than its first byte announces;
                // without this limit srcLeft would wrap around.
                len = std::min<int>(len, static_cast<int>(srcLeft));
                src += len;
                srcLeft -= static_cast<size_t>(len);
            } else {
                ++src;
                --srcLeft;
            }
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

// A GBK lead byte starts a double-byte character.
bool isLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

QString sectionName(const QByteArray& line) {
    const QByteArray t = line.trimmed();
    if (t.startsWith('[')) {
        const int end = t.indexOf(']');
        if (end > 0) return fromGbk(t.mid(1, end - 1)).trimmed();
    }
    return {};
}

// Kept apart from sectionName because [] has an empty name and yet ends the section before it.
bool isSectionLine(const QByteArray& line) {
    const QByteArray t = line.trimmed();
    return t.startsWith('[') && t.indexOf(']') > 0;
}

// Key of a "key=value" line, or an empty text.
QString keyName(const QByteArray& line) {
    // GBK trail bytes start at 0x40, so a '=' byte is a real equals sign and can be searched for
    // before decoding.
    const int eq = line.indexOf('=');
    if (eq <= 0) return {};
    return fromGbk(line.left(eq)).trimmed();
}

QList<QByteArray> readLines(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QByteArray all = f.readAll();
    all.replace("\r\n", "\n");
    QList<QByteArray> lines = all.split('\n');
    // A final line break leaves an empty last piece; if kept, it would add a blank line at each
    // rewrite.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

}  // namespace

QByteArray toGbk(const QString& text) { return convert("GBK", "UTF-8", text.toUtf8(), "?"); }

QString fromGbk(const QByteArray& bytes) {
    return QString::fromUtf8(convert("UTF-8", "GBK", bytes, "\xEF\xBF\xBD"));
}

// Steps by whole characters so that a double-byte one is never split: two of them cut to 3 bytes
// leave 2.
QByteArray truncateGbk(const QByteArray& gbk, int maxBytes) {
    if (gbk.size() <= maxBytes) return gbk;
    int i = 0;
    while (i < maxBytes) {
        const int len = isLeadByte(static_cast<unsigned char>(gbk[i])) ? 2 : 1;
        if (i + len > maxBytes) break;
        i += len;
    }
    return gbk.left(i);
}

QString readValue(const QString& file, const QString& section, const QString& key, int maxBytes) {
    bool inSection = false;
    for (const QByteArray& line : readLines(file)) {
        if (isSectionLine(line)) {
            inSection = sectionName(line).compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection) continue;
        if (keyName(line).compare(key, Qt::CaseInsensitive) != 0) continue;
        QByteArray value = line.mid(line.indexOf('=') + 1).trimmed();
        const int nul = value.indexOf('\0');
        if (nul >= 0) value.truncate(nul);
        return fromGbk(truncateGbk(value, maxBytes));
    }
    return {};
}

namespace {
// The stored form of a value on one line: a line break in it becomes a blank, so it never
// splits the file. (Code page 936 has no CR or LF byte inside a double-byte character.)
QByteArray storedValue(const QString& value) {
    QByteArray v = toGbk(value);
    v.replace('\r', ' ');
    v.replace('\n', ' ');
    return v;
}

// Sets key in section among lines, creating the section or key as needed.
void setValue(QList<QByteArray>& lines, const QString& section, const QString& key, const QString& value) {
    const QByteArray entry = toGbk(key) + '=' + storedValue(value);
    int sectionStart = -1;
    int sectionEnd = static_cast<int>(lines.size());
    for (int i = 0; i < lines.size(); ++i) {
        if (!isSectionLine(lines[i])) continue;
        if (sectionStart >= 0) {
            sectionEnd = i;
            break;
        }
        if (sectionName(lines[i]).compare(section, Qt::CaseInsensitive) == 0) sectionStart = i;
    }
    if (sectionStart < 0) {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty()) lines.append(QByteArray());
        lines.append('[' + toGbk(section) + ']');
        lines.append(entry);
        return;
    }
    // A new key goes after the section's last non-blank line, above the blank lines before the
    // next section: in [A], x=1, blank, [B] it lands right after x=1.
    int lastEntry = sectionStart;
    for (int i = sectionStart + 1; i < sectionEnd; ++i) {
        if (!lines[i].trimmed().isEmpty()) lastEntry = i;
        if (keyName(lines[i]).compare(key, Qt::CaseInsensitive) == 0) {
            // The key keeps the spelling it has in the file.
            lines[i] = lines[i].left(lines[i].indexOf('=')).trimmed() + '=' + storedValue(value);
            return;
        }
    }
    lines.insert(lastEntry + 1, entry);
}
}  // namespace

bool writeValue(const QString& file, const QString& section, const QString& key, const QString& value) {
    return writeValues(file, {{section, key, value}});
}

bool writeValues(const QString& file, const QList<Entry>& entries) {
    QList<QByteArray> lines = readLines(file);
    // Entries apply in order to the same lines, so a later one can use a section an earlier one
    // created, and the last of equal keys wins.
    for (const Entry& e : entries) setValue(lines, e.section, e.key, e.value);
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) return false;
    for (const QByteArray& line : lines) {
        out.write(line);
        out.write("\r\n");
    }
    // QSaveFile replaces the target only here and returns false if a write failed, so the old file
    // then stays as it was.
    return out.commit();
}

}  // namespace ini
