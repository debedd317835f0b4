// Template package and unpacking: writes the built-in blank presentation into the work folder
// and unpacks the damaged file and the template side by side with one scanner.
#include "app/tarn_slidemend_dlg_proj_app.h"
#include "package/template_resource.h"
#include "package/workspace.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "scanner/zip.h"

#include <new>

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
    try {
        if (!zip.ScanAndExtract(damagedPath, damagedFolder))
            return 0;
        return zip.ScanAndExtract(templatePath, templateFolder) ? 1 : 0;
    } catch (const FileException&) {
        // A damaged medium or a full disk ends the run as a failed unpack; so does memory
        // that cannot be had.
        return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}
