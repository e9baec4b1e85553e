/*
 * Shows what has been recorded about one game (its last launch time, a learned frame rate ceiling
 * and blocked features) and lets the user discard parts of it. The widget keeps no copy of these
 * values: refresh reads them anew and rebuilds the whole content, or hides the widget when there
 * is nothing to tell. It runs at construction, on signals from CrashSentry and PerformanceMonitor,
 * and after either button has changed the records. The buttons then also call the owner's
 * callback, if there is one.
 */
#include "ui/screens/gamedetail/LearnedSection.h"

#include "planning/CrashSentry.h"
#include "planning/FramePolicy.h"
#include "planning/PerformanceMonitor.h"
#include "platform/Format.h"
#include "ui/design/Card.h"
#include "ui/design/DesignButton.h"
#include "ui/design/Section2.h"
#include "ui/design/Typography.h"
#include "ui/screens/common/NoteRow.h"

#include <QVBoxLayout>

#include <algorithm>

LearnedSection::LearnedSection(const QString& appID, std::function<void()> changed, QWidget* parent)
    : QWidget(parent)
    , m_appID(appID)
    , m_changed(std::move(changed))
{
    setObjectName(QStringLiteral("learnedSection"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    connect(&CrashSentry::shared(), &CrashSentry::blocksChanged, this, [this](const QString& id) {
        if (id == m_appID)
            refresh();
    });
    // Not filtered by game, unlike the connection above; a launch of another game merely redraws
    // this one's own values.
    connect(
        &PerformanceMonitor::shared(), &PerformanceMonitor::lastLaunchSecondsChanged, this, &LearnedSection::refresh);
    refresh();
}

QString LearnedSection::subtitle(int sessions)
{
    // German inflects both words: 1 gives "Aus 1 beobachteter Sitzung", 3 gives "Aus 3
    // beobachteten Sitzungen". Zero takes the plural and does occur, when only a launch time or a
    // block is known.
    const bool one = sessions == 1;
    return QStringLiteral("Aus ") + QString::number(sessions) + QStringLiteral(" beobachtete")
        + (one ? QStringLiteral("r") : QStringLiteral("n")) + QStringLiteral(" Sitzung")
        + (one ? QString() : QStringLiteral("en"));
}

QString LearnedSection::launchText(double seconds)
{
    return QStringLiteral("Letzter Start: ") + Format::fixed(seconds, 1)
        + QStringLiteral(" s vom Knopf bis zum laufenden Prozess.");
}

QString LearnedSection::ceilingText(int ceiling, const std::optional<QString>& reason)
{
    QString text
        = QStringLiteral("Gelernter Bildratendeckel: ") + QString::number(ceiling) + QStringLiteral(" Bilder/s");
    if (reason)
        text += QStringLiteral(" — ") + *reason;
    // The full stop is added here, with or without a reason, so the reason should not bring its
    // own: 60 without one reads "Gelernter Bildratendeckel: 60 Bilder/s."
    return text + QLatin1Char('.');
}

QString LearnedSection::blockText(const QString& title)
{
    return QStringLiteral("„") + title
        + QStringLiteral("“ ist für dieses Spiel abgeschaltet, weil es damit zweimal nicht startete.");
}

void LearnedSection::refresh()
{
    // refresh can run inside the click handler of a button that belongs to this content. Deleting
    // it directly would destroy the button while it is still emitting, so deletion waits for the
    // event loop and the old content is only hidden now.
    if (m_content) {
        m_layout->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater();
        m_content = nullptr;
    }
    const std::optional<double> launch = PerformanceMonitor::lastLaunchSeconds(m_appID);
    const int sessions = FramePolicy::sessions(m_appID);
    const std::optional<int> ceiling = FramePolicy::ceiling(m_appID);
    const QSet<QString> blockedKeys = CrashSentry::blocked(m_appID);
    QStringList blocked(blockedKeys.cbegin(), blockedKeys.cend());
    // By the keys' text, not by their titles.
    std::sort(blocked.begin(), blocked.end());

    // The ceiling is not part of this test: by itself it does not make the section appear.
    if (!launch && sessions <= 0 && blocked.isEmpty()) {
        hide();
        return;
    }

    auto* section = new Section2(QStringLiteral("Was Quillfern gelernt hat"), subtitle(sessions), nullptr, this);
    auto* card = new Card(16, 11, false, section);
    card->contentLayout()->setSpacing(9);
    if (launch)
        card->addContent(new NoteRow(NoteRow::Kind::info, launchText(*launch), card));
    if (ceiling)
        card->addContent(new NoteRow(NoteRow::Kind::info, ceilingText(*ceiling, FramePolicy::reason(m_appID)), card));
    for (const QString& key : std::as_const(blocked))
        card->addContent(new NoteRow(NoteRow::Kind::warning, blockText(CrashSentry::title(key)), card));
    if (!blocked.isEmpty()) {
        auto* unblock = new DesignButton(QStringLiteral("Sperren aufheben und erneut versuchen"),
            DesignButton::Style::bordered, DesignButton::ControlSize::small, card);
        unblock->setObjectName(QStringLiteral("unblockAll"));
        // In a dialog, an auto-default button can be the one that Return presses; that key must
        // not lift the blocks.
        unblock->setAutoDefault(false);
        connect(unblock, &QAbstractButton::clicked, this, [this] {
            // First the records, then the redraw that reads them, then the owner. After refresh
            // the clicked button is only waiting for its deletion, so nothing below may use it.
            CrashSentry::unblockAll(m_appID);
            refresh();
            if (m_changed)
                m_changed();
        });
        card->contentLayout()->addWidget(unblock, 0, Qt::AlignLeft);
    }
    // Tied to observed sessions, so a section shown just for a launch time or a block does not
    // offer to forget anything.
    if (sessions >= 1) {
        auto* forget = new DesignButton(QStringLiteral("Gelerntes vergessen"), DesignButton::Style::link, card);
        forget->setObjectName(QStringLiteral("forgetLearned"));
        forget->setAutoDefault(false);
        forget->setTextFont(Typography::font(TextStyle::caption));
        connect(forget, &QAbstractButton::clicked, this, [this] {
            FramePolicy::forget(m_appID);
            refresh();
            if (m_changed)
                m_changed();
        });
        card->contentLayout()->addWidget(forget, 0, Qt::AlignLeft);
    }
    section->addContent(card);
    m_content = section;
    m_layout->addWidget(section);
    // Undoes an earlier hide. While the parent is not yet visible this only marks the widget to
    // appear along with it.
    show();
}
