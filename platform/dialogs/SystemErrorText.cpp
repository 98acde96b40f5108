#include "SystemErrorText.h"

#include <cerrno>

namespace dialogs {

QString systemErrorText(int error) {
    switch (error) {
    case EACCES:
    case EPERM: return QStringLiteral("没有权限");
    case EROFS: return QStringLiteral("磁盘为只读");
    case ENOSPC: return QStringLiteral("磁盘已满");
    case EDQUOT: return QStringLiteral("超出磁盘配额");
    case EIO: return QStringLiteral("磁盘读写错误");
    case ENOENT: return QStringLiteral("文件或文件夹不存在");
    case ENOTDIR: return QStringLiteral("路径中有一项不是文件夹");
    case EISDIR: return QStringLiteral("这是一个文件夹");
    case ENODEV:
    case ENXIO:
    case ESTALE:
    case ENOTCONN: return QStringLiteral("磁盘已断开或无法访问");
    case ENAMETOOLONG: return QStringLiteral("路径过长");
    case EMFILE:
    case ENFILE: return QStringLiteral("打开的文件过多");
    case ENOMEM: return QStringLiteral("内存不足");
    case EFBIG: return QStringLiteral("文件过大");
    case ELOOP: return QStringLiteral("符号链接层数过多");
    case ETXTBSY:
    case EBUSY: return QStringLiteral("文件正被占用");
    default: return QStringLiteral("系统错误 %1").arg(error);
    }
}

}  // namespace dialogs
