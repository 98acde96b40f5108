// The settings dialog (参数设置): AE title, port and receive folder in options.ini.
#pragma once

#include <optional>

#include <QDialog>

#include "CIniFile.h"

class QLineEdit;
class QPushButton;

class CSettingsDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSettingsDlg(const QString& programFolder, QWidget* parent = nullptr);

    // The values last read or exchanged (not text typed since).
    QString folder() const { return folder_; }
    int port() const { return port_; }
    QString aeTitle() const { return aeTitle_; }

public slots:
    // 保存: exchanges the controls; takes the folder into use (see takeReceiveFolderIntoUse),
    // writes AEtitle, iport and dir and closes; or refuses a port that is not a whole number, or a
    // folder that cannot be taken into use, says why and stays open.
    void accept() override;
    // "..": the folder browser, starting at the folder last read or exchanged.
    void OnBrowse();

private:
    void OnInitDialog();

    CIniFile ini_;
    QString programFolder_;
    QString folder_;
    int port_ = 0;
    QString aeTitle_;
    QLineEdit* aeEdit_;
    QLineEdit* portEdit_;
    QLineEdit* dirEdit_;
};

// The folder the browser starts at: initial without a trailing backslash.
QString browseStartFolder(const QString& initial);

// The folder browser. Returns true and sets *folder when the user chose a folder; false when
// folder is null or the user cancelled.
bool BrowseForFolder(QString* folder, const QString& initial, QWidget* parent = nullptr);

// A port typed as a whole decimal number, optionally signed, blanks around it allowed.
std::optional<int> parsePort(const QString& text);
