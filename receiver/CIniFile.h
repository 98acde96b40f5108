// The receiver's settings file options.ini beside the executable, section "input".
#pragma once

#include <QString>

#include "ini/SettingText.h"

class CIniFile {
public:
    // The most bytes of a value's stored form that ReadString returns.
    static constexpr int kValueBytes = ini::kReceiverReadBytes;

    // The file options.ini in programFolder.
    explicit CIniFile(QString programFolder);
    virtual ~CIniFile() = default;

    QString path() const;

    // The text of key, empty when the file, section or key is missing (at most 254 bytes on disk).
    QString ReadString(const QString& section, const QString& key) const;
    // The leading whole number of key's value (0 when it has none); 1 when the key is missing.
    int ReadInt(const QString& section, const QString& key) const;
    // Write failures are not reported: always true.
    bool WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInt(const QString& section, const QString& key, int value);

private:
    QString folder_;
};

// The values the receiver keeps in section "input": AEtitle, iport, dir, the limits of disk use,
// LargestObjectMB and FreeSpaceReserveMB (whole MB; missing or not a number: the default), and,
// beside dir, what it remembers of the folder taken into use: dirmark, the mark that folder
// carries, and dirdisk, the top of the disk it was on (see ReceiveFolderUse.h).
struct ReceiverSettings {
    QString aeTitle;
    int port = 1;
    QString dir;
    quint64 largestObjectMB = 4096;
    quint64 freeSpaceReserveMB = 1024;
    QString dirMark;
    QString dirDisk;
};

ReceiverSettings readReceiverSettings(const CIniFile& ini);
