/*
 * Lays out a fixed-size form in code, fills it from the ini file and writes it back once a save
 * has passed its checks. folder_, port_ and aeTitle_ hold what was last loaded or exchanged, while
 * the edits hold what is being typed; the browser works on folder_ and copies its choice into the
 * edit. A save parses the port, takes the folder into use and then writes the entries, in that
 * order, so a refusal at either check leaves the dialog open and the entries unwritten.
 */
#include "CSettingsDlg.h"

#include <optional>

#include <QFileDialog>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ReceiveFolderUse.h"
#include "dialogs/MessageBox.h"
#include "ini/SettingText.h"

namespace {
// Dialog units of a 10-point 宋体 dialog, in pixels.
int dlu(double units) { return static_cast<int>(units * 1.75 + 0.5); }
// Position and size are rounded separately: dluRect(46, 7, 64, 12) starts at x 81 and is 112
// pixels wide, so the next free pixel is 193, and the browse button at 111 units starts at 194.
QRect dluRect(int x, int y, int w, int h) { return QRect(dlu(x), dlu(y), dlu(w), dlu(h)); }
constexpr int kMaxTextLength = CIniFile::kValueBytes;
const QString kInput = QStringLiteral("input");
}  // namespace

CSettingsDlg::CSettingsDlg(const QString& programFolder, QWidget* parent)
    : QDialog(parent), ini_(programFolder), programFolder_(programFolder) {
    setObjectName(QStringLiteral("CSettingsDlg"));
    setWindowTitle(QStringLiteral("参数设置"));
    setFont(QFont(QStringLiteral("宋体"), 10));
    setFixedSize(dlu(135), dlu(84));

    aeEdit_ = new QLineEdit(this);
    aeEdit_->setObjectName(QStringLiteral("aeTitleEdit"));
    aeEdit_->setGeometry(dluRect(46, 7, 64, 12));
    portEdit_ = new QLineEdit(this);
    portEdit_->setObjectName(QStringLiteral("portEdit"));
    portEdit_->setGeometry(dluRect(46, 23, 64, 12));
    dirEdit_ = new QLineEdit(this);
    dirEdit_->setObjectName(QStringLiteral("dirEdit"));
    dirEdit_->setGeometry(dluRect(46, 39, 64, 13));
    portEdit_->setMaxLength(kMaxTextLength);
    // The validator alone limits these: a maximum length would cut a long paste without a word.
    for (QLineEdit* e : {aeEdit_, dirEdit_}) e->setValidator(new ini::SettingTextValidator(e, kMaxTextLength));

    auto* save = new QPushButton(QStringLiteral("保存"), this);
    save->setObjectName(QStringLiteral("saveButton"));
    save->setGeometry(dluRect(23, 60, 40, 14));
    // Enter saves. The other two buttons give up autoDefault, or they would become the default
    // while they have the focus.
    save->setDefault(true);
    auto* quit = new QPushButton(QStringLiteral("退出"), this);
    quit->setObjectName(QStringLiteral("quitButton"));
    quit->setGeometry(dluRect(71, 60, 40, 14));
    quit->setAutoDefault(false);

    const std::pair<const char*, QRect> labels[] = {{"AEtitle", dluRect(15, 9, 29, 9)},
                                                    {"Port", dluRect(27, 25, 17, 9)},
                                                    {"接收目录", dluRect(13, 41, 31, 9)}};
    for (const auto& [text, rect] : labels) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setGeometry(rect);
    }
    auto* browse = new QPushButton(QStringLiteral(".."), this);
    browse->setObjectName(QStringLiteral("browseButton"));
    browse->setGeometry(dluRect(111, 39, 13, 13));
    browse->setAutoDefault(false);

    setTabOrder(aeEdit_, portEdit_);
    setTabOrder(portEdit_, dirEdit_);
    setTabOrder(dirEdit_, save);
    setTabOrder(save, quit);

    connect(save, &QPushButton::clicked, this, &CSettingsDlg::accept);
    connect(quit, &QPushButton::clicked, this, &CSettingsDlg::reject);
    connect(browse, &QPushButton::clicked, this, &CSettingsDlg::OnBrowse);

    // Comes last because it sets text in the edits created above.
    OnInitDialog();
}

