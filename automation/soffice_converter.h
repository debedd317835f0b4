// Converts a presentation to PDF with a headless LibreOffice of our own: a private profile
// folder (never the user's profile or running instance), a time limit that grows with the deck,
// an end at once on Stop, no process left behind.
#pragma once

#include <atomic>
#include <chrono>
#include <string>

// The soffice executable found on PATH, or empty when LibreOffice is not installed.
std::string FindSoffice();

class SofficeConverter {
public:
    // workRoot: the folder under which a private folder is made (for the profile and the
    // PDFs); it must end in "/". profileSeed (optional): a folder holding a copy of a profile
    // that LibreOffice has set up before; a new private profile starts as a copy of it, which
    // spares LibreOffice its first-start work. The first good conversion leaves its profile
    // there when there is none yet. timeLimit: what every conversion may take, to which each
    // deck adds time for its slides and its size. running (optional): the program's running
    // flag; once it reads 0 a conversion ends at once and none starts.
    SofficeConverter(std::string sofficePath, std::string workRoot, std::chrono::milliseconds timeLimit,
                     std::string profileSeed = std::string(), const std::atomic<int>* running = nullptr);
    ~SofficeConverter();  // removes the private folder
    SofficeConverter(const SofficeConverter&) = delete;
    SofficeConverter& operator=(const SofficeConverter&) = delete;

    // Converts input (every slide, hidden ones too) and gives the PDF's path; false when no
    // PDF came out, the time ran out or the run was stopped (the whole process group is then
    // killed) or LibreOffice could not be started.
    bool ConvertToPdf(const std::string& input, std::string* pdfPath);
    // The private folder; empty when it could not be made.
    const std::string& WorkFolder() const { return m_folder; }

private:
    bool RunSoffice(const std::string& input, const std::string& outDir, std::chrono::milliseconds limit);
    bool Stopped() const { return m_running && m_running->load() == 0; }
    void ResetProfile();
    void PrepareProfile();
    void KeepProfileAsSeed();

    std::string m_soffice;
    std::chrono::milliseconds m_timeLimit;
    std::string m_folder;
    std::string m_seed;
    const std::atomic<int>* m_running;
    int m_lockFd = -1;  // holds the private folder's lock: it is ours while this is open
    bool m_profileReady = false;
    int m_conversions = 0;
};
