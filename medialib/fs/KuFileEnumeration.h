// Folder listings: the files of a folder with their facts, the folders below
// a folder, media library folders, and searches by extension. Results are
// appended to the caller's vector, unsorted. Extensions are given with
// their leading dot.
#pragma once

#include <functional>
#include <vector>

#include "constants/ConstantTexts.h"
#include "fileio/_KuString.h"
#include "fs/KuFileOperations.h"

struct KuFileEntry
{
    _KuString path;
    KuFileInfo info;
};

using KuFileNameFilter = std::function<bool(const char16_t* name)>;

// Files of one folder, hidden, temporary and system entries and folders left
// out. KU_E_FS_NOT_FOUND for a missing folder.
HRESULT KuListFiles(const _KuString& folder, std::vector<KuFileEntry>& entries, const KuFileNameFilter& filter);
void KuListSubfolders(const _KuString& folder, std::vector<_KuString>& paths);
// Locally deeper folders come before the folders that hold them; on a
// device volume the listing is breadth-first.
void KuListFolders(const _KuString& folder, bool recursive, std::vector<_KuString>& paths);
void KuListLibraryEntries(const _KuString& folder, std::vector<_KuString>& paths);
void KuListEntries(const _KuString& folder, const char16_t* extension, std::vector<_KuString>& paths,
                   bool ignoreCase);
void KuFindFiles(const _KuString& folder, const char16_t* extension, bool recursive, std::vector<_KuString>& paths,
                 bool ignoreCase);
void KuListAllFiles(const _KuString& folder, std::vector<_KuString>& paths);
void KuRemoveEmptyFolders(const _KuString& folder, bool includeSelf);
