// The program's own look for the length of a test: its style and style sheet, whose fonts and
// colours decide how much text a label holds and how a selected thumbnail is drawn.
#pragma once

#include <QString>

class ProgramLook {
public:
    ProgramLook();
    ~ProgramLook();
    ProgramLook(const ProgramLook&) = delete;
    ProgramLook& operator=(const ProgramLook&) = delete;

    // False when the style sheet could not be read from the program's resources.
    bool Loaded() const { return m_loaded; }

private:
    QString m_previousStyle;
    QString m_previousSheet;
    bool m_loaded = false;
};
