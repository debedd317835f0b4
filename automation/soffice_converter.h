// Converts a presentation to PDF with a headless LibreOffice of our own: a private profile
// folder (never the user's profile or running instance), a time limit, no process left behind.
#pragma once

#include <chrono>
#include <string>

// The soffice executable found on PATH, or empty when LibreOffice is not installed.
std::string FindSoffice();

class SofficeConverter {
public:
    // workRoot: the folder under which a private folder is made (for the profile and the
    // PDFs); it must end in "/".
    SofficeConverter(std::string sofficePath, std::string workRoot, std::chrono::milliseconds timeLimit);
    ~SofficeConverter();  // removes the private folder
    SofficeConverter(const SofficeConverter&) = delete;
    SofficeConverter& operator=(const SofficeConverter&) = delete;

    // Converts input (every slide, hidden ones too) and gives the PDF's path; false when no
    // PDF came out, the time ran out (the whole process group is then killed) or LibreOffice
    // could not be started.
    bool ConvertToPdf(const std::string& input, std::string* pdfPath);
    // The private folder; empty when it could not be made.
    const std::string& WorkFolder() const { return m_folder; }

private:
    bool RunSoffice(const std::string& input, const std::string& outDir);
    void ResetProfile();

    std::string m_soffice;
    std::chrono::milliseconds m_timeLimit;
    std::string m_folder;
    int m_conversions = 0;
};
