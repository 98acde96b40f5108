#include "ReceiveFolderUse.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "FolderMark.h"
#include "ReceivePath.h"
#include "dialogs/SystemErrorText.h"

namespace {
const QString kInput = QStringLiteral("input");

QString pathText(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// The folder at path taken into use; 0 or the system's error.
int takeIntoUse(const std::filesystem::path& folder, ferrolink::FolderInUse* taken) {
    if (const int e = ferrolink::takeIntoUse(folder, &taken->mark)) return e;
    taken->diskTop = ferrolink::diskTopOf(folder).string();
    return 0;
}
}  // namespace

void rememberFolderInUse(CIniFile& ini, const ferrolink::FolderInUse& folder) {
    ini.WriteString(kInput, QStringLiteral("dirmark"), QString::fromStdString(folder.mark));
    ini.WriteString(kInput, QStringLiteral("dirdisk"), QString::fromStdString(folder.diskTop));
}

QString takeReceiveFolderIntoUse(const QString& setting, const QString& programFolder, ferrolink::FolderInUse* taken) {
    *taken = {};
    const std::filesystem::path folder =
        ferrolink::receiveFolder(programFolder.toStdString(), setting.toStdString()).lexically_normal();
    if (folder.empty()) return {};
    std::error_code ec;
    if (!std::filesystem::exists(folder, ec)) {
        // Never a missing parent: it would be made on whatever disk is under its name now.
        const std::filesystem::path parent = folder.has_filename() ? folder.parent_path() : folder.parent_path().parent_path();
        if (!std::filesystem::is_directory(parent, ec))
            return QStringLiteral("接收目录的上一级文件夹（%1）不存在，未保存。请先接上该磁盘或建立上一级文件夹，或选择其他目录。")
                .arg(pathText(parent));
        if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
            return QStringLiteral("无法建立接收目录（%1）：%2，未保存。").arg(pathText(folder), dialogs::systemErrorText(errno));
    }
    if (!std::filesystem::is_directory(folder, ec))
        return QStringLiteral("接收目录（%1）不是文件夹，未保存。").arg(pathText(folder));
    if (const int e = takeIntoUse(folder, taken))
        return QStringLiteral("无法在接收目录（%1）中写入接收标记：%2，未保存。").arg(pathText(folder), dialogs::systemErrorText(e));
    return {};
}

ferrolink::FolderInUse folderInUseAtStart(CIniFile& ini, const ReceiverSettings& settings,
                                          const QString& programFolder, bool holdsRecordedFiles) {
    if (!settings.dirMark.isEmpty()) return {settings.dirMark.toStdString(), settings.dirDisk.toStdString()};
    const std::filesystem::path folder =
        ferrolink::receiveFolder(programFolder.toStdString(), settings.dir.toStdString()).lexically_normal();
    const std::filesystem::path own = ferrolink::receiveFolder(programFolder.toStdString(), "dicom").lexically_normal();
    const bool isOwn = !folder.empty() && folder == own;
    // The program folder is there: its own receive folder is made in it.
    if (isOwn) ::mkdir(folder.c_str(), 0777);
    ferrolink::FolderInUse taken;
    if ((isOwn || holdsRecordedFiles) && takeIntoUse(folder, &taken) == 0) {
        rememberFolderInUse(ini, taken);
        return taken;
    }
    return {};
}
