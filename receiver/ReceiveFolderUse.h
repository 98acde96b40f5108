// The receive folder taken into use: the receiver receives only into the folder at the setting's
// path that carries the mark it remembers (section "input", key dirmark, beside dir; dirdisk the
// top of the disk the folder was on). Another folder or disk is taken into use only by the user,
// by saving the settings; at the first start with nothing remembered, the program folder's own
// receive folder, or a folder an earlier version received into, is taken into use once.
#pragma once

#include <QString>

#include "CIniFile.h"
#include "ServiceLimits.h"

// Takes the folder that setting names (a relative one in programFolder) into use: keeps the mark
// it carries, marks it otherwise, and sets *taken to what is to be remembered. A missing folder is
// made when its parent is there. An empty setting takes none (an empty *taken). Returns empty, or
// the words that say why the folder could not be taken into use.
QString takeReceiveFolderIntoUse(const QString& setting, const QString& programFolder, ferrolink::FolderInUse* taken);

// Remembers the folder taken into use in ini, beside the folder's setting.
void rememberFolderInUse(CIniFile& ini, const ferrolink::FolderInUse& folder);

// The folder in use for a start with settings: the one remembered. With none remembered, the
// program folder's own receive folder (made when missing), or the folder set when it holds files
// that image rows name (holdsRecordedFiles: received into by an earlier version), is taken into use
// now and remembered; otherwise none is (its mark is empty: every object is refused).
ferrolink::FolderInUse folderInUseAtStart(CIniFile& ini, const ReceiverSettings& settings,
                                          const QString& programFolder, bool holdsRecordedFiles);
