#pragma once

#include <QWidget>

#include <optional>

class QVBoxLayout;
class TextLabel;

// A titled section: the title (15 px semibold), an optional explanatory subtitle that wraps onto
// as many lines as it needs, an optional accessory at the trailing end of the title line (a
// button, a toggle, a count) and the section's content 12 px below.
class Section2 : public QWidget
{
    Q_OBJECT

public:
    Section2(const QString& title, std::optional<QString> subtitle = std::nullopt, QWidget* accessory = nullptr,
        QWidget* parent = nullptr);

    QVBoxLayout* contentLayout() const { return m_content; }
    void addContent(QWidget* widget);

    TextLabel* titleLabel() const { return m_title; }
    // Absent when the section has no subtitle.
    TextLabel* subtitleLabel() const { return m_subtitle; }
    QWidget* accessory() const { return m_accessory; }

private:
    TextLabel* m_title;
    TextLabel* m_subtitle = nullptr;
    QWidget* m_accessory;
    QVBoxLayout* m_content;
};
