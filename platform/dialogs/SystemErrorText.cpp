/*
 * Maps an errno value to a fixed Chinese phrase in one switch; it works on its argument alone and
 * never reads errno, so a caller must save the number before another call overwrites it.
 */
#include "SystemErrorText.h"

#include <cerrno>

namespace dialogs {

QString systemErrorText(int error) {
    switch (error) {
    case ENOENT: return QStringLiteral("文件不存在");
    case EACCES:
    case EPERM: return QStringLiteral("没有访问权限");
    case EROFS: return QStringLiteral("磁盘为只读");
    case ENOSPC: return QStringLiteral("磁盘已满");
    case EDQUOT: return QStringLiteral("超出磁盘配额");
    case EIO: return QStringLiteral("磁盘读写错误");
    case EISDIR: return QStringLiteral("这是文件夹，不是文件");
    case ENOTDIR: return QStringLiteral("路径中有一段不是文件夹");
    case ELOOP: return QStringLiteral("路径中的符号链接太多或成环");
    case ENAMETOOLONG: return QStringLiteral("文件名太长");
    case ENXIO:
    case ENODEV: return QStringLiteral("文件所在的设备不存在或已断开");
    case ENOTCONN: return QStringLiteral("网络磁盘已断开");
    case ESTALE: return QStringLiteral("网络文件已失效");
    case EMFILE:
    case ENFILE: return QStringLiteral("打开的文件太多");
    case ENOMEM: return QStringLiteral("内存不足");
    case EFBIG: return QStringLiteral("文件过大");
    case EBUSY:
    case ETXTBSY: return QStringLiteral("文件正被占用");
    // Keeps the number in the text so an unlisted error can still be looked up; 0 also lands here
    // and gives "系统错误 0".
    default: return QStringLiteral("系统错误 %1").arg(error);
    }
}

}  // namespace dialogs
