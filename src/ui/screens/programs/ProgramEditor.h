#pragma once

#include "programs/WindowsProgram.h"

#include <QDialog>

#include <functional>

class ProgramGlyph;
class QLineEdit;
class TextField;

// The sheet in which the user changes how one program is shown and started: its name, its start
// arguments and its working folder. Every field edits a copy (the draft); "Sichern" (also Return
// in any field) hands the whole draft to `save` once and closes, "Abbrechen" and every other way
// of closing drop it. The program's path is shown, selectable, but not edited here.
//
// Only the name is tidied: blanks around it go, unless nothing else is left. Arguments and the
// working folder are stored as typed; an emptied working folder means none.
class ProgramEditor : public QDialog
{
    Q_OBJECT

public:
    using Save = std::function<void(const WindowsProgram&)>;

    ProgramEditor(const WindowsProgram& program, Save save, QWidget* parent = nullptr);

    const WindowsProgram& draft() const { return m_draft; }

    // The name that "Sichern" stores for the typed one: without blanks (spaces, tabs and the other
    // Unicode space separators; not line breaks) at both ends, or exactly as typed when nothing
    // but blanks remains.
    static QString savedName(const QString& typed);

    // "Sichern": stores the draft (at most once per sheet) and closes.
    void save();

private:
    WindowsProgram m_draft;
    Save m_save;
    bool m_saved = false;

    ProgramGlyph* m_glyph;
    QLineEdit* m_path;
    TextField* m_name;
    TextField* m_arguments;
    TextField* m_workingDirectory;
};
