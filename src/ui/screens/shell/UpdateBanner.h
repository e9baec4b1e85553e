#pragma once

#include <QPointer>
#include <QWidget>

class QVariantAnimation;
class UpdateSheet;

// Announces in the main window that a newer version is available, above the current page. It is
// shown exactly while the updater offers a release: "Ansehen" opens the update sheet, the close
// mark puts the announcement away (the updater goes idle; nothing is stored, so the next check
// that finds the release announces it again). In every other state it draws nothing and takes no
// room.
//
// It slides in from the top while fading in and leaves the same way, with a spring of its own
// (0.5 s, damping 1) that runs also with reduce motion on. The sheet belongs to the banner's
// place, which stays in the column while the banner is hidden, so the sheet stays open when a
// download it started takes the banner away, and follows that download to its end.
class UpdateBanner : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool showingSheet READ showingSheet WRITE setShowingSheet NOTIFY showingSheetChanged)

public:
    explicit UpdateBanner(QWidget* parent = nullptr);

    bool showingSheet() const { return m_showingSheet; }
    void setShowingSheet(bool showing);
    UpdateSheet* sheet() const;

    // Whether the updater's state asks for the banner (it may still be moving in or out).
    bool isAnnouncing() const { return m_announcing; }
    // 0 while away, 1 while fully shown.
    double presence() const { return m_presence; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void showingSheetChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow();
    void setPresence(double presence);
    void place();

    QWidget* m_card;
    bool m_announcing = false;
    double m_presence = 0;
    double m_from = 0;
    double m_target = 0;
    QVariantAnimation* m_clock;
    bool m_showingSheet = false;
    QPointer<UpdateSheet> m_sheet;
};
