#include "CIniFile.h"

#include <limits>

#include "ini/IniFile.h"

CIniFile::CIniFile(QString programFolder) : folder_(std::move(programFolder)) {}

QString CIniFile::path() const { return folder_ + QStringLiteral("/options.ini"); }

QString CIniFile::ReadString(const QString& section, const QString& key) const {
    return ini::readValue(path(), section, key, kValueBytes);
}

int CIniFile::ReadInt(const QString& section, const QString& key) const {
    const QString text = ReadString(section, key);
    if (text.isEmpty()) return 1;
    int i = 0;
    bool negative = false;
    if (text[0] == QLatin1Char('-') || text[0] == QLatin1Char('+')) {
        negative = text[0] == QLatin1Char('-');
        ++i;
    }
    qint64 value = 0;
    for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
        value = value * 10 + (text[i].unicode() - '0');
        if (value > std::numeric_limits<int>::max()) break;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

bool CIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    ini::writeValue(path(), section, key, value);
    return true;
}

void CIniFile::WriteInt(const QString& section, const QString& key, int value) {
    ini::writeValue(path(), section, key, QString::number(value));
}

ReceiverSettings readReceiverSettings(const CIniFile& ini) {
    const QString input = QStringLiteral("input");
    ReceiverSettings s;
    s.aeTitle = ini.ReadString(input, QStringLiteral("AEtitle"));
    s.port = ini.ReadInt(input, QStringLiteral("iport"));
    s.dir = ini.ReadString(input, QStringLiteral("dir"));
    const auto megabytes = [&](const char* key, quint64& value) {
        bool ok = false;
        const quint64 mb = ini.ReadString(input, QString::fromLatin1(key)).trimmed().toULongLong(&ok);
        if (ok && mb < (quint64{1} << 40)) value = mb;
    };
    megabytes("LargestObjectMB", s.largestObjectMB);
    megabytes("FreeSpaceReserveMB", s.freeSpaceReserveMB);
    s.dirMark = ini.ReadString(input, QStringLiteral("dirmark"));
    s.dirDisk = ini.ReadString(input, QStringLiteral("dirdisk"));
    return s;
}
