#pragma once

#include <QWidget>

#include <optional>

class AnimatedValue;
class QVBoxLayout;

// A collapsible section: a header line with a chevron that turns a quarter when open, the title
// and, only while closed, a quiet one-line summary; when open, the content below it, fading in
// from 4 px above.
//
// Whether it is open is kept in the user-defaults store as a Bool under "ui.expanded.<name>",
// false (closed) when absent: it survives a restart, and two sections with the same key open and
// close together. The caller passes the name ("power", "guides") or the whole key.
class AdvancedSection : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool expanded READ isExpanded WRITE setExpanded NOTIFY expandedChanged)

public:
    AdvancedSection(
        const QString& title, std::optional<QString> summary, const QString& storageKey, QWidget* parent = nullptr);

    // The defaults key a storage key stands for.
    static QString defaultsKey(const QString& storageKey);

    QString title() const { return m_title; }
    std::optional<QString> summary() const { return m_summary; }
    void setSummary(std::optional<QString> summary);
    QString key() const { return m_key; }

    bool isExpanded() const { return m_expanded; }
    // Stores the new state; every section with the same key follows.
    void setExpanded(bool expanded);
    void toggle() { setExpanded(!m_expanded); }

    QVBoxLayout* contentLayout() const { return m_content; }
    void addContent(QWidget* widget);

    // How far the section is open (0 closed, 1 open; between while it moves).
    double openness() const;
    // True when the summary line is shown (closed with a summary).
    bool showsSummary() const;
    QWidget* header() const { return m_header; }
    QWidget* body() const { return m_body; }

signals:
    void expandedChanged(bool expanded);

private:
    friend class SectionHeader;
    void follow(bool expanded);
    void applyOpenness(double openness);

    QString m_title;
    std::optional<QString> m_summary;
    QString m_key;
    bool m_expanded = false;
    QWidget* m_header;
    QWidget* m_body;
    QVBoxLayout* m_content;
    AnimatedValue* m_open;
};
