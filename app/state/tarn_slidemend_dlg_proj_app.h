// The application object: the one place of state shared by the pages, the workers, the
// package rebuilder and the automation client. Its operations live in their subsystems; each
// group below names the file that defines it. This library (appstate) defines only the state
// and the accessor, and links nothing but platform (not platform_qt), so scanner, package and
// automation can depend on it without depending on the rest of app/ or on Qt.
#pragma once

#include "platform/controls.h"
#include "platform/variant.h"
#include "platform/window.h"

#include <atomic>
#include <string>
#include <vector>

class ListView;
class ImageList;
class QtDialog;

class CTarnSlidemendDlgProjApp {
public:
    CTarnSlidemendDlgProjApp();
    ~CTarnSlidemendDlgProjApp();
    CTarnSlidemendDlgProjApp(const CTarnSlidemendDlgProjApp&) = delete;
    CTarnSlidemendDlgProjApp& operator=(const CTarnSlidemendDlgProjApp&) = delete;

    // 1 while a worker's job runs; 0 when idle or when a stop was asked for. Only whole
    // loads and stores are made on it.
    std::atomic<int> m_bRunning{0};
    void* m_pFilesList = nullptr;  // the multiple-files page's list; read by nothing
    int m_nSelection = 0;          // 1 single file, 2 multiple files
    int m_nRecoveryMode = 0;       // 1 Standard, 2 Advanced
    std::string m_strFilePath;     // the damaged file chosen on the main page
    int m_nDamagedReadError = 0;   // errno of the last unpack's failed read of the damaged file
    VARIANT m_varObjectStack[64];  // element 0 is never used
    VARIANT m_varArgs[64];
    VARIANT m_varResult;
    int m_nObjectStackTop = 0;
    int m_bAddToArchive = 0;
    std::vector<std::string> m_arrImagePaths;
    VARIANT m_varApplication;
    int m_nFileCounter = 0;
    QtDialog* m_pMainWnd = nullptr;  // the main page while it runs

    // Start-up and exit of the wizard (not in the core: they need a QApplication):
    // app/wizard/tarn_app_startup.cpp.
    bool InitInstance();
    int ExitInstance();
    // The Help menu's commands: app/wizard/tarn_app_commands.cpp.
    void OnAppHelp();
    void OnAppAbout();

    // Workspace and file operations: package/workspace.cpp.
    std::string GetWorkDir();
    void DeleteFolderContents(std::string folder);
    void DeleteWorkDir();
    void DeleteFolder(std::string folder);
    std::string GetFileNameFromPath(std::string path);

    // Template package and unpacking: package/template_package.cpp.
    int WriteTemplatePackage(std::string& path);
    int UnpackPackages(std::string damagedPath, std::string templatePath, std::string damagedFolder,
                       std::string templateFolder, HWND notifyWnd);

    // Package rebuild (package/rebuild.cpp), image collection (package/image_collection.cpp)
    // and the archive writer (package/archive_writer.cpp).
    int RebuildPackage(std::string damagedFolder, std::string templateFolder);
    int CollectImageFiles(std::string folder);
    int WritePackageArchive(std::string archivePath, std::string folder, ProgressBar* progress);
    int CountPackageFiles(std::string folder, ProgressBar* progress);
    void AddFolderToArchive(void* archive, std::string prefix, std::string folder, ProgressBar* progress);

    // PowerPoint automation: automation/start_powerpoint.cpp and
    // automation/export_slide_previews.cpp.
    int StartPowerPoint();
    int ExportSlidePreviews(std::string rebuiltPath, std::string templatePath, ListView* slides,
                            ImageList* images, std::string bitmapFolder, ProgressBar* progress,
                            TextControl* status);
};

// The current application, as the framework's accessor gives it.
CTarnSlidemendDlgProjApp* AfxGetApp();
