#pragma once

#include <QWidget>

#include <optional>

class CrossfadeText;
class IndeterminateBar;
class QStackedLayout;

// What the application is doing right now, at the top of the main column: a small spinning
// indicator, the status line and below it a bar: a filled bar when the progress is known (a
// fraction from 0 to 1), the indeterminate bar otherwise. A new line cross-fades with the old one.
// Keeps no state beyond what it shows; the main column creates it and feeds it.
class ActivityBanner : public QWidget
{
    Q_OBJECT

public:
    ActivityBanner(const QString& text, std::optional<double> progress, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    std::optional<double> progress() const { return m_progress; }
    void setProgress(std::optional<double> progress);

    // Whether the filled bar (known progress) is shown rather than the indeterminate one.
    bool showsProgressBar() const;
    CrossfadeText* textView() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CrossfadeText* m_text;
    QStackedLayout* m_bars;
    IndeterminateBar* m_indeterminate;
    QWidget* m_determinate;
    std::optional<double> m_progress;
};