void CSettingsDlg::OnInitDialog() {
    const ReceiverSettings s = readReceiverSettings(ini_);
    aeTitle_ = s.aeTitle;
    port_ = s.port;
    folder_ = s.dir;
    aeEdit_->setText(aeTitle_);
    portEdit_->setText(QString::number(port_));
    dirEdit_->setText(folder_);
}

void CSettingsDlg::accept() {
    // Taken over before the checks, so after a refused save the browser starts at the folder
    // typed.
    folder_ = dirEdit_->text();
    const auto port = parsePort(portEdit_->text());
    if (!port) {
        dialogs::messageBox(QStringLiteral("请输入一个整数。"), dialogs::Icon::Warning, dialogs::Buttons::Ok,
                            QStringLiteral("Quenvar"));
        portEdit_->setFocus();
        portEdit_->selectAll();
        return;
    }
    port_ = *port;
    aeTitle_ = aeEdit_->text();
    // Saving takes the folder now at that path into use, changed or not: the receiver receives
    // only into it from the next start on.
    ferrolink::FolderInUse taken;
    // Runs after the port check and before the writes: a port that does not parse takes no folder
    // into use, and a refused folder is not written as dir. What it fills into taken goes to
    // rememberFolderInUse below.
    const QString refused = takeReceiveFolderIntoUse(folder_, programFolder_, &taken);
    if (!refused.isEmpty()) {
        dialogs::messageBox(refused, dialogs::Icon::Warning, dialogs::Buttons::Ok, QStringLiteral("Quenvar"));
        dirEdit_->setFocus();
        dirEdit_->selectAll();
        return;
    }
    ini_.WriteString(kInput, QStringLiteral("AEtitle"), aeTitle_);
    ini_.WriteInt(kInput, QStringLiteral("iport"), port_);
    ini_.WriteString(kInput, QStringLiteral("dir"), folder_);
    rememberFolderInUse(ini_, taken);
    QDialog::accept();
}

void CSettingsDlg::OnBrowse() {
    QString chosen = folder_;
    if (!BrowseForFolder(&chosen, folder_, this)) return;
    // Checked here because setText does not hold a text to the edit's validator the way typing
    // does.
    if (!ini::storableText(chosen, kMaxTextLength)) {
        dialogs::messageBox(QStringLiteral("所选目录的路径含有设置文件不能保存的字符或过长，请选择其他目录。"),
                            dialogs::Icon::Warning, dialogs::Buttons::Ok, QStringLiteral("Quenvar"));
        return;
    }
    folder_ = chosen;
    dirEdit_->setText(folder_);
}

QString browseStartFolder(const QString& initial) {
    QString start = initial;
    if (start.endsWith(QLatin1Char('\\'))) start.chop(1);
    return start;
}

bool BrowseForFolder(QString* folder, const QString& initial, QWidget* parent) {
    if (!folder) return false;
    QFileDialog browser(parent, QStringLiteral("请选择DICOM文件接收目录"));
    browser.setObjectName(QStringLiteral("folderBrowser"));
    browser.setFileMode(QFileDialog::Directory);
    browser.setOption(QFileDialog::ShowDirsOnly, true);
    const QString start = browseStartFolder(initial);
    if (!start.isEmpty()) browser.setDirectory(start);
    if (dialogs::runModal(&browser) != QDialog::Accepted) return false;
    const QStringList chosen = browser.selectedFiles();
    // With nothing selected the caller's string keeps its value, though the result is still true.
    if (!chosen.isEmpty() && !chosen.first().isEmpty()) *folder = chosen.first();
    return true;
}

// Admits ASCII digits with one optional leading sign, so " +104 " gives 104 while "1 04" and
// "104a" give nothing. A sign alone passes the loop and is refused by toInt, as is a number too
// large for int, such as 2147483648.
std::optional<int> parsePort(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        const bool sign = i == 0 && (c == QLatin1Char('+') || c == QLatin1Char('-'));
        if (!sign && (c < QLatin1Char('0') || c > QLatin1Char('9'))) return std::nullopt;
    }
    bool ok = false;
    const int value = t.toInt(&ok, 10);
    if (!ok) return std::nullopt;
    return value;
}
