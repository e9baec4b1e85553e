#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class AnimatedValue;
class CrossfadeText;
class SegmentBar;

// A row of equal segments, each a symbol over a short title, for picking one value of a small set,
// with an optional explanation of the current choice underneath. The caller owns the selection:
// option ids are the raw values of the setting being chosen; a click on a segment reports its id
// through selectionChanged and shows it selected. A selection that matches no option shows no
// segment selected.
class SegmentedChoice : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString selection READ selection WRITE setSelection NOTIFY selectionChanged)

public:
    struct Option {
        QString id;
        QString title;
        QString symbol;
    };

    SegmentedChoice(QList<Option> options, const QString& selection, std::optional<QString> explanation = std::nullopt,
        QWidget* parent = nullptr);

    QList<Option> options() const { return m_options; }
    QString selection() const { return m_selection; }
    void setSelection(const QString& id);
    std::optional<QString> explanation() const { return m_explanation; }
    // A different text fades the old one out and the new one in.
    void setExplanation(std::optional<QString> explanation);

    // The rectangle of a segment, in this widget's coordinates (for tests and accessibility).
    QRect segmentRect(int index) const;
    // How far segment `index` is drawn as selected (0 to 1; between while the highlight moves).
    double highlight(int index) const;

signals:
    void selectionChanged(const QString& id);

private:
    friend class SegmentBar;
    void choose(int index);
    void moveHighlight();

    QList<Option> m_options;
    QString m_selection;
    std::optional<QString> m_explanation;
    QList<AnimatedValue*> m_highlights;
    QWidget* m_bar;
    CrossfadeText* m_explanationView;
};
