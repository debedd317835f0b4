// Template package and unpacking: writes the built-in blank presentation into the work folder
// and unpacks the damaged file and the template side by side with one scanner.
#include "app/state/tarn_slidemend_dlg_proj_app.h"
#include "package/template_resource.h"
#include "package/workspace.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "scanner/zip.h"

#include <cerrno>
#include <filesystem>
#include <new>

namespace {

// True when the folder tree holds a file: the scan extracted at least one entry into it.
bool HoldsAFile(const std::string& folder)
{
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file(ec))
            return true;
    return false;
}

}  // namespace

int CTarnSlidemendDlgProjApp::WriteTemplatePackage(std::string& path)
{
    try {
        std::size_t size = 0;
        const unsigned char* data = TemplatePackageData(&size);
        if (data == nullptr || size == 0)
            return 0;
        std::string target = GetWorkDir();
        if (target.empty() || target.back() != '/')
            target += '/';
        target += kTemplatePackageName;
        File file;
        if (!file.Open(target, File::modeCreate | File::modeWrite)) {
            path.clear();
            return 0;
        }
        try {
            file.Write(data, size);
        } catch (const FileException&) {
            // A short template (a full disk) would unpack into a tree with parts missing:
            // leave nothing behind and fail the run here instead.
            file.Close();
            DeleteFile(target);
            throw;
        }
        file.Close();
        path = target;
        return 1;
    } catch (...) {
        path.clear();
        return 0;
    }
}

int CTarnSlidemendDlgProjApp::UnpackPackages(std::string damagedPath, std::string templatePath,
                                             std::string damagedFolder, std::string templateFolder,
                                             HWND notifyWnd)
{
    Zip zip;
    zip.m_hNotifyWnd = notifyWnd;
    m_nDamagedReadError = 0;
    try {
        if (!zip.ScanAndExtract(damagedPath, damagedFolder)) {
            File damaged;
            if (!damaged.Open(damagedPath, File::modeRead))
                m_nDamagedReadError = errno;
            return 0;
        }
        // A file in which the whole scan found no entry at all (an empty or a text file) holds
        // no deck: the template alone would pass for a repaired one. A stopped scan goes on as
        // before, and the rebuild refuses to start.
        if (m_bRunning.load() != 0 && !HoldsAFile(damagedFolder))
            return 0;
        return zip.ScanAndExtract(templatePath, templateFolder) ? 1 : 0;
    } catch (const FileException& e) {
        // A damaged medium or a full disk ends the run as a failed unpack; so does memory that
        // cannot be had.
        if (e.m_strFileName == damagedPath)
            m_nDamagedReadError = e.m_lOsError;
        return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}
