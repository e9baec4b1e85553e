#pragma once

#include "planning/TranslationPlan.h"

#include <QWidget>

class MarkdownText;
class SymbolView;

// A short remark with its kind, the shared form of a plan's note: a gain (green rising arrow), a
// plain piece of information (quiet, in the secondary colour) or a warning (amber triangle). The
// text wraps under itself while the symbol stays beside its first line; a passage between "**"
// is shown in bold type, as the planner writes its notes.
class NoteRow : public QWidget
{
    Q_OBJECT

public:
    using Kind = TranslationPlan::Note::Kind;

    NoteRow(Kind kind, const QString& text, QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    QString text() const { return m_text; }
    // A remark that changes in place (the live load's tendency) keeps its row.
    void setText(const QString& text);
    // The text as shown, without the emphasis marks.
    QString shownText() const;

    static QString symbol(Kind kind);

private:
    Kind m_kind;
    QString m_text;
    MarkdownText* m_label;
};
